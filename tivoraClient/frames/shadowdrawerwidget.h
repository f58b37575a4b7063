#pragma once

// The drawer: a floating frameless dock window that shows a QML page beside the main window, its left side
// joining the main window as a thin line. The page receives its arguments as the context property "args".

#include <QDockWidget>
#include <QVariant>

class QQmlEngine;
class QQuickWidget;

class ShadowDrawerWidget : public QDockWidget
{
    Q_OBJECT
public:
    ShadowDrawerWidget(QQmlEngine *engine, QWidget *parent = nullptr);
    ~ShadowDrawerWidget() override;

    void setQuickWidgetUrl(QString url, QVariant args);
    QQuickWidget *quickWidget() const { return m_view; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QQuickWidget *m_view;
};
