#pragma once

// The rows of a search: friends, groups and group members that match a keyword. One model serves every search
// box; the conversation service fills and empties it on the GUI thread.

#include <QAbstractListModel>
#include <QList>
#include <QMetaType>
#include <QString>

struct SearchContactItem
{
    QString id;
    QString memberId; // the group member behind a group row found by a member's name; no role
    QString remark;
    QString name;
    QString headPhoto;
    int chatMode = 0;
    QString sectionText;
    QString userMobile;
    QString tivoraId;
    QString memberRemark;
    QString memberName;
    QString reserveField;
    int chatType = 0;
    int searchFocus = 0;
};

Q_DECLARE_METATYPE(SearchContactItem)

class SearchContactModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles
    {
        IdRole = Qt::UserRole + 1, // 257
        RemarkRole,                // 258
        NameRole,                  // 259
        HeadPhotoRole,             // 260
        UserMobileRole,            // 261
        ChatModeRole,              // 262
        SectionTextRole,           // 263
        ChatTypeRole,              // 264
        SearchFocusRole,           // 265
        ReserveFieldRole,          // 266
        TivoraIdRole,              // 267
        MemberRemarkRole,          // 268
        MemberNameRole,            // 269
    };
    Q_ENUM(Roles)

    explicit SearchContactModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Adds one row at the end.
    void append(const SearchContactItem &item);
    // Removes every row; an empty model announces nothing.
    void clear();
    const QList<SearchContactItem> &getSearchContactList() const;

private:
    QList<SearchContactItem> m_items;
};
