/*
 * Shared inside the key-management server: the key table, the sealed
 * store and the AES-256-GCM helpers.
 */
#ifndef KEYM_SERVER_INTERNAL_H
#define KEYM_SERVER_INTERNAL_H

#include <stddef.h>

#include "keym_server.h"
#include "om_keym_protocol.h"
#include "os_log.h"

#define KEYM_SERVER_LOG_TAG "KEYM_SERVER"
#define KEYM_SRV_LOG(level, fmt, ...) \
    (void)OsLogPrintf((level), KEYM_SERVER_LOG_TAG, "[%s][%d]:" fmt "\r\n", __func__, __LINE__, ##__VA_ARGS__)

#define KEYM_AES_KEY_LEN 32u
#define KEYM_GCM_NONCE_LEN 12u
#define KEYM_GCM_TAG_LEN 16u
#define KEYM_GCM_OVERHEAD (KEYM_GCM_NONCE_LEN + KEYM_GCM_TAG_LEN)

typedef struct {
    char keyId[KEYM_KEY_ID_SIZE];
    u8 key[KEYM_AES_KEY_LEN];
} KeymStoredKey;

typedef struct {
    u32 count;
    KeymStoredKey keys[KEYM_SERVER_KEY_MAX];
} KeymKeyTable;
NUVI_STATIC_ASSERT(sizeof(KeymKeyTable) == 4 + 64 * 64, "KeymKeyTable is 4100 bytes");

/* out receives nonce || cipher text || tag (n + KEYM_GCM_OVERHEAD bytes). 1 on success. */
int KeymGcmSeal(const u8 *key, const u8 *aad, size_t aadLen, const u8 *plain, size_t n, u8 *out);
/* plain receives inLen - KEYM_GCM_OVERHEAD bytes; 1 only when the tag verifies. */
int KeymGcmOpen(const u8 *key, const u8 *aad, size_t aadLen, const u8 *in, size_t inLen, u8 *plain);

/* Loads (or creates) the master key and loads the key store into table. 0 on success. */
u32 KeymStoreLoad(KeymKeyTable *table);
/* Writes table atomically to the key store. 0 on success. */
u32 KeymStoreSave(const KeymKeyTable *table);
/* Wipes the master key. */
void KeymStoreClose(void);

#endif /* KEYM_SERVER_INTERNAL_H */
