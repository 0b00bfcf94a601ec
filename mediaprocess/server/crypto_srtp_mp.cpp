/*
 * SRTP over several SSRCs (session kind 4): one SRTP session per SSRC, all
 * from the same configuration, picked by each packet's SSRC. With a
 * restriction an SSRC sits in slot SSRC - minimum; without one it takes
 * the first free slot. Every SSRC keeps its own index state and keys: a
 * packet whose SSRC has no slot is refused, never run on another's state.
 */
#include <stdio.h>
#include <string.h>

#include "crypto_ciphers.h"
#include "media_process_log.h"
#include "os_mem.h"

// Routes each RTP packet to the SRTP session of its SSRC and makes that session when the SSRC is
// new. Sending takes a slot first and then creates the session, while receiving first proves the
// packet with a session outside the map, so that a bad packet takes no slot. The map, its count
// and the restriction are shared by all calls; entries are taken and released through
// SrtpMpAllocMapCtx and SrtpMpFreeMapCtx, and SrtpMpSetRestrict rebuilds the map. The async flag
// decides which pair of packet functions is accepted, and changing it drops the mapped sessions.
#define MP_LOG_SOURCE "crypto_srtp"

namespace {

// Reads the SSRC in network byte order from bytes 8 to 11 of the RTP header: 00 00 10 05 gives
// 0x1005. The length is not checked here, so PacketOk has to come first.
u32 PktSsrc(const u8 *in)
{
    return (static_cast<u32>(in[8]) << 24) | (static_cast<u32>(in[9]) << 16) | (static_cast<u32>(in[10]) << 8) |
           in[11];
}

bool Restricted(const SrtpMpSession *s)
{
    return s->minSsrc != 0;
}

/* The slot ssrc belongs in under a restriction; SRTP_MP_MAP_NUM when none. */
u32 RestrictSlot(const SrtpMpSession *s, u32 ssrc)
{
    // The subtraction is unsigned and wraps, so the slot number alone proves nothing: with minimum
    // 0xfffffff0, SSRC 4 gives 0x14, a valid-looking slot 20. The comparison with the minimum
    // rejects it. With minimum 0x1000, SSRC 0x1005 gets slot 5.
    u32 slot = ssrc - s->minSsrc;
    return (ssrc >= s->minSsrc && slot < SRTP_MP_MAP_NUM) ? slot : SRTP_MP_MAP_NUM;
}

// Finds the entry by direct index under a restriction and by a scan of the map otherwise. Both
// ways compare the stored SSRC, so an entry is not returned for another stream.
SrtpMpMapEntry *FindEntry(SrtpMpSession *s, u32 ssrc)
{
    if (Restricted(s)) {
        u32 slot = RestrictSlot(s, ssrc);
        if (slot < SRTP_MP_MAP_NUM && s->map[slot].used && s->map[slot].ssrc == ssrc) {
            return &s->map[slot];
        }
        return nullptr;
    }
    for (SrtpMpMapEntry &e : s->map) {
        if (e.used && e.ssrc == ssrc) {
            return &e;
        }
    }
    return nullptr;
}

SrtpMpMapEntry *FreeEntry(SrtpMpSession *s, u32 ssrc)
{
    // Under a restriction an SSRC has exactly one possible slot; if that is taken the result is
    // null, even when other slots are free.
    if (Restricted(s)) {
        u32 slot = RestrictSlot(s, ssrc);
        return (slot < SRTP_MP_MAP_NUM && !s->map[slot].used) ? &s->map[slot] : nullptr;
    }
    for (SrtpMpMapEntry &e : s->map) {
        if (!e.used) {
            return &e;
        }
    }
    return nullptr;
}

bool PacketOk(const u8 *in, u32 len, const u8 *out, const u32 *outLen)
{
    // 12 bytes is the fixed RTP header, the least that contains an SSRC.
    return in != nullptr && out != nullptr && outLen != nullptr && len >= 12u;
}

/* The SRTP session that protects a packet to send, made on the SSRC's first
 * packet; null when the packet, its SSRC or the state (async) does not fit. */
CryptoSession *SendSession(const char *fn, CryptoSession *cs, const u8 *in, u32 len, const u8 *out, const u32 *outLen,
                           bool async)
{
    // The caller's name comes in as fn so that the trace shows the public function and not this
    // helper.
    SrtpMpSession *s = reinterpret_cast<SrtpMpSession *>(cs);
    if (s == nullptr || !PacketOk(in, len, out, outLen)) {
        return nullptr;
    }
    u32 ssrc = PktSsrc(in);
    // Refuses a synchronous call on an asynchronous session and the reverse, before any slot is
    // touched.
    if (!SrtpMpCheckVaildSsrc(s, ssrc) || (s->async != 0) != async) {
        CryptoDbgTrace("ERROR", "[%s][%d] check ssrc %#x error, Asynchronous %d", fn, __LINE__, ssrc, s->async);
        return nullptr;
    }
    SrtpMpMapEntry *e = FindEntry(s, ssrc);
    if (e == nullptr) {
        if (SrtpMpAllocMapCtx(s, ssrc, &e) != CRYPTO_OK) {
            CryptoDbgTrace("ERROR", "[%s][%d] get srtp error", fn, __LINE__);
            return nullptr;
        }
        if (CryptoSessionCreate(CRYPTO_EN_SRTP, &s->cfg, &e->srtp) != CRYPTO_OK) {
            CryptoDbgTrace("ERROR", "[%s][%d] create srtp error", fn, __LINE__);
            // Gives the slot back. If it stayed in use with a null srtp, the next packet of this
            // SSRC would find the entry and skip the creation.
            SrtpMpFreeMapCtx(s, e);
            return nullptr;
        }
    }
    return e->srtp;
}

}  // namespace

u32 SrtpMpGetMapCtx(SrtpMpSession *s, u32 ssrc, SrtpMpMapEntry **entry)
{
    SrtpMpMapEntry *e = FindEntry(s, ssrc);
    if (e == nullptr) {
        return CRYPTO_FAIL;
    }
    *entry = e;
    return CRYPTO_OK;
}

u32 SrtpMpGetFristMapCtx(SrtpMpSession *s, SrtpMpMapEntry **entry)
{
    // Looks at slot 0 and no further, so under a restriction it can find just the minimum SSRC.
    if (!s->map[0].used) {
        return CRYPTO_FAIL;
    }
    *entry = &s->map[0];
    return CRYPTO_OK;
}

bool SrtpMpCheckVaildSsrc(const SrtpMpSession *s, u32 ssrc)
{
    // A zero at either end switches the range check off; otherwise both ends belong to the range.
    if (s->minSsrc == 0 || s->maxSsrc == 0) {
        return true;
    }
    return s->minSsrc <= ssrc && ssrc <= s->maxSsrc;
}

u32 SrtpMpAllocMapCtx(SrtpMpSession *s, u32 ssrc, SrtpMpMapEntry **entry)
{
    // A second entry for the same SSRC would split its index state, so a duplicate is refused. On
    // failure *entry is left as the caller set it.
    if (FindEntry(s, ssrc) != nullptr) {
        return CRYPTO_FAIL;
    }
    SrtpMpMapEntry *e = FreeEntry(s, ssrc);
    if (e == nullptr) {
        return CRYPTO_FAIL;
    }
    e->used = 1;
    e->ssrc = ssrc;
    e->srtp = nullptr;
    s->mapped++;
    *entry = e;
    return CRYPTO_OK;
}

void SrtpMpFreeMapCtx(SrtpMpSession *s, SrtpMpMapEntry *entry)
{
    // Ignoring null and unused entries lets callers run it over the whole map or after a failed
    // allocation, without mapped dropping below the real count.
    if (entry == nullptr || !entry->used) {
        return;
    }
    (void)CryptoSessionDestory(&entry->srtp);
    // Clears used as well, which is what makes the slot available again.
    memset(entry, 0, sizeof(*entry));
    s->mapped--;
}

u32 SrtpMpCreate(const CryptoCtx *entry, const void *param, CryptoSession **out)
{
    const SrtpSecureCrypto *cfg = static_cast<const SrtpSecureCrypto *>(param);
    // At least one key is required here, so the error shows at creation and not at the first
    // packet.
    if (entry == nullptr || cfg == nullptr || out == nullptr || cfg->keyNum == 0) {
        CRYPTO_ERR("param invaild");
        return CRYPTO_FAIL;
    }
    // Relies on the memory arriving zeroed: nothing below sets the map, mapped, the restriction or
    // async, so a new session is empty, unrestricted and synchronous.
    SrtpMpSession *s = static_cast<SrtpMpSession *>(OsMemMallocSetNull(sizeof(SrtpMpSession)));
    if (s == nullptr) {
        CRYPTO_ERR("malloc");
        return CRYPTO_FAIL;
    }
    s->hdr = *entry;
    // A flat copy that includes the master keys, which is why SrtpMpDestory overwrites the whole
    // struct.
    memcpy(&s->cfg, cfg, sizeof(s->cfg));
    *out = reinterpret_cast<CryptoSession *>(s);
    return CRYPTO_OK;
}

u32 SrtpMpEncrypt(CryptoSession *cs, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    CryptoSession *srtp = SendSession(__func__, cs, in, len, out, outLen, false);
    if (srtp == nullptr) {
        return CRYPTO_FAIL;
    }
    return CryptoEncrypt(srtp, in, len, out, outLen);
}

u32 SrtpMpDecrypt(CryptoSession *cs, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    SrtpMpSession *s = reinterpret_cast<SrtpMpSession *>(cs);
    if (s == nullptr || !PacketOk(in, len, out, outLen)) {
        return CRYPTO_FAIL;
    }
    u32 ssrc = PktSsrc(in);
    if (!SrtpMpCheckVaildSsrc(s, ssrc) || s->async) {
        CRYPTO_ERR("check ssrc %#x error, Asynchronous %d", ssrc, s->async);
        return CRYPTO_FAIL;
    }
    SrtpMpMapEntry *e = FindEntry(s, ssrc);
    if (e != nullptr) {
        return CryptoDecrypt(e->srtp, in, len, out, outLen);
    }
    // The session for an unknown SSRC stays outside the map until it has decrypted this packet.
    // Otherwise packets with random SSRCs could fill all 128 slots.
    CryptoSession *fresh = nullptr;
    if (CryptoSessionCreate(CRYPTO_EN_SRTP, &s->cfg, &fresh) != CRYPTO_OK) {
        CRYPTO_ERR("create srtp error");
        return CRYPTO_FAIL;
    }
    if (CryptoDecrypt(fresh, in, len, out, outLen) != CRYPTO_OK) {
        CRYPTO_ERR("srtp decrypt error");
        s->newDecErrCnt++;
        (void)CryptoSessionDestory(&fresh);
        return CRYPTO_FAIL;
    }
    MP_LOG(3, "Create decrypt map(type=CRYPTO_EN_SRTP) ssrc=%x", ssrc);
    if (SrtpMpAllocMapCtx(s, ssrc, &e) == CRYPTO_OK) {
        // The session that decrypted the packet is the one kept, so its index state already
        // includes this packet.
        e->srtp = fresh;
    } else {
        /* No slot: the packet is good, its session is not kept. */
        (void)CryptoSessionDestory(&fresh);
    }
    return CRYPTO_OK;
}

u32 SrtpMpAsyncEncrypt(CryptoSession *cs, void *ctx, CryptoDoneFn done, const u8 *in, u32 len, u8 *out,
                       u32 *outLen)
{
    CryptoSession *srtp = SendSession(__func__, cs, in, len, out, outLen, true);
    if (srtp == nullptr) {
        return CRYPTO_FAIL;
    }
    return CryptoAsyncEncrypt(srtp, ctx, done, in, len, out, outLen);
}

u32 SrtpMpAsyncDecrypt(CryptoSession *cs, void *ctx, CryptoDoneFn done, const u8 *in, u32 len, u8 *out,
                       u32 *outLen)
{
    SrtpMpSession *s = reinterpret_cast<SrtpMpSession *>(cs);
    if (s == nullptr || !PacketOk(in, len, out, outLen)) {
        return CRYPTO_FAIL;
    }
    u32 ssrc = PktSsrc(in);
    if (!SrtpMpCheckVaildSsrc(s, ssrc) || !s->async) {
        CRYPTO_ERR("check ssrc %#x error, Asynchronous %d", ssrc, s->async);
        return CRYPTO_FAIL;
    }
    SrtpMpMapEntry *e = FindEntry(s, ssrc);
    if (e != nullptr) {
        return CryptoAsyncDecrypt(e->srtp, ctx, done, in, len, out, outLen);
    }
    // The first packet of an SSRC is decrypted synchronously, because the result must be known
    // before a slot is given away. The probe is then destroyed and a new session goes into the
    // slot.
    CryptoSession *probe = nullptr;
    if (CryptoSessionCreate(CRYPTO_EN_SRTP, &s->cfg, &probe) != CRYPTO_OK) {
        return CRYPTO_FAIL;
    }
    u32 r = CryptoDecrypt(probe, in, len, out, outLen);
    (void)CryptoSessionDestory(&probe);
    if (r != CRYPTO_OK) {
        return CRYPTO_FAIL;
    }
    CryptoDbgTrace("INFO", "[%s][%d] Create decrypt map(type=CRYPTO_EN_SRTP) ssrc=%x", __func__, __LINE__, ssrc);
    if (SrtpMpAllocMapCtx(s, ssrc, &e) != CRYPTO_OK ||
        CryptoSessionCreate(CRYPTO_EN_SRTP, &s->cfg, &e->srtp) != CRYPTO_OK) {
        CRYPTO_ERR("Create async decrypt error");
        // e is still null when the allocation failed, which the free function ignores; when the
        // creation failed, this releases the slot just taken.
        SrtpMpFreeMapCtx(s, e);
        return CRYPTO_FAIL;
    }
    // The output was already written by the probe, so completion is reported from inside this
    // call: done can run before the function returns.
    if (done != nullptr) {
        done(ctx, 0);
    }
    return CRYPTO_OK;
}

u32 SrtpMpSetRestrict(CryptoSession *cs, u32 maxSsrc, u32 minSsrc)
{
    SrtpMpSession *s = reinterpret_cast<SrtpMpSession *>(cs);
    if (s == nullptr) {
        return CRYPTO_FAIL;
    }
    CryptoDbgTrace("FUNC", "[%s][%d] min_ssrc=%x max_ssrc=%x", __func__, __LINE__, minSsrc, maxSsrc);
    // The entries are moved aside because their slots depend on the minimum. An SSRC 0x1005 placed
    // in slot 0 without a restriction must move to slot 5 once the minimum is 0x1000, or FindEntry
    // would miss it.
    SrtpMpMapEntry old[SRTP_MP_MAP_NUM];
    memcpy(old, s->map, sizeof(old));
    memset(s->map, 0, sizeof(s->map));
    s->mapped = 0;
    s->minSsrc = minSsrc;
    s->maxSsrc = maxSsrc;
    for (SrtpMpMapEntry &e : old) {
        if (!e.used) {
            continue;
        }
        SrtpMpMapEntry *to = nullptr;
        // Sessions outside the new range, or without a slot in it, are destroyed here, as nothing
        // would point to them afterwards.
        if (!SrtpMpCheckVaildSsrc(s, e.ssrc) || SrtpMpAllocMapCtx(s, e.ssrc, &to) != CRYPTO_OK) {
            (void)CryptoSessionDestory(&e.srtp);
            continue;
        }
        // The session moves with its keys and index state, so a stream that stays in range
        // continues without a restart.
        to->srtp = e.srtp;
    }
    explicit_bzero(old, sizeof(old));
    return CRYPTO_OK;
}

u32 SrtpMpSetAsyncState(CryptoSession *cs, bool on)
{
    SrtpMpSession *s = reinterpret_cast<SrtpMpSession *>(cs);
    if (s == nullptr) {
        return CRYPTO_FAIL;
    }
    // Setting the present state again must not reach the loop below, which would throw away the
    // index state of all running streams.
    if ((s->async != 0) == on) {
        return CRYPTO_OK;
    }
    for (SrtpMpMapEntry &e : s->map) {
        SrtpMpFreeMapCtx(s, &e);
    }
    s->async = on ? 1 : 0;
    return CRYPTO_OK;
}

u32 SrtpMpDestory(CryptoSession **cs)
{
    if (cs == nullptr || *cs == nullptr) {
        return CRYPTO_OK;
    }
    SrtpMpSession *s = reinterpret_cast<SrtpMpSession *>(*cs);
    // The sessions in the map are owned by it and must go before the struct is wiped, which would
    // erase the pointers to them.
    for (SrtpMpMapEntry &e : s->map) {
        SrtpMpFreeMapCtx(s, &e);
    }
    explicit_bzero(s, sizeof(*s));
    OsMemFree(s);
    *cs = nullptr;
    return CRYPTO_OK;
}

u32 SrtpMpDisplayCtx(char *buf, u32 size, const CryptoSession *cs)
{
    const SrtpMpSession *s = reinterpret_cast<const SrtpMpSession *>(cs);
    if (buf == nullptr || size == 0 || s == nullptr) {
        return 0;
    }
    int n = snprintf(buf, size, "\r\nSsrc_min=%x Ssrc_max=%x Mapped=%u Range=%u Asynchronous=%d newDecErrCnt=%u\r\n",
                     s->minSsrc, s->maxSsrc, s->mapped, s->maxSsrc + 1u - s->minSsrc, s->async, s->newDecErrCnt);
    // snprintf returns the length the full text would have needed, so a value of size or more
    // means it was cut off.
    if (n < 0 || static_cast<u32>(n) >= size) {
        CRYPTO_ERR("snprintf_s pszString error!");
        return 0;
    }
    u32 used = static_cast<u32>(n);
    for (const SrtpMpMapEntry &e : s->map) {
        // At least two bytes must be left, one for a character and one for the terminator; this
        // also keeps size - used from wrapping.
        if (!e.used || e.srtp == nullptr || e.srtp->hdr.display == nullptr || used + 1u >= size) {
            continue;
        }
        u32 room = size - used;
        // Caps one session's share at 1024 bytes of the remaining space.
        if (room > 1024u) {
            room = 1024u;
        }
        used += e.srtp->hdr.display(buf + used, room, e.srtp);
    }
    return used;
}
