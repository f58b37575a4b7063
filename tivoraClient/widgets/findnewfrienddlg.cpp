/*
 * Takes a number from one of two search fields, shows the user it belongs to, and carries that
 * user through starting a chat or being added as a contact. Return in either field emits the
 * search signal; the reply enters through Slots_response_searchFriend, and showUser fills the card
 * and m_userJson. A click on addBookButton then sends m_userJson out in one of two signals. The
 * caption of that button is the state of the add request: the click, the server's answer and the
 * abandonment each compare it with the constants below. Answers are matched to the user shown by
 * user id.
 */
#include "widgets/findnewfrienddlg.h"

#include "ui_findnewfrienddlg.h"

#include "shell/appcommon.h"
#include "tivorainfrastructure.h"
#include "widgets/dialogtitlebar.h"
#include "widgets/dragproxy.h"
#include "widgets/webwait.h"

#include <QAction>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

// These captions double as states of addBookButton, so the three must stay distinct and be set and
// compared through these constants. They are read back with fromUtf8, which needs the literals
// compiled as UTF-8.
const char *const kStartChat = "发起聊天";
const char *const kAddContact = "添加通讯录";
const char *const kAdding = "添加通讯录中，请稍等~";

// The type is checked before the cast, because only a key event may be read as a QKeyEvent.
bool isSearchKey(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    // The End key starts a search too; the keypad's Enter does not.
    return key == Qt::Key_Return || key == Qt::Key_End;
}

} // namespace

findNewFriendDlg::findNewFriendDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::findNewFriendDlg)
    , m_remarksAction(nullptr)
    , m_dragProxy(new DragProxy(this))
{
    // Everything below uses the form's widgets, so this comes first. It also connects the
    // on_..._... slots by object name: renaming a widget or such a slot breaks the link without a
    // compile error.
    ui->setupUi(this);
    DialogTitleBar::layOut(ui->widget);
    setWindowFlags(Qt::CustomizeWindowHint);
    // A found user's name and region are shown as the server sent them, markup included.
    ui->userNameLabel->setTextFormat(Qt::PlainText);
    ui->regionLabel->setTextFormat(Qt::PlainText);

    const QIcon searchIcon(QStringLiteral(":/images/findFriend/icon_search_default.svg"));
    ui->inputFindEdit->addAction(searchIcon, QLineEdit::LeadingPosition);
    ui->inputFindResultEdit->addAction(searchIcon, QLineEdit::LeadingPosition);
    m_remarksAction = ui->remarksEdit->addAction(QIcon(QStringLiteral(":/images/findFriend/icon_remarks.svg")),
                                                 QLineEdit::TrailingPosition);
    connect(m_remarksAction, &QAction::triggered, this, &findNewFriendDlg::remarksActionTriggeredSlot);

    // The validator matches the pattern against the whole text, so typing lets in digits and
    // nothing else.
    const QRegularExpression digits(QStringLiteral("[0-9]+$"));
    ui->inputFindEdit->setValidator(new QRegularExpressionValidator(digits, ui->inputFindEdit));
    ui->inputFindResultEdit->setValidator(new QRegularExpressionValidator(digits, ui->inputFindResultEdit));

    // The dialog filters the two fields' events itself, separately from m_dragProxy, which watches
    // the dialog.
    ui->inputFindEdit->installEventFilter(this);
    ui->inputFindResultEdit->installEventFilter(this);
    ui->stackedWidget->setCurrentIndex(0);
}

findNewFriendDlg::~findNewFriendDlg()
{
    // This frees just the struct of pointers; the widgets are children of the dialog and go with
    // it.
    delete ui;
}

// Page 0 holds the empty search field, page 1 the result field and the card. The style sheet set
// here takes back the blue border that eventFilter gives the field on a press.
void findNewFriendDlg::resetSearchPage()
{
    ui->addFriendTipLabel->clear();
    ui->stackedWidget->setCurrentIndex(0);
    ui->inputFindEdit->clear();
    ui->inputFindResultEdit->clear();
    ui->addBookButton->setEnabled(true);
    ui->inputFindEdit->setStyleSheet(
        QStringLiteral("border-radius:4px;                            background-color: rgb(234, 236, 244);"));
}

void findNewFriendDlg::setSearchText(QString text)
{
    ui->inputFindEdit->clear();
    ui->inputFindEdit->setText(text);
}

// Returning true stops the event before the field sees it. For Return this also keeps the key from
// travelling on to the dialog, where it could press a default button.
bool findNewFriendDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->inputFindEdit) {
        if (event->type() == QEvent::MouseButtonPress) {
            ui->inputFindEdit->setStyleSheet(
                QStringLiteral("background-color: rgb(255, 255, 255);                    border:1px solid #3D7EFF"));
            return true;
        }
        if (isSearchKey(event)) {
            const QString text = ui->inputFindEdit->text();
            ui->stackedWidget->setCurrentIndex(1);
            // The keyword moves to the result page's field, where the next search can be typed
            // without going back.
            ui->inputFindResultEdit->setText(text);
            emit signals_requestSearchNewContactList(text);
            return true;
        }
    } else if (watched == ui->inputFindResultEdit && isSearchKey(event)) {
        emit signals_requestSearchNewContactList(ui->inputFindResultEdit->text());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The number of keys tells a user from an error: an object of three keys or more is shown as a
// user, one of two keys or one leads to noPage.
void findNewFriendDlg::Slots_response_searchFriend(QJsonObject jsonObject)
{
    if (jsonObject.isEmpty())
        return;
    if (jsonObject.size() > 2) {
        showUser(jsonObject);
        ui->resultStackedWidget->setCurrentWidget(ui->havePage);
    } else {
        ui->resultStackedWidget->setCurrentWidget(ui->noPage);
    }
}

void findNewFriendDlg::showUser(const QJsonObject &user)
{
    ui->addBookButton->setEnabled(true);
    ui->addFriendTipLabel->clear();
    const QString userName = user.value(QLatin1String("userName")).toString();
    const QString headPhoto = user.value(QLatin1String("headPhoto")).toString();
    const int userSex = user.value(QLatin1String("userSex")).toInt();
    const QString userRemark = user.value(QLatin1String("userRemark")).toString();
    const int relationDelType = user.value(QLatin1String("relationDelType")).toInt();
    const QString userArea = user.value(QLatin1String("userArea")).toString();
    const QString userId = user.value(QLatin1String("userId")).toString();
    const QString userMobile = user.value(QLatin1String("userMobile")).toString();
    // Both outgoing signals carry m_userJson, and its userId decides which add answers are
    // accepted, so these values follow each user shown.
    m_userJson.insert(QStringLiteral("userName"), userName);
    m_userJson.insert(QStringLiteral("userId"), userId);
    m_userJson.insert(QStringLiteral("userMobile"), userMobile);

    // Friends, blacklisted users and oneself are offered a chat; strangers are offered to be added.
    const bool isSelf = userId == TivoraInfrastructure::instance()->getCurrentAccount().userId;
    // For another user, relationDelType 1 offers adding and 0 offers a chat; one's own id offers a
    // chat with either value. A missing relationDelType reads as 0.
    ui->addBookButton->setText(QString::fromUtf8(relationDelType != 0 && !isSelf ? kAddContact : kStartChat));
    ui->userNameLabel->setText(userName);
    ui->remarksEdit->setText(userRemark);
    ui->regionLabel->setText(userArea);
    // A value other than 1, a missing one included, gives the female icon.
    ui->sexLabel->setPixmap(QPixmap(userSex == 1 ? QStringLiteral(":/images/findFriend/icon_male.svg")
                                                 : QStringLiteral(":/images/findFriend/icon_female.svg")));
    ui->headPicLabel->setPixmap(
        fetchScaledPicture(AppCommon::instance()->getUserPhotoPath(headPhoto), ui->headPicLabel->size()));
}

// The icon stays hidden while the remark is edited and comes back in on_remarksEdit_returnPressed.
void findNewFriendDlg::remarksActionTriggeredSlot(bool)
{
    m_remarksAction->setVisible(false);
    ui->remarksEdit->update();
}

void findNewFriendDlg::on_remarksEdit_returnPressed()
{
    m_remarksAction->setVisible(true);
    setFocus();
    if (ui->remarksEdit->text().isEmpty())
        ui->remarksEdit->setText(QStringLiteral("remark Name"));
}

// The caption decides the action: a chat closes the window, while an add request leaves it open to
// wait for the answer.
void findNewFriendDlg::on_addBookButton_clicked()
{
    if (ui->addBookButton->text() == QString::fromUtf8(kStartChat)) {
        emit signal_StartChatSession(m_userJson);
        close();
        return;
    }
    m_userJson.insert(QStringLiteral("userRemark"), ui->remarksEdit->text());
    ui->addFriendTipLabel->clear();
    // The waiting caption is set before the signal goes out, so an answer that arrives during the
    // emit already finds the state showAddFriendResult checks for. Disabling the button prevents a
    // second request meanwhile.
    ui->addBookButton->setText(QString::fromUtf8(kAdding));
    ui->addBookButton->setEnabled(false);
    emit signal_addFriendRequest(m_userJson);
}

void findNewFriendDlg::showAddFriendResult(QJsonObject result)
{
    // Only the answer for the user shown, while the button waits for it.
    if (ui->addBookButton->text() != QString::fromUtf8(kAdding) ||
        result.value(QLatin1String("toId")).toString() != m_userJson.value(QLatin1String("userId")).toString())
        return;
    ui->addBookButton->setEnabled(true);
    // An answer without a numeric code becomes -1 and so counts as a refusal; 0 alone means
    // success.
    const int code = result.value(QLatin1String("code")).toInt(-1);
    if (code == 0) {
        ui->addBookButton->setText(QString::fromUtf8(kStartChat));
        return;
    }
    ui->addBookButton->setText(QString::fromUtf8(kAddContact));
    const QString error = result.value(QLatin1String("error")).toString();
    ui->addFriendTipLabel->setText(
        QStringLiteral("添加失败：%1（%2）").arg(error.isEmpty() ? QStringLiteral("服务器未接受") : error).arg(code));
}

// The same two checks as in showAddFriendResult keep a late notice about another user from
// changing this card. No reason is shown, and the button can be pressed again.
void findNewFriendDlg::addFriendAbandoned(QString userId)
{
    if (ui->addBookButton->text() != QString::fromUtf8(kAdding) ||
        userId != m_userJson.value(QLatin1String("userId")).toString())
        return;
    ui->addBookButton->setText(QString::fromUtf8(kAddContact));
    ui->addBookButton->setEnabled(true);
}

void findNewFriendDlg::on_minimizeButton_clicked()
{
    showMinimized();
}

void findNewFriendDlg::on_closeButton_clicked()
{
    close();
}
