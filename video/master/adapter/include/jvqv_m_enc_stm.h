/*
 * Main-control encoder functions (jvqv_m_main_enc_stm.cpp): fill an
 * encoder port from its send stream and the capture, choose the target
 * through the format policy, tell VIO the target format, and send create,
 * update and delete requests to stream processing's VSPC. They run on the
 * main-control task and take no lock of their own.
 */
#ifndef JVQV_M_ENC_STM_H
#define JVQV_M_ENC_STM_H

#include "jvqv_base.h"
#include "jvqv_m_adapter.h"

NUVI_EXTERN_C_BEGIN

/* Results of the port fill and start. */
#define JVQV_MC_ERR_ENC_START_STM 0x70000632u
#define JVQV_MC_ERR_FILL_NO_STM 0x70000642u
#define JVQV_MC_ERR_FILL_NO_PORT 0x70000643u
#define JVQV_MC_ERR_FILL_CFG_ZERO 0x70000644u
#define JVQV_MC_ERR_FILL_NO_CAMERA 0x70000645u
#define JVQV_MC_ERR_FILL_VIN_ZERO 0x70000646u
#define JVQV_MC_ERR_FILL_NO_CALLBACK 0x70000647u
#define JVQV_MC_ERR_FILL_NO_HANDLE 0x70000648u
#define JVQV_MC_ERR_START_SET_PORT 0x80000010u
#define JVQV_MC_ERR_START_CREATE 0x80000011u
/* Results of the creation of one port. */
#define JVQV_MC_ERR_CREATE_PORT 0x80000101u
#define JVQV_MC_ERR_CREATE_READY 0x80000102u
#define JVQV_MC_ERR_CREATE_LC_STM 0x80000103u
#define JVQV_MC_ERR_CREATE_SEND 0x80000105u
#define JVQV_MC_ERR_CREATE_STM_NO 0x80000106u
#define JVQV_MC_ERR_CREATE_NO_STM 0x80000107u
#define JVQV_MC_ERR_CREATE_TND 0x80000108u
/* Results of the deletion. */
#define JVQV_MC_ERR_DEL_STM 0x70000611u
#define JVQV_MC_ERR_DEL_NOT_ENABLED 0x70000612u
#define JVQV_MC_ERR_DEL_PORT 0x70000613u
#define JVQV_MC_ERR_DEL_NO_PORT 0x70000614u
#define JVQV_MC_ERR_DEL_NOT_READY 0x70000615u
#define JVQV_MC_ERR_DEL_STOP_LC 0x70000616u
#define JVQV_MC_ERR_DEL_DISCONNECT 0x70000618u
#define JVQV_MC_ERR_DEL_NO_HANDLE 0x70000619u

/* The VSPC requests sent here (the client notifications are main control's VIDEO_NOTIFY_*). */
#define JVQV_MSG_CREATE_ENC 0x6000u
#define JVQV_MSG_DELETE_ENC 0x6002u
#define JVQV_MSG_UPDATE_ENC 0x600au
#define JVQV_ENC_CONFIG_LEN 336u
#define JVQV_ENC_DELETE_LEN 108u

/* Event 700 carries VIO's encoder-format record (VIO_S_ENC_FORMAT: bColorEnhance, bDenoise and
 * eResizeMode in its three carried words). */

/* The data-auxiliary format report (client notification 115). */
typedef struct {
    u32 udwWidth;
    u32 udwHeight;
    u32 udwFrameRate;
    u32 udwPT;
} JVQV_DATA_AUX_FMT_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_DATA_AUX_FMT_S) == 16, "the data-auxiliary format report is 16 bytes");

NUVI_API u32 JVQV_SetEncPortInfo(u32 encStmNo, u32 encPortNo, u8 bUpdateEnc);
NUVI_API u32 JVQV_SetEncPortFormatAndLinkNum(u32 encStmNo, u32 encPortNo);
NUVI_API u32 JVQV_MC_EncStart(u32 encStmNo, u8 bUpdateEnc);
NUVI_API u32 JVQV_MC_CreateOneEnc(u32 encPortNo, u8 bUpdateEnc);
NUVI_API u32 JVQV_McCodec_CreateEnc(u32 encPortNo, u8 bUpdateEnc);
/* buffer: a type-1 engine buffer holding payload; it belongs to VSPC after a successful send. */
NUVI_API u32 Send_CreateEnc_Msg(void *buffer, u32 length, u8 bUpdateEnc, u32 cpuId, const void *payload);
NUVI_API u32 JVQV_GetMaxNaluSize(const VIDEO_S_ENC_PORT_INFO *port);
NUVI_API u32 JVQV_MC_SetZirAuxMaxNaluSize(u32 size);
NUVI_API u32 JVQV_MC_SendLcStm(u32 encPortNo);
NUVI_API u32 JVQV_MC_DeleteEnc(u32 encStmNo, u8 bInnerCreate);
NUVI_API u32 JVQV_McCodec_DeleteEnc(u32 encPortNo, u8 bInnerCreate);

NUVI_API void JVQV_H263EncFmtAdapt(const JVQV_VIDEO_PARAM_S *stVinVideo, const VIDEO_S_ENC_PORT_INFO *port,
                                   JVQV_VIDEO_PARAM_S *tarVideo);
NUVI_API void VideoFormatAdapt(const VIDEO_S_ENC_PORT_INFO *port, JVQV_VIDEO_PARAM_S *tarVideo);
NUVI_API u8 JVQV_EncGetTarColorDepth(const VIDEO_S_ENC_PORT_INFO *port, u32 captureDepth);
NUVI_API u8 JVQV_EncGetTarColorGamut(u32 configuredGamut, u32 captureGamut);
/* A JvqvCodecType (0..13) as a NuviVideoCodecType; 14 for any other value. */
NUVI_API u32 JvqvConvertCodecType(u32 codecType);
NUVI_API u32 JVQV_McDealEncReportFqzDataAuxFmt(u32 encStmNo, const JVQV_DATA_AUX_FMT_S *report);

NUVI_EXTERN_C_END

#endif /* JVQV_M_ENC_STM_H */
