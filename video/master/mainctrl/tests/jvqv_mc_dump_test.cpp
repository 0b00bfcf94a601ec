// Main control's dumps and debug commands as the debug client gets them:
// the decoder ports of an idle engine, the stream dumps across many output
// buffers, the subsystem checks, the test counters, the communication
// adapter, the HDMI 4K60 switch, the memory print and the client-string
// check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jvqv_m_adapter.h"
#include "jvqv_mc_test_support.h"
#include "jvqv_test_support.h"

namespace {

using mctest::Engine;
using nuvi::testing::ExpectChildPasses;

// Joins the sends in the order they were taken, so that a search also finds a phrase that was
// split between two output buffers.
std::string Joined(const std::vector<std::string> &sends)
{
    std::string all;
    for (const std::string &s : sends) {
        all += s;
    }
    return all;
}

// Cuts the text at each end marker and drops the marker. Text after the last marker is left out:
// "a\nb" with "\n" gives just "a", and a page that closes with a marker gives no empty last line.
// The marker must not be empty, since the search would then stay at the same place.
std::vector<std::string> Lines(const std::string &text, const std::string &end)
{
    std::vector<std::string> lines;
    for (size_t at = 0, next; (next = text.find(end, at)) != std::string::npos; at = next + end.size()) {
        lines.push_back(text.substr(at, next - at));
    }
    return lines;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". No match gives 0.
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
    // The words are a copy of the caller's, which gives the command writable strings that live
    // until it returns. The command's own name is not among them: { "Get" } arrives as a count of
    // 1 with "Get" at index 0, and an empty list as a count of 0.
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
        // The engine has to settle before the collected text is thrown away. Start-up output
        // arriving later would mix with the dump and upset the line count below.
        engine.Drain();
        (void)jvqvtest::TakeSshSends();
        JVQV_DbgGetMcDecPortInfo(1, nullptr, 1, 2);
        const std::vector<std::string> lines = Lines(Joined(jvqvtest::TakeSshSends()), "\r\n");
        // One begin line and 28 ports make 29 lines, with port 0 at index 1 and port 27 at index
        // 28. This is an assertion that stops the body because the loop indexes the vector up to
        // its last line.
        ASSERT_EQ(29u, lines.size());
        EXPECT_EQ("-------------------- McDecPort info begin --------------------", lines[0]);
        for (u32 port = 0; port < 28; port++) {
            EXPECT_EQ("---------- DecPort[" + std::to_string(port) + "] is NOT Ready.", lines[port + 1]);
        }

        // A ready port prints its block.
        VIDEO_S_DEC_PORT_INFO *p = JVQV_Dec_GetPortInfoPtr(5);
        // Stream, channel and level get different values (3, 7, 31), so that a swapped field shows
        // in the text. The record is filled before the port is marked ready. Profile 100 is
        // expected as "HP" and the auxiliary type as "AUS1-stm".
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
        // Port 5 is now the exception, which leaves 28 - 1 = 27 ports with the short line.
        EXPECT_EQ(27u, Count(page, "is NOT Ready."));
        // Takes the hand-made readiness back before the engine stops, so that shutdown meets the
        // port as idle as it was at the start.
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
        // Decoder streams are numbered 0 to 27 and encoder streams 96 to 107. Enabling all of them
        // is what lets the first two cases below expect 28 and 12 blocks with none reported as not
        // ready.
        for (u32 n = 0; n < 28; n++) {
            JVQV_Stm_SetEnableIcon(n, 1);
        }
        for (u32 n = 96; n < 108; n++) {
            JVQV_Stm_SetEnableIcon(n, 1);
        }
        // One dump: count is how often head must appear in its whole output, notReady how often
        // the short "is NOT Ready." ending must.
        struct Case {
            const char *what;
            void (*dump)(u32, char **, u32, u32);
            const char *head;
            size_t count;
            size_t notReady;
        };
        // Enabling the streams above does not make the encoder ports ready, so the third dump
        // expects its 12 heads and 12 short lines together.
        const std::vector<Case> cases = {
            { "decoder streams", JVQV_DbgGetDecStmInfo, "---------- DecStm[", 28, 0 },
            { "encoder streams", JVQV_DbgGetEncStmInfo, "---------- EncStm[", 12, 0 },
            { "encoder ports (none ready)", JVQV_DbgGetMcEncPortInfo, "---------- EncPort[", 12, 12 },
        };
        (void)jvqvtest::TakeSshSends();
        for (const Case &c : cases) {
            // The sends are taken straight after each dump, which empties the collection and keeps
            // one case's text out of the next one's counts.
            c.dump(1, nullptr, 1, 2);
            const std::vector<std::string> sends = jvqvtest::TakeSshSends();
            for (const std::string &s : sends) {
                // The limit is strict: a send of exactly JVQV_DBG_OUT_LEN characters fails, so
                // there is at least one byte left for a terminating null.
                EXPECT_LT(s.size(), static_cast<size_t>(JVQV_DBG_OUT_LEN)) << c.what;
            }
            const std::string page = Joined(sends);
            // Counted on the joined text, because a head may begin in one send and end in the
            // next.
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
        // Counter 7 is raised twice and 199, the last one, once. 200 is just past the end: adding
        // to it must do no harm, and reading it gives 0.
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
        // This page ends its lines with "\n" alone, unlike the counters' "\r\n". Its nine rows are
        // a title, the column names and the records 0 to 6, so record 6 is at index 2 + 6 = 8.
        const std::vector<std::string> rows = Lines(sends[0], "\n");
        ASSERT_EQ(9u, rows.size());
        EXPECT_EQ("-------Subsys Check info------", rows[0]);
        EXPECT_EQ("Idx  Alive  CpuID  State  Started    CheckCnt    NewTime    LastTime", rows[1]);
        // The counts and times depend on the run, so the expected row is built from the live
        // record. State and started are fixed at 0. Eight columns of at most ten digits and seven
        // gaps of two blanks come to 94 characters, which fits the array.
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
        // The 4K60 switch shows in the capabilities of an HDMI output, so output 3 is made one
        // before the commands run.
        g_outPortCfgInfo[3].portType = 1;  // one HDMI output
        u32 count = 0;
        NuviVideoOutPortCap caps[VIDEO_OUT_CAP_NUM];
        // Asks output 3 for its capabilities anew on each call. A count of two formats is taken to
        // mean that 4K60 is open.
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
        // The answer to a wrong word or a wrong number of words. The spelling is part of the
        // expected text and has to match what the command sends, character for character.
        const std::string help = "example:\njvqv commadpinfo get|clear\n";
        // The order of the rows matters, because the 4K60 state carries over. "1" opens it, the
        // refused "2" and "x" must leave it open, and "0" closes it for the rows after. The
        // adapter command takes its word in either case and wants exactly one.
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
            // Compares just the beginning, as a page can go on with text that the table does not
            // spell out.
            EXPECT_EQ(c.text, got.substr(0, c.text.size())) << c.what;
            // An empty expectation is a prefix of whatever was sent, so the comparison above
            // proves nothing for it. These rows need a check of their own that nothing was sent.
            if (c.text.empty()) {
                EXPECT_EQ("", got) << c.what;
            }
            EXPECT_EQ(c.fourK, fourK()) << c.what;
        }
        // The whole adapter page: 47 queue lines, 12 entries, 12 rings.
        ASSERT_EQ(0u, RunCommand(JVQV_DbgGetCommAdpInfo, { "get" }));
        const std::string page = Joined(jvqvtest::TakeSshSends());
        // The queue lines start at Q0, so finding Q46 once shows that the page reaches its 47th
        // line.
        EXPECT_EQ(1u, Count(page, "Q46: vidID: 0\n"));
        EXPECT_EQ(12u, Count(page, "] name["));
        EXPECT_EQ(12u, Count(page, "ready["));
        engine.Stop();
    });
}

TEST(McDumpTest, TheMemoryPrinterSendsToTheClientOfTheLastRequest)
{
    ExpectChildPasses([] {
        Engine engine;
        engine.Drain();
        (void)jvqvtest::TakeSshSends();
        // A null text sends nothing, even when the length beside it is 4.
        JvqvPrintMallocMemInfo(nullptr, 4);
        EXPECT_TRUE(jvqvtest::TakeSshSends().empty());
        // Monitoring can only start before a process's first allocation: here it is off, so the scan
        // answers -1 and the command fails without a text.
        EXPECT_EQ(1u, RunCommand(JvqvDebugGetMemInfo, { "2" }));
        EXPECT_TRUE(jvqvtest::TakeSshSends().empty());
        // The request above failed, yet the printer still sends after it: the three characters
        // arrive as one send.
        JvqvPrintMallocMemInfo("abc", 3);
        EXPECT_EQ(std::vector<std::string>{ "abc" }, jvqvtest::TakeSshSends());
        engine.Stop();
    });
}

TEST(McDumpTest, ClientStringsWithALineBreakInTheirFirst1024CharactersAreRefused)
{
    // Three strings around the 1024 limit: a break at 1500 is far outside, index 1023 is the last
    // character looked at, and index 1024 is the first one ignored. They are declared before the
    // table and must outlive it, since the table holds bare pointers into them.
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
    // Null gets the same answer, 2, as a line break, while an empty string is accepted with 0.
    // Either break character is enough to refuse a string.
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
    // The check works on the text alone, so no engine is started here.
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, VideoCheckCharPtr(c.text)) << c.what;
    }
}

}  // namespace
