#pragma once

// The engine completions of the receiving side of the conversation service. Each runs on an engine thread,
// copies the engine's text, parses it and posts the values to the GUI thread; none touches a model.

// A history search's answer: the page is built into message values on the GUI thread.
void getConversationHistoryMessageCallback(int code, const char *error, const char *data, const void *userData);
// The stored sticker collection ("null" when nothing is stored).
void getAllExpressCallback(int code, const char *error, const char *data, const void *userData);
// A sticker added from a message.
void addToFaceCallback(int code, const char *error, const char *data, const void *userData);
