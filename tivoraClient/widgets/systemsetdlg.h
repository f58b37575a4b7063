#pragma once

// The settings window: a frameless Widgets dialog with the pages account, storage, shortcut keys, about and
// feedback. It changes the user's three stored settings (automatic download of received files, the global
// screenshot key and the key that sends a message), shows and clears the data folder, moves it from the next
// start on, checks for a new version, opens the black list, logs out and posts feedback.
//
// The three settings are custom information items of the user, stored on the server through the engine; a
// change is stored once control is back in the event loop, on a worker of the dialog, so the GUI never waits for
// the engine's web call. A change the server refused is taken back: the dialog shows again what the server holds
// and says why under its pages.
//
// Clearing the chat history is asked here and done by the settings service (settingHistoryClearSig).

#include <QDialog>
#include <QString>
#include <QThreadPool>

#include <map>
#include <string>

namespace Ui {
class SystemSetDlg;
}

class DragProxy;
class QHotkey;
class QLabel;
class QThread;
class QTimer;
class TimeConsumingTasks;

class SystemSetDlg : public QDialog
{
    Q_OBJECT
public:
    // The longest feedback text, in characters; the QML feedback page takes as much.
    static constexpr int MaxFeedbackLength = 499;

    // hotkey is the global screenshot key; the dialog makes its own when none is given, and owns it either way.
    explicit SystemSetDlg(QWidget *parent = nullptr, QHotkey *hotkey = nullptr);
    ~SystemSetDlg() override;

    // Prepares the dialog for showing: starts the size worker, selects the account page and measures the data
    // folder.
    void openDialog();

    void setUserNumber(QString number);
    // Empty means checked; otherwise checked when the decimal value is not 0.
    void setAutoDownloadFiles(QString value);
    // Empty means "Ctrl+Alt+S"; the combination is shown and registered.
    void setScreenshotShortcut(QString value);
    // The decimal index of the send key; empty changes nothing.
    void setEnterSendKeys(QString value);
    void setUserNickname(QString name);
    void setUserHeadPicture(QString url);
    bool isEnterSend();
    // The button's text after "清空聊天记录": the size in parentheses ("0kb" once the history is gone).
    void setCacheSizeText(const QString &sizeText);

signals:
    void logoutSig();
    void showBlacklistSig();
    void isUserEnterSendMessageDlgSig(bool isEnter);
    void sendActiveShortcutsSig();
    void setGetDirFilePathSig(QString path);
    void updateCustomItemsDataSig();
    // The user confirmed "将删除所有个人及群的聊天记录".
    void clearHistorySig();
    // A store of the settings was answered: code 0 when the server took them.
    void customItemsStored(int code, QString error);

public slots:
    void updateCustomItemsDataSlots();
    void getThisDirFileSizeSlot(qulonglong dirSize);
    void resultsToGui();
    void on_minimizeButton_clicked();
    void on_closeButton_clicked();
    void on_checkUpdateButton_clicked();
    void on_logOutButton_clicked();
    void on_viewBlacklistButton_clicked();
    void on_cleanCacheSizeButton_clicked();
    void on_openFolderButton_clicked();
    void on_browseFolderButton_clicked();
    void on_isAutoDowndCheckBox_stateChanged(int arg1);
    void on_sendShortcutKeysBox_currentIndexChanged(QString arg1);
    void ScreenshotsIncrease();
    void on_captureScreenEdit_editingFinished();
    void on_submitFCButton_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initialise();
    void setCurrentVersion(const QString &version);
    void selectTab(QLabel *label);
    void registerScreenshotKey();
    void requestFeedbackContent();
    // The three items as the dialog shows them now.
    std::map<std::string, std::string> shownItems() const;
    // A store's answer, on the GUI thread: serial counts the stores sent.
    void storeAnswered(quint64 serial, const std::map<std::string, std::string> &items, int code, const QString &error);
    // Shows again what the server holds, storing nothing.
    void showStoredItems();
    void showRefusal(const QString &text);

    bool m_feedbackOk = true;
    Ui::SystemSetDlg *ui;
    QHotkey *m_hotkey;
    DragProxy *m_dragProxy;
    QLabel *m_currentTabLabel = nullptr;
    TimeConsumingTasks *m_timeConsumingTasks;
    QThread *m_thread;
    bool m_isEnterSend = true;
    // Runs the stores one at a time, in the order of the changes; waited for when the dialog goes.
    QThreadPool m_storeWorker;
    // The items as the server holds them: loaded, or the last store it took.
    std::map<std::string, std::string> m_storedItems;
    quint64 m_storeSerial = 0;
    // Set while the dialog shows the stored items again: the handlers store nothing then.
    bool m_showingStored = false;
    QLabel *m_refusalTip = nullptr;
    QTimer *m_refusalTimer = nullptr;
};
