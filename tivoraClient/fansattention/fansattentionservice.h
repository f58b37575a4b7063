#pragma once

// The fans and followings lists of the signed-in user, fetched from the web API into two sorted models, and the
// contents of merged forwards: fetched by transmit id, turned into the chat view's display records, their senders
// filled in and the media of one-to-one forwards downloaded into the user's folders.

#include "bimsdk/bimmanager.h"
#include "platform/downloads/downloadrule.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class FansItemModel;

class FansAttentionService : public QObject
{
    Q_OBJECT
public:
    // The list type the web API is asked for.
    enum ItemType
    {
        Fans = 1,
        Attention = 2
    };
    Q_ENUM(ItemType)

    // Created with no parent on the first call, on the GUI thread.
    static FansAttentionService *instance();

    // Asks the engine for one user's profile; the answer is announced through
    // ConversationService::sigUpdateMemeberInfo.
    void getUserInfo(QString userId);
    // Downloads httpUrl into filePath in the background unless that file exists; an empty path downloads nothing.
    // The download follows the rule of every media download (platform/downloads): bounded by the size its record
    // gives it (declaredSize; not above 0: none) and by the ceiling of its kind.
    void downloadFile(QString httpUrl, QString filePath, QString taskName,
                      tivora::downloads::Kind kind = tivora::downloads::Kind::File, qint64 declaredSize = -1);

signals:
    // The display records of one merged forward's reply, in reply order.
    void signalMergerMsg(QJsonArray jsonArray);

public slots:
    void slot_logout();

private slots:
    void slot_requestFansListDone(QByteArray response);
    void slot_requestFansListError(QString error);
    void slot_requestAttentionListDone(QByteArray response);
    void slot_requestAttentionListError(QString error);
    void slot_requestTransmitMsg(QByteArray response);
    void slot_requestTransmitGroupMsg(QByteArray response);
    void slot_downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void slot_downLoadError(QString error);
    void slot_success(QString taskId);
    void slot_downLoadFinished();

public:
    Q_INVOKABLE void requestFansAttentionList(ItemType type);
    Q_INVOKABLE FansItemModel *getFansItemModel();
    Q_INVOKABLE FansItemModel *getAttentionItemModel();
    // From the last followings reply only.
    Q_INVOKABLE bool isAttention(int friendId);
    // There is no request for following a user: the id is taken and nothing changes.
    Q_INVOKABLE void addAttention(int friendId);
    Q_INVOKABLE void getTransmitMsg(int transmitId);
    Q_INVOKABLE void getTransmitGroupMsg(int transmitId);

private:
    explicit FansAttentionService(QObject *parent = nullptr);

    // Posts body to "<API base>/<path>" as a background task; its answer reaches done, a failure error.
    void post(const QString &path, const QByteArray &body, void (FansAttentionService::*done)(QByteArray),
              void (FansAttentionService::*error)(QString));
    // The list reply into model; a failure keeps the rows.
    void applyListReply(FansItemModel *model, const QByteArray &response, const char *list);
    void requestTransmit(int transmitId, bool group);
    // The records of a merged forward's reply; false when the reply failed (the cause is logged).
    bool parseTransmitReply(const QByteArray &response, bool group, QJsonArray &records);
    QJsonObject transmitRecord(const QJsonObject &item, bool group, bool &skip);

    FansItemModel *m_fansItemModel = nullptr;
    FansItemModel *m_attentionItemModel = nullptr;
    Brevanto::IM::BIMManager m_bimMgr;
};
