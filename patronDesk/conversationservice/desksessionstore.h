#pragma once

// Where the desk keeps what the customer-service web API said about each session of the signed-in agent (the
// customer left, the agent ended it, it went to another agent), so that the next login and the next start find
// the conversations where the service left them. One SQLite file of the agent's own in the database folder,
// written and read on a thread of the store's own (the one pool thread), never on the GUI thread.

#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

struct DeskSession
{
    enum State
    {
        InSession = 1,  // the agent's, in progress
        Left = 2,       // the customer left
        Ended = 3,      // the agent ended it
        HandedOver = 4, // another agent took it
    };
    State state = InSession;
    QString agentName; // HandedOver: the agent who took it

    bool operator==(const DeskSession &other) const { return state == other.state && agentName == other.agentName; }
};

class DeskSessionStore : public QObject
{
    Q_OBJECT
public:
    using Sessions = QHash<QString, DeskSession>;

    explicit DeskSessionStore(QObject *parent = nullptr);
    // Waits for the writes under way.
    ~DeskSessionStore() override;

    // Opens the file of the agent (the database folder, the agent's folder name) and reads every kept session;
    // loaded runs on this object's thread with them (not at all when close() came first). A file that cannot be
    // opened or read is logged and reads as no session.
    void open(const QString &databaseFolder, const QString &agentFolder, std::function<void(Sessions)> loaded);
    // Keeps the session (in the order the calls came).
    void save(const QString &conversationId, const DeskSession &session);
    // Closes the file once the writes asked for are done, and waits for them.
    void close();

private:
    struct File;
    QThreadPool m_worker;
    // Shared with the queued work: the open file, touched only on the worker's one thread.
    std::shared_ptr<File> m_file;
    // Moves on at each open and close: a load of an earlier open is not delivered.
    quint64 m_generation = 0;
};
