/*
 * Fits the toast to its text, then blocks in a modal loop until the timer closes it.
 */
#include "promptdlg.h"

#include "ui_promptdlg.h"

#include <QTimer>

namespace {

constexpr int kShownMs = 2100;
constexpr int kPixelsPerCharacter = 30;

} // namespace

PromptDlg::PromptDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::PromptDlg)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    ui->setupUi(this);
}

PromptDlg::~PromptDlg()
{
    delete ui;
}

void PromptDlg::showPrompt(const QString &text)
{
    ui->promptLabel->setText(text);
    setFixedWidth(text.size() * kPixelsPerCharacter);
    // Armed before exec(), which does not return until the dialog closes; its event loop fires the
    // timer.
    QTimer::singleShot(kShownMs, Qt::PreciseTimer, this, &QDialog::close);
    exec();
}
