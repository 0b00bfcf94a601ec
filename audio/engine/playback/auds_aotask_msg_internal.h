/*
 * What the playback task's chain, gain, map, control, device and effect
 * files share: their trace macros, the HAL-out command call, the map
 * request of the output matrix, and the parameter readers of a message.
 * Everything here runs on the playback task thread.
 */
#ifndef AUDS_AOTASK_MSG_INTERNAL_H
#define AUDS_AOTASK_MSG_INTERNAL_H

#include "acm_matrix.h"
#include "aud_log.h"
#include "auds_aotask_info.h"

#define AO_ERR(...) AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define AO_WARN(...) AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, __VA_ARGS__)
#define AO_INFO(...) AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define AO_DBG(level, ...) AudsDebugLog((level), __FILE__, __LINE__, __VA_ARGS__)
#define AO_LOG(level, ...) AudioLog((level), __FILE__, __LINE__, __VA_ARGS__)
#define AO_NULL(func, name) AO_ERR("[%s]Check pointer Failed ! %s is NULL ~!", (func), (name))
/* A handler's null-message check: logs and returns. */
#define AO_NEED_MSG(msg, name)                 \
    do {                                       \
        if ((msg) == nullptr) {                \
            AO_NULL(__func__, (name));         \
            return;                            \
        }                                      \
    } while (0)

/* Debug-log levels. */
#define AO_DBG_INFO 1u
#define AO_DBG_ERROR 3u

/* HAL-out commands. */
#define AO_HAL_CMD_SET_CPU_INFO 2u
#define AO_HAL_CMD_TERMINAL_TYPE 3u
#define AO_HAL_CMD_SET_AO_MATRIX 5u
#define AO_HAL_CMD_GET_MAX_MAIN_OUT 6u
#define AO_HAL_CMD_SPK_FREQ_SPLIT 7u
#define AO_HAL_CMD_FARROW_ENABLE 8u
#define AO_HAL_CMD_TERM_SHUT_DOWN 9u
#define AO_HAL_CMD_MAIN_PLAY_DEVMODE 10u
#define AO_HAL_CMD_SLEEP_STATE 11u
#define AO_HAL_CMD_SR_ENABLE 12u
#define AO_HAL_CMD_INNER_SPK_ENABLE 13u
#define AO_HAL_CMD_LINE_OUT_INSERT 14u
#define AO_HAL_CMD_AO_MAP_TEST 16u
#define AO_HAL_CMD_FRAME_LEN 24u
#define AO_HAL_CMD_SAMPLE_RATE 25u
#define AO_HAL_CMD_SYS_SPK_VOLUME 27u
#define AO_HAL_CMD_SYS_SPK_MUTE 28u
#define AO_HAL_CMD_OUTPUT_SWITCH 35u
#define AO_HAL_CMD_SYS_OUTPUT_DEVICES 43u
#define AO_HAL_CMD_MONITOR_EVENT 45u
#define AO_HAL_CMD_RESET_IIS 46u
#define AO_HAL_CMD_LINE_OUT_MODE 47u
#define AO_HAL_CMD_OUTPUT_TYPE 48u

/* Messages the engine's table leaves unnamed. */
#define MSG_SET_CONF_STATUS 2048u
#define MSG_SET_DOVI_CAST_STATUS 2049u
#define MSG_SET_LOW_FREQ_MODE 2051u

/* Matrix map records: one per out-port, the entries ordered by in-port. */
#define AO_MAP_ENTRIES ACM_MATRIX_MAX_INPORT

/* The HAL-out command function, null while no library is bound. */
AudAoCmdControlFn AoHalCmdFn(void);
/* command with a pointer to value; AUD_AO_HAL_NULL when nothing is bound. */
u32 AoHalCmdU32(u32 command, u32 value);
u32 AoHalCmd(u32 command, void *argument);

/* The output matrix, null before creation. */
void *AoMatrix(void);

/* A map request of count records (zeroed) in engine memory, the records
 * right behind the request; null when memory is short. Freed with
 * AoMapFree. */
ACM_S_MATRIX_OUTMAP *AoMapAlloc(u32 count);
void AoMapFree(ACM_S_MATRIX_OUTMAP *request);
/* AcmMatrixControl commands 10 and 0 on the playback matrix. */
u32 AoMapGet(ACM_S_MATRIX_OUTMAP *request);
u32 AoMapSet(ACM_S_MATRIX_OUTMAP *request);

/* The low 32 bits of a message parameter. */
inline u32 AoP1(const AudioMsg *msg)
{
    return static_cast<u32>(msg->sdwParam1);
}
inline u32 AoP2(const AudioMsg *msg)
{
    return static_cast<u32>(msg->sdwParam2);
}

/* Shared words of the record. */
template <typename T>
inline T AoLoad(const T &word)
{
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}
template <typename T>
inline void AoStore(T &word, T value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}

/* The kernel's EQ state heads every EQ handle of the adapter. */
struct EqState;
extern "C" u32 EQ_GainCtrol(struct EqState *state, u32 command, i16 *data);

#endif /* AUDS_AOTASK_MSG_INTERNAL_H */
