// The global key without an X11 display (the offscreen platform): registration is refused and the combination
// is kept; and Qt's keys in the X server's terms.

#include "qhotkey.h"
#include "x11keys.h"

#include <gtest/gtest.h>

using namespace tivora::platform;

namespace {

TEST(Hotkey, WithoutX11RegistrationIsRefusedButTheCombinationIsKept)
{
    QHotkey hotkey;
    EXPECT_TRUE(hotkey.shortcut().isEmpty());
    EXPECT_FALSE(hotkey.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+S")), true));
    EXPECT_FALSE(hotkey.isRegistered());
    EXPECT_EQ(hotkey.shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+S")));

    // Only the first combination of a sequence counts; without autoRegister nothing is registered.
    EXPECT_TRUE(hotkey.setShortcut(QKeySequence(QStringLiteral("Ctrl+A, Ctrl+B")), false));
    EXPECT_EQ(hotkey.shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
    EXPECT_FALSE(hotkey.setRegistered(true));
    EXPECT_TRUE(hotkey.setShortcut(QKeySequence(), true));
    EXPECT_FALSE(hotkey.setRegistered(true)) << "nothing to register";
}

TEST(Hotkey, QtKeysInTheXServersTerms)
{
    const struct
    {
        int key;
        std::optional<std::uint32_t> sym;
    } keys[] = {
        {Qt::Key_S, 0x73},
        {Qt::Key_A, 0x61},
        {Qt::Key_5, 0x35},
        {Qt::Key_F1, 0xffbe},
        {Qt::Key_F12, 0xffc9},
        {Qt::Key_Print, 0xff61},
        {Qt::Key_Escape, 0xff1b},
        {Qt::Key_Space, 0x20},
        {Qt::Key_Comma, 0x2c},
        {Qt::Key_Delete, 0xffff},
        {Qt::Key_unknown, std::nullopt},
        {Qt::Key_VolumeUp, std::nullopt},
    };
    for (const auto &k : keys)
        EXPECT_EQ(x11KeySymOf(k.key), k.sym) << std::hex << k.key;

    EXPECT_EQ(x11ModifiersOf(Qt::ControlModifier | Qt::AltModifier), 0x0004 | 0x0008);
    EXPECT_EQ(x11ModifiersOf(Qt::ShiftModifier | Qt::MetaModifier | Qt::KeypadModifier), 0x0001 | 0x0040);
    // Caps Lock (Lock) and Num Lock (Mod2) do not change the combination.
    EXPECT_EQ(x11CombinationModifiers(0x0004 | 0x0008 | 0x0002 | 0x0010), 0x0004 | 0x0008);
}

} // namespace
