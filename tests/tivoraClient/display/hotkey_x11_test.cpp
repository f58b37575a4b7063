// The global key on an X server: its combination is grabbed on the root window, so no other client can take it
// while it is registered, and a press of it (with any lock key state) fires activated().

#include "qhotkey.h"

#include <QAbstractEventDispatcher>
#include <QKeySequence>
#include <QSignalSpy>
#include <QX11Info>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr std::uint16_t kControl = XCB_MOD_MASK_CONTROL;
constexpr std::uint16_t kAlt = XCB_MOD_MASK_1;
constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;
constexpr std::uint8_t kBadAccess = 10;

// A second X client, as another application on the same desktop.
class OtherClient
{
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {}
    ~OtherClient() { xcb_disconnect(m_connection); }

    xcb_keycode_t keycodeOf(xcb_keysym_t sym)
    {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, sym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return code;
    }

    // The X error code of a grab of the combination; 0 when granted.
    int grab(xcb_keycode_t key, std::uint16_t modifiers)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_generic_error_t *error =
            xcb_request_check(m_connection, xcb_grab_key_checked(m_connection, 1, root, modifiers, key,
                                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int code = error ? error->error_code : 0;
        std::free(error);
        return code;
    }

    bool ok() const { return m_connection && !xcb_connection_has_error(m_connection); }

private:
    xcb_connection_t *m_connection;
};

bool deliverKeyPress(xcb_keycode_t key, std::uint16_t state)
{
    xcb_key_press_event_t press{};
    press.response_type = XCB_KEY_PRESS;
    press.detail = key;
    press.state = state;
    press.root = QX11Info::appRootWindow();
    press.event = QX11Info::appRootWindow();
    long result = 0;
    return QAbstractEventDispatcher::instance()->filterNativeEvent(QByteArrayLiteral("xcb_generic_event_t"), &press,
                                                                   &result);
}

TEST(HotkeyX11, RegistersOnTheXServerAndFiresOnItsCombination)
{
    ASSERT_TRUE(QX11Info::isPlatformX11());
    OtherClient other;
    ASSERT_TRUE(other.ok());
    const xcb_keycode_t keyS = other.keycodeOf(0x73);
    const xcb_keycode_t keyD = other.keycodeOf(0x64);
    ASSERT_NE(keyS, 0);

    auto hotkey = std::make_unique<QHotkey>();
    QSignalSpy fired(hotkey.get(), &QHotkey::activated);
    ASSERT_TRUE(hotkey->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+S")), true));
    EXPECT_TRUE(hotkey->isRegistered());
    EXPECT_EQ(other.grab(keyS, kControl | kAlt), kBadAccess);
    EXPECT_EQ(other.grab(keyS, kControl | kAlt | kNumLock), kBadAccess);

    EXPECT_TRUE(deliverKeyPress(keyS, kControl | kAlt | kNumLock));
    EXPECT_TRUE(fired.wait(5000));
    EXPECT_FALSE(deliverKeyPress(keyS, kControl)) << "another combination of the key is not ours";
    EXPECT_FALSE(deliverKeyPress(keyD, kControl | kAlt));
    EXPECT_EQ(fired.count(), 1);

    // A new combination releases the old one, which the other client can then take; a combination the other
    // client holds is refused.
    ASSERT_TRUE(hotkey->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+D")), true));
    EXPECT_EQ(other.grab(keyS, kControl | kAlt), 0);
    QHotkey second;
    EXPECT_FALSE(second.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+S")), true));
    EXPECT_FALSE(second.isRegistered());

    // Going away releases the grab.
    hotkey.reset();
    EXPECT_EQ(other.grab(keyD, kControl | kAlt), 0);
    EXPECT_FALSE(deliverKeyPress(keyD, kControl | kAlt));
}

} // namespace
