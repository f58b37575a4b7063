#pragma once

// A black toast with one line of text that closes itself after 2100 ms.

#include <QDialog>
#include <QString>

namespace Ui {
class PromptDlg;
}

class PromptDlg : public QDialog
{
    Q_OBJECT

public:
    explicit PromptDlg(QWidget *parent = nullptr);
    ~PromptDlg() override;

    // Shows text in a toast 30 pixels wide per UTF-16 code unit and returns when the toast has closed
    // itself, 2100 ms later.
    void showPrompt(const QString &text);

private:
    Ui::PromptDlg *ui;
};
