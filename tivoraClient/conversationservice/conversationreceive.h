#pragma once

// The engine completions of the receiving side of the conversation service. Each runs on an engine thread,
// copies the engine's text, parses it and posts the values to the GUI thread; none touches a model.

// The engine is asked for at most this many messages of a conversation's history: the history drawer's search,
// and each conversation's part of the chat-history search.
constexpr int kHistoryCount = 1000;

// A history search's answer: the page is built into message values on the GUI thread.
void getConversationHistoryMessageCallback(int code, const char *error, const char *data, const void *userData);
// The stored sticker collection ("null" when nothing is stored).
void getAllExpressCallback(int code, const char *error, const char *data, const void *userData);
// A sticker added from a message.
void addToFaceCallback(int code, const char *error, const char *data, const void *userData);
