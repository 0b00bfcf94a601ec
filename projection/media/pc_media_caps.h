/*
 * Video capabilities of a share: the local capability record as the local
 * capability callback fills it and its transport form sent to the endpoint,
 * the endpoint's common codec information applied to the video stream record
 * through the encode policy callback, the picture-format and H.264 level
 * tables, and the two frame adjust tables.
 *
 * Negotiation runs on the session's task without the media lock; the block's
 * fields are read and written in place (pc_media.h).
 */
#ifndef PC_MEDIA_CAPS_H
#define PC_MEDIA_CAPS_H

#include <stddef.h>

#include "nuvi_base.h"
#include "pc_media_face.h"
#include "pc_media.h"

NUVI_EXTERN_C_BEGIN

/* Profile flags of the endpoint and the profile_idc they stand for. */
#define PC_PROFILE_FLAG_HIGH 8u
#define PC_PROFILE_FLAG_BASELINE 64u
#define PC_PROFILE_IDC_HIGH 100u
#define PC_PROFILE_IDC_BASELINE 66u
#define PC_LEVEL_UNKNOWN 203u /* stream-record level of an unknown level code */
#define PC_FORMAT_MAX 89
#define PC_H264_LOCAL_CAPS 4u
#define PC_CURSOR_DEFAULT_FPS 60u

/* One H.264 entry of the local capability record. */
typedef struct {
    u8 isExist;
    u8 h264Profile; /* profile_idc */
    u8 passOn;      /* handed to the transport entry unchanged */
    u8 pad1;
    u16 h264Level;  /* level x 10 */
    u16 pad2;
    u32 h264FrameRate;
    u32 h264CustomMaxMBPS;
    u32 h264CustomMaxFS;
    u32 reserved;
} ZirLocalH264CapS;
NUVI_STATIC_ASSERT(sizeof(ZirLocalH264CapS) == 24, "local H.264 entry is 24 bytes");

/* The local video capability record the local capability callback fills
 * (676 bytes, the leading word first). */
typedef struct {
    u32 leadWord;
    u8 ucH264Num;
    u8 pad1[3];
    ZirLocalH264CapS stH264Cap[PC_H264_LOCAL_CAPS];
    u32 udwReverseCtrl;
    u8 ucH264HwNum;
    u8 bH264HwSVC;
    u8 pad2[2];
    ZirLocalH264CapS h264HwCap[PC_H264_LOCAL_CAPS];
    u8 h265IsExist;
    u8 h265PayLoad;
    u8 h265ProfileSpace;
    u8 h265ProfileId;
    u8 h265TierFlag;
    u8 h265MaxTileRows;
    u8 h265MaxTileCols;
    u8 pad3;
    u16 h265LevelId;
    u16 h265MaxFps;
    u32 h265MaxBR;
    u32 h265MaxLumaPS;
    u32 h265MaxLumaSR;
    u8 mouseCapIsExist;
    u8 mouseCapPayloadType;
    u16 mouseCapMaxFps;
    u8 reserved1[272];
    i32 dataCapVersion;
    u32 dataCapWidth; /* the capability's width and height: the u32 pair at byte 512 */
    u32 dataCapHeight;
    u32 dataCapFrameRate;
    u8 reserved2[152];
} ZirLocalVideoCapS;
NUVI_STATIC_ASSERT(sizeof(ZirLocalVideoCapS) == PC_LOCAL_VIDEO_RECORD_LEN, "local capability record is 676 bytes");
NUVI_STATIC_ASSERT(offsetof(ZirLocalVideoCapS, dataCapWidth) == 512, "data capability size at 512");

/* Size of the picture block of ZirInCodecInfoS (from offset 36 up to the two cursor flags). */
#define PC_CODEC_PICTURE_LEN 44u
#define PC_CODEC_PICTURE_OFFSET 36u
#define PC_CODEC_CURSOR_FLAGS_OFFSET 80u

/* The codec information handed to the encode policy. */
struct ZirS2CCodecInfoS {
    u32 protocol;
    u32 h264Level;
    u32 h264Profile;
    u32 format;
    u32 frameRate;
    u32 bandWidth;
    u32 reverseCtrl;
    u8 picture[PC_CODEC_PICTURE_LEN];
};
typedef struct ZirS2CCodecInfoS ZirS2CCodecInfoS;

/* The encode policy's decision. */
typedef struct {
    u32 width;
    u32 height;
    u32 frameRate;
    u32 reserved[3];
} ZirPolicyEncCapS;

/* Width, height and frame rate of the data (content) stream. */
typedef struct {
    u32 width;
    u32 height;
    u32 frameRate;
} ZirDataFormatS;

/* One row of the H.264 level limits. */
typedef struct {
    u32 levelCode;
    u32 maxMBPS;
    u32 maxFS;
    u32 maxBR;
    u32 width;
    u32 height;
} ZirH264LevelLimitS;

/* One row of a frame adjust table. */
typedef struct {
    u32 protocol;  /* endpoint proto */
    u32 minMbSize; /* macroblocks */
    u32 bwLimit;   /* bit/s */
    u32 frameRate;
} FrameAdjustRow;

typedef struct {
    u32 rowNum;
    FrameAdjustRow *rows; /* rowNum rows, allocated by the loader */
} FrameAdjustTable;

NUVI_API void PrintLocalVideoCap(const ZirLocalVideoCapS *caps);
/* Transport capability defaults, then UpdateCustomFormat. */
NUVI_API void InitLocalCaps(void);

NUVI_API u32 SetMediaCapsParams(const ZirInCodecInfoS *info, u32 *changed, u32 inConf);
NUVI_API void ProjectionClientMediaAdjCommonCaps(ProjectionClientMediaBasic *block, const ZirInCodecInfoS *info,
                                                 u32 *changed, u32 inConf);
/* The video record from an info: protocol, level, profile, rates, encode policy, cursor flags. */
NUVI_API void ProjectionClientAdjVideoCaps(ProjectionClientMediaBasic *block, MediaChanParams *record,
                                           ZirDataFormatS *dataFormat, const ZirInCodecInfoS *info);
/* The encode policy on record; the decided data format into dataFormat. */
NUVI_API void ProjectionClientAdjEncPolicy(ProjectionClientMediaBasic *block, MediaChanParams *record,
                                           ZirDataFormatS *dataFormat, const ZirInCodecInfoS *info);
NUVI_API u32 UpdateVidEncCapability(const ZirInCodecInfoS *info, const ProjectionClientMediaBasic *block);
NUVI_API u32 UpdateVideoCodecInfo(const ZirInCodecInfoS *info, const ProjectionClientMediaBasic *block,
                                  ZirS2CCodecInfoS *out);

/* Endpoint proto to media type; false (media type unchanged) for an unknown proto. */
NUVI_API bool ProjectionClientProtoToMediaType(u32 proto, u32 *mediaType);
/* Level code to level x 10 (PC_LEVEL_UNKNOWN when unknown). */
NUVI_API u32 ProjectionClientLevelCodeToLevel(u32 levelCode);
/* Profile flags to profile_idc. */
NUVI_API u32 ProjectionClientProfileFlagToIdc(u32 flags);

/* Always 1; the format is clamped to [0, 89]. */
NUVI_API u32 ConvertFormat2WidthHight(i32 format, u32 *width, u32 *height);
/* The first format of that size, when it is not 0, into *format. */
NUVI_API void GetFormatBySize(u32 width, u32 height, u32 *format);
/* 0 and the row; 1 for an unknown level code. */
NUVI_API u32 ProjectionClientGetH264LevelLimit(u32 levelCode, ZirH264LevelLimitS *row);

/* Frame adjust tables: chosen when the insert-skip-frame flag is set, and otherwise. */
NUVI_API FrameAdjustTable *ProjectionClientGetFrameAdjustTable(void);
NUVI_API FrameAdjustTable *ProjectionClientGetSkipFrameAdjustTable(void);
/* No parameter set exists in this system: both tables stay empty. */
NUVI_API void LoadFrameAdjustTable(void);
NUVI_API void ProjectionClientAdjustFrameTable(void);
NUVI_API void FreeFrameAdjustTables(void);
NUVI_API void AdjustFrameRateByTable(MediaChanParams *record);
NUVI_API void ProjectionClientAdjOpenFrameRate(ProjectionClientMediaBasic *block, u32 flag);
NUVI_API void ProjectionClientAdjUpdateFrameRate(MediaChanParams *record, u32 flag);

NUVI_EXTERN_C_END

#endif /* PC_MEDIA_CAPS_H */
