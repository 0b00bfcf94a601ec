// Audio server traces and "Audio.log".
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "aud_test_ssh.h"
#include "aud_trace.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "om_log_client.h"

namespace {

using nuvi::testing::Count;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;

// Switches as at start for every test.
class AudTrace : public ::testing::Test {
protected:
    // The trace switches and the recorded ssh calls are shared by the whole process, so one test
    // would otherwise change what the next one sees. Kinds 0 to 2 are off and kind 3,
    // AUDIO_TRACE_HIDL, is on. The clear comes last, so a line printed during the switch calls
    // would be dropped too.
    void SetUp() override
    {
        const u8 atStart[AUDIO_TRACE_KINDS] = {0, 0, 0, 1};
        for (u32 k = 0; k < AUDIO_TRACE_KINDS; k++) {
            AudioSetTraceOn(k, atStart[k]);
        }
        aud_test::SshClear();
    }
    void TearDown() override { SetUp(); }
};

// Turns the variable arguments into the va_list that AudioTracePrintf takes. That call does not
// look at the switches: an ERROR line comes out of it while ERROR is off.
void Trace(const char *module, u32 kind, const char *file, u32 line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    AudioTracePrintf(module, kind, file, line, format, ap);
    va_end(ap);
}

// Keeps module, file and line fixed, so that lines differ in their text only. Like Trace, it
// prints without regard to the INFO switch.
void Period(AudioTrace *rec, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    AudioPeriodTrace("Audio", "/x/aud_x.cpp", 7, format, ap, rec);
    va_end(ap);
}

TEST_F(AudTrace, OnlyTheHighestKindIsOnAtStart)
{
    EXPECT_EQ(0, AudioGetTraceOn(AUDIO_TRACE_ERROR));
    EXPECT_EQ(1, AudioGetTraceOn(AUDIO_TRACE_HIDL));
    AudioTraceInfoPrintf(AUDIO_TRACE_ERROR, "/src/audio/aud_a.cpp", 10, "dropped %d", 1);
    AudioTraceInfoPrintf(AUDIO_TRACE_HIDL, "/src/audio/aud_a.cpp", 11, "kept %d", 2);
    EXPECT_EQ(std::vector<std::string>{"[HIDL][aud_a.cpp:11][Audio]kept 2"}, aud_test::TraceLines());

    // Kinds above 3 read as off and cannot be switched on.
    AudioSetTraceOn(4, 1);
    EXPECT_EQ(0, AudioGetTraceOn(4));
    AudioSetTraceOn(AUDIO_TRACE_INFO, 1);
    EXPECT_EQ(1, AudioGetTraceOn(AUDIO_TRACE_INFO));
    AudioTraceInfoPrintf(AUDIO_TRACE_INFO, "aud_b.cpp", 402, "x");
    AudioTraceInfoPrintf(AUDIO_TRACE_INFO, nullptr, 402, "x");
    EXPECT_EQ("[INFO][aud_b.cpp:402][Audio]x", aud_test::TraceLines().back());
    EXPECT_EQ(2u, aud_test::TraceLines().size());
}

TEST_F(AudTrace, LineHasKindFileBaseNameLineAndModule)
{
    // A kind without a name is printed as unknown instead of being dropped, while a null module or
    // file suppresses the line.
    struct Case {
        const char *module;
        u32 kind;
        const char *file;
        const char *want; // null: nothing printed
    } const cases[] = {
        {"Audio", AUDIO_TRACE_ERROR, "a/b/aud_c.cpp", "[ERROR][aud_c.cpp:5][Audio]t 3"},
        {"M", AUDIO_TRACE_WARN, "aud_c.cpp", "[WARN][aud_c.cpp:5][M]t 3"},
        {"M", 9, "/aud_c.cpp", "[unknown][aud_c.cpp:5][M]t 3"},
        {nullptr, AUDIO_TRACE_INFO, "aud_c.cpp", nullptr},
        {"M", AUDIO_TRACE_INFO, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want != nullptr ? c.want : "none");
        aud_test::SshClear();
        Trace(c.module, c.kind, c.file, 5, "t %d", 3);
        std::vector<std::string> lines = aud_test::TraceLines();
        if (c.want == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            EXPECT_EQ(std::vector<std::string>{c.want}, lines);
        }
    }
    aud_test::SshClear();
    Trace("M", 0, "f", 1, nullptr);
    EXPECT_TRUE(aud_test::TraceLines().empty());

    // Long texts are cut to 1023 characters with the head.
    std::string longText(3000, 'z');
    Trace("M", 0, "f", 1, "%s", longText.c_str());
    ASSERT_EQ(1u, aud_test::TraceLines().size());
    // The head [ERROR][f:1][M] takes 15 characters, which leaves room for 1008 of the 3000.
    EXPECT_EQ(1023u, aud_test::TraceLines()[0].size());
    EXPECT_EQ(0u, aud_test::TraceLines()[0].find("[ERROR][f:1][M]zzz"));
}

TEST_F(AudTrace, RateLimitedTracePrintsFirstThenEveryPeriod)
{
    AudioTrace rec;
    AudioTraceResetPeriod(&rec, 1000);
    std::vector<int> printedAt;
    for (int call = 1; call <= 2500; call++) {
        size_t before = aud_test::TraceLines().size();
        Period(&rec, "call %d", call);
        if (aud_test::TraceLines().size() != before) {
            printedAt.push_back(call);
        }
    }
    // With a period of 1000 the first call prints, and then the 1000th call after each print. The
    // 499 calls from 2002 to 2500 remain in sinceLastPrint.
    EXPECT_EQ((std::vector<int>{1, 1001, 2001}), printedAt);
    EXPECT_EQ(2500, rec.total);
    EXPECT_EQ(499, rec.sinceLastPrint);
    EXPECT_EQ("[INFO][aud_x.cpp:7][Audio]call 2001", aud_test::TraceLines().back());

    // Period 0 prints once; a reset prints the next call again.
    AudioTraceResetPeriod(&rec, 0);
    aud_test::SshClear();
    for (int call = 0; call < 5; call++) {
        Period(&rec, "p0");
    }
    EXPECT_EQ(1u, aud_test::TraceLines().size());
    Period(nullptr, "none");
    EXPECT_EQ(1u, aud_test::TraceLines().size());

    // The INFO form passes only while INFO is on.
    AudioTraceResetPeriod(&rec, 2);
    aud_test::SshClear();
    AudioTraceInfoPeriodPrintf(&rec, "aud_y.cpp", 3, "off");
    EXPECT_TRUE(aud_test::TraceLines().empty());
    // A call made while INFO is off is not counted, so the first call after switching it on still
    // prints. With period 2, calls 0 and 2 come out and call 1 does not.
    EXPECT_EQ(0, rec.total);
    AudioSetTraceOn(AUDIO_TRACE_INFO, 1);
    for (int call = 0; call < 3; call++) {
        AudioTraceInfoPeriodPrintf(&rec, "aud_y.cpp", 3, "on %d", call);
    }
    EXPECT_EQ((std::vector<std::string>{"[INFO][aud_y.cpp:3][Audio]on 0", "[INFO][aud_y.cpp:3][Audio]on 2"}),
              aud_test::TraceLines());
}

TEST_F(AudTrace, MessageAdapterTracePassesOnlyErrorAndWarn)
{
    EXPECT_EQ(1u, AudSerMsgGetTraceLevel());
    // With the switches on, it is the level of 1 that holds back kinds 2 and 3: a kind passes if
    // it is not above the level.
    for (u32 k = 0; k < AUDIO_TRACE_KINDS; k++) {
        AudioSetTraceOn(k, 1);
    }
    for (u32 kind = 0; kind < 5; kind++) {
        AudSerMsgTracePrintf(kind, "aud_msg.cpp", 9, "k%u", kind);
    }
    EXPECT_EQ((std::vector<std::string>{"[ERROR][aud_msg.cpp:9][AudMsg]k0", "[WARN][aud_msg.cpp:9][AudMsg]k1"}),
              aud_test::TraceLines());
}

TEST_F(AudTrace, CodedTraceIsAnErrorTrace)
{
    // Dropped because ERROR is off at start. Once it is on, both codes come out as ERROR lines,
    // and the code argument itself is not added to the text.
    AudioTraceInfoPrintfEx(10001, "aud_e.cpp", 4, "code %u", 10001u);
    EXPECT_TRUE(aud_test::TraceLines().empty());
    AudioSetTraceOn(AUDIO_TRACE_ERROR, 1);
    AudioTraceInfoPrintfEx(10001, "aud_e.cpp", 4, "code %u", 10001u);
    AudioTraceInfoPrintfEx(5, "aud_e.cpp", 4, "code %u", 5u);
    EXPECT_EQ((std::vector<std::string>{"[ERROR][aud_e.cpp:4][Audio]code 10001", "[ERROR][aud_e.cpp:4][Audio]code 5"}),
              aud_test::TraceLines());
}

// maxLen counts the terminator: a path of 30 characters passes with 31 and fails with 30. Null,
// empty and absent paths give -1 as well.
TEST_F(AudTrace, FilePathValidity)
{
    TempDir tmp;
    std::string file = tmp.file("present.wav");
    nuvi::testing::WriteFile(file, "x");
    struct Case {
        std::string path;
        u32 maxLen;
        i32 want;
    } const cases[] = {
        {file, 4096, 0},
        {file, static_cast<u32>(file.size() + 1), 0},
        {file, static_cast<u32>(file.size()), -1}, // no end within maxLen
        {tmp.file("absent.wav"), 4096, -1},
        {"", 4096, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.maxLen));
        EXPECT_EQ(c.want, AudioCheckFilePathValidity(c.path.c_str(), c.maxLen));
    }
    EXPECT_EQ(-1, AudioCheckFilePathValidity(nullptr, 10));
}

// ---- message recorder ----

AudioMsg Head(u32 sender, u16 id, u16 sub, u64 p1, u64 p2)
{
    AudioMsg m;
    memset(&m, 0, sizeof(m));
    m.taskId = sender;
    m.msgId = id;
    m.uwSubMsgID = sub;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return m;
}

// Prints into a buffer filled with 'x', so a missing terminator would show up in the strlen check.
// An empty result stands both for nothing recorded and for a refused call.
std::string Print(AudioMsgRecorder *rec, u32 count, u32 size = 1 << 20)
{
    std::vector<char> buf(size, 'x');
    u32 n = AudioMsgRecorderPrintInfo(rec, count, buf.data(), size);
    if (n == 0) {
        return std::string();
    }
    EXPECT_EQ(n, strlen(buf.data()));
    return std::string(buf.data(), n);
}

// Message ids of the entry lines, in print order.
std::vector<int> PrintedIds(const std::string &text)
{
    // Matches line number, sender, receiver and the bracketed id. Header lines hold no such digits
    // and are skipped. The id is read as decimal in spite of its leading zeros: [00000162] gives
    // 162.
    static const std::regex kEntry(R"((\d+) +(\d{8}) +(\d{8}) +\[(\d{8})\])");
    std::vector<int> ids;
    for (std::sregex_iterator it(text.begin(), text.end(), kEntry), end; it != end; ++it) {
        ids.push_back(std::stoi((*it)[4].str()));
    }
    return ids;
}

using RecorderPtr = std::unique_ptr<AudioMsgRecorder, void (*)(AudioMsgRecorder *)>;

// The excluded list is gone once this call ends, so the recorder needs a copy of its own. When the
// create is refused the pointer is null and unique_ptr does not call the destroy function.
RecorderPtr MakeRecorder(u32 capacity, std::vector<i32> excluded = {})
{
    return RecorderPtr(AudioMsgRecorderCreate(capacity, excluded.data(), static_cast<u32>(excluded.size())),
                       AudioMsgRecorderDestroy);
}

TEST(AudRecorder, KeepsCapacityLessOneNewestFirst)
{
    RecorderPtr rec = MakeRecorder(3);
    ASSERT_NE(nullptr, rec);
    for (u16 id = 1; id <= 5; id++) {
        AudioMsg m = Head(18, id, 0, 0, 0);
        ASSERT_EQ(0, AudioMsgRecorderAdd(rec.get(), 22, &m));
    }
    // Capacity 3 holds two messages, so of ids 1 to 5 only 5 and 4 are left. Count 0 prints all
    // that is stored, and a count of 9 is cut to what is there.
    std::string text = Print(rec.get(), 0);
    EXPECT_EQ((std::vector<int>{5, 4}), PrintedIds(text)) << text;
    EXPECT_EQ(0u, text.find("Index  SendTask   RcvTask    MsgID")) << text;
    EXPECT_EQ((std::vector<int>{5}), PrintedIds(Print(rec.get(), 1)));
    EXPECT_EQ((std::vector<int>{5, 4}), PrintedIds(Print(rec.get(), 9)));

    // Before wrapping every entry is there.
    RecorderPtr fresh = MakeRecorder(4);
    for (u16 id = 1; id <= 2; id++) {
        AudioMsg m = Head(18, id, 0, 0, 0);
        AudioMsgRecorderAdd(fresh.get(), 22, &m);
    }
    EXPECT_EQ((std::vector<int>{2, 1}), PrintedIds(Print(fresh.get(), 0)));
}

TEST(AudRecorder, EntryLineCarriesTheHeadReceiverAndTime)
{
    RecorderPtr rec = MakeRecorder(4);
    // Parameters are printed by their low 32 bits: 0x1122334455 comes out as 0x22334455, and
    // 0xABCDEF is padded to 0x00abcdef.
    AudioMsg m = Head(19, 162, 7, 0x1122334455ull, 0xABCDEFull);
    ASSERT_EQ(0, AudioMsgRecorderAdd(rec.get(), 22, &m));
    std::string text = Print(rec.get(), 0);
    static const std::regex kLine(
        R"(1      00000019   00000022   \[00000162\]MSG_LAYER_CONNECT +0x00000007 0x22334455 0x00abcdef )"
        R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d:\d+\r\n$)");
    EXPECT_TRUE(std::regex_search(text, kLine)) << text;
}

TEST(AudRecorder, HeaderEveryTwentyLines)
{
    RecorderPtr rec = MakeRecorder(100);
    for (u16 i = 0; i < 45; i++) {
        AudioMsg m = Head(18, i, 0, 0, 0);
        AudioMsgRecorderAdd(rec.get(), 22, &m);
    }
    std::string text = Print(rec.get(), 0);
    // 45 entries at 20 per header give headers before entries 1, 21 and 41.
    EXPECT_EQ(3u, Count(text, "Index "));
    EXPECT_EQ(45u, PrintedIds(text).size());
    // Starts at 1 to pass over the header at position 0; the text before the second header has to
    // hold 20 entries.
    size_t second = text.find("Index ", 1);
    EXPECT_EQ(20u, PrintedIds(text.substr(0, second)).size());
}

TEST(AudRecorder, ExcludedSwitchedOffAndResetRecordNothing)
{
    RecorderPtr rec = MakeRecorder(10, {160, 166});
    AudioMsg beat = Head(19, 160, 0, 0, 0);
    AudioMsg kept = Head(18, 7, 0, 3, 5);
    // An excluded message returns 0 like a recorded one, so only the printed text shows the
    // difference. The same goes for a recorder that is switched off.
    EXPECT_EQ(0, AudioMsgRecorderAdd(rec.get(), 22, &beat));
    EXPECT_EQ(0, AudioMsgRecorderAdd(rec.get(), 22, &kept));
    EXPECT_EQ((std::vector<int>{7}), PrintedIds(Print(rec.get(), 0)));

    AudioMsgRecorderSwitch(rec.get(), 0);
    EXPECT_EQ(0, AudioMsgRecorderAdd(rec.get(), 22, &kept));
    EXPECT_EQ((std::vector<int>{7}), PrintedIds(Print(rec.get(), 0)));
    AudioMsgRecorderSwitch(rec.get(), 1);

    AudioMsgRecorderReset(rec.get());
    EXPECT_EQ("", Print(rec.get(), 0));
    EXPECT_EQ(0, AudioMsgRecorderAdd(rec.get(), 22, &kept));
    EXPECT_EQ((std::vector<int>{7}), PrintedIds(Print(rec.get(), 0)));
}

TEST(AudRecorder, RefusalsAndBufferLimits)
{
    EXPECT_EQ(nullptr, AudioMsgRecorderCreate(0, nullptr, 0));
    EXPECT_EQ(nullptr, AudioMsgRecorderCreate(AUDIO_MSG_RECORDER_MAX + 1, nullptr, 0));
    RecorderPtr big = MakeRecorder(AUDIO_MSG_RECORDER_MAX);
    EXPECT_NE(nullptr, big);

    RecorderPtr rec = MakeRecorder(5);
    AudioMsg m = Head(18, 7, 0, 0, 0);
    EXPECT_EQ(-1, AudioMsgRecorderAdd(nullptr, 22, &m));
    EXPECT_EQ(-1, AudioMsgRecorderAdd(rec.get(), 22, nullptr));
    ASSERT_EQ(0, AudioMsgRecorderAdd(rec.get(), 22, &m));

    std::string full = Print(rec.get(), 0);
    ASSERT_FALSE(full.empty());
    // The text and its end must fit.
    EXPECT_EQ("", Print(rec.get(), 0, static_cast<u32>(full.size())));
    EXPECT_EQ(full, Print(rec.get(), 0, static_cast<u32>(full.size() + 1)));
    char buf[8];
    // buf has 8 bytes while the size claims one more than the print limit, so the refusal has to
    // come before anything is written.
    EXPECT_EQ(0u, AudioMsgRecorderPrintInfo(rec.get(), 0, buf, AUDIO_MSG_RECORDER_PRINT_MAX + 1));
    EXPECT_EQ(0u, AudioMsgRecorderPrintInfo(nullptr, 0, buf, sizeof(buf)));
    EXPECT_EQ(0u, AudioMsgRecorderPrintInfo(rec.get(), 0, nullptr, 100));

    // A snapshot keeps what was there.
    RecorderPtr snap(AudioMsgRecorderCopy(rec.get()), AudioMsgRecorderDestroy);
    AudioMsgRecorderReset(rec.get());
    // The text contains the recording time, so equality shows that the copy kept the original
    // stamps and is not touched by the reset.
    EXPECT_EQ(full, Print(snap.get(), 0));
}

TEST(AudRecorder, ServerRecorderExcludesItsTwelveIds)
{
    // This recorder is reached without a handle and shared by the process, so it is emptied before
    // the test relies on its content.
    ASSERT_EQ(0u, AudioRecvMsgRecordInit());
    AudioRecvMsgRecordReset();
    const u16 excluded[] = {156, 160, 153, 76, 154, 77, 81, 166, 40, 60, 61};
    for (u16 id : excluded) {
        AudioMsg m = Head(19, id, 0, 0, 0);
        EXPECT_EQ(0, AudioRecvMsgRecordAdd(22, &m));
    }
    AudioMsg m = Head(18, 45, 0, 1, 0);
    EXPECT_EQ(0, AudioRecvMsgRecordAdd(22, &m));
    std::vector<char> buf(1 << 16);
    u32 n = AudioGetRecvMsgInfo(0, buf.data(), static_cast<u32>(buf.size()));
    EXPECT_EQ((std::vector<int>{45}), PrintedIds(std::string(buf.data(), n)));
    AudioRecvMsgRecordSwitch(0);
    EXPECT_EQ(0, AudioRecvMsgRecordAdd(22, &m));
    AudioRecvMsgRecordSwitch(1);
    // The length equals the earlier n, so the message added while the switch was off was not
    // stored.
    EXPECT_EQ(n, AudioGetRecvMsgInfo(0, buf.data(), static_cast<u32>(buf.size())));
    AudioRecvMsgRecordDestroy();
    EXPECT_EQ(-1, AudioRecvMsgRecordAdd(22, &m));
    EXPECT_EQ(0u, AudioGetRecvMsgInfo(0, buf.data(), static_cast<u32>(buf.size())));
}

// ---- "Audio.log" against the real log server, in forked children ----

struct LogFixture {
    TempDir tmp;

    // The order matters: the configuration is staged before the log server starts, and
    // AudioLogInit needs that server running. An ASSERT leaves only this function, so the caller
    // wraps it in ASSERT_NO_FATAL_FAILURE to stop as well. An id of 0 would mean that there is no
    // log.
    void Start()
    {
        nuvi::testing::StageConfigFiles(tmp, ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, "AUDIO_MAIN", nullptr, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_EQ(0u, AudioLogInit());
        ASSERT_NE(0u, AudioGetLogId());
    }

    // Takes the text only after a marker has reached the file, so that earlier lines are not
    // missed. The function returns a value, which rules out an ASSERT; on failure the test goes on
    // with whatever text there is.
    std::string Text()
    {
        std::string text;
        EXPECT_TRUE(nuvi::testing::LogTextOnceWritten(tmp.file("logs"), AudioGetLogId(), "Audio.log", &text))
            << "marker never reached Audio.log";
        return text;
    }
};

TEST_F(AudTrace, LogLinesAreCutIntoPiecesOf399)
{
    // Runs in a child so that the started log does not stay in the test process, from which the
    // child of the next test, expecting a log id of 0, is forked.
    ExpectChildPasses([] {
        LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        AudioSetTraceOn(AUDIO_TRACE_ERROR, 1);
        aud_test::SshClear();
        // 1000 characters make pieces of 399, 399 and 202. One letter per piece exposes a wrong
        // cut: a shifted border would put an a next to a b.
        std::string text = std::string(399, 'a') + std::string(399, 'b') + std::string(202, 'c');
        AudioSerLog(AUDIO_LOG_ERROR, "/src/aud_l.cpp", 77, "%s", text.c_str());
        AudioSerLog(AUDIO_LOG_INFO, "/src/aud_l.cpp", 78, "short %d", 1);
        std::string log = f.Text();
        EXPECT_NE(std::string::npos, log.find("Audio Log Init OK.")) << log;
        EXPECT_EQ(1u, Count(log, std::string(399, 'a')));
        EXPECT_EQ(1u, Count(log, std::string(399, 'b')));
        EXPECT_EQ(1u, Count(log, std::string(202, 'c')));
        EXPECT_EQ(0u, Count(log, std::string(203, 'c')));
        EXPECT_EQ(0u, Count(log, "a" + std::string(1, 'b')));
        EXPECT_NE(std::string::npos, log.find("short 1")) << log;
        size_t a = log.find(std::string(399, 'a'));
        size_t b = log.find(std::string(399, 'b'));
        size_t c = log.find(std::string(202, 'c'));
        EXPECT_LT(a, b);
        EXPECT_LT(b, c);
        // The line is traced once, as an ERROR trace bounded to 1023 characters.
        std::vector<std::string> lines = aud_test::TraceLines();
        ASSERT_EQ(1u, lines.size());
        // The head is 28 characters long, so head and text make 1028 and the last 5 are cut. The
        // second log call left no trace because INFO is off.
        EXPECT_EQ(("[ERROR][aud_l.cpp:77][Audio]" + text).substr(0, 1023), lines[0]);
    });
}

TEST_F(AudTrace, LogStartFailsWithoutTheLogService)
{
    ExpectChildPasses([] {
        // Both switches are needed: ERROR for the line about the failed start, WARN for the line
        // logged afterwards.
        AudioSetTraceOn(AUDIO_TRACE_ERROR, 1);
        AudioSetTraceOn(AUDIO_TRACE_WARN, 1);
        aud_test::SshClear();
        u32 rc = AudioLogInit();
        EXPECT_NE(0u, rc);
        EXPECT_EQ(0u, AudioGetLogId());
        std::vector<std::string> lines = aud_test::TraceLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(std::string::npos, lines[0].find("[AudioLogInit] AudioServerNuviOmLogClientInit fail!!! ret[" +
                                                   std::to_string(rc) + "]"))
            << lines[0];
        // Without a log a line is only traced.
        AudioSerLog(AUDIO_LOG_WARNING, "aud_l.cpp", 3, "no log");
        EXPECT_EQ("[WARN][aud_l.cpp:3][Audio]no log", aud_test::TraceLines().back());
    });
}

}  // namespace
