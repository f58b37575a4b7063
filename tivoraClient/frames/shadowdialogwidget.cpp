/*
 * Paints the shared shadow and white body and shows successive QML pages in one view, kept 30
 * pixels inside the dialog's edge so that the body frames the page.
 */
#include "frames/shadowdialogwidget.h"

#include "frames/shadowwidget.h"

#include <QPainter>

ShadowDialogWidget::ShadowDialogWidget(QQmlEngine *engine, QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    m_view = createFrameQuickWidget(engine, this, 30);
}

void ShadowDialogWidget::setQuickWidgetUrl(QString url, QVariant args)
{
    loadFrameQml(m_view, url, args);
}

void ShadowDialogWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    paintFrameShadow(painter, width(), height());
}
