// North dispatch: which ids are served, answered at once or never, the
// sender checks, the north message ring and the timing statistics.
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::Engine;
using mctest::MakeDirect;
using nuvi::testing::ExpectChildPasses;

// A wait for an answer that must not come.
constexpr u32 kNoAnswerMs = 300;

TEST(McDispatchTest, UvcParameterRecordsOfTheWrongLengthAnswerOne)
{
    ExpectChildPasses([] {
        Engine engine;
        for (u16 id : { 0x33, 0x34 }) {
            const Answer a = engine.Sync(id, { 1, 2, 3, 4 });
            EXPECT_TRUE(a.ok) << id;
            EXPECT_EQ(1u, a.result) << id;
            EXPECT_TRUE(a.data.empty()) << id;
        }
        engine.Stop();
    });
}

TEST(McDispatchTest, SlotsWithoutHandlerAndUnservedIdsAreNeverAnswered)
{
    ExpectChildPasses([] {
        Engine engine;
        for (u16 id : { 0x49, 0x4a, 0x53, 0x03, 0x04, 0x21, 0x59, 0x66, 0xa4 }) {
            EXPECT_FALSE(engine.Sync(id, {}, 0, 0, 0, kNoAnswerMs).ok) << id;
        }
        // VCTL is still there.
        engine.Drain();
        engine.Stop();
    });
}

TEST(McDispatchTest, NorthMessagesShorterThanTheHeadAreDropped)
{
    ExpectChildPasses([] {
        mctest::InstallFakes();
        mctest::DirectMsg m = MakeDirect(OS_MSG_KIND_ASYN, 0x85, {}, JVQV_PROC_NAME, 0, 0, 77);
        m.block.dataLen = 23;
        EXPECT_EQ(1u, JVQV_MCHandler(&m.block));
        u32 count = 0;
        VideoGetCreatedQueues(&count, nullptr, nullptr);
        EXPECT_EQ(0u, count);
        EXPECT_EQ(1u, JVQV_MCHandler(nullptr));
    });
}

TEST(McDispatchTest, OnlyRootOrTheEnginesOwnUidReachesAHandler)
{
    ExpectChildPasses([] {
        mctest::InstallFakes();
        struct UidCase {
            u32 uid;
            u32 counted;
        };
        const u32 own = static_cast<u32>(getuid());
        const std::vector<UidCase> cases = { { own + 1, 0 }, { own, 1 }, { 0, 1 }, { 12345u + own, 0 } };
        u32 expected = 0;
        for (const UidCase &c : cases) {
            mctest::DirectMsg m = MakeDirect(OS_MSG_KIND_ASYN, 0x85, {}, "MediaCtlSrvPro", c.uid, 0, 9);
            (void)JVQV_MCHandler(&m.block);
            expected += c.counted;
            u32 count = 0;
            VideoGetCreatedQueues(&count, nullptr, nullptr);
            EXPECT_EQ(expected, count) << "uid " << c.uid;
        }
    });
}

TEST(McDispatchTest, StateChangingEngineMessagesOnlyFromVideoTasks)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        ASSERT_EQ(1u, VideoGetConfFlag());
        const u32 own = static_cast<u32>(getuid());
        // The media control's death reported by another process, or by a
        // stranger uid of this one, resets nothing.
        for (const auto &sender : { std::make_pair("MediaCtlSrvPro", own), std::make_pair(JVQV_PROC_NAME, own + 1) }) {
            mctest::DirectMsg m = MakeDirect(OS_MSG_KIND_ASYN, VIDEO_NOTIFY_MEDIA_CONTROL_DIED_EVENT, {},
                                             sender.first, sender.second);
            m.block.dataLen = 24;
            EXPECT_EQ(1u, JVQV_MCHandler(&m.block)) << sender.first;
        }
        EXPECT_EQ(0u, mctest::TheFakes().confEnds.load());
        EXPECT_EQ(1u, VideoGetConfFlag());
        // From an engine task it resets the engine and clears the flag.
        ASSERT_EQ(0u, engine.Post(VIDEO_NOTIFY_MEDIA_CONTROL_DIED_EVENT));
        engine.Drain();
        EXPECT_EQ(1u, mctest::TheFakes().confEnds.load());
        EXPECT_EQ(0u, VideoGetConfFlag());
        // A second report finds no conference.
        ASSERT_EQ(0u, engine.Post(VIDEO_NOTIFY_MEDIA_CONTROL_DIED_EVENT));
        engine.Drain();
        EXPECT_EQ(1u, mctest::TheFakes().confEnds.load());
        engine.Stop();
    });
}

TEST(McDispatchTest, NorthRingSkipsTheFilteredIds)
{
    ExpectChildPasses([] {
        Engine engine;
        auto next = [] {
            JVQV_S_NORTH_RECORD rec;
            u32 n = 0;
            u32 valid = 0;
            (void)JvqvGetNorthMsgRecord(0, &rec, &n, &valid);
            return n;
        };
        const u32 before = next();
        (void)engine.Sync(0x05);  // GET_VI_COUNT: filtered
        EXPECT_EQ(before, next());
        (void)engine.Sync(0x0d);  // GET_VI_PARAM: recorded
        EXPECT_EQ(before + 1, next());
        engine.Stop();
    });
}

TEST(McDispatchTest, TimingStatisticsOnlyWithForcedStreamTypeTwo)
{
    for (const char *type : { "2", "1" }) {
        ExpectChildPasses([type] {
            const std::string cap = std::string("<c><enc><force_strm_type>") + type + "</force_strm_type></enc></c>";
            Engine engine(cap.c_str());
            u32 before = 0;
            JvqvMcGetNorthStat(&before, nullptr);
            for (int i = 0; i < 3; i++) {
                engine.Drain();
            }
            // Each message is counted once its handler returned, after the answer.
            u32 count = 0;
            u32 buckets[7] = {};
            if (type[0] == '2') {
                EXPECT_TRUE(nuvi::testing::WaitFor([&] {
                    JvqvMcGetNorthStat(&count, buckets);
                    return count >= before + 3;
                }));
                EXPECT_LE(3u, buckets[0] + buckets[1]);
            } else {
                JvqvMcGetNorthStat(&count, buckets);
                EXPECT_EQ(0u, count);
            }
            engine.Stop();
        });
    }
}

}  // namespace
