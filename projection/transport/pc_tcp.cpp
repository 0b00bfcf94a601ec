// The control-connection record and the TLS control channel it holds: one
// record per process, created at start-up and read by the channel, the
// message handlers and the media side. Here the channel is opened (socket,
// bounded TCP connect, TLS 1.2 with the endpoint verified), CONNECT is sent,
// the receive thread "NET_TCP_RX" reassembles frames and hands each payload
// to the registered sink, messages are framed and sent, and the channel is
// closed. The keep-alive, the reconnection and what else the layers above
// tie to the channel run through the hooks they registered.
//
// Locks (their order: pc_lock_order.h): the receive-thread lock and the TLS
// lock. Neither is held while a reconnection is started or a payload is
// dispatched; the receive-thread lock is held while that thread is joined,
// which never needs it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "nuvi_bytes.h"
#include "os_mem.h"
#include "os_thread.h"
#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_lock_order.h"
#include "os_log.h"
#include "pc_log.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_tls.h"
#include "pc_util.h"
#include "secbnd.h"
#include "pc_media.h"

namespace {

// g_pstConnGlbMngr: written at start-up and shut-down, read from every thread.
tagProjectionCConnectCGlbMngrT *g_pstConnGlbMngr = nullptr;

const char *const kStatusNames[PC_STATUS_BUTT + 1] = {
    "free", "connecting", "verifying", "verify", "connect", "send", "mirroring", "disconnecting", "butt",
};

tagProjectionCConnectCGlbMngrT *LoadRecord()
{
    return __atomic_load_n(&g_pstConnGlbMngr, __ATOMIC_ACQUIRE);
}

}  // namespace

u32 ProjectionClientTcpInit(void)
{
    if (LoadRecord() != nullptr) {
        return 0;
    }
    auto *record = static_cast<tagProjectionCConnectCGlbMngrT *>(OsMemMalloc(sizeof(tagProjectionCConnectCGlbMngrT)));
    if (record == nullptr) {
        PC_LOG(PC_LOG_ERR, "tcp malloc failed");
        return 1;
    }
    (void)memset_s(record, sizeof(*record), 0, sizeof(*record));
    record->mirrorType = 1;
    record->deviceTrustStatus = 1;
    record->mirrorTrustStatus = 1;
    __atomic_store_n(&g_pstConnGlbMngr, record, __ATOMIC_RELEASE);
    return 0;
}

void ProjectionClientTcpUninit(void)
{
    tagProjectionCConnectCGlbMngrT *record = __atomic_exchange_n(&g_pstConnGlbMngr, nullptr, __ATOMIC_ACQ_REL);
    if (record != nullptr) {
        // The record carries the transmission id of the session.
        (void)memset_s(record, sizeof(*record), 0, sizeof(*record));
        OsMemFree(record);
    }
}

tagProjectionCConnectCGlbMngrT *ProjectionClientGetTcpClientGlbMngr(void)
{
    return LoadRecord();
}

const char *GetZirStatusName(u32 status)
{
    return status <= PC_STATUS_BUTT ? kStatusNames[status] : "???";
}

u32 GetZirStatus(void)
{
    tagProjectionCConnectCGlbMngrT *record = LoadRecord();
    if (record == nullptr) {
        PC_LOG(PC_LOG_ERR, "get tcp param failed");
        return PC_STATUS_FREE;
    }
    return __atomic_load_n(&record->sessionStatus, __ATOMIC_RELAXED);
}

void SetZirStatus(u32 status)
{
    tagProjectionCConnectCGlbMngrT *record = LoadRecord();
    if (record == nullptr) {
        PC_LOG(PC_LOG_ERR, "get tcp param failed");
        return;
    }
    u32 old = __atomic_load_n(&record->sessionStatus, __ATOMIC_RELAXED);
    if (old == status) {
        return;
    }
    PC_LOG(PC_LOG_INFO, "ZirStatus [%s] -> [%s]", GetZirStatusName(old), GetZirStatusName(status));
    __atomic_store_n(&record->sessionStatus, status, __ATOMIC_RELAXED);
}

u32 GetServStatus(i32 *out)
{
    if (out == nullptr) {
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    u32 status = GetZirStatus();
    *out = status == PC_STATUS_FREE ? 3 : (status == PC_STATUS_SEND ? 1 : 0);
    return 0;
}

// ---- The control channel ----

namespace {

const char kCtrlCipher[] = "ECDHE-RSA-AES256-GCM-SHA384";
const u32 kSockBufLen = 524288;
const int kSockTimeoutSec = 3;
const int kTos = 224;
const u32 kConnectWaits = 5;       // 1 s each
const u32 kHandshakeWaits = 5;
const int kWaitMs = 1000;
const u32 kReadGather = 2047;      // a read step stops once it holds more
const u32 kRecvPauseMs = 5;
const u32 kSendWaitMs = 3000;      // the socket's send time-out
const u32 kBodyMax = 1u << 20;
const u32 kQuietIds[] = {PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER, PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT};

// Serialises every TLS read, write and shutdown of the channel.
pthread_mutex_t g_tlsLock = PTHREAD_MUTEX_INITIALIZER;
// Receive waits that timed out in a row; receive thread only.
u32 g_selectTimeouts = 0;
// Serialises the start and the join of the receive thread, so that a close
// on any thread joins the thread an open on another one started.
pthread_mutex_t g_recvLock = PTHREAD_MUTEX_INITIALIZER;
// The receive thread was created and is not joined yet; guarded by g_recvLock,
// as is the record's recvThread.
bool g_recvJoinable = false;
// Where decoded payloads go: the dispatch, or what a test routes them to.
ProjectionClientTcpPayloadSink g_payloadSink = nullptr;
// The hooks of the layers above, set at start-up.
const ProjectionClientTcpHooks *g_hooks = nullptr;

// Set for its lifetime on the receive thread.
thread_local bool t_onRecvThread = false;

// The reassembly buffer is the receive thread's while one runs; others touch
// it only while none does (before the start, after the join).
[[maybe_unused]] bool MayTouchBuffer(const tagProjectionCConnectCGlbMngrT *record)
{
    return t_onRecvThread || PcWordGet(record->recvThreadRunning) == 0;
}

bool IsQuiet(u32 id)
{
    for (u32 q : kQuietIds) {
        if (q == id) {
            return true;
        }
    }
    return false;
}

u32 Status()
{
    return GetZirStatus();
}

const ProjectionClientTcpHooks *Hooks()
{
    return __atomic_load_n(&g_hooks, __ATOMIC_ACQUIRE);
}

// Each registered hook, or nothing when it is not set.
u32 HookOpened()
{
    const ProjectionClientTcpHooks *hooks = Hooks();
    return hooks != nullptr && hooks->opened != nullptr ? hooks->opened() : 0;
}

void HookReopened()
{
    const ProjectionClientTcpHooks *hooks = Hooks();
    if (hooks != nullptr && hooks->reopened != nullptr) {
        hooks->reopened();
    }
}

void HookBroken()
{
    const ProjectionClientTcpHooks *hooks = Hooks();
    if (hooks != nullptr && hooks->broken != nullptr) {
        hooks->broken();
    }
}

void HookClosed(tagProjectionCConnectCGlbMngrT *record)
{
    const ProjectionClientTcpHooks *hooks = Hooks();
    if (hooks != nullptr && hooks->closed != nullptr) {
        hooks->closed(record);
    }
}

// SSL_write on a socket the peer closed raises SIGPIPE: keep it from the
// process by blocking it on this thread for the call and taking it back.
class SigPipeGuard {
public:
    SigPipeGuard()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipe, &old_) == 0;
    }
    ~SigPipeGuard()
    {
        if (!blocked_) {
            return;
        }
        if (!wasPending_) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            struct timespec none = {0, 0};
            while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
            }
        }
        (void)pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigPipeGuard(const SigPipeGuard &) = delete;
    SigPipeGuard &operator=(const SigPipeGuard &) = delete;

private:
    sigset_t old_;
    bool blocked_ = false;
    bool wasPending_ = false;
};

void ProjectionClientSetSocketOpt(i32 fd)
{
    int value = static_cast<int>(kSockBufLen);
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &value, sizeof(value)) != 0) {
        PC_LOG(PC_LOG_WARN, "set socket option error(PLOV_SO_RCVBUF)");
        return;
    }
    if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &value, sizeof(value)) != 0) {
        PC_LOG(PC_LOG_WARN, "set socket option error(PLOV_SO_SNDBUF)");
        return;
    }
    struct timeval tv = {kSockTimeoutSec, 0};
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0) {
        PC_LOG(PC_LOG_WARN, "set socket option error(PLOV_SO_RCVTIMEO)");
        return;
    }
    if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) != 0) {
        PC_LOG(PC_LOG_WARN, "set socket option error(PLOV_SO_SNDTIMEO)");
        return;
    }
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_DEBUG, &on, sizeof(on)) != 0) {
        return;  // needs privileges; IP_TOS then stays unset
    }
    int tos = kTos;
    if (setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof(tos)) != 0) {
        PC_LOG(PC_LOG_WARN, "IP_TOS error %s ", strerror(errno));
    }
}

// Waits (bounded) until the non-blocking connect has finished. 0 connected.
u32 ProjectionClientWaitSocketWriteableForPresence(tagProjectionCConnectCGlbMngrT *record)
{
    for (u32 count = 0; count < kConnectWaits; ++count) {
        if (PcWordGet(record->continueFlag) == 0) {
            PcWordSet(record->continueFlag, 1);
            return 0;
        }
        PC_LOG(PC_LOG_INFO, "uiCount:%u", count);
        struct pollfd pfd = {record->socket, POLLOUT, 0};
        int ret = poll(&pfd, 1, kWaitMs);
        if (ret == 0) {
            PC_LOG(PC_LOG_WARN, "PLOV_Select timeOut iRet:%d errorno:0x%x", ret, static_cast<unsigned>(errno));
            continue;
        }
        if (ret < 0) {
            if (errno == EINTR) {
                continue;
            }
            PC_LOG(PC_LOG_ERR, "PLOV_Select failed iRet:%d errorno:0x%x", ret, static_cast<unsigned>(errno));
            return 1;
        }
        // A refused or reset connect also wakes the wait: it has not connected.
        int soErr = 0;
        socklen_t soLen = sizeof(soErr);
        if (getsockopt(record->socket, SOL_SOCKET, SO_ERROR, &soErr, &soLen) != 0 || soErr != 0) {
            PC_LOG(PC_LOG_ERR, "PLOV_Select failed iRet:%d errorno:0x%x", ret, static_cast<unsigned>(soErr));
            PcWordSet(record->continueFlag, 1);
            return 1;
        }
        PC_LOG(PC_LOG_INFO, "socket can write");
        PcWordSet(record->continueFlag, 1);
        return 0;
    }
    PC_LOG(PC_LOG_ERR, "time out 5s");
    PcWordSet(record->continueFlag, 1);
    return 1;
}

// The handshake loop on the non-blocking socket: at most six 1 s waits.
bool ProjectionClientSslSelect(SSL *ssl, i32 fd)
{
    SigPipeGuard guard;  // the handshake writes too
    u32 waits = 0;
    while (true) {
        if (SSL_is_init_finished(ssl)) {
            return true;
        }
        int ret = SSL_connect(ssl);
        if (ret > 0) {
            return true;
        }
        int err = SSL_get_error(ssl, ret);
        PC_LOG(PC_LOG_INFO, "ssl connect error:%d", err);
        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) {
            PcTlsLogVerifyResult(ssl, "");
            return false;
        }
        bool ready = false;
        while (!ready) {
            ++waits;
            struct pollfd pfd = {fd, static_cast<short>(err == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
            int pr = poll(&pfd, 1, kWaitMs);
            if (pr < 0 && errno != EINTR) {
                PC_LOG(PC_LOG_ERR, "ssl select err");
                return false;
            }
            if (pr > 0) {
                ready = true;
            } else if (waits > kHandshakeWaits - 1) {
                break;
            }
        }
        if (waits > kHandshakeWaits) {
            PC_LOG(PC_LOG_ERR, "ssl select err");
            return false;
        }
    }
}

u32 ProjectionClientSslConnect(tagProjectionCConnectCGlbMngrT *record, const char *address)
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    bool verify = cfg == nullptr || cfg->tlsVerifyMode != 0;
    // The configured CA folder, else the system store: the endpoint is always checked.
    SSL_CTX *ctx = PcTlsClientContext(kCtrlCipher, cfg != nullptr ? cfg->tlsCaPath : nullptr,
                                      verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, "");
    SSL *ssl = nullptr;
    if (ctx == nullptr) {
        return 1;
    }
    ssl = SSL_new(ctx);
    if (ssl == nullptr || SSL_set_fd(ssl, record->socket) != 1) {
        goto fail;
    }
    if (verify) {
        // The certificate must name the address connected to.
        X509_VERIFY_PARAM *param = SSL_get0_param(ssl);
        int ok = GetIPAddressType(address) != PC_IP_TYPE_BAD ? X509_VERIFY_PARAM_set1_ip_asc(param, address)
                                                              : X509_VERIFY_PARAM_set1_host(param, address, 0);
        if (ok != 1) {
            goto fail;
        }
    }
    if (!ProjectionClientSslSelect(ssl, record->socket)) {
        goto fail;
    }
    record->ssl = ssl;
    record->sslCtx = ctx;
    PC_LOG(PC_LOG_INFO, "ssl connect ok");
    return 0;

fail:
    ERR_clear_error();
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return 1;
}

u32 ProjectionClientCtrlConnect(tagProjectionCConnectCGlbMngrT *record, ProjectionClientHttpClientGlbMngrT *https)
{
    const ProjectionCAddrInfo &info = https->addrInfo;
    int ret;
    if (info.family == AF_INET6) {
        ret = connect(record->socket, reinterpret_cast<const struct sockaddr *>(&info.addr6), sizeof(info.addr6));
    } else {
        ret = connect(record->socket, reinterpret_cast<const struct sockaddr *>(&info.addr4), sizeof(info.addr4));
    }
    if (ret != 0 && errno != EINPROGRESS) {
        return 1;
    }
    if (ProjectionClientWaitSocketWriteableForPresence(record) != 0) {
        return 1;
    }
    char address[PC_HTTPS_ADDR_LEN] = {0};
    (void)strncpy_s(address, sizeof(address), info.addr, strnlen(info.addr, sizeof(info.addr) - 1));
    return ProjectionClientSslConnect(record, address);
}

void ProjectionClientGetLocalAddr(tagProjectionCConnectCGlbMngrT *record, ProjectionClientHttpClientGlbMngrT *https)
{
    struct sockaddr_storage local;
    socklen_t len = sizeof(local);
    if (getsockname(record->socket, reinterpret_cast<struct sockaddr *>(&local), &len) != 0 ||
        local.ss_family != AF_INET) {
        return;
    }
    char text[INET_ADDRSTRLEN] = {0};
    if (inet_ntop(AF_INET, &reinterpret_cast<struct sockaddr_in *>(&local)->sin_addr, text, sizeof(text)) == nullptr) {
        return;
    }
    (void)strncpy_s(https->localAddr, sizeof(https->localAddr), text, strlen(text));
    char masked[PC_MASK_BUF_LEN] = {0};
    (void)MarkIpString(text, static_cast<u32>(strlen(text)), masked, sizeof(masked));
    PC_LOG(PC_LOG_INFO, "localAddr: %s", masked);
}

// Writes the whole frame under the TLS lock. 0 when every byte went out.
u32 ProjectionClientSslSend(tagProjectionCConnectCGlbMngrT *record, const u8 *data, u32 len)
{
    if (PcWordGet(record->connected) == 0) {
        return PC_TCP_ERR;
    }
    SigPipeGuard guard;
    bool reconnect = false;
    u32 result = PC_TCP_ERR;
    u32 waited = 0;
    PcLockTake(PC_LOCK_TCP_TLS, &g_tlsLock);
    pthread_mutex_lock(&g_tlsLock);
    SSL *ssl = static_cast<SSL *>(record->ssl);
    u32 sent = 0;
    while (ssl != nullptr && sent < len) {
        int ret = SSL_write(ssl, data + sent, static_cast<int>(len - sent));
        if (ret > 0) {
            sent += static_cast<u32>(ret);
            continue;
        }
        int err = SSL_get_error(ssl, ret);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            // Bounded by the socket's send time-out, never a spin.
            if (waited >= kSendWaitMs) {
                break;
            }
            struct pollfd pfd = {record->socket, static_cast<short>(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
            (void)poll(&pfd, 1, 100);
            waited += 100;
            continue;
        }
        if (err == SSL_ERROR_ZERO_RETURN) {
            PC_LOG(PC_LOG_ERR, "SSL zero return, SSL_write failed SslErr = %d ", err);
            break;
        }
        if (err == SSL_ERROR_NONE || err == SSL_ERROR_SYSCALL) {
            PC_LOG(PC_LOG_ERR, "Reconnection SSL_write failed SslErr=%d SockErr=%d ", err, errno);
            reconnect = true;
        }
        break;
    }
    if (ssl != nullptr && sent == len) {
        result = PC_TCP_OK;
    }
    ERR_clear_error();
    pthread_mutex_unlock(&g_tlsLock);
    PcLockGive(PC_LOCK_TCP_TLS, &g_tlsLock);
    if (reconnect) {
        HookBroken();
    }
    return result;
}

void DispatchPayload(const u8 *payload, u32 len)
{
    ProjectionClientTcpPayloadSink sink = __atomic_load_n(&g_payloadSink, __ATOMIC_ACQUIRE);
    if (sink != nullptr) {
        sink(payload, len);
    } else {
        PC_LOG(PC_LOG_ERR, "no sink for the ctrl payload, %u bytes dropped", len);
    }
}

// One whole frame of len bytes (8 + its stated length).
u32 DecodeOnePack(const u8 *frame, u32 len)
{
    u32 payloadLen = GetDecodeLen(len);
    if (payloadLen == 0) {
        return 1;
    }
    u8 *payload = static_cast<u8 *>(OsMemMalloc(payloadLen));
    if (payload == nullptr) {
        return 1;
    }
    u32 cap = payloadLen;
    u32 tag = 0;
    u32 ret = Decode(frame, len, &tag, payload, &cap);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Decode failed: %u", ret);
    } else {
        DispatchPayload(payload, cap);
    }
    OsMemFree(payload);
    return ret;
}

void DecodeCtrlReceive(const u8 *data, u32 len)
{
    u32 ret = DecodeOnePack(data, len);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "decode failed ulRet:%u", ret);
    }
}

void ResetBuffer(ProjectionCTcpBufferManager *bm)
{
    (void)memset_s(bm->buffer, sizeof(bm->buffer), 0, bm->len);
    bm->len = 0;
}

// Hands every whole frame the buffer holds to the decoder. A stated length
// that can never fit the buffer cannot be waited for: the buffer is emptied
// and the stream starts again with the next chunk. 0, or 1 when bytes were dropped.
u32 ProjectionClientHandleBufferManager(ProjectionCTcpBufferManager *bm)
{
    while (bm->len > PC_FRAME_HEAD_LEN) {
        u32 stated = 0;
        (void)NuviByteReader(bm->buffer, bm->len).Le32At(PC_FRAME_TAG_LEN, stated);
        if (stated > PC_TCP_BUFFER_LEN - PC_FRAME_HEAD_LEN) {
            PC_LOG(PC_LOG_ERR, "frame len [%u] is beyond the buffer, reset the manager", stated);
            ResetBuffer(bm);
            return 1;
        }
        u32 frameLen = stated + PC_FRAME_HEAD_LEN;
        if (bm->len < frameLen) {
            break;
        }
        DecodeCtrlReceive(bm->buffer, frameLen);
        u32 rest = bm->len - frameLen;
        if (rest == 0) {
            ResetBuffer(bm);
            break;
        }
        (void)memmove_s(bm->buffer, sizeof(bm->buffer), bm->buffer + frameLen, rest);
        bm->len = rest;
    }
    return 0;
}

// One read step: everything readable, up to about 2 KB, under the TLS lock.
u32 ReadCtrlPacket(tagProjectionCConnectCGlbMngrT *record)
{
    u8 *buffer = static_cast<u8 *>(OsMemMalloc(PC_TCP_BUFFER_LEN));
    if (buffer == nullptr) {
        return 1;
    }
    u32 total = 0;
    int lastRet = 0;
    int sslErr = SSL_ERROR_NONE;
    int sockErr = 0;
    SigPipeGuard guard;  // a read may answer the peer (alerts)
    PcLockTake(PC_LOCK_TCP_TLS, &g_tlsLock);
    pthread_mutex_lock(&g_tlsLock);
    SSL *ssl = static_cast<SSL *>(record->ssl);
    while (ssl != nullptr && total <= kReadGather) {
        errno = 0;
        lastRet = SSL_read(ssl, buffer + total, static_cast<int>(PC_TCP_BUFFER_LEN - total));
        if (lastRet <= 0) {
            sslErr = SSL_get_error(ssl, lastRet);
            sockErr = errno;
            break;
        }
        total += static_cast<u32>(lastRet);
    }
    ERR_clear_error();
    pthread_mutex_unlock(&g_tlsLock);
    PcLockGive(PC_LOCK_TCP_TLS, &g_tlsLock);

    u32 result = 0;
    if (ssl == nullptr) {
        result = 1;
    } else if (total > 0) {
        // A refused frame length leaves no trustworthy position in the
        // stream: the step fails and the channel is opened again.
        result = BufferMangerAddData(record, buffer, total);
    } else if (sslErr == SSL_ERROR_WANT_READ || sslErr == SSL_ERROR_WANT_WRITE) {
        result = 0;
    } else if (sslErr == SSL_ERROR_ZERO_RETURN) {
        if (Status() != PC_STATUS_DISCONNECTING) {
            PC_LOG(PC_LOG_ERR, "SsL Zero return, SsErr=%d SockErr=%d", sslErr, sockErr);
        }
        result = 1;
    } else {
        if (Status() != PC_STATUS_DISCONNECTING) {
            PC_LOG(PC_LOG_ERR, "Ssl error, SsErr=%d SockErr=%d", sslErr, sockErr);
        }
        // A peer that is gone (reset, abort, or the stream ended without a
        // close) reads as readable forever: the step fails instead of spinning.
        result = (sockErr == EINTR || sockErr == EAGAIN) ? 0 : 1;
    }
    OsMemFree(buffer);
    return result;
}

u32 RecvCtrlPacket(tagProjectionCConnectCGlbMngrT *record)
{
    if (record->ssl == nullptr) {
        return 1;
    }
    bool pending = false;
    PcLockTake(PC_LOCK_TCP_TLS, &g_tlsLock);
    pthread_mutex_lock(&g_tlsLock);
    if (record->ssl != nullptr) {
        pending = SSL_pending(static_cast<SSL *>(record->ssl)) > 0;
    }
    pthread_mutex_unlock(&g_tlsLock);
    PcLockGive(PC_LOCK_TCP_TLS, &g_tlsLock);
    u32 failed = 0;
    int ret = 1;
    if (!pending) {
        struct pollfd pfd = {record->socket, POLLIN, 0};
        ret = poll(&pfd, 1, kWaitMs);
    }
    if (ret == 0 || (ret < 0 && errno == EINTR)) {
        ++g_selectTimeouts;
        if (g_selectTimeouts >= 3000 && g_selectTimeouts % 1000 == 0) {
            PC_LOG(PC_LOG_WARN, "Ctrl socket select timeOut, socketid:%d", record->socket);
        }
        return 0;
    }
    if (ret < 0) {
        PC_LOG(PC_LOG_ERR, "select len -1 ErrorNo(%d)", errno);
        failed = 1;
    } else {
        g_selectTimeouts = 0;
        failed = ReadCtrlPacket(record);
    }
    if (failed == 0) {
        return 0;
    }
    u32 status = Status();
    PC_LOG(PC_LOG_ERR, "Reconnection rec ctrl fail: %d, ZirStatus %d", static_cast<int>(failed), static_cast<int>(status));
    if (status == PC_STATUS_DISCONNECTING) {
        PC_LOG(PC_LOG_INFO, "airclient is disconnecting now.");
    } else if (PcWordGet(record->connected) != 0) {
        // A close in progress (connected cleared) is not a broken channel.
        PC_LOG(PC_LOG_INFO, "reconnectCount: %u ", PcWordGet(record->reconnectCount));
        if (PcWordGet(record->reconnectCount) == 0) {
            HookBroken();
        }
    }
    return 1;
}

void *ThreadRecvCtrlPacket(void *arg)
{
    auto *record = static_cast<tagProjectionCConnectCGlbMngrT *>(arg);
    t_onRecvThread = true;
    (void)OsPthreadSetName("NET_TCP_RX");
    while (PcWordGet(record->connected) == 1) {
        u32 ret = RecvCtrlPacket(record);
        if (ret != 0) {
            PC_LOG(PC_LOG_ERR, "RecvCtrlPacket fail: 0x%x", ret);
            break;
        }
        (void)OsSleepMs(kRecvPauseMs);
    }
    PC_LOG(PC_LOG_INFO, "[thread]delete RecvTcpPack thread");
    PcWordSet(record->recvThreadRunning, 0u);
    return nullptr;
}

// Called with g_recvLock held.
void JoinRecvThreadLocked(tagProjectionCConnectCGlbMngrT *record)
{
    if (!g_recvJoinable) {
        PC_LOG(PC_LOG_INFO, "ptCtrlRecThread is null.");
        return;
    }
    assert(!OsPthreadIsSelf(record->recvThread));
    int ret = OsPthreadJoin(record->recvThread, nullptr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "OsPthreadJoin CtrlRecThread fail : 0x%x", static_cast<unsigned>(ret));
    } else {
        PC_LOG(PC_LOG_INFO, "wait g_stClientCtrlManage.ptCtrlRecThread OK");
    }
    g_recvJoinable = false;
    PcWordSet(record->recvThreadRunning, 0u);
}

void JoinRecvThread(tagProjectionCConnectCGlbMngrT *record)
{
    PcLockTake(PC_LOCK_TCP_RECV, &g_recvLock);
    pthread_mutex_lock(&g_recvLock);
    JoinRecvThreadLocked(record);
    pthread_mutex_unlock(&g_recvLock);
    PcLockGive(PC_LOCK_TCP_RECV, &g_recvLock);
}

// Starts the receive thread unless one runs. 0, or 1 when it cannot start.
u32 StartRecvThread(tagProjectionCConnectCGlbMngrT *record)
{
    u32 result = 0;
    PcLockTake(PC_LOCK_TCP_RECV, &g_recvLock);
    pthread_mutex_lock(&g_recvLock);
    if (PcWordGet(record->recvThreadRunning) == 0) {
        if (g_recvJoinable) {
            JoinRecvThreadLocked(record);  // one that ended on its own
        }
        PC_LOG(PC_LOG_INFO, "ctrl receive thread create");
        PcWordSet(record->recvThreadRunning, 1u);
        int ret = OsPthreadCreate(&record->recvThread, nullptr, ThreadRecvCtrlPacket, record);
        if (ret != 0) {
            PcWordSet(record->recvThreadRunning, 0u);
            PC_LOG(PC_LOG_ERR, "ctrl receive thread create fail : 0x%x", static_cast<unsigned>(ret));
            result = 1;
        } else {
            g_recvJoinable = true;
        }
    }
    pthread_mutex_unlock(&g_recvLock);
    PcLockGive(PC_LOCK_TCP_RECV, &g_recvLock);
    return result;
}

// Everything of TcpConnect and ProjectionClientTcpConnect but the status.
u32 OpenChannel()
{
    u32 ret = ProjectionClientCreateTcpChannel();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "create tcp channel failed : %u", ret);
        return ret;
    }
    ret = ProjectionClientOpenTcpChannel();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "tcp connect fail: %u", ret);
        return ret;
    }
    return HookOpened();
}

}  // namespace

void ProjectionClientSetTcpPayloadSink(ProjectionClientTcpPayloadSink sink)
{
    __atomic_store_n(&g_payloadSink, sink, __ATOMIC_RELEASE);
}

void ProjectionClientSetTcpHooks(const ProjectionClientTcpHooks *hooks)
{
    __atomic_store_n(&g_hooks, hooks, __ATOMIC_RELEASE);
}

u32 BufferMangerAddData(tagProjectionCConnectCGlbMngrT *record, const u8 *data, u32 len)
{
    if (record == nullptr || (data == nullptr && len != 0)) {
        return 1;
    }
    assert(MayTouchBuffer(record));
    ProjectionCTcpBufferManager *bm = &record->bufferManager;
    u32 dropped = 0;
    // A read larger than the free space goes in by parts: every frame the
    // buffer can hold is taken out before the next part, so no byte of a
    // frame that fits is lost.
    while (len > 0) {
        u32 room = PC_TCP_BUFFER_LEN - bm->len;
        if (room == 0) {
            // Not reached: a full buffer always starts with a whole frame or a refused length.
            PC_LOG(PC_LOG_ERR, "buffer's len [%u] is too long, reset the manager", bm->len + len);
            ResetBuffer(bm);
            dropped = 1;
            continue;
        }
        u32 n = len < room ? len : room;
        (void)memcpy_s(bm->buffer + bm->len, room, data, n);
        bm->len += n;
        data += n;
        len -= n;
        if (ProjectionClientHandleBufferManager(bm) != 0) {
            dropped = 1;
        }
    }
    return dropped;
}

u32 ProjectionClientCreateTcpChannel(void)
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    ProjectionClientHttpClientGlbMngrT *https = ProjectionClientGetHttpsClientGlbMngr();
    if (record == nullptr || https == nullptr) {
        PC_LOG(PC_LOG_ERR, "There's a null pointer");
        return 1;
    }
    if (record->socket > 0) {
        // What a failed open left behind goes before a new socket is made.
        ProjectionClientCloseTcpChannel(record);
    }
    int family = https->addrInfo.family == AF_INET6 ? AF_INET6 : AF_INET;
    i32 fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        PC_LOG(PC_LOG_ERR, "ctrl tcp socket create fail: 0x%x", static_cast<unsigned>(errno));
        return PC_TCP_ERR_SOCKET;
    }
    PcWordSet(record->socket, fd);
    int on = 1;
    int ret = ioctl(fd, FIONBIO, &on);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "PLOV_IoctlSocket PLOV_FIONBIO failed, iRet:%d", ret);
    }
    ProjectionClientSetSocketOpt(fd);
    PC_LOG(PC_LOG_INFO, "ZirStatus = %d", static_cast<int>(Status()));
    return ret == 0 ? 0 : static_cast<u32>(ret);
}

u32 ProjectionClientOpenTcpChannel(void)
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    ProjectionClientHttpClientGlbMngrT *https = ProjectionClientGetHttpsClientGlbMngr();
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (record == nullptr || https == nullptr || cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "There's a null pointer");
        return 1;
    }
    if (https->client == nullptr) {
        PC_LOG(PC_LOG_ERR, "pHttpsClient is null");
        return PC_TCP_ERR_SOCKET;
    }
    if (ProjectionClientCtrlConnect(record, https) != 0) {
        PC_LOG(PC_LOG_ERR, "Failed to connnect the server");
        return 1;
    }
    assert(MayTouchBuffer(record));
    ResetBuffer(&record->bufferManager);
    PcWordSet(record->connected, 1u);
    PcWordSet(record->supportRTPPriority, 0);
    (void)strncpy_s(record->lastAddr, sizeof(record->lastAddr), https->addrInfo.addr,
                    strnlen(https->addrInfo.addr, sizeof(record->lastAddr) - 1));
    PcWordSet(record->reconnectType, https->terminalType != 0 ? PC_RECONNECT_BY_CODE : PC_RECONNECT_BY_SOCKET);
    ProjectionClientGetLocalAddr(record, https);

    u32 nameLen = static_cast<u32>(strnlen(cfg->zirCltName, sizeof(cfg->zirCltName) - 1));
    char name[sizeof(cfg->zirCltName)] = {0};
    (void)memcpy_s(name, sizeof(name), cfg->zirCltName, nameLen);
    if (ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_CONNECT, 0, nameLen + 1, name) != 0) {
        PC_LOG(PC_LOG_ERR, "SendCtrlMessageToDev[%u] send connect failed", PROJECTION_C_TCP_CLT_2_SRV_CONNECT);
        return 1;
    }
    if (StartRecvThread(record) != 0) {
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "[thread]create RecvTcpPack thread");
    return 0;
}

u32 TcpConnect(void)
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record == nullptr) {
        PC_LOG(PC_LOG_ERR, "get tcp param failed");
        return 1;
    }
    SetZirStatus(PC_STATUS_CONNECTING);
    u32 ret = OpenChannel();
    if (ret != 0) {
        return ret;
    }
    u32 mouse = (record->serverFeature >> 1) & 1u;
    PC_LOG(PC_LOG_INFO, "Feature: mask %x, mouse %u", record->serverFeature, mouse);
    (void)ProjectionClientNotifyMouseFeature(mouse);
    PC_LOG(PC_LOG_INFO, "tcp connect success.");
    SetZirStatus(PC_STATUS_CONNECT);
    return 0;
}

u32 ProjectionClientTcpConnect(void)
{
    u32 ret = OpenChannel();
    if (ret != 0) {
        return ret;
    }
    HookReopened();
    return 0;
}

u32 ProjectionClientSentTlsCtrlMessage(u32 id, u32 subId, u32 bodyLen, const void *body)
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record == nullptr) {
        return PC_TCP_ERR;
    }
    if (id < PC_SEND_ID_MIN || id > PC_SEND_ID_MAX) {
        return PC_TCP_ERR_BAD_ID;
    }
    // A close on another thread may end the socket at any time: the word is read once.
    const int socketId = PcWordGet(record->socket);
    if (socketId == -1 || socketId == 0) {
        PC_LOG(PC_LOG_ERR, "ctrl socket is invalid");
        return PC_TCP_ERR_SOCKET;
    }
    if (body == nullptr) {
        bodyLen = 0;
    }
    if (bodyLen > kBodyMax) {
        return PC_TCP_ERR;
    }
    if (id == PROJECTION_C_TCP_CLT_2_SRV_HEART) {
        // Every 10 s for the life of the connection.
        OS_LOG_EVERY(PC_LOG, OS_LOG_STEADY_PERIOD_MS, PC_LOG_INFO,
                     "[pre_research] Send [%u] [%u] to terminal, socketid: %d len %u", id, subId, socketId, bodyLen);
    } else if (!IsQuiet(id)) {
        PC_LOG(PC_LOG_INFO, "[pre_research] Send [%u] [%u] to terminal, socketid: %d len %u", id, subId,
               socketId, bodyLen);
    }
    u32 field = record->useStandEncrypt != 0 ? PC_TRANSMIT_FIELD_STD : PC_TRANSMIT_FIELD_PLAIN;
    u32 n = field + bodyLen;
    u32 innerCap = n + PC_INNER_HEAD_LEN + 1;
    u32 frameCap = GetEncodeLen(n + PC_INNER_HEAD_LEN);
    u8 *inner = static_cast<u8 *>(OsMemMalloc(innerCap));
    u8 *frame = static_cast<u8 *>(OsMemMalloc(frameCap));
    u32 ret = PC_TCP_ERR_NOMEM;
    if (inner != nullptr && frame != nullptr) {
        ProjectionClientPaddingTlsCtrlMessage(id, subId, bodyLen, body, inner, n);
        u32 cap = frameCap;
        ret = Encode(record->sessionSerial, inner, n + PC_INNER_HEAD_LEN, frame, &cap);
        if (ret != 0) {
            PC_LOG(PC_LOG_ERR, "Encrypt failed: %u", ret);
        } else {
            ret = ProjectionClientSslSend(record, frame, cap);
        }
    }
    // Both buffers held the transmission id.
    if (inner != nullptr) {
        (void)memset_s(inner, innerCap, 0, innerCap);
        OsMemFree(inner);
    }
    if (frame != nullptr) {
        (void)memset_s(frame, frameCap, 0, frameCap);
        OsMemFree(frame);
    }
    return ret;
}

u32 ProjectionClientSendCtrlMessageToDev(u32 id, u32 subId, u32 bodyLen, const void *body, u32 extra)
{
    (void)extra;
    return ProjectionClientSentTlsCtrlMessage(id, subId, bodyLen, body);
}

void ProjectionClientCloseTcpChannel(tagProjectionCConnectCGlbMngrT *record)
{
    if (record == nullptr) {
        return;
    }
    PC_LOG(PC_LOG_INFO, "close tcp channel enter");
    PcWordSet(record->connected, 0u);
    PcWordSet(record->heartMissCount, 0);
    PcWordSet(record->heartAnswered, 0);
    JoinRecvThread(record);
    if (PcWordGet(record->socket) > 0) {
        PcLockTake(PC_LOCK_TCP_TLS, &g_tlsLock);
        pthread_mutex_lock(&g_tlsLock);
        SSL *ssl = static_cast<SSL *>(record->ssl);
        if (ssl != nullptr) {
            SigPipeGuard guard;
            (void)SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        SSL_CTX_free(static_cast<SSL_CTX *>(record->sslCtx));
        record->ssl = nullptr;
        record->sslCtx = nullptr;
        ERR_clear_error();
        pthread_mutex_unlock(&g_tlsLock);
        PcLockGive(PC_LOCK_TCP_TLS, &g_tlsLock);
        if (close(record->socket) != 0) {
            PC_LOG(PC_LOG_ERR, "CloseSocket ctrl socket 0x%x fail: 0x%x", static_cast<unsigned>(record->socket),
                   static_cast<unsigned>(errno));
        }
        PcWordSet(record->socket, -1);
    }
    // Bytes of the old stream never run into the next one.
    assert(MayTouchBuffer(record));
    ResetBuffer(&record->bufferManager);
    PC_LOG(PC_LOG_INFO, "close tcp channel success");
}

u32 ProjectionClientCloseTcpConnect(void)
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record == nullptr) {
        PC_LOG(PC_LOG_ERR, "get tcp param failed");
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "Close tcp enter");
    PcWordSet(record->submitDoneFlag, 0);
    PcWordSet(record->submitDoneNext, 0);
    ProjectionClientCloseTcpChannel(record);
    PcWordSet(record->confState, 0);
    SetZirStatus(PC_STATUS_FREE);
    HookClosed(record);
    (void)memset_s(&record->mediaKey, sizeof(record->mediaKey), 0, sizeof(record->mediaKey));
    (void)memset_s(&record->updateKey, sizeof(record->updateKey), 0, sizeof(record->updateKey));
    PC_LOG(PC_LOG_INFO, "Close tcp success");
    return 0;
}
