/*
 * Rate, frame-rate and screen-size control of a running share: key-frame
 * requests, new data and frame rates from the endpoint, the screen-size
 * check and the real-time frame timers, the readers of the statistics JSON
 * the media-control server reports for a stream, and the encode parameter
 * report the session sends to the endpoint.
 *
 * Both timers run on the 10 ms tick thread; flow and frame control change
 * the video record without a lock, from the session's task.
 */
#ifndef PC_MEDIA_RATE_H
#define PC_MEDIA_RATE_H

#include "nuvi_base.h"
#include "pc_media_face.h"
#include "pc_media.h"

#ifdef __cplusplus
#include <chrono>
#endif

NUVI_EXTERN_C_BEGIN

#define PC_REALTIME_FRAME_PERIOD_MS 500u
#define PC_SCREEN_SIZE_PERIOD_MS 300u
/* How long a stop of the screen-size timer waits for a check already queued on the media worker. */
#define PC_SCREEN_CHECK_DRAIN_MS 10000u
#define PC_IFRAME_MIN_INTERVAL_MS 1000u
#define PC_ENC_PARAM_READ_LEN 2048u /* encoder parameter text read back */
#define PC_ENC_PARAM_LOG_EVERY 60u  /* real-time reports logged once per this many calls */
#define PC_MAX_SCREEN_LONG 3840u
#define PC_MAX_SCREEN_SHORT 2160u

/* Media types of the stream controls these functions address. */
#define PC_RATE_MEDIA_RTP_CHANNEL 0x3000000u
#define PC_RATE_MEDIA_VIDEO_ENC 0x2020000u
#define PC_RATE_MEDIA_VIDEO_DEC 0x2030000u

#define PC_ENC_TYPE_REALTIME 0u
#define PC_ENC_TYPE_POLICY 1u
#define PC_ENC_FORMAT_UNKNOWN 90u /* no picture format of that size */

/* Protocol codes of the policy record, by the video record's media type. */
#define PC_ENC_PROTO_H264 2u
#define PC_ENC_PROTO_H264_HW 3u
#define PC_ENC_PROTO_H265 6u
#define PC_ENC_PROTO_UNSUPPORTED 7u

/* What the encode policy decided. */
typedef struct {
    u32 width;
    u32 height;
    u32 frameRate;
    u32 protocol; /* PC_ENC_PROTO_* */
    u32 dataFrameRate;
    u32 dataWidth;
    u32 dataHeight;
    u32 screenWidth;
    u32 screenHeight;
} ProjectionClientPolicyEncParam;

/* The video encoder's picture size and frame rate as it reports them. */
typedef struct {
    u32 width;
    u32 height;
    u32 frameRate;
} ResolutionInfo;

/* Frees the real-time frame timer as ProjectionClientFreeFrameRateTimer does, logging otherwise. */
NUVI_API void CloseReportEncodeParamTimer(void);

/* The screen-size timer's procedure. */
NUVI_API void ProjectionClientDetectScreenSize(void *arg);
/* 1 when the captured screen's size or frame rate changed; a new screen id
 * alone is only stored. */
NUVI_API u32 ProjectionClientDetectScreenChange(void);
/* Re-applies the encode policy while sharing; 0 or 1. */
NUVI_API u32 ProjectionClientUpdateScreenSize(void);
/* The screen information through pScrnSizeCallBack; 0 or 1. */
NUVI_API u32 GetScreenSize(ZirScreenInfoS *info);
/* 1 when the current screen is at most 3840x2160 in either orientation. */
NUVI_API u32 IsSupportCurrentScreenSize(void);

/* Encode parameters in effect / decided by the policy; 0, or 1 without the
 * block or an out record. */
NUVI_API u32 ProjectionClientGetRealtimeEncParam(ProjectionClientEncParam *record,
                                                 ProjectionClientEncScreenInfo *screen);
NUVI_API u32 ProjectionClientGetFinalEncParam(ProjectionClientPolicyEncParam *record,
                                              ProjectionClientEncScreenInfo *screen);
/* Copies the numeric members present; 0 when all three were there, else 1. */
NUVI_API u32 ParseResolutionJson(const char *text, ResolutionInfo *out);

NUVI_EXTERN_C_END

#ifdef __cplusplus
/* Admits a key-frame request unless the last admitted one is less than
 * PC_IFRAME_MIN_INTERVAL_MS old. Not locked: the owner serialises. */
class ProjectionIFrameThrottle {
public:
    using Clock = std::chrono::steady_clock;
    bool Admit(Clock::time_point now)
    {
        if (admitted_ && now - last_ < std::chrono::milliseconds(PC_IFRAME_MIN_INTERVAL_MS)) {
            return false;
        }
        admitted_ = true;
        last_ = now;
        return true;
    }

private:
    bool admitted_ = false;
    Clock::time_point last_{};
};
#endif

#endif /* PC_MEDIA_RATE_H */
