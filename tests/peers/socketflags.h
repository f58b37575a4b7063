#pragma once

#include <fcntl.h>

namespace tivora::peers {

// A peer's socket stays out of the processes the program under test starts (a file opener, an installer): a child
// that kept the listening socket would hold its port after the peer stopped, so that the next peer of the same
// process could not listen on it again; one that kept a connection would keep it open.
inline void keepFromChildren(int socket)
{
    const int flags = ::fcntl(socket, F_GETFD);
    if (flags >= 0)
        ::fcntl(socket, F_SETFD, flags | FD_CLOEXEC);
}

} // namespace tivora::peers
