// Network-management client: request checks and messages against a test
// task standing in for the service ("omRestTask" in process "omnms"), event
// payload checks and callback dispatch. Callback tables and the message
// system live for the process, so scenarios run in forked children.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "om_nms_client.h"
#include "os_msg.h"

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

namespace {

// The stand-in service: records what reaches it and answers requests.
struct Received {
    u32 msgId;
    std::vector<u8> data;
};
std::mutex g_mutex;
std::vector<Received> g_received;
std::vector<u8> g_answer;  // answer payload for synchronous requests

u32 ServiceHandler(TagMsgBlock *msg)
{
    Received r{msg->msgId, {}};
    if (msg->data != nullptr) {
        auto *p = static_cast<const u8 *>(msg->data);
        r.data.assign(p, p + msg->dataLen);
    }
    std::vector<u8> answer;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_received.push_back(r);
        answer = g_answer;
    }
    if (msg->kind == OS_MSG_KIND_SYN_REQ) {
        OsMsgSynSendResp(msg, answer.empty() ? nullptr : answer.data(), static_cast<u32>(answer.size()));
    }
    return 0;
}

std::vector<Received> ReceivedMessages()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_received;
}

void StartService(std::vector<u8> answer = {})
{
    g_answer = std::move(answer);
    ASSERT_EQ(0u, OsMsgInit(NMS_SERVER_PROC_NAME));
    ASSERT_EQ(0u, OsMsgRegTask(NMS_SERVER_TASK_NAME, 0, ServiceHandler));
    std::thread([] { OsMsgTaskRoutineByName(NMS_SERVER_TASK_NAME); }).detach();
}

std::vector<u8> Words(u32 a, u32 b)
{
    std::vector<u8> v(8);
    std::memcpy(v.data(), &a, 4);
    std::memcpy(v.data() + 4, &b, 4);
    return v;
}

struct Call {
    u32 id, p1, p2;
    const void *data;
};
std::vector<Call> g_calls;
void Record(u32 id, u32 p1, u32 p2, void *data) { g_calls.push_back({id, p1, p2, data}); }
std::atomic<int> g_counted{0};
void Count(u32, u32, u32, void *) { ++g_counted; }

std::vector<char> UploadRequest(const std::string &path)
{
    std::vector<char> req(NMS_UPLOAD_LOG_REQ_SIZE, 0);
    std::memcpy(req.data(), path.data(), std::min(path.size(), req.size()));
    return req;
}

}  // namespace

TEST(NmsUploadLog, ChecksPathFileAndSizeBeforeSending)
{
    TempDir dir;
    nuvi::testing::WriteFile(dir.file("log.tar"), "x");
    nuvi::testing::WriteFile(dir.file("log"), "x");
    nuvi::testing::WriteFile(dir.file("log.zip.bak"), "x");
    // Sparse files: sizes without the disk space.
    for (const auto &s : { std::make_pair("big.zip", 104857601L), std::make_pair("edge.zip", 104857600L) }) {
        int fd = open(dir.file(s.first).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ftruncate(fd, s.second));
        close(fd);
    }
    const struct {
        std::string path;
        u32 expected;
    } cases[] = {
        { "", NUVI_NMS_ERR_PARAM },
        { std::string(256, 'a'), NUVI_NMS_ERR_PARAM },
        { dir.file("missing.zip"), NUVI_NMS_ERR_NO_FILE },
        { dir.file("log.tar"), NUVI_NMS_ERR_NOT_ZIP },
        { dir.file("log"), NUVI_NMS_ERR_NOT_ZIP },
        { dir.file("log.zip.bak"), NUVI_NMS_ERR_NOT_ZIP },
        { dir.file("big.zip"), NUVI_NMS_ERR_SIZE },
        // Passes every check; no message system in this process, so the send fails.
        { dir.file("edge.zip"), NUVI_NMS_ERR },
    };
    for (const auto &c : cases) {
        auto req = UploadRequest(c.path);
        EXPECT_EQ(c.expected, NuviOmNmsUploadLog(req.data())) << c.path.substr(0, 80);
    }
    EXPECT_EQ(NUVI_NMS_ERR_PARAM, NuviOmNmsUploadLog(nullptr));
    // A path that fills the request without a terminator is refused, not over-read.
    std::vector<char> full(NMS_UPLOAD_LOG_REQ_SIZE, 'a');
    EXPECT_EQ(NUVI_NMS_ERR_PARAM, NuviOmNmsUploadLog(full.data()));
}

TEST(NmsUploadLog, SendsTheWholeRequestToTheService)
{
    TempDir dir;
    nuvi::testing::WriteFile(dir.file("log.zip"), "PK");
    ExpectChildPasses([&] {
        alarm(60);
        StartService();
        auto req = UploadRequest(dir.file("log.zip"));
        req[NMS_UPLOAD_LOG_REQ_SIZE - 1] = 0x7f;
        ASSERT_EQ(NUVI_NMS_OK, NuviOmNmsUploadLog(req.data()));
        ASSERT_TRUE(WaitFor([] { return !ReceivedMessages().empty(); }));
        auto got = ReceivedMessages()[0];
        EXPECT_EQ(NMS_MSG_UPLOAD_LOG, got.msgId);
        ASSERT_EQ(NMS_UPLOAD_LOG_REQ_SIZE, got.data.size());
        EXPECT_EQ(0, std::memcmp(req.data(), got.data.data(), req.size()));
    });
}

TEST(NmsRequests, SynchronousRequestsReachTheService)
{
    ExpectChildPasses([] {
        alarm(60);
        StartService(Words(7, 42));
        EXPECT_EQ(NUVI_NMS_OK, NuviOmNmsSetHttpsTlsVerifyMode(1));
        std::vector<u32> record(NMS_WS_RECORD_SIZE / 4, 0);
        record[0] = 42;
        EXPECT_EQ(NUVI_NMS_OK, NuviOmNmsWebsocketSubscribe(record.data()));
        EXPECT_EQ(NUVI_NMS_OK, NuviOmNmsWebsocketSendData(record.data()));
        EXPECT_EQ(NUVI_NMS_OK, NuviOmNmsWebsocketDestory(42));
        std::vector<u8> req(NMS_CERT_VERSION_REQ_SIZE, 1);
        EXPECT_EQ(NUVI_NMS_OK, NuviOmNmsGetCertificateVersion(req.data()));
        ASSERT_TRUE(WaitFor([] { return ReceivedMessages().size() == 5; }));
        auto got = ReceivedMessages();
        EXPECT_EQ(NMS_MSG_SET_TLS_VERIFY_MODE, got[0].msgId);
        EXPECT_EQ(4u, got[0].data.size());
        EXPECT_EQ(NMS_MSG_WS_SUBSCRIBE, got[1].msgId);
        EXPECT_EQ(NMS_WS_RECORD_SIZE, got[1].data.size());
        EXPECT_EQ(NMS_MSG_WS_SEND_DATA, got[2].msgId);
        EXPECT_EQ(NMS_MSG_WS_DESTROY, got[3].msgId);
        EXPECT_EQ(NMS_MSG_GET_CERT_VERSION, got[4].msgId);
        EXPECT_EQ(NMS_CERT_VERSION_REQ_SIZE, got[4].data.size());
    });
}

TEST(NmsRequests, MissingServiceGivesOne)
{
    ExpectChildPasses([] {
        alarm(60);
        ASSERT_EQ(0u, OsMsgInit("nmstest"));
        EXPECT_EQ(NUVI_NMS_ERR, NuviOmNmsSetHttpsTlsVerifyMode(1));
        EXPECT_EQ(NUVI_NMS_ERR, NuviOmNmsWebsocketDestory(1));
        std::vector<u8> req(NMS_UPGRADE_INFO_REQ_SIZE, 0);
        EXPECT_EQ(NUVI_NMS_ERR, NuviOmNmsGetUpgradeInfo(req.data()));
        EXPECT_EQ(NUVI_NMS_ERR_PARAM, NuviOmNmsWebsocketSubscribe(nullptr));
        EXPECT_EQ(NUVI_NMS_ERR_PARAM, NuviOmNmsWebsocketUnsubscribe(nullptr));
        EXPECT_EQ(NUVI_NMS_ERR_PARAM, NuviOmNmsWebsocketSendData(nullptr));
    });
}

TEST(NmsWebsocket, StartUpChecksItsArgumentsAndReadsTheAnswer)
{
    ExpectChildPasses([] {
        alarm(60);
        StartService(Words(7, 42));
        std::vector<u8> link(NMS_WS_LINK_SIZE, 0);
        u32 linkId = 0;
        EXPECT_EQ(NUVI_NMS_ERR_PARAM, NuviOmNmsWebsocketStartUp(nullptr, &linkId));
        EXPECT_EQ(NUVI_NMS_ERR_PARAM, NuviOmNmsWebsocketStartUp(link.data(), &linkId));  // no server address
        std::memcpy(link.data() + NMS_WS_LINK_SERVER_ADDR_OFFSET, "wss://h", 8);
        EXPECT_EQ(NUVI_NMS_ERR_PARAM, NuviOmNmsWebsocketStartUp(link.data(), nullptr));
        EXPECT_TRUE(ReceivedMessages().empty());

        EXPECT_EQ(7u, NuviOmNmsWebsocketStartUp(link.data(), &linkId));
        EXPECT_EQ(42u, linkId);
        auto got = ReceivedMessages();
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(NMS_MSG_WS_STARTUP, got[0].msgId);
        EXPECT_EQ(NMS_WS_LINK_SIZE, got[0].data.size());

        // A short answer is a failed request and leaves the id alone.
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_answer.resize(4);
        }
        linkId = 5;
        EXPECT_EQ(NUVI_NMS_ERR, NuviOmNmsWebsocketStartUp(link.data(), &linkId));
        EXPECT_EQ(5u, linkId);
    });
}

TEST(NmsEvents, PayloadsAreCheckedAndDispatched)
{
    ExpectChildPasses([] {
        NuviOmNmsNotifyCallback(Record);
        NuviOmNmsWebsocketNotifyCallback(Record);
        std::vector<u8> buf(8192, 0);
        const u32 word0 = 11, word1 = 22;
        std::memcpy(buf.data(), &word0, 4);
        std::memcpy(buf.data() + 4, &word1, 4);
        u8 *p = buf.data();
        const struct {
            u32 id;
            u32 len;
            bool nullData;
            u32 result;
            bool called;
            u32 p1, p2;
            const void *data;
        } cases[] = {
            { 22, 64, false, 0, true, 11, 0, p + 4 },
            { 22, 63, false, 1, false, 0, 0, nullptr },
            { 22, 64, true, 1, false, 0, 0, nullptr },
            { 23, 4868, false, 0, true, 11, 0, p + 4 },
            { 25, 4, false, 0, true, 11, 0, nullptr },
            { 25, 5, false, 1, false, 0, 0, nullptr },
            { 26, 1428, false, 0, true, 11, 0, p + 4 },
            { 27, 516, false, 0, true, 11, 0, p + 4 },
            { 28, 8, false, 0, true, 11, 22, nullptr },
            { 28, 4, false, 1, false, 0, 0, nullptr },
            { 29, 4, false, 0, true, 11, 0, nullptr },
            { 29, 0, true, 1, false, 0, 0, nullptr },
            { 30, 100, false, 0, true, 11, 22, p + 8 },
            { 30, 7, false, 1, false, 0, 0, nullptr },
            { 99, 0, true, 0, false, 0, 0, nullptr },
        };
        for (const auto &c : cases) {
            g_calls.clear();
            TagMsgBlock msg{};
            msg.msgId = c.id;
            msg.dataLen = c.len;
            msg.data = c.nullData ? nullptr : p;
            EXPECT_EQ(c.result, NmsClientMsgHandler(&msg)) << c.id << "/" << c.len;
            ASSERT_EQ(c.called ? 1u : 0u, g_calls.size()) << c.id << "/" << c.len;
            if (c.called) {
                EXPECT_EQ(c.id, g_calls[0].id);
                EXPECT_EQ(c.p1, g_calls[0].p1);
                EXPECT_EQ(c.p2, g_calls[0].p2);
                EXPECT_EQ(c.data, g_calls[0].data);
            }
        }
        EXPECT_EQ(NUVI_NMS_ERR, NmsClientMsgHandler(nullptr));
    });
}

TEST(NmsEvents, TablesHoldSixtyFourCallbacks)
{
    ExpectChildPasses([] {
        NuviOmNmsWebsocketNotifyCallback(nullptr);
        for (u32 i = 0; i < NMS_CALLBACK_MAX + 1; ++i) {
            NuviOmNmsNotifyCallback(Count);
            NuviOmNmsWebsocketNotifyCallback(Count);
        }
        u32 reason = 0;
        TagMsgBlock msg{};
        msg.msgId = NMS_EVT_LOG_UPLOAD;
        msg.data = &reason;
        msg.dataLen = sizeof(reason);
        EXPECT_EQ(0u, NmsClientMsgHandler(&msg));
        EXPECT_EQ(64, g_counted.load());
        msg.msgId = NMS_EVT_WS_CLOSED;
        EXPECT_EQ(0u, NmsClientMsgHandler(&msg));
        EXPECT_EQ(128, g_counted.load());
    });
}

TEST(NmsInit, StartsTheTaskOnceAndDeliversEventsOnIt)
{
    ExpectChildPasses([] {
        alarm(60);
        ASSERT_EQ(0u, OsMsgInit("nmstest"));
        NuviOmNmsNotifyCallback(Count);
        ASSERT_EQ(NUVI_NMS_OK, NuviOmNmsInit());
        EXPECT_EQ(NUVI_NMS_OK, NuviOmNmsInit());
        EXPECT_EQ(0u, NuviOmNmsUnInit());
        u32 reason = 3;
        TagMsgBlock msg{};
        msg.msgId = NMS_EVT_LOG_UPLOAD;
        std::strcpy(msg.recvProcName, "nmstest");
        std::strcpy(msg.recvTaskName, NMS_CLIENT_TASK_NAME);
        msg.data = &reason;
        msg.dataLen = sizeof(reason);
        ASSERT_TRUE(WaitFor([&] { return OsMsgAsynSend(&msg) == 0; }));
        EXPECT_TRUE(WaitFor([] { return g_counted.load() == 1; }));
    });
}
