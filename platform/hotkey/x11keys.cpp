/*
 * Translates Qt key codes and modifiers into X key symbols and masks. One function builds the
 * modifier mask a grab is made with, another cuts a key event's state down to the same four bits.
 * Both must cover the same bits, or a grabbed press would not match its stored combination.
 */
#include "x11keys.h"

#include <utility>

namespace tivora::platform {

namespace {

// X modifier bits (X protocol, KeyButMask).
constexpr std::uint16_t kShiftMask = 0x0001;
constexpr std::uint16_t kControlMask = 0x0004;
constexpr std::uint16_t kMod1Mask = 0x0008;
constexpr std::uint16_t kMod4Mask = 0x0040;

// Keys whose X symbols do not follow from their Qt code (X protocol, Appendix A).
constexpr std::pair<int, std::uint32_t> kSpecialKeys[] = {
    {Qt::Key_Escape, 0xff1b},     {Qt::Key_Tab, 0xff09},   {Qt::Key_Backtab, 0xfe20},  {Qt::Key_Backspace, 0xff08},
    {Qt::Key_Return, 0xff0d},     {Qt::Key_Enter, 0xff8d}, {Qt::Key_Insert, 0xff63},   {Qt::Key_Delete, 0xffff},
    {Qt::Key_Pause, 0xff13},      {Qt::Key_Print, 0xff61}, {Qt::Key_SysReq, 0xff15},   {Qt::Key_Clear, 0xff0b},
    {Qt::Key_Home, 0xff50},       {Qt::Key_End, 0xff57},   {Qt::Key_Left, 0xff51},     {Qt::Key_Up, 0xff52},
    {Qt::Key_Right, 0xff53},      {Qt::Key_Down, 0xff54},  {Qt::Key_PageUp, 0xff55},   {Qt::Key_PageDown, 0xff56},
    {Qt::Key_Menu, 0xff67},       {Qt::Key_Help, 0xff6a},  {Qt::Key_CapsLock, 0xffe5}, {Qt::Key_NumLock, 0xff7f},
    {Qt::Key_ScrollLock, 0xff14}, {Qt::Key_Space, 0x0020},
};

} // namespace

std::optional<std::uint32_t> x11KeySymOf(int qtKey)
{
    // The table goes first because its keys fit none of the rules below; Space, for one, lies just
    // outside the Latin-1 range.
    for (const auto &[key, sym] : kSpecialKeys) {
        if (key == qtKey)
            return sym;
    }
    // Function key symbols are consecutive, so F5 gives 0xffbe + 4 = 0xffc2.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        return 0xffbeu + static_cast<std::uint32_t>(qtKey - Qt::Key_F1);
    // Has to precede the Latin-1 rule, which would also accept 0x41 for A but return the
    // upper-case symbol instead of 0x61.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<std::uint32_t>(qtKey - Qt::Key_A + 'a');
    // Printable Latin-1: the symbol is the character code.
    if ((qtKey > 0x20 && qtKey <= 0x7e) || (qtKey >= 0xa0 && qtKey <= 0xff))
        return static_cast<std::uint32_t>(qtKey);
    return std::nullopt;
}

std::uint16_t x11ModifiersOf(Qt::KeyboardModifiers modifiers)
{
    // Ctrl+Alt gives 0x0004 | 0x0008 = 0x000c; other Qt modifiers, such as the keypad flag, add no
    // bit.
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= kShiftMask;
    if (modifiers & Qt::ControlModifier)
        mask |= kControlMask;
    if (modifiers & Qt::AltModifier)
        mask |= kMod1Mask;
    if (modifiers & Qt::MetaModifier)
        mask |= kMod4Mask;
    return mask;
}

std::uint16_t x11CombinationModifiers(std::uint16_t state)
{
    // The mask is 0x004d, so pointer button bits in the state are dropped along with the lock
    // keys.
    return state & (kShiftMask | kControlMask | kMod1Mask | kMod4Mask);
}

} // namespace tivora::platform
