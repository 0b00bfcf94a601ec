/*
 * Our own key-management server, in place of the maker's, which this
 * desktop does not have: the logical process "omkeymserver" with the tasks
 * "keymServerTask" (keys, encryption and decryption) and "keymRandTask"
 * (random bytes and version), answering the key-management client's
 * requests.
 *
 * Keys are random 256-bit AES keys held per key id. Cipher texts are
 * AES-256-GCM: a random 12-byte nonce, the cipher text and the 16-byte tag;
 * the key id is bound as associated data. The keys persist under the storage
 * root in "keym/keys.dat", enciphered under the master key "keym/master.key"
 * (32 random bytes, created on first start); both files are 0600.
 *
 * Answers: 11001 a u32, 0 when the key id is registered and 1 when not;
 * 11002 a u32, 0 when the key id is registered (a registered one keeps its
 * key), KEYM_SERVER_ERR_FULL or KEYM_SERVER_ERR_STORE otherwise; 11005 a
 * u32, 0 when the key id was removed, KEYM_SERVER_ERR_NO_KEY when it was
 * not registered. A request that cannot be served is answered without
 * payload. Only senders of uid 0 or of the server's own uid are served.
 */
#ifndef KEYM_SERVER_H
#define KEYM_SERVER_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define KEYM_SERVER_VERSION "Pontivar keym server 1.0"
#define KEYM_SERVER_KEY_MAX 64u

/* Result words of 11001, 11002 and 11005. */
#define KEYM_SERVER_OK 0u
#define KEYM_SERVER_ERR_NO_KEY 1u
#define KEYM_SERVER_ERR_FULL 2u
#define KEYM_SERVER_ERR_STORE 3u
#define KEYM_SERVER_ERR_PARAM 4u

#define KEYM_SERVER_DIR "keym"
#define KEYM_SERVER_MASTER_FILE "master.key"
#define KEYM_SERVER_STORE_FILE "keys.dat"

/* Service task main: loads the master key and the key store, then runs the
 * process; returns only when the process ends or cannot start. */
NUVI_API void *KeymServerTaskMain(void *arg);

/* Broadcasts the key-update event 11008 from "keymServerTask"; the message system's result. */
NUVI_API u32 KeymServerNotifyUpdate(void);

NUVI_EXTERN_C_END

#endif /* KEYM_SERVER_H */
