// Overlay channels through VCTL: ids of main control's own, the queue
// look-up, parameters, enable and destroy.
#include <gtest/gtest.h>

#include <cstring>

#include "jvqv_mc_test_support.h"
#include "vio_interface.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::Engine;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

u32 Word(const Answer &a)
{
    u32 v = 0xFFFFFFFFu;
    if (a.data.size() == sizeof(v)) {
        std::memcpy(&v, a.data.data(), sizeof(v));
    }
    return v;
}

TEST(McOverlayTest, ChannelsTakeIdsInTurnAndKeepTheirQueues)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        // Refused before an id is taken: type 5 and input 92.
        Answer a = engine.Sync(0x9b, {}, 3, 0, 5);
        EXPECT_EQ(2u, a.result);
        EXPECT_EQ(0u, Word(a));
        EXPECT_EQ(3u, engine.Sync(0x9b, {}, 92, 0, 0).result);
        a = engine.Sync(0x9b, {}, 3, 0, 1);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(1u, Word(a));  // the counter did not move
        // A failed create uses its id up.
        TheFakes().overlayResult = 1;
        EXPECT_EQ(1u, engine.Sync(0x9b, {}, 3, 0, 1).result);
        TheFakes().overlayResult = 0;
        a = engine.Sync(0x9b, {}, 3, 0, 4);
        EXPECT_EQ(3u, Word(a));

        a = engine.Sync(0x9c, {}, 3);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(1003u, Word(a));
        a = engine.Sync(0x9c, {}, 2);
        EXPECT_EQ(1u, a.result);
        EXPECT_EQ(0u, Word(a));

        EXPECT_EQ(0u, engine.Sync(0x9d, Bytes(1080, 0), 3).result);
        EXPECT_EQ(2u, engine.Sync(0x9d, Bytes(1079, 0), 3).result);  // short records never reach the reader
        EXPECT_EQ(1u, TheFakes().overlayParams.load());
        EXPECT_EQ(0u, engine.Sync(0x9f, {}, 3, 1).result);

        // A refused destroy keeps the channel; a done one forgets it.
        TheFakes().overlayResult = 1;
        EXPECT_EQ(1u, engine.Sync(0x9e, {}, 3).result);
        EXPECT_EQ(1u, engine.Sync(0x9f, {}, 3, 0).result);
        TheFakes().overlayResult = 0;
        EXPECT_EQ(0u, engine.Sync(0x9c, {}, 3).result);
        EXPECT_EQ(0u, engine.Sync(0x9e, {}, 3).result);
        a = engine.Sync(0x9c, {}, 3);
        EXPECT_EQ(1u, a.result);
        EXPECT_EQ(0u, Word(a));
        engine.Stop();
    });
}

TEST(McOverlayTest, AnnotationStatusGoesToItsPortAndAnnouncesTheCapture)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        // Ports 31..34 go to the input/output control and answer its result.
        TheFakes().overlayResult = 4;
        EXPECT_EQ(4u, engine.Sync(0x4b, {}, 0, 0, 32).result);
        EXPECT_EQ(32u, TheFakes().lastAnnotationPort.load());
        // Status 1 moves the port by 62: port 32 then belongs to the device manager.
        EXPECT_EQ(0u, engine.Sync(0x4b, {}, 1, 1, 32).result);
        TheFakes().overlayResult = 0;
        // Other ports go to the device manager (0 here); status 0 with enable announces the capture.
        EXPECT_EQ(0u, engine.Sync(0x4b, {}, 0, 1, 12).result);
        ASSERT_TRUE(engine.client->WaitCount(0x6d, 1));
        EXPECT_EQ(0u, engine.Sync(0x4b, {}, 0, 0, 12).result);
        engine.Drain();
        EXPECT_EQ(1u, engine.client->Count(0x6d));
        engine.Stop();
    });
}

TEST(McOverlayTest, SnapshotChecksItsRecord)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        auto snap = [](i32 captureType) {
            Bytes b(280, 0);
            std::memcpy(b.data() + 4, &captureType, sizeof(captureType));
            std::memset(b.data() + 8, 'a', 256);  // an application name that fills its field
            return b;
        };
        EXPECT_EQ(0u, engine.Sync(0x48, snap(2), 7, 3).result);
        EXPECT_EQ(1003007u, TheFakes().lastSnapshot.load());
        EXPECT_EQ(0u, engine.Sync(0x48, snap(0), 7, 3).result);
        EXPECT_EQ(3007u, TheFakes().lastSnapshot.load());
        EXPECT_EQ(2u, engine.Sync(0x48, snap(4), 7, 3).result);
        EXPECT_EQ(2u, engine.Sync(0x48, snap(-1), 7, 3).result);
        EXPECT_EQ(2u, engine.Sync(0x48, Bytes(279, 0), 7, 3).result);
        EXPECT_TRUE(mctest::AnsweredOne(engine.Sync(0x48, {}, 7, 3)));
        TheFakes().overlayResult = 9;
        EXPECT_EQ(1u, engine.Sync(0x48, snap(1), 7, 3).result);
        TheFakes().overlayResult = 0;
        engine.Stop();
    });
}

// With the seams on their defaults the requests run into the input/output
// control's own calls: the overlay channel reaches the OS overlay layer (a
// fake here, whose answer is kept); the labelled capture is the control's
// own too, and refuses a capture of an input or port not open here: 1.
TEST(McOverlayTest, CreateAndSnapshotRunThroughTheInputOutputControl)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        JvqvMcSetSeams(nullptr);
        JvqvMcSetVio(nullptr);
        ASSERT_EQ(0u, VIO_Init());
        VioSeams vio{};
        vio.os.overlayCreate = [](u32 node, u32, u32 *word, u32) -> u32 {
            *word = 40 + node;
            return 0;
        };
        VioSetSeams(&vio);
        Answer a = engine.Sync(0x9b, {}, 3, 0, 1);
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(1u, Word(a));
        EXPECT_EQ(0u, engine.Sync(0x9c, {}, 1).result);
        Bytes snap(280, 0);
        snap[4] = 2;  // an application window
        EXPECT_EQ(1u, engine.Sync(0x48, snap, 7, 3).result);
        // Back on the fakes: the next id follows the one used up.
        mctest::InstallFakes();
        a = engine.Sync(0x9b, {}, 3, 0, 1);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(2u, Word(a));
        engine.Stop();
    });
}

}  // namespace
