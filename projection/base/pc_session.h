/* Session records that the start-up creates: the control-connection record
 * and the endpoint HTTPS session record. */
#ifndef PC_SESSION_H
#define PC_SESSION_H

#include <netinet/in.h>

#include <pthread.h>

#include "nuvi_base.h"
#include "pontivar_types.h"

#ifdef __cplusplus
class ProjectionClientHttpsClient;
#else
typedef struct ProjectionClientHttpsClient ProjectionClientHttpsClient;
#endif

NUVI_EXTERN_C_BEGIN

/* ProjectionClientStatus */
typedef enum {
    PC_STATUS_FREE = 0,
    PC_STATUS_CONNECTING = 1,
    PC_STATUS_VERIFYING = 2,
    PC_STATUS_VERIFY = 3,
    PC_STATUS_CONNECT = 4,
    PC_STATUS_SEND = 5,
    PC_STATUS_MIRRORING = 6,
    PC_STATUS_DISCONNECTING = 7,
    PC_STATUS_BUTT = 8
} ProjectionClientStatus;

#define PC_TRANSMIT_ID_LEN 65u
#define PC_TCP_BUFFER_LEN 4096u
#define PC_LAST_ADDR_LEN 128u

/* Reassembly buffer of the control channel (ProjectionCTcpBufferManager). */
typedef struct {
    u8 buffer[PC_TCP_BUFFER_LEN];
    u32 len; /* bytes held from the start of buffer */
} ProjectionCTcpBufferManager;

/* One set of media key material as the authorisation grant hands it out. */
typedef struct {
    i32 index;
    char iv[17];
    char key0[33];
    char key1[33];
    char aad[17];
} ProjectionClientKeySet;
NUVI_STATIC_ASSERT(sizeof(ProjectionClientKeySet) == 104, "key set is 104 bytes");

/* The control-connection record, g_pstConnGlbMngr (tagProjectionCConnectCGlbMngrT).
 * Words shared by the receive thread, the timer thread and "process" are
 * read and written through PcWordGet and PcWordSet; TLS reads, writes and
 * shutdown go under the channel's TLS lock. */
typedef struct {
    i32 socket;                 /* -1, or 0 before the first connection, when none */
    void *ssl;                  /* SSL of the channel */
    void *sslCtx;               /* SSL_CTX of the channel */
    u32 sessionStatus;          /* ProjectionClientStatus */
    pthread_t recvThread;       /* NET_TCP_RX, valid while recvThreadRunning */
    u32 recvThreadRunning;
    u32 connected;              /* 1 while the channel is open */
    ProjectionCTcpBufferManager bufferManager; /* receive thread only */
    u32 heartMissCount;         /* keep-alive ticks without an answer */
    u32 heartAnswered;          /* 1 after 21003 since the last heartbeat */
    char transmitId[PC_TRANSMIT_ID_LEN]; /* secret: never logged */
    u32 sessionSerial;
    void *keepAliveTimer;       /* OsRelTimer, 10000 ms periodic */
    ProjectionClientKeySet mediaKey;   /* secret: wiped at close */
    ProjectionClientKeySet updateKey;  /* secret: wiped at close */
    u32 useStandEncrypt;
    u32 serverFeature;          /* bit 1: the endpoint supports the mouse feature */
    u32 support4K;
    u32 supportRTPPriority;
    u32 reconnectCount;
    u32 reconnectLimit;         /* 0 when unset */
    u32 waitReconnectAnswer;
    u32 notifyWhenReconnectByCastCode;
    u32 reconnectType;          /* 0 by socket, 1 by projection code */
    u32 statusAtReconnect;
    char lastAddr[PC_LAST_ADDR_LEN];
    void *reconnectTimer;       /* OsRelTimer, 2000 ms periodic */
    u8 continueFlag;
    u32 rtcpCount;
    u32 rtcpMiss;
    u32 rtcpLost;
    u32 submitDoneFlag;         /* share submit done */
    u32 submitDoneNext;         /* the word cleared with it at close */
    u32 confState;          /* last conference state sent to the application */
    u32 auxState;           /* last auxiliary-stream state sent */
    u32 mirrorType;         /* 1 at creation */
    u32 deviceTrustStatus;  /* 1 at creation */
    u32 mirrorTrustStatus;  /* 1 at creation */
    u32 doviInited;
    u32 doviStatus;
    void *mirrorKeyData;    /* PontivarMirrorRegitsterDataToKey */
    u32 mediaSessionId;     /* media session of the share */
    PontivarRemoteDeviceCapabilitys remoteDevCap; /* the endpoint's device capabilities */
    u32 mirrorCtrlType;     /* authorisation words */
    u32 projectionCtrlType;
    u32 mirrorAuthorised;
    u32 projectionAuthorised;
    u32 connectingListMode;
    u32 conferenceState;    /* last p1 of 21014, passed to the media calls of a share */
    u32 projectionTrustStatus; /* trust status of projection (pc_trust.h values) */
    u32 trustBusyKind;      /* 1 DOVI, 2 mirror trust request pending */
    void *trustTimer;       /* OsRelTimer of a pending trust request, 35000 ms one-shot */
    u32 startPending;       /* share: 20005 sent, neither 21010 nor 21006 yet (submitDoneNext is submit-sent) */
    void *shareTimeoutTimer; /* OsRelTimer of the share time-out, 3000 ms one-shot; taken out by whoever frees it */
    u8 multicastFlag;       /* isMultiCast of the last codec information extension */
    u32 reverseCtrlRunning; /* reverse control started by the share and not stopped since */
    u32 reverseCtrlGranted; /* the endpoint granted reverse control for this share (codec information) */
    u32 meetingStatus;      /* key app: the key's meeting status (0 or 1); atomic accesses */
    u32 extCodecInfo;       /* key app: extended codec-information switch; atomic accesses */
    u32 multiplexIndex;     /* RTP/RTCP multiplex index of the share; low 7 bits used */
    u32 supportH264Hw;      /* hardware H.264 encoding, written by the media side */
    u32 formatNegotiation;  /* the encoder size follows the negotiated picture format */
    u32 mirrorSessionId;    /* always 0: nothing assigns a media session id */
    u8 mirrorCapsBuffer[65]; /* key app: the mirror capability buffer of 40004 */
    u32 mirrorRecvStatus;   /* 1 while the mirror stream is received */
    u32 mirrorFlow[2];      /* mirror flow record: status, 2000 */
    void (*mirrorStatusCallback)(u32 status); /* 1 start receiving, 0 stop */
    void *realFrameRateDecTimer; /* OsRelTimer of the mirror supervision, 1000 ms periodic */
} tagProjectionCConnectCGlbMngrT;

NUVI_API u32 ProjectionClientTcpInit(void);
NUVI_API void ProjectionClientTcpUninit(void);
NUVI_API tagProjectionCConnectCGlbMngrT *ProjectionClientGetTcpClientGlbMngr(void);
NUVI_API u32 GetZirStatus(void);
NUVI_API void SetZirStatus(u32 status);
NUVI_API const char *GetZirStatusName(u32 status);
/* Writes 3 when free, 1 when sending, 0 otherwise; 0. */
NUVI_API u32 GetServStatus(i32 *out);

#define PC_HTTPS_ID_LEN 65u
#define PC_HTTPS_SITE_NAME_LEN 512u
#define PC_HTTPS_ADDR_LEN 128u
#define PC_HTTPS_TERMINAL_VER_LEN 512u
#define PC_CTRL_PORT 4999u
#define PC_HTTPS_PORT 1444u
#define PC_RTP_PORT 2222u
#define PC_NO_STREAM 0xFFFFFFFFu
#define PC_HTTPS_RETRY_NONE 255u  /* retryCount when the endpoint gave none */

/* ProjectionClientEStatus, the HTTPS status (names by GetHttpsStatusName). */
typedef enum {
    PC_HTTPS_FREE = 0,
    PC_HTTPS_CONNECTING = 1,
    PC_HTTPS_VERIFYING = 2,
    PC_HTTPS_VERIFY = 3,
    PC_HTTPS_CONNECT = 4,
    PC_HTTPS_SEND = 5,
    PC_HTTPS_CANCELING = 6,
    PC_HTTPS_DISCONNECTING = 7,
    PC_HTTPS_BUTT = 8
} ProjectionClientEStatus;

/* Response types (names by ProjectionClientHttpGetStateStr). */
typedef enum {
    PROJECTION_HTTPS_RESPONSE_SESSIONID = 0,
    PROJECTION_HTTPS_RESPONSE_CERTIFICATE = 1,
    PROJECTION_HTTPS_RESPONSE_NOPASSWORD = 2,
    PROJECTION_HTTPS_RESPONSE_AUTHRESULT = 3,
    PROJECTION_HTTPS_RESPONSE_LOGOUT = 4,
    PROJECTION_HTTPS_RESPONSE_SUBMIT = 5,
    PROJECTION_HTTPS_RESPONSE_MAILBOX = 6,
    PROJECTION_HTTPS_RESPONSE_MICOPR = 7,
    PROJECTION_HTTPS_RESPONSE_SPEAKEROPR = 8,
    PROJECTION_HTTPS_RESPONSE_REMOTEKEYOPR = 9,
    PROJECTION_HTTPS_RESPONSE_SETEDITBOXSTRING = 10,
    PROJECTION_HTTPS_RESPONSE_ENTERCAMCONTROL = 11,
    PROJECTION_HTTPS_RESPONSE_CALNUMBER = 12,
    PROJECTION_HTTPS_RESPONSE_HANGUPCALL = 13,
    PROJECTION_HTTPS_RESPONSE_SPEAKERVOLUME = 14,
    PROJECTION_HTTPS_RESPONSE_CAMCONTROL = 15,
    PROJECTION_HTTPS_RESPONSE_SECONDDAIL = 16,
    PROJECTION_HTTPS_RESPONSE_CANCELCALL = 17,
    PROJECTION_HTTPS_RESPONSE_ENDCONF = 18,
    PROJECTION_HTTPS_RESPONSE_NONE = 19
} ProjectionClientHttpResponseType;

/* Error ids of the record; any other value is the endpoint's "error" id. */
#define PC_HTTPS_ERR_NONE 0u
#define PC_HTTPS_ERR_FIELD_MISSING 2u
#define PC_HTTPS_ERR_BUSY 4u
#define PC_HTTPS_ERR_UPGRADING 6u
#define PC_HTTPS_ERR_DENIED 13u
#define PC_HTTPS_ERR_LOCKED 14u

/* The endpoint address in use; both socket addresses carry port 4999. */
typedef struct {
    u32 family;                    /* AF_INET 2 or AF_INET6 10 */
    char addr[PC_HTTPS_ADDR_LEN];
    char urlHost[PC_HTTPS_ADDR_LEN]; /* the address, IPv6 in square brackets */
    struct sockaddr_in addr4;
    struct sockaddr_in6 addr6;
} ProjectionCAddrInfo;

/* The endpoint HTTPS session record, g_pstHttpClientGlbMngr. The status
 * words are shared without a lock by the client task, the HTTPS callback
 * thread and the timer thread, through PcWordGet and PcWordSet. */
typedef struct {
    ProjectionClientHttpsClient *client; /* owned */
    u32 responseType;                    /* ProjectionClientHttpResponseType; 19 when none; atomic accesses */
    u32 retryCount;                      /* 255 when not given */
    u32 errorId;
    u32 responseStatus;                  /* 0 accepted; 1 pending, refused or stopped */
    u32 httpConnected;
    void *verifyTimer;                   /* OsRelTimer, one-shot 3000 ms */
    void *authTimer;                     /* OsRelTimer, periodic 240 ms */
    char sessionId[PC_HTTPS_ID_LEN];
    char controlId[PC_HTTPS_ID_LEN];
    char siteName[PC_HTTPS_SITE_NAME_LEN];
    char localAddr[PC_HTTPS_ADDR_LEN];
    u32 remoteSupport;                   /* 1 when not given */
    u32 aesMode;                         /* 1 GCM, 0 CBC */
    u32 terminalType;
    char terminalVer[PC_HTTPS_TERMINAL_VER_LEN];
    u32 httpsStatus;                     /* ProjectionClientEStatus */
    u32 ctrlPort;                        /* 4999 */
    u32 httpsPort;                       /* 1444 */
    u32 remoteRtpPort;                   /* 2222 */
    u32 localRtpPort;                    /* 2222, then the port reserved */
    ProjectionCAddrInfo addrInfo;
    u32 sessionRequestResult;
    u32 mediaWord0;                      /* cleared on close */
    i32 mediaWord1;                      /* 1 on a session-id response, -1 on close */
    u32 portOccupationStreamId;          /* PC_NO_STREAM when none */
    u32 connectUpdatingReason;           /* stored for notify 306 */
    char multicastAddr[PC_HTTPS_ADDR_LEN]; /* mirror multicast group */
    u32 multicastPort;                   /* 0: unicast; set only while mirror multicast is in use */
} ProjectionClientHttpClientGlbMngrT;

/* 0; 19 without memory; 1 when the client cannot be made or initialised. */
NUVI_API u32 ProjectionClientInitHttps(void);
NUVI_API void ProjectionClientUninitHttpsClientToProjectionSrv(void);
NUVI_API ProjectionClientHttpClientGlbMngrT *ProjectionClientGetHttpsClientGlbMngr(void);
/* Certificate decision of every HTTPS client: 1 accept, 0 reject. */
NUVI_API int HttpVerifyIssuerInfo(ProjectionClientCertfileInfo *info);

NUVI_EXTERN_C_END

#ifdef __cplusplus
// Words of the session records that several threads read and write without
// a lock (the receive thread, the timer thread, the HTTPS callback thread and
// "process"): every access to one goes through these.
template <typename T>
inline T PcWordGet(const T &word)
{
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}

template <typename T, typename V>
inline void PcWordSet(T &word, V value)
{
    __atomic_store_n(&word, static_cast<T>(value), __ATOMIC_RELEASE);
}

/* Adds one and returns the new value. */
template <typename T>
inline T PcWordBump(T &word)
{
    return __atomic_add_fetch(&word, static_cast<T>(1), __ATOMIC_ACQ_REL);
}

/* Stores value and returns the word it replaced. */
template <typename T, typename V>
inline T PcWordSwap(T &word, V value)
{
    return __atomic_exchange_n(&word, static_cast<T>(value), __ATOMIC_ACQ_REL);
}
#endif

#endif /* PC_SESSION_H */
