/*
 * Moves the values common to all packets between JSON and the members. A received frame is read in
 * two layers, header keys outside and body under "data", and the payload is a further "data"
 * inside that body. readEnvelope and envelope unwrap and wrap this inner layer for the derived
 * kinds.
 */
#include "basepacket.h"

#include "jsonrules.h"
#include "tivorainfrastructure.h"

using namespace tivoraSDK;

BasePacket::BasePacket(QObject *parent)
    : QObject(parent)
    , m_version(TivoraInfrastructure::instance()->getServerConfig().protocolVersion)
{}

BasePacket::~BasePacket() = default;

void BasePacket::fromJson(const QJsonObject &json)
{
    m_id = json.value(QStringLiteral("id")).toString();
    m_apiId = json::readNumber(json, "apiId");
    m_appId = json::readNumber(json, "appId");
    m_from = json::readNumber(json, "from");
    m_to = json::readNumber(json, "to");
    m_chatMode = json::readNumber(json, "chatMode");
    m_chatType = json::readNumber(json, "chatType");
    m_time = json::readInt64(json, "time");
    m_reply = json::readNumber(json, "reply");

    const QJsonObject body = json.value(QStringLiteral("data")).toObject();
    if (body.isEmpty())
        return;
    m_api = json::readText(body, "api");
    m_version = json::readText(body, "version");
    m_code = json::readNumber(body, "code");
    m_error = json::readText(body, "error");
}

QJsonObject BasePacket::toJson() const
{
    return QJsonObject{{QStringLiteral("api"), m_api}, {QStringLiteral("version"), m_version}};
}

bool BasePacket::readEnvelope(const QJsonObject &json, QJsonObject &payload)
{
    // The class name switches off virtual dispatch; a plain call would enter the derived fromJson,
    // which may itself be what called this method.
    BasePacket::fromJson(json);
    const QJsonObject body = json.value(QStringLiteral("data")).toObject();
    if (body.isEmpty())
        return false;
    // A body without a payload still returns true and hands out an empty object.
    payload = body.value(QStringLiteral("data")).toObject();
    return true;
}

QJsonObject BasePacket::envelope(const QJsonObject &payload) const
{
    QJsonObject body = BasePacket::toJson();
    body.insert(QStringLiteral("data"), payload);
    return body;
}

// A QObject cannot be copied, so the values are copied singly; a new member has to be added here
// too.
void BasePacket::copyHeader(const BasePacket &other)
{
    m_id = other.m_id;
    m_code = other.m_code;
    m_error = other.m_error;
    m_api = other.m_api;
    m_apiId = other.m_apiId;
    m_appId = other.m_appId;
    m_from = other.m_from;
    m_to = other.m_to;
    m_version = other.m_version;
    m_time = other.m_time;
    m_reply = other.m_reply;
    m_chatMode = other.m_chatMode;
    m_chatType = other.m_chatType;
}
