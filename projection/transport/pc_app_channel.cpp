// The app channel: a table of up to five applications, the task
// "nuvichannel" that owns it, and the TLS link to the endpoint's port 5999
// with its receive thread. The public functions check and post; every state
// change runs on the control thread "NuviChannelCtrlProc", which also runs
// the applications' callbacks. The receive thread only reassembles frames
// and posts them back to the task.
//
// Locks: g_ctrlMutex serialises init and uninit; LinkBlock::io guards the
// TLS connection and the socket (open, read, write, close); g_recvLock
// guards only the receive thread's running flag. None is held while another
// is taken. The app table, the network flag and the link-open flag are
// touched only by the control thread.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "nuvi_bytes.h"
#include "os_msg.h"
#include "os_thread.h"
#include "pc_app_channel.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_session.h"
#include "pc_tls.h"
#include "pc_util.h"
#include "secbnd.h"

namespace {

// A TLS 1.2 suite with ECDHE key exchange and RSA authentication; OpenTls hands this name to
// PcTlsClientContext.
const char kCipher[] = "ECDHE-RSA-AES256-GCM-SHA384";
const u32 kTaskHeadLen = 12;         // type, value, body length
// Four bytes more than the 12-byte head. A 40-byte body goes out as 56 bytes, the last four zero
// from the cleared buffer; NuviChannelMsgProc reads only as many body bytes as the head states and
// ignores the tail.
const u32 kTaskSendExtra = 16;       // what the message system is handed beyond the body
// Shared by the register and get-session messages, which both carry a full name field followed by
// one pointer. Their handlers compare the body length with this value exactly before they copy the
// pointer out.
const u32 kRegisterBodyLen = PONTIVAR_APP_NAME_LEN + sizeof(void *);
const u32 kConnectWaits = 5;
const u32 kHandshakeWaits = 5;
const int kWaitMs = 1000;
// The loop in ReadRound continues while the count is at most 2047, so a round stops once 2048 or
// more bytes are in, or earlier when nothing more is ready.
const u32 kReadBatch = 2047;         // a read round ends past this many bytes
const u32 kRecvPauseMs = 10;
const u32 kUnregisterPauseMs = 50;
const int kWriteWaitMs = 5000;       // bound of one blocked write
const auto kTaskStartBound = std::chrono::seconds(5);

static_assert(sizeof(NuviChanneTlsInfo) == 516, "NuviChanneTlsInfo is 516 bytes");
// CallApp lays a PontivarAppMsg over a buffer of NUVI_CHANNEL_RECV_BUF_LEN bytes. This equality is
// what leaves exactly NUVI_CHANNEL_DATA_MAX bytes behind the header for the largest body.
static_assert(sizeof(PontivarAppMsg) == NUVI_CHANNEL_FRAME_HEAD_LEN, "PontivarAppMsg header is 12 bytes");
static_assert(NUVI_CHANNEL_RECV_BUF_LEN == NUVI_CHANNEL_DATA_MAX + NUVI_CHANNEL_FRAME_HEAD_LEN,
              "the reassembly buffer holds one largest frame");

struct AppEntry {
    u32 used;
    // Zero until the endpoint's session frame arrives, and zero again once the link is lost.
    // FindBySession never matches zero, so an app cannot send before it has a session.
    u32 sessionId;
    char appName[PONTIVAR_APP_NAME_LEN];
    PontivarAppMsgCallback callback;
    // Keeps RegisterPending from sending a second register frame while the first is unanswered.
    // ForgetSessions clears it, so the app is announced again on the next link.
    u32 requested;  // the register frame went out on the current link
};

// One per process; the fields below the thread words only on the control thread.
struct ChannelCtrl {
    // Tells that the link was opened and not yet closed by the control thread. It can stay 1 after
    // the receive loop has ended; recvFlag is what shows whether the link still works, and
    // ProcRegister compares the two.
    u32 linkOpen;
    // Equals the number of entries with used set. ProcRegister relies on that to find a free slot
    // whenever the count is below the maximum.
    u32 appCount;
    pthread_t ctrlThread;
    u32 ctrlThreadFlag;
    // Starts at 0, so registrations are refused until NuviChannelUpdateConnectStatus has posted a
    // non-zero status.
    u32 networkFlag;
    AppEntry apps[NUVI_CHANNEL_APP_MAX];
};

struct LinkBlock {
    std::mutex io;              // guards sock and ssl
    int sock = -1;              // guarded by io
    SSL *ssl = nullptr;         // guarded by io
    SSL_CTX *ctx = nullptr;     // guarded by io
    pthread_t recvThread{};     // control thread only
    bool recvStarted = false;   // control thread only: a receive thread to wait for
    // 1 while the link is usable. A failed write, the end of the receive loop and
    // NuviChannelLinkClose each set it to 0; only NuviChannelLinkOpen sets it to 1.
    u32 recvFlag = 0;           // PcWordGet/PcWordSet: control and receive threads
    // Holds ready-made sockaddr bytes in addr4 or addr6, chosen by family. A new address takes
    // effect at the next link open; a link already up is left alone.
    NuviChannelAddr addr{};     // control thread only
    NuviChanneTlsInfo tls{};    // control thread only
    u32 fill = 0;               // receive thread only, while it runs
    // Counts down in AddBytes, where bytes are discarded before they reach the buffer, until the
    // refused frame has passed and the next header is due.
    u32 skip = 0;               // receive thread only: bytes of a refused frame still to drop
    u8 buffer[NUVI_CHANNEL_RECV_BUF_LEN] = {};  // receive thread only
};

std::mutex g_ctrlMutex;
ChannelCtrl *g_ctrl = nullptr;   // published with release once the task is up
// Written before g_ctrl is published and cleared after g_ctrl is withdrawn, so a handler that sees
// a non-null g_ctrl also sees the matching link block.
LinkBlock *g_link = nullptr;

// The receive thread runs detached; its end is awaited here instead of a
// join. Static, so the thread's last touch never meets a freed block.
std::mutex g_recvLock;
std::condition_variable g_recvCv;
// Set by the control thread before the receive thread is created and cleared by the receive thread
// as its last act, so there is no moment when a live thread looks finished.
bool g_recvRunning = false;      // guarded by g_recvLock

// Start-up handshake of the control thread.
std::mutex g_startLock;
std::condition_variable g_startCv;
int g_startState = 0;            // guarded by g_startLock: 0 pending, 1 up, -1 failed

// The acquire load pairs with the release stores in init and uninit: whoever sees the pointer also
// sees the filled blocks behind it.
ChannelCtrl *Ctrl()
{
    return __atomic_load_n(&g_ctrl, __ATOMIC_ACQUIRE);
}

// Writing to a connection the peer has reset raises SIGPIPE, which by default ends the process,
// and SSL_write offers no per-call flag against it. Signal masks belong to one thread, so both the
// control and the receive thread call this first.
void BlockSigPipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    (void)pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// ---- posting to the task ----

u32 NuviChannelMsgAsynsend(u32 type, u32 value, const void *body, u32 bodyLen)
{
    // The sum can wrap, which is why bodyLen is also tested alone: 0xFFFFFFF8 + 16 gives 8, which
    // would pass the test on total, but bodyLen itself is over the limit.
    u32 total = bodyLen + kTaskSendExtra;
    if (bodyLen > NUVI_CHANNEL_TASK_MSG_MAX || total > NUVI_CHANNEL_TASK_MSG_MAX) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-msg size err(%u too large)", total);
        return 1;
    }
    u8 buf[NUVI_CHANNEL_TASK_MSG_MAX] = {0};
    // The head is three words in host byte order at offsets 0, 4 and 8, read back at the same
    // offsets by NuviChannelMsgProc. It never leaves the machine, unlike the big-endian frame
    // head.
    std::memcpy(buf, &type, sizeof(type));
    std::memcpy(buf + 4, &value, sizeof(value));
    std::memcpy(buf + 8, &bodyLen, sizeof(bodyLen));
    if (bodyLen != 0) {
        std::memcpy(buf + kTaskHeadLen, body, bodyLen);
    }
    PC_LOG(PC_LOG_DEBUG, "send channel msg msgid = [%u][%u], dataLen[%u]", type, value, bodyLen);
    u32 ret = CastMsgAsynSend(buf, total, NUVI_CHANNEL_TASK_NAME, 0, NUVI_CHANNEL_TASK_NAME, 0, 0);
    if (ret != 0) {
        // errno is copied before the logging and strerror calls, since either may change it.
        int err = errno;
        PC_LOG(PC_LOG_ERR, "NuviChannel-ulResult : %08x, system errno is %d: %s", ret, err, std::strerror(err));
    }
    // Application data may be private.
    (void)memset_s(buf, sizeof(buf), 0, sizeof(buf));
    return ret;
}

// The app's name in its zeroed field, then the pointer-sized value at
// pointer (a callback or a result address the task writes through).
u32 PostNameAndPointer(u32 type, const PontivarAppTableKey *key, const void *pointer)
{
    // Zeroing first ends the name with NUL bytes up to the fixed offset of the pointer and keeps
    // stale stack bytes out of the message.
    u8 body[kRegisterBodyLen] = {0};
    std::memcpy(body, key->appName, strnlen(key->appName, sizeof(key->appName)));
    // The parameter is the address of a pointer variable, so this copies the pointer's own bytes
    // and not what it points to. The handler rebuilds the pointer with a matching memcpy.
    std::memcpy(body + PONTIVAR_APP_NAME_LEN, pointer, sizeof(void *));
    return NuviChannelMsgAsynsend(type, 0, body, sizeof(body));
}

// A name that fills the whole field without a terminator is refused, so at least one NUL fits
// behind every name that is posted. This matters because the handlers overwrite the last byte with
// NUL, which would otherwise cut the name.
bool KeyNameValid(const PontivarAppTableKey *key)
{
    return key != nullptr && key->appName[0] != '\0' && strnlen(key->appName, sizeof(key->appName)) < sizeof(key->appName);
}

// ---- app table and notices (control thread) ----

void CallApp(AppEntry &entry, u32 sessionId, u32 msgType, const void *body, u32 bodyLen)
{
    // The message lives on this stack frame, so the app's pointer is valid only until its callback
    // returns. No length check is made here: callers pass a 4-byte error code or a body that
    // ProcRecv has held to NUVI_CHANNEL_DATA_MAX. The callback runs on the control thread, so a
    // slow one delays the whole task.
    alignas(PontivarAppMsg) u8 buf[NUVI_CHANNEL_RECV_BUF_LEN] = {0};
    PontivarAppMsg *msg = reinterpret_cast<PontivarAppMsg *>(buf);
    msg->msgType = msgType;
    msg->bodyLen = bodyLen;
    msg->sessionId = sessionId;
    if (bodyLen != 0) {
        std::memcpy(msg->body, body, bodyLen);
    }
    (void)entry.callback(sessionId, msg);
}

void CallWithNotice(PontivarAppMsgCallback callback, u32 sessionId, u32 error)
{
    // CallApp uses nothing of the entry but its callback, so a temporary one is enough. That lets
    // ProcRegister notify an app that was refused and never entered the table.
    AppEntry e{};
    e.callback = callback;
    CallApp(e, sessionId, NUVI_CHANNEL_MSG_ERROR, &error, sizeof(error));
    PC_LOG(PC_LOG_INFO, "NuviChannel-notify msg success: msgType[%u]", NUVI_CHANNEL_MSG_ERROR);
}

// An error notice to the app of that session or name. Without either, every
// registered app is told; a session or name that matches no app is told to
// nobody, so no app hears of another's failure.
void NotifyAppError(ChannelCtrl *c, u32 sessionId, const char *name, u32 error)
{
    if (c->appCount == 0) {
        return;
    }
    PC_LOG(PC_LOG_INFO, "NuviChannel-notify app error: error[%u]", error);
    // Session 0 means "no session given" here, so a caller that wants one app must pass a non-zero
    // session or a name. ProcSend passes a session, the register path a name, and ProcNetDown
    // neither.
    bool everyone = sessionId == 0 && name == nullptr;
    for (AppEntry &e : c->apps) {
        if (e.used == 0) {
            continue;
        }
        if (everyone) {
            CallWithNotice(e.callback, e.sessionId, error);
            continue;
        }
        if ((sessionId != 0 && e.sessionId == sessionId) ||
            (name != nullptr && strncmp(e.appName, name, sizeof(e.appName)) == 0)) {
            CallWithNotice(e.callback, e.sessionId, error);
            return;
        }
    }
    if (!everyone) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-notify msg fail: msgType[%u]", NUVI_CHANNEL_MSG_ERROR);
    }
}

AppEntry *FindByName(ChannelCtrl *c, const char *name)
{
    for (AppEntry &e : c->apps) {
        if (e.used != 0 && strncmp(e.appName, name, sizeof(e.appName)) == 0) {
            return &e;
        }
    }
    return nullptr;
}

// Clearing the whole entry frees the slot and also resets sessionId and requested, so the next app
// in this slot starts without leftovers. Name and session are gone afterwards; callers that still
// need them take copies or send their notice first.
void RemoveEntry(ChannelCtrl *c, AppEntry *e)
{
    (void)memset_s(e, sizeof(*e), 0, sizeof(*e));
    if (c->appCount > 0) {
        --c->appCount;
    }
}

// ---- the TLS link ----

void CloseSocketLocked(LinkBlock *l)
{
    if (l->sock >= 0) {
        (void)close(l->sock);
        // The value -1 makes a second close do nothing, where closing the old number again could
        // hit a descriptor opened since. It also tells NuviChannelLinkOpen to create a new socket.
        l->sock = -1;
    }
}

// Connects the non-blocking socket and waits (at most 5 x 1 s) until it is writable.
u32 ConnectSocket(LinkBlock *l)
{
    const NuviChannelAddr &a = l->addr;
    int rc = a.family == AF_INET ? connect(l->sock, reinterpret_cast<const sockaddr *>(a.addr4), sizeof(sockaddr_in))
                                 : connect(l->sock, reinterpret_cast<const sockaddr *>(a.addr6), sizeof(sockaddr_in6));
    // EINPROGRESS is the normal answer of a non-blocking connect and leads into the wait below; a
    // connect that finished at once has rc 0 and skips the loop.
    if (rc != 0 && errno != EINPROGRESS) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-ctrl tcp socket WaitSocketWriteable fail: %d", errno);
        return 1;
    }
    // Each turn polls for up to 1000 ms and the fifth turn without an answer gives up, so a silent
    // endpoint costs about 5 s. A poll interrupted by a signal uses up a turn as well, which keeps
    // the number of turns bounded.
    for (u32 count = 1; rc != 0; ++count) {
        PC_LOG(PC_LOG_INFO, "NuviChannel-wait writeable count:%u", count);
        struct pollfd pfd = {l->sock, POLLOUT, 0};
        int pr = poll(&pfd, 1, kWaitMs);
        if (pr < 0 && errno != EINTR) {
            PC_LOG(PC_LOG_ERR, "NuviChannel-select failed iRet:%d errorno:0x%x", pr, errno);
            PC_LOG(PC_LOG_ERR, "NuviChannel-ctrl tcp socket WaitSocketWriteable fail: %d", pr);
            return 1;
        }
        if (pr > 0) {
            PC_LOG(PC_LOG_INFO, "NuviChannel-socket can write");
            break;
        }
        if (count >= kConnectWaits) {
            PC_LOG(PC_LOG_ERR, "NuviChannel-time out 5s");
            PC_LOG(PC_LOG_ERR, "NuviChannel-ctrl tcp socket WaitSocketWriteable fail: %d", 0);
            return 1;
        }
    }
    // Writable also means refused: the socket's own error tells.
    int soErr = 0;
    socklen_t len = sizeof(soErr);
    if (getsockopt(l->sock, SOL_SOCKET, SO_ERROR, &soErr, &len) != 0 || soErr != 0) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-ctrl tcp socket WaitSocketWriteable fail: %d", soErr);
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "NuviChannel-tcp wait waitalbe success");
    PC_LOG(PC_LOG_INFO, "NuviChannel-tcp connect success");
    return 0;
}

// Drives SSL_connect on the non-blocking socket, waiting for whichever direction OpenSSL asks for.
// Each unfinished attempt counts, whether or not its poll saw traffic. With a silent peer, polls
// one to five time out and are retried, and the sixth raises waits to 6, over the limit of 5, so
// the call fails after about 6 s.
bool Handshake(SSL *ssl, int fd)
{
    u32 waits = 0;
    while (true) {
        int ret = SSL_connect(ssl);
        if (ret > 0) {
            return true;
        }
        int err = SSL_get_error(ssl, ret);
        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) {
            // Logged before the caller frees the SSL object, because the certificate check's
            // result is stored in it.
            PcTlsLogVerifyResult(ssl, "NuviChannel-");
            PC_LOG(PC_LOG_ERR, "NuviChannel-ssl connect err");
            return false;
        }
        PC_LOG(PC_LOG_DEBUG, "NuviChannel-ssl connect err");
        ++waits;
        struct pollfd pfd = {fd, static_cast<short>(err == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
        int pr = poll(&pfd, 1, kWaitMs);
        if ((pr < 0 && errno != EINTR) || waits > kHandshakeWaits) {
            PC_LOG(PC_LOG_ERR, "NuviChannel-ssl select err");
            return false;
        }
    }
}

// TLS 1.2 with the endpoint verified against the CA folder, else the system
// store, and against the address connected to; verification is off only
// when the verify mode is 0.
u32 OpenTls(LinkBlock *l)
{
    // SSL_VERIFY_PEER is 1, so mode 1 stays 1 while modes 2 and 3 both become 3. Mode 0 is the
    // only one that yields SSL_VERIFY_NONE and skips the address check further down.
    bool verify = l->tls.verifyMode != 0;
    // Modes 2 and 3 add their flags to the peer check rather than replace it.
    int verifyMode = verify ? (SSL_VERIFY_PEER | static_cast<int>(l->tls.verifyMode)) : SSL_VERIFY_NONE;
    SSL_CTX *ctx = PcTlsClientContext(kCipher, l->tls.caPath, verifyMode, "NuviChannel-");
    // Declared before the first goto because C++ does not let a jump to fail pass over an
    // initialised variable. The null start value also lets the fail path call SSL_free when
    // SSL_new gave nothing.
    SSL *ssl = nullptr;
    char host[INET6_ADDRSTRLEN] = {0};
    if (ctx == nullptr) {
        return 1;
    }
    ssl = SSL_new(ctx);
    // SSL_set_fd does not take over the descriptor: freeing the SSL object leaves the socket open,
    // and the caller closes it under the lock.
    if (ssl == nullptr || SSL_set_fd(ssl, l->sock) != 1) {
        goto fail;
    }
    if (verify) {
        sockaddr_in sa4{};
        sockaddr_in6 sa6{};
        // The stored addresses are plain bytes, so they are copied into properly typed and aligned
        // structures before a field is read.
        std::memcpy(&sa4, l->addr.addr4, sizeof(sa4));
        std::memcpy(&sa6, l->addr.addr6, sizeof(sa6));
        const void *raw = l->addr.family == AF_INET ? static_cast<const void *>(&sa4.sin_addr)
                                                    : static_cast<const void *>(&sa6.sin6_addr);
        // The numeric address is turned into text and set as the expected identity, so the
        // handshake succeeds only with a certificate that names this IP address. A certificate
        // from an accepted CA that names only a host is not enough. This must be set before
        // SSL_connect runs.
        if (inet_ntop(l->addr.family == AF_INET ? AF_INET : AF_INET6, raw, host, sizeof(host)) == nullptr ||
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) != 1) {
            goto fail;
        }
    }
    // The handshake runs without the io lock, since the SSL object is still local and no other
    // thread can reach it. It becomes visible in the link block only after it has succeeded.
    if (!Handshake(ssl, l->sock)) {
        goto fail;
    }
    {
        PcLockGuard<std::mutex> guard(l->io, PC_LOCK_APP_IO);
        l->ssl = ssl;
        l->ctx = ctx;
    }
    PC_LOG(PC_LOG_INFO, "NuviChannel-ssl open success");
    return 0;

fail:
    // SSL_get_error also looks at the calling thread's error queue, so entries left here could
    // make a later read or write on another connection look like a failure.
    ERR_clear_error();
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return 1;
}

void *NuviChannelThreadFun(void *arg);

// Socket, TCP connect, TLS, receive thread; 0 or 1 (nothing left open then).
u32 NuviChannelLinkOpen(LinkBlock *l)
{
    if (l->sock < 0) {
        int fam = l->addr.family == AF_INET ? AF_INET : AF_INET6;
        int fd = socket(fam, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            PC_LOG(PC_LOG_ERR, "NuviChannel-ctrl tcp socket create fail: 0x%x", static_cast<u32>(errno));
            return 1;
        }
        int on = 1;
        // Every wait on this link is done with a bounded poll. On a blocking socket SSL_read would
        // sit inside ReadRound with the io lock held and stall all sends until the endpoint spoke.
        int ret = ioctl(fd, FIONBIO, &on);
        if (ret != 0) {
            PC_LOG(PC_LOG_ERR, "NuviChannel-PLOV_IoctlSocket PLOV_FIONBIO failed, iRet:%d", ret);
            (void)close(fd);
            return 1;
        }
        PcLockGuard<std::mutex> guard(l->io, PC_LOCK_APP_IO);
        l->sock = fd;
        PC_LOG(PC_LOG_INFO, "NuviChannel-tcp socket open success");
    }
    // A socket whose connect or handshake failed cannot be connected again.
    if (ConnectSocket(l) != 0 || OpenTls(l) != 0) {
        PcLockGuard<std::mutex> guard(l->io, PC_LOCK_APP_IO);
        CloseSocketLocked(l);
        return 1;
    }
    // Leftovers of an earlier link would be taken for the start of the first frame or swallow it.
    // The reset comes before the receive thread is created, as these two fields belong to that
    // thread while it runs.
    l->fill = 0;
    l->skip = 0;
    // Set before the thread exists, because its loop tests this flag first and would leave at once
    // on 0.
    PcWordSet(l->recvFlag, 1u);
    if (!l->recvStarted) {
        PC_LOG(PC_LOG_INFO, "NuviChannel-tcp receive thread create");
        {
            PcLockGuard<std::mutex> guard(g_recvLock, PC_LOCK_APP_RECV);
            // Set here and not by the new thread: otherwise a close that came before the thread's
            // first instruction would see no running thread and free the connection under it.
            g_recvRunning = true;
        }
        int rc = OsPthreadCreate(&l->recvThread, nullptr, NuviChannelThreadFun, l);
        if (rc == 0) {
            (void)OsPthreadDetach(l->recvThread);
        } else {
            {
                PcLockGuard<std::mutex> guard(g_recvLock, PC_LOCK_APP_RECV);
                g_recvRunning = false;
            }
            PC_LOG(PC_LOG_ERR, "NuviChannel-tcp receive thread create fail : 0x%x", static_cast<u32>(rc));
            PcWordSet(l->recvFlag, 0u);
            PcLockGuard<std::mutex> guard(l->io, PC_LOCK_APP_IO);
            // No receive thread exists on this path, so nothing else uses the connection. Both
            // pointers are nulled so that a later close does not free them again.
            SSL_free(l->ssl);
            SSL_CTX_free(l->ctx);
            l->ssl = nullptr;
            l->ctx = nullptr;
            CloseSocketLocked(l);
            return 1;
        }
        l->recvStarted = true;
    }
    PC_LOG(PC_LOG_INFO, "NuviChannel-create tcp receive thread");
    PC_LOG(PC_LOG_INFO, "NuviChannel-nuvi channel link open");
    return 0;
}

// Sessions and register requests belong to one link.
void ForgetSessions(ChannelCtrl *c)
{
    // Name, callback and the used mark stay, so the apps remain registered locally and
    // RegisterPending can announce them all on the next link.
    for (AppEntry &e : c->apps) {
        e.sessionId = 0;
        e.requested = 0;
    }
}

void NuviChannelLinkClose(LinkBlock *l)
{
    // The order matters: stop the loop, wait for the thread, then free TLS and close the socket,
    // because the thread polls the descriptor without holding the lock. The wait can last about
    // one poll period of 1 s. The io lock must not be held during it, since the thread needs it to
    // finish its round. Calling this with nothing open does no harm.
    PcWordSet(l->recvFlag, 0u);
    if (l->recvStarted) {
        PcLockHeld held(PC_LOCK_APP_RECV, &g_recvLock);
        std::unique_lock<std::mutex> guard(g_recvLock);
        g_recvCv.wait(guard, [] { return !g_recvRunning; });
        l->recvStarted = false;
        PC_LOG(PC_LOG_INFO, "NuviChannel-destroy recv thread success");
    }
    PcLockGuard<std::mutex> guard(l->io, PC_LOCK_APP_IO);
    // SSL_shutdown is called once, to send the close notice; the endpoint's own notice is not
    // awaited.
    if (l->ssl != nullptr) {
        (void)SSL_shutdown(l->ssl);
        SSL_free(l->ssl);
        l->ssl = nullptr;
    }
    SSL_CTX_free(l->ctx);
    l->ctx = nullptr;
    ERR_clear_error();
    PC_LOG(PC_LOG_INFO, "NuviChannel-ssl close success");
    CloseSocketLocked(l);
    PC_LOG(PC_LOG_INFO, "NuviChannel-socket close success");
    PC_LOG(PC_LOG_INFO, "NuviChannel-nuvi channel link close");
}

// One frame to the endpoint; 0 when every byte was written, else 1.
u32 NuviChannelLinkMsgSend(u32 type, u32 session, u32 length, const void *data)
{
    // Callers run on the control thread. A result of 1 covers a missing link, a bad length, a
    // stopped receive loop and a failed write alike.
    LinkBlock *l = g_link;
    if (l == nullptr || length > NUVI_CHANNEL_DATA_MAX || (length != 0 && data == nullptr)) {
        return 1;
    }
    u8 frame[NUVI_CHANNEL_RECV_BUF_LEN];
    // The frame head on the wire is three big-endian words: type, body length, session.
    // Registering "demo" sends its 5 bytes with the NUL, so the length word is 5 and 17 bytes go
    // out.
    NuviStoreBe32(frame, type);
    NuviStoreBe32(frame + 4, length);
    NuviStoreBe32(frame + 8, session);
    if (length != 0) {
        std::memcpy(frame + NUVI_CHANNEL_FRAME_HEAD_LEN, data, length);
    }
    u32 total = length + NUVI_CHANNEL_FRAME_HEAD_LEN;
    u32 result = 1;
    if (PcWordGet(l->recvFlag) != 0) {
        PcLockGuard<std::mutex> guard(l->io, PC_LOCK_APP_IO);
        u32 sent = 0;
        // OpenSSL wants an interrupted write repeated with the same buffer and length. That holds
        // here because sent moves only after a positive result, so the retry passes identical
        // arguments.
        while (l->ssl != nullptr && sent < total) {
            int n = SSL_write(l->ssl, frame + sent, static_cast<int>(total - sent));
            if (n > 0) {
                sent += static_cast<u32>(n);
                continue;
            }
            int err = SSL_get_error(l->ssl, n);
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
                // A TLS write may need incoming data first, so the direction follows the error
                // code. The io lock stays held during this wait, so the receive thread cannot read
                // for up to 5 s. A timeout or an interrupted poll ends the write as failed.
                struct pollfd pfd = {l->sock, static_cast<short>(err == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
                if (poll(&pfd, 1, kWriteWaitMs) > 0) {
                    continue;
                }
            }
            PC_LOG(PC_LOG_ERR, "NuviChannel-Reconnection SSL_write failed SslErr=%d SockErr=%d ", err, errno);
            ERR_clear_error();
            break;
        }
        result = sent == total ? 0u : 1u;
    }
    if (result != 0) {
        // A link that failed a write is done: the receive loop ends and the next registration opens a new one.
        PcWordSet(l->recvFlag, 0u);
    }
    (void)memset_s(frame, sizeof(frame), 0, sizeof(frame));
    return result;
}

// ---- receive thread ----

// Takes every complete frame out of the buffer and posts it; a frame that
// claims more than the buffer holds is dropped as it arrives, so the stream
// stays in step.
void TakeFrames(LinkBlock *l)
{
    // Example: 40 bytes are buffered and the first head claims 10, so 22 bytes are posted and pos
    // becomes 22. The remaining 18 bytes start with a head that claims 20, which needs 32, so the
    // loop stops. Those 18 bytes move to the front and fill becomes 18.
    u32 pos = 0;
    while (l->fill - pos >= NUVI_CHANNEL_FRAME_HEAD_LEN) {
        const u8 *p = l->buffer + pos;
        u32 bodyLen = NuviLoadBe32(p + 4);
        // This test must come before the sums below, which are 32-bit: once the body is within the
        // limit, adding the 12-byte head cannot wrap.
        if (bodyLen > NUVI_CHANNEL_DATA_MAX) {
            PC_LOG(PC_LOG_ERR, "NuviChannel-buffer's len [%u] is too long, reset the manager", bodyLen);
            u64 frameLen = static_cast<u64>(bodyLen) + NUVI_CHANNEL_FRAME_HEAD_LEN;
            u32 here = l->fill - pos;
            // Cannot go below zero, because a refused frame is longer than the buffer and thus
            // longer than what is here. With 50 bytes present, 12 of them the head, the rest is
            // the claimed body minus 38. At least the head is present, so the rest is never more
            // than the claimed body length.
            u64 rest = frameLen - here;
            l->skip = rest > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(rest);
            pos = l->fill;
            break;
        }
        if (l->fill - pos < bodyLen + NUVI_CHANNEL_FRAME_HEAD_LEN) {
            break;
        }
        u8 msg[NUVI_CHANNEL_RECV_BUF_LEN];
        // The head is turned into host byte order before posting, so ProcRecv can copy it out as
        // three plain words.
        u32 head[3] = {NuviLoadBe32(p), bodyLen, NuviLoadBe32(p + 8)};
        std::memcpy(msg, head, sizeof(head));
        std::memcpy(msg + NUVI_CHANNEL_FRAME_HEAD_LEN, p + NUVI_CHANNEL_FRAME_HEAD_LEN, bodyLen);
        (void)NuviChannelMsgAsynsend(NUVI_CHANNEL_TASK_RECV, 0, msg, bodyLen + NUVI_CHANNEL_FRAME_HEAD_LEN);
        pos += bodyLen + NUVI_CHANNEL_FRAME_HEAD_LEN;
    }
    if (pos != 0) {
        // Source and destination may overlap when a partial frame is moved to the front, which
        // rules out memcpy.
        std::memmove(l->buffer, l->buffer + pos, l->fill - pos);
        l->fill -= pos;
    }
}

void AddBytes(LinkBlock *l, const u8 *data, u32 size)
{
    while (size != 0) {
        if (l->skip != 0) {
            // With 300 bytes arriving and 120 still to drop, 120 are discarded and the other 180
            // go on to the buffer in the next turn.
            u32 drop = size < l->skip ? size : l->skip;
            l->skip -= drop;
            data += drop;
            size -= drop;
            continue;
        }
        u32 room = NUVI_CHANNEL_RECV_BUF_LEN - l->fill;
        if (room == 0) {
            // Cannot happen while every accepted frame fits the buffer.
            PC_LOG(PC_LOG_ERR, "NuviChannel-buffer's len [%u] is too long, reset the manager", l->fill + size);
            l->fill = 0;
            room = NUVI_CHANNEL_RECV_BUF_LEN;
        }
        u32 take = size < room ? size : room;
        std::memcpy(l->buffer + l->fill, data, take);
        l->fill += take;
        data += take;
        size -= take;
        // Called after each copy, so what remains in the buffer is less than one complete frame.
        // That leaves room for the next piece, and input larger than the free space is taken in
        // several turns.
        TakeFrames(l);
    }
}

// Reads one round under the link lock; false when the peer has gone.
bool ReadRound(LinkBlock *l, u8 *buf, u32 size, u32 *got)
{
    PcLockGuard<std::mutex> guard(l->io, PC_LOCK_APP_IO);
    *got = 0;
    // The control thread owns this pointer, so it is tested under the lock before each round.
    if (l->ssl == nullptr) {
        return false;
    }
    // A false result can still come with bytes in got: what arrived before the peer closed counts,
    // and the receive thread handles it before leaving. A true result with got at 0 only means
    // that nothing was ready.
    while (*got <= kReadBatch && *got < size) {
        int n = SSL_read(l->ssl, buf + *got, static_cast<int>(size - *got));
        if (n > 0) {
            *got += static_cast<u32>(n);
            continue;
        }
        int err = SSL_get_error(l->ssl, n);
        // On the non-blocking socket this means no complete TLS record is available now, which
        // ends the round normally.
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            return true;
        }
        ERR_clear_error();
        return false;
    }
    return true;
}

// OpenSSL may hold decrypted bytes that the socket no longer reports as readable. Without this
// check the thread would wait in poll, up to a second, for data it already has.
bool HasPending(LinkBlock *l)
{
    PcLockGuard<std::mutex> guard(l->io, PC_LOCK_APP_IO);
    return l->ssl != nullptr && SSL_pending(l->ssl) > 0;
}

void *NuviChannelThreadFun(void *arg)
{
    BlockSigPipe();
    (void)OsPthreadSetName("NuviChannelThreadFun");
    LinkBlock *l = static_cast<LinkBlock *>(arg);
    u8 buf[NUVI_CHANNEL_RECV_BUF_LEN];
    while (PcWordGet(l->recvFlag) != 0) {
        if (!HasPending(l)) {
            // The descriptor is read without the lock. That works because NuviChannelLinkClose
            // waits for this thread to end before it closes the socket. A timeout or a signal
            // falls through to a read round that finds nothing, so the stop flag is looked at
            // again at least about once a second.
            struct pollfd pfd = {l->sock, POLLIN, 0};
            int pr = poll(&pfd, 1, kWaitMs);
            if (pr < 0 && errno != EINTR) {
                PC_LOG(PC_LOG_ERR, "NuviChannel-wait readable len -1 ErrorNo(%d), Socket(%d)", errno, l->sock);
                break;
            }
        }
        u32 got = 0;
        bool alive = ReadRound(l, buf, sizeof(buf), &got);
        // Comes before the test on alive, so complete frames received just ahead of the peer's
        // close are still posted.
        if (got != 0) {
            AddBytes(l, buf, got);
        }
        if (!alive) {
            PC_LOG(PC_LOG_ERR, "NuviChannel-peer closed the link");
            break;
        }
        OsSleepMs(kRecvPauseMs);
    }
    (void)memset_s(buf, sizeof(buf), 0, sizeof(buf));
    PC_LOG(PC_LOG_INFO, "NuviChannel-recv packet thread leave");
    // Cleared before g_recvRunning below. Once that turns false the control thread may free the
    // link block, so nothing after it may touch the link; the lock and condition variable used
    // there are static for the same reason.
    PcWordSet(l->recvFlag, 0u);
    PcLockGuard<std::mutex> guard(g_recvLock, PC_LOCK_APP_RECV);
    g_recvRunning = false;
    g_recvCv.notify_all();
    return nullptr;
}

// ---- task handlers (control thread) ----

// Registers every app still without a session with the endpoint.
void RegisterPending(ChannelCtrl *c)
{
    for (AppEntry &e : c->apps) {
        if (e.used == 0 || e.sessionId != 0 || e.requested != 0) {
            continue;
        }
        // The length includes the terminating NUL, so "demo" is sent as 5 bytes. The unregister
        // frame differs: it sends the whole fixed-size name field.
        u32 len = static_cast<u32>(strnlen(e.appName, sizeof(e.appName))) + 1;
        // Session 0 goes out because the endpoint has not assigned one yet; its answer finds the
        // app by name. After a failed write the link's flag is down, so the remaining apps fail
        // here too and each gets its own notice. Their requested mark stays 0 and they are tried
        // again on the next link.
        if (NuviChannelLinkMsgSend(NUVI_APP_MSG_REGISTER, 0, len, e.appName) != 0) {
            NotifyAppError(c, 0, e.appName, NUVI_CHANNEL_ERR_SEND);
        } else {
            e.requested = 1;
        }
    }
}

void ProcRegister(ChannelCtrl *c, const u8 *body, u32 bodyLen)
{
    if (bodyLen != kRegisterBodyLen) {
        return;
    }
    PontivarAppTableKey key;
    std::memcpy(&key, body, sizeof(key));
    // Forces a terminator, so the later string calls and log lines stay inside the field whatever
    // the message held.
    key.appName[sizeof(key.appName) - 1] = '\0';
    PontivarAppMsgCallback callback = nullptr;
    std::memcpy(&callback, body + sizeof(key), sizeof(callback));
    if (c->appCount >= NUVI_CHANNEL_APP_MAX) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-NuviChannelAppTableAdd fail:%u", c->appCount);
        // The refused app hears it, not the apps already registered.
        CallWithNotice(callback, 0, NUVI_CHANNEL_ERR_REGISTER);
        return;
    }
    // Cannot stay null after the loop: the count is below the maximum, so at least one slot is
    // unused.
    AppEntry *entry = nullptr;
    for (AppEntry &e : c->apps) {
        if (e.used == 0) {
            entry = &e;
            break;
        }
    }
    // The requested mark is not set here because a free slot is always all zero, either from
    // start-up or from RemoveEntry.
    entry->used = 1;
    entry->sessionId = 0;
    entry->callback = callback;
    (void)strncpy_s(entry->appName, sizeof(entry->appName), key.appName, strnlen(key.appName, sizeof(key.appName)));
    ++c->appCount;
    PC_LOG(PC_LOG_INFO, "NuviChannel-nuvi channel add app:%s", entry->appName);

    if (c->networkFlag == 0) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-nuvi channel unconnect net");
        // The notice has to come before the removal, as it looks the app up by name. After this
        // refusal the app is out of the table and has to register again once the network is up.
        NotifyAppError(c, 0, entry->appName, NUVI_CHANNEL_ERR_REGISTER);
        RemoveEntry(c, entry);
        return;
    }
    // A link whose receive loop has ended (the endpoint went away) is opened afresh.
    if (c->linkOpen != 0 && PcWordGet(g_link->recvFlag) == 0) {
        NuviChannelLinkClose(g_link);
        c->linkOpen = 0;
        ForgetSessions(c);
    }
    if (c->linkOpen == 0) {
        if (NuviChannelLinkOpen(g_link) != 0) {
            PC_LOG(PC_LOG_ERR, "NuviChannel-nuvi channel link open fail");
            // Unlike the refusal without a network, the entry stays in the table. When a later
            // registration opens the link, this app is announced together with the new one.
            NotifyAppError(c, 0, key.appName, NUVI_CHANNEL_ERR_LINK_OPEN);
            return;
        }
        c->linkOpen = 1;
    }
    RegisterPending(c);
    PC_LOG(PC_LOG_INFO, "NuviChannel-nuvi channel register app:%s", key.appName);
}

void ProcUnregister(ChannelCtrl *c, const u8 *body, u32 bodyLen)
{
    if (bodyLen != sizeof(PontivarAppTableKey)) {
        return;
    }
    PontivarAppTableKey key;
    std::memcpy(&key, body, sizeof(key));
    key.appName[sizeof(key.appName) - 1] = '\0';
    AppEntry *entry = FindByName(c, key.appName);
    if (entry == nullptr) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-nuvi channel unregister unknown app:%s", key.appName);
        return;
    }
    // Taken before the entry is wiped. It may be 0 when the endpoint never answered the
    // registration; the frame is sent all the same.
    u32 session = entry->sessionId;
    RemoveEntry(c, entry);
    if (c->linkOpen != 0) {
        if (NuviChannelLinkMsgSend(NUVI_APP_MSG_UNREGISTER, session, sizeof(key.appName), key.appName) != 0) {
            PC_LOG(PC_LOG_ERR, "NuviChannel-nuvi channel unregister send fail:%s", key.appName);
        }
        // Gives the frame time to leave before the link may close.
        OsSleepMs(kUnregisterPauseMs);
    }
    // The link lives as long as at least one app is registered. The last one to leave closes it,
    // and the next registration opens a new one.
    if (c->appCount == 0 && c->linkOpen != 0) {
        NuviChannelLinkClose(g_link);
        c->linkOpen = 0;
    }
    PC_LOG(PC_LOG_INFO, "NuviChannel-nuvi channel unregister app:%s", key.appName);
}

AppEntry *FindBySession(ChannelCtrl *c, u32 session)
{
    for (AppEntry &e : c->apps) {
        if (e.used != 0 && e.sessionId != 0 && e.sessionId == session) {
            return &e;
        }
    }
    return nullptr;
}

void ProcSend(ChannelCtrl *c, u32 session, const u8 *body, u32 bodyLen)
{
    PC_LOG(PC_LOG_DEBUG, "NuviChannel-NuviChannelCtrlSendMsg");
    // Data goes out only under a session the endpoint gave a registered app
    // on this link: never into a session of another app or of an earlier link.
    if (FindBySession(c, session) == nullptr) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-send refused: session %u belongs to no registered app", session);
        return;
    }
    // Starts as failed, so a closed link leads to the same notice as a failed write.
    u32 ret = 1;
    if (c->linkOpen != 0) {
        ret = NuviChannelLinkMsgSend(NUVI_APP_MSG_DATA, session, bodyLen, body);
    }
    if (ret != 0) {
        NotifyAppError(c, session, nullptr, NUVI_CHANNEL_ERR_SEND);
    }
    PC_LOG(PC_LOG_DEBUG, "NuviChannel-nuvi channel send msg:ret[%u]", ret);
}

// Hands the frame to one app, the first whose session matches, and returns. A frame for a session
// nobody holds is only logged, which happens when an app has unregistered while data was on its
// way.
void Deliver(ChannelCtrl *c, u32 type, u32 session, const u8 *body, u32 bodyLen)
{
    for (AppEntry &e : c->apps) {
        if (e.used != 0 && e.sessionId == session) {
            CallApp(e, session, type, body, bodyLen);
            PC_LOG(PC_LOG_DEBUG, "NuviChannel-notify msg success: msgType[%d]", static_cast<int>(type));
            return;
        }
    }
    PC_LOG(PC_LOG_ERR, "NuviChannel-notify msg fail: msgType[%d]", static_cast<int>(type));
}

void ProcRecv(ChannelCtrl *c, const u8 *body, u32 bodyLen)
{
    if (bodyLen < NUVI_CHANNEL_FRAME_HEAD_LEN) {
        return;
    }
    u32 head[3];
    std::memcpy(head, body, sizeof(head));
    const u8 *data = body + NUVI_CHANNEL_FRAME_HEAD_LEN;
    u32 dataLen = bodyLen - NUVI_CHANNEL_FRAME_HEAD_LEN;
    // The frame's own length word must agree with what the task message carried, or the frame is
    // dropped without a notice.
    if (head[1] != dataLen || dataLen > NUVI_CHANNEL_DATA_MAX) {
        return;
    }
    PC_LOG(PC_LOG_DEBUG, "NuviChannel-msg proc recv msg: msgType[%d], length[%u]", static_cast<int>(head[0]), dataLen);
    switch (head[0]) {
    case NUVI_APP_MSG_SESSION: {
        char name[PONTIVAR_APP_NAME_LEN] = {0};
        // The name comes from the network and may lack a terminator, so the search is limited to
        // the smaller of the data and the field. Three bytes "abc" without NUL give a length of 3
        // and are ended by the zeroed array, while a name that fills the field is refused.
        u32 n = dataLen < sizeof(name) ? dataLen : static_cast<u32>(sizeof(name));
        size_t nameLen = strnlen(reinterpret_cast<const char *>(data), n);
        if (nameLen == 0 || nameLen >= sizeof(name)) {
            PC_LOG(PC_LOG_ERR, "NuviChannel-strncpy fail:%d", EINVAL);
            break;
        }
        std::memcpy(name, data, nameLen);
        AppEntry *entry = FindByName(c, name);
        if (entry != nullptr) {
            // Stored before Deliver runs, because Deliver looks for the app by this very session.
            // In the other order the app would not be found and would never hear of its session.
            entry->sessionId = head[2];
            PC_LOG(PC_LOG_INFO, "NuviChannel-nuvi channel update app:%s", name);
        }
        Deliver(c, head[0], head[2], data, dataLen);
        break;
    }
    default:
        // Types 0 to 3 and 5 go to the app; others are only logged.
        if (head[0] <= NUVI_APP_MSG_UNREGISTER || head[0] == NUVI_APP_MSG_TYPE5) {
            Deliver(c, head[0], head[2], data, dataLen);
        }
        break;
    }
}

void ProcUpdateCa(const u8 *body, u32 bodyLen)
{
    if (bodyLen != sizeof(NuviChanneTlsInfo)) {
        return;
    }
    // Used by the next OpenTls; a connection already up keeps the verification it was made with.
    std::memcpy(&g_link->tls, body, sizeof(NuviChanneTlsInfo));
    g_link->tls.caPath[sizeof(g_link->tls.caPath) - 1] = '\0';
    PC_LOG(PC_LOG_INFO, "NuviChannel-nuvi update ca info success");
    PC_LOG(PC_LOG_INFO, "NuviChannel-nuvi channel update ca");
}

void ProcUpdateAddr(const u8 *body, u32 bodyLen)
{
    if (bodyLen != sizeof(NuviChannelAddr)) {
        return;
    }
    // Both updates run on the control thread, as does the link open that reads this record, so it
    // needs no lock.
    std::memcpy(&g_link->addr, body, sizeof(NuviChannelAddr));
    PC_LOG(PC_LOG_INFO, "NuviChannel-nuvi update server addr success");
    PC_LOG(PC_LOG_INFO, "NuviChannel-nuvi channel update addr");
}

// The apps stay in the table and only lose their sessions. These are cleared before the notice, so
// the error message reaches each app with session 0. Once the network is back, the next
// registration opens the link and announces all of them again.
void ProcNetDown(ChannelCtrl *c)
{
    c->networkFlag = 0;
    if (c->linkOpen != 0 || g_link->recvStarted) {
        NuviChannelLinkClose(g_link);
    }
    c->linkOpen = 0;
    ForgetSessions(c);
    NotifyAppError(c, 0, nullptr, NUVI_CHANNEL_ERR_NET_LOST);
    PC_LOG(PC_LOG_INFO, "NuviChannel-nuvi channel update disconnect");
}

void ProcGetSession(ChannelCtrl *c, const u8 *body, u32 bodyLen)
{
    if (body == nullptr || bodyLen != kRegisterBodyLen) {
        PC_LOG(PC_LOG_ERR, "NuviChannelProcGetSessionListMsg aucbody is null");
        return;
    }
    PontivarAppTableKey key;
    std::memcpy(&key, body, sizeof(key));
    key.appName[sizeof(key.appName) - 1] = '\0';
    // The task writes through this pointer at some later time, so the caller's structure has to
    // outlive the request. For an unknown app nothing is written, so the caller should clear found
    // before asking.
    NuviChannelSessionResult *result = nullptr;
    std::memcpy(&result, body + sizeof(key), sizeof(result));
    AppEntry *entry = FindByName(c, key.appName);
    if (entry == nullptr || result == nullptr) {
        PC_LOG(PC_LOG_ERR, "NuviChannelProcGetSessionListMsg select nothing");
        return;
    }
    // The session is stored before found, so found marks an answer that is already in place. It
    // can still be 0 when the endpoint has not answered the registration.
    PcWordSet(result->sessionId, entry->sessionId);
    PcWordSet(result->found, 1u);
}

u32 NuviChannelMsgProc(TagMsgBlock *block)
{
    ChannelCtrl *c = Ctrl();
    if (block == nullptr || block->data == nullptr || block->dataLen < kTaskHeadLen || c == nullptr ||
        g_link == nullptr) {
        return 1;
    }
    const u8 *data = static_cast<const u8 *>(block->data);
    u32 type = 0;
    u32 value = 0;
    u32 bodyLen = 0;
    std::memcpy(&type, data, 4);
    std::memcpy(&value, data + 4, 4);
    std::memcpy(&bodyLen, data + 8, 4);
    // The subtraction cannot wrap, as dataLen was checked to hold at least the 12-byte head. A
    // 40-byte body arrives in 56 bytes, and 40 is within the 44 that follow the head.
    if (bodyLen > block->dataLen - kTaskHeadLen) {
        return 1;
    }
    // The messages carry callback and result pointers: only this process may send them.
    if (block->pid != static_cast<u32>(getpid())) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-msg from process %u refused", block->pid);
        return 1;
    }
    const u8 *body = data + kTaskHeadLen;
    PC_LOG(PC_LOG_DEBUG, "recv channel msg msgid[%u], dataLen[%u]", type, bodyLen);
    switch (type) {
    case NUVI_CHANNEL_TASK_REGISTER:
        ProcRegister(c, body, bodyLen);
        break;
    case NUVI_CHANNEL_TASK_UNREGISTER:
        ProcUnregister(c, body, bodyLen);
        break;
    case NUVI_CHANNEL_TASK_SEND:
        ProcSend(c, value, body, bodyLen);
        break;
    case NUVI_CHANNEL_TASK_RECV:
        ProcRecv(c, body, bodyLen);
        break;
    case NUVI_CHANNEL_TASK_UPDATE_CA:
        ProcUpdateCa(body, bodyLen);
        break;
    case NUVI_CHANNEL_TASK_UPDATE_ADDR:
        ProcUpdateAddr(body, bodyLen);
        break;
    case NUVI_CHANNEL_TASK_NET_UP:
        // Only permits registrations from now on; no link is opened until an app registers.
        c->networkFlag = 1;
        PC_LOG(PC_LOG_INFO, "NuviChannel-nuvi channel update connect");
        break;
    case NUVI_CHANNEL_TASK_NET_DOWN:
        ProcNetDown(c);
        break;
    case NUVI_CHANNEL_TASK_GET_SESSION:
        ProcGetSession(c, body, bodyLen);
        break;
    default:
        break;
    }
    return 0;
}

void ReportStart(int state)
{
    PcLockGuard<std::mutex> guard(g_startLock, PC_LOCK_APP_START);
    g_startState = state;
    g_startCv.notify_all();
}

void *NuviChannelCtrlProc(void *)
{
    BlockSigPipe();
    (void)OsPthreadSetName("NuviChannelCtrlProc");
    PC_LOG(PC_LOG_INFO, "NuviChannel-ctrl proc thread enter");
    // Both steps must succeed before init may report success, and each failure is reported as -1
    // so that NuviChannelInit does not wait out its full bound.
    u32 ret = OsMsgInit(NUVI_CHANNEL_PROC_NAME);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-init process msg queue failed : 0x%d!", static_cast<int>(ret));
        ReportStart(-1);
        return nullptr;
    }
    ret = OsMsgRegTask(NUVI_CHANNEL_TASK_NAME, NUVI_CHANNEL_TASK_DEPTH, NuviChannelMsgProc);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-OsMsgRegTask fail,ret = %d", static_cast<int>(ret));
        ReportStart(-1);
        return nullptr;
    }
    PC_LOG(PC_LOG_INFO, "NuviChannel-msg proc registed ok");
    // Has to come before the task routine, which does not return until the task is removed; init
    // would otherwise time out.
    ReportStart(1);
    (void)OsMsgTaskRoutineByName(NUVI_CHANNEL_TASK_NAME);
    PC_LOG(PC_LOG_INFO, "NuviChannel-ctrl proc thread leave");
    return nullptr;
}

}  // namespace

// ---- lifecycle ----

u32 NuviChannelInit(void)
{
    PcLockGuard<std::mutex> guard(g_ctrlMutex, PC_LOCK_APP_CTRL);
    // A second init without an uninit in between returns 1 and leaves the running channel
    // untouched.
    if (Ctrl() != nullptr) {
        return 1;
    }
    // The parentheses zero the whole block, so the table starts empty, the network counts as down
    // and the link as closed.
    ChannelCtrl *c = new (std::nothrow) ChannelCtrl();
    if (c == nullptr) {
        return 1;
    }
    LinkBlock *l = new (std::nothrow) LinkBlock();
    if (l == nullptr) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-tcp malloc failed");
        delete c;
        return 1;
    }
    // Until the first CA update: no folder (the system store) and the endpoint verified.
    l->tls.verifyMode = 1;
    l->addr.family = AF_INET;
    PC_LOG(PC_LOG_INFO, "NuviChannel-tcp init");
    PC_LOG(PC_LOG_INFO, "NuviChannel-nuvi channel link init");
    g_link = l;
    // The task runs only after the blocks exist: a post may arrive at once.
    __atomic_store_n(&g_ctrl, c, __ATOMIC_RELEASE);
    {
        PcLockGuard<std::mutex> start(g_startLock, PC_LOCK_APP_START);
        // The state is static and still holds the outcome of an earlier start. It is reset before
        // the thread is created, so an old 1 cannot be taken for this start's success.
        g_startState = 0;
    }
    c->ctrlThreadFlag = 1;
    int rc = OsPthreadCreate(&c->ctrlThread, nullptr, NuviChannelCtrlProc, nullptr);
    int state = -1;
    if (rc == 0) {
        PcLockHeld held(PC_LOCK_APP_START, &g_startLock);
        std::unique_lock<std::mutex> start(g_startLock);
        // The predicate covers a report that came before the wait began as well as spurious
        // wake-ups. When the bound passes without a report, the state is still 0 and counts as a
        // failure below.
        g_startCv.wait_for(start, kTaskStartBound, [] { return g_startState != 0; });
        state = g_startState;
    } else {
        PC_LOG(PC_LOG_ERR, "NuviChannel-ctrl thread create fail : 0x%x", static_cast<u32>(rc));
    }
    if (state != 1) {
        // The thread exists here, so its task is removed and the thread joined before the blocks
        // are deleted, since its handlers read both.
        if (rc == 0) {
            (void)OsMsgUnregTask(nullptr, 0, NUVI_CHANNEL_TASK_NAME);
            (void)OsPthreadJoin(c->ctrlThread, nullptr);
        }
        __atomic_store_n(&g_ctrl, static_cast<ChannelCtrl *>(nullptr), __ATOMIC_RELEASE);
        g_link = nullptr;
        delete l;
        delete c;
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "NuviChannel-create ctrl thread suceess");
    PC_LOG(PC_LOG_INFO, "NuviChannel-nuvi channel init");
    return 0;
}

u32 NuviChannelUnInit(void)
{
    PcLockGuard<std::mutex> guard(g_ctrlMutex, PC_LOCK_APP_CTRL);
    // Uninit without a prior init, or a repeated one, returns 0 and does nothing.
    ChannelCtrl *c = Ctrl();
    if (c == nullptr) {
        return 0;
    }
    // Removing the task ends its loop; the control thread then returns.
    (void)OsMsgUnregTask(nullptr, 0, NUVI_CHANNEL_TASK_NAME);
    (void)OsPthreadJoin(c->ctrlThread, nullptr);
    // Comes after the join, so this thread now has the fields reserved for the control thread to
    // itself. It also waits for the receive thread, which must be gone before the link block is
    // deleted. The apps get no notice of this.
    NuviChannelLinkClose(g_link);
    __atomic_store_n(&g_ctrl, static_cast<ChannelCtrl *>(nullptr), __ATOMIC_RELEASE);
    delete g_link;
    g_link = nullptr;
    (void)memset_s(c, sizeof(*c), 0, sizeof(*c));
    delete c;
    return 0;
}

// ---- the functions the applications and the session call ----

u32 NuviChannelRegisterApp(const PontivarAppTableKey *key, PontivarAppMsgCallback callback)
{
    PC_LOG(PC_LOG_INFO, "NuviChannel-NuviChannelRegisterApp");
    // A return of 0 only says that the request was posted. A full table, a missing network or a
    // link that does not open is told later, through the callback on the control thread.
    if (!KeyNameValid(key) || callback == nullptr) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-param invalid");
        return 1;
    }
    static_assert(sizeof(callback) == sizeof(void *), "the register body holds the callback as a pointer");
    return PostNameAndPointer(NUVI_CHANNEL_TASK_REGISTER, key, &callback);
}

u32 NuviChannelSendMsg(i32 sessionId, const void *data, u32 length)
{
    PC_LOG(PC_LOG_DEBUG, "NuviChannel-NuviChannelSendMsg");
    // The data is copied before this returns, so the caller may reuse its buffer at once. Whether
    // the session belongs to an app is checked later by ProcSend, which logs and drops the message
    // when it does not.
    if (data == nullptr || length == 0 || sessionId == 0 || length > NUVI_CHANNEL_DATA_MAX) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-param invalid");
        return 1;
    }
    return NuviChannelMsgAsynsend(NUVI_CHANNEL_TASK_SEND, static_cast<u32>(sessionId), data, length);
}

u32 NuviChannelUnRegisterApp(const PontivarAppTableKey *key)
{
    if (!KeyNameValid(key)) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-param invalid");
        return 1;
    }
    // The full field is posted, not just the name, because ProcUnregister accepts only a body of
    // exactly this size.
    u8 body[PONTIVAR_APP_NAME_LEN] = {0};
    std::memcpy(body, key->appName, strnlen(key->appName, sizeof(key->appName)));
    return NuviChannelMsgAsynsend(NUVI_CHANNEL_TASK_UNREGISTER, 0, body, sizeof(body));
}

u32 NuviChannelUpdateCa(u32 verifyMode, const char *caFolder, u32 length)
{
    // The folder need not be terminated within length: "/etc/ssl" with length 4 is stored as
    // "/etc". A path must leave room for its NUL, which the zeroed structure supplies.
    if (caFolder == nullptr || length == 0 || strnlen(caFolder, length) >= NUVI_CHANNEL_CA_PATH_LEN) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-param invalid");
        return 1;
    }
    NuviChanneTlsInfo info{};
    std::memcpy(info.caPath, caFolder, strnlen(caFolder, length));
    info.verifyMode = verifyMode;
    return NuviChannelMsgAsynsend(NUVI_CHANNEL_TASK_UPDATE_CA, 0, &info, sizeof(info));
}

u32 NuviChannelUpdateServerAddr(const char *address, u32 family)
{
    if (address == nullptr) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-param invalid");
        return 1;
    }
    NuviChannelAddr rec{};
    int ok = 0;
    // Any family other than AF_INET is treated as IPv6. The complete sockaddr is built here, port
    // in network byte order, so ConnectSocket can pass the stored bytes straight to connect.
    if (family == AF_INET) {
        rec.family = AF_INET;
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(NUVI_CHANNEL_PORT);
        ok = inet_pton(AF_INET, address, &sa.sin_addr);
        std::memcpy(rec.addr4, &sa, sizeof(sa));
    } else {
        rec.family = AF_INET6;
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(NUVI_CHANNEL_PORT);
        ok = inet_pton(AF_INET6, address, &sa.sin6_addr);
        std::memcpy(rec.addr6, &sa, sizeof(sa));
    }
    // inet_pton returns 1 only for a full address of the given family; "1.2.3", or "::1" with
    // AF_INET, gives 0. The task then gets no message and the former address stays in use.
    if (ok != 1) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-address convert fail");
        return 1;
    }
    return NuviChannelMsgAsynsend(NUVI_CHANNEL_TASK_UPDATE_ADDR, 0, &rec, sizeof(rec));
}

u32 NuviChannelUpdateConnectStatus(u32 flag)
{
    return NuviChannelMsgAsynsend(flag != 0 ? NUVI_CHANNEL_TASK_NET_UP : NUVI_CHANNEL_TASK_NET_DOWN, 0, nullptr, 0);
}

u32 NuviChannelGetSessionList(const PontivarAppTableKey *key, NuviChannelSessionResult *result)
{
    // The answer arrives through result after this has returned, so a return of 0 does not mean
    // that the session is known.
    if (result == nullptr || key == nullptr) {
        PC_LOG(PC_LOG_ERR, "NuviChannel-param invalid");
        return 1;
    }
    return PostNameAndPointer(NUVI_CHANNEL_TASK_GET_SESSION, key, &result);
}
