/*
 * Supplies what the frameless windows share: painting the shadow and body, creating a transparent
 * QML view, and loading a page with its errors logged. ShadowWidget uses the same painting and
 * adds the navigation strip on top.
 */
#include "frames/shadowwidget.h"

#include <QGridLayout>
#include <QPainter>
#include <QQmlContext>
#include <QQmlError>
#include <QQuickWidget>
#include <QtDebug>

#include <cmath>

namespace {

const QColor kNavigationBlue(QStringLiteral("#3D7EFF"));

} // namespace

void paintFrameShadow(QPainter &painter, int width, int height)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 10; ++i) {
        const int inset = 10 - i;
        QColor color(Qt::gray);
        // Alpha falls outwards from 155 at i = 0 to 100 at i = 1 and 45 at i = 4. At i = 9 the
        // formula gives -10, which qMax() lifts to 0.
        color.setAlpha(qMax(0, static_cast<int>(155 - 55 * std::sqrt(static_cast<double>(i)))));
        painter.setPen(color);
        painter.drawRoundedRect(QRect(inset, inset, width - 2 * inset, height - 2 * inset), 5, 5);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRect(10, 10, width - 20, height - 20), 5, 5);
}

// The host must not have a layout yet, as a widget accepts only one. It owns the returned view.
QQuickWidget *createFrameQuickWidget(QQmlEngine *engine, QWidget *host, int margin)
{
    auto *view = new QQuickWidget(engine, host);
    view->setAttribute(Qt::WA_AlwaysStackOnTop);
    view->setClearColor(Qt::transparent);
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    auto *layout = new QGridLayout(host);
    layout->setSpacing(0);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(view);
    return view;
}

void loadFrameQml(QQuickWidget *view, const QString &url)
{
    view->setSource(QUrl(url));
    for (const QQmlError &error : view->errors())
        qWarning() << "loading" << url << "failed:" << error.toString();
}

void loadFrameQml(QQuickWidget *view, const QString &url, const QVariant &args)
{
    // Set before the source, so the page's bindings find "args" during their first evaluation.
    view->rootContext()->setContextProperty(QStringLiteral("args"), args);
    loadFrameQml(view, url);
}

ShadowWidget::ShadowWidget(QWidget *parent)
    : QWidget(parent)
{}

void ShadowWidget::setNavigationBarVisible(bool visible)
{
    if (visible == m_navigationBarVisible)
        return;
    m_navigationBarVisible = visible;
    update();
}

void ShadowWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    paintFrameShadow(painter, width(), height());
    if (m_navigationBarVisible) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kNavigationBlue);
        // The strip spans x 10 to 80. The square piece from 60 to 80 covers its right corners,
        // while the left ones keep the body's radius.
        painter.drawRoundedRect(QRect(10, 10, 70, height() - 20), 5, 5);
        // The strip's right side is square.
        painter.drawRect(QRect(60, 10, 20, height() - 20));
    }
}
