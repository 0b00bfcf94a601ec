// Tests of the invocation notes, IP masking, time functions, timer and build
// traits. Log lines are read where they arrive: this program is process
// "omlog" with a log-server task of its own that records every record the
// real log client sends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "media_utils.h"
#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "om_log_client.h"
#include "os_log.h"
#include "os_msg.h"
#include "os_time.h"

using nuvi::testing::WaitFor;

namespace {

struct LogLine {
    u32 msgId;
    u8 level;
    u16 type;
    std::string file;
    std::string text;
};

std::mutex g_logLock;
std::vector<LogLine> g_logLines;  // guarded by g_logLock

u32 LogServer(TagMsgBlock* b)
{
    if (b->data != nullptr && b->dataLen == sizeof(PlogRecord)) {
        PlogRecord r;
        std::memcpy(&r, b->data, sizeof(r));
        std::lock_guard<std::mutex> lock(g_logLock);
        g_logLines.push_back({ b->msgId, r.level, r.type, std::string(r.fileName, strnlen(r.fileName, sizeof(r.fileName))),
                               std::string(r.text, strnlen(r.text, sizeof(r.text))) });
    }
    if (b->kind == OS_MSG_KIND_SYN_REQ) {
        if (b->msgId == PLOG_MSG_REG_MODULE_NAME) {
            u8 id = 7;
            OsMsgSynSendResp(b, &id, 1);
        } else {
            u32 status = 0;
            OsMsgSynSendResp(b, &status, sizeof(status));
        }
    }
    return 0;
}

// The log peer, started once for the program and kept to its end.
class LogPeer : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(0u, OsSetLogPath(tmp_.path().c_str(), static_cast<u32>(tmp_.path().size())));
        ASSERT_EQ(0u, OsMsgInit(PLOG_SERVER_PROC_NAME));
        task_.reset(new nuvi::testing::TaskLoop(PLOG_SERVER_TASK_NAME, LogServer));
        init_.reset(new nuvi::testing::TaskLoop(PLOG_SERVER_INIT_TASK_NAME, LogServer));
        ASSERT_EQ(0u, NuviOmLogClientInit("mcutils", 7));
    }
    void TearDown() override
    {
        NuviOmLogClientUnInit();
        init_.reset();
        task_.reset();
    }

private:
    nuvi::testing::TempDir tmp_;
    std::unique_ptr<nuvi::testing::TaskLoop> task_;
    std::unique_ptr<nuvi::testing::TaskLoop> init_;
};

const ::testing::Environment* const g_logPeer = ::testing::AddGlobalTestEnvironment(new LogPeer);

// Log texts under the source "InvokeNote" that arrived since the mark.
class NoteLog {
public:
    NoteLog()
    {
        std::lock_guard<std::mutex> lock(g_logLock);
        mark_ = g_logLines.size();
    }
    std::vector<std::string> Texts() const
    {
        std::lock_guard<std::mutex> lock(g_logLock);
        std::vector<std::string> out;
        for (size_t i = mark_; i < g_logLines.size(); i++) {
            const LogLine& l = g_logLines[i];
            if (l.file == "InvokeNote") {
                EXPECT_EQ(PLOG_MSG_RECORD_DEBUG, l.msgId);
                EXPECT_EQ(NUVI_OM_LOG_LEVEL_WARNING, l.level);
                EXPECT_EQ(NUVI_OM_LOG_TYPE_DEBUG, l.type);
                out.push_back(l.text);
            }
        }
        return out;
    }
    // Waits until a sentinel record written after the code under test
    // arrives: every record before it has arrived too (one queue, in order).
    std::vector<std::string> Settle() const
    {
        static std::atomic<int> seq{ 0 };
        const std::string sentinel = "sentinel " + std::to_string(seq++);
        NuviOmLogGeneralLogRecord(NUVI_OM_LOG_LEVEL_WARNING, NUVI_OM_LOG_TYPE_DEBUG, "test", 4, __LINE__, "%s",
                                  sentinel.c_str());
        EXPECT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> lock(g_logLock);
            for (size_t i = mark_; i < g_logLines.size(); i++) {
                if (g_logLines[i].text == sentinel) {
                    return true;
                }
            }
            return false;
        }));
        return Texts();
    }

private:
    size_t mark_;
};

// Waits until the wall clock has moved ms past start.
void PassTime(uint64_t start, uint64_t ms)
{
    ASSERT_TRUE(WaitFor([&] { return OsGetSystemTime() - start >= ms; }, std::chrono::milliseconds(ms + 5000)));
}

}  // namespace

TEST(InvokeNoteTest, SlowCallWithFileAndFunctionWarns)
{
    NoteLog log;
    {
        uint64_t start = OsGetSystemTime();
        InvokeNote note("/a/b/x.src", "F", 5, 20);
        PassTime(start, 40);
    }
    EXPECT_EQ(std::vector<std::string>{ "timeout warning over 2000ms" }, log.Settle());
}

TEST(InvokeNoteTest, QuietCasesLogNothing)
{
    NoteLog log;
    {
        InvokeNote fast("/a/b/x.src", "F", 5);  // default threshold 2000 ms
        InvokeNote noFile("", "F", 5, 0);
        InvokeNote noFunction("x.src", nullptr, 5, 0);
        InvokeNote defaults;
        PassTime(OsGetSystemTime(), 5);
    }
    EXPECT_TRUE(log.Settle().empty());
}

TEST(InvokeNoteTest, EntriesAreDroppedInSingleProcessMode)
{
    ASSERT_FALSE(MediaIsMultiProcess());
    NoteLog log;
    uint64_t start = OsGetSystemTime();
    InitNoteRecord("MSG_CREATE_STREAM");
    {
        InvokeNote note("/a/b/x.src", "F", 5, 100000);
    }
    NoteRecord("[G]/y.src:1:0");
    PassTime(start, 150);
    PrintNoteRecord();
    std::vector<std::string> texts = log.Settle();
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ("MSG_CREATE_STREAM", texts[1]);
}

TEST(NoteRecordTest, SlowMessagePrintsOnceWithItsName)
{
    NoteLog log;
    uint64_t start = OsGetSystemTime();
    InitNoteRecord("MSG_START");
    PassTime(start, 150);
    PrintNoteRecord();
    uint64_t elapsed = OsGetSystemTime() - start;
    PrintNoteRecord();
    std::vector<std::string> texts = log.Settle();
    ASSERT_EQ(2u, texts.size());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(texts[0], m, std::regex(R"(media timeout warning\[(\d+)\])"))) << texts[0];
    uint64_t logged = std::stoull(m[1]);
    EXPECT_GE(logged, 150u);
    EXPECT_LE(logged, elapsed);
    EXPECT_EQ("MSG_START", texts[1]);
}

TEST(NoteRecordTest, FastMessagePrintsNothing)
{
    NoteLog log;
    InitNoteRecord("MSG_FAST");
    PrintNoteRecord();
    EXPECT_TRUE(log.Settle().empty());
}

struct MaskCase {
    const char* ip;
    const char* expected;  // nullptr: output untouched
};

TEST(IpMaskTest, MasksTheMiddleOfAcceptedAddresses)
{
    const MaskCase cases[] = {
        { "192.168.10.25", "192.**.**.25" },
        { "1.2.3.4", "1.**.**.4" },
        { "1.2.3.4.5", "1.**.**.4" },
        { "10..20...30.40", "10.**.**.40" },
        { "1.2.3", "" },
        { "1.2.3.", "" },
        { "1234.1.1.1", "" },
        { "255.255.255.2555", "" },
        { "1.1", "" },
        { "2001:0db8:85a3:0000:0000:8a2e:0370:7334", "2001:0db8:****:****:****:****:0370:7334" },
        { "2001:db8:1:2:3:4:5:6", "2001:db8:****:****:****:****:5:6" },
        { "1:2:3:4:5:6:7:8:9:a", "1:2:****:****:****:****:7:8:9:a" },
        { "fe80::1", "" },
        { "fe80::1234:5678:9abc:def0", "" },
        { "1:2:3:4:5:6:7:8:9", "" },
        { "1:2:3:4:5:6:7:8:9:a:b:c:d", "" },
        { "2001:0db8:85a3:00000:0000:8a2e:0370:7334", "" },
        { "::ffff:192.168.1.1", "" },
        { "2001:0db8:85a3:0000:0000:8a2e:0370:7334:abcd", "" },
        { "localhost", nullptr },
        { "", nullptr },
    };
    for (const MaskCase& c : cases) {
        char out[64];
        std::memset(out, 'Z', sizeof(out));
        out[63] = '\0';
        MediaCtrlIpAdapterFilterIpStr(c.ip, out, sizeof(out));
        if (c.expected == nullptr) {
            EXPECT_EQ(std::string(63, 'Z'), out) << c.ip;
        } else {
            EXPECT_STREQ(c.expected, out) << c.ip;
        }
    }
}

TEST(IpMaskTest, NeverWritesPastTheBufferOrIntoSmallOnes)
{
    char buf[80];
    // 45 bytes or less, or a missing pointer: untouched.
    std::memset(buf, 'Z', sizeof(buf));
    MediaCtrlIpAdapterFilterIpStr("192.168.10.25", buf, 45);
    MediaCtrlIpAdapterFilterIpStr(nullptr, buf, sizeof(buf));
    MediaCtrlIpAdapterFilterIpStr("192.168.10.25", nullptr, sizeof(buf));
    EXPECT_EQ(std::string(sizeof(buf), 'Z'), std::string(buf, sizeof(buf)));

    // Ten short-middle groups mask to 49 characters: cut to a 46-byte buffer.
    std::memset(buf, 'Z', sizeof(buf));
    MediaCtrlIpAdapterFilterIpStr("abcd:abcd:1:2:3:4:abcd:abcd:abcd:abcd", buf, 46);
    EXPECT_EQ(45u, strnlen(buf, 46));
    EXPECT_EQ(0, std::strncmp(buf, "abcd:abcd:****:****:****:****:abcd:abcd:abcd:", 45));
    EXPECT_EQ(std::string(sizeof(buf) - 46, 'Z'), std::string(buf + 46, sizeof(buf) - 46));

    // An oversized text is refused whole.
    const std::string huge = std::string(5000, '1') + ".2.3.4:" + std::string(5000, 'f');
    std::memset(buf, 'Z', sizeof(buf));
    MediaCtrlIpAdapterFilterIpStr(huge.c_str(), buf, 46);
    EXPECT_STREQ("", buf);
    EXPECT_EQ(std::string(sizeof(buf) - 46, 'Z'), std::string(buf + 46, sizeof(buf) - 46));
}

TEST(MediaSystemTimeTest, LocalStringIsTimeOfDayWithoutLeadingZeros)
{
    const std::string text = MediaSystemTime::GetLocalString();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, std::regex(R"((0|[1-9]\d?):(0|[1-9]\d?):(0|[1-9]\d?):(0|[1-9]\d{0,2}))")))
        << text;
    EXPECT_LT(std::stoi(m[1]), 24);
    EXPECT_LT(std::stoi(m[2]), 60);
    EXPECT_LT(std::stoi(m[3]), 61);
}

TEST(MediaSystemTimeTest, PassedTimeFollowsTheRunTime)
{
    uint32_t before = OsGetSysRunTime();
    uint32_t ms = MediaSystemTime::GetPassedTimeMs();
    uint32_t after = OsGetSysRunTime();
    EXPECT_LE(ms - before, after - before);
    uint64_t secBefore = OsGetSysRunTimeSec();
    uint64_t sec = MediaSystemTime::GetPassedTimeSec();
    EXPECT_LE(secBefore, sec);
    EXPECT_LE(sec, OsGetSysRunTimeSec());
}

namespace {

struct Counter {
    std::atomic<int> calls{ 0 };
    MediaTimer* selfStop = nullptr;  // StopLoop from the callback when set
    void Tick()
    {
        calls++;
        if (selfStop != nullptr) {
            selfStop->StopLoop();
        }
    }
};

}  // namespace

TEST(MediaTimerTest, SingleRunCallsOnce)
{
    Counter c;
    MediaTimer timer;
    EXPECT_FALSE(timer.IsRunning());
    timer.Start(30, false, &Counter::Tick, &c);
    EXPECT_TRUE(timer.IsRunning());
    ASSERT_TRUE(WaitFor([&] { return c.calls.load() == 1; }));
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(1, c.calls.load());
}

TEST(MediaTimerTest, RepeatRunsUntilStopped)
{
    Counter c;
    MediaTimer timer;
    timer.Start(5, true, &Counter::Tick, &c);
    ASSERT_TRUE(WaitFor([&] { return c.calls.load() >= 3; }));
    timer.Stop();
    int seen = c.calls.load();
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(seen, c.calls.load());  // joined: no call after Stop
}

TEST(MediaTimerTest, StopDuringTheWaitDropsTheCall)
{
    Counter c;
    MediaTimer timer;
    timer.Start(60000, false, &Counter::Tick, &c);
    timer.Stop();
    EXPECT_EQ(0, c.calls.load());
    // A restart replaces a pending run.
    timer.Start(60000, false, &Counter::Tick, &c);
    timer.Start(1, false, &Counter::Tick, &c);
    ASSERT_TRUE(WaitFor([&] { return c.calls.load() == 1; }));
    timer.Stop();
    EXPECT_EQ(1, c.calls.load());
}

TEST(MediaTimerTest, StopLoopFromTheCallbackEndsTheTimerCleanly)
{
    Counter c;
    {
        MediaTimer timer;
        c.selfStop = &timer;
        timer.Start(1, true, &Counter::Tick, &c);
        ASSERT_TRUE(WaitFor([&] { return !timer.IsRunning(); }));
        // The worker stopped by StopLoop is joined here and by the destructor.
    }
    EXPECT_EQ(1, c.calls.load());

    MediaTimer again;
    c.selfStop = &again;
    again.Start(1, true, &Counter::Tick, &c);
    ASSERT_TRUE(WaitFor([&] { return !again.IsRunning(); }));
    again.Start(1, false, &Counter::Tick, &c);
    ASSERT_TRUE(WaitFor([&] { return c.calls.load() == 3; }));
}

// A timer that lives to the end of the process, as a module's timers do,
// and fired once: its worker is still there to be joined by the timer, and
// no finished thread is left behind (ThreadSanitizer reports one as a
// thread leak at exit).
TEST(MediaTimerTest, AFiredSingleRunLeavesNoFinishedThread)
{
    static Counter fired;
    static MediaTimer* const kept = new MediaTimer();
    kept->Start(1, false, &Counter::Tick, &fired);
    ASSERT_TRUE(WaitFor([] { return fired.calls.load() == 1; }));
    EXPECT_TRUE(kept->IsRunning());
}

TEST(BuildTraitsTest, AnswersOfTheDesktopSystem)
{
    EXPECT_TRUE(MediaCheckProcName("MediaCtlSrvPro", "MediaCtlSrvPro"));
    EXPECT_FALSE(MediaCheckProcName("MediaCtlSrvPro", "MediaCtlSrvPr"));
    EXPECT_FALSE(MediaCheckProcName(nullptr, "MediaCtlSrvPro"));
    EXPECT_TRUE(MediaCheckPid(1234, 1234));
    EXPECT_FALSE(MediaCheckPid(1234, 1235));
    EXPECT_EQ(10000u, MediaGetRtpQueueSize());
    EXPECT_FALSE(IsNeedDelayInitMp());
    EXPECT_FALSE(MediaIsMultiProcess());
    EXPECT_FALSE(MediaNeedResizeDisplayParam());
    MediaGavletInit(3);
    MediaGavletAudioDetection("mic", true);
    MediaAudioReportToGavlet("mic", false);
}
