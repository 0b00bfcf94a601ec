/* Session records that the start-up creates: the control-connection record
 * and the endpoint HTTPS session record. */
#ifndef PC_SESSION_H
#define PC_SESSION_H

#include <netinet/in.h>
#include <stddef.h>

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

/* Pins a field of a record passed around whole to its offset. */
#define PC_RECORD_AT(type, field, offset) \
    NUVI_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " stays at " #offset)

#define PC_TRANSMIT_ID_LEN 65u
#define PC_TCP_BUFFER_LEN 4096u
#define PC_LAST_ADDR_LEN 128u

/* Reassembly buffer of the control channel (ProjectionCTcpBufferManager). */
typedef struct {
    u8 buffer[PC_TCP_BUFFER_LEN];
    u32 len; /* bytes held from the start of buffer */
} ProjectionCTcpBufferManager;
NUVI_STATIC_ASSERT(sizeof(ProjectionCTcpBufferManager) == 4100, "buffer manager is 4100 bytes");
PC_RECORD_AT(ProjectionCTcpBufferManager, len, 4096);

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
 * shutdown go under the channel's TLS lock. The fields keep their order
 * (the layout is pinned below); each run of them says which part owns it
 * and which thread or lock may touch it. */
typedef struct {
    /* Transport (pc_tcp.cpp). socket, ssl and sslCtx are set by the open and
     * cleared by the close, on the thread that opens or closes; ssl is used
     * only under the TLS lock. recvThread is guarded by the receive-thread
     * lock; the status and the two flags are atomic words. */
    i32 socket;                 /* -1, or 0 before the first connection, when none */
    void *ssl;                  /* SSL of the channel */
    void *sslCtx;               /* SSL_CTX of the channel */
    u32 sessionStatus;          /* ProjectionClientStatus; atomic (GetZirStatus, SetZirStatus) */
    pthread_t recvThread;       /* NET_TCP_RX, valid while recvThreadRunning */
    u32 recvThreadRunning;
    u32 connected;              /* 1 while the channel is open */
    ProjectionCTcpBufferManager bufferManager; /* receive thread only, or no receive thread running (asserted) */
    /* Keep-alive (pc_keepalive.cpp, answers in pc_conn_msgs.cpp): the
     * receive thread and the keep-alive timer; atomic words. The timer
     * handle is further down (keepAliveTimer). */
    u32 heartMissCount;         /* keep-alive ticks without an answer */
    u32 heartAnswered;          /* 1 after 21003 since the last heartbeat */
    /* Keys (pc_connect.cpp's answer readers, pc_wire.cpp, the media RTP
     * file): written by the connection set-up before the channel opens, read
     * by every sender, wiped by the close; no lock. */
    char transmitId[PC_TRANSMIT_ID_LEN]; /* secret: never logged */
    u32 sessionSerial;
    void *keepAliveTimer;       /* keep-alive: OsRelTimer, 10000 ms periodic; swapped atomically */
    ProjectionClientKeySet mediaKey;   /* secret: wiped at close */
    ProjectionClientKeySet updateKey;  /* secret: wiped at close */
    u32 useStandEncrypt;
    /* The endpoint's features: written by the connection set-up (and
     * supportRTPPriority by the device messages on the receive thread),
     * read by the session and the media side. */
    u32 serverFeature;          /* bit 1: the endpoint supports the mouse feature */
    u32 support4K;
    u32 supportRTPPriority;     /* atomic */
    /* Reconnect (pc_reconnect.cpp, pc_keepalive.cpp): the receive thread,
     * the keep-alive and reconnect timers and "process"; atomic words
     * (lastAddr: written by the open, read by the reconnect by code). */
    u32 reconnectCount;
    u32 reconnectLimit;         /* 0 when unset */
    u32 waitReconnectAnswer;
    u32 notifyWhenReconnectByCastCode;
    u32 reconnectType;          /* 0 by socket, 1 by projection code */
    u32 statusAtReconnect;
    char lastAddr[PC_LAST_ADDR_LEN];
    void *reconnectTimer;       /* OsRelTimer, 2000 ms periodic; swapped atomically */
    u8 continueFlag;
    u32 rtcpCount;
    u32 rtcpMiss;
    u32 rtcpLost;
    /* Share (pc_share.cpp); atomic words. The rest of the share's words
     * follow the trust run (startPending ... reverseCtrlGranted). */
    u32 submitDoneFlag;         /* share submit done */
    u32 submitDoneNext;         /* the word cleared with it at close */
    /* Notifications (pc_notify.cpp): what the application was last told;
     * atomic words, written by the notifier, read by the mirror. */
    u32 confState;          /* last conference state sent to the application */
    u32 auxState;           /* last auxiliary-stream state sent */
    /* Mirror: set at creation. The mirror's own run is at the end. */
    u32 mirrorType;         /* 1 at creation */
    /* Trust (pc_trust.cpp, pc_dovi.cpp, the mirror session): atomic words.
     * The authorisation run follows the media session id below. */
    u32 deviceTrustStatus;  /* 1 at creation */
    u32 mirrorTrustStatus;  /* 1 at creation */
    /* DOVI (pc_interface.cpp): the exported interface, on the caller's thread. */
    u32 doviInited;
    u32 doviStatus;
    void *mirrorKeyData;    /* PontivarMirrorRegitsterDataToKey */
    /* Media: the share's media session, atomic; read by the session, the
     * rate control and the key app. */
    u32 mediaSessionId;     /* media session of the share */
    /* Devices (pc_devices.cpp): under g_devCapLock. */
    PontivarRemoteDeviceCapabilitys remoteDevCap; /* the endpoint's device capabilities */
    /* Trust and authorisation (pc_trust.cpp, pc_conn_msgs.cpp on the
     * receive thread, the share and the mirror on "process"): atomic words;
     * trustTimer is swapped atomically. conferenceState belongs to the share. */
    u32 mirrorCtrlType;     /* authorisation words */
    u32 projectionCtrlType;
    u32 mirrorAuthorised;
    u32 projectionAuthorised;
    u32 connectingListMode;
    u32 conferenceState;    /* share: last p1 of 21014, passed to the media calls of a share; atomic */
    u32 projectionTrustStatus; /* trust status of projection (pc_trust.h values) */
    u32 trustBusyKind;      /* 1 DOVI, 2 mirror trust request pending */
    void *trustTimer;       /* OsRelTimer of a pending trust request, 35000 ms one-shot */
    /* Share (pc_share.cpp, pc_encoder_ctrl.cpp): "process" and the receive
     * thread; atomic words, the timer swapped atomically. */
    u32 startPending;       /* share: 20005 sent, neither 21010 nor 21006 yet (submitDoneNext is submit-sent) */
    void *shareTimeoutTimer; /* OsRelTimer of the share time-out, 3000 ms one-shot; taken out by whoever frees it */
    u8 multicastFlag;       /* isMultiCast of the last codec information extension */
    u32 reverseCtrlRunning; /* reverse control started by the share and not stopped since */
    u32 reverseCtrlGranted; /* the endpoint granted reverse control for this share (codec information) */
    /* Key app (pc_keyapp.cpp): the key-app task and "process"; atomic words. */
    u32 meetingStatus;      /* key app: the key's meeting status (0 or 1); atomic accesses */
    u32 extCodecInfo;       /* key app: extended codec-information switch; atomic accesses */
    /* Media (the media RTP, codec and capability files): atomic words. */
    u32 multiplexIndex;     /* RTP/RTCP multiplex index of the share; low 7 bits used */
    u32 supportH264Hw;      /* hardware H.264 encoding, written by the media side */
    u32 formatNegotiation;  /* the encoder size follows the negotiated picture format */
    /* Mirror (pc_mirror_session.cpp, pc_mirror_render.cpp): the receive
     * thread, "process", the key-app task and the supervision timer; atomic
     * words (mirrorCapsBuffer: the key-app task). mirrorType is further up. */
    u32 mirrorSessionId;    /* always 0: nothing assigns a media session id */
    u8 mirrorCapsBuffer[65]; /* key app: the mirror capability buffer of 40004 */
    u32 mirrorRecvStatus;   /* 1 while the mirror stream is received */
    u32 mirrorFlow[2];      /* mirror flow record: status, 2000 */
    void (*mirrorStatusCallback)(u32 status); /* 1 start receiving, 0 stop */
    void *realFrameRateDecTimer; /* OsRelTimer of the mirror supervision, 1000 ms periodic */
} tagProjectionCConnectCGlbMngrT;
NUVI_STATIC_ASSERT(sizeof(tagProjectionCConnectCGlbMngrT) == 4976, "control-connection record is 4976 bytes");
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, socket, 0);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, ssl, 8);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, sslCtx, 16);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, sessionStatus, 24);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, recvThread, 32);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, recvThreadRunning, 40);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, connected, 44);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, bufferManager, 48);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, heartMissCount, 4148);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, heartAnswered, 4152);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, transmitId, 4156);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, sessionSerial, 4224);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, keepAliveTimer, 4232);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, mediaKey, 4240);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, updateKey, 4344);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, useStandEncrypt, 4448);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, serverFeature, 4452);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, support4K, 4456);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, supportRTPPriority, 4460);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, reconnectCount, 4464);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, reconnectLimit, 4468);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, waitReconnectAnswer, 4472);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, notifyWhenReconnectByCastCode, 4476);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, reconnectType, 4480);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, statusAtReconnect, 4484);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, lastAddr, 4488);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, reconnectTimer, 4616);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, continueFlag, 4624);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, rtcpCount, 4628);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, rtcpMiss, 4632);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, rtcpLost, 4636);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, submitDoneFlag, 4640);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, submitDoneNext, 4644);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, confState, 4648);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, auxState, 4652);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, mirrorType, 4656);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, deviceTrustStatus, 4660);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, mirrorTrustStatus, 4664);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, doviInited, 4668);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, doviStatus, 4672);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, mirrorKeyData, 4680);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, mediaSessionId, 4688);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, remoteDevCap, 4692);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, mirrorCtrlType, 4784);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, projectionCtrlType, 4788);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, mirrorAuthorised, 4792);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, projectionAuthorised, 4796);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, connectingListMode, 4800);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, conferenceState, 4804);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, projectionTrustStatus, 4808);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, trustBusyKind, 4812);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, trustTimer, 4816);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, startPending, 4824);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, shareTimeoutTimer, 4832);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, multicastFlag, 4840);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, reverseCtrlRunning, 4844);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, reverseCtrlGranted, 4848);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, meetingStatus, 4852);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, extCodecInfo, 4856);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, multiplexIndex, 4860);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, supportH264Hw, 4864);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, formatNegotiation, 4868);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, mirrorSessionId, 4872);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, mirrorCapsBuffer, 4876);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, mirrorRecvStatus, 4944);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, mirrorFlow, 4948);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, mirrorStatusCallback, 4960);
PC_RECORD_AT(tagProjectionCConnectCGlbMngrT, realFrameRateDecTimer, 4968);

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
NUVI_STATIC_ASSERT(sizeof(ProjectionCAddrInfo) == 304, "address record is 304 bytes");
PC_RECORD_AT(ProjectionCAddrInfo, family, 0);
PC_RECORD_AT(ProjectionCAddrInfo, addr, 4);
PC_RECORD_AT(ProjectionCAddrInfo, urlHost, 132);
PC_RECORD_AT(ProjectionCAddrInfo, addr4, 260);
PC_RECORD_AT(ProjectionCAddrInfo, addr6, 276);

/* The endpoint HTTPS session record, g_pstHttpClientGlbMngr. The status
 * words are shared without a lock by the client task, the HTTPS callback
 * thread and the timer thread, through PcWordGet and PcWordSet. */
typedef struct {
    /* The HTTPS session (pc_connect.cpp, pc_https_serv.cpp): the client
     * task, the HTTPS callback thread and the timer thread; the status words
     * are atomic. */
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
    /* What the endpoint said of itself (the connect answers); read by the
     * session and the media side afterwards. */
    u32 remoteSupport;                   /* 1 when not given */
    u32 aesMode;                         /* 1 GCM, 0 CBC */
    u32 terminalType;
    char terminalVer[PC_HTTPS_TERMINAL_VER_LEN];
    /* The session's status and the endpoint's ports and address, set by
     * the connect; the RTP ports and the address are read by the media side. */
    u32 httpsStatus;                     /* ProjectionClientEStatus */
    u32 ctrlPort;                        /* 4999 */
    u32 httpsPort;                       /* 1444 */
    u32 remoteRtpPort;                   /* 2222 */
    u32 localRtpPort;                    /* 2222, then the port reserved */
    ProjectionCAddrInfo addrInfo;
    u32 sessionRequestResult;
    /* Media: written by the connect and the close, read by the media RTP
     * file and the mirror. */
    u32 mediaWord0;                      /* cleared on close */
    i32 mediaWord1;                      /* 1 on a session-id response, -1 on close */
    u32 portOccupationStreamId;          /* PC_NO_STREAM when none */
    u32 connectUpdatingReason;           /* notifications: stored for notify 306 */
    /* Mirror (pc_mirror_session.cpp): written by the mirror's start, read
     * by the media RTP file and the supervision. */
    char multicastAddr[PC_HTTPS_ADDR_LEN]; /* mirror multicast group */
    u32 multicastPort;                   /* 0: unicast; set only while mirror multicast is in use */
} ProjectionClientHttpClientGlbMngrT;
NUVI_STATIC_ASSERT(sizeof(ProjectionClientHttpClientGlbMngrT) == 1824, "HTTPS session record is 1824 bytes");
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, client, 0);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, responseType, 8);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, retryCount, 12);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, errorId, 16);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, responseStatus, 20);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, httpConnected, 24);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, verifyTimer, 32);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, authTimer, 40);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, sessionId, 48);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, controlId, 113);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, siteName, 178);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, localAddr, 690);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, remoteSupport, 820);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, aesMode, 824);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, terminalType, 828);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, terminalVer, 832);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, httpsStatus, 1344);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, ctrlPort, 1348);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, httpsPort, 1352);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, remoteRtpPort, 1356);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, localRtpPort, 1360);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, addrInfo, 1364);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, sessionRequestResult, 1668);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, mediaWord0, 1672);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, mediaWord1, 1676);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, portOccupationStreamId, 1680);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, connectUpdatingReason, 1684);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, multicastAddr, 1688);
PC_RECORD_AT(ProjectionClientHttpClientGlbMngrT, multicastPort, 1816);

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
