// The engine debug log ring, error-code texts and the name lookups.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "jvqv_ctrl_records.h"
#include "jvqv_test_support.h"
#include "nuvi_testing_msg.h"
#include "nuvi_testing_services.h"

namespace {

using nuvi::testing::ExpectChildPasses;

// The debug log's state is global to the process, and the first checks need it untouched, so the
// whole test runs in a child where JVQV_InitialLogRecord has not yet been called.
TEST(JvqvDebugLogTest, RingWrapsAfter4000LinesAndCutsTexts)
{
    ExpectChildPasses([] {
        JVQV_DebugLog("early", 1, "dropped before the ring exists");
        EXPECT_EQ(0u, JVQV_GetLogInitFlag());
        char *none[] = { const_cast<char *>("1") };
        EXPECT_EQ(0u, JvqvDbgVidLogPrint(1, none, 1, 2));  // "g_ulInitFlag err!"
        JVQV_InitialLogRecord();
        ASSERT_EQ(1u, JVQV_GetLogInitFlag());
        EXPECT_EQ(0u, JVQV_GetVidLogCount());
        // Exactly 4000 lines bring the write position back to 0. The count then reads 0, as it
        // does for an empty ring, so only JVQV_IsVidLogFull tells the two states apart.
        for (u32 i = 0; i < 4000; i++) {
            JVQV_DebugLog("writer", i, "line %u", i);
        }
        EXPECT_EQ(0u, JVQV_GetVidLogCount());
        EXPECT_EQ(1u, JVQV_IsVidLogFull());  // wrapped with the 4000th line
        // Both texts are longer than a record holds: of 100 and 400 characters, 63 and 255 are
        // kept.
        const std::string longName(100, 'f');
        const std::string longText(400, 't');
        JVQV_DebugLog(longName.c_str(), 4000, "%s", longText.c_str());
        EXPECT_EQ(1u, JVQV_GetVidLogCount());
        JVQV_S_LOG_RECORD rec{};
        ASSERT_EQ(0u, JVQV_GetVidLogLine(0, &rec));
        EXPECT_EQ(std::string(63, 'f'), rec.function);
        EXPECT_EQ(std::string(255, 't'), rec.text);
        EXPECT_EQ(4000u, rec.line);
        // The index names a slot, not an age: slot 3999 holds the last line of the loop, while
        // slot 0 already holds a newer one.
        ASSERT_EQ(0u, JVQV_GetVidLogLine(3999, &rec));
        EXPECT_STREQ("line 3999", rec.text);
        // rec was zeroed, so a month of at least 1 shows that the record carries a time.
        EXPECT_GE(rec.time.month, 1);
        EXPECT_EQ(1u, JVQV_GetVidLogLine(4000, &rec));
        char *zero[] = { const_cast<char *>("0") };
        (void)jvqvtest::TakeSshSends();
        EXPECT_EQ(0u, JvqvDbgVidLogPrint(1, zero, 1, 2));
        // The announcement, then 4000 lines newest first, 15 a send.
        const std::vector<std::string> sends = jvqvtest::TakeSshSends();
        // 4000 lines are 266 sends of 15, which is 3990, and a last send of 10; the announcement
        // goes out on its own before them.
        ASSERT_EQ(1u + 266u + 1u, sends.size());
        EXPECT_EQ("print log 0/1.\n", sends[0]);
        for (size_t i = 1; i < sends.size(); i++) {
            size_t lines = 0;
            for (char c : sends[i]) {
                lines += c == '\n' ? 1 : 0;
            }
            EXPECT_EQ(i + 1 < sends.size() ? 15u : 10u, lines) << i;
        }
        EXPECT_EQ(0u, sends[1].find("[000]: " + std::string(255, 't')));
        EXPECT_NE(std::string::npos, sends[1].find("\n[3999]: line 3999 "));
        // The 266 full sends covered slot 0 and slots 3999 down to 11, so slots 10 to 1 are left
        // for the last one.
        EXPECT_EQ(0u, sends.back().find("[010]: line 10 "));
        EXPECT_NE(std::string::npos, sends.back().find("\n[001]: line 1 "));  // the oldest
        char *tooMany[] = { const_cast<char *>("4001") };
        EXPECT_EQ(0u, JvqvDbgVidLogPrint(1, tooMany, 1, 2));  // usage text only
        EXPECT_EQ(1u, JvqvDbgVidLogPrint(1, nullptr, 1, 2));
    });
}

TEST(JvqvDebugLogTest, ErrorCodeTextsBelongToTheirThread)
{
    const char *mine = JVQV_ErrPrint(0x25);
    EXPECT_STREQ("000000000025", mine);
    // The second call returns the same pointer and overwrites the text, so a caller who needs the
    // first text must copy it before asking again.
    EXPECT_EQ(mine, JVQV_ErrPrint(0x26));
    EXPECT_STREQ("000000000026", mine);
    std::string other;
    // The text is copied into a std::string inside the thread, because the buffer behind the
    // pointer belongs to that thread.
    std::thread t([&] { other = JVQV_ErrPrint(0xABCDEF123456ull); });
    t.join();
    EXPECT_EQ("abcdef123456", other);
    EXPECT_STREQ("000000000026", mine);  // untouched by the other thread
    // Twelve digits are the minimum width, padded with zeros; a wider code keeps all of its 16
    // digits.
    EXPECT_STREQ("1234567890abcdef", JVQV_ErrPrint(0x1234567890ABCDEFull));
}

TEST(JvqvDebugLogTest, NamesByIdAndThePrintBuffer)
{
    EXPECT_STREQ("CODEC", JVQV_GetTaskNameByTaskIndex(6));
    // The two fallback texts are spelled differently, and both spellings are pinned as they stand.
    EXPECT_STREQ("Unknown", JVQV_GetTaskNameByTaskIndex(2));
    EXPECT_STREQ("Unknow", JVQV_GetTaskNameByTaskIndex(1002));
    EXPECT_STREQ("NULL", JVQV_GetMsgNameByMsgId(0x2007));
    EXPECT_STREQ("VIDEO_REPORT_ENCODE_ERROR", JVQV_GetMsgNameByMsgId(0x2033));
    // 40 lines of 100 bytes: a flush whenever fewer than 512 bytes are free, no line cut.
    JvqvDbgOutLock();
    JvqvDbgOut out{ 1, 2, 0, 0 };
    // 99 characters and the newline make the 100 bytes a line.
    const std::string line(99, 'x');
    for (int i = 0; i < 40; i++) {
        ASSERT_EQ(0u, JvqvDbgPrintHelp(&out, "%s\n", line.c_str()));
    }
    // The one send took 32 lines, 3200 bytes. The other eight, 800 bytes, are still waiting in the
    // buffer, which is filled from its start again after a send.
    EXPECT_EQ(1u, out.sends);
    EXPECT_EQ(40 * 100 - 3200, out.len);
    EXPECT_EQ('x', JvqvDbgOutBuffer()[0]);
    // A negative length is refused with 1 instead of being used as a write position.
    out.len = -1;
    EXPECT_EQ(1u, JvqvDbgPrintHelp(&out, "%s", "x"));
    JvqvDbgOutUnlock();
}

// Test dots from several threads; numbers from 600 change nothing.
TEST(JvqvTestDotTest, CountsBelowSixHundredOnly)
{
    // The counters are global and may already have moved in this process, so the test compares
    // against their starting values.
    const u32 last = g_ulJvqvtest[599];
    const u32 first = g_ulJvqvtest[0];
    // Both threads raise the same counter; an update lost between them would leave the sum below
    // 2000.
    std::thread a([] { for (int i = 0; i < 1000; i++) JVQV_TestDotAdd(599); });
    std::thread b([] { for (int i = 0; i < 1000; i++) JVQV_TestDotAdd(599); });
    a.join();
    b.join();
    JVQV_TestDotAdd(600);
    // As a signed number this would be -1 and pass a plain "below 600" check, so it tests that the
    // comparison is unsigned.
    JVQV_TestDotAdd(0xFFFFFFFFu);
    JVQV_TestDotAdd(0);
    EXPECT_EQ(last + 2000, g_ulJvqvtest[599]);
    EXPECT_EQ(first + 1, g_ulJvqvtest[0]);
}

// The name table against the id list it is made from: each named id reads
// back its own name, an id listed without a row reads "NULL", and no id
// stands twice (the lookup takes the first match).
TEST(JvqvMsgListTest, EveryListedIdHasItsName)
{
    struct Listed {
        u32 id;
        const char *name;
        bool named;
    };
// JVQV_MSG_LIST applies the first macro to ids that have a name row and the second to ids without
// one. The text comes from the same token as the name, so it can't drift from the list.
#define LISTED_NAMED(name, id) { id, #name, true },
#define LISTED_UNNAMED(name, id) { id, #name, false },
    const Listed listed[] = { JVQV_MSG_LIST(LISTED_NAMED, LISTED_UNNAMED) };
#undef LISTED_NAMED
#undef LISTED_UNNAMED
    std::set<u32> ids;
    size_t named = 0;
    for (const Listed &l : listed) {
        // insert reports false in second when the id is already in the set.
        EXPECT_TRUE(ids.insert(l.id).second) << "listed twice: " << l.name;
        EXPECT_LE(l.id, 0xFFFFu) << l.name;  // a u16 message id
        if (l.named) {
            named++;
            EXPECT_STREQ(l.name, JVQV_GetMsgNameByMsgId(l.id));
        } else {
            EXPECT_STREQ("NULL", JVQV_GetMsgNameByMsgId(l.id)) << l.name;
        }
    }
    // Adding or removing a named id means changing this number too.
    EXPECT_EQ(89u, named);
    // The loop takes its ids from the list itself, so a shifted numbering would pass there; these
    // two fixed values catch it.
    EXPECT_EQ(0x205Bu, static_cast<u32>(VIDEO_INIT_OK_MSG));
    EXPECT_EQ(0x200Du, static_cast<u32>(VID_SUB_SLAVE_LOG));
}

}  // namespace

namespace {

// A slave log line goes to VCTL of the master CPU in a type-1 buffer.
jvqvtest::Inbox &VctlInbox()
{
    // The handler has no parameter for test state, so it and the test meet in this one static
    // inbox, created at the first call.
    static jvqvtest::Inbox inbox;
    return inbox;
}

u32 VctlHandler(TagMsgBlock *block)
{
    VctlInbox().Take(block);
    return 0;
}

TEST(JvqvSlaveLogTest, TheRecordTravelsInAMessageBuffer)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
        jvqvtest::StageVideoDir(tmp.file("video"), jvqvtest::StartTasks({ "VCTL" }));
        ASSERT_EQ(0u, InitVideoConfigPath(tmp.file("video").c_str()));
        ASSERT_EQ(0u, NuviVideoInitTerminalInfo());
        // VCTL has to be running before the log call, so that the message finds its receiver.
        nuvi::testing::TaskLoop vctl("VCTL", VctlHandler);
        JVQV_SlaveLog(7, 3, "slave.cpp", 42, "value %d", 5);
        ASSERT_TRUE(VctlInbox().WaitCount(VID_SUB_SLAVE_LOG, 1));
        const jvqvtest::Got got = VctlInbox().All()[0];
        // The second argument of JVQV_SlaveLog travels as the sub message id, and ulParam2 carries
        // the record's length in bytes.
        EXPECT_EQ(3u, got.msg.usSubMsgID);
        EXPECT_EQ(520u, got.msg.ulParam2);
        auto *rec = reinterpret_cast<JVQV_S_SLAVE_LOG *>(static_cast<uintptr_t>(got.msg.ulParam1));
        EXPECT_STREQ("slave.cpp", rec->file);
        EXPECT_STREQ("value 5", rec->text);
        EXPECT_EQ(42u, rec->line);
        // The receiver owns the record and gives it back with the length and type it came with; 1
        // is the expected answer here, not 0.
        EXPECT_EQ(1u, JVQV_ReturnBuffer(rec, 520, JVQV_BUFFER_MSG));
        EXPECT_STREQ("000000000025", JVQV_ScErrPrint(0x25));
    });
}

}  // namespace
