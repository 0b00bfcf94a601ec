/*
 * What the server task calls of the stream layer, the HID link and the RTP
 * stack (the video channels' calls are in vid_layer.h). The stream
 * lifecycle, task and posting come from the stream layer's own header; the
 * signatures here are those the server relies on.
 */
#ifndef MP_SERVER_CALLS_H
#define MP_SERVER_CALLS_H

#include <stdbool.h>

#include "crypto_layer.h"
#include "mediaprocess_msg.h"
#include "mediaprocess_server.h"
#include "mp_stream.h"
#include "nuvi_base.h"
#include "os_msg.h"
#include "rtp_layer.h"

NUVI_EXTERN_C_BEGIN

/* ---- stream configuration, feedback and statistics ---- */
/* Bind request of one local address; the port range and the socket option
 * byte are filled by the server task. */
typedef struct {
    u32 userId;
    u32 strmNo;
    u16 *port; /* in: requested, out: bound */
    u32 recvMode;
    char ip[64];
    char dev[64];
    u32 multiOption;
    char multiAddr1[64];
    char multiAddr2[64];
    u16 portLow;
    u16 portHigh;
    u8 sockOption;
} StrmBindAddrReq;

u32 StreamSsnEnableNonSocketMode(u32 userId, u32 strmNo, u8 enable, u64 first, u64 second);
u32 StreamSetProtocol(u32 strmNo, u32 protocol);
u32 StreamSetPayload(u32 strmNo, u8 payload);
u32 StreamSetDtmfPayload(u32 strmNo, u8 payload);
u32 StreamSetMaxUserBandwidth(u32 userId, u32 bitrate);
u32 StreamSsnSetBandwidth(u32 userId, u32 sessionType, u32 bitrate);
u32 StreamSetMaxBandwidth(u32 strmNo, u32 bitrate);
u32 StreamCreateRtpChannel(u32 strmNo);
u32 StreamSetJitterLength(u32 strmNo, u32 jitterMs, u32 sample);
u32 StreamSetRtpBit1x(u32 strmNo, u32 extendId);
u32 StreamSsnEnableRetrans(u32 userId, u32 sessionType, u8 nack, u8 arq, u8 third);
u32 StreamSsnSetMultiplexHdr(u32 userId, u32 strmNo, u32 kind, u64 multiId, u32 multiLen);
u32 StreamSetMultiplex(u32 strmNo, u64 multiId, u32 multiLen);
u32 StreamStrgySetAutoDownAntiLossAlg(u32 strmNo, u32 antiLoss);
u32 StreamSsnCreateRtcpByTxAddr(u32 userId, u32 strmNo, const char *addr, u16 port, u16 localPort);
void StreamFillSetlocalAddrParam(StrmBindAddrReq *req, u32 userId, u32 strmNo, StreamParam *param);
void StreamFillSetlocalRtcpAddrParam(StrmBindAddrReq *req, u32 userId, u32 strmNo, const char *ip, const char *dev,
                                     u32 recvMode, u16 *port);
u32 StreamSsnBindLoalRtpAddr(StrmBindAddrReq *req);
u32 StreamSsnBindLoalRtcpAddr(StrmBindAddrReq *req);
u32 StreamSsnSetRtpRmtAddr(u32 userId, u32 strmNo, u16 port, const char *addr);
u32 StreamSsnSetRtcpRmtAddr(u32 userId, u32 strmNo, u16 port, const char *addr);
u32 StreamSsnConfigSnp(u32 userId, u32 interval);
u32 StreamSetMultiplexToTransport(u32 strmNo);
u32 StreamSetSSRC(u32 strmNo, u32 ssrc, u8 fixed);
u32 StreamRefreshSsrc(u32 strmNo, u32 ssrc, u8 fixed);
u32 StreamStrgyEnableSvcMode(u32 strmNo, u8 fixed);
u32 StreamSsnSetRedirectModifyMode(u32 userId, u32 strmNo, u32 mode);
u32 StreamSsnSetAutoRemoteAddressMode(u32 strmNo, u8 autoRemote);
u32 StreamSetCastType(u32 strmNo, u32 castType);
u32 StreamSetAntiLoss(u32 strmNo, u32 antiLoss);
u32 StreamGetLineInfo(u32 userId, void *out);
u32 StreamGetNetworkInfo(u32 strmNo, void *out);
u32 StreamGetErrorInfo(u32 strmNo, void *out);
u32 StreamGetJitterInfo(u32 strmNo, void *out);
u32 StreamConfigH460(u32 mode);
u32 StreamSsnConfigKeepAlive(u32 userId, u32 sessionType, const MediaProcessKeepAlive *keepAlive);
u32 StreamSetLogPrintThreshold(u32 lineIndex, const MediaProcessLogThreshold *threshold);
u32 StreamSetUserParam(u32 userId, const MediaProcessUserParam *param);
u32 StrmStrgyExternalDelayAndJitter(u32 strmNo, i32 totalDelay, u32 secondDelay, u32 netJitter, u32 curJitter);
u32 StreamSendFlowIndication(u32 strmNo, u32 rate);
u32 StreamSendFlowRequest(u32 strmNo, u32 rate);
u32 StreamFirRequest(u32 strmNo);
u32 StreamPliFeedBack(u32 strmNo);
u32 StreamSsnSendMultiFlowRequest(u32 userId, u32 strmNo, const StreamFlowItem *items, u32 num);
u32 StreamSsnAttachAppCtrlQueue(u32 strmNo, u32 queueId);
u32 StrmWriteData(u32 strmNo, void **buffers, u32 count);
u32 StrmReadData(u32 strmNo, void **buffers, u32 count);

/* ---- RTP stack (the buffer pool and queues: rtp_buffer.h) ---- */
u32 RtpUtilGetProduct(void);

/* ---- debug prints and settings; prints write text into out ---- */
typedef void (*MediaProcTraceFn)(const char *format, ...);
void StreamDbgTrace(MediaProcTraceFn trace);
void StreamConfigDbgLevel(u32 index, u8 on);
u32 StreamPrintUser(u8 one, u32 userId, char *out, u32 size);
u32 StreamPrintSession(u32 userId, u32 sessionType, char *out, u32 size);
u32 StreamPrintGlobalConfig(char *out, u32 size);
u32 StreamPrintAutoInfo(u32 userType, char *out, u32 size);
u32 StrgyPrintFecLostRecord(char *out, u32 size);
u32 RtpConfigMaxResendRate(u32 rate);
u32 StrmSetStrgyRateMode(u32 mode);
u32 StreamCfgDataDrop(u32 strmNo, u8 drop);

/* ---- system adaptation ---- */
u32 MediaProIsMultiProcess(void);
bool CheckProcName(const char *procName, const char *ownName);

NUVI_EXTERN_C_END

#endif /* MP_SERVER_CALLS_H */
