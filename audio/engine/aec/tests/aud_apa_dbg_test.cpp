// The 3A debug commands' replies as the debug shell reads them: NAEDebug of
// the slave module with a recording output, the real master task made
// ready as a one-cpu engine (the slave's init-ok, the cpu configuration
// answered as a slave does) beside the running 3A task, whose frames and
// messages the reports follow; and the report texts that no command of the
// shell's table reaches, or that depend on a status copy, built on their own.
#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "aud_apa_dbg.h"
#include "aud_apa_test_support.h"
#include "aud_audio_cap.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_info.h"
#include "auds_queue.h"
#include "auds_sf.h"
#include "audm_ctrl.h"
#include "audm_test_support.h"
#include "nae_ctrl.h"

namespace {

using apatest::ApaTask;

constexpr u32 kCpu = 0x1;

// Every text the command sent, in order.
class Replies {
public:
    // Runs the slave module's command name with args through NAEDebug.
    i32 Run(const char *name, std::vector<std::string> args = {})
    {
        texts.clear();
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(&a[0]);
        }
        NAEDebugInfo info{};
        info.moduleType = NAE_DEBUG_MODULE_SLAVE;
        info.cmdName = name;
        info.argc = static_cast<u32>(argv.size());
        info.argv = argv.empty() ? nullptr : argv.data();
        info.context = this;
        info.output = &Replies::Take;
        return NAEDebug(&info);
    }
    std::string All() const
    {
        std::string all;
        for (const std::string &t : texts) {
            all += t;
        }
        return all;
    }
    std::vector<std::string> texts;

private:
    static void Take(const char *text, u32, void *context) { static_cast<Replies *>(context)->texts.push_back(text); }
};

class ApaDbgReplies : public audmtest::EngineFileTest {
protected:
    ApaDbgReplies() : EngineFileTest(audmtest::OneCpuTerminal()) {}

    // In the child: before (the configuration, ahead of the tasks), the 3A
    // task, the master ready, then fn.
    // items, when given, replace the task's two channels.
    void WithReadyMaster(const std::function<void(ApaTask &)> &fn, const std::function<void()> &before = {},
                         const std::vector<AudApaItem> &items = {})
    {
        InConfigured([&](audmsgtest::LogRecorder &) {
            if (before) {
                before();
            }
            ApaTask task(nuvi::testing::BuildLibDir(), nullptr, items);
            audmtest::Master master;
            AudioMsg initOk = audmsgtest::Plain(MSG_SLAVE_INIT_OK, kCpu, 1);
            ASSERT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&initOk));
            ASSERT_TRUE(nuvi::testing::WaitFor([&] {
                for (const audmsgtest::Got &g : task.Ctrl().All()) {
                    if (g.msg.msgId == MSG_CPU_CONFIG) {
                        return true;
                    }
                }
                return false;
            })) << "no cpu configuration";
            AudioMsg cfgOk = audmsgtest::Plain(MSG_SLAVE_CFG_OK, kCpu, 1);
            ASSERT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&cfgOk));
            ASSERT_TRUE(nuvi::testing::WaitFor([] { return AudmIsReady() != 0; })) << "the master is not ready";
            fn(task);
        });
    }
};

// In order: the instance, once a case has it, stays.
struct ReplyCase {
    const char *what;
    const char *command;
    std::vector<std::string> args;
    bool withChannel;  // the 3A instance exists
    i32 result;
    std::vector<std::string> texts;  // every reply, in order
};

TEST_F(ApaDbgReplies, SettersAnswerTheirTexts)
{
    const ReplyCase cases[] = {
        {"NLP switch", "SwitchMaec", {"6", "1"}, false, 0, {"Switch NLP Success! ChnID1 bSwitch[1]\r\n"}},
        {"residual echo: two lines", "SwitchMaec", {"7", "0"}, false, 0,
         {"Maec SWITCH_RES Success! ChnID1 bSwitch[0]\r\nSwitch Res Success! ChnID1 bSwitch[0]\r\n"}},
        {"EQ switch without an instance", "SwitchMaec", {"1", "1"}, false, -1, {"ApaChnInfo is NULL\r\n"}},
        {"status without an instance", "GetMaecStatus", {}, false, 0, {"ApaChnInfo is NULL\r\n"}},
        {"EQ switch with an instance", "SwitchMaec", {"1", "1"}, true, 0, {"Switch Maec Eq Success! ChnID1 enable[1]\r\n"}},
        {"switch 22 is refused", "SwitchMaec", {"22", "1"}, false, -1, {"invalid param\r\n"}},
        {"reset 7 only replies", "ResetMaec", {"7"}, false, 0, {"Send Reset Maec Msg successfully.\r\n"}},
        {"reset 26", "ResetMaec", {"26"}, false, -1, {"Error ChId\r\n"}},
        {"enhance for a group that does not exist", "SetMaecAnsEnhance", {"3", "1"}, true, -1,
         {"Channel not Create!\r\n"}},
        {"enhance group 1", "SetMaecAnsEnhance", {"1", "1"}, true, 0, {"set Maec ans enhance successfully\r\n"}},
        {"minimum gain", "SetMaecAnsMinGain", {"4"}, false, 0,
         {"Switch Maec Ans Min Gain Success! lAnsMinGain[4]\r\nSwitch Maec Ans Min Gain Success! ChnID1 "
          "lAnsMinGain[4]\r\n"}},
        {"AGC 2", "SetAGC", {"2"}, false, 0, {"Send Set AGC Msg successfully.\r\n"}},
        {"expected noise level", "SetAnsExpectNoise", {"60"}, false, 0,
         {"Set Ans Expect Noise Level Success! ChnID1 ulValue[60]\r\n"}},
        {"status with an argument", "GetMaecStatus", {"x"}, false, -1, {"Bad Param\r\n"}},
        {"info with an argument", "GetMaecInfo", {"x"}, false, -1, {"invalid param\r\n"}},
    };
    WithReadyMaster([&](ApaTask &task) {
        for (const ReplyCase &c : cases) {
            SCOPED_TRACE(c.what);
            if (c.withChannel && AudsGetApaChnManage()->apaHandle == nullptr) {
                task.OpenChannel();
                ASSERT_NE(nullptr, AudsGetApaChnManage()->apaHandle);
            }
            Replies out;
            EXPECT_EQ(c.result, out.Run(c.command, c.args));
            EXPECT_EQ(c.texts, out.texts);
        }
    });
}

// Lines of text, split at CR LF or LF.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

bool HasLine(const std::string &text, const std::string &line)
{
    for (const std::string &l : Lines(text)) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

// The playback's reference node with its frame count.
void PostCountedReference(u32 frameCount)
{
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(nullptr, node) << std::hex << err;
    const u32 head[AUD_APA_REF_HEAD_WORDS] = {frameCount, 1, AUD_APA_SAMPLE_NUM, 0};
    memcpy(apatest::Data(node), head, sizeof(head));
    memset(apatest::Data(node) + sizeof(head), 0, AUD_APA_SAMPLE_NUM * sizeof(i16));
    ASSERT_EQ(0u, AcmQuePostEx(AudsQueHandlePtr(), node, Q_REF_DATA_3A_F));
}

// Frames through the task on its opened channel: with a reference node of
// each given frame count (0 for none).
void RunFrames(ApaTask &task, const std::vector<u32> &refCounts, size_t &driven)
{
    std::vector<i16> mic(AUD_APA_SAMPLE_NUM);
    for (u32 i = 0; i < mic.size(); i++) {
        mic[i] = static_cast<i16>((i * 37) % 2001 - 1000);
    }
    for (u32 count : refCounts) {
        if (count != 0) {
            PostCountedReference(count);
        }
        (void)apatest::RunFrame(task, mic.data(), nullptr, driven);
    }
    task.Fence();
}

std::string Fmt2(float v)
{
    char text[32];
    (void)snprintf(text, sizeof(text), "%.2f", static_cast<double>(v));
    return text;
}

// The switch report's value under a column name.
std::string SwitchColumn(const std::string &report, const std::string &name)
{
    const std::vector<std::string> lines = Lines(report);
    if (lines.size() < 3) {
        return "";
    }
    std::istringstream names(lines[1]), values(lines[2]);
    std::string n, v;
    while (names >> n && values >> v) {
        if (n == name) {
            return v;
        }
    }
    return "";
}

std::string Repeat(const std::string &piece, u32 times)
{
    std::string s;
    for (u32 i = 0; i < times; i++) {
        s += piece;
    }
    return s;
}

// A line that the text holds, or a text that it equals.
struct TextCase {
    size_t text;       // which reply
    std::string line;  // a whole line of it, or with whole set the whole text
    bool whole;
};

void ExpectTexts(const std::vector<std::string> &texts, const std::vector<TextCase> &cases)
{
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_LT(c.text, texts.size());
        if (c.whole) {
            EXPECT_EQ(c.line, texts[c.text]);
        } else {
            EXPECT_TRUE(HasLine(texts[c.text], c.line)) << texts[c.text];
        }
    }
}

// GetMaecInfo on an opened channel: the main report (terminal, work mode,
// counts, parameters, reference processing), the fence's, the reference
// reads', the large 3A status values' and the frequency-shift test's, each
// following what the task did: two run-mute messages, a new NLP threshold,
// two reference nodes and a frame without one, large status values, the
// shift test switched on.
TEST_F(ApaDbgReplies, InfoSendsFiveReportsThatFollowTheTask)
{
    WithReadyMaster([](ApaTask &task) {
        task.OpenChannel();
        ASSERT_NE(nullptr, AudsGetApaChnManage()->apaHandle);
        task.Send(AUD_TASK_AUDCTRL, audmsgtest::Plain(MSG_MIC_RUN_MUTE, 1));
        task.Send(AUD_TASK_AUDCTRL, audmsgtest::Plain(MSG_MIC_RUN_MUTE, 0));
        task.Send(AUD_TASK_AUDCTRL, audmsgtest::Plain(MSG_SET_MAEC_NLP_THRD, 21));
        // The library's status value of each block, above the large mark.
        AudsGetApaStatus()->statusValue = 3000000;
        size_t driven = 0;
        RunFrames(task, {40, 41, 0}, driven);
        Replies sf;
        ASSERT_EQ(0, sf.Run("SwitchMaec", {"19", "1"}));

        Replies out;
        ASSERT_EQ(0, out.Run("GetMaecInfo"));
        ASSERT_EQ(5u, out.texts.size());
        const std::string &main = out.texts[0];
        EXPECT_EQ(0u, main.find("************Apa_Info_start*************\r\n\n")) << main;
        size_t at = 0;
        for (const char *head : {"enAIInputDev", "bSupportDnn", "XlrMix", "lNlpThrd", "InitRefDelayNum"}) {
            const size_t next = main.find(head);
            EXPECT_LT(at, next) << head << " follows the report before it";
            at = next;
        }
        const std::string eng = "eng: " + Repeat("0.000, ", SF_MIC_TRACKS);
        ExpectTexts(out.texts, {
            {0, "WorkMode          : [0] MONO_WORK_MODE", false},
            {0, "MicType           : [0x1] AUDIO_E_MIC_TYPE_XLR", false},
            {0, "MaecWorkSR        : [0x5] SAMPLE_RATE_48K", false},
            {0, "NoiseMode         : NOISE_NORMAL[0x0]", false},
            {0, "getRefDataFailed  : 1", false},
            {0, "MicRunMute   : 0", false},
            {0, "ProRunMuteCnt: 2", false},
            {0, "lNlpThrd            : 21", false},
            {0, "isEncoding  : 1", false},
            {0, "usbSpkEnable    : 0", false},
            {0, "usbMicCardId [0, 0, 0, 0, 0, 0]", false},
            {0, "GetRefDataSuccess   : 2", false},
            {1, "FillRefDataSuccess  : 2", false},
            {2,
             "--------Maec_Ref_Info:\r\n        GetFailed TotalRefNode NextRefSN bGetRef enRefTrack    MaxTick  "
             "MinTick  CurTick  bTimeSync CoefLen coefSaveFlag CoefFlg\r\n"
             "chn1: 1         2            42        0       [0x1]SINGLE  ",
             true},
            {3, "npuTimeOutCnt:3 ", false},
            {4, "curType: idle, lastType: idle, mode: 0, result: , retData: ", false},
            {4, "stop: 0, enable: 1, diffFreq: 0.000, tmpFreq: 0.000, idx: 0, noise: 0.000, echoDb: 0.000", false},
            {4, eng, false},
            {4, "---------snr--------- 0.050000 0.010000 0.002000", false},
            {4, "cnt:0, snr3:0, snr6:0, snr12:0, engCnt:0, engl3:0, engl5:0, engm5:0, flg:0", false},
        });
        // Three blocks, each with its large value (3) and local time.
        const std::regex entry("^( 1| 2| 3)  3   \\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d:0 $");
        size_t entries = 0;
        for (const std::string &l : Lines(out.texts[3])) {
            entries += std::regex_match(l, entry) ? 1 : 0;
        }
        EXPECT_EQ(3u, entries) << out.texts[3];
        EXPECT_NE(std::string::npos, out.texts[3].find("process run time \r\n" + Repeat("0 ", 16))) << out.texts[3];
    });
}

// GetMaecStatus on an opened channel: the echo channel with its reference's
// filter reports and other values, then the switches, the channel enables,
// the status, the DNN and the motor reports (no EQ while it is off, no delay
// adjustment recorded); the library's frame count follows the frames run.
TEST_F(ApaDbgReplies, StatusSendsEveryReportOfAnOpenedChannel)
{
    WithReadyMaster([](ApaTask &task) {
        task.OpenChannel();
        ASSERT_NE(nullptr, AudsGetApaChnManage()->apaHandle);
        ASSERT_EQ(1u, AudsGetApaStatus()->chnNum);
        size_t driven = 0;
        RunFrames(task, {1, 2, 3, 4}, driven);
        for (const char *nlp : {"0", "1"}) {
            Replies sw;
            ASSERT_EQ(0, sw.Run("SwitchMaec", {"6", nlp}));
            Replies st;
            ASSERT_EQ(0, st.Run("GetMaecStatus"));
            ASSERT_EQ(6u, st.texts.size());
            EXPECT_EQ(nlp, SwitchColumn(st.texts[1], "Nlp")) << st.texts[1];
            EXPECT_EQ("1", SwitchColumn(st.texts[1], "Echo")) << "one echo channel";
        }
        Replies out;
        ASSERT_EQ(0, out.Run("GetMaecStatus"));
        ASSERT_EQ(6u, out.texts.size());
        const std::string filter = "StoFCnt: 0, FtoSCnt: 0, Adapted: 0, Screwed_Up: 0, ResetCnt: 0, RecoverCnt: 0, "
                                   "Leak :0.000000\r\n";
        const std::string processed = std::to_string(AudsGetApaInfo()->apaProcessCnt);
        ExpectTexts(out.texts, {
            {0,
             "\r\n***************Echo Chan[0] info***************\r\n\r\nRef Chan[0] info: \r\nLF:*** \r\n" + filter +
                 "\r\nHF:*** \r\n " + filter + "\r\nfStoE :0.000000, fFtoE:0.000000\r\n",
             true},
            {1, "*************** Switch Info **************:", false},
            {2, "*******************ChnEnable Info*******************", false},
            {3, "*********************Delay Info*********************", false},
            {3, "iUpdateFlag :[0], ConvergedFlg:[0], iFrameCnt:[4]", false},
            {3, "inCnt:[" + processed + "], outCnt:[" + std::to_string(AudsGetApaInfo()->apaOutCnt) +
                    "], ansErrCnt:[0]",
             false},
            {4, "*********************Dnn  Info*********************", false},
            {4, "switchDrbRt60:[0], rt60Result:[0.000000]", false},
            {5, "pan[0]  tilt[0] zoom[0] focus[0]", false},
            {5, "deEsserWeight[0.000000] sharpness[0.000000]", false},
        });
        EXPECT_EQ("4", processed) << "one block a frame";
    });
}

// The channel-enable line of a channel whose gain comes from beam input 0
// follows that input's enable word in the capture record.
TEST_F(ApaDbgReplies, ChannelEnableFollowsTheCaptureInput)
{
    std::vector<AudApaItem> items(2);
    for (AudApaItem &it : items) {
        it.echoId = AUD_APA_CAP_SLOT_MIC1;
        it.trs3a = AUD_APA_ANY_TRS3A;
        it.gainType = 0;  // beamForm01
    }
    items[1].fenceValid = 1;
    WithReadyMaster(
        [](ApaTask &task) {
            task.OpenChannel();
            ASSERT_NE(nullptr, AudsGetApaChnManage()->apaHandle);
            AudAIProInfo *ai = AudAIGetAIProInfoPtr();
            ASSERT_NE(nullptr, ai);
            __atomic_store_n(&ai->inPort[0].GainVal, 8192, __ATOMIC_RELAXED);
            const auto line = [](const char *active) {
                return std::string("ChnId Active Status: [") + active + "], gain: [" +
                       Fmt2(AudsGetApaInfo()->beamGain) + "], id: [mic_01], mode : [0], dely : [0], smootdB : [";
            };
            size_t driven = 0;
            for (const char *active : {"0", "1", "0"}) {
                SCOPED_TRACE(active);
                __atomic_store_n(&ai->inPort[0].bEnable, active[0] == '1' ? 1u : 0u, __ATOMIC_RELAXED);
                RunFrames(task, {1}, driven);
                Replies out;
                ASSERT_EQ(0, out.Run("GetMaecStatus"));
                ASSERT_EQ(6u, out.texts.size());
                const std::string &chn = out.texts[2];
                EXPECT_EQ(0u, chn.find("*******************ChnEnable Info*******************\r\nfence:0, mcse:0, "
                                       "sdlon: 0 [0 "))
                    << chn;
                EXPECT_NE(std::string::npos, chn.find(line(active))) << chn;
            }
        },
        {}, items);
}

// The EQ report of a status copy: the post-EQ's bands, then each of at most
// two channels' maps.
TEST(ApaDbgReports, EqReport)
{
    static const u32 freq[] = {100, 1000, 8000};
    static const float gain[] = {-3.0f, 0.0f, 2.5f};
    static const i32 chanFreq[] = {250, 4000};
    static const float chanGain[] = {1.0f, -1.5f};
    ApaStatusInfo st = {};
    st.eqSwitch = 1;
    st.eqBandNum = 3;
    st.eqFreq = freq;
    st.eqGain = gain;
    st.chnNum = 3;
    for (u32 c = 0; c < 3; c++) {
        st.eqMap[c].count = 2;
        st.eqMap[c].frequencies = chanFreq;
        st.eqMap[c].gains = chanGain;
    }
    std::vector<char> buf(AUD_APA_DBG_REPORT_MAX);
    const u32 n = AudDbgGetCurEqGainMap(&st, buf.data(), static_cast<u32>(buf.size()));
    const std::string text(buf.data(), n);
    EXPECT_EQ("\r\n***************EQ info***************"
              "\r\nPostEq freg info: 100    1000   8000   "
              "\r\nPostEq gain info: -3.0   0.0    2.5    "
              "\r\nChan[0] freg info: 250    4000   \r\nChan[0] gain info: 1.0    -1.5   "
              "\r\nChan[1] freg info: 250    4000   \r\nChan[1] gain info: 1.0    -1.5   ",
              text);
    st.eqSwitch = 0;
    EXPECT_EQ(0u, AudDbgGetCurEqGainMap(&st, buf.data(), static_cast<u32>(buf.size()))) << "EQ off";
    st.eqSwitch = 1;
    EXPECT_EQ(0u, AudDbgGetCurEqGainMap(&st, buf.data(), AUD_APA_DBG_REPORT_MAX + 1)) << "a buffer too large";
    EXPECT_EQ(0u, AudDbgGetCurEqGainMap(&st, buf.data(), 0));
    EXPECT_EQ(10u, AudDbgGetCurEqGainMap(&st, buf.data(), 11)) << "cut to the buffer";
    EXPECT_EQ('\0', buf[10]);
}

// The DNN report's dereverberation bracket: "auto-" with the RT60 switch,
// then the level the strength lies within 0.01 of, or "off".
TEST(ApaDbgReports, DnnDereverbLevel)
{
    struct Case {
        u32 aidrb, rt60;
        float strength;
        const char *bracket;
    };
    const Case cases[] = {
        {1, 0, 0.1f, "[high]"},     {1, 0, 0.105f, "[high]"}, {1, 1, 0.25f, "[auto-middle]"},
        {1, 0, 0.4f, "[low]"},      {1, 0, 0.3f, "[]"},       {0, 0, 0.1f, "[off]"},
        {0, 1, 0.4f, "[auto-off]"},
    };
    std::vector<char> buf(AUD_APA_DBG_REPORT_MAX);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bracket);
        ApaStatusInfo st = {};
        st.aidrb = c.aidrb;
        st.rt60 = c.rt60;
        st.drbStrength = c.strength;
        st.dnsRate = 0.5f;
        const u32 n = AudDbgGetDnnStatusInfo(&st, buf.data(), static_cast<u32>(buf.size()));
        char want[256];
        (void)snprintf(want, sizeof(want),
                       "*********************Dnn  Info*********************\r\nproCnt: aiRes[0] aiDns[0] aiDrb[0]   "
                       "maskThreshold: aiDns[0.500000] aiDrb[%f]%s\r\nswitchDrbRt60:[%u], rt60Result:[0.000000]\r\n",
                       static_cast<double>(c.strength), c.bracket, c.rt60);
        EXPECT_EQ(want, std::string(buf.data(), n));
    }
}

// Every report of a status copy and of the records answers 0 for a missing
// copy, no buffer or a size outside 1..102400, and the channel enables
// only for 1..24 channels.
TEST(ApaDbgReports, ReportsRefuseBadBuffersAndCopies)
{
    using StatusReport = u32 (*)(const ApaStatusInfo *, char *, u32);
    const StatusReport statusReports[] = {AudDbgGetCurEqGainMap,  AudDbgGetAecAllInfo,    AudDbgGetAecAllChnEnable,
                                          AudDbgGetAecStatusInfo, AudDbgGetDnnStatusInfo, AudDbgGetMotorStatus};
    using RecordReport = u32 (*)(char *, u32);
    const RecordReport recordReports[] = {AudDbgMaecTerminalInfo, AudDbgMaecWorkModeInfo, AudDbgMaecCntInfo,
                                          AudDbgMaecAlgParmInfo,  AudDbgMaecRefProInfo,   AudMakeMaecMainInfo,
                                          AudMakeMaecFenceInfo,   AudDbgMaecRefInfo,      AudMakeMaecNpuCallInfo,
                                          AudMakeMaecSfInfo};
    std::vector<char> buf(AUD_APA_DBG_REPORT_MAX + 1);
    ApaStatusInfo st = {};
    st.eqSwitch = 1;
    st.chnNum = 1;
    for (u32 size : {0u, AUD_APA_DBG_REPORT_MAX + 1}) {
        SCOPED_TRACE(size);
        for (StatusReport r : statusReports) {
            EXPECT_EQ(0u, r(&st, buf.data(), size));
        }
        for (RecordReport r : recordReports) {
            EXPECT_EQ(0u, r(buf.data(), size));
        }
    }
    for (StatusReport r : statusReports) {
        EXPECT_EQ(0u, r(nullptr, buf.data(), AUD_APA_DBG_REPORT_MAX));
        EXPECT_EQ(0u, r(&st, nullptr, AUD_APA_DBG_REPORT_MAX));
    }
    for (RecordReport r : recordReports) {
        EXPECT_EQ(0u, r(nullptr, AUD_APA_DBG_REPORT_MAX));
        EXPECT_NE(0u, r(buf.data(), AUD_APA_DBG_REPORT_MAX));
    }
    EXPECT_EQ(0u, AudDbgGetLFilterSt(&st, AUD_APA_INST_MAX, 0, buf.data(), AUD_APA_DBG_REPORT_MAX)) << "echo 14";
    EXPECT_EQ(0u, AudDbgGetHFilterSt(&st, 0, AUD_APA_FIR_REFS, buf.data(), AUD_APA_DBG_REPORT_MAX)) << "ref 2";
    EXPECT_EQ(0u, AudDbgGetAdjustDelayInfo(&st, buf.data(), AUD_APA_DBG_REPORT_MAX)) << "no adjustment recorded";
    for (u32 channels : {0u, AUD_APA_PLANES + 1}) {
        st.chnNum = channels;
        EXPECT_EQ(0u, AudDbgGetAecAllChnEnable(&st, buf.data(), AUD_APA_DBG_REPORT_MAX)) << channels;
    }
    const char head[] = "************Apa_Info_start*************\r\n\n";
    EXPECT_EQ(sizeof(head) - 2, AudDbgMaecTerminalInfo(buf.data(), sizeof(head) - 1)) << "cut to the buffer";
    EXPECT_EQ(std::string(head, sizeof(head) - 2), std::string(buf.data()));
}

// The configuration texts of GetMaecXmlInfo (no command of the shell's
// table reaches it): the mix strategy and channel condition headers and
// the channel-management line.
TEST(ApaDbgReports, XmlTexts)
{
    const std::string columns = "id  isAnd  workMode  micArrNumEq  micArrNumLe  micArrNumGe  linkMicArrId  trs3A  "
                                "acousticFence  aiRCA  aiTRS  aiMic  usbMicId\n";
    std::vector<char> buf(AUD_APA_DBG_REPORT_MAX);
    const u32 size = static_cast<u32>(buf.size());
    u32 n = AudmGetMaecMixStrate(buf.data(), size);
    EXPECT_EQ("-------Mix mixStrategy info:\r\n" + columns, std::string(buf.data(), n));
    n = AudmGetMaecChnlCondition(buf.data(), size);
    EXPECT_EQ("\n-------Maec Chnl Condition------\n" + columns, std::string(buf.data(), n));
    audmsgtest::InEngineProcess([&] {
        ApaTask task(nuvi::testing::BuildLibDir());
        task.OpenChannel();
        const AudApaChnManage &chn = *AudsGetApaChnManage();
        const u32 k = AudmGetMaecXmlChnl(buf.data(), size);
        const std::vector<std::string> lines = Lines(std::string(buf.data(), k));
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ("-------Maec Chnl info------", lines[0]);
        EXPECT_EQ("chnCnt: 2 ", lines[1]) << "the two configured channels";
        EXPECT_EQ("chnId MaecSampRate SampRate noiseMode refNum echoNum echoBit  maecMode                enEchoBitsMode",
                  lines[2]);
        char row[256];
        (void)snprintf(row, sizeof(row), "%-5u %-12u %-8u %-9u %-6u %-7u %-7u  %-23u %u", 0u, 48000u, 48000u,
                       AudsGetApaStatus()->noiseMode, chn.refNum, chn.echoNum, chn.enEchoTrack,
                       static_cast<u32>(chn.EnableMaec), chn.enEchoBitsMode);
        EXPECT_EQ(row, lines[3]);
        EXPECT_EQ(1u, chn.enEchoTrack) << "one channel processed";
        EXPECT_EQ("-------Maec Chnl Condition------", lines[5]);
    });
    for (u32 (*report)(char *, u32) : {AudmGetMaecMixStrate, AudmGetMaecChnlCondition, AudmGetMaecXmlChnl}) {
        EXPECT_EQ(0u, report(buf.data(), 0));
        EXPECT_EQ(0u, report(nullptr, size));
    }
}

}  // namespace
