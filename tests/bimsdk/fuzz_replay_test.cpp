// Every kept fuzz input, the starting corpus and the inputs that once failed, run through the fuzz targets'
// entry functions with the ordinary compiler; then a plain message still reaches the user's database. The decoders'
// own targets only have to get through their inputs.

#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/network/pipelineframe.h"
#include "fuzzentries.h"
#include "keptinputs.h"
#include "program_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace Brevanto::IM;

namespace {

std::string storedMessageCount(const std::string &msgId)
{
    ConnectionGuard guard(SqlitePool::acquire("sdk_user"));
    if (!guard)
        return "no connection";
    query q(*guard, ("select count(1) from im_msg where msg_id = '" + msgId + "'").c_str());
    for (auto it = q.begin(); it != q.end(); ++it)
        return (*it).get<std::string>(0);
    return "no row";
}

const char kPlainMessage[] = R"({"fromId":"u2","msgBody":[{"msgContent":{"text":"after"},"msgId":"replay-check",)"
                             R"("msgType":1}],"msgId":"replay-check","msgRandom":1,"msgSequence":99,)"
                             R"("msgTime":1700000000099,"toId":"u1"})";

void replayAll(const std::string &target, void (*entry)(const std::uint8_t *, std::size_t))
{
    tivora::fuzz::replayAll(tivora::test::besideProgram(TIVORA_FUZZ_INPUTS), target, entry);
}

} // namespace

TEST(FuzzReplay, PipelineStreamInputsRunAndTheEngineStillStoresMessages)
{
    replayAll("pipeline_stream", &tivora::fuzz::pipelineStream);

    std::vector<char> frame;
    ASSERT_TRUE(buildPipelineFrame(PipelineCommand::kSingleMessage, kPlainMessage, frame));
    tivora::fuzz::pipelineStream(reinterpret_cast<const std::uint8_t *>(frame.data()), frame.size());
    EXPECT_EQ(storedMessageCount("replay-check"), "1");
}

TEST(FuzzReplay, PushBodyInputsRunAndTheEngineStillStoresMessages)
{
    replayAll("push_body", &tivora::fuzz::pushBody);

    std::string input = "\x04\x4f"; // 1103
    input += kPlainMessage;
    tivora::fuzz::pushBody(reinterpret_cast<const std::uint8_t *>(input.data()), input.size());
    EXPECT_EQ(storedMessageCount("replay-check"), "1");
}

TEST(FuzzReplay, DecoderInputsRun)
{
    replayAll("pipeline_decode", &tivora::fuzz::pipelineDecode);
    replayAll("offline_page", &tivora::fuzz::offlinePage);
    replayAll("web_answer", &tivora::fuzz::webAnswer);
    replayAll("object_storage_answer", &tivora::fuzz::objectStorageAnswer);
}
