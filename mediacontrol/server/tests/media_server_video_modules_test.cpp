// The video codec module and the placeholder image device loaded by name
// from the server's library list, beside the stream test module (which
// leaves their media to them), driven through the client library; the
// checks read what reached the video-engine stand-in (ids, lengths, order).
#include <string.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "media.h"
#include "media_client_stream.h"
#include "media_server_test_support.h"
#include "nuvi_testing.h"
#include "nuvi_video.h"
#include "om_cust_util.h"
#include "video_engine_standin.h"

namespace {

using nuvi::video::EngineAnswer;
using nuvi::video::EngineRequest;
using nuvi::video::VideoEngineStandin;
using srvtest::ClientLibrary;
using srvtest::LogDump;
using srvtest::LogHas;

const u32 kFail = NUVI_MEDIA_FAIL;
const u32 kVideoEncStream = 0x4010000;
const u32 kVideoDecStream = 0x4020000;
const u32 kVirtualCamStream = 0x4250000;
const u32 kVideoEncoder = 0x2020000;
const u32 kVideoDecoder = 0x2030000;
const u32 kVirtualIn = 0x1130000;
const u32 kWait = 5000;

const std::vector<std::string> kLibraries = {"libnuvi_mediacontrol_codecs_video",
                                             "libnuvi_mediacontrol_device_black_screen", "libnuvi_mcsrv_stream"};

// The child's engine: made before the modules load, alive until the child exits.
VideoEngineStandin* g_engine = nullptr;

// Copies the bytes into the answer, so a handler may pass the address of a local such as engineNo
// or records, which is gone once the handler returns.
EngineAnswer Reply(const void* data, size_t length)
{
    EngineAnswer answer;
    const u8* bytes = static_cast<const u8*>(data);
    answer.reply.assign(bytes, bytes + length);
    return answer;
}

struct EnginePort {
    u32 videoPort;
    i32 type;
    u32 height;
    u32 stmNo;
};

// Virtual picture ports 3, 20 (1080 lines) and 19 (720 lines), and the input
// port of decoder stream 3; each opened port gets engine number 100 + port.
void StartEngine()
{
    g_engine = new VideoEngineStandin();
    // A failed ASSERT in a void function only returns from it, so none of the steps below run
    // without a live engine.
    ASSERT_TRUE(g_engine->Running());
    ASSERT_EQ(0u, NuviVideoInit());
    const std::vector<EnginePort> ports = {{3, 8, 1080, 0}, {19, 8, 720, 0}, {20, 8, 1080, 0}, {60, 17, 1080, 3}};
    // The count and the port table are captured by value, because the handlers run after the
    // locals of StartEngine are gone.
    const u32 count = static_cast<u32>(ports.size());
    g_engine->SetHandler(NUVI_VIDEO_MSG_GET_VI_COUNT, [count](const EngineRequest&) {
        return Reply(&count, sizeof(count));
    });
    g_engine->SetHandler(NUVI_VIDEO_MSG_GET_VI_PORT, [ports](const EngineRequest& request) {
        // The caller's own count sizes the reply. Asked for 2 records it gives the first two
        // ports, asked for 6 it gives the four ports and two zeroed records.
        std::vector<NuviVideoInPortInfo> records(request.head.ulParam1);
        memset(records.data(), 0, records.size() * sizeof(NuviVideoInPortInfo));
        for (size_t i = 0; i < ports.size() && i < records.size(); i++) {
            records[i].videoPort = ports[i].videoPort;
            records[i].videoPortType = ports[i].type;
            records[i].stmNo = ports[i].stmNo;
            // Multiplying first keeps the integer division exact: 1080 * 16 / 9 is 1920 and 720 *
            // 16 / 9 is 1280.
            records[i].width = ports[i].height * 16 / 9;
            records[i].height = ports[i].height;
        }
        return Reply(records.data(), records.size() * sizeof(NuviVideoInPortInfo));
    });
    g_engine->SetHandler(NUVI_VIDEO_MSG_OPEN_VI_PORT, [](const EngineRequest& request) {
        const u32 engineNo = static_cast<u32>(request.head.ulParam1) + 100;
        return Reply(&engineNo, sizeof(engineNo));
    });
    // The stream module's media that the real modules provide here.
    ASSERT_EQ(0, setenv("MCSRV_STREAM_LEAVE", "0x2030000,0x2020000,0x1860000,0x1130000", 1));
}

// The message ids the engine received since the last reset, in order,
// without the port queries of the load.
std::vector<u16> Ids()
{
    std::vector<u16> ids;
    for (const EngineRequest& r : g_engine->Requests()) {
        ids.push_back(r.head.usMsgID);
    }
    return ids;
}

// The configuration root's picture folder with one file.
std::string Picture(const std::string& name)
{
    // mkdir makes the last level only, so the configuration root has to exist. Its result is
    // dropped because the second picture finds the folder already there.
    std::string folder = std::string(NuviOmCustUtilGetCfgPath()) + "/picture";
    (void)mkdir(folder.c_str(), 0700);
    std::string path = folder + "/" + name;
    nuvi::testing::WriteFile(path, "yuv");
    return path;
}

// The client's stream calls the tests use.
struct StreamCalls {
    bool Ready() const { return create && fromSource && setParam && release; }

    // Has to stay the first member: members are initialised in declaration order, and the pointers
    // below are looked up in it.
    ClientLibrary library;
    u32 (*create)(u32, u32*) = library.Get<u32(u32, u32*)>("NuvzOrizaCreateStream");
    u32 (*fromSource)(NuvzOrizaDeviceType, u32, u32*) =
        library.Get<u32(NuvzOrizaDeviceType, u32, u32*)>("NuvzOrizaCreateStreamFromSource");
    u32 (*setParam)(u32, u32, const char*) = library.Get<u32(u32, u32, const char*)>("NuvzOrizaStreamSetParam");
    u32 (*release)(u32) = library.Get<u32(u32)>("NuvzOrizaFreeStream");
};

class VideoModulesServerTest : public srvtest::ModuleServerTest {
protected:
    // Hides the base InChild of the same name, hence the qualified call, and fixes the libraries
    // and the setup so that a test gives its body alone.
    void InChild(const std::function<void()>& body) { ModuleServerTest::InChild(kLibraries, StartEngine, body); }
};

TEST_F(VideoModulesServerTest, LibraryListLoadsTheModulesAndTheirMedia)
{
    InChild([] {
        const struct {
            u32 id;
            const char* name;
        } media[] = {{kVideoDecoder, "VideoDecoder"}, {kVideoEncoder, "VideoEncoder"},
                     {0x1860000, "device_videoDecIn"}, {kVirtualIn, "device_virtual"}};
        for (const auto& m : media) {
            Media* found = Media::GetRegisterMedia(static_cast<int>(m.id));
            ASSERT_NE(nullptr, found) << std::hex << m.id << LogDump();
            EXPECT_EQ(m.name, found->Name());
        }
        ModuleInterface* modules =
            MediaInterface::InterfaceCast<ModuleInterface>(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
        ASSERT_NE(nullptr, modules);
        EXPECT_EQ(-1, modules->RegisterModule("libnuvi_mediacontrol_codecs_video.so"));
        EXPECT_TRUE(LogHas("already exist type=2030000")) << LogDump();
    });
}

TEST_F(VideoModulesServerTest, EncoderStreamReachesTheEngineThroughTheClient)
{
    InChild([] {
        StreamCalls client;
        ASSERT_TRUE(client.Ready());
        // Drops the requests of the load; the full sequence compared at the end relies on it.
        g_engine->Reset();

        u32 stream = 0;
        ASSERT_EQ(0u, client.create(kVideoEncStream, &stream)) << LogDump();
        // The count is read without a wait, so the test also requires that the create reached the
        // engine before the client call returned.
        ASSERT_EQ(1u, g_engine->CountOf(NUVI_VIDEO_MSG_ENC_CREATE));
        ASSERT_EQ(0u, client.setParam(stream, kVideoEncoder, R"({"codecType":1,"bitRate":2048})")) << LogDump();
        ASSERT_TRUE(g_engine->WaitForRequests(NUVI_VIDEO_MSG_SET_ENC_PARAM, 1, kWait));
        const EngineRequest set = g_engine->RequestsOf(NUVI_VIDEO_MSG_SET_ENC_PARAM)[0];
        EXPECT_EQ(72u, set.data.size());
        NuviVideoEncParam sent;
        // The size check above lets the test go on when it fails, so the copy is bounded by the
        // shorter of the two sizes.
        memcpy(&sent, set.data.data(), std::min(sizeof(sent), set.data.size()));
        EXPECT_EQ(2048u, sent.br);

        // A text that is not JSON stops at the server (the set is asynchronous).
        EXPECT_EQ(0u, client.setParam(stream, kVideoEncoder, "bitRate=1"));
        // The refusal in the log proves that the server has handled the text. Without this wait
        // the count of 1 below could hold merely because nothing had been handled yet.
        EXPECT_TRUE(srvtest::WaitLog("GetJsonValue failed!")) << LogDump();
        EXPECT_EQ(1u, g_engine->CountOf(NUVI_VIDEO_MSG_SET_ENC_PARAM));

        ASSERT_EQ(0u, client.release(stream));
        ASSERT_TRUE(g_engine->WaitForRequests(NUVI_VIDEO_MSG_ENC_DELETE, 1, kWait));
        const EngineRequest deleted = g_engine->RequestsOf(NUVI_VIDEO_MSG_ENC_DELETE)[0];
        EXPECT_EQ(set.head.ulParam1, deleted.head.ulParam1) << "the same engine stream";
        // The control's end gives its two queue ids back, set or not.
        ASSERT_TRUE(g_engine->WaitForRequests(NUVI_VIDEO_MSG_DESTROY_QUEUE, 2, kWait));
        // Compares the whole sequence, so an extra or reordered message fails too, such as a
        // second parameter set or a queue destroyed before the delete.
        EXPECT_EQ((std::vector<u16>{NUVI_VIDEO_MSG_ENC_CREATE, NUVI_VIDEO_MSG_SET_ENC_PARAM, NUVI_VIDEO_MSG_ENC_DELETE,
                                    NUVI_VIDEO_MSG_DESTROY_QUEUE, NUVI_VIDEO_MSG_DESTROY_QUEUE}),
                  Ids());
    });
}

TEST_F(VideoModulesServerTest, DecoderTakesOneSetPerPayloadType)
{
    InChild([] {
        StreamCalls client;
        ASSERT_TRUE(client.Ready());
        g_engine->Reset();

        u32 stream = 0;
        ASSERT_EQ(0u, client.create(kVideoDecStream, &stream)) << LogDump();
        ASSERT_EQ(1u, g_engine->CountOf(NUVI_VIDEO_MSG_DEC_CREATE));
        // The two sets differ in payload type and size, so the values read back below, 96 and
        // 1280, tell which of them arrived.
        const char* sets = R"({"capArray":[
            {"codecType":1,"payload":96,"resolution":{"width":1280,"height":720}},
            {"codecType":1,"payload":98,"resolution":{"width":1920,"height":1080}}]})";
        ASSERT_EQ(0u, client.setParam(stream, kVideoDecoder, sets)) << LogDump();
        ASSERT_TRUE(g_engine->WaitForRequests(NUVI_VIDEO_MSG_SET_DEC_PARAM, 1, kWait));
        const std::vector<EngineRequest> sent = g_engine->RequestsOf(NUVI_VIDEO_MSG_SET_DEC_PARAM);
        ASSERT_EQ(1u, sent.size()) << "only the first set reaches the engine";
        NuviVideoDecParam first;
        // An ASSERT, as the copy below takes the full struct and would read past the end of a
        // shorter payload.
        ASSERT_EQ(sizeof(first), sent[0].data.size());
        memcpy(&first, sent[0].data.data(), sizeof(first));
        EXPECT_EQ(96u, first.payloadType);
        EXPECT_EQ(1280u, first.w);

        ASSERT_EQ(0u, client.release(stream));
        ASSERT_TRUE(g_engine->WaitForRequests(NUVI_VIDEO_MSG_DEC_DELETE, 1, kWait));
    });
}

TEST_F(VideoModulesServerTest, PlaceholderPictureFromTheClientReachesTheEngine)
{
    InChild([] {
        StreamCalls client;
        ASSERT_TRUE(client.Ready());
        const std::string transition = Picture("transition_1080P.yuv");
        const std::string user = Picture("welcome.yuv");
        nuvi::testing::TempDir elsewhere;
        // Has the same file name as the accepted transition picture, so the refusal has to come
        // from the folder and not from the name.
        const std::string outside = elsewhere.file("transition_1080P.yuv");
        nuvi::testing::WriteFile(outside, "yuv");

        struct Case {
            const char* name;
            std::string path;
            std::string told; // the path the engine was told; empty: nothing reaches it
        } cases[] = {
            {"a picture naming the transition file", transition, transition},
            {"a picture of the user's", user, user},
            {"a picture outside the media folders", outside, ""},
        };
        for (const Case& c : cases) {
            u32 stream = 0;
            ASSERT_EQ(0u, client.fromSource(static_cast<NuvzOrizaDeviceType>(kVirtualIn), kVirtualCamStream, &stream))
                << c.name << LogDump();
            // Comes after the create, so that the counts below cover this case's parameter set and
            // not the messages that opened the stream.
            g_engine->Reset();
            const std::string text = R"({"picPath":")" + c.path + R"("})";
            // The set is asynchronous: the client's answer is the send's.
            EXPECT_EQ(0u, client.setParam(stream, kVirtualIn, text.c_str())) << c.name;
            if (c.told.empty()) {
                // A message that must not come cannot be waited for; the logged refusal marks the
                // point from which a count of 0 means something.
                EXPECT_TRUE(srvtest::WaitLog("path is outside the media folders")) << c.name;
                EXPECT_EQ(0u, g_engine->CountOf(NUVI_VIDEO_MSG_SET_VIRTUAL_VI_PARAM)) << c.name;
            } else {
                ASSERT_TRUE(g_engine->WaitForRequests(NUVI_VIDEO_MSG_SET_VIRTUAL_VI_PARAM, 1, kWait)) << c.name;
                const EngineRequest r = g_engine->RequestsOf(NUVI_VIDEO_MSG_SET_VIRTUAL_VI_PARAM)[0];
                // c_str() ends the text at the first zero byte, so zeros after the path do not
                // count: "a.yuv" followed by zeros compares equal to "a.yuv".
                EXPECT_EQ(c.told, std::string(r.data.begin(), r.data.end()).c_str()) << c.name;
            }
            ASSERT_EQ(0u, client.release(stream)) << c.name;
        }
    });
}

} // namespace
