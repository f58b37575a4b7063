#pragma once

// The received time (AppState::receivedMsgLastTime): the next pull of offline messages asks for what came after
// it, so it may only ever stand at a time up to which every record is stored. It is moved here, and only here.
//
// Two roads store received records. An offline page holds everything after the time asked from, up to the moment
// the server built it; its records are stored in order, so the time follows the page (pageStored). Records pushed
// online only make an unbroken run from the moment the connection logged in, so the time follows them only while
// the client is in step with the server: after a pull whose last page was stored whole, and until the connection
// is lost, a pull starts again, or a pushed record cannot be stored. Out of step, the newest record stored online
// is kept aside and the time takes it when the next pull ends; until then the records stored online are covered by
// their receipts, and the next start asks for them again (repeats are dropped by their id).
//
// A pushed record the store refused holds the time before it until a pull that ends after it has stored it.
//
// Every operation takes the object's lock; records are handled on the IM thread and the receive queue's thread.

#include <QMutex>
#include <QtGlobal>

namespace tivoraSDK {

class ReceivedTime
{
public:
    static ReceivedTime &instance();

    // A record handled outside an offline page (pushed online, the server's answer to a request of this client)
    // and stored: the time moves to it in step, is kept aside out of step. Records of a page being replayed on
    // this thread are the page's (see ReplayScope) and change nothing here.
    void reached(qint64 time);
    // A pushed record that could not be stored: the client is out of step, and the time stays before it.
    void refused(qint64 time);
    // The connection is gone: what the server keeps meanwhile comes with the next pull only.
    void connectionLost();
    // The first page of a pull is asked for: records pushed from now on are out of step until it ends.
    void pullStarted();
    // Records of a page stored, in order, up to newest (and none refused before it): the time moves to newest.
    void pageStored(qint64 newest);
    // The last page of a pull was stored whole (its newest record at newest, 0 for an empty page): the time moves
    // to the newest record stored on either road, and the client is in step again unless a pushed record newer
    // than the page is still refused.
    void pullEnded(qint64 newest);
    // A new user: nothing of the last one's counts.
    void reset();

    bool inStep() const;

    // While one lives, the records handled on its thread belong to the offline page being replayed.
    class ReplayScope
    {
    public:
        ReplayScope();
        ~ReplayScope();
        ReplayScope(const ReplayScope &) = delete;
        ReplayScope &operator=(const ReplayScope &) = delete;

    private:
        bool m_outer;
    };

private:
    ReceivedTime() = default;
    // Under m_mutex.
    void move(qint64 time);

    mutable QMutex m_mutex;
    bool m_inStep = false;
    qint64 m_heldOnline = 0;   // out of step: the newest record stored online before any refused one
    qint64 m_firstRefused = 0; // the oldest pushed record refused and not yet stored by a pull; 0 for none
};

} // namespace tivoraSDK
