// The "jvqv" command group: its records and registration, the trace
// switches, "test" with its cases, and the engine commands. Commands run
// from the table JVQV_DEBUG_GetCommands gives; what they send is what the
// ssh client would get.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jvqv_codec_dec.h"
#include "jvqv_codec_enc.h"
#include "jvqv_ctrl_adp.h"
#include "jvqv_ctrl_records.h"
#include "jvqv_debug_cmd.h"
#include "jvqv_img.h"
#include "jvqv_debug_cmd_test.h"
#include "jvqv_internal.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_trace.h"
#include "jvqv_test_support.h"
#include "nuvi_testing.h"

namespace {

using jvqvtest::RunCmd;
using jvqvtest::TakeSshSends;
using nuvi::testing::ExpectChildPasses;
using Sends = std::vector<std::string>;

TEST(JvqvDebugCommands, TableHoldsThe33RecordsInOrder)
{
    const JVQV_S_DBG_CMD *table = nullptr;
    u32 count = 0;
    JVQV_DEBUG_GetCommands(&table, nullptr);
    JVQV_DEBUG_GetCommands(nullptr, &count);
    EXPECT_EQ(nullptr, table);
    EXPECT_EQ(0u, count);
    JVQV_DEBUG_GetCommands(&table, &count);
    ASSERT_EQ(33u, count);
    ASSERT_NE(nullptr, table);
    const char *const words[] = {
        "auxpagedetect", "codecGetLastMsg", "codecinfo", "codecruninfo", "codectime", "commadpinfo", "decoder",
        "decTimingIFrameReq", "InterlaceOutFlag", "encoder", "encrcinfo", "getAuxFRflag", "getdiscardflag",
        "getnorthmsg", "getlastmsg", "H264CifEnable", "logprint", "queue", "show", "setAuxFRflag", "setdiscardflag",
        "setSecMatrix", "spGetLastMsg", "spinfo", "spMsgContent", "sptask", "tndinfo", "test", "hdmioutcap", "trace",
        "traceon", "traceoff", "getMemInfo",
    };
    const u8 *bytes = reinterpret_cast<const u8 *>(table);
    for (u32 i = 0; i < count; i++) {
        const u8 *rec = bytes + 792u * i;
        u32 flag = 0;
        u32 kind = 0;
        std::memcpy(&flag, rec, 4);
        std::memcpy(&kind, rec + 768, 4);
        const char *word = reinterpret_cast<const char *>(rec + 8);
        EXPECT_STREQ(words[i], word) << i;
        const bool traceSwitch = std::strcmp(word, "traceon") == 0 || std::strcmp(word, "traceoff") == 0;
        EXPECT_EQ(traceSwitch ? 1u : 0u, flag) << word;
        EXPECT_EQ(3u, kind) << word;
        EXPECT_EQ(std::string(4, '\0'), std::string(reinterpret_cast<const char *>(rec + 4), 4)) << word;
        EXPECT_EQ(std::string(20, '\0'), std::string(reinterpret_cast<const char *>(rec + 772), 20)) << word;
        EXPECT_NE(nullptr, table[i].handler) << word;
        ASSERT_NE(nullptr, table[i].usage) << word;
        EXPECT_EQ(0, std::strncmp(table[i].usage, "example:", 8)) << word;
    }
    EXPECT_STREQ("Decoder periodically requests I-frames ", table[7].brief);
    EXPECT_STREQ("getlast 1000 msg received by vidcontrol(not all msg print!)", table[14].brief);
    EXPECT_EQ(JVQV_DbgTest, table[27].handler);
    EXPECT_EQ(JVQVSetTraceLevel, table[29].handler);
}

TEST(JvqvDebugCommands, RegistrationHandsTheTableAndTheGroupRecord)
{
    jvqvtest::TakeRegistrations();
    JVQV_RegDebugFun();
    const std::vector<jvqvtest::Registration> regs = jvqvtest::TakeRegistrations();
    ASSERT_EQ(1u, regs.size());
    const jvqvtest::Registration &r = regs[0];
    const JVQV_S_DBG_CMD *table = nullptr;
    u32 count = 0;
    JVQV_DEBUG_GetCommands(&table, &count);
    EXPECT_EQ(static_cast<const void *>(table), r.table);
    EXPECT_EQ(33u, r.count);
    EXPECT_EQ(1u, r.flag);
    ASSERT_EQ(768u, r.group.size());
    EXPECT_STREQ("jvqv", r.group.data());
    EXPECT_STREQ("jvqv debug", r.group.data() + 56);
    u32 groupFlag = 0;
    std::memcpy(&groupFlag, r.group.data() + 756, 4);
    EXPECT_EQ(1u, groupFlag);
    for (size_t i = 0; i < r.group.size(); i++) {
        const bool text = i < 4 || (i >= 56 && i < 66) || (i >= 756 && i < 760);
        if (!text) {
            ASSERT_EQ('\0', r.group[i]) << "byte " << i;
        }
    }
}

TEST(JvqvDebugCommands, TraceSwitchesTakeNoWords)
{
    ExpectChildPasses([] {
        jvqvtest::LoggedRoots roots;
        roots.Start();
        struct Case {
            const char *word;
            std::vector<std::string> args;
            const char *reply;
            int switched;  // -1: the switch is left alone
        } cases[] = {
            { "traceon", {}, "jvqv trace on ok\n", 1 },
            { "traceoff", {}, "jvqv trace off ok\n", 0 },
            { "traceon", { "now" }, "please input correct params\n", -1 },
            { "traceoff", { "x", "y" }, "please input correct params\n", -1 },
        };
        for (const Case &c : cases) {
            (void)jvqvtest::TakeTraceSwitches();
            EXPECT_EQ(0u, RunCmd(c.word, c.args)) << c.word;
            EXPECT_EQ(Sends{ c.reply }, TakeSshSends()) << c.word;
            const std::vector<std::pair<u32, u32>> sw = jvqvtest::TakeTraceSwitches();
            if (c.switched < 0) {
                EXPECT_TRUE(sw.empty()) << c.word;
            } else {
                ASSERT_EQ(1u, sw.size()) << c.word;
                EXPECT_EQ(jvqvtest::kConnA, sw[0].first);
                EXPECT_EQ(static_cast<u32>(c.switched), sw[0].second);
            }
        }
        const std::string log = roots.VideoLog();
        EXPECT_NE(std::string::npos, log.find("Command executed successfully: jvqv traceon"));
        EXPECT_NE(std::string::npos, log.find("Command executed successfully: jvqv traceoff"));
        EXPECT_NE(std::string::npos, log.find("Command executed failed: jvqv traceon"));
        EXPECT_NE(std::string::npos, log.find("Command executed failed: jvqv traceoff"));
    });
}

std::string FullHelp()
{
    const JVQV_S_DBG_CMD *table = nullptr;
    u32 count = 0;
    JVQV_DEBUG_GetCommands(&table, &count);
    return table[27].usage;
}

TEST(JvqvDebugCommands, TestFindsItsCaseOrSendsTheHelp)
{
    ExpectChildPasses([] {
        const std::string help = FullHelp();
        EXPECT_EQ(0u, help.find("example:\r\njvqv test 37 <encNo>: Force encode I Frame\n"));
        EXPECT_NE(std::string::npos, help.find("jvqv test 91 <enable>: Open or close repeat decoder\nparameter "
                                               "description\r\n>> <encNo> : [0~11] Encoder number\n"));
        EXPECT_EQ(help.size() - std::strlen(">> <enable>: [on|off], on:open, off:close\n"),
                  help.rfind(">> <enable>: [on|off], on:open, off:close\n"));
        const u32 encBefore = g_udwJVQVSAVEEncSTM;
        struct Case {
            std::vector<std::string> args;
            std::string reply;
        } cases[] = {
            { {}, help },
            { { "90" }, help },
            { { "x" }, help },
            { { "81", "on" }, help },  // reachable only by direct call
            { { "93", "1920", "1080", "60", "0" }, help },
            { { "83", "ON" }, "open codec enc!\n" },
            { { "83", "off" }, "close codec enc!\n" },
            { { "83" }, help },
            { { "83", "maybe" }, help },
            { { "84", "Off" }, "close codec dec!\n" },
            { { "84", "on" }, "open codec dec!\n" },
            { { "85", "on" }, "Enc Param Shield ON\n" },
            { { "91", "on" }, "open repeat decoder!\n" },
            { { "87", "0", "51", "0", "51" }, "JVQ set I/P Frame QP:MinI[0] MaxI[51] MinP[0] MaxP[51]\n" },
            { { "87", "10", "40", "12", "52" }, help },
            { { "87", "1", "2", "3" }, help },
            { { "38", "0", "4001" }, help },  // the adapter's case refuses it
        };
        for (const Case &c : cases) {
            EXPECT_EQ(0u, RunCmd("test", c.args)) << (c.args.empty() ? "" : c.args[0]);
            EXPECT_EQ(Sends{ c.reply }, TakeSshSends()) << (c.args.empty() ? "" : c.args[0]);
        }
        EXPECT_EQ(encBefore, g_udwJVQVSAVEEncSTM);
        EXPECT_EQ(0u, g_bCloseDec);
        EXPECT_EQ(1u, g_bCloseEnc);
        EXPECT_EQ(1u, JVQV_GetEncParamShield());
        EXPECT_EQ(1u, JVQV_CodecGetIsRepeatDec());
        // 87 with 52 changed nothing: the bounds are the accepted ones.
        EXPECT_EQ(0u, m_udwJvqvTestQPMinI);
        EXPECT_EQ(51u, m_udwJvqvTestQPMaxI);
        EXPECT_EQ(0u, m_udwJvqvTestQPMinP);
        EXPECT_EQ(51u, m_udwJvqvTestQPMaxP);
        EXPECT_EQ(0u, RunCmd("test", { "85", "off" }));
        EXPECT_EQ(Sends{ "Enc Param Shield OFF\n" }, TakeSshSends());
        EXPECT_EQ(0u, JVQV_GetEncParamShield());
        EXPECT_EQ(0u, JVQV_DbgTest(2, nullptr, 1, 2));
        EXPECT_EQ(Sends{ help }, TakeSshSends());
    });
}

TEST(JvqvDebugCommands, TerminalType13HasTheShortHelp)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        jvqvtest::StageVideoDir(tmp.file("video"), jvqvtest::StartTasks({ "VCTL" }),
                                "<terminal terminal=\"13\">\n  <chip isMaster=\"true\">1</chip>\n</terminal>\n");
        ASSERT_EQ(0u, InitVideoConfigPath(tmp.file("video").c_str()));
        ASSERT_EQ(0u, NuviVideoInitTerminalInfo());
        ASSERT_EQ(13u, JVQV_GetBspTermType());
        EXPECT_EQ(0u, RunCmd("test", { "90" }));
        EXPECT_EQ(Sends{ "40  Request encode remote I frame\n84  Open/close Dec\n87  Modify I/P Frame QP\n90  JVQV "
                         "set test value\n93  close/open repeat decoder\n" },
                  TakeSshSends());
    });
}

TEST(JvqvDebugCommands, SaveSwitchesAndOutputParameterByDirectCall)
{
    ExpectChildPasses([] {
        struct Case {
            u32 (*fn)(u32, char **, u32, u32);
            std::vector<std::string> args;  // the test number first
            std::string reply;
            u32 *word;
            u32 after;
        } cases[] = {
            { JVQV_dbgVidTest81, { "81", "on" }, "open save enc stm\n", &g_udwJVQVSAVEEncSTM, 1 },
            { JVQV_dbgVidTest81, { "81", "off" }, "close save enc stm!\n", &g_udwJVQVSAVEEncSTM, 0 },
            { JVQV_dbgVidTest81, { "81", "ON" }, "you should input like this: jvqv test 81 on/off\n",
              &g_udwJVQVSAVEEncSTM, 0 },
            { JVQV_dbgVidTest81, { "81" },
              "-------------------------------------------------------------------\nFunction: open/close save enc "
              "stm.\nParameter:\nExample:\n\t jvqv test 81 on/off\n"
              "-------------------------------------------------------------------\n",
              &g_udwJVQVSAVEEncSTM, 0 },
            { JVQV_dbgVidTest82, { "82", "on" }, "open save dec stm\n", &g_udwJVQVSAVEDecSTM, 1 },
            { JVQV_dbgVidTest82, { "82", "x" }, "you should input like this: jvqv test 82 on/off\n",
              &g_udwJVQVSAVEDecSTM, 1 },
        };
        for (const Case &c : cases) {
            EXPECT_EQ(0u, jvqvtest::Call(c.fn, c.args)) << c.args.size();
            EXPECT_EQ(Sends{ c.reply }, TakeSshSends()) << c.reply;
            EXPECT_EQ(c.after, *c.word) << c.reply;
        }
        EXPECT_EQ(0u, JVQV_dbgVidTest82(2, nullptr, 1, 2));
        EXPECT_TRUE(TakeSshSends().empty());
        // Output engine 70 does not exist: the port refuses the parameters.
        EXPECT_EQ(0u, jvqvtest::Call(JVQV_dbgVidTest93, { "93", "1920", "1080", "60", "70" }));
        EXPECT_EQ(Sends{ "Set VO port param failed\n" }, TakeSshSends());
        EXPECT_EQ(0u, jvqvtest::Call(JVQV_dbgVidTest93, { "93", "1920", "1080" }));
        EXPECT_EQ(Sends{ FullHelp() }, TakeSshSends());
    });
}

TEST(JvqvDebugCommands, ShowRunsItsRowOrSendsTheHelp)
{
    ExpectChildPasses([] {
        const std::string help =
            "example:\nshow 1|2 ..\n0  get enc Stm info\n1  get enc port info\n2  get dec Stm info\n3  get dec port "
            "info\n4  get mouse manager Info\n5  get img enc info\n6  get codec test info\n7  get subsys check "
            "info\n8  get zir aux info\n11 get mainctrl codec test info\n12 get queue msg buffs info\n";
        const std::vector<std::vector<std::string>> helped = { {}, { "9" }, { "x" }, { "6", "1" } };
        for (const auto &args : helped) {
            EXPECT_EQ(0u, RunCmd("show", args));
            EXPECT_EQ(Sends{ help }, TakeSshSends()) << args.size();
        }
        EXPECT_EQ(0u, RunCmd("show", { "8" }));
        EXPECT_EQ(Sends{ "no zir aux info kept by this engine\n" }, TakeSshSends());
        // The image task's listing, with no encoder image in use.
        ASSERT_EQ(0u, JVQV_IMG_Init());
        EXPECT_EQ(0u, RunCmd("show", { "5" }));
        EXPECT_EQ(Sends{ "------IMG enc info------\nEncoderID  Fr   FrameNum     RtnNum RealFr\n" }, TakeSshSends());
        // Private queues in use are listed with their indexes and names.
        u32 index = 0;
        ASSERT_EQ(0u, NuviVideoQueueMsgCreate("dbgq", 10 * sizeof(JVQV_S_MESSAGE), &index));
        JVQV_S_MESSAGE m{};
        ASSERT_EQ(0u, NuviVideoQueueMsgSend(&m, index));
        ASSERT_EQ(0u, NuviVideoQueueMsgSend(&m, index));
        EXPECT_EQ(0u, RunCmd("show", { "12" }));
        char line[160];
        std::snprintf(line, sizeof(line),
                      "g_astNewMsgBuffs[%3u] first=%8u last=%8u totle=%8u szName=dbgq size=%u\r\n", index, 0u, 2u,
                      2u, static_cast<u32>(10 * sizeof(JVQV_S_MESSAGE)));
        const Sends sends = TakeSshSends();
        ASSERT_EQ(1u, sends.size());
        EXPECT_NE(std::string::npos, sends[0].find(line));
        ASSERT_EQ(0u, NuviVideoQueueMsgDelete(index));
    });
}

TEST(JvqvDebugCommands, SwitchCommandsCheckTheirWords)
{
    ExpectChildPasses([] {
        struct Case {
            const char *word;
            std::vector<std::string> args;
            u32 result;
            Sends sends;
        } cases[] = {
            { "H264CifEnable", { "GET" }, 0, { "H264CifSwitch: 0\n" } },
            { "H264CifEnable", { "set", "1" }, 0, { "set H264CifSwitch 1 success\n" } },
            { "H264CifEnable", { "get" }, 0, { "H264CifSwitch: 1\n" } },
            { "H264CifEnable", { "set", "2" }, 0,
              { "example:\r\njvqv H264CifEnable get\r\njvqv H264CifEnable set <enum>\r\n >> <enum> : [0~1], "
                "0:disable, 1:enable\r\n" } },
            { "decTimingIFrameReq", { "get" }, 0, { "decTimingIFrameReq: Switch[0] Interval[0]\n" } },
            { "decTimingIFrameReq", { "interval", "4" }, 1, {} },
            { "decTimingIFrameReq", { "interval", "65535" }, 1, {} },
            { "decTimingIFrameReq", { "interval", "5" }, 0, { "decTimingIFrameReq set Interval 5 success\n" } },
            { "decTimingIFrameReq", { "INTERVAL", "65534" }, 0,
              { "decTimingIFrameReq set Interval 65534 success\n" } },
            { "decTimingIFrameReq", { "switch", "2" }, 1, {} },
            { "decTimingIFrameReq", { "switch", "0" }, 0, { "decTimingIFrameReq set Switch 0 success\n" } },
            { "decTimingIFrameReq", { "other" }, 1, {} },
            { "InterlaceOutFlag", { "get" }, 0, { "InterlaceOutFlag: [0]\n" } },
            { "InterlaceOutFlag", { "set", "1" }, 0,
              { "interlaceFlag set mode 1 success, need to re-plug the output port!\n" } },
            { "InterlaceOutFlag", { "set", "2" }, 1, {} },
        };
        JVQ_V_SetDecIFrameInterval(7);
        for (const Case &c : cases) {
            EXPECT_EQ(c.result, RunCmd(c.word, c.args)) << c.word << " " << c.args[0];
            EXPECT_EQ(c.sends, TakeSshSends()) << c.word << " " << c.args[0];
        }
        EXPECT_EQ(1u, JVQ_V_Encoder_GetH264TarCIFEnc());
        EXPECT_EQ(0u, JVQV_GetDecIFrameInterval());  // switch 0 turned the periodic request off
        EXPECT_EQ(1u, JvqvDbgH264CifEnable(1, nullptr, 1, 2));
        EXPECT_EQ(1u, JvqvDbgDecTimingIFrameReq(1, nullptr, 1, 2));
        EXPECT_TRUE(TakeSshSends().empty());
    });
}

TEST(JvqvDebugCommands, DecoderOutputModeAndUvcIFrameRequest)
{
    ExpectChildPasses([] {
        const std::string lf =
            "example:\njvqv setDecOutputMode <enum> : [0|1|2], 0:auto, 1:freeze frames, 2:display frames\n";
        const std::string crlf =
            "example:\r\njvqv setDecOutputMode <enum> : [0|1|2], 0:auto, 1:freeze frames, 2:display frames\r\n";
        struct Case {
            u32 (*fn)(u32, char **, u32, u32);
            std::vector<std::string> args;
            std::string reply;
        } cases[] = {
            { JvqvSetDecOutputMode, {}, lf },
            { JvqvSetDecOutputMode, { "3" }, crlf },
            { JvqvSetDecOutputMode, { "-1" }, crlf },
            { JvqvSetDecOutputMode, { "4294967298" }, crlf },  // not 2 once cut to 32 bits
            { JvqvSetDecOutputMode, { "2" }, "set dec output mode success." },
            { JvqvGetDecOutputMode, { "x" }, "example:\njvqv getDecOutputMode\r\n" },
            { JvqvDbgUvcReqIFrame, { "8" }, "example:\njvqv uvcReqIFrame <stmNo>: [0~7], stmNo\n" },
            { JvqvDbgUvcReqIFrame, {}, "example:\njvqv uvcReqIFrame <stmNo>: [0~7], stmNo\n" },
            { JvqvDbgUvcReqIFrame, { "7" }, "uvcStmNo[7] requst encode I Frame finish\n" },
        };
        for (const Case &c : cases) {
            EXPECT_EQ(0u, jvqvtest::Call(c.fn, c.args)) << c.reply;
            EXPECT_EQ(Sends{ c.reply }, TakeSshSends()) << (c.args.empty() ? "" : c.args[0]);
        }
        // The mode as the codec control reads it back from its configuration.
        EXPECT_EQ(0u, jvqvtest::Call(JvqvGetDecOutputMode, {}));
        EXPECT_EQ(Sends{ "cur dec mode[" + std::to_string(GetDecMode()) + "]" }, TakeSshSends());
    });
}

TEST(JvqvDebugCommands, ToIntegerTakesDecimalDigitsWithinU32)
{
    struct Case {
        const char *text;
        bool ok;
        u32 value;
    } cases[] = {
        { "0", true, 0 },
        { "42", true, 42 },
        { "4294967295", true, 0xFFFFFFFFu },
        { "4294967296", false, 0 },
        { "99999999999999999999999", false, 0 },
        { "", false, 0 },
        { "-1", false, 0 },
        { "+1", false, 0 },
        { "12a", false, 0 },
        { " 1", false, 0 },
    };
    for (const Case &c : cases) {
        u32 v = 77;
        EXPECT_EQ(c.ok, ToInteger(c.text, &v)) << c.text;
        EXPECT_EQ(c.ok ? c.value : 77u, v) << c.text;
    }
    u32 v = 0;
    EXPECT_FALSE(ToInteger(nullptr, &v));
}

TEST(JvqvDebugCommands, LongTextGoesInPiecesOf3500)
{
    struct Case {
        size_t len;
        std::vector<size_t> pieces;
    } cases[] = {
        { 0, {} }, { 1, { 1 } }, { 3500, { 3500 } }, { 7001, { 3500, 3500, 1 } }, { 8000, { 3500, 3500, 1000 } },
    };
    for (const Case &c : cases) {
        std::string text;
        for (size_t i = 0; i < c.len; i++) {
            text += static_cast<char>('a' + i % 26);
        }
        (void)TakeSshSends();
        JvqvDbgSendLongText(1, 2, text.c_str());
        const Sends sends = TakeSshSends();
        ASSERT_EQ(c.pieces.size(), sends.size()) << c.len;
        std::string joined;
        for (size_t i = 0; i < sends.size(); i++) {
            EXPECT_EQ(c.pieces[i], sends[i].size()) << c.len << " piece " << i;
            joined += sends[i];
        }
        EXPECT_EQ(text, joined);
    }
    JvqvDbgSendLongText(1, 2, nullptr);
    EXPECT_TRUE(TakeSshSends().empty());
}

TEST(JvqvDebugCommands, DeviceManagerCommandsPassTheirWords)
{
    ExpectChildPasses([] {
        using jvqvtest::Call;
        const std::string extvpHelp =
            "example:\r\njvqv extvp deviceinfo\r\njvqv extvp streaminfo\r\njvqv extvp halinfo\r\njvqv extvp "
            "debugdot help\r\njvqv extvp debugdot count\r\njvqv extvp debugdot log <enum>\r\n >> <enum>: "
            "[50|100|500|1000|2000|3000|5000|null], log print line number\r\n";
        const std::string setUiHelp =
            "example:\r\njvqv setui <port> <enable>: set ui state to show or hide ui\r\nparameter "
            "description:\r\n<port>: [0|1], 0:main screen, 1:sub screen\r\n<enable>: [0|1], 0:hide ui, 1:show "
            "ui\r\n";
        const std::string levelHelp =
            "example:\r\njvqv setVideoProxyLoglevel <level> : [0|1|2|3|4|5], 0:verbose, 1:debug, 2:info, 3:warn, "
            "4:error, 5:fatal\r\n";
        const std::string vpHelp =
            "example:\r\njvqv catVpInfo link\r\njvqv catVpInfo jitter\r\njvqv catVpInfo venc\r\njvqv catVpInfo "
            "node\r\n";
        const std::string dumpHelp = "example:\r\njvqv dumpproc <desensitization>: [0|1], 0: off, 1: on\r\n";
        struct Case {
            u32 (*fn)(u32, char **, u32, u32);
            std::vector<std::string> args;
            u32 result;  // the device manager's
            const char *command;  // null: not asked
            std::vector<std::string> params;
            Sends sends;
        } cases[] = {
            { JvqvExtvpInfo, { "debugdot" }, 0, nullptr, {}, { extvpHelp } },
            { JvqvExtvpInfo, { "DEVICEINFO" }, 0, nullptr, {}, { extvpHelp } },
            { JvqvExtvpInfo, { "debugdot", "log", "100" }, 0, "extvp_debugdot", { "log", "100" },
              { "************* outInfo size [2]*************\n", "ok", "ExtvpInfo result: done" } },
            { JvqvExtvpInfo, { "halinfo" }, 1, "extvp_halinfo", {}, { "ExtvpDebugdotInfo fail." } },
            { JvqvGetVpInfo, { "LINK" }, 0, nullptr, {}, { vpHelp } },
            { JvqvGetVpInfo, { "node" }, 0, "getVpInfo", { "node" }, { "ok" } },
            { JvqvGetVpInfo, { "venc" }, 1, "getVpInfo", { "venc" }, { "get videoproxy info fail." } },
            { JvqvSetUi, { "1", "2" }, 0, nullptr, {}, { setUiHelp } },
            { JvqvSetUi, { "1" }, 0, nullptr, {}, { setUiHelp } },
            { JvqvSetUi, { "1", "0" }, 0, "setui", { "1", "0" }, { "set ui state success." } },
            { JvqvSetUi, { "0", "1" }, 1, "setui", { "0", "1" }, { "set ui state fail." } },
            { JvqvSetVideoProxyLogLevel, { "6" }, 0, nullptr, {}, { levelHelp } },
            { JvqvSetVideoProxyLogLevel, { "5" }, 0, "debuglevel", { "5" },
              { "set video proxy log level to 5 success." } },
            { JvqvDumpProc, { "2" }, 0, nullptr, {}, { dumpHelp } },
            { JvqvDumpProc, { "1" }, 0, "dumpproc", { "1" },
              { "************* outInfo size [2]*************\n", "ok", "dump proc success: done" } },
            { JvqvDumpProc, { "0" }, 1, "dumpproc", { "0" }, { "dump proc fail." } },
            { JvqvGetInnerCameraStmInfo, {}, 1, "getInnerCameraStmInfo", {},
              { "inner camera not support or not open" } },
            { JvqvGetInnerCameraStmInfo, { "x" }, 0, nullptr, {}, { "example:\njvqv getInnerCameraStmInfo\r\n" } },
            { JvqvGetNameplateInfo, {}, 0, "getNameplateInfo", {},
              { "--------------------------- Show nameplate begin ---------------------------\n", "ok",
                "--------------------------- Show nameplate end ---------------------------\n" } },
            { JvqvGetNameplateInfo, {}, 1, "getNameplateInfo", {},
              { "--------------------------- Show nameplate begin ---------------------------\n",
                "get nameplate info fail." } },
        };
        for (const Case &c : cases) {
            const std::string what = c.args.empty() ? std::string("-") : c.args[0];
            jvqvtest::SetVdmAnswer(c.result, "ok", "done");
            EXPECT_EQ(0u, Call(c.fn, c.args)) << what;
            EXPECT_EQ(c.sends, TakeSshSends()) << what;
            const std::vector<jvqvtest::VdmAsked> asked = jvqvtest::TakeVdmCalls();
            if (c.command == nullptr) {
                EXPECT_TRUE(asked.empty()) << what;
                continue;
            }
            ASSERT_EQ(1u, asked.size()) << what;
            EXPECT_EQ(c.command, asked[0].command) << what;
            EXPECT_EQ(c.params, asked[0].params) << what;
        }
        // A long answer goes out in pieces of 3500 bytes.
        jvqvtest::SetVdmAnswer(0, std::string(8000, 'p'), "");
        EXPECT_EQ(0u, Call(JvqvGetPcieOutInfo, {}));
        const Sends pieces = TakeSshSends();
        ASSERT_EQ(3u, pieces.size());
        EXPECT_EQ(1000u, pieces[2].size());
        EXPECT_EQ("getPcieOutInfo", jvqvtest::TakeVdmCalls().at(0).command);
        jvqvtest::SetVdmAnswer(1, "", "");
        EXPECT_EQ(1u, JvqvSrGavlet());
        EXPECT_EQ("getSrInfo", jvqvtest::TakeVdmCalls().at(0).command);
        EXPECT_FALSE(JvqvGetVpInfoCheckParam("Node"));
        EXPECT_TRUE(JvqvGetVpInfoCheckParam("jitter"));
    });
}

}  // namespace
