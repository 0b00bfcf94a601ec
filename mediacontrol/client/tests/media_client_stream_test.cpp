// Stream requests of the media-control client against the recording server
// task over the real message system: payloads, reply checks and results of
// creation, life cycle, queries, parameter text, commands, crypto, preview
// and display.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "media_client_fixture.h"
#include "media_client_stream.h"
#include "media_server_task.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::ExpectMarkerNext;
using mctest::Marker;
using mctest::Request;
using mctest::ServerTask;
using mctest::Words;

const u32 kUntouched = 0xDEADBEEF;
const u32 kMarkerStream = 0x7777;

class MediaClientStreamTest : public mctest::ChildTest {};

// The bytes of a parameter reply: u32 result, u32 n, the n bytes.
std::string ParamReply(u32 result, const std::string &text)
{
    return Words({ result, static_cast<u32>(text.size()) }) + text;
}

// Waits for the one request a call sent.
Request SentOne(ServerTask &server, size_t before)
{
    EXPECT_TRUE(server.WaitRequests(before + 1));
    std::vector<Request> requests = server.Requests();
    EXPECT_EQ(before + 1, requests.size());
    return requests.empty() ? Request{} : requests.back();
}

// Queued after refused calls, it proves that they sent nothing.
const Marker kMarker = { MEDIA_MSG_STREAM_START, Words({ kMarkerStream }), "",
                         [] { return NuvzOrizaStartStream(kMarkerStream) == 0; } };

NuvzOrizaStreamPreviewParam Preview(i32 x, i32 width, i32 height)
{
    NuvzOrizaStreamPreviewParam p;
    memset(&p, 0, sizeof(p));
    memset(p.reserved0, 0x5A, sizeof(p.reserved0));
    p.displayId = 0x1122334455667788ull;
    p.screenId = 2;
    p.displayFlag = 1;
    p.x = x;
    p.y = 20;
    p.width = width;
    p.height = height;
    p.scaleMode = 3;
    return p;
}

// ---- creation ----

TEST_F(MediaClientStreamTest, CreateCallsSendTheirWordsAndReadTheEightByteReply)
{
    InChild([&] {
        ServerTask server;
        const struct {
            const char *what;
            u32 (*call)(u32 *);
            u32 msgId;
            std::string payload;
            std::string reply;
            u32 result;
            u32 id;
        } cases[] = {
            // The second argument travels first.
            { "from device id", [](u32 *id) { return NuvzOrizaCreateStreamFromDeviceId(0x1050000, 0x4010000, id); },
              0x700018, Words({ 0x4010000, 0x1050000 }), Words({ 0, 0x14010001 }), 0, 0x14010001 },
            { "from source", [](u32 *id) { return NuvzOrizaCreateStreamFromSource(0x1010000, 0x4010000, id); },
              0x70001f, Words({ 0x1010000, 0x4010000 }), Words({ 0, 0x14010002 }), 0, 0x14010002 },
            { "from source, code above the valid range",
              [](u32 *id) { return NuvzOrizaCreateStreamFromSource(0x1010000, 0x4010000, id); }, 0x70001f,
              Words({ 0x1010000, 0x4010000 }), Words({ 16010043, 3 }), NUVI_MEDIA_ERR_RESPONSE, 3 },
            { "from source, highest valid code",
              [](u32 *id) { return NuvzOrizaCreateStreamFromSource(0x1010000, 0x4010000, id); }, 0x70001f,
              Words({ 0x1010000, 0x4010000 }), Words({ 16010042, 4 }), 16010042, 4 },
            { "from source, short reply",
              [](u32 *id) { return NuvzOrizaCreateStreamFromSource(0x1010000, 0x4010000, id); }, 0x70001f,
              Words({ 0x1010000, 0x4010000 }), Words({ 0 }), NUVI_MEDIA_ERR_RESPONSE, kUntouched },
            { "from source, no data",
              [](u32 *id) { return NuvzOrizaCreateStreamFromSource(0x1010000, 0x4010000, id); }, 0x70001f,
              Words({ 0x1010000, 0x4010000 }), "", NUVI_MEDIA_ERR_RESPONSE, kUntouched },
            { "from device id, long reply",
              [](u32 *id) { return NuvzOrizaCreateStreamFromDeviceId(0x1050000, 0x4010000, id); }, 0x700018,
              Words({ 0x4010000, 0x1050000 }), Words({ 0, 5, 6 }), NUVI_MEDIA_ERR_RESPONSE, kUntouched },
            // The plain calls pass any server code through.
            { "plain", [](u32 *id) { return NuvzOrizaCreateStream(0x4010000, id); }, 0x700017, Words({ 0x4010000 }),
              Words({ 16010043, 7 }), 16010043, 7 },
            { "plain, short reply", [](u32 *id) { return NuvzOrizaCreateStream(0x4010000, id); }, 0x700017,
              Words({ 0x4010000 }), Words({ 0 }), NUVI_MEDIA_FAIL, kUntouched },
            { "plain, no data", [](u32 *id) { return NuvzOrizaCreateStream(0x4010000, id); }, 0x700017,
              Words({ 0x4010000 }), "", NUVI_MEDIA_FAIL, kUntouched },
            { "fork", [](u32 *id) { return NuvzOrizaCreateForkStream(3, 0x4020000, id); }, 0x70001e,
              Words({ 3, 0x4020000 }), Words({ 0, 9 }), 0, 9 },
            { "fork, short reply", [](u32 *id) { return NuvzOrizaCreateForkStream(3, 0x4020000, id); }, 0x70001e,
              Words({ 3, 0x4020000 }), std::string(7, '\0'), NUVI_MEDIA_FAIL, kUntouched },
            { "fork from stream id",
              [](u32 *id) { return NuvzOrizaCreateForkStreamFromStreamId(0x14010001, 0x4020000, id); }, 0x700021,
              Words({ 0x14010001, 0x4020000 }), Words({ 16010043, 10 }), 16010043, 10 },
        };
        for (const auto &c : cases) {
            server.SetAnswer(c.msgId, Answer{ c.reply, 0 });
            size_t before = server.Requests().size();
            u32 id = kUntouched;
            EXPECT_EQ(c.result, c.call(&id)) << c.what;
            EXPECT_EQ(c.id, id) << c.what;
            Request r = SentOne(server, before);
            EXPECT_EQ(c.msgId, r.msgId) << c.what;
            EXPECT_EQ(OS_MSG_KIND_SYN_REQ, r.kind) << c.what;
            EXPECT_EQ(c.payload, r.payload) << c.what;
        }
    });
}

TEST_F(MediaClientStreamTest, CreateCallsWithoutAnOutputSendNothing)
{
    InChild([&] {
        ServerTask server;
        const struct {
            const char *what;
            u32 result;
            u32 expected;
        } cases[] = {
            { "plain", NuvzOrizaCreateStream(0x4010000, nullptr), NUVI_MEDIA_FAIL },
            { "from source", NuvzOrizaCreateStreamFromSource(0x1010000, 0x4010000, nullptr), NUVI_MEDIA_ERR_PARAM },
            { "from device id", NuvzOrizaCreateStreamFromDeviceId(0x1050000, 0x4010000, nullptr),
              NUVI_MEDIA_ERR_PARAM },
            { "fork", NuvzOrizaCreateForkStream(1, 0x4010000, nullptr), NUVI_MEDIA_FAIL },
            { "fork from stream id", NuvzOrizaCreateForkStreamFromStreamId(1, 0x4010000, nullptr), NUVI_MEDIA_FAIL },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(c.expected, c.result) << c.what;
        }
        ExpectMarkerNext(server, 0, kMarker, "null output");
    });
}

// ---- life cycle, queries and source switches ----

TEST_F(MediaClientStreamTest, LifeCycleQueriesAndSourceSwitchesReadOneWord)
{
    InChild([&] {
        ServerTask server;
        const u32 sid = 0x14010001;
        const struct {
            const char *what;
            std::function<u32()> call;
            u32 msgId;
            u32 kind;
            std::string payload;
            std::string reply;
            u32 result;
        } cases[] = {
            { "start", [&] { return NuvzOrizaStartStream(sid); }, 0x70001d, OS_MSG_KIND_ASYN, Words({ sid }), "", 0 },
            { "stop", [&] { NuvzOrizaStopStream(sid); return 0u; }, 0x700014, OS_MSG_KIND_SYN_REQ, Words({ sid }),
              Words({ 0 }), 0 },
            { "suspend", [&] { NuvzOrizaSuspendStream(sid); return 0u; }, 0x700015, OS_MSG_KIND_SYN_REQ,
              Words({ sid }), Words({ 0 }), 0 },
            { "stop preview", [&] { NuvzOrizaStopStreamPreview(sid); return 0u; }, 0x700025, OS_MSG_KIND_SYN_REQ,
              Words({ sid }), Words({ 1, 2 }), 0 },
            { "free", [&] { return NuvzOrizaFreeStream(sid); }, 0x700016, OS_MSG_KIND_SYN_REQ, Words({ sid }),
              Words({ 7 }), 7 },
            { "free, long reply", [&] { return NuvzOrizaFreeStream(sid); }, 0x700016, OS_MSG_KIND_SYN_REQ,
              Words({ sid }), Words({ 0, 0 }), NUVI_MEDIA_FAIL },
            { "free, no data", [&] { return NuvzOrizaFreeStream(sid); }, 0x700016, OS_MSG_KIND_SYN_REQ,
              Words({ sid }), "", NUVI_MEDIA_FAIL },
            { "type", [&] { return static_cast<u32>(NuvzOrizaGetStreamType(sid)); }, 0x70002a, OS_MSG_KIND_SYN_REQ,
              Words({ sid }), Words({ NUVZ_STREAM_VIDEO_ENC }), NUVZ_STREAM_VIDEO_ENC },
            { "type, short reply", [&] { return static_cast<u32>(NuvzOrizaGetStreamType(sid)); }, 0x70002a,
              OS_MSG_KIND_SYN_REQ, Words({ sid }), std::string(3, '\x01'), 0 },
            { "state", [&] { return static_cast<u32>(NuvzOrizaGetStreamState(sid)); }, 0x700029, OS_MSG_KIND_SYN_REQ,
              Words({ sid }), Words({ NUVZ_STREAM_STATE_RUNNING }), NUVZ_STREAM_STATE_RUNNING },
            { "state -1", [&] { return static_cast<u32>(NuvzOrizaGetStreamState(sid)); }, 0x700029,
              OS_MSG_KIND_SYN_REQ, Words({ sid }), Words({ 0xFFFFFFFF }), 0 },
            { "state, long reply", [&] { return static_cast<u32>(NuvzOrizaGetStreamState(sid)); }, 0x700029,
              OS_MSG_KIND_SYN_REQ, Words({ sid }), Words({ 5, 5 }), 0 },
            { "source device", [&] { return NuvzOrizaGetStreamSourceDeviceType(sid); }, 0x70002c,
              OS_MSG_KIND_SYN_REQ, Words({ sid }), Words({ 0x1050000 }), 0x1050000 },
            { "source device, top bit set", [&] { return NuvzOrizaGetStreamSourceDeviceType(sid); }, 0x70002c,
              OS_MSG_KIND_SYN_REQ, Words({ sid }), Words({ 0x81050000 }), 0 },
            { "update source", [&] { return NuvzOrizaStreamUpdateSource(sid, 0x1010001); }, 0x700022,
              OS_MSG_KIND_SYN_REQ, Words({ sid, 0x1010001 }), Words({ 0xFFFFFFFF }), NUVI_MEDIA_FAIL },
            { "update source, ok", [&] { return NuvzOrizaStreamUpdateSource(sid, 0x1010001); }, 0x700022,
              OS_MSG_KIND_SYN_REQ, Words({ sid, 0x1010001 }), Words({ 0 }), 0 },
            { "update source, short reply", [&] { return NuvzOrizaStreamUpdateSource(sid, 0x1010001); }, 0x700022,
              OS_MSG_KIND_SYN_REQ, Words({ sid, 0x1010001 }), std::string(2, '\0'), NUVI_MEDIA_FAIL },
            { "update source by stream", [&] { return NuvzOrizaStreamUpdateSourceByStreamId(sid, 0x24010002); },
              0x700023, OS_MSG_KIND_SYN_REQ, Words({ sid, 0x24010002 }), Words({ 0 }), 0 },
        };
        for (const auto &c : cases) {
            server.SetAnswer(c.msgId, Answer{ c.reply, 0 });
            size_t before = server.Requests().size();
            EXPECT_EQ(c.result, c.call()) << c.what;
            Request r = SentOne(server, before);
            EXPECT_EQ(c.msgId, r.msgId) << c.what;
            EXPECT_EQ(c.kind, r.kind) << c.what;
            EXPECT_EQ(c.payload, r.payload) << c.what;
        }
    });
}

// Every call reports a send that cannot reach the server its own way.
TEST_F(MediaClientStreamTest, CallsReportAServerThatIsNotThere)
{
    InChild([&] {
        u32 id = kUntouched;
        char buffer[16] = "untouched";
        NuvzOrizaStreamParamType types[1] = { { 1, 2 } };
        NuvzOrizaServerCryptoParam crypto;
        memset(&crypto, 0x11, sizeof(crypto));
        NuvzOrizaStreamPreviewParam preview = Preview(0, 640, 360);
        NuvzOrizaPixel pixel = { 0, 0 };
        NuvzOrizaLayoutViewType view = { 1, 257 };
        const struct {
            const char *what;
            u32 result;
            u32 expected;
        } cases[] = {
            { "create", NuvzOrizaCreateStream(0x4010000, &id), NUVI_MEDIA_FAIL },
            { "create from source", NuvzOrizaCreateStreamFromSource(1, 0x4010000, &id), NUVI_MEDIA_ERR_SEND },
            { "create from device id", NuvzOrizaCreateStreamFromDeviceId(1, 0x4010000, &id), NUVI_MEDIA_ERR_SEND },
            { "fork", NuvzOrizaCreateForkStream(1, 0x4010000, &id), NUVI_MEDIA_FAIL },
            { "start", NuvzOrizaStartStream(1), NUVI_MEDIA_ERR_SEND },
            { "free", NuvzOrizaFreeStream(1), NUVI_MEDIA_FAIL },
            { "state", static_cast<u32>(NuvzOrizaGetStreamState(1)), 0 },
            { "source device", NuvzOrizaGetStreamSourceDeviceType(1), 0 },
            { "update source", NuvzOrizaStreamUpdateSource(1, 2), NUVI_MEDIA_FAIL },
            { "set param", NuvzOrizaStreamSetParam(1, 0x2020000, "{}"), NUVI_MEDIA_ERR_SEND },
            // The parameter reads and crypto give the message system's own code.
            { "get param", NuvzOrizaStreamGetParam(1, 0x2020000, buffer, sizeof(buffer)), OS_MSG_ERR_NO_TASK },
            { "get parameters", NuvzOrizaStreamGetParameters(1, types, buffer, sizeof(buffer)), OS_MSG_ERR_NO_TASK },
            { "control", NuvzOrizaStreamControl(1, "{}"), NUVI_MEDIA_FAIL },
            { "crypto", NuvzOrizaSetCryptoInfo(1, &crypto), OS_MSG_ERR_NO_TASK },
            { "preview", NuvzOrizaStartStreamPreview(1, &preview, &pixel), NUVI_MEDIA_ERR_SEND },
            { "display", NuvzOrizaStartStreamsDisplay(1, &preview), NUVI_MEDIA_ERR_SEND },
            { "view change", NuvzOrizaNotifyViewChange(1, &view), NUVI_MEDIA_FAIL },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(c.expected, c.result) << c.what;
        }
        EXPECT_EQ(kUntouched, id);
        EXPECT_STREQ("untouched", buffer);
        // The requested size is handed back even though nothing was sent.
        EXPECT_EQ(640u, pixel.width);
        EXPECT_EQ(360u, pixel.height);
    });
}

// ---- parameter text ----

TEST_F(MediaClientStreamTest, SetParamQueuesTextUpToTheServersLimit)
{
    InChild([&] {
        ServerTask server;
        const std::string longest(NUVZ_STREAM_PARAM_TEXT_MAX - 1, 'a');  // with its NUL: 10240 bytes
        const struct {
            const char *what;
            u32 streamId;
            const char *text;
            u32 result;
        } cases[] = {
            { "json", 0x14010001, "{\"bitrate\": 2048}", 0 },
            { "empty text", 0x14010001, "", 0 },
            { "longest text", 0x14010001, longest.c_str(), 0 },
        };
        for (const auto &c : cases) {
            size_t before = server.Requests().size();
            EXPECT_EQ(c.result, NuvzOrizaStreamSetParam(c.streamId, 0x2020000, c.text)) << c.what;
            Request r = SentOne(server, before);
            EXPECT_EQ(0x700019u, r.msgId) << c.what;
            EXPECT_EQ(OS_MSG_KIND_ASYN, r.kind) << c.what;
            mctest::SetParamPayload p;
            ASSERT_TRUE(mctest::ParseSetParam(r.payload, p)) << c.what;
            EXPECT_EQ(c.streamId, p.streamId) << c.what;
            EXPECT_EQ(0x2020000u, p.mediaType) << c.what;
            EXPECT_EQ(strlen(c.text) + 1, p.length) << c.what;
            EXPECT_EQ(std::string(c.text), p.text) << c.what;
        }
    });
}

TEST_F(MediaClientStreamTest, SetParamRefusesWhatTheServerWouldDropUnseen)
{
    InChild([&] {
        ServerTask server;
        const std::string tooLong(NUVZ_STREAM_PARAM_TEXT_MAX, 'a');  // with its NUL: 10241 bytes
        const std::string huge(0xA00000, 'b');                       // beyond the 10 MiB payload bound
        const struct {
            const char *what;
            u32 streamId;
            const char *text;
        } cases[] = {
            { "no text", 0x14010001, nullptr },
            { "stream id -1", NUVZ_STREAM_ID_INVALID, "{}" },
            { "one byte over the limit", 0x14010001, tooLong.c_str() },
            { "huge", 0x14010001, huge.c_str() },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaStreamSetParam(c.streamId, 0x2020000, c.text)) << c.what;
        }
        ExpectMarkerNext(server, 0, kMarker, "refused texts");
    });
}

TEST_F(MediaClientStreamTest, ParamReadsCopyCheckedTextIntoTheCallersBuffer)
{
    InChild([&] {
        ServerTask server;
        const std::string json = "{\"queueId\": 4}";
        // As the server answers: the text NUL-padded to the requested length.
        const std::string padded = json + std::string(32 - json.size(), '\0');
        const char *kUntouchedText = "untouched";
        const struct {
            const char *what;
            std::string reply;
            u32 bufLen;
            u32 getParam;      // result of NuvzOrizaStreamGetParam
            u32 getParameters; // result of NuvzOrizaStreamGetParameters
            const char *text;  // the buffer afterwards
        } cases[] = {
            { "padded to the buffer", ParamReply(0, padded), 32, 0, 0, json.c_str() },
            { "terminated", ParamReply(0, json + '\0'), 32, 0, 0, json.c_str() },
            { "unterminated, room for the NUL", ParamReply(0, json), 32, 0, 0, json.c_str() },
            { "unterminated, no room", ParamReply(0, json), static_cast<u32>(json.size()), NUVI_MEDIA_FAIL,
              NUVI_MEDIA_ERR_RESPONSE, kUntouchedText },
            { "empty text", ParamReply(0, ""), 32, 0, 0, "" },
            { "server failure with text", ParamReply(16010004, json), 32, 16010004, 16010004, json.c_str() },
            { "longer than the buffer", ParamReply(0, padded + padded), 32, NUVI_MEDIA_FAIL, NUVI_MEDIA_ERR_RESPONSE,
              kUntouchedText },
            { "length beyond the reply", Words({ 0, 100 }) + json, 200, NUVI_MEDIA_FAIL, NUVI_MEDIA_ERR_RESPONSE,
              kUntouchedText },
            { "length huge", Words({ 0, 0xFFFFFFFF }) + json, 200, NUVI_MEDIA_FAIL, NUVI_MEDIA_ERR_RESPONSE,
              kUntouchedText },
            { "bytes after the text", ParamReply(0, json + '\0') + "x", 32, NUVI_MEDIA_FAIL, NUVI_MEDIA_ERR_RESPONSE,
              kUntouchedText },
            { "no length", Words({ 0 }), 32, NUVI_MEDIA_FAIL, NUVI_MEDIA_ERR_RESPONSE, kUntouchedText },
            { "no data", "", 32, NUVI_MEDIA_FAIL, NUVI_MEDIA_ERR_RESPONSE, kUntouchedText },
        };
        const NuvzOrizaStreamParamType types[2] = { { 0x14010001, 0x2020000 }, { 0x14010001, 0x3000000 } };
        for (const auto &c : cases) {
            server.SetAnswer(MEDIA_MSG_STREAM_GET_PARAM, Answer{ c.reply, 0 });
            server.SetAnswer(MEDIA_MSG_STREAM_GET_PARAMETERS, Answer{ c.reply, 0 });
            char buffer[256];
            memset(buffer, 'z', sizeof(buffer));
            strcpy(buffer, kUntouchedText);
            EXPECT_EQ(c.getParam, NuvzOrizaStreamGetParam(0x14010001, 0x1140000, buffer, c.bufLen)) << c.what;
            EXPECT_STREQ(c.text, buffer) << c.what;
            EXPECT_EQ('z', buffer[c.bufLen]) << c.what << ": written past the buffer";
            memset(buffer, 'z', sizeof(buffer));
            strcpy(buffer, kUntouchedText);
            EXPECT_EQ(c.getParameters, NuvzOrizaStreamGetParameters(2, types, buffer, c.bufLen)) << c.what;
            EXPECT_STREQ(c.text, buffer) << c.what;
            EXPECT_EQ('z', buffer[c.bufLen]) << c.what << ": written past the buffer";
        }
        std::vector<Request> requests = server.Requests();
        ASSERT_EQ(2 * (sizeof(cases) / sizeof(cases[0])), requests.size());
        EXPECT_EQ(0x70001bu, requests[0].msgId);
        EXPECT_EQ(Words({ 0x14010001, 0x1140000, 32 }), requests[0].payload);
        EXPECT_EQ(0x70001cu, requests[1].msgId);
        std::string parameters(808, '\0');
        memcpy(&parameters[0], Words({ 2 }).data(), 4);
        memcpy(&parameters[4], types, sizeof(types));
        memcpy(&parameters[804], Words({ 32 }).data(), 4);
        EXPECT_EQ(parameters, requests[1].payload);
    });
}

TEST_F(MediaClientStreamTest, ParamReadsRefuseBadArgumentsBeforeSending)
{
    InChild([&] {
        ServerTask server;
        server.SetAnswer(MEDIA_MSG_STREAM_GET_PARAMETERS, Answer{ ParamReply(0, std::string("{}\0", 3)), 0 });
        std::vector<NuvzOrizaStreamParamType> types(101, NuvzOrizaStreamParamType{ 1, 2 });
        char buffer[64];
        EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaStreamGetParam(NUVZ_STREAM_ID_INVALID, 1, buffer, sizeof(buffer)));
        EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaStreamGetParam(1, 1, nullptr, sizeof(buffer)));
        EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaStreamGetParameters(101, types.data(), buffer, sizeof(buffer)));
        EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaStreamGetParameters(1, nullptr, buffer, sizeof(buffer)));
        EXPECT_EQ(NUVI_MEDIA_ERR_RESPONSE, NuvzOrizaStreamGetParameters(1, types.data(), nullptr, sizeof(buffer)));
        ExpectMarkerNext(server, 0, kMarker, "bad arguments");
        // The largest count is sent.
        EXPECT_EQ(0u, NuvzOrizaStreamGetParameters(100, types.data(), buffer, sizeof(buffer)));
        EXPECT_STREQ("{}", buffer);
        std::vector<Request> requests = server.Requests();
        ASSERT_EQ(2u, requests.size());
        EXPECT_EQ(808u, requests[1].payload.size());
        EXPECT_EQ(Words({ 100 }), requests[1].payload.substr(0, 4));
        EXPECT_EQ(Bytes(types.data(), 800), requests[1].payload.substr(4, 800));
    });
}

// ---- commands and crypto ----

TEST_F(MediaClientStreamTest, ControlSendsTheCommandAndReturnsTheReplyWord)
{
    InChild([&] {
        ServerTask server;
        const char *command = "{\"cmd\": \"forceIframe\"}";
        const struct {
            const char *what;
            std::string reply;
            u32 result;
        } cases[] = {
            { "accepted", Words({ 0 }), 0 },
            { "refused", Words({ 0xFFFFFFFF }), NUVI_MEDIA_FAIL },
            { "code passed through", Words({ 16010043 }), 16010043 },
            { "long reply", Words({ 0, 0 }), NUVI_MEDIA_FAIL },
            { "no data", "", NUVI_MEDIA_FAIL },
        };
        for (const auto &c : cases) {
            server.SetAnswer(MEDIA_MSG_STREAM_CONTROL, Answer{ c.reply, 0 });
            size_t before = server.Requests().size();
            EXPECT_EQ(c.result, NuvzOrizaStreamControl(0x14010001, command)) << c.what;
            Request r = SentOne(server, before);
            EXPECT_EQ(0x700020u, r.msgId) << c.what;
            mctest::ControlPayload p;
            ASSERT_TRUE(mctest::ParseControl(r.payload, p)) << c.what;
            EXPECT_EQ(0x14010001u, p.streamId);
            EXPECT_EQ(command, p.text);
        }
        size_t before = server.Requests().size();
        EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaStreamControl(1, nullptr));
        ExpectMarkerNext(server, before, kMarker, "no command");
    });
}

TEST_F(MediaClientStreamTest, CryptoRecordTravelsWhole)
{
    InChild([&] {
        ServerTask server;
        NuvzOrizaServerCryptoParam crypto;
        for (size_t i = 0; i < sizeof(crypto); ++i) {
            reinterpret_cast<u8 *>(&crypto)[i] = static_cast<u8>(i * 7 + 1);
        }
        EXPECT_EQ(0u, NuvzOrizaSetCryptoInfo(0x34240001, &crypto));
        Request r = SentOne(server, 0);
        EXPECT_EQ(0x70004cu, r.msgId);
        EXPECT_EQ(OS_MSG_KIND_ASYN, r.kind);
        EXPECT_EQ(Words({ 0x34240001 }) + Bytes(&crypto, sizeof(crypto)), r.payload);
        EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaSetCryptoInfo(1, nullptr));
        EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaSetCryptoInfo(NUVZ_STREAM_ID_INVALID, &crypto));
        ExpectMarkerNext(server, 1, kMarker, "refused crypto");
    });
}

// ---- preview and display ----

TEST_F(MediaClientStreamTest, PreviewHandsBackTheRequestedSizeAndChecksTheReply)
{
    InChild([&] {
        ServerTask server;
        const NuvzOrizaStreamPreviewParam param = Preview(10, 1280, 720);
        const struct {
            const char *what;
            std::string reply;
            u32 result;
        } cases[] = {
            { "shown", Words({ 1280, 720, 0 }), 0 },
            // The pixel values of the reply are not used.
            { "other size", Words({ 1, 1, 0 }), 0 },
            { "refused", Words({ 1280, 720, 16010004 }), NUVI_MEDIA_ERR_RESPONSE },
            { "short reply", Words({ 1280, 720 }), NUVI_MEDIA_ERR_RESPONSE },
            { "no data", "", NUVI_MEDIA_ERR_RESPONSE },
        };
        for (const auto &c : cases) {
            server.SetAnswer(MEDIA_MSG_START_STREAM_PREVIEW, Answer{ c.reply, 0 });
            size_t before = server.Requests().size();
            NuvzOrizaPixel pixel = { 0, 0 };
            EXPECT_EQ(c.result, NuvzOrizaStartStreamPreview(0x14010001, &param, &pixel)) << c.what;
            EXPECT_EQ(1280u, pixel.width) << c.what;
            EXPECT_EQ(720u, pixel.height) << c.what;
            Request r = SentOne(server, before);
            EXPECT_EQ(0x700024u, r.msgId) << c.what;
            EXPECT_EQ(Words({ 0x14010001, 0 }) + Bytes(&param, sizeof(param)), r.payload) << c.what;
        }
        NuvzOrizaPixel pixel = { 0, 0 };
        EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaStartStreamPreview(1, nullptr, &pixel));
        EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaStartStreamPreview(1, &param, nullptr));
        ExpectMarkerNext(server, server.Requests().size(), kMarker, "no record");
    });
}

TEST_F(MediaClientStreamTest, DisplayRequestsCarryTheirRecords)
{
    InChild([&] {
        ServerTask server;
        server.SetAnswer(MEDIA_MSG_START_STREAMS_DISPLAY, Answer{ Words({ 0 }), 0 });
        const NuvzOrizaStreamPreviewParam shown[2] = { Preview(0, 640, 360), Preview(640, 640, 360) };
        EXPECT_EQ(0u, NuvzOrizaStartStreamsDisplay(2, shown));
        Request r = SentOne(server, 0);
        EXPECT_EQ(0x700026u, r.msgId);
        EXPECT_EQ(OS_MSG_KIND_SYN_REQ, r.kind);
        EXPECT_EQ(Words({ 2, 0 }) + Bytes(shown, sizeof(shown)), r.payload);
        server.SetAnswer(MEDIA_MSG_START_STREAMS_DISPLAY, Answer{ Words({ 0, 0 }), 0 });
        EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaStartStreamsDisplay(1, shown));

        const NuvzOrizaStreamStopDisplayParam stopped[3] = { { 0x14010001, 0, 7 }, { 0, 0, 8 }, { 3, 0, 0 } };
        NuvzOrizaStopStreamsDisplay(3, stopped);
        r = SentOne(server, 2);
        EXPECT_EQ(0x700027u, r.msgId);
        EXPECT_EQ(OS_MSG_KIND_ASYN, r.kind);
        EXPECT_EQ(Words({ 3, 0 }) + Bytes(stopped, sizeof(stopped)), r.payload);

        // Refused before a byte is read: no records, and counts whose payload
        // no message can carry (their length would also wrap 32 bits).
        EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaStartStreamsDisplay(0, shown));
        EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaStartStreamsDisplay(1, nullptr));
        EXPECT_EQ(NUVI_MEDIA_ERR_SEND, NuvzOrizaStartStreamsDisplay(0x5555556, shown));
        EXPECT_EQ(NUVI_MEDIA_ERR_SEND, NuvzOrizaStartStreamsDisplay(87378, shown));
        NuvzOrizaStopStreamsDisplay(0, stopped);
        NuvzOrizaStopStreamsDisplay(1, nullptr);
        NuvzOrizaStopStreamsDisplay(0x10000000, stopped);
        ExpectMarkerNext(server, 3, kMarker, "refused displays");
    });
}

TEST_F(MediaClientStreamTest, ViewChangeCarriesUpTo255Records)
{
    InChild([&] {
        ServerTask server;
        std::vector<NuvzOrizaLayoutViewType> views(255);
        for (u32 i = 0; i < views.size(); ++i) {
            views[i] = NuvzOrizaLayoutViewType{ i, 257 };
        }
        EXPECT_EQ(0u, NuvzOrizaNotifyViewChange(255, views.data()));
        Request r = SentOne(server, 0);
        EXPECT_EQ(0x700028u, r.msgId);
        EXPECT_EQ(OS_MSG_KIND_ASYN, r.kind);
        ASSERT_EQ(2044u, r.payload.size());
        EXPECT_EQ(Words({ 255 }) + Bytes(views.data(), 255 * sizeof(NuvzOrizaLayoutViewType)), r.payload);
        // A count of 0 reads no record.
        EXPECT_EQ(0u, NuvzOrizaNotifyViewChange(0, nullptr));
        r = SentOne(server, 1);
        EXPECT_EQ(Words({ 0 }), r.payload);
        EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaNotifyViewChange(1, nullptr));
        ExpectMarkerNext(server, 2, kMarker, "missing records");
    });
}

}  // namespace
