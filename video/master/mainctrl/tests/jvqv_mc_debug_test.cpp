// Main control's debug pages and commands, as the debug client gets them
// (the decoder ports of an idle engine, the stream dumps across many output
// buffers, the subsystem checks, the test counters, the communication
// adapter, the HDMI 4K60 switch, the memory print), the client-string check
// and its window report registered with the (stand-in) video link library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jvqv_m_adapter.h"
#include "jvqv_mc_test_support.h"
#include "jvqv_test_support.h"
#include "vlink_standin.h"

namespace {

using mctest::Engine;
using mctest::TestTask;
using nuvi::testing::ExpectChildPasses;

std::string Joined(const std::vector<std::string> &sends)
{
    std::string all;
    for (const std::string &s : sends) {
        all += s;
    }
    return all;
}

TEST(McDebugTest, WindowReportsOfTheVideoLinkReachTheClient)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        const std::vector<VlinkStandinCall> calls = VlinkStandinCallsOf("NuviVideoSetWinReportCb");
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(std::vector<u64>{1}, calls[0].args);  // a callable, not an empty one
        NuviVideoDisplayWinInfo info{};
        info.viPortId = 12;
        info.surfaceId = 5;
        EXPECT_EQ(0, VlinkStandinReportWindow(info));
        info.reportType = 1;
        EXPECT_EQ(0, VlinkStandinReportWindow(info));
        ASSERT_TRUE(engine.client->WaitCount(0x6a, 1));
        ASSERT_TRUE(engine.client->WaitCount(0x6c, 1));
        for (const mctest::Got &g : engine.client->All()) {
            if (g.osMsgId == 0x6a || g.osMsgId == 0x6c) {
                ASSERT_EQ(sizeof(info), g.data.size());
                NuviVideoDisplayWinInfo got{};
                std::memcpy(&got, g.data.data(), sizeof(got));
                EXPECT_EQ(12u, got.viPortId);
                EXPECT_EQ(5u, got.surfaceId);
            }
        }
        engine.Stop();
    });
}

TEST(McDebugTest, PreviewLimitFlagIsCheckedThenSentToTheInputOutputTask)
{
    ExpectChildPasses([] {
        Engine engine;
        TestTask vio("VIO");
        struct Case {
            const char *name;
            std::vector<const char *> args;
            bool nullArgv;
            u32 result;
        };
        const std::vector<Case> cases = {
            {"no argument", {}, false, 1},
            {"two arguments", {"1", "1"}, false, 1},
            {"no argument vector", {"1"}, true, 1},
            {"flag 2", {"2"}, false, 1},
            {"not a number", {"x"}, false, 1},
            {"flag 1", {"1"}, false, 0},
            {"flag 0", {"0"}, false, 0},
        };
        size_t sent = 0;
        for (const Case &c : cases) {
            std::vector<char *> argv;
            for (const char *a : c.args) {
                argv.push_back(const_cast<char *>(a));
            }
            u32 flag = 9;
            EXPECT_EQ(c.result,
                      JvqvSetPreviewLimitFlag(static_cast<int>(argv.size()), c.nullArgv ? nullptr : argv.data(), &flag))
                << c.name;
            sent += c.result == 0 ? 1 : 0;
            ASSERT_TRUE(vio.WaitCount(0x402f, sent)) << c.name;
            EXPECT_EQ(sent, vio.Count(0x402f)) << c.name;
        }
        const std::vector<mctest::Got> got = vio.All();
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ(1u, got[0].head.ulParam1);
        EXPECT_EQ(0u, got[1].head.ulParam1);
        EXPECT_EQ(TASKIDX_VCTL, got[0].head.ulSenderPid);

        // The command form prints its outcome.
        (void)jvqvtest::TakeSshSends();
        char one[] = "1";
        char *argv[] = {one};
        EXPECT_EQ(0u, JvqvSetPreviewLimitState(1, argv, 1, 2));
        EXPECT_EQ("set priview resolution in conference limitFlag[1] success, effective next time\r\n",
                  Joined(jvqvtest::TakeSshSends()));
        EXPECT_EQ(1u, JvqvSetPreviewLimitState(0, argv, 1, 2));
        EXPECT_EQ("jvqv setPriviewLimitTo1080 failed\r\n", Joined(jvqvtest::TakeSshSends()));
        ASSERT_TRUE(vio.WaitCount(0x402f, 3));
        engine.Stop();
    });
}

TEST(McDebugTest, PreviewLimitWithoutTheInputOutputTaskFails)
{
    ExpectChildPasses([] {
        Engine engine;
        char one[] = "1";
        char *argv[] = {one};
        u32 flag = 0;
        EXPECT_EQ(1u, JvqvSetPreviewLimitFlag(1, argv, &flag));
        engine.Stop();
    });
}

TEST(McDebugTest, CameraInformationPrintsThreeSourcesInBlocks)
{
    ExpectChildPasses([] {
        (void)jvqvtest::TakeSshSends();
        char word[] = "x";
        char *argv[] = {word};
        EXPECT_EQ(1u, JvqvGetCameraInfo(1, argv, 1, 2));
        EXPECT_EQ("input error. example:\njvqv getCameraInfo\r\n", Joined(jvqvtest::TakeSshSends()));

        EXPECT_EQ(0u, JvqvGetCameraInfo(0, nullptr, 1, 2));
        const std::vector<std::string> sends = jvqvtest::TakeSshSends();
        ASSERT_EQ(4u, sends.size());  // the legend, then one block per source
        EXPECT_NE(std::string::npos, sends[0].find("afMode  ae-[Mode SensorGain Shutter Iris]\r\n"));
        EXPECT_NE(std::string::npos, sends[0].find("[antiFlicker powerFreq]\r\n"));
        // The device manager fills nothing here: every value prints as 0.
        const std::string zeros = "   0  [   0    0    0    0]  [   0    0    0]  [   0    0    0    0    0    0]  "
                                  "[   0    0    0][   0    0]  [   0    0]\r\n";
        EXPECT_EQ("[1] Setting CameraParam\r\n" + zeros, sends[1]);
        EXPECT_EQ("[2] Current CameraParam\r\n" + zeros, sends[2]);
        EXPECT_EQ("[3] Setting By VideoProxy CameraParam\r\n" + zeros, sends[3]);
    });
}

TEST(McDebugTest, MouseManagerPageShowsTheCursorsAndTheSharedQueues)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        ASSERT_EQ(201u, engine.Sync(0x38).head.ulParam1);  // a remote cursor opened
        ASSERT_EQ(0u, engine.Sync(0x3a, {}, 0x44, 0, 201).result);
        for (u32 id : {11u, 12u}) {
            ASSERT_EQ(0u, engine.Sync(0x85, {}, 0, id).result);
        }
        engine.Drain();
        (void)jvqvtest::TakeSshSends();
        JVQV_DbgGetMouseManagerInfo(0, nullptr, 1, 2);
        const std::string page = Joined(jvqvtest::TakeSshSends());
        const std::string expected =
            "\r\n------------------------------mouse manager info----------------------------------------\r\n"
            "[1] Local\r\nisUsed  isConfigured  isConnected  isStart  mouseStmNo  stmNo  queHandle\r\n"
            "  0            0            0          0         0        0           0\r\n"
            "[2] Remote\r\nmouseIndex  isUsed  isConfigured  isConnected  isStart  mouseStmNo  stmNo  queHandle\r\n";
        ASSERT_EQ(expected, page.substr(0, expected.size()));
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = page.find("\r\n", at)) != std::string::npos; at = end + 2) {
            lines.push_back(page.substr(at, end - at));
        }
        auto has = [&](const std::string &line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
        u8 flags[4] = {};
        u32 stmNo = 0;
        u32 queHandle = 0;
        VideoGetMouseRecord(201, flags, &stmNo, &queHandle);
        char row[128];
        (void)std::snprintf(row, sizeof(row), "%5u %9d %12d %11d %10d %9u %9u %11u", 0u, flags[0], flags[1], flags[2],
                            flags[3], 0u, stmNo, queHandle);  // mouseStmNo is never written
        EXPECT_TRUE(has(row)) << page;
        EXPECT_EQ(1, flags[0]);
        EXPECT_EQ(0x44u, queHandle);
        EXPECT_TRUE(has("Create        2        2             11          12           0           0           0"))
            << page;
        EXPECT_TRUE(has("Destroy       0        0              0           0           0           0           0"))
            << page;
        engine.Stop();
    });
}

std::vector<std::string> Lines(const std::string &text, const std::string &end)
{
    std::vector<std::string> lines;
    for (size_t at = 0, next; (next = text.find(end, at)) != std::string::npos; at = next + end.size()) {
        lines.push_back(text.substr(at, next - at));
    }
    return lines;
}

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

// Runs a command with its words; its result.
u32 RunCommand(u32 (*cmd)(u32, char **, u32, u32), std::vector<std::string> words)
{
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(&w[0]);
    }
    return cmd(static_cast<u32>(argv.size()), argv.data(), 1, 2);
}

TEST(McDumpTest, DecoderPortsOfAnIdleEngineGiveTheBeginLineAndOneLinePerPort)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        engine.Drain();
        (void)jvqvtest::TakeSshSends();
        JVQV_DbgGetMcDecPortInfo(1, nullptr, 1, 2);
        const std::vector<std::string> lines = Lines(Joined(jvqvtest::TakeSshSends()), "\r\n");
        ASSERT_EQ(29u, lines.size());
        EXPECT_EQ("-------------------- McDecPort info begin --------------------", lines[0]);
        for (u32 port = 0; port < 28; port++) {
            EXPECT_EQ("---------- DecPort[" + std::to_string(port) + "] is NOT Ready.", lines[port + 1]);
        }

        // A ready port prints its block.
        VIDEO_S_DEC_PORT_INFO *p = JVQV_Dec_GetPortInfoPtr(5);
        p->ulStreamNo = 3;
        p->StreamType = JVQV_STM_TYPE_AUX;
        p->ChannelNo = 7;
        p->Protocol = 2;
        p->H264Profile = 100;
        p->H264Level = 31;
        JVQV_Dec_SetReady(5, 1);
        JVQV_DbgGetMcDecPortInfo(1, nullptr, 1, 2);
        const std::string page = Joined(jvqvtest::TakeSshSends());
        EXPECT_NE(std::string::npos, page.find("---------- DecPort[5] :\r\nDecStm[3] is AUS1-stm, Channel[7].\r\n"
                                               "Proto is H264 HP. Level[31]"))
            << page;
        EXPECT_EQ(27u, Count(page, "is NOT Ready."));
        JVQV_Dec_SetReady(5, 0);
        engine.Stop();
    });
}

TEST(McDumpTest, StreamDumpsOfEveryStreamStayWithinTheOutputBuffer)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        engine.Drain();
        for (u32 n = 0; n < 28; n++) {
            JVQV_Stm_SetEnableIcon(n, 1);
        }
        for (u32 n = 96; n < 108; n++) {
            JVQV_Stm_SetEnableIcon(n, 1);
        }
        struct Case {
            const char *what;
            void (*dump)(u32, char **, u32, u32);
            const char *head;
            size_t count;
            size_t notReady;
        };
        const std::vector<Case> cases = {
            { "decoder streams", JVQV_DbgGetDecStmInfo, "---------- DecStm[", 28, 0 },
            { "encoder streams", JVQV_DbgGetEncStmInfo, "---------- EncStm[", 12, 0 },
            { "encoder ports (none ready)", JVQV_DbgGetMcEncPortInfo, "---------- EncPort[", 12, 12 },
        };
        (void)jvqvtest::TakeSshSends();
        for (const Case &c : cases) {
            c.dump(1, nullptr, 1, 2);
            const std::vector<std::string> sends = jvqvtest::TakeSshSends();
            for (const std::string &s : sends) {
                EXPECT_LT(s.size(), static_cast<size_t>(JVQV_DBG_OUT_LEN)) << c.what;
            }
            const std::string page = Joined(sends);
            EXPECT_EQ(c.count, Count(page, c.head)) << c.what;
            EXPECT_EQ(c.notReady, Count(page, "is NOT Ready.")) << c.what;
        }
        engine.Stop();
    });
}

TEST(McDumpTest, SubsystemChecksAndTestCountersAreSentAsOneText)
{
    ExpectChildPasses([] {
        Engine engine;
        engine.Drain();
        JVQV_McTestDotAdd(7);
        JVQV_McTestDotAdd(7);
        JVQV_McTestDotAdd(199);
        JVQV_McTestDotAdd(200);  // no such counter
        EXPECT_EQ(0u, JVQV_McGetTestDot(200));
        (void)jvqvtest::TakeSshSends();
        JVQV_DbgShowMcTestInfo(1, nullptr, 1, 2);
        std::vector<std::string> sends = jvqvtest::TakeSshSends();
        ASSERT_EQ(1u, sends.size());
        const std::vector<std::string> dots = Lines(sends[0], "\r\n");
        ASSERT_EQ(40u, dots.size());
        EXPECT_EQ("t[  5]=       0 t[  6]=       0 t[  7]=       2 t[  8]=       0 t[  9]=       0", dots[1]);
        EXPECT_EQ("t[195]=       0 t[196]=       0 t[197]=       0 t[198]=       0 t[199]=       1", dots[39]);

        JVQV_DbgShowSubsysCheckInfo(1, nullptr, 1, 2);
        sends = jvqvtest::TakeSshSends();
        ASSERT_EQ(1u, sends.size());
        const std::vector<std::string> rows = Lines(sends[0], "\n");
        ASSERT_EQ(9u, rows.size());
        EXPECT_EQ("-------Subsys Check info------", rows[0]);
        EXPECT_EQ("Idx  Alive  CpuID  State  Started    CheckCnt    NewTime    LastTime", rows[1]);
        const JvqvSubsysCheck *rec = JVQV_GetSubsysCheckPtr(6);
        char want[128];
        (void)std::snprintf(want, sizeof(want), "%3u  %5u  %5u  %5u  %7u  %10u  %10u  %10u", 6u, rec->aliveState,
                            rec->cpuId, 0u, 0u, rec->missedCount, rec->lastReportTime, rec->lastSeenTime);
        EXPECT_EQ(want, rows[8]);
        engine.Stop();
    });
}

TEST(McDumpTest, CommandsCheckTheirArgumentsAndAnswerWithTheirHelp)
{
    ExpectChildPasses([] {
        Engine engine;
        engine.Drain();
        g_outPortCfgInfo[3].portType = 1;  // one HDMI output
        u32 count = 0;
        NuviVideoOutPortCap caps[VIDEO_OUT_CAP_NUM];
        auto fourK = [&] {
            VideoVoGetConfCapas(3, &count, caps);
            return count == 2;
        };
        struct Case {
            const char *what;
            u32 (*cmd)(u32, char **, u32, u32);
            std::vector<std::string> words;
            u32 result;
            std::string text;  // the start of what the client gets
            bool fourK;        // the HDMI output's 4K60 formats afterwards
        };
        const std::string help = "example:\njvqv commadpinfo get|clear\n";
        const std::vector<Case> cases = {
            { "commadpinfo Get", JVQV_DbgGetCommAdpInfo, { "Get" }, 0, "swh2vid callback num: 0\nQ0: vidID: 0\n", false },
            { "commadpinfo GET", JVQV_DbgGetCommAdpInfo, { "GET" }, 0, "swh2vid callback num: 0\n", false },
            { "commadpinfo clear", JVQV_DbgGetCommAdpInfo, { "cLeAr" }, 0, "Clear commadpinfo success\n", false },
            { "commadpinfo reset", JVQV_DbgGetCommAdpInfo, { "reset" }, 1, help, false },
            { "commadpinfo alone", JVQV_DbgGetCommAdpInfo, {}, 1, help, false },
            { "commadpinfo get get", JVQV_DbgGetCommAdpInfo, { "get", "get" }, 1, help, false },
            { "hdmioutcap 1", JvqvDbgHdmiOutCapability, { "1" }, 0, "hdmiout 4k60 open\n", true },
            { "hdmioutcap 2", JvqvDbgHdmiOutCapability, { "2" }, 1, "", true },
            { "hdmioutcap x", JvqvDbgHdmiOutCapability, { "x" }, 1, "", true },
            { "hdmioutcap 0", JvqvDbgHdmiOutCapability, { "0" }, 0, "hdmiout 4k60 close\n", false },
            { "getMemInfo 3", JvqvDebugGetMemInfo, { "3" }, 1, "", false },
            { "getMemInfo alone", JvqvDebugGetMemInfo, {}, 1, "", false },
        };
        (void)jvqvtest::TakeSshSends();
        for (const Case &c : cases) {
            EXPECT_EQ(c.result, RunCommand(c.cmd, c.words)) << c.what;
            const std::string got = Joined(jvqvtest::TakeSshSends());
            EXPECT_EQ(c.text, got.substr(0, c.text.size())) << c.what;
            if (c.text.empty()) {
                EXPECT_EQ("", got) << c.what;
            }
            EXPECT_EQ(c.fourK, fourK()) << c.what;
        }
        // The whole adapter page: 47 queue lines, 12 entries, 12 rings; one packet handed to the switch
        // counts as a success (the switch took it) until clear.
        static u8 swhBuf[64];
        ASSERT_EQ(1u, JVQV_RegistVideoToSwitchQueue("enc", 96, 5, [](i32) -> void * { return swhBuf; },
                                                    [](void *, i32) {}));
        void *packet = JVQV_GetBuffer(JVQV_RTP_LOCAL_BUF_TYPE, sizeof(swhBuf));
        ASSERT_NE(nullptr, packet);
        ASSERT_EQ(0u, JvqvSendMsgtoSWH(JVQV_STM_PACKET_MSG, 96 << 8, packet, sizeof(swhBuf)));
        ASSERT_EQ(0u, RunCommand(JVQV_DbgGetCommAdpInfo, { "get" }));
        const std::string page = Joined(jvqvtest::TakeSshSends());
        EXPECT_EQ(1u, Count(page, "Q46: vidID: 0\n"));
        EXPECT_EQ(12u, Count(page, "] name["));
        EXPECT_EQ(12u, Count(page, "ready["));
        EXPECT_EQ(1u, Count(page, "[ 0] name[enc] chn[96] success[1] fail[0] osQueId[5]\n")) << page;
        ASSERT_EQ(0u, RunCommand(JVQV_DbgGetCommAdpInfo, { "clear" }));
        ASSERT_EQ(0u, RunCommand(JVQV_DbgGetCommAdpInfo, { "get" }));
        EXPECT_EQ(1u, Count(Joined(jvqvtest::TakeSshSends()), "[ 0] name[enc] chn[96] success[0] fail[0]"));
        engine.Stop();
    });
}

TEST(McDumpTest, TheMemoryPrinterSendsToTheClientOfTheLastRequest)
{
    ExpectChildPasses([] {
        Engine engine;
        engine.Drain();
        (void)jvqvtest::TakeSshSends();
        JvqvPrintMallocMemInfo(nullptr, 4);
        EXPECT_TRUE(jvqvtest::TakeSshSends().empty());
        // Monitoring can only start before a process's first allocation: here it is off, so the scan
        // answers -1 and the command fails without a text.
        EXPECT_EQ(1u, RunCommand(JvqvDebugGetMemInfo, { "2" }));
        EXPECT_TRUE(jvqvtest::TakeSshSends().empty());
        JvqvPrintMallocMemInfo("abc", 3);
        EXPECT_EQ(std::vector<std::string>{ "abc" }, jvqvtest::TakeSshSends());
        engine.Stop();
    });
}

TEST(McDumpTest, ClientStringsWithALineBreakInTheirFirst1024CharactersAreRefused)
{
    std::string late(2000, 'a');
    late[1500] = '\n';
    std::string edge(1100, 'a');
    edge[1023] = '\r';
    std::string past(1100, 'a');
    past[1024] = '\n';
    struct Case {
        const char *what;
        const char *text;
        u32 result;
    };
    const std::vector<Case> cases = {
        { "null", nullptr, 2 },
        { "a leading line feed", "\nname", 2 },
        { "a carriage return", "na\rme", 2 },
        { "empty", "", 0 },
        { "plain", "server-1", 0 },
        { "a line feed at 1500 of 2000", late.c_str(), 0 },
        { "a carriage return at 1023", edge.c_str(), 2 },
        { "a line feed at 1024", past.c_str(), 0 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, VideoCheckCharPtr(c.text)) << c.what;
    }
}

}  // namespace
