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

/* Encode parameters; the report to the endpoint is this record with every
 * word big-endian. */
typedef struct {
    u32 format;
    u32 encFrameRate;
    u32 encWidth;
    u32 encHeight;
    u32 type; /* PC_ENC_TYPE_REALTIME or PC_ENC_TYPE_POLICY */
    u32 dataFrameRate;
    u32 dataWidth;
    u32 dataHeight;
    u32 screenWidth;
    u32 screenHeight;
} ProjectionClientEncParam;
NUVI_STATIC_ASSERT(sizeof(ProjectionClientEncParam) == 40, "encode parameter record is 10 words");
#define PC_ENC_PARAM_LEN 40u

/* The screen the encoder works on. */
typedef struct {
    u32 currentWidth;
    u32 currentHeight;
    u32 reserved0;
    u32 screenId; /* current screen id */
    u32 mainWidth;
    u32 mainHeight;
    u32 reserved1;
} ProjectionClientEncScreenInfo;
NUVI_STATIC_ASSERT(sizeof(ProjectionClientEncScreenInfo) == 28, "screen record is 7 words");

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

/* Real-time frame timer (500 ms, created once); 0 or 1. */
NUVI_API u32 ProjectionClientStartRealtimeFrameTimer(void);
/* Free the real-time frame timer; they differ only in what they log. */
NUVI_API void ProjectionClientFreeFrameRateTimer(void);
NUVI_API void CloseReportEncodeParamTimer(void);

/* Statistics readers. text holds at most length bytes (it may end earlier
 * at a zero byte). The out value is left as it was unless the member is
 * present, not null and of its type; 0 when it was read, else 1. */
NUVI_API u32 ParseNetLossJson(const char *text, u32 length, i32 *out);
NUVI_API u32 ParseRTCPRecvJson(const char *text, u32 length, i32 *out);
NUVI_API u32 ParseFramerateJson(const char *text, u32 length, u32 *out);

/* Asks the video encoder for an I-frame, at most once a second; 0, or the
 * media-control client's code. first is not read. */
NUVI_API u32 ProjectionClientForceSendIFrame(u32 first);
/* A new data rate (kbit/s) for the video stream; 0 when unchanged, else the
 * channel parameter send's result. first is not read. */
NUVI_API u32 ProjectionClientFlowControl(u32 first, u32 rate, u32 adjust);
/* A new frame rate for the video encoder; 0 (1 without the block). */
NUVI_API u32 ProjectionClientFrameControl(u32 first, u32 rate, u32 adjust);
/* Nothing to do in this system; 0. */
NUVI_API u32 ProjectionClientMtuControl(void);

/* Screen-size check timer (300 ms, created once); 0 or 1. */
NUVI_API u32 ProjectionClientStartScreenSizeTimer(void);
NUVI_API void StopScreenSizeCheckTimer(void);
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
/* The record (policy or real-time, with the encoder's own size and frame
 * rate) and its big-endian report; 0, or 1 without the block or an out record. */
NUVI_API u32 GetActualEncodeParams(u32 policy, ProjectionClientEncParam *record, ProjectionClientEncParam *report,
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
