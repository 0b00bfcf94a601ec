// Debug commands of the media-process server against the recording ssh
// client of this test program.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "aud_test_ssh.h"
#include "media_process_log.h"
#include "mediaprocess_debug.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "os_queue.h"

namespace {

using nuvi::testing::ExpectChildPasses;

// Looks up command handlers by name in the registered table, calls them directly and judges them
// by return value and by the text the recording ssh client collected. Command is the common path:
// it clears the recorder, passes the arguments with session 7 and channel 9, and joins the sent
// pieces into a CmdRun. A handled command returns 0, even when its reply is only MP_NO_RTP_TASK,
// and a refused one returns 1 with nothing sent. The fixture registers the commands before a test;
// tests that log or create queues work inside ExpectChildPasses, away from the state of the
// others.
const MediaProcDbgCmd *Find(const char *name)
{
    const MediaProcDbgCmd *table = MediaProcDbgGetCmdTable();
    for (u32 i = 0; i < MP_DBG_CMD_COUNT; i++) {
        if (strcmp(table[i].name, name) == 0) {
            return &table[i];
        }
    }
    return nullptr;
}

struct CmdRun {
    u32 result;
    std::string text;   // everything sent, joined
    size_t sends;
};

// The arguments are taken by value because the handler receives writable pointers into them. An
// unknown name fails the expectation and returns result 1 instead of calling through null.
CmdRun Command(const char *name, std::vector<std::string> args)
{
    const MediaProcDbgCmd *cmd = Find(name);
    EXPECT_NE(nullptr, cmd) << name;
    if (cmd == nullptr) {
        return {1, "", 0};
    }
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    // The closing null is not part of the count passed on, and it keeps argv.data() non-null for a
    // command without arguments.
    argv.push_back(nullptr);
    aud_test::SshClear();
    CmdRun run;
    run.result = cmd->handler(static_cast<u32>(args.size()), argv.data(), 7, 9);
    run.sends = 0;
    for (const aud_test::SshSent &sent : aud_test::SshTexts()) {
        // Checked for each piece, so a long reply cannot stray to another session or channel
        // halfway.
        EXPECT_EQ(7u, sent.session);
        EXPECT_EQ(9u, sent.channel);
        run.text += sent.text;
        run.sends++;
    }
    return run;
}

class MediaProcDebug : public ::testing::Test {
protected:
    void SetUp() override { RegisterCommand(); }
};

TEST_F(MediaProcDebug, RegistersGroupAndFourteenCommands)
{
    // Drops the registration made by SetUp, so exactly one remains to be counted after the second
    // call.
    aud_test::SshClear();
    RegisterCommand();
    std::vector<aud_test::SshRegistration> regs = aud_test::SshRegistrations();
    ASSERT_EQ(1u, regs.size());
    EXPECT_EQ("Process", regs[0].module);
    EXPECT_EQ("MediaProcess", regs[0].service);
    EXPECT_EQ("Process helps", regs[0].help);
    EXPECT_EQ(14u, regs[0].count);
    EXPECT_EQ(1u, regs[0].flag);
    EXPECT_EQ(MediaProcDbgGetCmdTable(), regs[0].table);
    EXPECT_EQ(1u, MediaProcDbgGetGroup()->one);
    const char *names[] = {"trace", "streamuser", "showbuffer", "session", "network", "instance", "globalinfo",
                           "crypto", "cfg", "showbufferRecord", "autoinfo", "vidtestinfo", "logPrint",
                           "fecLossRecord"};
    const MediaProcDbgCmd *table = MediaProcDbgGetCmdTable();
    for (u32 i = 0; i < MP_DBG_CMD_COUNT; i++) {
        EXPECT_STREQ(names[i], table[i].name);
        // vidtestinfo alone has class 1; the other thirteen have class 3.
        EXPECT_EQ(strcmp(names[i], "vidtestinfo") == 0 ? 1u : 3u, table[i].cmdClass) << names[i];
        ASSERT_NE(nullptr, table[i].usage);
        // Index 11 is vidtestinfo, whose usage starts in lower case with a bare newline, hence 9
        // characters to compare instead of 10.
        EXPECT_EQ(0, strncmp(table[i].usage, i == 11 ? "example:\n" : "Example:\r\n", i == 11 ? 9 : 10));
    }
    EXPECT_STREQ("Show stream  detail message", table[1].help);
    EXPECT_NE(nullptr, strstr(table[5].usage, "\r\n    >> <id> : instance id\r\n"));
}

TEST_F(MediaProcDebug, TraceHookPrintsNonEmptyText)
{
    aud_test::SshClear();
    MediaProcDbgTrace("%s", "");
    MediaProcDbgTrace("line %d", 3);
    // 400 characters come out as 255. Together with the empty text, which is dropped, three calls
    // leave two lines.
    MediaProcDbgTrace("%s", std::string(400, 'z').c_str());
    std::vector<std::string> lines = aud_test::TraceLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("line 3", lines[0]);
    EXPECT_EQ(std::string(255, 'z'), lines[1]);
}

TEST_F(MediaProcDebug, StreamCommandsBeforeTheStreamLayerRuns)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
    };
    // These arguments are well formed, so the handlers get past their checks and reply that there
    // is no task. AUD and vid show that the media word is accepted in either case.
    const std::vector<Case> cases = {
        {"streamuser", {}},     {"streamuser", {"3"}},      {"session", {"AUD", "1"}},
        {"session", {"vid", "2"}}, {"network", {}},          {"instance", {}},
        {"instance", {"0"}},    {"globalinfo", {}},         {"crypto", {"10100", "1"}},
        {"autoinfo", {"x"}},    {"fecLossRecord", {}},      {"showbuffer", {}},
    };
    for (const Case &c : cases) {
        CmdRun run = Command(c.name, c.args);
        EXPECT_EQ(0u, run.result) << c.name;
        EXPECT_EQ(MP_NO_RTP_TASK, run.text) << c.name;
    }
}

TEST_F(MediaProcDebug, VidTestInfoRepliesFortyLinesOfCountersWithoutTheStreamLayer)
{
    CmdRun run = Command("vidtestinfo", {});
    EXPECT_EQ(0u, run.result);
    // 200 counters, numbered 0 to 199, at five per line make 40 lines.
    EXPECT_EQ(40u, nuvi::testing::Count(run.text, "\r\n")) << run.text;
    EXPECT_EQ(0u, run.text.find("t[  0]="));
    EXPECT_NE(std::string::npos, run.text.find("t[195]="));
    EXPECT_NE(std::string::npos, run.text.rfind("t[199]="));
    EXPECT_EQ(2u, run.sends);   // 3240 bytes: a 2048-byte piece and the rest
    // A null argument vector is refused even with a count of 0, unlike the empty but non-null
    // vector that Command passes.
    EXPECT_EQ(1u, Find("vidtestinfo")->handler(0, nullptr, 7, 9));
}

TEST_F(MediaProcDebug, BufferCommandsPrintTheQueuesOfTheMap)
{
    ExpectChildPasses([] {
        RegisterCommand();
        // The counters of a queue print whether or not a map exists.
        CmdRun record = Command("showbufferRecord", {"5"});
        EXPECT_EQ(0u, record.result);
        EXPECT_EQ(0u, record.text.find("queue 5, writeSuccess 0, writeErr 0, readSucces 0,readError 0.\r\n total read["))
            << record.text;
        // A queue of the map prints its pool; an unknown one replies no task.
        const std::string base = nuvi::testing::UniqueName("mpd");
        ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(base.c_str()));
        OsShmQueAttr attr{};
        attr.sizeType = 1;
        attr.buffNum = 4;
        u32 id = 0;
        ASSERT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &id));
        char idText[16];
        // The command reads the queue id as hexadecimal, so it is formatted with %x; in decimal,
        // an id of 10 or more would name another queue.
        snprintf(idText, sizeof(idText), "%x", id);
        CmdRun pool = Command("showbuffer", {idText});
        EXPECT_EQ(0u, pool.result);
        // Four is the buffNum given above, so the reply describes the queue just created.
        EXPECT_NE(std::string::npos, pool.text.find("Total = 4 ")) << pool.text;
        CmdRun none = Command("showbuffer", {"1ff"});
        EXPECT_EQ(MP_NO_RTP_TASK, none.text);
        CmdRun noPool = Command("showbuffer", {});   // no RTP pool was made
        EXPECT_EQ(MP_NO_RTP_TASK, noPool.text);
        EXPECT_EQ(0, OsShmAdvancedQueueDeinit("test"));
    });
}

TEST_F(MediaProcDebug, RefusedArgumentsGiveOneWithoutOutput)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
    };
    // Many cases sit one step outside a limit: resendrate 101 where 100 is accepted, a logPrint
    // count of 1001 or 0. Others have a leading zero, trailing letters, or one argument too few or
    // too many.
    const std::vector<Case> cases = {
        {"trace", {}},
        {"trace", {"all", "off"}},
        {"streamuser", {"01"}},
        {"streamuser", {"1x"}},
        {"session", {"video", "1"}},
        {"session", {"aud"}},
        {"network", {"1"}},
        {"crypto", {"10100", "2"}},
        {"cfg", {"resendrate"}},
        {"cfg", {"resendrate", "101"}},
        {"cfg", {"resendrate", "1a"}},
        {"cfg", {"mocklostrate", "uniform", "51"}},
        {"cfg", {"mocklostrate", "continuous", "51"}},
        {"cfg", {"mocklostrate", "burst", "5"}},
        {"cfg", {"rateMode", "4"}},
        {"cfg", {"jitterlen", "1", "0"}},
        {"cfg", {"dataDrop", "10100", "2"}},
        {"cfg", {"nothing", "1"}},
        {"logPrint", {"2", "5", "0"}},
        {"logPrint", {"0", "1001", "0"}},
        {"logPrint", {"0", "0", "0"}},
        {"logPrint", {"0", "5", "2"}},
        {"logPrint", {"0", "5"}},
    };
    for (const Case &c : cases) {
        CmdRun run = Command(c.name, c.args);
        // back() must not be called on an empty vector, and the first case has no arguments.
        EXPECT_EQ(1u, run.result) << c.name << " " << (c.args.empty() ? "" : c.args.back());
        // Counts sends rather than text, so even an empty message would be noticed.
        EXPECT_EQ(0u, run.sends) << c.name;
    }
    const MediaProcDbgCmd *cmd = Find("trace");
    EXPECT_EQ(1u, cmd->handler(1, nullptr, 0, 0));
}

TEST_F(MediaProcDebug, ResendRateIsTakenByTheRtpStack)
{
    // Covers both ends of the range, 0 and 100. The test runs without ExpectChildPasses, so the
    // last value, 5, stays set in this process.
    for (const char *value : {"7", "0", "100", "5"}) {
        CmdRun run = Command("cfg", {"resendrate", value});
        EXPECT_EQ(0u, run.result) << value;
        EXPECT_EQ(std::string("Set resendrate = ") + value + "%", run.text);
    }
}

TEST_F(MediaProcDebug, TraceSwitchesAndReplies)
{
    for (const char *word : {"all", "off", "crypto", "rtp", "rtcp", "comm", "transport", "stream"}) {
        CmdRun run = Command("trace", {word});
        EXPECT_EQ(0u, run.result) << word;
        EXPECT_EQ("Success!", run.text) << word;
    }
    // An unknown word gives 1 and no reply, while the known words answer Success!
    CmdRun bad = Command("trace", {"bogus"});
    EXPECT_EQ(1u, bad.result);
    EXPECT_EQ("", bad.text);
}

TEST_F(MediaProcDebug, LogPrintNewestFirstAndInPieces)
{
    ExpectChildPasses([] {
        RegisterCommand();
        for (int i = 1; i <= 8; i++) {
            MediaProSshLog(MP_RING_CLASS_NORMAL, MP_LOG_INFO, "mp_unit.cpp", 3, "entry %d", i);
        }
        // The first argument picks the direction, 1 for newest first and 0 for oldest first; then
        // come the number of rows and the ring class. Five of eight rows backward are entries 8 to
        // 4, so entry 3 must be absent.
        CmdRun run = Command("logPrint", {"1", "5", "0"});
        ASSERT_EQ(0u, run.result);
        EXPECT_EQ(0u, run.text.find("print log 5 lines\r\n")) << run.text;
        size_t at = 0;
        for (int i = 8; i >= 4; i--) {
            size_t next = run.text.find("entry " + std::to_string(i) + "\n", at);
            ASSERT_NE(std::string::npos, next) << run.text;
            at = next;
        }
        EXPECT_EQ(std::string::npos, run.text.find("entry 3\n"));
        CmdRun forward = Command("logPrint", {"0", "2", "0"});
        // Two rows forward are the newest two in the order they were logged, 7 before 8.
        EXPECT_LT(forward.text.find("entry 7\n"), forward.text.find("entry 8\n"));
        // A long reply goes out in pieces of 2048 bytes and a last piece.
        for (int i = 0; i < 40; i++) {
            // Forty lines of 200 characters are 8000 bytes of text before any row prefix, enough
            // to need more than two pieces of 2048.
            MediaProSshLog(MP_RING_CLASS_PARAM, MP_LOG_INFO, "mp_unit.cpp", 4, "%s", std::string(200, 'p').c_str());
        }
        aud_test::SshClear();
        CmdRun big = Command("logPrint", {"0", "40", "1"});
        // Read from the recorder again because CmdRun joins the pieces and loses their boundaries.
        std::vector<aud_test::SshSent> sent = aud_test::SshTexts();
        ASSERT_GT(sent.size(), 2u);
        // Writing i + 1 < size() leaves out the last piece, which may be shorter, and avoids the
        // unsigned wrap of size() - 1 on an empty list.
        for (size_t i = 0; i + 1 < sent.size(); i++) {
            EXPECT_EQ(2048u, sent[i].text.size());
        }
        EXPECT_LE(sent.back().text.size(), 2048u);
        // The source tag appears once per row, so 40 in the joined text shows that no row was lost
        // or damaged where pieces meet.
        EXPECT_EQ(40u, nuvi::testing::Count(big.text, "[mp_unit.cpp:4]"));
    });
}

}  // namespace
