#pragma once

// The main page in a resizeable frameless widget window, with the drawer beside it and a dialog over it,
// both driven by the window requests of AppBackstageEvents. Any drag or resize closes an open drawer.

#include "frames/framelesswindow.h"

#include <QVariant>

class ShadowDialogWidget;
class ShadowDrawerWidget;

class MainWindow : public FramelessWindow
{
    Q_OBJECT
public:
    MainWindow(QQmlEngine *engine, QWidget *parent = nullptr);
    ~MainWindow() override;

    ShadowDrawerWidget *drawer() const { return m_drawer; }
    ShadowDialogWidget *dialog() const { return m_dialog; }

public slots:
    // Opens the drawer with the page, or closes it when it is open.
    void slot_openDrawer(QString url, QVariant args);
    void slot_closeDrawer();
    void slot_minMainWindow();
    void slot_maxMainWindow();
    // Shows the page in the modal dialog, centred over the window (and the drawer when it is open).
    void slot_openDialog(QString url, QVariant args, int width, int height);
    void slot_closeDialog();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ShadowDrawerWidget *m_drawer;
    ShadowDialogWidget *m_dialog;
};
