/*
 * The cipher numberings of an RTP channel in one table: the channel's
 * cryptoType (RtpParameters), the kind of the stream crypto record that the
 * channel sends to the media-process server (StreamEncryptParam), and the
 * crypto session kinds that the server creates for that record. The channel
 * looks up its record kind here; nothing else spells these numbers.
 *
 * The record builder turns a channel's crypto parts into the record body.
 * It fails rather than leave a body half filled, so that no stream is keyed
 * with a truncated or empty key. Keys are never logged.
 */
#ifndef RTP_CRYPTO_MAP_H
#define RTP_CRYPTO_MAP_H

#include <stdint.h>

#include "media_rtp_parameters.h"
#include "mediaprocess_msg.h"
#include "nuvi_base.h"

/* Crypto session kinds of the media-process server. */
#define RTP_CRYPTO_SESSION_SEC 1u          /* sec cipher */
#define RTP_CRYPTO_SESSION_SEC_BY_PT 2u    /* sec cipher selected by payload type */
#define RTP_CRYPTO_SESSION_SRTP 3u         /* SRTP */
#define RTP_CRYPTO_SESSION_SRTP_MULTI 4u   /* multi-SSRC SRTP */
#define RTP_CRYPTO_SESSION_SRTCP 5u        /* SRTCP */
#define RTP_CRYPTO_SESSION_ZIR 7u          /* zir cipher */

#define RTP_CRYPTO_SESSION_MAX 3u

struct RtpCryptoMapEntry {
    int32_t cryptoType;     /* RtpParameters::cryptoType */
    uint32_t recordKind;    /* StreamEncryptParam.cryptoType */
    uint32_t sessionKinds[RTP_CRYPTO_SESSION_MAX]; /* 0 ends the list */
    const char* name;
};

/* The table, cipher by cipher; count entries. */
NUVI_API const RtpCryptoMapEntry* RtpCryptoMapTable(uint32_t& count);
/* The entry of a channel crypto type, or null (no cipher). */
NUVI_API const RtpCryptoMapEntry* RtpCryptoMapByType(int32_t cryptoType);
/* The entry of a record kind, or null. */
NUVI_API const RtpCryptoMapEntry* RtpCryptoMapByKind(uint32_t recordKind);
/* The record kind of a channel crypto type; MP_CRYPTO_NONE for no cipher. */
NUVI_API uint32_t RtpCryptoRecordKind(int32_t cryptoType);

enum RtpCryptoBuild : int32_t {
    RTP_CRYPTO_BUILD_OK = 0,
    RTP_CRYPTO_BUILD_COPY_FAILED = 1,  /* a key, salt or MKI does not fit its field */
    RTP_CRYPTO_BUILD_TOO_MANY_KEYS = 2,
};

/*
 * Fills record (zeroed first) from the crypto part of parameters that
 * parameters.cryptoType names: kind and body. Zir keys are taken from the
 * first two keys, sec from the first entry. A failure leaves the record all
 * zero. The caller wipes the record after use.
 */
NUVI_API RtpCryptoBuild RtpCryptoBuildRecord(const RtpParameters& parameters, StreamEncryptParam& record);

/* Overwrites the key bytes of each crypto part with zeroes; algorithms,
 * flags and lengths stay. */
NUVI_API void RtpCryptoWipeZirKeys(RtpParameters::ZirCrypto& zir);
NUVI_API void RtpCryptoWipeSecKeys(RtpParameters::SecCrypto& sec);
NUVI_API void RtpCryptoWipeSrtpKeys(RtpParameters::SrtpCrypto& srtp);

#endif /* RTP_CRYPTO_MAP_H */
