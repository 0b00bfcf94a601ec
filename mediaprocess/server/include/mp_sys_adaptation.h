/*
 * System adaptation of the media-process server: the only place where the
 * stream layer and the RTP stack reach sockets, sleeping and the process
 * mode. This is the desktop (Linux) form; the tuning values of the send-rate
 * strategy live here with their start values.
 */
#ifndef MP_SYS_ADAPTATION_H
#define MP_SYS_ADAPTATION_H

#include <stdbool.h>
#include <sys/socket.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Tuning values of the send-rate strategy, read and changed by it
 * (exported; mp_sys_tuning.cpp). The functions below are the server
 * library's own. */
NUVI_API extern i32 g_iDelayWaitForRecover;        /* ms added to the video jitter buffer */
NUVI_API extern u32 g_ulVideoJitterBufferLen;      /* video jitter-buffer length in ms */
NUVI_API extern u32 g_ulTopBandWidthDiscardedTime; /* count of bandwidth rises on a good network */

#define MP_DELAY_WAIT_FOR_RECOVER_START 200
#define MP_VIDEO_JITTER_BUFFER_LEN_START 60u
#define MP_TOP_BANDWIDTH_DISCARDED_TIME_START 12u

#define MP_SOCKET_SEND_BUFF_LEN 0x500000u  /* 5 MiB */
#define MP_SOCKET_RECV_BUFF_LEN 0x100000u  /* 1 MiB */
#define MP_BANDWIDTH_DETECT_TIME_MS 1000u
/* A failed send is reported for the first drop and every thousandth after it. */
#define MP_TX_DROP_REPORT_EVERY 1000u

/* Byte range of the IPv6 address in a network address record of the stack. */
#define MP_NW_ADDR_IPV6_OFFSET 8u
#define MP_NW_ADDR_IPV6_LEN 16u
#define MP_NW_ADDR_LEN 28u

u32 GetSocketBuffLen(void);
u32 GetRevcSokcetBuffLen(void);
u32 GetBandwidthDetectTime(void);
u32 MediaProIsMultiProcess(void);
u32 MediaProIsNeedRecreateSocket(void);
u32 IsMultiCastBindAny(void);
u32 InitSocket(void);
/* No list of signals to block on this platform. */
const int *GetSigList(void);

int ProcessGetScoektName(int sock, struct sockaddr *addr, socklen_t *addrLen);
int ProcessDeviceIoCtrl(int sock, i32 request, void *arg);
ssize_t ProcessSendTo(int sock, const void *data, i32 len, int flags, const struct sockaddr *addr,
                               socklen_t addrLen);
/* Closes sock; always 0. */
int CloseSocket(int sock);
/* Sleeps between cycles of the send/receive loop; usleep's result. */
int CycleDelayWaitTime(u32 us);

/* Whether a message to process procName belongs to this server: every name
 * does on this platform, where a single media-process server runs. */
bool CheckProcName(const char *procName, const char *ownName);
/* True when the record's IPv6 address (bytes 8..23 of the 28-byte network
 * address record) is all zero, or when there is no record. */
bool IsIpv6AddrZero(const void *nwAddr);
/* Reports a failed send of the transport with its running drop count. */
void PrintTxDropRet(u32 dropNum, i32 ret, int err);

NUVI_EXTERN_C_END

#endif /* MP_SYS_ADAPTATION_H */
