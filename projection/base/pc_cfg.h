/*
 * The client configuration block: one per process, from ProjectionClientCfgInit
 * to ProjectionClientCfgUninit. The session reads and writes its own fields
 * through ProjectionClientGetGlbCfg; the setters here serve the public
 * interface. The block has no lock: fields are whole 32-bit words, and those
 * another thread writes are read through PcWordGet (pc_session.h). The
 * app channel and the media side are told of a new CA folder and a new
 * display screen through what they registered (pc_cfg_links.h).
 */
#ifndef PC_CFG_H
#define PC_CFG_H

#include "nuvi_base.h"
#include "pontivar_types.h"

NUVI_EXTERN_C_BEGIN

#define PC_CFG_NAME_LEN 256u
#define PC_CFG_VERSION_LEN 128u
#define PC_CFG_DEVICE_TYPE_LEN 256u
#define PC_CFG_TLS_SHORT_LEN 16u
#define PC_CFG_PROTOCOL_LEN 32u

#define PC_CFG_CONNECT_WAIT_MS 9000u
#define PC_CFG_DEFAULT_CLIENT_NAME "appclient default"
#define PC_CFG_DEFAULT_CLIENT_VERSION "3.2"
#define PC_CFG_DEFAULT_DEVICE_TYPE "Windows"
#define PC_CFG_DEFAULT_DEVICE_TYPE_EXT "XC"
#define PC_CFG_SDK_VERSION "PontivarSDK 1.0.0"
/* The device type of this desktop platform. */
#define PC_TERMINAL_LOCAL_DEVICE_TYPE 6u
#define PC_CFG_XML_HEADER "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"

/* Screen scale factors: 8192 over the real screen's words; the defaults
 * when a word is 0 are close to 8192/1920 and 8192/1080. */
#define PC_CFG_SCALE_BASE 8192.0f
#define PC_CFG_SCALE_DEFAULT_0 4.2667f
#define PC_CFG_SCALE_DEFAULT_1 7.5852f

/* Encoder capability when the media-control client gives none. */
#define PC_CFG_ENC_HW_WIDTH 3840u
#define PC_CFG_ENC_HW_HEIGHT 2160u
#define PC_CFG_ENC_SW_WIDTH 1920u
#define PC_CFG_ENC_SW_HEIGHT 1080u
#define PC_CFG_ENC_FRAME_RATE 30u

/* One audio format: format, channels, sample rate, sample bits, isPCM, zovEVE. */
typedef struct {
    u32 format;
    u32 channels;
    u32 sampleRate;
    u32 sampleBits;
    u32 isPCM;
    u32 zovEVE;
} ProjectionClientAudioFormat;

/* codec, profile, level, width, height, frame rate, bandwidth, FEC. */
typedef struct {
    u32 codec;
    u32 profile;
    u32 level;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 bandwidth;
    u32 fec;
} ProjectionClientVideoCaps;

typedef struct {
    u32 connectWait;                            /* ms an HTTPS connect waits; 9000 */
    char zirCltName[PC_CFG_NAME_LEN];           /* "appclient default" */
    char zirCltVersion[PC_CFG_VERSION_LEN];     /* "3.2" */
    char deviceType[PC_CFG_DEVICE_TYPE_LEN];
    char deviceTypeExt[PC_CFG_DEVICE_TYPE_LEN]; /* "XC" */
    u32 presenceModule;                         /* stored only */
    u32 shareQuality;                           /* 1 */
    u32 shareAudio;
    u32 policyThird;                            /* stored only */
    u32 audioCapability[4];
    u32 videoCapability[4];
    char tlsCaPath[PONTIVAR_TLS_PATH_LEN];
    char tlsClientCertPath[PONTIVAR_TLS_PATH_LEN];
    char tlsThirdPath[PONTIVAR_TLS_PATH_LEN];
    char tlsShortText[PC_CFG_TLS_SHORT_LEN];
    u32 tlsVerifyMode;                          /* 1 */
    u32 tlsSecondValue;
    u32 transparentWindow;
    void *shareAppHandle;                       /* window shared when shareType is not 0 */
    u32 shareType;
    u32 displayScreen;
    u32 screenCount;                            /* 1 */
    u32 screenInfo[3];
    u32 realScreenSize[3];
    u32 mediaCapsAnswered;                      /* the endpoint's media-capability answer arrived */
    u32 mediaCapsApplied;                       /* counts answers applied; read it with PcWordGet before the negotiated caps */
    u32 displayMode;
    u32 devOSType;                              /* endpoint OS type; stored only */
    float screenScale[2];                       /* 8192 over real screen words 1 and 0 */
    u32 avNegotiated;
    u32 opusSupported;
    u32 zovEVESupported;
    u32 setBInUse;                              /* 1 while audio set B (PCM) is current */
    ProjectionClientAudioFormat audioSetA;
    ProjectionClientAudioFormat audioSetB;
    u32 codecInfo[3];                           /* width, height, frame rate */
    ProjectionClientVideoCaps commonVideoCaps;
    ProjectionClientAudioFormat currentAudio;
    u32 verifyResult;
    u32 encodeMode;                             /* 1 hardware H.264, 0 software */
    u8 cursorStreamSwitch;
    u16 cursorFrameRate;                        /* 60 is used while the switch is 0 */
    u32 cursorShape;
    u32 encWidth;
    u32 encHeight;
    u32 encFrameRate;
    u32 encCapValid;                            /* 1 once the media-control client gave it */
    u32 mirrorProjection;
    u32 trustSwitch;
    u32 featureSwitch;
    ProjectionClientVideoCaps mirrorCaps;
    PontivarVideoCallback videoCallback;
    PontivarAudioCallback audioCallback;
    char protocolHttps[PC_CFG_PROTOCOL_LEN];    /* "https" */
    char protocolTcp[PC_CFG_PROTOCOL_LEN];      /* "tcp" */
} ProjectionClientGlbCfg;

/* 0, or 19 when the block cannot be allocated. */
NUVI_API u32 ProjectionClientCfgInit(void);
/* Zeroes and frees the block; the pointer reads null afterwards. */
NUVI_API void ProjectionClientCfgUninit(void);
NUVI_API ProjectionClientGlbCfg *ProjectionClientGetGlbCfg(void);
/* 6 on this desktop platform. */
NUVI_API u32 ProjectionClientGetDeviceType(void);
NUVI_API void ProjectionClientInitScreenParam(void);
/* At most length characters of name; a name that does not fit leaves the old one. */
NUVI_API void ProjectionClientSetZirCltName(const char *name, u32 length);
NUVI_API u32 ProjectionClientShareSetPolicyCfg(const PontivarPolicy *policy);
NUVI_API u32 ProjectionClientShareGetPolicyCfg(PontivarPolicy *policy);
NUVI_API u32 ProjectionClientSetAudioCapabilityCfg(const PontivarAudioCapability *cap);
NUVI_API u32 ProjectionClientSetVideoCapabilityCfg(const PontivarVideoCapability *cap);
NUVI_API u32 ProjectionClientSetTransWindowCfg(i32 windowId, u64 windowHandle);
NUVI_API u32 ProjectionClientShareSetTlsCfg(const PontivarTlsInfo *tls);
NUVI_API u32 ProjectionClientSetDisplayScreenCfg(u32 screenId);
NUVI_API u32 ProjectionClientSetStartShaingInfoCfg(const PontivarStartSharingInfo *info);
NUVI_API u32 ProjectionClientGetSdkVersionCfg(char *buffer, u32 size);
/* *out gets the XML header followed by text; the caller frees it with OsMemFree. */
NUVI_API u32 ProjectionClientAddxmlVersionInfo(const char *text, char **out);
NUVI_API u32 ProjectionClientGetScreenType(void);
NUVI_API void ProjectionClientSetScreenNum(u32 count);
NUVI_API u32 ProjectionClientSetScreenInfoCfg(const PontivarScreenInfo *screen, const PontivarScreenInfo *realScreen);
NUVI_API void ProjectionClientSetPresenceModule(u32 value);
NUVI_API u32 ProjectionClientAdpterSetDevOSType(u32 osType);
NUVI_API u32 ProjectionClientSetVideoCallback(PontivarVideoCallback callback);
NUVI_API u32 ProjectionClientSetAudioCallback(PontivarAudioCallback callback);

NUVI_EXTERN_C_END

#endif /* PC_CFG_H */
