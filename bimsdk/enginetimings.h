#pragma once

// Every time-out, period and retry delay of the engine, in one place. The defaults are the production
// values; tests shorten them through engineTimings() before they start the part under test.

#include "bimsdk/bimsdk_global.h"

#include <chrono>
#include <vector>

namespace Brevanto {
namespace IM {

struct EngineTimings
{
    using ms = std::chrono::milliseconds;

    // Pipeline connection.
    ms heartbeatInterval{30000}; // heartbeat frame period while connected
    ms serverClockTick{3000};    // period of the server-clock duration counter
    ms connectRetryStep{5000};   // connect retry delay = retry count x step
    int connectRetryLimit{3};    // retries per host before the client stops
    ms reconnectStep{5000};      // reconnect delay = reconnect count x step
    ms logoutDelay{200};         // from logout to closing the connection
    // A login frame the server has not answered by then: the connection is closed and made again.
    ms pipeLoginAnswerTimeout{20000};

    // Resend of unacknowledged message frames: a frame is written again at each time-out but the
    // last, and given up at the last (measured from when it was kept).
    std::vector<ms> resendSchedule{ms(5000), ms(10000), ms(20000), ms(35000), ms(55000)};

    // Web API.
    ms loginWebTimeout{6000};    // "v3/user/login"
    ms loginRetryInterval{2000}; // between failed login transfers
    // A web login whose transfers have not brought an answer by then ends with the last transfer's error. It stays
    // below the client's own wait for a login, so that the client learns the cause.
    ms loginWebDeadline{30000};
    ms webApiTimeout{5000};           // face, friendship, group and user calls
    ms conversationWebTimeout{30000}; // the conversation calls

    // Bounded retries of a web page or sync step that was refused, unreadable or could not be stored:
    // the n-th retry waits n x webRetryDelay; after webRetryLimit retries the caller gives up.
    int webRetryLimit{5};
    ms webRetryDelay{1000};

    // Messaging.
    ms sendRefuseWindow{1000}; // a third send within this window is refused
    ms recallNoticeDelay{200}; // from a recall push to its notice
    // A record the client stores (saveLocalMessage) waits this long for the request worker to store it.
    ms localStoreWait{30000};
    // The sent state of an acknowledged message waits this long for the database's connection while another
    // thread has it, tried again every ackStoreRetryDelay.
    ms ackStoreWait{10000};
    ms ackStoreRetryDelay{20};

    // Media: the engine's own progress reports (a failed send or download, a file already present) come this
    // long after the event, so they never overtake the transfer's own last report.
    ms mediaReportDelay{500};

    // A login's setup of the user's database waits this long for a lock that the work of the login before it
    // (ended, but still finishing its last write) holds, instead of failing the login at once.
    ms databaseBusyWait{5000};
};

// The process-wide timings. Exported, so that the programs' tests shorten them too.
BIMSDK_EXPORT EngineTimings &engineTimings();

} // namespace IM
} // namespace Brevanto
