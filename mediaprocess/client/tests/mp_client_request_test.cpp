// Requests of the media-process client against the recording server task
// over the real message system: bodies as the message interface lays them
// out, the answer checks, refused arguments and the unanswered request.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "mediaprocess_client.h"
#include "mp_client_fixture.h"

namespace {

using mctest::Answer;
using mctest::Request;
using mctest::ServerTask;
using mctest::Words;
using mptest::AllZero;
using mptest::Bytes;

const u32 kStrm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 3);

class MpClientRequestTest : public mptest::ChildTest {};

struct SyncCase {
    const char *name;
    u32 msgId;
    std::function<u32()> call;
    std::string body;
};

std::vector<SyncCase> ResultCases()
{
    static MediaProcessUserParam userParam = { 2000, 1, 0, { 0, 0 } };
    static StreamMultiFlow flows = [] {
        StreamMultiFlow f;
        memset(&f, 0, sizeof(f));
        f.num = 2;
        f.items[0] = { 0x1234, 768, "10.0.0.1" };
        f.items[1] = { 0x5678, 256, "10.0.0.2" };
        return f;
    }();
    static MediaProcessKeepAlive keepAlive = [] {
        MediaProcessKeepAlive k;
        memset(&k, 0, sizeof(k));
        k.interval = 15;
        k.payloadType = 122;
        k.port = 1719;
        strcpy(k.addr, "192.168.3.40");
        k.multiId = 9;
        return k;
    }();
    return {
        { "DeInitStrmUser", MP_MSG_DEINIT_STRM_USER, [] { return NuvzOrizaProcessDeInitStrmUser(7); }, Words({ 7 }) },
        { "AddStrmToUser", MP_MSG_ADD_STRM_TO_USER, [] { return NuvzOrizaProcessAddStrmToUser(3, kStrm); },
          Words({ 3, kStrm }) },
        { "BindStrmToQueue", MP_MSG_BIND_STRM_TO_QUEUE,
          [] { return NuvzOrizaProcessBindStrmToQueue(kStrm, 9, 0x101); }, Words({ kStrm, 9, 0x101 }) },
        { "DelStrm", MP_MSG_DEL_STRM, [] { return NuvzOrizaProcessDelStrm(kStrm); }, Words({ kStrm }) },
        { "SendFlowIndication", MP_MSG_SEND_FLOW_INDICATION,
          [] { return NuvzOrizaProcessSendFlowIndication(kStrm, 512); }, Words({ kStrm, 512 }) },
        { "SendFlowRequest", MP_MSG_SEND_FLOW_REQUEST, [] { return NuvzOrizaProcessSendFlowRequest(kStrm, 640); },
          Words({ kStrm, 640 }) },
        { "FirRequest", MP_MSG_FIR_REQUEST, [] { return NuvzOrizaProcessFirRequest(kStrm); }, Words({ kStrm }) },
        { "PliFeedBack", MP_MSG_PLI_FEEDBACK, [] { return NuvzOrizaProcessPliFeedBack(kStrm); }, Words({ kStrm }) },
        { "AttachAppCtrlQueue", MP_MSG_ATTACH_APP_CTRL_QUEUE,
          [] { return NuvzOrizaProcessAttachAppCtrlQueue(kStrm, 11); }, Words({ kStrm, 11 }) },
        { "BuffFreeQueue", MP_MSG_BUFF_FREE_QUEUE, [] { return NuvzOrizaProcessBuffFreeQueue(11); }, Words({ 11 }) },
        { "SetUserParam", MP_MSG_SET_USER_PARAM, [] { return NuvzOrizaProcessSetUserParam(5, &userParam); },
          Words({ 5 }) + Bytes(userParam) },
        { "SendMultiFlowRequest", MP_MSG_SEND_MULTI_FLOW_REQUEST,
          [] { return NuvzOrizaProcessSendMultiFlowRequest(kStrm, &flows); }, Words({ kStrm }) + Bytes(flows) },
        { "ConfigKeepAlive", MP_MSG_CONFIG_KEEP_ALIVE,
          [] { return NuvzOrizaProcessConfigKeepAlive(kStrm, &keepAlive); }, Words({ kStrm }) + Bytes(keepAlive) },
    };
}

TEST_F(MpClientRequestTest, SyncRequestsCarryTheirBodyAndReturnTheServersResult)
{
    InChild([] {
        ServerTask server(MP_SERVER_TASK_NAME);
        std::vector<SyncCase> cases = ResultCases();
        for (const SyncCase &c : cases) {
            server.SetAnswer(c.msgId, Answer{ Words({ 0x2a }), 0 });
        }
        for (const SyncCase &c : cases) {
            EXPECT_EQ(0x2au, c.call()) << c.name;
        }
        std::vector<Request> seen = server.Requests();
        ASSERT_EQ(cases.size(), seen.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(cases[i].msgId, seen[i].msgId) << cases[i].name;
            EXPECT_EQ(OS_MSG_KIND_SYN_REQ, seen[i].kind) << cases[i].name;
            EXPECT_EQ(MP_SERVER_TASK_NAME, seen[i].recvTask) << cases[i].name;
            EXPECT_EQ(cases[i].body, seen[i].payload) << cases[i].name;
        }
    });
}

TEST_F(MpClientRequestTest, AnswerOfAnotherLengthOrWithoutDataGivesOne)
{
    InChild([] {
        ServerTask server(MP_SERVER_TASK_NAME);
        std::vector<SyncCase> cases = ResultCases();
        for (const std::string &answer : { Words({ 0, 0 }), std::string("\0\0\0", 3), std::string() }) {
            for (const SyncCase &c : cases) {
                server.SetAnswer(c.msgId, Answer{ answer, 0 });
            }
            for (const SyncCase &c : cases) {
                EXPECT_EQ(MP_RESULT_FAIL, c.call()) << c.name << " answer of " << answer.size();
            }
        }
    });
}

TEST_F(MpClientRequestTest, AsyncRequestsReturnTheSendStatus)
{
    InChild([] {
        ServerTask server(MP_SERVER_TASK_NAME);
        MediaProcessLogThreshold threshold = { 5, 60, 300 };
        MediaProcessExternalJitter jitter = { -20, 30, 40, 50 };
        const char hid[] = "\x01\x02\x03";
        const struct {
            const char *name;
            u32 msgId;
            std::function<u32()> call;
            std::string body;
        } cases[] = {
            { "EnableStrm", MP_MSG_ENABLE_STRM, [] { return NuvzOrizaProcessEnableStrm(kStrm); }, Words({ kStrm }) },
            { "DisableStrm", MP_MSG_DISABLE_STRM, [] { return NuvzOrizaProcessDisableStrm(kStrm); },
              Words({ kStrm }) },
            { "SetLogThreshold", MP_MSG_SET_LOG_PRINT_THRESHOLD,
              [&] { return NuvzOrizaProcessSetLogThreshold(2, &threshold); }, Words({ 2 }) + Bytes(threshold) },
            { "SetExternalJitter", MP_MSG_EXTERNAL_JITTER,
              [&] { return NuvzOrizaProcessSetExternalJitter(kStrm, &jitter); }, Words({ kStrm }) + Bytes(jitter) },
            { "MsgDispatch", MP_MSG_DISPATCH_MSG, [&] { return NuvzOrizaProcesssMsgDispatch(hid, 3); },
              Words({ 3 }) + std::string(hid, 3) },
            { "MsgDispatch empty", MP_MSG_DISPATCH_MSG, [&] { return NuvzOrizaProcesssMsgDispatch(hid, 0); },
              Words({ 0 }) },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(OS_MSG_OK, c.call()) << c.name;
        }
        ASSERT_TRUE(server.WaitRequests(sizeof(cases) / sizeof(cases[0])));
        std::vector<Request> seen = server.Requests();
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(cases[i].msgId, seen[i].msgId) << cases[i].name;
            EXPECT_EQ(OS_MSG_KIND_ASYN, seen[i].kind) << cases[i].name;
            EXPECT_EQ(cases[i].body, seen[i].payload) << cases[i].name;
        }
    });
}

TEST_F(MpClientRequestTest, RefusedArgumentsGiveOneAndSendNothing)
{
    InChild([] {
        ServerTask server(MP_SERVER_TASK_NAME);
        StreamStatisticInfo infos[MP_STAT_INFO_MAX + 1];
        memset(infos, 0, sizeof(infos));
        const struct {
            const char *name;
            std::function<u32()> call;
        } cases[] = {
            { "InitUser", [] { return NuvzOrizaProcessInitUser(0, nullptr); } },
            { "ConfigParameter", [] { return NuvzOrizaProcessConfigParameter(kStrm, nullptr); } },
            { "ConfigEncrypt", [] { return NuvzOrizaProcessConfigEncrypt(kStrm, nullptr); } },
            { "GetStatistics", [] { return NuvzOrizaProcessGetStatistics(kStrm, nullptr); } },
            { "GetStatisticInfos null", [] { return NuvzOrizaProcessGetStatisticInfos(1, nullptr); } },
            { "GetStatisticInfos 43", [&] { return NuvzOrizaProcessGetStatisticInfos(MP_STAT_INFO_MAX + 1, infos); } },
            { "SendMultiFlowRequest", [] { return NuvzOrizaProcessSendMultiFlowRequest(kStrm, nullptr); } },
            { "ConfigKeepAlive", [] { return NuvzOrizaProcessConfigKeepAlive(kStrm, nullptr); } },
            { "SetUserParam", [] { return NuvzOrizaProcessSetUserParam(1, nullptr); } },
            { "SetLogThreshold", [] { return NuvzOrizaProcessSetLogThreshold(1, nullptr); } },
            { "SetExternalJitter", [] { return NuvzOrizaProcessSetExternalJitter(kStrm, nullptr); } },
            { "BuffCreateQueue", [] { return NuvzOrizaProcessBuffCreateQueue(0, nullptr, 10); } },
            { "MsgDispatch null", [] { return NuvzOrizaProcesssMsgDispatch(nullptr, 4); } },
            { "MsgDispatch oversize", [] { return NuvzOrizaProcesssMsgDispatch("x", OS_MSG_MAX_DATA_LEN); } },
            { "Initialize", [] { return NuvzOrizaProcessInitialize(2, nullptr, nullptr); } },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(MP_RESULT_FAIL, c.call()) << c.name;
        }
        // A last request, answered, shows that nothing went before it.
        server.SetAnswer(MP_MSG_DEL_STRM, Answer{ Words({ 0 }), 0 });
        EXPECT_EQ(0u, NuvzOrizaProcessDelStrm(kStrm));
        std::vector<Request> seen = server.Requests();
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(MP_MSG_DEL_STRM, seen[0].msgId);
    });
}

TEST_F(MpClientRequestTest, UnansweredRequestGivesOne)
{
    InChild([] {
        // Without any server task the send itself fails.
        u32 userId = 0x55;
        EXPECT_EQ(MP_RESULT_FAIL, NuvzOrizaProcessInitUser(MP_USER_CONF, &userId));
        EXPECT_EQ(0x55u, userId);
        // A server task that never answers: the wait ends with the time-out.
        ServerTask server(MP_SERVER_TASK_NAME);
        EXPECT_EQ(MP_RESULT_FAIL, NuvzOrizaProcessInitUser(MP_USER_CONF, &userId));
        EXPECT_EQ(0x55u, userId);
        ASSERT_EQ(1u, server.Requests().size());
        EXPECT_EQ(Words({ MP_USER_CONF }), server.Requests()[0].payload);
    });
}

TEST_F(MpClientRequestTest, InitUserTakesResultAndIdFromAnEightByteAnswer)
{
    InChild([] {
        ServerTask server(MP_SERVER_TASK_NAME);
        const struct {
            std::string answer;
            u32 result;
            u32 userId;
        } cases[] = {
            { Words({ 0, 77 }), 0, 77 },
            { Words({ 1, 0 }), 1, 0 },
            { Words({ 0 }), MP_RESULT_FAIL, 0x99 },
            { Words({ 0, 77, 0 }), MP_RESULT_FAIL, 0x99 },
        };
        for (const auto &c : cases) {
            server.SetAnswer(MP_MSG_INIT_USER, Answer{ c.answer, 0 });
            u32 userId = 0x99;
            EXPECT_EQ(c.result, NuvzOrizaProcessInitUser(MP_USER_SCREEN, &userId)) << c.answer.size();
            EXPECT_EQ(c.userId, userId) << c.answer.size();
        }
    });
}

StreamParam SampleParam()
{
    StreamParam p;
    memset(&p, 0, sizeof(p));
    p.payload = 106;
    p.ulSsrc = 0xabcdef01;
    p.jitterbufferMs = 200;
    p.localRtpAddr.port = 5004;
    strcpy(p.localRtpAddr.addr, "127.0.0.1");
    p.multiNum = 1;
    p.multi[0].rtp.port = 6000;
    p.rtcpRxMultiId = 0x1122334455667788ull;
    p.recvMode = 1;
    return p;
}

TEST_F(MpClientRequestTest, ConfigParameterCopiesTheServersRecordBackWhateverTheResult)
{
    InChild([] {
        ServerTask server(MP_SERVER_TASK_NAME);
        StreamParam sent = SampleParam();
        StreamParam changed = sent;
        changed.jitterbufferMs = 2000;
        changed.modifyMode = 1;
        changed.localRtpAddr.port = 40002;
        server.SetAnswer(MP_MSG_CONFIG_PARAMETER, Answer{ Words({ 1, 0 }) + Bytes(changed), 0 });
        StreamParam param = sent;
        EXPECT_EQ(1u, NuvzOrizaProcessConfigParameter(kStrm, &param));
        EXPECT_EQ(Bytes(changed), Bytes(param));
        ASSERT_EQ(1u, server.Requests().size());
        EXPECT_EQ(Words({ kStrm }) + Bytes(sent), server.Requests()[0].payload);

        // An answer of another length leaves the record as it was.
        server.SetAnswer(MP_MSG_CONFIG_PARAMETER, Answer{ Words({ 0, 0 }) + Bytes(changed).substr(1), 0 });
        param = sent;
        EXPECT_EQ(MP_RESULT_FAIL, NuvzOrizaProcessConfigParameter(kStrm, &param));
        EXPECT_EQ(Bytes(sent), Bytes(param));
    });
}

StreamEncryptParam SrtpKeys()
{
    StreamEncryptParam p;
    memset(&p, 0, sizeof(p));
    p.cryptoType = MP_CRYPTO_SRTP;
    p.body.srtp.keyNum = 1;
    p.body.srtp.keys[0].masterKeyLen = 16;
    memset(p.body.srtp.keys[0].masterKey, 0xA5, 16);
    p.body.srtp.keys[0].saltLen = 14;
    memset(p.body.srtp.keys[0].salt, 0x5A, 14);
    return p;
}

TEST_F(MpClientRequestTest, ConfigEncryptLeavesTheCallersRecordAllZero)
{
    InChild([] {
        const StreamEncryptParam keys = SrtpKeys();
        // No server task: the send fails, the record is wiped all the same.
        StreamEncryptParam param = keys;
        EXPECT_NE(OS_MSG_OK, NuvzOrizaProcessConfigEncrypt(kStrm, &param));
        EXPECT_TRUE(AllZero(&param, sizeof(param)));

        ServerTask server(MP_SERVER_TASK_NAME);
        param = keys;
        EXPECT_EQ(OS_MSG_OK, NuvzOrizaProcessConfigEncrypt(kStrm, &param));
        EXPECT_TRUE(AllZero(&param, sizeof(param)));
        ASSERT_TRUE(server.WaitRequests(1));
        const Request seen = server.Requests()[0];
        EXPECT_EQ(MP_MSG_CONFIG_ENCRYPT, seen.msgId);
        EXPECT_EQ(OS_MSG_KIND_ASYN, seen.kind);
        EXPECT_EQ(Words({ kStrm }) + Bytes(keys), seen.payload);
    });
}

TEST_F(MpClientRequestTest, StatisticsAreCopiedFromTheAnswer)
{
    InChild([] {
        ServerTask server(MP_SERVER_TASK_NAME);
        StreamStatistics stats;
        memset(&stats, 0, sizeof(stats));
        stats.bitRate = 125000;
        stats.lostPer = 12;
        stats.jbNetJitter = 33;
        server.SetAnswer(MP_MSG_GET_STATISTICS, Answer{ Words({ 0 }) + Bytes(stats), 0 });
        StreamStatistics out;
        memset(&out, 0xff, sizeof(out));
        EXPECT_EQ(0u, NuvzOrizaProcessGetStatistics(kStrm, &out));
        EXPECT_EQ(Bytes(stats), Bytes(out));
        server.SetAnswer(MP_MSG_GET_STATISTICS, Answer{ Words({ 0 }), 0 });
        EXPECT_EQ(MP_RESULT_FAIL, NuvzOrizaProcessGetStatistics(kStrm, &out));
    });
}

TEST_F(MpClientRequestTest, StatisticInfosListTheStreamsAndTakeCountEntries)
{
    InChild([] {
        ServerTask server(MP_SERVER_TASK_NAME);
        // Count 0: a 4-byte request and an 8-byte answer.
        server.SetAnswer(MP_MSG_GET_STATISTIC_INFOS, Answer{ Words({ 0, 0 }), 0 });
        StreamStatisticInfo infos[2];
        memset(infos, 0, sizeof(infos));
        EXPECT_EQ(0u, NuvzOrizaProcessGetStatisticInfos(0, infos));

        infos[0].strmNo = 0x100;
        infos[1].strmNo = 0x10201;
        StreamStatisticInfo answered[2];
        memset(answered, 0, sizeof(answered));
        answered[0].strmNo = 0x100;
        answered[0].stats.totalPackets = 500;
        answered[1].strmNo = 0;  // could not be read
        server.SetAnswer(MP_MSG_GET_STATISTIC_INFOS,
                         Answer{ Words({ 1, 2 }) + Bytes(answered[0]) + Bytes(answered[1]), 0 });
        EXPECT_EQ(1u, NuvzOrizaProcessGetStatisticInfos(2, infos));
        EXPECT_EQ(Bytes(answered[0]), Bytes(infos[0]));
        EXPECT_EQ(Bytes(answered[1]), Bytes(infos[1]));

        // An answer for one entry where two were asked for is refused.
        server.SetAnswer(MP_MSG_GET_STATISTIC_INFOS, Answer{ Words({ 0, 1 }) + Bytes(answered[0]), 0 });
        EXPECT_EQ(MP_RESULT_FAIL, NuvzOrizaProcessGetStatisticInfos(2, infos));

        std::vector<Request> seen = server.Requests();
        ASSERT_EQ(3u, seen.size());
        EXPECT_EQ(Words({ 0 }), seen[0].payload);
        EXPECT_EQ(Words({ 2, 0x100, 0x10201 }), seen[1].payload);
    });
}

TEST_F(MpClientRequestTest, BuffCreateQueueStoresTheIdAndFailsOnZero)
{
    InChild([] {
        ServerTask server(MP_SERVER_TASK_NAME);
        const struct {
            u32 answer;
            u32 result;
        } cases[] = { { 5, 0 }, { 0, 1 } };
        for (const auto &c : cases) {
            server.SetAnswer(MP_MSG_BUFF_CREATE_QUEUE, Answer{ Words({ c.answer }), 0 });
            u32 queueId = 0x77;
            EXPECT_EQ(c.result, NuvzOrizaProcessBuffCreateQueue(0, &queueId, 12000));
            EXPECT_EQ(c.answer, queueId);
        }
        EXPECT_EQ(Words({ 12000 }), server.Requests()[0].payload);
    });
}

TEST_F(MpClientRequestTest, SocketBypassBodyIsTwentyFourBytes)
{
    InChild([] {
        ServerTask server(MP_SERVER_TASK_NAME);
        server.SetAnswer(MP_MSG_ENABLE_SOCKET_BYPASS, Answer{ Words({ MP_RESULT_NO_USER }), 0 });
        EXPECT_EQ(MP_RESULT_NO_USER,
                  NuvzOrizaProcessEnableSocketBypass(kStrm, 1, 0x0102030405060708ull, 0x1112131415161718ull));
        ASSERT_EQ(1u, server.Requests().size());
        const std::string body = server.Requests()[0].payload;
        ASSERT_EQ(24u, body.size());
        EXPECT_EQ(Words({ kStrm, 1, 0x05060708, 0x01020304, 0x15161718, 0x11121314 }), body);
    });
}

}  // namespace
