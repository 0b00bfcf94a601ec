// Stream processing's jvqv debug command rows: what each command sets, what
// it prints, what it refuses, and the buffered output's pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jvqv_stmproc.h"
#include "nuvi_testing.h"
#include "stmproc_test_support.h"

namespace {

using Args = std::vector<std::string>;

u32 SpTask(Args a)
{
    return sptest::DebugCmd(JVQVStmProcDbgProctask, std::move(a));
}

const char kFlags20[] = "      VID_STMPROC_SEC_DBG_HIGH_LOST_RATE =  0\n"
                        "        VID_STMPROC_SEC_DBG_OPEN_HP_MODE =  0\n"
                        "              VID_STMPROC_SEC_DBG_SWITCH =  0\n"
                        "       VID_STMPROC_PROCESS_TIME_RECORDER =  0\n";

TEST(StmProcDbgCmdTest, SptaskSubCommandsSetPrintOrFail)
{
    nuvi::testing::ExpectChildPasses([] {
        JVQVStmProcInitChnTables();  // the tables as the engine starts them, no records of earlier tests
        struct Case {
            Args args;
            u32 ret;
            const char *text;  // everything the client receives
        } cases[] = {
            {{"SpTrace", "7"}, 0, "open error trace.\r\nopen warning trace.\r\nopen info trace.\r\n"},
            {{"sptrace", "5"}, 1, ""},
            {{"sptrace"}, 1, ""},
            {{"sptrace", "7", "1"}, 1, ""},
            {{"sptrace", "-1"}, 1, ""},
            {{"sptrace", "0"}, 0, "close stmproc trace 0\r\n"},
            {{"SPTRACE", "15"}, 0,
             "open error trace.\r\nopen warning trace.\r\nopen info trace.\r\nopen special trace.\r\nopen all trace.\r\n"},
            {{"nosuch", "1"}, 1, ""},
            {{"DBG_BUTT"}, 1, ""},
            {{}, 1, ""},
            {{"sec", "2", "2"}, 1, ""},
            {{"sec", "5", "1"}, 1, ""},
            {{"sec", "3"}, 1, ""},
            {{"sec", "2", "0"}, 0, kFlags20},
            {{"sec", "4"}, 0, kFlags20},
            {{"sec3", "4"}, 0, "open debug trace.\r\n"},
            {{"sec3", "0"}, 0, "close sec3 trace 0\r\n"},
            {{"sec3", "5"}, 1, ""},
            {{"sec6", "1"}, 0, "open error trace.\r\n"},
            {{"sec6", "0"}, 0, "close stmproc trace 0\r\n"},
            {{"sec6", "5"}, 1, ""},
            {{"rtpelevel", "4"}, 1, ""},
            {{"rtpdlevel", "3"}, 0, "set rtp unpack level succ\r\n"},
        };
        (void)sptest::TakeDebugText();
        for (const Case &c : cases) {
            const std::string what = ::testing::PrintToString(c.args);
            EXPECT_EQ(c.ret, SpTask(c.args)) << what;
            EXPECT_EQ(c.text, sptest::TakeDebugText()) << what;
        }
        // The last level set wins; the failing ones changed nothing.
        EXPECT_EQ(15u, g_udwSpTraceLevel);
        EXPECT_EQ(0u, JVQV_GetDbgFlage()[2]);
    });
}

TEST(StmProcDbgCmdTest, RtpeLevelReachesEachPackChannelsPayloadModule)
{
    nuvi::testing::ExpectChildPasses([] {
        JVQVStmProcInitChnTables();  // the tables as the engine starts them, no records of earlier tests
        sptest::LoadQueues();
        Rfc3984Handle *h = sptest::MakeHandle(sptest::PackParam(4, 1400, 0));
        ASSERT_NE(nullptr, h);
        g_stmProcSendChnMgnt.astSendChn[5].pRfc3984Handle = h;
        ASSERT_EQ(0u, SpTask({"rtpelevel", "2"}));
        EXPECT_EQ("set rtp pack level succ\r\n", sptest::TakeDebugText());
        Rfc3984Status st{};
        ASSERT_EQ(0u, Rfc3984Control(h, ECENC_GET_STATUS, &st));
        EXPECT_EQ(2u, st.DebugLevel);
        // Its state as spinfo 2 shows it; a channel without a module says so.
        ASSERT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgGetChnInfo, {"2", "5"}));
        const std::string text = sptest::TakeDebugText();
        EXPECT_NE(std::string::npos, text.find("VidStmProc 3984 Pack Channel: NO. 5")) << text;
        EXPECT_NE(std::string::npos, text.find("DebugLevel =       2")) << text;
        ASSERT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgGetChnInfo, {"2", "4"}));
        EXPECT_NE(std::string::npos, sptest::TakeDebugText().find("Pack Channel pRfc3984Handle Null"));
        g_stmProcSendChnMgnt.astSendChn[5].pRfc3984Handle = nullptr;
        EXPECT_EQ(0u, Rfc3984FreeHandle(h));
    });
}

TEST(StmProcDbgCmdTest, BitrateScalesTheConfiguredRateAndRefusesBadArguments)
{
    nuvi::testing::ExpectChildPasses([] {
        JVQVStmProcInitChnTables();  // the tables as the engine starts them, no records of earlier tests
        JVQV_STMPROC_SEND_CHN_S &chn = g_stmProcSendChnMgnt.astSendChn[3];
        chn.stEncConfig.udwEncBitRate = 2000;
        chn.EncRealBitRate = 2000;
        ASSERT_EQ(0u, SpTask({"bitrate", "3", "50"}));
        EXPECT_EQ(1000u, chn.EncRealBitRate);
        EXPECT_EQ("set bitrate chnNo[3] succ.\r\n", sptest::TakeDebugText());
        for (const Args &bad : {Args{"bitrate", "3", "101"}, Args{"bitrate", "12", "50"}, Args{"bitrate", "3"},
                                Args{"bitrate", "x", "50"}, Args{"bitrate"}}) {
            EXPECT_EQ(1u, SpTask(bad)) << ::testing::PrintToString(bad);
        }
        EXPECT_EQ(1000u, chn.EncRealBitRate);
        EXPECT_EQ("", sptest::TakeDebugText());
    });
}

TEST(StmProcDbgCmdTest, SpinfoModesAndChannelsAreChecked)
{
    nuvi::testing::ExpectChildPasses([] {
        JVQVStmProcInitChnTables();  // the tables as the engine starts them, no records of earlier tests
        struct Case {
            Args args;
            u32 ret;
        } refused[] = {{{"5", "0"}, 1}, {{"1", "50"}, 1}, {{"0", "12"}, 1}, {{"3", "12"}, 1},
                       {{"6"}, 1},      {{}, 1},         {{"1", "2", "3"}, 1}};
        for (const Case &c : refused) {
            EXPECT_EQ(c.ret, sptest::DebugCmd(JVQVStmProcDbgGetChnInfo, c.args)) << ::testing::PrintToString(c.args);
        }
        EXPECT_EQ("", sptest::TakeDebugText());

        // Mode 1 alone: every one of the 50 receive channels, each in its own send.
        ASSERT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgGetChnInfo, {"1"}));
        const std::vector<std::string> sends = sptest::TakeDebugSends();
        ASSERT_EQ(50u, sends.size());
        EXPECT_NE(std::string::npos, sends[49].find("Recv Channel: NO. 49")) << sends[49];

        g_udwStmProcDebugStat[STMPROC_UNPACK_PACSI] = 7;
        ASSERT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgGetChnInfo, {"5"}));
        const std::string counters = sptest::TakeDebugText();
        size_t lines = 0;
        for (char ch : counters) {
            lines += ch == '\n' ? 1 : 0;
        }
        EXPECT_EQ(32u, lines);
        EXPECT_NE(std::string::npos, counters.find("          STMPROC_UNPACK_PACSI =      7\n")) << counters;
    });
}

TEST(StmProcDbgCmdTest, FlagAndMatrixCommandsSetOnlyValidValues)
{
    nuvi::testing::ExpectChildPasses([] {
        JVQVStmProcInitChnTables();  // the tables as the engine starts them, no records of earlier tests
        EXPECT_EQ(1u, sptest::DebugCmd(JVQV_DbgSetSec36DataCheckNum, {"10", "4", "101"}));
        EXPECT_EQ(0u, g_sec36DataNum);
        EXPECT_EQ(0u, g_sec36CheckNum);
        ASSERT_EQ(0u, sptest::DebugCmd(JVQV_DbgSetSec36DataCheckNum, {"10", "4", "100"}));
        EXPECT_EQ(10u, g_sec36DataNum);
        EXPECT_EQ(4u, g_sec36CheckNum);
        EXPECT_EQ(100u, g_sec36RntRate);
        EXPECT_EQ("Set sec6 data number g_sec36DataNum = 10 g_sec36CheckNum =  4 g_sec36RntRate = 100\r\n",
                  sptest::TakeDebugText());

        EXPECT_EQ(1u, sptest::DebugCmd(JVQV_DbgSetDiscardFlagInfo, {"2"}));
        EXPECT_EQ(1u, sptest::DebugCmd(JVQV_DbgSetAuxStreamFRModeInfo, {}));
        EXPECT_EQ(1u, sptest::DebugCmd(JVQV_DbgGetDiscardFlagInfo, {"1"}));
        EXPECT_EQ(1u, sptest::DebugCmd(JVQV_DbgGetAuxStreamFRModeInfo, {"1"}));
        EXPECT_EQ("", sptest::TakeDebugText());
        ASSERT_EQ(0u, sptest::DebugCmd(JVQV_DbgSetDiscardFlagInfo, {"1"}));
        EXPECT_EQ(1u, g_ulJvqvDisOneStream);
        ASSERT_EQ(0u, sptest::DebugCmd(JVQV_DbgSetAuxStreamFRModeInfo, {"1"}));
        EXPECT_EQ(1u, g_bAuxStmFrTabMode);
        (void)sptest::TakeDebugText();
        ASSERT_EQ(0u, sptest::DebugCmd(JVQV_DbgGetDiscardFlagInfo, {}));
        ASSERT_EQ(0u, sptest::DebugCmd(JVQV_DbgGetAuxStreamFRModeInfo, {}));
        EXPECT_EQ("Get Discard Incomplete Streamg Flag ulJvqvDisOneStream =  1(0-close;1-open) \r\n"
                  "Get Aux Strem FRTable Flag g_bAuxStmFrTabMode =  1(0-highFr;1-defaultFr) \r\n",
                  sptest::TakeDebugText());
    });
}

TEST(StmProcDbgCmdTest, LongPrintoutsGoOutInPiecesAndWaitingTextGoesToItsClient)
{
    nuvi::testing::ExpectChildPasses([] {
        JVQVStmProcInitChnTables();  // the tables as the engine starts them, no records of earlier tests
        (void)sptest::TakeDebugSends();
        std::string expected;
        JvqvStmProcDbgPrintStart(3, 4);
        for (int i = 0; i < 200; ++i) {
            const std::string line = "line " + std::to_string(i) + std::string(70, 'x') + "\r\n";
            ASSERT_EQ(0u, JvqvStmProcDbgPrint("%s", line.c_str()));
            expected += line;
        }
        JvqvStmProcDbgPrintSend(3, 4);
        std::vector<std::string> sends = sptest::TakeDebugSends();
        ASSERT_GT(sends.size(), 3u);
        std::string joined;
        for (const std::string &s : sends) {
            EXPECT_LE(s.size(), static_cast<size_t>(JVQV_STMPROC_DBG_BUF_LEN - 1));
            joined += s;
        }
        EXPECT_EQ(expected, joined);

        JvqvStmProcDbgPrintStart(3, 4);
        const std::string big(5000, 'y');  // longer than the buffer: cut
        ASSERT_EQ(0u, JvqvStmProcDbgPrint("%s", big.c_str()));
        JvqvStmProcDbgPrintSend(3, 4);
        EXPECT_EQ(std::vector<std::string>{std::string(JVQV_STMPROC_DBG_BUF_LEN - 1, 'y')}, sptest::TakeDebugSends());

        EXPECT_EQ(1u, JvqvStmProcDbgPrint(nullptr));
        // Text left by one command goes out before the next takes the buffer.
        JvqvStmProcDbgPrintStart(3, 4);
        ASSERT_EQ(0u, JvqvStmProcDbgPrint("old"));
        JvqvStmProcDbgPrintStart(5, 6);
        ASSERT_EQ(0u, JvqvStmProcDbgPrint("new"));
        JvqvStmProcDbgPrintSend(5, 6);
        sends = sptest::TakeDebugSends();
        EXPECT_EQ((std::vector<std::string>{"old", "new"}), sends);
    });
}

}  // namespace
