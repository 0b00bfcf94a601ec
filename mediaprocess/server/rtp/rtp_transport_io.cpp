/*
 * Send and receive paths of the transports: send rounds over the ports of
 * one port type with the rate limiter, the crypto queue, raw sends, and the
 * receive path that reads datagrams, sorts out redirect headers and ARQ
 * packets, decrypts, and hands each packet to the port that owns it.
 * Everything runs under the transport's slot lock, taken again by the
 * callbacks on the same thread.
 */
#include <errno.h>
#include <poll.h>
#include <string.h>

#include <atomic>
#include <limits>

#include "media_process_log.h"
#include "mp_hid_layer.h"
#include "mp_log_repeat.h"
#include "nuvi_bytes.h"
#include "rtp_buffer.h"
#include "rtp_hdr.h"
#include "rtp_transport.h"
#include "rtp_transport_internal.h"

// A send round walks a transport's send list, asks each enabled port of the wanted type for
// packets until its budget is used up, passes them through the encrypt hook where that applies,
// and gathers them for sendmmsg. The receive path works the other way: datagrams are read ahead in
// batches, taken one at a time, matched to a port, decrypted, matched again in the clear and
// handed over. Both directions share the pool of crypto work items and the counters in the
// transport record. The functions that take a handle lock the transport first; those that take a
// TransportInstance expect the caller to hold that lock.
#define MP_LOG_SOURCE "rtp_transport"

namespace {

// A budget that packet costs cannot use up in practice, so a port's turn ends when its callback
// has nothing more to send.
const i64 kUnlimited = std::numeric_limits<i64>::max();
std::atomic<u32> g_invalidSendRaw{0};

/* The transport and the source of the datagram whose decrypt hook runs on
 * this thread. */
struct DecryptSource {
    u32 transport;
    const TransAddr *from;
};
thread_local DecryptSource t_decryptSource{0, nullptr};

u32 SelfHandle(const TransportInstance *trans)
{
    return static_cast<u32>(trans->slot->handle.load(std::memory_order_relaxed));
}

// The run state is a count, so a port is on while the count is above 0, not only at 1.
bool Enabled(const TrafficPort *port)
{
    return port->runningCnt > 0;
}

TransList *WaitList(TransportInstance *trans, u32 dir)
{
    return dir == TRANS_DIR_ENCRYPT ? &trans->WaitEncrypt : &trans->WaitDecrypt;
}

/* ---- crypto queue ---- */

u32 transPushEncryptData(TransportInstance *trans, u32 dir, u32 user, RTP_BUFFER *src, u32 prefix,
                         const TransAddr *from)
{
    TransCryptoFunc hook = dir == TRANS_DIR_ENCRYPT ? trans->encrypt : trans->decrypt;
    void *ctx = dir == TRANS_DIR_ENCRYPT ? trans->encryptCtx : trans->decryptCtx;
    if (hook == nullptr) {
        return 1;
    }
    RTP_BUFFER *dst = nullptr;
    if (dir == TRANS_DIR_ENCRYPT) {
        dst = RtpAllocBufferType();
        if (dst != nullptr) {
            // The result replaces src on its way to SendOne, so the test drop mark has to move
            // with it or the packet would reach the network.
            RtpBufferSetTestDrop(dst, RtpBufferTestDrop(src));
        }
    } else {
        dst = RtpCopyBuffer(src);
    }
    if (dst == nullptr) {
        return 1;
    }
    if (trans->WorkIdle.count == 0) {
        RtpFreeBuffer(dst);
        return 1;
    }
    CryptoWork *work = TRANS_CONTAINER(trans->WorkIdle.node.next, CryptoWork, node);
    TransListUnlink(&work->node);
    // The item joins the tail before the hook runs, so the wait list keeps the order of the pushes
    // however long each piece of work takes.
    TransListAppend(WaitList(trans, dir), &work->node);
    work->src = src;
    work->dst = dst;
    work->user = user;
    work->prefix = prefix;
    // Failed is the starting value, so a hook that returns without writing the state counts as an
    // error and not as a finished packet.
    __atomic_store_n(&work->state, TRANS_CRYPTO_FAILED, __ATOMIC_RELEASE);
    if (dir == TRANS_DIR_DECRYPT) {
        // The address belongs to the caller's stack, so it is published only while the hook runs
        // and cleared right after. Work that the hook finishes later on another thread finds no
        // source here.
        t_decryptSource = DecryptSource{SelfHandle(trans), from};
    }
    hook(user, ctx, dir, src, dst, &work->state);
    t_decryptSource = DecryptSource{0, nullptr};
    // Only an immediate failure is undone here: dst is freed and the item goes back to idle. Done
    // and still working both leave the item on the wait list for the pop.
    if (__atomic_load_n(&work->state, __ATOMIC_ACQUIRE) == TRANS_CRYPTO_FAILED) {
        const char *what = dir == TRANS_DIR_ENCRYPT ? "encrypt" : "decrypt";
        MP_LOG_REPEATED(MP_LOG_ERROR, "[%s][%d] instance %#x %s data error", __func__, __LINE__, user, what);
        RtpFreeBuffer(dst);
        if (dir == TRANS_DIR_ENCRYPT) {
            trans->cnt.EncryptErr++;
        } else {
            trans->cnt.DecryptErr++;
        }
        RtpTransportEncryptionFailLog(trans, "PushEncryFailed", dir);
        work->src = nullptr;
        work->dst = nullptr;
        TransListUnlink(&work->node);
        TransListAppend(&trans->WorkIdle, &work->node);
        return 1;
    }
    return 0;
}

/* The oldest finished item of dir's wait list: its destination, or none
 * (nothing finished yet, or the work failed). */
RTP_BUFFER *transPopEncryptionFinished(TransportInstance *trans, u32 dir, u32 *prefix)
{
    TransList *list = WaitList(trans, dir);
    if (list->count == 0) {
        return nullptr;
    }
    CryptoWork *work = TRANS_CONTAINER(list->node.next, CryptoWork, node);
    u32 state = __atomic_load_n(&work->state, __ATOMIC_ACQUIRE);
    if (state == TRANS_CRYPTO_WORKING) {
        return nullptr;
    }
    // A hook that reported working may still fail later, so this error path does the counting and
    // freeing that the push could not do yet.
    RTP_BUFFER *result = work->dst;
    if (state != TRANS_CRYPTO_DONE) {
        RtpFreeBuffer(work->dst);
        result = nullptr;
        MP_LOG_REPEATED(MP_LOG_ERROR, "[%s][%d] crypto work is not ok", __func__, __LINE__);
        if (dir == TRANS_DIR_ENCRYPT) {
            trans->cnt.EncryptErr++;
        } else {
            trans->cnt.DecryptErr++;
        }
        RtpTransportEncryptionFailLog(trans, "PopEncryFailed", dir);
    }
    if (prefix != nullptr) {
        *prefix = work->prefix;
    }
    RtpFreeBuffer(work->src);
    work->src = nullptr;
    work->dst = nullptr;
    TransListUnlink(&work->node);
    TransListAppend(&trans->WorkIdle, &work->node);
    return result;
}

/* ---- send side ---- */

bool EncryptApplies(const TransportInstance *trans, const TrafficPort *port)
{
    if (trans->encrypt == nullptr) {
        return false;
    }
    return RTP_HANDLE_KIND(port->user) != RTP_KIND_RTCP || trans->isRtcpCrypt != 0;
}

/* Packets of one send round on their way to one sendmmsg call. */
struct SendBatch {
    u32 count = 0;
    RTP_BUFFER *buf[TRANS_IO_BATCH];
    i32 moved[TRANS_IO_BATCH];
    TrafficPort *port[TRANS_IO_BATCH];
    mmsghdr msgs[TRANS_IO_BATCH];
    iovec iov[TRANS_IO_BATCH];
};

/* Sends what the batch holds, counts each packet that did not go, and gives
 * the buffers back: their head room as it was, the transport's reference. */
void FlushBatch(TransportInstance *trans, SendBatch *batch)
{
    u32 done = 0;
    while (done < batch->count) {
        // The call returns how many went before the first refusal, and fails only when the first
        // one is refused. With five packets and the third refused, it returns 2, then -1, which
        // counts one drop and steps over it, then 2 for the rest.
        int sent = sendmmsg(trans->Socket, batch->msgs + done, batch->count - done, 0);
        if (sent > 0) {
            done += static_cast<u32>(sent);
            continue;
        }
        // The first packet left is refused: counted, and the rest go on.
        int err = errno;
        trans->cnt.TxDrop++;
        PrintTxDropRet(trans->cnt.TxDrop, sent, err);
        done++;
    }
    for (u32 i = 0; i < batch->count; i++) {
        (void)RtpBufferSeek(batch->buf[i], -batch->moved[i]);
        // This comes after the loop because a packet's bytes must stay in place until the kernel
        // has copied them.
        RtpFreeBuffer(batch->buf[i]);
    }
    batch->count = 0;
}

/* Sends one buffer of port, through the batch when there is one (the batch
 * then owns the transport's reference); the packet length without the
 * prefix, 0 when the head room cannot take the prefix. */
u32 SendOne(TransportInstance *trans, TrafficPort *port, RTP_BUFFER *buf, SendBatch *batch)
{
    u32 l = trans->sendMultiplexLen;
    i32 moved = 0;
    if (l != 0) {
        moved = RtpBufferSeek(buf, -static_cast<i32>(l));
        // A shorter move means the head room ran out. The part that was moved is undone first,
        // since other holders of the buffer expect its data where it was.
        if (moved != -static_cast<i32>(l)) {
            (void)RtpBufferSeek(buf, -moved);
            trans->cnt.TxDrop++;
            MP_LOG_REPEATED(MP_LOG_ERROR, "no head room for multiplex id, user %#x", port->user);
            RtpFreeBuffer(buf);
            return 0;
        }
        if (l == 4 || l == 2 || (l == 5 && port->sendMultiplex != 0)) {
            (void)RtpHdrWriteMultiplex(buf->pData, l, port->sendMultiplex, l);
        }
    }
    TransAddr *dest = port->txAddrRef;
    // The learned address counts only once it has a port number. The port field lies at the same
    // offset in the IPv4 and IPv6 address structures, so the in4 view serves both families.
    if (port->autoRemote != 0 && port->peer != nullptr && port->peer->addr.in4.sin_port != 0) {
        dest = &port->peer->addr;
    }
    // Taken after the move, so this length includes the prefix: a 1200-byte packet with a 4-byte
    // id counts 1204 bytes here and returns 1200.
    u32 len = buf->dataLen;
    trans->cnt.TxNum++;
    trans->cnt.TxBytes += len;
    trans->cnt.periodTxNum++;
    trans->cnt.periodTxBytes += len;
    if (RtpBufferTestDrop(buf) != 0) {
        // counted as sent, never put on the network
    } else if (trans->TransMode != nullptr) {
        (void)trans->TransMode(trans->slot->owner, SelfHandle(trans), TRANS_HOOK_SEND, buf, dest);
    } else if (batch != nullptr) {
        port->sendCnt++;
        u32 i = batch->count++;
        batch->buf[i] = buf;
        batch->moved[i] = moved;
        batch->port[i] = port;
        batch->iov[i] = {buf->pData, len};
        memset(&batch->msgs[i], 0, sizeof(batch->msgs[i]));
        // Only the address's location is stored, not a copy, so a destination changed before the
        // flush would change packets already gathered.
        batch->msgs[i].msg_hdr.msg_name = &dest->sa;
        batch->msgs[i].msg_hdr.msg_namelen = TransAddrLen(dest);
        batch->msgs[i].msg_hdr.msg_iov = &batch->iov[i];
        batch->msgs[i].msg_hdr.msg_iovlen = 1;
        // A full batch goes out at once, so the next call always finds a free slot at index count.
        if (batch->count == TRANS_IO_BATCH) {
            FlushBatch(trans, batch);
        }
        return len - l;
    } else {
        port->sendCnt++;
        ssize_t sent =
            ProcessSendTo(trans->Socket, buf->pData, static_cast<i32>(len), 0, &dest->sa, TransAddrLen(dest));
        if (sent != static_cast<ssize_t>(len)) {
            int err = errno;
            trans->cnt.TxDrop++;
            PrintTxDropRet(trans->cnt.TxDrop, static_cast<i32>(sent), err);
        }
    }
    (void)RtpBufferSeek(buf, -moved);
    RtpFreeBuffer(buf);
    return len - l;
}

/* Whether buf waits in the batch already (a packet sent again in the same round). */
bool InBatch(const SendBatch &batch, const RTP_BUFFER *buf)
{
    for (u32 i = 0; i < batch.count; i++) {
        if (batch.buf[i] == buf) {
            return true;
        }
    }
    return false;
}

/* Sends from port while *budget stays above 0; the total cost sent. */
i64 SendFromPort(TransportInstance *trans, TrafficPort *port, i64 *budget)
{
    i64 total = 0;
    SendBatch batch;
    while (*budget > 0) {
        RTP_BUFFER *buf = nullptr;
        // A callback that returns 0 hands over a buffer reference, which this loop must pass on or
        // free.
        if (port->send == nullptr || port->send(port->user, &buf) != 0 || buf == nullptr) {
            break;
        }
        // A buffer already marked as encrypted skips the hook, so a packet that comes round again
        // is not encrypted twice.
        if (RtpBufferEncrypted(buf) == 0 && EncryptApplies(trans, port)) {
            if (transPushEncryptData(trans, TRANS_DIR_ENCRYPT, port->user, buf, 0, nullptr) != 0) {
                RtpFreeBuffer(buf);
            }
            buf = transPopEncryptionFinished(trans, TRANS_DIR_ENCRYPT, nullptr);
            // Nothing came out, because the work failed or is not finished, so the port's turn
            // ends even with budget left. Unfinished work stays queued for a later round.
            if (buf == nullptr) {
                break;
            }
        }
        // The waiting entry has its data start moved over the prefix. Moving the same buffer again
        // would put a second id in front of the first, so the batch goes out first and restores
        // it.
        if (InBatch(batch, buf)) {
            FlushBatch(trans, &batch);
        }
        u32 len = SendOne(trans, port, buf, &batch);
        // A packet that found no head room costs nothing, and the loop goes on to the next one.
        if (len != 0) {
            i64 cost = (static_cast<i64>(len) + TRANS_PKT_OVERHEAD) * TRANS_COST_UNIT;
            total += cost;
            *budget -= cost;
        }
    }
    FlushBatch(trans, &batch);
    return total;
}

/* The limiter: the budget of one round of elapsed microseconds. The burst
 * rate counts for one nominal round at most, so a late round cannot send its
 * whole time at the burst rate. A port that may burst keeps sending while its
 * rate debt stays within TransBurstAllowance, so a picture larger than one
 * round's burst leaves in the next round, not once the first part is paid. */
i64 transCalcMaxSndBits(const TrafficPort *port, u32 elapsed, i64 *rateBudget, i64 *burstBudget)
{
    const u32 burstTime = elapsed < TRANS_BURST_ROUND_US ? elapsed : TRANS_BURST_ROUND_US;
    *rateBudget = static_cast<u32>(elapsed * port->bitrate);
    *burstBudget = static_cast<u32>(burstTime * port->burst);
    const i64 room = *rateBudget + TransBurstAllowance(port->bitrate, port->burst) - port->rateDebt;
    if (room <= 0) {
        return 0;
    }
    const i64 rateLeft = *rateBudget - port->rateDebt;
    i64 round = rateLeft;
    // Once the burst debt reaches this round's burst budget, only what is left of the plain rate
    // counts.
    if (port->burstDebt < *burstBudget) {
        const i64 burstLeft = *burstBudget - port->burstDebt;
        round = burstLeft > rateLeft ? burstLeft : rateLeft;
    }
    // For a port that does not burst, the allowance is 0 and room equals the rate left, so a burst
    // rate below the bitrate never raises the result.
    return round < room ? round : room;
}

// Three ways to send: a shared budget that ports draw on in list order, a rate-limited round per
// port, or no limit when the bitrate is 0 or no time has elapsed. The shared way neither reads nor
// updates the ports' debts.
i64 SendRound(TransportInstance *trans, i32 elapsed, i64 *shared, u32 type)
{
    trans->RunCnt++;
    i64 total = 0;
    TransNode *node = trans->sendList.node.next;
    while (node != &trans->sendList.node) {
        TrafficPort *port = TRANS_CONTAINER(node, TrafficPort, sendNode);
        // The next node is read before any callback, so the walk can go on if the port unlinks
        // itself meanwhile.
        node = node->next;
        if (port->portType != type) {
            trans->TypeNotMatch++;
            continue;
        }
        if (!Enabled(port)) {
            continue;
        }
        if (shared != nullptr) {
            total += SendFromPort(trans, port, shared);
        } else if (elapsed > 0 && port->bitrate != 0) {
            i64 rateBudget = 0;
            i64 burstBudget = 0;
            i64 budget = transCalcMaxSndBits(port, static_cast<u32>(elapsed), &rateBudget, &burstBudget);
            i64 cost = SendFromPort(trans, port, &budget);
            total += cost;
            // Debt is what the cost exceeds the budget by, carried to later rounds. Unused budget
            // is not saved: the debt stops at 0, so an idle port cannot build up credit for a
            // later flood.
            i64 rateDebt = port->rateDebt + cost - rateBudget;
            i64 burstDebt = port->burstDebt + cost - burstBudget;
            port->rateDebt = rateDebt > 0 ? rateDebt : 0;
            port->burstDebt = burstDebt > 0 ? burstDebt : 0;
        } else {
            i64 budget = kUnlimited;
            total += SendFromPort(trans, port, &budget);
        }
    }
    return total;
}

/* A raw send; rawTo names the log of TransportSendRawto. */
u32 SendTo(TransportInstance *trans, const void *data, u32 len, const TransAddr *addr, bool rawTo)
{
    ssize_t sent = ProcessSendTo(trans->Socket, data, static_cast<i32>(len), 0, &addr->sa, TransAddrLen(addr));
    if (sent != static_cast<ssize_t>(len)) {
        if (rawTo) {
            MP_LOG_REPEATED(MP_LOG_ERROR, "Transport sendto error %d", errno);
        } else {
            MP_LOG_REPEATED(MP_LOG_ERROR, "tsocket_sendto error %d", errno);
        }
        trans->cnt.TxDrop++;
        return 1;
    }
    return 0;
}

/* ---- receive side ---- */

/* Offers the packet to the enabled ports of a hash list; an RTP owner ends
 * the walk, an RTCP owner lets the further RTCP ports see it too. */
TrafficPort *OfferHash(TransList *list, TransRecvRecord *rec)
{
    TrafficPort *owner = nullptr;
    TransNode *node = list->node.next;
    while (node != &list->node) {
        TrafficPort *port = TRANS_CONTAINER(node, TrafficPort, hashNode);
        node = node->next;
        if (!Enabled(port) || port->recv == nullptr) {
            continue;
        }
        bool rtcp = RTP_HANDLE_KIND(port->user) == RTP_KIND_RTCP;
        if (rec->shared != 0 && !rtcp) {
            continue;
        }
        if (port->recv(port->user, rec) == 0) {
            owner = port;
            if (!rtcp) {
                break;
            }
            rec->shared = 1;
        }
    }
    return owner;
}

/* The port that owns the packet of rec; *prefix receives how far the buffer
 * was moved past a multiplex id, *byMultiplex whether the id chose it. */
TrafficPort *FindOwner(TransportInstance *trans, TransRecvRecord *rec, u32 *prefix, bool *byMultiplex)
{
    RTP_BUFFER *buf = rec->buffer;
    u32 len = buf->dataLen;
    u32 l = trans->transportMultiplexLen;
    *prefix = 0;
    *byMultiplex = false;
    if (l != 0 && len > l) {
        u64 id = RtpHdrReadMultiplex(buf->pData, len, l);
        *prefix = static_cast<u32>(RtpBufferSeek(buf, static_cast<i32>(l)));
        *byMultiplex = true;
        // The low byte picks the list, so id 0x1234 looks in list 0x34. Ports whose ids share that
        // byte share the list, and their callbacks tell them apart.
        return OfferHash(&trans->multiplexHash[id & 0xFFu], rec);
    }
    // The offset stays 0 until a first packet has found its owner through the full list, so early
    // packets go straight to that walk.
    u32 o = trans->ssrcOffset;
    if (o != 0 && len > o + 4) {
        TrafficPort *owner = OfferHash(&trans->ssrcHash[NuviLoadBe32(buf->pData + o) & 0xFFu], rec);
        if (owner != nullptr) {
            return owner;
        }
    }
    TrafficPort *owner = nullptr;
    TransNode *node = trans->recvList.node.next;
    while (node != &trans->recvList.node) {
        TrafficPort *port = TRANS_CONTAINER(node, TrafficPort, recvNode);
        node = node->next;
        if (Enabled(port) && port->recv(port->user, rec) == 0) {
            owner = port;
            break;
        }
    }
    if (owner != nullptr) {
        u32 kind = RTP_HANDLE_KIND(owner->user);
        if (kind == RTP_KIND_RTP) {
            // In the standard headers the SSRC starts at byte 8 for RTP and at byte 4 for RTCP, so
            // the kind of the owner tells where later packets carry it.
            trans->ssrcOffset = TRANS_SSRC_OFFSET_RTP;
        } else if (kind == RTP_KIND_RTCP) {
            trans->ssrcOffset = TRANS_SSRC_OFFSET_RTCP;
        }
        o = trans->ssrcOffset;
        if (o != 0 && len > o + 4) {
            // A port has a single hash node, so it must leave its old list before it joins
            // another. A port whose sender changes SSRC moves with it.
            TransListUnlink(&owner->hashNode);
            // Byte o + 3 is the low byte of the big-endian word that the lookup above masks: SSRC
            // 0x11223344 is filed and found under 0x44.
            TransListAppend(&trans->ssrcHash[buf->pData[o + 3]], &owner->hashNode);
        }
    }
    return owner;
}

/* A redirect moves the remote address only when it comes from the remote
 * address and port, or from an address that the crypto check has seen
 * authenticated. Another port of the remote host is anyone on that host. */
bool RedirectAllowed(const TransportInstance *trans, const TransAddr *from)
{
    const TransAddr &remote = trans->remote;
    if (remote.sa.sa_family == AF_INET && from->sa.sa_family == AF_INET && remote.in4.sin_addr.s_addr != 0 &&
        remote.in4.sin_addr.s_addr == from->in4.sin_addr.s_addr && remote.in4.sin_port != 0 &&
        remote.in4.sin_port == from->in4.sin_port) {
        return true;
    }
    if (remote.sa.sa_family == AF_INET6 && from->sa.sa_family == AF_INET6 &&
        memcmp(&remote.in6.sin6_addr, &from->in6.sin6_addr, sizeof(remote.in6.sin6_addr)) == 0 &&
        !IN6_IS_ADDR_UNSPECIFIED(&remote.in6.sin6_addr) && remote.in6.sin6_port != 0 &&
        remote.in6.sin6_port == from->in6.sin6_port) {
        return true;
    }
    return trans->redirectAuth != nullptr && trans->redirectAuth(trans->redirectAuthCtx, from) != 0;
}

void UpdateAddress(TransportInstance *trans, const TransAddr *from)
{
    static const TransAddr kEmpty{};
    trans->remote = *from;
    for (u32 i = 0; i < TRANS_PORT_NUM; i++) {
        // Entries that are all zero are unset and stay so; each one in use follows the remote to
        // its new address.
        if (memcmp(&trans->txAddr[i], &kEmpty, sizeof(kEmpty)) != 0) {
            trans->txAddr[i] = *from;
            MP_LOG(MP_LOG_INFO, "update address %d", static_cast<int>(i));
        }
    }
}

void Deliver(TransportInstance *trans, RTP_BUFFER *buf, const TransAddr *from)
{
    TransRecvRecord rec;
    memset(&rec, 0, sizeof(rec));
    rec.buffer = buf;
    rec.from = *from;
    u32 prefix = 0;
    bool byMultiplex = false;
    TrafficPort *owner = FindOwner(trans, &rec, &prefix, &byMultiplex);
    // Enabled is asked again because the callback itself may have switched the port off.
    if (owner != nullptr && Enabled(owner)) {
        owner->recvCnt++;
        // With multiplexing, each accepted packet refreshes the peer's address, which SendOne then
        // uses as destination for ports with autoRemote set.
        if (trans->transportMultiplexLen != 0 && owner->peer != nullptr) {
            owner->peer->addr = *from;
        }
    } else {
        trans->cnt.RxDrop++;
    }
    RtpFreeBuffer(buf);
}

/* Reads and handles one datagram; false when nothing more can be read. */
/* Reads what the socket holds, up to a batch, into fresh pool buffers with
 * one recvmmsg; false when nothing was read. Each buffer's data length is
 * its capacity, the datagram's real length is kept beside it (MSG_TRUNC),
 * so an oversize one is seen. */
bool ReadAhead(TransportInstance *trans)
{
    trans->rxNext = 0;
    trans->rxCount = 0;
    mmsghdr msgs[TRANS_IO_BATCH];
    iovec iov[TRANS_IO_BATCH];
    u32 n = 0;
    for (; n < TRANS_IO_BATCH; n++) {
        RTP_BUFFER *buf = RtpAllocBufferType();
        if (buf == nullptr) {
            // A pool that runs short only makes the batch smaller. With no buffer at all the read
            // fails, and the datagrams stay in the socket for a later call.
            break;
        }
        RtpBufferRewind(buf);
        buf->dataLen = buf->dataLen < TRANS_RECV_BLOCK ? buf->dataLen : TRANS_RECV_BLOCK;
        trans->rxBuf[n] = buf;
        memset(&trans->rxFrom[n], 0, sizeof(trans->rxFrom[n]));
        iov[n] = {buf->pData, buf->dataLen};
        memset(&msgs[n], 0, sizeof(msgs[n]));
        msgs[n].msg_hdr.msg_name = &trans->rxFrom[n].sa;
        msgs[n].msg_hdr.msg_namelen = trans->local.sa.sa_family == AF_INET
                                          ? static_cast<socklen_t>(sizeof(struct sockaddr_in))
                                          : static_cast<socklen_t>(sizeof(TransAddr));
        msgs[n].msg_hdr.msg_iov = &iov[n];
        msgs[n].msg_hdr.msg_iovlen = 1;
    }
    if (n == 0) {
        trans->cnt.RxAllocErr++;
        return false;
    }
    // MSG_DONTWAIT keeps the call from sleeping under the slot lock, even on a blocking socket. An
    // error is treated like an empty socket, and all buffers go back.
    int got = recvmmsg(trans->Socket, msgs, n, MSG_TRUNC | MSG_DONTWAIT, nullptr);
    u32 kept = got > 0 ? static_cast<u32>(got) : 0;
    for (u32 i = 0; i < n; i++) {
        if (i < kept) {
            trans->rxLen[i] = msgs[i].msg_len;
        } else {
            RtpFreeBuffer(trans->rxBuf[i]);
            trans->rxBuf[i] = nullptr;
        }
    }
    trans->rxCount = kept;
    return kept != 0;
}

}  // namespace

// The caller gets a copy of the address, which it may keep after the hook returns; the pointer
// behind it is valid only during the hook.
u32 TransportDecryptSource(TransAddr *from)
{
    const DecryptSource cur = t_decryptSource;
    if (cur.transport == 0 || cur.from == nullptr) {
        return 0;
    }
    if (from != nullptr) {
        *from = *cur.from;
    }
    return cur.transport;
}

void TransDropReadAhead(TransportInstance *trans)
{
    // Slots before rxNext have been handed on already, so only the rest still belong to the
    // transport.
    for (u32 i = trans->rxNext; i < trans->rxCount; i++) {
        RtpFreeBuffer(trans->rxBuf[i]);
        trans->rxBuf[i] = nullptr;
    }
    trans->rxNext = 0;
    trans->rxCount = 0;
}

namespace {

// True means one datagram was used up, even if it was dropped, so a caller may loop until false.
// False means there is nothing to read now, or the transport is set to ignore input, in which case
// the data stays unread.
bool TransReadSocket(TransportInstance *trans)
{
    if (trans->ignore != 0) {
        return false;
    }
    trans->cnt.RxCallNum++;
    RTP_BUFFER *buf = nullptr;
    TransAddr from;
    memset(&from, 0, sizeof(from));
    u32 len = 0;
    if (trans->TransMode != nullptr) {
        if (trans->TransMode(trans->slot->owner, SelfHandle(trans), TRANS_HOOK_RECV, &buf, &from) != 0 ||
            buf == nullptr) {
            return false;
        }
        len = buf->dataLen;
    } else {
        if (trans->rxNext == trans->rxCount && !ReadAhead(trans)) {
            return false;
        }
        const u32 i = trans->rxNext++;
        buf = trans->rxBuf[i];
        trans->rxBuf[i] = nullptr;
        from = trans->rxFrom[i];
        // At this point dataLen is still the buffer's capacity. A datagram of 3000 bytes in a
        // 2560-byte buffer was cut off, so it is counted and dropped before its length replaces
        // the capacity.
        if (trans->rxLen[i] > buf->dataLen) {
            trans->cnt.RxNum++;
            trans->cnt.RxDrop++;
            RtpFreeBuffer(buf);
            return true;
        }
        len = trans->rxLen[i];
        buf->dataLen = len;
    }
    trans->cnt.RxNum++;
    trans->cnt.RxBytes += len;
    trans->cnt.periodRxNum++;
    trans->cnt.periodRxBytes += len;
    const u8 *p = buf->pData;
    if (len < TRANS_MIN_DATAGRAM) {
        trans->cnt.RxDrop++;
        RtpFreeBuffer(buf);
        return true;
    }
    if (RtpHdrIsRedirect(p, len) != 0) {
        RtpRedirect rd;
        if (RtpHdrReadRedirect(p, len, &rd) == RTP_ARQ_LEN && rd.state == 1 && rd.reserved == 0 &&
            RedirectAllowed(trans, &from)) {
            UpdateAddress(trans, &from);
        }
        // A redirect is for the transport itself and ends here whether or not it was accepted; no
        // port sees it.
        RtpFreeBuffer(buf);
        return true;
    }
    bool arq = RtpHdrIsArq(p, len) != 0;
    if (!arq && trans->decrypt != nullptr) {
        TransRecvRecord rec;
        memset(&rec, 0, sizeof(rec));
        rec.buffer = buf;
        // In this pass the ports only say whose packet it is; they must not consume it while it is
        // still encrypted.
        rec.skip = 1;
        rec.from = from;
        u32 prefix = 0;
        bool byMultiplex = false;
        TrafficPort *owner = FindOwner(trans, &rec, &prefix, &byMultiplex);
        bool clearRtcp =
            owner != nullptr && byMultiplex && RTP_HANDLE_KIND(owner->user) == RTP_KIND_RTCP && trans->isRtcpCrypt == 0;
        // RTCP found by its id on a transport that leaves RTCP in the clear skips the hook. The
        // buffer moves back over the id because Deliver looks for the owner from the start.
        if (clearRtcp) {
            (void)RtpBufferSeek(buf, -static_cast<i32>(prefix));
        } else {
            TrafficPort *to = owner;
            // With decryptRetry set, a packet that no port claims is still tried with the first
            // port of the receive list, if that port is enabled.
            if (to == nullptr && trans->decryptRetry != 0 && trans->recvList.count != 0) {
                TrafficPort *first = TRANS_CONTAINER(trans->recvList.node.next, TrafficPort, recvNode);
                to = Enabled(first) ? first : nullptr;
            }
            if (to != nullptr && Enabled(to)) {
                if (transPushEncryptData(trans, TRANS_DIR_DECRYPT, to->user, buf, prefix, &from) != 0) {
                    RtpFreeBuffer(buf);
                }
            } else {
                trans->cnt.RxDrop++;  // nobody's, and no retry
                RtpFreeBuffer(buf);
            }
            // The pop runs even when nothing was pushed just now, so work that a hook finished
            // late still comes out with the next datagram.
            buf = transPopEncryptionFinished(trans, TRANS_DIR_DECRYPT, &prefix);
            if (buf == nullptr) {
                return true;
            }
            (void)RtpBufferSeek(buf, -static_cast<i32>(prefix));  // the id is read again below
        }
    }
    Deliver(trans, buf, &from);
    return true;
}

}  // namespace

i64 TransportSendData2Network(u32 h, i32 elapsed, u32 type)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, nullptr, &lock);
    if (trans == nullptr) {
        return 0;
    }
    // Without a shared budget each port is held to its own rate and debts.
    i64 total = SendRound(trans, elapsed, nullptr, type);
    (void)OsMutexUnLock(lock);
    return total;
}

i64 TransportWriteExtraBits(u32 h, i64 *budget, u32 type)
{
    if (budget == nullptr) {
        return 0;
    }
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, nullptr, &lock);
    if (trans == nullptr) {
        return 0;
    }
    // All ports of the type draw on the caller's one budget, whatever their own rates. It is
    // updated in place and can end below 0 by part of the last packet's cost.
    i64 total = SendRound(trans, 0, budget, type);
    (void)OsMutexUnLock(lock);
    return total;
}

void TransportTicks(u32 h, u32 elapsed)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, nullptr, &lock);
    if (trans == nullptr) {
        return;
    }
    TransNode *node = trans->tickList.node.next;
    while (node != &trans->tickList.node) {
        TrafficPort *port = TRANS_CONTAINER(node, TrafficPort, tickNode);
        node = node->next;
        // Ticks have no Enabled test, unlike the send and receive walks, so a port that is
        // switched off still gets its time.
        port->tick(port->user, elapsed);
    }
    (void)OsMutexUnLock(lock);
}

void TransportReadDataFromNetwork(u32 h, u8 readable)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return;
    }
    if (trans->Block != 0 && trans->rxNext < trans->rxCount) {
        (void)TransReadSocket(trans);  // one read ahead already: no wait
    } else if (trans->Block != 0) {
        // The descriptor is copied and the lock released before the wait, since poll has no time
        // limit here and would otherwise keep senders and setters out until data arrives.
        int sock = trans->Socket;
        (void)OsMutexUnLock(lock);
        if (sock < 0) {
            return;
        }
        // poll watches any descriptor, also those above FD_SETSIZE
        struct pollfd pfd = {sock, POLLIN, 0};
        while (poll(&pfd, 1, -1) < 0 && errno == EINTR) {
        }
        // The transport may have been closed or given another socket during the wait, so the
        // handle is looked up again and the descriptor compared before reading.
        trans = TransLock(h, __func__, &lock);
        if (trans == nullptr) {
            return;
        }
        if (trans->Socket == sock) {
            (void)TransReadSocket(trans);
        }
    } else if (trans->TransMode != nullptr || readable != 0) {
        // Reads until nothing is left. With a TransMode hook there is no socket state to go by, so
        // readable does not matter and the hook itself says when it has no more.
        while (TransReadSocket(trans)) {
        }
    }
    (void)OsMutexUnLock(lock);
}

// A raw packet has no port of its own, so it borrows the first non-zero send id in slot order; if
// no port has one, nothing is sent.
u32 TransportSendRawWithMultiplex(TransportInstance *trans, const void *data, u32 len)
{
    u64 id = 0;
    for (u32 i = 0; i < TRANS_PORT_NUM && id == 0; i++) {
        if (trans->ports[i] != nullptr) {
            id = trans->ports[i]->sendMultiplex;
        }
    }
    if (id == 0) {
        MP_LOG(MP_LOG_ERROR, "multiplexId is 0!");
        return 1;
    }
    u32 l = trans->sendMultiplexLen;
    u8 *tmp = static_cast<u8 *>(RtpUtilMemMalloc(l + len, __FILE__, __func__, __LINE__));
    if (tmp == nullptr) {
        MP_LOG(MP_LOG_ERROR, "malloc pBuf failed!");
        return 1;
    }
    memset(tmp, 0, l);
    // Data may be null when len is 0, and then only the id is sent.
    if (len != 0) {
        memcpy(tmp + l, data, len);
    }
    (void)RtpHdrWriteMultiplex(tmp, l, id, l);
    u32 result = SendTo(trans, tmp, l + len, &trans->remote, false);
    RtpUtilMemFree(tmp);
    return result;
}

u32 TransportSendRaw(u32 h, const void *data, u32 len)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, nullptr, &lock);
    if (trans == nullptr) {
        // fetch_add returns the count before this call, so the 1st, 5001st and 10001st failures
        // are logged. The counter is shared by all transports and updated without a lock, so it
        // has to be atomic.
        if (g_invalidSendRaw.fetch_add(1, std::memory_order_relaxed) % TRANS_INVALID_LOG_EVERY == 0) {
            MP_LOG(MP_LOG_ERROR, "Invaild context pstTransport=%x", h);
        }
        return 1;
    }
    u32 result = 1;
    if (data != nullptr || len == 0) {
        result = trans->sendMultiplexLen == 0 ? SendTo(trans, data, len, &trans->remote, false)
                                              : TransportSendRawWithMultiplex(trans, data, len);
    }
    (void)OsMutexUnLock(lock);
    return result;
}

u32 TransportSendRawto(u32 h, const void *data, u32 len, const TransAddr *addr)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return 1;
    }
    // Goes to the given address without a multiplex id, even on a transport that has one set;
    // TransportSendRaw is the call that adds it.
    u32 result = addr == nullptr || (data == nullptr && len != 0) ? 1u : SendTo(trans, data, len, addr, true);
    (void)OsMutexUnLock(lock);
    return result;
}
