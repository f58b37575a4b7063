#pragma once

// The installer dialog's two small labels: a caption with an arrow that folds a panel open and shut,
// and an image that acts as a button.

#include <QLabel>
#include <QString>

class ExpandLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ExpandLabel(QWidget *parent = nullptr);

    // Stores the caption and shows it with the down arrow.
    void setText(const QString &text);
    // Shows the caption with the up arrow (expanded) or the down arrow.
    void updateArrow(bool expanded);
    bool isExpanded() const { return m_expanded; }

signals:
    void sigExpand(bool expanded);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showCaption(const QString &arrow);

    const QString m_htmlHead = QStringLiteral("<html></head><body><p>");
    const QString m_imageHead = QStringLiteral(" <img src= ");
    const QString m_htmlTail = QStringLiteral("/></p></body></html>");
    QString m_caption;
    const QString m_arrowDown = QStringLiteral(":/images/ico_arrow_down.svg");
    const QString m_arrowUp = QStringLiteral(":/images/ico_arrow_up.svg");
    bool m_expanded = false;
};

class SvgLabel : public QLabel
{
    Q_OBJECT

public:
    explicit SvgLabel(QWidget *parent = nullptr);

signals:
    void sigClick();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
