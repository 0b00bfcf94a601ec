/*
 * The wallpaper decoders of the codec control: two positions, each with a
 * raw H.265 clip file loaded into memory and cut into frames, a decoder of
 * its own in the H.265 decoder plug-in (decoder indices 28 and 29) and an
 * output port of the OS adaptation. VCODEC sets the paths, loads the files
 * and creates and deletes the decoders; VDECSTM decodes one frame per
 * request; the plug-in's threads hand the pictures over. Also the wallpaper
 * file reading that the wallpaper stream sender of the adapter shares.
 *
 * Each position's file buffer is guarded by the position's lock: a reload
 * on VCODEC waits while VDECSTM copies a frame out of it. The words the
 * plug-in's threads share (active flags, counters, the reported size) are
 * relaxed atomics.
 */
#ifndef JVQV_CODEC_WALLPAPER_H
#define JVQV_CODEC_WALLPAPER_H

#include "jvqv_base.h"
#include "nuvi_video_codec_plugin.h"

#define JVQV_CODEC_WP_POSITIONS 2u         /* JVQ_V_WALLPAPER_BUTT */
#define JVQV_CODEC_WP_CHANNEL_BUTT 30u     /* WALLPAPER_DEC_CHANNEL_BUTT */
#define JVQV_CODEC_WP_PATH_LEN 256u
#define JVQV_CODEC_WP_FRAME_MAX 500u
#define JVQV_CODEC_WP_STAT_NUM 12u
#define JVQV_CODEC_WP_OS_PORT0 54u
#define JVQV_CODEC_WP_OS_PORT1 55u
#define JVQV_CODEC_BUF_WP_FRAME 12u        /* engine buffers of one frame to decode */
#define JVQV_CODEC_WP_MAX_WIDTH 3840u
#define JVQV_CODEC_WP_MAX_HEIGHT 2160u
#define JVQV_CODEC_WP_FRAME_RATE 30u
#define JVQV_CODEC_WP_STM_TYPE 4u          /* the second configuration word of a wallpaper decoder */
/* The OS adaptation's answer for a picture it does not take, not traced. */
#define JVQV_CODEC_WP_OS_NOT_TAKEN 0xFFF000u

/* Counters of g_codecWallpaperStat. */
#define JVQV_CODEC_WP_STAT_LOADS 0u
#define JVQV_CODEC_WP_STAT_LOADED 1u
#define JVQV_CODEC_WP_STAT_UNLOADS 2u
#define JVQV_CODEC_WP_STAT_NOT_LOADED 6u
#define JVQV_CODEC_WP_STAT_BUF_ASKED 7u
#define JVQV_CODEC_WP_STAT_BUF_GOT 9u

NUVI_EXTERN_C_BEGIN

typedef struct {
    u8 *data;   /* the frame's first byte inside the file buffer */
    u32 len;
    u32 frameNo; /* counted from 1 */
} JVQV_WALLPAPER_FRAME_NODE_S;

/* A loaded clip. */
typedef struct {
    u32 isInited;
    u32 isStart;
    u32 isDecOk;
    u32 frameNum;
    u32 curNodeIdx; /* the next frame to decode */
    u8 *buffer;     /* the whole file, owned */
    u32 wallpaperLoc;
    JVQV_WALLPAPER_FRAME_NODE_S node[JVQV_CODEC_WP_FRAME_MAX];
} JVQV_WALLPAPER_STM_INFO_S;

typedef struct {
    u32 bIsActive;
    u32 bFormatReported;
    u32 udwStmNo;
    u32 udwImgType;
    u32 udwOsDecPort;
    u32 udwOutNum;
    u32 udwErrNum;
    u32 udwSendNum;
    NuviVideoDecAdaptInfo stDecAdaptInfo;
} JVQV_WALLPAPER_DEC_INFO_S;

/* One wallpaper position. */
typedef struct {
    u32 bDecActive;
    u32 bStmLoaded;
    JVQV_WALLPAPER_STM_INFO_S stStm;
    JVQV_WALLPAPER_DEC_INFO_S stDec;
} JVQV_WALLPAPER_DEC_MNT_S;

typedef struct {
    u32 isSeted;
    char path[JVQV_CODEC_WP_POSITIONS][JVQV_CODEC_WP_PATH_LEN];
} JVQV_WALLPAPER_STM_CFG_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_WALLPAPER_STM_CFG_S) == 4 + 512, "a word and the two paths");

NUVI_API extern u32 g_codecWallpaperStat[JVQV_CODEC_WP_STAT_NUM];

NUVI_API void JVQV_CodecInitWallpaperInfo(void);
/* The engine's end: every wallpaper decoder deleted, every record cleared. */
NUVI_API void JVQV_CodecDeleteAllWallpaperDec(void);
/* The position record of 0 and 1, null otherwise. */
NUVI_API JVQV_WALLPAPER_DEC_MNT_S *JVQV_CodecGetWallpaperMnt(u32 loc);
/* The plug-in record of a position's decoder (what the call adapter passes
 * the plug-in); a record put in place with JVQV_SetWallpaperDecMnt wins. */
NUVI_API NuviVideoDecAdaptInfo *JVQV_GetWallpaperDecMnt(u32 wpNo);
NUVI_API void JVQV_SetWallpaperDecMnt(u32 wpNo, NuviVideoDecAdaptInfo *record);
NUVI_API JVQV_WALLPAPER_STM_CFG_S *JVQV_CodecGetWallpaperStmCfg(void);
NUVI_API void JVQV_GetWallpaperFileInfo(u32 loc, const char **path);
NUVI_API u32 JvqvCodecGetWallpaperLocByDecIdx(u32 decIdx);
NUVI_API u32 JvqvCodecGetDecIdxByWallpaperLoc(u32 loc);
NUVI_API u32 JvqvCodecGetOsDecportByWallpaperLoc(u32 loc);
NUVI_API bool JvqvIsWallpaperDecoder(u32 decIdx);

/* ---- files ---- */
/* The size of a file under the picture folders, 0 on any failure. */
NUVI_API u32 JvqvGetFileSize(const char *path, u32 maxLen);
/* Exactly length bytes of a file under the picture folders into buffer. */
NUVI_API u32 JVQV_CodecReadFileSafety(const char *path, void *buffer, u32 length);
/* Reads a file of length bytes and cuts it into frames (at most 500); keep 1
 * keeps the buffer and the frames in the record, keep 0 only counts them. */
NUVI_API u32 JVQV_CodecReadStmToBuffByFrame(const char *path, u32 length, JVQV_WALLPAPER_STM_INFO_S *record,
                                            u32 *stat, u32 keep);
NUVI_API u32 JVQV_CodecUnInitWallPaperBuff(JVQV_WALLPAPER_STM_INFO_S *record, u32 *stat);
NUVI_API u32 JVQV_CodecLoadWallpaper(u32 loc);

/* ---- decoding ---- */
NUVI_API u32 JVQV_CodecGetOneFrameWPStm(JVQV_WALLPAPER_DEC_MNT_S *mnt, u32 continueFlag, void **frame, u32 *length);
NUVI_API u32 JVQV_CodecDecWallpaperStm(JVQV_WALLPAPER_DEC_INFO_S *dec, void *frame, u32 length);
NUVI_API u32 JVQV_CodecWallpaperDecOutput(u32 decIdx, NuviVideoDecOutArgs *picture);
NUVI_API u32 JVQV_CodecRePortWallpaperDecFormat(u32 stmNo);
NUVI_API void JVQV_WallpaperDecNotifyError(u32 decIdx, u32 errType);
/* Where wallpaper pictures go (JVQV_DecSendOSOneFrame); null restores it. */
NUVI_API void JvqvCodecWallpaperSetOsHandOver(u32 (*handOver)(u32 imgType, u32 osDecPort, void *picture));

/* ---- messages ---- */
NUVI_API u32 JVQV_CodecDealSetWallpaperMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealCreateWallpaperMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealDeleteWallpaperMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealDecOneFrameWPStmMsg(JVQV_S_MESSAGE *msg);

NUVI_EXTERN_C_END

#endif /* JVQV_CODEC_WALLPAPER_H */
