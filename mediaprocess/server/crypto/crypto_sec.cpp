/*
 * The sec cipher ("crypto_rtp"): kind 1 protects RTP packets with one key set, kind 2
 * holds up to two and picks one by the payload type of received packets.
 * Protected packets carry the key set's sync flag as payload type; block
 * padding, tag and count byte travel as RTP padding under the P bit.
 */
#include <openssl/crypto.h>
#include <stdio.h>
#include <string.h>

#include "crypto_ciphers.h"
#include "nuvi_bytes.h"
#include "os_mem.h"

namespace {

// Padding bit of the first RTP byte. When set, the last byte of the packet counts the trailing
// bytes to drop.
const u8 kPBit = 0x20u;
const u32 kTagMax = 64u; /* room for a full HMAC digest */

u16 Seq(const u8 *p)
{
    return NuviLoadBe16(p + 2);
}

/* Start of the encrypted part: 12 plus the header extension; the CSRC list
 * is not counted and travels encrypted. With CSRCs the extension would be
 * encrypted with them and no receiver could find its length: such packets
 * are refused. 0 when refused or the header does not fit in len; *hl gets
 * the whole header length. */
u32 SecEncStart(const u8 *p, u32 len, u32 *hl)
{
    if (len < 12u) {
        return 0;
    }
    u32 csrc = 4u * (p[0] & 0x0Fu);
    u32 e = 12u;
    if ((p[0] & 0x10u) != 0) {
        // The length word sits at bytes 14 and 15, so 16 bytes must be present before it is read.
        if (csrc != 0 || 16u > len) {
            return 0;
        }
        // With the X bit set and a length word of 2, the encrypted part starts at 12 + 4 + 8 = 24.
        e += 4u + 4u * NuviLoadBe16(p + 14);
    }
    if (e + csrc > len) {
        return 0;
    }
    *hl = e + csrc;
    return e;
}

// Guesses the rollover count of a packet from the highest sequence number seen, without changing
// the session. With maxSeq 65530 and roc 0, seq 3 lies more than half the range below and gives 1.
// With maxSeq 5 and roc 1, seq 65000 is a late packet from before the wrap and gives 0. An unknown
// or changed SSRC starts at 0.
u32 EstimateRoc(const SecSession *s, u32 ssrc, u16 seq)
{
    if (!s->seen || ssrc != s->ssrc) {
        return 0;
    }
    u32 sl = s->maxSeq;
    if (sl < 32768u) {
        // The roc > 0 test keeps a large early jump in sequence numbers from wrapping the count
        // below zero.
        return (seq > sl && seq - sl > 32768u && s->roc > 0) ? s->roc - 1u : s->roc;
    }
    return (sl - 32768u > seq) ? s->roc + 1u : s->roc;
}

// Moves the rollover state forward after a packet was processed. Late packets leave it alone, so
// reordering cannot pull maxSeq back. Only one SSRC is tracked: a new one replaces the old and
// restarts the count at 0.
void UpdateCtx(SecSession *s, const u8 *hdr)
{
    u32 ssrc = NuviLoadBe32(hdr + 8);
    u16 seq = Seq(hdr);
    u32 roc = EstimateRoc(s, ssrc, seq);
    if (!s->seen || ssrc != s->ssrc) {
        s->ssrc = ssrc;
        s->roc = 0;
        s->maxSeq = seq;
        s->seen = 1;
        return;
    }
    if (roc == s->roc + 1u || (roc == s->roc && seq > s->maxSeq)) {
        s->roc = roc;
        s->maxSeq = seq;
    }
}

/* IV of the packet whose header is hdr; its length in *ivLen. */
void SecInitIVTable(const SecSession *s, const u8 *hdr, u8 iv[32], u32 *ivLen)
{
    memset(iv, 0, 32);
    *ivLen = 32;
    const u8 *seq = hdr + 2;
    const u8 *ts = hdr + 4;
    switch (s->item.EncryptAlgorith) {
        case CRYPTO_ALG_AES_CBC_1024:
        case CRYPTO_ALG_AES_CBC_4096: {
            u32 n = s->item.EncryptAlgorith == CRYPTO_ALG_AES_CBC_1024 ? 16u : 32u;
            // Repeats the 2 sequence bytes and 4 timestamp bytes in packet order until n bytes are
            // full. For 16 bytes that is two whole rounds, the sequence number again and the first
            // two timestamp bytes, which is why both inner loops also check n.
            for (u32 at = 0; at < n;) {
                for (u32 i = 0; i < 2u && at < n; ++i) {
                    iv[at++] = seq[i];
                }
                for (u32 i = 0; i < 4u && at < n; ++i) {
                    iv[at++] = ts[i];
                }
            }
            *ivLen = n;
            break;
        }
        case CRYPTO_ALG_AES_EOFB_128: {
            // The loop below reads 16 salt bytes, so a shorter salt yields an IV length of 0
            // instead.
            if (s->item.saltKeySize <= 15u) {
                *ivLen = 0;
                break;
            }
            u16 sq = Seq(hdr);
            u32 roc = EstimateRoc(s, NuviLoadBe32(hdr + 8), sq);
            // Layout before the salt is mixed in: sequence number at 0, rollover count at 2,
            // timestamp at 6, then sequence number and count again at 10 and 12. Both ends must
            // estimate the same count, or their IVs differ.
            NuviStoreLe16(iv, sq);
            NuviStoreLe32(iv + 2, roc);
            memcpy(iv + 6, ts, 4);
            NuviStoreLe16(iv + 10, sq);
            NuviStoreLe32(iv + 12, roc);
            for (u32 i = 0; i < 16u; ++i) {
                iv[i] ^= s->item.salt[i];
            }
            *ivLen = 16;
            break;
        }
        default:
            break;
    }
}

const char *AlgName(const CryptoAlgorithm *a)
{
    return a != nullptr && a->name != nullptr ? a->name : "Null";
}

}  // namespace

// Builds a kind 1 session from one key set. *out is written only on success; each failure after
// the allocation goes through SecDestory, which also copes with a half-built session. A record
// that was not asked for stays null, and the packet functions take null to mean that the step is
// skipped.
u32 SecCreate(const CryptoCtx *entry, const void *param, CryptoSession **out)
{
    const SecSecureItem *item = static_cast<const SecSecureItem *>(param);
    if (entry == nullptr || item == nullptr || out == nullptr) {
        return CRYPTO_FAIL;
    }
    /* Payload types are 7 bits: a larger sync flag would go out cut to 7 bits
     * and never match on receipt, a larger raw type would come back cut. */
    if (item->SyncFlag > 0x7Fu || item->pt > 0x7Fu) {
        CRYPTO_ERR("Param inavild");
        return CRYPTO_FAIL;
    }
    SecSession *s = static_cast<SecSession *>(OsMemMallocSetNull(sizeof(SecSession)));
    if (s == nullptr) {
        CRYPTO_ERR("malloc failed");
        return CRYPTO_FAIL;
    }
    s->hdr = *entry;
    // The packet functions read the sync flag, raw payload type, algorithm id and salt from this
    // copy.
    memcpy(&s->item, item, sizeof(s->item));
    CryptoSession *made = reinterpret_cast<CryptoSession *>(s);
    if (item->needAuthed) {
        // A zero authentication length marks an algorithm that makes no tag, so a cipher id is
        // refused here. The cipher branch below makes the opposite test.
        if (CryptoCreateAlgorithm(static_cast<int>(item->autnAlg), &s->auther) != CRYPTO_OK ||
            AlgorithmGetAuthLen(s->auther) == 0) {
            CRYPTO_ERR("CryptoCreateAlgorithm auther failed");
            (void)SecDestory(&made);
            return CRYPTO_FAIL;
        }
        s->auther->mode = 3;
        if (AlgorithmSetKey(s->auther, item->authKey, item->authKeyLen) != CRYPTO_OK) {
            CRYPTO_ERR("AlgorithmSetKey auther failed");
            (void)SecDestory(&made);
            return CRYPTO_FAIL;
        }
    }
    if (item->needEncrypted) {
        /* GCM would take the payload for a packet header in this mode. */
        /* An authentication algorithm cannot encrypt. */
        if (item->EncryptAlgorith == CRYPTO_ALG_AES_GCM_256 ||
            CryptoCreateAlgorithm(static_cast<int>(item->EncryptAlgorith), &s->cipher) != CRYPTO_OK ||
            AlgorithmGetAuthLen(s->cipher) != 0 ||
            AlgorithmSetKey(s->cipher, item->cipherKey, item->cipherKeySize) != CRYPTO_OK) {
            CRYPTO_ERR("CryptoCreateAlgorithm cipher failed");
            (void)SecDestory(&made);
            return CRYPTO_FAIL;
        }
        s->cipher->mode = 3;
    }
    *out = made;
    return CRYPTO_OK;
}

// Turns an RTP packet into header, cipher text, tag and count byte. A block cipher with a 12-byte
// header, 100 payload bytes and a 10-byte tag gets 12 bytes of padding, so 112 bytes are
// encrypted, the count byte is 10 + 1 + 12 = 23 and the result is 135 bytes. The output buffer
// must have room for this growth, as no capacity is passed in.
u32 SecEncrypt(CryptoSession *cs, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    SecSession *s = reinterpret_cast<SecSession *>(cs);
    if (s == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return CRYPTO_FAIL;
    }
    u32 hl = 0;
    u32 e = SecEncStart(in, len, &hl);
    if (e == 0) {
        CRYPTO_ERR("Write header error");
        return CRYPTO_FAIL;
    }
    memcpy(out, in, hl);
    // The marker bit is kept and only the 7-bit payload type is replaced. A kind 2 receiver picks
    // its key set by this value.
    out[1] = static_cast<u8>((out[1] & 0x80u) | (s->item.SyncFlag & 0x7Fu));
    u32 p = 0;
    u32 n = 0;
    if (s->cipher != nullptr) {
        // Only this algorithm runs without block padding; for it the cipher text is as long as the
        // payload.
        if (s->cipher->id != CRYPTO_ALG_AES_EOFB_128) {
            p = CipherHwAlign(in + e, len - e, CRYPTO_BLOCK_LEN);
        }
        if (p > 0) {
            out[0] |= kPBit;
        } else {
            out[0] = static_cast<u8>(out[0] & ~kPBit);
        }
        /* Payload and block padding are laid out in the output and
         * encrypted there: the caller's input is not written. */
        memmove(out + e, in + e, len - e);
        // Every padding byte holds p, so without a tag the last decrypted byte tells the receiver
        // how many to drop.
        memset(out + len, static_cast<int>(p), p);
        u8 iv[32];
        u32 ivLen = 0;
        // Runs before UpdateCtx, so the rollover count is estimated from earlier packets, as on
        // the receiving side. Sequence number, timestamp and SSRC are the same in out as in in.
        SecInitIVTable(s, out, iv, &ivLen);
        u32 r = AlgorithmEncrypt(s->cipher, iv, ivLen, out + e, len - e + p, out + e, &n);
        // Wiped before the result is tested, so the error path leaves no IV on the stack either.
        explicit_bzero(iv, sizeof(iv));
        if (r != CRYPTO_OK) {
            CRYPTO_ERR("algorithm encrypt error");
            return CRYPTO_FAIL;
        }
        n += e;
    } else {
        memcpy(out, in, len);
        // The copy of the whole packet has just undone the payload type written above, so it is
        // set again.
        out[1] = static_cast<u8>((out[1] & 0x80u) | (s->item.SyncFlag & 0x7Fu));
        n = len;
    }
    if (s->auther != nullptr) {
        // The bit must be set before the tag is computed, because the receiver authenticates the
        // header as it arrived.
        out[0] |= kPBit;
        u8 tag[kTagMax];
        u32 t = 0;
        if (AlgorithmAuth(s->auther, out, e, tag, &t) != CRYPTO_OK) {
            CRYPTO_ERR("auth error");
            return CRYPTO_FAIL;
        }
        memcpy(out + n, tag, t);
        // The count covers the tag, itself and the block padding, so an authenticating receiver
        // strips all three in one step.
        out[n + t] = static_cast<u8>(t + 1u + p);
        n += t + 1u;
    }
    *outLen = n;
    // Reached only on success, so a failed packet leaves the rollover state as it was.
    UpdateCtx(s, out);
    return CRYPTO_OK;
}

// Reverses SecEncrypt: checks the tag, works out where the payload ends, decrypts, drops padding
// and restores the raw payload type. *outLen is set only on success, though out may already have
// been partly written when the call fails.
u32 SecDecrypt(CryptoSession *cs, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    SecSession *s = reinterpret_cast<SecSession *>(cs);
    if (s == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return CRYPTO_FAIL;
    }
    u32 hl = 0;
    u32 e = SecEncStart(in, len, &hl);
    if (e == 0) {
        CRYPTO_ERR("error len CipherTextLen %u, UnencryptHdr %u", len, hl);
        return CRYPTO_FAIL;
    }
    memcpy(out, in, hl);
    u32 usable = len;
    if (s->auther != nullptr) {
        u32 t = AlgorithmGetAuthLen(s->auther);
        u32 c = (in[0] & kPBit) != 0 ? in[len - 1u] : 0;
        // Checked before the subtraction below, which would otherwise wrap.
        if (c > len) {
            CRYPTO_ERR("invaild packet padding %d %d", static_cast<int>(c), static_cast<int>(len));
            return CRYPTO_FAIL;
        }
        u8 tag[kTagMax];
        u32 tl = 0;
        // The length test comes first, so the tag pointer cannot fall inside the header. In a
        // 135-byte packet with a 10-byte tag, the tag is at 124 to 133 and the count at 134.
        // CRYPTO_memcmp takes the same time wherever the bytes differ.
        if (len < e + t + 1u || AlgorithmAuth(s->auther, in, e, tag, &tl) != CRYPTO_OK ||
            CRYPTO_memcmp(tag, in + len - 1u - t, t) != 0) {
            CRYPTO_ERR("auth check failed %d", Seq(in));
            return CRYPTO_FAIL;
        }
        usable = len - c;
        // Tag and padding are already taken off through the count byte. If the bit stayed set, the
        // padding step at the end would strip payload bytes.
        out[0] = static_cast<u8>(out[0] & ~kPBit);
        // Keeps usable - e below from wrapping when the count reaches into the header.
        if (usable < e) {
            CRYPTO_ERR("sec auth check error");
            return CRYPTO_FAIL;
        }
    }
    if (s->cipher != nullptr) {
        u32 enc = usable - e;
        if (s->cipher->id != CRYPTO_ALG_AES_EOFB_128) {
            // With a tag, the count byte has also removed the block padding, which is part of the
            // cipher text. Rounding up brings it back for decryption: 100 payload bytes become 112
            // again, while usable still ends the payload at 100.
            enc += CipherHwAlign(in + e, enc, CRYPTO_BLOCK_LEN);
        }
        u8 iv[32];
        u32 ivLen = 0;
        SecInitIVTable(s, in, iv, &ivLen);
        u32 n = 0;
        /* The rounded length may not reach past the packet. */
        u32 r = enc <= len - e ? AlgorithmDecrypt(s->cipher, iv, ivLen, in + e, enc, out + e, &n) : CRYPTO_FAIL;
        explicit_bzero(iv, sizeof(iv));
        if (r != CRYPTO_OK) {
            CRYPTO_ERR("algorithm decrypt error");
            return CRYPTO_FAIL;
        }
    } else if (usable > 12u) {
        memcpy(out + 12, in + 12, usable - 12u);
    }
    // A packet that failed the tag check or the decryption has returned by now and does not move
    // the rollover state.
    UpdateCtx(s, out);
    // Only sessions without authentication get here with the bit set, since the tag branch clears
    // it. The padding length is then the last byte of the packet as written to out.
    if ((out[0] & kPBit) != 0) {
        out[0] = static_cast<u8>(out[0] & ~kPBit);
        u32 pad = out[usable - 1u];
        // Padding may use up the whole payload but not reach into the header. The first test keeps
        // the subtraction from wrapping.
        if (usable < hl || pad > usable - hl) {
            CRYPTO_ERR("invaild packet padding %d %d", static_cast<int>(pad), static_cast<int>(usable));
            return CRYPTO_FAIL;
        }
        usable -= pad;
    }
    // The sender's payload type did not travel, so every packet comes out with the configured raw
    // type, marker bit kept.
    out[1] = static_cast<u8>((out[1] & 0x80u) | (s->item.pt & 0x7Fu));
    *outLen = usable;
    return CRYPTO_OK;
}

u32 SecDestory(CryptoSession **cs)
{
    if (cs == nullptr || *cs == nullptr) {
        return CRYPTO_OK;
    }
    SecSession *s = reinterpret_cast<SecSession *>(*cs);
    (void)CryptoDestoryAlgorithm(&s->cipher);
    (void)CryptoDestoryAlgorithm(&s->auther);
    // The session's copy of the key set holds key material, so it is wiped before the memory is
    // released. explicit_bzero is not optimised away as a plain memset before a free could be.
    explicit_bzero(s, sizeof(*s));
    OsMemFree(s);
    *cs = nullptr;
    return CRYPTO_OK;
}

// Prints names, key lengths and state, but no key bytes. A missing algorithm shows as Null with no
// details. The return value is the length actually stored, also when the text was cut.
u32 SecDisplayCtx(char *buf, u32 size, const CryptoSession *cs)
{
    const SecSession *s = reinterpret_cast<const SecSession *>(cs);
    if (buf == nullptr || size == 0 || s == nullptr) {
        return 0;
    }
    char c[96] = "";
    char a[96] = "";
    if (s->cipher != nullptr) {
        snprintf(c, sizeof(c), "key_len=%ubits mode=%s roc=%u", s->cipher->keyLen * 8u,
                 s->cipher->hwHandle != 0 ? "HARD" : "SOFT", s->roc);
    }
    if (s->auther != nullptr) {
        snprintf(a, sizeof(a), "key_len=%ubits mode=%s", s->auther->keyLen * 8u,
                 s->auther->hwHandle != 0 ? "HARD" : "SOFT");
    }
    int n = snprintf(buf, size, "SEC Session:\r\nCipher:%s %s\r\nAuther:%s %s\r\nSyncFlg=%u Raw=%u\r\n",
                     AlgName(s->cipher), c, AlgName(s->auther), a, s->item.SyncFlag, s->item.pt);
    return CryptoTextLen(n, size);
}

// Success means only that the session exists; CryptoConfigHwPair reports no result.
u32 SecConfigHw(CryptoSession *cs, u32 value, u8 flag)
{
    SecSession *s = reinterpret_cast<SecSession *>(cs);
    if (s == nullptr) {
        return CRYPTO_FAIL;
    }
    CryptoConfigHwPair(s->cipher, s->auther, value, flag);
    return CRYPTO_OK;
}

u32 SecSynchCreate(const CryptoCtx *entry, const void *param, CryptoSession **out)
{
    const SecSecureCrypto *cfg = static_cast<const SecSecureCrypto *>(param);
    if (entry == nullptr || cfg == nullptr || out == nullptr || cfg->num == 0) {
        CRYPTO_ERR("Param inavild");
        return CRYPTO_FAIL;
    }
    SecSynchSession *s = static_cast<SecSynchSession *>(OsMemMallocSetNull(sizeof(SecSynchSession)));
    if (s == nullptr) {
        CRYPTO_ERR("malloc failed");
        return CRYPTO_FAIL;
    }
    s->hdr = *entry;
    // Key sets beyond the slot count are ignored, not refused.
    u32 num = cfg->num < MP_SEC_ITEM_MAX ? cfg->num : MP_SEC_ITEM_MAX;
    for (u32 i = 0; i < num; ++i) {
        memcpy(&s->slots[i].item, &cfg->items[i], sizeof(s->slots[i].item));
        // Each slot holds a full kind 1 session, made through the kind table so that CryptoEncrypt
        // and CryptoDecrypt can dispatch on it. If one fails, the slots already filled are
        // destroyed with the outer session.
        if (CryptoSessionCreate(CRYPTO_EN_SEC, &cfg->items[i], &s->slots[i].sec) != CRYPTO_OK) {
            CRYPTO_ERR("CryptoSessionCreate FAILED");
            CryptoSession *made = reinterpret_cast<CryptoSession *>(s);
            (void)SecSynchDestory(&made);
            return CRYPTO_FAIL;
        }
    }
    // Sending uses the first key set until a received packet selects another. As num is at least
    // 1, this slot has a session, which the encrypt functions rely on without checking.
    s->cur = &s->slots[0];
    *out = reinterpret_cast<CryptoSession *>(s);
    return CRYPTO_OK;
}

u32 SecSynchGetCryptoByPt(SecSynchSession *s, u8 pt, SecSynchSlot **slot)
{
    for (SecSynchSlot &sl : s->slots) {
        // Empty slots are skipped first, or their zero flag would match payload type 0. When two
        // slots share a flag, the lower one wins.
        if (sl.sec != nullptr && sl.item.SyncFlag == pt) {
            *slot = &sl;
            return CRYPTO_OK;
        }
    }
    return CRYPTO_FAIL;
}

namespace {

// Finds the slot for a received packet and makes it current. The next encryption therefore uses
// the key set the peer last sent with. An unknown payload type returns null and leaves the current
// slot as it was.
SecSynchSlot *ChooseByPt(SecSynchSession *s, const u8 *in, u32 len)
{
    if (len < 2u) {
        return nullptr;
    }
    // Drops the marker bit, which shares this byte with the payload type.
    u8 pt = in[1] & 0x7Fu;
    if (s->cur != nullptr && s->cur->sec != nullptr && s->cur->item.SyncFlag == pt) {
        return s->cur;
    }
    SecSynchSlot *slot = nullptr;
    if (SecSynchGetCryptoByPt(s, pt, &slot) != CRYPTO_OK) {
        CRYPTO_ERR("Match pt to cryption failed pt=%d", pt);
        return nullptr;
    }
    s->cur = slot;
    return slot;
}

}  // namespace

u32 SecSynchEncrypt(CryptoSession *cs, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    SecSynchSession *s = reinterpret_cast<SecSynchSession *>(cs);
    // The synchronous calls work only with the asynchronous state off, and the asynchronous ones
    // only with it on.
    if (s == nullptr || s->async) {
        CRYPTO_ERR("error state %d", s != nullptr ? s->async : -1);
        return CRYPTO_FAIL;
    }
    return CryptoEncrypt(s->cur->sec, in, len, out, outLen);
}

u32 SecSynchDecrypt(CryptoSession *cs, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    SecSynchSession *s = reinterpret_cast<SecSynchSession *>(cs);
    if (s == nullptr || s->async) {
        CRYPTO_ERR("error state %d", s != nullptr ? s->async : -1);
        return CRYPTO_FAIL;
    }
    // ChooseByPt reads the packet's second byte, so a null packet is stopped here.
    SecSynchSlot *slot = in != nullptr ? ChooseByPt(s, in, len) : nullptr;
    return slot == nullptr ? CRYPTO_FAIL : CryptoDecrypt(slot->sec, in, len, out, outLen);
}

u32 SecSynchAsyncEncrypt(CryptoSession *cs, void *ctx, CryptoDoneFn done, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    SecSynchSession *s = reinterpret_cast<SecSynchSession *>(cs);
    if (s == nullptr || !s->async) {
        return CRYPTO_FAIL;
    }
    return CryptoAsyncEncrypt(s->cur->sec, ctx, done, in, len, out, outLen);
}

u32 SecSynchAsyncDecrypt(CryptoSession *cs, void *ctx, CryptoDoneFn done, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    SecSynchSession *s = reinterpret_cast<SecSynchSession *>(cs);
    if (s == nullptr || !s->async || in == nullptr) {
        return CRYPTO_FAIL;
    }
    SecSynchSlot *slot = ChooseByPt(s, in, len);
    return slot == nullptr ? CRYPTO_FAIL : CryptoAsyncDecrypt(slot->sec, ctx, done, in, len, out, outLen);
}

// Selects which pair of calls the session accepts: while it is on, SecSynchEncrypt and
// SecSynchDecrypt refuse every packet. Setting the state it already has succeeds and changes
// nothing.
u32 SecSynchSetAsyncState(CryptoSession *cs, bool on)
{
    SecSynchSession *s = reinterpret_cast<SecSynchSession *>(cs);
    if (s == nullptr) {
        return CRYPTO_FAIL;
    }
    if ((s->async != 0) == on) {
        return CRYPTO_OK;
    }
    /* The hardware form of the sec cipher does not exist: switching on
     * keeps the software sessions and only their asynchronous calls fail. */
    s->async = on ? 1 : 0;
    return CRYPTO_OK;
}

u32 SecSynchDestory(CryptoSession **cs)
{
    if (cs == nullptr || *cs == nullptr) {
        return CRYPTO_OK;
    }
    SecSynchSession *s = reinterpret_cast<SecSynchSession *>(*cs);
    // The inner sessions go first, since the wipe below would lose their pointers. cur only points
    // into the slots and is not freed by itself. Empty slots count as success, so a half-built
    // session can be passed in.
    for (SecSynchSlot &sl : s->slots) {
        (void)CryptoSessionDestory(&sl.sec);
    }
    explicit_bzero(s, sizeof(*s));
    OsMemFree(s);
    *cs = nullptr;
    return CRYPTO_OK;
}

u32 SecSynchDisplayCtx(char *buf, u32 size, const CryptoSession *cs)
{
    const SecSynchSession *s = reinterpret_cast<const SecSynchSession *>(cs);
    if (buf == nullptr || size == 0 || s == nullptr) {
        return 0;
    }
    u32 used = 0;
    buf[0] = '\0';
    for (const SecSynchSlot &sl : s->slots) {
        // Needs room for at least one character and the terminator. SecDisplayCtx returns at most
        // one less than the space it was given, so used stays below size and a full buffer just
        // ends the output.
        if (sl.sec != nullptr && used + 1u < size) {
            used += SecDisplayCtx(buf + used, size - used, sl.sec);
        }
    }
    return used;
}
