// The settings dialog: storing each settings change once through the engine (against the web API peer), the
// feedback post and its answers, the data folder's size and clearing, the screenshot key, the tab pages, the
// moved cache folder and the account buttons.

#include "bimsdk/bimmanager.h"
#include "cache/tivoraappdatabase.h"
#include "noticemessagebox.h"
#include "peerclient_support.h"
#include "tivorainfrastructure.h"
#include "upgrade/clientupgrade.h"
#include "webapipeer.h"
#include "widgets/datafolder.h"
#include "widgets/systemsetdlg.h"
#include "widgets/timeconsumingtasks.h"
#include "widgets/widgettimings.h"
#include "widgettest_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;
using tivora::test::FakeHotkey;
using tivora::test::HomeSandbox;
using tivora::test::pressInNextModal;
using tivora::test::readAll;
using tivora::test::sendMouse;
using tivora::test::ToastRecorder;
using tivora::test::waitUntil;
using tivora::test::whenModalShows;
using tivora::test::writeFile;

namespace {

using Items = std::map<QString, QString>;

const char *const kStorePath = "/v3/account/setUserInfo";
const char *const kFeedbackPath = "/v3/user/insertUserFeedback";

// Gives each test its own home folder, a web API peer and a dialog over an engine set up against
// that peer. Members are destroyed in reverse order of declaration, so the sandbox, declared
// first, outlives the peer and the dialog.
class SystemSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order of the set-up counts: the peer's port is read only after the start, and the
        // host, cache folder and account are in place before the engine is initialised and the
        // dialog built.
        ASSERT_TRUE(tivora::test::EngineDeployment::instance().start(peer));
        const QString host = QStringLiteral("127.0.0.1:%1").arg(peer.port());
        ASSERT_TRUE(tivora::test::pointClientAt(sandbox.home, host));
        cacheFolder = sandbox.home + QStringLiteral("/cache");
        TivoraInfrastructure::setCacheDataPath(cacheFolder);
        // Read back after the cache folder is set, so that the files the tests write, measure and
        // clear belong to this sandbox.
        dataFolder = TivoraInfrastructure::getDataPath();
        ASSERT_TRUE(QDir().mkpath(dataFolder));
        Account account;
        account.userId = QStringLiteral("u-1");
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        ASSERT_EQ(tivora::test::initEngineAt(peer), 0);
        // The fixture keeps this pointer to look at registrations and to simulate presses, and
        // does not delete it itself.
        hotkey = new FakeHotkey;
        dialog = std::make_unique<SystemSetDlg>(nullptr, hotkey);
    }

    void TearDown() override
    {
        // The dialog goes while the peer still runs. A test that has already reset the dialog
        // loses nothing, since resetting an empty pointer has no effect.
        dialog.reset();
        peer.stop();
    }

    // Finds a widget by object name and type together and gives null if either differs, so the
    // names used in the tests must follow the dialog's widgets.
    template<typename T> T *child(const char *name) { return dialog->findChild<T *>(QString::fromLatin1(name)); }

    // Returns copies in the order the peer lists its requests, so the caller's result does not
    // change while further requests come in.
    std::vector<tivora::peers::HttpRequestRecord> requestsTo(const char *path) const
    {
        std::vector<tivora::peers::HttpRequestRecord> found;
        for (const auto &request : peer.requests()) {
            if (request.path == path)
                found.push_back(request);
        }
        return found;
    }

    // The custom items of every store so far, once there are count of them.
    std::vector<Items> stores(size_t count)
    {
        // Waits for at least count stores but then returns all of them, so a caller comparing
        // sizes also notices a surplus one. EXPECT is used because ASSERT cannot stand in a
        // function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return requestsTo(kStorePath).size() >= count; }));
        std::vector<Items> result;
        for (const auto &request : requestsTo(kStorePath)) {
            Items items;
            const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
            // Turning the key and value pairs into a map makes the comparison independent of their
            // order in the body. A value that is not a string would come out empty here, and of
            // two equal keys the later one stays.
            for (const QJsonValue &item : body.value(QLatin1String("customItem")).toArray())
                items[item[QLatin1String("key")].toString()] = item[QLatin1String("value")].toString();
            result.push_back(items);
        }
        return result;
    }

    // Comparing whole maps also catches a missing or additional key. For example, items("0", "",
    // "1") means no automatic download, no screenshot key yet, and the second entry of the send
    // key box.
    static Items items(const char *autoDownload, const char *screenshotKey, const char *sendKey)
    {
        return {{"is_auto_down_file", autoDownload},
                {"screenshot_shortcuts", screenshotKey},
                {"enter_send_news_keys", sendKey}};
    }

    HomeSandbox sandbox;
    WebApiPeer peer;
    QString cacheFolder;
    QString dataFolder;
    FakeHotkey *hotkey = nullptr;
    std::unique_ptr<SystemSetDlg> dialog;
};

TEST_F(SystemSetTest, EachSettingsChangeIsStoredOnceThroughTheEngine)
{
    QSignalSpy sendKeys(dialog.get(), &SystemSetDlg::isUserEnterSendMessageDlgSig);
    auto *autoDownload = child<QCheckBox>("isAutoDowndCheckBox");
    auto *sendKey = child<QComboBox>("sendShortcutKeysBox");
    ASSERT_TRUE(autoDownload->isChecked());
    ASSERT_TRUE(dialog->isEnterSend());

    // Each change is stored once back in the event loop, with the dialog's values of then.
    size_t stored = 0;
    // Raises the expected count before waiting, so each call needs one more store than the last.
    // If none comes, the wait fails and the result is the previous store, or an empty map if there
    // was none at all.
    auto storedAfter = [&](const std::function<void()> &change) {
        change();
        const std::vector<Items> all = stores(++stored);
        return all.empty() ? Items() : all.back();
    };
    EXPECT_EQ(storedAfter([&] { autoDownload->click(); }), items("0", "", "0"));
    EXPECT_FALSE(TivoraInfrastructure::instance()->getCurrentAccount().isAutoDown);
    EXPECT_EQ(storedAfter([&] { sendKey->setCurrentIndex(1); }), items("0", "", "1"));
    EXPECT_FALSE(dialog->isEnterSend());
    EXPECT_EQ(storedAfter([&] { sendKey->setCurrentIndex(0); }), items("0", "", "0"));
    // Stored values loaded into the dialog fire the same handlers; values that name no choice change nothing.
    EXPECT_EQ(storedAfter([&] { dialog->setAutoDownloadFiles(QString()); }), items("1", "", "0"));
    EXPECT_TRUE(TivoraInfrastructure::instance()->getCurrentAccount().isAutoDown);
    EXPECT_EQ(storedAfter([&] {
                  dialog->setEnterSendKeys(QString());
                  dialog->setEnterSendKeys(QStringLiteral("7"));
                  dialog->setEnterSendKeys(QStringLiteral("1"));
              }),
              items("1", "", "1"));
    EXPECT_EQ(storedAfter([&] { dialog->setAutoDownloadFiles(QStringLiteral("0")); }), items("0", "", "1"));
    // Six calls of storedAfter must have made six requests. The total shows that no change was
    // stored twice, and that the two send key values naming no choice added no store of their own.
    EXPECT_EQ(stores(stored).size(), stored);
    // Only real changes of the send key are signalled: choosing index 1 gives false, going back to
    // index 0 gives true, and loading "1" gives false. The download changes and the values "" and
    // "7" add nothing.
    EXPECT_EQ(sendKeys.count(), 3);
    EXPECT_EQ(sendKeys.value(0).value(0).toBool(), false);
    EXPECT_EQ(sendKeys.value(1).value(0).toBool(), true);
    EXPECT_EQ(sendKeys.value(2).value(0).toBool(), false);
    EXPECT_FALSE(TivoraInfrastructure::instance()->getCurrentAccount().isAutoDown);
}

TEST_F(SystemSetTest, FeedbackIsCheckedForLengthPostedAndAnswered)
{
    auto *text = child<QTextEdit>("feedbackContentEdit");
    auto *submit = child<QPushButton>("submitFCButton");
    // A character outside Latin-1, so the comparison of the posted body at the end also shows that
    // such text arrives unchanged.
    const QString seven(7, QChar(0x597d));
    // The lengths sit on both sides of each limit: 6 and 500 are refused, 7 and 499 are posted.
    // The answers show what counts as success: a JSON object with code 0 or no code, but not when
    // the HTTP status is an error.
    const struct
    {
        const char *name;
        QString text;
        std::optional<WebAnswer> answer; // none: refused before sending
        const char *notice;
        // The earliest time for the notice, checked with 5 % of slack, so 800 passes from 760 on.
        // The unanswered post has 1300 because its 300 ms time-out comes before the 1000 ms that
        // the other failures take.
        int noticeAfterMs;
        // Only a successful post empties the field; after a refusal or a failure the user's text
        // must still be there.
        bool cleared;
    } cases[] = {
        {"6 characters", QString(6, QLatin1Char('a')), std::nullopt, "哎呀，再多写点嘛!", 0, false},
        {"500 characters", QString(500, QLatin1Char('a')), std::nullopt, "一次提交太多啦！请控制在500字以内", 0, false},
        {"7 characters", seven, WebAnswer::raw(200, R"({"code":0})"), "提交成功!", 800, true},
        {"499 characters", QString(499, QLatin1Char('b')), WebAnswer::raw(200, R"({"code":0})"), "提交成功!", 800,
         true},
        {"no code", seven, WebAnswer::raw(200, R"({"data":{}})"), "提交成功!", 800, true},
        {"code 1", seven, WebAnswer::raw(200, R"({"code":1,"error":"busy"})"), "请求超时，请稍后重试", 1000, false},
        {"error page", seven, WebAnswer::errorPage(500), "请求超时，请稍后重试", 1000, false},
        {"error page with code 0", seven, WebAnswer::raw(502, R"({"code":0})"), "请求超时，请稍后重试", 1000, false},
        {"not an object", seven, WebAnswer::raw(200, "[0]"), "请求超时，请稍后重试", 1000, false},
        {"no reply", seven, WebAnswer::envelope().late(std::chrono::seconds(30)), "请求超时，请稍后重试", 1300, false},
    };
    size_t posted = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the click, replacing the answer of the case before on the same path.
        if (c.answer)
            peer.setAnswer(kFeedbackPath, *c.answer);
        // Only the post left without a reply waits for the time-out; the answered ones get time to spare on a
        // loaded machine.
        const bool answered = std::strcmp(c.name, "no reply") != 0;
        WidgetTimings::instance().feedbackTimeoutMs = answered ? 20000 : 300;
        text->setPlainText(c.text);
        // A new recorder for each case, created before the click, so that the first toast it holds
        // belongs to this case.
        ToastRecorder toasts;
        QTest::mouseClick(submit, Qt::LeftButton);
        if (c.answer) {
            // Refused texts do not raise this count, so the comparison at the end of the loop
            // shows that they never reached the peer.
            ++posted;
            // The answer is in; its notice follows later, and until then the button waits.
            EXPECT_TRUE(submit->text().isEmpty());
            EXPECT_FALSE(submit->icon().isNull());
            EXPECT_FALSE(submit->isEnabled());
        }
        ASSERT_TRUE(toasts.waitFor(1));
        EXPECT_EQ(toasts.toasts().front().text, QString::fromUtf8(c.notice));
        // Qt's coarse timers may fire up to 5 % early.
        EXPECT_GE(toasts.toasts().front().shownAfterMs, c.noticeAfterMs * 95 / 100);
        // Polled rather than checked at once, so the test does not depend on whether the notice or
        // the button's return comes first.
        ASSERT_TRUE(waitUntil([&] { return submit->isEnabled(); }));
        EXPECT_EQ(submit->text(), QStringLiteral("提交"));
        EXPECT_TRUE(submit->icon().isNull());
        EXPECT_EQ(text->toPlainText(), c.cleared ? QString() : c.text);
        EXPECT_EQ(requestsTo(kFeedbackPath).size(), posted);
    }

    // The first post is that of the "7 characters" case, which is why the body is compared with
    // that text.
    const auto request = requestsTo(kFeedbackPath).front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // Parsed objects are compared, so the order of members is free, but an additional member or a
    // number sent as a string fails.
    EXPECT_EQ(
        QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object(),
        (QJsonObject{{"userId", "u-1"}, {"feedbackContent", seven}, {"clientType", 4}, {"versionNumber", "3.4.0"}}));
}

TEST_F(SystemSetTest, DataFolderSizeDoesNotFollowLinks)
{
    ASSERT_TRUE(writeFile(dataFolder + QStringLiteral("/a.txt"), QByteArray(1000, 'a')));
    ASSERT_TRUE(writeFile(dataFolder + QStringLiteral("/u-1/Files/b.bin"), QByteArray(536, 'b')));
    ASSERT_TRUE(writeFile(dataFolder + QStringLiteral("/.hidden"), QByteArray(100, 'h')));
    const QString outside = sandbox.home + QStringLiteral("/outside.bin");
    ASSERT_TRUE(writeFile(outside, QByteArray(5000, 'o')));
    // This link points back to the folder that contains it; a walk that followed it would count
    // the same files again and again.
    ASSERT_TRUE(QFile::link(dataFolder, dataFolder + QStringLiteral("/u-1/loop")));
    ASSERT_TRUE(QFile::link(outside, dataFolder + QStringLiteral("/outside-link.bin")));
    // 1000 + 536 = 1536: the two plain files alone. The 100 bytes of the hidden file are left out,
    // as are the 5000 bytes behind the link.
    EXPECT_EQ(TimeConsumingTasks::dirFileSize(dataFolder), 1536u);

    dialog->openDialog();
    // The text is polled because the size may reach the button only after openDialog has returned.
    EXPECT_TRUE(waitUntil(
        [&] { return child<QPushButton>("cleanCacheSizeButton")->text() == QStringLiteral("清空聊天记录(1.51KB)"); }));
    // An opened dialog goes with its worker thread joined.
    dialog.reset();
}

// The dialog asks; the settings service clears once the engine let go of the history (DataFolder::clearHistory),
// which keeps what the process holds open and names it, and removes links without following them.
TEST_F(SystemSetTest, ClearingTheHistoryIsAskedThenKeepsAndNamesOpenFilesAndLinkTargets)
{
    const QString outside = sandbox.home + QStringLiteral("/outside.bin");
    ASSERT_TRUE(writeFile(outside, "keep me"));
    ASSERT_TRUE(writeFile(dataFolder + QStringLiteral("/u-1/im.db"), "database"));
    ASSERT_TRUE(writeFile(dataFolder + QStringLiteral("/u-1/Files/Image/p.png"), "picture"));
    ASSERT_TRUE(writeFile(dataFolder + QStringLiteral("/Log/debug_1.log"), "log"));
    // One link leads to a single file, the next to the home folder, which holds the data folder
    // itself. A clearing that followed them would delete the outside file and server.ini, both
    // checked below.
    ASSERT_TRUE(QFile::link(outside, dataFolder + QStringLiteral("/u-1/Files/link.bin")));
    ASSERT_TRUE(QFile::link(sandbox.home, dataFolder + QStringLiteral("/home-link")));
    // Held open by this very process, which is what makes the clearing keep it. Append mode puts
    // the later write behind the existing content.
    QFile database(dataFolder + QStringLiteral("/u-1/im.db"));
    ASSERT_TRUE(database.open(QIODevice::ReadWrite | QIODevice::Append));
    auto *button = child<QPushButton>("cleanCacheSizeButton");
    QSignalSpy asked(dialog.get(), &SystemSetDlg::clearHistorySig);

    // The question says that the account is logged out too (the engine lets go of the history), under its own name.
    QString question;
    // Set up before the click, because the click does not return until the modal question is
    // closed. The handler passes over any modal that is not the message box.
    whenModalShows([&](QWidget *modal) {
        if (!qobject_cast<NoticeMessageBox *>(modal))
            return false;
        // The title and text are read before the button is pressed, while the box is certainly
        // still there.
        question = modal->windowTitle() + QLatin1Char('|') +
                   modal->findChild<QLabel *>(QStringLiteral("contentLabel"))->text();
        modal->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        return true;
    });
    button->click();
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(question, QStringLiteral("清空聊天记录|将删除所有个人及群的聊天记录，并退出登录"));
    pressInNextModal<NoticeMessageBox>("okButton");
    button->click();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_TRUE(QFile::exists(dataFolder + QStringLiteral("/u-1/Files/Image/p.png"))) << "the dialog clears nothing";

    const DataFolder::HistoryClearing clearing = DataFolder::clearHistory();
    EXPECT_FALSE(clearing.allGone);
    EXPECT_EQ(
        clearing.message,
        QStringLiteral("聊天记录未能全部清除，1 个文件无法删除：%1").arg(dataFolder + QStringLiteral("/u-1/im.db")));
    // Hidden and system entries are listed too, so a leftover hidden file or a link with no target
    // would show up. The folder u-1 may stay only because it still holds the kept database.
    QStringList left;
    for (QDirIterator it(dataFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        left << QDir(dataFolder).relativeFilePath(it.next());
    // The iterator promises no order, so the names are sorted before they are compared.
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("u-1"), QStringLiteral("u-1/im.db")}));
    EXPECT_EQ(readAll(outside), QByteArray("keep me"));
    EXPECT_TRUE(QFile::exists(sandbox.home + QStringLiteral("/server.ini")));
    // The kept file is still the one being written.
    database.write("+more");
    // Moves the written bytes out of QFile's own buffer, as the check reads the file through a
    // separate handle.
    database.flush();
    EXPECT_EQ(readAll(dataFolder + QStringLiteral("/u-1/im.db")), QByteArray("database+more"));

    // Let go of, the file goes too.
    database.close();
    const DataFolder::HistoryClearing again = DataFolder::clearHistory();
    EXPECT_TRUE(again.allGone);
    EXPECT_EQ(again.message, QStringLiteral("聊天记录已清除"));
    EXPECT_FALSE(QFile::exists(dataFolder + QStringLiteral("/u-1/im.db")));
}

TEST_F(SystemSetTest, ClearingRefusesAFolderOfNoCacheFolder)
{
    // Only an absolute path with a folder above its last part may be cleared: "/home/u/cache/v3"
    // passes, while "cache/v3" is relative and "/v3" lies directly under the root.
    const struct
    {
        const char *folder;
        bool clearable;
    } cases[] = {{"", false},    {"/v3", false}, {"/", false}, {"cache/v3", false}, {"/home/u/cache/v3", true},
                 {"/v3/", false}};
    for (const auto &c : cases)
        EXPECT_EQ(DataFolder::isClearable(QString::fromLatin1(c.folder)), c.clearable) << c.folder;

    // Without a cache folder the data folder is the default one under the documents folder, never "/v3".
    TivoraInfrastructure::setCacheDataPath(QString());
    EXPECT_EQ(TivoraInfrastructure::getDataPath(), sandbox.documents() + QStringLiteral("/tivoraClient/v3"));
}

TEST_F(SystemSetTest, ScreenshotKeyHoldsOneCombinationAndFallsBackToCtrlAltS)
{
    auto *editor = child<QKeySequenceEdit>("captureScreenEdit");
    dialog->setScreenshotShortcut(QString());
    EXPECT_EQ(editor->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    dialog->setScreenshotShortcut(QStringLiteral("Ctrl+Shift+F1"));
    EXPECT_EQ(editor->keySequence(), QKeySequence(QStringLiteral("Ctrl+Shift+F1")));
    // Loading a key registers it at once, the fallback included, and building the dialog has
    // registered nothing before.
    EXPECT_EQ(hotkey->registered, (std::vector<QString>{"Ctrl+Alt+S", "Ctrl+Shift+F1"}));
    EXPECT_EQ(hotkey->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F1")));

    // Two combinations typed in a row: the editor keeps the last one alone.
    QSignalSpy finished(editor, &QKeySequenceEdit::editingFinished);
    // QKeySequenceEdit by itself gathers several combinations into one sequence, so without
    // trimming this would read "Ctrl+A, Ctrl+B".
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(editor->keySequence(), QKeySequence(QStringLiteral("Ctrl+B")));
    // The editor reports the end of typing only after a pause without keys, so the signal has to
    // be waited for.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(hotkey->registered.back(), QStringLiteral("Ctrl+B"));
    EXPECT_EQ(stores(1).back(), items("1", "Ctrl+B", "0"));

    // Emptied: back to Ctrl+Alt+S. Left unchanged: nothing is stored (the next store is the check box's).
    editor->clear();
    // The test emits the signal itself to stand for the user leaving the emptied field.
    emit editor->editingFinished();
    EXPECT_EQ(editor->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    EXPECT_EQ(hotkey->registered.back(), QStringLiteral("Ctrl+Alt+S"));
    EXPECT_EQ(stores(2).back(), items("1", "Ctrl+Alt+S", "0"));
    emit editor->editingFinished();
    child<QCheckBox>("isAutoDowndCheckBox")->click();
    EXPECT_EQ(stores(3).back(), items("0", "Ctrl+Alt+S", "0"));
    // The three stores are Ctrl+B, the fallback and the check box; loading the two keys at the
    // start stored nothing.
    EXPECT_EQ(stores(3).size(), 3u);
    // Ctrl+Alt+S, Ctrl+Shift+F1, Ctrl+B and Ctrl+Alt+S again: finishing without a change does not
    // register the key anew.
    EXPECT_EQ(hotkey->registered.size(), 4u);

    QSignalSpy presses(dialog.get(), &SystemSetDlg::sendActiveShortcutsSig);
    hotkey->press();
    EXPECT_EQ(presses.count(), 1);
}

TEST_F(SystemSetTest, OpeningAlwaysShowsTheAccountPage)
{
    dialog->show();
    auto *pages = child<QStackedWidget>("stackedWidget");
    EXPECT_EQ(pages->currentIndex(), 4);
    // The page numbers are positions in the stacked widget, so moving a page there means changing
    // this table. The last row leaves page 4 showing, which gives openDialog below something to
    // switch away from.
    const struct
    {
        const char *label;
        int page;
    } tabs[] = {{"aboutTiVoraLabel", 0},
                {"accountManageLabel", 1},
                {"storageManageLabel", 2},
                {"shortcutKeysLabel", 3},
                {"opinionCollectLabel", 4}};
    for (const auto &tab : tabs) {
        // The tabs are labels and have no click of their own; a mouse press without a release is
        // enough to switch.
        sendMouse(child<QLabel>(tab.label), QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(pages->currentIndex(), tab.page) << tab.label;
        EXPECT_EQ(child<QLabel>(tab.label)->styleSheet(), QStringLiteral("color:#3D7EFF"));
    }
    dialog->openDialog();
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(child<QLabel>("accountManageLabel")->styleSheet(), QStringLiteral("color:#3D7EFF"));
    for (const char *other : {"aboutTiVoraLabel", "storageManageLabel", "shortcutKeysLabel", "opinionCollectLabel"})
        EXPECT_NE(child<QLabel>(other)->styleSheet(), QStringLiteral("color:#3D7EFF")) << other;
    // The tab that was active until now must get its plain colour back, not just lose the
    // highlight.
    EXPECT_EQ(child<QLabel>("opinionCollectLabel")->styleSheet(), QStringLiteral("color: rgb(102, 102, 102);"));
}

TEST_F(SystemSetTest, ShowsTheAccountVersionAndDataFolder)
{
    // The mask removes the window type bits, so this compares the hints alone and fails if a
    // further one is set.
    EXPECT_EQ(dialog->windowFlags() & ~Qt::WindowType_Mask, Qt::CustomizeWindowHint);
    EXPECT_EQ(child<QLabel>("currentVerLabel")->text(), QStringLiteral("当前版本：3.4.0"));
    EXPECT_EQ(child<QLineEdit>("fileManagEdit")->text(), dataFolder);
    for (const QString &number : {QStringLiteral("7"), QStringLiteral("tivora_9876543210_long_number")}) {
        dialog->setUserNumber(number);
        EXPECT_EQ(child<QLabel>("tivoraNumberLabel")->text(), QStringLiteral("Tivora号：") + number);
    }
    dialog->setUserNickname(QStringLiteral("小林"));
    EXPECT_EQ(child<QLabel>("userNicknameLabel")->text(), QStringLiteral("小林"));
    EXPECT_EQ(child<QLabel>("userNicknameLabel")->textFormat(), Qt::PlainText) << "shown as written";
    dialog->setUserHeadPicture(QStringLiteral("qrc:/images/app_icon.png"));
    auto *head = child<QLabel>("userHeadPicLabel");
    // The picture is brought to the label's size, whatever its own. Qt::ReturnByValue selects the
    // overload that returns a pixmap instead of a pointer.
    EXPECT_EQ(head->pixmap(Qt::ReturnByValue).size(), head->size());
}

TEST_F(SystemSetTest, AccountButtonsLogOutOnlyWhenConfirmed)
{
    QSignalSpy logouts(dialog.get(), &SystemSetDlg::logoutSig);
    QSignalSpy blacklist(dialog.get(), &SystemSetDlg::showBlacklistSig);
    QSignalSpy versionChecks(ClientUpgrade::instance(), &ClientUpgrade::checkAppVersionResult);
    dialog->show();
    auto *logout = child<QPushButton>("logOutButton");

    // The answer is arranged before the click, since the click stays inside the modal box until a
    // button is pressed.
    pressInNextModal<NoticeMessageBox>("cancelButton");
    logout->click();
    EXPECT_EQ(logouts.count(), 0);
    EXPECT_TRUE(dialog->isVisible());

    pressInNextModal<NoticeMessageBox>("okButton");
    logout->click();
    EXPECT_EQ(logouts.count(), 1);
    EXPECT_FALSE(dialog->isVisible());

    // The confirmed logout has hidden the dialog, but click() works on a hidden button as long as
    // it is enabled.
    child<QPushButton>("viewBlacklistButton")->click();
    EXPECT_EQ(blacklist.count(), 1);
    child<QPushButton>("checkUpdateButton")->click();
    // Which result the check gives does not matter here, only that one arrives within five
    // seconds.
    EXPECT_TRUE(versionChecks.wait(5000));
}

TEST_F(SystemSetTest, ANewCacheFolderIsStoredWhateverTheClearingAnswer)
{
    // The chosen folder is read back from this database, so it has to be ready before the first
    // choice.
    ASSERT_TRUE(TivoraAppDatabase::instance()->init());
    ASSERT_TRUE(writeFile(dataFolder + QStringLiteral("/u-1/im.db"), "database"));
    const QString chosen = sandbox.home + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(chosen));
    auto choose = [](const QString &folder) {
        // The folder is captured by value because the handler runs later, when choose has already
        // returned and its argument may be gone.
        whenModalShows([folder](QWidget *modal) {
            auto *fileDialog = qobject_cast<QFileDialog *>(modal);
            if (!fileDialog)
                return false;
            // A folder dialog answers the folder it shows.
            fileDialog->setDirectory(folder);
            // accept is a protected slot of QFileDialog, so it is reached by name through the
            // meta-object.
            QMetaObject::invokeMethod(fileDialog, "accept");
            return true;
        });
    };
    auto *browse = child<QPushButton>("browseFolderButton");
    auto *shown = child<QLineEdit>("fileManagEdit");

    // The folder already shown: nothing is asked or stored.
    choose(dataFolder);
    browse->click();
    EXPECT_EQ(shown->text(), dataFolder);
    EXPECT_TRUE(TivoraAppDatabase::instance()->CacheDir().isEmpty());

    int asked = 0;
    // Two handlers wait at the same time from here on, one for the question and one for the folder
    // dialog; each refuses the other's window, so neither answers the wrong one.
    whenModalShows([&](QWidget *modal) {
        if (!qobject_cast<NoticeMessageBox *>(modal))
            return false;
        ++asked;
        modal->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        return true;
    });
    choose(chosen);
    browse->click();
    EXPECT_EQ(asked, 1);
    // The question was answered with cancel, yet the new folder is shown and stored. The answer
    // decides only about the old files, which therefore remain.
    EXPECT_EQ(shown->text(), chosen);
    EXPECT_EQ(TivoraAppDatabase::instance()->CacheDir(), chosen);
    EXPECT_TRUE(QFile::exists(dataFolder + QStringLiteral("/u-1/im.db")));
}

} // namespace
