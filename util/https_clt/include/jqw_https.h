/*
 * TLS layer of the HTTP(S) client: parameter sets from which the OpenSSL
 * client contexts are built, a reader of X.509 certificate fields, and the
 * socket calls that run TLS for sockets registered in the TLS socket table.
 *
 * A caller creates a parameter set, fills it, finalises it into an OpenSSL
 * context and then attaches it to sessions, binds it to a host or makes it
 * the default. A set is built by one thread and only read once finalised; it
 * must outlive every session and connection that uses it.
 *
 * Wherever a set carries trusted CA files the peer certificate is verified,
 * and its host name (or IP address) is checked against the host of the
 * connection. TLS 1.0 and 1.1 are off unless a caller's version mask asks
 * for them (and OpenSSL still offers them); SSLv3 and TLS 1.3 stay off.
 */
#ifndef JQW_HTTPS_H
#define JQW_HTTPS_H

#include <sys/socket.h>
#include <sys/time.h>

#include <openssl/types.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* As <openssl/ssl.h> declares it. */
typedef struct ssl_session_st SSL_SESSION;

/* ---- result codes ---- */
#define JQW_HTTPS_OK 0u
#define JQW_HTTPS_ERR_PARA 0x12010001u
#define JQW_HTTPS_ERR_SSLINIT 0x12010002u
#define JQW_HTTPS_ERR_NOMEM 0x12010003u
#define JQW_HTTPS_ERR_FINALED 0x12010004u
#define JQW_HTTPS_ERR_NOT_FINAL 0x12010005u
#define JQW_HTTPS_ERR_NOT_INIT 0x12010006u
#define JQW_HTTPS_ERR_NOT_FOUND 0x12010008u
#define JQW_HTTPS_ERR_METHOD 0x12010009u
#define JQW_HTTPS_ERR_CTX 0x1201000Au
#define JQW_HTTPS_ERR_CERT_FILE 0x1201000Bu
#define JQW_HTTPS_ERR_KEY_TYPE 0x1201000Du
#define JQW_HTTPS_ERR_KEY_FILE 0x1201000Eu
#define JQW_HTTPS_ERR_CA_FILE 0x12010010u
#define JQW_HTTPS_ERR_VERIFY_MODE 0x12010011u
#define JQW_HTTPS_ERR_CIPHER 0x12010012u
#define JQW_HTTPS_ERR_URL_FULL 0x12010013u
#define JQW_HTTPS_ERR_SOCK_FULL 0x12010014u
#define JQW_HTTPS_ERR_CA_DIR 0x12010015u
#define JQW_HTTPS_ERR_MUTEX 0x12010016u
#define JQW_HTTPS_ERR_EXIST 0x12010017u
/* The result of JQW_HTTPS_SetTrustCaFileListInDir when the list cannot be taken. */
#define JQW_HTTPS_ERR_CA_DIR_LIST 0x1200000Bu

/* ---- parameter set values ---- */
#define JQW_HTTPS_VERSION_TLS10 0x4u
#define JQW_HTTPS_VERSION_TLS11 0x8u
#define JQW_HTTPS_VERSION_TLS12 0x10u
#define JQW_HTTPS_VERSION_ALL 0x1Cu

#define JQW_HTTPS_FILETYPE_PEM 1u
#define JQW_HTTPS_FILETYPE_DER 2u

#define JQW_HTTPS_VERIFY_NONE 0u
#define JQW_HTTPS_VERIFY_PEER 1u

/* OpenSSL's cipher id of a TLS cipher suite number. */
#define JQW_HTTPS_CIPHER_ID(suite) (0x03000000u | (u32)(suite))

#define JQW_HTTPS_SHAKEHAND_TIMEOUT_MIN 3u
#define JQW_HTTPS_SHAKEHAND_TIMEOUT_MAX 60u

#define JQW_HTTPS_PATH_LEN 256u
#define JQW_HTTPS_CA_DIR_MAX 20u

/* Runs after the handshake when the verify mode is 1; nonzero rejects the peer. */
typedef int (*JQW_HTTPS_PFN_CERT_CHECK)(X509 *peer, u64 userValue);
/* OpenSSL's verify callback, given to the context as it is. */
typedef int (*JQW_HTTPS_PFN_VERIFY_CB)(int preverifyOk, X509_STORE_CTX *storeCtx);

/* One trusted CA file: a NUL-terminated path and its type (1 PEM, 2 DER). */
typedef struct JQW_HTTPS_S_CAFILE {
    char path[JQW_HTTPS_PATH_LEN];
    u32 type;
} JQW_HTTPS_S_CAFILE;
NUVI_STATIC_ASSERT(sizeof(JQW_HTTPS_S_CAFILE) == 260, "CA file entry is 260 bytes");

/* A TLS parameter set; create it with JQW_HTTPS_CreateCtlPara. */
typedef struct JQW_HTTPS_CtlPara {
    u32 finalised;
    u16 versionMask;
    char *certFile;
    u32 certType;
    char *keyFile;
    u32 keyType;
    char *keyPassword;
    char *caFile;
    u32 caType;
    u32 verifyMode; /* JQW_HTTPS_VERIFY_PEER unless a caller turns it off */
    JQW_HTTPS_PFN_CERT_CHECK certCheck;
    u32 *cipherIds;
    u32 cipherCount;
    SSL_CTX *ctx;
    char *url;
    JQW_HTTPS_S_CAFILE *caList;
    u32 caCount;
    JQW_HTTPS_PFN_VERIFY_CB verifyCb;
    char *dhFile;
} JQW_HTTPS_CtlPara;

/* ---- TLS layer ---- */

/* Counted; the first call initialises OpenSSL and the tables. */
NUVI_API u32 JQW_HTTPS_Init(void);
/* Does nothing: the tables stay for the life of the process. 0. */
NUVI_API u32 JQW_HTTPS_Uninit(void);

NUVI_API u32 JQW_HTTPS_CreateCtlPara(JQW_HTTPS_CtlPara **out);
/* Mask of JQW_HTTPS_VERSION_* bits; nonzero and within 0x1c. */
NUVI_API u32 JQW_HTTPS_SetSslVersion(JQW_HTTPS_CtlPara *set, u16 mask);
/* Type 1 (PEM) only. The texts are copied and replace earlier ones. */
NUVI_API u32 JQW_HTTPS_SetCertificateChainFile(JQW_HTTPS_CtlPara *set, const char *file, u32 type);
/* Type 1 (PEM) only; password optional (it unlocks the key file). */
NUVI_API u32 JQW_HTTPS_SetPrivateKeyFile(JQW_HTTPS_CtlPara *set, const char *file, u32 type,
                                         const char *password);
/* Type 1 PEM or 2 DER. */
NUVI_API u32 JQW_HTTPS_SetTrustCaFile(JQW_HTTPS_CtlPara *set, const char *file, u32 type);
/* count nonzero; every path must be NUL-terminated within its 256 bytes. */
NUVI_API u32 JQW_HTTPS_SetTrustCaFileList(JQW_HTTPS_CtlPara *set, const JQW_HTTPS_S_CAFILE *entries, u32 count);
/* Takes up to 20 files of dir whose names end in "pem" (any case) as PEM CAs;
 * 0x12010015 when dir cannot be read, 0x1200000B when the list is not taken. */
NUVI_API u32 JQW_HTTPS_SetTrustCaFileListInDir(JQW_HTTPS_CtlPara *set, const char *dir);
/* 1 (the mode of a new set) verifies the peer and its host or address,
 * against the trusted CAs of the set or, without any, the system's CA
 * store; 0 turns verification off, and only for a set without trusted CAs. */
NUVI_API u32 JQW_HTTPS_SetVerifyMode(JQW_HTTPS_CtlPara *set, u32 mode);
NUVI_API u32 JQW_HTTPS_SetVerify(JQW_HTTPS_CtlPara *set, JQW_HTTPS_PFN_CERT_CHECK check);
NUVI_API u32 JQW_HTTPS_SetVerifyCallBackEx(JQW_HTTPS_CtlPara *set, JQW_HTTPS_PFN_VERIFY_CB callback);
/* Cipher ids (JQW_HTTPS_CIPHER_ID); a count of 0 changes nothing. dhFile optional. */
NUVI_API u32 JQW_HTTPS_SetCipherList(JQW_HTTPS_CtlPara *set, const u32 *ids, u32 count, const char *dhFile);
/* 3 to 60 seconds; one value for all sets. */
NUVI_API u32 JQW_HTTPS_SetSslShakeHandTimeOut(u32 seconds);
/* Builds the OpenSSL context; a failure leaves the set unfinalised. */
NUVI_API u32 JQW_HTTPS_FinalCtlPara(JQW_HTTPS_CtlPara *set);
NUVI_API u32 JQW_HTTPS_SetDefaultCtlPara(JQW_HTTPS_CtlPara *set);
/* Binds the set to the host of url (one set per host). */
NUVI_API u32 JQW_HTTPS_SetCtlParaToUrl(const char *url, JQW_HTTPS_CtlPara *set);
NUVI_API u32 JQW_HTTPS_DeleteCtlParaToUrl(JQW_HTTPS_CtlPara *set);
/* Null is ignored. */
NUVI_API void JQW_HTTPS_DestroyCtlPara(JQW_HTTPS_CtlPara *set);
/* 0x12010001 when buf is null or not larger than the text. */
NUVI_API u32 JQW_HTTPS_GetVersion(char *buf, u32 size);
/* 0 clears debug bits 2 to 5; 2 to 5 sets that bit; other levels: nonzero. */
NUVI_API u32 JQW_HTTPS_DebugSwitchSet(u32 level);
NUVI_API unsigned long JQW_HTTPS_SslLibGetLastError(void);
/* Does nothing; 0. */
NUVI_API u32 JQW_HTTPS_setCAKeyUsageMandatoryCheck(JQW_HTTPS_CtlPara *set, u32 enable);
/* Joins the names of the known ids with ":" and sets them on ctx; weak suites
 * (null, export, RC4, DES, triple DES, anonymous) are left out. 1 when OpenSSL
 * took the list, 0 otherwise. */
NUVI_API int httpsInnerSetCipherList(SSL_CTX *ctx, const u32 *ids, u32 count);

/* ---- certificate fields ---- */

#define JQW_HTTPS_FIELD_TYPE_INT 0u
#define JQW_HTTPS_FIELD_TYPE_TEXT 2u
#define JQW_HTTPS_FIELD_TYPE_BYTES 3u

enum {
    JQW_HTTPS_FIELD_VERSION = 0,
    JQW_HTTPS_FIELD_SERIAL = 1,
    JQW_HTTPS_FIELD_SIGALG = 2,
    JQW_HTTPS_FIELD_ISSUER_C = 3, /* issuer name attributes 3 to 19, in the order below */
    JQW_HTTPS_FIELD_ISSUER_O = 4,
    JQW_HTTPS_FIELD_ISSUER_OU = 5,
    JQW_HTTPS_FIELD_ISSUER_DNQ = 6,
    JQW_HTTPS_FIELD_ISSUER_ST = 7,
    JQW_HTTPS_FIELD_ISSUER_SN = 8,
    JQW_HTTPS_FIELD_ISSUER_L = 9,
    JQW_HTTPS_FIELD_ISSUER_TITLE = 10,
    JQW_HTTPS_FIELD_ISSUER_SURNAME = 11,
    JQW_HTTPS_FIELD_ISSUER_GIVENNAME = 12,
    JQW_HTTPS_FIELD_ISSUER_INITIALS = 13,
    JQW_HTTPS_FIELD_ISSUER_PSEUDONYM = 14,
    JQW_HTTPS_FIELD_ISSUER_GENQ = 15,
    JQW_HTTPS_FIELD_ISSUER_EMAIL = 16,
    JQW_HTTPS_FIELD_ISSUER_DC = 17,
    JQW_HTTPS_FIELD_ISSUER_CN = 18,
    JQW_HTTPS_FIELD_ISSUER_NAME = 19,
    JQW_HTTPS_FIELD_SUBJECT_C = 20, /* subject name attributes 20 to 36, same order */
    JQW_HTTPS_FIELD_SUBJECT_CN = 35,
    JQW_HTTPS_FIELD_SUBJECT_NAME = 36,
    JQW_HTTPS_FIELD_NOT_BEFORE = 37,
    JQW_HTTPS_FIELD_NOT_AFTER = 38,
    JQW_HTTPS_FIELD_PUBKEY_TYPE = 39,
    JQW_HTTPS_FIELD_PUBKEY = 40,
    JQW_HTTPS_FIELD_ISSUER_UID = 41,
    JQW_HTTPS_FIELD_SUBJECT_UID = 42,
    JQW_HTTPS_FIELD_ISSUER_ALT_EMAIL = 43,
    JQW_HTTPS_FIELD_ISSUER_ALT_DNS = 44,
    JQW_HTTPS_FIELD_ISSUER_ALT_IP = 45,
    JQW_HTTPS_FIELD_ISSUER_ALT_RID = 46,
    JQW_HTTPS_FIELD_SUBJECT_ALT_EMAIL = 47,
    JQW_HTTPS_FIELD_SUBJECT_ALT_DNS = 48,
    JQW_HTTPS_FIELD_SUBJECT_ALT_IP = 49,
    JQW_HTTPS_FIELD_SUBJECT_ALT_RID = 50,
    JQW_HTTPS_FIELD_COUNT = 51
};

/* One field copied out of a certificate; free it with JQW_HTTPS_DestroyField. */
typedef struct JQW_HTTPS_S_FIELD {
    u32 id;
    u32 type;
    void *data;
    u32 length;
} JQW_HTTPS_S_FIELD;

/* Data of fields 37 and 38: seconds, minutes, hours, day, month (1 to 12),
 * year, then eight zeros. The year is as written: two digits for a UTCTime,
 * four for a GeneralizedTime. */
typedef struct JQW_HTTPS_S_TIME {
    u32 second;
    u32 minute;
    u32 hour;
    u32 day;
    u32 month;
    u32 year;
    u32 reserved[8];
} JQW_HTTPS_S_TIME;
NUVI_STATIC_ASSERT(sizeof(JQW_HTTPS_S_TIME) == 56, "time record is 56 bytes");

/* 0; 0x12010001 null certificate or output or unknown id; 0x12010003 out of
 * memory; 0x12010008 the field is absent. */
NUVI_API u32 JQW_HTTPS_GetFieldFromCert(X509 *cert, u32 id, JQW_HTTPS_S_FIELD **field);
/* Every output is optional; data points into the record. */
NUVI_API u32 JQW_HTTPS_GetFieldData(const JQW_HTTPS_S_FIELD *field, u32 *id, u32 *type, void **data, u32 *length);
/* Null is ignored. */
NUVI_API void JQW_HTTPS_DestroyField(JQW_HTTPS_S_FIELD *field);
/* Always 0x12010001. */
NUVI_API u32 JQW_HTTPS_GetFieldFromCertStore(X509_STORE *store, u32 index, u32 id, JQW_HTTPS_S_FIELD **field);
/* Does nothing; 0. */
NUVI_API u32 JQW_HTTPS_EncodeCerfile(const char *file, u32 type);

/* ---- TLS socket table ---- */

#define SSLSOC_MAX 32u
#define URLCTL_MAX 32u
#define SSLSES_MAX 32u

/* State bits of a TLS socket. */
#define SSLSOC_FLAG_USED 0x1u
#define SSLSOC_FLAG_CONNECTED 0x2u
#define SSLSOC_FLAG_PROXY 0x4u
#define SSLSOC_FLAG_PROXY_DONE 0x8u
#define SSLSOC_FLAG_SHAKEHAND_OK 0x10u
#define SSLSOC_FLAG_WRITE_WANT_READ 0x20u
#define SSLSOC_FLAG_WRITE_WANT_WRITE 0x40u
#define SSLSOC_FLAG_READ_WANT_READ 0x80u
#define SSLSOC_FLAG_READ_WANT_WRITE 0x100u
#define SSLSOC_FLAG_PENDING 0x200u
#define SSLSOC_FLAG_SHAKEHAND_FAIL 0x400u

/* Pseudo socket options at level SOL_SOCKET (1) of HTTPS_SetSockOpt and
 * HTTPS_GetSockOpt. Flag values are 4-byte integers; a value other than 1
 * changes nothing. */
#define HTTPS_SO_URL 0xFFFF0001u        /* set: URL text with terminator; get: host text */
#define HTTPS_SO_USERDATA 0xFFFF0002u   /* set and get: 8 bytes, the user value */
#define HTTPS_SO_CONNECTED 0xFFFF0003u  /* set: TCP is up, the handshake may run */
#define HTTPS_SO_PROXY 0xFFFF0004u      /* proxy tunnel requested */
#define HTTPS_SO_PROXY_DONE 0xFFFF0005u /* proxy tunnel established */
#define HTTPS_SO_SHAKEHAND_OK 0xFFFF0006u
#define HTTPS_SO_SHAKEFAIL 0xFFFF0007u

/* Table results: 0 or the codes above (0x12010001 also for a socket without entry). */
NUVI_API u32 SSLSOC_init(void);
NUVI_API void SSLSOC_destroy(void);
NUVI_API u32 SSLSOC_AddSocket(int s);
NUVI_API u32 SSLSOC_DelSocket(int s);
/* Stores host and port of url. */
NUVI_API u32 SSLSOC_SetUrl(int s, const char *url);
/* Copies the stored host (with terminator) into host; 0x12010001 when it does not fit. */
NUVI_API u32 SSLSOC_GetUrl(int s, char *host, u32 size, u16 *port);
NUVI_API u32 SSLSOC_SetUserData(int s, u64 value);
NUVI_API u32 SSLSOC_GetUserData(int s, u64 *value);
/* The entry takes ssl over and frees a previous connection. */
NUVI_API u32 SSLSOC_SetSsl(int s, SSL *ssl);
NUVI_API u32 SSLSOC_GetSsl(int s, SSL **ssl);
NUVI_API u32 SSLSOC_SetFlag(int s, u16 flag);
NUVI_API u32 SSLSOC_DelFlag(int s, u16 flag);
NUVI_API u32 SSLSOC_GetFlag(int s, u16 *flag);
/* 0x12010017 when a set is already attached. */
NUVI_API u32 SSLSOC_SetHnd(int s, JQW_HTTPS_CtlPara *set);
/* 0x12010001 when none is attached. */
NUVI_API u32 SSLSOC_GetHnd(int s, JQW_HTTPS_CtlPara **set);
/* 1 when an entry in use records s, else 0. */
NUVI_API int SSLSOC_IsSslSocket(int s);

/* ---- per-host table of parameter sets (entry 0 is the default) ---- */
NUVI_API u32 URLCTL_init(void);
NUVI_API void URLCTL_destroy(void);
NUVI_API u32 URLCTL_SetDefaultHnd(JQW_HTTPS_CtlPara *set);
NUVI_API u32 URLCTL_GetDefaultHnd(JQW_HTTPS_CtlPara **set);
NUVI_API u32 URLCTL_SetUrlHnd(const char *url, JQW_HTTPS_CtlPara *set);
/* The set bound to the host of url, else the default, else 0x12010008. */
NUVI_API u32 URLCTL_GetHndByUrl(const char *url, JQW_HTTPS_CtlPara **set);
/* Clears every entry, the default included, that holds set. */
NUVI_API u32 URLCTL_RemoveHnd(JQW_HTTPS_CtlPara *set);

/* ---- TLS session cache by host ---- */
NUVI_API u32 SSLSES_init(void);
NUVI_API void SSLSES_destroy(void);
/* The cache takes its own reference on session; when full, entry 0 is reused. */
NUVI_API u32 SSLSES_SetSession(const char *url, SSL_SESSION *session);
/* A new reference to the session cached for the host of url; the caller frees
 * it with SSL_SESSION_free. */
NUVI_API u32 SSLSES_GetSession(const char *url, SSL_SESSION **session);

NUVI_API unsigned long id_handler(void);

/* ---- socket calls: plain for ordinary sockets, TLS for registered ones ---- */
struct PLOV_FdSet;

NUVI_API int HTTPS_Socket(int family, int type, int protocol);
/* Plain connect; error receives the socket error when it fails. A TLS socket
 * gets its TLS connection here (SNI from serverName when given); without a
 * usable parameter set: 0x12010005. */
NUVI_API int HTTPS_ConnectWithErr(int s, const struct sockaddr *addr, socklen_t len, int *error,
                                  const char *serverName);
NUVI_API int HTTPS_Connect(int s, const struct sockaddr *addr, socklen_t len);
/* Runs pending handshakes, then select on PLOV_FdSet sets with the readiness
 * of TLS sockets corrected to what their connections can do. */
NUVI_API int HTTPS_Select(int width, struct PLOV_FdSet *readSet, struct PLOV_FdSet *writeSet,
                          struct PLOV_FdSet *exceptSet, struct timeval *timeout);
/* tlsError (optional) receives SSL_get_error of a TLS read. */
NUVI_API int HTTPS_Read(int s, void *buffer, int length, int flags, int *tlsError);
/* A TLS write that must wait gives 0. */
NUVI_API int HTTPS_Write(int s, const void *data, int length, int flags);
NUVI_API int HTTPS_Close(int s);
/* Values outside 2 to 1024 bytes: -1. Pseudo options on a socket without entry: -1. */
NUVI_API int HTTPS_SetSockOpt(int s, int level, u32 option, const void *value, int length);
NUVI_API int HTTPS_GetSockOpt(int s, int level, u32 option, void *value, int *length);

NUVI_EXTERN_C_END

#endif /* JQW_HTTPS_H */
