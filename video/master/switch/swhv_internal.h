/*
 * What the switch's sources share and nobody else uses: the trace and log
 * shorthands, the lock helpers, the module's tables, and the calls into the
 * parts of the switch and of the codec control adapter.
 */
#ifndef SWHV_INTERNAL_H
#define SWHV_INTERNAL_H

#include <cstring>
#include <mutex>

#include "jvqv_trace.h"
#include "jvqv_m_adapter.h"
#include "swhv.h"

#define SWHV_TRACE(level, ...) \
    JVQV_Trace(JVQV_GetVideoTracLevel(), (level), "SWHV", __func__, (u32)__LINE__, __VA_ARGS__)
#define SWHV_ERR_TRACE(...) SWHV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define SWHV_INFO_TRACE(...) SWHV_TRACE(JVQV_TRACE_INFO, __VA_ARGS__)
/* One record of the engine's main log under the given source name. */
#define SWHV_FILE_LOG(source, level, ...)                                                                              \
    JVQV_SlotLogRecord(0, (u8)(level), (source), (u8)strlen(source), (u32)__LINE__, __VA_ARGS__)

/* ---- swhv_queue.cpp ---- */
/* Takes the lock; a wait that keeps failing is traced and logged and answers
 * false, and the caller refuses: nothing runs unlocked. */
bool SwhSemP(OsSem *sem, const char *name);
void SwhSemV(OsSem *sem, const char *name);
/* Creates a lock with the count 1; a failure is traced and logged. */
void SwhSemCreate(OsSem *sem, const char *name);
/* The static ring storage of switch-to-video (0..44) and video-to-switch (45..56) empty queues. */
BiDirQueue *SwhEmptyQueueStorage(u32 swhvChan);

/* ---- swhv_chan.cpp ---- */
SWHV_S2V_DATA_CHAN_S *SwhS2VDataChans(void);
SWHV_V2S_DATA_CHAN_S *SwhV2SDataChans(void);


/* ---- swhv_route.cpp ---- */
NUVI_EXTERN_C_BEGIN
int SWHV_ProcAddVideoChanlMsgFromMain(JVQV_S_MESSAGE *msg);
int SWHV_ProcDelOneVideoChanlMsgFromMain(JVQV_S_MESSAGE *msg);
int SWHV_ProcDelAllVideoChanlMsgFromMain(JVQV_S_MESSAGE *msg);
int SWHV_ProcVideoSwitchMsgFromMain(JVQV_S_MESSAGE *msg);
NUVI_EXTERN_C_END

/* ---- swhv_videoProc.cpp ---- */
NUVI_EXTERN_C_BEGIN
int SWHV_ProcReportVideoH323Packet(JVQV_S_MESSAGE *msg);
int SwhvSendMouseInfo(JVQV_S_MESSAGE *msg);
int Swhv_DestoryOneQueue(JVQV_S_MESSAGE *msg);
int SwhvProcMjpegStream(JVQV_S_MESSAGE *msg);
NUVI_API u32 SwhvSendMjpegStream(u32 strmNo, const char *data, u32 length);
NUVI_EXTERN_C_END

/* ---- swhv_secprocess.cpp ---- */
NUVI_EXTERN_C_BEGIN
/* The switch-side FEC channels, as the route handlers ask for them. */
void *SwhvSecCreateDecHandle(u32 ecChan, u32 protocol, u32 svc, u32 h263Plus, u32 on);
u32 SwhvSecDeleteDecHandle(void *handle);
u32 SwhvSecDeleteEncHandle(void *handle);
u32 SwhvSecClearDecHandle(void *handle);
u32 SwhvSecDecProcess(void *handle, void *rtp, u32 len);
NUVI_EXTERN_C_END
/* Carves n memory records out of one pool buffer taken with take (sizes up
 * to limit in all, alignment gaps inside poolLen); 0, or 1 with nothing taken. */
u32 SwhCarveMemory(TagVidEcMemRec *records, i32 n, u32 limit, u32 poolLen, void *(*take)(int *), const char *noBuf);
/* Gives record 0's buffer back and clears every record's addresses. */
u32 SwhFreeCarvedMemory(TagVidEcMemRec *records, i32 n, u32 (*giveBack)(void *));

/* ---- swhv_shareq.cpp ---- */
/* Writes one buffer to the stream's queue as a sent packet does (given back
 * in callback mode); on failure the buffer stays the caller's. */
NUVI_EXTERN_C_BEGIN
u32 SwhvWriteOneQueueBuff(u32 strmNo, QueueBuffer *buffer);
NUVI_EXTERN_C_END

/* ---- swhv_forward.cpp ---- */
/* Frees what a channel's pending send list still holds (before its queue goes). */
void SwhvDropPendingOfChan(u32 chan);

/* ---- swhv_chanctrl.cpp ---- */
NUVI_EXTERN_C_BEGIN
int SWHV_ProModifySecCap(JVQV_S_MESSAGE *msg);
int SWHV_ProModifyDecVidPT(JVQV_S_MESSAGE *msg);
int SWHV_UpdateFrameRate(JVQV_S_MESSAGE *msg);
NUVI_EXTERN_C_END

NUVI_EXTERN_C_BEGIN
int SWHV_ProcVideo10msTimerMsg(JVQV_S_MESSAGE *msg);
NUVI_EXTERN_C_END

// The debug commands' one output buffer, held under its lock for a whole command's print.
char *SWHV_GetSwhvOutputBuf(void);
u32 SWHV_GetSwhvOutputBufSize(void);
std::mutex &SwhvDbgOutputLock(void);

#endif /* SWHV_INTERNAL_H */
