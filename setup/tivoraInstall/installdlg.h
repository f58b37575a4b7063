#pragma once

// The installer's one frameless dialog: the install button, the folder and option panel that
// "自定义安装" folds open, the progress, and at the end the button that starts the client.

#include "setup.h"

#include <QDialog>
#include <QPoint>

class ExpandLabel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

class InstallDlg : public QDialog
{
    Q_OBJECT

public:
    explicit InstallDlg(QWidget *parent = nullptr);
    ~InstallDlg() override;

    SetUp &setUp() { return m_setUp; }

private slots:
    void onInstallClicked();
    void onChooseDirClicked();
    void onCloseClicked();
    void onSetupStateChanged(int state);
    void onProgressValueChanged(int value);
    void onProgressMaxValueChanged(int max);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void initUi();
    void updateProgressText(int value);
    // The compact look: the folder and option panel folded away.
    void foldCustomPanel();

    SetUp m_setUp;
    QPushButton *m_installButton = nullptr;
    ExpandLabel *m_customInstallLabel = nullptr;
    QWidget *m_customPanel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_percentLabel = nullptr;
    QLabel *m_errorLabel = nullptr;
    QCheckBox *m_autoStartBox = nullptr;
    QCheckBox *m_desktopShortcutBox = nullptr;
    QLineEdit *m_folderEdit = nullptr;
    QPoint m_dragOffset;
    bool m_progressShown = false;
};
