// The loopback transport of the RTCP tests.
#include "rtp_rtcp_test_transport.h"
#include "rtp_buffer.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_trace.h"
#include "rtp_transport.h"

#include <arpa/inet.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Record held in the slot's instance field. The transport calls reach it through Lock, so its
// fields are read and written under the slot mutex. A user of 0 means that nobody is attached.
struct TestTransport {
    // -1 marks a socket that was never opened; TransInstanceDeInit closes descriptors from 0 up.
    int fd = -1;
    sockaddr_in remote{};
    u32 user = 0;
    RtpRecvHandler recv = nullptr;
    RtpSendHandler send = nullptr;
    u32 rawSent = 0;
};

// The record of a valid transport handle, with its slot lock held.
TestTransport *Lock(u32 h, OsMutex **lock)
{
    // A null slot comes back without a mutex to release, so a caller must unlock only after a
    // non-null result.
    RtpComCtx *slot = RtpComLockCtx(h, nullptr);
    if (slot == nullptr) {
        return nullptr;
    }
    *lock = slot->lock.load();
    // Kind and record size are both checked before the cast. On a mismatch the mutex is released
    // here, although *lock stays set, so callers have to go by the returned pointer.
    if (RTP_HANDLE_KIND(h) != RTP_KIND_TRANSPORT || slot->instanceSize != sizeof(TestTransport)) {
        (void)OsMutexUnLock(*lock);
        return nullptr;
    }
    return static_cast<TestTransport *>(slot->instance);
}

}  // namespace

// ---- the transport kind's hooks and calls ----

u32 TransInstanceInit(RtpComCtx *slot, u32)
{
    slot->instance = new TestTransport();
    slot->instanceSize = sizeof(TestTransport);
    return 0;
}

// The size check keeps delete from running on a record of another type. Clearing the slot
// afterwards makes a second call find null and do nothing.
void TransInstanceDeInit(RtpComCtx *slot)
{
    auto *t = static_cast<TestTransport *>(slot->instance);
    if (t != nullptr && slot->instanceSize == sizeof(TestTransport)) {
        if (t->fd >= 0) {
            close(t->fd);
        }
        delete t;
    }
    slot->instance = nullptr;
    slot->instanceSize = 0;
}

u32 TransportAttach(u32 h, u32 user, RtpRecvHandler recv, RtpSendHandler send, RtpTickHandler)
{
    OsMutex *lock = nullptr;
    TestTransport *t = Lock(h, &lock);
    if (t == nullptr) {
        return 1;
    }
    // The user is given this transport's mutex before the callbacks are stored. If that fails, the
    // earlier attachment stays as it was.
    u32 ret = RtpComSetSync(user, lock);
    if (ret == 0) {
        t->user = user;
        t->recv = recv;
        t->send = send;
    }
    (void)OsMutexUnLock(lock);
    return ret;
}

u32 TransportDettach(u32 h, u32 user)
{
    OsMutex *lock = nullptr;
    TestTransport *t = Lock(h, &lock);
    if (t == nullptr) {
        return 1;
    }
    // A user that is not the attached one changes nothing and still gets 0.
    if (t->user == user) {
        t->user = 0;
        t->recv = nullptr;
        t->send = nullptr;
    }
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 IsTransportExist(u32 h, u32 user)
{
    OsMutex *lock = nullptr;
    TestTransport *t = Lock(h, &lock);
    if (t == nullptr) {
        return 0;
    }
    // Without the test for 0, a user of 0 would match a transport with nobody attached.
    u32 yes = t->user == user && user != 0 ? 1 : 0;
    (void)OsMutexUnLock(lock);
    return yes;
}

u32 TransportSendRaw(u32 h, const void *data, u32 len)
{
    OsMutex *lock = nullptr;
    TestTransport *t = Lock(h, &lock);
    if (t == nullptr) {
        return 1;
    }
    ssize_t n = sendto(t->fd, data, len, 0, reinterpret_cast<sockaddr *>(&t->remote), sizeof(t->remote));
    // Only a datagram sent at its full length counts; a failed or partial send returns 1.
    if (n == static_cast<ssize_t>(len)) {
        t->rawSent++;
    }
    (void)OsMutexUnLock(lock);
    return n == static_cast<ssize_t>(len) ? 0 : 1;
}

// ---- driving it from a test ----

u32 TestTransportCreate(OsMutex *lock, u16 *port)
{
    u32 h = 0;
    if (RtpCreateInstance(nullptr, lock, RTP_KIND_TRANSPORT, RTP_DIR_SENDRECV, &h, 0) != 0) {
        return 0;
    }
    OsMutex *held = nullptr;
    TestTransport *t = Lock(h, &held);
    if (t == nullptr) {
        return 0;
    }
    t->fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The zeroed port makes bind pick a free one, and getsockname then reads it back into the same
    // struct for *port.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(local);
    bool ok = t->fd >= 0 && bind(t->fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) == 0 &&
              getsockname(t->fd, reinterpret_cast<sockaddr *>(&local), &size) == 0;
    *port = ntohs(local.sin_port);
    t->remote.sin_family = AF_INET;
    t->remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)OsMutexUnLock(held);
    if (!ok) {
        (void)RtpDestoryInstance(&h);
        return 0;
    }
    return h;
}

void TestTransportSetRemote(u32 h, u16 port)
{
    OsMutex *lock = nullptr;
    TestTransport *t = Lock(h, &lock);
    if (t != nullptr) {
        t->remote.sin_port = htons(port);
        (void)OsMutexUnLock(lock);
    }
}

u32 TestTransportPump(u32 h)
{
    OsMutex *lock = nullptr;
    TestTransport *t = Lock(h, &lock);
    if (t == nullptr) {
        return 0;
    }
    u32 sent = 0;
    RTP_BUFFER *buf = nullptr;
    // The send callback runs with the slot mutex held, and the first non-zero result ends the
    // loop.
    while (t->send != nullptr && t->send(t->user, &buf) == 0) {
        if (sendto(t->fd, buf->pData, buf->dataLen, 0, reinterpret_cast<sockaddr *>(&t->remote),
                   sizeof(t->remote)) == static_cast<ssize_t>(buf->dataLen)) {
            sent++;
        }
        // The buffer is released even when sendto failed, so such a packet is neither counted nor
        // tried again.
        RtpFreeBuffer(buf);
    }
    (void)OsMutexUnLock(lock);
    return sent;
}

namespace {

// The record lives on this stack frame, so its address is good only during the callback. The
// buffer stays with the caller, which releases it whatever the result; 1 also means that no
// receiver is attached.
u32 Offer(u32 h, TestTransport *t, RTP_BUFFER *buf, const sockaddr_in &from, u8 shared, u8 skip)
{
    TransRecvRecord rec{};
    rec.buffer = buf;
    rec.shared = shared;
    rec.skip = skip;
    memcpy(&rec.from, &from, sizeof(from));
    (void)h;
    return t->recv == nullptr ? 1 : t->recv(t->user, &rec);
}

}  // namespace

int TestTransportReceive(u32 h, int timeoutMs, u8 shared)
{
    // The wait runs without the slot mutex, so other calls on the transport can proceed. The
    // handle is therefore looked up again afterwards.
    int fd = TestTransportSocket(h);
    pollfd p{fd, POLLIN, 0};
    if (fd < 0 || poll(&p, 1, timeoutMs) != 1) {
        return -1;
    }
    OsMutex *lock = nullptr;
    TestTransport *t = Lock(h, &lock);
    if (t == nullptr) {
        return -1;
    }
    RTP_BUFFER *buf = RtpAllocBufferType();
    int ret = -1;
    if (buf != nullptr) {
        sockaddr_in from{};
        socklen_t size = sizeof(from);
        // A fresh buffer's dataLen serves as its capacity here and is then replaced by the
        // datagram's length. An empty datagram gives 0 and is still offered.
        ssize_t n = recvfrom(t->fd, buf->pData, buf->dataLen, 0, reinterpret_cast<sockaddr *>(&from), &size);
        if (n >= 0) {
            buf->dataLen = static_cast<u32>(n);
            ret = static_cast<int>(Offer(h, t, buf, from, shared, 0));
        }
        RtpFreeBuffer(buf);
    }
    (void)OsMutexUnLock(lock);
    return ret;
}

u32 TestTransportInject(u32 h, const u8 *data, u32 len, u8 shared, u8 skip)
{
    OsMutex *lock = nullptr;
    TestTransport *t = Lock(h, &lock);
    if (t == nullptr) {
        return 1;
    }
    RTP_BUFFER *buf = RtpAllocBufferType();
    u32 ret = 1;
    // Data longer than the buffer's capacity is never offered and gives 1, the same value as for
    // an invalid handle.
    if (buf != nullptr && len <= buf->dataLen) {
        memcpy(buf->pData, data, len);
        buf->dataLen = len;
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ret = Offer(h, t, buf, from, shared, skip);
    }
    RtpFreeBuffer(buf);
    (void)OsMutexUnLock(lock);
    return ret;
}

u32 TestTransportRawSent(u32 h)
{
    OsMutex *lock = nullptr;
    TestTransport *t = Lock(h, &lock);
    if (t == nullptr) {
        return 0;
    }
    // Packets sent by TestTransportPump are not in this count.
    u32 n = t->rawSent;
    (void)OsMutexUnLock(lock);
    return n;
}

int TestTransportSocket(u32 h)
{
    OsMutex *lock = nullptr;
    TestTransport *t = Lock(h, &lock);
    if (t == nullptr) {
        return -1;
    }
    // The descriptor still belongs to the instance, whose deinit closes it, so the caller must not
    // close it.
    int fd = t->fd;
    (void)OsMutexUnLock(lock);
    return fd;
}
