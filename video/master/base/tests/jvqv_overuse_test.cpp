// The overuse detector on a clock of the test's own, and its filter.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "jvqv_overuse.h"

namespace {

struct Request {
    unsigned int encNo;
    unsigned int request;
};

// A started detector whose check thread has been stopped, so that the test
// runs every check itself; the frames come at 25 fps.
class Detector {
public:
    explicit Detector(unsigned int fps = 25) : det(3)
    {
        det.StartCheckForOveruse();
        det.StopCheckForOveruse();
        det.SetClock([this] { return now.load(); });
        det.SetCallback([this](unsigned int enc, unsigned int req) {
            got.push_back({ enc, req });
            det.OnTargetFramerateUpdated(req == OveruseDetector::kAdaptDown ? 10 : 30);  // no deadlock
        });
        det.OnTargetFramerateUpdated(fps);
        for (int i = 0; i < 3; i++) {
            det.CheckForOveruse();  // the first three checks only count
        }
    }
    // n frames 40 ms apart, each taking encodeMs.
    void Frames(int n, unsigned long encodeMs)
    {
        for (int i = 0; i < n; i++) {
            t += 40;
            det.FrameCaptured(t);
            det.FrameSent(t + encodeMs);
        }
    }
    OveruseDetector det;
    std::atomic<unsigned long> now{ 100000 };
    unsigned long t = 1000;
    std::vector<Request> got;
};

TEST(VCMExpFilterTest, SmoothsAndCaps)
{
    VCMExpFilter f(0.5f);
    EXPECT_EQ(-1.0f, f.Value());
    EXPECT_FLOAT_EQ(10.0f, f.Apply(1.0f, 10.0f));
    EXPECT_FLOAT_EQ(15.0f, f.Apply(1.0f, 20.0f));
    EXPECT_FLOAT_EQ(0.25f * 15.0f + 0.75f * 30.0f, f.Apply(2.0f, 30.0f));
    f.SetDrapMaxRatio(12.0f);
    EXPECT_FLOAT_EQ(12.0f, f.Apply(1.0f, 40.0f));
    f.Reset(0.9f);
    EXPECT_FLOAT_EQ(12.0f, f.Apply(1.0f, 50.0f));  // samples forgotten, the maximum kept
    f.SetDrapMaxRatio(-1.0f);
    EXPECT_FLOAT_EQ(0.9f * 12.0f + 0.1f * 50.0f, f.Apply(1.0f, 50.0f));
}

TEST(OveruseDetectorTest, TargetFrameRatesAreClamped)
{
    struct Case {
        unsigned int fps, stored, dropThr;
        float maxDiff;
    };
    for (const Case &c : { Case{ 60, 30, 15, 45.0f }, Case{ 5, 7, 3, 192.857f }, Case{ 15, 15, 7, 90.0f },
                           Case{ 25, 25, 12, 54.0f } }) {
        OveruseDetector det(1);
        det.StartCheckForOveruse();
        det.OnTargetFramerateUpdated(c.fps);
        EXPECT_EQ(c.stored, det.TargetFramerate()) << c.fps;
        EXPECT_EQ(c.dropThr, det.DropThreshold()) << c.fps;
        EXPECT_NEAR(c.maxDiff, det.MaxSampleDiffMs(), 0.01) << c.fps;
        det.OnTargetFramerateUpdated(0);  // ignored
        EXPECT_EQ(c.stored, det.TargetFramerate());
    }
}

TEST(OveruseDetectorTest, UsageIsTheMidpointBefore120Frames)
{
    Detector d;
    d.Frames(119, 38);
    EXPECT_EQ(64u, d.det.Usage());
    for (int i = 0; i < 12; i++) {
        d.det.CheckForOveruse();
    }
    EXPECT_TRUE(d.got.empty());
    d.Frames(1, 38);
    EXPECT_GE(d.det.Usage(), 85u);
    // A completion time not after the capture changes nothing.
    d.det.FrameCaptured(d.t + 40);
    const unsigned int usage = d.det.Usage();
    d.det.FrameSent(d.t + 40);
    EXPECT_EQ(usage, d.det.Usage());
}

TEST(OveruseDetectorTest, TenHighChecksAdaptDownOnce)
{
    Detector d;
    d.Frames(200, 38);  // 95 % of each 40 ms interval
    for (int i = 0; i < 9; i++) {
        d.det.CheckForOveruse();
    }
    EXPECT_TRUE(d.got.empty());
    d.det.CheckForOveruse();
    ASSERT_EQ(1u, d.got.size());
    EXPECT_EQ(3u, d.got[0].encNo);
    EXPECT_EQ(OveruseDetector::kAdaptDown, d.got[0].request);
    EXPECT_EQ(10u, d.det.TargetFramerate());  // the callback's own change went through
    for (int i = 0; i < 9; i++) {
        d.det.CheckForOveruse();
    }
    EXPECT_EQ(1u, d.got.size());
}

TEST(OveruseDetectorTest, DroppedFramesAboveTheThresholdAreAnOveruse)
{
    Detector d(30);
    d.Frames(150, 2);  // low usage
    for (int i = 0; i < 16; i++) {
        d.det.AddFrameDropNum();
    }
    d.det.CheckForOveruse();
    ASSERT_EQ(1u, d.got.size());
    EXPECT_EQ(OveruseDetector::kAdaptDown, d.got[0].request);
}

TEST(OveruseDetectorTest, UnderuseAdaptsUpThenWaits)
{
    Detector d;
    d.Frames(200, 1);  // 2.5 %
    for (int i = 0; i < 14; i++) {
        d.det.CheckForOveruse();
    }
    EXPECT_TRUE(d.got.empty());
    d.det.CheckForOveruse();
    ASSERT_EQ(1u, d.got.size());
    EXPECT_EQ(OveruseDetector::kAdaptUp, d.got[0].request);
    // No second upward adaptation within 10 s.
    d.now += 9999;
    for (int i = 0; i < 20; i++) {
        d.det.CheckForOveruse();
    }
    EXPECT_EQ(1u, d.got.size());
    d.now += 2;
    for (int i = 0; i < 15; i++) {
        d.det.CheckForOveruse();
    }
    EXPECT_EQ(2u, d.got.size());
}

TEST(OveruseDetectorTest, WithoutACallbackItKeepsRunning)
{
    OveruseDetector det(9);
    EXPECT_TRUE(det.NeedSetCallBack());
    det.StartCheckForOveruse();
    det.StartCheckForOveruse();  // already started: the first thread stays
    det.SetClock([] { return 5000ul; });
    det.OnTargetFramerateUpdated(25);
    unsigned long t = 1000;
    for (int i = 0; i < 200; i++) {
        t += 40;
        det.FrameCaptured(t);
        det.FrameSent(t + 39);
    }
    for (int i = 0; i < 20; i++) {
        det.CheckForOveruse();
    }
    det.SetCallback([](unsigned int, unsigned int) {});
    EXPECT_FALSE(det.NeedSetCallBack());
}

}  // namespace
