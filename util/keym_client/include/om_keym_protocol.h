/*
 * Wire protocol between the key-management client and its server: the
 * logical process and task names, the message ids and the fixed request
 * records. Records travel in host byte order.
 */
#ifndef OM_KEYM_PROTOCOL_H
#define OM_KEYM_PROTOCOL_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define KEYM_SERVER_PROC_NAME "omkeymserver"
#define KEYM_SERVER_TASK_NAME "keymServerTask" /* keys */
#define KEYM_RAND_TASK_NAME "keymRandTask"     /* random bytes and version */
#define KEYM_CLIENT_TASK_NAME "keym_client"
#define KEYM_CPU_ID 1u

/* Requests to "keymServerTask" (all synchronous but the acknowledgement). */
#define KEYM_MSG_IS_EXIST 11001u   /* key-id record -> u32, 0: the key id exists */
#define KEYM_MSG_REGISTER 11002u   /* key-id record -> u32 result */
#define KEYM_MSG_ENCRYPT 11003u    /* KeymEncryptRequest -> cipher text */
#define KEYM_MSG_DECRYPT 11004u    /* KeymDecryptRequest -> plain text */
#define KEYM_MSG_DELETE 11005u     /* key-id record -> u32 result */
#define KEYM_MSG_KEY_UPDATE 11008u /* event of "keymServerTask" to its subscribers */
#define KEYM_MSG_UPDATE_ACK 11009u /* key-id record, asynchronous */
#define KEYM_MSG_CLIENT_START 11012u /* event of "keym_client", 4 bytes of 0 */
/* Requests to "keymRandTask". */
#define KEYM_MSG_GEN_RANDOM 12001u  /* u32 count -> that many random bytes */
#define KEYM_MSG_GET_VERSION 12002u /* no payload -> zero-terminated text */

#define KEYM_KEY_ID_SIZE 32u          /* record size; key ids have at most 31 characters */
#define KEYM_PLAIN_TEXT_SIZE 22528u   /* plain-text field; at most 22527 characters */
#define KEYM_CIPHER_TEXT_SIZE 32768u  /* cipher-text field */
#define KEYM_RANDOM_MAX 128u          /* bytes per random request */

typedef struct {
    char keyId[KEYM_KEY_ID_SIZE]; /* zero-padded text */
} KeymKeyIdRecord;
NUVI_STATIC_ASSERT(sizeof(KeymKeyIdRecord) == 32, "KeymKeyIdRecord is 32 bytes");

typedef struct {
    u32 textLen; /* as the caller gave it */
    char keyId[KEYM_KEY_ID_SIZE];
    char text[KEYM_PLAIN_TEXT_SIZE]; /* zero-padded */
} KeymEncryptRequest;
NUVI_STATIC_ASSERT(sizeof(KeymEncryptRequest) == 22564, "KeymEncryptRequest is 22564 bytes");
NUVI_STATIC_ASSERT(offsetof(KeymEncryptRequest, keyId) == 4, "keyId at 4");
NUVI_STATIC_ASSERT(offsetof(KeymEncryptRequest, text) == 36, "text at 36");

typedef struct {
    u32 dataLen; /* cipher-text length */
    char keyId[KEYM_KEY_ID_SIZE];
    u8 data[KEYM_CIPHER_TEXT_SIZE]; /* zero-padded */
} KeymDecryptRequest;
NUVI_STATIC_ASSERT(sizeof(KeymDecryptRequest) == 32804, "KeymDecryptRequest is 32804 bytes");
NUVI_STATIC_ASSERT(offsetof(KeymDecryptRequest, keyId) == 4, "keyId at 4");
NUVI_STATIC_ASSERT(offsetof(KeymDecryptRequest, data) == 36, "data at 36");

NUVI_EXTERN_C_END

#endif /* OM_KEYM_PROTOCOL_H */
