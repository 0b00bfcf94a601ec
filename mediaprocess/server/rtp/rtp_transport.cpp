/*
 * Transport records of the RTP stack: the process-wide manager, creation
 * and removal of a transport, its socket configuration, its local, remote,
 * transmit and peer addresses, and the traffic ports of the instances
 * attached to it with their settings. The send and receive paths over these
 * records are in rtp_transport_io.cpp.
 */
#include "rtp_transport.h"

#include <arpa/inet.h>
#include <errno.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "media_process_log.h"
#include "mp_hid_layer.h"
#include "rtp_buffer.h"
#include "rtp_transport_internal.h"

// Creates UDP transports, configures their sockets and keeps the traffic ports through which RTP
// and RTCP instances use them. TransInstanceInit builds the record, TransportSetLocalAddr opens
// and binds the socket, and TransportAttach adds a port per user, which the setters then find by
// the user's handle. A transport's state is guarded by its slot's lock, taken through TransLock. A
// process-wide list, under a lock of its own, tells readers which sockets exist. That list lock
// may be taken while a transport's lock is held, but not the other way round.
#define MP_LOG_SOURCE "rtp_transport"

namespace {

OsMutex g_transMgrLock = OS_MUTEX_INITIALIZER;
TransportManager *g_transMgr; /* guarded by g_transMgrLock; made once */

/* A listed transport gets its socket and mode; a new one is appended while
 * the manager has room. */
void MgrSet(u32 handle, i32 sock, u32 mode)
{
    if (OsMutexLock(&g_transMgrLock) != 0) {
        return;
    }
    TransportManager *m = g_transMgr;
    if (m != nullptr) {
        u32 i = 0;
        // The loop ends on the transport's entry or at count, the first unused place. With a full
        // list and no entry the transport is left unlisted, without an error.
        while (i < m->count && m->entries[i].transport != handle) {
            i++;
        }
        if (i < m->count || m->count < TRANS_MANAGER_MAX) {
            // The list stores the descriptor unsigned, so -1 for no socket has to be cast back to
            // signed before it is tested, as TransportGetByAddr does.
            m->entries[i].socket = static_cast<u32>(sock);
            m->entries[i].transport = handle;
            m->entries[i].recvMode = mode;
            m->count = i < m->count ? m->count : m->count + 1;
        }
    }
    (void)OsMutexUnLock(&g_transMgrLock);
}

u32 SelfHandle(const TransportInstance *trans)
{
    return static_cast<u32>(trans->slot->handle.load(std::memory_order_relaxed));
}

/* A closed socket leaves the listed entry, so no reader waits on it. */
void MgrClearSocket(u32 handle)
{
    if (OsMutexLock(&g_transMgrLock) != 0) {
        return;
    }
    TransportManager *m = g_transMgr;
    for (u32 i = 0; m != nullptr && i < m->count; i++) {
        if (m->entries[i].transport == handle) {
            // The entry itself stays, so that a later MgrSet for the same transport updates it in
            // place.
            m->entries[i].socket = static_cast<u32>(-1);
        }
    }
    (void)OsMutexUnLock(&g_transMgrLock);
}

void MgrRemove(u32 handle)
{
    if (OsMutexLock(&g_transMgrLock) != 0) {
        return;
    }
    TransportManager *m = g_transMgr;
    for (u32 i = 0; m != nullptr && i < m->count; i++) {
        if (m->entries[i].transport == handle) {
            // Closes the gap and keeps the order of the others; for the last entry the length is
            // 0.
            memmove(&m->entries[i], &m->entries[i + 1], (m->count - i - 1) * sizeof(m->entries[0]));
            m->count--;
            break;
        }
    }
    (void)OsMutexUnLock(&g_transMgrLock);
}

// Can be called again without harm, since a closed transport has -1 here. A joined multicast group
// has to be left before this, because that needs the open socket.
void CloseSock(TransportInstance *trans)
{
    TransDropReadAhead(trans);
    if (trans->Socket >= 0) {
        (void)CloseSocket(trans->Socket);
        MgrClearSocket(SelfHandle(trans));
    }
    trans->Socket = -1;
    trans->Realsock = -1;
}

// Leaves the group with the very request saved when it was joined. The joined state is cleared
// even if the system refuses.
void TransQuitMultiCast(TransportInstance *trans)
{
    if (trans->multicastJoined == 0) {
        return;
    }
    if (trans->Socket >= 0) {
        int rc = setsockopt(trans->Socket, IPPROTO_IP, IP_DROP_SOURCE_MEMBERSHIP, &trans->multicastReq,
                            sizeof(trans->multicastReq));
        if (rc != 0) {
            MP_LOG(MP_LOG_ERROR, "Quit: Socket Del Multicast failed, rc: %d", rc);
        } else {
            MP_LOG(MP_LOG_INFO, "quit multi cast success");
        }
    }
    memset(&trans->multicastReq, 0, sizeof(trans->multicastReq));
    trans->multicastJoined = 0;
}

// A peer address may be shared by several ports after one TransportSetSpecifyAddr call, and the
// last port to let go frees it. The count is a plain integer, so the transport's lock must be
// held.
void ReleasePeer(TrafficPort *port)
{
    if (port->peer != nullptr) {
        if (--port->peer->refCount == 0) {
            RtpUtilMemFree(port->peer);
        }
        port->peer = nullptr;
    }
}

// Takes the port out of everything that points to it before freeing it: the send, receive, tick
// and hash lists, the slot table and its peer. The entry counters go down by the same handler
// tests that raised them in TransportAllocTrafficPort, so recv and send must not change between
// the two.
void FreePort(TransportInstance *trans, TrafficPort *port)
{
    TransListUnlink(&port->sendNode);
    TransListUnlink(&port->recvNode);
    TransListUnlink(&port->tickNode);
    TransListUnlink(&port->hashNode);
    if (port->recv != nullptr) {
        trans->Recventry--;
    }
    if (port->send != nullptr) {
        trans->Sendentry--;
    }
    trans->ports[RTP_HANDLE_SLOT(port->user)] = nullptr;
    ReleasePeer(port);
    RtpUtilMemFree(port);
}

TrafficPort *PortOf(TransportInstance *trans, u32 user)
{
    u32 index = RTP_HANDLE_SLOT(user);
    if (index >= TRANS_PORT_NUM) {
        return nullptr;
    }
    TrafficPort *port = trans->ports[index];
    // The slot number alone isn't enough, because a slot can be reused. Comparing the full handle
    // keeps an old handle from reaching the port of the slot's next user.
    return port != nullptr && port->user == user ? port : nullptr;
}

TrafficPort *TransportAllocTrafficPort(TransportInstance *trans, u32 user, RtpRecvHandler recv, RtpSendHandler send,
                                       RtpTickHandler tick)
{
    TrafficPort *port = static_cast<TrafficPort *>(RtpUtilMemMalloc(sizeof(TrafficPort), __FILE__, __func__, __LINE__));
    if (port == nullptr) {
        MP_LOG(MP_LOG_ERROR, "malloc error");
        return nullptr;
    }
    // Zeroed so that list nodes start unlinked; TransportSetBitrate tells by a null head that a
    // port isn't on the send list.
    memset(port, 0, sizeof(*port));
    port->user = user;
    port->recv = recv;
    port->send = send;
    port->tick = tick;
    port->transport = trans;
    u32 kind = RTP_HANDLE_KIND(user);
    u32 index = RTP_HANDLE_SLOT(user);
    // An RTP user sends to the address in its own table place. An RTCP user does so only if
    // rtcpOwnTxAddr was set before it attached; other users go to the common remote address.
    bool ownTx = kind == RTP_KIND_RTP || (kind == RTP_KIND_RTCP && trans->rtcpOwnTxAddr != 0);
    // A pointer rather than a copy, so that a later TransportSetRemoteAddr or
    // TransportAttachTxAddr takes effect without touching the port.
    port->txAddrRef = ownTx ? &trans->txAddr[index] : &trans->remote;
    port->portType = kind == RTP_KIND_RTP ? TRANS_PORT_TYPE_RTP : TRANS_PORT_TYPE_OTHER;
    if (recv != nullptr) {
        TransListAppend(&trans->recvList, &port->recvNode);
        trans->Recventry++;
    }
    if (tick != nullptr) {
        TransListAppend(&trans->tickList, &port->tickNode);
    }
    if (send != nullptr) {
        TransListAppend(&trans->sendList, &port->sendNode);
        trans->Sendentry++;
    }
    trans->ports[index] = port;
    return port;
}

/* Flushes one wait list of the crypto queue; both buffers are released. */
void FlushWork(TransportInstance *trans, TransList *list)
{
    while (list->count != 0) {
        CryptoWork *work = TRANS_CONTAINER(list->node.next, CryptoWork, node);
        // The work item has a single node, so it must leave the wait list before it can join the
        // idle one.
        TransListUnlink(&work->node);
        RtpFreeBuffer(work->src);
        RtpFreeBuffer(work->dst);
        // An idle item must not keep pointers to buffers it has given up, or a later flush would
        // release them twice.
        work->src = nullptr;
        work->dst = nullptr;
        TransListAppend(&trans->WorkIdle, &work->node);
    }
}

u16 PortOfAddr(const TransAddr *addr)
{
    return ntohs(addr->in4.sin_port);  // same place in both families
}

void SetPortOfAddr(TransAddr *addr, u16 port)
{
    addr->in4.sin_port = htons(port);
}

u32 TransConfigNetwork(TransportInstance *trans, TransLocalConfig *cfg)
{
    // A repeated call with the same address keeps the open socket and only refreshes the caller's
    // address from it. Just the type and the address are compared.
    if (cfg->addrType == trans->localType && memcmp(&cfg->addrinfo, &trans->local, sizeof(TransAddr)) == 0) {
        if (trans->Socket >= 0) {
            socklen_t len = sizeof(TransAddr);
            (void)ProcessGetScoektName(trans->Socket, &cfg->addrinfo.sa, &len);
        }
        return 0;
    }
    // One word carries both values: 0x00B80010 gives Tos 0x10 and Qos 0xB8. The socket option
    // below is set from Qos.
    trans->Tos = cfg->tosQos & 0xFFFFu;
    trans->Qos = cfg->tosQos >> 16;
    if (trans->Socket >= 0) {
        MP_LOG(MP_LOG_INFO, "network reconfig close socket %d", trans->Socket);
        // In this order because dropping the membership needs the socket that CloseSock closes.
        TransQuitMultiCast(trans);
        CloseSock(trans);
    }
    trans->Realsock = -1;
    int family = cfg->addrinfo.sa.sa_family;
    int sock = socket(family, SOCK_DGRAM, 0);
    // Where the platform's read loop cannot watch high descriptors, it asks
    // for a new socket; the desktop's poll-based loop watches any.
    for (u32 n = 0; sock >= TRANS_FD_SELECT_LIMIT && MediaProIsNeedRecreateSocket() != 0 && n < TRANS_BIND_RETRIES;
         n++) {
        MP_LOG(MP_LOG_ERROR, "socketfd[%d] out of range! try to recreate socket!", sock);
        (void)CloseSocket(sock);
        sock = socket(family, SOCK_DGRAM, 0);
    }
    if (sock < 0) {
        MP_LOG(MP_LOG_ERROR, "socket create error %d", errno);
        return 1;
    }
    if (cfg->reuse != 0) {
        int on = 1;
        if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
            MP_LOG(MP_LOG_ERROR, "opt reuse error %d ", errno);
        }
    }
    // Stored before the bind, so that the failure paths below can close the socket through
    // CloseSock.
    trans->Socket = sock;
    trans->Realsock = sock;
    int tos = static_cast<int>(trans->Qos);
    if (family == AF_INET && setsockopt(sock, IPPROTO_IP, IP_TOS, &tos, sizeof(tos)) != 0) {
        MP_LOG(MP_LOG_ERROR, "IP_TOS error %d ", errno);
    }
    // Ends the caller's name in place, since strlen below relies on the terminator.
    cfg->devName[TRANS_DEV_NAME_LEN - 1] = '\0';
    if (cfg->devName[0] != '\0') {
        struct ifreq ifr;
        memset(&ifr, 0, sizeof(ifr));
        if (strlen(cfg->devName) >= sizeof(ifr.ifr_name)) {
            MP_LOG(MP_LOG_ERROR, "strcpy_s ifr_name error");
        } else {
            memcpy(ifr.ifr_name, cfg->devName, strlen(cfg->devName));
            if (setsockopt(sock, SOL_SOCKET, SO_BINDTODEVICE, &ifr, sizeof(ifr)) != 0) {
                MP_LOG(MP_LOG_ERROR, "SO_BINDTODEVICE [%s] error %d ", cfg->devName, errno);
            } else {
                // Kept only when the system accepted the device, because TransportGetByAddr
                // compares this name.
                memcpy(trans->devName, cfg->devName, sizeof(trans->devName));
            }
        }
    }
    // A copy, so that the multicast and retry changes below leave the requested address in cfg
    // intact until the bound one replaces it.
    TransAddr bindAddr = cfg->addrinfo;
    if (cfg->multicast == 1 && IsMultiCastBindAny() != 0) {
        memset(&bindAddr, 0, sizeof(bindAddr));
        bindAddr.in4.sin_family = AF_INET;
        // Only the port of the requested address is kept when binding to the wildcard address.
        bindAddr.in4.sin_port = cfg->addrinfo.in4.sin_port;
        MP_LOG(MP_LOG_INFO, "bind local any address");
    }
    int ret = bind(sock, &bindAddr.sa, TransAddrLen(&bindAddr));
    if (ret != 0) {
        u32 port = PortOfAddr(&bindAddr);
        MP_LOG(MP_LOG_ERROR, "bind %u port error %d ret=%d", port, errno, ret);
        // One more attempt follows a failed bind. Without a proper range the port becomes 0 and
        // the system picks one. With a range the port moves up by 2 if that stays inside, which
        // keeps even ports even as RTP customarily has them: in 5000 to 5010, 5004 becomes 5006,
        // while 5010 stays because 5012 is outside.
        bool usable = cfg->portLow != 0 && cfg->portLow < cfg->portHigh;
        if (!usable) {
            port = 0;
        } else if (port + 2 >= cfg->portLow && port + 2 <= cfg->portHigh) {
            port += 2;
        }
        MP_LOG(MP_LOG_INFO, "try to bind %u port, portRange[%u-%u]", port, cfg->portLow, cfg->portHigh);
        SetPortOfAddr(&bindAddr, static_cast<u16>(port));
        if (bind(sock, &bindAddr.sa, TransAddrLen(&bindAddr)) != 0) {
            // Also sets both descriptors to -1 and clears the listed socket, so the transport is
            // left without a socket but can be configured again.
            CloseSock(trans);
            return 1;
        }
        TransAddr bound{};
        socklen_t len = sizeof(bound);
        (void)ProcessGetScoektName(sock, &bound.sa, &len);
        MP_LOG(MP_LOG_INFO, "TransportGetSockName iSocket=%u, pLocal->addrinfo.port=%u,sin_port=%u",
               static_cast<u32>(sock), port, PortOfAddr(&bound));
    }
    // Unlike the options above, failing to make the socket non-blocking ends the configuration.
    int nonBlock = 1;
    ret = ProcessDeviceIoCtrl(sock, FIONBIO, &nonBlock);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "ioctl socket %d error %d ret=%d", sock, errno, ret);
        CloseSock(trans);
        return 1;
    }
    int sndBuf = static_cast<int>(GetSocketBuffLen());
    int rcvBuf = static_cast<int>(GetRevcSokcetBuffLen());
    (void)setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &sndBuf, sizeof(sndBuf));
    // A refused receive buffer size makes the function return 1, yet the setup goes on and the
    // socket stays open and listed. A refused send buffer size is ignored.
    u32 result = setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof(rcvBuf)) != 0 ? 1u : 0u;
    trans->localType = cfg->addrType;
    socklen_t len = sizeof(TransAddr);
    // Cleared because the system may fill only part of the union. Later comparisons use memcmp
    // over the whole of it, so the unused bytes have to be zero.
    memset(&cfg->addrinfo, 0, sizeof(cfg->addrinfo));
    (void)ProcessGetScoektName(sock, &cfg->addrinfo.sa, &len);
    // Holds the address the system reports, so a port it chose itself shows up here and in the
    // caller's cfg.
    trans->local = cfg->addrinfo;
    if (cfg->multicast == 1 && cfg->group.sa.sa_family == AF_INET) {
        struct ip_mreq_source req;
        memset(&req, 0, sizeof(req));
        req.imr_multiaddr = cfg->group.in4.sin_addr;
        // The interface follows the bind choice above: the wildcard when bound to any address,
        // otherwise the bound local address.
        req.imr_interface.s_addr = IsMultiCastBindAny() != 0 ? htonl(INADDR_ANY) : cfg->addrinfo.in4.sin_addr.s_addr;
        req.imr_sourceaddr = cfg->source.in4.sin_addr;
        int rc = setsockopt(sock, IPPROTO_IP, IP_ADD_SOURCE_MEMBERSHIP, &req, sizeof(req));
        if (rc != 0) {
            MP_LOG(MP_LOG_ERROR, "Join: Socket Add Multicast failed, rc: %d", rc);
        } else {
            trans->multicastJoined = 1;
            // Saved so that TransQuitMultiCast can drop exactly this membership. A failed join is
            // only logged and the transport works on without the group.
            trans->multicastReq = req;
            MP_LOG(MP_LOG_INFO, "add multi member success");
        }
    }
    MP_LOG(MP_LOG_INFO, "Create socket %d real %d success Mode=%d LocalPort=%u", trans->Socket, trans->Realsock,
           static_cast<int>(cfg->recvMode), PortOfAddr(&trans->local));
    // Listed last, so that readers of the list don't find the socket before it is bound and
    // non-blocking.
    MgrSet(SelfHandle(trans), trans->Socket, cfg->recvMode);
    return result;
}

}  // namespace

socklen_t TransAddrLen(const TransAddr *addr)
{
    // The system expects the exact structure size for IPv4; for other families the size of the
    // whole union is passed.
    return addr->sa.sa_family == AF_INET ? static_cast<socklen_t>(sizeof(struct sockaddr_in))
                                         : static_cast<socklen_t>(sizeof(TransAddr));
}

// On success the slot's lock is held and handed out through lock, and the caller must release it.
// On failure nothing stays locked and lock isn't written. A null func keeps this check quiet, for
// callers to whom a vanished transport is normal.
TransportInstance *TransLock(u32 h, const char *func, OsMutex **lock)
{
    RtpComCtx *slot = RtpComLockCtx(h, func);
    if (slot == nullptr) {
        return nullptr;
    }
    OsMutex *held = slot->lock.load(std::memory_order_relaxed);
    // Checked only with the lock held, since the instance could otherwise be torn down in between.
    // The kind and size tests keep an RTP or RTCP handle from being cast to a transport.
    if (RTP_HANDLE_KIND(h) != RTP_KIND_TRANSPORT || slot->instance == nullptr ||
        slot->instanceSize != sizeof(TransportInstance)) {
        (void)OsMutexUnLock(held);
        if (func != nullptr) {
            MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "Invaild context");
        }
        return nullptr;
    }
    *lock = held;
    return static_cast<TransportInstance *>(slot->instance);
}

namespace {

// Runs fn on the transport of h under its lock: 1 when h names none, else
// what fn gives.
template <typename Fn> u32 UnderLock(u32 h, const char *func, Fn fn)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, func, &lock);
    if (trans == nullptr) {
        return 1;
    }
    // fn runs with the lock held and must not release it itself.
    u32 result = fn(trans);
    (void)OsMutexUnLock(lock);
    return result;
}

}  // namespace

// Has to run before the first transport is made: without a manager MgrSet does nothing and the
// transport stays unlisted. Further calls keep the existing manager and succeed, and nothing here
// frees it.
u32 TransportInit(void)
{
    if (OsMutexLock(&g_transMgrLock) != 0) {
        return 1;
    }
    u32 result = 0;
    if (g_transMgr == nullptr) {
        g_transMgr =
            static_cast<TransportManager *>(RtpUtilMemMalloc(sizeof(TransportManager), __FILE__, __func__, __LINE__));
        if (g_transMgr == nullptr) {
            result = 1;
        } else {
            memset(g_transMgr, 0, sizeof(*g_transMgr));
        }
    }
    (void)OsMutexUnLock(&g_transMgrLock);
    return result;
}

u32 TransInstanceInit(RtpComCtx *slot, u32)
{
    TransportInstance *trans =
        static_cast<TransportInstance *>(RtpUtilMemMalloc(sizeof(TransportInstance), __FILE__, __func__, __LINE__));
    if (trans == nullptr) {
        MP_LOG(MP_LOG_ERROR, "malloc error");
        return 1;
    }
    memset(trans, 0, sizeof(*trans));
    trans->slot = slot;
    // Set by hand after the memset, because 0 is a valid descriptor.
    trans->Socket = -1;
    trans->Realsock = -1;
    TransListInit(&trans->sendList);
    TransListInit(&trans->recvList);
    TransListInit(&trans->tickList);
    for (u32 i = 0; i < TRANS_HASH_NUM; i++) {
        TransListInit(&trans->multiplexHash[i]);
        TransListInit(&trans->ssrcHash[i]);
    }
    TransListInit(&trans->WorkIdle);
    TransListInit(&trans->WaitDecrypt);
    TransListInit(&trans->WaitEncrypt);
    for (u32 i = 0; i < TRANS_CRYPTO_WORK_NUM; i++) {
        // The work items are part of the transport's own memory and only move between the idle and
        // wait lists; they are not allocated one by one.
        TransListAppend(&trans->WorkIdle, &trans->work[i].node);
    }
    slot->instance = trans;
    slot->instanceSize = sizeof(TransportInstance);
    // Lists the transport before it has a socket. The slot must already carry its handle, which
    // SelfHandle reads as the key.
    MgrSet(SelfHandle(trans), -1, 0);
    return 0;
}

// Unlists the transport first, so that new readers don't find it, then leaves the multicast group
// while the socket is still open. Ports and waiting crypto buffers go before the record, because
// their nodes hang on lists inside it.
void TransInstanceDeInit(RtpComCtx *slot)
{
    TransportInstance *trans = static_cast<TransportInstance *>(slot->instance);
    if (trans == nullptr || slot->instanceSize != sizeof(TransportInstance)) {
        return;
    }
    MgrRemove(SelfHandle(trans));
    TransQuitMultiCast(trans);
    CloseSock(trans);
    for (u32 i = 0; i < TRANS_PORT_NUM; i++) {
        if (trans->ports[i] != nullptr) {
            FreePort(trans, trans->ports[i]);
        }
    }
    FlushWork(trans, &trans->WaitDecrypt);
    FlushWork(trans, &trans->WaitEncrypt);
    RtpUtilMemFree(trans);
    slot->instance = nullptr;
    slot->instanceSize = 0;
}

// The configuration works both ways: on success cfg->addrinfo holds the address really bound,
// which may have another port than the one asked for.
u32 TransportSetLocalAddr(u32 h, TransLocalConfig *cfg)
{
    return UnderLock(h, __func__, [&](TransportInstance *trans) -> u32 {
        return cfg == nullptr ? 1u : TransConfigNetwork(trans, cfg);
    });
}

u32 TransportSetRemoteAddr(u32 h, const TransAddr *addr, u32 type)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return 1;
    }
    u32 result = 1;
    if (addr == nullptr) {
        MP_LOG(MP_LOG_ERROR, "Invaild pstTrans");
    } else {
        // Seen at once by the ports whose txAddrRef points to remote; ports with an address of
        // their own are not affected.
        trans->remote = *addr;
        trans->remoteType = type;
        result = 0;
    }
    (void)OsMutexUnLock(lock);
    return result;
}

u32 TransportAttachTxAddr(u32 h, u32 user, const TransAddr *addr)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return 1;
    }
    u32 index = RTP_HANDLE_SLOT(user);
    u32 result = 1;
    if (addr == nullptr || index >= TRANS_PORT_NUM) {
        MP_LOG(MP_LOG_ERROR, "copy error %d", EINVAL);
    } else {
        // Stored by the user's slot number, with no need for an attached port, so the address can
        // be given before TransportAttach. TransportDettach clears it again.
        trans->txAddr[index] = *addr;
        result = 0;
    }
    (void)OsMutexUnLock(lock);
    return result;
}

u32 TransportSetRtpMultiTxAddress(u32 h, u32 flag)
{
    return UnderLock(h, __func__, [&](TransportInstance *trans) -> u32 {
        // Read only when a port is created. RTCP ports already attached keep the address they were
        // given.
        trans->rtcpOwnTxAddr = static_cast<u8>(flag);
        return 0;
    });
}

// Gives the listed users one shared peer address and makes it the transport's remote address as
// well. Handles without a port are passed over, and an empty list succeeds without changing
// anything.
u32 TransportSetSpecifyAddr(u32 h, const u32 *users, u32 n, const TransAddr *addr)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return 1;
    }
    u32 result = 0;
    if (n != 0) {
        TransPeerAddress *peer = users == nullptr || addr == nullptr
                                     ? nullptr
                                     : static_cast<TransPeerAddress *>(
                                           RtpUtilMemMalloc(sizeof(TransPeerAddress), __FILE__, __func__, __LINE__));
        if (peer == nullptr) {
            MP_LOG(MP_LOG_ERROR, "Invaild peerAddr");
            result = 1;
        } else {
            // Starts at 0 and counts the ports that really take it, so the check after the loop
            // can tell whether anyone owns it.
            peer->refCount = 0;
            peer->addr = *addr;
            for (u32 i = 0; i < n; i++) {
                TrafficPort *port = PortOf(trans, users[i]);
                if (port != nullptr) {
                    // Drops the port's earlier peer address first; otherwise its reference would
                    // be lost and its memory never freed.
                    ReleasePeer(port);
                    port->peer = peer;
                    peer->refCount++;
                }
            }
            trans->remote = *addr;
            // None of the handles had a port, so nobody would free the record later. The remote
            // address has been changed even so.
            if (peer->refCount == 0) {
                RtpUtilMemFree(peer);
            }
        }
    }
    (void)OsMutexUnLock(lock);
    return result;
}

u32 TransportSetAdaptPeerAddr(u32 h, u32 user, const TransAddr *addr, u8 autoRemote)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return 1;
    }
    TrafficPort *port = PortOf(trans, user);
    u32 result = 1;
    if (port == nullptr) {
        MediaProLog(MP_LOG_ERROR, "TransportSetAutoRemoteAddress", MP_LOG_SOURCE, __LINE__, "Invaild port %#x", user);
    } else {
        port->autoRemote = autoRemote;
        // Locks the same transport again while it is held here, so the slot's mutex has to allow
        // its owner to take it twice. autoRemote stays set even if this call fails.
        result = TransportSetSpecifyAddr(h, &user, 1, addr);
    }
    (void)OsMutexUnLock(lock);
    return result;
}

// Attaching a user a second time succeeds and changes nothing: the port keeps its first handlers.
// To replace them the user has to be detached first.
u32 TransportAttach(u32 h, u32 user, RtpRecvHandler recv, RtpSendHandler send, RtpTickHandler tick)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return 1;
    }
    u32 result = 0;
    // Comes before a port is made, so a failure here leaves the port table as it was.
    if (RtpComSetSync(user, lock) != 0) {
        MP_LOG(MP_LOG_ERROR, "RtpComSetSync error user=%lx", static_cast<unsigned long>(user));
        result = 1;
    } else if (PortOf(trans, user) == nullptr) {
        if (trans->ports[RTP_HANDLE_SLOT(user)] != nullptr) {
            FreePort(trans, trans->ports[RTP_HANDLE_SLOT(user)]);  // a stale user of the slot
        }
        if (TransportAllocTrafficPort(trans, user, recv, send, tick) == nullptr) {
            MP_LOG(MP_LOG_ERROR, "TransportAllocTrafficPort failed");
            result = 1;
        }
    }
    (void)OsMutexUnLock(lock);
    return result;
}

u32 TransportDettach(u32 h, u32 user)
{
    OsMutex *lock = nullptr;
    // No name is passed, so detaching from a transport that is already gone isn't logged here.
    TransportInstance *trans = TransLock(h, nullptr, &lock);
    if (trans == nullptr) {
        return 1;
    }
    TrafficPort *port = PortOf(trans, user);
    if (port != nullptr) {
        FreePort(trans, port);
    }
    if (RTP_HANDLE_SLOT(user) < TRANS_PORT_NUM) {
        // The slot may go to another user, who must not inherit this one's address. It is cleared
        // even if no port was attached.
        memset(&trans->txAddr[RTP_HANDLE_SLOT(user)], 0, sizeof(TransAddr));
    }
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 IsTransportExist(u32 h, u32 user)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, nullptr, &lock);
    if (trans == nullptr) {
        return 0;
    }
    u32 exists = PortOf(trans, user) != nullptr ? 1u : 0u;
    (void)OsMutexUnLock(lock);
    return exists;
}

u32 TransportUserControl(u32 h, u32 user, u32 on)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return 1;
    }
    TrafficPort *port = PortOf(trans, user);
    if (port != nullptr) {
        // A counter rather than a flag, so several starts need as many stops. An unknown user
        // changes nothing and still gives 0.
        port->runningCnt += on != 0 ? 1 : -1;
        MP_LOG(MP_LOG_INFO, "pstTransport=%x user=%lx pPort->runningCnt=%u", h, static_cast<unsigned long>(user),
               static_cast<u32>(port->runningCnt));
    }
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 TransportSetPortType(u32 h, u32 user, u32 type)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, nullptr, &lock);
    if (trans == nullptr) {
        MP_LOG(MP_LOG_ERROR, "TransportSetPortType Invaild context,user=[0x%#x],type=%u", user, type);
        return 1;
    }
    TrafficPort *port = PortOf(trans, user);
    if (port != nullptr) {
        port->portType = type;
    }
    (void)OsMutexUnLock(lock);
    return port != nullptr ? 0u : 1u;
}

u32 TransportConfigMulitplex(u32 h, u32 user, u32 which, u64 value, u32 len)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return 1;
    }
    TrafficPort *port = PortOf(trans, user);
    if (port != nullptr) {
        if ((which & TRANS_MULTIPLEX_SEND) != 0) {
            port->sendMultiplex = value;
            // The length belongs to the transport, not to the port, so the last call sets it for
            // all its users.
            trans->sendMultiplexLen = len;
        }
        if ((which & TRANS_MULTIPLEX_RECV) != 0) {
            port->recvMultiplex = value;
            trans->transportMultiplexLen = len;
            // The bucket follows from the low 8 bits of the value, so a new value may belong
            // elsewhere: 0x1234 goes to bucket 0x34. Unlinking first also keeps a repeated call
            // from linking the node twice.
            TransListUnlink(&port->hashNode);
            TransListAppend(&trans->multiplexHash[value & 0xFFu], &port->hashNode);
        }
    }
    (void)OsMutexUnLock(lock);
    return port != nullptr ? 0u : 1u;
}

u32 TransportSetBitrate(u32 h, u32 user, u32 rate)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return 1;
    }
    TrafficPort *port = PortOf(trans, user);
    // A port without a send handler isn't on the send list. Its rate isn't stored, but the call
    // still returns 0.
    if (port != nullptr && port->sendNode.head != nullptr) {
        port->bitrate = rate;
        // Keeps the burst from falling below the rate; a higher burst set earlier stays.
        port->burst = port->burst > rate ? port->burst : rate;
        TransListUnlink(&port->sendNode);
        TransNode *at = trans->sendList.node.next;
        // Looks for the first port whose rate isn't below the new one and inserts ahead of it.
        // With 100, 300 and 500 listed, a rate of 300 goes between 100 and the old 300. The port
        // was unlinked before, so the walk can't meet it.
        while (at != &trans->sendList.node && TRANS_CONTAINER(at, TrafficPort, sendNode)->bitrate < rate) {
            at = at->next;
        }
        TransListInsertBefore(&trans->sendList, at, &port->sendNode);
    }
    (void)OsMutexUnLock(lock);
    return port != nullptr ? 0u : 1u;
}

u32 TransportSetBursty(u32 h, u32 user, u32 burst)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return 1;
    }
    MP_LOG(MP_LOG_INFO, "%x %u", user, burst);
    TrafficPort *port = PortOf(trans, user);
    if (port != nullptr) {
        // The same rule as in TransportSetBitrate: with a bitrate of 4000 a burst of 1000 becomes
        // 4000.
        port->burst = port->bitrate > burst ? port->bitrate : burst;
    }
    (void)OsMutexUnLock(lock);
    return port != nullptr ? 0u : 1u;
}

u32 TransportSetDuplicate(u32 h, u32 n)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return 1;
    }
    MP_LOG(MP_LOG_INFO, "%x %u", h, n);
    trans->duplicate = n;
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 TransportSetEncryption(u32 h, u32 dir, void *ctx, TransCryptoFunc fn)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return 1;
    }
    // Either pointer being null switches the direction off. Buffers still waiting for it are then
    // released, not sent or delivered.
    bool off = ctx == nullptr || fn == nullptr;
    if (dir == TRANS_DIR_ENCRYPT) {
        trans->encrypt = fn;
        trans->encryptCtx = ctx;
        if (off) {
            FlushWork(trans, &trans->WaitEncrypt);
        }
    } else if (dir == TRANS_DIR_DECRYPT) {
        trans->decrypt = fn;
        trans->decryptCtx = ctx;
        if (off) {
            FlushWork(trans, &trans->WaitDecrypt);
        }
    }
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 TransportSetRtcpEncryption(u32 h, u32 dir, void *ctx, TransCryptoFunc fn)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return 1;
    }
    // One flag for both directions, so the latest call decides it whichever direction it names.
    trans->isRtcpCrypt = ctx != nullptr && fn != nullptr ? 1 : 0;
    // Takes the transport's lock a second time, as TransportSetAdaptPeerAddr does, so that the
    // flag and the function change as one step.
    u32 result = TransportSetEncryption(h, dir, ctx, fn);
    (void)OsMutexUnLock(lock);
    return result;
}

u32 TransportSetRedirectAuth(u32 h, void *ctx, TransRedirectAuthFunc fn)
{
    return UnderLock(h, __func__, [&](TransportInstance *trans) -> u32 {
        trans->redirectAuth = fn;
        trans->redirectAuthCtx = ctx;
        return 0;
    });
}

u32 TransportSetDecryptRetry(u32 h, u32 n)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return 1;
    }
    MP_LOG(MP_LOG_INFO, "SetDecryptRetry:%u", n);
    trans->decryptRetry = n;
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 TransportRegSendRecv(u32 h, TransSendRecvFunc fn)
{
    return UnderLock(h, __func__, [&](TransportInstance *trans) -> u32 {
        trans->TransMode = fn;
        return 0;
    });
}

u32 TransportSetBlock(u32 h, u32 on)
{
    return UnderLock(h, __func__, [&](TransportInstance *trans) -> u32 {
        trans->Block = static_cast<u8>(on);
        return 0;
    });
}

u32 TransportSetIgnoreFlag(u32 h, u32 on)
{
    return UnderLock(h, __func__, [&](TransportInstance *trans) -> u32 {
        trans->ignore = static_cast<u8>(on);
        return 0;
    });
}

// Gives copies, which may be out of date as soon as the lock is released; a caller has to lock a
// transport again before using it. The result is the number of entries written, and 0 also stands
// for a null out or a failed lock.
u32 TransportGetTransports(TransportManagerEntry *out, u32 max, u32 mode)
{
    if (out == nullptr || OsMutexLock(&g_transMgrLock) != 0) {
        return 0;
    }
    u32 copied = 0;
    if (g_transMgr != nullptr) {
        u32 n = g_transMgr->count < max ? g_transMgr->count : max;
        for (u32 i = 0; i < n; i++) {
            if (mode == TRANS_RECV_MODE_ALL || g_transMgr->entries[i].recvMode == mode) {
                out[copied++] = g_transMgr->entries[i];
            }
        }
    }
    (void)OsMutexUnLock(&g_transMgrLock);
    return copied;
}

u32 TransportGetByAddr(const TransAddr *local, const char *devName, u32 *out)
{
    if (local == nullptr || devName == nullptr || out == nullptr) {
        return 1;
    }
    // The manager lock is taken inside a transport's lock, so the list is
    // copied first and each transport is then looked at under its own lock.
    TransportManagerEntry entries[TRANS_MANAGER_MAX];
    u32 n = TransportGetTransports(entries, TRANS_MANAGER_MAX, TRANS_RECV_MODE_ALL);
    for (u32 i = 0; i < n; i++) {
        // Listed but without a socket, so it has no bound address to compare.
        if (static_cast<i32>(entries[i].socket) < 0) {
            continue;
        }
        u32 h = static_cast<u32>(entries[i].transport);
        OsMutex *lock = nullptr;
        TransportInstance *trans = TransLock(h, nullptr, &lock);
        // Destroyed after the list was copied, which is no error here.
        if (trans == nullptr) {
            continue;
        }
        // The socket is tested again because it may have been closed since the copy. The address
        // is compared byte by byte, unused bytes included, so the caller must pass a fully
        // initialised TransAddr.
        bool match = trans->Socket >= 0 && memcmp(&trans->local, local, sizeof(TransAddr)) == 0 &&
                     strncmp(trans->devName, devName, TRANS_DEV_NAME_LEN) == 0;
        (void)OsMutexUnLock(lock);
        if (match) {
            *out = h;
            return 0;
        }
    }
    return 1;
}
