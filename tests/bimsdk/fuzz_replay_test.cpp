// Every kept fuzz input, the starting corpus and the inputs that once failed, run through the fuzz targets'
// entry functions with the ordinary compiler; then a plain message still reaches the user's database.

#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/network/pipelineframe.h"
#include "fuzzentries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Brevanto::IM;

namespace {

namespace fs = std::filesystem;

using Entry = void (*)(const std::uint8_t *, std::size_t);

std::vector<fs::path> keptInputs(const std::string &target)
{
    std::vector<fs::path> files;
    for (const char *folder : {"corpus", "crashes"}) {
        const fs::path dir = fs::path(TIVORA_FUZZ_INPUTS) / folder / target;
        if (!fs::is_directory(dir))
            continue;
        for (const auto &entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> bytesOf(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

void replayAll(const std::string &target, Entry entry)
{
    const auto files = keptInputs(target);
    ASSERT_FALSE(files.empty()) << "no kept inputs for " << target;
    for (const fs::path &file : files) {
        SCOPED_TRACE(file.string());
        const auto bytes = bytesOf(file);
        entry(bytes.data(), bytes.size());
    }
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
