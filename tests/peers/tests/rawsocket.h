#pragma once

// A plain blocking TCP client for the peers' tests, so what goes over the wire is exactly
// the bytes a test wrote by hand.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace tivora::peers::test {

class RawSocket
{
public:
    RawSocket() = default;
    ~RawSocket() { close(); }
    RawSocket(const RawSocket &) = delete;
    RawSocket &operator=(const RawSocket &) = delete;

    // Returns 0 on success, else the errno of the failed connect.
    int connect(int port)
    {
        close();
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            int error = errno;
            close();
            return error;
        }
        return 0;
    }

    bool send(const std::string &bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // One read of whatever is there: empty on end of stream or time-out (see `timedOut`).
    std::string readSome(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        m_timedOut = false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
            m_timedOut = true;
            return {};
        }
        char buffer[65536];
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

    // Reads until `count` bytes arrived, the stream ended or the time-out ran out.
    std::string readExactly(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                            int *reads = nullptr)
    {
        std::string data;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (data.size() < count) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            std::string piece = readSome(left);
            if (piece.empty())
                break;
            if (reads)
                ++*reads;
            data += piece;
        }
        return data;
    }

    // Everything up to the end of the stream; `timedOut()` tells whether the end never came.
    std::string readToEnd(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::string data;
        for (;;) {
            std::string piece = readSome(timeout);
            if (piece.empty())
                return data;
            data += piece;
        }
    }

    bool timedOut() const { return m_timedOut; }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    bool m_timedOut = false;
};

// Bytes from a list of values, for golden frames written out by hand.
inline std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

} // namespace tivora::peers::test
