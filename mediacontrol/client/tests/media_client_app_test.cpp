// Application and surface requests of the media-control client against the
// recording server task over the real message system.
#include "media_client_app.h"

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "media_client_fixture.h"
#include "media_json.h"
#include "media_server_task.h"

namespace {

using mctest::Answer;
using mctest::CallCase;
using mctest::ExpectNothingSent;
using mctest::Marker;
using mctest::PayloadJson;
using mctest::ReplyCase;
using mctest::Request;
using mctest::ResultCase;
using mctest::RunCallCases;
using mctest::ServerTask;
using mctest::Text;
using mctest::Words;

std::string U64(u64 value)
{
    return std::string(reinterpret_cast<const char *>(&value), sizeof(value));
}

class MediaClientAppCalls : public mctest::ChildTest {};

const long long kFail = static_cast<long long>(NUVI_MEDIA_FAIL);

TEST_F(MediaClientAppCalls, RequestsCarryTheirPayloadsAndPassResultsThrough)
{
    InChild([&] {
        ServerTask server;
        const NuvzOrizaApplicationTask app = { "com.a", "Main", 3 };
        const NuvzOrizaApplicationTask unnamed = { nullptr, nullptr, 0 };
        u32 queueId = 0;
        const std::string embedded("a\0b", 3);
        const std::string longest(10239, 's');
        const std::vector<CallCase> cases = {
            { "surface view info", [] { return static_cast<long long>(NuvzOrizaSetSurfaceViewInfo("ab")); },
              MEDIA_MSG_SET_SURFACE_VIEW_INFO, false, Text("ab"), "", "", 0 },
            { "surface view info keeps every byte",
              [&] { return static_cast<long long>(NuvzOrizaSetSurfaceViewInfo(embedded)); },
              MEDIA_MSG_SET_SURFACE_VIEW_INFO, false, Text(embedded), "", "", 0 },
            { "clear surface view info", [] { NuvzOrizaClearSurfaceViewInfo("ab"); return 0LL; },
              MEDIA_MSG_SET_SURFACE_VIEW_INFO, false, Text("ab"), "", "", 0 },
            { "surface info", [] { return static_cast<long long>(NuvzOrizaSetSurfaceInfo("x")); },
              MEDIA_MSG_SET_SURFACE_VIEW_INFO, false, Text("x"), "", "", 0 },
            { "clear surface info", [] { NuvzOrizaClearSurfaceInfo("x"); return 0LL; },
              MEDIA_MSG_SET_SURFACE_VIEW_INFO, false, Text("x"), "", "", 0 },
            { "empty surface info", [] { return static_cast<long long>(NuvzOrizaSetSurfaceInfo("")); },
              MEDIA_MSG_SET_SURFACE_VIEW_INFO, false, Text(""), "", "", 0 },
            { "surface info of the server's longest text",
              [&] { return static_cast<long long>(NuvzOrizaSetSurfaceInfo(longest.c_str())); },
              MEDIA_MSG_SET_SURFACE_VIEW_INFO, false, Text(longest), "", "", 0 },
            { "activity status",
              [&] {
                  return static_cast<long long>(NuvzOrizaActivityStatus(NUVZ_ORIZA_LAYOUT_LR, { app, unnamed }, 2));
              },
              MEDIA_MSG_ACTIVITY_STATUS, true, "",
              "{\"mode\":768,\"display\":2,\"appTasks\":["
              "{\"applicationInf\":{\"packageName\":\"com.a\",\"className\":\"Main\"},\"taskId\":3},"
              "{\"applicationInf\":{\"packageName\":\"\",\"className\":\"\"},\"taskId\":0}]}",
              Text("{\"result\":7}"), 7 },
            { "activity status without tasks",
              [] { return static_cast<long long>(NuvzOrizaActivityStatus(NUVZ_ORIZA_LAYOUT_FULL, {}, 1)); },
              MEDIA_MSG_ACTIVITY_STATUS, true, "", "{\"mode\":256,\"display\":1}", Text("{\"result\":-9}"), -9 },
            { "buffer queue",
              [&] { return static_cast<long long>(NuvzOrizaGetBufferQueueFromDevice(5, -2, &queueId)); },
              MEDIA_MSG_GET_BUFFER_QUEUE_FROM_DEVICE, true, Words({ 5, 0xFFFFFFFE }), "", Words({ 0, 77 }), 0 },
            { "buffer queue refused by the server",
              [&] { return static_cast<long long>(NuvzOrizaGetBufferQueueFromDevice(6, 1, &queueId)); },
              MEDIA_MSG_GET_BUFFER_QUEUE_FROM_DEVICE, true, Words({ 6, 1 }), "", Words({ 0xFFFFFFFF, 0xFFFFFFFF }),
              -1 },
            { "freeze", [&] { return static_cast<long long>(NuvzOrizaFreezeShareApplication(&app, true)); },
              MEDIA_MSG_FREEZE_SHARE_APP, true, "",
              "{\"className\":\"Main\",\"packageName\":\"com.a\",\"isFreeze\":true}", Words({ 0 }), 0 },
            { "unfreeze without names",
              [&] { return static_cast<long long>(NuvzOrizaFreezeShareApplication(&unnamed, false)); },
              MEDIA_MSG_FREEZE_SHARE_APP, true, "", "{\"className\":\"\",\"packageName\":\"\",\"isFreeze\":false}",
              Words({ 16010043 }), 16010043 },
            { "android context",
              [] { return static_cast<long long>(NuvzOrizaSetAndroidContext(0x1122334455667788ull, 2)); },
              MEDIA_MSG_SET_ANDROID_CONTEXT, true, U64(0x1122334455667788ull) + U64(2), "", Words({ 0 }), 0 },
            { "android projection",
              [] { return static_cast<long long>(NuvzOrizaSetAndroidProjection(-5, 0xAABBCCDDEEFF0011ull)); },
              MEDIA_MSG_SET_ANDROID_PROJECTION, true, Words({ 0xFFFFFFFB, 0 }) + U64(0xAABBCCDDEEFF0011ull), "",
              Words({ 4 }), 4 },
            { "android projection without a handle",
              [] { return static_cast<long long>(NuvzOrizaSetAndroidProjection(0, 0)); },
              MEDIA_MSG_SET_ANDROID_PROJECTION, true, std::string(16, '\0'), "", Words({ 0 }), 0 },
        };
        RunCallCases(server, cases);
        // The refused queue reply still carries the server's queue id.
        EXPECT_EQ(0xFFFFFFFFu, queueId);
    });
}

TEST_F(MediaClientAppCalls, ApplicationTaskTravelsAfterTheStreamIdWithEightZeroBytes)
{
    InChild([&] {
        ServerTask server;
        const NuvzOrizaApplicationTask cases[] = { { "com.a", "Main", 3 }, { nullptr, nullptr, -4 } };
        for (const auto &task : cases) {
            server.SetAnswer(MEDIA_MSG_STREAM_SET_PARAMETERS, Answer{ Words({ 6 }), 0 });
            EXPECT_EQ(6, NuvzOrizaSetApplicationTask(0x0A0B0C0D, &task));
            std::vector<Request> requests = server.Requests();
            ASSERT_FALSE(requests.empty());
            const std::string payload = requests.back().payload;
            EXPECT_EQ(static_cast<u32>(MEDIA_MSG_STREAM_SET_PARAMETERS), requests.back().msgId);
            ASSERT_GT(payload.size(), 13u);
            EXPECT_EQ(Words({ 0x0A0B0C0D }), payload.substr(0, 4));
            EXPECT_EQ(std::string(8, '\0'), payload.substr(payload.size() - 8));
            // The text and its NUL fill the rest: length + 13 in all.
            const std::string text = payload.substr(4, payload.size() - 12);
            MediaJson sent;
            ASSERT_TRUE(PayloadJson(text, sent)) << text;
            EXPECT_EQ(payload.size(), strlen(text.c_str()) + 13);
            EXPECT_EQ("app", sent["paramType"].AsString());
            EXPECT_EQ(task.taskId, sent["paramInfo"]["taskId"].AsInt());
            EXPECT_EQ(task.className ? task.className : "", sent["paramInfo"]["className"].AsString());
            EXPECT_EQ(task.packageName ? task.packageName : "", sent["paramInfo"]["packageName"].AsString());
            EXPECT_EQ((std::vector<std::string>{ "paramInfo", "paramType" }), sent.GetMemberNames());
        }
    });
}

// Sent after a refused call: answered 0, it proves the call queued nothing.
const Marker kMarker = { MEDIA_MSG_SET_ANDROID_CONTEXT, U64(1) + U64(1), Words({ 0 }),
                         [] { return NuvzOrizaSetAndroidContext(1, 1) == 0; } };

TEST_F(MediaClientAppCalls, RefusedCallsSendNothing)
{
    InChild([&] {
        ServerTask server;
        u32 queueId = 0;
        // Long enough that the text length plus 12 passes 0x9FFFFF.
        const std::string longName(NUVZ_ORIZA_APP_TASK_MAX_LEN, 'n');
        const NuvzOrizaApplicationTask huge = { "com.a", longName.c_str(), 1 };
        // 10240 characters and the NUL: one byte more than the server takes.
        const std::string overLimit(10240, 's');
        const ResultCase cases[] = {
            { "context without a first handle", [] { return static_cast<long long>(NuvzOrizaSetAndroidContext(0, 1)); },
              NUVI_MEDIA_ERR_PARAM },
            { "context without a second handle",
              [] { return static_cast<long long>(NuvzOrizaSetAndroidContext(1, 0)); }, NUVI_MEDIA_ERR_PARAM },
            { "buffer queue to device", [] { return static_cast<long long>(NuvzOrizaSetBufferQueueToDevice(1, 2, 3)); },
              -1 },
            { "buffer queue without an output",
              [] { return static_cast<long long>(NuvzOrizaGetBufferQueueFromDevice(1, 2, nullptr)); }, -1 },
            { "application task without a task",
              [] { return static_cast<long long>(NuvzOrizaSetApplicationTask(1, nullptr)); }, -1 },
            { "application task text too long",
              [&] { return static_cast<long long>(NuvzOrizaSetApplicationTask(1, &huge)); }, -1 },
            { "freeze without a task",
              [] { return static_cast<long long>(NuvzOrizaFreezeShareApplication(nullptr, true)); }, -1 },
            { "surface info without text", [] { return static_cast<long long>(NuvzOrizaSetSurfaceInfo(nullptr)); },
              -1 },
            { "surface info over the server's limit",
              [&] { return static_cast<long long>(NuvzOrizaSetSurfaceInfo(overLimit.c_str())); }, -1 },
            { "clear surface info without text", [] { NuvzOrizaClearSurfaceInfo(nullptr); return 0LL; }, 0 },
        };
        for (const auto &c : cases) {
            ExpectNothingSent(server, kMarker, c.what, [&] { EXPECT_EQ(c.result, c.call()) << c.what; });
        }
        EXPECT_EQ(0u, queueId);
    });
}

TEST_F(MediaClientAppCalls, BadRepliesAreRefusedAndLeaveTheQueueIdAlone)
{
    InChild([&] {
        ServerTask server;
        const NuvzOrizaApplicationTask app = { "com.a", "Main", 3 };
        u32 queueId = 12345;
        auto activity = [] { return static_cast<long long>(NuvzOrizaActivityStatus(NUVZ_ORIZA_LAYOUT_FULL, {}, 0)); };
        auto queue = [&] { return static_cast<long long>(NuvzOrizaGetBufferQueueFromDevice(1, 1, &queueId)); };
        auto task = [&] { return static_cast<long long>(NuvzOrizaSetApplicationTask(1, &app)); };
        auto freeze = [&] { return static_cast<long long>(NuvzOrizaFreezeShareApplication(&app, true)); };
        auto context = [] { return static_cast<long long>(NuvzOrizaSetAndroidContext(1, 2)); };
        auto projection = [] { return static_cast<long long>(NuvzOrizaSetAndroidProjection(1, 2)); };
        const ReplyCase cases[] = {
            { "activity without data", activity, MEDIA_MSG_ACTIVITY_STATUS, "", -1 },
            { "activity without its NUL", activity, MEDIA_MSG_ACTIVITY_STATUS, "{\"result\":0}", -1 },
            { "activity that does not parse", activity, MEDIA_MSG_ACTIVITY_STATUS, Text("{\"res"), -1 },
            { "activity without a result", activity, MEDIA_MSG_ACTIVITY_STATUS, Text("{\"other\":0}"), -1 },
            { "queue without data", queue, MEDIA_MSG_GET_BUFFER_QUEUE_FROM_DEVICE, "", -1 },
            { "queue of four bytes", queue, MEDIA_MSG_GET_BUFFER_QUEUE_FROM_DEVICE, Words({ 0 }), -1 },
            { "queue of twelve bytes", queue, MEDIA_MSG_GET_BUFFER_QUEUE_FROM_DEVICE, Words({ 0, 1, 2 }), -1 },
            { "task without data", task, MEDIA_MSG_STREAM_SET_PARAMETERS, "", -1 },
            { "task of eight bytes", task, MEDIA_MSG_STREAM_SET_PARAMETERS, Words({ 0, 0 }), -1 },
            { "freeze without data", freeze, MEDIA_MSG_FREEZE_SHARE_APP, "", -1 },
            { "freeze of two bytes", freeze, MEDIA_MSG_FREEZE_SHARE_APP, std::string(2, '\0'), -1 },
            { "context without data", context, MEDIA_MSG_SET_ANDROID_CONTEXT, "", kFail },
            { "context of three bytes", context, MEDIA_MSG_SET_ANDROID_CONTEXT, std::string(3, '\0'), kFail },
            { "projection of five bytes", projection, MEDIA_MSG_SET_ANDROID_PROJECTION, std::string(5, '\0'), kFail },
        };
        for (const auto &c : cases) {
            server.SetAnswer(c.msgId, Answer{ c.reply, 0 });
            EXPECT_EQ(c.result, c.call()) << c.what;
            EXPECT_EQ(12345u, queueId) << c.what;
        }
        EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), server.Requests().size());
    });
}

TEST_F(MediaClientAppCalls, UnreachableServerGivesMinusOne)
{
    InChild([&] {
        // No server task: every send fails at once.
        const NuvzOrizaApplicationTask app = { "com.a", "Main", 3 };
        u32 queueId = 5;
        const ResultCase cases[] = {
            { "surface view info", [] { return static_cast<long long>(NuvzOrizaSetSurfaceViewInfo("a")); }, -1 },
            { "surface info", [] { return static_cast<long long>(NuvzOrizaSetSurfaceInfo("a")); }, -1 },
            { "activity",
              [] { return static_cast<long long>(NuvzOrizaActivityStatus(NUVZ_ORIZA_LAYOUT_FULL, {}, 0)); }, -1 },
            { "queue", [&] { return static_cast<long long>(NuvzOrizaGetBufferQueueFromDevice(1, 1, &queueId)); },
              -1 },
            { "task", [&] { return static_cast<long long>(NuvzOrizaSetApplicationTask(1, &app)); }, -1 },
            { "freeze", [&] { return static_cast<long long>(NuvzOrizaFreezeShareApplication(&app, false)); }, -1 },
            { "context", [] { return static_cast<long long>(NuvzOrizaSetAndroidContext(1, 2)); }, kFail },
            { "projection", [] { return static_cast<long long>(NuvzOrizaSetAndroidProjection(1, 2)); }, kFail },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(c.result, c.call()) << c.what;
        }
        EXPECT_EQ(5u, queueId);
    });
}

}  // namespace
