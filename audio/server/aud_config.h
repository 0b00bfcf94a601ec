// Audio settings kept as configuration keys: the key table and the reads and
// writes of single keys.
#ifndef AUD_CONFIG_H
#define AUD_CONFIG_H

#include "audio_msg.h"
#include "aud_trace.h"
#include "nuvi_base.h"

#define AUD_CFG_TYPE_SWITCH 1u
#define AUD_CFG_TYPE_INT 2u
#define AUD_CFG_TYPE_MULTI 3u
#define AUD_CFG_ROWS 73u
#define AUD_CFG_MAIN_OUT_INSTANCE 37u
#define AUD_CFG_MAIN_OUT_GAIN_MAX 15u

struct AudCfgRow {
    const char *key;
    u32 msgId;
    u32 type;
    u32 replay;
};

NUVI_EXTERN_C_BEGIN
NUVI_API const AudCfgRow *AudioGetCfgTable(u32 *count);
NUVI_API bool AudioIsConfigMsg(u32 msgId);
NUVI_API i32 AudioGetCfgMsgid(const char *key, u32 *msgId, u32 *type);
NUVI_API i32 AudioApplyConfig(const AudioMsg *msg);
NUVI_API u32 AudioConfigSaveValue(const char *key, i32 instance, i32 value);
NUVI_API u32 ConfigGetInt(const char *key, u32 *value, u8 useDefault);
NUVI_API u32 NuviOmConfigSetAudioMicMute(u32 type, u8 mute);
NUVI_API u32 NuviOmConfigGetAudioOutputMainGain(u8 *gain);
NUVI_API u32 AudioOmConfigInit(void);
NUVI_API u32 AudioOmConfigReInit(void);
NUVI_API u32 AudioApplyLastConfig(void);
NUVI_API void AudioOnConfigUpdate(u32 msgId, u32 param1, u32 param2, void *change);
NUVI_EXTERN_C_END

// One setting to the engine (engine id of msgId, arguments p1 and p2).
u32 SendConfig(u32 msgId, i32 p1, i32 p2);

#endif  // AUD_CONFIG_H
