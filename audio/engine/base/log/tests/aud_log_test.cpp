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

#include <unistd.h>

#include <gtest/gtest.h>

#include "aud_log.h"
#include "nuvi_testing.h"

namespace {

// One logger call as the test keeps it. Kind and text are copied into strings because the logger's
// text may be read only during the call.
struct Line {
    std::string kind;
    i32 level;
    std::string text;
};

// A logger that keeps every line it is given.
class Recorder {
public:
    // Static so that it fits the plain function pointer of the logger slot; the recorder itself
    // travels as the context. The lock lets several writer threads deliver at once while a test
    // reads. The slot holds a bare pointer, so a recorder must outlive its registration.
    static void Take(const char *kind, i32 level, const char *text, void *context)
    {
        auto *self = static_cast<Recorder *>(context);
        std::lock_guard<std::mutex> hold(self->lock_);
        self->lines_.push_back({kind, level, text});
    }
    // ASSERT_EQ needs a void function, and on failure it leaves Register alone: the calling test
    // body goes on.
    void Register() { ASSERT_EQ(0, NAESetLogger(Take, this)); }
    // Returns a copy taken under the lock, so the caller can walk it while other threads still add
    // lines.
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
            // Registering a logger logs a trace of its own. Tests that compare exact texts leave
            // it out here, so they need not know which recorder received it.
            if (line.text.find("NAESetLogger enter") == std::string::npos) {
                texts.push_back(line.text);
            }
        }
        return texts;
    }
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

// The fixed tail of the note that reports lost lines. The count stands right before it, separated
// by one space, and the tests below rely on that form.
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
                NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, AUD_LOG_INFO, Numbered(i).c_str());
            }
            Recorder logger;
            logger.Register();
            NAEOnLog(NAE_LOG_KIND_OPER_LOG, AUD_LOG_ERROR, "after");

            std::vector<Line> lines = logger.Lines();
            // Index of the next expected line. It moves through the note if there is one, then the
            // kept lines, and ends at the registration's trace.
            size_t at = 0;
            // The note comes ahead of the kept lines, in the place of the older ones it counts.
            if (c.dropped > 0) {
                ASSERT_LT(at, lines.size());
                EXPECT_EQ(NAE_LOG_KIND_DEBUG_LOG, lines[at].kind);
                EXPECT_EQ(1, lines[at].level);  // the logger's error level
                EXPECT_NE(std::string::npos, lines[at].text.find(std::to_string(c.dropped) + " " + kDroppedNote))
                    << lines[at].text;
                at++;
            }
            // Starts at the oldest line the ring kept. For 257 written, i runs from 1 to 256 while
            // at runs from 1 to 256 behind the note; at ends at 257 and the logger must hold 259
            // lines.
            for (int i = c.dropped; i < c.before; i++, at++) {
                ASSERT_LT(at, lines.size());
                EXPECT_EQ(Numbered(i), lines[at].text);
                EXPECT_EQ(NAE_LOG_KIND_DEBUG_LOG, lines[at].kind);
                // NAEOnLog hands the level on as it got it: AUD_LOG_INFO is 1 and arrives as 1.
                // The translation to the logger's scale belongs to AudioLog and its like.
                EXPECT_EQ((i32)AUD_LOG_INFO, lines[at].level);
            }
            // The registration's own trace, then what came after it.
            ASSERT_EQ(at + 2, lines.size());
            EXPECT_EQ(NAE_LOG_KIND_DEBUG_TRACE, lines[at].kind);
            EXPECT_NE(std::string::npos, lines[at].text.find("[NAE][NAESetLogger]NAESetLogger enter"));
            EXPECT_EQ("after", lines[at + 1].text);
            EXPECT_EQ(NAE_LOG_KIND_OPER_LOG, lines[at + 1].kind);
        });
    }
}

// Follows the slot through first logger, second logger, none and first again, checking after the
// changes that a line went to the one registered when it was written.
TEST(EngineLogRing, ARegistrationReplacesTheLoggerAndItsContext)
{
    nuvi::testing::ExpectChildPasses([] {
        Recorder first;
        Recorder second;
        first.Register();
        NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, 1, "to first");
        second.Register();
        NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, 1, "to second");
        EXPECT_EQ(std::vector<std::string>{"to first"}, first.Texts());
        EXPECT_EQ(std::vector<std::string>{"to second"}, second.Texts());

        // Without a logger the lines wait again, for the next one.
        ASSERT_EQ(0, NAESetLogger(nullptr, nullptr));
        NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, 1, "waited");
        EXPECT_EQ(std::vector<std::string>{"to second"}, second.Texts());
        // The recorder still holds "to first" from its earlier registration; without this the
        // comparison below would see two texts instead of the one that waited.
        first.Clear();
        first.Register();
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
            // The index is captured by value because the loop changes it; the counter is shared by
            // reference and outlives the threads, which are joined below.
            writers.emplace_back([t, &started] {
                started++;
                for (int i = 0; i < kPerThread; i++) {
                    NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, 1, (std::to_string(t) + ":" + std::to_string(i)).c_str());
                }
            });
        }
        // Waits until each writer is running, so that the registration falls among their lines and
        // not ahead of them. With up to 8000 lines for 256 places, the ring may overflow before
        // the logger is there.
        while (started.load() < kThreads) {
        }
        logger.Register();
        // The joins come before the first ASSERT of this body that can return from it: destroying
        // a std::thread that is still joinable ends the process. They also make the recorded lines
        // final.
        for (std::thread &writer : writers) {
            writer.join();
        }
        // Highest index seen so far for each thread; -1 lets index 0 pass the strict comparison
        // below.
        std::vector<int> last(kThreads, -1);
        long arrived = 0;
        long dropped = 0;
        for (const std::string &text : logger.Texts()) {
            // The note is sorted out first because it does not have the "thread:index" form that
            // the parsing below needs.
            const size_t note = text.find(kDroppedNote);
            if (note != std::string::npos) {
                // The count follows the first ']' of the note: from "[f.cpp:9]12 earlier log
                // lines..." stol reads 12 and stops at the space. Adding up allows for more than
                // one note.
                dropped += std::stol(text.substr(text.find(']') + 1));
                continue;
            }
            const size_t colon = text.find(':');
            ASSERT_NE(std::string::npos, colon) << text;
            const int t = std::stoi(text.substr(0, colon));
            // Keeps the index into last within its four entries before it is used.
            ASSERT_GE(t, 0);
            ASSERT_LT(t, kThreads);
            const int i = std::stoi(text.substr(colon + 1));
            // Strictly less rejects both a repeated line and one out of order. Gaps are allowed,
            // since dropped lines leave them; the total below accounts for those.
            EXPECT_LT(last[t], i) << text;
            last[t] = i;
            arrived++;
        }
        // 4 threads with 2000 lines each give 8000: if the notes count 300 dropped lines, 7700
        // must have arrived.
        EXPECT_EQ(kThreads * kPerThread, arrived + dropped);
    });
}

// Tally of one callback, whose own address is also the context it is registered with. The fields
// are atomic because several writers call the callback at once.
struct Counted {
    std::atomic<long> lines{0};
    std::atomic<long> wrongContext{0};
};
Counted g_countedA;
Counted g_countedB;

// Compares the context with the one registered together with this function. A slot that let a
// reader see the new callback with the old context would be counted here or in TakeB.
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

// Three threads log without pause while the main thread keeps swapping two callback and context
// pairs, to catch a pair read half changed.
TEST(EngineLogRing, EveryLineMeetsTheContextOfItsOwnCallback)
{
    nuvi::testing::ExpectChildPasses([] {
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
        // The slot starts with A, even rounds set B and odd rounds set A, so each round changes
        // both halves of the pair.
        for (int round = 0; round < 200000; round++) {
            (void)NAESetLogger(round % 2 == 0 ? TakeB : TakeA, round % 2 == 0 ? &g_countedB : &g_countedA);
        }
        stop.store(true);
        for (std::thread &writer : writers) {
            writer.join();
        }
        // Shows that the callbacks ran, without which zero wrong contexts would prove nothing.
        EXPECT_GT(g_countedA.lines.load() + g_countedB.lines.load(), 0);
        EXPECT_EQ(0, g_countedA.wrongContext.load());
        EXPECT_EQ(0, g_countedB.wrongContext.load());
    });
}

// The process part of a log line's prefix, with the process id in both places. It must be called
// in the process that writes the line, as a child has an id of its own.
std::string Pids()
{
    return "[" + std::to_string(getpid()) + ":" + std::to_string(getpid()) + "]";
}

// Class traces start switched off, so the cases that expect one need this first. The information
// class stays off.
void SwitchOnErrorsAndWarnings()
{
    for (u32 level : {AUD_TRACE_ERROR, AUD_TRACE_WARNING}) {
        AudmSetTraceOn(level, 1);
        AudsSetTraceOn(level, 1);
    }
}

// Each form's kind, level and text, through a registered logger.
TEST(EngineLogForms, EachFormWritesItsKindLevelAndText)
{
    struct Case {
        const char *name;
        std::function<void()> write;
        // What the logger must receive, in order; an empty list means that the call writes
        // nothing.
        std::vector<Line> lines;
    };
    const char *file = "audio/engine/aud_x.cpp";
    // Taken in the parent, where the table is built, and so only a placeholder: the child swaps in
    // its own ids before comparing.
    const std::string pids = Pids();
    const char *dbg = NAE_LOG_KIND_DEBUG_LOG;
    const char *oper = NAE_LOG_KIND_OPER_LOG;
    const char *trace = NAE_LOG_KIND_DEBUG_TRACE;
    // Writable arrays, because AudioLogSshResult takes char ** and string literals would not
    // convert.
    char arg0[] = "3";
    char arg1[] = "-6";
    char *args[] = {arg0, arg1};
    // Log levels 1, 2, 3 arrive as 3, 2, 1 and others as 4, while trace levels arrive one higher.
    // An operation log gives two lines: the bare text as its own kind, then the prefixed one as a
    // debug log. An empty file name leaves out the whole prefix. With argc 1 just the first of the
    // two arguments is listed.
    const Case cases[] = {
        {"AudioLog info", [&] { AudioLog(AUD_LOG_INFO, file, 7, "n=%d", 1); }, {{dbg, 3, "[aud_x.cpp:7]" + pids + "n=1"}}},
        {"AudioLog error", [&] { AudioLog(AUD_LOG_ERROR, file, 8, "%s", "bad"); }, {{dbg, 1, "[aud_x.cpp:8]" + pids + "bad"}}},
        {"AudioLog warning", [&] { AudioLog(2, file, 16, "w"); }, {{dbg, 2, "[aud_x.cpp:16]" + pids + "w"}}},
        {"AudioLog level 0", [&] { AudioLog(0, file, 17, "o"); }, {{dbg, 4, "[aud_x.cpp:17]" + pids + "o"}}},
        {"AudioLog level 7", [&] { AudioLog(7, file, 17, "o"); }, {{dbg, 4, "[aud_x.cpp:17]" + pids + "o"}}},
        {"AudioLog empty file", [&] { AudioLog(1, "", 18, "bare"); }, {{dbg, 3, "bare"}}},
        {"AudioOperLog", [&] { AudioOperLog(AUD_LOG_INFO, file, 9, "op %u", 2u); },
         {{oper, 3, "op 2"}, {dbg, 3, "[aud_x.cpp:9]" + pids + "op 2"}}},
        {"AudioOperLog error", [&] { AudioOperLog(AUD_LOG_ERROR, file, 9, "op"); },
         {{oper, 1, "op"}, {dbg, 1, "[aud_x.cpp:9]" + pids + "op"}}},
        {"ssh result success", [&] { AudioLogSshResult("audio SetInputGain", 2, args, 0); },
         {{oper, 3, "SSH COMMAND  success: audio SetInputGain 3 -6"},
          {dbg, 3, "[audm_log:146]" + pids + "SSH COMMAND  success: audio SetInputGain 3 -6"}}},
        {"ssh result failure", [&] { AudioLogSshResult("audm SetTrace", 1, args, 0xFFFFFFFFu); },
         {{oper, 1, "SSH COMMAND  failed: audm SetTrace 3"},
          {dbg, 1, "[audm_log:148]" + pids + "SSH COMMAND  failed: audm SetTrace 3"}}},
        {"ssh result 1234", [&] { AudioLogSshResult("audio x", 2, args, AUD_LOG_SSH_NO_RESULT); }, {}},
        {"ssh result no label", [&] { AudioLogSshResult(nullptr, 2, args, 0); }, {}},
        {"master error", [&] { AudmTraceInfoPrintf(AUD_TRACE_ERROR, file, 10, "m%d", 0); },
         {{trace, 1, "[aud_x.cpp:10][Audm]m0"}}},
        {"master warning", [&] { AudmTraceInfoPrintf(AUD_TRACE_WARNING, file, 11, "m"); },
         {{trace, 2, "[aud_x.cpp:11][Audm]m"}}},
        {"slave error", [&] { AudsTraceInfoPrintf(AUD_TRACE_ERROR, file, 12, "s"); },
         {{trace, 1, "[aud_x.cpp:12][Auds]s"}}},
        {"error code leaves the line as it is", [&] { AudmTraceInfoPrintfEx(10001u, file, 14, "e%d", 5); },
         {{trace, 1, "[aud_x.cpp:14][Audm]e5"}}},
        {"codes outside the range trace too", [&] { AudmTraceInfoPrintfEx(20000u, file, 14, "e"); },
         {{trace, 1, "[aud_x.cpp:14][Audm]e"}}},
        {"slave debug log", [&] { EXPECT_EQ(0u, AudsDebugLog(AUD_LOG_ERROR, file, 15, "port %d", 4)); },
         {{dbg, 1, "[aud_x.cpp:15]" + pids + "[cpu:0]port 4"}}},
        {"plain slave trace", [&] { AudsTracePrintf("[ERR][acm.cpp:3]q%d", 9); },
         {{trace, 3, "[ERR][acm.cpp:3]q9"}}},
    };
    nuvi::testing::ExpectChildPasses([&] {
        SwitchOnErrorsAndWarnings();
        Recorder logger;
        logger.Register();
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Also removes the registration's own trace ahead of the first case.
            logger.Clear();
            c.write();
            std::vector<Line> lines = logger.Lines();
            ASSERT_EQ(c.lines.size(), lines.size());
            for (size_t i = 0; i < lines.size(); i++) {
                EXPECT_EQ(c.lines[i].kind, lines[i].kind);
                EXPECT_EQ(c.lines[i].level, lines[i].level);
                std::string want = c.lines[i].text;  // the pids of the child
                const size_t at = want.find(pids);
                // Traces and bare operation lines carry no process ids and stay as they are. In
                // the others the parent's "[100:100]" becomes, say, "[101:101]".
                if (at != std::string::npos) {
                    want.replace(at, pids.size(), Pids());
                }
                EXPECT_EQ(want, lines[i].text);
            }
        }
        // Null arguments write nothing.
        logger.Clear();
        NAEOnLog(nullptr, 1, "x");
        NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, 1, nullptr);
        AudioLog(AUD_LOG_INFO, nullptr, 1, "x");
        AudioOperLog(AUD_LOG_INFO, file, 1, nullptr);
        AudmTraceInfoPrintf(AUD_TRACE_ERROR, nullptr, 1, "x");
        // The one call of this group that reports its failure, as 1; the others show it by the
        // empty recorder alone.
        EXPECT_EQ(1u, AudsDebugLog(AUD_LOG_INFO, file, 1, nullptr));
        AudsTracePrintf(nullptr);
        EXPECT_TRUE(logger.Lines().empty());
    });
}

TEST(EngineLogForms, SshResultListsAtMostTwentyOneArguments)
{
    nuvi::testing::ExpectChildPasses([] {
        Recorder logger;
        logger.Register();
        logger.Clear();
        std::vector<std::string> texts;
        for (int i = 0; i < 25; i++) {
            texts.push_back("a" + std::to_string(i));
        }
        // Pointers are taken in a second pass, once texts has stopped growing: growth could move
        // the strings and leave earlier pointers dangling.
        std::vector<char *> args;
        for (std::string &t : texts) {
            args.push_back(&t[0]);
        }
        AudioLogSshResult("audio x", 25, args.data(), 0);
        std::vector<Line> lines = logger.Lines();
        ASSERT_EQ(2u, lines.size());
        // The limit of 21 covers a0 to a20, so a21 is the first left out. The leading space ties
        // the match to the start of an argument.
        EXPECT_NE(std::string::npos, lines[0].text.find(" a20"));
        EXPECT_EQ(std::string::npos, lines[0].text.find(" a21"));
    });
}

TEST(EngineLogForms, TracesPrintOnlyTheClassesSwitchedOnMasterAndSlaveApart)
{
    nuvi::testing::ExpectChildPasses([] {
        Recorder logger;
        logger.Register();
        // The registration's trace arrives although the trace classes are off, so it has to go
        // before the recorder can be expected to be empty.
        logger.Clear();
        // Every class is off as the library loads.
        for (u32 level = 0; level < AUD_TRACE_LEVELS; level++) {
            EXPECT_EQ(0u, AudmGetTraceOn(level)) << level;
            EXPECT_EQ(0u, AudsGetTraceOn(level)) << level;
            AudmTraceInfoPrintf(level, "f.cpp", 1, "off");
            AudsTraceInfoPrintf(level, "f.cpp", 1, "off");
        }
        AudmTraceInfoPrintfEx(10101u, "f.cpp", 1, "off");
        EXPECT_TRUE(logger.Lines().empty());

        for (u32 level = 0; level < AUD_TRACE_LEVELS; level++) {
            AudmSetTraceOn(level, 0);
            AudsSetTraceOn(level, 0);
        }
        AudmSetTraceOn(1, 1);
        // The switch arrays have three words, 0 to 2; storing at index 3 would write past their
        // end.
        AudmSetTraceOn(3, 1);  // no such class: ignored
        EXPECT_EQ(0u, AudmGetTraceOn(3));
        EXPECT_EQ(1u, AudmGetTraceOn(1));
        EXPECT_EQ(0u, AudsGetTraceOn(1));
        // Of these eight calls one gets through, the master's level 1. The slave's level 1 stays
        // silent because its switch is separate, and level 3 fails the range check in the macro.
        for (u32 level = 0; level <= 3; level++) {
            AudmTraceInfoPrintf(level, "f.cpp", 2, "m%u", level);
            AudsTraceInfoPrintf(level, "f.cpp", 2, "s%u", level);
        }
        AudmTraceInfoPrintfEx(10002u, "f.cpp", 2, "error class off");
        std::vector<Line> lines = logger.Lines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ("[f.cpp:2][Audm]m1", lines[0].text);
        // Trace level 1 plus one.
        EXPECT_EQ(2, lines[0].level);

        // A switch value other than 1 writes no class trace.
        AudsSetTraceOn(AUD_TRACE_ERROR, 2);
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, "f.cpp", 3, "two");
        EXPECT_EQ(1u, logger.Lines().size());
        // The logs have no switch.
        AudioLog(AUD_LOG_ERROR, "f.cpp", 4, "log");
        EXPECT_EQ(2u, logger.Lines().size());
    });
}

// A line that does not fit its buffer is dropped whole.
TEST(EngineLogForms, LongLinesAreDroppedWhole)
{
    struct Case {
        const char *name;
        // Length of the finished line; the filler text is what remains after the prefix.
        size_t lineLength;  // prefix included
        int form;           // 0 AudioLog, 1 AudsTracePrintf, 2 master trace, 3 slave debug log
        bool written;
    };
    // Each pair sits on both sides of a limit: a 1024-byte buffer holds 1023 characters and the
    // final NUL, a 512-byte one holds 511.
    const Case cases[] = {
        {"1023 characters", 1023, 0, true},
        {"1024 characters", 1024, 0, false},
        {"far over", 5000, 0, false},
        {"plain trace 511", 511, 1, true},
        {"plain trace 512", 512, 1, false},
        {"master trace 1023", 1023, 2, true},
        {"master trace 1024", 1024, 2, false},
        {"slave log 1023", 1023, 3, true},
        {"slave log 1024", 1024, 3, false},
    };
    nuvi::testing::ExpectChildPasses([&] {
        // Built inside the child, so the ids are those of the writing process and need no
        // replacement.
        const std::string prefix = "[f.cpp:1]" + Pids();
        const std::string tracePrefix = "[f.cpp:1][Audm]";
        const std::string slavePrefix = prefix + "[cpu:0]";
        AudmSetTraceOn(AUD_TRACE_ERROR, 1);
        Recorder logger;
        logger.Register();
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            logger.Clear();
            // The empty string is a temporary, which makes the whole expression one; binding it to
            // a const reference keeps it alive to the end of the round.
            const std::string &head = c.form == 0 ? prefix : c.form == 1 ? std::string() : c.form == 2 ? tracePrefix
                                                                                                      : slavePrefix;
            // Fills the line to the exact length: the master's "[f.cpp:1][Audm]" has 15
            // characters, so a line of 1023 takes 1008 of filler.
            const std::string text(c.lineLength - head.size(), 'a');
            if (c.form == 0) {
                AudioLog(AUD_LOG_INFO, "f.cpp", 1, "%s", text.c_str());
            } else if (c.form == 1) {
                AudsTracePrintf("%s", text.c_str());
            } else if (c.form == 2) {
                AudmTraceInfoPrintf(AUD_TRACE_ERROR, "f.cpp", 1, "%s", text.c_str());
            } else {
                // The record holds it; the written line is what does not fit.
                EXPECT_EQ(0u, AudsDebugLog(AUD_LOG_INFO, "f.cpp", 1, "%s", text.c_str()));
            }
            std::vector<Line> lines = logger.Lines();
            if (c.written) {
                ASSERT_EQ(1u, lines.size());
                EXPECT_EQ(head + text, lines[0].text);
            } else {
                EXPECT_TRUE(lines.empty());
            }
        }
        // A text over the slave record's 1024 characters cannot be built.
        logger.Clear();
        // "[cpu:0]" adds 7 characters: 1027 do not fit a record text that holds 1023 and the NUL.
        // The next call fails on the file name instead, 80 characters against 71.
        EXPECT_EQ(1u, AudsDebugLog(AUD_LOG_INFO, "f.cpp", 1, "%s", std::string(1020, 'b').c_str()));
        EXPECT_EQ(1u, AudsDebugLog(AUD_LOG_INFO, std::string(80, 'n').c_str(), 1, "x"));
        EXPECT_TRUE(logger.Lines().empty());
    });
}

// Error codes 10001..19999 reach the error report before the trace, whether
// or not the error class is on.
std::vector<u32> g_reported;
// Notes the code in a global, since the report function gets no context. Returning -1 shows that
// its result is ignored: the traces below are still written.
i32 Report(u32 errCode)
{
    g_reported.push_back(errCode);
    return -1;
}

TEST(EngineLogForms, ErrorTraceReportsOnlyCodesOfItsRange)
{
    nuvi::testing::ExpectChildPasses([] {
        Recorder logger;
        logger.Register();
        logger.Clear();
        AudmSetErrorReport(Report);
        // Both ends of the range, their neighbours outside it, a code within and 0. The error
        // class is still off, so the reports come without a trace.
        for (u32 code : {10000u, 10001u, 10507u, 19999u, 20000u, 0u}) {
            AudmTraceInfoPrintfEx(code, "f.cpp", 1, "off %u", code);
        }
        EXPECT_EQ((std::vector<u32>{10001u, 10507u, 19999u}), g_reported);
        EXPECT_TRUE(logger.Lines().empty());

        g_reported.clear();
        AudmSetTraceOn(AUD_TRACE_ERROR, 1);
        // With the class on, a code below the range is traced but not reported, while 10102 is
        // both.
        AudmTraceInfoPrintfEx(10000u, "f.cpp", 2, "below");
        AudmTraceInfoPrintfEx(10102u, "f.cpp", 3, "no cpu entry");
        EXPECT_EQ((std::vector<u32>{10102u}), g_reported);
        std::vector<Line> lines = logger.Lines();
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ("[f.cpp:2][Audm]below", lines[0].text);
        EXPECT_EQ("[f.cpp:3][Audm]no cpu entry", lines[1].text);

        // No report set: the trace alone.
        AudmSetErrorReport(nullptr);
        AudmTraceInfoPrintfEx(10103u, "f.cpp", 4, "x");
        // Still the 10102 from before: clearing the report stops the reporting, and the trace
        // becomes the third line.
        EXPECT_EQ(1u, g_reported.size());
        EXPECT_EQ(3u, logger.Lines().size());
    });
}

// With a post set, a slave log line goes out as its record and is not
// written here; the record's fields are what the master writes.
std::vector<AudSlaveTraceInfo> g_posted;
// Copies the record, so the test can read it after the call has returned.
u32 Post(const AudSlaveTraceInfo *info)
{
    g_posted.push_back(*info);
    return 0xFFFFFFFFu;  // a failed post is not the log's business
}

TEST(EngineLogForms, SlaveLogGoesOutAsOneRecord)
{
    nuvi::testing::ExpectChildPasses([] {
        Recorder logger;
        logger.Register();
        logger.Clear();
        AudsSetSlaveLogPost(Post);
        EXPECT_EQ(0u, AudsDebugLog(AUD_LOG_WARNING, "a/b/auds_x.cpp", 77, "port %d", 6));
        // The record's 72 bytes for the name include the NUL, so 72 characters are one too many. A
        // record that cannot be built is not posted, which is why a single one is counted below.
        EXPECT_EQ(1u, AudsDebugLog(AUD_LOG_WARNING, std::string(72, 'n').c_str(), 1, "name too long"));
        EXPECT_EQ(1u, AudsDebugLog(AUD_LOG_WARNING, "f.cpp", 1, "%s", std::string(1020, 't').c_str()));
        ASSERT_EQ(1u, g_posted.size());
        const AudSlaveTraceInfo &info = g_posted[0];
        // The record carries the caller's own level, and its text has no file or process prefix;
        // that is added where the line is written, as the last check of this test shows.
        EXPECT_EQ(AUD_LOG_WARNING, info.level);
        EXPECT_EQ(77u, info.line);
        EXPECT_STREQ("auds_x.cpp", info.file);
        EXPECT_STREQ("[cpu:0]port 6", info.text);
        EXPECT_TRUE(logger.Lines().empty());
        // 71 characters is the longest name the record holds.
        EXPECT_EQ(0u, AudsDebugLog(AUD_LOG_INFO, std::string(71, 'n').c_str(), 1, "x"));
        EXPECT_EQ(2u, g_posted.size());

        AudsSetSlaveLogPost(nullptr);
        EXPECT_EQ(0u, AudsDebugLog(AUD_LOG_ERROR, "f.cpp", 5, "here"));
        std::vector<Line> lines = logger.Lines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ("[f.cpp:5]" + Pids() + "[cpu:0]here", lines[0].text);
    });
}

TEST(EngineLogForms, FileNamePartOfAPath)
{
    struct Case {
        const char *path;
        const char *name;
    };
    // Both separators count, a path without one is its own name, and one ending in a separator
    // gives an empty string and not null.
    const Case cases[] = {{"a/b/c.cpp", "c.cpp"}, {"a\\b\\c.cpp", "c.cpp"}, {"c.cpp", "c.cpp"}, {"dir/", ""}};
    for (const Case &c : cases) {
        EXPECT_STREQ(c.name, AudLogGetFileName(c.path)) << c.path;
    }
    EXPECT_EQ(nullptr, AudLogGetFileName(nullptr));
}

TEST(EngineLogRing, ALongLineThatWaitsIsCutAndSaysSo)
{
    nuvi::testing::ExpectChildPasses([] {
        const std::string longText(3000, 'b');
        const std::string mark = AUD_LOG_CUT_MARK;
        // Written before a logger exists, so it goes through the ring; the same text is sent again
        // below, straight to the logger.
        NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, 1, longText.c_str());
        Recorder logger;
        logger.Register();
        NAEOnLog(NAE_LOG_KIND_DEBUG_LOG, 1, longText.c_str());
        std::vector<std::string> texts = logger.Texts();
        ASSERT_EQ(2u, texts.size());
        // The mark counts towards the limit: 1023 less its 8 characters leaves 1015 of the text,
        // and the kept line is exactly 1023 long.
        EXPECT_EQ(longText.substr(0, AUD_LOG_LINE_MAX - mark.size()) + mark, texts[0]);
        EXPECT_EQ(longText, texts[1]);  // a registered logger gets it whole
    });
}

}  // namespace
