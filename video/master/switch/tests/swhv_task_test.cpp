// The switch's message handler and message record, called as the task's
// handler calls them.
#include <gtest/gtest.h>

#include <cstring>

#include "swhv_test_support.h"

namespace {

// Fields not passed stay zero, the sub id among them, so messages in these tests differ only in
// sender, id and the two parameters.
JVQV_S_MESSAGE Msg(u32 sender, u16 id, u64 p1 = 0, u32 p2 = 0)
{
    JVQV_S_MESSAGE m{};
    m.ulSenderPid = sender;
    m.usMsgID = id;
    m.ulParam1 = p1;
    m.ulParam2 = p2;
    return m;
}

// The handler's results are told apart here: 1 for a null message or a sender it does not serve, 0
// for an unknown id from main control, -1 for the same id from the switch itself.
TEST(SwhvTaskTest, RoutesBySenderAndId)
{
    swtest::InitSwitchOnce();
    SwhvInitMsgRecord();
    EXPECT_EQ(1, SWHV_MsgDealHandle(nullptr));
    JVQV_S_MESSAGE m = Msg(TASKIDX_VCTL, 0x8005);
    // Read beforehand, so the check holds whatever earlier tests in this process left in the
    // counter.
    const u32 unknown = SwhvGetUnknownMsgCount();
    EXPECT_EQ(0, SWHV_MsgDealHandle(&m));  // dropped and counted
    EXPECT_EQ(unknown + 1, SwhvGetUnknownMsgCount());
    m = Msg(TASKIDX_SWHV, 0x8005);
    EXPECT_EQ(-1, SWHV_MsgDealHandle(&m));
    m = Msg(TASKIDX_VSPC, 0x8001);
    EXPECT_EQ(1, SWHV_MsgDealHandle(&m));  // not a sender of the switch
    // The three limits must agree: 45 remote + 12 local = 57, with the remote channels at 0..44
    // and the local ones at 45..56.
    EXPECT_EQ(45u, JVQV_GetMaxRemChanNum());
    EXPECT_EQ(12u, JVQV_GetMaxLocChanNum());
    EXPECT_EQ(57u, JVQV_GetMaxSwhvChanNum());
    SWHV_CFG_PARAM cfg{};
    EXPECT_EQ(1u, SWHV_GetConfigParam(nullptr));
    EXPECT_EQ(0u, SWHV_GetConfigParam(&cfg));
    EXPECT_EQ(8000u, cfg.udwMaxBitRate);
}

// Sender and id decide together: 0x8003 is recorded from TASKIDX_VCTL but not from TASKIDX_VCODEC,
// and 0x8000 is left out even from TASKIDX_VCTL.
TEST(SwhvTaskTest, RecordsMainModuleMessagesButNotPacketsOrCodecMessages)
{
    swtest::InitSwitchOnce();
    SwhvInitMsgRecord();
    const u32 start = g_ulSwhvMsgRecordCount;
    struct Case {
        u32 sender;
        u16 id;
        bool recorded;
    } cases[] = {
        { TASKIDX_VCTL, 0x8003, true },   { TASKIDX_VMOUSE, 0x800e, true }, { TASKIDX_VLCM, 0x8002, true },
        { TASKIDX_VCODEC, 0x8003, false }, { TASKIDX_VCTL, 0x8000, false },  { TASKIDX_VLCM, 0x8000, false },
    };
    u32 expect = start;
    for (const Case &c : cases) {
        JVQV_S_MESSAGE m = Msg(c.sender, c.id, 0x1234, 7);
        (void)SWHV_MsgDealHandle(&m);
        if (c.recorded) {
            ASSERT_EQ(++expect, g_ulSwhvMsgRecordCount) << c.sender << " " << c.id;
            // The count is the index of the next entry, so the newest one sits at count - 1.
            EXPECT_EQ(c.id, g_stSwhvMsgRecord[expect - 1].usMsgID);
            EXPECT_EQ(0xFFFFFFFFu, g_stSwhvMsgStore[expect - 1].udwContentIdx);
        }
        EXPECT_EQ(expect, g_ulSwhvMsgRecordCount) << c.sender << " " << c.id;
    }
}

TEST(SwhvTaskTest, TheRecordWrapsAndAddPayloadsAreKeptCutTo256Bytes)
{
    swtest::InitSwitchOnce();
    SwhvInitMsgRecord();
    // Starting from zero fixes the entry indexes, which the wrap at the end relies on.
    g_ulSwhvMsgRecordCount = 0;
    u8 payload[300];
    for (size_t i = 0; i < sizeof(payload); ++i) {
        payload[i] = static_cast<u8>(i);
    }
    // An add without payload keeps none.
    JVQV_S_MESSAGE none = Msg(TASKIDX_VCTL, 0x8001, 0, 24);
    SwhvRecordMsg(&none);
    EXPECT_EQ(0xFFFFFFFFu, g_stSwhvMsgStore[0].udwContentIdx);
    // The first add keeps its payload cut to 256 bytes; 200 adds later its slot is reused.
    JVQV_S_MESSAGE first = Msg(TASKIDX_VCTL, 0x8001, reinterpret_cast<u64>(payload), 300);
    const u32 firstEntry = g_ulSwhvMsgRecordCount;
    SwhvRecordMsg(&first);
    const u32 slot = g_stSwhvMsgStore[firstEntry].udwContentIdx;
    ASSERT_LT(slot, 200u);
    EXPECT_EQ(0, std::memcmp(payload, g_stSwhvMsgContent[slot].aucContent, 256));
    EXPECT_EQ(0x8001, g_stSwhvMsgContent[slot].usMsgID);
    // 199 of these adds take the other slots and the 200th comes round to the first one's. Their
    // payload starts one byte later, so its first byte is 1 where the old one had 0.
    for (u32 i = 0; i < 200; ++i) {
        JVQV_S_MESSAGE m = Msg(TASKIDX_VCTL, 0x8001, reinterpret_cast<u64>(payload + 1), 24);
        SwhvRecordMsg(&m);
    }
    // The older entry has to lose its link, or it would show the newer message's bytes as its own.
    EXPECT_EQ(0xFFFFFFFFu, g_stSwhvMsgStore[firstEntry].udwContentIdx);
    EXPECT_EQ(slot, g_stSwhvMsgStore[g_ulSwhvMsgRecordCount - 1].udwContentIdx);
    EXPECT_EQ(1, g_stSwhvMsgContent[slot].aucContent[0]);
    // The first payload had 24 at this place; zero proves that a shorter payload leaves no rest of
    // the longer one behind.
    EXPECT_EQ(0, g_stSwhvMsgContent[slot].aucContent[24]);
    // The 2001st entry overwrites entry 0.
    while (g_ulSwhvMsgRecordCount < 2000) {
        // 202 entries are in by now (1 + 1 + 200), so 1798 follow. The count rests at 2000 until
        // the next record wraps it; wrapping on reaching 2000 would keep this loop running
        // forever.
        JVQV_S_MESSAGE m = Msg(TASKIDX_VCTL, 0x8002);
        SwhvRecordMsg(&m);
    }
    JVQV_S_MESSAGE last = Msg(TASKIDX_VCTL, 0x8004);
    SwhvRecordMsg(&last);
    EXPECT_EQ(1u, g_ulSwhvMsgRecordCount);
    EXPECT_EQ(0x8004, g_stSwhvMsgRecord[0].usMsgID);
}

TEST(SwhvTaskTest, LogprintPrintsTheNewestLinesFirst)
{
    swtest::InitSwitchOnce();
    const u32 before = SWHV_GetVidLogCount();
    SWHV_LOG_RECORD_S rec{};
    for (int i = 0; i < 5; ++i) {
        SWHV_DebugLog("LogTest", 100 + i, "INFO: line %d", i);
    }
    ASSERT_EQ(before + 5, SWHV_GetVidLogCount());
    // Lines are indexed from zero, so the fifth new one is before + 4.
    ASSERT_EQ(0u, SWHV_GetVidLogLine(before + 4, &rec));
    EXPECT_STREQ("INFO: line 4", rec.szText);
    EXPECT_STREQ("LogTest", rec.szFunction);
    EXPECT_EQ(104u, rec.udwLine);
    char arg0[] = "3";
    char *argv[] = { arg0 };
    EXPECT_EQ(0u, SWHV_DbgVidLogPrint(1, argv, -1, 0));
    char bad1[] = "1001", bad2[] = "3a", bad3[] = "-1";
    // One above the range, one with a trailing letter and one negative: each is refused as a
    // whole, and "3a" is not read as 3.
    for (char *bad : { bad1, bad2, bad3 }) {
        char *av[] = { bad };
        EXPECT_EQ(1u, SWHV_DbgVidLogPrint(1, av, -1, 0)) << bad;
    }
    EXPECT_EQ(1u, SWHV_DbgVidLogPrint(0, argv, -1, 0));
    char buf[64];
    EXPECT_EQ(1u, SWHV_DbgVidDoLogPrint(-1, 0, 3, nullptr, 64));
    EXPECT_EQ(1u, SWHV_DbgVidDoLogPrint(-1, 0, 3, buf, 0));
}

}  // namespace
