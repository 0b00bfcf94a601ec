/*
 * Overuse detection for software encoders: how much of each frame interval
 * one encoder spends encoding, with requests to lower the load when it
 * cannot keep up and to raise it when there is room.
 */
#ifndef JVQV_OVERUSE_H
#define JVQV_OVERUSE_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "nuvi_base.h"

class NUVI_API VCMExpFilter {
public:
    VCMExpFilter(float alpha, float max = -1.0f);
    void Reset(float alpha);
    float Apply(float exponent, float sample);
    void UpdateBase(float alpha);
    void SetDrapMaxRatio(float max);
    float Value() const;

private:
    float alpha_;
    float filtered_;
    float max_;
};

class NUVI_API OveruseDetector {
public:
    // Adaptation requests to the owner.
    static constexpr unsigned int kAdaptDown = 1;
    static constexpr unsigned int kAdaptUp = 2;

    explicit OveruseDetector(unsigned int encNo);
    ~OveruseDetector();
    OveruseDetector(const OveruseDetector &) = delete;
    OveruseDetector &operator=(const OveruseDetector &) = delete;

    void StartCheckForOveruse();
    void StopCheckForOveruse();
    void SetCallback(std::function<void(unsigned int, unsigned int)> callback);
    bool NeedSetCallBack();
    void OnTargetFramerateUpdated(unsigned int fps);
    void FrameCaptured(unsigned long timeMs);
    void FrameSent(unsigned long timeMs);
    void AddFrameDropNum();
    // One periodic check; the check thread runs it every 5 s.
    void CheckForOveruse();
    // The time of the checks, in ms; OsGetSystemTime unless a test sets one.
    void SetClock(std::function<unsigned long()> clock);

    unsigned int TargetFramerate();
    unsigned int DropThreshold();
    float MaxSampleDiffMs();
    unsigned int Usage();

private:
    void CheckProcess();
    bool IsOverusing();
    bool IsUnderusing(unsigned long now);
    void UpdateRampUpDelayMs(unsigned long now);
    void UpdateLowEncodeUsageThresholdPercent();
    float GetFrameDiffTime();
    // Both called without the lock held.
    void AdaptUp(const std::function<void(unsigned int, unsigned int)> &callback);
    void AdaptDown(const std::function<void(unsigned int, unsigned int)> &callback);

    std::thread checkThread_;
    std::atomic<bool> checking_{ false };
    std::mutex lock_;  // guards everything below
    unsigned int checkCount_ = 0;
    unsigned int usage_ = 0;
    unsigned int lowThr_ = 0;
    unsigned int highThr_ = 0;
    const unsigned int highChecksNeeded_ = 10;
    const unsigned int lowChecksNeeded_ = 15;
    unsigned int lowChecks_ = 0;
    unsigned int dropThr_ = 10;
    unsigned int dropped_ = 0;
    unsigned int highChecks_ = 0;
    unsigned long lastAdaptUpMs_ = 0;
    unsigned long lastAdaptDownMs_ = 0;
    unsigned int adaptDownCount_ = 0;
    unsigned int rampUpDelayMs_ = 0;
    bool lastWasUp_ = false;
    unsigned long lastCaptureMs_ = 0;
    unsigned long lastCaptureDiffMs_ = 0;
    float maxSampleDiffMs_ = 0.0f;
    unsigned int targetFps_ = 0;
    unsigned long framesSent_ = 0;
    const unsigned long minFrames_ = 120;
    std::function<void(unsigned int, unsigned int)> callback_;
    std::unique_ptr<VCMExpFilter> encodeTime_;
    std::unique_ptr<VCMExpFilter> frameDiff_;
    const unsigned int encNo_;
    std::function<unsigned long()> clock_;
};

#endif /* JVQV_OVERUSE_H */
