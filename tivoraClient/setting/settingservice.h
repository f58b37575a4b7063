#pragma once

// The QML face of the client's settings. It owns the Widgets settings dialog and passes on what the dialog
// reports, fills the dialog with the user's settings stored on the server (after each login), posts the QML
// feedback form, logs the user out, hands the screenshot key and a chat's screenshot request to the screenshot bridge,
// and answers the pages' questions (client version, data folder, whether Enter sends a message).
//
// It lives on the GUI thread; the engine's web calls (the stored settings, the logout) run on a worker of the
// service and their results come back to the GUI thread.

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThreadPool>

class QHotkey;
class SystemSetDlg;

class SettingService : public QObject
{
    Q_OBJECT
public:
    // Created with no parent on the first call, which must be on the GUI thread (the client's start makes it).
    static SettingService *instance();

    // A separate service for tests (hotkey goes to its dialog); the process uses instance().
    explicit SettingService(QHotkey *hotkey = nullptr, QObject *parent = nullptr);
    ~SettingService() override;

    SystemSetDlg *dialog() const { return m_systemSetDlg; }

    Q_INVOKABLE bool getIsReceivedPrivateMessages() const { return isReceivedPrivateMessages; }
    Q_INVOKABLE void setIsReceivedPrivateMessages(bool isReceivedPrivateMessages);
    Q_INVOKABLE void sendFeedbackMessages(QString msg);
    // The longest feedback text, the settings window's.
    Q_INVOKABLE int feedbackMaxLength() const;
    Q_INVOKABLE QString getAppVersion() const;
    Q_INVOKABLE QString getAppCacheDir() const;
    // The version check of the upgrade, offering again a skipped version; its result comes as this service's
    // checkAppVersionResult, for the general settings page.
    Q_INVOKABLE void checkAppVersion();
    // Whether the upgrade's latest checkAppVersionResult answers a check of checkAppVersion() (the general
    // settings page shows it) rather than another one (the navigation panel shows those).
    Q_INVOKABLE bool isPageCheckResult() const;
    // Clears the chat history: the engine keeps the account's history open while it is logged in, so it logs out
    // first (it closes its store) and the client goes back to the login page; then the data folder is emptied.
    // What was done, or what could not be removed, waits for the login page in takeNotice() and comes as
    // clearCacheResult ({"code": 0 when the history is gone, else -1, "message"}). Logged out already, the folder
    // is emptied at once.
    Q_INVOKABLE void clearCache();
    // The notice the last clearing left for the login page ({"text", "failure"}), once; an empty object when none.
    Q_INVOKABLE QJsonObject takeNotice();
    Q_INVOKABLE void openCacheDir();
    Q_INVOKABLE void openSetSysGui();
    Q_INVOKABLE bool isUserEnterSendMessage() const;
    Q_INVOKABLE void startShortcutsSysSer(QString chatConversationID);
    Q_INVOKABLE void logout();

    // Loads the current user's stored settings into the dialog (on the worker; applied on the GUI thread).
    void loadCustomItems();
    // Applies a reply of the engine's custom-info request to the dialog.
    void applyCustomItems(const QByteArray &reply);

public slots:
    void logoutSlots();

signals:
    void openBlacklist();
    // The user is to be logged out (also when the pipeline server refused the login).
    void signalLogout();
    void sendFeedbackMessagesResult(QJsonObject jsonObject);
    void checkAppVersionResult(QJsonObject jsonObject);
    void clearCacheResult(QJsonObject jsonObject);
    void isUserEnterSendMessageSig(bool isEnter);
    // The stored settings of a login have reached the dialog.
    void customItemsApplied();

private slots:
    void getShortcutsSysSerSlots();
    void slot_requestFeedbackMessagesDone(QByteArray response);
    void slot_requestFeedbackMessagesError(QString error);
    void slot_checkAppVersionResult(QJsonObject jsonObject);

private:
    // The engine's logout on the worker; the account service ends the client's once the engine answered.
    void logoutEngine();
    // Shows the signed-in account's number where the stored settings carry none.
    void showAccountNumber();
    // After the engine's logout of a clearing: the client logs out, the folder is emptied and the outcome told.
    void finishClearAfterLogout();
    void clearDataFolder();

    bool isReceivedPrivateMessages = false;
    SystemSetDlg *m_systemSetDlg;
    bool m_hasStoredNumber = false; // the stored settings named the account's number
    int m_pageChecks = 0;           // checks of checkAppVersion() not answered yet
    bool m_lastResultIsPage = false;
    quint64 m_handledResult = 0; // the upgrade's result serial that slot_checkAppVersionResult saw last
    QJsonObject m_notice;        // the last clearing's outcome, until the login page takes it
    // The engine's calls, one at a time; waited for when the service goes.
    QThreadPool m_engineWorker;
};
