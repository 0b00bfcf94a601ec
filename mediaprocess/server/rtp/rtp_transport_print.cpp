/*
 * Counters and prints of the transports: the byte and period counts the
 * stream layer reads, the periodic storm-log lines, the stream-log text and
 * the full state print of the debug commands. Addresses are printed masked.
 */
#include <arpa/inet.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "media_process_log.h"
#include "om_log_client.h"
#include "rtp_transport.h"
#include "rtp_transport_internal.h"
#include "rtp_buffer.h"
#include "rtp_rtcp.h"
#include "rtp_trace.h"

#define MP_LOG_SOURCE "rtp_transport"
#define TRANS_STORM_LOG_TYPE 3u

namespace {

// Indexed by the address type number, so the order of the names is part of the print: type 0 gives
// "os" and type 3 gives "tunnel".
const char *const kAddrTypeNames[] = {"os", "svn", "stg", "tunnel"};
const u32 kIpText = 64;

// Failures counted since the last encryption-failure log line, shared by every transport. It
// starts at the filter limit, so the very first failure goes over the limit and is logged at once.
std::atomic<u32> g_encryFailCnt{RTP_TRANS_ENCRY_LOG_FILTER};

/* Appends to text at *used, never past size; the characters written. */
__attribute__((format(printf, 4, 5))) u32 Append(char *text, u32 size, u32 *used, const char *format, ...)
{
    // Fewer than two free bytes leave no room for a character and its terminator. The test also
    // covers size 0, where size - *used - 1 further down would wrap.
    if (*used + 1 >= size) {
        return 0;
    }
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text + *used, size - *used, format, ap);
    va_end(ap);
    if (n < 0) {
        return 0;
    }
    // vsnprintf returns the length the full text would have had, so a cut text must be counted by
    // what really fitted. With size 10, *used 7 and a five-character text, two characters and the
    // terminator are written, *used becomes 9, and later calls add nothing.
    u32 wrote = static_cast<u32>(n) < size - *used ? static_cast<u32>(n) : size - *used - 1;
    *used += wrote;
    return wrote;
}

const char *AddrTypeName(u32 type)
{
    // A type beyond the table prints as empty text instead of reading past the array.
    return type < sizeof(kAddrTypeNames) / sizeof(kAddrTypeNames[0]) ? kAddrTypeNames[type] : "";
}

/* The masked address text and the port of addr. */
u32 MaskedAddr(const TransAddr *addr, char *out)
{
    // Stays empty for any family other than IPv4 and IPv6, and out is then returned as an empty
    // string. The caller's out buffer must hold kIpText bytes, since that size is passed to the
    // masking call.
    char ip[kIpText] = "";
    if (addr->sa.sa_family == AF_INET) {
        (void)inet_ntop(AF_INET, &addr->in4.sin_addr, ip, sizeof(ip));
    } else if (addr->sa.sa_family == AF_INET6) {
        (void)inet_ntop(AF_INET6, &addr->in6.sin6_addr, ip, sizeof(ip));
    }
    out[0] = '\0';
    if (ip[0] != '\0') {
        MediaIpAdapterFilterIpStr(ip, out, kIpText);
    }
    // The port sits at the same offset in the IPv4 and IPv6 socket address structures, so reading
    // it through in4 serves both.
    return ntohs(addr->in4.sin_port);
}

u32 LocalPort(const TransportInstance *trans)
{
    return ntohs(trans->local.in4.sin_port);
}

bool IsRtp(const TrafficPort *port)
{
    return RTP_HANDLE_KIND(port->user) == RTP_KIND_RTP;
}

// Finds the stream number for an RTP handle. The modulo keeps the index inside the context table,
// and the handle comparison makes a slot that is now empty or holds another handle yield 0 instead
// of a foreign stream's number.
u32 StreamNoOf(u32 user)
{
    const RtpComCtx &slot = g_astRtpCtx[RTP_HANDLE_SLOT(user) % RTP_CTX_NUM];
    return slot.handle.load(std::memory_order_acquire) == user ? slot.streamNo : 0;
}

// Sends one finished line to the storm log. The line number passed here is that of this helper,
// which is why callers write their own function name and line into the text. Passing the text
// through "%s" keeps percent signs in it from being read as a format.
void StormLine(const char *text)
{
    NuviOmLogStormLogRecord(NUVI_OM_LOG_LEVEL_INFO, TRANS_STORM_LOG_TYPE, MP_LOG_SOURCE,
                            static_cast<u8>(sizeof(MP_LOG_SOURCE) - 1), __LINE__, "%s", text);
}

// Writes one storm-log line for each RTP port on the list whose runningCnt is above zero. recv
// must match the list given: a port carries separate recvNode and sendNode links, and the wrong
// choice would compute a wrong port address from the node. The caller holds the transport's lock
// during the walk.
void TrafficLogPrint(const TransportInstance *trans, const TransList *list, bool recv)
{
    const char *func = recv ? "TrafficRecvLogPrint" : "TrafficSendLogPrint";
    // The list is circular and its head is a bare node with no port around it, so the walk ends on
    // returning to the head. An empty list points to itself and gives no lines.
    for (const TransNode *node = list->node.next; node != &list->node; node = node->next) {
        const TrafficPort *port = recv ? TRANS_CONTAINER(node, const TrafficPort, recvNode)
                                       : TRANS_CONTAINER(node, const TrafficPort, sendNode);
        if (!IsRtp(port) || port->runningCnt <= 0) {
            continue;
        }
        char line[MP_LOG_TEXT_SIZE];
        (void)snprintf(line, sizeof(line), "[%s][%d]:port %d %s, stm %#x instance %#x, RxNum %u, TxNum %u", func,
                       __LINE__, static_cast<int>(LocalPort(trans)), recv ? "recv" : "send", StreamNoOf(port->user),
                       port->user, port->recvCnt, port->sendCnt);
        StormLine(line);
    }
}

// Appends the text of one port: its own counters first, then the details from the RTP or RTCP
// layer. The transport lock must be held, as the port and its peer are read directly.
void PortStreamLog(const TrafficPort *port, char *text, u32 size, u32 *used)
{
    if (IsRtp(port)) {
        (void)Append(text, size, used, "\nstm %#x instance %#x RxNum %u TxNum %u", StreamNoOf(port->user), port->user,
                     port->recvCnt, port->sendCnt);
        // The layer's printer gets only the space that is left, and its return value moves *used
        // forward, so it has to return the number of characters it wrote, below the size it was
        // given.
        if (*used + 1 < size) {
            *used += RtpStreamLogPrint(port->user, text + *used, size - *used);
        }
        return;
    }
    (void)Append(text, size, used, "\nrtcp instance %#x RxNum %u TxNum %u", port->user, port->recvCnt, port->sendCnt);
    // Only a port that is not RTP reaches this point; the extra remote address appears when a peer
    // is attached.
    if (port->peer != nullptr) {
        char ip[kIpText];
        u32 p = MaskedAddr(&port->peer->addr, ip);
        (void)Append(text, size, used, " extraRmt:%s:%u", ip, p);
    }
    if (*used + 1 < size) {
        *used += RtcpStreamLogPrint(port->user, text + *used, size - *used);
    }
}

// Builds the full state text of one transport: the common block, then a line for each receive port
// and each send port. It returns the characters written and expects the caller to hold the
// transport's lock. Text that does not fit is cut, and later appends do nothing.
u32 InsPrint(const TransportInstance *trans, char *text, u32 size)
{
    u32 used = 0;
    // Left empty when no cipher is set, so the matching "%s" in the common block prints nothing.
    char waitEnc[32] = "";
    char waitDec[32] = "";
    if (trans->encrypt != nullptr) {
        (void)snprintf(waitEnc, sizeof(waitEnc), "WaitEncrypt=%u", trans->WaitEncrypt.count);
    }
    if (trans->decrypt != nullptr) {
        (void)snprintf(waitDec, sizeof(waitDec), "WaitDecrypt=%u", trans->WaitDecrypt.count);
    }
    char local[kIpText];
    char remote[kIpText];
    u32 localPort = MaskedAddr(&trans->local, local);
    u32 remotePort = MaskedAddr(&trans->remote, remote);
    const TransCounters &c = trans->cnt;
    (void)Append(text, size, &used,
                 "Socket=%d  Realsock=%d \r\nRunCnt=%u TypeNotMatch=%u TxNum=%u RxNum=%u TxDrop=%u RxDrop=%u "
                 "RxAllocErr=%u RxCallNum=%u\r\nWorkIdle=%u EncryptErr=%u DecryptErr=%u %s %s isRtcpCrypt=%u\r\n"
                 "Local=%s:%u[%s] devName:%s  Remote=%s:%u[%s]\r\nQos=%x Tos=%d %s TransMode=%s Block=%d "
                 "decryptRetry=%d\r\nSendentry=%u Recventry=%u\r\n",
                 trans->Socket, trans->Realsock, trans->RunCnt, trans->TypeNotMatch, c.TxNum, c.RxNum, c.TxDrop,
                 c.RxDrop, c.RxAllocErr, c.RxCallNum, trans->WorkIdle.count, c.EncryptErr, c.DecryptErr, waitEnc,
                 waitDec, trans->isRtcpCrypt, local, localPort, AddrTypeName(trans->localType), trans->devName, remote,
                 remotePort, AddrTypeName(trans->remoteType), trans->Qos, static_cast<int>(trans->Tos), "",
                 trans->TransMode != nullptr ? "External" : "Socket", trans->Block,
                 static_cast<int>(trans->decryptRetry), trans->Sendentry, trans->Recventry);
    for (const TransNode *n = trans->recvList.node.next; n != &trans->recvList.node; n = n->next) {
        const TrafficPort *port = TRANS_CONTAINER(n, const TrafficPort, recvNode);
        (void)Append(text, size, &used, "RecvPort 0x%8lx: Hash=%d transportMultiplexLen=%d enable=%d recvCnt=%u",
                     static_cast<unsigned long>(port->user), port->hashNode.head != nullptr ? 1 : 0,
                     static_cast<int>(trans->transportMultiplexLen), static_cast<int>(port->runningCnt), port->recvCnt);
        if (trans->transportMultiplexLen != 0) {
            (void)Append(text, size, &used, " RecvMultilplex=%u Len=%u", static_cast<u32>(port->recvMultiplex),
                         trans->transportMultiplexLen);
        }
        if (port->peer != nullptr) {
            char ip[kIpText];
            u32 p = MaskedAddr(&port->peer->addr, ip);
            (void)Append(text, size, &used, " Peer=%s:%d", ip, static_cast<int>(p));
        }
        (void)Append(text, size, &used, "\r\n");
    }
    for (const TransNode *n = trans->sendList.node.next; n != &trans->sendList.node; n = n->next) {
        const TrafficPort *port = TRANS_CONTAINER(n, const TrafficPort, sendNode);
        (void)Append(text, size, &used, "SndPort  0x%8lx: Bitrate=%-4ukbps enable=%d type=%u sendCnt=%u",
                     static_cast<unsigned long>(port->user), port->bitrate, static_cast<int>(port->runningCnt),
                     port->portType, port->sendCnt);
        if (trans->sendMultiplexLen != 0) {
            (void)Append(text, size, &used, " SndMultilplex=%llu Len=%u",
                         static_cast<unsigned long long>(port->sendMultiplex), trans->sendMultiplexLen);
        }
        if (port->peer != nullptr) {
            char ip[kIpText];
            u32 p = MaskedAddr(&port->peer->addr, ip);
            (void)Append(text, size, &used, " Peer=%s:%d", ip, static_cast<int>(p));
        }
        // A family of 0 means that no address has been filled in, so the reference alone is not
        // enough to print one.
        if (port->txAddrRef != nullptr && port->txAddrRef->sa.sa_family != 0) {
            char ip[kIpText];
            u32 p = MaskedAddr(port->txAddrRef, ip);
            (void)Append(text, size, &used, " txAddr=%s:%d", ip, static_cast<int>(p));
        }
        (void)Append(text, size, &used, "\r\n");
    }
    return used;
}

}  // namespace

// Reads the byte totals without clearing them: which 1 is sent, 2 is received, 3 is the sum, and
// any other value gives 0, as does a handle that cannot be locked. The result is 32 bits wide, so
// a large total wraps.
u32 TransportBytes(u32 h, u32 which)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, nullptr, &lock);
    if (trans == nullptr) {
        return 0;
    }
    u32 result = which == 1   ? trans->cnt.TxBytes
                 : which == 2 ? trans->cnt.RxBytes
                 : which == 3 ? trans->cnt.TxBytes + trans->cnt.RxBytes
                              : 0;
    (void)OsMutexUnLock(lock);
    return result;
}

// Reads the period counters and clears those it read, so each call returns what was counted since
// the previous one. With periodTxNum 5 and periodRxNum 7, which 3 returns 12 and an immediate
// second call returns 0, while which 1 returns 5 and leaves the 7 in place. Two independent
// readers would take counts from each other.
u32 TransportPeriodNum(u32 h, u32 which)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, nullptr, &lock);
    if (trans == nullptr) {
        return 0;
    }
    u32 result = 0;
    if (which == 1 || which == 3) {
        result += trans->cnt.periodTxNum;
        trans->cnt.periodTxNum = 0;
    }
    if (which == 2 || which == 3) {
        result += trans->cnt.periodRxNum;
        trans->cnt.periodRxNum = 0;
    }
    (void)OsMutexUnLock(lock);
    return result;
}

// Writes the transport's own totals, then its receive ports, then its send ports, all under one
// lock so the lists cannot be walked after the transport is unlocked. An RTP port running on both
// lists gets two lines.
void TransRtpLogPrint(u32 h)
{
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return;
    }
    char line[MP_LOG_TEXT_SIZE];
    (void)snprintf(line, sizeof(line), "[%s][%d]:skt %d, port %d, RxNum %u, TxNum %u, RxDrop %u, TxDrop %u.", __func__,
                   __LINE__, trans->Socket, static_cast<int>(LocalPort(trans)), trans->cnt.RxNum, trans->cnt.TxNum,
                   trans->cnt.RxDrop, trans->cnt.TxDrop);
    StormLine(line);
    TrafficLogPrint(trans, &trans->recvList, true);
    TrafficLogPrint(trans, &trans->sendList, false);
    (void)OsMutexUnLock(lock);
}

u32 TransStreamLogPrint(u32 h, char *text, u32 size)
{
    // Rejected before locking, so the lock is never taken for a buffer that cannot hold any text.
    if (text == nullptr || size == 0) {
        return 0;
    }
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, __func__, &lock);
    if (trans == nullptr) {
        return 0;
    }
    u32 used = 0;
    const TransCounters &c = trans->cnt;
    (void)Append(text, size, &used,
                 "port %u RxNum %u TxNum %u RxDrop %u TxDrop %u EncryptErr %u DecryptErr %u RxAllocErr %u "
                 "RxCallNum %u",
                 LocalPort(trans), c.RxNum, c.TxNum, c.RxDrop, c.TxDrop, c.EncryptErr, c.DecryptErr, c.RxAllocErr,
                 c.RxCallNum);
    for (const TransNode *n = trans->recvList.node.next; n != &trans->recvList.node; n = n->next) {
        const TrafficPort *port = TRANS_CONTAINER(n, const TrafficPort, recvNode);
        // Ports that are not RTP are printed here whether or not they run; RTP ports need a
        // runningCnt above zero.
        if (!IsRtp(port) || port->runningCnt > 0) {
            PortStreamLog(port, text, size, &used);
        }
    }
    for (const TransNode *n = trans->sendList.node.next; n != &trans->sendList.node; n = n->next) {
        const TrafficPort *port = TRANS_CONTAINER(n, const TrafficPort, sendNode);
        // Ports that are not RTP are left out on the send side, so one that is on both lists
        // appears once, from the receive loop.
        if (IsRtp(port) && port->runningCnt > 0) {
            PortStreamLog(port, text, size, &used);
        }
    }
    (void)OsMutexUnLock(lock);
    return used;
}

// Prints the transport that currently owns the slot. The handle is read first and then passed to
// TransLock, and a null result gives 0 characters with nothing to unlock.
u32 TransInsPrint(RtpComCtx *slot, char *text, u32 size)
{
    if (slot == nullptr || text == nullptr || size == 0) {
        return 0;
    }
    u32 h = static_cast<u32>(slot->handle.load(std::memory_order_acquire));
    OsMutex *lock = nullptr;
    TransportInstance *trans = TransLock(h, nullptr, &lock);
    if (trans == nullptr) {
        return 0;
    }
    u32 used = InsPrint(trans, text, size);
    (void)OsMutexUnLock(lock);
    return used;
}

// Appends to whatever text already holds, so the buffer must come in as a valid string, empty at
// the least. The return value is 0 in every case; the result is the text itself.
u32 TransportPrintNwInstance(char *text, u32 size)
{
    if (text == nullptr || size == 0) {
        return 0;
    }
    // Searching at most size - 1 bytes keeps used below size even when no terminator is found;
    // Append then sees a full buffer and writes nothing.
    u32 used = static_cast<u32>(strnlen(text, size - 1));
    (void)Append(text, size, &used, "\r\nNetwork Instance:\r\n");
    TransportManagerEntry entries[TRANS_MANAGER_MAX];
    u32 n = TransportGetTransports(entries, TRANS_MANAGER_MAX, TRANS_RECV_MODE_ALL);
    for (u32 i = 0; i < n; i++) {
        (void)Append(text, size, &used, "\r\nInstance:0x%lx recvMode:%s\r\n",
                     static_cast<unsigned long>(entries[i].transport), entries[i].recvMode != 0 ? "cycle" : "conti");
        u32 h = static_cast<u32>(entries[i].transport);
        // TransInsPrint writes at the current end and returns its own count, which is added to
        // used. If the transport can no longer be locked it returns 0, and only the instance
        // heading stays.
        if (used + 1 < size) {
            used += TransInsPrint(&g_astRtpCtx[RTP_HANDLE_SLOT(h)], text + used, size - used);
        }
    }
    return 0;
}

// Limits the error log for failed encryption and decryption, whatever the transport or direction.
// After a logged line the counter restarts at 0, so a limit of N lets N further failures pass
// silently and logs the next one.
void RtpTransportEncryptionFailLog(const TransportInstance *trans, const char *tag, u32 dir)
{
    // Relaxed order is enough, because the counter only paces the log and protects no other data.
    u32 count = g_encryFailCnt.fetch_add(1, std::memory_order_relaxed) + 1;
    if (count <= RTP_TRANS_ENCRY_LOG_FILTER) {
        return;
    }
    g_encryFailCnt.store(0, std::memory_order_relaxed);
    // The number logged is this transport's own error total for the given direction, not the
    // shared filter count. Any dir other than TRANS_DIR_ENCRYPT selects the decryption total.
    u32 errors = dir == TRANS_DIR_ENCRYPT ? trans->cnt.EncryptErr : trans->cnt.DecryptErr;
    MP_LOG(MP_LOG_ERROR, "[%s]Encryption failed, dir:%d, TxNums:%u, RxNums:%u, encryFailedCnt:%u!", tag,
           static_cast<int>(dir), trans->cnt.TxNum, trans->cnt.RxNum, errors);
}
