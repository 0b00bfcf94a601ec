// Camera tracking through VCTL: cut-out and PTZF sets, the tracking
// execution with its checks, and the cut-out read-back.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::Engine;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

// The length is 4 bytes of count, 15 entries of 52 bytes and a 4-byte tail that starts with the
// tracking flag: 4 + 780 + 4 = 788.
constexpr u32 kCutoutLen = 788;
constexpr u32 kPtzfLen = 328;

void Put(Bytes &b, size_t at, u32 v)
{
    // memcpy lets the offset be unaligned. There is no bounds check, so the caller keeps at + 4
    // within the buffer.
    std::memcpy(b.data() + at, &v, sizeof(v));
}

// A cut-out request: n entries with roi {x, y, w, h} and face {x, y, w, h}.
Bytes Cutout(u32 n, u8 tracking, const u32 roi[4], const u32 face[4] = nullptr)
{
    Bytes b(kCutoutLen, 0);
    Put(b, 0, n);
    // The count goes into the head as given, but at most 15 entries are written. That lets a test
    // claim 16 entries without running past the buffer.
    for (u32 i = 0; i < n && i < 15; i++) {
        // Entry 1 starts at 4 + 52 = 56; its roi takes bytes 56..71 and its face bytes 88..103.
        const size_t e = 4 + i * 52;
        for (u32 k = 0; k < 4; k++) {
            Put(b, e + 4 * k, roi[k]);
            Put(b, e + 32 + 4 * k, face != nullptr ? face[k] : 0);
        }
    }
    b[4 + 15 * 52] = tracking;
    return b;
}

Bytes Ptzf(i32 pan)
{
    Bytes b(kPtzfLen, 0);
    Put(b, 0, static_cast<u32>(pan));
    Put(b, 16, 2);  // speed
    return b;
}

// Reads the count word of the last cut-out the fake control recorded, or 0 if there is none. The
// record survives later executions, so a test calls ForgetSent before checking that nothing new
// was sent.
u32 PendingSent()
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    if (TheFakes().lastCutout.empty()) {
        return 0;
    }
    u32 n = 0;
    std::memcpy(&n, TheFakes().lastCutout.data(), sizeof(n));
    return n;
}

void ForgetSent()
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().lastCutout.clear();
}

struct Cameras {
    Engine engine;
    Cameras()
    {
        EXPECT_EQ(0u, engine.Init().result);
        // Opening is faked by setting the state directly. Ports 36..40 thus get past the open
        // check, while port 41 answers 7 until a test opens it.
        for (u32 port = 36; port <= 40; port++) {
            g_inEngineManager[port].openState = 1;
        }
    }
    u16 Set(u16 id, const Bytes &data, u16 port) { return engine.Sync(id, data, 0, 0, port).result; }
    u16 Execute(u16 port = 36) { return engine.Sync(0x43, {}, 0, 0, port).result; }
};

const u32 kRoi[4] = { 100, 100, 800, 600 };

TEST(McCameraTrackingTest, CutoutSetChecksPortLengthAndCount)
{
    ExpectChildPasses([] {
        Cameras c;
        EXPECT_EQ(0u, c.Set(0x3f, Cutout(1, 0, kRoi), 38));
        // Port 39 is open, so the refusal comes from the camera range and not from the open state.
        EXPECT_EQ(3u, c.Set(0x3f, Cutout(1, 0, kRoi), 39));  // EPTZ cameras are 36..38
        EXPECT_EQ(3u, c.Set(0x3f, Cutout(1, 0, kRoi), 92));
        EXPECT_EQ(7u, c.Set(0x3f, Cutout(1, 0, kRoi), 41));  // not open
        EXPECT_EQ(2u, c.Set(0x3f, Bytes(kCutoutLen - 1, 0), 36));
        EXPECT_EQ(1u, c.Set(0x3f, Cutout(16, 1, kRoi), 36));
        EXPECT_EQ(1u, c.Set(0x3f, Cutout(0, 1, kRoi), 36));
        EXPECT_EQ(0u, c.Set(0x40, Ptzf(5), 40));
        // Port 41 has to be opened first, otherwise the answer would be 7 and the PTZF range check
        // would not be reached.
        g_inEngineManager[41].openState = 1;
        EXPECT_EQ(3u, c.Set(0x40, Ptzf(5), 41));  // PTZF cameras are 36..40
        EXPECT_EQ(2u, c.Set(0x40, Bytes(kPtzfLen + 1, 0), 36));
        EXPECT_TRUE(mctest::AnsweredOne(c.engine.Sync(0x3f, {}, 0, 0, 36)));  // no data
        c.engine.Stop();
    });
}

TEST(McCameraTrackingTest, TrackingExecutionMovesTheCamerasAndHandsOnTheCutout)
{
    ExpectChildPasses([] {
        Cameras c;
        // Nothing queued: nothing is asked.
        EXPECT_EQ(0u, c.Execute());
        EXPECT_EQ(0u, TheFakes().ptzfMoves.load());
        EXPECT_EQ(0u, PendingSent());

        // Two tracking sets of ten: fifteen pending; the PTZF entry moves camera 0 and sends its focus.
        ASSERT_EQ(0u, c.Set(0x3f, Cutout(10, 1, kRoi), 36));
        // The second set brings the total to 20 entries, but the queue stops at 15. The surplus is
        // dropped and the set still answers 0.
        ASSERT_EQ(0u, c.Set(0x3f, Cutout(10, 1, kRoi), 37));
        ASSERT_EQ(0u, c.Set(0x40, Ptzf(7), 36));
        EXPECT_EQ(0u, c.Execute());
        EXPECT_EQ(1u, TheFakes().ptzfMoves.load());
        EXPECT_EQ(1u, TheFakes().focusSends.load());
        EXPECT_EQ(15u, PendingSent());
        ForgetSent();
        EXPECT_EQ(0u, c.Execute());  // consumed
        EXPECT_EQ(0u, PendingSent());

        // A refused move discards everything that waited.
        ASSERT_EQ(0u, c.Set(0x3f, Cutout(2, 1, kRoi), 36));
        ASSERT_EQ(0u, c.Set(0x40, Ptzf(7), 36));
        ASSERT_EQ(0u, c.Set(0x40, Ptzf(8), 37));
        TheFakes().ptzfResult = 1;
        EXPECT_EQ(1u, c.Execute());
        TheFakes().ptzfResult = 0;
        // The count is taken after the refused execution, so an equal count after the next one
        // shows that the waiting moves were dropped and not retried.
        const u32 moves = TheFakes().ptzfMoves.load();
        EXPECT_EQ(0u, c.Execute());
        EXPECT_EQ(moves, TheFakes().ptzfMoves.load());
        // ForgetSent ran before the refused move, so 0 here also shows that the two waiting
        // cut-outs were not sent.
        EXPECT_EQ(0u, PendingSent());

        // The input/output control refusing the cut-out answers 1.
        ASSERT_EQ(0u, c.Set(0x3f, Cutout(1, 1, kRoi), 36));
        TheFakes().cutoutResult = 1;
        EXPECT_EQ(1u, c.Execute());
        TheFakes().cutoutResult = 0;
        EXPECT_EQ(3u, c.Execute(41));
        c.engine.Stop();
    });
}

TEST(McCameraTrackingTest, PendingRectanglesAreCheckedWithoutWrapping)
{
    ExpectChildPasses([] {
        Cameras c;
        const u32 faceIn[4] = { 100, 100, 800, 600 };
        const u32 faceOut[4] = { 100, 100, 801, 600 };  // one pixel past the roi's right edge
        // In 32 bits 0xFFFFFF00 + 0x200 wraps to 0x100, which would look like a right edge of 256
        // inside the picture. The check must not add the two words in 32 bits.
        const u32 wrapRoi[4] = { 0xFFFFFF00u, 0, 0x200, 100 };
        const u32 edgeRoi[4] = { 3040, 1560, 800, 600 };  // reaches 3840 x 2160 exactly
        const u32 wideRoi[4] = { 3041, 0, 800, 600 };
        const struct {
            const char *name;
            const u32 *roi;
            const u32 *face;
            u16 result;
        } cases[] = {
            { "face inside", kRoi, faceIn, 0 },
            { "face one pixel out", kRoi, faceOut, 2 },
            { "x wraps past zero", wrapRoi, nullptr, 2 },
            { "at the picture's corner", edgeRoi, nullptr, 0 },
            { "past the picture", wideRoi, nullptr, 2 },
        };
        for (const auto &k : cases) {
            ForgetSent();
            // The set answers 0 even for a bad rectangle, because rectangles are checked only at
            // the execution. A face left at zero passes although it lies outside the roi, as the
            // corner case shows.
            ASSERT_EQ(0u, c.Set(0x3f, Cutout(1, 1, k.roi, k.face), 36)) << k.name;
            EXPECT_EQ(k.result, c.Execute()) << k.name;
            EXPECT_EQ(k.result == 0 ? 1u : 0u, PendingSent()) << k.name;
            EXPECT_EQ(0u, c.Execute()) << k.name << ": the pending entries are gone";
        }
        c.engine.Stop();
    });
}

TEST(McCameraTrackingTest, CutoutReadBackNeedsTheEptzCamera)
{
    ExpectChildPasses([] {
        Cameras c;
        // The staged terminal has no EPTZ inner camera: 0 and the record zero.
        Answer a = c.engine.Sync(0x41, {}, 0, 0, 36);
        EXPECT_EQ(0u, a.result);
        ASSERT_EQ(size_t{ kCutoutLen }, a.data.size());
        EXPECT_EQ(Bytes(kCutoutLen, 0), a.data);
        // The refusal still carries a full-length record, so the data length says nothing about
        // success; the result has to be read.
        a = c.engine.Sync(0x41, {}, 0, 0, 92);
        EXPECT_EQ(3u, a.result);
        EXPECT_EQ(size_t{ kCutoutLen }, a.data.size());
        EXPECT_EQ(7u, c.engine.Sync(0x41, {}, 0, 0, 12).result);
        c.engine.Stop();
    });
}

}  // namespace
