/*
 * Shared inside the key-management client: log macros, the client state
 * and the helpers of the adaptation layer.
 */
#ifndef KEYM_CLIENT_INTERNAL_H
#define KEYM_CLIENT_INTERNAL_H

#include "om_keym_client.h"
#include "om_log_client.h"
#include "os_lock.h"

#define KEYM_LOG_ERROR 1u
#define KEYM_LOG_INFO 3u
#define KEYM_LOG_VERSION 4u

#define KEYM_LOG(level, ...) KeymLogPrint((level), __FILE__, __LINE__, __VA_ARGS__)

/* Paths that log through the storm-suppressed debug log. */
#define KEYM_STORM_FILE "keym_client_linux_adapt"
#define KEYM_STORM(...)                                                                                         \
    NuviOmLogStormLogRecord(1, NUVI_OM_LOG_TYPE_DEBUG, KEYM_STORM_FILE, (u8)(sizeof(KEYM_STORM_FILE) - 1u), \
                            __LINE__, __VA_ARGS__)

typedef struct {
    OsMutex mutex; /* serialises NuviOmKeymInit; guards the callback table */
    NuviOmKeymCallBackEntry callbacks[NUVI_OM_KEYM_CALLBACK_MAX];
    u32 callbackCount;
} KeymClientState;

extern KeymClientState g_keymClient;

/* Starts the log client and the module log "keym.log"; installs the message-system sink. */
void KeymClientLogStart(void);
/* Broadcasts the start event from "keym_client". */
void KeymBroadcastStart(void);

#endif /* KEYM_CLIENT_INTERNAL_H */
