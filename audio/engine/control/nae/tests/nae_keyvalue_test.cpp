// The key/value controls of NAEControl against AUDMCTRL, AUDAO and AUDAM
// tasks of the test process, with the master's message record as a double.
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
constexpr u32 kSetCmd = 2510;  // any id: the keys choose the messages

struct Sent {
    u16 msgId;
    i64 param1;
    i64 param2;  // checked only for the EQ rows
};

struct Rec {
    u16 msgId;
    std::string keyName;
};

TEST(NaeKeyValueSetTest, PairsBecomeMessagesByKeyPrefix)
{
    InEngineProcess([] {
        LogRecorder log;
        EngineTask master("AUDMCTRL");
        NewMessages masterNew(master);
        struct Case {
            const char *text;
            u32 result;
            u32 respMsgId;
            std::vector<Sent> sent;
            std::vector<Rec> rec;
            bool eq;
        };
        const std::vector<Case> cases = {
            {"vendor.example-audio-ext-leak-level=5",
             1,
             MSG_SET_LEAK_LEVEL,
             {},
             {{MSG_SET_LEAK_LEVEL, "leak-level"}},
             false},
            {"bt_wbs=on",
             0,
             MSG_SCO_SAMPLE_SWITCH,
             {{MSG_SCO_SAMPLE_SWITCH, 1, 0}},
             {{MSG_SCO_SAMPLE_SWITCH, ""}},
             false},
            {"bt_wbs=off",
             0,
             MSG_SCO_SAMPLE_SWITCH,
             {{MSG_SCO_SAMPLE_SWITCH, 0, 0}},
             {{MSG_SCO_SAMPLE_SWITCH, ""}},
             false},
            {"A2dpSuspended=true", 0, MSG_SCO_PAUSE, {{MSG_SCO_PAUSE, 1, 0}}, {{MSG_SCO_PAUSE, ""}}, false},
            {"vendor.example-audio-ext-eq-medium-gain=-2",
             0,
             MSG_EQ_SET,
             {{MSG_EQ_SET, 1, -2}},
             {{MSG_EQ_SET, "eq-medium-gain"}},
             true},
            // one key, the three EQ rows
            {"vendor.example-audio-ext-eq=3",
             0,
             MSG_EQ_SET,
             {{MSG_EQ_SET, 0, 3}, {MSG_EQ_SET, 1, 3}, {MSG_EQ_SET, 2, 3}},
             {{MSG_EQ_SET, "eq-low-gain"}, {MSG_EQ_SET, "eq-medium-gain"}, {MSG_EQ_SET, "eq-high-gain"}},
             true},
            {"vendor.example-audio-ext-leak-level=2;bt_wbs=off",
             0,
             MSG_SCO_SAMPLE_SWITCH,
             {{MSG_SET_LEAK_LEVEL, 2, 0}, {MSG_SCO_SAMPLE_SWITCH, 0, 0}},
             {{MSG_SET_LEAK_LEVEL, "leak-level"}, {MSG_SCO_SAMPLE_SWITCH, ""}},
             false},
            // the last match decides the result
            {"vendor.example-audio-ext-leak-level=2;vendor.example-audio-ext-leak-level=9",
             1,
             MSG_SET_LEAK_LEVEL,
             {{MSG_SET_LEAK_LEVEL, 2, 0}},
             {{MSG_SET_LEAK_LEVEL, "leak-level"}, {MSG_SET_LEAK_LEVEL, "leak-level"}},
             false},
            {"vendor.example-audio-ext-up-gain=-12",
             0,
             MSG_ANDROID_UP_AGC_SET,
             {{MSG_ANDROID_UP_AGC_SET, -12, 0}},
             {{MSG_ANDROID_UP_AGC_SET, "up-gain"}},
             false},
            {"vendor.example-audio-ext-up-gain=-13",
             1,
             MSG_ANDROID_UP_AGC_SET,
             {},
             {{MSG_ANDROID_UP_AGC_SET, "up-gain"}},
             false},
            {"no-such-key=1", 1, MSG_SET_LEAK_LEVEL, {}, {}, false},  // the mapped cmd
            {"bt_wbs", 1, MSG_SET_LEAK_LEVEL, {}, {}, false},         // a key without a value
            {";;=;", 1, MSG_SET_LEAK_LEVEL, {}, {}, false},
        };
        for (const Case &c : cases) {
            audmdouble::ClearRecorded();
            DoneRecorder done;
            const std::string text = c.text;
            NAEControlInfo info = done.WithText(kSetCmd, NAE_SUBCMD_KV_SET, text);
            EXPECT_EQ(c.result, NAEControl(&info)) << c.text;
            EXPECT_EQ(c.respMsgId, info.respMsgId) << c.text;
            std::vector<DoneCall> calls = done.Calls();
            ASSERT_EQ(1u, calls.size()) << c.text;
            EXPECT_EQ(c.respMsgId, calls[0].value) << c.text;
            EXPECT_EQ(c.result, calls[0].result) << c.text;
            EXPECT_FALSE(calls[0].hasData) << c.text;

            std::vector<Got> got = masterNew.Take();
            ASSERT_EQ(c.sent.size(), got.size()) << c.text;
            for (size_t i = 0; i < got.size(); i++) {
                EXPECT_EQ(c.sent[i].msgId, got[i].msg.msgId) << c.text;
                EXPECT_EQ(NAE_SUBCMD_KV_SET, got[i].msg.uwSubMsgID) << c.text;
                EXPECT_EQ(u32{AUD_TASK_API}, got[i].msg.taskId) << c.text;
                EXPECT_EQ(c.sent[i].param1, static_cast<i64>(got[i].msg.sdwParam1)) << c.text;
                if (c.eq) {
                    EXPECT_EQ(c.sent[i].param2, static_cast<i64>(got[i].msg.sdwParam2)) << c.text;
                }
                EXPECT_FALSE(got[i].hasData) << c.text;
            }
            std::vector<audmdouble::RecEntry> rec = audmdouble::Recorded();
            ASSERT_EQ(c.rec.size(), rec.size()) << c.text;
            for (size_t i = 0; i < rec.size(); i++) {
                EXPECT_EQ(u32{AUD_TASK_AUDMCTRL}, rec[i].taskId) << c.text;
                EXPECT_EQ(c.rec[i].msgId, rec[i].msg.msgId) << c.text;
                EXPECT_EQ(c.rec[i].keyName, rec[i].keyName) << c.text;
            }
        }
        EXPECT_EQ(1u, log.Matching("value overflow Out-of-range[0, 3], uwMsgID[2013] value[5]").size());
        EXPECT_EQ(1u, log.Matching("Auds Transfer Msg2DstCpu uwMsgID[2013] sdwParam1[5] ret[1]").size());
        EXPECT_EQ(1u, log.Matching("receive len[9] keyvalue: [bt_wbs=on]").size());
    });
}

// The two flag keys also store their flag and tell AUDAO.
TEST(NaeKeyValueSetTest, FlagKeysTellTheOutputTask)
{
    InEngineProcess([] {
        EngineTask master("AUDMCTRL");
        NewMessages masterNew(master);
        EngineTask ao("AUDAO");
        NewMessages aoNew(ao);
        EXPECT_EQ(0u, NAEGetAecEnableFlag());
        EXPECT_EQ(0u, NAEGetRecordPlayFlag());
        DoneRecorder done;
        const std::string text =
            "vendor.example-audio-ext-aec-enable=1;vendor.example-audio-ext-up-recordplay-enable=1";
        NAEControlInfo info = done.WithText(kSetCmd, NAE_SUBCMD_KV_SET, text);
        EXPECT_EQ(0u, NAEControl(&info));
        EXPECT_EQ(1u, NAEGetAecEnableFlag());
        EXPECT_EQ(1u, NAEGetRecordPlayFlag());
        std::vector<Got> toAo = aoNew.Take();
        ASSERT_EQ(2u, toAo.size());
        EXPECT_EQ(AUD_MSG_ANDROID_AEC_FLAG, toAo[0].msg.msgId);
        EXPECT_EQ(AUD_MSG_ANDROID_RECORDPLAY_FLAG, toAo[1].msg.msgId);
        for (const Got &g : toAo) {
            EXPECT_EQ(u32{AUD_TASK_AIANDROID}, g.msg.taskId);
            EXPECT_EQ(1u, g.msg.sdwParam1);
        }
        std::vector<Got> toMaster = masterNew.Take();
        ASSERT_EQ(2u, toMaster.size());
        for (const Got &g : toMaster) {
            EXPECT_EQ(AUD_MSG_ANDROID_FLAG_KEY, g.msg.msgId);
            EXPECT_EQ(1u, g.msg.sdwParam1);
        }
        std::vector<audmdouble::RecEntry> rec = audmdouble::Recorded();
        ASSERT_EQ(2u, rec.size());
        EXPECT_EQ("aec-enable", rec[0].keyName);
        EXPECT_EQ("up-recordplay-enable", rec[1].keyName);

        // out of range: neither stored nor sent
        done.Clear();
        const std::string off = "vendor.example-audio-ext-aec-enable=2";
        info = done.WithText(kSetCmd, NAE_SUBCMD_KV_SET, off);
        EXPECT_EQ(1u, NAEControl(&info));
        EXPECT_EQ(1u, NAEGetAecEnableFlag());
        EXPECT_TRUE(aoNew.Take().empty());
    });
}

// Only the first ten pairs count.
TEST(NaeKeyValueSetTest, ElevenPairsHandleTen)
{
    InEngineProcess([] {
        EngineTask master("AUDMCTRL");
        NewMessages masterNew(master);
        std::string text;
        for (int i = 0; i < 10; i++) {
            text += "bt_wbs=" + std::to_string(i % 2) + ";";
        }
        text += "vendor.example-audio-ext-leak-level=1";
        DoneRecorder done;
        NAEControlInfo info = done.WithText(kSetCmd, NAE_SUBCMD_KV_SET, text);
        EXPECT_EQ(0u, NAEControl(&info));
        EXPECT_EQ(u32{MSG_SCO_SAMPLE_SWITCH}, info.respMsgId);
        std::vector<Got> got = masterNew.Take();
        ASSERT_EQ(10u, got.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(MSG_SCO_SAMPLE_SWITCH, got[i].msg.msgId);
            EXPECT_EQ(i % 2, got[i].msg.sdwParam1);
        }
        EXPECT_EQ(10u, audmdouble::Recorded().size());
    });
}

TEST(NaeKeyValueSetTest, BadLengthsAndLongTokens)
{
    InEngineProcess([] {
        LogRecorder log;
        EngineTask master("AUDMCTRL");
        NewMessages masterNew(master);
        const std::string valid = "bt_wbs=1";
        const std::string big(2000, ';');
        std::string longest = valid + std::string(1023 - valid.size(), ';');
        struct Case {
            const char *name;
            const std::string *text;
            i32 extLen;
            u32 result;
            size_t sent;
        };
        const std::vector<Case> cases = {
            {"no text", nullptr, 8, 1, 0},         {"length 0", &valid, 0, 1, 0},
            {"negative length", &valid, -1, 1, 0}, {"length 1024", &big, 1024, 1, 0},
            {"length 1023", &longest, 1023, 0, 1}, {"length short of the value", &valid, 6, 1, 0},
        };
        for (const Case &c : cases) {
            DoneRecorder done;
            NAEControlInfo info = done.Request(kSetCmd, NAE_SUBCMD_KV_SET);
            info.extArgs = c.text != nullptr ? const_cast<char *>(c.text->data()) : nullptr;
            info.extLen = c.extLen;
            EXPECT_EQ(c.result, NAEControl(&info)) << c.name;
            std::vector<DoneCall> calls = done.Calls();
            ASSERT_EQ(1u, calls.size()) << c.name;
            EXPECT_EQ(c.result, calls[0].result) << c.name;
            EXPECT_EQ(c.sent, masterNew.Take().size()) << c.name;
        }
        // A key longer than 63 characters is cut and matches nothing.
        const std::string longKey = std::string(70, 'k') + "=1";
        DoneRecorder done;
        NAEControlInfo info = done.WithText(kSetCmd, NAE_SUBCMD_KV_SET, longKey);
        EXPECT_EQ(1u, NAEControl(&info));
        EXPECT_EQ(1u, log.Matching("strncpy_s failed, len:70").size());
        EXPECT_TRUE(masterNew.Take().empty());
    });
}

// AUDAM answers the fence VAD with 4 bytes and the fence capability with 2.
void AnswerAsAutoMixer(TagMsgBlock *block, const Got &got)
{
    if (block->kind != OS_MSG_KIND_SYN_REQ) {
        return;
    }
    if (got.msg.msgId == MSG_GET_FENCE_VAD) {
        u32 value = 7;
        EXPECT_EQ(0u, OsMsgSynSendResp(block, &value, sizeof(value)));
    } else {
        u16 value = 3;
        EXPECT_EQ(0u, OsMsgSynSendResp(block, &value, sizeof(value)));
    }
}

TEST(NaeKeyValueGetTest, OneKeyAskedOfTheAutoMixer)
{
    InEngineProcess([] {
        LogRecorder log;
        EngineTask am("AUDAM", 0, true, AnswerAsAutoMixer);
        NewMessages amNew(am);
        const std::string vad = "vendor.example-audio-ext-voice-screen-vad";
        const std::string cap = "vendor.example-audio-ext-voice-screen-cap";
        const std::string prefix = "vendor.example-audio-ext-voice-screen";
        const std::string other = "vendor.example-audio-ext-voice-screen-xyz";
        const std::string big(2000, 'v');
        struct Case {
            const char *name;
            const std::string *key;
            i32 extLen;
            u32 code;
            u32 value;  // the result field afterwards; 99 before
            std::vector<u16> asked;
        };
        const std::vector<Case> cases = {
            {"vad", &vad, static_cast<i32>(vad.size()), 0, 7, {MSG_GET_FENCE_VAD}},
            {"prefix matches the first row", &prefix, static_cast<i32>(prefix.size()), 0, 7, {MSG_GET_FENCE_VAD}},
            // an answer without its 4 bytes gives no value
            {"cap", &cap, static_cast<i32>(cap.size()), kAllOnes, 99, {MSG_GET_FENCE_CAP}},
            {"no row", &other, static_cast<i32>(other.size()), 1, 99, {}},
            {"length 0", &vad, 0, 1, 99, {}},
            {"length 1024", &big, 1024, 1, 99, {}},
        };
        for (const Case &c : cases) {
            DoneRecorder done;
            NAEControlInfo info = done.Request(1, NAE_SUBCMD_KV_GET);
            info.extArgs = const_cast<char *>(c.key->data());
            info.extLen = c.extLen;
            info.result = 99;
            EXPECT_EQ(c.code, NAEControl(&info)) << c.name;
            EXPECT_EQ(c.code, info.respMsgId) << c.name;
            EXPECT_EQ(c.value, info.result) << c.name;
            std::vector<DoneCall> calls = done.Calls();
            ASSERT_EQ(1u, calls.size()) << c.name;
            EXPECT_EQ(c.code, calls[0].value) << c.name;
            EXPECT_EQ(c.value, calls[0].result) << c.name;
            std::vector<Got> got = amNew.Take();
            ASSERT_EQ(c.asked.size(), got.size()) << c.name;
            for (size_t i = 0; i < got.size(); i++) {
                EXPECT_EQ(c.asked[i], got[i].msg.msgId) << c.name;
                EXPECT_EQ(u32{AUD_TASK_AIANDROID}, got[i].msg.taskId) << c.name;
                EXPECT_EQ(u32{OS_MSG_KIND_SYN_REQ}, got[i].kind) << c.name;
                EXPECT_EQ(0u, got[i].msg.sdwParam1) << c.name;
                EXPECT_EQ(0u, got[i].msg.sdwParam2) << c.name;
                EXPECT_FALSE(got[i].hasData) << c.name;
            }
        }
        EXPECT_EQ(2u, log.Matching("=[7]]").size());

        // Without text: no completion at all.
        DoneRecorder done;
        NAEControlInfo info = done.Request(1, NAE_SUBCMD_KV_GET);
        info.extLen = 5;
        EXPECT_EQ(kAllOnes, NAEControl(&info));
        EXPECT_TRUE(done.Calls().empty());
    });
}

TEST(NaeKeyValueGetTest, FailedSendGivesItsCode)
{
    InEngineProcess([] {
        const std::string vad = "vendor.example-audio-ext-voice-screen-vad";
        DoneRecorder done;
        NAEControlInfo info = done.WithText(1, NAE_SUBCMD_KV_GET, vad);
        info.result = 99;
        u32 code = NAEControl(&info);
        EXPECT_NE(0u, code);
        EXPECT_NE(1u, code);
        EXPECT_EQ(99u, info.result);
        ASSERT_EQ(1u, done.Calls().size());
        EXPECT_EQ(code, done.Calls()[0].value);
    });
}

}  // namespace
