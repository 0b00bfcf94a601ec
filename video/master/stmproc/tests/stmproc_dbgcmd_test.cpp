// Stream processing's jvqv debug command rows: what each command sets, what
// it prints, what it refuses, and the buffered output's pieces.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fec_test_support.h"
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

// FEC codec channels behind the channel records: send channel 2 with a STND
// encoder, receive channel 7 with the decoder of its packets (one data packet
// of the second group lost), receive channel 8 on Sec6, receive channel 9 with a handle the codec
// refuses. Everything else has no FEC, as with FEC off.
struct TndChannels {
    static constexpr u32 kFrames = 10;  // two groups of five one-packet frames
    fectest::Pool pool{64};
    fectest::EncChan enc{pool, fectest::EncParams(2, 2, VID_EC_MODE_STND)};
    fectest::DecChan dec{pool, fectest::DecParams(12 + 7, 2)};
    tagEcDecHandle refused{};

    TndChannels()
    {
        JVQVStmProcInitChnTables();  // the tables as the engine starts them, no records of earlier tests
        EXPECT_EQ(0u, enc.initRc);
        EXPECT_EQ(0u, dec.initRc);
        for (u32 i = 0; i < kFrames; ++i) {
            fectest::Bytes nal(300, static_cast<u8>(i));
            nal[0] = 0x41;  // a P slice
            EXPECT_EQ(0u, enc.Feed(fectest::Rtp(static_cast<u16>(100 + i), 9000 + 3000 * i, true, nal)));
        }
        EXPECT_GT(enc.sent.size(), static_cast<size_t>(kFrames));  // the check packets came too
        // Losses are counted before recovery too.
        EXPECT_EQ(0u, g_ecDecIntfcFxns.EcDecControl(dec.h, ECDEC_SET_PRE_RECV_LOST_SWITCH, nullptr));
        for (size_t i = 0; i < enc.sent.size(); ++i) {
            if (i != 10) {  // a data packet of the second group
                (void)dec.Feed(enc.sent[i]);
            }
        }
        JVQV_STMPROC_SEND_CHN_S &s = g_stmProcSendChnMgnt.astSendChn[2];
        s.stEncConfig.udwSecCap = 2;
        s.SecCtrlEncMng.pSecEncHandle = enc.h;
        JVQV_STMPROC_RECV_CHN_S *r = g_stmProcRecvChnMgnt.astRecvChn;
        r[7].stDecConfig.udwSecCap = 2;
        r[7].SecCtrlDecMng.pSecDecHandle = dec.h;
        r[8].stDecConfig.udwSecCap = 5;
        refused = *static_cast<const tagEcDecHandle *>(dec.h);
        refused.sdwCheckData = 0;  // not a handle init made
        r[9].stDecConfig.udwSecCap = 1;
        r[9].SecCtrlDecMng.pSecDecHandle = &refused;
        (void)sptest::TakeDebugText();
    }
    ~TndChannels()
    {
        JVQVStmProcInitChnTables();  // no record keeps a handle past its channel
    }
};

const char kTndHelp[] = "example:\r\njvqv tndinfo 0 <enum1>\r\njvqv tndinfo 1 <enum2>\r\n >> <enum1> : [0~11 | null], "
                        "enc channelNo, null means all\r\n >> <enum2> : [0~49 | null], dec channelNo, null means all\r\n";
const char kVer[] = " Ver :R001-B003-D002-SP001\r\n";

// A field as the status blocks show it.
std::string Shown(const char *name, u32 value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%s =%8u", name, value);
    return text;
}

bool StartsWith(const std::string &s, const std::string &head)
{
    return s.compare(0, head.size(), head) == 0;
}

TEST(StmProcDbgCmdTest, TndinfoPrintsEachSidesCodecVersionAndStatusOrRefuses)
{
    nuvi::testing::ExpectChildPasses([] {
        TndChannels ch;
        tagEcEncStatus es{};
        ASSERT_EQ(0u, g_ecEncIntfcFxns.EcEncControl(ch.enc.h, VID_ECENC_GET_STATUS, &es));
        const tagEcDecStatus ds = ch.dec.Status();
        ASSERT_EQ(4u, ds.uwEcType);  // the decoder found STND in the packets
        const std::string stndGet = Shown("udwStndBufGet", es.udwStndBufGet);
        const std::string fed = Shown("udwTotalBufGet", ds.udwTotalBufGet);
        struct Case {
            Args args;
            u32 ret;
            std::vector<std::string> has;
            std::vector<std::string> hasNot;
            const char *exact;  // the whole text, when given
        } cases[] = {
            {{"0", "2"}, 0,
             {"^^^EncTndStatusInfo udwChanNo =    2 ^^^",
              "ucEcType = 4(Sec2.0) eTndMatIdx = 255(NULL) ucStndMatIdx = 4(STND_10_4)", stndGet},
             {"no info", "SECStatusInfo"}, nullptr},
            {{"0", "3"}, 0, {}, {}, "This channel has no info.\r\n"},
            {{"0"}, 0, {"^^^EncTndStatusInfo udwChanNo =    2 ^^^"}, {"no info"}, nullptr},
            {{"1", "7"}, 0, {"^^^^DecTndStatusInfo(7)^^^^", fed, "uwEcType =       4"}, {"udwErrRecord", "LostRkt"},
             nullptr},
            {{"1", "8"}, 0, {"^^^^Sec6DecTndStatusInfo(8)^^^^"}, {"Ver :", "no info"}, nullptr},
            {{"1", "3"}, 0, {}, {}, "This channel has no info.\r\n"},
            // The refused status ends the listing there.
            {{"1", "9"}, 0, {}, {}, "VidSecEncTndInfo: print fial!\r\n"},
            {{"1"}, 0, {"(7)^^^^", "(8)^^^^"}, {"Ver :"}, nullptr},
            {{}, 0, {}, {}, kTndHelp},
            {{"0", "1", "2"}, 0, {}, {}, kTndHelp},
            {{"2"}, 1, {}, {}, kTndHelp},
            {{"0", "12"}, 1, {}, {}, kTndHelp},
            {{"1", "50"}, 1, {}, {}, kTndHelp},
            {{"x", "1"}, 1, {}, {}, kTndHelp},
        };
        for (const Case &c : cases) {
            const std::string what = ::testing::PrintToString(c.args);
            EXPECT_EQ(c.ret, sptest::DebugCmd(JVQVStmProcDbgGetTndInfo, c.args)) << what;
            const std::string text = sptest::TakeDebugText();
            if (c.exact != nullptr) {
                EXPECT_EQ(c.exact, text) << what;
            }
            for (const std::string &h : c.has) {
                EXPECT_NE(std::string::npos, text.find(h)) << what << " lacks " << h << "\n" << text;
            }
            for (const std::string &h : c.hasNot) {
                EXPECT_EQ(std::string::npos, text.find(h)) << what << " has " << h << "\n" << text;
            }
        }
        // The version heads the printout of a channel whose codec gives it.
        EXPECT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgGetTndInfo, {"0"}));
        std::string text = sptest::TakeDebugText();
        EXPECT_TRUE(StartsWith(text, std::string("Enc") + kVer)) << text;
        EXPECT_TRUE(text.size() > 16 && text.compare(text.size() - 16, 16, "SECStatusInfo:\r\n") == 0) << text;
        EXPECT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgGetTndInfo, {"1", "7"}));
        text = sptest::TakeDebugText();
        EXPECT_TRUE(StartsWith(text, std::string("Dec") + kVer)) << text;
        // The all-channel listing stops at channel 9's refused status.
        EXPECT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgGetTndInfo, {"1"}));
        text = sptest::TakeDebugText();
        const std::string fial = "VidSecEncTndInfo: print fial!\r\n";
        EXPECT_TRUE(text.size() > fial.size() && text.compare(text.size() - fial.size(), fial.size(), fial) == 0)
            << text;
        // The row the engine registers prints that help.
        const JVQV_STMPROC_DBG_CMD_S *row = nullptr;
        for (const JVQV_STMPROC_DBG_CMD_S &r : g_stStmProcDbgCmd) {
            row = std::string(r.name) == "tndinfo" ? &r : row;
        }
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(std::string("Get Tnd Info"), row->description);
        EXPECT_EQ(std::string(kTndHelp), row->help);
        EXPECT_EQ(&JVQVStmProcDbgGetTndInfo, row->handler);
    });
}

TEST(StmProcDbgCmdTest, DecoderErrorRecordAndLossTablesReplaceTheStatus)
{
    nuvi::testing::ExpectChildPasses([] {
        TndChannels ch;
        JVQVSecDecTndInfo(3, 4, 7, 1, 0);
        std::string text = sptest::TakeDebugText();
        EXPECT_NE(std::string::npos, text.find("^^^^DecTndStatusInfo(7)^^^^\r\nudwErrRecord[140]: \r\n  0:")) << text;
        EXPECT_EQ(std::string::npos, text.find("udwTotalBufGet")) << text;
        EXPECT_EQ(std::string::npos, text.find("LostRkt")) << text;
        // 140 words, twelve to a row: the last row, at 132, holds eight.
        const size_t last = text.find("\r\n132:");
        ASSERT_NE(std::string::npos, last) << text;
        const std::string lastRow = text.substr(last + 6, text.find("\r\n", last + 2) - last - 6);
        EXPECT_EQ(8u * 9u, lastRow.size()) << lastRow;

        JVQVSecDecTndInfo(3, 4, 7, 0, 1);
        text = sptest::TakeDebugText();
        EXPECT_EQ(std::string::npos, text.find("udwErrRecord")) << text;
        EXPECT_EQ(std::string::npos, text.find("udwTotalBufGet")) << text;
        const tagEcDecStatus st = ch.dec.Status();
        // Each table as nine rows of nine, and the total of its eight by eight counts.
        const auto expectTable = [&text](const char *title, const u32 (&t)[VID_ECDEC_LOST_STAT_CNT],
                                         const std::string &totalLine) {
            std::string rows = std::string(title) + "\r\n";
            u32 total = 0;
            for (u32 r = 0; r < 9; ++r) {
                for (u32 c = 0; c < 9; ++c) {
                    char cell[16];
                    std::snprintf(cell, sizeof(cell), "%8u", t[r * 9 + c]);
                    rows += cell;
                    total += r < 8 && c < 8 ? t[r * 9 + c] : 0u;
                }
                rows += "\r\n";
            }
            EXPECT_NE(std::string::npos, text.find(rows + totalLine + std::to_string(total) + "\r\n")) << text;
            return total;
        };
        // The lost data packet was rebuilt: counted before recovery, not after.
        EXPECT_EQ(0u, expectTable("udwPktLostInfo:", st.audwLostStat, "LostRkt totalnum after tnd = "));
        EXPECT_EQ(1u, expectTable("udwPrePktLostInfo:", st.audwPreRecvLostStat, "LostRkt totalnum before tnd= "));

        // A channel without FEC, as the engine's test commands may name.
        JVQVSecDecTndInfo(3, 4, 20, 1, 0);
        EXPECT_EQ("This channel has no info.\r\n", sptest::TakeDebugText());
    });
}

}  // namespace
