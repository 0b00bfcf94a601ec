// The engine, codec and north message records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jvqv_base.h"
#include "jvqv_test_support.h"
#include "nuvi_testing_services.h"

namespace {

using nuvi::testing::ExpectChildPasses;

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
    ExpectChildPasses([] {  // the ring and its wrapped flag stay out of this process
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
    });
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


size_t Lines(const std::string &text)
{
    size_t n = 0;
    for (char c : text) {
        n += c == '\n' ? 1 : 0;
    }
    return n;
}

char *Arg(const char *text)
{
    return const_cast<char *>(text);
}

// "getlastmsg": the head and header in one send, then the entries newest
// first, 15 lines a send; a count above 1000 is refused unprinted.
TEST(JvqvMsgRecordPrintTest, LastMsgPrintsNewestFirstInSendsOf15)
{
    ExpectChildPasses([] {
        char *five[] = { Arg("5") };
        (void)jvqvtest::TakeSshSends();
        EXPECT_EQ(0u, JvqvDbgVidGetLastmsg(1, five, 1, 2));
        std::vector<std::string> sends = jvqvtest::TakeSshSends();
        ASSERT_EQ(1u, sends.size());
        EXPECT_EQ("Err: msg record is empty\n", sends[0]);

        JVQV_InitialMsgRecord();
        EXPECT_EQ(0u, JvqvDbgVidGetLastmsg(1, five, 1, 2));  // empty, unwrapped: head and header only
        sends = jvqvtest::TakeSshSends();
        ASSERT_EQ(1u, sends.size());
        EXPECT_EQ(0u, sends[0].find("want to get the number is  5; all the number is  0 \n ID | SrcTask |"));
        EXPECT_NE(std::string::npos, sends[0].find(std::string(131, '-') + "\n"));
        EXPECT_EQ(3u, Lines(sends[0]));

        for (u32 i = 0; i < 1001; i++) {  // the 1001st goes to slot 0
            const JVQV_S_MESSAGE r = Msg(0x2033, i);
            JVQV_RecordMsg(&r, 1);
        }
        const JVQV_S_MESSAGE wide = Msg(0x2022, 0x100000002ull);
        JVQV_RecordMsg(&wide, 1);  // slot 1, the newest
        char *all[] = { Arg("0") };
        EXPECT_EQ(0u, JvqvDbgVidGetLastmsg(1, all, 1, 2));
        sends = jvqvtest::TakeSshSends();
        ASSERT_EQ(1u + 66u + 1u, sends.size());  // 1000 lines: 66 sends of 15 and one of 10
        EXPECT_NE(std::string::npos, sends[0].find("all the number is  2 \n"));
        for (size_t i = 1; i < sends.size(); i++) {
            EXPECT_EQ(i + 1 < sends.size() ? 15u : 10u, Lines(sends[i])) << i;
        }
        EXPECT_EQ(0u, sends[1].find("   1 (  6)CODEC (  1)VCTL  ( 8226) VIDEO_FASTUPDATE"));
        EXPECT_NE(std::string::npos, sends[1].find(" 0000 00-00-00-00 00-00-00-00 4294967295  "));
        const size_t second = sends[1].find('\n') + 1;
        EXPECT_EQ(second, sends[1].find("   0 (  6)CODEC (  1)VCTL  ( 8243) VIDEO_REPORT_ENCODE_ERROR", second));
        EXPECT_NE(std::string::npos, sends[1].find("e8-03-00-00 00-00-00-00", second));  // 1000, lowest byte first
        EXPECT_EQ(0u, sends.back().find("  11 ("));
        EXPECT_NE(std::string::npos, sends.back().find("\n   2 ("));  // slot 2 is the oldest

        char *tooMany[] = { Arg("1001") };
        char *notANumber[] = { Arg("x") };
        EXPECT_EQ(1u, JvqvDbgVidGetLastmsg(1, tooMany, 1, 2));
        EXPECT_EQ(1u, JvqvDbgVidGetLastmsg(1, notANumber, 1, 2));
        EXPECT_EQ(1u, JvqvDbgVidGetLastmsg(2, all, 1, 2));
        EXPECT_EQ(1u, JvqvDbgVidGetLastmsg(1, nullptr, 1, 2));
        EXPECT_TRUE(jvqvtest::TakeSshSends().empty());
    });
}

// "getnorthmsg": newest first, counted down to 1; ids without a client name
// print "unknowname".
TEST(JvqvMsgRecordPrintTest, NorthMsgCountsDownNewestFirst)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, JvqvInitNorthMsgRecord());
        for (u16 id : { 0x10, 0x11, 0x12 }) {
            JVQV_S_MESSAGE m = Msg(id, 0x500000000ull + id);
            m.ulParam2 = 7;
            m.usSubMsgID = 3;
            ASSERT_EQ(0u, JvqvNorthMsgRecord(&m, nullptr, 0));
        }
        (void)jvqvtest::TakeSshSends();
        char *all[] = { Arg("0") };
        EXPECT_EQ(0u, JvqvDbgPrintNorthMsg(1, all, 1, 2));
        std::vector<std::string> sends = jvqvtest::TakeSshSends();
        ASSERT_EQ(1u, sends.size());
        ASSERT_EQ(4u, Lines(sends[0]));
        EXPECT_EQ(0u, sends[0].find("No  |  msgID"));
        const size_t first = sends[0].find('\n') + 1;
        EXPECT_EQ(first, sends[0].find("   3   18                           unknowname   ", first));
        EXPECT_NE(std::string::npos, sends[0].find("        18               7              3\n", first));
        EXPECT_NE(std::string::npos, sends[0].find("   2   17 "));
        EXPECT_NE(std::string::npos, sends[0].find("   1   16 "));
        EXPECT_LT(sends[0].find("   2   17 "), sends[0].find("   1   16 "));
        char *one[] = { Arg("1") };
        EXPECT_EQ(0u, JvqvDbgPrintNorthMsg(1, one, 1, 2));
        sends = jvqvtest::TakeSshSends();
        ASSERT_EQ(1u, sends.size());
        EXPECT_EQ(2u, Lines(sends[0]));
        char *tooMany[] = { Arg("1201") };
        EXPECT_EQ(1u, JvqvDbgPrintNorthMsg(1, tooMany, 1, 2));
        EXPECT_EQ(1u, JvqvDbgPrintNorthMsg(1, nullptr, 1, 2));
        EXPECT_TRUE(jvqvtest::TakeSshSends().empty());
        char name[64] = "kept";
        EXPECT_EQ(0u, NuviVideoNorthMsgToString(0x05, name));
        EXPECT_STREQ("kept", name);
        EXPECT_EQ(1u, NuviVideoNorthMsgToString(0x05, nullptr));
    });
}

}  // namespace
