#pragma once

// A frameless modal dialog that shows a QML page over the main window. The page receives its arguments as
// the context property "args".

#include <QDialog>
#include <QVariant>

class QQmlEngine;
class QQuickWidget;

class ShadowDialogWidget : public QDialog
{
    Q_OBJECT
public:
    ShadowDialogWidget(QQmlEngine *engine, QWidget *parent = nullptr);

    void setQuickWidgetUrl(QString url, QVariant args);
    QQuickWidget *quickWidget() const { return m_view; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QQuickWidget *m_view;
};
