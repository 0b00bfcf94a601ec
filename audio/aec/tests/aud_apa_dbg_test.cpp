// The 3A debug commands' replies as the debug shell reads them: NAEDebug of
// the slave module with a recording output, the real master task made
// ready as a one-cpu engine (the slave's init-ok, the cpu configuration
// answered as a slave does) beside the running 3A task; and the report
// texts that no command of the shell's table reaches, built on their own.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "aud_apa_dbg.h"
#include "aud_apa_test_support.h"
#include "aud_audio_cap.h"
#include "aud_xml_cfg.h"
#include "audm_ctrl.h"
#include "audm_test_support.h"
#include "nae_ctrl.h"

namespace {

using apatest::ApaTask;

// The one cpu of the engine under test. Both slave answers in WithReadyMaster carry it.
constexpr u32 kCpu = 0x1;

// Every text the command sent, in order.
class Replies {
public:
    // Runs the slave module's command name with args through NAEDebug.
    i32 Run(const char *name, std::vector<std::string> args = {})
    {
        // Cleared per run, so one object can serve several commands and texts holds the replies of
        // the last one alone.
        texts.clear();
        std::vector<char *> argv;
        for (std::string &a : args) {
            // The command takes writable char pointers, which is why args is passed by value: the
            // pointers lead into this function's own strings and stay good until NAEDebug returns.
            argv.push_back(&a[0]);
        }
        NAEDebugInfo info{};
        info.moduleType = NAE_DEBUG_MODULE_SLAVE;
        info.cmdName = name;
        // The count covers the arguments alone; the command's name travels in cmdName.
        info.argc = static_cast<u32>(argv.size());
        // data() of an empty vector need not be null, so the case without arguments is spelled
        // out.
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
    // Static because the output hook is a plain function pointer; the object comes back through
    // context. The text is copied up to its terminator, so it need not outlive the call, and the
    // length argument is not used.
    static void Take(const char *text, u32, void *context) { static_cast<Replies *>(context)->texts.push_back(text); }
};

class ApaDbgReplies : public audmtest::EngineFileTest {
protected:
    ApaDbgReplies() : EngineFileTest(audmtest::OneCpuTerminal()) {}

    // In the child: before (the configuration, ahead of the tasks), the 3A
    // task, the master ready, then fn.
    void WithReadyMaster(const std::function<void(ApaTask &)> &fn, const std::function<void()> &before = {})
    {
        // Everything inside depends on its order. The configuration comes before any task starts,
        // and the master starts after the 3A task, whose recorder must be there to catch the cpu
        // configuration. On leaving, the master is destroyed before the 3A task.
        InConfigured([&](audmsgtest::LogRecorder &) {
            if (before) {
                before();
            }
            ApaTask task(nuvi::testing::BuildLibDir());
            audmtest::Master master;
            AudioMsg initOk = audmsgtest::Plain(MSG_SLAVE_INIT_OK, kCpu, 1);
            ASSERT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&initOk));
            // The cpu configuration is the master's reaction to the init-ok. The test waits for
            // it, so that the configuration answer below is not sent before it was asked for.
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
            // Sending the answer only queues it. Commands run before the master has handled it
            // would meet a master that is not ready, so fn waits for the state itself.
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
    // The position of a row matters. The two rows that expect "ApaChnInfo is NULL" must stay ahead
    // of the first row with withChannel true, because nothing closes the channel again; later rows
    // with false run with the instance present.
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
            // Opens the channel at the first row that needs it and skips this for the others. The
            // assertion ends the whole run, since the following rows would only fail for the same
            // reason.
            if (c.withChannel && AudsGetApaChnManage()->apaHandle == nullptr) {
                task.OpenChannel();
                ASSERT_NE(nullptr, AudsGetApaChnManage()->apaHandle);
            }
            Replies out;
            // Expectations rather than assertions, so that one wrong row does not hide the rows
            // after it; the trace above names the row.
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

// Compares whole lines, so that an expected "HowlReportCnt: 3" is not satisfied by a line that
// ends in 30, as a plain substring search would be.
bool HasLine(const std::string &text, const std::string &line)
{
    for (const std::string &l : Lines(text)) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

// GetMaecInfo: the main report (work mode with the capability record's
// MCSE slot, counts, reference processing) in one text, then the fence's.
TEST_F(ApaDbgReplies, InfoSendsTheMainAndFenceReports)
{
    WithReadyMaster([](ApaTask &) {
        // The 3A task runs beside: its words are written as it writes them.
        AudApaInfo &info = *AudsGetApaInfo();
        // The values differ from one another, so a report that prints one counter in the place of
        // another is noticed.
        __atomic_store_n(&info.howl.HowlReportCnt, 3u, __ATOMIC_RELAXED);
        __atomic_store_n(&info.driveAmCnt, 17u, __ATOMIC_RELAXED);
        __atomic_store_n(&info.GetRefDataSuccess, 9u, __ATOMIC_RELAXED);
        __atomic_store_n(&info.FillRefDataFailed, 2u, __ATOMIC_RELAXED);
        Replies out;
        ASSERT_EQ(0, out.Run("GetMaecInfo"));
        ASSERT_EQ(2u, out.texts.size());
        const std::string &main = out.texts[0];
        // The expected lines carry the exact padding of the report; a changed column width fails
        // here too.
        for (const char *line : {"bSupportDnn  : 0", "McseCap      : 1", "HowlReportCnt: 3",
                                 "driveAmCnt           : 17", "GetRefDataSuccess   : 9",
                                 "InitRefDelayNum     : 0(32ms)"}) {
            EXPECT_TRUE(HasLine(main, line)) << line << " in\n" << main;
        }
        // A text that is missing gives npos, the largest value. XlrMix is not among the lines
        // checked above, but if it were absent the second comparison would fail, so its presence
        // is covered as well.
        EXPECT_LT(main.find("McseCap"), main.find("XlrMix")) << "work mode before the counts";
        EXPECT_LT(main.find("XlrMix"), main.find("InitRefDelayNum")) << "counts before the reference";
        EXPECT_TRUE(HasLine(out.texts[1], "FillRefDataFailed  : 2")) << out.texts[1];
        EXPECT_EQ(0u, out.texts[1].find("inFence             : 0\r\n"));
    }, [] {
        // Written last but run first: this is the before step of WithReadyMaster. The switch has
        // to be set before the capability record is initialised from the configuration, or the
        // report would not show McseCap as 1.
        AudmGetApaCfgInfo()->mcseSwitch = 1;
        AudAMInitAudioCap();
    });
}

// GetMaecStatus with an instance: each echo channel's head, the EQ report
// while the EQ is on, the switches and the noise-suppression groups.
TEST_F(ApaDbgReplies, StatusSendsTheEchoChannelsEqSwitchesAndGroups)
{
    WithReadyMaster([](ApaTask &task) {
        task.OpenChannel();
        ASSERT_NE(nullptr, AudsGetApaChnManage()->apaHandle);
        const ApaStatusInfo &st = *AudsGetApaStatus();
        // Copied once, so that the expected number of texts and the indexes below rest on the same
        // count.
        const u32 channels = st.chnNum;
        ASSERT_GE(channels, 1u);
        Replies off;
        ASSERT_EQ(0, off.Run("GetMaecStatus"));
        // One text for each echo channel, then the switches, then the groups. With one channel
        // that makes three texts: index 0 is the channel, 1 the switches and 2 the groups.
        ASSERT_EQ(channels + 2, off.texts.size()) << "no EQ report while the EQ is off";
        EXPECT_EQ("\r\n***************Echo Chan[0] info***************\r\n\r\nRef Chan[0] info: \r\n", off.texts[0]);
        EXPECT_EQ(0u, off.texts[channels].find("*************** Switch Info **************:\r\n"));
        EXPECT_EQ(0u, off.texts[channels + 1].find("*******************Motor Status*******************\r\n"));
        EXPECT_TRUE(HasLine(off.texts[channels + 1], "enhanceNoise [0, 0, 0, 0]")) << off.texts[channels + 1];

        Replies eqOn;
        ASSERT_EQ(0, eqOn.Run("SwitchMaec", {"1", "1"}));
        Replies on;
        ASSERT_EQ(0, on.Run("GetMaecStatus"));
        // The EQ report goes in between the echo channels and the switches. With one channel there
        // are now four texts, and index 1, which held the switches before, holds the EQ report.
        ASSERT_EQ(channels + 3, on.texts.size());
        EXPECT_EQ(0u, on.texts[channels].find("\r\n***************EQ info***************\r\nPostEq freg info: "))
            << on.texts[channels];
        EXPECT_NE(std::string::npos, on.texts[channels].find("\r\nChan[0] freg info: ")) << on.texts[channels];
    });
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
    // One channel more than the report prints. The third has a valid map too, so its absence from
    // the text shows the limit of two and not a lack of data.
    st.chnNum = 3;
    for (u32 c = 0; c < 3; c++) {
        st.eqMap[c].count = 2;
        st.eqMap[c].frequencies = chanFreq;
        st.eqMap[c].gains = chanGain;
    }
    std::vector<char> buf(AUD_APA_DBG_REPORT_MAX);
    const u32 n = AudDbgGetCurEqGainMap(&st, buf.data(), static_cast<u32>(buf.size()));
    const std::string text(buf.data(), n);
    // Each value is left-justified in seven characters, and gains have one decimal: 100 is
    // followed by four blanks, -3.0 by three. The trailing blanks belong to the expected text.
    EXPECT_EQ("\r\n***************EQ info***************"
              "\r\nPostEq freg info: 100    1000   8000   "
              "\r\nPostEq gain info: -3.0   0.0    2.5    "
              "\r\nChan[0] freg info: 250    4000   \r\nChan[0] gain info: 1.0    -1.5   "
              "\r\nChan[1] freg info: 250    4000   \r\nChan[1] gain info: 1.0    -1.5   ",
              text);
    st.eqSwitch = 0;
    EXPECT_EQ(0u, AudDbgGetCurEqGainMap(&st, buf.data(), static_cast<u32>(buf.size()))) << "EQ off";
    st.eqSwitch = 1;
    // The vector really has only AUD_APA_DBG_REPORT_MAX bytes, so the call has to refuse the size
    // before it writes anything.
    EXPECT_EQ(0u, AudDbgGetCurEqGainMap(&st, buf.data(), AUD_APA_DBG_REPORT_MAX + 1)) << "a buffer too large";
    EXPECT_EQ(0u, AudDbgGetCurEqGainMap(&st, buf.data(), 0));
    // A size of 11 leaves room for 10 characters and the terminator, and the result counts the
    // characters alone. Index 10 held an asterisk from the first report, so the zero found there
    // was written by this call.
    EXPECT_EQ(10u, AudDbgGetCurEqGainMap(&st, buf.data(), 11)) << "cut to the buffer";
    EXPECT_EQ('\0', buf[10]);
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
    // Nothing is configured here, so the heading and the column names are the whole text, with no
    // row after them.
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
        // The blank after the 2 is part of the line, as the comparison is exact.
        EXPECT_EQ("chnCnt: 2 ", lines[1]) << "the two configured channels";
        EXPECT_EQ("chnId MaecSampRate SampRate noiseMode refNum echoNum echoBit  maecMode                enEchoBitsMode",
                  lines[2]);
        char row[256];
        (void)snprintf(row, sizeof(row), "%-5u %-12u %-8u %-9u %-6u %-7u %-7u  %-23u %u", 0u, 48000u, 48000u,
                       AudsGetApaStatus()->noiseMode, chn.refNum, chn.echoNum, chn.enEchoTrack,
                       static_cast<u32>(chn.EnableMaec), chn.enEchoBitsMode);
        // The expected row is built from the live records with the report's column widths, so it
        // follows the configuration instead of repeating its numbers.
        EXPECT_EQ(row, lines[3]);
        EXPECT_EQ(1u, chn.enEchoTrack) << "one channel processed";
        EXPECT_EQ("-------Maec Chnl Condition------", lines[5]);
    });
    // All three reports answer 0 for a size of 0 and for a null buffer, without touching memory.
    for (u32 (*report)(char *, u32) : {AudmGetMaecMixStrate, AudmGetMaecChnlCondition, AudmGetMaecXmlChnl}) {
        EXPECT_EQ(0u, report(buf.data(), 0));
        EXPECT_EQ(0u, report(nullptr, size));
    }
}

}  // namespace
