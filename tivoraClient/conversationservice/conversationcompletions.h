#pragma once

// The completions of the conversation service's message and conversation operations. Each runs on an engine
// thread: it copies and parses the engine's text there and hands the values it read to the GUI thread, where
// every lookup and change of a list, a model or a row takes place.

#include <QJsonValue>
#include <QString>

void retractMsgCallback(int code, const char *error, const char *data, const void *userData);
void resendMessageCallback(int code, const char *error, const char *data, const void *userData);
// userData: the key of the forward batch the service holds.
void forwardMsgCallback(int code, const char *error, const char *data, const void *userData);
void deleteMessageCallback(int code, const char *error, const char *data, const void *userData);
void deleteMultipMessageCallback(int code, const char *error, const char *data, const void *userData);
void setConversationCallback(int code, const char *error, const char *data, const void *userData);
void getGroupMembersCallback(int code, const char *error, const char *data, const void *userData);
// userData: the key of the link card's entry in the table of pending sends.
void sendLinkCardMsgCallback(int code, const char *error, const char *data, const void *userData);

namespace ConversationCompletions {

// Setting values read back: "doNotDisturb" a JSON boolean (anything else false); "conversationTop" a JSON
// number or a text holding one (anything else 0).
bool doNotDisturbValue(const QJsonValue &value);
qint64 conversationTopValue(const QJsonValue &value);

} // namespace ConversationCompletions
