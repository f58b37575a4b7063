#include "noticemessagebox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

NoticeMessageBox::NoticeMessageBox(const QString &title, QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("QDialog{border-radius:4pt;}"));
    setMinimumSize(260, 148);
    // The window is named by its question, as the task bar and the window list show it.
    setWindowTitle(title);

    m_titleLabel = new QLabel(title);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setFixedHeight(24);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setStyleSheet(QStringLiteral("QLabel{color:#333333;font-size:14pt;}"));

    m_textLabel = new QLabel;
    m_textLabel->setObjectName(QStringLiteral("contentLabel"));
    m_textLabel->setWordWrap(true);
    m_textLabel->setStyleSheet(QStringLiteral("QLabel{color:#666666;font-size:12pt;}"));

    m_cancelButton = new QPushButton(QStringLiteral("取消"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setFixedHeight(40);
    m_cancelButton->setStyleSheet(
        QStringLiteral("QPushButton{border:1px solid #D2DBE7; border-left:none;border-bottom:none;}"));

    m_okButton = new QPushButton(QStringLiteral("确认"));
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setFixedHeight(40);
    m_okButton->setStyleSheet(
        QStringLiteral("QPushButton{border:1px solid #D2DBE7;border-left:none;border-right:none;border-bottom:none;}"));

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 12, 0, 0);
    titleRow->setSpacing(0);
    titleRow->addStretch();
    titleRow->addWidget(m_titleLabel);
    titleRow->addStretch();

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(0);
    buttonRow->addWidget(m_cancelButton);
    buttonRow->addWidget(m_okButton);

    auto *column = new QVBoxLayout(this);
    // Clear of the outline at the top and bottom.
    column->setContentsMargins(12, 1, 12, 1);
    column->setSpacing(0);
    column->addLayout(titleRow);
    column->addWidget(m_textLabel);
    column->addLayout(buttonRow);

    // The press answers, so sliding off the button before the release does not take the answer back.
    connect(m_okButton, &QPushButton::pressed, m_okButton, [this] {
        emit sigOk();
        accept();
    });
    connect(m_cancelButton, &QPushButton::pressed, m_cancelButton, [this] {
        emit sigCancel();
        reject();
    });
}

NoticeMessageBox::~NoticeMessageBox() = default;

void NoticeMessageBox::setTitleText(const QString &text)
{
    setWindowTitle(text);
    m_titleLabel->setText(text);
}

void NoticeMessageBox::setContentText(const QString &text)
{
    m_textLabel->setText(text);
}

void NoticeMessageBox::setOkText(const QString &text)
{
    m_okButton->setText(text);
}

void NoticeMessageBox::setCancelText(const QString &text)
{
    m_cancelButton->setText(text);
}

void NoticeMessageBox::mousePressEvent(QMouseEvent *event)
{
    if (!m_drag.press(this, event))
        QDialog::mousePressEvent(event);
}

void NoticeMessageBox::mouseReleaseEvent(QMouseEvent *event)
{
    QDialog::mouseReleaseEvent(event);
}

void NoticeMessageBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag.move(this, event))
        QDialog::mouseMoveEvent(event);
}

// A panel of its own, white with an outline, whatever lies behind it (it often stands over the settings window's
// photo) and whatever style its parent hands down.
void NoticeMessageBox::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QStringLiteral("#FFFFFF")));
    painter.setPen(QColor(QStringLiteral("#C8CDD6")));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
