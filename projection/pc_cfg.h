/* The client configuration block: one per process. */
#ifndef PC_CFG_H
#define PC_CFG_H

#include "nuvi_base.h"
#include "pontivar_types.h"

/* Lays out the client's settings and negotiated values as one flat block and declares the calls
   that set it up, change it and read it. The main task's init in pc_glb.cpp runs
   ProjectionClientCfgInit after both HTTPS clients are up and before the media service starts. The
   client name is set last, once all of these have succeeded. Text is held in fixed arrays inside
   the block, so a string must fit its array together with its terminator. */
NUVI_EXTERN_C_BEGIN

typedef void (*PontivarVideoCallback)(const void *frame);
/* Neither callback type has a user-data argument, so a receiver must find its own state by other
   means. Here the length comes before the data pointer. */
typedef void (*PontivarAudioCallback)(u64 length, const void *data, u64 timestamp);

/* One audio format: format, channels, sample rate, sample bits, isPCM, zovEVE. */
typedef struct {
    /* Six u32 words without padding, 24 bytes, so two formats can be compared as whole blocks. */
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
    u32 connectWait;               /* ms an HTTPS connect waits; 9000 */
    /* Room for 255 characters and the terminator. */
    char zirCltName[256];          /* "appclient default" */
    char zirCltVersion[128];       /* "3.2" */
    char deviceType[256];
    char deviceTypeExt[256];       /* "XC" */
    u32 presenceModule;
    u32 shareQuality;              /* 1 */
    u32 shareAudio;
    u32 policyThird;
    u32 audioCapability[4];
    u32 videoCapability[4];
    char tlsCaPath[512];
    char tlsClientCertPath[512];
    char tlsThirdPath[512];
    char tlsShortText[16];
    u32 tlsVerifyMode;             /* 1 */
    u32 tlsSecondValue;
    u32 transparentWindow;
    /* Kept at 64 bits whatever the build's pointer size, matching the handle parameter of
       ProjectionClientSetTransWindowCfg. */
    u64 shareAppHandle;
    u32 shareType;
    u32 displayScreen;
    u32 screenCount;               /* 1 */
    u32 screenInfo[3];
    u32 realScreenSize[3];
    u32 mediaCapsAnswered;
    u32 displayMode;
    u32 devOSType;
    float screenScale[2];
    u32 avNegotiated;
    u32 opusSupported;
    u32 zovEVESupported;
    u32 setBInUse;
    ProjectionClientAudioFormat audioSetA;
    ProjectionClientAudioFormat audioSetB;
    u32 codecInfo[3];              /* width, height, frame rate */
    ProjectionClientVideoCaps commonVideoCaps;
    ProjectionClientAudioFormat currentAudio;
    u32 verifyResult;
    u32 encodeMode;                /* 1 hardware H.264 */
    /* One padding byte follows to align the u16, so the two fields take four bytes together. */
    u8 cursorStreamSwitch;
    u16 cursorFrameRate;
    u32 cursorShape;
    u32 encWidth;
    u32 encHeight;
    u32 encFrameRate;
    u32 encCapValid;
    u32 mirrorProjection;
    u32 trustSwitch;
    u32 featureSwitch;
    ProjectionClientVideoCaps mirrorCaps;
    PontivarVideoCallback videoCallback;
    PontivarAudioCallback audioCallback;
    char protocolHttps[32];        /* "https" */
    char protocolTcp[32];          /* "tcp" */
} ProjectionClientGlbCfg;

/* On a nonzero result the main task's init stops both HTTPS clients, unregisters task "process"
   and reports the start-up as failed. */
NUVI_API u32 ProjectionClientCfgInit(void);
/* Also runs when the media service fails to start, at which point the HTTPS clients are still up;
   on a full teardown they are stopped first. */
NUVI_API void ProjectionClientCfgUninit(void);
/* The pointer is not const, so a caller can write to the block directly, past the setters below. */
NUVI_API ProjectionClientGlbCfg *ProjectionClientGetGlbCfg(void);
NUVI_API void ProjectionClientInitScreenParam(void);
/* The length excludes the terminator: pc_glb.cpp passes the strnlen of the application name, 3 for
   "abc". */
NUVI_API void ProjectionClientSetZirCltName(const char *name, u32 length);
NUVI_API u32 ProjectionClientShareSetPolicyCfg(const PontivarPolicy *policy);
NUVI_API u32 PontivarKeySetPolicyCfg(const PontivarPolicy *policy);
NUVI_API u32 ProjectionClientShareGetPolicyCfg(PontivarPolicy *policy);
NUVI_API u32 ProjectionClientSetAudioCapabilityCfg(const PontivarAudioCapability *cap);
NUVI_API u32 ProjectionClientSetVideoCapabilityCfg(const PontivarVideoCapability *cap);
NUVI_API u32 ProjectionClientSetTransWindowCfg(i32 windowId, u64 windowHandle);
NUVI_API u32 ProjectionClientShareSetTlsCfg(const PontivarTlsInfo *tls);
NUVI_API u32 ProjectionClientSetDisplayScreenCfg(u32 screenId);
NUVI_API u32 ProjectionClientSetStartShaingInfoCfg(const PontivarStartSharingInfo *info);
NUVI_API u32 ProjectionClientGetSdkVersionCfg(char *buffer, u32 size);
NUVI_API u32 ProjectionClientAddxmlVersionInfo(const char *text, char **out);
NUVI_API u32 ProjectionClientGetScreenType(void);
NUVI_API void ProjectionClientSetScreenNum(u32 count);
NUVI_API u32 ProjectionClientSetScreenInfoCfg(const PontivarScreenInfo *screen, const PontivarScreenInfo *realScreen);
NUVI_API void ProjectionClientSetPresenceModule(u32 value);
NUVI_API u32 ProjectionClientCfgGetIsSupportMouseShape(void);
NUVI_API void UpdateVideoEncCap(bool force);
NUVI_API u32 ProjectionClientAdpterSetDevOSType(u32 osType);
NUVI_API u32 ProjectionClientSetVideoCallback(PontivarVideoCallback callback);
NUVI_API u32 ProjectionClientSetAudioCallback(PontivarAudioCallback callback);

NUVI_EXTERN_C_END

#endif /* PC_CFG_H */
