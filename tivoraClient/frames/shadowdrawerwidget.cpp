/*
 * Keeps a dock widget permanently floating and without a title bar, and paints its left side flat
 * so that it looks attached to its neighbour.
 */
#include "frames/shadowdrawerwidget.h"

#include "frames/shadowwidget.h"

#include <QPainter>
#include <QtDebug>

ShadowDrawerWidget::ShadowDrawerWidget(QQmlEngine *engine, QWidget *parent)
    : QDockWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFeatures(QDockWidget::DockWidgetClosable);
    setFloating(true);
    // An empty widget replaces the title bar that the dock would otherwise draw.
    setTitleBarWidget(new QWidget(this));
    auto *content = new QWidget(this);
    setWidget(content);
    m_view = createFrameQuickWidget(engine, content, 50);
    hide();
}

ShadowDrawerWidget::~ShadowDrawerWidget()
{
    qDebug() << "ShadowDrawerWidget::~ShadowDrawerWidget";
}

void ShadowDrawerWidget::setQuickWidgetUrl(QString url, QVariant args)
{
    qDebug() << "ShadowDrawerWidget::setQuickWidgetUrl qmlUrl:" << url;
    loadFrameQml(m_view, url, args);
}

void ShadowDrawerWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    paintFrameShadow(painter, width(), height());
    painter.setPen(Qt::NoPen);
    // These fills must follow paintFrameShadow(): they cover the shadow in the left 10 pixels and
    // the body's rounded left corners.
    painter.fillRect(QRect(0, 10, 1, height() - 20), QColor(QStringLiteral("#EAEDF6")));
    painter.fillRect(QRect(1, 10, 30, height() - 20), Qt::white);
}
