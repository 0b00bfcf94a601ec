// Tests of the inspection engine client against a fake server task in the
// same process; every case runs in a forked child.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "fake_inspect_server.h"
#include "om_inspect_engine_client.h"

using inspect_test::Answer;
using inspect_test::FakeServer;
using inspect_test::InChild;
using nuvi::testing::WaitFor;

namespace {

struct HandlerCall {
    std::string item;
    std::string arg;
    u32 argLen;
};

std::mutex g_callsLock;
std::vector<HandlerCall> g_calls;

std::vector<HandlerCall> Calls()
{
    std::lock_guard<std::mutex> lock(g_callsLock);
    return g_calls;
}

u32 Record(const char *tag, const char *arg, u32 argLen, tagNuviOmInspectionResult *result)
{
    {
        std::lock_guard<std::mutex> lock(g_callsLock);
        g_calls.push_back({ tag, std::string(arg, argLen), argLen });
    }
    std::strcpy(result->state, INSPECT_STATE_TEXT_SUCCESS);
    std::snprintf(result->text, sizeof(result->text), "%s:%s", tag, arg);
    return 0;
}

u32 HandlerA(const char *arg, u32 argLen, tagNuviOmInspectionResult *result)
{
    return Record("A", arg, argLen, result);
}

u32 HandlerB(const char *arg, u32 argLen, tagNuviOmInspectionResult *result)
{
    return Record("B", arg, argLen, result);
}

NuviOmInspectItem Item(const char *name, NuviOmInspectHandler handler, u32 timeout)
{
    NuviOmInspectItem item;
    std::memset(&item, 0, sizeof(item));
    std::strncpy(item.name, name, sizeof(item.name));
    item.handler = handler;
    item.timeout = timeout;
    return item;
}

std::string NameWithNul(const char *name)
{
    return std::string(name) + '\0';
}

// The run-item request the server builds: name[32], u32 n, n bytes, one zero.
std::string RunRequest(const char *name, const std::string &arg)
{
    std::string payload(INSPECT_RUN_REQ_FIXED_LEN + arg.size() + 1, '\0');
    std::strncpy(&payload[0], name, INSPECT_NAME_LEN);
    u32 n = static_cast<u32>(arg.size() + 1);
    std::memcpy(&payload[INSPECT_RUN_REQ_LEN_OFFSET], &n, sizeof(n));
    std::memcpy(&payload[INSPECT_RUN_REQ_TEXT_OFFSET], arg.data(), arg.size());
    return payload;
}

// Sends message 4 to the client task as the server does; fills *result with
// the answer and returns its length, or -1 when no answer came.
int RunAtClient(const std::string &payload, tagNuviOmInspectionResult *result, u32 timeoutMs = 10000)
{
    TagMsgBlock req;
    std::memset(&req, 0, sizeof(req));
    req.msgId = INSPECT_MSG_RUN_ITEM;
    std::strcpy(req.recvProcName, INSPECT_SERVER_PROC_NAME);
    std::strcpy(req.recvTaskName, INSPECT_CLIENT_TASK_NAME);
    req.data = const_cast<char *>(payload.data());
    req.dataLen = static_cast<u32>(payload.size());
    TagMsgBlock *resp = nullptr;
    if (OsMsgSynSend(&req, &resp, timeoutMs) != 0 || resp == nullptr) {
        return -1;
    }
    int len = static_cast<int>(resp->dataLen);
    std::memset(result, 0x5a, sizeof(*result));
    if (resp->data != nullptr && resp->dataLen <= sizeof(*result)) {
        std::memcpy(result, resp->data, resp->dataLen);
    }
    OsMsgSynRespFree(resp);
    return len;
}

bool IsZero(const tagNuviOmInspectionResult &r)
{
    static const tagNuviOmInspectionResult zero{};
    return std::memcmp(&r, &zero, sizeof(r)) == 0;
}

} // namespace

TEST(InspectEngineClient, InitChecksItsArgumentAndRegistersTheTaskOnce)
{
    InChild([](FakeServer &) {
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, InspectClientInit(nullptr));
        EXPECT_EQ(0u, InspectClientInit("svc"));
        EXPECT_EQ(0u, InspectClientInit("svc"));
        // Nothing registers the boot task, so its loop is refused.
        EXPECT_EQ(NUVI_OM_INSPECT_MSG_ERR, InspectClientTaskMain());
        EXPECT_EQ(0u, InspectClientUnInit());
        EXPECT_EQ(NUVI_OM_INSPECT_MSG_ERR, InspectClientUnInit());
        // The flag stays set: no second registration.
        EXPECT_EQ(0u, InspectClientInit("svc"));
        tagNuviOmInspectionResult r;
        EXPECT_EQ(-1, RunAtClient(RunRequest("x", "{}"), &r, 500));
    });
}

TEST(InspectEngineClient, RegistrationTellsTheServerWithClientFields)
{
    InChild([](FakeServer &server) {
        ASSERT_EQ(0u, InspectClientInit("svc"));
        NuviOmInspectItem items[] = { Item("itemA", HandlerA, 5000), Item("itemB", HandlerB, 0) };
        EXPECT_EQ(0u, InspectRegHandler(items, 2));
        ASSERT_TRUE(server.WaitCount(INSPECT_MSG_REG_ITEM, 2));
        std::vector<inspect_test::Seen> regs = server.WithId(INSPECT_MSG_REG_ITEM);
        EXPECT_EQ(NameWithNul("itemA"), regs[0].data);
        EXPECT_EQ(5000u, regs[0].option);
        EXPECT_EQ(NameWithNul("itemB"), regs[1].data);
        EXPECT_EQ(0u, regs[1].option);
        for (const auto &s : regs) {
            EXPECT_EQ(INSPECT_MSG_SERVICE_WORD, s.flag);
            EXPECT_EQ(INSPECT_CLIENT_TASK_NAME, s.clientName);
            EXPECT_EQ(OS_MSG_KIND_ASYN, s.kind);
        }

        const char *names[] = { "itemB", "unknown", nullptr };
        EXPECT_EQ(0u, InspectUnRegHandler(names, 3));
        ASSERT_TRUE(server.WaitCount(INSPECT_MSG_UNREG_ITEM, 1));
        // Unregistering again sends nothing: the item is gone locally.
        EXPECT_EQ(0u, InspectUnRegHandler(names, 1));
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, InspectUnRegHandler(nullptr, 1));
        // A later message proves the earlier ones are all in.
        NuviOmInspectItem marker = Item("marker", HandlerA, 0);
        EXPECT_EQ(0u, InspectRegHandler(&marker, 1));
        ASSERT_TRUE(server.WaitCount(INSPECT_MSG_REG_ITEM, 3));
        std::vector<inspect_test::Seen> unregs = server.WithId(INSPECT_MSG_UNREG_ITEM);
        ASSERT_EQ(1u, unregs.size());
        EXPECT_EQ(NameWithNul("itemB"), unregs[0].data);
    });
}

TEST(InspectEngineClient, RegistrationRefusesBadInputAndKeepsEarlierItems)
{
    InChild([](FakeServer &server) {
        ASSERT_EQ(0u, InspectClientInit("svc"));
        NuviOmInspectItem good = Item("good", HandlerA, 0);
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, InspectRegHandler(nullptr, 1));
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, InspectRegHandler(&good, 0));

        NuviOmInspectItem items[2] = { good, Item("", HandlerB, 0) };
        std::memset(items[1].name, 'n', sizeof(items[1].name)); // no NUL within 32 bytes
        EXPECT_EQ(NUVI_OM_INSPECT_COPY_ERR, InspectRegHandler(items, 2));
        ASSERT_TRUE(server.WaitCount(INSPECT_MSG_REG_ITEM, 1));

        tagNuviOmInspectionResult r;
        ASSERT_EQ(192, RunAtClient(RunRequest("good", "{}"), &r));
        EXPECT_STREQ("good", r.name);
        EXPECT_STREQ("success", r.state);
    });
}

TEST(InspectEngineClient, RegistrationFailsWhenTheServerIsMissing)
{
    nuvi::testing::ExpectChildPasses([] {
        alarm(120);
        ASSERT_EQ(0u, OsMsgInit("svcproc"));
        ASSERT_EQ(0u, InspectClientInit("svc"));
        NuviOmInspectItem items[] = { Item("a", HandlerA, 0), Item("b", HandlerB, 0) };
        EXPECT_EQ(NUVI_OM_INSPECT_MSG_ERR, InspectRegHandler(items, 2));
        // The items are still run locally.
        TagMsgBlock header;
        std::memset(&header, 0, sizeof(header));
        header.msgId = INSPECT_MSG_GET_ITEM_NUM;
        u32 value = 0;
        InspectAnswerBuf answer = { &value, 0, sizeof(value) };
        EXPECT_EQ(NUVI_OM_INSPECT_MSG_ERR, SendSyncMsgToInspectServer(&header, &answer));
        std::memset(&header, 0, sizeof(header));
        EXPECT_EQ(NUVI_OM_INSPECT_MSG_ERR, SendASyncMsgToInspectServer(&header));
    });
}

TEST(InspectEngineClient, RunItemCallsTheFirstMatchingHandler)
{
    InChild([](FakeServer &) {
        ASSERT_EQ(0u, InspectClientInit("svc"));
        // The same name twice: the first registration runs.
        NuviOmInspectItem items[] = { Item("dup", HandlerA, 0), Item("dup", HandlerB, 0), Item("other", HandlerB, 0) };
        ASSERT_EQ(0u, InspectRegHandler(items, 3));

        const std::string arg = "{\"name\":\"dup\",\"cmd\":\"go\"}";
        tagNuviOmInspectionResult r;
        ASSERT_EQ(192, RunAtClient(RunRequest("dup", arg), &r));
        EXPECT_STREQ("dup", r.name);
        EXPECT_STREQ("success", r.state);
        EXPECT_EQ("A:" + arg, std::string(r.text));
        std::vector<HandlerCall> calls = Calls();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(arg.size() + 1, calls[0].argLen);
        EXPECT_EQ(arg + '\0', calls[0].arg);

        // Once the first is unregistered, the second one answers.
        const char *names[] = { "dup" };
        ASSERT_EQ(0u, InspectUnRegHandler(names, 1));
        ASSERT_EQ(192, RunAtClient(RunRequest("dup", "{}"), &r));
        EXPECT_EQ("B:{}", std::string(r.text));

        // An unknown item is answered with zeros.
        ASSERT_EQ(192, RunAtClient(RunRequest("nobody", "{}"), &r));
        EXPECT_TRUE(IsZero(r));
    });
}

TEST(InspectEngineClient, ItemsRegisteredAfterAnUnregistrationReuseTheTable)
{
    InChild([](FakeServer &) {
        ASSERT_EQ(0u, InspectClientInit("svc"));
        NuviOmInspectItem a = Item("a", HandlerA, 0);
        ASSERT_EQ(0u, InspectRegHandler(&a, 1));
        const char *names[] = { "a" };
        ASSERT_EQ(0u, InspectUnRegHandler(names, 1));
        NuviOmInspectItem items[] = { Item("b", HandlerB, 0), Item("c", HandlerA, 0) };
        ASSERT_EQ(0u, InspectRegHandler(items, 2));
        tagNuviOmInspectionResult r;
        for (const char *name : { "b", "c" }) {
            ASSERT_EQ(192, RunAtClient(RunRequest(name, "{}"), &r)) << name;
            EXPECT_STREQ(name, r.name);
        }
        ASSERT_EQ(192, RunAtClient(RunRequest("a", "{}"), &r));
        EXPECT_TRUE(IsZero(r));
    });
}

TEST(InspectEngineClient, MalformedRunRequestsAreAnsweredWithZerosWithoutCallingTheHandler)
{
    InChild([](FakeServer &) {
        ASSERT_EQ(0u, InspectClientInit("svc"));
        NuviOmInspectItem item = Item("item", HandlerA, 0);
        ASSERT_EQ(0u, InspectRegHandler(&item, 1));

        std::string tooLong = RunRequest("item", "{}");
        u32 huge = 1000;
        std::memcpy(&tooLong[INSPECT_RUN_REQ_LEN_OFFSET], &huge, sizeof(huge));
        std::string noTerminator = RunRequest("item", "{}");
        noTerminator.back() = 'x';
        noTerminator[noTerminator.size() - 2] = 'x';
        std::string unterminatedName = RunRequest("item", "{}");
        std::memset(&unterminatedName[0], 'i', INSPECT_NAME_LEN);
        struct Case {
            const char *what;
            std::string payload;
        } cases[] = {
            { "shorter than the fixed fields", RunRequest("item", "{}").substr(0, 36) },
            { "length beyond the payload", tooLong },
            { "argument without a NUL", noTerminator },
            { "name without a NUL", unterminatedName },
        };
        for (const Case &c : cases) {
            tagNuviOmInspectionResult r;
            ASSERT_EQ(192, RunAtClient(c.payload, &r)) << c.what;
            EXPECT_TRUE(IsZero(r)) << c.what;
        }
        EXPECT_TRUE(Calls().empty());
        // An empty request is dropped without an answer.
        tagNuviOmInspectionResult r;
        EXPECT_EQ(-1, RunAtClient(std::string(), &r, 300));
    });
}

namespace {

struct CallbackSeen {
    int which;
    u32 msgId;
    std::string data;
};
std::mutex g_cbLock;
std::vector<CallbackSeen> g_cbSeen;

template <int N> void Callback(u32 msgId, u32 p1, u32 p2, void *data)
{
    EXPECT_EQ(0u, p1);
    EXPECT_EQ(0u, p2);
    std::lock_guard<std::mutex> lock(g_cbLock);
    g_cbSeen.push_back({ N, msgId, data != nullptr ? std::string(static_cast<const char *>(data)) : "" });
}

std::vector<CallbackSeen> CallbacksSeen()
{
    std::lock_guard<std::mutex> lock(g_cbLock);
    return g_cbSeen;
}

template <int... N> void AddCallbacks(std::integer_sequence<int, N...>)
{
    (InspectNotifyCallback(Callback<N>), ...);
}

} // namespace

TEST(InspectEngineClient, CustomHandlersRunInOrderForAcceptedSendersOnly)
{
    InChild([](FakeServer &) {
        // 65 handlers: the last one is not kept.
        AddCallbacks(std::make_integer_sequence<int, 65>{});
        InspectNotifyCallback(nullptr);
        char payload[] = "hello";
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        msg.msgId = 0x12;
        msg.data = payload;
        msg.dataLen = sizeof(payload);

        struct Case {
            u32 uid;
            bool accepted;
        } cases[] = { { 0, true }, { 1000, true }, { 5, false }, { 999, false } };
        for (const Case &c : cases) {
            g_cbSeen.clear();
            msg.uid = c.uid;
            EXPECT_EQ(1u, InspectClientMsgHandler(&msg)) << c.uid;
            std::vector<CallbackSeen> seen = CallbacksSeen();
            if (!c.accepted) {
                EXPECT_TRUE(seen.empty()) << c.uid;
                continue;
            }
            ASSERT_EQ(64u, seen.size()) << c.uid;
            for (int i = 0; i < 64; i++) {
                EXPECT_EQ(i, seen[i].which);
                EXPECT_EQ(0x12u, seen[i].msgId);
                EXPECT_EQ("hello", seen[i].data);
            }
        }
        EXPECT_EQ(1u, InspectClientMsgHandler(nullptr));
    });
}

TEST(InspectEngineClient, RunRequestFromARefusedSenderIsNotAnswered)
{
    InChild([](FakeServer &) {
        NuviOmInspectItem item = Item("item", HandlerA, 0);
        ASSERT_EQ(0u, InspectRegHandler(&item, 1));
        std::string payload = RunRequest("item", "{}");
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        msg.msgId = INSPECT_MSG_RUN_ITEM;
        msg.uid = 4321;
        msg.data = &payload[0];
        msg.dataLen = static_cast<u32>(payload.size());
        EXPECT_EQ(1u, InspectClientMsgHandler(&msg));
        EXPECT_TRUE(Calls().empty());
    });
}

TEST(InspectEngineClient, ServerEventsReachTheCustomHandlers)
{
    InChild([](FakeServer &) {
        InspectNotifyCallback(Callback<0>);
        ASSERT_EQ(0u, InspectClientInit("svc"));
        tagNuviOmInspectionResult ev{};
        std::strcpy(ev.name, "itemA");
        std::strcpy(ev.state, "running");
        OsMsgEventRecord rec;
        std::memset(&rec, 0, sizeof(rec));
        std::strcpy(rec.taskName, INSPECT_SERVER_TASK_NAME);
        rec.eventId = INSPECT_EVENT_RESULT;
        rec.dataLen = sizeof(ev);
        rec.data = &ev;
        // The client subscribes on its own thread; broadcast until it is in.
        EXPECT_TRUE(WaitFor([&] {
            OsMsgBroadcastEvent(&rec, 1);
            for (const CallbackSeen &s : CallbacksSeen()) {
                if (s.msgId == INSPECT_EVENT_RESULT && s.data == "itemA") {
                    return true;
                }
            }
            return false;
        }));
    });
}

TEST(InspectEngineClient, SyncSendCopiesTheAnswerWithinItsCapacity)
{
    InChild([](FakeServer &server) {
        struct Case {
            const char *what;
            Answer mode;
            std::string data;
            bool withBuffer;
            u32 capacity;
            u32 status;
            u32 received;
        } cases[] = {
            { "fits", Answer::Data, "abcd", true, 8, 0, 4 },
            { "exactly fits", Answer::Data, "abcdefgh", true, 8, 0, 8 },
            { "too large", Answer::Data, "abcdefghi", true, 8, NUVI_OM_INSPECT_COPY_ERR, 0 },
            { "empty answer", Answer::Empty, "", true, 8, NUVI_OM_INSPECT_NO_DATA, 0 },
            { "empty answer, no buffer", Answer::Empty, "", false, 0, 0, 0 },
            { "data, no buffer", Answer::Data, "abcd", false, 0, 0, 0 },
        };
        for (const Case &c : cases) {
            server.SetAnswer(c.mode, c.data);
            char buf[8] = {};
            InspectAnswerBuf answer = { buf, 0, c.capacity };
            TagMsgBlock header;
            std::memset(&header, 0, sizeof(header));
            header.msgId = INSPECT_MSG_GET_ITEM_NUM;
            header.option = 7;
            EXPECT_EQ(c.status, SendSyncMsgToInspectServer(&header, c.withBuffer ? &answer : nullptr)) << c.what;
            EXPECT_EQ(c.received, answer.len) << c.what;
            if (c.status == 0 && c.withBuffer) {
                EXPECT_EQ(c.data, std::string(buf, answer.len)) << c.what;
            }
        }
        for (const auto &s : server.Messages()) {
            EXPECT_EQ(OS_MSG_KIND_SYN_REQ, s.kind);
            EXPECT_EQ(INSPECT_MSG_SERVICE_WORD, s.flag);
            EXPECT_EQ(7u, s.option);
            EXPECT_EQ(INSPECT_CLIENT_TASK_NAME, s.clientName);
        }
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, SendSyncMsgToInspectServer(nullptr, nullptr));
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, SendASyncMsgToInspectServer(nullptr));
    });
}

TEST(InspectEngineClient, SyncRequestSendsTheTextAndFillsTheResult)
{
    InChild([](FakeServer &server) {
        tagNuviOmInspectionResult answer{};
        std::strcpy(answer.name, "itemA");
        std::strcpy(answer.state, "fail");
        server.SetAnswerValue(answer);
        const char text[] = "{\"name\":\"itemA\"}";
        tagNuviOmInspectionRequestMsg req{};
        req.data = text;
        req.len = sizeof(text);
        tagNuviOmInspectionResult result{};
        EXPECT_EQ(0u, InspectSyncRequest(&req, &result));
        EXPECT_STREQ("fail", result.state);
        std::vector<inspect_test::Seen> sent = server.WithId(INSPECT_MSG_SYNC_SINGLE);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(std::string(text, sizeof(text)), sent[0].data);
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, InspectSyncRequest(nullptr, &result));
        EXPECT_EQ(NUVI_OM_INSPECT_PARAM_ERR, InspectSyncRequest(&req, nullptr));
    });
}
