// Device requests of the media-control client against the recording server
// task over the real message system: payloads, reply checks and results of
// the information, query, control, callback, speaker-mode, image and video
// capability calls.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_client_device.h"
#include "media_client_fixture.h"
#include "media_server_task.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::ExpectMarkerNext;
using mctest::Marker;
using mctest::RecordReplyCase;
using mctest::Request;
using mctest::ServerTask;
using mctest::Text;
using mctest::Words;

class MediaClientDeviceTest : public mctest::ChildTest {};

// Sent after refused calls: answered 1, it must be the only request recorded.
const Marker kMarker = { MEDIA_MSG_DEVICE_AVAILABLE_NUM, "", Words({ 1 }),
                         [] { return NuvzOrizaGetAvailableDeviceNum() == 1; } };

void FrameCallback(NuvzOrizaVideoCallbackType, u32, void *) {}
void AudioCallback(void *) {}

// ---- information ----

TEST_F(MediaClientDeviceTest, InformationRequestsCarryTheirPayloads)
{
    InChild([&] {
        ServerTask server;
        NuvzOrizaDeviceTypeList two = {};
        two.count = 2;
        two.types[0] = NUVZ_DEVICE_TYPE_SCREEN;
        two.types[1] = NUVZ_DEVICE_TYPE_MIC;
        two.types[2] = 0x7777;  // beyond count: not sent
        NuvzOrizaDeviceTypeList full = {};
        full.count = NUVZ_DEVICE_TYPE_LIST_MAX;
        for (u32 i = 0; i < NUVZ_DEVICE_TYPE_LIST_MAX; ++i) {
            full.types[i] = 0x1000000 + (i << 16);
        }
        auto byTypePayload = [](const NuvzOrizaDeviceTypeList &list, u32 bufLen) {
            std::string p(136, '\0');
            memcpy(&p[0], &list.count, 4);
            memcpy(&p[4], list.types, list.count * 4);
            memcpy(&p[132], &bufLen, 4);
            return p;
        };
        char buffer[64];
        const struct {
            const char *what;
            std::function<u32()> call;
            u32 msgId;
            std::string payload;
        } cases[] = {
            { "by type of devices", [&] { return NuvzOrizaGetDevicesInfo(NUVZ_DEVICE_TYPE_SPEAKER, buffer, 64); },
              0x700000, Words({ NUVZ_DEVICE_TYPE_SPEAKER, 64 }) },
            { "by id", [&] { return NuvzOrizaGetDeviceInfoById(0x10E0100, buffer, 40); }, 0x700001,
              Words({ 0x10E0100, 40 }) },
            { "by two types", [&] { return NuvzOrizaGetDevicesInfoByType(&two, buffer, 64); }, 0x70000b,
              byTypePayload(two, 64) },
            { "by 32 types", [&] { return NuvzOrizaGetDevicesInfoByType(&full, buffer, 64); }, 0x70000b,
              byTypePayload(full, 64) },
        };
        for (u32 id : { 0x700000u, 0x700001u, 0x70000bu }) {
            server.SetAnswer(id, Answer{ Words({ 0, 3 }) + Text("{}"), 0 });
        }
        for (const auto &c : cases) {
            size_t before = server.Requests().size();
            memset(buffer, 'x', sizeof(buffer));
            EXPECT_EQ(0u, c.call()) << c.what;
            EXPECT_STREQ("{}", buffer) << c.what;
            std::vector<Request> requests = server.Requests();
            ASSERT_EQ(before + 1, requests.size()) << c.what;
            EXPECT_EQ(c.msgId, requests.back().msgId) << c.what;
            EXPECT_EQ(OS_MSG_KIND_SYN_REQ, requests.back().kind) << c.what;
            EXPECT_EQ(c.payload, requests.back().payload) << c.what;
        }
    });
}

TEST_F(MediaClientDeviceTest, InformationRepliesAreCheckedBeforeTheyAreCopied)
{
    InChild([&] {
        ServerTask server;
        const std::string long300 = std::string(299, 'a') + std::string(1, '\0');
        const struct {
            const char *what;
            std::string reply;
            u32 bufLen;
            u32 result;
            std::string copied;  // empty: the buffer stays untouched
        } cases[] = {
            { "text with its NUL", Words({ 0, 6 }) + Text("hello"), 16, 0, "hello" },
            { "NUL-padded to the buffer length", Words({ 0, 16 }) + Text("hi") + std::string(13, '\0'), 16, 0,
              "hi" },
            { "exactly the buffer length", Words({ 0, 16 }) + Text("fifteen chars..") , 16, 0, "fifteen chars.." },
            { "300 bytes for a 256-byte buffer", Words({ 0, 300 }) + long300, 256, NUVI_MEDIA_FAIL, "" },
            { "one byte more than the buffer", Words({ 0, 17 }) + Text("sixteen chars..."), 16, NUVI_MEDIA_FAIL,
              "" },
            { "no NUL inside the length", Words({ 0, 5 }) + "hello", 16, NUVI_MEDIA_FAIL, "" },
            { "NUL only past the length", Words({ 0, 5 }) + Text("hello"), 16, NUVI_MEDIA_FAIL, "" },
            { "empty text", Words({ 0, 0 }), 16, NUVI_MEDIA_FAIL, "" },
            { "length beyond the reply", Words({ 0, 40 }) + Text("abc"), 64, NUVI_MEDIA_FAIL, "" },
            { "length near 2^32", Words({ 0, 0xFFFFFFF8 }) + Text("abc"), 64, NUVI_MEDIA_FAIL, "" },
            { "head cut short", std::string(7, '\0'), 16, NUVI_MEDIA_FAIL, "" },
            { "no data", "", 16, NUVI_MEDIA_FAIL, "" },
            { "server failure", Words({ 0xFFFFFFFF, 0 }), 16, 0xFFFFFFFF, "" },
            { "server result with text", Words({ 7, 3 }) + Text("{}"), 16, 7, "" },
        };
        char buffer[400];
        const struct {
            const char *name;
            u32 msgId;
            std::function<u32(u32)> call;
        } calls[] = {
            { "NuvzOrizaGetDevicesInfo", 0x700000,
              [&](u32 len) { return NuvzOrizaGetDevicesInfo(NUVZ_DEVICE_TYPE_TRANSFER, buffer, len); } },
            { "NuvzOrizaGetDeviceInfoById", 0x700001,
              [&](u32 len) { return NuvzOrizaGetDeviceInfoById(0x1140100, buffer, len); } },
            { "NuvzOrizaGetDevicesInfoByType", 0x70000b,
              [&](u32 len) {
                  NuvzOrizaDeviceTypeList list = {};
                  list.count = 1;
                  list.types[0] = NUVZ_DEVICE_TYPE_TRANSFER;
                  return NuvzOrizaGetDevicesInfoByType(&list, buffer, len);
              } },
        };
        for (const auto &call : calls) {
            for (const auto &c : cases) {
                server.SetAnswer(call.msgId, Answer{ c.reply, 0 });
                memset(buffer, 'x', sizeof(buffer));
                EXPECT_EQ(c.result, call.call(c.bufLen)) << call.name << ": " << c.what;
                if (c.copied.empty()) {
                    EXPECT_EQ(std::string(sizeof(buffer), 'x'), Bytes(buffer, sizeof(buffer)))
                        << call.name << ": " << c.what;
                } else {
                    EXPECT_EQ(c.copied, std::string(buffer)) << call.name << ": " << c.what;
                }
                // Nothing is ever written past bufLen.
                EXPECT_EQ(std::string(sizeof(buffer) - c.bufLen, 'x'),
                          Bytes(buffer + c.bufLen, sizeof(buffer) - c.bufLen))
                    << call.name << ": " << c.what;
            }
        }
    });
}

TEST_F(MediaClientDeviceTest, InformationArgumentsAreCheckedBeforeSending)
{
    InChild([&] {
        ServerTask server;
        char buffer[16];
        NuvzOrizaDeviceTypeList tooMany = {};
        tooMany.count = NUVZ_DEVICE_TYPE_LIST_MAX + 1;
        NuvzOrizaDeviceTypeList one = {};
        one.count = 1;
        const struct {
            const char *what;
            std::function<u32()> call;
        } cases[] = {
            { "no buffer", [&] { return NuvzOrizaGetDevicesInfo(NUVZ_DEVICE_TYPE_SCREEN, nullptr, 16); } },
            { "no buffer by id", [&] { return NuvzOrizaGetDeviceInfoById(1, nullptr, 16); } },
            { "no buffer by type", [&] { return NuvzOrizaGetDevicesInfoByType(&one, nullptr, 16); } },
            { "33 types", [&] { return NuvzOrizaGetDevicesInfoByType(&tooMany, buffer, 16); } },
            { "no type list", [&] { return NuvzOrizaGetDevicesInfoByType(nullptr, buffer, 16); } },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(NUVI_MEDIA_FAIL, c.call()) << c.what;
        }
        ExpectMarkerNext(server, 0, kMarker, "refused calls");
    });
}

// ---- queries, control and image verification ----

TEST_F(MediaClientDeviceTest, WordRepliesAreLengthCheckedAndResultsValidated)
{
    InChild([&] {
        ServerTask server;
        NuvzOrizaImageRequirement req;
        for (u32 i = 0; i < sizeof(req.bytes); ++i) {
            req.bytes[i] = static_cast<u8>(i + 1);
        }
        const char *path = "/tmp/placeholder.png";
        const std::string imagePayload = Bytes(&req, sizeof(req)) +
                                         Words({ static_cast<u32>(strlen(path) + 1) }) + Text(path);
        const char *control = "{\"cmd\":\"mute\"}";
        const std::string controlPayload = Words({ 0x10E0100, static_cast<u32>(strlen(control) + 1) }) +
                                           Text(control);
        auto num = [] { return NuvzOrizaGetAvailableDeviceNum(); };
        auto idType = [] { return NuvzOrizaDeviceIdType(0x10F0200); };
        auto business = [] { return static_cast<u32>(NuvzOrizaGetAudioBusinessIsSupported(3)); };
        auto dovi = [] { return static_cast<u32>(NuvzOrizaGetDoviIsSupported()); };
        auto verify = [&] { return NuvzOrizaVerifyImage(path, &req); };
        auto ctrl = [&] { return NuvzOrizaDeviceControl(0x10E0100, control); };
        const struct {
            const char *what;
            std::function<u32()> call;
            u32 msgId;
            std::string payload;
            std::string reply;
            u32 result;
        } cases[] = {
            { "device number", num, 0x700003, "", Words({ 3 }), 3 },
            { "device number, 8 bytes", num, 0x700003, "", Words({ 3, 3 }), 0 },
            { "device number, 2 bytes", num, 0x700003, "", std::string(2, '\x03'), 0 },
            { "device number, no data", num, 0x700003, "", "", 0 },
            { "id type", idType, 0x700007, Words({ 0x10F0200 }), Words({ NUVZ_DEVICE_TYPE_SPEAKER }),
              NUVZ_DEVICE_TYPE_SPEAKER },
            { "id type, longer reply", idType, 0x700007, Words({ 0x10F0200 }),
              Words({ NUVZ_DEVICE_TYPE_SPEAKER, 9 }), NUVZ_DEVICE_TYPE_SPEAKER },
            { "id type, 3 bytes", idType, 0x700007, Words({ 0x10F0200 }), std::string(3, '\x01'), 0 },
            { "audio business", business, 0x700008, Words({ 3 }), Words({ 1 }), 1 },
            { "audio business off", business, 0x700008, Words({ 3 }), Words({ 0 }), 0 },
            { "audio business, 8 bytes", business, 0x700008, Words({ 3 }), Words({ 1, 1 }), 0 },
            { "dovi", dovi, 0x700009, "", Words({ 2 }), 1 },
            { "dovi, 8 bytes", dovi, 0x700009, "", Words({ 1, 1 }), 0 },
            { "dovi, no data", dovi, 0x700009, "", "", 0 },
            { "verify image", verify, 0x700010, imagePayload, Words({ 5 }), 5 },
            { "verify image, 8 bytes", verify, 0x700010, imagePayload, Words({ 5, 5 }), NUVI_MEDIA_FAIL },
            { "verify image, no data", verify, 0x700010, imagePayload, "", NUVI_MEDIA_FAIL },
            { "control", ctrl, 0x700002, controlPayload, Words({ 0 }), 0 },
            { "control, highest valid result", ctrl, 0x700002, controlPayload, Words({ 16010042 }), 16010042 },
            { "control, result out of range", ctrl, 0x700002, controlPayload, Words({ 16010043 }),
              NUVI_MEDIA_ERR_RESPONSE },
            { "control, result -1", ctrl, 0x700002, controlPayload, Words({ 0xFFFFFFFF }),
              NUVI_MEDIA_ERR_RESPONSE },
            { "control, 8 bytes", ctrl, 0x700002, controlPayload, Words({ 0, 0 }), NUVI_MEDIA_ERR_RESPONSE },
            { "control, no data", ctrl, 0x700002, controlPayload, "", NUVI_MEDIA_ERR_RESPONSE },
        };
        for (const auto &c : cases) {
            server.SetAnswer(c.msgId, Answer{ c.reply, 0 });
            size_t before = server.Requests().size();
            EXPECT_EQ(c.result, c.call()) << c.what;
            std::vector<Request> requests = server.Requests();
            ASSERT_EQ(before + 1, requests.size()) << c.what;
            EXPECT_EQ(c.msgId, requests.back().msgId) << c.what;
            EXPECT_EQ(OS_MSG_KIND_SYN_REQ, requests.back().kind) << c.what;
            EXPECT_EQ(c.payload, requests.back().payload) << c.what;
        }
    });
}

TEST_F(MediaClientDeviceTest, MissingArgumentsAreRefusedWithoutSending)
{
    InChild([&] {
        ServerTask server;
        NuvzOrizaImageRequirement req = {};
        NuvzOrizaAudioCallbackParam param = {};
        const struct {
            const char *what;
            std::function<u32()> call;
            u32 result;
        } cases[] = {
            { "control text", [] { return NuvzOrizaDeviceControl(1, nullptr); }, NUVI_MEDIA_ERR_PARAM },
            { "image path", [&] { return NuvzOrizaVerifyImage(nullptr, &req); }, NUVI_MEDIA_FAIL },
            { "image requirement", [] { return NuvzOrizaVerifyImage("/a", nullptr); }, NUVI_MEDIA_FAIL },
            { "available types", [] { return NuvzOrizaGetAvailableDeviceType(4, nullptr); }, 0 },
            { "speaker list", [] { return NuvzOrizaGetSpeakerModeList(nullptr); }, NUVI_MEDIA_FAIL },
            { "video capability", [] { return NuvzOrizaGetVideoCapability(nullptr); }, NUVI_MEDIA_FAIL },
            { "video callback", [] { return NuvzOrizaSetVideoCallback(1, nullptr); }, NUVI_MEDIA_ERR_PARAM },
            { "audio callback", [&] { return NuvzOrizaSetAudioCallback(param, nullptr); }, NUVI_MEDIA_ERR_PARAM },
            { "control by type", [] { return NuvzOrizaDeviceControlByType(1, "x"); }, NUVI_MEDIA_ERR_NOT_SUPPORTED },
            { "filter windows", [] { return NuvzOrizaGetFilterWindowMaxNum(); }, NUVI_MEDIA_FAIL },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(c.result, c.call()) << c.what;
        }
        ExpectMarkerNext(server, 0, kMarker, "refused calls");
    });
}

TEST_F(MediaClientDeviceTest, EveryCallFailsWhenTheServerTaskIsMissing)
{
    InChild([&] {
        char buffer[16];
        NuvzOrizaDeviceTypeList list = {};
        NuvzOrizaImageRequirement req = {};
        NuvzOrizaSpeakerModeInfoList modes;
        NuvzOrizaVideoCapability cap;
        u32 types[4];
        EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaGetDevicesInfo(1, buffer, sizeof(buffer)));
        EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaGetDeviceInfoById(1, buffer, sizeof(buffer)));
        EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaGetDevicesInfoByType(&list, buffer, sizeof(buffer)));
        EXPECT_EQ(0u, NuvzOrizaGetAvailableDeviceNum());
        EXPECT_EQ(0u, NuvzOrizaGetAvailableDeviceType(4, types));
        EXPECT_EQ(0u, NuvzOrizaDeviceIdType(1));
        EXPECT_FALSE(NuvzOrizaGetAudioBusinessIsSupported(1));
        EXPECT_FALSE(NuvzOrizaGetDoviIsSupported());
        EXPECT_EQ(NUVI_MEDIA_ERR_SEND, NuvzOrizaDeviceControl(1, "x"));
        EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaVerifyImage("/a", &req));
        EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaGetVideoCapability(&cap));
        // These give the message system's own code.
        EXPECT_EQ(OS_MSG_ERR_NO_TASK, NuvzOrizaGetSpeakerModeList(&modes));
        EXPECT_EQ(OS_MSG_ERR_NO_TASK, NuvzOrizaSetSpeakerMode(1, 2));
        EXPECT_EQ(OS_MSG_ERR_NO_TASK, NuvzOrizaSetVideoCallback(1, FrameCallback));
        NuvzOrizaAudioCallbackParam mic = {};
        EXPECT_EQ(OS_MSG_ERR_NO_TASK, NuvzOrizaSetAudioCallback(mic, AudioCallback));
    });
}

TEST_F(MediaClientDeviceTest, TooLongTextsAreNotSent)
{
    InChild([&] {
        ServerTask server;
        NuvzOrizaImageRequirement req = {};
        // 8 + n and 32 + n bytes must stay within 0xA00000.
        const std::string control(NUVZ_DEVICE_PAYLOAD_MAX - 8, 'c');
        const std::string path(NUVZ_DEVICE_PAYLOAD_MAX - 32, 'p');
        EXPECT_EQ(NUVI_MEDIA_ERR_SEND, NuvzOrizaDeviceControl(1, control.c_str()));
        EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaVerifyImage(path.c_str(), &req));
        ExpectMarkerNext(server, 0, kMarker, "refused calls");
    });
}

// ---- available device types ----

TEST_F(MediaClientDeviceTest, AvailableTypesNeedExactlyCountPlusMaxCountWords)
{
    InChild([&] {
        ServerTask server;
        const struct {
            const char *what;
            u32 maxCount;
            std::string reply;
            u32 result;
            std::vector<u32> copied;
        } cases[] = {
            { "more available than asked", 4, Words({ 7, 11, 12, 13, 14 }), 4, { 11, 12, 13, 14 } },
            { "fewer available than asked", 4, Words({ 2, 11, 12, 0, 0 }), 2, { 11, 12 } },
            { "none asked", 0, Words({ 5 }), 0, {} },
            { "reply one word short", 4, Words({ 4, 11, 12, 13 }), 0, {} },
            { "reply one word long", 4, Words({ 4, 11, 12, 13, 14, 15 }), 0, {} },
            { "no data", 4, "", 0, {} },
            // 4 * (maxCount + 1) wraps to 4 in 32 bits: the 4-byte reply must not pass.
            { "huge maxCount", 0x40000000, Words({ 3 }), 0, {} },
        };
        for (const auto &c : cases) {
            server.SetAnswer(MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE, Answer{ c.reply, 0 });
            std::vector<u32> types(8, 0xEEEEEEEE);
            EXPECT_EQ(c.result, NuvzOrizaGetAvailableDeviceType(c.maxCount, types.data())) << c.what;
            for (size_t i = 0; i < types.size(); ++i) {
                u32 want = i < c.copied.size() ? c.copied[i] : 0xEEEEEEEE;
                EXPECT_EQ(want, types[i]) << c.what << " [" << i << "]";
            }
            Request r = server.Requests().back();
            EXPECT_EQ(0x700004u, r.msgId) << c.what;
            EXPECT_EQ(Words({ c.maxCount }), r.payload) << c.what;
        }
    });
}

// ---- callbacks and speaker mode ----

TEST_F(MediaClientDeviceTest, CallbackAddressesGoOnlyToTheServerOfThisProcess)
{
    InChild([&] {
        ServerTask server;
        EXPECT_EQ(0u, NuvzOrizaSetVideoCallback(0x1190100, FrameCallback));
        NuvzOrizaAudioCallbackParam param;
        memset(&param, 0x5A, sizeof(param));
        param.deviceId = 0x10E0100;
        EXPECT_EQ(0u, NuvzOrizaSetAudioCallback(param, AudioCallback));
        ASSERT_TRUE(server.WaitRequests(2));
        std::vector<Request> requests = server.Requests();
        NuvzOrizaVideoCallback video = FrameCallback;
        NuvzOrizaAudioCallback audio = AudioCallback;
        EXPECT_EQ(0x70000eu, requests[0].msgId);
        EXPECT_EQ(OS_MSG_KIND_ASYN, requests[0].kind);
        EXPECT_EQ(Words({ 0x1190100, 0 }) + Bytes(&video, sizeof(video)), requests[0].payload);
        EXPECT_EQ(0x70000fu, requests[1].msgId);
        EXPECT_EQ(OS_MSG_KIND_ASYN, requests[1].kind);
        EXPECT_EQ(Bytes(&param, sizeof(param)) + Bytes(&audio, sizeof(audio)), requests[1].payload);
    });
}

TEST_F(MediaClientDeviceTest, CallbackAddressesAreNotSentOutOfThisProcess)
{
    InChild(
        [&] {
            NuvzOrizaAudioCallbackParam param = {};
            // No message system yet, then a process that is not the server's.
            EXPECT_EQ(NUVI_MEDIA_ERR_NOT_SUPPORTED, NuvzOrizaSetVideoCallback(1, FrameCallback));
            ASSERT_EQ(0u, OsMsgInit("PontivarPro"));
            ServerTask server;
            EXPECT_EQ(NUVI_MEDIA_ERR_NOT_SUPPORTED, NuvzOrizaSetVideoCallback(1, FrameCallback));
            EXPECT_EQ(NUVI_MEDIA_ERR_NOT_SUPPORTED, NuvzOrizaSetAudioCallback(param, AudioCallback));
            EXPECT_TRUE(server.Requests().empty());
        },
        false);
}

// The recording task keeps payloads only; this one keeps the header words too.
struct HeaderSeen {
    u32 msgId;
    u32 kind;
    u32 word23;
    u32 word24;
    u32 dataLen;
};
std::mutex g_headerMutex;
std::condition_variable g_headerChanged;
std::vector<HeaderSeen> g_headers;  // guarded by g_headerMutex

u32 RecordHeader(TagMsgBlock *block)
{
    HeaderSeen seen;
    seen.msgId = block->msgId;
    seen.kind = block->kind;
    memcpy(&seen.word23, reinterpret_cast<const u8 *>(block) + 23 * 4, 4);
    memcpy(&seen.word24, reinterpret_cast<const u8 *>(block) + 24 * 4, 4);
    seen.dataLen = block->dataLen;
    {
        std::lock_guard<std::mutex> lock(g_headerMutex);
        g_headers.push_back(seen);
    }
    g_headerChanged.notify_all();
    return 0;
}

TEST_F(MediaClientDeviceTest, SpeakerModeTravelsInTheHeaderWords)
{
    InChild([&] {
        ASSERT_EQ(0u, OsMsgRegTask(MEDIA_CLI_SRV_TASK_NAME, 0, RecordHeader));
        std::thread loop([] { (void)OsMsgTaskRoutineByName(MEDIA_CLI_SRV_TASK_NAME); });
        EXPECT_EQ(0u, NuvzOrizaSetSpeakerMode(1, 2));
        EXPECT_EQ(0u, NuvzOrizaSetSpeakerMode(0xFFFFFFFF, 0x80000001));
        {
            std::unique_lock<std::mutex> lock(g_headerMutex);
            ASSERT_TRUE(g_headerChanged.wait_for(lock, std::chrono::seconds(10), [] { return g_headers.size() >= 2; }));
        }
        (void)OsMsgUnregTask(nullptr, 0, MEDIA_CLI_SRV_TASK_NAME);
        loop.join();
        const HeaderSeen want[] = { { 0x700013, OS_MSG_KIND_ASYN, 1, 2, 0 },
                                    { 0x700013, OS_MSG_KIND_ASYN, 0xFFFFFFFF, 0x80000001, 0 } };
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(want[i].msgId, g_headers[i].msgId) << i;
            EXPECT_EQ(want[i].kind, g_headers[i].kind) << i;
            EXPECT_EQ(want[i].word23, g_headers[i].word23) << i;
            EXPECT_EQ(want[i].word24, g_headers[i].word24) << i;
            EXPECT_EQ(want[i].dataLen, g_headers[i].dataLen) << i;
        }
    });
}

// ---- speaker modes and video capability ----

TEST_F(MediaClientDeviceTest, SpeakerModeListIsCopiedOnlyWhenWhole)
{
    InChild([&] {
        ServerTask server;
        std::string whole(sizeof(NuvzOrizaSpeakerModeInfoList), '\0');
        for (size_t i = 0; i < whole.size(); ++i) {
            whole[i] = static_cast<char>(i * 7 + 1);
        }
        const RecordReplyCase cases[] = {
            { "whole list", whole, 0, true },
            // The server answers without data when it could not read its list.
            { "no data", "", NUVI_MEDIA_FAIL, false },
            { "one byte short", whole.substr(0, whole.size() - 1), NUVI_MEDIA_FAIL, false },
            { "one byte long", whole + "x", NUVI_MEDIA_FAIL, false },
        };
        for (const auto &c : cases) {
            server.SetAnswer(MEDIA_MSG_GET_SPEAKER_MODE, Answer{ c.reply, 0 });
            std::unique_ptr<NuvzOrizaSpeakerModeInfoList> list(new NuvzOrizaSpeakerModeInfoList);
            memset(list.get(), 0xEE, sizeof(*list));
            EXPECT_EQ(c.result, NuvzOrizaGetSpeakerModeList(list.get())) << c.what;
            std::string after = Bytes(list.get(), sizeof(*list));
            EXPECT_EQ(c.copied ? whole : std::string(sizeof(*list), '\xEE'), after) << c.what;
            Request r = server.Requests().back();
            EXPECT_EQ(0x700012u, r.msgId) << c.what;
            EXPECT_EQ("", r.payload) << c.what;
        }
    });
}

TEST_F(MediaClientDeviceTest, VideoCapabilityValueSixIsTheCodecProbe)
{
    InChild([&] {
        ServerTask server;
        const std::string values = Words({ 1, 2, 3, 4, 5, 6, 7, 8 });
        auto codecs = [](int n) {
            std::string text = "[";
            for (int i = 0; i < n; ++i) {
                text += std::string(i ? "," : "") + "{\"codecType\":33685504,\"capabilityInfo\":[]}";
            }
            return text + "]" + std::string(1, '\0');
        };
        const struct {
            const char *what;
            std::string capReply;
            std::string codecReply;
            u32 result;
            u32 value6;         // 0xEEEEEEEE: cap untouched
            size_t codecAsks;   // VIDEO_CODEC_INFO requests
        } cases[] = {
            { "two codecs", values, codecs(2), 0, 0, 2 },
            { "eight codecs", values, codecs(8), 0, 0, 2 },
            { "nine codecs", values, codecs(9), 0, 1, 1 },
            { "no codec", values, codecs(0), 0, 1, 1 },
            { "unreadable codec list", values, std::string(1, '\0'), 0, 1, 1 },
            { "longer reply", values + Words({ 9 }), codecs(1), 0, 0, 2 },
            { "reply one byte short", values.substr(0, 31), codecs(1), NUVI_MEDIA_FAIL, 0xEEEEEEEE, 0 },
            { "no data", "", codecs(1), NUVI_MEDIA_FAIL, 0xEEEEEEEE, 0 },
        };
        for (const auto &c : cases) {
            server.SetAnswer(MEDIA_MSG_VIDEO_CAP, Answer{ c.capReply, 0 });
            server.SetAnswer(MEDIA_MSG_VIDEO_CODEC_INFO, Answer{ c.codecReply, 0 });
            size_t before = server.Requests().size();
            NuvzOrizaVideoCapability cap;
            memset(&cap, 0xEE, sizeof(cap));
            EXPECT_EQ(c.result, NuvzOrizaGetVideoCapability(&cap)) << c.what;
            for (u32 i = 0; i < NUVZ_VIDEO_CAPABILITY_COUNT; ++i) {
                u32 want = c.value6 == 0xEEEEEEEE ? 0xEEEEEEEE : (i == 6 ? c.value6 : i + 1);
                EXPECT_EQ(want, cap.values[i]) << c.what << " [" << i << "]";
            }
            std::vector<Request> requests = server.Requests();
            ASSERT_EQ(before + 1 + c.codecAsks, requests.size()) << c.what;
            EXPECT_EQ(0x700011u, requests[before].msgId) << c.what;
            EXPECT_EQ(std::string(32, '\0'), requests[before].payload) << c.what;
            for (size_t i = before + 1; i < requests.size(); ++i) {
                EXPECT_EQ(0x700030u, requests[i].msgId) << c.what;
            }
        }
    });
}

}  // namespace
