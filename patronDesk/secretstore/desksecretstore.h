#pragma once

// The agent passwords that the desk remembers, kept in the desktop's secret store (the Secret Service, through
// libsecret) under the login name, never in a file of the desk. Each call waits for the store on a thread of its
// own while the calling thread's events go on, at most DeskTimings::secretStoreWaitMs (then the call is
// cancelled), and joins that thread before it returns.
//
// Without a reachable store (no session bus, no Secret Service, a locked keyring that stays locked, a store that
// does not answer in time) every call reports Unavailable with the store's error text, and nothing is remembered.

#include <QString>

namespace deskSecrets {

enum class Result
{
    Done,
    NotFound,
    Unavailable
};

struct Outcome
{
    Result result = Result::Unavailable;
    QString password; // lookup() only
    QString error;    // the store's text when Unavailable
};

Outcome store(const QString &loginName, const QString &password);
Outcome lookup(const QString &loginName);
// Done also when nothing was stored for the name.
Outcome clear(const QString &loginName);

} // namespace deskSecrets
