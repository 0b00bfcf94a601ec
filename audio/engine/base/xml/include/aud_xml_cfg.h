/*
 * Engine configuration: the one process-wide record that the engine XML
 * file "audio/nuviui_audiocfg.xml" fills at start-up, its side tables and
 * the getters through which every engine task reads them.
 *
 * AudmReadXml runs once on the entry's thread before any engine task
 * starts; afterwards the record is only read, without locks. Pointers that
 * the getters return stay valid for the life of the process.
 */
#ifndef AUD_XML_CFG_H
#define AUD_XML_CFG_H

#include <stddef.h>

#include "nuvi_base.h"
#include "os_msg.h"

NUVI_EXTERN_C_BEGIN

/* ---- Results ---- */
#define AUD_XML_OK 0u
#define AUD_XML_ERR 0xFFFFFFFFu
/* Result of a synchronous answer given a null request. */
#define AUD_XML_ERR_NULL_MSG 1u

/* ---- Files and paths ---- */
#define AUD_XML_ROOT_NAME "audiocfg"
#define AUD_XML_FILE_NAME "audio/nuviui_audiocfg.xml"
/* Each path buffer, terminator included. */
#define AUD_XML_PATH_LEN 320u

/* ---- Sizes of the record's parts ---- */
#define AUD_XML_NAME_LEN 30u /* library, DSP and USB-audio names */
#define AUD_XML_DSP_ITEM_NUM 2u
#define AUD_XML_CODEC_NUM 7u
#define AUD_XML_CPU_NUM 4u
#define AUD_XML_CPU_ID_TEXT_LEN 20u /* not necessarily terminated */
#define AUD_XML_MIC_NUM 24u
#define AUD_XML_FENCE_PATH_LEN 256u
#define AUD_XML_TASK_NUM 33u   /* engine task ids 0 to 32: AUD_TASK_BUTT */
#define AUD_XML_QUEUE_NUM 362u /* node-queue ids 0 to 361: AUD_QUE_NUM */
#define AUD_XML_MIX_IN_PORT_NUM 64u
#define AUD_XML_MIX_OUT_PORT_NUM 48u
#define AUD_XML_PORT_NAME_LEN 64u
#define AUD_XML_AI_MODE_FILE_NUM 4u
#define AUD_XML_MOS_FILE_NUM 3u
#define AUD_XML_LOW_FREQ_MODE_NUM 5u

/* Core mask of a task that "taskaffinity" does not name: cores 0 to 7. */
#define AUD_XML_TASK_AFF_ALL 255u
/* Volume range a "volume" element falls back to for a non-number. */
#define AUD_XML_VOLUME_MIN_DEFAULT 0
#define AUD_XML_VOLUME_MAX_DEFAULT 15

/* Codec items in record order. */
enum AudXmlCodecIdx {
    AUD_XML_CODEC_G711 = 0,
    AUD_XML_CODEC_G722 = 1,
    AUD_XML_CODEC_G7221C = 2,
    AUD_XML_CODEC_AAC_LD = 3,
    AUD_XML_CODEC_OPUS = 4,
    AUD_XML_CODEC_G729A = 5,
    AUD_XML_CODEC_G719 = 6,
};

/* Slots of the AI model files and of the voice-quality model files. */
enum AudXmlAiModeFile {
    AUD_XML_AI_RES = 0,
    AUD_XML_AI_DNS = 1,
    AUD_XML_AI_DRB_EX = 2,
    AUD_XML_AI_DRB = 3,
};
enum AudXmlMosFile {
    AUD_XML_MOS_FFT = 0,
    AUD_XML_MOS_SIG = 1,
    AUD_XML_MOS_BAK = 2,
};

/* Low-frequency modes, the index of the low-frequency gain table. */
enum AudLowFreqMode {
    AUD_LOW_FREQ_AUTO_MODE = 0,
    AUD_LOW_FREQ_LOW_MODE = 1,
    AUD_LOW_FREQ_MID_MODE = 2,
    AUD_LOW_FREQ_HIGH_MODE = 3,
    AUD_LOW_FREQ_CLOSE_MODE = 4,
};

/* ---- The record ---- */

/* Terminal part (element "device"); the three cpu ids are hexadecimal texts. */
typedef struct AudTerminalXmlInfo {
    u32 terminalType;
    u32 localCpu;
    u32 masterCpu;
    u32 codecCpu;
    u32 cpu;
    u32 slaveNum;
    u32 sClient;
    u32 softType;
    u32 apaRunMode;
    u32 isPontivar;
} AudTerminalXmlInfo;
NUVI_STATIC_ASSERT(sizeof(AudTerminalXmlInfo) == 40, "AudTerminalXmlInfo is 40 bytes");

/* Pluggable-PC USB-audio part (element "opsInfo"). */
typedef struct AudOpsXmlInfo {
    u32 uacout;
    u32 oncpuid;
    char uacsendname[AUD_XML_NAME_LEN];
    char uacrcvname[AUD_XML_NAME_LEN];
    u32 uacdriver;
} AudOpsXmlInfo;

typedef struct AudDspItemXmlInfo {
    char name[AUD_XML_NAME_LEN];
    char entry[AUD_XML_NAME_LEN];
    char libfile[AUD_XML_NAME_LEN];
    u8 ana, dsa, hp, srp, fft, aie; /* 0 or 1 */
} AudDspItemXmlInfo;

/* DSP part (element "dspcapacity"). */
typedef struct AudDspCapacityInfo {
    u32 num; /* 0 to AUD_XML_DSP_ITEM_NUM */
    AudDspItemXmlInfo item[AUD_XML_DSP_ITEM_NUM];
} AudDspCapacityInfo;

typedef struct AudCodecXmlItem {
    char libName[AUD_XML_NAME_LEN]; /* attribute "id" */
    u32 enable;                     /* the element text */
} AudCodecXmlItem;

/* Network part (element "netadapt"), each 0 or 1. */
typedef struct AudNetAdaptXmlInfo {
    u8 zoveve;
    u8 fecv20;
    u8 fecv30;
    u8 aiplc;
} AudNetAdaptXmlInfo;

/* One cpu (elements "cpu0" and "cpu1"); a flag counts as set when non-zero. */
typedef struct AudCpuXmlInfo {
    char idText[AUD_XML_CPU_ID_TEXT_LEN]; /* attribute "id" as written */
    u32 id;                               /* attribute "id" as hexadecimal */
    u32 ai;
    u32 ao;
    u32 xpu;
    u32 dec;
    u32 sdlocn;
    u32 maec;
    u32 am;
    u32 monitor;
    u32 spare1[3];
    u32 ultraSound;
    u32 masterctrl;
    u32 slavectrl;
    u32 debug;
    u32 spare2;
    u32 codec;
    u32 preproc;
} AudCpuXmlInfo;
NUVI_STATIC_ASSERT(sizeof(AudCpuXmlInfo) == 96, "AudCpuXmlInfo is 96 bytes");

/* Localisation part (element "sdlocn"). */
typedef struct AudSdlocnCfg {
    u32 enable;
    u32 sdmode;
    u32 micchecknum;
    u32 allmicnum;
    u32 increasedb;
    u32 backtalkclean;
    u32 temperature;
    u8 selectmic[AUD_XML_MIC_NUM]; /* one 0/1 flag per microphone */
    u8 mcsemic[AUD_XML_MIC_NUM];
} AudSdlocnCfg;
NUVI_STATIC_ASSERT(sizeof(AudSdlocnCfg) == 76, "AudSdlocnCfg is 76 bytes");

/* Beamforming part (element "beamform"). */
typedef struct AudBeamFormCfg {
    u32 enable;
    u8 spare;
    u8 dsamode;
    u8 micnum;
    u8 beamout;
    u32 beamNeedRef;
    u32 beamSendToAo;
    u32 beamGain;
} AudBeamFormCfg;
NUVI_STATIC_ASSERT(sizeof(AudBeamFormCfg) == 20, "AudBeamFormCfg is 20 bytes");

/* Fence part (element "fence"): model paths under the non-model root. */
typedef struct AudFenceCfg {
    u32 enable;
    char resModel[AUD_XML_FENCE_PATH_LEN];
    char fence60Model[AUD_XML_FENCE_PATH_LEN];
    char fence80Model[AUD_XML_FENCE_PATH_LEN];
    float gainDB;
} AudFenceCfg;

/* Neural part (element "dnn"). */
typedef struct AudDnnCfg {
    u32 support;
    u32 use32ms;
    u32 aeckl;
    u32 dnnres;
    u32 dnndenoise;
    u32 dnndereverb;
    u32 dnsOffRate;
} AudDnnCfg;

/* Fast-AGC part (element "fagc"). */
typedef struct AudFagcCfg {
    u8 enable; /* 0 or 1 */
    u8 limit;  /* 0 or 1 */
    u32 target;
    u32 compressGain;
} AudFagcCfg;

/* Log-save part (element "savelog"). */
typedef struct AudLogSaveCfg {
    u32 slaveCpu;
    char rcvName[AUD_XML_NAME_LEN];
} AudLogSaveCfg;

/* One mixer input port (child "inport" of "aimix_port"). */
typedef struct AudAiMixInPort {
    u8 use[3];   /* all equal, 0 or 1 */
    u32 portId;  /* input port value */
    u32 queueId; /* node-queue id */
    char portName[AUD_XML_PORT_NAME_LEN];
    u32 dataType; /* input data kind */
} AudAiMixInPort;
NUVI_STATIC_ASSERT(sizeof(AudAiMixInPort) == 80, "AudAiMixInPort is 80 bytes");

/* One mixer output port (child "outport" of "aimix_map"). */
typedef struct AudAiMixOutPort {
    u8 valid;   /* 1 when the slot holds an "outport" element */
    u32 portId; /* output port value */
    u8 stream;  /* 0 or 1 */
    char portName[AUD_XML_PORT_NAME_LEN];
    u8 map[AUD_XML_MIX_IN_PORT_NUM]; /* one 0/1 flag per input-port slot */
} AudAiMixOutPort;

/* Auxiliary part (element "aux"). */
typedef struct AudAuxCfg {
    u32 apaenable;
} AudAuxCfg;

/* The engine configuration record; zero at load. */
typedef struct AudSysXmlInfo {
    AudTerminalXmlInfo terminal;
    AudOpsXmlInfo ops;
    AudDspCapacityInfo dsp;
    u32 micnum;  /* mirror of the beamforming part */
    u32 beamout; /* mirror of the beamforming part */
    u32 sdmode;  /* mirror of the localisation part */
    AudCodecXmlItem codec[AUD_XML_CODEC_NUM];
    AudNetAdaptXmlInfo netAdapt;
    AudCpuXmlInfo cpuInfo[AUD_XML_CPU_NUM];
    AudSdlocnCfg sdlocn;
    AudBeamFormCfg beamForm;
    AudFenceCfg fence;
    u32 waterMarkEnable;
    u32 taskAffinity[AUD_XML_TASK_NUM]; /* core mask per engine task id */
    AudDnnCfg dnn;
    u32 kalman;
    AudFagcCfg fagc;
    u32 stereoMicSwitch;
    u32 spare;
    u32 bindCore;
    u32 muteMode;
    u32 queueSize[AUD_XML_QUEUE_NUM]; /* node counts by node-queue id */
    AudLogSaveCfg logSave;
    AudAiMixInPort mixInPort[AUD_XML_MIX_IN_PORT_NUM];
    AudAiMixOutPort mixOutPort[AUD_XML_MIX_OUT_PORT_NUM];
    u8 mixInPortNum;
    u8 mixOutPortNum;
    AudAuxCfg aux;
    /* Folder of the codec libraries: no element fills it; empty means the
     * engine library's own folder. */
    char libPath[AUD_XML_PATH_LEN];
    u32 volumeMin;
    u32 volumeMax;
} AudSysXmlInfo;

/* ---- Reading ---- */

/* Reads the engine file under the configuration root: AUD_XML_OK, or
 * AUD_XML_ERR for no path, a missing or unparsable file or a wrong root
 * (each with a line on standard output). Errors inside the file are local
 * to the element being read. */
u32 AudmReadXml(void);
/* Full path of the engine file in this module's buffer, or null. */
const char *AudLoadConfigXmlPath(void);
/* Fills each non-null buffer of size bytes with the configuration root,
 * "/"-separated and ending in "/"; a buffer stays as it was when the root
 * cannot be had or does not fit. */
void AudOmConfigPathInit(char *customRoot, char *nonModelRoot, u32 size);

/* ---- Getters ---- */

AudSysXmlInfo *AudmGetSysXmlInfo(void);
/* Copies the whole record out / replaces it: AUD_XML_OK, AUD_XML_ERR for null. */
u32 AudmGetSysXmlCfg(AudSysXmlInfo *out);
u32 AudmSetSysXmlCfg(const AudSysXmlInfo *in);
/* The cpu record read from the file with this id; null when none is, or for
 * id 0xFFFFFFFF. */
AudCpuXmlInfo *AudmGetCpuXmlInfo(u32 id);
/* The local cpu's record (by "localcpu"), or null. */
AudCpuXmlInfo *AudioIsTaskLoad(void);
/* The local cpu record's dec word; 0 without a local record. */
u32 AudmGetSupportCodec(void);
/* Core mask of an engine task id; AUD_XML_TASK_AFF_ALL above 32. */
u32 AudmGetTaskAffCfgId(u32 taskId);
AudDspCapacityInfo *AudGetDspCapacityInfo(void);
/* Copy the localisation / beamforming part: AUD_XML_OK, AUD_XML_ERR for null. */
u32 AudmGetSdlocnCfg(AudSdlocnCfg *out);
u32 AudmGetBeamFormCfg(AudBeamFormCfg *out);
u32 AudmGetSdlocnEnable(void);
u32 AudmGetBeamFormEnable(void);
u32 AudmGetWaterMarkEnable(void);
u32 AudmGetBindCore(void);
u32 AudmGetMuteMode(void);
AudFenceCfg *AudmGetFenceCfg(void);
AudFagcCfg *AudmGetFagcXml(void);
AudDnnCfg *AudmGetDnnCfgInfo(void);
AudAuxCfg *AudmGetAuxCfgInfo(void);
AudLogSaveCfg *AudmGetLogSaveCfg(void);
/* The mixer port slots and how many "inport" / "outport" elements were read. */
AudAiMixInPort *AudGetAiMixInPortXmlInfo(void);
u32 AudGetAiMixInPortNum(void);
AudAiMixOutPort *AudGetAiMixOutPortXmlInfo(void);
u32 AudGetAiMixOutPortNum(void);
/* AI model file i (AudXmlAiModeFile) / voice-quality model file i
 * (AudXmlMosFile); null beyond the slots or for an empty slot. */
const char *AudmGetAiModeFile(u32 index);
const char *AudmGetMosOMFile(u32 index);
/* Gain of a low-frequency mode; 0.0 above AUD_LOW_FREQ_CLOSE_MODE. */
float XmlGetLowFreqGainbyMode(u32 mode);
/* The customisation root buffer; the non-model root, null while empty. */
const char *AudmGetCustConfigRootPath(void);
const char *AudmGetNonModelConfigRootPath(void);

/* ---- Synchronous answers of the master control task ---- */

/* Codec capability answer: the slot count, one slot per codec kind of the
 * engine's numbering, then the network flags zoveve, fecv20, fecv30. */
#define AUD_XML_CODEC_CAP_SLOT_NUM 19u
#define AUD_XML_CODEC_CAP_COUNT 30u
typedef struct AudCodecCapSlot {
    u32 support;
    u8 zero[36];
} AudCodecCapSlot;
typedef struct AudCodecCapRsp {
    u32 count; /* AUD_XML_CODEC_CAP_COUNT */
    AudCodecCapSlot slot[AUD_XML_CODEC_CAP_SLOT_NUM];
    u32 zoveve;
    u32 fecv20;
    u32 fecv30;
} AudCodecCapRsp;
NUVI_STATIC_ASSERT(sizeof(AudCodecCapSlot) == 40, "AudCodecCapSlot is 40 bytes");
NUVI_STATIC_ASSERT(sizeof(AudCodecCapRsp) == 776, "AudCodecCapRsp is 776 bytes");

typedef struct AudVolumeRangeRsp {
    u32 min;
    u32 max;
} AudVolumeRangeRsp;
NUVI_STATIC_ASSERT(sizeof(AudVolumeRangeRsp) == 8, "AudVolumeRangeRsp is 8 bytes");

/* Answer the synchronous request msg (MSG_GET_CODEC_CAPABILITY /
 * MSG_SYS_GET_VOLUME_RANGE) from the record: the result of the response
 * send, or AUD_XML_ERR_NULL_MSG for a null request. */
u32 AudmGetCodecCapRsp(TagMsgBlock *msg);
u32 AudmGetSysVolumeRange(TagMsgBlock *msg);

NUVI_EXTERN_C_END

#ifdef __cplusplus
namespace tinyxml2 {
class XMLElement;
}
/* Hands each child of the root element to its reader, in document order;
 * unknown names are skipped. */
void AudmReadTerminalInfo(tinyxml2::XMLElement *root);
#endif

#endif /* AUD_XML_CFG_H */
