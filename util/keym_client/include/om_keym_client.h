/*
 * Key-management client. Each call becomes a synchronous request to the
 * key-management server (process "omkeymserver"), whose answer is copied
 * out; buffers that held plain or cipher text are wiped before release.
 * NuviOmKeymInit also starts the task "keym_client", which receives the
 * server's key-update event and calls the callbacks registered per key id.
 * NuviOmKeymIrrEncrypt is a local one-way derivation (PBKDF2-HMAC-SHA256).
 *
 * Results are NUVI_OM_KEYM_OK (0) or NUVI_OM_KEYM_ERR (1) unless a function
 * says otherwise. The message system must be initialised before use.
 */
#ifndef OM_KEYM_CLIENT_H
#define OM_KEYM_CLIENT_H


#include "nuvi_base.h"
#include "om_keym_protocol.h"
#include "os_msg.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_OM_KEYM_OK 0u
#define NUVI_OM_KEYM_ERR 1u
/* NuviOmKeymIsExsit: the server answered 0 (the key id exists) or not. */
#define NUVI_OM_KEYM_KEY_NOT_EXIST 2u
#define NUVI_OM_KEYM_KEY_EXIST 3u

#define NUVI_OM_KEYM_SECRET_TEXT_MAX 22528u  /* longest text NuviOmKeymGetSecretDataLen accepts */
#define NUVI_OM_KEYM_SECRET_DATA_LEN 32768u  /* cipher buffer a caller of NuviOmKeymEncrypt provides */
#define NUVI_OM_KEYM_PLAIN_DATA_LEN 22528u   /* text buffer a caller of NuviOmKeymDecrypt provides */
#define NUVI_OM_KEYM_IRR_TEXT_MAX 128u
#define NUVI_OM_KEYM_IRR_DATA_LEN 640u
#define NUVI_OM_KEYM_IRR_OUT_SIZE 128u       /* out buffer of NuviOmKeymIrrEncrypt */
#define NUVI_OM_KEYM_IRR_ALGO_PBKDF2_SHA256 0u
#define NUVI_OM_KEYM_IRR_MIN_ITER 10000u
#define NUVI_OM_KEYM_CALLBACK_MAX 10u
#define NUVI_OM_KEYM_TASK_DEPTH 1024u

/* Derivation parameters of NuviOmKeymIrrEncrypt. */
typedef struct {
    u32 algo;       /* NUVI_OM_KEYM_IRR_ALGO_PBKDF2_SHA256 */
    const u8 *salt;
    u32 saltLen;
    u32 iterNum;    /* at least NUVI_OM_KEYM_IRR_MIN_ITER */
} NuviOmKeymIrrParam;

/* Receives random bytes. */
typedef struct {
    u8 *data;
    u32 size;
} NuviOmKeymBuffer;

struct NuviOmKeymCallBackEntry;
/* Called on the client task with a copy of its entry; the first 32 bytes are the key id. */
typedef void (*NuviOmKeymCallBack)(struct NuviOmKeymCallBackEntry *entry);

typedef struct NuviOmKeymCallBackEntry {
    char keyId[KEYM_KEY_ID_SIZE];
    NuviOmKeymCallBack fn;
} NuviOmKeymCallBackEntry;

/* Receives each log line of the client with its level, source file and line. */
typedef void (*KeymLogFunc)(u32 level, const char *file, u8 fileLength, u32 line, const char *text);

/* ---- lifecycle ---- */
/* A second call only broadcasts the start event again and returns 0. */
NUVI_API u32 NuviOmKeymInit(const char *procName);
/* Undoes one NuviOmKeymInit; the last one removes the task and the callbacks. */
NUVI_API u32 NuviOmKeymUnInit(void);

/* ---- key ids (at most 31 characters) ---- */
/* NUVI_OM_KEYM_KEY_EXIST, NUVI_OM_KEYM_KEY_NOT_EXIST, or 1 on any failure. */
NUVI_API u32 NuviOmKeymIsExsit(const char *keyId);
/* The server's result word (0: done), or 1 on a local failure. */
NUVI_API u32 NuviOmKeymRegister(const char *keyId);
NUVI_API u32 NuviOmKeymDelete(const char *keyId);

/* ---- encryption under a key id ---- */
/* text: at most 22527 characters, read up to its zero or textLen; out must hold
 * NUVI_OM_KEYM_SECRET_DATA_LEN bytes; *outLen gets the cipher-text length. */
NUVI_API u32 NuviOmKeymEncrypt(const char *keyId, const char *text, u32 textLen, u8 *out, u32 *outLen);
/* data: at most 32768 bytes; out must hold NUVI_OM_KEYM_PLAIN_DATA_LEN bytes and
 * receives the text with its zero; *outLen gets the plain-text length. */
NUVI_API u32 NuviOmKeymDecrypt(const char *keyId, const u8 *data, u32 dataLen, char *out, u32 *outLen);
NUVI_API u32 NuviOmKeymGetSecretDataLen(u32 textLen, u32 *outLen);
NUVI_API u32 NuviOmKeymGetIrrEncryptDataLen(const char *keyId, u32 textLen, u32 *outLen);
/* Writes 64 uppercase hexadecimal digits and a zero into out (128 bytes);
 * outLen must be non-null and is not written. */
NUVI_API u32 NuviOmKeymIrrEncrypt(const char *text, u32 textLen, char *out, u32 *outLen,
                                  const NuviOmKeymIrrParam *param);

/* ---- random bytes and version ---- */
/* count: at most 128 and at most buf->size. */
NUVI_API u32 NuviOmKeymGenRealRandom(u32 count, NuviOmKeymBuffer *buf);
NUVI_API u32 NuviOmKeymGetVersion(char *buf, u32 size);

/* ---- key-update callbacks ---- */
NUVI_API u32 NuviOmKeymRegisterCallBack(const char *keyId, NuviOmKeymCallBack fn);
NUVI_API u32 NuviOmKeymUpdate(void);

/* ---- task and transport ---- */
/* Handler of "keym_client": runs the callbacks on a key-update event from uid 0 or 1000. */
NUVI_API u32 KeymMsgHandler(TagMsgBlock *msg);
/* Body of the client thread: subscribes to the key-update event, then runs the task loop. */
NUVI_API void *KeymClientTaskMainAdapt(void *arg);
/* Requests to "keymServerTask" or "keymRandTask" with the default time-out. On 0
 * *answer holds the answer, which the calling thread frees with OsMsgSynRespFree. */
NUVI_API u32 KeymSynSendMsg(u32 msgId, const void *data, u32 len, TagMsgBlock **answer);
NUVI_API u32 KeymSynSendMsgToRand(u32 msgId, const void *data, u32 len, TagMsgBlock **answer);
NUVI_API u32 KeymAsynSendMsg(u32 msgId, const void *data, u32 len);

/* ---- logging and state ---- */
NUVI_API void KeymLogInit(KeymLogFunc fn);
NUVI_API void KeymLogPrint(u32 level, const char *file, u32 line, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
/* Non-zero once initialised. */
NUVI_API i32 IsReadyInit(void);
NUVI_API void UpdateInitFlag(i32 delta);

/* ---- adaptation hooks (no effect on this platform) ---- */
NUVI_API u32 SetLocalProcName(const char *name);
NUVI_API void ClearProcName(void);
NUVI_API u32 KeymUpdateAdapt(void);
NUVI_API u32 KeymRegisterCallBackAdapt(const char *keyId);

NUVI_EXTERN_C_END

#endif /* OM_KEYM_CLIENT_H */
