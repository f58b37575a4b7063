// Local files of pushed media messages: clash-free file names in the conversation's media folder (remembered in
// memory, checked on disk, chosen by one thread at a time) and the thumbnails, covers, stickers and voice clips
// fetched from the object-storage peer before the client hears of the message, never outside the user's folder;
// and what the logs say of the messages sent and received: their ids, never their words or the names of their files.

#include "bimsdk/bimmanager.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/network/protocolmanager.h"
#include "bimsdk/sdkcontext.h"
#include "objectstoragepeer.h"
#include "pipelineanswers.h"
#include "pushtestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using namespace Brevanto::IM;
using namespace std::chrono_literals;
using pipelinetest::Recorder;
using pushtest::PushTest;
namespace fs = std::filesystem;

namespace {

// Media messages are built as JSON and given to the engine in two ways: straight to
// ProtocolManager for exact naming and download cases, or as 1103 pushes for the whole path up to
// the client's callback. The object-storage peer holds the objects, and the tests compare files on
// disk, GET requests, callbacks and log lines. Chosen file names stay in the engine's memory per
// conversation, so the naming tests use separate conversation ids to keep their numbering apart.
constexpr char kBucket[] = "chat-media";
// The same id and secret go to the storage peer and to the engine in SetUp; the two sides have to
// agree.
constexpr char kKeyId[] = "media-key";
constexpr char kKeySecret[] = "media-secret";

// Takes the content as JSON text and parses it, so a test can write nested content as one raw
// string.
Json::Value element(int type, const std::string &content)
{
    Json::Value value;
    value["msgType"] = type;
    value["msgContent"] = servicetest::json(content);
    return value;
}

// Each message gets the id p1 and the sequence 1. A test that pushes several must set its own ids
// and sequences or remove the stored row in between.
Json::Value messageOf(std::initializer_list<Json::Value> elements)
{
    Json::Value message;
    message["msgId"] = "p1";
    message["fromId"] = "u2";
    message["toId"] = "u1";
    // The cast names the exact type: where JsonCpp's Int64 is not long long, passing the literal
    // directly would be ambiguous. The value is too large for 32 bits.
    message["msgTime"] = Json::Int64(1700000000000LL);
    message["msgSequence"] = 1;
    for (const Json::Value &e : elements)
        message["msgBody"].append(e);
    return message;
}

// The name is set as a JSON value and not pasted into text, so a name with a backslash needs no
// extra escaping. The Chat part of the url places the file below Chat/ in the media folder, which
// is where the tests put the clashing files.
Json::Value fileMessage(const std::string &name, int type = 7)
{
    Json::Value content;
    content["fileName"] = name;
    content["url"] = "Chat/f";
    Json::Value e;
    e["msgType"] = type;
    e["msgContent"] = content;
    return messageOf({e});
}

// Reads the last element, the one whose type decides the folder. Without a fileName the JSON value
// is null and the result is an empty string, as the "no file name" case expects.
std::string fileNameOf(const Json::Value &message)
{
    const Json::Value &body = message["msgBody"];
    return body[body.size() - 1]["msgContent"]["fileName"].asString();
}

// An output stream does not create folders, so they are made first. The temporary stream closes at
// the end of the statement, and the file is complete when the function returns.
void writeFile(const std::string &path, const std::string &data)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Adds the object-storage peer to the push fixture and points the engine at it. The helpers repeat
// the engine's folder layout, so a change to that layout must be made here too.
class FilePush : public PushTest
{
protected:
    void SetUp() override
    {
        PushTest::SetUp();
        // The peer must be running before its base address is handed to the engine below.
        ASSERT_TRUE(storage.start());
        storage.setCredentials(kKeyId, kKeySecret);
        SdkContext &context = SdkContext::instance();
        context.setObjectStorage(storage.baseUrl(), kBucket, kKeyId, kKeySecret);
        // The app id is also the first part of the object keys. Image, video and sticker paths
        // drop it: 10000/Chat/th.jpg ends up as Chat/th.jpg below the conversation's folder. Voice
        // clips keep the whole key.
        context.setAppId("10000");
    }

    void TearDown() override
    {
        // The push fixture goes first, so the storage peer is still there while the engine side is
        // taken down.
        PushTest::TearDown();
        storage.stop();
    }

    // The conversation's media folder of a kind ("Image", "File", ...).
    static std::string folderOf(const char *kind, const std::string &conversationId = "0_u1_u2")
    {
        // The folder is named by the MD5 of the conversation id, not by the id itself.
        return SdkContext::instance().userFolder() + "/Files/" + kind + "/" + SdkContext::md5Hex(conversationId);
    }

    // Every regular file below the test's data folder, by path.
    static std::set<std::string> allFiles()
    {
        // Holds paths only. Comparing two sets reveals new or missing files, but not changed
        // content.
        std::set<std::string> files;
        for (const auto &entry : fs::recursive_directory_iterator(SdkContext::instance().fileDir()))
            if (entry.is_regular_file())
                files.insert(entry.path().string());
        return files;
    }

    // Counts the downloads since the peer's request list was last cleared; other methods are left
    // out.
    size_t storageGets() const
    {
        size_t n = 0;
        for (const auto &request : storage.requests())
            n += request.method == "GET" ? 1 : 0;
        return n;
    }

    // Returns the chosen name. The engine's return value is handed out only to callers that pass a
    // pointer for it.
    static std::string rename(const std::string &conversationId, const Json::Value &message, bool *changed = nullptr)
    {
        Json::Value out;
        const bool renamed = ProtocolManager::instance().renameFileNameIfFileExist(conversationId, message, out);
        if (changed)
            *changed = renamed;
        return fileNameOf(out);
    }

    tivora::peers::ObjectStoragePeer storage;
};

} // namespace

// --- file names ----------------------------------------------------------------------------------------------------

TEST_F(FilePush, ANameThatClashesInTheFolderGetsTheNextFreeNumber)
{
    // The worked example: photo.jpg on disk; then the cache alone knows the names.
    writeFile(folderOf("Image") + "/Chat/photo.jpg", "x");
    bool changed = false;
    // photo.jpg is on disk, so the first free number is 1. The call only chooses a name and
    // nothing writes photo(1).jpg.
    EXPECT_EQ(rename("0_u1_u2", fileMessage("photo.jpg", 4), &changed), "photo(1).jpg");
    EXPECT_TRUE(changed);
    // photo(1).jpg is still not on disk, so (2) can only come from the name remembered by the
    // previous call.
    EXPECT_EQ(rename("0_u1_u2", fileMessage("photo.jpg", 4)), "photo(2).jpg");

    // A numbered file that appeared on disk after the folder was listed is not given out again.
    writeFile(folderOf("Image") + "/Chat/photo(3).jpg", "x");
    // Memory holds (1) and (2) and would offer (3) next. The look at the disk finds (3) taken,
    // which gives (4).
    EXPECT_EQ(rename("0_u1_u2", fileMessage("photo.jpg", 4)), "photo(4).jpg");

    // The first file of an empty folder keeps its name, and the next one of that name does not.
    EXPECT_EQ(rename("0_u1_u3", fileMessage("a.txt"), &changed), "a.txt");
    EXPECT_FALSE(changed);
    // No a.txt was ever written. The name clashes because an unchanged name is remembered just
    // like a numbered one.
    EXPECT_EQ(rename("0_u1_u3", fileMessage("a.txt"), &changed), "a(1).txt");
    EXPECT_TRUE(changed);
}

// The return value says whether a clash was found, not whether the name differs: readme has no dot
// to put a number before, so it stays readme and the call still returns true.
TEST_F(FilePush, NamesThatCannotOrNeedNotBeNumberedStayAsTheyAre)
{
    struct Case
    {
        const char *name;
        Json::Value message;
        const char *expected;
        bool changed;
    };
    // Planted so that the case without a dot meets a real clash.
    writeFile(folderOf("File", "0_u1_u4") + "/Chat/readme", "x");
    // The elements have different types, 4 and 7, under the same name. This shows below which of
    // the two decides the folder.
    Json::Value twoElements = messageOf({element(4, R"({"fileName":"b.jpg"})"), element(7, R"({"fileName":"b.jpg"})")});
    const Case cases[] = {
        {"no file name", messageOf({element(1, R"({"text":"hi"})")}), "", false},
        {"a name without a dot clashes but cannot be numbered", fileMessage("readme"), "readme", true},
        {"a text element has no media folder", messageOf({element(1, R"({"fileName":"c.txt"})")}), "c.txt", false},
        {"a name with a path is not used", fileMessage("../../evil.txt"), "../../evil.txt", false},
        {"a name with a backslash is not used", fileMessage("a\\b.txt"), "a\\b.txt", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value out;
        EXPECT_EQ(ProtocolManager::instance().renameFileNameIfFileExist("0_u1_u4", c.message, out), c.changed);
        EXPECT_EQ(fileNameOf(out), c.expected);
        if (!c.changed) {
            // Without a clash the whole message must come back equal, not just its name.
            EXPECT_EQ(out, c.message);
        }
    }
    // Several elements are filed by the last one's type; every media element carries the chosen name.
    writeFile(folderOf("File", "0_u1_u5") + "/Chat/b.jpg", "x");
    // The file was put in the File folder, which belongs to the last element's type 7. Filed by
    // the first element's type, the message would meet no clash and the call would return false.
    Json::Value out;
    EXPECT_TRUE(ProtocolManager::instance().renameFileNameIfFileExist("0_u1_u5", twoElements, out));
    EXPECT_EQ(out["msgBody"][0]["msgContent"]["fileName"], "b(1).jpg");
    EXPECT_EQ(out["msgBody"][1]["msgContent"]["fileName"], "b(1).jpg");
}

// Nothing is written to disk, so the names stay distinct only if looking up a name and remembering
// it happen as one step. If two threads could look before either remembers, both would get the
// same number.
TEST_F(FilePush, ThreadsNamingAtOnceNeverChooseTheSameName)
{
    constexpr int kPerThread = 40;
    std::vector<std::string> names[2];
    std::thread threads[2];
    // Each thread fills its own vector, so the test needs no lock. The index is captured by value
    // because the loop changes it.
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                names[t].push_back(rename("0_u1_u6", fileMessage("same.doc")));
        });
    for (std::thread &thread : threads)
        thread.join();
    std::set<std::string> distinct(names[0].begin(), names[0].end());
    distinct.insert(names[1].begin(), names[1].end());
    // Two threads with 40 calls each must give 80 different names; a single repeated name makes
    // the set smaller.
    EXPECT_EQ(distinct.size(), 2u * kPerThread);
}

// --- thumbnails, covers, stickers and voice clips --------------------------------------------------------------------

TEST_F(FilePush, APushedImagesThumbnailIsOnDiskUnderItsKeysPathBeforeTheClientHears)
{
    // The object exists under the full key, app id included, while the expected path leaves the
    // app id out.
    storage.putObject(kBucket, "10000/Chat/th.jpg", "thumbnail bytes");
    const std::string path = folderOf("Image") + "/Chat/th.jpg";
    // These are static because the callback is a lambda without captures and cannot reach local
    // variables.
    static std::string s_path;
    static bool s_present = false;
    s_path = path;
    // The file is looked for inside the callback, at the moment the client hears. A check after
    // the push alone could not tell a thumbnail that arrived late.
    BIMSetRecvNewMsgCallback([](const char *, const void *) { s_present = fs::exists(s_path); }, nullptr);

    // The message offers two pictures, type 1 and type 3. Only the type 3 object is stored at the
    // peer and expected on disk.
    push(1103, writeCompactJson(messageOf({element(4, R"({"fileName":"big.jpg","imageArray":[)"
                                                      R"({"type":1,"url":"10000/Chat/o.jpg"},)"
                                                      R"({"type":3,"url":"10000/Chat/th.jpg"}]})")})));

    EXPECT_EQ(readFile(path), "thumbnail bytes");
    EXPECT_TRUE(s_present);
    EXPECT_EQ(storageGets(), 1u) << "only the thumbnail is fetched ahead";
}

TEST_F(FilePush, EachKindIsFetchedIntoItsFolder)
{
    struct Case
    {
        const char *name;
        Json::Value message;
        const char *key;
        std::string path;
    };
    // Stickers have no conversation in their path, so all conversations of the user share one
    // folder.
    const std::string face = SdkContext::instance().userFolder() + "/Files/Face";
    // The sticker's data member is JSON text inside a string, hence the doubled escaping: its
    // content is parsed once for the element and once more to reach thumbUrl.
    const Case cases[] = {
        {"video cover", messageOf({element(6, R"({"thumbUrl":"10000/Video/c.jpg","videoUrl":"v"})")}),
         "10000/Video/c.jpg", folderOf("Video") + "/Video/c.jpg"},
        {"voice clip under its whole key", messageOf({element(5, R"({"url":"10000/Voice/v.amr"})")}),
         "10000/Voice/v.amr", folderOf("Voice") + "/10000/Voice/v.amr"},
        {"sticker picture", messageOf({element(2, R"({"data":"{\"data\":{\"thumbUrl\":\"10000/Face/s.png\"}}"})")}),
         "10000/Face/s.png", face + "/Face/s.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name serves as the object's content, so reading the file back shows that the
        // right object landed at the right path.
        storage.putObject(kBucket, c.key, c.name);
        ProtocolManager::instance().autoDownloadImageThumbnailFile("0_u1_u2", c.message);
        EXPECT_EQ(readFile(c.path), c.name);
    }

    // A sticker already there is not fetched again; a cover already there is.
    storage.clearRequests();
    for (const Case &c : cases)
        ProtocolManager::instance().autoDownloadImageThumbnailFile("0_u1_u2", c.message);
    // Three calls but two requests: the cover and the voice clip are fetched again, and the
    // sticker is not.
    EXPECT_EQ(storageGets(), 2u);
}

// The voice clip stands first in the message, yet it is not requested once the picture fails.
// Thumbnails are thus fetched before voice clips, whatever the order of the elements.
TEST_F(FilePush, AFailedThumbnailLeavesNoFileAndStopsTheVoiceClip)
{
    // The clip is available at the peer, so its absence on disk cannot be blamed on a missing
    // object.
    storage.putObject(kBucket, "10000/Voice/v.amr", "voice");
    storage.setFault(kBucket, "10000/Chat/missing.jpg", tivora::peers::StorageFault::error(404));
    tivora::test::LogCapture log;
    const auto before = allFiles();

    ProtocolManager::instance().autoDownloadImageThumbnailFile(
        "0_u1_u2", messageOf({element(5, R"({"url":"10000/Voice/v.amr"})"),
                              element(4, R"({"imageArray":[{"type":3,"url":"10000/Chat/missing.jpg"}]})")}));

    EXPECT_EQ(allFiles(), before) << "neither a partial thumbnail nor the voice clip";
    // The one request is the failed thumbnail; the voice clip was never asked for.
    EXPECT_EQ(storageGets(), 1u);
    EXPECT_TRUE(log.contains("GetObjectToFile fail, code: "));
}

TEST_F(FilePush, KeysAndNamesWithParentStepsWriteNothingOutsideTheUsersFolder)
{
    // The objects exist under exactly these keys. If the engine did ask for one it would get data,
    // so an unchanged folder does not come from a failed download.
    for (const char *key : {"../../../../evil.jpg", "Chat/../../../evil.jpg", "Chat\\..\\evil.jpg"})
        storage.putObject(kBucket, key, "evil");
    const auto before = allFiles();
    tivora::test::LogCapture log;

    // One content serves the three types: pictures take the key from imageArray, voice clips from
    // url and video covers from thumbUrl.
    for (const char *key : {"../../../../evil.jpg", "Chat/../../../evil.jpg", "Chat\\..\\evil.jpg"}) {
        Json::Value content;
        content["fileName"] = "../../../evil.jpg";
        content["imageArray"][0]["type"] = 3;
        content["imageArray"][0]["url"] = key;
        content["thumbUrl"] = key;
        content["url"] = key;
        for (int type : {4, 5, 6}) {
            Json::Value e;
            e["msgType"] = type;
            e["msgContent"] = content;
            push(1103, writeCompactJson(messageOf({e})));
            // Each message has the same id and sequence, so the stored row is removed before the
            // next push.
            exec("delete from im_msg;");
        }
    }

    EXPECT_EQ(allFiles(), before);
    // The keys are turned down before any request is made, not after a download.
    EXPECT_EQ(storageGets(), 0u);
    EXPECT_TRUE(log.contains("InvalidLocalPath"));
    // 3 keys times 3 types are 9 messages, and each is reported twice, as a message and as a
    // conversation notice: 18.
    EXPECT_EQ(reported().size(), 18u) << "every message still reaches the client (with its conversation notice)";
}

// --- what the logs say of messages
// ------------------------------------------------------------------------------------

// A text, a file and a picture sent through the facade and the same three received as pushes (the picture's
// thumbnail and the file's name taken into the conversation's folder): neither the engine's log lines nor its
// standard output or error name the words, the file's name or the picture's name; they name the messages by their ids.
TEST_F(FilePush, NoMarkerOfASentOrReceivedMessageReachesTheLogOrTheStandardOutput)
{
    // The marker is plain ASCII between other characters, so the search finds it even where a log
    // escapes the rest.
    const std::string text = "你好 zq-text-marker 世界";
    const std::string fileName = "zq-file-marker.txt";
    const std::string pictureName = "zq-picture-marker.png";
    OssUploadFileThreadPool::instance().start(1);
    OssDownloadFileThreadPool::instance().start(1);
    tivora::peers::acknowledgeMessages(peer, 1103, 1046);
    const std::string docs = SdkContext::instance().fileDir() + "/docs";
    // The 300 bytes match the fileSize given in the message below.
    writeFile(docs + "/" + fileName, std::string(300, 'f'));
    writeFile(docs + "/" + pictureName, std::string(200, 'p'));
    // The object key contains the picture's marker too, so a log line that names the key would
    // also be caught.
    storage.putObject(kBucket, "10000/Chat/zq-picture-marker-thumb.png", "thumbnail");

    // Capturing begins after the files are prepared and before the first send, so the output
    // searched below covers both sending and receiving.
    tivora::test::LogCapture log;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    BIMManager manager;
    // The message has no msgId. The send calls return the ids, and these are what the log is
    // searched for.
    const auto sent = [](const Json::Value &element) {
        Json::Value message;
        message["fromId"] = "u1";
        message["toId"] = "u2";
        message["msgBody"].append(element);
        return writeCompactJson(message);
    };
    Json::Value words;
    words["text"] = text;
    const std::string textId = manager.sendNewMsg("0_u1_u2", kBIMConvSingle,
                                                  sent(element(1, writeCompactJson(words))).c_str(), BIMCommCallback());
    Json::Value file;
    file["fileName"] = fileName;
    file["fileSize"] = 300;
    file["filePath"] = docs + "/" + fileName;
    file["url"] = docs + "/" + fileName;
    const std::string fileId =
        manager.sendFile(sent(element(7, writeCompactJson(file))), kBIMConvSingle, nullptr, nullptr);
    Json::Value picture;
    picture["fileName"] = pictureName;
    picture["filePath"] = docs + "/" + pictureName;
    // The three picture forms point at the same local file, so each of them carries the marker.
    for (int form : {1, 2, 3}) {
        Json::Value entry;
        entry["type"] = form;
        entry["url"] = docs + "/" + pictureName;
        picture["imageArray"].append(entry);
    }
    const std::string pictureId =
        manager.sendImageFile(sent(element(4, writeCompactJson(picture))), kBIMConvSingle, nullptr, nullptr);
    // An empty id means that a send failed. It would also make the log search pointless, since an
    // empty string is found in any text.
    ASSERT_FALSE(textId.empty() || fileId.empty() || pictureId.empty());

    Json::Value received = messageOf({element(1, writeCompactJson(words))});
    // The received messages stay in the store together, so each gets its own id, and the later two
    // get the sequences 2 and 3.
    received["msgId"] = "zz-in-text";
    push(1103, writeCompactJson(received));
    received = fileMessage(fileName);
    received["msgId"] = "zz-in-file";
    received["msgSequence"] = 2;
    push(1103, writeCompactJson(received));
    Json::Value receivedPicture;
    receivedPicture["fileName"] = pictureName;
    receivedPicture["imageArray"][0]["type"] = 1;
    receivedPicture["imageArray"][0]["url"] = "10000/Chat/zq-picture-marker.png";
    receivedPicture["imageArray"][1]["type"] = 3;
    receivedPicture["imageArray"][1]["url"] = "10000/Chat/zq-picture-marker-thumb.png";
    received = messageOf({element(4, writeCompactJson(receivedPicture))});
    received["msgId"] = "zz-in-picture";
    received["msgSequence"] = 3;
    push(1103, writeCompactJson(received));

    // Every send has left as a frame, every push was stored and reported, the thumbnail is on disk.
    ASSERT_TRUE(servicetest::eventually([&] {
        size_t frames = 0;
        for (const auto &frame : peer.frames())
            frames += frame.command == 1103 ? 1 : 0;
        return frames >= 3;
    }));
    // A task in one pool may post to a pool that was drained just before. The second round picks
    // up such follow-ups, for example work that a callback hands back to the first pool.
    for (int round = 0; round < 2; ++round) {
        servicetest::drain(ThreadPool::instance());
        servicetest::drain(OssUploadFileThreadPool::instance());
        servicetest::drain(OssDownloadFileThreadPool::instance());
        servicetest::drain(CallbackThreadPool::instance());
    }
    // Shows that the received picture was really processed, so the silence checked below is not
    // that of work left undone.
    EXPECT_TRUE(fs::exists(folderOf("Image") + "/Chat/zq-picture-marker-thumb.png"));
    // The captures end before the searches, so failure messages go to the real output again.
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string lines = log.all();

    // Finding each id proves that the log was captured and covers all six messages. Without this,
    // an empty log would pass the marker checks.
    for (const std::string &id : {textId, fileId, pictureId, std::string("zz-in-text"), std::string("zz-in-file"),
                                  std::string("zz-in-picture")})
        EXPECT_NE(lines.find(id), std::string::npos) << id << " is named in the log";
    // The markers are common prefixes: zq-picture-marker matches the picture's name, its object
    // key and the thumbnail's name.
    for (const char *marker : {"zq-text-marker", "zq-file-marker", "zq-picture-marker"}) {
        EXPECT_EQ(lines.find(marker), std::string::npos) << marker << " in the log:\n" << lines;
        EXPECT_EQ(out.find(marker), std::string::npos) << marker << " on standard output:\n" << out;
        EXPECT_EQ(err.find(marker), std::string::npos) << marker << " on standard error:\n" << err;
    }
}
