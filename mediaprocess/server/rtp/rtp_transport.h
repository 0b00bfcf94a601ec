/*
 * Transports of the RTP stack: the owner of one UDP socket (or of an
 * external path) and of the traffic ports of the RTP and RTCP instances
 * that share it. A transport is a kind-3 instance of the instance table and
 * runs under its slot lock, which its attached instances share; the
 * process-wide manager lists the transports for the stream layer's threads.
 * rtp_transport.cpp holds the records, addresses and ports,
 * rtp_transport_io.cpp the send and receive paths and the crypto queue,
 * rtp_transport_print.cpp the counters and prints.
 * Lock order: the transport's slot lock, then the manager lock.
 */
#ifndef RTP_TRANSPORT_H
#define RTP_TRANSPORT_H

#include <netinet/in.h>
#include <stddef.h>
#include <sys/socket.h>

#include "nuvi_base.h"
#include "rtp_buffer.h"
#include "rtp_instance.h"
#include "rtp_jitter_buffer.h"

NUVI_EXTERN_C_BEGIN

#define TRANS_MANAGER_MAX 255u
#define TRANS_PORT_NUM 255u
#define TRANS_HASH_NUM 256u
#define TRANS_CRYPTO_WORK_NUM 64u
#define TRANS_DEV_NAME_LEN 64u
#define TRANS_ADDR_LEN 28u
#define TRANS_RECV_BLOCK 2560u /* the whole data block of a pool buffer */
#define TRANS_MIN_DATAGRAM 4u  /* below this no packet of the stack fits */
#define TRANS_IO_BATCH 32u     /* datagrams one recvmmsg or sendmmsg call moves */
#define TRANS_PKT_OVERHEAD 42u /* Ethernet, IP and UDP headers */
#define TRANS_COST_UNIT 8000   /* thousandths of a bit per byte */
/* A port's burst rate covers at most this much of a round: a round that
 * comes late gets its rate's share of its time, not its burst rate over all
 * of it (the send thread's tick). */
#define TRANS_BURST_ROUND_US 2000u
/* A port that may burst lets its rate debt grow to this many rounds of its
 * burst above its rate before it waits (TransBurstAllowance): a picture of up
 * to that much leaves in as many rounds, and over any time t the port sends
 * at most t x its rate plus the allowance (and the packet that crosses it). */
#define TRANS_BURST_ROUNDS 2u
#define TRANS_BIND_RETRIES 5u
#define TRANS_FD_SELECT_LIMIT 1024
#define TRANS_INVALID_LOG_EVERY 5000u
#define RTP_TRANS_ENCRY_LOG_FILTER 10000u

#define TRANS_DIR_ENCRYPT 1u
#define TRANS_DIR_DECRYPT 2u
#define TRANS_HOOK_SEND 1u
#define TRANS_HOOK_RECV 2u

#define TRANS_MULTIPLEX_SEND 1u
#define TRANS_MULTIPLEX_RECV 2u

#define TRANS_PORT_TYPE_RTP 0u
#define TRANS_PORT_TYPE_OTHER 4u

#define TRANS_RECV_MODE_ALL 2u

#define TRANS_SSRC_OFFSET_RTP 8u
#define TRANS_SSRC_OFFSET_RTCP 4u

/* Crypto work states, written by the crypto hook. */
#define TRANS_CRYPTO_DONE 0u
#define TRANS_CRYPTO_FAILED 1u
#define TRANS_CRYPTO_WORKING 2u

/* Bits of the buffer's send byte and flag byte. */

/* A socket address of 28 bytes: IPv4 in its first 16, IPv6 in all. */
typedef union {
    struct sockaddr sa;
    struct sockaddr_in in4;
    struct sockaddr_in6 in6;
    u8 raw[TRANS_ADDR_LEN];
} TransAddr;
NUVI_STATIC_ASSERT(sizeof(TransAddr) == TRANS_ADDR_LEN, "a transport address is 28 bytes");

typedef struct {
    u32 socket;
    u64 transport;
    u32 recvMode;
} TransportManagerEntry;

typedef struct {
    u32 count;
    TransportManagerEntry entries[TRANS_MANAGER_MAX];
} TransportManager;

/* Handed to a port's receive callback. */
typedef struct {
    RTP_BUFFER *buffer;
    u8 skip;   /* only say whether the packet is the port's own */
    u8 shared; /* an RTCP port took it already */
    u8 spare[2];
    TransAddr from;
} TransRecvRecord;
NUVI_STATIC_ASSERT(sizeof(TransRecvRecord) == 40, "a receive record is five words");
NUVI_STATIC_ASSERT(offsetof(TransRecvRecord, skip) == 8, "skip flag at 8");
NUVI_STATIC_ASSERT(offsetof(TransRecvRecord, from) == 12, "source address at 12");

typedef struct {
    u32 refCount;
    TransAddr addr;
} TransPeerAddress;

typedef struct {
    u32 addrType;
    u32 tosQos; /* Tos in bits 0-15, Qos in bits 16-31 */
    TransAddr addrinfo;
    u32 recvMode;
    char devName[TRANS_DEV_NAME_LEN];
    u32 multicast;
    TransAddr group;
    TransAddr source;
    u16 portLow;
    u16 portHigh;
    u8 reuse;
} TransLocalConfig;

/* A list node embedded in a port; next/prev point at nodes, the head at
 * its own list record. */
typedef struct TransNode {
    struct TransNode *next;
    struct TransNode *prev;
    struct TransList *head;
} TransNode;

typedef struct TransList {
    TransNode node; /* sentinel */
    u32 count;
} TransList;

/* The external path: dir 1 sends buf (RTP_BUFFER *) to addr; dir 2 fills
 * *(RTP_BUFFER **)buf and addr with one received packet and returns 0, or
 * returns non-zero when none is left. */
typedef u32 (*TransSendRecvFunc)(void *owner, u32 transport, u32 dir, void *buf, TransAddr *addr);
/* The crypto hook: reads src, writes dst and sets *state (0 done, 1 failed,
 * 2 still working, finished later through the same word). */
typedef void (*TransCryptoFunc)(u32 user, void *ctx, u32 dir, RTP_BUFFER *src, RTP_BUFFER *dst, volatile u32 *state);
/* The redirect check of an encrypted transport: 1 when from sent an
 * authenticated packet, so that a redirect may move the remote address to it. */
typedef u32 (*TransRedirectAuthFunc)(void *ctx, const TransAddr *from);

struct TransportInstance;

typedef struct TrafficPort {
    u32 user;
    i32 runningCnt;
    RtpTickHandler tick;
    RtpRecvHandler recv;
    RtpSendHandler send;
    u64 sendMultiplex;
    u64 recvMultiplex;
    TransPeerAddress *peer;
    u8 autoRemote;
    TransAddr *txAddrRef;
    u32 bitrate;
    u32 burst;
    i64 rateDebt;
    i64 burstDebt;
    struct TransportInstance *transport;
    TransNode sendNode;
    TransNode recvNode;
    TransNode tickNode;
    TransNode hashNode;
    u32 portType;
    u32 sendCnt;
    u32 recvCnt;
} TrafficPort;

typedef struct {
    TransNode node;
    RTP_BUFFER *src;
    RTP_BUFFER *dst;
    volatile u32 state;
    u32 user;
    u32 prefix; /* bytes the source was moved past a multiplex id */
} CryptoWork;

typedef struct {
    u32 TxNum;
    u32 TxBytes;
    u32 RxNum;
    u32 RxBytes;
    u32 periodTxNum;
    u32 periodTxBytes;
    u32 periodRxNum;
    u32 periodRxBytes;
    u32 TxDrop;
    u32 RxDrop;
    u32 EncryptErr;
    u32 DecryptErr;
    u32 RxAllocErr;
    u32 RxCallNum;
} TransCounters;

/* The record of a transport (kind 3). Every field is guarded by the slot
 * lock of the transport. */
typedef struct TransportInstance {
    RtpComCtx *slot;
    TrafficPort *ports[TRANS_PORT_NUM];
    TransList sendList;
    TransList recvList;
    TransList tickList;
    TransList multiplexHash[TRANS_HASH_NUM];
    TransList ssrcHash[TRANS_HASH_NUM];
    u32 ssrcOffset;
    char devName[TRANS_DEV_NAME_LEN];
    u32 Tos;
    u32 localType;
    TransAddr local;
    u32 remoteType;
    TransAddr remote;
    TransAddr txAddr[TRANS_PORT_NUM];
    u32 multicastJoined;
    struct ip_mreq_source multicastReq;
    TransSendRecvFunc TransMode;
    u8 isRtcpCrypt;
    TransCryptoFunc encrypt;
    void *encryptCtx;
    TransCryptoFunc decrypt;
    void *decryptCtx;
    TransRedirectAuthFunc redirectAuth;
    void *redirectAuthCtx;
    CryptoWork work[TRANS_CRYPTO_WORK_NUM];
    TransList WorkIdle;
    TransList WaitDecrypt;
    TransList WaitEncrypt;
    u32 RunCnt;
    u32 TypeNotMatch;
    u8 Block;
    u8 rtcpOwnTxAddr;
    i32 Socket;
    i32 Realsock;
    u32 Qos;
    u32 decryptRetry;
    u32 sendMultiplexLen;
    u32 transportMultiplexLen;
    u8 ignore;
    TransCounters cnt;
    u32 duplicate;
    u32 Recventry;
    u32 Sendentry;
    /* Datagrams read ahead by one recvmmsg, taken one by one by the receive
     * path: buffer, sender and real length of each, from rxNext to rxCount. */
    RTP_BUFFER *rxBuf[TRANS_IO_BATCH];
    TransAddr rxFrom[TRANS_IO_BATCH];
    u32 rxLen[TRANS_IO_BATCH];
    u32 rxNext;
    u32 rxCount;
} TransportInstance;
NUVI_STATIC_ASSERT(sizeof(struct ip_mreq_source) == 12, "a source membership request is 12 bytes");

/* What a port's rate debt may reach beyond one round's rate budget, in
 * millibits: none for a port that does not burst. */
static inline i64 TransBurstAllowance(u32 bitrate, u32 burst)
{
    return burst > bitrate ? (i64)TRANS_BURST_ROUNDS * TRANS_BURST_ROUND_US * (burst - bitrate) : 0;
}

/* ---- instance, addresses and ports (rtp_transport.cpp) ---- */
u32 TransportInit(void);
u32 TransInstanceInit(RtpComCtx *slot, u32 dir);
void TransInstanceDeInit(RtpComCtx *slot);
u32 TransportSetLocalAddr(u32 h, TransLocalConfig *cfg);
u32 TransportSetRemoteAddr(u32 h, const TransAddr *addr, u32 type);
u32 TransportAttachTxAddr(u32 h, u32 user, const TransAddr *addr);
u32 TransportSetRtpMultiTxAddress(u32 h, u32 flag);
u32 TransportSetSpecifyAddr(u32 h, const u32 *users, u32 n, const TransAddr *addr);
u32 TransportSetAdaptPeerAddr(u32 h, u32 user, const TransAddr *addr, u8 autoRemote);
u32 TransportAttach(u32 h, u32 user, RtpRecvHandler recv, RtpSendHandler send, RtpTickHandler tick);
u32 TransportDettach(u32 h, u32 user);
u32 IsTransportExist(u32 h, u32 user);
u32 TransportUserControl(u32 h, u32 user, u32 on);
u32 TransportSetPortType(u32 h, u32 user, u32 type);
u32 TransportConfigMulitplex(u32 h, u32 user, u32 which, u64 value, u32 len);
u32 TransportSetBitrate(u32 h, u32 user, u32 rate);
u32 TransportSetBursty(u32 h, u32 user, u32 burst);
u32 TransportSetDuplicate(u32 h, u32 n);
u32 TransportSetEncryption(u32 h, u32 dir, void *ctx, TransCryptoFunc fn);
u32 TransportSetRtcpEncryption(u32 h, u32 dir, void *ctx, TransCryptoFunc fn);
u32 TransportSetRedirectAuth(u32 h, void *ctx, TransRedirectAuthFunc fn);
u32 TransportSetDecryptRetry(u32 h, u32 n);
u32 TransportRegSendRecv(u32 h, TransSendRecvFunc fn);
u32 TransportSetBlock(u32 h, u32 on);
u32 TransportSetIgnoreFlag(u32 h, u32 on);
/* The entries among the first min(count, max) whose recvMode is mode (all
 * for mode 2), copied into out; their number. */
u32 TransportGetTransports(TransportManagerEntry *out, u32 max, u32 mode);
u32 TransportGetByAddr(const TransAddr *local, const char *devName, u32 *out);

/* ---- send and receive paths (rtp_transport_io.cpp) ---- */
i64 TransportSendData2Network(u32 h, i32 elapsed, u32 type);
i64 TransportWriteExtraBits(u32 h, i64 *budget, u32 type);
void TransportTicks(u32 h, u32 elapsed);
void TransportReadDataFromNetwork(u32 h, u8 readable);
u32 TransportSendRaw(u32 h, const void *data, u32 len);
u32 TransportSendRawto(u32 h, const void *data, u32 len, const TransAddr *addr);
u32 TransportSendRawWithMultiplex(TransportInstance *trans, const void *data, u32 len);
/* Called from a decrypt hook: the handle of the transport whose datagram it
 * decrypts, with the datagram's source in *from; 0 outside a decrypt hook. */
u32 TransportDecryptSource(TransAddr *from);

/* ---- counters and prints (rtp_transport_print.cpp) ---- */
u32 TransportBytes(u32 h, u32 which);
u32 TransportPeriodNum(u32 h, u32 which);
void TransRtpLogPrint(u32 h);
u32 TransStreamLogPrint(u32 h, char *text, u32 size);
u32 TransInsPrint(RtpComCtx *slot, char *text, u32 size);
u32 TransportPrintNwInstance(char *text, u32 size);
/* Counts one crypto failure and logs the first and then every 10001st. */
void RtpTransportEncryptionFailLog(const TransportInstance *trans, const char *tag, u32 dir);

/* ---- shared by the transport's files ---- */
/* The transport of a valid kind-3 handle with its lock in *lock, or none
 * (logged with func unless it is none). */
TransportInstance *TransLock(u32 h, const char *func, OsMutex **lock);
socklen_t TransAddrLen(const TransAddr *addr);
/* Frees the datagrams read ahead and not yet taken (the socket closes). */
void TransDropReadAhead(TransportInstance *trans);

NUVI_EXTERN_C_END

#endif /* RTP_TRANSPORT_H */
