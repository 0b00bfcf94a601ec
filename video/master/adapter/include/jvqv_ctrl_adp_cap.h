/*
 * The capture adapter: how the input/output control (VIO) reaches main
 * control's camera table and the encoder streams. The camera list, an input
 * engine's capture parameters (under the capture semaphore), connecting an
 * input engine to an encoder stream (which starts that encoder) and
 * disconnecting it, the dynamic wallpaper, the wallpaper decoders, the
 * periodic I-frame request and the LED layout check. OsVideoBuffer is the
 * platform's video frame buffer, a placeholder on this build.
 *
 * Locks: the conference semaphore before the capture semaphore.
 */
#ifndef JVQV_CTRL_ADP_CAP_H
#define JVQV_CTRL_ADP_CAP_H

#include "jvqv_base.h"
#include "jvqv_m_adapter.h"

NUVI_EXTERN_C_BEGIN

#define VIO_E_IN_ENG_INDEX_BUTT 92u
#define JVQV_CAP_CAMERA_NUM 81u            /* camera records 0..80; index 81 never matches */
#define JVQV_CAP_CAMERA_NAME_LEN 256u
#define JVQV_CAP_CAMERA_ID_LEN 1024u
#define JVQV_CAP_SEM_WAIT_MS 20u
#define JVQV_CAP_DISCONNECT_NO_STM 0x70000653u
#define JVQV_CAP_DISCONNECT_NO_CAMERA 0x70000654u
#define JVQV_WALLPAPER_DEC_STM_TYPE 4u
#define JVQV_WALLPAPER_DEC_CODEC 12u
#define JVQV_WALLPAPER_DEC_MAX_WIDTH 3840u
#define JVQV_WALLPAPER_DEC_MAX_HEIGHT 2160u

/* Main control's record (jvqv_main_ctrl.h): thirty-four words kept whole. */
typedef struct JvqvCaptureParams JvqvCaptureParams;

typedef struct {
    char acCameraName[JVQV_CAP_CAMERA_NAME_LEN];
    char acCameraID[JVQV_CAP_CAMERA_ID_LEN];
} JvqvCaptureCameraInfo;
NUVI_STATIC_ASSERT(sizeof(JvqvCaptureCameraInfo) == 1280, "camera info is 256 + 1024 bytes");

typedef struct {
    u32 eAdaptMode;
} JvqvCaptureParamsEx;
NUVI_STATIC_ASSERT(sizeof(JvqvCaptureParamsEx) == 4, "extended capture parameters are one word");

typedef struct {
    u32 udwInputIndex;
    u32 udwCpuId[JVQV_CPU_LIST_MAX];
    u32 udwCpuNum;    /* valid entries of udwCpuId, at most 16 */
} JvqvWallpaperDecStartParams;
NUVI_STATIC_ASSERT(sizeof(JvqvWallpaperDecStartParams) == 72, "wallpaper decoder start record is 18 words");

NUVI_API u32 JvqvEngineSetMsgCallbackByVio(JvqvFxnFeedbackVIO fxnMsg);
NUVI_API u32 JvqvCaptureGetCameraCount(u32 *puiCount);
NUVI_API u32 JvqvCaptureEnumCamera(u32 index, JvqvCaptureCameraInfo *pstCamera);
NUVI_API u32 JvqvCaptureSetParams(u32 inEngNo, const JvqvCaptureParams *pstCapParams);
NUVI_API u32 JvqvCaptureGetParams(u32 inEngNo, JvqvCaptureParams *pstCapParams);
NUVI_API u32 JvqvCaptureSetParamsEx(u32 inEngNo, const JvqvCaptureParamsEx *pstCapParamsEx);
NUVI_API u32 JvqvCaptureGetParamsEx(u32 inEngNo, JvqvCaptureParamsEx *pstCapParamsEx);
NUVI_API u32 JvqvCaptureConnect(u32 inEngNo, u32 encStmNo, u32 encLocation);
NUVI_API u32 JvqvCaptureDisconnect(u32 inEngNo, u32 stmNo);
/* wallpaperParam: two 256-byte path fields (512 bytes). */
NUVI_API u32 JvqvSetDynamicWallpaper(const void *wallpaperParam);
/* The handle is the wallpaper stream's common record, whose first word is the stream number. */
NUVI_API u32 JvqvWallpaperDecoderCreate(VIDEO_S_STREAM_INFO **decHandle, u32 wallpaperLoc,
                                        const JvqvWallpaperDecStartParams *startParams, u32 imgType);
NUVI_API u32 JvqvWallpaperDecoderDelete(VIDEO_S_STREAM_INFO *decHandle);
/* type 0: the local encoders, 1: the remote decoders. */
NUVI_API u32 JvqvForceEncOrDecReqIFrame(u32 reqType);
NUVI_API u32 JvqvCheckLedLayoutMode(u32 first, u32 second);

NUVI_EXTERN_C_END

#ifdef __cplusplus
/* The platform's video frame buffer; on this build it holds nothing and every accessor answers zero. */
class NUVI_API OsVideoBuffer {
public:
    OsVideoBuffer(const void *data, unsigned int len);
    virtual ~OsVideoBuffer();
    OsVideoBuffer(const OsVideoBuffer &) = delete;
    OsVideoBuffer &operator=(const OsVideoBuffer &) = delete;

    u32 GetWidth();
    u32 GetHeight();
    u32 GetPixelStride();
    u64 GetTimestampUs();
    i32 Flush();
    i32 UnMap();
    /* Writes 0 through stride and answers the null handle; a platform's buffer gives its data and size. */
    virtual void *GetNativeHandle(unsigned int *stride);

private:
    u64 handle_;
};
#endif

#endif /* JVQV_CTRL_ADP_CAP_H */
