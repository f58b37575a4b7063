#pragma once

// A global key combination. Registered, it fires activated() each time the combination is pressed anywhere on
// the desktop, also while another application has the focus.
//
// Here the combination is grabbed on the X server through Qt's own X connection, and the presses arrive through a
// native event filter. Without X11 (the offscreen platform, a Wayland session without XWayland) registration
// fails; the combination is still kept, so shortcut() reports what the caller set.

#include <QKeySequence>
#include <QObject>

class QHotkey : public QObject
{
    Q_OBJECT
public:
    explicit QHotkey(QObject *parent = nullptr);
    ~QHotkey() override;

    // The combination; empty while none is set.
    QKeySequence shortcut() const;
    // Replaces the combination (only the first key of a longer sequence counts) and releases the old one's
    // registration; with autoRegister the new one is registered at once. False when registration was asked for
    // and failed.
    bool setShortcut(const QKeySequence &shortcut, bool autoRegister = false);

    bool isRegistered() const;
    // Registers or releases the current combination; false when registering failed or no combination is set.
    bool setRegistered(bool registered);

signals:
    void activated();

protected:
    // The system's side of a registration; true when the combination now fires activated(). Test fakes replace
    // both.
    virtual bool registerShortcut(const QKeySequence &combination);
    virtual void unregisterShortcut(const QKeySequence &combination);

private:
    QKeySequence m_shortcut;
    bool m_registered = false;
};
