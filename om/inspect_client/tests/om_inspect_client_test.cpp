// Tests of the inspection client API: the requests it builds and how it
// reads the server's answers, against a fake server task in the same
// process; every case runs in a forked child.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_inspect_server.h"
#include "om_inspect_client.h"

using inspect_test::Answer;
using inspect_test::FakeServer;
using inspect_test::InChild;
using inspect_test::Seen;

namespace {

tagNuviOmInspectionRequestMsg Request(const char *text)
{
    tagNuviOmInspectionRequestMsg req{};
    req.data = text;
    req.len = text != nullptr ? static_cast<u32>(std::strlen(text) + 1) : 0;
    return req;
}

std::string Bytes(const char *s, size_t n)
{
    return std::string(s, n);
}

} // namespace

TEST(InspectClient, SingleRequestsSendTheTextOrAnEmptyObject)
{
    InChild([](FakeServer &server) {
        tagNuviOmInspectionResult answer{};
        std::strcpy(answer.name, "itemA");
        std::strcpy(answer.state, "success");
        server.SetAnswerValue(answer);

        tagNuviOmInspectionRequestMsg noText = Request(nullptr);
        tagNuviOmInspectionResult result{};
        EXPECT_EQ(0u, NuviOmInspectSyncRequest(&noText, &result));
        EXPECT_STREQ("{}", noText.data);
        EXPECT_EQ(3u, noText.len);
        EXPECT_STREQ("success", result.state);

        tagNuviOmInspectionRequestMsg text = Request("{\"name\":\"itemA\"}");
        EXPECT_EQ(0u, NuviOmInspectSyncRequest(&text, &result));

        tagNuviOmInspectionRequestMsg async = Request(nullptr);
        EXPECT_EQ(0u, NuviOmInspectASyncRequest(&async));
        EXPECT_EQ(3u, async.len);
        ASSERT_TRUE(server.WaitCount(INSPECT_MSG_ASYNC_SINGLE, 1));

        std::vector<Seen> sync = server.WithId(INSPECT_MSG_SYNC_SINGLE);
        ASSERT_EQ(2u, sync.size());
        EXPECT_EQ(Bytes("{}", 3), sync[0].data);
        EXPECT_EQ(std::string("{\"name\":\"itemA\"}") + '\0', sync[1].data);
        Seen a = server.WithId(INSPECT_MSG_ASYNC_SINGLE)[0];
        EXPECT_EQ(Bytes("{}", 3), a.data);
        EXPECT_EQ(OS_MSG_KIND_ASYN, a.kind);

        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, NuviOmInspectSyncRequest(nullptr, &result));
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, NuviOmInspectSyncRequest(&text, nullptr));
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, NuviOmInspectASyncRequest(nullptr));
    });
}

TEST(InspectClient, SingleRequestAnswerErrors)
{
    InChild([](FakeServer &server) {
        tagNuviOmInspectionRequestMsg req = Request("{}");
        tagNuviOmInspectionResult result{};
        server.SetAnswer(Answer::Empty);
        EXPECT_EQ(NUVI_OM_INSPECT_NO_DATA, NuviOmInspectSyncRequest(&req, &result));
        server.SetAnswer(Answer::Data, std::string(193, 'x'));
        EXPECT_EQ(NUVI_OM_INSPECT_COPY_ERR, NuviOmInspectSyncRequest(&req, &result));
    });
}

TEST(InspectClient, SendResultCarriesTheWholeRecord)
{
    InChild([](FakeServer &server) {
        tagNuviOmInspectionResult r{};
        std::strcpy(r.name, "itemA");
        std::strcpy(r.state, "success");
        std::strcpy(r.text, "all good");
        EXPECT_EQ(0u, NuviOmInspectSendResult(&r));
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, NuviOmInspectSendResult(nullptr));
        ASSERT_TRUE(server.WaitCount(INSPECT_MSG_ASYNC_RESULT, 1));
        Seen s = server.WithId(INSPECT_MSG_ASYNC_RESULT)[0];
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&r), sizeof(r)), s.data);
    });
}

TEST(InspectClient, GroupPayloadHoldsEachTextThenOneMoreNul)
{
    InChild([](FakeServer &server) {
        tagNuviOmInspectionGroupResult answer{};
        answer.taskId = 0;
        answer.count = 3;
        server.SetAnswerValue(answer);
        tagNuviOmInspectionRequestMsg reqs[] = { Request("{\"name\":\"a\"}"), Request(nullptr), Request("") };
        tagNuviOmInspectionGroupResult result{};
        EXPECT_EQ(0u, NuviOmInspectSyncGroupRequest(reqs, 3, &result));
        EXPECT_EQ(3u, result.count);
        std::vector<Seen> sent = server.WithId(INSPECT_MSG_SYNC_GROUP);
        ASSERT_EQ(1u, sent.size());
        const char expected[] = "{\"name\":\"a\"}\0{}\0{}\0";
        EXPECT_EQ(Bytes(expected, sizeof(expected)), sent[0].data);
    });
}

TEST(InspectClient, GroupRequestsCheckTheCountBeforeSending)
{
    InChild([](FakeServer &server) {
        server.SetAnswerValue(tagNuviOmInspectionGroupResult{});
        std::vector<tagNuviOmInspectionRequestMsg> reqs(33, Request("{}"));
        tagNuviOmInspectionGroupResult result{};
        u32 taskId = 99;
        struct Case {
            u32 count;
            u32 status;
        } cases[] = { { 0, NUVI_OM_INSPECT_PARAM_ERR }, { 33, NUVI_OM_INSPECT_TOO_MANY }, { 32, 0 } };
        for (const Case &c : cases) {
            EXPECT_EQ(c.status, NuviOmInspectSyncGroupRequest(reqs.data(), c.count, &result)) << c.count;
        }
        EXPECT_EQ(NUVI_OM_INSPECT_TOO_MANY, NuviOmInspectASyncGroupRequest(reqs.data(), 33, &taskId));
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, NuviOmInspectASyncGroupRequest(reqs.data(), 0, &taskId));
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, NuviOmInspectSyncGroupRequest(nullptr, 1, &result));
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, NuviOmInspectSyncGroupRequest(reqs.data(), 1, nullptr));
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, NuviOmInspectASyncGroupRequest(reqs.data(), 1, nullptr));
        // Only the 32-request group was sent, as 32 "{}" and the final NUL.
        std::vector<Seen> sent = server.WithId(INSPECT_MSG_SYNC_GROUP);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(32u * 3u + 1u, sent[0].data.size());
        EXPECT_TRUE(server.WithId(INSPECT_MSG_ASYNC_GROUP).empty());
        EXPECT_EQ(99u, taskId);
    });
}

TEST(InspectClient, AsyncGroupAnswerIsATaskIdOrAStatus)
{
    InChild([](FakeServer &server) {
        tagNuviOmInspectionRequestMsg reqs[] = { Request("{\"name\":\"a\"}") };
        struct Case {
            const char *what;
            Answer mode;
            u32 value;
            u32 status;
            u32 taskId;
        } cases[] = {
            { "task id", Answer::Data, 17, 0, 17 },
            { "large task id", Answer::Data, 123456, 0, 123456 },
            { "already running", Answer::Data, INSPECT_GROUP_RUNNING, INSPECT_GROUP_RUNNING, 0 },
            { "task not created", Answer::Data, INSPECT_GROUP_TASK_FAIL, INSPECT_GROUP_TASK_FAIL, 0 },
            { "empty answer", Answer::Empty, 0, NUVI_OM_INSPECT_NO_DATA, 55 },
        };
        for (const Case &c : cases) {
            if (c.mode == Answer::Data) {
                server.SetAnswerValue(c.value);
            } else {
                server.SetAnswer(c.mode);
            }
            u32 taskId = 55;
            EXPECT_EQ(c.status, NuviOmInspectASyncGroupRequest(reqs, 1, &taskId)) << c.what;
            EXPECT_EQ(c.taskId, taskId) << c.what;
        }
        // A two-byte answer holds no task id.
        server.SetAnswer(Answer::Data, std::string("\x11\x00", 2));
        u32 taskId = 55;
        EXPECT_EQ(NUVI_OM_INSPECT_NO_DATA, NuviOmInspectASyncGroupRequest(reqs, 1, &taskId));
        EXPECT_EQ(0u, taskId);
        for (const Seen &s : server.WithId(INSPECT_MSG_ASYNC_GROUP)) {
            EXPECT_EQ(OS_MSG_KIND_SYN_REQ, s.kind);
            EXPECT_EQ(std::string("{\"name\":\"a\"}") + '\0' + '\0', s.data);
        }
    });
}

TEST(InspectClient, StopSendsTheTaskIdAsParameter)
{
    InChild([](FakeServer &server) {
        EXPECT_EQ(INSPECT_STOP_NONE, NuviOmInspectStop(0));
        EXPECT_TRUE(server.Messages().empty());

        server.SetAnswerValue(u32{ INSPECT_STOP_DONE });
        EXPECT_EQ(INSPECT_STOP_DONE, NuviOmInspectStop(42));
        server.SetAnswerValue(u32{ INSPECT_STOP_NONE });
        EXPECT_EQ(INSPECT_STOP_NONE, NuviOmInspectStop(43));
        server.SetAnswer(Answer::Empty);
        EXPECT_EQ(NUVI_OM_INSPECT_NO_DATA, NuviOmInspectStop(44));
        std::vector<Seen> sent = server.WithId(INSPECT_MSG_STOP_GROUP);
        ASSERT_EQ(3u, sent.size());
        EXPECT_EQ(42u, sent[0].option);
        EXPECT_TRUE(sent[0].data.empty());
    });
}

TEST(InspectClient, ServerStateQuery)
{
    InChild([](FakeServer &server) {
        EXPECT_EQ(INSPECT_STATE_NO_NAME, NuviOmInspectGetServerState(nullptr, 4));
        const char name[] = "itemA";
        server.SetAnswerValue(u32{ INSPECT_STATE_IDLE });
        EXPECT_EQ(INSPECT_STATE_IDLE, NuviOmInspectGetServerState(name, sizeof(name)));
        server.SetAnswerValue(u32{ INSPECT_STATE_BUSY });
        EXPECT_EQ(INSPECT_STATE_BUSY, NuviOmInspectGetServerState(name, sizeof(name)));
        server.SetAnswer(Answer::Empty);
        EXPECT_EQ(INSPECT_STATE_NO_NAME, NuviOmInspectGetServerState(name, sizeof(name)));
        std::vector<Seen> sent = server.WithId(INSPECT_MSG_GET_STATE);
        ASSERT_EQ(3u, sent.size());
        EXPECT_EQ(Bytes(name, sizeof(name)), sent[0].data);
    });
}

TEST(InspectClient, VersionIsCopiedWithinTheBuffer)
{
    char buf[16];
    EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, NuviOmInspectGetVersion(nullptr, 8));
    EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, NuviOmInspectGetVersion(buf, 0));
    EXPECT_NE(0u, NuviOmInspectGetVersion(buf, 7));
    EXPECT_STREQ("", buf);
    EXPECT_EQ(0u, NuviOmInspectGetVersion(buf, 8));
    EXPECT_STREQ("4.1.0.1", buf);
}

TEST(InspectClient, EventReportBuildsTheRecord)
{
    InChild([](FakeServer &server) {
        char strings[2][INSPECT_EVENT_STRING_LEN] = {};
        std::strcpy(strings[0], "first");
        std::strcpy(strings[1], "second");
        u8 ints[INSPECT_EVENT_INT_LEN] = {};
        ints[0] = 0xab;
        ints[INSPECT_EVENT_INT_LEN - 1] = 0xcd;
        NuviOmInspectEventInfo info{ 7, 0x99, 2, strings, 1, ints };
        EXPECT_EQ(0u, NuviOmInspectEventReport(&info));
        ASSERT_TRUE(server.WaitCount(INSPECT_MSG_EVENT_REPORT, 1));
        const std::string d = server.WithId(INSPECT_MSG_EVENT_REPORT)[0].data;
        ASSERT_EQ(40u + 2u * 260u + 136u, d.size());
        auto word = [&](size_t at) {
            u32 v;
            std::memcpy(&v, d.data() + at, sizeof(v));
            return v;
        };
        EXPECT_EQ(7u, word(0));
        EXPECT_EQ(0x99u, word(4));
        EXPECT_EQ(2u, word(8));
        EXPECT_EQ(std::string(strings[0], 260) + std::string(strings[1], 260), d.substr(12, 520));
        EXPECT_EQ(1u, word(532));
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(ints), 136), d.substr(536, 136));
        EXPECT_EQ(std::string(24, '\0'), d.substr(672));
    });
}

TEST(InspectClient, EventReportRefusesBadRecordsWithoutSending)
{
    InChild([](FakeServer &server) {
        char strings[1][INSPECT_EVENT_STRING_LEN] = {};
        u8 ints[INSPECT_EVENT_INT_LEN] = {};
        struct Case {
            const char *what;
            NuviOmInspectEventInfo info;
            u32 status;
        } cases[] = {
            { "no entries", { 0, 1, 0, strings, 0, ints }, NUVI_OM_INSPECT_NOTHING },
            { "strings missing", { 0, 1, 1, nullptr, 1, ints }, NUVI_OM_INSPECT_PARAM_ERR },
            { "integers missing", { 0, 1, 1, strings, 1, nullptr }, NUVI_OM_INSPECT_PARAM_ERR },
            { "size beyond a message", { 0, 1, 0xffffffffu, strings, 0xffffffffu, ints }, NUVI_OM_INSPECT_PARAM_ERR },
        };
        for (const Case &c : cases) {
            EXPECT_EQ(c.status, NuviOmInspectEventReport(&c.info)) << c.what;
        }
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, NuviOmInspectEventReport(nullptr));
        // A good report afterwards is the only one the server sees.
        NuviOmInspectEventInfo good{ 0, 2, 1, strings, 0, nullptr };
        EXPECT_EQ(0u, NuviOmInspectEventReport(&good));
        ASSERT_TRUE(server.WaitCount(INSPECT_MSG_EVENT_REPORT, 1));
        std::vector<Seen> sent = server.WithId(INSPECT_MSG_EVENT_REPORT);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(40u + 260u, sent[0].data.size());
    });
}

TEST(InspectClient, ForwardersReachTheEngineClient)
{
    InChild([](FakeServer &server) {
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, NuviOmInspectClientInit(nullptr));
        ASSERT_EQ(0u, NuviOmInspectClientInit("svc"));
        NuviOmInspectItem item{};
        std::strcpy(item.name, "itemA");
        item.timeout = 1000;
        EXPECT_EQ(0u, NuviOmInspectRegHandler(&item, 1));
        const char *names[] = { "itemA" };
        EXPECT_EQ(0u, NuviOmInspectUnRegHandler(names, 1));
        ASSERT_TRUE(server.WaitCount(INSPECT_MSG_UNREG_ITEM, 1));
        EXPECT_EQ(1000u, server.WithId(INSPECT_MSG_REG_ITEM).at(0).option);
        EXPECT_EQ(0u, NuviOmInspectClientUnInit());
        EXPECT_EQ(0u, NuviOmInspectGetGroupItemNum());
        EXPECT_EQ(0u, NuviOmInspectGetGroupList());
        EXPECT_EQ(0u, NuviOmInspectFreeGroupList());
    });
}
