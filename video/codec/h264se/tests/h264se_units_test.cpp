// The encoder plug-in's parts on their own: the rate drop and the frame-rate
// recorder, the message looper, the external bit-rate control and the page
// change detection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "ext_rc_page_detection.h"
#include "external_rc.h"
#include "frame_rate_recorder.h"
#include "h264_sw_encoder.h"
#include "handler.h"
#include "nuvi_testing.h"

namespace {

// Drives small stateful objects by hand and checks what comes back after a known series of calls.
// The recorder tests replace the clock with a local variable, so their rates do not depend on the
// machine's speed, while two of the looper tests use real threads and real time. The bit-rate
// control is run as a loop: ask for a result, then report the size of the picture made with it
// before asking again. The page detection remembers earlier pictures, so the number and order of
// calls decide its answers.
TEST(RateDrop, KeepsTheTargetOfEveryMeasuredRate)
{
    struct Case {
        u32 measured, target;
        std::vector<u32> dropped; /* of input counters 1..12 */
    };
    // At or below the target nothing is dropped, and a measured rate of 0, which the recorder
    // gives before it has a span, falls there too. Above it the dropped share is (measured -
    // target) / measured: 40 against 30 loses a quarter, 3 of the 12 counters.
    const Case cases[] = {
        { 60, 30, { 1, 3, 5, 7, 9, 11 } },
        { 30, 30, {} },
        { 20, 30, {} },
        { 0, 30, {} },
        { 40, 30, { 3, 7, 11 } },
    };
    for (const Case &c : cases) {
        std::vector<u32> dropped;
        for (u32 n = 1; n <= 12; n++) {
            if (H264SwIsRateDrop(n, c.measured, c.target)) {
                dropped.push_back(n);
            }
        }
        EXPECT_EQ(dropped, c.dropped) << c.measured << " against " << c.target;
    }
}

// A steady input whose stamps come a few milliseconds late, as on a busy
// machine: the measured rate stays the input's, so the rate drop keeps the
// target's share of the pictures, no more.
TEST(RateDrop, KeepsTheTargetOfASteadyInputWhoseStampsJitter)
{
    struct Case {
        u64 intervalNs;
        u32 target;
        u32 kept; /* of the 400 pictures after the window filled */
    };
    const Case cases[] = {
        { 50000000, 10, 200 }, /* 20 a second asked for 10 */
        { 50000000, 5, 100 },  /* asked for 5 */
        { 33333333, 20, 267 }, /* 30 a second asked for 20 */
    };
    for (const Case &c : cases) {
        FrameRateRecorder recorder("FrameRateRecorder", 200, 100);
        u64 now = 0;
        recorder.SetClock([&now] { return now; });
        u32 kept = 0;
        for (u32 n = 1; n <= 600; n++) {
            // 7919 leaves 19 when divided by 20, so the lateness falls 19, 18, ... 0 ms and then
            // jumps back to 19. At 50 ms a picture the gaps are therefore 49 ms with a 69 ms one
            // after every twentieth stamp, and the stamps never run backwards.
            const u64 lateNs = (n * 7919u % 20u) * 1000000ull; /* 0 to 19 ms */
            now = n * c.intervalNs + lateNs;
            recorder.Record();
            // The first 200 pictures fill the recorder's window and are left out. Of the 400 that
            // follow, 20 of every 30 stay in the last case, 266.7 in all, hence the tolerance of
            // one picture.
            if (n > 200 && !H264SwIsRateDrop(n, recorder.GetRate(), c.target)) {
                kept++;
            }
        }
        EXPECT_NEAR(kept, c.kept, 1) << c.intervalNs << " ns apart, asked for " << c.target;
    }
}

TEST(FrameRateRecorder, MeasuresTheKeptStamps)
{
    FrameRateRecorder recorder("FrameRateRecorder", 200, 100);
    u64 now = 0;
    recorder.SetClock([&now] { return now; });
    EXPECT_EQ(recorder.GetRate(), 0u);
    recorder.Record();
    EXPECT_EQ(recorder.GetRate(), 0u) << "one stamp";
    recorder.Record();
    EXPECT_EQ(recorder.GetRate(), 0u) << "zero span";
    for (u32 i = 0; i < 300; i++) {
        now += 16666667; /* 60 images a second */
        recorder.Record();
    }
    // 302 stamps were recorded and the newest 200 count, so the two taken at time 0 no longer
    // weigh on the rate.
    EXPECT_EQ(recorder.GetRate(), 60u) << "200 stamps over 3316 ms";
    recorder.SetPaused(true);
    now += 1000000000;
    // A stamp offered while paused must leave the window alone. Had it counted, the window would
    // hold 198 short gaps and one of 1000 ms, 199 intervals over 4300 ms, and read 46.
    recorder.Record();
    EXPECT_EQ(recorder.GetRate(), 60u);
}

// The rate counts the intervals between the stamps, to the nearest whole
// rate: a channel's first pictures, handed in under its frame rate, do not
// read as faster than it, and a full window read a little late keeps its rate.
TEST(FrameRateRecorder, CountsTheIntervalsBetweenTheStamps)
{
    struct Case {
        u32 stamps;
        u64 intervalNs;
        u32 rate;
    };
    // The late full windows pin the rounding: 199 intervals over 6634 ms make 29.997 a second,
    // which cutting off the fraction would turn into 29.
    const Case cases[] = {
        { 2, 20000000, 50 },   /* one 20 ms interval */
        { 3, 18000000, 56 },   /* two of 18 ms: 55.6 */
        { 5, 17000000, 59 },   /* four of 17 ms: 58.8 */
        { 2, 10000000, 100 },  /* one of 10 ms */
        { 200, 33333333, 30 }, /* a full window at 30 a second */
        { 200, 33338000, 30 }, /* the same, its newest stamp 1 ms late */
        { 200, 50010000, 20 }, /* 20 a second, its newest stamp 2 ms late */
        { 2, 500000, 0 },      /* within one millisecond */
    };
    for (const Case &c : cases) {
        FrameRateRecorder recorder("FrameRateRecorder", 200, 100);
        u64 now = 0;
        recorder.SetClock([&now] { return now; });
        for (u32 i = 0; i < c.stamps; i++) {
            recorder.Record();
            // The clock also moves after the last stamp, so the rate is read one interval late.
            // Two stamps 20 ms apart must still give 50, not the 25 that a span up to the time of
            // reading would give.
            now += c.intervalNs;
        }
        EXPECT_EQ(recorder.GetRate(), c.rate) << c.stamps << " stamps " << c.intervalNs << " ns apart";
    }
}

TEST(Handler, RefusesNegativeDelaysAndEmptyTasks)
{
    Handler looper("test_looper");
    EXPECT_EQ(looper.PostAtTime([] {}, -1), 0);
    // An empty std::function throws when called, so it has to be refused here, on the caller's
    // side, and not when it falls due on the looper.
    EXPECT_EQ(looper.PostAtTime(std::function<void()>(), 0), 0);
    EXPECT_EQ(looper.Post([] {}), 1);
}

TEST(Handler, RunsByDueTime)
{
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> done{ 0 };
    Handler looper("test_looper");
    // Taken before either post, so the time measured up to the late task includes its whole delay.
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point late;
    // The task due later is posted first; were tasks run in posting order, the vector would read
    // 100, 0.
    looper.PostAtTime(
        [&] {
            std::lock_guard<std::mutex> g(lock);
            order.push_back(100);
            late = std::chrono::steady_clock::now();
            // Counted last, after the vector and the time are written, so a count of 2 means that
            // both tasks have left their results.
            done++;
        },
        100);
    looper.PostAtTime(
        [&] {
            std::lock_guard<std::mutex> g(lock);
            order.push_back(0);
            done++;
        },
        0);
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return done.load() == 2; }));
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(order, (std::vector<int>{ 0, 100 }));
    EXPECT_GE(late - start, std::chrono::milliseconds(100)) << "not before its due time";
}

TEST(Handler, DestructionWaitsForTheRunningTask)
{
    // Declared outside the block because the task writes to them by reference and they are read
    // after the looper is gone.
    std::atomic<bool> started{ false }, finished{ false };
    {
        Handler looper("test_looper");
        looper.Post([&] {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
        // The task must already be running when the stop comes; otherwise this would test what
        // happens to a task still in the queue. The 50 ms sleep leaves time for the stop to arrive
        // in the middle of it.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return started.load(); }));
        looper.StopSafty(true);
    }
    EXPECT_TRUE(finished.load());
}

// Counts the messages that reach HandleMessage. A plain int is enough because the test calls
// DispatchMessage directly, on its own thread.
class CountingHandler : public Handler {
public:
    CountingHandler() : Handler("counting") {}
    void HandleMessage(Message &) override { handled++; }
    int handled = 0;
};

TEST(Handler, MessagesWithoutTaskGoToHandleMessageUnlessNegative)
{
    CountingHandler looper;
    Message dropped(-1);
    Message handled(0);
    looper.DispatchMessage(dropped);
    EXPECT_EQ(looper.handled, 0);
    looper.DispatchMessage(handled);
    EXPECT_EQ(looper.handled, 1);
    // The two messages differ in the last argument alone, 0 against 100, so the comparison rests
    // on it.
    Message earlier(0, 0, 0, 0), later(0, 0, 0, 100);
    EXPECT_TRUE(later > earlier);
}

tagRcInitParam RcInit(u32 w, u32 h, u32 fps, u32 bitRate, u32 profile)
{
    tagRcInitParam p;
    // Fields not set below stay 0, among them superFrameBytes, which the super frame test sets for
    // itself.
    std::memset(&p, 0, sizeof(p));
    p.codecType = 2;
    p.profile = profile;
    p.imgWidth = w;
    p.imgHeight = h;
    // With 13 to 50 left in place the control uses its own ranges, such as 42 to 44 for the first
    // picture of the table test. Tests that need a range of their own, such as 20 to 40, overwrite
    // these fields.
    p.minIqp = p.minPqp = 13;
    p.maxIqp = p.maxPqp = 50;
    p.bitRate = bitRate;
    p.frameRate = fps;
    return p;
}

// A zeroed record without planes is enough for the bit-rate control tests; the page detection
// tests add size, stride and a luma plane.
RcFrameInfo NoPicture()
{
    RcFrameInfo f;
    std::memset(&f, 0, sizeof(f));
    f.dynamicRange = 1;
    return f;
}

TEST(ExternalRc, HandlesRunOutAfterThirty)
{
    std::vector<void *> handles;
    for (u32 i = 0; i < EXT_RC_HANDLE_NUM; i++) {
        handles.push_back(ExternalRcGetHandle());
        ASSERT_NE(handles.back(), nullptr) << i;
    }
    // The slots are shared by the whole process, so this holds only if the tests run earlier gave
    // theirs back, and this one returns all of its own below.
    EXPECT_EQ(ExternalRcGetHandle(), nullptr);
    EXPECT_EQ(ExternalRcFreeHandle(handles[4]), 0u);
    handles[4] = ExternalRcGetHandle();
    EXPECT_NE(handles[4], nullptr) << "a freed slot is taken again";
    for (void *h : handles) {
        EXPECT_EQ(ExternalRcFreeHandle(h), 0u);
    }
    EXPECT_EQ(ExternalRcFreeHandle(nullptr), 1u);
    EXPECT_EQ(ExternalRcInit(nullptr, nullptr), 1u);
}

TEST(ExternalRc, DefaultRangesComeFromTheTable)
{
    void *h = ExternalRcGetHandle();
    tagRcInitParam init = RcInit(1920, 1080, 30, 2000000, 66);
    ASSERT_EQ(ExternalRcInit(h, &init), 0u);
    RcFrameInfo frame = NoPicture();
    tagRcOutParam out;
    ASSERT_EQ(ExternalRcGetResult(h, &frame, &out), 0u);
    EXPECT_EQ(out.frameType, RC_FRAME_I);
    // The start lies three quarters of the way up the range, in whole numbers: (42 + 132) / 4 =
    // 174 / 4 = 43.
    EXPECT_EQ(out.startQP, (42u + 3u * 44u) / 4u);
    EXPECT_EQ(out.minQP, 42u);
    EXPECT_EQ(out.maxQP, 44u);
    tagBrekInParam fb = { out.startQP, 60000, 0, 0, 0 };
    ASSERT_EQ(ExternalRcUpdateParam(h, &fb), 0u);
    ASSERT_EQ(ExternalRcGetResult(h, &frame, &out), 0u);
    EXPECT_EQ(out.frameType, RC_FRAME_P);
    EXPECT_GE(out.minQP, 16u);
    EXPECT_LE(out.maxQP, 39u);
    EXPECT_EQ(ExternalRcSetIQPMin(h, 42), 0u) << "already set: no change";
    EXPECT_EQ(ExternalRcSetIQPMin(h, 45), 1u) << "above the maximum";
    EXPECT_EQ(ExternalRcFreeHandle(h), 0u);
}

TEST(ExternalRc, InvalidConfigurationsAreRefused)
{
    struct Case {
        const char *name;
        u32 w, h, fps, minI, maxI;
    };
    // Each row spoils one setting and keeps the rest acceptable, so a refusal points to the named
    // one. 52 is one above 51, the highest quantiser of 8-bit H.264.
    const Case cases[] = { { "width", 3842, 1080, 30, 13, 50 },
                           { "height", 1920, 2162, 30, 13, 50 },
                           { "frame rate 0", 1920, 1080, 0, 13, 50 },
                           { "I range", 1920, 1080, 30, 40, 30 },
                           { "max I QP", 1920, 1080, 30, 13, 52 } };
    for (const Case &c : cases) {
        void *h = ExternalRcGetHandle();
        tagRcInitParam init = RcInit(c.w, c.h, c.fps, 2000000, 66);
        init.minIqp = c.minI;
        init.maxIqp = c.maxI;
        EXPECT_EQ(ExternalRcInit(h, &init), 1u) << c.name;
        ExternalRcFreeHandle(h);
    }
}

TEST(ExternalRc, ASuperFrameRaisesTheNextStartQp)
{
    void *h = ExternalRcGetHandle();
    tagRcInitParam init = RcInit(1280, 720, 30, 2000000, 100);
    init.minIqp = init.minPqp = 20;
    init.maxIqp = init.maxPqp = 40;
    init.superFrameBytes = 10000;
    ASSERT_EQ(ExternalRcInit(h, &init), 0u);
    RcFrameInfo frame = NoPicture();
    tagRcOutParam out;
    // 66666 bits a picture, below the super frame limit of 10000 bytes or 80000 bits, so the eight
    // rounds below are accepted as ordinary pictures.
    const u32 target = 2000000 / 30;
    for (int i = 0; i < 8; i++) {
        ASSERT_EQ(ExternalRcGetResult(h, &frame, &out), 0u);
        tagBrekInParam fb = { out.startQP, target, 0, 0, 1 };
        ASSERT_EQ(ExternalRcUpdateParam(h, &fb), 0u);
    }
    ASSERT_EQ(ExternalRcGetResult(h, &frame, &out), 0u);
    const u32 before = out.startQP;
    // Sizes are reported in bits while the limit is in bytes, hence the factor 8: 720000 bits is
    // nine times the limit, and the update answers 1 instead of 0.
    tagBrekInParam super = { out.startQP, 9 * 10000 * 8, 0, 0, 1 };
    EXPECT_EQ(ExternalRcUpdateParam(h, &super), 1u);
    ASSERT_EQ(ExternalRcGetResult(h, &frame, &out), 0u);
    // The start must rise by at least 3, or reach 51 when 4 more would pass it: from 30 it must be
    // 33 or more, from 48 it must be 51. The result may exceed the configured maximum of 40.
    EXPECT_GE(out.startQP, before + 4 > 51 ? 51 : std::min(before + 4, 51u) - 1);
    EXPECT_LE(out.maxQP, 51u);
    ExternalRcFreeHandle(h);
}

TEST(ExternalRc, ZeroBitRateDividesNothingByZero)
{
    ExternalBitRateControl rc(0);
    tagRcInitParam init = RcInit(640, 360, 30, 0, 66);
    init.minIqp = init.minPqp = 20;
    init.maxIqp = init.maxPqp = 40;
    ASSERT_EQ(rc.InitRcParam(init), 0u);
    RcFrameInfo frame = NoPicture();
    tagRcOutParam out;
    // Twenty rounds let the feedback build up, since a zero rate makes every picture larger than
    // its share; the start must still stay within 20 to 40.
    for (int i = 0; i < 20; i++) {
        ASSERT_EQ(rc.GetResult(frame, &out), 0u);
        tagBrekInParam fb = { out.startQP, 4000, 0, 0, 0 };
        rc.RcPrcStreamInfo(fb);
        EXPECT_GE(out.startQP, 20u);
        EXPECT_LE(out.startQP, 40u);
    }
}

/* A textured luma plane; seed picks the page. */
std::vector<u8> Page(u32 w, u32 h, u32 seed)
{
    std::vector<u8> y(static_cast<size_t>(w) * h);
    // The standard fixes the output of mt19937 for a given seed, so a seed yields the same page on
    // every platform. Raw output is masked because the library's distributions may differ.
    std::mt19937 rng(seed);
    for (u8 &v : y) {
        v = static_cast<u8>(rng() & 0xFFu);
    }
    return y;
}

TEST(PageDetection, APageTurnAfterAStillScreenDropsTheRateForOneSecond)
{
    const u32 w = 640, h = 360, fps = 30;
    ExtRcPageDetection pd(0, w, h);
    ASSERT_EQ(pd.InitPageDetection(fps, w * h / 256), 0u);
    const std::vector<u8> still = Page(w, h, 1), next = Page(w, h, 2);
    RcFrameInfo f = NoPicture();
    f.width = w;
    f.height = h;
    f.stride[0] = w;
    JvqvChangeDetectResult r;
    f.plane[0] = still.data();
    for (int i = 0; i < 40; i++) {
        ASSERT_EQ(pd.GetPageChangeResult(&f, &r), 0u);
        EXPECT_EQ(r.isPageChange, 0);
        // The first picture has no earlier one to be compared with, so its motion type is not
        // checked.
        if (i > 0) {
            EXPECT_EQ(r.motionType, MOTION_STATIC) << i;
        }
        EXPECT_EQ(r.modifyEncFr, fps);
    }
    f.plane[0] = next.data();
    ASSERT_EQ(pd.GetPageChangeResult(&f, &r), 0u);
    EXPECT_EQ(r.motionType, MOTION_PAGE);
    EXPECT_EQ(r.isPageChange, 1);
    EXPECT_EQ(r.PageChangePlus, 1);
    EXPECT_EQ(r.modifyEncFr, 2u);
    // Starts at 1 for the page turn itself, which already carries the reduced rate. Of the 40
    // pictures after it 30 stay at 2, making 31, and the last ten are back at 30.
    u32 low = 1;
    for (int i = 0; i < 40; i++) {
        ASSERT_EQ(pd.GetPageChangeResult(&f, &r), 0u);
        EXPECT_EQ(r.isPageChange, 0);
        if (r.modifyEncFr == 2u) {
            low++;
        }
    }
    EXPECT_EQ(low, fps + 1) << "2 fps for one second of pictures";
    EXPECT_EQ(r.modifyEncFr, fps);
}

TEST(PageDetection, MarksPicturesForDroppingAtTheReducedRate)
{
    const u32 w = 640, h = 360;
    ExtRcPageDetection pd(0, w, h);
    ASSERT_EQ(pd.InitPageDetection(30, w * h / 256), 0u);
    const std::vector<u8> still = Page(w, h, 1), next = Page(w, h, 2);
    RcFrameInfo f = NoPicture();
    f.width = w;
    f.height = h;
    f.stride[0] = w;
    f.plane[0] = still.data();
    JvqvChangeDetectResult r;
    for (int i = 0; i < 29; i++) {
        pd.GetPageChangeResult(&f, &r);
    }
    f.plane[0] = next.data();
    pd.GetPageChangeResult(&f, &r); /* picture 30: the page turn */
    ASSERT_EQ(r.modifyEncFr, 2u);
    std::vector<u32> kept;
    for (u32 n = 31; n <= 60; n++) {
        pd.GetPageChangeResult(&f, &r);
        if (r.isDiscardImg == 0) {
            kept.push_back(n);
        }
    }
    std::vector<u32> expected;
    for (u32 n = 31; n <= 60; n++) {
        // 28 of every 30 pictures must go to bring 30 down to 2. The remainder is below 2 just at
        // multiples of 15: 44 * 28 = 1232 leaves 2 and is dropped, 45 * 28 = 1260 leaves 0 and is
        // kept, so 45 and 60 are expected. The numbering continues from the first call, so the 29
        // still pictures matter.
        if ((n * 28) % 30 < 2) {
            expected.push_back(n);
        }
    }
    EXPECT_EQ(kept, expected);
}

TEST(PageDetection, AWrongSizedPictureIsNotMeasured)
{
    ExtRcPageDetection pd(0, 640, 360);
    pd.InitPageDetection(30, 900);
    std::vector<u8> small(320 * 180);
    RcFrameInfo f = NoPicture();
    f.width = 320;
    f.height = 180;
    f.stride[0] = 320;
    f.plane[0] = small.data();
    JvqvChangeDetectResult r;
    // A size other than the one given at construction is reported through the motion type while
    // the call itself succeeds; a null picture makes the call fail.
    ASSERT_EQ(pd.GetPageChangeResult(&f, &r), 0u);
    EXPECT_EQ(r.motionType, MOTION_ERROR);
    EXPECT_EQ(pd.GetPageChangeResult(nullptr, &r), 1u);
}

}  // namespace
