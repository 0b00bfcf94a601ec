/*
 * What the debug commands of both HAL libraries share: the output sink that
 * hands a text to the engine's debug-output callback, and the printer of a
 * device's interval history. Internal to the HAL libraries.
 */
#ifndef AUD_HAL_DBG_H
#define AUD_HAL_DBG_H

#include "aud_hal_pcm.h"

/* Result words of the debug commands. */
#define AUD_HAL_DBG_OK 0
#define AUD_HAL_DBG_FAILED (-1)

/* Capacities of the debug text buffers. */
#define AUD_HAL_DBG_TABLE_BYTES 6072u
#define AUD_HAL_DBG_HISTORY_BYTES 2048u
/* A history piece goes out once it holds this much. */
#define AUD_HAL_DBG_HISTORY_FLUSH 2038u
#define AUD_HAL_DBG_HISTORY_PER_LINE 20u
#define AUD_HAL_DBG_TABLE_CELLS 3u

#define AUD_HAL_DBG_INVALID_PARAM "invalid param\r\n"
#define AUD_HAL_DBG_MALLOC_FAIL "Malloc Mem Fail\r\n"

/* Sends a copy of text (with its terminator) to send with the request
 * words; nothing without a callback, for an empty text or when the copy
 * cannot be allocated. */
void AudHalDbgSend(AudHalDebugSendFunc send, u32 requestA, u32 requestB, const char *text);

/* Which history of a device AudHalDbgSendHistory prints. */
typedef enum {
    AUD_HAL_DBG_CALL_INTERVAL = 0,
    AUD_HAL_DBG_BLOCK_INTERVAL = 1,
} AudHalDbgHistory;

/* Sends the 1000 stored values of one history of dev, titled with name, in
 * pieces of at most AUD_HAL_DBG_HISTORY_BYTES. */
void AudHalDbgSendHistory(AudHalDebugSendFunc send, u32 requestA, u32 requestB, const AudPcmDevInfo *dev,
                          const char *name, AudHalDbgHistory which);

/* A device counter the device thread writes while a debug command reads it:
 * read in one piece, no ordering. */
inline u32 AudHalDbgPeek(const u32 &value)
{
    return __atomic_load_n(&value, __ATOMIC_RELAXED);
}

/* The device thread's store of a counter that AudHalDbgPeek reads. */
inline void AudHalDbgPublish(u32 &word, u32 value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}

#endif /* AUD_HAL_DBG_H */
