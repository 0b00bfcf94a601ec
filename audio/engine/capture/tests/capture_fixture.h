// What the capture task's tests share: the playback frame count they set,
// the localisation microphones, and a fixture with the queues, a logger and
// the capture record as AudAIInit leaves it.
#ifndef CAPTURE_FIXTURE_H
#define CAPTURE_FIXTURE_H

#include <memory>

#include "acm_resample.h"
#include "aud_log.h"
#include "aud_msg_test_support.h"
#include "auds_aitask_info.h"
#include "auds_aitask_internal.h"
#include "auds_queue.h"
#include "auds_sd_locn_data.h"

// The playback task's frame count (playback_frames.cpp).
void SetPlaybackFrames(u32 frames);

// The localisation microphones, which its task sets at its initialisation.
inline const bool kSdlocnMics = [] {
    __atomic_store_n(&g_sdlocnMicNum, 2u, __ATOMIC_RELAXED);
    return true;
}();

class CaptureFixture {
public:
    explicit CaptureFixture(u32 playbackFrames = 100)
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        log_ = std::make_unique<audmsgtest::LogRecorder>();
        AudsSetTraceOn(AUD_TRACE_INFO, 1);
        SetPlaybackFrames(playbackFrames);
        EXPECT_EQ(0u, AudAIInit());
    }
    ~CaptureFixture()
    {
        AudAIDel();
        for (void *&handle : g_stAIProInfo.srcHandle) {
            AcmSrc_Del(handle);
            handle = nullptr;
        }
        log_.reset();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    CaptureFixture(const CaptureFixture &) = delete;
    CaptureFixture &operator=(const CaptureFixture &) = delete;
    audmsgtest::LogRecorder &Log() { return *log_; }

private:
    std::unique_ptr<audmsgtest::LogRecorder> log_;
};

#endif  // CAPTURE_FIXTURE_H
