// The RTP stack's trace switches and output, the prints of real instances
// (one instance, the table of slots) and the history of recorded
// instances. Each test runs in a forked child, since the switches and the
// history live as long as the process; the key-management stand-in gives
// the random tags of the handles.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "aud_test_ssh.h"
#include "nuvi_testing.h"
#include "mediaprocess_debug.h"
#include "rtp_instance.h"
#include "rtp_buffer.h"
#include "rtp_jitter_buffer.h"
#include "rtp_trace.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_transport.h"
#include "rtp_test_env.h"

namespace {

// Text that the trace output has delivered since the last clear. The first test installs Capture
// with RtpSetDbgTrace, so a call of RtpDbgTrace that passes the switches ends up here and can be
// compared as a whole. Capture only appends: a test has to clear this string before each call it
// wants to judge alone. The debug shell test does not use it, since there the registration directs
// the output elsewhere.
std::string g_traced;

void Capture(const char *format, ...)
{
    // Holds 511 characters and the terminator. A longer text would be cut here, before the
    // comparison, so it must stay larger than the longest traced line: prefix, RTP_DBG_TEXT_MAX
    // characters and the line end.
    char text[512];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n > 0) {
        g_traced += text;
    }
}

void WithStack(const std::function<void()> &fn)
{
    // A failed assertion in fn ends the child's work, not this process; the switches, handles and
    // history that fn leaves behind end with the child as well.
    rtp_test::WithStackChild(fn);
}

using rtp_test::Lock;

// Gives the handle of a new instance that uses the caller's lock. The lock has to outlive the
// instance, so the tests declare it first and destroy their instances before the scope ends. A
// failure is reported but does not stop the test; the handle then still holds its start value 0
// unless the call wrote it.
u32 Create(OsMutex *lock, u32 dir, u32 streamNo = 0x10100)
{
    u32 handle = 0;
    EXPECT_EQ(0u, RtpCreateInstance(nullptr, lock, RTP_KIND_RTP, dir, &handle, streamNo));
    return handle;
}

// An empty receive buffer with lists of its own; freed at the end of its
// scope unless the test freed it.
struct RecvBuffer {
    // The jitter buffer is created over the addresses of these two lists. That is why the struct
    // can't be copied, and why the lists are members: they are destroyed only after the destructor
    // body has freed the buffer.
    RtpBufferList data{};
    RtpBufferList recover{};
    RtpJitterBuffer *jb = nullptr;
    RecvBuffer()
    {
        RtpBufferListInit(&data);
        RtpBufferListInit(&recover);
        const RtpJbHandlers none{};
        EXPECT_EQ(0u, RtpCreateJitterBuffer(nullptr, &data, &recover, &none, RTP_JB_RECV_RESERVE, &jb));
    }
    ~RecvBuffer() { RtpFreeJitterBuffer(&jb); }
    RecvBuffer(const RecvBuffer &) = delete;
    RecvBuffer &operator=(const RecvBuffer &) = delete;
};

// Changes the record of an RTP instance under its lock.
void Edit(u32 handle, const std::function<void(RtpInstance *)> &change)
{
    // RtpLockInstance returns the record with its lock held and passes the lock out, so change
    // runs entirely under it. A refused handle returns from Edit before anything is locked or
    // changed, and the calling test goes on after the reported failure.
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(handle, nullptr, nullptr, &lock);
    ASSERT_NE(nullptr, inst);
    change(inst);
    (void)OsMutexUnLock(lock);
}

// The format must hold exactly one conversion for an unsigned long, such as %lx: the u32 is
// widened to match it. Hex("0x%lx", 10) gives "0xa". Results are cut at 127 characters.
std::string Hex(const char *format, u32 value)
{
    char text[128];
    snprintf(text, sizeof(text), format, static_cast<unsigned long>(value));
    return text;
}

// The value printed for an item of a table row: "name<spaces>= value".
std::string ValueOf(const std::string &text, const std::string &name, size_t from = 0)
{
    // The leading space keeps a name from matching the tail of a longer one: "Ssrc" is not found
    // inside "FixedSsrc". A hit that is not followed by spaces and "= " is passed over, so group
    // titles and longer names with the same start don't count either.
    for (size_t at = text.find(" " + name, from); at != std::string::npos; at = text.find(" " + name, at + 1)) {
        size_t p = at + 1 + name.size();
        while (p < text.size() && text[p] == ' ') {
            p++;
        }
        if (p + 2 <= text.size() && text.compare(p, 2, "= ") == 0 && p > at + 1 + name.size()) {
            // The value ends at the next space, not at the line end: " Rtt  = 60ms  " gives
            // "60ms", but a value directly before "\r\n" would carry the line end and whatever
            // follows up to a space.
            size_t end = text.find(' ', p + 2);
            return text.substr(p + 2, end == std::string::npos ? std::string::npos : end - p - 2);
        }
    }
    return "<none>";
}

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    // Steps on by one character, so overlapping hits count too: "aa" is found twice in "aaa". The
    // texts searched for here can't overlap themselves.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

TEST(RtpTrace, SwitchesLevelsAndTheCut)
{
    nuvi::testing::ExpectChildPasses([] {
        // If the null pointer replaced Capture, the check for an empty start would still pass; it
        // is the cases with output further down that show Capture is still installed.
        RtpSetDbgTrace(Capture);
        RtpSetDbgTrace(nullptr);   // ignored: the output stays
        for (u32 m = 0; m < RTP_DBG_MODULE_NUM; m++) {
            for (u32 l = 0; l < RTP_DBG_LEVEL_NUM; l++) {
                RtpDbgTrace(m, l, "%s", "x");
            }
        }
        EXPECT_EQ("", g_traced);   // nothing is on at start

        // The order matters: module 1 gets all its levels and then loses level 1, which leaves 0,
        // 2 and 3. Module 2 has level 2 alone, and module 3 stays silent because its only call
        // names a level that is refused.
        RtpSetDbgLevel(1, RTP_DBG_LEVEL_ALL, 1);
        RtpSetDbgLevel(2, 2, 1);
        RtpSetDbgLevel(1, 1, 0);
        RtpSetDbgLevel(3, 5, 1);   // ignored
        RtpSetDbgLevel(4, RTP_DBG_LEVEL_ALL, 1);   // no such module
        const std::string longText(200, 'a');
        struct Case {
            u32 module;
            u32 level;
            std::string message;
            std::string out;
        };
        // An empty out means that nothing may be traced. The last case shows that only the message
        // is cut to RTP_DBG_TEXT_MAX; the prefix and the line end are still written in full.
        const std::vector<Case> cases = {
            {1, 0, "x", "[rtp][error]x\r\n"},
            {1, 1, "x", ""},
            {1, 2, "x", "[rtp][info]x\r\n"},
            {1, 3, "x", "[rtp][function]x\r\n"},
            {0, 0, "x", ""},
            {2, 2, "x", "[rtcp][info]x\r\n"},
            {2, 3, "x", ""},
            {3, 0, "x", ""},
            {4, 0, "x", ""},
            {1, 4, "x", ""},
            {1, 0, "", ""},   // an empty message is not traced
            {1, 0, longText, "[rtp][error]" + std::string(RTP_DBG_TEXT_MAX, 'a') + "\r\n"},
        };
        for (const Case &c : cases) {
            g_traced.clear();
            RtpDbgTrace(c.module, c.level, "%s", c.message.c_str());
            EXPECT_EQ(c.out, g_traced) << c.module << "/" << c.level << " " << c.message.size();
        }
        g_traced.clear();
        RTP_DBG_TRACE(1, 0, "hello %u", 7u);
        // Must stay directly below the RTP_DBG_TRACE line, because the macro puts its own line
        // number into the text and this takes the line above. Unlike a direct RtpDbgTrace call,
        // the macro adds a position in brackets between the level and the message.
        const std::string line = std::to_string(__LINE__ - 1);
        EXPECT_EQ(0u, g_traced.find("[rtp][error]["));
        EXPECT_NE(std::string::npos, g_traced.find("][" + line + "] hello 7\r\n")) << g_traced;
    });
}

// The debug shell's "trace" command switches the stack's trace, whose
// output the registration points at the shell.
TEST(RtpTrace, DebugShellTraceCommandReachesTheStack)
{
    nuvi::testing::ExpectChildPasses([] {
        RegisterCommand();
        const MediaProcDbgCmd *table = MediaProcDbgGetCmdTable();
        const MediaProcDbgCmd *trace = nullptr;
        // Looks the command up by name, so the test does not depend on its place in the table.
        for (u32 i = 0; i < MP_DBG_CMD_COUNT; i++) {
            if (strcmp(table[i].name, "trace") == 0) {
                trace = &table[i];
            }
        }
        ASSERT_NE(nullptr, trace);
        struct Case {
            const char *word;
            u32 module;
            std::vector<std::string> lines;
        };
        // The cases build on each other, as the switches keep their state: "rtcp" is switched on
        // once and then tried on modules 2 and 1, and each "off" has to silence what the words
        // before it switched on.
        const std::vector<Case> cases = {
            {"rtcp", 2, {"[rtcp][waring]x\r\n"}},
            {"rtcp", 1, {}},
            {"off", 2, {}},
            {"all", 3, {"[transport][waring]x\r\n"}},
            {"off", 0, {}},
            {"comm", 0, {"[common][waring]x\r\n"}},
        };
        for (const Case &c : cases) {
            std::string word = c.word;
            // The handler takes writable arguments, hence the copy of the word; the list ends with
            // a null pointer as an argv does.
            char *argv[] = {&word[0], nullptr};
            ASSERT_EQ(0u, trace->handler(1, argv, 7, 9)) << c.word;
            // Cleared after the command and before the trace call, so the lines compared come from
            // this one call and not from earlier cases.
            aud_test::SshClear();
            RtpDbgTrace(c.module, 1, "%s", "x");
            EXPECT_EQ(c.lines, aud_test::TraceLines()) << c.word << " " << c.module;
        }
    });
}

TEST(RtpInstancePrint, SendInstanceWithoutSequenceBuffer)
{
    WithStack([] {
        Lock lock;
        u32 h = Create(&lock.mutex, RTP_DIR_SEND, 0x10101);
        // Values that can be recognised in the print. Some are converted on the way: delay is
        // delayOutMs less delayInMs, 25 - 10 = 15, and the clock rate 90000 appears as 90khz.
        Edit(h, [](RtpInstance *inst) {
            inst->ulSsrc = 0xabc;
            inst->nwPackets = 42;
            inst->nwLost = 3;
            inst->delayInMs = 10;
            inst->delayOutMs = 25;
            inst->clockRate = 90000;
            inst->rtcp = 0x1234;
        });
        // Filled with X so that bytes the print leaves alone would show; a zeroed buffer would
        // hide a missing zero fill.
        std::vector<char> text(16384, 'X');
        u32 n = RtpPrintInstance(h, text.data(), static_cast<u32>(text.size()));
        std::string out(text.data());
        EXPECT_EQ(out.size(), n);
        for (size_t i = out.size(); i < text.size(); i++) {
            ASSERT_EQ('\0', text[i]) << i;   // zero-filled behind the print
        }
        EXPECT_EQ(0u, out.find(Hex("rtp send [0x%lx] [StrmNo=0x10101]\r\n", h))) << out;
        struct Item {
            const char *name;
            const char *value;
        };
        // Rtt, MaxRetrans and Payload are not set above: they show what a new instance holds.
        // DiscardNum is -1 as there is no buffer to count for.
        const std::vector<Item> items = {
            {"Rtt", "60ms"},     {"SendNum", "42"},  {"SendLost", "3"},     {"delay", "15"},
            {"Ssrc", "0xabc"},   {"Freq", "90khz"},  {"FixedSsrc", "false"}, {"DiscardNum", "-1"},
            {"Rtcp", "0x1234"},  {"MaxRetrans", "1"}, {"Payload", "255"},
        };
        for (const Item &item : items) {
            EXPECT_EQ(item.value, ValueOf(out, item.name)) << item.name << "\n" << out;
        }
        for (const char *title : {" Qualities", " Switch", " Running", " Network", " errInfo", " sendDelay",
                                  " Recovery", " Configure", " DataQue", " RecoverQue", " RecoverRtt", " Attached",
                                  " last 0 sec", " last 13 sec", " last 26 sec", " last 39 sec", " last 52 sec"}) {
            EXPECT_NE(std::string::npos, out.find(title)) << title;
        }
        EXPECT_EQ(std::string::npos, out.find("JbInfo"));   // no send buffer: those groups are left out
        // The same nwPackets counter is printed as SendNum for a sender and as RecvNum for a
        // receiver, so the other name must be absent here.
        EXPECT_EQ("<none>", ValueOf(out, "RecvNum"));
        RtpDestoryInstance(&h);
    });
}

TEST(RtpInstancePrint, ReceiveInstanceShowsItsJitterBuffer)
{
    WithStack([] {
        Lock lock;
        u32 h = Create(&lock.mutex, RTP_DIR_RECV);
        RecvBuffer buffer;
        ASSERT_NE(nullptr, buffer.jb);
        // A reference to the fixture's pointer, not a copy: the free at the end of the test then
        // works on the very variable that the destructor passes on later.
        RtpJitterBuffer *&jb = buffer.jb;
        struct Case {
            u32 cacheMode;
            u8 fixed;
            const char *type;
            const char *fixedText;
        };
        // One row per cache mode from 0 to 4. "ture" is the spelling the print uses, so it has to
        // be matched as it is.
        const std::vector<Case> cases = {
            {0, 0, "NULL", "false"}, {1, 1, "Arq", "ture"}, {2, 0, "Nack", "false"},
            {3, 1, "Sort", "ture"}, {4, 0, "Only", "false"},
        };
        for (const Case &c : cases) {
            Edit(h, [&](RtpInstance *inst) {
                inst->recvJitter = jb;
                inst->cacheMode = c.cacheMode;
                inst->fixedSsrc = c.fixed;
                inst->nwPackets = 9;
            });
            std::vector<char> text(16384);
            RtpPrintInstance(h, text.data(), static_cast<u32>(text.size()));
            std::string out(text.data());
            EXPECT_EQ(0u, out.find(Hex("rtp recv [0x%lx] [StrmNo=0x10100]\r\n", h))) << out;
            EXPECT_EQ(c.type, ValueOf(out, "Type")) << out;
            EXPECT_EQ(c.fixedText, ValueOf(out, "FixedSsrc"));
            EXPECT_EQ("9", ValueOf(out, "RecvNum"));
            EXPECT_EQ("0[128]", ValueOf(out, "DataNum"));
            // Nothing has been read from the empty buffer, hence -1. DiscardNum, in contrast, is 0
            // here and not the -1 of an instance without a buffer.
            EXPECT_EQ("-1", ValueOf(out, "ReadSeq"));
            EXPECT_EQ("0", ValueOf(out, "DiscardNum"));
            EXPECT_NE(std::string::npos, out.find(" JbInfo1")) << out;
            EXPECT_NE(std::string::npos, out.find(" JbInfo2"));
        }
        // The instance has to let go of the buffer before it is freed, or it would hold a dangling
        // pointer when it is destroyed.
        Edit(h, [](RtpInstance *inst) { inst->recvJitter = nullptr; });
        RtpFreeJitterBuffer(&jb);
        RtpDestoryInstance(&h);
    });
}

TEST(RtpInstancePrint, RefusedHandlesAndTheSlotTable)
{
    WithStack([] {
        Lock lock;
        u32 a = Create(&lock.mutex, RTP_DIR_SEND);
        u32 b = Create(&lock.mutex, RTP_DIR_RECV);
        u32 c = Create(&lock.mutex, RTP_DIR_SENDRECV);
        // Keeps the old value, because RtpDestoryInstance gets the address of b and may change it.
        u32 freed = b;
        ASSERT_EQ(0u, RtpDestoryInstance(&b));
        ASSERT_EQ(a, RtpCopyInstance(a));
        // A destroyed handle, zero, and a live handle with one bit flipped: each has to be refused
        // with the message, and the rest of the buffer still has to be cleared.
        for (u32 bad : {freed, 0u, a ^ 0x10000u}) {
            std::vector<char> text(256, 'X');
            u32 n = RtpPrintInstance(bad, text.data(), static_cast<u32>(text.size()));
            std::string want = Hex("Invaild instance id 0x%lx\r\n", bad);
            EXPECT_EQ(want, std::string(text.data())) << std::hex << bad;
            EXPECT_EQ(want.size(), n);
            EXPECT_EQ('\0', text.back());
        }
        char table[1024] = "";
        u32 n = RtpPrintContext(table, sizeof(table));
        // The slot of b is left out. The total counts instances and not references: a has two
        // after the copy and c has one, yet it says 2.
        std::string want = Hex("handle=0x%-8lx type=rtp       dir=send ref=2\r\n", a) +
                           Hex("handle=0x%-8lx type=rtp       dir=sendrecv ref=1\r\n", c) + "Total=2\r\n";
        EXPECT_EQ(want, std::string(table));
        EXPECT_EQ(want.size(), n);
        // a holds two references, so it takes two calls to destroy it. The first goes through a
        // copy of the handle, so that a still has its value for the second.
        u32 copy = a;
        RtpDestoryInstance(&copy);
        RtpDestoryInstance(&a);
        RtpDestoryInstance(&c);
        char empty[64] = "";
        RtpPrintContext(empty, sizeof(empty));
        EXPECT_STREQ("Total=0\r\n", empty);
    });
}

TEST(RtpInstanceLog, StreamAndChannelLines)
{
    WithStack([] {
        Lock lock;
        u32 h = Create(&lock.mutex, RTP_DIR_RECV);
        RecvBuffer buffer;
        ASSERT_NE(nullptr, buffer.jb);
        RtpJitterBuffer *&jb = buffer.jb;
        Edit(h, [](RtpInstance *inst) {
            inst->ulSsrc = 0x55;
            inst->nwPackets = 10;
            inst->nwBytes = 12000;
            inst->nwLost = 2;
            inst->nwReturned = 1;
            inst->nwReturnedBytes = 1200;
            inst->nwTimedOut = 1;
            inst->firstIdx = 7;
            inst->verifyErrors = 3;
            inst->nwJitterMs = 4;
            inst->secondCounter = 8;   // the running second is slot 2
            // A different value per slot makes the order visible. The print starts at the running
            // slot and goes back with a wrap: with 8 seconds counted, slots 2, 1, 0, 5, 4, 3 give
            // 12 11 10 15 14 13.
            for (u32 i = 0; i < RTP_HISTORY_SECONDS; i++) {
                inst->history[i].longestLossRun = 10 + i;
            }
            // Eight bytes: the seven characters and the terminator.
            memcpy(inst->lastPacketTime, "1:2:3:4", 8);
            inst->slot->queueId = 0x205;
        });
        // Uses the queue id just put into the slot; this one recorded write is the "write queue 1"
        // in the stream lines below.
        RtpApiRecordWriteBuffer(0x205, 1);
        // Starts with text of its own, to show that the print appends to what the buffer holds
        // instead of overwriting it.
        char channel[256] = "head ";
        EXPECT_EQ(strlen(channel) - 5, RtpChannelLogPrint(h, channel, sizeof(channel)));
        EXPECT_STREQ("head pktNum[10] pktBt[12000] pktLost[2] rcvNum[1] rcvBt[1200] rcvLost[1] FS[7] VE[3] Que[0]",
                     channel);

        // Without a receive buffer the buffer part is left out.
        char bare[512] = "";
        RtpStreamLogPrint(h, bare, sizeof(bare));
        EXPECT_STREQ("write queue 1 read queue 0 loss 0.00 0 ctln 12 11 10 15 14 13 rtt 60ms jitter 4ms real 0kbps "
                     "totalPkt:0 lastPack 1:2:3:4",
                     bare);
        Edit(h, [&](RtpInstance *inst) { inst->recvJitter = jb; });
        char text[512] = "";
        u32 n = RtpStreamLogPrint(h, text, sizeof(text));
        EXPECT_EQ(strlen(text), n);
        // The empty buffer's sequence numbers are -1 again, but printed unsigned here: 4294967295
        // is 0xFFFFFFFF. The part of the receive buffer comes before the text seen without one.
        EXPECT_EQ(0u, std::string(text).find(" ssrc[0x55] seq[4294967295,4294967295] discard[0,3] recover[0,0] "
                                              "reDelay[0]write queue 1 read queue 0 loss"))
            << text;
        u32 freed = h;
        Edit(h, [](RtpInstance *inst) { inst->recvJitter = nullptr; });
        RtpFreeJitterBuffer(&jb);
        RtpDestoryInstance(&h);
        char after[64] = "";
        // Unlike RtpPrintInstance, the log prints write no message for a refused handle: they
        // return 0 and leave the text as it was.
        EXPECT_EQ(0u, RtpStreamLogPrint(freed, after, sizeof(after)));
        EXPECT_EQ(0u, RtpChannelLogPrint(freed, after, sizeof(after)));
        EXPECT_STREQ("", after);
    });
}

TEST(RtpInstanceHistory, KeepsTheNewest96OldestFirst)
{
    WithStack([] {
        std::vector<char> text(204800);
        RtpPrintHistoryInstance(text.data(), static_cast<u32>(text.size()));
        EXPECT_STREQ("Destroyed instances would be recorded here\ncurrent 0 record\n", text.data());

        Lock lock;
        u32 h = Create(&lock.mutex, RTP_DIR_SEND);
        // One more round than the history holds, so that the first record must be pushed out. The
        // SSRC serves as the record's number; as the same instance is recorded each time, the
        // check below also shows that a record keeps the values of its moment.
        for (u32 i = 0; i < RTP_HISTORY_NUM + 1; i++) {
            Edit(h, [i](RtpInstance *inst) { inst->ulSsrc = i; });
            RtpComCtx *slot = RtpComLockCtx(h, nullptr);
            ASSERT_NE(nullptr, slot);
            RtpRecordInstance(slot);   // as a stop does, under the slot lock
            // Pairs with RtpComLockCtx and has to come in every round, since Edit locks the same
            // instance again in the next one.
            RtpComUnlockCtx(slot, &lock.mutex);
        }
        std::fill(text.begin(), text.end(), '\0');
        u32 n = RtpPrintHistoryInstance(text.data(), static_cast<u32>(text.size()));
        std::string out(text.data());
        EXPECT_EQ(out.size(), n);
        EXPECT_EQ(0u, out.find("Destroyed instances would be recorded here\nrecord time: "));
        EXPECT_EQ(RTP_HISTORY_NUM, Count(out, "record time: "));
        EXPECT_EQ(RTP_HISTORY_NUM, Count(out, Hex("rtp send [0x%lx] [StrmNo=0x10100]\r\n", h)));
        // The first recorded (SSRC 0) is gone; the rest follow in order.
        size_t at = 0;
        // Finds each record's heading and reads the first Ssrc behind it; record 10 has to show
        // 0xa. The step past the heading makes the next search find the following record.
        for (u32 i = 1; i <= RTP_HISTORY_NUM; i++) {
            at = out.find("record time: ", at);
            ASSERT_NE(std::string::npos, at) << i;
            EXPECT_EQ(Hex("0x%lx", i), ValueOf(out, "Ssrc", at)) << i;
            at++;
        }
        // A small buffer takes what fits and stops at a whole record.
        std::vector<char> small(3000);
        u32 part = RtpPrintHistoryInstance(small.data(), static_cast<u32>(small.size()));
        EXPECT_EQ(strlen(small.data()), part);
        EXPECT_GT(RTP_HISTORY_NUM, Count(small.data(), "record time: "));
        // Guards the index in the next check: with part 0, part - 1 would wrap to 4294967295.
        ASSERT_LT(0u, part);
        EXPECT_EQ('\n', small[part - 1]);
        // Recording did not end the instance, so its one reference is still to be dropped, while
        // its lock exists.
        RtpDestoryInstance(&h);
    });
}

}  // namespace
