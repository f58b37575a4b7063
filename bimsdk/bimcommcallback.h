#pragma once

// Completion holder of an asynchronous request: the engine calls the callable with
// (code, error text, data text, user data). The texts belong to the engine and are valid only during
// the call; the user data comes back untouched. An empty callable means no completion is delivered.

#include "bimsdk/bimsdk_global.h"

#include <functional>

namespace Brevanto {
namespace IM {

class BIMSDK_EXPORT BIMCommCallback
{
public:
    using Function = std::function<void(int code, const char *error, const char *data, const void *userData)>;

    BIMCommCallback();
    BIMCommCallback(Function callback, const void *userData);
    BIMCommCallback(const BIMCommCallback &other);
    // Moves the callable (the source is left empty) and copies the user data.
    BIMCommCallback(BIMCommCallback &&other) noexcept;
    BIMCommCallback &operator=(const BIMCommCallback &other);
    BIMCommCallback &operator=(BIMCommCallback &&other) noexcept;
    ~BIMCommCallback();

    Function callback() const;
    void setCallback(const Function &callback);
    const void *userData() const;
    void setUserData(const void *userData);

private:
    Function m_callback;
    const void *m_userData = nullptr;
};

} // namespace IM
} // namespace Brevanto
