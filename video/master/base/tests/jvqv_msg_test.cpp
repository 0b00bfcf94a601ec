// Engine messages between tasks of "VIDEO" and the private message queues.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jvqv_test_support.h"
#include "nuvi_testing_msg.h"
#include "nuvi_testing_services.h"

namespace {

using jvqvtest::Got;
using jvqvtest::Inbox;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

// Sends engine messages to a VIO task loop, parses hand-built blocks and drives the private queues
// directly. Blocks reaching VIO pass through VioHandler into this one shared inbox, which the send
// test reads after waiting for the expected message id. The parse test needs no task, since it
// fills the blocks itself. The queue tests number their messages so that the first parameter
// reveals the order in which they come out.
Inbox &VioInbox()
{
    static Inbox inbox;
    return inbox;
}

u32 VioHandler(TagMsgBlock *block)
{
    VioInbox().Take(block);
    return 0;
}

// Builds a message with everything not set here left at zero. The fixed sub id 7 lets the
// receiver's copy be checked for that field too.
TagJvqvSmsg Plain(u16 msgId, u64 p1 = 0, u64 p2 = 0)
{
    TagJvqvSmsg msg{};
    msg.routeWord = JVQV_ROUTE_PLAIN;
    msg.usMsgID = msgId;
    msg.usSubMsgID = 7;
    msg.ulParam1 = p1;
    msg.ulParam2 = p2;
    return msg;
}

TEST(JvqvSendMsgTest, SameCpuMessagesArriveInlineOrAreRefused)
{
    ExpectChildPasses([] {
        TempDir tmp;
        std::string error;
        // The service roots must be ready before the task loop starts and the first message is
        // sent.
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
        nuvi::testing::TaskLoop vio("VIO", VioHandler);

        // Both halves of each parameter are non-zero, so a narrowed one can be told from one
        // carried whole.
        TagJvqvSmsg msg = Plain(0x4005, 0x1122334455667788ull, 0x1234567800000042ull);
        ASSERT_EQ(0u, JVQV_SendMsg(1, TASKIDX_VCTL, 1, TASKIDX_VIO, &msg));
        // Delivery need not be finished when the send returns, so the inbox is read only after
        // this wait.
        ASSERT_TRUE(VioInbox().WaitCount(0x4005, 1));
        Got got = VioInbox().All()[0];
        EXPECT_EQ("VIDEO", got.sendProc);
        EXPECT_EQ("VCTL", got.sendTask);
        EXPECT_EQ("VIDEO", got.recvProc);
        EXPECT_EQ("VIO", got.recvTask);
        EXPECT_EQ(16u, got.inlineFlag);
        // 24 bytes is the full engine message: a 4-byte sender, two 2-byte ids, an 8-byte first
        // parameter, a 4-byte second one and 4 bytes of tail.
        EXPECT_EQ(24u, got.inlineLen);
        EXPECT_EQ(JVQV_ROUTE_PLAIN, got.routeWord);
        // The sender field carries the task index, not an operating system process id.
        EXPECT_EQ(TASKIDX_VCTL, got.msg.ulSenderPid);
        EXPECT_EQ(7u, got.msg.usSubMsgID);
        EXPECT_EQ(0x1122334455667788ull, got.msg.ulParam1);
        EXPECT_EQ(0x42u, got.msg.ulParam2);  // only the low 32 bits travel

        // Refusals: nothing reaches VIO.
        TagJvqvSmsg refused = Plain(0x4006);
        EXPECT_EQ(1u, JVQV_SendMsg(1, TASKIDX_VCTL, 1, TASKIDX_BUTT, &refused));
        EXPECT_EQ(1u, JVQV_SendMsg(1, TASKIDX_BUTT, 1, TASKIDX_VIO, &refused));
        EXPECT_EQ(1u, JVQV_SendMsg(1, 2, 1, TASKIDX_VIO, &refused));  // no route for id 2
        EXPECT_EQ(1u, JVQV_SendMsg(JVQV_INVALID_U32, TASKIDX_VCTL, 1, TASKIDX_VIO, &refused));
        EXPECT_EQ(1u, JVQV_SendMsg(1, TASKIDX_VCTL, JVQV_INVALID_U32, TASKIDX_VIO, &refused));
        EXPECT_EQ(1u, JVQV_SendMsg(1, TASKIDX_VCTL, 1, TASKIDX_VIO, nullptr));

        // A negative 32-bit second parameter travels as 0.
        JvqvSendRec rec{};
        rec.senderTaskId = TASKIDX_VCODEC;
        rec.receiverTaskId = TASKIDX_VIO;
        rec.usMsgID = 0x4007;
        // The cast gives -2147483648, the lowest 32-bit value, which a plain widening would turn
        // into a huge unsigned number.
        rec.ulParam2 = static_cast<i32>(0x80000000u);
        rec.routeWord = JVQV_ROUTE_PLAIN;
        ASSERT_EQ(0u, JVQV_SendMessage(&rec));
        ASSERT_TRUE(VioInbox().WaitCount(0x4007, 1));
        // Taken after 0x4007 arrived. The refused sends came earlier, so exactly two entries here
        // means that none of them was delivered.
        const std::vector<Got> all = VioInbox().All();
        ASSERT_EQ(2u, all.size());
        EXPECT_EQ(0u, VioInbox().Count(0x4006));
        EXPECT_EQ("VCODEC", all[1].sendTask);
        EXPECT_EQ(0u, all[1].msg.ulParam2);
    });
}

TEST(JvqvParseTest, PayloadFormsAndLengths)
{
    JVQV_S_MESSAGE head{};
    head.ulSenderPid = 6;
    head.usMsgID = 0x2031;
    head.usSubMsgID = 3;
    head.ulParam1 = 0xAABBCCDDEEFF0011ull;
    head.ulParam2 = 76;
    // The compact form takes 4 + 2 + 2 + 4 + 4 = 16 bytes, with a 32-bit first parameter.
    JVQV_S_MESSAGE_COMPACT compact{ 1001, 0x2069, 2, 0xFFFFFFFFu, 9 };

    struct Case {
        const char *name;
        bool inlinePayload;
        const void *payload;
        u32 len;
        JVQV_S_MESSAGE expected;
    };
    JVQV_S_MESSAGE widened{};
    widened.ulSenderPid = 1001;
    widened.usMsgID = 0x2069;
    widened.usSubMsgID = 2;
    // Widening fills the upper half with zeros; sign extension would give all 64 bits set instead.
    widened.ulParam1 = 0xFFFFFFFFull;
    widened.ulParam2 = 9;
    const JVQV_S_MESSAGE none{};
    // One byte short of the full form, with non-zero leading bytes that would show up in the
    // output if they were copied.
    const u8 junk[23] = { 1, 2, 3 };
    const std::vector<Case> cases = {
        { "inline head", true, &head, 24, head },
        { "head by pointer", false, &head, 24, head },
        { "compact form is widened", false, &compact, 16, widened },
        { "other length copies nothing", false, junk, 23, none },
        { "inline length past the block copies nothing", true, &head, 200, none },
    };
    // A case travels either inside the block, with flag 16 and its length in option, or behind the
    // data pointer with its length in dataLen.
    for (const Case &c : cases) {
        TagMsgBlock block;
        std::memset(&block, 0, sizeof(block));
        if (c.inlinePayload) {
            block.flag = 16;
            block.option = c.len;
            // Copies the real 24 bytes even when the case claims 200, so only the stated length is
            // out of range and the source is not overread.
            std::memcpy(block.reserved, c.payload, sizeof(JVQV_S_MESSAGE));
        } else {
            block.data = const_cast<void *>(c.payload);
            block.dataLen = c.len;
        }
        // Starts zeroed, so a parse that copies nothing compares equal to the empty message.
        JVQV_S_MESSAGE out{};
        // The result is 0 even for lengths that copy nothing; a caller cannot tell those from a
        // parsed message by the return value.
        ASSERT_EQ(0u, ParseSimpleMsg(&block, &out)) << c.name;
        EXPECT_EQ(c.expected.ulSenderPid, out.ulSenderPid) << c.name;
        EXPECT_EQ(c.expected.usMsgID, out.usMsgID) << c.name;
        EXPECT_EQ(c.expected.usSubMsgID, out.usSubMsgID) << c.name;
        EXPECT_EQ(c.expected.ulParam1, out.ulParam1) << c.name;
        EXPECT_EQ(c.expected.ulParam2, out.ulParam2) << c.name;
    }
    JVQV_S_MESSAGE out{};
    EXPECT_EQ(1u, ParseSimpleMsg(nullptr, &out));
    TagMsgBlock block{};
    EXPECT_EQ(1u, ParseSimpleMsg(&block, nullptr));
    // Unlike ParseSimpleMsg, this entry point answers 0 for a null block.
    EXPECT_EQ(0u, NuviVideoParseSimpleMsg(nullptr, &out));
}

TEST(JvqvTaskNameTest, IdsOutsideTheTableHaveNoName)
{
    EXPECT_STREQ("VCTL", NuviVideoGetTaskNameByIdx(1));
    EXPECT_STREQ("VDECSTM", NuviVideoGetTaskNameByIdx(8));
    EXPECT_STREQ("COMMON", NuviVideoGetTaskNameByIdx(1001));
    for (u32 id : { 0u, 2u, 18u, 19u, 21u, 1002u }) {
        EXPECT_EQ(nullptr, NuviVideoGetTaskNameByIdx(id)) << id;
    }
    JVQV_S_MESSAGE m{};
    m.usMsgID = 0x202C;
    EXPECT_EQ(1u, JVQV_HasTwoShortParam(&m));
    m.usMsgID = 0x202D;
    EXPECT_EQ(0u, JVQV_HasTwoShortParam(&m));
    // A null message gets the same answer as 0x202C, not the one for an ordinary id.
    EXPECT_EQ(1u, JVQV_HasTwoShortParam(nullptr));
}

// Puts n into both the message id and the first parameter; the queue tests compare the parameter.
JVQV_S_MESSAGE Numbered(u32 n)
{
    JVQV_S_MESSAGE m{};
    m.ulSenderPid = TASKIDX_VCTL;
    m.usMsgID = static_cast<u16>(n);
    m.ulParam1 = n;
    return m;
}

TEST(JvqvQueueTest, A240ByteQueueHoldsTenMessagesAndWraps)
{
    u32 idx = JVQV_INVALID_U32;
    // At 24 bytes a message, 240 bytes give exactly ten slots with nothing left over.
    ASSERT_EQ(0u, NuviVideoQueueMsgCreate("q240", 240, &idx));
    JVQV_S_MESSAGE out{};
    EXPECT_EQ(1u, NuviVideoQueueMsgRecv(idx, NUVI_VIDEO_QUEUE_NO_WAIT, &out));  // empty: at once
    for (u32 i = 0; i < 10; i++) {
        JVQV_S_MESSAGE m = Numbered(i);
        ASSERT_EQ(0u, NuviVideoQueueMsgSend(&m, idx)) << i;
    }
    JVQV_S_MESSAGE eleventh = Numbered(10);
    // A full queue refuses the message at once and keeps the ten already held, as the receives
    // below confirm.
    EXPECT_EQ(1u, NuviVideoQueueMsgSend(&eleventh, idx));
    ASSERT_EQ(0u, NuviVideoQueueMsgRecv(idx, NUVI_VIDEO_QUEUE_NO_WAIT, &out));
    EXPECT_EQ(0u, out.ulParam1);
    EXPECT_EQ(0u, NuviVideoQueueMsgSend(&eleventh, idx));  // goes into the wrapped slot 0
    // The waiting mode cannot block here because ten messages are queued: 1 to 9 from their own
    // slots, then 10 from slot 0.
    for (u32 i = 1; i <= 10; i++) {
        ASSERT_EQ(0u, NuviVideoQueueMsgRecv(idx, NUVI_VIDEO_QUEUE_WAIT, &out)) << i;
        EXPECT_EQ(i, out.ulParam1);
    }
    EXPECT_EQ(1u, NuviVideoQueueMsgRecv(idx, NUVI_VIDEO_QUEUE_NO_WAIT, &out));
    EXPECT_EQ(0u, NuviVideoQueueMsgDelete(idx));
    // Once deleted, the index is dead for a second delete and for sends; JVQV_QUEUE_SLOTS is
    // refused as an index too.
    EXPECT_EQ(1u, NuviVideoQueueMsgDelete(idx));
    EXPECT_EQ(1u, NuviVideoQueueMsgSend(&eleventh, idx));
    EXPECT_EQ(1u, NuviVideoQueueMsgSend(&eleventh, JVQV_QUEUE_SLOTS));
}

TEST(JvqvQueueTest, SizesThatHoldNoWholeMessage)
{
    u32 idx = 0;
    EXPECT_EQ(1u, NuviVideoQueueMsgCreate("zero", 0, &idx));
    // 23 bytes is one short of a single message, so creation fails just as it does for 0.
    EXPECT_EQ(1u, NuviVideoQueueMsgCreate("tiny", 23, &idx));
    EXPECT_EQ(1u, NuviVideoQueueMsgCreate(nullptr, 240, &idx));
    // 50 bytes hold two messages; the ring wraps after the second.
    ASSERT_EQ(0u, NuviVideoQueueMsgCreate("q50", 50, &idx));
    // Two messages use 48 of the 50 bytes. Repeating the fill and drain crosses the wrap each
    // round, and the values 0,1 then 2,3 then 4,5 would expose a stale or shifted slot.
    for (u32 round = 0; round < 3; round++) {
        JVQV_S_MESSAGE a = Numbered(2 * round), b = Numbered(2 * round + 1), c = Numbered(99);
        ASSERT_EQ(0u, NuviVideoQueueMsgSend(&a, idx));
        ASSERT_EQ(0u, NuviVideoQueueMsgSend(&b, idx));
        EXPECT_EQ(1u, NuviVideoQueueMsgSend(&c, idx));
        JVQV_S_MESSAGE out{};
        ASSERT_EQ(0u, NuviVideoQueueMsgRecv(idx, NUVI_VIDEO_QUEUE_NO_WAIT, &out));
        EXPECT_EQ(2 * round, out.ulParam1);
        ASSERT_EQ(0u, NuviVideoQueueMsgRecv(idx, NUVI_VIDEO_QUEUE_NO_WAIT, &out));
        EXPECT_EQ(2 * round + 1, out.ulParam1);
    }
    EXPECT_EQ(0u, NuviVideoQueueMsgDelete(idx));
}

TEST(JvqvQueueTest, EngineQueueCallsAddRoomAndNeverWait)
{
    u32 qid = 77;
    // 1024 / 24 is 42 with 16 bytes over, so the 43rd message must be refused.
    ASSERT_EQ(0u, JVQV_q_create("engine", 0, &qid, 0, 0));  // 0 + 1024 bytes: 42 messages
    u8 rec[24] = {};
    // This call returns a byte count, so 0 means an empty queue, not success; a received message
    // gives 24.
    EXPECT_EQ(0u, JVQV_q_receive(qid, 0, rec, sizeof(rec)));
    for (u32 i = 0; i < 42; i++) {
        JVQV_S_MESSAGE m = Numbered(i);
        ASSERT_EQ(0u, JVQV_q_send(qid, &m, sizeof(m), 0)) << i;
    }
    JVQV_S_MESSAGE m = Numbered(42);
    EXPECT_EQ(1u, JVQV_q_send(qid, &m, sizeof(m), 0));
    EXPECT_EQ(1u, JVQV_q_send(qid, nullptr, 24, 0));
    EXPECT_EQ(24u, JVQV_q_receive(qid, 0, rec, sizeof(rec)));
    EXPECT_EQ(0u, JVQV_q_Delete(qid));
    qid = 5;
    // Adding 1024 to 0xFFFFFF00 in 32 bits would wrap to 768, room for 32 messages. The request is
    // refused instead, and the id that held 5 is set to 0.
    EXPECT_EQ(1u, JVQV_q_create("huge", 0, &qid, 0, 0xFFFFFF00u));
    EXPECT_EQ(0u, qid);
}

}  // namespace
