// The engine's log: lines before the logger registers wait in the ring and
// reach it in order, the ring's overflow, the context, the kinds and levels
// of every form, the trace switches and long lines. Every case that needs
// the slot as a process starts runs in a child of its own.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "aud_log.h"
#include "nuvi_testing.h"

namespace {

// Owns copies of the strings, because the pointers a logger receives may lead to a buffer on the
// writer's stack that is gone after the callback.
struct Line {
    std::string kind;
    i32 level;
    std::string text;
};

// A logger that keeps every line it is given.
class Recorder {
public:
    // Static because the logger slot holds a plain function pointer; the recorder itself travels
    // as the context. Writers on several threads may call it at the same time, so the list is
    // locked.
    static void Take(const char *kind, i32 level, const char *text, void *context)
    {
        auto *self = static_cast<Recorder *>(context);
        std::lock_guard<std::mutex> hold(self->lock_);
        self->lines_.push_back({kind, level, text});
    }
    // Lines waiting in the ring are delivered before this returns, followed by the registration's
    // own trace. The slot keeps the raw pointer, so the recorder must outlive its registration.
    void Register() { ASSERT_EQ(0, NAESetLogger(Take, this)); }
    // Returns a copy, so callers can walk the lines without holding the lock while writers go on.
    std::vector<Line> Lines() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    // The texts, without the log's own "NAESetLogger enter" lines.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Line &line : Lines()) {
            if (line.text.find("NAESetLogger enter") == std::string::npos) {
                texts.push_back(line.text);
            }
        }
        return texts;
    }
    // Empties the list but leaves the registration in place, so later lines still arrive here.
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<Line> lines_;
};

std::string Numbered(int i)
{
    return "line " + std::to_string(i);
}

// The fixed tail of the note that DrainThenPublish writes; the number of lost lines stands
// directly before it.
const std::string kDroppedNote = "earlier log lines dropped before the logger registered";

TEST(EngineLogRing, LinesBeforeTheLoggerReachItInOrderWhenItRegisters)
{
    struct Case {
        int before;   // lines written before the registration
        int dropped;  // of them, the oldest the ring let go
    };
    const Case cases[] = {{0, 0}, {1, 0}, {AUD_LOG_RING_LINES, 0}, {AUD_LOG_RING_LINES + 1, 1},
                          {3 * AUD_LOG_RING_LINES, 2 * AUD_LOG_RING_LINES}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        nuvi::testing::ExpectChildPasses([&] {
            for (int i = 0; i < c.before; i++) {
                // NAEOnLog passes the level through as given, unlike AudioLog, which maps it; the
                // check below therefore expects AUD_LOG_INFO unchanged.
                NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, AUD_LOG_INFO, Numbered(i).c_str());
            }
            Recorder logger;
            logger.Register();
            // By now the slot is published, so this line goes straight to the logger without
            // touching the ring.
            NAEOnLog(NAE_LOG_KIND_OPER_LOG, AUD_LOG_ERROR, "after");

            std::vector<Line> lines = logger.Lines();
            size_t at = 0;
            // The note about lost lines is delivered ahead of the lines that survived, and only if
            // some were lost.
            if (c.dropped > 0) {
                ASSERT_LT(at, lines.size());
                EXPECT_EQ(NAE_LOG_KIND_DEBUG_LOG, lines[at].kind);
                EXPECT_EQ(1, lines[at].level);  // the logger's error level
                EXPECT_NE(std::string::npos, lines[at].text.find(std::to_string(c.dropped) + " " + kDroppedNote))
                    << lines[at].text;
                at++;
            }
            for (int i = c.dropped; i < c.before; i++, at++) {
                ASSERT_LT(at, lines.size());
                EXPECT_EQ(Numbered(i), lines[at].text);
                EXPECT_EQ(NAE_LOG_KIND_DEBUG_LOG, lines[at].kind);
                EXPECT_EQ((i32)AUD_LOG_INFO, lines[at].level);
            }
            // The registration's own trace, then what came after it.
            ASSERT_EQ(at + 2, lines.size());
            // This trace arrives although information traces are off at the start, because
            // NAESetLogger writes it without asking the trace switch.
            EXPECT_EQ(NAE_LOG_KIND_DEBUG_TRACE, lines[at].kind);
            EXPECT_NE(std::string::npos, lines[at].text.find("[NAE][NAESetLogger]NAESetLogger enter"));
            EXPECT_EQ("after", lines[at + 1].text);
            EXPECT_EQ(NAE_LOG_KIND_OPER_LOG, lines[at + 1].kind);
        });
    }
}

// A registration replaces callback and context together, and a null callback sends lines back to
// the ring.
TEST(EngineLogRing, ARegistrationReplacesTheLoggerAndItsContext)
{
    nuvi::testing::ExpectChildPasses([] {
        Recorder first;
        Recorder second;
        first.Register();
        NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, 1, "to first");
        second.Register();
        NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, 1, "to second");
        // The first recorder sees nothing after the second registers, not even that registration's
        // own trace, which is written after the slot has changed.
        EXPECT_EQ(std::vector<std::string>{"to first"}, first.Texts());
        EXPECT_EQ(std::vector<std::string>{"to second"}, second.Texts());

        // Without a logger the lines wait again, for the next one.
        ASSERT_EQ(0, NAESetLogger(nullptr, nullptr));
        NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, 1, "waited");
        EXPECT_EQ(std::vector<std::string>{"to second"}, second.Texts());
        first.Clear();
        first.Register();
        // Clear removed "to first" beforehand. The trace of the null registration waited in the
        // ring as well, and Texts filters it out, so "waited" is the only text left.
        EXPECT_EQ(std::vector<std::string>{"waited"}, first.Texts());
    });
}

// Lines written on several threads while the logger registers: each one
// arrives at most once and each thread's in its order, and every line
// arrives or is counted as dropped.
TEST(EngineLogRing, LinesWrittenWhileTheLoggerRegistersArriveOnceAndInOrder)
{
    nuvi::testing::ExpectChildPasses([] {
        constexpr int kThreads = 4;
        constexpr int kPerThread = 2000;
        Recorder logger;
        std::atomic<int> started{0};
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; t++) {
            // The index is captured by value because the loop goes on changing it; the counter is
            // shared by reference and outlives the threads, which are joined below.
            writers.emplace_back([t, &started] {
                started++;
                for (int i = 0; i < kPerThread; i++) {
                    NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, 1, (std::to_string(t) + ":" + std::to_string(i)).c_str());
                }
            });
        }
        // Each thread counts itself before its first line, so registration begins when all four
        // are running and can overlap with their writing.
        while (started.load() < kThreads) {
        }
        logger.Register();
        for (std::thread &writer : writers) {
            writer.join();
        }
        // Starting at -1 lets index 0 pass the strict comparison below.
        std::vector<int> last(kThreads, -1);
        long arrived = 0;
        long dropped = 0;
        for (const std::string &text : logger.Texts()) {
            // More than one note can arrive: the ring is unlocked while its lines are handed over,
            // so it may overflow again before the next round. The counts are therefore summed.
            const size_t note = text.find(kDroppedNote);
            if (note != std::string::npos) {
                // The number follows the module tag: from "[NAE]12 earlier log lines" the text
                // after the bracket is parsed, and stol stops at the space with 12.
                dropped += std::stol(text.substr(text.find(']') + 1));
                continue;
            }
            const size_t colon = text.find(':');
            ASSERT_NE(std::string::npos, colon) << text;
            const int t = std::stoi(text.substr(0, colon));
            ASSERT_GE(t, 0);
            ASSERT_LT(t, kThreads);
            const int i = std::stoi(text.substr(colon + 1));
            // Strictly rising indexes rule out both repeats and reordering within a thread, while
            // still allowing the gaps left by dropped lines.
            EXPECT_LT(last[t], i) << text;
            last[t] = i;
            arrived++;
        }
        // Of the 4 * 2000 = 8000 lines written, each is either delivered or included in a note.
        EXPECT_EQ(kThreads * kPerThread, arrived + dropped);
    });
}

// Atomic counters, because several writers may be inside the same callback at once.
struct Counted {
    std::atomic<long> lines{0};
    std::atomic<long> wrongContext{0};
};
// Their addresses serve as the two contexts, and being global they can be named by callbacks that
// have no state of their own.
Counted g_countedA;
Counted g_countedB;

// Knows which context belongs to it, so a callback read from one registration and a context read
// from another shows up as a wrong one.
void TakeA(const char *, i32, const char *, void *context)
{
    g_countedA.lines++;
    if (context != &g_countedA) {
        g_countedA.wrongContext++;
    }
}

void TakeB(const char *, i32, const char *, void *context)
{
    g_countedB.lines++;
    if (context != &g_countedB) {
        g_countedB.wrongContext++;
    }
}

// Swaps two loggers while three threads write, which puts the sequence word in ReadSlot to work: a
// reader that meets an odd or changed number must read the pair again.
TEST(EngineLogRing, EveryLineMeetsTheContextOfItsOwnCallback)
{
    nuvi::testing::ExpectChildPasses([] {
        // Registered before the writers start, so their lines always find a logger and never go to
        // the ring.
        ASSERT_EQ(0, NAESetLogger(TakeA, &g_countedA));
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        for (int t = 0; t < 3; t++) {
            writers.emplace_back([&stop] {
                while (!stop.load()) {
                    NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, 1, "x");
                }
            });
        }
        // Even rounds install TakeB with its context, odd rounds TakeA with its own. The many
        // swaps give the readers many chances to fall between the two stores.
        for (int round = 0; round < 200000; round++) {
            (void)NAESetLogger(round % 2 == 0 ? TakeB : TakeA, round % 2 == 0 ? &g_countedB : &g_countedA);
        }
        stop.store(true);
        for (std::thread &writer : writers) {
            writer.join();
        }
        EXPECT_GT(g_countedA.lines.load() + g_countedB.lines.load(), 0);
        EXPECT_EQ(0, g_countedA.wrongContext.load());
        EXPECT_EQ(0, g_countedB.wrongContext.load());
    });
}

// Each form's kind, level and text, through a registered logger.
TEST(EngineLogForms, EachFormWritesItsKindLevelAndText)
{
    // The forms take different arguments, so each case wraps its call in a function without
    // parameters.
    struct Case {
        const char *name;
        std::function<void()> write;
        const char *kind;
        i32 level;
        std::string text;
    };
    // The directories must not appear in the output, only "aud_x.cpp".
    const char *file = "audio/engine/aud_x.cpp";
    // Log levels are turned round for the logger: information 1 becomes 4 - 1 = 3, error 3 becomes
    // 1, warning stays 2, and an unknown 7 becomes 4. Trace levels go up by one instead, so error
    // 0 becomes 1. AudsTracePrintf adds no file prefix and always uses the information level.
    const Case cases[] = {
        {"AudioLog info", [&] { AudioLog(AUD_LOG_INFO, file, 7, "n=%d", 1); }, NAE_LOG_KIND_DEBUG_LOG, 3,
         "[aud_x.cpp:7]n=1"},
        {"AudioLog error", [&] { AudioLog(AUD_LOG_ERROR, file, 8, "%s", "bad"); }, NAE_LOG_KIND_DEBUG_LOG, 1,
         "[aud_x.cpp:8]bad"},
        {"AudioOperLog", [&] { AudioOperLog(AUD_LOG_INFO, file, 9, "op %u", 2u); }, NAE_LOG_KIND_OPER_LOG, 3,
         "[aud_x.cpp:9]op 2"},
        {"AudioOperLog error", [&] { AudioOperLog(AUD_LOG_ERROR, file, 9, "op"); }, NAE_LOG_KIND_OPER_LOG, 1,
         "[aud_x.cpp:9]op"},
        {"master error", [&] { AudmTraceInfoPrintf(AUD_TRACE_ERROR, file, 10, "m%d", 0); }, NAE_LOG_KIND_DEBUG_TRACE,
         1, "[aud_x.cpp:10][AUDM]m0"},
        {"master warning", [&] { AudmTraceInfoPrintf(AUD_TRACE_WARNING, file, 11, "m"); }, NAE_LOG_KIND_DEBUG_TRACE,
         2, "[aud_x.cpp:11][AUDM]m"},
        {"slave error", [&] { AudsTraceInfoPrintf(AUD_TRACE_ERROR, file, 12, "s"); }, NAE_LOG_KIND_DEBUG_TRACE, 1,
         "[aud_x.cpp:12][AUDS]s"},
        {"slave warning", [&] { AudsTraceInfoPrintf(AUD_TRACE_WARNING, file, 13, "s"); }, NAE_LOG_KIND_DEBUG_TRACE,
         2, "[aud_x.cpp:13][AUDS]s"},
        {"master with code", [&] { AudmTraceInfoPrintfEx(AUD_TRACE_ERROR, 10001u, file, 14, "e%d", 5); },
         NAE_LOG_KIND_DEBUG_TRACE, 1, "[aud_x.cpp:14][AUDM][10001]e5"},
        {"slave debug log", [&] { AudsDebugLog(AUD_LOG_ERROR, file, 15, "port %d", 4); }, NAE_LOG_KIND_DEBUG_LOG, 1,
         "[aud_x.cpp:15][AUDS]port 4"},
        {"AudioLog warning", [&] { AudioLog(2, file, 16, "w"); }, NAE_LOG_KIND_DEBUG_LOG, 2, "[aud_x.cpp:16]w"},
        {"AudioLog other level", [&] { AudioLog(7, file, 17, "o"); }, NAE_LOG_KIND_DEBUG_LOG, 4, "[aud_x.cpp:17]o"},
        {"queue trace output", [&] { AudsTracePrintf("[ERR][acm.cpp:3]q%d", 9); }, NAE_LOG_KIND_DEBUG_TRACE, 3,
         "[ERR][acm.cpp:3]q9"},
    };
    nuvi::testing::ExpectChildPasses([&] {
        Recorder logger;
        logger.Register();
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Drops the previous case's line, and at first the registration's trace, so that
            // exactly one line is expected.
            logger.Clear();
            c.write();
            std::vector<Line> lines = logger.Lines();
            ASSERT_EQ(1u, lines.size());
            EXPECT_EQ(c.kind, lines[0].kind);
            EXPECT_EQ(c.level, lines[0].level);
            EXPECT_EQ(c.text, lines[0].text);
        }
        // Null arguments write nothing.
        logger.Clear();
        // The null checks sit in different places: NAEOnLog tests kind and text, WriteV tests file
        // and format for the prefixed forms, and AudsTracePrintf tests its own format.
        NAEOnLog(nullptr, 1, "x");
        NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, 1, nullptr);
        AudioLog(AUD_LOG_INFO, nullptr, 1, "x");
        AudioOperLog(AUD_LOG_INFO, file, 1, nullptr);
        AudmTraceInfoPrintf(AUD_TRACE_ERROR, nullptr, 1, "x");
        AudsDebugLog(AUD_LOG_INFO, file, 1, nullptr);
        AudsTracePrintf(nullptr);
        EXPECT_TRUE(logger.Lines().empty());
    });
}

// The switches are shared by master and slave traces, start with information off, and do not apply
// to the logs.
TEST(EngineLogForms, TracesPrintOnlyTheLevelsSwitchedOn)
{
    nuvi::testing::ExpectChildPasses([] {
        Recorder logger;
        logger.Register();
        logger.Clear();
        const bool atStart[] = {true, true, false};
        for (u32 level = 0; level < AUD_TRACE_LEVELS; level++) {
            EXPECT_EQ(atStart[level], AudsTraceLevelOn(level)) << level;
        }
        AudmTraceInfoPrintf(AUD_TRACE_INFO, "f.cpp", 1, "info off");
        AudsTraceInfoPrintf(AUD_TRACE_INFO, "f.cpp", 1, "info off");
        EXPECT_TRUE(logger.Lines().empty());

        // Turns the starting state round for two levels, so information lines must now appear and
        // error lines vanish.
        AudsSetTraceOn(AUD_TRACE_INFO, 1);
        AudsSetTraceOn(AUD_TRACE_ERROR, 0);
        AudsSetTraceOn(3, 1);  // no such level: ignored
        EXPECT_FALSE(AudsTraceLevelOn(3));
        AudmTraceInfoPrintf(AUD_TRACE_INFO, "f.cpp", 2, "m info");
        AudsTraceInfoPrintf(AUD_TRACE_INFO, "f.cpp", 2, "s info");
        AudmTraceInfoPrintfEx(AUD_TRACE_INFO, 10002u, "f.cpp", 2, "ex info");
        AudmTraceInfoPrintf(AUD_TRACE_ERROR, "f.cpp", 3, "error off");
        AudmTraceInfoPrintfEx(AUD_TRACE_ERROR, 10003u, "f.cpp", 3, "error off");
        // A level outside the table counts as off, so nothing is written.
        AudsTraceInfoPrintf(3, "f.cpp", 3, "level 3");
        std::vector<Line> lines = logger.Lines();
        // Only the three information traces remain; the two errors and the level 3 line are held
        // back.
        ASSERT_EQ(3u, lines.size());
        EXPECT_EQ("[f.cpp:2][AUDM]m info", lines[0].text);
        EXPECT_EQ(3, lines[0].level);
        EXPECT_EQ("[f.cpp:2][AUDS]s info", lines[1].text);
        // The error code goes in its own brackets between the module tag and the text.
        EXPECT_EQ("[f.cpp:2][AUDM][10002]ex info", lines[2].text);
        // The logs have no switch.
        AudioLog(AUD_LOG_ERROR, "f.cpp", 4, "log");
        // AudioLog does not consult the trace switches, so its error line is the fourth although
        // error traces are off.
        EXPECT_EQ(4u, logger.Lines().size());
    });
}

// A line longer than the bound is cut and says so; one that fits is whole.
TEST(EngineLogForms, LongLinesAreCutAndSaySo)
{
    const std::string mark = AUD_LOG_CUT_MARK;
    const std::string prefix = "[f.cpp:1]";
    // The limit covers the whole line. The prefix takes 9 characters, which leaves
    // AUD_LOG_LINE_MAX - 9 for the text.
    const size_t fits = AUD_LOG_LINE_MAX - prefix.size();
    struct Case {
        const char *name;
        size_t textLength;
        bool viaTrace;  // AudsTracePrintf, which has no prefix
        bool cut;
    };
    // Both paths are tried at the last length that fits and at one character more, where the cut
    // has to begin.
    const Case cases[] = {
        {"fits exactly", fits, false, false},
        {"one over", fits + 1, false, true},
        {"far over", 5000, false, true},
        {"queue trace fits", AUD_LOG_LINE_MAX, true, false},
        {"queue trace over", AUD_LOG_LINE_MAX + 1, true, true},
    };
    nuvi::testing::ExpectChildPasses([&] {
        Recorder logger;
        logger.Register();
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            logger.Clear();
            const std::string text(c.textLength, 'a');
            // AudsTracePrintf formats and cuts in its own buffer, apart from FormatLine, so it
            // needs its own cases.
            if (c.viaTrace) {
                AudsTracePrintf("%s", text.c_str());
            } else {
                AudioLog(AUD_LOG_INFO, "f.cpp", 1, "%s", text.c_str());
            }
            std::vector<Line> lines = logger.Lines();
            ASSERT_EQ(1u, lines.size());
            // The line as it would read without any limit, from which both expectations are
            // derived.
            const std::string whole = (c.viaTrace ? "" : prefix) + text;
            if (c.cut) {
                // A cut line fills the limit exactly: its end gives way to the mark, so the mark
                // does not make it longer.
                EXPECT_EQ(AUD_LOG_LINE_MAX, lines[0].text.size());
                EXPECT_EQ(whole.substr(0, AUD_LOG_LINE_MAX - mark.size()) + mark, lines[0].text);
            } else {
                EXPECT_EQ(whole, lines[0].text);
            }
        }
    });
}

TEST(EngineLogRing, ALongLineThatWaitsIsCutAndSaysSo)
{
    nuvi::testing::ExpectChildPasses([] {
        const std::string longText(3000, 'b');
        const std::string mark = AUD_LOG_CUT_MARK;
        // No logger is registered yet, so the text is copied into a ring line of fixed size and
        // cut there.
        NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, 1, longText.c_str());
        Recorder logger;
        logger.Register();
        // The same text again, now handed to the logger by pointer without passing through a
        // buffer of limited size.
        NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, 1, longText.c_str());
        std::vector<std::string> texts = logger.Texts();
        // The waiting copy comes first, the direct one second.
        ASSERT_EQ(2u, texts.size());
        EXPECT_EQ(longText.substr(0, AUD_LOG_LINE_MAX - mark.size()) + mark, texts[0]);
        EXPECT_EQ(longText, texts[1]);  // a registered logger gets it whole
    });
}

}  // namespace
