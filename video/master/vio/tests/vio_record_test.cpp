// The message record, the debug-log ring, the test points, the error text
// and the utilities.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vio_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;

// Value-initialises the message first, so fields a test does not set, such as usSubMsgID, are 0.
// The sender is fixed because no test here depends on it.
JVQV_S_MESSAGE Msg(u16 id, u64 p1 = 0, u32 p2 = 0)
{
    JVQV_S_MESSAGE m{};
    m.ulSenderPid = TASKIDX_VCTL;
    m.usMsgID = id;
    m.ulParam1 = p1;
    m.ulParam2 = p2;
    return m;
}

TEST(VioRecordTest, TheThousandAndFirstMessageOverwritesSlotZero)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, VIO_RecordMsgInit());
        // usSubMsgID carries the running number, so a slot shows which message was written there
        // last. Messages 0 to 999 fill slots 0 to 999, and message 1000 goes to slot 1000 - 1000 =
        // 0. The write index is then 1 and slot 999 still holds number 999.
        for (u32 i = 0; i < 1001; i++) {
            JVQV_S_MESSAGE m = Msg(VIO_E_MSG_CLOSE_VI_PORT);
            m.usSubMsgID = static_cast<u16>(i);
            VIO_RecordMsg(&m);
        }
        auto rec = viotest::RecordCopy();
        ASSERT_NE(nullptr, rec);
        EXPECT_EQ(1001u, rec->udwSumCount);
        EXPECT_EQ(1u, rec->udwMsgIndex);
        EXPECT_EQ(1000u, rec->astMsgList[0].stMsg.usSubMsgID);
        EXPECT_EQ(999u, rec->astMsgList[999].stMsg.usSubMsgID);
        // 0xFFFFFFFF marks a message without a copied payload. 0 cannot serve for this, since it
        // is the index of the first stored content, as the next test shows.
        EXPECT_EQ(0xFFFFFFFFu, rec->astMsgList[0].udwContentIndex);
        EXPECT_GE(rec->astMsgList[0].stTime.year, 2024u);
    });
}

TEST(VioRecordTest, PayloadsAreCopiedUpTo5000BytesAndSomeIdsAreNeverRecorded)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, VIO_RecordMsgInit());
        // The debug ring has to exist before the faulty message is sent, because a line logged
        // without the ring is dropped and the last check of this test looks for one.
        VIO_InitialLogRecord();
        std::vector<u8> payload(6000);
        // The bytes run through 256 different values before they repeat, so a copy that starts at
        // a wrong offset does not match.
        for (size_t i = 0; i < payload.size(); i++) {
            payload[i] = static_cast<u8>(i * 7);
        }
        // ulParam1 carries the payload's address and ulParam2 its length. 6000 is chosen to be
        // above the 5000 bytes that a content slot keeps.
        JVQV_S_MESSAGE big = Msg(VIO_E_MSG_SET_VO_PARAM, reinterpret_cast<uintptr_t>(payload.data()), 6000);
        VIO_RecordMsg(&big);
        // Never recorded, and the first check wins over the copy.
        for (u16 id : { 0x4013, 0x4011, 0x4012, 0x4010, 0x401f, 0x401d, 0x4020, 0xa000 }) {
            // These messages carry a readable payload and a plausible length, so the id alone can
            // be the reason that they are left out.
            JVQV_S_MESSAGE m = Msg(id, reinterpret_cast<uintptr_t>(payload.data()), 40);
            VIO_RecordMsg(&m);
        }
        // A content message without its payload: its slot is not counted and is reused.
        JVQV_S_MESSAGE none = Msg(VIO_E_MSG_SET_VO_PARAM, 0, 376);
        VIO_RecordMsg(&none);
        // This message must land in slot 1, directly after the big one, because the message
        // without a payload did not advance the index.
        JVQV_S_MESSAGE after = Msg(VIO_E_MSG_OPEN_VI_PORT);
        VIO_RecordMsg(&after);
        VIO_RecordMsg(nullptr);
        auto rec = viotest::RecordCopy();
        ASSERT_NE(nullptr, rec);
        // Two messages count: the big one and the one sent last. The eight excluded ids, the
        // message without a payload and the null pointer add nothing.
        EXPECT_EQ(2u, rec->udwSumCount);
        EXPECT_EQ(1u, rec->udwContentCount);
        EXPECT_EQ(0u, rec->astMsgList[0].udwContentIndex);
        EXPECT_EQ(VIO_E_MSG_OPEN_VI_PORT, rec->astMsgList[1].stMsg.usMsgID);
        EXPECT_EQ(VIO_E_MSG_SET_VO_PARAM, rec->astContentList[0].msgId);
        EXPECT_EQ(0, std::memcmp(payload.data(), rec->astContentList[0].data, 5000));
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: sdwParam1 is null!"));
    });
}

// Main control (the wallpaper inputs) and the VIO task record at once while
// a debug command reads: no message is lost and the reader sees whole slots.
TEST(VioRecordTest, WritersOnTwoTasksAndAReaderShareTheRecord)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, VIO_RecordMsgInit());
        std::atomic<bool> done{false};
        // The reader keeps polling while both writers run, so that reads fall between and during
        // writes. It takes done by reference and must therefore be joined before done goes out of
        // scope.
        std::thread reader([&done] {
            while (!done.load()) {
                VIO_WithMsgRecord(
                    [](const VIO_S_MSG_RECORD *rec, void *) {
                        // The callback is given null when there is no record. Index 0 means that
                        // no message has been written yet, and index - 1 would wrap to a huge
                        // number. With 800 messages in 1000 slots the ring does not wrap here.
                        if (rec != nullptr && rec->udwMsgIndex > 0) {
                            const JVQV_S_MESSAGE &m = rec->astMsgList[rec->udwMsgIndex - 1].stMsg;
                            // The writer puts the same number into two separate fields, so a slot
                            // read halfway through a write would show two different values.
                            EXPECT_EQ(m.usSubMsgID, static_cast<u16>(m.ulParam1));
                        }
                    },
                    nullptr);
            }
        });
        auto writer = [](u16 id) {
            for (u32 i = 0; i < 400; i++) {
                JVQV_S_MESSAGE m = Msg(id, i);
                m.usSubMsgID = static_cast<u16>(i);
                VIO_RecordMsg(&m);
            }
        };
        std::thread mainControl(writer, VIO_E_MSG_OPEN_VI_PORT);
        std::thread vioTask(writer, VIO_E_MSG_CLOSE_VI_PORT);
        mainControl.join();
        vioTask.join();
        // The flag is set after both writers have ended, so the reader covers the whole time of
        // writing.
        done = true;
        reader.join();
        // Two writers with 400 messages each give 800. A smaller sum would mean that two writers
        // had taken the same slot or lost an increment.
        EXPECT_EQ(800u, viotest::RecordCopy()->udwSumCount);
    });
}

TEST(VioRecordTest, WithoutTheRecordNothingIsKept)
{
    ExpectChildPasses([] {
        // VIO_RecordMsgInit is deliberately not called here. The test holds only if the record
        // made by other tests is not visible, which is why it relies on ExpectChildPasses to keep
        // global state apart.
        JVQV_S_MESSAGE m = Msg(VIO_E_MSG_OPEN_VI_PORT);
        VIO_RecordMsg(&m);
        EXPECT_EQ(nullptr, viotest::RecordCopy());
        // Before the ring exists a line goes nowhere.
        VIO_DebugLog("f", 1, "INFO: early");
        EXPECT_EQ(nullptr, VIO_GetVidLogPTR());
        // Creating the ring afterwards shows that the early line was dropped and not held back for
        // later.
        VIO_InitialLogRecord();
        EXPECT_FALSE(viotest::DebugLogHas("INFO: early"));
    });
}

TEST(VioRecordTest, TheDebugRingWrapsAfter3000LinesAndCutsLongTexts)
{
    ExpectChildPasses([] {
        VIO_InitialLogRecord();
        VIO_InitialLogRecord();  // once only
        const std::string longText(300, 't');
        const std::string longFunc(200, 'f');
        // The text is passed as an argument of "%s", so the cut applies to the formatted result.
        // 300 characters become 255 and the function name's 200 become 127, which leaves one byte
        // for the terminator in each field.
        VIO_DebugLog(longFunc.c_str(), 42, "%s", longText.c_str());
        VIO_S_LOG_ITEM item{};
        ASSERT_EQ(0u, VIO_CopyVidLogItem(0, &item));
        EXPECT_EQ(std::string(255, 't'), item.text);
        EXPECT_EQ(std::string(127, 'f'), item.function);
        EXPECT_EQ(42u, item.line);
        // The long line took slot 0, so 2999 more lines fill the ring exactly. The count, which is
        // also the next slot to write, then returns to 0, and the full flag is what tells a full
        // ring from an empty one.
        for (u32 i = 1; i < 3000; i++) {
            VIO_DebugLog(__func__, __LINE__, "INFO: line %u", i);
        }
        EXPECT_EQ(0u, VIO_GetVidLogCount());
        EXPECT_EQ(1u, VIO_IsVidLogFull());
        VIO_DebugLog(__func__, __LINE__, "INFO: line 3000");
        EXPECT_EQ(1u, VIO_GetVidLogCount());
        ASSERT_EQ(0u, VIO_CopyVidLogItem(0, &item));
        EXPECT_STREQ("INFO: line 3000", item.text);
        // The last valid index is 2999, so 3000 is the first one refused.
        EXPECT_EQ(1u, VIO_CopyVidLogItem(3000, &item));
        // A line with a null function name or a null format is dropped without using a slot, so
        // the count stays at 1.
        VIO_DebugLog(nullptr, 1, "x");
        VIO_DebugLog("f", 1, nullptr);
        EXPECT_EQ(1u, VIO_GetVidLogCount());
    });
}

TEST(VioRecordTest, TestPointsAndTheErrorTextOfEachThread)
{
    ExpectChildPasses([] {
        // Points 0 to 199 exist. 200 is the first one outside and 0xFFFFFFFF the largest, and both
        // are ignored without touching point 199.
        VIO_TestDotAdd(199);
        VIO_TestDotAdd(200);
        VIO_TestDotAdd(0xFFFFFFFF);
        EXPECT_EQ(1u, VIO_GetTestDot(199));
        EXPECT_EQ(0u, VIO_GetTestDot(200));
        EXPECT_STREQ("000000000000", VIO_ErrPrint(0));
        // The pointer is kept, not a copy of the text, so that the later comparison would notice
        // if the other thread had written into the same buffer. The code has 11 hex digits and is
        // padded with a zero to 12. A longer one, such as the 16 digits of ~0, is printed in full.
        const char *mine = VIO_ErrPrint(0x40400000034ull);
        std::string other;
        std::thread([&other] { other = VIO_ErrPrint(0x40400000010ull); }).join();
        EXPECT_STREQ("040400000034", mine);  // another thread's code left it alone
        EXPECT_EQ("040400000010", other);
        EXPECT_STREQ("ffffffffffffffff", VIO_ErrPrint(~0ull));
    });
}

TEST(VioUtilTest, Char2UintIsStrictAndFailsBeyond32Bits)
{
    struct Row {
        const char *text;
        u32 want;
    };
    // The failure value has seven F digits and is 268435455, not the largest 32-bit number. That
    // is why 4294967295 can be a valid result here, both written out and as the wrapped form of
    // -1. Leading blanks and a sign are accepted, while any trailing character, even a blank,
    // makes the text fail.
    const Row rows[] = {
        { "12", 12 },         { "12a", 0xFFFFFFF },          { "", 0xFFFFFFF },  { "abc", 0xFFFFFFF },
        { " 7", 7 },          { "-1", 4294967295u },         { "4294967295", 4294967295u },
        { "4294967296", 0xFFFFFFF },                          { "99999999999999999999999", 0xFFFFFFF },
        { "7 ", 0xFFFFFFF },  { "+5", 5 },
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.want, JVQV_Char2Uint(r.text)) << '"' << r.text << '"';
    }
    EXPECT_EQ(0xFFFFFFFu, JVQV_Char2Uint(nullptr));
}

TEST(VioUtilTest, FormatsAndSizesFollowTheTableInItsOrder)
{
    struct Row {
        u16 w, h;
        u32 format;
    };
    // Several formats can share one size: 1920x1080 gives 57, yet format 125 below also stands for
    // 1920x1080. The order of the table therefore decides the answer. The row with format 0 shows
    // that success has to be read from the return value and not from the format.
    const Row rows[] = { { 1920, 1080, 57 }, { 1280, 720, 31 }, { 640, 480, 14 }, { 848, 480, 18 },
                         { 960, 640, 134 }, { 128, 96, 0 } };
    for (const Row &r : rows) {
        u32 f = 0;
        ASSERT_EQ(0u, VIO_GetFormatByWH(r.w, r.h, &f)) << r.w << "x" << r.h;
        EXPECT_EQ(r.format, f) << r.w << "x" << r.h;
    }
    u32 f = 0;
    EXPECT_EQ(0xFFFFFFFFu, VIO_GetFormatByWH(1000, 1000, &f));
    EXPECT_EQ(0xFFFFFFFFu, VIO_GetFormatByWH(1920, 1080, nullptr));
    u16 w = 0;
    u16 h = 0;
    ASSERT_EQ(0u, VIO_GetWHByFormat(125, &w, &h));
    EXPECT_EQ(1920u, w);
    EXPECT_EQ(1080u, h);
    EXPECT_EQ(0xFFFFFFFFu, VIO_GetWHByFormat(122, &w, &h));
    EXPECT_EQ(0xFFFFFFFFu, VIO_GetWHByFormat(1, nullptr, &h));
}

TEST(VioUtilTest, RecordLookUps)
{
    EXPECT_EQ(0u, VioMsgIsRecorded(0x4013));
    EXPECT_EQ(1u, VioMsgIsRecorded(0x4000));
    // The lookups for content and for names do not go together: 0x402c has content but its name is
    // "Unknown" below. A new id has to be considered for each lookup separately.
    EXPECT_EQ(1u, VioMsgHasContent(0x402c));
    EXPECT_EQ(0u, VioMsgHasContent(0x4000));
    EXPECT_STREQ("VSPC", VioGetSendTaskName(5));
    EXPECT_STREQ("Unknow", VioGetSendTaskName(1002));
    EXPECT_STREQ("Unknown", VioGetSendTaskName(6));
    EXPECT_STREQ("SET_DUALVI_RECT", VioGetMsgName(0x4006));
    EXPECT_STREQ("VIDEO_PROXY_WEBCAP_JPEG_PICTURE", VioGetMsgName(0xe001));
    EXPECT_STREQ("Unknown", VioGetMsgName(0x402c));
    // With 0 as the second argument the parameter comes back unchanged, with 12 it is replaced by
    // 0.
    EXPECT_EQ(0x1234u, VioParamDisplay(0x1234, 0));
    EXPECT_EQ(0u, VioParamDisplay(0x1234, 12));
    VIO_S_SYSTIME t{};
    VIO_GetSysTimeEx(&t);
    EXPECT_GE(t.month, 1u);
    EXPECT_LE(t.month, 12u);
    EXPECT_LE(t.millisecond, 999u);
    VIO_GetSysTimeEx(nullptr);
    void *p = VIO_McMntMemAllocMem("t", 1, 16);
    EXPECT_NE(nullptr, p);
    VIO_McMntMemFreeMem("t", 1, p);
    VIO_McMntMemFreeMem("t", 1, nullptr);
    EXPECT_EQ(nullptr, VIO_McMntMemAllocMem("t", 1, -1));
}

}  // namespace
