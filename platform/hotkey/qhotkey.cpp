/*
 * Turns a key combination into X11 key grabs and brings the presses back as activated(). The
 * public setters keep the object's state and reach the system through registerShortcut() and
 * unregisterShortcut(), which hand over to one registry for the whole process. The registry maps a
 * keycode with its modifiers to the hotkeys waiting on it: the first owner causes the server grab,
 * and the last one leaving ends it. A press comes in through the event filter, is looked up in
 * that same map and is emitted later from the event loop.
 */
#include "qhotkey.h"

#include "x11keys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QX11Info>
#include <QtDebug>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace {

using namespace tivora::platform;

// The X server's error code when another client holds the grab.
constexpr std::uint8_t kBadAccess = 10;

// Every combination this process has grabbed, with the hotkeys that fire on it. Lives on the GUI thread, where
// Qt reads its X connection; installs its event filter while it holds a grab.
class X11HotkeyRegistry : public QAbstractNativeEventFilter
{
public:
    static X11HotkeyRegistry &instance()
    {
        // Never destroyed: hotkeys that outlive the application object still find it.
        static X11HotkeyRegistry *const registry = new X11HotkeyRegistry;
        return *registry;
    }

    // Every path that returns false fills error and leaves no entry in the map. The combination
    // must not be empty; setRegistered() turns an empty one away before it gets here.
    bool add(QHotkey *hotkey, const QKeySequence &combination, QString *error)
    {
        if (!QCoreApplication::instance() || !QX11Info::isPlatformX11()) {
            *error = QStringLiteral("global keys need an X11 display");
            return false;
        }
        // One int carries both key and modifiers: Ctrl+A is 0x04000041, which splits into the key
        // 0x41 and the modifier 0x04000000.
        const int combined = combination[0];
        const int key = combined & ~Qt::KeyboardModifierMask;
        const auto sym = x11KeySymOf(key);
        if (!sym) {
            *error = QStringLiteral("the key has no X key symbol");
            return false;
        }
        xcb_connection_t *connection = QX11Info::connection();
        const xcb_keycode_t keycode = keycodeOf(connection, *sym);
        // X keycodes start at 8, so 0 is free to mean that no key was found.
        if (keycode == 0) {
            *error = QStringLiteral("the key is not on this keyboard");
            return false;
        }
        const Grab grab{keycode, x11ModifiersOf(Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask))};
        // An empty list here means the combination is new and not yet grabbed; a second hotkey on
        // the same combination shares the existing grab. After a failed grab the new entry must go
        // again, or the next add() would leave an ownerless entry that keeps the filter installed.
        auto &owners = m_grabs[grab];
        if (owners.empty() && !grabKey(connection, grab, error)) {
            m_grabs.erase(grab);
            return false;
        }
        owners.push_back(hotkey);
        if (!m_filterInstalled) {
            QCoreApplication::instance()->installNativeEventFilter(this);
            m_filterInstalled = true;
        }
        return true;
    }

    // Searches by pointer through all entries, so the caller needs no combination, and a hotkey
    // that was never added changes nothing.
    void remove(QHotkey *hotkey)
    {
        for (auto it = m_grabs.begin(); it != m_grabs.end();) {
            auto &owners = it->second;
            owners.erase(std::remove(owners.begin(), owners.end(), hotkey), owners.end());
            if (owners.empty()) {
                // The ungrab reads the map key, so it has to come before the erase that destroys
                // it.
                ungrabKey(it->first);
                it = m_grabs.erase(it);
            } else {
                ++it;
            }
        }
        // A hotkey destroyed after the application object still gets here; the flag is cleared in
        // either case, so a later add() installs the filter anew.
        if (m_grabs.empty() && m_filterInstalled) {
            if (QCoreApplication::instance())
                QCoreApplication::instance()->removeNativeEventFilter(this);
            m_filterInstalled = false;
        }
    }

    // Returning true keeps a matched press from Qt's own handling; everything else passes through.
    // Each queued call has the hotkey as its context, so Qt drops the call if the object is
    // destroyed before delivery.
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit of response_type only marks events sent by a client, so 0x82 counts as a key
        // press just like 0x02.
        if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
            return false;
        const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
        // The state must be reduced to the bits add() stored, or the lookup fails while a lock key
        // is on: Ctrl with Num Lock arrives as 0x0014 and is looked up as 0x0004.
        const auto it = m_grabs.find(Grab{press->detail, x11CombinationModifiers(press->state)});
        if (it == m_grabs.end())
            return false;
        // Delivered after the native event is done with, so a slot may release the key or delete its hotkey.
        for (QHotkey *hotkey : it->second)
            QMetaObject::invokeMethod(
                hotkey, [hotkey] { emit hotkey->activated(); }, Qt::QueuedConnection);
        return true;
    }

private:
    // The modifiers hold no lock bits, so one entry stands for all the lock variants grabbed on
    // the server.
    struct Grab
    {
        xcb_keycode_t keycode;
        std::uint16_t modifiers;
        bool operator<(const Grab &other) const
        {
            return std::pair(keycode, modifiers) < std::pair(other.keycode, other.modifiers);
        }
    };

    static xcb_keycode_t keycodeOf(xcb_connection_t *connection, std::uint32_t sym)
    {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
        if (!symbols)
            return 0;
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, sym);
        // A symbol can sit on several keys; the first keycode listed is the one grabbed.
        const xcb_keycode_t keycode = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return keycode;
    }

    // Grabs the combination with every state of the lock keys; all or nothing.
    static bool grabKey(xcb_connection_t *connection, const Grab &grab, QString *error)
    {
        // All requests go out before the first answer is awaited, which saves a round trip per
        // variant. For Ctrl the masks sent are 0x0004, 0x0006, 0x0014 and 0x0016.
        std::vector<xcb_void_cookie_t> cookies;
        for (std::uint16_t lock : kX11LockVariants)
            cookies.push_back(xcb_grab_key_checked(connection, 1, QX11Info::appRootWindow(), grab.modifiers | lock,
                                                   grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        bool granted = true;
        // The loop goes on after a failure, because each error is a separate allocation to collect
        // and free; the first one supplies the text.
        for (const xcb_void_cookie_t &cookie : cookies) {
            if (xcb_generic_error_t *failure = xcb_request_check(connection, cookie)) {
                if (granted)
                    *error = failure->error_code == kBadAccess
                                 ? QStringLiteral("another application holds the combination")
                                 : QStringLiteral("the X server refused the grab (error %1)").arg(failure->error_code);
                granted = false;
                std::free(failure);
            }
        }
        // Some variants may have been granted; ungrabbing those that were not has no effect.
        if (!granted)
            ungrabKey(grab);
        return granted;
    }

    static void ungrabKey(const Grab &grab)
    {
        if (!QCoreApplication::instance() || !QX11Info::isPlatformX11())
            return;
        xcb_connection_t *connection = QX11Info::connection();
        for (std::uint16_t lock : kX11LockVariants)
            xcb_ungrab_key(connection, grab.keycode, QX11Info::appRootWindow(), grab.modifiers | lock);
        // A round trip: once it returns, the server has released the combination for other clients.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    // Between calls no owner list is empty: an entry exists just as long as its grab.
    std::map<Grab, std::vector<QHotkey *>> m_grabs;
    bool m_filterInstalled = false;
};

} // namespace

QHotkey::QHotkey(QObject *parent)
    : QObject(parent)
{}

QHotkey::~QHotkey()
{
    // Goes straight to the registry, since a virtual call from a destructor would no longer reach
    // a subclass's override.
    if (m_registered)
        X11HotkeyRegistry::instance().remove(this);
}

QKeySequence QHotkey::shortcut() const
{
    return m_shortcut;
}

bool QHotkey::setShortcut(const QKeySequence &shortcut, bool autoRegister)
{
    // Must run before m_shortcut changes, because the release passes the old combination to
    // unregisterShortcut().
    setRegistered(false);
    m_shortcut = shortcut.isEmpty() ? QKeySequence() : QKeySequence(shortcut[0]);
    // Clearing the combination counts as success even with autoRegister.
    if (!autoRegister || m_shortcut.isEmpty())
        return true;
    return setRegistered(true);
}

bool QHotkey::isRegistered() const
{
    return m_registered;
}

bool QHotkey::setRegistered(bool registered)
{
    // Besides saving work, this keeps a hotkey from entering the registry twice and firing twice
    // per press.
    if (registered == m_registered)
        return true;
    if (!registered) {
        unregisterShortcut(m_shortcut);
        m_registered = false;
        return true;
    }
    if (m_shortcut.isEmpty()) {
        qWarning() << "QHotkey: no combination to register";
        return false;
    }
    m_registered = registerShortcut(m_shortcut);
    return m_registered;
}

bool QHotkey::registerShortcut(const QKeySequence &combination)
{
    QString error;
    if (X11HotkeyRegistry::instance().add(this, combination, &error))
        return true;
    qWarning().noquote() << "QHotkey: cannot register" << combination.toString(QKeySequence::PortableText) << "-"
                         << error;
    return false;
}

void QHotkey::unregisterShortcut(const QKeySequence &)
{
    X11HotkeyRegistry::instance().remove(this);
}
