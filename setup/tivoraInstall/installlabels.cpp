/*
 * Two QLabel subclasses that turn a mouse release into a signal. One flips its expanded flag,
 * shows its caption as rich text with the matching arrow and reports the new state; the other just
 * reports the click.
 */
#include "installlabels.h"

#include <QtDebug>

ExpandLabel::ExpandLabel(QWidget *parent)
    : QLabel(parent)
{}

void ExpandLabel::setText(const QString &text)
{
    m_caption = text;
    showCaption(m_arrowDown);
}

void ExpandLabel::updateArrow(bool expanded)
{
    showCaption(expanded ? m_arrowUp : m_arrowDown);
}

void ExpandLabel::showCaption(const QString &arrow)
{
    const QString text = m_htmlHead + m_caption + m_imageHead + arrow + m_htmlTail;
    qDebug() << "ExpandLabel:" << text;
    QLabel::setText(text);
}

void ExpandLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Flipped before the signal, so a slot that asks isExpanded() gets the value it was sent.
    m_expanded = !m_expanded;
    updateArrow(m_expanded);
    emit sigExpand(m_expanded);
    QLabel::mouseReleaseEvent(event);
}

SvgLabel::SvgLabel(QWidget *parent)
    : QLabel(parent)
{
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QLabel{background-color:transparent;}"));
}

void SvgLabel::mouseReleaseEvent(QMouseEvent *event)
{
    emit sigClick();
    QLabel::mouseReleaseEvent(event);
}
