/*
 * The zir cipher (session kind 7): the payload of each RTP packet is
 * encrypted with entry 0's algorithm, key and the configured IV; the header
 * travels in the clear with entry 0's payload type written into it.
 * Every packet of a session uses the same IV: the endpoints expect it so.
 */
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "crypto_ciphers.h"
#include "nuvi_bytes.h"
#include "os_mem.h"

namespace {

/* 12 bytes, the CSRC list, and the extension whose length word follows the
 * CSRC list and its profile field; 0 when that does not fit in len. */
u32 ZirHdrLen(const u8 *pkt, u32 len)
{
    if (len < 12u) {
        return 0;
    }
    u32 h = 12u + 4u * (pkt[0] & 0x0Fu);
    if ((pkt[0] & 0x10u) != 0) {
        if (h + 4u > len) {
            return 0;
        }
        h += 4u + 4u * NuviLoadBe16(pkt + h + 2u);
    }
    return h <= len ? h : 0;
}

const char *ZirAlgName(const CryptoAlgorithm *a)
{
    return a != nullptr && a->name != nullptr ? a->name : "Null";
}

}  // namespace

u32 ZirCreate(const CryptoCtx *entry, const void *param, CryptoSession **out)
{
    const ZirSecureCrypto *cfg = static_cast<const ZirSecureCrypto *>(param);
    if (entry == nullptr || cfg == nullptr || out == nullptr) {
        CRYPTO_ERR("param invaild");
        return CRYPTO_FAIL;
    }
    /* The IV field holds 128 bytes: a longer IV would be read past it. */
    if (cfg->ivlen > MP_KEY_MAX_LEN) {
        CRYPTO_ERR("iv len %u error", cfg->ivlen);
        return CRYPTO_FAIL;
    }
    ZirSession *z = static_cast<ZirSession *>(OsMemMallocSetNull(sizeof(ZirSession)));
    if (z == nullptr) {
        CRYPTO_ERR("malloc");
        return CRYPTO_FAIL;
    }
    z->hdr = *entry;
    memcpy(&z->cfg, cfg, sizeof(z->cfg));
    u32 num = cfg->algNum < MP_ZIR_KEY_MAX ? cfg->algNum : MP_ZIR_KEY_MAX;
    for (u32 i = 0; i < num; ++i) {
        const ZirSecureKey *k = &cfg->keys[i];
        if (CryptoCreateAlgorithm(static_cast<int>(k->algorithm), &z->alg[i]) != CRYPTO_OK) {
            CRYPTO_ERR("CryptoCreateAlgorithm cipher failed");
            z->alg[i] = nullptr;
            continue;
        }
        /* A record without its key or additional data would protect packets
         * with whatever it holds: such a configuration is refused. */
        if (AlgorithmSetKey(z->alg[i], k->key, k->keylen) != CRYPTO_OK ||
            AlgorithmSetAdditnional(z->alg[i], cfg->aad, cfg->addLen) != CRYPTO_OK) {
            CRYPTO_ERR("set key of entry %u failed", i);
            CryptoSession *done = reinterpret_cast<CryptoSession *>(z);
            (void)ZirDestory(&done);
            return CRYPTO_FAIL;
        }
        z->alg[i]->mode = 0;
    }
    *out = reinterpret_cast<CryptoSession *>(z);
    return CRYPTO_OK;
}

u32 ZirEncrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    ZirSession *z = reinterpret_cast<ZirSession *>(s);
    if (z == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return CRYPTO_FAIL;
    }
    u32 h = ZirHdrLen(in, len);
    if (h == 0) {
        CRYPTO_ERR("Head copy error");
        return CRYPTO_FAIL;
    }
    memcpy(out, in, h);
    CryptoAlgorithm *a = z->alg[0];
    if (a == nullptr) {
        CRYPTO_ERR("Not found cipher");
        return CRYPTO_FAIL;
    }
    out[1] = static_cast<u8>((out[1] & 0x80u) | (z->cfg.keys[0].pt & 0x7Fu));
    if (a->id == CRYPTO_ALG_AES_GCM_256) {
        a->mode = 0;
    }
    u32 n = 0;
    if (AlgorithmEncrypt(a, z->cfg.iv, z->cfg.ivlen, in + h, len - h, out + h, &n) != CRYPTO_OK) {
        return CRYPTO_FAIL;
    }
    *outLen = h + n;
    return CRYPTO_OK;
}

u32 ZirDecrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    ZirSession *z = reinterpret_cast<ZirSession *>(s);
    if (z == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return CRYPTO_FAIL;
    }
    u32 h = ZirHdrLen(in, len);
    if (h == 0) {
        CRYPTO_ERR("Head copy error");
        return CRYPTO_FAIL;
    }
    memcpy(out, in, h);
    CryptoAlgorithm *a = z->alg[0];
    if (a == nullptr) {
        return CRYPTO_FAIL;
    }
    u32 n = 0;
    if (AlgorithmDecrypt(a, z->cfg.iv, z->cfg.ivlen, in + h, len - h, out + h, &n) != CRYPTO_OK) {
        CRYPTO_ERR("algorithm decrypt error");
        return CRYPTO_FAIL;
    }
    /* CBC without padding removal leaves the PKCS#7 bytes the sender added:
     * check and take them off, so that the payload comes back as it left. */
    if (a->id == CRYPTO_ALG_AES_CBC_1024 || a->id == CRYPTO_ALG_AES_CBC_4096) {
        u32 pad = n > 0 ? out[h + n - 1u] : 0;
        bool ok = pad >= 1u && pad <= CRYPTO_BLOCK_LEN && pad <= n;
        for (u32 i = 0; ok && i < pad; ++i) {
            ok = out[h + n - 1u - i] == pad;
        }
        if (!ok) {
            CRYPTO_ERR("algorithm decrypt error");
            return CRYPTO_FAIL;
        }
        n -= pad;
    }
    *outLen = h + n;
    return CRYPTO_OK;
}

u32 ZirDestory(CryptoSession **s)
{
    if (s == nullptr || *s == nullptr) {
        return CRYPTO_OK;
    }
    ZirSession *z = reinterpret_cast<ZirSession *>(*s);
    for (u32 i = 0; i < MP_ZIR_KEY_MAX; ++i) {
        if (z->alg[i] != nullptr) {
            (void)CryptoDestoryAlgorithm(&z->alg[i]);
        }
    }
    explicit_bzero(z, sizeof(*z));
    OsMemFree(z);
    *s = nullptr;
    return CRYPTO_OK;
}

u32 ZirDisplayCtx(char *buf, u32 size, const CryptoSession *s)
{
    const ZirSession *z = reinterpret_cast<const ZirSession *>(s);
    if (buf == nullptr || size == 0 || z == nullptr) {
        return 0;
    }
    int n = snprintf(buf, size, "Zir srtp session\r\n[0]: alg=%s pt=%u\r\n[1]: alg=%s pt=%u\r\nivLen: %u\r\n",
                     ZirAlgName(z->alg[0]), z->cfg.keys[0].pt, ZirAlgName(z->alg[1]), z->cfg.keys[1].pt, z->cfg.ivlen);
    return CryptoTextLen(n, size);
}
