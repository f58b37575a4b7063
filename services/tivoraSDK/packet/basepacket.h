#pragma once

// The packets the IM service library exchanges with its IM server. A packet carries header values that travel
// in the binary frame header (id, apiId, time, from, to, reply, chatMode, chatType, appId) and a JSON body
// {"api", "version", "data"} (server answers add "code" and "error"). Each kind derives from BasePacket and holds
// one payload record under "data".
//
// fromJson reads the decoded frame object: the header keys and, under "data", the body object. toJson writes
// the body object, which is what goes on the wire.

#include "tivorasdk_global.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

class TIVORASDK_EXPORT BasePacket : public QObject
{
    Q_OBJECT
public:
    // Takes the protocol version text from the server configuration.
    explicit BasePacket(QObject *parent = nullptr);
    ~BasePacket() override;

    QString id() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    QString api() const { return m_api; }
    void setApi(const QString &api) { m_api = api; }
    int apiId() const { return m_apiId; }
    void setApiId(int apiId) { m_apiId = apiId; }
    qint64 time() const { return m_time; }
    void setTime(const qint64 &time) { m_time = time; }
    int from() const { return m_from; }
    void setFrom(int from) { m_from = from; }
    int to() const { return m_to; }
    void setTo(int to) { m_to = to; }
    int reply() const { return m_reply; }
    void setReply(int reply) { m_reply = reply; }
    int chatMode() const { return m_chatMode; }
    void setChatMode(int chatMode) { m_chatMode = chatMode; }
    int chatType() const { return m_chatType; }
    void setChatType(int chatType) { m_chatType = chatType; }
    int code() const { return m_code; }
    void setCode(int code) { m_code = code; }
    int appId() const { return m_appId; }
    void setAppId(int appId) { m_appId = appId; }
    QString version() const { return m_version; }
    void setVersion(const QString &version) { m_version = version; }
    QString error() const { return m_error; }
    void setError(const QString &error) { m_error = error; }

    // Reads the header keys; api, version, code and error come from the body object under "data" and keep
    // their values when it is missing or empty.
    virtual void fromJson(const QJsonObject &json);
    // {"api", "version"}.
    virtual QJsonObject toJson() const;

protected:
    // Runs BasePacket::fromJson, then hands out the payload object ("data" inside the body). False when the
    // decoded object has no body, so the payload keeps its values.
    bool readEnvelope(const QJsonObject &json, QJsonObject &payload);
    // BasePacket::toJson with the payload under "data".
    QJsonObject envelope(const QJsonObject &payload) const;
    // Copies every header and body value of another packet.
    void copyHeader(const BasePacket &other);

private:
    QString m_id;
    QString m_api;
    int m_apiId = 0;
    qint64 m_time = 0;
    int m_from = 0;
    int m_to = 0;
    int m_reply = 0;
    int m_chatMode = 0;
    int m_chatType = 0;
    int m_code = 0;
    int m_appId = 0;
    QString m_version;
    QString m_error;
};

// A packet kind with one payload record. Payload provides fromJson(const QJsonObject &) and toJson() as far as
// the kind reads or writes it.
template<typename Payload> class TIVORASDK_EXPORT PayloadPacket : public BasePacket
{
public:
    Payload data() const { return m_data; }
    void setData(const Payload &data) { m_data = data; }

protected:
    PayloadPacket(const QString &api, int apiId)
    {
        setApi(api);
        setApiId(apiId);
    }
    // Received kinds whose api and apiId come from the decoded object only.
    PayloadPacket() = default;

    void readPayload(const QJsonObject &json)
    {
        QJsonObject payload;
        if (readEnvelope(json, payload))
            m_data.fromJson(payload);
    }
    QJsonObject writePayload() const { return envelope(m_data.toJson()); }
    void copyFrom(const PayloadPacket &other)
    {
        copyHeader(other);
        m_data = other.m_data;
    }

    Payload m_data;
};
