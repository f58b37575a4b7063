#pragma once

// The results of the conversation service's local search: contacts and groups with their section texts.
// Used on the GUI thread only.

#include <QAbstractListModel>
#include <QList>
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
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void append(SearchContactItem searchContactItem);
    // Removes every row; nothing is announced when there is none.
    Q_INVOKABLE void clear();
    const QList<SearchContactItem> &getSearchContactList() const;

private:
    QList<SearchContactItem> m_items;
};

Q_DECLARE_METATYPE(SearchContactItem)
