#pragma once

#include "bimsdk/bimdefine.h"

#include <QString>

// A text the engine hands over (UTF-8, null for none) as a QString.
inline QString textOf(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// What a person reads of an engine request that did not go through. The engine's own texts (the transport's
// reason, in English) go to the log; the person reads what became of the request.
namespace EngineTexts {

// Whether the server may have done a request that ended with this code: its answer was lost or could not be read.
// The program then asks the server what it holds and shows that.
inline bool outcomeUnknown(int code)
{
    return code == Brevanto::IM::kBIMWebNoAnswer || code == Brevanto::IM::kBIMWebUnreadable;
}

// Why a request failed: what became of it when the server's answer could not be read, else the server's own text.
inline QString cause(int code, const QString &error)
{
    switch (code) {
    case Brevanto::IM::kBIMWebUnreachable:
        return QStringLiteral("无法连接服务器");
    case Brevanto::IM::kBIMWebNoAnswer:
        return QStringLiteral("服务器没有应答");
    case Brevanto::IM::kBIMWebUnreadable:
        return QStringLiteral("服务器的应答无法识别");
    default:
        return error.isEmpty() ? QStringLiteral("服务器未接受") : error;
    }
}

// "<action>失败：<cause>（<code>）"; where the outcome is unknown, "<action>：<cause>（<code>），正在向服务器核实…".
inline QString failed(const QString &action, int code, const QString &error)
{
    if (outcomeUnknown(code))
        return QStringLiteral("%1：%2（%3），正在向服务器核实…").arg(action, cause(code, error)).arg(code);
    return QStringLiteral("%1失败：%2（%3）").arg(action, cause(code, error)).arg(code);
}

// Once the server was asked again after an answer that was lost: what is shown now is what it holds, or it could not
// be asked either (its code and error).
inline QString checked(const QString &action, int askCode, const QString &askError)
{
    if (askCode == 0)
        return QStringLiteral("%1：服务器没有应答，已按服务器上的现状显示").arg(action);
    return QStringLiteral("%1：服务器没有应答，也未能向服务器核实（%2，%3）")
        .arg(action, cause(askCode, askError))
        .arg(askCode);
}

} // namespace EngineTexts
