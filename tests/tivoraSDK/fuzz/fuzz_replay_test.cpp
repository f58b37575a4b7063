// The second SDK's kept fuzz inputs, the starting corpus and the inputs that once failed, run through the fuzz
// targets' entry functions with the ordinary compiler; then a plain chat message still reaches the message store.
// The decoders' own targets only have to get through their inputs.

#include "message_testsupport.h"
#include "qt_test_env.h"

#include "cache/dao/chatmsgdao.h"
#include "keptinputs.h"
#include "program_paths.h"
#include "sdkfuzzentries.h"

#include <gtest/gtest.h>

namespace {

void replayAll(const std::string &target, void (*entry)(const std::uint8_t *, std::size_t))
{
    tivora::fuzz::replayAll(tivora::test::besideProgram(TIVORA_FUZZ_INPUTS), target, entry);
}

} // namespace

TEST(FuzzReplay, ImStreamInputsRunAndTheSdkStillStoresMessages)
{
    replayAll("im_stream", &tivora::fuzz::imStream);

    const std::string frame = tivora::test::chatFrame(tivora::test::chatHeader(770001, 20002, 1001, 1800000000000LL),
                                                      "txt", R"({"text":"after"})");
    tivora::fuzz::imStream(reinterpret_cast<const std::uint8_t *>(frame.data()), frame.size());
    EXPECT_TRUE(
        tivora::test::waitUntil([] { return !ChatMsgDao().getChatMsg(QStringLiteral("770001")).id().isEmpty(); }));
}

TEST(FuzzReplay, ImDecoderInputsRun)
{
    replayAll("im_decode", &tivora::fuzz::imDecode);
    replayAll("im_offline_page", &tivora::fuzz::imOfflinePage);
    replayAll("im_http_answer", &tivora::fuzz::imHttpAnswer);
}
