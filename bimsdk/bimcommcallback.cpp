/*
 * Stores one callable together with a raw user-data pointer so both travel as a unit. Copies
 * duplicate the pair; moves hand over the callable and leave the source without one, though its
 * pointer stays.
 */
#include "bimsdk/bimcommcallback.h"

#include <utility>

namespace Brevanto {
namespace IM {

BIMCommCallback::BIMCommCallback() = default;

BIMCommCallback::BIMCommCallback(Function callback, const void *userData)
    : m_callback(std::move(callback))
    , m_userData(userData)
{}

BIMCommCallback::BIMCommCallback(const BIMCommCallback &other) = default;

BIMCommCallback::BIMCommCallback(BIMCommCallback &&other) noexcept
    : m_callback(std::move(other.m_callback))
    , m_userData(other.m_userData)
{
    // A moved-from std::function has an unspecified value, so the source is emptied explicitly.
    other.m_callback = nullptr;
}

BIMCommCallback &BIMCommCallback::operator=(const BIMCommCallback &other) = default;

BIMCommCallback &BIMCommCallback::operator=(BIMCommCallback &&other) noexcept
{
    // Without this test a self-move would reach the reset below and lose the callable.
    if (this != &other) {
        m_callback = std::move(other.m_callback);
        other.m_callback = nullptr;
        m_userData = other.m_userData;
    }
    return *this;
}

BIMCommCallback::~BIMCommCallback() = default;

BIMCommCallback::Function BIMCommCallback::callback() const
{
    return m_callback;
}

void BIMCommCallback::setCallback(const Function &callback)
{
    m_callback = callback;
}

const void *BIMCommCallback::userData() const
{
    return m_userData;
}

void BIMCommCallback::setUserData(const void *userData)
{
    m_userData = userData;
}

} // namespace IM
} // namespace Brevanto
