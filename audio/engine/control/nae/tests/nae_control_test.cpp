// NAEControl against an AUDMCTRL task of the test process: the id mapping,
// the not-ready path, the response commands and the asynchronous requests.
// Every case that sends runs in a forked child that is "AUDIO_MAIN".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "aud_master_double.h"
#include "aud_msg_test_support.h"
#include "nae_ctrl.h"
#include "nae_test_support.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using naetest::DoneCall;
using naetest::DoneRecorder;
using naetest::NewMessages;

constexpr u32 kAllOnes = 0xFFFFFFFFu;

TEST(NaeMsgMapTest, EngineApiIdsToEngineIdsAndBack)
{
    struct Case {
        u32 naeId;
        u32 engId;
    };
    const std::vector<Case> forward = {
        {1002, MSG_FLASH_DATA},
        {1527, MSG_SYS_GET_DEVICE_CAPS},
        {2014, MSG_RESET_CODEC},
        {1003, MSG_SYS_CHECK_ENGINE_READY},
        {2530, 2048},
        {2532, 2051},
        {1562, MSG_SOFTMIC_GAIN_ENABLE},  // the last row
        {3502, MSG_SET_AUDIOPROXY_TRACE_ENABLE},
        {2023, MSG_SYS_GET_VOLUME_RANGE},
        {9999, 9999},  // no row
        {3503, 3503},  // above 3502
        {1017, 1017},  // no row
        {0, 0},
    };
    for (const Case &c : forward) {
        EXPECT_EQ(c.engId, AudNaeMsg2EngMsg(c.naeId)) << c.naeId;
    }
    const std::vector<Case> reverse = {
        {1002, MSG_FLASH_DATA},
        {1527, MSG_SYS_GET_DEVICE_CAPS},
        {2530, 2048},
        {3502, MSG_SET_AUDIOPROXY_TRACE_ENABLE},
        {1001, MSG_TERM_SHUT_DOWN},
        {MSG_QUIT, MSG_QUIT},  // no row
        {3801, 3801},          // above 3800
        {9999, 9999},
    };
    for (const Case &c : reverse) {
        EXPECT_EQ(c.naeId, AudEngMsg2NaeMsg(c.engId)) << c.engId;
    }
    // Every row maps both ways; there are 136 of them.
    u32 rows = 0;
    for (u32 id = 0; id <= 3502; id++) {
        u32 eng = AudNaeMsg2EngMsg(id);
        if (eng != id) {
            rows++;
            EXPECT_EQ(id, AudEngMsg2NaeMsg(eng)) << id;
        }
    }
    EXPECT_EQ(136u, rows);
}

TEST(NaeMsgMapTest, RequestClasses)
{
    struct Case {
        u32 id;
        u32 expected;
    };
    const std::vector<Case> response = {{1527, 1}, {2008, 1},
                                        {2009, 1}, {2022, 1},
                                        {1525, 1}, {1526, 1},
                                        {3501, 1}, {1531, 1},
                                        {1532, 1}, {2023, 1},
                                        {2014, 0}, {1003, 0},
                                        {9999, 0}, {MSG_SYS_GET_DEVICE_CAPS, 1} /* no row: itself */};
    for (const Case &c : response) {
        EXPECT_EQ(c.expected, AudIsResponseCmd(c.id)) << c.id;
    }
    const std::vector<Case> data = {{MSG_SET_RCV_CODEC_CAP, 1}, {MSG_SYS_GET_VOLUME_RANGE, 1},
                                    {MSG_SET_AIO_CALLBACK, 1},  {MSG_FLASH_DATA, 1},
                                    {MSG_RESET_CODEC, 0},       {MSG_SYS_GET_DEVICE_CAPS, 0}};
    for (const Case &c : data) {
        EXPECT_EQ(c.expected, AudIsApiDataMsg(c.id)) << c.id;
    }
}

TEST(NaeControlTest, NullRequest)
{
    EXPECT_EQ(kAllOnes, NAEControl(nullptr));
}

// Not ready after the bounded wait: 0xE000000 and one completion, nothing sent.
TEST(NaeControlTest, NotReadyAnswersOnceAfterTheWait)
{
    InEngineProcess([] {
        LogRecorder log;
        EngineTask master("AUDMCTRL");
        NewMessages masterNew(master);
        audmdouble::SetReady(false);
        DoneRecorder done;
        NAEControlInfo info = done.Request(1003);
        EXPECT_EQ(NAE_ERR_NOT_READY, NAEControl(&info));
        EXPECT_EQ(22u, audmdouble::ReadyChecks());
        EXPECT_EQ(u32{MSG_SYS_CHECK_ENGINE_READY}, info.respMsgId);
        EXPECT_EQ(NAE_ERR_NOT_READY, info.result);
        std::vector<DoneCall> calls = done.Calls();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(u32{MSG_SYS_CHECK_ENGINE_READY}, calls[0].value);
        EXPECT_EQ(NAE_ERR_NOT_READY, calls[0].result);
        EXPECT_FALSE(calls[0].hasData);
        EXPECT_EQ(0, calls[0].dataLen);
        EXPECT_TRUE(masterNew.Take().empty());
        EXPECT_EQ(1u, log.Matching("NAEControl wait for ready failed").size());
        EXPECT_EQ(1u, log.Matching("NAEWaitForReady try: 22, ready: 0").size());

        // Ready on the fourth check: the request goes through.
        audmdouble::SetReady(true, 3);
        done.Clear();
        info = done.Request(2014);
        EXPECT_EQ(0u, NAEControl(&info));
        EXPECT_EQ(4u, audmdouble::ReadyChecks());
        EXPECT_EQ(1u, log.Matching("NAEWaitForReady try: 3, ready: 1").size());
        EXPECT_EQ(1u, done.Calls().size());
        EXPECT_EQ(1u, masterNew.Take().size());
    });
}

// The master's answers of the synchronous requests: data for 1017 and
// 1821, an empty answer for every other id.
void AnswerAsMaster(TagMsgBlock *block, const Got &got)
{
    if (block->kind != OS_MSG_KIND_SYN_REQ) {
        return;
    }
    std::string answer;
    if (got.msg.msgId == MSG_SYS_GET_DEVICE_CAPS) {
        answer = "caps of " + std::to_string(static_cast<i64>(got.msg.sdwParam1)) + "/" +
                 std::to_string(static_cast<i64>(got.msg.sdwParam2));
    } else if (got.msg.msgId == MSG_GET_CODEC_CAPABILITY) {
        answer = got.hasData ? "codec caps for " + got.data : "codec caps without data";
    }
    EXPECT_EQ(0u, OsMsgSynSendResp(block, answer.empty() ? nullptr : answer.data(), static_cast<u32>(answer.size())));
}

TEST(NaeControlTest, ResponseCommandsAnswerSynchronously)
{
    InEngineProcess([] {
        EngineTask master("AUDMCTRL", 0, true, AnswerAsMaster);
        NewMessages masterNew(master);
        const std::string request = "codec request";
        struct Case {
            const char *name;
            u32 cmd;
            i32 arg1;
            i32 arg2;
            const std::string *ext;
            u32 engId;
            u32 result;
            bool hasData;
            std::string data;
        };
        const std::vector<Case> cases = {
            {"device caps", 1527, 3, -4, nullptr, MSG_SYS_GET_DEVICE_CAPS, 0, true, "caps of 3/-4"},
            {"data request", 2022, 0, 0, &request, MSG_GET_CODEC_CAPABILITY, 0, true, "codec caps for " + request},
            {"data request without data", 2022, 5, 100, nullptr, MSG_GET_CODEC_CAPABILITY, 0, true,
             "codec caps without data"},
            // an empty answer is no answer
            {"empty answer", 1532, 0, 0, nullptr, MSG_GET_DEV_STATUS, kAllOnes, false, ""},
        };
        for (const Case &c : cases) {
            DoneRecorder done;
            NAEControlInfo info =
                c.ext != nullptr ? done.WithText(c.cmd, 0, *c.ext) : done.Request(c.cmd, 0, c.arg1, c.arg2);
            EXPECT_EQ(c.result, NAEControl(&info)) << c.name;
            EXPECT_EQ(c.engId, info.respMsgId) << c.name;
            EXPECT_EQ(c.result, info.result) << c.name;
            std::vector<DoneCall> calls = done.Calls();
            ASSERT_EQ(1u, calls.size()) << c.name;
            EXPECT_EQ(c.engId, calls[0].value) << c.name;
            EXPECT_EQ(c.result, calls[0].result) << c.name;
            EXPECT_EQ(c.hasData, calls[0].hasData) << c.name;
            EXPECT_EQ(c.data, calls[0].data) << c.name;
            EXPECT_EQ(static_cast<i32>(c.data.size()), calls[0].dataLen) << c.name;
        }
        std::vector<Got> got = masterNew.Take();
        ASSERT_EQ(cases.size(), got.size());
        for (const Got &g : got) {
            EXPECT_EQ(u32{OS_MSG_KIND_SYN_REQ}, g.kind);
            EXPECT_EQ(u32{AUD_TASK_API}, g.msg.taskId);
        }
        EXPECT_EQ(u64(-4), got[0].msg.sdwParam2);  // sign-extended
        EXPECT_TRUE(got[1].hasData);
        EXPECT_FALSE(got[2].hasData);  // the integers are never taken for an address
        EXPECT_EQ(5u, got[2].msg.sdwParam1);
    });
}

TEST(NaeControlTest, FailedSynchronousSendGivesItsCode)
{
    InEngineProcess([] {
        LogRecorder log;
        DoneRecorder done;
        NAEControlInfo info = done.Request(1527);
        u32 ret = NAEControl(&info);
        EXPECT_NE(0u, ret);
        EXPECT_NE(kAllOnes, ret);
        std::vector<DoneCall> calls = done.Calls();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(ret, calls[0].result);
        EXPECT_FALSE(calls[0].hasData);
        EXPECT_EQ(1u, log.Matching("trans nae msg[0x3f9] failed").size());
    });
}

TEST(NaeControlTest, AsynchronousRequestsReachAudmCtrl)
{
    InEngineProcess([] {
        EngineTask master("AUDMCTRL");
        NewMessages masterNew(master);
        const std::string loss = "loss report";
        struct Case {
            const char *name;
            u32 cmd;
            u32 subCmd;
            i32 arg1;
            i32 arg2;
            const std::string *ext;
            u16 engId;
            bool hasData;
        };
        const std::vector<Case> cases = {
            {"reset codec", 2014, 5, 7, -3, nullptr, MSG_RESET_CODEC, false},
            {"no row", 9999, 0, 1, 2, nullptr, 9999, false},
            {"data message", 2013, 0, 0, 0, &loss, MSG_REMOTE_PKT_LOSS, true},
            {"data message without data", 2013, 0, 5, 100, nullptr, MSG_REMOTE_PKT_LOSS, false},
            {"extArgs of a plain message", 2014, 0, 0, 0, &loss, MSG_RESET_CODEC, false},
        };
        for (const Case &c : cases) {
            DoneRecorder done;
            NAEControlInfo info = c.ext != nullptr ? done.WithText(c.cmd, c.subCmd, *c.ext)
                                                   : done.Request(c.cmd, c.subCmd, c.arg1, c.arg2);
            EXPECT_EQ(0u, NAEControl(&info)) << c.name;
            EXPECT_EQ(c.engId, info.respMsgId) << c.name;
            std::vector<DoneCall> calls = done.Calls();
            ASSERT_EQ(1u, calls.size()) << c.name;
            EXPECT_EQ(c.engId, calls[0].value) << c.name;
            EXPECT_EQ(0u, calls[0].result) << c.name;
            EXPECT_FALSE(calls[0].hasData) << c.name;
        }
        std::vector<Got> got = masterNew.Take();
        ASSERT_EQ(cases.size(), got.size());
        for (size_t i = 0; i < cases.size(); i++) {
            const Case &c = cases[i];
            const Got &g = got[i];
            EXPECT_EQ(u32{OS_MSG_KIND_ASYN}, g.kind) << c.name;
            EXPECT_EQ(u32{AUD_TASK_API}, g.msg.taskId) << c.name;
            EXPECT_EQ(c.engId, g.msg.msgId) << c.name;
            EXPECT_EQ(c.subCmd, g.msg.uwSubMsgID) << c.name;
            EXPECT_EQ(c.hasData, g.hasData) << c.name;
            if (c.hasData) {
                EXPECT_EQ(*c.ext, g.data) << c.name;
            } else if (c.ext == nullptr) {
                EXPECT_EQ(static_cast<u64>(static_cast<i64>(c.arg1)), g.msg.sdwParam1) << c.name;
                EXPECT_EQ(static_cast<u64>(static_cast<i64>(c.arg2)), g.msg.sdwParam2) << c.name;
            }
        }
    });
}

TEST(NaeControlTest, NoCompletionIsFine)
{
    InEngineProcess([] {
        EngineTask master("AUDMCTRL");
        NewMessages masterNew(master);
        NAEControlInfo info{};
        info.cmd = 2014;
        EXPECT_EQ(0u, NAEControl(&info));
        EXPECT_EQ(u32{MSG_RESET_CODEC}, info.respMsgId);
        EXPECT_EQ(1u, masterNew.Take().size());
    });
}

TEST(NaeControlTest, SendSimpMsgToAudmCtrl)
{
    InEngineProcess([] {
        EngineTask master("AUDMCTRL");
        NewMessages masterNew(master);
        const std::string info = "track and channel";
        AudioMsg data = audmsgtest::WithData(MSG_ENC_SITE_STREAM_INFO, info, 1);
        AudioMsg plain = audmsgtest::Plain(MSG_ENC_HOLD, 2, 0);
        EXPECT_EQ(0u, NAESendSimpMsgToAudmCtrl(&data));
        EXPECT_EQ(0u, NAESendSimpMsgToAudmCtrl(&plain));
        EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, NAESendSimpMsgToAudmCtrl(nullptr));
        std::vector<Got> got = masterNew.Take();
        ASSERT_EQ(2u, got.size());
        EXPECT_TRUE(got[0].hasData);
        EXPECT_EQ(info, got[0].data);
        EXPECT_EQ(1u, got[0].msg.uwSubMsgID);
        EXPECT_FALSE(got[1].hasData);
        EXPECT_EQ(2u, got[1].msg.sdwParam1);
        for (const Got &g : got) {
            EXPECT_EQ(u32{AUD_TASK_API}, g.msg.taskId);
        }
    });
}

}  // namespace
