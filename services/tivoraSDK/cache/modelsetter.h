#pragma once

// The rule every notifying setter of the model classes follows: an equal value changes nothing and announces
// nothing; a different one is stored and then announced.

namespace tivoraSDK::modelsetter {

// Stores value in member when the two differ; true when it did.
template<typename T> bool assign(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace tivoraSDK::modelsetter
