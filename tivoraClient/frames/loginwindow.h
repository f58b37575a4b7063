#pragma once

// The login page in a frameless widget window; it closes itself (and is deleted) once a user has logged in.

#include "frames/framelesswindow.h"

class LoginWindow : public FramelessWindow
{
    Q_OBJECT
public:
    LoginWindow(QQmlEngine *engine, QWidget *parent = nullptr);
    ~LoginWindow() override;

private slots:
    void slot_login();
};
