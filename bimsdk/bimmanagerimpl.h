#pragma once

// The engine's one implementation object behind every BIMManager handle; it owns the services that the
// facade forwards to.

namespace Brevanto {
namespace IM {

class BIMManagerImpl
{
public:
    BIMManagerImpl() = default;
};

} // namespace IM
} // namespace Brevanto
