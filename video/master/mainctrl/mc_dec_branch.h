/*
 * What the decoder branch's relay and wallpaper files share: log records
 * under the source "jvqv_main_ctrl_dec" and the handlers' declarations.
 */
#ifndef MC_DEC_BRANCH_H
#define MC_DEC_BRANCH_H

#include "mc_internal.h"

#define MC_DEC_SOURCE "jvqv_main_ctrl_dec"
#define MC_DEC_LOG(level, ...)                                                                                         \
    JVQV_SlotLogRecord(JVQV_LOG_SLOT_VIDEO, (u8)(level), MC_DEC_SOURCE, (u8)strlen(MC_DEC_SOURCE), (u32)__LINE__,      \
                       __VA_ARGS__)

/* The trace and the level-1 log record of one text. */
#define MC_DEC_ERR(...)                          \
    do {                                         \
        MC_ERR_TRACE(__VA_ARGS__);               \
        MC_DEC_LOG(JVQV_LOG_ERROR, __VA_ARGS__); \
    } while (0)

/* The send record of a buffer message (head words 1 and 1): the buffer travels as ulParam1. */
static inline TagJvqvSmsg McDecBufferMsg(u16 msgId, u16 sub, void *buffer, u32 length)
{
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_BUFFER_MSG;
    m.usMsgID = msgId;
    m.usSubMsgID = sub;
    m.ulParam1 = reinterpret_cast<u64>(buffer);
    m.ulParam2 = length;
    return m;
}

extern "C" {
/* ---- jvqv_mc_dec_mouse.cpp (VMOUSE; the capture-thread entry is the engine base's) ---- */
NUVI_API u32 JvqvDealSendMouseInfo(const JVQV_S_MESSAGE *msg);
NUVI_API void NuviVideoDealSendMouseInfoMsg(const JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_DealUpdateMouseInfo(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_DealUpdateMouseInfoMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_Mouse_ProcessOsOutputMouseInfo(const void *block, u32 length, u32 mouseStream);
NUVI_API u32 JVQV_BranchMsgDataAuxMouseCtrl(JVQV_S_MESSAGE *msg);

/* ---- jvqv_mc_dec_wallpaper.cpp (VCTL) ---- */
NUVI_API void JVQV_McDealWallpaperMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealWallpaperDecCreateMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealWallpaperDecDeleteMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McDealWallPaperDecReportFmtMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_McSetSubSysCpuWallpaper(u32 cpuId, const void *wallpaperParam);
NUVI_API u32 JVQV_MC_CreateWallpaperDecoder(u32 wallpaperStream, u32 location);
NUVI_API u32 JVQV_MC_DeleteWallpaperDecoder(u32 wallpaperStream, u32 location);
NUVI_API u32 JVQV_McDealWallpaperDecReportFmt(const JVQV_S_MESSAGE *msg);
}

#endif /* MC_DEC_BRANCH_H */
