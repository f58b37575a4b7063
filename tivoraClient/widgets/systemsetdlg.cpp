/*
 * Drives the settings window and keeps the account's three settings in step between the widgets,
 * the copy last known to be stored and the server. Setters feed in loaded values. A user's change
 * goes from its handler through a queued signal to a snapshot for the store worker, and the answer
 * comes back to the GUI thread, where it becomes the stored copy or brings the old one back.
 * Folder sizes are measured on a second thread, which openDialog starts and the close button or
 * the destructor stops. Feedback is posted separately and its result is shown after a delay.
 */
#include "widgets/systemsetdlg.h"

#include "utils/enginetext.h"

#include "log/logtext.h"
#include "ui_systemsetdlg.h"

#include "bimsdk/bimmanager.h"
#include "cache/tivoraappdatabase.h"
#include "log/tivoralog.h"
#include "network/webanswer.h"
#include "noticemessagebox.h"
#include "promptdlg.h"
#include "qhotkey.h"
#include "tivorainfrastructure.h"
#include "upgrade/clientupgrade.h"
#include "utils/fileutil.h"
#include "widgets/datafolder.h"
#include "widgets/dialogtitlebar.h"
#include "widgets/dragproxy.h"
#include "widgets/timeconsumingtasks.h"
#include "widgets/webwait.h"
#include "widgets/widgettimings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <map>
#include <memory>
#include <string>

namespace {

const char *const kLogTitle = "settings";
const char *const kClientVersion = TIVORA_LOG_CLIENT_VERSION;
const char *const kDefaultScreenshotKey = "Ctrl+Alt+S";
const char *const kSelectedTabStyle = "color:#3D7EFF";
const char *const kTabStyle = "color: rgb(102, 102, 102);";
const char *const kLoadingIcon = ":/images/icon_loading.svg";

// The account's values are stored and found again under these names, so changing one would leave
// the values already stored unread.
const char *const kAutoDownloadKey = "is_auto_down_file";
const char *const kScreenshotKeyKey = "screenshot_shortcuts";
const char *const kSendKeysKey = "enter_send_news_keys";
constexpr int kRefusalShownMs = 6000;

// Both limits are themselves allowed: 7 and 499 characters pass, 6 and 500 do not.
constexpr int kMinFeedbackLength = 7;
constexpr int kMaxFeedbackLength = SystemSetDlg::MaxFeedbackLength;

// What the labels keep in front of the values the dialog puts into them.
const QString &numberPrefix()
{
    static const QString prefix = QStringLiteral("Tivora号：");
    return prefix;
}
// These counts must follow the form's texts: left() cuts the label to this many characters before
// a new value is added.
constexpr int kVersionPrefixLength = 5;     // "当前版本："
constexpr int kCacheButtonPrefixLength = 6; // "清空聊天记录"

// The portable form is the same on every platform and in every language, so a key stored on one
// computer can be parsed on another.
QString portableText(const QKeySequence &sequence)
{
    return sequence.toString(QKeySequence::PortableText);
}

// Whether the feedback server took the text: a JSON object from a 2xx reply whose "code" is 0 or missing. cause
// names why not.
bool feedbackAccepted(int status, const QByteArray &reply, QString *cause)
{
    // The checks go from transport to content and the first that fails names the cause; on success
    // cause is left untouched.
    if (reply.isEmpty()) {
        *cause = QStringLiteral("no reply");
        return false;
    }
    if (status < 200 || status > 299) {
        *cause = QStringLiteral("HTTP status %1").arg(status);
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    if (!document.isObject()) {
        *cause = QStringLiteral("the reply is not a JSON object");
        return false;
    }
    const QJsonObject object = document.object();
    // toInt(-1) reads anything but a whole number as -1, so {"code":0} and {} are accepted while
    // {"code":"0"} and {"code":3} are refused. The cause goes through QVariant so that a number is
    // printed as well as a string.
    if (object.contains(QLatin1String("code")) && object.value(QLatin1String("code")).toInt(-1) != 0) {
        *cause = QStringLiteral("code %1: %2")
                     .arg(object.value(QLatin1String("code")).toVariant().toString(),
                          object.value(QLatin1String("error")).toString());
        return false;
    }
    return true;
}

// Asks in a confirmation box with a cancel button; true when the user confirmed.
bool confirmed(QWidget *parent, const QString &title, const QString &okText, const QString &message)
{
    NoticeMessageBox box(title, parent);
    box.setCancelText(QStringLiteral("取消"));
    box.setOkText(okText);
    box.setContentText(message);
    // exec runs its own event loop, so the caller waits here for the answer; any result but
    // Accepted counts as a no.
    return box.exec() == QDialog::Accepted;
}

} // namespace

// setupUi has to come before the title bar layout and initialise, which use the widgets it
// creates. The size worker is made without a parent because Qt does not move an object with a
// parent to another thread.
SystemSetDlg::SystemSetDlg(QWidget *parent, QHotkey *hotkey)
    : QDialog(parent)
    , ui(new Ui::SystemSetDlg)
    , m_hotkey(hotkey ? hotkey : new QHotkey(this))
    , m_dragProxy(new DragProxy(this))
    , m_timeConsumingTasks(new TimeConsumingTasks)
    , m_thread(new QThread(this))
{
    // A hotkey handed in becomes a child of the dialog, so Qt deletes it together with the dialog,
    // like one made here.
    m_hotkey->setParent(this);
    // With one thread the pool runs the stores in the order they were started; with more, an older
    // snapshot could reach the server after a newer one.
    m_storeWorker.setMaxThreadCount(1);
    setWindowFlags(Qt::CustomizeWindowHint);
    ui->setupUi(this);
    DialogTitleBar::layOut(ui->widget);
    // The nickname is shown as the server sent it, markup included.
    ui->userNicknameLabel->setTextFormat(Qt::PlainText);
    initialise();
}

SystemSetDlg::~SystemSetDlg()
{
    // A size walk still running uses the worker object.
    m_thread->quit();
    // quit ends the thread's event loop only after the slot in progress, so this waits for a
    // running walk to finish. If the thread was never started or has already stopped, it returns
    // at once.
    m_thread->wait();
    // Has no parent to delete it, and its thread has ended, so none of its slots can still be
    // running.
    delete m_timeConsumingTasks;
    // Stores already handed over are finished first. Answers they post to the event loop find the
    // QPointer null later and are dropped.
    m_storeWorker.waitForDone();
    delete ui;
}

void SystemSetDlg::initialise()
{
    // QLabel has no clicked signal, so eventFilter turns presses on the tab labels into page
    // changes; the key editor is watched for its key presses.
    const QList<QWidget *> watched = {ui->aboutTiVoraLabel,   ui->accountManageLabel, ui->shortcutKeysLabel,
                                      ui->storageManageLabel, ui->captureScreenEdit,  ui->opinionCollectLabel};
    for (QWidget *widget : watched)
        widget->installEventFilter(this);
    ui->fileManagEdit->setText(TivoraInfrastructure::getDataPath());
    setCurrentVersion(QString::fromLatin1(kClientVersion));
    connect(m_hotkey, &QHotkey::activated, this, &SystemSetDlg::ScreenshotsIncrease);

    // What a refused store left: shown under the pages for a while.
    m_refusalTip = new QLabel(this);
    m_refusalTip->setObjectName(QStringLiteral("settingsRefusalTip"));
    m_refusalTip->setTextFormat(Qt::PlainText);
    m_refusalTip->setAlignment(Qt::AlignCenter);
    m_refusalTip->setWordWrap(true);
    m_refusalTip->setStyleSheet(QStringLiteral("color: #F25643; background-color: #FDECEC; border-radius: 4px;"));
    // Leaves 40 pixels free on either side and 16 below: in a dialog 600 high the tip runs from
    // 552 to 584.
    m_refusalTip->setGeometry(40, height() - 48, width() - 80, 32);
    m_refusalTip->hide();
    m_refusalTimer = new QTimer(this);
    m_refusalTimer->setSingleShot(true);
    m_refusalTimer->setInterval(kRefusalShownMs);
    connect(m_refusalTimer, &QTimer::timeout, m_refusalTip, &QWidget::hide);
    // Until the account's values are loaded, the form's initial values count as stored, so a
    // refused store has something to go back to.
    m_storedItems = shownItems();

    // The worker now lives in m_thread, so the two connections below are queued: the path travels
    // to that thread and the size back to the GUI thread, and the walk does not block the window.
    m_timeConsumingTasks->moveToThread(m_thread);
    connect(this, &SystemSetDlg::setGetDirFilePathSig, m_timeConsumingTasks, &TimeConsumingTasks::setGetDirFilePath);
    connect(m_timeConsumingTasks, &TimeConsumingTasks::getThisDirFileSize, this, &SystemSetDlg::getThisDirFileSizeSlot);
    // Every change is stored once control is back in the event loop, never inside the handler that made it.
    connect(this, &SystemSetDlg::updateCustomItemsDataSig, this, &SystemSetDlg::updateCustomItemsDataSlots,
            Qt::QueuedConnection);
}

void SystemSetDlg::openDialog()
{
    // Does nothing while the thread still runs, and starts it again after the close button has
    // stopped it.
    m_thread->start(QThread::InheritPriority);
    // A synthetic press takes the same way through eventFilter as a real click, so page, tab
    // colour and focus are set in one place. sendEvent delivers at once, which is why the event
    // may live on the stack.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ui->accountManageLabel, &press);
    // Only queues the path for the worker; the size arrives later in getThisDirFileSizeSlot.
    emit setGetDirFilePathSig(TivoraInfrastructure::getDataPath());
}

void SystemSetDlg::setUserNumber(QString number)
{
    ui->tivoraNumberLabel->setText(numberPrefix() + number);
}

void SystemSetDlg::setAutoDownloadFiles(QString value)
{
    // An empty value and "2" check the box, "0" unchecks it, and so does text that is no number,
    // since toInt then gives 0.
    ui->isAutoDowndCheckBox->setChecked(value.isEmpty() || value.toInt() != 0);
    // Set here as well as in the handler, because stateChanged is not emitted when the box already
    // had this state.
    TivoraInfrastructure::instance()->setCurrentAccountIsAutoDown(ui->isAutoDowndCheckBox->isChecked());
    m_storedItems[kAutoDownloadKey] = ui->isAutoDowndCheckBox->isChecked() ? "1" : "0";
}

void SystemSetDlg::setScreenshotShortcut(QString value)
{
    const QString text = value.isEmpty() ? QString::fromLatin1(kDefaultScreenshotKey) : value;
    ui->captureScreenEdit->setKeySequence(QKeySequence(text, QKeySequence::PortableText));
    registerScreenshotKey();
    // Read back from the editor instead of copying value, so the stored copy has the very spelling
    // shownItems produces.
    m_storedItems[kScreenshotKeyKey] = portableText(ui->captureScreenEdit->keySequence()).toStdString();
}

void SystemSetDlg::setEnterSendKeys(QString value)
{
    if (value.isEmpty())
        return;
    bool isNumber = false;
    // toInt returns 0 for text that is no number, which would pass for the first entry; the flag
    // tells the two apart. With two entries offered, "1" is taken while "2", "-1" and "x" are
    // logged and leave the choice alone.
    const int index = value.toInt(&isNumber);
    if (!isNumber || index < 0 || index >= ui->sendShortcutKeysBox->count()) {
        TVLOG_WARN(QString::fromLatin1(kLogTitle),
                   QStringLiteral("stored send key \"%1\" is not one of the offered keys; kept \"%2\"")
                       .arg(value, ui->sendShortcutKeysBox->currentText()));
        return;
    }
    ui->sendShortcutKeysBox->setCurrentIndex(index);
    m_storedItems[kSendKeysKey] = std::to_string(index);
}

void SystemSetDlg::setUserNickname(QString name)
{
    ui->userNicknameLabel->setText(name);
}

void SystemSetDlg::setUserHeadPicture(QString url)
{
    // The picture is fetched before the call returns, at the label's present size; a null pixmap
    // leaves the label without a picture.
    ui->userHeadPicLabel->setPixmap(fetchScaledPicture(url, ui->userHeadPicLabel->size()));
}

bool SystemSetDlg::isEnterSend()
{
    return m_isEnterSend;
}

void SystemSetDlg::setCurrentVersion(const QString &version)
{
    // Cutting back to the prefix first makes a second call replace the version rather than append
    // to it.
    ui->currentVerLabel->setText(ui->currentVerLabel->text().left(kVersionPrefixLength) + version);
}

void SystemSetDlg::setCacheSizeText(const QString &sizeText)
{
    // The former size is cut off before the new one is added, so "清空聊天记录(12MB)" becomes
    // "清空聊天记录(0kb)" and not a chain of sizes.
    ui->cleanCacheSizeButton->setText(ui->cleanCacheSizeButton->text().left(kCacheButtonPrefixLength) +
                                      QStringLiteral("(%1)").arg(sizeText));
}

// Moves the highlight from the former tab to the new one. On the first call there is no former
// tab, hence the null check; choosing the current tab again changes neither colours nor focus.
void SystemSetDlg::selectTab(QLabel *label)
{
    if (label != m_currentTabLabel) {
        label->setStyleSheet(QString::fromLatin1(kSelectedTabStyle));
        if (m_currentTabLabel)
            m_currentTabLabel->setStyleSheet(QString::fromLatin1(kTabStyle));
        setFocus();
    }
    m_currentTabLabel = label;
}

// Sees the events of the watched widgets before they do. A press on a tab label is used up here,
// while a key press in the key editor is only prepared for and then passed on.
bool SystemSetDlg::eventFilter(QObject *watched, QEvent *event)
{
    const std::pair<QLabel *, int> tabs[] = {{ui->aboutTiVoraLabel, 0},
                                             {ui->accountManageLabel, 1},
                                             {ui->storageManageLabel, 2},
                                             {ui->shortcutKeysLabel, 3},
                                             {ui->opinionCollectLabel, 4}};
    if (event->type() == QEvent::MouseButtonPress) {
        for (const auto &[label, page] : tabs) {
            if (watched == label) {
                ui->stackedWidget->setCurrentIndex(page);
                selectTab(label);
                return true;
            }
        }
    }
    if (watched == ui->captureScreenEdit && event->type() == QEvent::KeyPress) {
        // The editor starts a new combination on each key, so it holds one combination at a time.
        const QKeySequence sequence = ui->captureScreenEdit->keySequence();
        // Runs before the editor handles the key: "Ctrl+A, Ctrl+B" is cut to "Ctrl+A". An empty
        // sequence is handled apart because it has no first combination to read.
        ui->captureScreenEdit->setKeySequence(sequence.isEmpty() ? QKeySequence() : QKeySequence(sequence[0]));
    }
    return QDialog::eventFilter(watched, event);
}

void SystemSetDlg::registerScreenshotKey()
{
    const QKeySequence sequence = ui->captureScreenEdit->keySequence();
    // The second argument makes QHotkey register the key at once; a failure, such as a key another
    // program holds, is logged and the editor keeps showing the key.
    if (!m_hotkey->setShortcut(sequence, true))
        TVLOG_WARN(QString::fromLatin1(kLogTitle),
                   QStringLiteral("the screenshot key %1 could not be registered with the desktop")
                       .arg(portableText(sequence)));
}

// Writes the values in the text forms that showStoredItems reads back: "1" or "0", the portable
// key text and the decimal index.
std::map<std::string, std::string> SystemSetDlg::shownItems() const
{
    return {
        {kAutoDownloadKey, ui->isAutoDowndCheckBox->isChecked() ? "1" : "0"},
        {kScreenshotKeyKey, portableText(ui->captureScreenEdit->keySequence()).toStdString()},
        {kSendKeysKey, std::to_string(ui->sendShortcutKeysBox->currentIndex())},
    };
}

void SystemSetDlg::updateCustomItemsDataSlots()
{
    // Widgets may be read on the GUI thread only, so the values are copied here and the worker
    // gets the copy. Two changes queued together give two stores, both with the final values.
    const std::map<std::string, std::string> items = shownItems();
    // Numbers this store, so that its answer can tell whether a newer one has been sent since.
    const quint64 serial = ++m_storeSerial;
    QPointer<SystemSetDlg> self(this);
    m_storeWorker.start([self, items, serial] {
        // These values stand if the callback is not called, so a missing answer is treated as a
        // refusal and not as code 0.
        int code = -1;
        QString error = QStringLiteral("服务器没有应答");
        // The engine completes before it returns: with the server's answer, or with why there was none.
        Brevanto::IM::BIMManager().setSelfCustomInfo(
            {}, items,
            Brevanto::IM::BIMCommCallback(
                [&code, &error](int answered, const char *text, const char *, const void *) {
                    code = answered;
                    error = QString::fromUtf8(text ? text : "");
                },
                nullptr));
        if (code != 0)
            TVLOG_ERROR(QString::fromLatin1(kLogTitle),
                        QStringLiteral("the settings were not stored: code %1, %2").arg(code).arg(error));
        // Goes to the application object, which lives on the GUI thread, and tests the pointer
        // only there, where the dialog is also destroyed; testing it on the worker could race with
        // that.
        QMetaObject::invokeMethod(
            qApp,
            [self, items, serial, code, error] {
                if (self)
                    self->storeAnswered(serial, items, code, error);
            },
            Qt::QueuedConnection);
    });
}

// Takes the items of the store answered, not those shown now, as the user may have changed more
// since. If store 1 is refused while store 2 is on its way, the tip appears but the widgets stay;
// if store 1 was taken and store 2 is refused, the widgets return to the items of store 1.
void SystemSetDlg::storeAnswered(quint64 serial, const std::map<std::string, std::string> &items, int code,
                                 const QString &error)
{
    if (code == 0) {
        m_storedItems = items;
    } else {
        // A later change is on its way: its answer decides what is shown.
        if (serial == m_storeSerial)
            showStoredItems();
        showRefusal(QStringLiteral("设置未保存：%1（%2）").arg(EngineTexts::cause(code, error)).arg(code));
    }
    emit customItemsStored(code, error);
}

void SystemSetDlg::showStoredItems()
{
    // Has to be set before the first widget changes and stay set until the last: their signals
    // call the handlers directly, and without the flag restoring would send another store.
    m_showingStored = true;
    const auto stored = [this](const char *key) {
        const auto found = m_storedItems.find(key);
        return found == m_storedItems.end() ? QString() : QString::fromStdString(found->second);
    };
    const QString autoDownload = stored(kAutoDownloadKey);
    ui->isAutoDowndCheckBox->setChecked(autoDownload.isEmpty() || autoDownload.toInt() != 0);
    TivoraInfrastructure::instance()->setCurrentAccountIsAutoDown(ui->isAutoDowndCheckBox->isChecked());
    bool isNumber = false;
    const int index = stored(kSendKeysKey).toInt(&isNumber);
    if (isNumber && index >= 0 && index < ui->sendShortcutKeysBox->count())
        ui->sendShortcutKeysBox->setCurrentIndex(index);
    const QKeySequence key(stored(kScreenshotKeyKey), QKeySequence::PortableText);
    // An unchanged key is left alone, so the hotkey is not registered again for a refusal that
    // concerned another setting.
    if (key != ui->captureScreenEdit->keySequence()) {
        ui->captureScreenEdit->setKeySequence(key.isEmpty() ? QKeySequence(QString::fromLatin1(kDefaultScreenshotKey))
                                                            : key);
        registerScreenshotKey();
    }
    m_showingStored = false;
}

void SystemSetDlg::showRefusal(const QString &text)
{
    m_refusalTip->setText(text);
    m_refusalTip->show();
    m_refusalTip->raise();
    // Starting a running timer begins its interval anew, so a second refusal 4 seconds after the
    // first is still shown for its full 6 seconds.
    m_refusalTimer->start();
}

void SystemSetDlg::getThisDirFileSizeSlot(qulonglong dirSize)
{
    setCacheSizeText(FileUtil::instance()->formatFileSize(static_cast<qint64>(dirSize)));
}

void SystemSetDlg::on_minimizeButton_clicked()
{
    showMinimized();
}

void SystemSetDlg::on_closeButton_clicked()
{
    m_thread->quit();
    // Waits for a walk in progress to finish before the window closes; openDialog starts the
    // thread again.
    m_thread->wait();
    close();
}

void SystemSetDlg::on_checkUpdateButton_clicked()
{
    ClientUpgrade::instance()->checkAppVersion(false);
}

void SystemSetDlg::on_logOutButton_clicked()
{
    if (!confirmed(this, QStringLiteral("退出登录"), QStringLiteral("确认退出"),
                   QStringLiteral("退出登录后,此电脑将不会再收到新消息")))
        return;
    close();
    emit logoutSig();
}

void SystemSetDlg::on_viewBlacklistButton_clicked()
{
    emit showBlacklistSig();
}

void SystemSetDlg::on_cleanCacheSizeButton_clicked()
{
    if (!confirmed(this, QStringLiteral("清空聊天记录"), QStringLiteral("确认清空"),
                   QStringLiteral("将删除所有个人及群的聊天记录，并退出登录")))
        return;
    // The engine lets go of the history first (the account is logged out); the login page then says how it went.
    emit clearHistorySig();
}

void SystemSetDlg::on_openFolderButton_clicked()
{
    DataFolder::openDataFolder();
}

void SystemSetDlg::on_browseFolderButton_clicked()
{
    // (Sheets exist on macOS only, so nothing asks to avoid one.)
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Open Directory"), TivoraInfrastructure::getDataPath(), QFileDialog::ShowDirsOnly);
    // An empty name means the user cancelled, and the folder already shown is no move.
    if (folder.isEmpty() || folder == ui->fileManagEdit->text())
        return;
    // The user is asked to clear the history; the folder moves whatever the answer.
    on_cleanCacheSizeButton_clicked();
    ui->fileManagEdit->setText(folder);
    if (!TivoraAppDatabase::instance()->setDbCacheDir(folder))
        TVLOG_ERROR(QString::fromLatin1(kLogTitle),
                    QStringLiteral("the cache folder %1 could not be stored").arg(folder));
}

void SystemSetDlg::on_isAutoDowndCheckBox_stateChanged(int arg1)
{
    // Applied at once, before the server has answered; showStoredItems sets the old value again if
    // the store is refused.
    TivoraInfrastructure::instance()->setCurrentAccountIsAutoDown(arg1 != Qt::Unchecked);
    if (!m_showingStored)
        emit updateCustomItemsDataSig();
}

void SystemSetDlg::on_sendShortcutKeysBox_currentIndexChanged(QString arg1)
{
    // The entry's text decides, not its index: "Enter" and "Return" give true, while an entry such
    // as "Ctrl+Enter" gives false.
    m_isEnterSend = arg1 == QLatin1String("Enter") || arg1 == QLatin1String("Return");
    // Emitted during a restore too, so listeners also follow a choice that was taken back.
    emit isUserEnterSendMessageDlgSig(m_isEnterSend);
    if (!m_showingStored)
        emit updateCustomItemsDataSig();
}

void SystemSetDlg::ScreenshotsIncrease()
{
    emit sendActiveShortcutsSig();
}

void SystemSetDlg::on_captureScreenEdit_editingFinished()
{
    setFocus();
    // A key that is already set on the hotkey needs neither a new registration nor a store.
    if (m_hotkey->shortcut() == ui->captureScreenEdit->keySequence())
        return;
    // Only an emptied editor takes the default key: the key typed is kept, the first one too (an account that never
    // stored a key has none registered yet).
    if (ui->captureScreenEdit->keySequence().isEmpty()) {
        ui->captureScreenEdit->setKeySequence(QKeySequence(QString::fromLatin1(kDefaultScreenshotKey)));
        // Checked again because the default just filled in may be the key already in use; then
        // emptying the editor changed nothing.
        if (m_hotkey->shortcut() == ui->captureScreenEdit->keySequence())
            return;
    }
    registerScreenshotKey();
    emit updateCustomItemsDataSig();
}

void SystemSetDlg::on_submitFCButton_clicked()
{
    // Counts UTF-16 units, spaces and line breaks included, so an emoji outside the basic plane
    // counts as two.
    const int length = ui->feedbackContentEdit->toPlainText().size();
    if (length < kMinFeedbackLength || length > kMaxFeedbackLength) {
        PromptDlg prompt;
        prompt.showPrompt(length < kMinFeedbackLength ? tr("哎呀，再多写点嘛!")
                                                      : tr("一次提交太多啦！请控制在500字以内"));
        return;
    }
    ui->submitFCButton->setText(QString());
    ui->submitFCButton->setIcon(QIcon(QString::fromLatin1(kLoadingIcon)));
    // Stays disabled until resultsToGui, so a second click cannot post the same text again while
    // the first post is awaited.
    ui->submitFCButton->setEnabled(false);
    requestFeedbackContent();
}

void SystemSetDlg::requestFeedbackContent()
{
    const QString url =
        TivoraInfrastructure::instance()->getServerConfig().apiBaseUrl + QStringLiteral("/user/insertUserFeedback");
    const QJsonObject body{
        {QStringLiteral("userId"), TivoraInfrastructure::instance()->getCurrentAccount().userId},
        {QStringLiteral("feedbackContent"), ui->feedbackContentEdit->toPlainText()},
        {QStringLiteral("clientType"), TivoraInfrastructure::instance()->getAppConfig().clientType},
        {QStringLiteral("versionNumber"), QString::fromLatin1(kClientVersion)},
    };
    const QByteArray data = QJsonDocument(body).toJson(QJsonDocument::Indented);
    TVLOG_DEBUG(QString::fromLatin1(kLogTitle), QStringLiteral("feedback to %1: %2").arg(url, LogText::ofJson(data)));

    // The dialog may be destroyed while the answer is awaited; self then turns null and no member
    // may be touched.
    QPointer<SystemSetDlg> self(this);
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Declared after manager and therefore destroyed before it. The reply is a child of the
    // manager, and deleting it first takes it off the manager's list, so it is not deleted twice.
    std::unique_ptr<QNetworkReply> reply(manager.post(request, data));
    const TivoraWebAnswer answer = TivoraWebAnswer::await(reply.get(), WidgetTimings::instance().feedbackTimeoutMs);
    if (!self)
        return;
    TVLOG_DEBUG(QString::fromLatin1(kLogTitle), QStringLiteral("feedback reply, %1").arg(answer.description()));

    QString cause;
    // Kept in a member because resultsToGui runs later from a timer and takes no arguments.
    m_feedbackOk = feedbackAccepted(answer.status, answer.body, &cause);
    if (!m_feedbackOk) {
        // Without an answer the network error replaces the cause found in the empty reply. With
        // one it is only added: a 500 reply with a body gives "HTTP status 500" followed by the
        // network error in parentheses.
        if (!answer.answered())
            cause = answer.errorText;
        else if (answer.error != QNetworkReply::NoError)
            cause += QStringLiteral(" (%1)").arg(answer.errorText);
        TVLOG_ERROR(QString::fromLatin1(kLogTitle), QStringLiteral("feedback to %1 failed: %2").arg(url, cause));
    }
    const WidgetTimings &timings = WidgetTimings::instance();
    // The dialog is the timer's context, so the call is dropped if the dialog goes before the
    // delay is over.
    QTimer::singleShot(m_feedbackOk ? timings.feedbackAcceptedNoticeMs : timings.feedbackFailedNoticeMs, this,
                       &SystemSetDlg::resultsToGui);
}

void SystemSetDlg::resultsToGui()
{
    PromptDlg prompt;
    if (m_feedbackOk) {
        prompt.showPrompt(tr("提交成功!"));
        // Cleared after a success only; after a failure the text stays, so the user can submit it
        // again.
        ui->feedbackContentEdit->clear();
    } else {
        prompt.showPrompt(tr("请求超时，请稍后重试"));
    }
    // Undoes what on_submitFCButton_clicked did to the button, whichever way the post went.
    ui->submitFCButton->setText(tr("提交"));
    ui->submitFCButton->setIcon(QIcon());
    ui->submitFCButton->setEnabled(true);
}
