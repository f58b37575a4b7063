#pragma once

// Qt's key codes and modifiers in the X server's terms: the key symbol a Qt key stands for and the modifier
// mask of a key event's state.

#include <Qt>

#include <cstdint>
#include <optional>

namespace tivora::platform {

// The X key symbol of a Qt key (Qt::Key value without modifiers); nothing for keys with no X symbol here.
// Letters map to their lower-case symbol, as the X server lists them first on their key.
std::optional<std::uint32_t> x11KeySymOf(int qtKey);

// The X modifier mask of Qt's keyboard modifiers: Shift, Control, Mod1 (Alt) and Mod4 (Meta).
std::uint16_t x11ModifiersOf(Qt::KeyboardModifiers modifiers);

// The modifiers of a key event's state that a combination is made of: Caps Lock and Num Lock are dropped, so a
// combination fires whatever the lock keys are.
std::uint16_t x11CombinationModifiers(std::uint16_t state);

// The lock-key masks a grab is repeated with: none, Caps Lock, Num Lock (Mod2) and both.
constexpr std::uint16_t kX11LockVariants[] = {0, 0x0002, 0x0010, 0x0012};

} // namespace tivora::platform
