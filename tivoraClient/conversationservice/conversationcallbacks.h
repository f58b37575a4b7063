#pragma once

// The engine's event callbacks and completions of the conversation service. Each runs on an engine thread,
// copies the engine's text at once and hands Qt values to the GUI thread through queued signals or posted
// calls of the service; none keeps anything.

#include "bimsdk/bimdefine.h"

#include <QString>

// The user data of one group-member search: its type (0 the user's remarks, 1 the names in the group) and the
// whole keywords of the search that started it.
struct SearchGroupMemberContext
{
    int type = 0;
    QString keyword;
};

void receiveNewMsgCallback(const char *json, const void *userData);
void revokeCallback(const char *json, const void *userData);
void sendMessageCallback(const char *json, const void *userData);
void errorMessageCallback(const char *json, const void *userData);
void converEventCallback(Brevanto::IM::BIMConvEvent event, const char *json, const void *userData);
void bimMsgReadedReceiptCallback(const char *json, const void *userData);
void bimDeleteConversationCallback(const char *json);
void bimTransferMessageAckCallback(const char *json, const void *userData);
// The server's answer to a recall: a refusal brings the message back and is told.
void recallMsgAckCallback(const char *json, const void *userData);
void bimAccountAddEmojisCallback(const char *json, const void *userData);
void bimAccountDelEmojisCallback(const char *json, const void *userData);
void bimAccountUpdEmojisCallback(const char *json, const void *userData);

void getConversationListCallback(int code, const char *error, const char *data, const void *userData);
void getNewUserCallback(int code, const char *error, const char *data, const void *userData);
void createConversationCallback(int code, const char *error, const char *data, const void *userData);
void deleteConversationCallback(int code, const char *error, const char *data, const void *userData);
void conversationMessageCallback(int code, const char *error, const char *data, const void *userData);
void conversationPageMsgCallback(int code, const char *error, const char *data, const void *userData);
// userData: a SearchGroupMemberContext on the heap, released here.
void searchGroupMembersCallback(int code, const char *error, const char *data, const void *userData);
void setMsgReadeCallback(int code, const char *error, const char *data, const void *userData);
