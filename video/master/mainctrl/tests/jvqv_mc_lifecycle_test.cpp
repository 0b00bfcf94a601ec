// Lifecycle requests: Init and its north address, the reset before a second
// Init, the queue records and where a destroyed queue goes, SetCallback,
// the advanced queue client, the platform-object requests and Exit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jvqv_mc_test_support.h"
#include "os_msg.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::Engine;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

// Joins the two halves of the north address with a slash, so one comparison covers both. With
// neither half set the result is "/", which is how the tests recognise that no client was
// registered.
std::string NorthProc()
{
    char proc[16] = {};
    char task[16] = {};
    VideoGetNorthAddr(proc, task);
    return std::string(proc) + "/" + task;
}

// Only a payload of exactly the length InitNames builds is accepted. One byte less, one byte more
// and no data are all answered 1, and none of them may leave part of an address behind.
TEST(McLifecycleTest, InitRegistersTheClientOnlyWithWholeNames)
{
    ExpectChildPasses([] {
        Engine engine;
        Bytes names = mctest::InitNames(JVQV_PROC_NAME, "VAPI");
        const Bytes shortNames(names.begin(), names.end() - 1);
        Bytes longNames = names;
        longNames.push_back(0);
        for (const Bytes &bad : { shortNames, longNames, Bytes{} }) {
            // The request itself is answered even when it is refused, so a.ok stays true and the
            // refusal shows in the result alone.
            const Answer a = engine.Sync(0x00, bad);
            ASSERT_TRUE(a.ok) << bad.size();
            EXPECT_EQ(1u, a.result) << bad.size();
            EXPECT_EQ("/", NorthProc()) << bad.size();
        }
        // Counted before the good Init: 0 here shows that the refused requests never got as far as
        // starting the conference, so the 1 further down belongs to the good Init.
        EXPECT_EQ(0u, TheFakes().confStarts.load());
        const Answer a = engine.Init();
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ("VIDEO/VAPI", NorthProc());
        EXPECT_EQ(1u, TheFakes().confStarts.load());
        EXPECT_EQ(1u, VideoGetConfFlag());
        engine.Stop();
    });
}

TEST(McLifecycleTest, AFailedConferenceStartStillRegisters)
{
    ExpectChildPasses([] {
        Engine engine;
        TheFakes().confStartResult = 1;
        // The scripted failure of the conference start becomes the result of Init, yet the address
        // is stored all the same. Only the conference flag stays 0.
        EXPECT_EQ(1u, engine.Sync(0x00, mctest::InitNames("Other", "T1")).result);
        EXPECT_EQ("Other/T1", NorthProc());
        EXPECT_EQ(0u, VideoGetConfFlag());
        // Without the conference flag a later Init does not reset.
        TheFakes().confStartResult = 0;
        EXPECT_EQ(0u, engine.Init().result);
        EXPECT_EQ(0u, TheFakes().confEnds.load());
        engine.Stop();
    });
}

// The first Init finds the conference flag at 0 and starts the conference. The second finds it set
// and first undoes what was opened in between, so the test builds up queues, an input and an
// output and then checks what became of each.
TEST(McLifecycleTest, SecondInitResetsAndDestroysExactlyTheRecordedQueues)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        // Six queues go into a record of five slots. Queues 11 to 15 fill slots 0 to 4, then 16
        // wraps round to slot 0 and replaces 11. The count runs on to 6, and the next slot to
        // write is 1.
        for (u32 id = 11; id <= 16; id++) {
            const Answer a = engine.Sync(0x85, {}, 0, id);
            EXPECT_TRUE(a.ok);
            EXPECT_EQ(0u, a.result);
        }
        u32 count = 0;
        u32 next = 0;
        u32 ids[5] = {};
        VideoGetCreatedQueues(&count, &next, ids);
        EXPECT_EQ(6u, count);
        EXPECT_EQ(1u, next);
        EXPECT_EQ((std::vector<u32>{ 16, 12, 13, 14, 15 }), std::vector<u32>(ids, ids + 5));
        ASSERT_EQ(0u, engine.Sync(0x09, {}, 10).result);  // an open input, closed by the reset
        ASSERT_EQ(0u, engine.Sync(0x14, {}, 0).result);   // an open output, emptied and closed
        // Output 14 lies within 12..16, so the destroy message for queue 14 goes to the image task
        // and not to the switch.
        VideoSetQueOwner(14, 14);
        VideoSetQueOwner(15, 3);  // an output outside 12..16 goes to the switch
        ASSERT_EQ(0u, engine.Init().result);
        // The messages are waited for, since they may arrive after Init has been answered. Four
        // are due: the five recorded queues less 14. Queue 11 was overwritten in the record, so
        // the reset no longer knows it.
        EXPECT_TRUE(engine.swhv->WaitCount(SWITCH_DESTROY_QUEUE, 4)) << engine.swhv->All().size();
        ASSERT_TRUE(engine.vimg->WaitCount(JVQV_IMG_DESTROY_QUEUE_HANDLE, 1));
        std::vector<u64> toSwitch;
        for (const mctest::Got &g : engine.swhv->All()) {
            toSwitch.push_back(g.head.ulParam1);
            EXPECT_EQ(0u, g.head.usSubMsgID);
        }
        // The order is that of the slots and not of creation, so 16 in slot 0 comes first.
        EXPECT_EQ((std::vector<u64>{ 16, 12, 13, 15 }), toSwitch);
        const mctest::Got img = engine.vimg->All().at(0);
        EXPECT_EQ(14u, img.head.ulParam1);
        // The sub id is 14 for the image task, where the messages to the switch carry 0.
        EXPECT_EQ(14u, img.head.usSubMsgID);
        EXPECT_EQ(TASKIDX_VCTL, img.head.ulSenderPid);
        // One end for two Inits: the first had nothing to reset.
        EXPECT_EQ(1u, TheFakes().confEnds.load());
        EXPECT_EQ(1u, TheFakes().vioCloses.load());
        EXPECT_FALSE(VideoCheckInPortOpenState(10));
        EXPECT_EQ(1u, TheFakes().voSetSrcs.load());  // the one open output of 0..26 gets an empty source
        EXPECT_FALSE(VideoCheckOutPortOpenState(0));
        EXPECT_EQ(1u, TheFakes().uvcCloses.load());
        EXPECT_EQ(1u, TheFakes().uvcDeinits.load());
        EXPECT_EQ(2u, TheFakes().confStarts.load());
        // The reset also empties the record, so a further Init would not destroy the same queues
        // again.
        VideoGetCreatedQueues(&count, &next, ids);
        EXPECT_EQ(0u, count);
        engine.Stop();
    });
}

TEST(McLifecycleTest, DestroyQueueGoesToItsOwner)
{
    ExpectChildPasses([] {
        Engine engine;
        // The slot gives the stream kind: slot 0 is reported as 200 and slot 3 as 203.
        VideoSetMouseQueHandle(0, 40);
        VideoSetMouseQueHandle(3, 42);
        struct Case {
            const char *name;
            u32 queueId;
            u32 mouseKind;  // 0: not a mouse queue
            // A running total over the rows so far, not the number for this row.
            size_t toSwitch;
        };
        // The order of the rows matters. The first destroys queue 40 and thereby clears the mouse
        // handle, so the last row, with the same id, is treated as an ordinary queue and brings
        // the switch total to 2.
        const std::vector<Case> cases = {
            { "the mouse send stream's queue", 40, 200, 0 },
            { "a copy-to-remote queue", 42, 203, 0 },
            { "an ordinary queue", 50, 0, 1 },
            { "the mouse handle once cleared", 40, 0, 2 },
        };
        u32 mouseDeletes = 0;
        for (const Case &c : cases) {
            const Answer a = engine.Sync(0x86, {}, 0, c.queueId);
            ASSERT_TRUE(a.ok) << c.name;
            EXPECT_EQ(0u, a.result) << c.name;
            if (c.mouseKind != 0) {
                mouseDeletes++;
                EXPECT_EQ(c.mouseKind, TheFakes().lastMouseKind.load()) << c.name;
            }
            EXPECT_EQ(mouseDeletes, TheFakes().mouseDeletes.load()) << c.name;
            // Waits until the total is reached, then the next check catches a message too many.
            // For the mouse rows the total is already there, so the wait ends at once.
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return engine.swhv->All().size() >= c.toSwitch; })) << c.name;
            EXPECT_EQ(c.toSwitch, engine.swhv->All().size()) << c.name;
        }
        // Two mouse queues were deleted, but only one of the deletes stopped a copy.
        EXPECT_EQ(1u, TheFakes().copyStops.load());
        engine.Stop();
    });
}

TEST(McLifecycleTest, SmallRequestsAnswerAsTheyShould)
{
    ExpectChildPasses([] {
        Engine engine;
        struct Case {
            const char *name;
            u16 id;
            Bytes data;
            u64 param1;
            u16 result;
        };
        const std::string lf = "queue\nserver";
        // For 0x58 the results differ by cause: 2 for a name that is malformed, 1 for a
        // well-formed name whose server does not exist.
        const std::vector<Case> cases = {
            { "platform object", 0x02, { 1 }, 0, 0 },
            { "platform objects of the link", 0xa0, {}, 5, 1 },
            { "media projection of the link", 0xa1, {}, 0xffffffff, 1 },
            { "callback set", 0xa3, Bytes(40, 1), 0, 0 },
            { "short callback set", 0xa3, Bytes(39, 1), 0, 1 },
            { "server name with a line feed", 0x58, Bytes(lf.begin(), lf.end() + 1), 0, 2 },
            { "server name not ended in the data", 0x58, Bytes{ 'a', 'b' }, 0, 2 },
            { "server that is not there", 0x58, Bytes{ 'n', 'o', 'n', 'e', 0 }, 0, 1 },
        };
        for (const Case &c : cases) {
            const Answer a = engine.Sync(c.id, c.data, c.param1);
            ASSERT_TRUE(a.ok) << c.name;
            EXPECT_EQ(c.result, a.result) << c.name;
        }
        // Of the two callback sets only the one with 40 bytes got through; the one with 39 was
        // refused before the switch's callback was set.
        EXPECT_EQ(1u, TheFakes().swhvCallbacks.load());
        // Requests that need data are answered 1 without it.
        for (u16 id : { 0x02, 0xa3, 0x58 }) {
            EXPECT_TRUE(mctest::AnsweredOne(engine.Sync(id, {}))) << id;
        }
        char version[16];
        // The version has 12 characters and needs 13 bytes with its terminator, so 8 is too small
        // and 16 is enough.
        EXPECT_EQ(1u, VideoServer::NuviVideoGetVersion(version, 8));
        EXPECT_EQ(0u, VideoServer::NuviVideoGetVersion(version, sizeof(version)));
        EXPECT_STREQ("2.1.2.6.SP00", version);
        EXPECT_EQ(1u, VideoServer::NuviVideoGetVersion(nullptr, 16));
        // A null pointer and a carriage return give the same 2, so a caller can't tell them apart
        // by the result.
        EXPECT_EQ(2u, VideoCheckCharPtr(nullptr));
        EXPECT_EQ(2u, VideoCheckCharPtr("a\rb"));
        EXPECT_EQ(0u, VideoCheckCharPtr("plain"));
        engine.Stop();
    });
}

TEST(McLifecycleTest, ExitEndsTheEngineTasksAndLeavesTheMessageSystem)
{
    ExpectChildPasses([] {
        Engine engine;
        // Named once it runs: only then does its absence mean it ended.
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return nuvi::testing::ThreadNamed("VCTL_TASK") != -1; }));
        // Exit is sent without waiting for an answer. The 0 only says that the message was sent;
        // the wait below shows that the task ended.
        ASSERT_EQ(0u, engine.Async(0x01));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return nuvi::testing::ThreadNamed("VCTL_TASK") == -1; }));
        // VCTL is gone, the rest of the message system is not.
        const Answer a = engine.Sync(0x02, { 1 }, 0, 0, 0, 1000);
        EXPECT_FALSE(a.ok);
        // This message goes straight to the client's task and does not pass through VCTL. Its
        // arrival shows that sending and delivery both still work after Exit.
        TagMsgBlock block{};
        std::strcpy(block.recvProcName, JVQV_PROC_NAME);
        std::strcpy(block.recvTaskName, "VAPI");
        block.msgId = 0x77;
        EXPECT_EQ(0u, OsMsgAsynSend(&block));
        EXPECT_TRUE(engine.client->WaitCount(0x77, 1));
        engine.Stop();
    });
}

}  // namespace
