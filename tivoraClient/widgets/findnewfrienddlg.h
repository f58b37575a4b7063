#pragma once

// The find-new-friend window: the user types another user's number (account or mobile number, digits only),
// sees the user's card and either starts a chat with the user or asks to add the user to the address book. The
// search itself belongs to the contact service, reached through signals_requestSearchNewContactList; its result
// comes back through Slots_response_searchFriend.

#include <QDialog>
#include <QJsonObject>
#include <QString>

namespace Ui {
class findNewFriendDlg;
}

class DragProxy;
class QAction;

class findNewFriendDlg : public QDialog
{
    Q_OBJECT
public:
    explicit findNewFriendDlg(QWidget *parent = nullptr);
    ~findNewFriendDlg() override;

    // Back to the empty search page.
    void resetSearchPage();
    void setSearchText(QString text);

signals:
    void signals_requestSearchNewContactList(QString keyword);
    // The user shown: "userName", "userId", "userMobile".
    void signal_StartChatSession(QJsonObject userJson);
    // The user shown with the remark typed for the user as "userRemark".
    void signal_addFriendRequest(QJsonObject userJson);

public slots:
    // A search result shows its user; an empty object changes nothing; an error reply (two keys or fewer) shows
    // the no-result page.
    void Slots_response_searchFriend(QJsonObject jsonObject);
    void remarksActionTriggeredSlot(bool isTrigg);
    void on_remarksEdit_returnPressed();
    void on_addBookButton_clicked();
    void on_minimizeButton_clicked();
    void on_closeButton_clicked();
    // The server's answer to the add request of the user shown ({"code", "error", "toId"}): a friend now is
    // offered a chat; a refusal gives the button back and says why under it.
    void showAddFriendResult(QJsonObject result);
    // The add request of the user was given up before it was sent: the button comes back.
    void addFriendAbandoned(QString userId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showUser(const QJsonObject &user);

    Ui::findNewFriendDlg *ui;
    QAction *m_remarksAction;
    DragProxy *m_dragProxy;
    QJsonObject m_userJson;
};
