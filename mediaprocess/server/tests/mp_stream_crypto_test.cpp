// Stream encryption over real transports on loopback UDP: what the stream's
// record makes of its sessions and hooks, the caller's record zeroed in
// every case, directions that drop their packets while their session is
// missing, DTMF in clear under the generic cipher, re-keying that keeps the
// stored records, MKI and restricted SSRC settings, the redirect approval,
// the debug print, and enabling while packets flow.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <srtp2/srtp.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "crypto_rtp.h"
#include "keym_server.h"
#include "mp_stream_fixture.h"
#include "om_cust_util.h"
#include "srtp_test_profiles.h"
#include "om_keym_client.h"
#include "rtp_hdr.h"
#include "rtp_instance.h"
#include "rtp_loopback_support.h"
#include "rtp_test_pool.h"
#include "rtp_transport.h"

namespace {

using Bytes = std::vector<u8>;
using mpstream::InitUser;

// Run builds its buffer pool with this many buffers. Every packet a test queues takes one, and Run
// compares the free count before and after the body.
const u32 kPoolBuffers = 512;

// What a stream's RTP port got and will send; touched under its transport's
// lock, read by the test under the mutex.
struct Port {
    // Guards both containers. The test thread fills out and copies got, while OnSend and OnRecv,
    // which in the last test run on other threads, pop from out and append to got.
    std::mutex m;
    std::vector<Bytes> got;
    // Owns the queued buffers until OnSend hands them to the transport. What is still queued at
    // the end is freed by Link::Close, without which Run's free count would come out short.
    std::deque<RTP_BUFFER *> out;
};

std::mutex g_portsMutex;
// Maps an instance handle to the io member of its Link, because the callbacks are given nothing
// but the handle. The pointer is not owned, so Link::Close has to remove the entry before the Link
// dies.
std::map<u32, Port *> g_ports;

// The pointer is used after g_portsMutex is released, so the lock alone does not keep the Port
// alive. That rests on Link::Close destroying the transport, whose callbacks come here, before it
// erases the entry.
Port *PortOf(u32 h)
{
    std::lock_guard<std::mutex> lock(g_portsMutex);
    auto it = g_ports.find(h);
    return it == g_ports.end() ? nullptr : it->second;
}

// Stores a copy of the packet, so the test can compare its bytes after the buffer has gone back to
// the pool. An unknown handle answers 1.
u32 OnRecv(u32 h, void *record)
{
    auto *rec = static_cast<TransRecvRecord *>(record);
    Port *p = PortOf(h);
    if (p == nullptr) {
        return 1;
    }
    // A record with skip set is accepted with 0 but not stored, so Got() can hold fewer packets
    // than the transport counted in RxNum.
    if (rec->skip == 0) {
        std::lock_guard<std::mutex> lock(p->m);
        p->got.emplace_back(rec->buffer->pData, rec->buffer->pData + rec->buffer->dataLen);
    }
    return 0;
}

// Gives the transport one buffer per call, oldest first, and answers 1 when nothing is queued,
// which is how a send round learns that it is finished. Once popped, the buffer is no longer the
// queue's to free.
u32 OnSend(u32 h, void *out)
{
    Port *p = PortOf(h);
    if (p == nullptr) {
        return 1;
    }
    std::lock_guard<std::mutex> lock(p->m);
    if (p->out.empty()) {
        return 1;
    }
    *static_cast<RTP_BUFFER **>(out) = p->out.front();
    p->out.pop_front();
    return 0;
}

// Builds a packet with the fixed 12-byte RTP header: version 2, no padding, extension or CSRC, and
// a timestamp left at 0. The pt argument fills the whole second byte, so a caller sets the marker
// bit by passing 0x80 | type.
Bytes RtpPacket(u8 pt, u16 seq, u32 ssrc = 0x11223344, u32 payload = 40)
{
    Bytes b(12 + payload, 0);
    b[0] = 0x80;
    b[1] = pt;
    b[2] = static_cast<u8>(seq >> 8);
    b[3] = static_cast<u8>(seq);
    for (int i = 0; i < 4; i++) {
        // Network byte order: 0x11223344 puts 0x11 in byte 8 and 0x44 in byte 11.
        b[8 + i] = static_cast<u8>(ssrc >> (24 - 8 * i));
    }
    for (u32 i = 0; i < payload; i++) {
        // The payload depends on the sequence number, so comparing whole packets also catches a
        // mix-up: sequence 1 starts with 7, 8, 9 and sequence 2 with 14, 15, 16.
        b[12 + i] = static_cast<u8>(seq * 7 + i);
    }
    return b;
}

// The stream's session keeps its crypto sessions as 64-bit integers, with 0 for none; the print
// test needs the pointer back to call the crypto layer itself.
CryptoSession *Session(u64 field)
{
    return reinterpret_cast<CryptoSession *>(static_cast<uintptr_t>(field));
}

u32 Handle32(u64 field)
{
    return static_cast<u32>(field);
}

// Looks straight into the context table so that tests can read counters, hooks and the socket. The
// slot is not checked against the rest of the handle, so h has to be a live transport.
TransportInstance *Trans(u32 h)
{
    return static_cast<TransportInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(h)].instance);
}

using Peer = rtp_test::UdpPeer;
using rtp_test::Addr;

// One transport on 127.0.0.1 with one attached instance, created with the
// stream lock as the layer does.
struct Link {
    // Stays 0 until Open runs. Stream's destructor takes a nonzero value as the sign that the RTCP
    // link was opened.
    u32 trans = 0;
    u32 user = 0;
    u16 port = 0;
    Port io;

    // Creates the transport, binds it to a port the system picks, and attaches one instance with
    // the callback for its direction alone. The instance can deliver or fetch packets once
    // TransportUserControl has switched it on.
    void Open(u32 kind, u32 dir, u32 strmNo)
    {
        EXPECT_EQ(0u, RtpCreateInstance(nullptr, &g_strm.lock, RTP_KIND_TRANSPORT, RTP_DIR_SENDRECV, &trans, 0));
        TransLocalConfig cfg{};
        cfg.addrinfo = Addr("127.0.0.1", 0);
        cfg.recvMode = 1;
        EXPECT_EQ(0u, TransportSetLocalAddr(trans, &cfg));
        // Port 0 was asked for, so the real port is known only after the call; it is read from the
        // same cfg that was passed in.
        port = ntohs(cfg.addrinfo.in4.sin_port);
        EXPECT_EQ(0u, RtpCreateInstance(nullptr, &g_strm.lock, kind, dir, &user, strmNo));
        {
            // The entry has to exist before the instance is attached and switched on, or a
            // callback would find no Port and answer 1.
            std::lock_guard<std::mutex> lock(g_portsMutex);
            g_ports[user] = &io;
        }
        EXPECT_EQ(0u, TransportAttach(trans, user, dir == MP_DIR_RECV ? OnRecv : nullptr,
                                      dir == MP_DIR_SEND ? OnSend : nullptr, nullptr));
        EXPECT_EQ(0u, TransportUserControl(trans, user, 1));
    }
    // The order matters: the transport goes first so that its callbacks stop, then the map entry,
    // then the buffers that were never sent. The attached instance is not destroyed here; ~Stream
    // does that for the RTCP one.
    void Close()
    {
        (void)RtpDestoryInstance(&trans);
        std::lock_guard<std::mutex> lock(g_portsMutex);
        g_ports.erase(user);
        for (RTP_BUFFER *b : io.out) {
            RtpFreeBuffer(b);
        }
        io.out.clear();
    }
    // Sends to the peer's port from now on.
    void To(u16 peerPort)
    {
        // A failed ASSERT here ends To and not the test body that called it, so later sends would
        // then fail as well.
        TransAddr to = Addr("127.0.0.1", peerPort);
        ASSERT_EQ(0u, TransportAttachTxAddr(trans, user, &to));
        ASSERT_EQ(0u, TransportSetRemoteAddr(trans, &to, 0));
    }
    // Queues the packet (its two bytes before the data set to mark) and
    // runs one send round; the packets that left.
    u32 Send(const Bytes &b, u8 mark = 0)
    {
        // The buffer passes from this function to io.out, then through OnSend to the transport.
        // The packet has to fit one buffer; the largest queued by these tests is 12 + 2300 = 2312
        // bytes.
        RTP_BUFFER *buf = RtpAllocBufferType();
        EXPECT_NE(nullptr, buf);
        memcpy(buf->pData, b.data(), b.size());
        buf->dataLen = static_cast<u32>(b.size());
        // Both bytes before the data are written, so the mark does not depend on what the buffer
        // held earlier. Bit 0 of the second one is what the zir hook looks at.
        buf->pData[-2] = 0;
        buf->pData[-1] = mark;
        {
            std::lock_guard<std::mutex> lock(io.m);
            io.out.push_back(buf);
        }
        // The result is the growth of the transport's own counter, so a packet refused by the
        // encryption hook gives 0. The difference is meaningful only while one thread sends on
        // this transport.
        u32 before = Trans(trans)->cnt.TxNum;
        (void)TransportSendData2Network(trans, -1, RTP_HANDLE_KIND(user) == RTP_KIND_RTP ? TRANS_PORT_TYPE_RTP
                                                                                        : TRANS_PORT_TYPE_OTHER);
        return Trans(trans)->cnt.TxNum - before;
    }
    // Reads until the transport counted this many datagrams.
    bool ReadUntil(u32 received)
    {
        // The argument is a total since the transport was opened, not a number of new packets:
        // after ReadUntil(1) the next datagram is awaited with ReadUntil(2). Packets that fail to
        // decrypt are counted too, so tests can wait for a refusal.
        return nuvi::testing::WaitFor([&] {
            // Waits at most 100 ms per attempt, so a datagram that has not arrived yet costs
            // little and WaitFor gets to try again.
            struct pollfd p = {Trans(trans)->Socket, POLLIN, 0};
            (void)poll(&p, 1, 100);
            TransportReadDataFromNetwork(trans, 1);
            return Trans(trans)->cnt.RxNum >= received;
        });
    }
    // Returns a copy made under the lock, so the caller may index and compare it while more
    // packets arrive.
    std::vector<Bytes> Got()
    {
        std::lock_guard<std::mutex> lock(io.m);
        return io.got;
    }
};

// One stream of the layer: its RTP instance on a transport of its own, and
// its RTCP instance on another when asked for.
struct Stream : Link {
    u32 strmNo = 0;
    StrmChannel *channel = nullptr;
    u32 rtp = 0;
    Link rtcp;

    // Adds the stream to the user, opens its transports and enters the handles in the channel by
    // hand. Without RTCP the link's handles are still 0, and so are the channel's RTCP fields; the
    // SRTCP test relies on that to see a transport borrowed.
    Stream(u32 userId, u32 no, bool withRtcp = false) : strmNo(no)
    {
        EXPECT_EQ(0u, StreamAddStrmToUser(userId, strmNo));
        channel = StrmCheckChannelByStrmNo(strmNo);
        EXPECT_NE(nullptr, channel);
        const u32 dir = MP_STRM_DIR(strmNo);
        Open(RTP_KIND_RTP, dir, strmNo);
        rtp = user;
        if (withRtcp) {
            rtcp.Open(RTP_KIND_RTCP, dir, strmNo);
            EXPECT_EQ(0u, TransportSetPortType(rtcp.trans, rtcp.user, TRANS_PORT_TYPE_OTHER));
        }
        (void)OsMutexLock(&g_strm.lock);
        // The channel belongs to the layer, so its handles are written under the stream lock. The
        // lock is released again before the lookup entries are made.
        channel->rtp = rtp;
        channel->rtpTrans = trans;
        channel->rtcp = rtcp.user;
        channel->rtcpTrans = rtcp.trans;
        (void)OsMutexUnLock(&g_strm.lock);
        // Enters the RTP handle in the lookup table through which a crypto hook finds its session
        // and channel. A handle missing there makes the hook fail the packet.
        strmSetCryptoChannelSession(rtp, channel->owner, channel);
        if (withRtcp) {
            strmSetCryptoChannelSession(rtcp.user, channel->owner, channel);
        }
    }
    // Clears the transport handles in the channel first, under the lock, so the layer no longer
    // holds them when the transports are destroyed. channel->rtp is left set, since the RTP
    // instance is not destroyed here.
    ~Stream()
    {
        (void)OsMutexLock(&g_strm.lock);
        channel->rtpTrans = 0;
        channel->rtcpTrans = 0;
        channel->rtcp = 0;
        (void)OsMutexUnLock(&g_strm.lock);
        Close();
        if (rtcp.trans != 0) {
            // RtpDestoryInstance takes a pointer to the handle, so it gets a copy. The RTCP
            // instance goes after the transport it was attached to.
            u32 h = rtcp.user;
            rtcp.Close();
            (void)RtpDestoryInstance(&h);
        }
    }
    // Streams of one user with the same media type share this session, one slot per direction. The
    // re-keying test reads both the send and the receive record through the send stream.
    StrmSession *session() const { return channel->owner; }
};

// The smallest receiver report: version 2 with no report blocks, type 201, and length 1, which
// stands for (1 + 1) * 4 = 8 bytes. The last four are the sender's SSRC.
Bytes RtcpRr(u32 ssrc)
{
    Bytes b = {0x80, 201, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 4; i++) {
        b[4 + i] = static_cast<u8>(ssrc >> (24 - 8 * i));
    }
    return b;
}

// Checks the raw bytes of the record and not its fields, so key material left in a part of the
// body that another kind uses is noticed as well.
bool AllZero(const StreamEncryptParam &p)
{
    const u8 *b = reinterpret_cast<const u8 *>(&p);
    for (size_t i = 0; i < sizeof(p); i++) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

// Records of each kind that no cipher accepts, so that the session is
// missing while the direction is configured.
StreamEncryptParam BadRecord(u32 kind)
{
    // Configures a direction without giving it a session. The kinds get out-of-range algorithm
    // numbers or counts; a kind with no branch here, such as 9, keeps just the fill pattern.
    StreamEncryptParam p{};
    p.cryptoType = kind;
    // The nonzero fill gives the zeroing tests something to find: if the layer left one body byte
    // alone, AllZero would see 0xA5 there.
    memset(p.body.raw, 0xA5, sizeof(p.body.raw));
    if (kind == MP_CRYPTO_SRTP) {
        p.body.srtp.encAlg = 0xFF;
        p.body.srtp.keyNum = 0;
    } else if (kind == MP_CRYPTO_SEC) {
        p.body.sec.num = 0xFF;
    } else if (kind == MP_CRYPTO_ZIR) {
        p.body.zir.algNum = 0xFF;
        p.body.zir.keys[0].keylen = 200;
    }
    return p;
}

// The layer zeroes the record it is given, so a copy is passed and rec can be used again. A record
// of kind MP_CRYPTO_NONE goes in with enable 0; tests that want an empty record enabled call the
// layer directly.
u32 Enable(u32 strmNo, const StreamEncryptParam &rec, u8 force = 0)
{
    StreamEncryptParam copy = rec;
    return StreamSsnEnableEncryption(strmNo, rec.cryptoType != MP_CRYPTO_NONE ? 1 : 0, force, &copy);
}

u32 Disable(u32 strmNo)
{
    StreamEncryptParam off{};
    return StreamSsnEnableEncryption(strmNo, 0, 0, &off);
}

// ---- records the ciphers accept ----

using srtp_test::kProfiles;
using srtp_test::Profile;

// Builds a one-key record that SrtpPeer can read as well, so both ends derive from the same key,
// salt and MKI. With mkiLen 0 the MKI fields stay empty and the packets carry none.
StreamEncryptParam SrtpRecord(const Profile &p, u8 mkiLen = 0, u8 mki = 0)
{
    StreamEncryptParam rec{};
    rec.cryptoType = MP_CRYPTO_SRTP;
    SrtpSecureCrypto &c = rec.body.srtp;
    const bool gcm = srtp_test::IsGcm(p);
    c.encAlg = p.encAlg;
    c.authAlg = p.authAlg;
    c.isRtpEnc = c.isRtcpEnc = 1;
    // GCM authenticates with its own tag, so the separate authentication flags are off for those
    // profiles.
    c.isRtpAuth = c.isRtcpAuth = gcm ? 0 : 1;
    c.keyNum = 1;
    SrtpSecureKey &k = c.keys[0];
    k.masterKeyLen = static_cast<u8>(p.keyLen);
    k.saltLen = static_cast<u8>(p.saltLen);
    for (u32 b = 0; b < p.keyLen; b++) {
        // The first two key bytes are 0x21 and 0x26. The print test searches its output for
        // "2126", so changing this pattern means changing that test too.
        k.masterKey[b] = static_cast<u8>(0x21 + 5 * b);
    }
    for (u32 b = 0; b < p.saltLen; b++) {
        k.salt[b] = static_cast<u8>(0xB0 + 3 * b);
    }
    if (mkiLen != 0) {
        c.mkiMethod = 1;
        k.mkiLen = mkiLen;
        memset(k.mki, mki, mkiLen);
    }
    c.rtpKeyLen = c.rtcpKeyLen = p.keyLen;
    c.rtpAuthKeyLen = c.rtcpAuthKeyLen = p.authKeyLen;
    c.rtpSaltLen = c.rtcpSaltLen = p.saltLen;
    return rec;
}

// A generic-cipher record with one item. The key, authentication and salt arrays are filled to
// their full length, while the sizes below say how much of each counts: 16, 20 and 16 bytes.
StreamEncryptParam SecRecord()
{
    StreamEncryptParam rec{};
    rec.cryptoType = MP_CRYPTO_SEC;
    SecSecureItem &it = rec.body.sec.items[0];
    it.needEncrypted = 1;
    it.EncryptAlgorith = CRYPTO_ALG_AES_CBC_1024;
    for (u32 i = 0; i < MP_KEY_MAX_LEN; ++i) {
        it.cipherKey[i] = static_cast<u8>(0x30 + i);
        it.authKey[i] = static_cast<u8>(0x90 + i);
        it.salt[i] = static_cast<u8>(0x5A ^ i);
    }
    it.cipherKeySize = 16;
    it.needAuthed = 1;
    it.autnAlg = CRYPTO_ALG_HMAC_SHA1_80;
    it.authKeyLen = 20;
    it.saltKeySize = 16;
    // A packet of type 96 travels with payload type 100 and gets 96 back at the far stream; the
    // DTMF and round-trip tests expect exactly these two values.
    it.SyncFlag = 100;
    it.pt = 96;
    rec.body.sec.num = 1;
    return rec;
}

// The zir cipher writes this payload type into the packets and it is not undone on receipt: a
// packet sent with type 96 arrives with 120.
const u8 kZirPt = 120;

StreamEncryptParam ZirRecord()
{
    StreamEncryptParam rec{};
    rec.cryptoType = MP_CRYPTO_ZIR;
    ZirSecureCrypto &c = rec.body.zir;
    for (u32 i = 0; i < 32; i++) {
        c.keys[0].key[i] = static_cast<u8>(0x10 + i);
    }
    c.keys[0].algorithm = CRYPTO_ALG_AES_GCM_256;
    c.keys[0].keylen = 32;
    c.keys[0].pt = kZirPt;
    c.keys[1] = c.keys[0];
    c.algNum = 1;
    for (u32 i = 0; i < 12; i++) {
        c.iv[i] = static_cast<u8>(0x40 + i);
    }
    c.ivlen = 12;
    return rec;
}

// libsrtp2 with the record's key, for one direction.
struct SrtpPeer {
    srtp_t ctx = nullptr;
    Bytes key;
    srtp_master_key_t mk{};
    // libsrtp takes the keys of a policy as an array of pointers, and this is that array with one
    // element. It points into the object itself, so a peer must not be copied.
    srtp_master_key_t *mkp = &mk;
    Bytes mkiId;
    SrtpPeer(const Profile &p, const StreamEncryptParam &rec, bool inbound)
    {
        // A function-local static, so the library is initialised once per process, by the first
        // peer that is built.
        static const bool inited = srtp_init() == srtp_err_status_ok;
        EXPECT_TRUE(inited);
        const SrtpSecureKey &k = rec.body.srtp.keys[0];
        key.assign(k.masterKey, k.masterKey + k.masterKeyLen);
        // libsrtp expects the master salt directly behind the master key in one block.
        key.insert(key.end(), k.salt, k.salt + k.saltLen);
        srtp_policy_t pol;
        // Zeroing also sets the policy's next pointer to null, which ends the policy list, and
        // leaves out the options not set below.
        memset(&pol, 0, sizeof(pol));
        p.policy(&pol.rtp);
        p.policy(&pol.rtcp);
        // A wildcard policy: the context takes up whatever SSRC it meets, so one peer can stand
        // for many sources, as the test with 200 of them needs.
        pol.ssrc.type = inbound ? ssrc_any_inbound : ssrc_any_outbound;
        pol.window_size = 128;
        if (k.mkiLen != 0) {
            mkiId.assign(k.mki, k.mki + k.mkiLen);
            // mk refers to the bytes held in key and mkiId, which is why both are members and are
            // filled before this point.
            mk = {key.data(), mkiId.data(), k.mkiLen};
            pol.keys = &mkp;
            pol.num_master_keys = 1;
        } else {
            pol.key = key.data();
        }
        EXPECT_EQ(srtp_err_status_ok, srtp_create(&ctx, &pol));
    }
    ~SrtpPeer() { srtp_dealloc(ctx); }
    // The packet protected (rtcp: as SRTCP); empty on failure.
    Bytes Protect(const Bytes &in, bool rtcp = false)
    {
        // libsrtp protects in place and appends its trailer, so room for the largest one is added
        // first. The 16 further bytes cover the index word of 4 bytes that SRTCP appends as well.
        Bytes out(in.size() + SRTP_MAX_TRAILER_LEN + 16, 0);
        memcpy(out.data(), in.data(), in.size());
        int n = static_cast<int>(in.size());
        const unsigned useMki = mkiId.empty() ? 0u : 1u;
        srtp_err_status_t r = rtcp ? srtp_protect_rtcp_mki(ctx, out.data(), &n, useMki, 0)
                                   : srtp_protect_mki(ctx, out.data(), &n, useMki, 0);
        // n came back as the protected length. A failure leaves an empty vector, which then fails
        // the caller's comparison with a real packet.
        out.resize(r == srtp_err_status_ok ? static_cast<size_t>(n) : 0);
        return out;
    }
    // The context keeps a replay window, so the same packet can be unprotected once only; a second
    // try returns an empty vector.
    Bytes Unprotect(const Bytes &in, bool rtcp = false)
    {
        Bytes out = in;
        int n = static_cast<int>(in.size());
        const unsigned useMki = mkiId.empty() ? 0u : 1u;
        srtp_err_status_t r = rtcp ? srtp_unprotect_rtcp_mki(ctx, out.data(), &n, useMki)
                                   : srtp_unprotect_mki(ctx, out.data(), &n, useMki);
        out.resize(r == srtp_err_status_ok ? static_cast<size_t>(n) : 0);
        return out;
    }
};

// The stream layer started with the stack's buffer pool and the key
// management for the handles' random tags.
class StreamCryptoTest : public mpstream::StreamTest {
protected:
    // Prepares what a body needs, in order: storage path, key management, buffer pool. The streams
    // a body creates on its stack are gone when it returns, so the count below sees all their
    // buffers returned.
    void Run(const std::function<void()> &body)
    {
        nuvi::testing::TempDir store;
        InChild([&] {
            // The length passed includes the terminating zero, hence the + 1.
            ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(store.path().c_str(),
                                                      static_cast<u32>(store.path().size() + 1)));
            std::thread([] { KeymServerTaskMain(nullptr); }).detach();
            char version[32];
            // The server thread may not be running yet when this line is reached, so the version
            // is asked for until an answer comes.
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
            rtp_test::Pool pool(kPoolBuffers);
            ASSERT_TRUE(pool.ok());
            const u32 freeAtStart = pool.Free();
            body();
            // An ASSERT that fails inside body() returns from body() alone, so this check still
            // runs then.
            EXPECT_EQ(freeAtStart, pool.Free());   // every buffer went back
        });
    }
};

// The numbers combine media type, direction and channel, and the channels 1 to 5 differ, so the
// tests can use these streams side by side.
const u32 kVideoSend = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 1);
const u32 kVideoRecv = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 2);
const u32 kAudioSend = MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 3);
const u32 kAuxSend = MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 4);
const u32 kAuxRecv = MP_STRM_NO(MP_SESSION_AUX, MP_DIR_RECV, 5);

// Bad records still give result 0, since the stream exists and takes the configuration; 1 comes
// from a stream number that leads to no stream. The record must be zeroed in both cases, because
// the caller's keys are in it either way.
TEST_F(StreamCryptoTest, TheCallersRecordIsZeroedInEveryCase)
{
    Run([] {
        u32 id = InitUser(MP_USER_CONF);
        Stream s(id, kVideoSend);
        struct Case {
            const char *name;
            u32 strmNo;
            u8 enable;
            StreamEncryptParam rec;
            u32 result;
        };
        StreamEncryptParam none{};
        const Case cases[] = {
            {"srtp", kVideoSend, 1, BadRecord(MP_CRYPTO_SRTP), 0},
            {"sec", kVideoSend, 1, BadRecord(MP_CRYPTO_SEC), 0},
            {"zir", kVideoSend, 1, BadRecord(MP_CRYPTO_ZIR), 0},
            {"unknown kind", kVideoSend, 1, BadRecord(9), 0},
            {"disable", kVideoSend, 0, BadRecord(MP_CRYPTO_SRTP), 0},
            {"no such stream", MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 77), 1, BadRecord(MP_CRYPTO_SRTP), 1},
            {"media type 3", MP_STRM_NO(3, MP_DIR_SEND, 1), 1, BadRecord(MP_CRYPTO_SRTP), 1},
            {"kind 0", kVideoSend, 1, none, 0},
        };
        for (const Case &c : cases) {
            StreamEncryptParam rec = c.rec;
            // Called directly, as Enable passes a copy of its own and would hide whether the
            // caller's record was zeroed.
            EXPECT_EQ(c.result, StreamSsnEnableEncryption(c.strmNo, c.enable, 0, &rec)) << c.name;
            EXPECT_TRUE(AllZero(rec)) << c.name;
        }
        StreamEncryptParam rec = BadRecord(MP_CRYPTO_SRTP);
        EXPECT_EQ(1u, StreamSsnEnableEncryption(kVideoSend, 1, 0, nullptr));
        EXPECT_FALSE(AllZero(rec));   // nothing was given
    });
}

// A direction configured for encryption whose session is missing sends and
// accepts nothing; the failure is counted by the transport.
TEST_F(StreamCryptoTest, AConfiguredDirectionWithoutSessionDropsItsPackets)
{
    const u32 kinds[] = {MP_CRYPTO_SRTP, MP_CRYPTO_SEC, MP_CRYPTO_ZIR, 9};
    for (u32 kind : kinds) {
        Run([kind] {
            u32 id = InitUser(MP_USER_CONF);
            Stream tx(id, kVideoSend);
            Stream rx(id, kVideoRecv);
            Peer peer;
            tx.To(peer.port);
            ASSERT_EQ(0u, Enable(tx.strmNo, BadRecord(kind))) << kind;
            ASSERT_EQ(0u, Enable(rx.strmNo, BadRecord(kind))) << kind;
            // The record is kept in the session although no SRTP session came of it. That is how
            // the hook tells a missing session, where packets drop, from an unconfigured
            // direction, where they are copied.
            EXPECT_EQ(kind, tx.session()->crypto[MP_DIR_SEND].cryptoType);
            EXPECT_EQ(0u, tx.session()->srtp[MP_DIR_SEND]);
            EXPECT_NE(nullptr, Trans(tx.trans)->encrypt) << kind;
            // The hook fails, so the packet is not counted as sent and the count of encryption
            // errors goes up in its place.
            EXPECT_EQ(0u, tx.Send(RtpPacket(96, 1))) << kind;
            EXPECT_EQ(1u, Trans(tx.trans)->cnt.EncryptErr) << kind;

            peer.SendTo(rx.port, RtpPacket(96, 2));
            // The datagram counts as received before decryption refuses it, so this wait ends
            // although nothing reaches OnRecv.
            ASSERT_TRUE(rx.ReadUntil(1)) << kind;
            EXPECT_EQ(1u, Trans(rx.trans)->cnt.DecryptErr) << kind;
            EXPECT_TRUE(rx.Got().empty()) << kind;
        });
    }
}

// Streams never configured, or configured and then switched off, pass
// their packets unchanged; switching off removes both hooks.
TEST_F(StreamCryptoTest, UnconfiguredAndDisabledStreamsPassUnchanged)
{
    Run([] {
        u32 id = InitUser(MP_USER_CONF);
        Stream tx(id, kVideoSend);
        Stream rx(id, kVideoRecv);
        Peer peer;
        tx.To(peer.port);
        StreamEncryptParam none{};
        // Enabling with an empty record installs the hook without configuring the direction.
        // Enable would turn this record into a switch-off.
        ASSERT_EQ(0u, StreamSsnEnableEncryption(tx.strmNo, 1, 0, &none));   // the hook copies
        EXPECT_NE(nullptr, Trans(tx.trans)->encrypt);
        EXPECT_EQ(1u, tx.Send(RtpPacket(96, 1)));
        EXPECT_EQ(RtpPacket(96, 1), peer.Receive());

        ASSERT_EQ(0u, Enable(tx.strmNo, BadRecord(MP_CRYPTO_SRTP)));
        ASSERT_EQ(0u, Enable(rx.strmNo, BadRecord(MP_CRYPTO_SRTP)));
        EXPECT_EQ(0u, tx.Send(RtpPacket(96, 2)));
        ASSERT_EQ(0u, Disable(tx.strmNo));
        ASSERT_EQ(0u, Disable(rx.strmNo));
        EXPECT_EQ(nullptr, Trans(tx.trans)->encrypt);
        EXPECT_EQ(nullptr, Trans(rx.trans)->decrypt);
        EXPECT_EQ(nullptr, Trans(rx.trans)->redirectAuth);
        EXPECT_TRUE(AllZero(tx.session()->crypto[MP_DIR_SEND]));   // the keys went with the sessions
        EXPECT_EQ(1u, tx.Send(RtpPacket(96, 3)));
        // The next packet at the peer is number 3, which also shows that number 2, dropped above,
        // did not leave later.
        EXPECT_EQ(RtpPacket(96, 3), peer.Receive());
        peer.SendTo(rx.port, RtpPacket(96, 4));
        ASSERT_TRUE(rx.ReadUntil(1));
        ASSERT_EQ(1u, rx.Got().size());
        EXPECT_EQ(RtpPacket(96, 4), rx.Got()[0]);
    });
}

// Under the generic cipher an audio stream's DTMF packets leave in clear,
// as endpoints expect; its other packets do not leave in clear.
TEST_F(StreamCryptoTest, DtmfLeavesInClearUnderTheGenericCipher)
{
    Run([] {
        u32 id = InitUser(MP_USER_CONF);
        Stream tx(id, kAudioSend);
        Peer peer;
        tx.To(peer.port);
        (void)OsMutexLock(&g_strm.lock);
        tx.channel->dtmfPayload = 101;
        (void)OsMutexUnLock(&g_strm.lock);
        ASSERT_EQ(0u, Enable(tx.strmNo, BadRecord(MP_CRYPTO_SEC)));
        // Audio streams have a hook of their own, since it has to compare the payload type with
        // the channel's DTMF type before it encrypts.
        EXPECT_EQ(StrmAudioEncrytProtect, Trans(tx.trans)->encrypt);
        // The record made no session, so this packet passes because of its type alone; the
        // ordinary packet of type 0 below is dropped.
        EXPECT_EQ(1u, tx.Send(RtpPacket(101, 1)));
        EXPECT_EQ(RtpPacket(101, 1), peer.Receive());
        EXPECT_EQ(1u, tx.Send(RtpPacket(0x80 | 101, 2)));   // the marker bit is no part of the type
        EXPECT_EQ(RtpPacket(0x80 | 101, 2), peer.Receive());
        EXPECT_EQ(0u, tx.Send(RtpPacket(0, 3)));
        // With its session the other packets leave encrypted, DTMF still in clear.
        ASSERT_EQ(0u, Enable(tx.strmNo, SecRecord()));
        EXPECT_EQ(1u, tx.Send(RtpPacket(96, 5)));
        Bytes wire = peer.Receive();
        ASSERT_LT(12u, wire.size());
        // The record's SyncFlag has replaced payload type 96 on the wire.
        EXPECT_EQ(100, wire[1]);
        EXPECT_NE(RtpPacket(96, 5), wire);
        EXPECT_EQ(1u, tx.Send(RtpPacket(101, 6)));
        EXPECT_EQ(RtpPacket(101, 6), peer.Receive());
        // Under SRTP the DTMF payload type is nothing special.
        ASSERT_EQ(0u, Enable(tx.strmNo, BadRecord(MP_CRYPTO_SRTP)));
        EXPECT_EQ(0u, tx.Send(RtpPacket(101, 4)));
    });
}

// SRTCP: a send stream without an RTCP transport borrows the receive
// stream's; while the SRTCP session is missing no RTCP packet passes, and
// switching off passes them again.
TEST_F(StreamCryptoTest, RtcpUnderSrtpFailsClosedOnTheRtcpTransport)
{
    Run([] {
        u32 id = InitUser(MP_USER_CONF);
        Stream tx(id, kVideoSend);
        Stream rx(id, kVideoRecv, true);
        // The send stream was built without RTCP, so its channel held 0 for the RTCP transport
        // until this call filled in the receive stream's.
        ASSERT_EQ(0u, Enable(tx.strmNo, BadRecord(MP_CRYPTO_SRTP)));
        EXPECT_EQ(rx.rtcp.trans, Handle32(tx.channel->rtcpTrans));
        u32 refs = 0;
        for (const StrmTransRef &ref : tx.session()->rtcpTrans) {
            // Adds up the references of the table entries that name this transport; the sum of 1
            // shows that the borrowing was recorded once.
            refs += ref.handle == rx.rtcp.trans ? ref.refs : 0;
        }
        EXPECT_EQ(1u, refs);
        ASSERT_EQ(0u, Enable(rx.strmNo, BadRecord(MP_CRYPTO_SRTP)));
        EXPECT_EQ(1u, Trans(rx.rtcp.trans)->isRtcpCrypt);
        EXPECT_EQ(StrmRtcpEncrytProtect, Trans(rx.rtcp.trans)->decrypt);
        Peer peer;
        peer.SendTo(rx.rtcp.port, RtcpRr(0x51));
        ASSERT_TRUE(rx.rtcp.ReadUntil(1));
        EXPECT_EQ(1u, Trans(rx.rtcp.trans)->cnt.DecryptErr);
        EXPECT_TRUE(rx.rtcp.Got().empty());

        // Only the receive stream is switched off. The send stream stays configured, yet the
        // transport they share loses its decrypt hook.
        ASSERT_EQ(0u, Disable(rx.strmNo));
        EXPECT_EQ(0u, Trans(rx.rtcp.trans)->isRtcpCrypt);
        EXPECT_EQ(nullptr, Trans(rx.rtcp.trans)->decrypt);
        peer.SendTo(rx.rtcp.port, RtcpRr(0x52));
        // The total includes the report refused above, so two datagrams give one delivered packet.
        ASSERT_TRUE(rx.rtcp.ReadUntil(2));
        ASSERT_EQ(1u, rx.rtcp.Got().size());
        EXPECT_EQ(RtcpRr(0x52), rx.rtcp.Got()[0]);
    });
}

// The zir hook leaves a packet marked as protected already (bit 0 of the
// two bytes before it) as it is; an unmarked one needs the channel's session.
TEST_F(StreamCryptoTest, ZirPassesPacketsProtectedAlready)
{
    Run([] {
        u32 id = InitUser(MP_USER_CONF);
        Stream tx(id, kVideoSend);
        Peer peer;
        tx.To(peer.port);
        ASSERT_EQ(0u, Enable(tx.strmNo, BadRecord(MP_CRYPTO_ZIR)));
        EXPECT_EQ(StrmZirEncrytProtect, Trans(tx.trans)->encrypt);
        EXPECT_EQ(0u, tx.Send(RtpPacket(96, 1)));
        // Bit 1 is not the mark: 0x02 leaves bit 0 clear, so the packet needs a session and is
        // dropped like the one before it.
        EXPECT_EQ(0u, tx.Send(RtpPacket(96, 2), 0x02));
        EXPECT_EQ(1u, tx.Send(RtpPacket(96, 3), 0x01));
        EXPECT_EQ(RtpPacket(96, 3), peer.Receive());
    });
}

// SRTP streams against libsrtp2 with the same key, both ways, RTP and RTCP.
TEST_F(StreamCryptoTest, SrtpStreamsInteroperateWithLibsrtp)
{
    for (const Profile &p : kProfiles) {
        Run([&p] {
            u32 id = InitUser(MP_USER_CONF);
            Stream tx(id, kVideoSend, true);
            Stream rx(id, kVideoRecv, true);
            const StreamEncryptParam rec = SrtpRecord(p);
            ASSERT_EQ(0u, Enable(tx.strmNo, rec)) << p.name;
            ASSERT_EQ(0u, Enable(rx.strmNo, rec)) << p.name;
            EXPECT_NE(0u, tx.session()->srtp[MP_DIR_SEND]);
            EXPECT_NE(0u, tx.session()->srtcp[MP_DIR_SEND]);
            Peer peer;
            tx.To(peer.port);
            tx.rtcp.To(peer.port);
            // The names are seen from the peer: in opens what the send stream emits, out protects
            // what the receive stream gets. They need separate contexts because a policy covers
            // one direction.
            SrtpPeer in(p, rec, true);
            SrtpPeer out(p, rec, false);
            for (u16 seq = 1; seq <= 3; seq++) {
                ASSERT_EQ(1u, tx.Send(RtpPacket(96, seq))) << p.name;
                Bytes wire = peer.Receive();
                // Compares as many wire bytes as the clear packet has, so the tag at the end
                // cannot make them differ by itself. The min keeps the range valid if a shorter
                // packet, or none, was received.
                EXPECT_NE(RtpPacket(96, seq), Bytes(wire.begin(), wire.begin() + std::min(wire.size(), RtpPacket(96, seq).size())));
                EXPECT_EQ(RtpPacket(96, seq), in.Unprotect(wire)) << p.name << " " << seq;
            }
            ASSERT_EQ(1u, tx.rtcp.Send(RtcpRr(0x11223344))) << p.name;
            EXPECT_EQ(RtcpRr(0x11223344), in.Unprotect(peer.Receive(), true)) << p.name;

            for (u16 seq = 10; seq < 13; seq++) {
                peer.SendTo(rx.port, out.Protect(RtpPacket(96, seq, 0x55667788)));
            }
            ASSERT_TRUE(rx.ReadUntil(3));
            ASSERT_EQ(3u, rx.Got().size()) << p.name;
            EXPECT_EQ(RtpPacket(96, 12, 0x55667788), rx.Got()[2]) << p.name;
            Bytes forged = out.Protect(RtpPacket(96, 13, 0x55667788));
            // There is no MKI in this record, so the last byte belongs to the authentication tag
            // and flipping one bit of it must make the packet fail.
            forged.back() ^= 0x01;
            peer.SendTo(rx.port, forged);
            ASSERT_TRUE(rx.ReadUntil(4));
            EXPECT_EQ(3u, rx.Got().size()) << p.name;
            EXPECT_EQ(1u, Trans(rx.trans)->cnt.DecryptErr) << p.name;
            peer.SendTo(rx.rtcp.port, out.Protect(RtcpRr(0x55667788), true));
            ASSERT_TRUE(rx.rtcp.ReadUntil(1));
            ASSERT_EQ(1u, rx.rtcp.Got().size()) << p.name;
            EXPECT_EQ(RtcpRr(0x55667788), rx.rtcp.Got()[0]) << p.name;

            // Truncated packets are refused; a packet whose protected form
            // would not fit its buffer does not leave.
            const Bytes whole = out.Protect(RtpPacket(96, 14, 0x55667788));
            // The cuts leave less than an RTP header, a bare header, and a packet that lacks the
            // last byte of its tag.
            for (size_t cut : {size_t(5), size_t(12), whole.size() - 1}) {
                peer.SendTo(rx.port, Bytes(whole.begin(), whole.begin() + cut));
            }
            // Seven datagrams in total: 3 good, 1 forged and 3 truncated. The 4 decryption errors
            // checked below are the last two groups together.
            ASSERT_TRUE(rx.ReadUntil(7));
            EXPECT_EQ(3u, rx.Got().size()) << p.name;
            EXPECT_EQ(4u, Trans(rx.trans)->cnt.DecryptErr) << p.name;
            // 12 + 2300 = 2312 bytes fit the buffer in clear but not with the trailer. The packet
            // of 1412 bytes that follows shows that the refusal did not disturb the session.
            EXPECT_EQ(0u, tx.Send(RtpPacket(96, 4, 0x11223344, 2300))) << p.name;
            EXPECT_EQ(1u, Trans(tx.trans)->cnt.EncryptErr) << p.name;
            EXPECT_EQ(1u, tx.Send(RtpPacket(96, 5, 0x11223344, 1400))) << p.name;
            EXPECT_EQ(RtpPacket(96, 5, 0x11223344, 1400), in.Unprotect(peer.Receive())) << p.name;
        });
    }
}

// The generic cipher and the zir cipher between two streams: protected on
// the wire, clear at the far stream, a forged packet refused.
TEST_F(StreamCryptoTest, GenericAndZirCiphersRoundTripBetweenStreams)
{
    struct Case {
        const char *name;
        StreamEncryptParam rec;
        u8 wirePt;
        u8 clearPt;
        // Byte 3 is the low byte of the sequence number, which shows that the generic cipher's tag
        // covers the header; byte 14 is the third payload byte.
        u32 forgeAt;              // a byte under the cipher's tag
    };
    const Case cases[] = {
        {"sec", SecRecord(), 100, 96, 3},   // its tag covers the header
        {"zir", ZirRecord(), kZirPt, kZirPt, 14},
    };
    for (const Case &c : cases) {
        Run([&c] {
            u32 id = InitUser(MP_USER_CONF);
            Stream tx(id, kVideoSend);
            Stream rx(id, kVideoRecv);
            ASSERT_EQ(0u, Enable(tx.strmNo, c.rec)) << c.name;
            ASSERT_EQ(0u, Enable(rx.strmNo, c.rec)) << c.name;
            Peer spy;
            tx.To(spy.port);
            const Bytes clear = RtpPacket(96, 7);
            ASSERT_EQ(1u, tx.Send(clear)) << c.name;
            Bytes wire = spy.Receive();
            ASSERT_GT(wire.size(), 12u) << c.name;
            EXPECT_EQ(c.wirePt, wire[1] & 0x7F) << c.name;
            // The headers are left out, as the payload type alone would make the packets differ
            // even if the payload travelled in clear.
            EXPECT_NE(Bytes(clear.begin() + 12, clear.end()),
                      Bytes(wire.begin() + 12, wire.begin() + std::min(wire.size(), clear.size()))) << c.name;
            spy.SendTo(rx.port, wire);
            ASSERT_TRUE(rx.ReadUntil(1));
            ASSERT_EQ(1u, rx.Got().size()) << c.name;
            Bytes expected = clear;
            expected[1] = c.clearPt;
            EXPECT_EQ(expected, rx.Got()[0]) << c.name;
            wire[c.forgeAt] ^= 0x01;
            spy.SendTo(rx.port, wire);
            ASSERT_TRUE(rx.ReadUntil(2));
            EXPECT_EQ(1u, rx.Got().size()) << c.name;
            EXPECT_EQ(1u, Trans(rx.trans)->cnt.DecryptErr) << c.name;
        });
    }
}

// Enabling again with the same record keeps the sessions (the session's
// MKI, set here behind the layer's back, stays out of the packets); force
// makes new ones, which carry it. An MKI of another length destroys them
// (packets drop meanwhile); the next enable makes them with the new MKI.
TEST_F(StreamCryptoTest, SessionsAreKeptOrRemadeAsTheRecordAndMkiSay)
{
    Run([] {
        const Profile &p = kProfiles[0];
        u32 id = InitUser(MP_USER_CONF);
        Stream tx(id, kVideoSend);
        Peer peer;
        tx.To(peer.port);
        const StreamEncryptParam rec = SrtpRecord(p, 1, 0x01);
        const u32 plain = static_cast<u32>(RtpPacket(96, 1).size());
        ASSERT_EQ(0u, Enable(tx.strmNo, rec));
        ASSERT_EQ(1u, tx.Send(RtpPacket(96, 1)));
        // 52 clear bytes, made of 12 header and 40 payload, plus 1 byte of MKI and a 10-byte tag
        // give 63.
        EXPECT_EQ(plain + 1 + 10, peer.Receive().size());
        StrmSession *session = tx.session();
        (void)OsMutexLock(&g_strm.lock);
        // Written directly because StreamSetSrtpMki may destroy the sessions. The changed MKI then
        // shows which session made a packet: 0x01 comes from the old one, 0x02 from a new one.
        session->mkiSet = 1;
        session->mkiLen = 1;
        session->mki[0] = 0x02;
        (void)OsMutexUnLock(&g_strm.lock);
        ASSERT_EQ(0u, Enable(tx.strmNo, rec));
        ASSERT_EQ(1u, tx.Send(RtpPacket(96, 2)));
        Bytes wire = peer.Receive();
        ASSERT_EQ(plain + 1 + 10, wire.size());
        // The MKI stands between the encrypted payload and the tag, so its first byte is at offset
        // 52.
        EXPECT_EQ(0x01, wire[plain]) << "kept: the first MKI";
        ASSERT_EQ(0u, Enable(tx.strmNo, rec, 1));
        ASSERT_EQ(1u, tx.Send(RtpPacket(96, 3)));
        wire = peer.Receive();
        ASSERT_EQ(plain + 1 + 10, wire.size());
        EXPECT_EQ(0x02, wire[plain]) << "forced: made again";

        const u8 mki[2] = {0xAA, 0xBB};
        // The length changes from 1 to 2, so both sessions are destroyed. The stored configuration
        // stays, which is why the packet below is dropped and not sent in clear.
        ASSERT_EQ(0u, StreamSetSrtpMki(tx.strmNo, 2, mki));
        EXPECT_EQ(0u, session->srtp[MP_DIR_SEND]);
        EXPECT_EQ(0u, session->srtcp[MP_DIR_SEND]);
        EXPECT_EQ(0u, tx.Send(RtpPacket(96, 4)));   // no session: nothing in clear
        // No force is needed here: the sessions are missing, so enabling with the same record
        // makes them.
        ASSERT_EQ(0u, Enable(tx.strmNo, rec));
        ASSERT_EQ(1u, tx.Send(RtpPacket(96, 5)));
        wire = peer.Receive();
        // The MKI set for the session takes the place of the one in the record, so the peer's
        // record needs the same change to open the packet.
        StreamEncryptParam withMki = rec;
        withMki.body.srtp.keys[0].mkiLen = 2;
        memcpy(withMki.body.srtp.keys[0].mki, mki, 2);
        SrtpPeer in(p, withMki, true);
        EXPECT_EQ(RtpPacket(96, 5), in.Unprotect(wire));
        const u64 kept = session->srtp[MP_DIR_SEND];
        const u8 same[2] = {0xCC, 0xDD};
        ASSERT_EQ(0u, StreamSetSrtpMki(tx.strmNo, 2, same));   // the same length keeps them
        // An unchanged session value shows that the session was neither destroyed nor remade; only
        // a change of length does that.
        EXPECT_EQ(kept, session->srtp[MP_DIR_SEND]);
    });
}

// A source whose packet decrypted may redirect the stream; one whose
// packet did not may not.
TEST_F(StreamCryptoTest, ARedirectFromAnAuthenticatedSourceMovesTheRemote)
{
    Run([] {
        const Profile &p = kProfiles[0];
        u32 id = InitUser(MP_USER_CONF);
        Stream rx(id, kVideoRecv);
        TransAddr remote = Addr("127.0.0.9", 7000);
        ASSERT_EQ(0u, TransportSetRemoteAddr(rx.trans, &remote, 0));
        const StreamEncryptParam rec = SrtpRecord(p);
        ASSERT_EQ(0u, Enable(rx.strmNo, rec));
        SrtpPeer out(p, rec, false);
        Bytes redirect(RTP_ARQ_LEN, 0);
        ASSERT_EQ(RTP_ARQ_LEN, RtpHdrWriteRedirect(redirect.data(), RTP_ARQ_LEN, 0, 0, 0, 1, 0));
        Peer forger("127.0.0.3");
        Bytes forged = out.Protect(RtpPacket(96, 1));
        // Byte 14 lies in the encrypted payload, so the packet fails authentication and its source
        // gains no right to redirect.
        forged[14] ^= 0x40;
        forger.SendTo(rx.port, forged);
        // The redirect follows the media packet from the same socket, because the stream decides
        // by what it has already decrypted from that source.
        forger.SendTo(rx.port, redirect);
        ASSERT_TRUE(rx.ReadUntil(2));
        EXPECT_EQ(remote.in4.sin_addr.s_addr, Trans(rx.trans)->remote.in4.sin_addr.s_addr);
        Peer mover("127.0.0.2");
        mover.SendTo(rx.port, out.Protect(RtpPacket(96, 2)));
        mover.SendTo(rx.port, redirect);
        ASSERT_TRUE(rx.ReadUntil(4));
        // Of the four datagrams one reached OnRecv's list: the forged packet was refused, and the
        // redirect headers are not delivered as media.
        EXPECT_EQ(1u, rx.Got().size());
        EXPECT_EQ(inet_addr("127.0.0.2"), Trans(rx.trans)->remote.in4.sin_addr.s_addr);
        EXPECT_EQ(htons(mover.port), Trans(rx.trans)->remote.in4.sin_port);
        // New keys forget the sources of the old ones.
        ASSERT_EQ(0u, Enable(rx.strmNo, rec, 1));
        remote = Addr("127.0.0.9", 7000);
        ASSERT_EQ(0u, TransportSetRemoteAddr(rx.trans, &remote, 0));
        mover.SendTo(rx.port, redirect);
        ASSERT_TRUE(rx.ReadUntil(5));
        EXPECT_EQ(remote.in4.sin_addr.s_addr, Trans(rx.trans)->remote.in4.sin_addr.s_addr);
    });
}

// Asks the crypto layer for the session's description and expects the stream's print to be its own
// header line followed by exactly that text, with a result equal to the length of both.
TEST_F(StreamCryptoTest, ThePrintShowsTheCryptoLayersDescription)
{
    Run([] {
        u32 id = InitUser(MP_USER_CONF);
        Stream tx(id, kVideoSend);
        ASSERT_EQ(0u, Enable(tx.strmNo, SrtpRecord(kProfiles[0])));
        char layer[1024] = "";
        u32 m = CryptoDbgDisplay(layer, sizeof(layer), Session(tx.session()->srtp[MP_DIR_SEND]));
        ASSERT_LT(0u, m);
        char out[2048] = "";
        const std::string header = "\r\n channelCrypto: video send\r\n";
        EXPECT_EQ(header.size() + m, StreamPrintStrmCrypto(tx.strmNo, 0, out, sizeof(out)));
        EXPECT_EQ(header + layer, out);
        // The key starts with the bytes 0x21 and 0x26, so this string would appear if the print
        // dumped the key in hex.
        EXPECT_EQ(std::string::npos, std::string(out).find("2126")) << "no key bytes";
    });
}

// Re-keying an aux stream after its remote address moved passes copies of
// the stored records: they stay usable for the next move.
TEST_F(StreamCryptoTest, ReKeyingKeepsTheStoredRecords)
{
    Run([] {
        const Profile &p = kProfiles[0];
        u32 id = InitUser(MP_USER_CONF);
        Stream tx(id, kAuxSend);
        Stream rx(id, kAuxRecv);
        Peer peer;
        tx.To(peer.port);
        const StreamEncryptParam sendRec = SrtpRecord(p);
        // The receive direction has no working session, which shows that re-keying preserves its
        // stored record in that case too.
        StreamEncryptParam recvRec = BadRecord(MP_CRYPTO_SRTP);
        recvRec.body.srtp.keyIndex = 2;
        ASSERT_EQ(0u, Enable(tx.strmNo, sendRec));
        ASSERT_EQ(0u, Enable(rx.strmNo, recvRec));
        SrtpPeer in(p, sendRec, true);
        StrmSession *session = tx.session();
        u16 seq = 1;
        // The port changes in each round, so the channel's remote address differs from the
        // recorded one and the reset has something to do.
        for (u16 port : {5000, 5002, 5004}) {
            (void)OsMutexLock(&g_strm.lock);
            // A nonzero SSRC stands for recorded RTP information; with 0, as at the end of this
            // test, RtpResetEncryption changes nothing.
            session->latestRtp.ssrc = 0x1234;
            tx.channel->remoteRtp.v4.sin_family = AF_INET;
            tx.channel->remoteRtp.v4.sin_port = htons(port);
            (void)OsMutexUnLock(&g_strm.lock);
            RtpResetEncryption(tx.strmNo);
            EXPECT_EQ(0, memcmp(&tx.channel->remoteRtp, &session->latestRtp.remoteRtp, sizeof(RtpNwAddr))) << port;
            // Enabling zeroes the record it is given. Had the stored record been passed itself, it
            // would be all zero here and the next round would have no keys.
            EXPECT_EQ(0, memcmp(&sendRec, &session->crypto[MP_DIR_SEND], sizeof(sendRec))) << port;
            EXPECT_EQ(0, memcmp(&recvRec, &session->crypto[MP_DIR_RECV], sizeof(recvRec))) << port;
            // The new sessions run on the same keys.
            ASSERT_EQ(1u, tx.Send(RtpPacket(96, seq))) << port;
            EXPECT_EQ(RtpPacket(96, seq), in.Unprotect(peer.Receive())) << port;
            // The peer keeps its context and replay window through all rounds, so a repeated
            // sequence number would be refused even with the right keys.
            seq++;
        }
        // Without recorded RTP information nothing is switched.
        (void)OsMutexLock(&g_strm.lock);
        session->latestRtp.ssrc = 0;
        tx.channel->remoteRtp.v4.sin_port = htons(6000);
        (void)OsMutexUnLock(&g_strm.lock);
        RtpResetEncryption(tx.strmNo);
        EXPECT_NE(0, memcmp(&tx.channel->remoteRtp, &session->latestRtp.remoteRtp, sizeof(RtpNwAddr)));
    });
}

// The asynchronous hook: with a session it hands the packet over (the
// session kinds here have no asynchronous engine, so the hand-over fails
// and the packet is dropped); without one it copies or drops as the
// direction's configuration says.
TEST_F(StreamCryptoTest, TheAsynchronousHookFollowsTheSessionHook)
{
    Run([] {
        u32 id = InitUser(MP_USER_CONF);
        Stream tx(id, kVideoSend);
        struct Case {
            const char *name;
            StreamEncryptParam rec;
            u32 status;
        };
        const Case cases[] = {
            {"unconfigured", StreamEncryptParam{}, TRANS_CRYPTO_DONE},
            {"session missing", BadRecord(MP_CRYPTO_SRTP), TRANS_CRYPTO_FAILED},
            {"no asynchronous engine", SrtpRecord(kProfiles[0]), TRANS_CRYPTO_FAILED},
        };
        for (const Case &c : cases) {
            StreamEncryptParam copy = c.rec;
            ASSERT_EQ(0u, StreamSsnEnableEncryption(tx.strmNo, 1, 0, &copy)) << c.name;
            RTP_BUFFER *in = RtpAllocBufferType();
            RTP_BUFFER *out = RtpAllocBufferType();
            ASSERT_NE(nullptr, in);
            ASSERT_NE(nullptr, out);
            const Bytes pkt = RtpPacket(96, 1);
            memcpy(in->pData, pkt.data(), pkt.size());
            in->dataLen = static_cast<u32>(pkt.size());
            // Starts as a value that no case expects, so a hook that left the status alone would
            // fail the comparison. It is volatile because an asynchronous engine may write it
            // later.
            volatile u32 status = TRANS_CRYPTO_WORKING;
            StrmVideoHardEncrytProtect(tx.rtp, g_strm.g_encryptionSession, TRANS_DIR_ENCRYPT, in, out, &status);
            EXPECT_EQ(c.status, status) << c.name;
            if (c.status == TRANS_CRYPTO_DONE) {
                EXPECT_EQ(pkt, Bytes(out->pData, out->pData + out->dataLen)) << c.name;
            }
            RtpFreeBuffer(in);
            RtpFreeBuffer(out);
        }
    });
}

// The table is looked up by slot but also has to match the full handle, or a stale handle would
// reach the stream that took over its slot. Hooks called with such a handle must fail the packet,
// not pass it.
TEST_F(StreamCryptoTest, TheLookupTableAnswersForItsOwnHandleOnly)
{
    Run([] {
        u32 id = InitUser(MP_USER_CONF);
        Stream s(id, kVideoSend);
        const StrmCryptoEntry *table = g_strm.g_encryptionSession;
        EXPECT_EQ(s.session(), strmGetCryptoChannelSession(table, s.rtp));
        EXPECT_EQ(s.channel, strmGetCryptoChannel(table, s.rtp));
        // Flips bit 16 and keeps the low bits, which gives a handle that lands in the same slot
        // without being the registered one.
        const u32 sameSlot = s.rtp ^ 0x10000u;
        EXPECT_EQ(nullptr, strmGetCryptoChannelSession(table, sameSlot));
        EXPECT_EQ(nullptr, strmGetCryptoChannel(table, sameSlot));
        EXPECT_EQ(nullptr, strmGetCryptoChannelSession(nullptr, s.rtp));
        // A hook for an instance of no stream fails the packet.
        RTP_BUFFER *buf = RtpAllocBufferType();
        ASSERT_NE(nullptr, buf);
        volatile u32 status = TRANS_CRYPTO_DONE;
        StrmVideoEncrytProtect(sameSlot, g_strm.g_encryptionSession, TRANS_DIR_DECRYPT, buf, buf, &status);
        EXPECT_EQ(TRANS_CRYPTO_FAILED, status);
        // Set back to success before each call, so the failure read afterwards has to come from
        // the hook itself.
        status = TRANS_CRYPTO_DONE;
        StrmVideoEncrytProtect(s.rtp, g_strm.g_encryptionSession, 3, buf, buf, &status);
        EXPECT_EQ(TRANS_CRYPTO_FAILED, status);   // no such direction
        RtpFreeBuffer(buf);
    });
}

// Covers the settings made apart from enabling: the session's MKI with its length limit, the
// copying of an MKI into a record's keys, and the pair of allowed SSRCs.
TEST_F(StreamCryptoTest, MkiAndRestrictedSsrcSettings)
{
    Run([] {
        u32 id = InitUser(MP_USER_CONF);
        Stream rx(id, kVideoRecv);
        StrmSession *session = rx.session();
        // 33 bytes, so the array really holds as many as the longest length passed with it.
        const u8 mki[33] = {1, 2, 3};
        EXPECT_EQ(0u, StreamSetSrtpMki(rx.strmNo, 2, mki));
        EXPECT_EQ(1u, session->mkiSet);
        EXPECT_EQ(2u, session->mkiLen);
        EXPECT_EQ(0, memcmp(mki, session->mki, 2));
        // The refusal leaves the earlier setting alone: the length below is still 2.
        EXPECT_EQ(1u, StreamSetSrtpMki(rx.strmNo, 33, mki));   // longer than the record holds
        EXPECT_EQ(2u, session->mkiLen);
        EXPECT_EQ(1u, StreamSetSrtpMki(MP_STRM_NO(MP_SESSION_VIDEO, 4, 2), 1, mki));
        EXPECT_EQ(1u, StreamSetSrtpMki(MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 90), 1, mki));

        SrtpSecureCrypto rec{};
        rec.keyNum = 2;
        // keyNum is 2, so keys[2] lies outside the keys in use. The pattern shows that
        // StrmSrtpSetMki stops at the count and does not fill the whole array.
        memset(rec.keys[2].mki, 0x77, sizeof(rec.keys[2].mki));
        StrmSrtpSetMki(&rec, mki, 3);
        EXPECT_EQ(3u, rec.keys[0].mkiLen);
        EXPECT_EQ(3u, rec.keys[1].mkiLen);
        EXPECT_EQ(0, memcmp(mki, rec.keys[1].mki, 3));
        EXPECT_EQ(0u, rec.keys[2].mkiLen);   // not one of the record's keys
        EXPECT_EQ(0x77, rec.keys[2].mki[0]);

        struct Case {
            u32 first;
            u32 second;
            u32 retry;
        };
        // Two equal SSRCs leave the transport's decrypt retry off, while two different ones switch
        // it on.
        for (const Case &c : {Case{5, 5, 0}, Case{0x1000, 0x1010, 1}}) {
            Trans(rx.trans)->decryptRetry = 0;
            EXPECT_EQ(0u, StreamSsnSetRestrictSsrc(id, rx.strmNo, c.first, c.second));
            EXPECT_EQ(c.first, session->restrictSsrc1[MP_DIR_RECV]);
            EXPECT_EQ(c.second, session->restrictSsrc2[MP_DIR_RECV]);
            EXPECT_EQ(c.retry, Trans(rx.trans)->decryptRetry) << c.first;
        }
        EXPECT_EQ(1u, StreamSsnSetRestrictSsrc(6, rx.strmNo, 1, 2));   // no such user
        EXPECT_EQ(1u, StreamSsnSetRestrictSsrc(id, MP_STRM_NO(3, MP_DIR_RECV, 9), 1, 2));   // no such session
    });
}

// Without a crypto session the print falls back to a line about the stream's session. A missing
// stream gets an error text with its number, and an impossible direction prints nothing.
TEST_F(StreamCryptoTest, ThePrintNamesTheStreamsCrypto)
{
    Run([] {
        u32 id = InitUser(MP_USER_CONF);
        Stream s(id, kVideoRecv);
        struct Case {
            u32 strmNo;
            const char *text;
        };
        const Case cases[] = {
            {kVideoRecv, "\r\n sessionCrypt: video receive\r\n"},
            {MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 40), "invalid strmNo 0x128"},
            {MP_STRM_NO(MP_SESSION_VIDEO, 4, 2), ""},
        };
        for (const Case &c : cases) {
            // The text already in the buffer shows that the print appends to it, while the result
            // counts just the characters added.
            char out[256] = "x";
            EXPECT_EQ(strlen(c.text), StreamPrintStrmCrypto(c.strmNo, 0, out, sizeof(out))) << c.text;
            EXPECT_EQ(std::string("x") + c.text, out);
        }
        char small[8] = "";
        // Eight bytes hold seven characters and the terminating zero, so the line is cut after
        // "sess" and the result is what was written, not the full length.
        EXPECT_EQ(7u, StreamPrintStrmCrypto(kVideoRecv, 0, small, sizeof(small)));
        EXPECT_STREQ("\r\n sess", small);
    });
}

// A redirect header moves the transport's remote address only when it comes
// from the remote address and port or from a source whose packets decrypted:
// from another port of the remote host it moves nothing.
TEST_F(StreamCryptoTest, ARedirectNeedsTheRemoteAddressOrAnAuthenticatedSource)
{
    Run([] {
        u32 id = InitUser(MP_USER_CONF);
        Stream rx(id, kVideoRecv);
        Peer host("127.0.0.9");
        // A second socket on the same address but with another port, to show that the address
        // alone does not entitle a sender to redirect.
        Peer hostOtherPort("127.0.0.9");
        TransAddr remote = Addr("127.0.0.9", host.port);
        ASSERT_EQ(0u, TransportSetRemoteAddr(rx.trans, &remote, 0));
        // The record makes no session, so no packet can decrypt and no source can become
        // authenticated; what remains is the comparison with the remote address and port.
        ASSERT_EQ(0u, Enable(rx.strmNo, BadRecord(MP_CRYPTO_SRTP)));
        EXPECT_NE(nullptr, Trans(rx.trans)->redirectAuth);
        Peer stranger("127.0.0.2");
        stranger.SendTo(rx.port, RtpPacket(96, 1));   // does not decrypt
        Bytes redirect(RTP_ARQ_LEN, 0);
        ASSERT_EQ(RTP_ARQ_LEN, RtpHdrWriteRedirect(redirect.data(), RTP_ARQ_LEN, 0, 0, 0, 1, 0));
        stranger.SendTo(rx.port, redirect);
        ASSERT_TRUE(rx.ReadUntil(2));
        EXPECT_EQ(0, memcmp(&remote, &Trans(rx.trans)->remote, sizeof(remote)));
        hostOtherPort.SendTo(rx.port, redirect);
        ASSERT_TRUE(rx.ReadUntil(3));
        EXPECT_EQ(0, memcmp(&remote, &Trans(rx.trans)->remote, sizeof(remote)));
        host.SendTo(rx.port, redirect);
        ASSERT_TRUE(rx.ReadUntil(4));
        // The host is the remote already, so its own redirect leaves the stream pointing at the
        // same address and port.
        EXPECT_EQ(remote.in4.sin_addr.s_addr, Trans(rx.trans)->remote.in4.sin_addr.s_addr);
        EXPECT_EQ(htons(host.port), Trans(rx.trans)->remote.in4.sin_port);
    });
}

// A compound packet of 16 bytes. The receiver report comes first, as RTCP requires of a compound,
// followed by a BYE of type 203 with a source count of 1.
Bytes RtcpBye(u32 ssrc)
{
    Bytes b = RtcpRr(ssrc);
    const Bytes bye = {0x81, 203, 0, 1, static_cast<u8>(ssrc >> 24), static_cast<u8>(ssrc >> 16),
                       static_cast<u8>(ssrc >> 8), static_cast<u8>(ssrc)};
    b.insert(b.end(), bye.begin(), bye.end());
    return b;
}

// 200 sources of libsrtp2 one after another on one receive stream, each
// ending with its SRTCP BYE: a source that said goodbye gives up its slot,
// and every packet of every source is read.
TEST_F(StreamCryptoTest, SourcesThatSayGoodbyeGiveUpTheirSlots)
{
    Run([] {
        const Profile &p = kProfiles[0];
        u32 id = InitUser(MP_USER_CONF);
        Stream rx(id, kVideoRecv, true);
        const StreamEncryptParam rec = SrtpRecord(p);
        ASSERT_EQ(0u, Enable(rx.strmNo, rec));
        SrtpPeer out(p, rec, false);
        Peer peer;
        const u32 sources = 200;
        const u32 each = 3;
        for (u32 i = 0; i < sources; i++) {
            const u32 ssrc = 0x3000u + i;
            // The numbers restart at 1 for each source, which works because SRTP keeps its
            // sequence and replay state per SSRC.
            for (u16 seq = 1; seq <= each; seq++) {
                peer.SendTo(rx.port, out.Protect(RtpPacket(96, seq, ssrc)));
            }
            // Media and BYE use different sockets, so nothing orders them on arrival. Waiting here
            // makes sure the source's three packets are read before its goodbye frees the slot.
            ASSERT_TRUE(rx.ReadUntil((i + 1) * each)) << i;
            peer.SendTo(rx.rtcp.port, out.Protect(RtcpBye(ssrc), true));
            ASSERT_TRUE(rx.rtcp.ReadUntil(i + 1)) << i;
        }
        // 200 * 3 = 600 packets. Had the slots stayed taken and run out, later sources would show
        // up as missing packets or as decryption errors.
        EXPECT_EQ(sources * each, rx.Got().size());
        EXPECT_EQ(sources, rx.rtcp.Got().size());
        EXPECT_EQ(0u, Trans(rx.trans)->cnt.DecryptErr);
        EXPECT_EQ(0u, Trans(rx.rtcp.trans)->cnt.DecryptErr);
    });
}

// The hooks run on the send and receive threads while the message task
// switches encryption on and off.
TEST_F(StreamCryptoTest, SwitchingWhilePacketsFlow)
{
    Run([] {
        u32 id = InitUser(MP_USER_CONF);
        Stream tx(id, kVideoSend);
        Stream rx(id, kVideoRecv);
        tx.To(rx.port);
        std::atomic<bool> stop{false};
        std::atomic<u32> rounds{0};
        // The sender alone calls tx.Send, as the counting in Send requires. The sequence number
        // wraps after 65535, which does no harm because no packet is compared here.
        std::thread sender([&] {
            for (u16 seq = 0; !stop.load(); seq++) {
                (void)tx.Send(RtpPacket(96, seq));
                rounds++;
            }
        });
        std::thread receiver([&] {
            while (!stop.load()) {
                // A short wait, so the thread soon notices stop; ReadUntil is not used because it
                // would go on waiting for a count.
                struct pollfd p = {Trans(rx.trans)->Socket, POLLIN, 0};
                (void)poll(&p, 1, 10);
                TransportReadDataFromNetwork(rx.trans, 1);
            }
        });
        // Each state a direction can be in: unconfigured, two SRTP profiles, the generic cipher,
        // and configured without a session.
        const StreamEncryptParam records[] = {StreamEncryptParam{}, SrtpRecord(kProfiles[0]), SecRecord(),
                                              BadRecord(MP_CRYPTO_SRTP), SrtpRecord(kProfiles[1])};
        // Switches at least 200 times and until packets went through every state.
        for (u32 i = 0; i < 200 || (rounds.load() < 2000 && i < 200000); i++) {
            const StreamEncryptParam &rec = records[i % 5];
            StreamEncryptParam copy = rec;
            // The cycles of 5 records, 7 for force and 11 for switching off share no factor, so
            // each combination comes up in time. EXPECT is used because leaving early would
            // destroy the two threads unjoined and end the process.
            EXPECT_EQ(0u, StreamSsnEnableEncryption(tx.strmNo, 1, i % 7 == 0 ? 1 : 0, &copy));
            // The call above zeroed the copy, so it is filled again for the receive stream.
            copy = rec;
            EXPECT_EQ(0u, StreamSsnEnableEncryption(rx.strmNo, 1, 0, &copy));
            if (i % 11 == 0) {
                EXPECT_EQ(0u, Disable(tx.strmNo));
                EXPECT_EQ(0u, Disable(rx.strmNo));
            }
        }
        // Both threads use tx and rx by reference, so they have to be joined before the streams
        // are destroyed at the end of the body.
        stop = true;
        sender.join();
        receiver.join();
        EXPECT_LE(2000u, rounds.load());
        // Packets on their way when the layer stopped are the socket's.
        TransportReadDataFromNetwork(rx.trans, 1);
    });
}

}  // namespace
