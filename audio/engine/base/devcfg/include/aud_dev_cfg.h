/*
 * APA, EQ and device capability configuration: five elements of the engine
 * file ("apa", "mixstrategy", "eqparam", "aoAnsEq", "audio_device_capacity")
 * read into tables of their own, the getters over them and the name tables
 * of echo channels, sample widths and APA modes.
 *
 * The APA, mixing-strategy and EQ tables are filled while the engine file is
 * read and only read afterwards. The device capability tables change at run
 * time (the device-monitor task adds and deletes records, the device tasks
 * keep their run-time state): every access to a record, and every use of a
 * pointer that a getter or lookup here returned, happens between
 * AudmDevCapLock and AudmDevCapUnlock (recursive), so that no task sees half
 * a record.
 */
#ifndef AUD_DEV_CFG_H
#define AUD_DEV_CFG_H

#include <stddef.h>
#include <wchar.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- sizes ---- */
#define AUD_APA_ECHO_NUM 60u       /* echo channels 0 to 59 */
#define AUD_APA_TEXT_LEN 256u      /* model file names, terminator included */
#define AUD_APA_SPLIT_NUM 10u
#define AUD_EQ_NAME_LEN 64u        /* EQ preset names, terminator included */
#define AUD_DEV_CAP_NUM 20u        /* input records, and output records */
#define AUD_DEV_SUB_NUM 32u        /* sub-devices of a record */
#define AUD_DEV_NAME_LEN 512u      /* device and sub-device names, terminator included */
#define AUD_DEV_ID_LEN 512u        /* wide characters of a device id */
#define AUD_DEV_PORT_TYPE_NUM 40u  /* monitored port types kept */

/* ---- APA configuration ---- */
typedef struct {
    u32 echoId;   /* echo channel value */
    u32 workMode;
    u32 micArrMinNum;
    u32 micArrMaxNum;
    u32 usbMicNum;
    u32 trs3a;
    u32 fenceValid;
    u32 sdlocn;
    u32 mcse;
    u32 aecMode;  /* APA mode value */
    u32 eqType;   /* EQ preset index */
    u32 mcseEq;   /* EQ preset index */
    u32 gainType; /* echo channel value */
} AudApaItem;

typedef struct {
    u32 echoId;
    u32 workMode;
    u32 micArrMinNum;
    u32 micArrMaxNum;
    u32 usbMicNum;
    u32 trs3a;
    u32 dst; /* echo channel value */
} AudMixStrategyItem;

typedef struct {
    AudApaItem *items;
    u32 itemCount;
    AudMixStrategyItem *mixItems;
    u32 mixCount;
    u32 mcseInLen;
    u32 mcseOutLen;
    u8 echoValid[AUD_APA_ECHO_NUM]; /* 1 for every echo channel an item uses */
    u8 ansmSwitch;
    u8 mcseSwitch;
    u8 computeSupport;
    u8 existBeam;
    u32 basicIdx;
    char mcseMode[AUD_APA_TEXT_LEN];
    char mcseDrbMode[AUD_APA_TEXT_LEN];
    char mcseResModel[AUD_APA_TEXT_LEN];
    float mcseGainDb;
    u32 splitCount;
    i32 splitPoints[AUD_APA_SPLIT_NUM];
    i32 splitMasks[AUD_APA_SPLIT_NUM];
    float splitGains[AUD_APA_SPLIT_NUM];
} AudApaCfgInfo;

/* What AudmEqGetGainMap hands out of one EQ preset. */
typedef struct {
    float gain24k;
    u32 count;
    const i32 *frequencies; /* count entries */
    const float *gains;     /* count entries */
} AudEqGainMap;

/* Playback noise-suppression EQ curves; null arrays when count is 0 or an
 * allocation failed. */
typedef struct {
    u32 count;
    i32 *frequencies;
    float *standardGains;
    float *wallMountGains;
    float *wallEmbedGains;
} AudAoAnsEqParam;

/* ---- device capability records ---- */

/* The capability record of an input device as the audio server receives it. */
typedef struct {
    u32 dev;    /* input device kind */
    u32 portId; /* attribute "portId" */
    char devName[AUD_DEV_NAME_LEN];
    u32 phyJack;
    u32 plugDetect;
    u32 gainCtrl;
    u32 enableCtrl;
    u32 volDisplay;
    u32 subCount;
    u32 micInput;
    u32 subIds[AUD_DEV_SUB_NUM];
    char subNames[AUD_DEV_SUB_NUM][AUD_DEV_NAME_LEN];
    u8 isDefault;
    u8 connect;
    u8 reserved;
    u8 isMute;
    u32 gainLevel;
} AudDevInCaps;
NUVI_STATIC_ASSERT(sizeof(AudDevInCaps) == 17068, "an input capability record is 17068 bytes");

/* The same for an output device: no gain, enable, volume-display or
 * microphone words, and the sub-device count ahead of plugDetect. */
typedef struct {
    u32 dev;    /* output device kind */
    u32 portId;
    char devName[AUD_DEV_NAME_LEN];
    u32 phyJack;
    u32 subCount;
    u32 plugDetect;
    u32 subIds[AUD_DEV_SUB_NUM];
    char subNames[AUD_DEV_SUB_NUM][AUD_DEV_NAME_LEN];
    u8 isDefault;
    u8 connect;
    u8 reserved;
    u8 isMute;
    u32 gainLevel;
} AudDevOutCaps;
NUVI_STATIC_ASSERT(sizeof(AudDevOutCaps) == 17052, "an output capability record is 17052 bytes");

/* Run-time state that the device tasks keep. */
typedef struct {
    u8 active;
    u8 plug;
    u8 use;
    u8 mute;
    i32 gain;       /* hundredths */
    u32 sampleRate; /* Hz */
} AudDevRunState;

typedef struct {
    u32 subDev;
    u32 equipId; /* input or output equipment value */
    char subDevName[AUD_DEV_NAME_LEN];
} AudDevSubItem;

typedef struct {
    u32 adaptId;   /* input port value */
    u32 monitType; /* port-type value */
    u8 valid;      /* 1 while the slot holds a device */
    wchar_t deviceId[AUD_DEV_ID_LEN];
    AudDevInCaps caps;
    AudDevRunState state;
    AudDevSubItem sub[AUD_DEV_SUB_NUM];
} AudInDeviceCap;

typedef struct {
    u32 adaptId; /* output port value */
    u32 monitType;
    u8 valid;
    wchar_t deviceId[AUD_DEV_ID_LEN];
    AudDevOutCaps caps;
    AudDevRunState state;
    AudDevSubItem sub[AUD_DEV_SUB_NUM];
} AudOutDeviceCap;

/* ---- name tables ---- */
#define AUD_APA_MODE_BUTT 11u
#define AUD_MAEC_DATA_BUTT 60u
#define AUD_MAEC_ECHO_BIT_BUTT 3u

/* ---- getters and table operations ---- */
AudApaCfgInfo *AudmGetApaCfgInfo(void);
/* Copies gain24k, count and the array pointers of preset index into out;
 * an index past the presets or a null out only traces. */
void AudmEqGetGainMap(u32 index, AudEqGainMap *out);
AudAoAnsEqParam *AudmGetAoAnsEqParam(void);

/* Writes the number of valid records and returns the calling thread's list
 * of pointers to them, in slot order (valid until the thread's next call;
 * hold the lock while using it). A null countOut is allowed. */
AudInDeviceCap **AudmGetInDeviceCapacitys(u32 *countOut);
AudOutDeviceCap **AudmGetOutDeviceCapacitys(u32 *countOut);
/* The monitored port types in file order and their number. */
const u32 *AudmGetPortTypeConfig(u32 *countOut);
/* Copies the record into the first free slot and marks it valid: the new
 * count, or the count unchanged when no slot is free or record is null. */
u32 AudmAddInDeviceCapacity(const AudInDeviceCap *record);
u32 AudmAddOutDeviceCapacity(const AudOutDeviceCap *record);
/* Clears every valid record with that port id; the new count. */
u32 AudmDeleteInDeviceCapacity(u32 portId);
u32 AudmDeleteOutDeviceCapacity(u32 portId);
/* Removes the first input record monitored as "AUDIO_PORT_AI_TYPEC3" when
 * the board has no side USB-C audio port. */
void AudmUpdateInputDeviceInfo(void);

/* Guards the device capability records (recursive). */
void AudmDevCapLock(void);
void AudmDevCapUnlock(void);

/* Echo channel value of a name into out; out unchanged for unknown or null. */
void GetApaEchoFillByName(const char *name, u32 *out);
/* Data channel name; "input_butt" above 58. */
const char *MaecGetDataName(u32 value);
/* Sample-width name by index / by value; "echo_bit_butt" above 2. */
const char *MaecGetEchoBitName(u32 value);
const char *GetMaecEchoBitNameByType(u32 value);
/* APA mode of a name (11 for null or unknown) / name of a mode
 * ("APA_MODE_BUTT" above 10). */
u32 GetMaecModeByTagVal(const char *name);
const char *GetMaecModeNameByType(u32 value);
/* "16k" for 0, "32k" for 1, "48k" otherwise. */
const char *GetSampleNameByRate(u32 value);
/* "nomarl" for 0, "higher" for 1, "buff" otherwise. */
const char *GetNoiseNameByMode(u32 mode);

NUVI_EXTERN_C_END

#ifdef __cplusplus
namespace tinyxml2 {
class XMLElement;
}
/* Readers of the engine file's element dispatch; a null element traces. */
void XmlParseApaInfo(tinyxml2::XMLElement *node);
void XmlParseMaecMixStrategy(tinyxml2::XMLElement *node);
void XmlParseEqParam(tinyxml2::XMLElement *node);
void XmlParseAoAnsEqParam(tinyxml2::XMLElement *node);
void AudioXmlParseDeviceCapacity(tinyxml2::XMLElement *node);

/* Holds the device capability lock for a scope. */
class AudmDevCapGuard {
public:
    AudmDevCapGuard() { AudmDevCapLock(); }
    ~AudmDevCapGuard() { AudmDevCapUnlock(); }
    AudmDevCapGuard(const AudmDevCapGuard &) = delete;
    AudmDevCapGuard &operator=(const AudmDevCapGuard &) = delete;
};
#endif

#endif /* AUD_DEV_CFG_H */
