// The engine, codec and north message records.
#include <gtest/gtest.h>

#include <cstring>

#include "jvqv_base.h"

namespace {

JVQV_S_MESSAGE Msg(u16 id, u64 p1 = 0)
{
    JVQV_S_MESSAGE m{};
    m.ulSenderPid = 6;
    m.usMsgID = id;
    m.ulParam1 = p1;
    return m;
}

TEST(JvqvMsgRecordTest, EngineRingWrapsAndFilters)
{
    const JVQV_S_MESSAGE m = Msg(0x2008);
    JVQV_RecordMsg(&m, 1);  // no ring yet: nothing
    JVQV_InitialMsgRecord();
    u32 next = 9, wrapped = 9;
    ASSERT_EQ(0u, JvqvGetVidMsgRecord(0, nullptr, &next, &wrapped));
    EXPECT_EQ(0u, next);
    u32 start = 0;
    EXPECT_EQ(0u, JvqvDbgVidGetMsgPrintNum(5, next, &start));  // empty and unwrapped
    for (u32 i = 0; i < 1000; i++) {
        const JVQV_S_MESSAGE r = Msg(0x2008, i);
        JVQV_RecordMsg(&r, 1);
    }
    const JVQV_S_MESSAGE skipped = Msg(0x200e);
    JVQV_RecordMsg(&skipped, 1);
    ASSERT_EQ(0u, JvqvGetVidMsgRecord(0, nullptr, &next, &wrapped));
    EXPECT_EQ(1000u, next);
    EXPECT_EQ(0u, wrapped);
    EXPECT_EQ(7u, JvqvDbgVidGetMsgPrintNum(7, next, &start));
    const JVQV_S_MESSAGE last = Msg(0x2009, 77);
    JVQV_RecordMsg(&last, 13);
    JVQV_S_MSG_RECORD rec{};
    ASSERT_EQ(0u, JvqvGetVidMsgRecord(0, &rec, &next, &wrapped));
    EXPECT_EQ(1u, next);
    EXPECT_EQ(1u, wrapped);
    EXPECT_EQ(0x2009u, rec.msg.usMsgID);
    EXPECT_EQ(77u, rec.msg.ulParam1);
    EXPECT_EQ(13u, rec.recordTask);
    EXPECT_EQ(0xFFFFFFFFu, rec.content);
    EXPECT_GE(rec.time.month, 1);
    EXPECT_EQ(1000u, JvqvDbgVidGetMsgPrintNum(0, next, &start));
    EXPECT_EQ(1000u, JvqvDbgVidGetMsgPrintNum(2000, 0, &start));
    EXPECT_EQ(999u, start);
    EXPECT_EQ(0u, JvqvDbgVidGetMsgPrintNum(1, 1, nullptr));
    // The codec ring records what the engine ring skips, and skips its own id.
    JVQV_CODEC_InitialMsgRecord();
    JVQV_CODEC_RecordMsg(&skipped, 6);
    const JVQV_S_MESSAGE sec = Msg(0x601e);
    JVQV_CODEC_RecordMsg(&sec, 6);
    ASSERT_EQ(0u, JvqvGetCodecMsgRecord(0, &rec, &next, &wrapped));
    EXPECT_EQ(1u, next);
    EXPECT_EQ(0x200eu, rec.msg.usMsgID);
}

TEST(JvqvMsgRecordTest, NorthRingKeeps1200AndFilters)
{
    ASSERT_EQ(0u, JvqvInitNorthMsgRecord());
    EXPECT_EQ(0xFFFFFFFFu, JvqvNorthMsgRecord(nullptr, nullptr, 0));
    const u32 filter[] = { 0x5a, 0x05 };
    JVQV_S_MESSAGE m = Msg(0x05);
    EXPECT_EQ(0u, JvqvNorthMsgRecord(&m, filter, 2));
    u32 next = 9, valid = 9;
    ASSERT_EQ(0u, JvqvGetNorthMsgRecord(0, nullptr, &next, &valid));
    EXPECT_EQ(0u, valid);
    for (u32 i = 0; i < 1201; i++) {
        m = Msg(0x10, i);
        ASSERT_EQ(0u, JvqvNorthMsgRecord(&m, filter, 2));
    }
    JVQV_S_NORTH_RECORD rec{};
    ASSERT_EQ(0u, JvqvGetNorthMsgRecord(0, &rec, &next, &valid));
    EXPECT_EQ(1200u, valid);
    EXPECT_EQ(1u, next);
    u64 p1 = 0;
    std::memcpy(&p1, rec.head + 8, sizeof(p1));
    EXPECT_EQ(1200u, p1);  // the newest entry is at index 0
}

}  // namespace
