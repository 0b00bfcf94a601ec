/*
 * SRTP over several SSRCs (session kind 4): one SRTP session per SSRC, all
 * from the same configuration, picked by each packet's SSRC. With a
 * restriction an SSRC sits in slot SSRC - minimum; without one it takes
 * the first free slot. Every SSRC keeps its own index state and keys: a
 * packet whose SSRC has no slot is refused, never run on another's state.
 */
#include <openssl/crypto.h>
#include <stdio.h>
#include <string.h>

#include "crypto_ciphers.h"
#include "media_process_log.h"
#include "nuvi_bytes.h"
#include "os_mem.h"

#define MP_LOG_SOURCE "crypto_srtp"

namespace {

// Reads bytes 8 to 11 without checking the length, so a caller must have run PacketOk first.
u32 PktSsrc(const u8 *in)
{
    return NuviLoadBe32(in + 8);
}

// The minimum alone decides how slots are assigned. The maximum only takes part in
// SrtpMpCheckVaildSsrc.
bool Restricted(const SrtpMpSession *s)
{
    return s->minSsrc != 0;
}

/* The slot ssrc belongs in under a restriction; SRTP_MP_MAP_NUM when none. */
u32 RestrictSlot(const SrtpMpSession *s, u32 ssrc)
{
    // The subtraction is unsigned and wraps for an SSRC below the minimum, so both tests are
    // needed. With a minimum of 0xFFFFFFFF, SSRC 0 gives slot 1, which would pass the size test
    // alone. In the normal case a minimum of 0x1000 puts SSRC 0x1003 in slot 3.
    u32 slot = ssrc - s->minSsrc;
    return (ssrc >= s->minSsrc && slot < SRTP_MP_MAP_NUM) ? slot : SRTP_MP_MAP_NUM;
}

// Under a restriction only the one computed slot is looked at; otherwise the whole map is scanned,
// since an SSRC may sit anywhere. Null means that the SSRC has no slot.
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

SrtpMpRetired *FindRetired(SrtpMpSession *s, u32 ssrc)
{
    for (SrtpMpRetired &r : s->retired) {
        if (r.used && r.state.ssrc == ssrc) {
            return &r;
        }
    }
    return nullptr;
}

/* Keeps the index state of an SSRC's session whose slot is given up: the
 * SSRC's record, else a free one, else the oldest. */
void KeepState(SrtpMpSession *s, const CryptoSession *srtp, u32 now)
{
    SrtpIndexState st;
    // A session that has not started has no index worth keeping. Leaving here also keeps it from
    // overwriting a record its SSRC left earlier.
    if (srtp == nullptr || SrtpGetIndexState(srtp, &st) != CRYPTO_OK || st.started == 0) {
        return;
    }
    // Reusing the SSRC's own record keeps at most one per SSRC, which FindRetired relies on when
    // it returns the first match.
    SrtpMpRetired *to = FindRetired(s, st.ssrc);
    if (to == nullptr) {
        for (SrtpMpRetired &r : s->retired) {
            if (!r.used) {
                to = &r;
                break;
            }
            // Ages are unsigned differences, so the order survives a wrap of the millisecond
            // clock: retired at 0xFFFFFFFB and seen at 5 gives an age of 10. A free record found
            // later in the scan still wins over the oldest one.
            if (to == nullptr || static_cast<u32>(now - r.retiredMs) > static_cast<u32>(now - to->retiredMs)) {
                to = &r;
            }
        }
    }
    to->used = 1;
    to->retiredMs = now;
    to->state = st;
}

/* Gives a new session of ssrc the index state its SSRC left, if any. */
void Resume(SrtpMpSession *s, u32 ssrc, CryptoSession *srtp)
{
    const SrtpMpRetired *r = FindRetired(s, ssrc);
    if (r != nullptr) {
        (void)SrtpSetIndexState(srtp, &r->state);
    }
}

/* The state went back into a mapped session. */
void Forget(SrtpMpSession *s, u32 ssrc)
{
    SrtpMpRetired *r = FindRetired(s, ssrc);
    if (r != nullptr) {
        memset(r, 0, sizeof(*r));
    }
}

/* Frees a slot, its index state kept. */
void Retire(SrtpMpSession *s, SrtpMpMapEntry *e, u32 now)
{
    // The state is read out first, because freeing the slot destroys the session that holds it.
    KeepState(s, e->srtp, now);
    SrtpMpFreeMapCtx(s, e);
}

/* The slot for a new SSRC. Without a restriction: a free one, else the one
 * of the SSRC unheard of longest once that is idle. */
SrtpMpMapEntry *FreeEntry(SrtpMpSession *s, u32 ssrc)
{
    // A restricted SSRC has just one possible slot, so nothing is evicted for it: a taken slot or
    // one past the table gives null.
    if (Restricted(s)) {
        u32 slot = RestrictSlot(s, ssrc);
        return (slot < SRTP_MP_MAP_NUM && !s->map[slot].used) ? &s->map[slot] : nullptr;
    }
    const u32 now = CryptoNowMs();
    SrtpMpMapEntry *idle = nullptr;
    for (SrtpMpMapEntry &e : s->map) {
        // A free slot ends the scan at once, so an idle SSRC is retired only when the map is full.
        if (!e.used) {
            return &e;
        }
        if (CryptoSourceIdle(e.lastMs, now) &&
            (idle == nullptr || static_cast<u32>(now - e.lastMs) > static_cast<u32>(now - idle->lastMs))) {
            idle = &e;
        }
    }
    // Retire clears the entry and lowers the mapped count, so the caller gets it in the same
    // condition as a slot that was free all along.
    if (idle != nullptr) {
        Retire(s, idle, now);
    }
    return idle;
}

// Twelve bytes are the fixed RTP header, the least that PktSsrc needs to read the SSRC.
bool PacketOk(const u8 *in, u32 len, const u8 *out, const u32 *outLen)
{
    return in != nullptr && out != nullptr && outLen != nullptr && len >= 12u;
}

/* The SRTP session that protects a packet to send, made on the SSRC's first
 * packet; null when the packet, its SSRC or the state (async) does not fit. */
CryptoSession *SendSession(const char *fn, CryptoSession *cs, const u8 *in, u32 len, const u8 *out, const u32 *outLen,
                           bool async)
{
    SrtpMpSession *s = reinterpret_cast<SrtpMpSession *>(cs);
    if (s == nullptr || !PacketOk(in, len, out, outLen)) {
        return nullptr;
    }
    u32 ssrc = PktSsrc(in);
    // A session runs either synchronously or asynchronously, and a call of the other sort is
    // refused before any slot is taken.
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
            // The slot was claimed before the session existed. It is given back here, or later
            // packets would find an entry without a session.
            SrtpMpFreeMapCtx(s, e);
            return nullptr;
        }
        /* An SSRC that comes back goes on with its index: its keystream is
         * never used twice. */
        Resume(s, ssrc, e->srtp);
        Forget(s, ssrc);
    }
    // Sending counts as activity even if the encryption that follows fails, unlike in
    // SrtpMpDecrypt.
    e->lastMs = CryptoNowMs();
    return e->srtp;
}

}  // namespace

// Lookup only: no slot is made, and on failure the caller's pointer is left as it was.
u32 SrtpMpGetMapCtx(SrtpMpSession *s, u32 ssrc, SrtpMpMapEntry **entry)
{
    SrtpMpMapEntry *e = FindEntry(s, ssrc);
    if (e == nullptr) {
        return CRYPTO_FAIL;
    }
    *entry = e;
    return CRYPTO_OK;
}

// Looks at slot 0 alone and fails when that is free, even if others are in use. Under a
// restriction slot 0 belongs to the minimum SSRC itself.
u32 SrtpMpGetFristMapCtx(SrtpMpSession *s, SrtpMpMapEntry **entry)
{
    if (!s->map[0].used) {
        return CRYPTO_FAIL;
    }
    *entry = &s->map[0];
    return CRYPTO_OK;
}

// Both limits are inclusive, and a zero in either one lets every SSRC through. Passing does not
// promise a slot: a range wider than SRTP_MP_MAP_NUM has SSRCs that RestrictSlot turns away.
bool SrtpMpCheckVaildSsrc(const SrtpMpSession *s, u32 ssrc)
{
    if (s->minSsrc == 0 || s->maxSsrc == 0) {
        return true;
    }
    return s->minSsrc <= ssrc && ssrc <= s->maxSsrc;
}

// Claims a slot but makes no session: the caller must set srtp or free the entry again. An SSRC
// that is already mapped is refused, so it cannot hold two slots.
u32 SrtpMpAllocMapCtx(SrtpMpSession *s, u32 ssrc, SrtpMpMapEntry **entry)
{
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
    // Idle time counts from here. A zero left in place could make the new entry look like the one
    // unheard of longest.
    e->lastMs = CryptoNowMs();
    s->mapped++;
    *entry = e;
    return CRYPTO_OK;
}

// Null and unused entries are ignored, so callers can sweep the whole map or pass a failed
// allocation without lowering the count wrongly. The index state is lost here; Retire is the way
// to keep it.
void SrtpMpFreeMapCtx(SrtpMpSession *s, SrtpMpMapEntry *entry)
{
    if (entry == nullptr || !entry->used) {
        return;
    }
    (void)CryptoSessionDestory(&entry->srtp);
    // Must follow the destroy call, which needs the session pointer that this clears.
    memset(entry, 0, sizeof(*entry));
    s->mapped--;
}

u32 SrtpMpCreate(const CryptoCtx *entry, const void *param, CryptoSession **out)
{
    const SrtpSecureCrypto *cfg = static_cast<const SrtpSecureCrypto *>(param);
    const char *fault = SrtpConfigFault(cfg, false);
    if (entry == nullptr || out == nullptr || fault != nullptr) {
        /* Refused here rather than at every packet of every SSRC. */
        CRYPTO_ERR("%s", fault != nullptr ? fault : "param invaild");
        return CRYPTO_FAIL;
    }
    // The map, the limits and the async state are not set below: a new session relies on zeroed
    // memory to start empty, unrestricted and synchronous.
    SrtpMpSession *s = static_cast<SrtpMpSession *>(OsMemMallocSetNull(sizeof(SrtpMpSession)));
    if (s == nullptr) {
        CRYPTO_ERR("malloc");
        return CRYPTO_FAIL;
    }
    s->hdr = *entry;
    // The configuration is copied because SRTP sessions are made from it later, when the first
    // packet of each SSRC arrives.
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
        const u32 r = CryptoDecrypt(e->srtp, in, len, out, outLen);
        // Only a packet that decrypts renews the time, so failing packets cannot keep a silent
        // SSRC from becoming idle.
        if (r == CRYPTO_OK) {
            e->lastMs = CryptoNowMs();
        }
        return r;
    }
    // For an unknown SSRC the packet is tried on a session outside the map. A slot is claimed only
    // once it decrypts, so a bad packet can neither fill the map nor push out an idle SSRC.
    CryptoSession *fresh = nullptr;
    if (CryptoSessionCreate(CRYPTO_EN_SRTP, &s->cfg, &fresh) != CRYPTO_OK) {
        CRYPTO_ERR("create srtp error");
        return CRYPTO_FAIL;
    }
    /* An SSRC that comes back is read on from its index: its old packets stay
     * refused as replays. */
    Resume(s, ssrc, fresh);
    if (CryptoDecrypt(fresh, in, len, out, outLen) != CRYPTO_OK) {
        CRYPTO_ERR("srtp decrypt error");
        s->newDecErrCnt++;
        (void)CryptoSessionDestory(&fresh);
        return CRYPTO_FAIL;
    }
    if (SrtpMpAllocMapCtx(s, ssrc, &e) != CRYPTO_OK) {
        /* Without a slot the SSRC would have no replay state of its own:
         * its packets are refused like those of a bad key. */
        CRYPTO_ERR("get srtp error");
        s->newDecErrCnt++;
        (void)CryptoSessionDestory(&fresh);
        // The packet has already been decrypted into out, so the plaintext is wiped before the
        // call reports failure.
        OPENSSL_cleanse(out, len);
        return CRYPTO_FAIL;
    }
    // The map owns the session from here on, and SrtpMpFreeMapCtx will destroy it.
    e->srtp = fresh;
    // The kept record goes only now. Had the packet failed, it would still be there for the SSRC's
    // next attempt.
    Forget(s, ssrc);
    MP_LOG(3, "Create decrypt map(type=CRYPTO_EN_SRTP) ssrc=%x", ssrc);
    return CRYPTO_OK;
}

u32 SrtpMpAsyncEncrypt(CryptoSession *cs, void *ctx, CryptoDoneFn done, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    CryptoSession *srtp = SendSession(__func__, cs, in, len, out, outLen, true);
    if (srtp == nullptr) {
        return CRYPTO_FAIL;
    }
    return CryptoAsyncEncrypt(srtp, ctx, done, in, len, out, outLen);
}

u32 SrtpMpAsyncDecrypt(CryptoSession *cs, void *ctx, CryptoDoneFn done, const u8 *in, u32 len, u8 *out, u32 *outLen)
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
    CryptoSession *probe = nullptr;
    if (CryptoSessionCreate(CRYPTO_EN_SRTP, &s->cfg, &probe) != CRYPTO_OK) {
        return CRYPTO_FAIL;
    }
    // The first packet of an unknown SSRC is decrypted synchronously on a throwaway session, to
    // prove it before a slot is taken.
    u32 r = CryptoDecrypt(probe, in, len, out, outLen);
    (void)CryptoSessionDestory(&probe);
    if (r != CRYPTO_OK) {
        return CRYPTO_FAIL;
    }
    CryptoDbgTrace("INFO", "[%s][%d] Create decrypt map(type=CRYPTO_EN_SRTP) ssrc=%x", __func__, __LINE__, ssrc);
    if (SrtpMpAllocMapCtx(s, ssrc, &e) != CRYPTO_OK ||
        CryptoSessionCreate(CRYPTO_EN_SRTP, &s->cfg, &e->srtp) != CRYPTO_OK) {
        CRYPTO_ERR("Create async decrypt error");
        // When the allocation failed e is still null and this does nothing; when the session
        // failed it releases the claimed slot.
        SrtpMpFreeMapCtx(s, e);
        return CRYPTO_FAIL;
    }
    // The output is already complete, so the callback runs inside this call, before it returns.
    // Callers must be ready for that.
    if (done != nullptr) {
        done(ctx, 0);
    }
    return CRYPTO_OK;
}

// Note the argument order: the maximum comes first.
u32 SrtpMpSetRestrict(CryptoSession *cs, u32 maxSsrc, u32 minSsrc)
{
    SrtpMpSession *s = reinterpret_cast<SrtpMpSession *>(cs);
    if (s == nullptr) {
        return CRYPTO_FAIL;
    }
    CryptoDbgTrace("FUNC", "[%s][%d] min_ssrc=%x max_ssrc=%x", __func__, __LINE__, minSsrc, maxSsrc);
    // Slots depend on the minimum, so the map is rebuilt from a copy: SSRC 0x105 moves from slot 5
    // to slot 2 when the minimum goes from 0x100 to 0x103. Moving entries in place could overwrite
    // ones not yet moved.
    SrtpMpMapEntry old[SRTP_MP_MAP_NUM];
    memcpy(old, s->map, sizeof(old));
    memset(s->map, 0, sizeof(s->map));
    s->mapped = 0;
    // The new limits must be in place before the loop, since the range check and the slot choice
    // both read them.
    s->minSsrc = minSsrc;
    s->maxSsrc = maxSsrc;
    const u32 now = CryptoNowMs();
    for (SrtpMpMapEntry &e : old) {
        if (!e.used) {
            continue;
        }
        SrtpMpMapEntry *to = nullptr;
        // An SSRC outside the new limits, or without a slot under them, loses its session but
        // leaves its index state for a later return.
        if (!SrtpMpCheckVaildSsrc(s, e.ssrc) || SrtpMpAllocMapCtx(s, e.ssrc, &to) != CRYPTO_OK) {
            KeepState(s, e.srtp, now);
            (void)CryptoSessionDestory(&e.srtp);
            continue;
        }
        to->srtp = e.srtp;
        // The allocation stamped the current time; the old one is put back so that the move does
        // not count as activity.
        to->lastMs = e.lastMs;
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
    // Setting the state it already has must not disturb running sessions, because a real change
    // ends all of them below.
    if ((s->async != 0) == on) {
        return CRYPTO_OK;
    }
    for (SrtpMpMapEntry &e : s->map) {
        SrtpMpFreeMapCtx(s, &e);
    }
    s->async = on ? 1 : 0;
    return CRYPTO_OK;
}

// Fails when the SSRC has no slot. A later packet of an ended SSRC is handled as that of a new
// one.
u32 SrtpMpEndSsrc(CryptoSession *cs, u32 ssrc)
{
    SrtpMpSession *s = reinterpret_cast<SrtpMpSession *>(cs);
    SrtpMpMapEntry *e = s != nullptr ? FindEntry(s, ssrc) : nullptr;
    if (e == nullptr) {
        return CRYPTO_FAIL;
    }
    Retire(s, e, CryptoNowMs());
    return CRYPTO_OK;
}

u32 SrtpMpDestory(CryptoSession **cs)
{
    if (cs == nullptr || *cs == nullptr) {
        return CRYPTO_OK;
    }
    SrtpMpSession *s = reinterpret_cast<SrtpMpSession *>(*cs);
    for (SrtpMpMapEntry &e : s->map) {
        SrtpMpFreeMapCtx(s, &e);
    }
    // The block holds a copy of the configuration with its master keys. explicit_bzero is used
    // because a plain memset just before the free may be optimised away.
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
    // Range counts both ends: limits 0x100 and 0x10F give 16.
    int n = snprintf(buf, size, "\r\nSsrc_min=%x Ssrc_max=%x Mapped=%u Range=%u Asynchronous=%d newDecErrCnt=%u\r\n",
                     s->minSsrc, s->maxSsrc, s->mapped, s->maxSsrc + 1u - s->minSsrc, s->async, s->newDecErrCnt);
    // A cut-off first line counts as failure and returns 0, not a partial length.
    if (n < 0 || static_cast<u32>(n) >= size) {
        CRYPTO_ERR("snprintf_s pszString error!");
        return 0;
    }
    u32 used = static_cast<u32>(n);
    for (const SrtpMpMapEntry &e : s->map) {
        // Once no more than one byte is left, which the terminator needs, the remaining sessions
        // are skipped.
        if (!e.used || e.srtp == nullptr || e.srtp->hdr.display == nullptr || used + 1u >= size) {
            continue;
        }
        // Each session writes at the end of the text so far and gets at most 1024 bytes: with a
        // size of 2000 and 100 used, 1900 are left and 1024 are offered.
        u32 room = size - used;
        if (room > 1024u) {
            room = 1024u;
        }
        used += e.srtp->hdr.display(buf + used, room, e.srtp);
    }
    return used;
}
