/*
 * Drives the EC encoder and decoder through their function tables on real, aligned memory and
 * watches where every buffer goes. The codec's callbacks carry a channel number and no object, so
 * two global maps lead from that number to the live channel. A packet fed in is copied into a pool
 * buffer and handed to the codec, and comes back through a callback that records it and refills
 * the pool. The clip makers, the payload module runs and the check of a lossy run against a
 * lossless one build on these channels.
 */
#include "fec_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>

#include "nuvi_testing.h"
#include "rfc3984.h"
#include "stmproc_test_support.h"

namespace fectest {

namespace {

// Filled by the channel constructors and emptied by the destructors. The callbacks look channels
// up with at(), so a number without a live channel throws instead of adding a null entry. Two live
// decoders must not share a number, since the later one takes over the entry. The maps have no
// lock.
std::map<u32, DecChan *> g_dec;
std::map<u32, EncChan *> g_enc;

// Reports a refused get in two ways, a null *buf and the result 1, so a test can use the pool's
// failure settings to see how the codec copes.
u32 DecGet(u32 chn, u8 **buf, u32 *size)
{
    EXPECT_EQ(VID_EC_RTP_BUF_LEN, *size);
    u8 *b = g_dec.at(chn)->pool.Get();
    *buf = b;
    return b == nullptr ? 1u : 0u;
}

// Takes a buffer the decoder gives up without handing its packet on; `returned` lets a test tell
// these from sent ones.
u32 DecRtn(u32 chn, u8 *buf, u32)
{
    DecChan *c = g_dec.at(chn);
    c->returned++;
    c->pool.Put(buf);
    return 0;
}

u32 DecSnd(u32 chn, u8 *rtp, u32 len, u32 flag)
{
    DecChan *c = g_dec.at(chn);
    // The helpers that read `sent` index into the 12-byte RTP header without a length check, so a
    // shorter packet is reported here.
    EXPECT_GE(len, 12u);
    EXPECT_LE(len, VID_EC_RTP_BUF_LEN);
    // The copy has to come before Put: the pool hands out the buffer it got back last, so the next
    // get may overwrite these bytes.
    c->sent.push_back(Sent{ Bytes(rtp, rtp + len), flag });
    c->pool.Put(rtp);
    return 0;
}

u32 EncGet(u32 chn, u8 **buf, u32 *size)
{
    EXPECT_EQ(VID_EC_RTP_BUF_LEN, *size);
    u8 *b = g_enc.at(chn)->pool.Get();
    *buf = b;
    return b == nullptr ? 1u : 0u;
}

// Serves for both sending and giving back: a length below VID_EC_RTP_MIN_LEN marks a buffer
// returned without a packet. Either way the buffer goes back to the pool.
u32 EncSnd(u32 chn, u8 *rtp, u32 len)
{
    EncChan *c = g_enc.at(chn);
    if (len < VID_EC_RTP_MIN_LEN) {
        c->returned++;
    } else {
        EXPECT_LE(len, VID_EC_RTP_BUF_LEN);
        c->sent.emplace_back(rtp, rtp + len);
    }
    c->pool.Put(rtp);
    return 0;
}

} // namespace

Pool::Pool(size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        all_.emplace_back(new u8[VID_EC_RTP_BUF_LEN]());
        // The raw pointer stays valid while all_ grows, because only the owning pointers move and
        // not the arrays they own.
        free_.push_back(all_.back().get());
    }
}

// Whatever is still in out_ was kept by a codec or a test. Channels hold a reference to the pool
// and give their buffers back when freed, so they have to be destroyed first.
Pool::~Pool() { EXPECT_TRUE(out_.empty()) << out_.size() << " buffers never came back"; }

u8 *Pool::Get()
{
    // Every call counts, failed ones and those made by Give included. With failGetAt = {2} the
    // third call fails, whoever makes it, and such a failure does not use up one of failGets.
    if (failGetAt.count(gets++) != 0) {
        return nullptr;
    }
    if (failGets > 0) {
        --failGets;
        return nullptr;
    }
    if (free_.empty()) {
        return nullptr;
    }
    u8 *b = free_.back();
    free_.pop_back();
    out_.insert(b);
    return b;
}

void Pool::Put(u8 *buf)
{
    EXPECT_EQ(1u, out_.erase(buf)) << "a buffer the pool did not give, or given back twice";
    free_.push_back(buf);
}

// The buffer comes from Get, so the failure settings apply here too. The data must fit in
// VID_EC_RTP_BUF_LEN bytes, and the caller then owns the buffer until it passes it on or puts it
// back.
u8 *Pool::Give(const Bytes &data)
{
    u8 *b = Get();
    EXPECT_NE(nullptr, b) << "pool empty";
    if (b != nullptr) {
        std::memcpy(b, data.data(), data.size());
    }
    return b;
}

// Fills in the addresses of records whose size and alignment the codec has already set. The
// alignment must not be 0, as it is a divisor. The blocks live as long as this object, so it has
// to outlast the codec's use of them.
void Blocks::Make(TagVidEcMemRec *tab, u32 n)
{
    for (u32 i = 0; i < n; ++i) {
        // The extra udwAlignment bytes leave room for rounding up. A block at 1000 with alignment
        // 64 gives (1000 + 63) / 64 * 64 = 1024, which skips 24 bytes and still leaves udwSize
        // behind it.
        raw_.emplace_back(new u8[tab[i].udwSize + tab[i].udwAlignment]());
        uintptr_t a = reinterpret_cast<uintptr_t>(raw_.back().get());
        uintptr_t al = (a + tab[i].udwAlignment - 1) / tab[i].udwAlignment * tab[i].udwAlignment;
        tab[i].pBaseAddr = raw_.back().get();
        tab[i].pAlignAddr = reinterpret_cast<void *>(al);
    }
}

// Follows the codec's set-up order: ask for the records, allocate them, then initialise. A failed
// init is kept in initRc and not reported as a test failure, so tests can check refused
// parameters. `params` is a copy, so the caller's struct stays as it was.
DecChan::DecChan(Pool &p, tagEcDecInitParams params) : pool(p)
{
    const tagEcDecFxns *f = VidEcDecGetIntfcFxnc();
    EXPECT_EQ(VID_EC_DEC_MEM_RECS, f->EcDecGetAllocNum());
    EXPECT_EQ(0u, f->EcDecAlloc(&params, tab_, VID_EC_DEC_MEM_RECS));
    blocks_.Make(tab_, VID_EC_DEC_MEM_RECS);
    h = tab_[0].pAlignAddr;
    // The handle is the start of the first record, and its function table is set before the init
    // call is made on it.
    static_cast<tagEcDecHandle *>(h)->pFxns = f;
    initRc = f->EcDecInit(h, &params, tab_, VID_EC_DEC_MEM_RECS);
    g_dec[params.udwChanNo] = this;
    if (initRc == 0) {
        EXPECT_EQ(0u, f->EcDecSetRtpBufFunc(h, DecGet, DecRtn, DecSnd));
    }
}

DecChan::~DecChan()
{
    // After a failed init there is nothing to free through the codec; the memory itself goes with
    // blocks_.
    if (initRc == 0) {
        TagVidEcMemRec back[VID_EC_DEC_MEM_RECS]{};
        EXPECT_EQ(0u, g_ecDecIntfcFxns.EcDecFree(h, back));
        for (u32 i = 0; i < VID_EC_DEC_MEM_RECS; ++i) {
            // The codec must name the same blocks it was given, or an owner that frees by these
            // records would free the wrong memory.
            EXPECT_EQ(tab_[i].pAlignAddr, back[i].pAlignAddr);
        }
    }
    // Searches by object and not by channel number: if a later channel took over the number, its
    // entry has to survive this destructor.
    for (auto it = g_dec.begin(); it != g_dec.end();) {
        it = it->second == this ? g_dec.erase(it) : std::next(it);
    }
}

// Ownership of the buffer passes to the codec, which gives it back through DecRtn or DecSnd,
// perhaps only in a later call.
u32 DecChan::Feed(const Bytes &rtp)
{
    u8 *b = pool.Give(rtp);
    return g_ecDecIntfcFxns.EcDecProcess(h, b, static_cast<u32>(rtp.size()));
}

tagEcDecStatus DecChan::Status()
{
    tagEcDecStatus st{};
    EXPECT_EQ(0u, g_ecDecIntfcFxns.EcDecControl(h, ECDEC_GET_STATUS, &st));
    return st;
}

// Same order of steps as DecChan. The encoder takes two callbacks instead of three, since EncSnd
// also takes buffers back.
EncChan::EncChan(Pool &p, tagEcEncInitParams params) : pool(p)
{
    const tagEcEncFxns *f = VidEcEncGetIntfcFxnc();
    EXPECT_EQ(VID_EC_ENC_MEM_RECS, f->EcEncGetAllocNum());
    EXPECT_EQ(0u, f->EcEncAlloc(&params, tab_, VID_EC_ENC_MEM_RECS));
    blocks_.Make(tab_, VID_EC_ENC_MEM_RECS);
    h = tab_[0].pAlignAddr;
    static_cast<tagEcEncHandle *>(h)->pFxns = f;
    initRc = f->EcEncInit(h, &params, tab_, VID_EC_ENC_MEM_RECS);
    g_enc[params.udwChanNo] = this;
    if (initRc == 0) {
        EXPECT_EQ(0u, f->EcEncSetRtpBufFunc(h, EncGet, EncSnd));
    }
}

EncChan::~EncChan()
{
    if (initRc == 0) {
        TagVidEcMemRec back[VID_EC_ENC_MEM_RECS]{};
        EXPECT_EQ(0u, g_ecEncIntfcFxns.EcEncFree(h, back));
    }
    for (auto it = g_enc.begin(); it != g_enc.end();) {
        it = it->second == this ? g_enc.erase(it) : std::next(it);
    }
}

u32 EncChan::Feed(const Bytes &rtp, u32 refType)
{
    u8 *b = pool.Give(rtp);
    return g_ecEncIntfcFxns.EcEncProcess(h, b, static_cast<i32>(rtp.size()), refType);
}

// Fields not set here are zero, the output mode among them; ExpectForwardedAsSent is the helper
// that changes it to 1.
tagEcDecInitParams DecParams(u32 chn, u32 ptl, u32 open)
{
    tagEcDecInitParams p{};
    p.udwChanNo = chn;
    p.udwOpenFlag = open;
    p.udwVidPtl = ptl;
    return p;
}

// Gives a working set of values that a test can change field by field before it makes the channel.
// The cut lengths equal the 1200 that PackClip packs with.
tagEcEncInitParams EncParams(u32 chn, u32 ptl, u32 mode, u32 open)
{
    tagEcEncInitParams p{};
    p.udwChanNo = chn;
    p.udwOpenFlag = open;
    p.udwVidPtl = ptl;
    p.eEcMode = mode;
    p.udwVidBand = 2000000;
    p.ucStndMatIdx = 4;
    p.ucStndMatSat = 100;
    p.udwNpfDataNum = 10;
    p.udwNpfChkNum = 4;
    p.udwNpfCutLen = 1200;
    p.udwLpfCutLen = p.udwMpfCutLen = p.udwSpfCutLen = 1200;
    return p;
}

Bytes Rtp(u16 seq, u32 ts, bool marker, const Bytes &payload, u8 pt)
{
    // Numbers go in high byte first and the last four header bytes, the SSRC, stay 0. With the
    // marker and pt 96 the second byte is 0x80 | 0x60 = 0xE0; pt must stay below 128 or it would
    // set the marker bit itself.
    Bytes b = { 0x80, static_cast<u8>((marker ? 0x80 : 0) | pt), static_cast<u8>(seq >> 8), static_cast<u8>(seq),
                static_cast<u8>(ts >> 24), static_cast<u8>(ts >> 16), static_cast<u8>(ts >> 8), static_cast<u8>(ts),
                0, 0, 0, 0 };
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

u16 Seq(const Bytes &p) { return static_cast<u16>(p[2] << 8 | p[3]); }
// The two high bytes are widened first, because a u8 promotes to int and a value from 0x80 up
// shifted by 24 would not fit in it.
u32 Ts(const Bytes &p) { return static_cast<u32>(p[4]) << 24 | static_cast<u32>(p[5]) << 16 | p[6] << 8 | p[7]; }
bool Marker(const Bytes &p) { return (p[1] & 0x80) != 0; }
// Counts on a bare 12-byte header, without CSRC entries or an extension.
Bytes Payload(const Bytes &p) { return Bytes(p.begin() + 12, p.end()); }

std::vector<ClipUnit> MakeClipUnits(const std::string &size, double seconds, const std::string &bitrate)
{
    nuvi::testing::TempDir tmp;
    sptest::Bytes clip = sptest::MakeClip(tmp, "clip.h264", size, seconds, false, bitrate);
    std::vector<ClipUnit> out;
    for (auto &u : sptest::SplitAnnexB(clip, false)) {
        // The access-unit index travels with each unit, since PackClip derives timestamps and
        // markers from it.
        out.push_back(ClipUnit{ u.nal, u.au });
    }
    return out;
}

std::vector<ClipUnit> MakeCodecClipUnits(const std::string &size, double seconds, bool h265,
                                         const std::vector<std::string> &codecArgs)
{
    nuvi::testing::TempDir tmp;
    const std::string file = tmp.file(h265 ? "clip.h265" : "clip.h264");
    // The list ends in -c:v on purpose: the first of codecArgs has to be the encoder's name, and
    // its options follow.
    std::vector<std::string> argv = { "ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                      "testsrc2=size=" + size + ":rate=30", "-t", std::to_string(seconds),
                                      "-pix_fmt", "yuv420p", "-c:v" };
    argv.insert(argv.end(), codecArgs.begin(), codecArgs.end());
    // A fixed thread count, so the encoder cuts the same stream on any
    // machine; with a VBV buffer (-maxrate) x264 over several threads cuts
    // another stream at every run, so such a clip is encoded on one.
    const bool vbv = std::find(codecArgs.begin(), codecArgs.end(), "-maxrate") != codecArgs.end();
    argv.insert(argv.end(), { "-threads", vbv ? "1" : "4", "-f", h265 ? "hevc" : "h264", file });
    EXPECT_EQ(0, sptest::Run(argv)) << "ffmpeg could not make the clip";
    const std::string data = nuvi::testing::ReadFile(file);
    std::vector<ClipUnit> out;
    for (auto &u : sptest::SplitAnnexB(sptest::Bytes(data.begin(), data.end()), h265)) {
        out.push_back(ClipUnit{ u.nal, u.au });
    }
    return out;
}

std::vector<Bytes> PackClip(const std::vector<ClipUnit> &clip, bool h265, u32 packMode)
{
    const u32 protocol = h265 ? RFC3984_PROTO_H265 : RFC3984_PROTO_H264;
    // The payload module packs into its own owner's buffers.
    sptest::LoadQueues();
    sptest::Owner owner;
    sptest::SetOwner(&owner);
    Rfc3984Handle *pack = sptest::MakeHandle(sptest::PackParam(packMode != 0 ? packMode : h265 ? 8u : 4u, 1200, 0, protocol));
    EXPECT_NE(nullptr, pack);
    if (pack == nullptr) {
        return {};
    }
    for (size_t i = 0; i < clip.size(); ++i) {
        // A unit ends its frame when the next one has another index or there is none. Indexes 0,
        // 0, 1 give false, true, true, and this is passed on as the marker.
        bool last = i + 1 == clip.size() || clip[i + 1].au != clip[i].au;
        // 3000 ticks of the 90 kHz RTP video clock are one frame at 30 frames a second.
        u32 ts = static_cast<u32>(clip[i].au * 3000);
        Rfc3984Process(pack, sptest::Give(owner, clip[i].nal), static_cast<i32>(clip[i].nal.size()), ts,
                       last ? 1u : 0u, 0);
    }
    EXPECT_EQ(0u, Rfc3984FreeHandle(pack));
    return owner.sent;
}

SimResult RunLossSim(const std::vector<ClipUnit> &clip, tagEcEncInitParams encP, tagEcDecInitParams decP,
                     const std::function<bool(size_t)> &drop, bool h265, u32 packMode)
{
    const u32 protocol = h265 ? RFC3984_PROTO_H265 : RFC3984_PROTO_H264;
    SimResult r;
    r.packed = PackClip(clip, h265, packMode);
    // Nothing packed means PackClip has already failed the test; the result then goes back with
    // its other fields empty.
    if (r.packed.empty()) {
        return r;
    }
    // Declared outside the block below, so both channels are freed before the free buffers are
    // counted. Equal poolFree and poolSize then show that the codecs kept none.
    Pool pool(2048);
    {
        EncChan enc(pool, encP);
        DecChan dec(pool, decP);
        EXPECT_EQ(0u, enc.initRc);
        EXPECT_EQ(0u, dec.initRc);
        for (const Bytes &p : r.packed) {
            enc.Feed(p);
        }
        r.wire = enc.sent;
        for (size_t i = 0; i < r.wire.size(); ++i) {
            // i counts wire packets, data and checks alike, in the order the encoder sent them.
            if (!drop(i)) {
                dec.Feed(r.wire[i]);
            }
        }
        // The reset comes before the copy below, so packets the decoder hands on because of it are
        // in `out` too.
        u32 reset = 0;
        EXPECT_EQ(0u, g_ecDecIntfcFxns.EcDecControl(dec.h, ECDEC_SET_RESET, &reset));
        r.out = dec.sent;
    }
    r.poolFree = pool.Free();
    r.poolSize = pool.Size();
    sptest::Owner owner;
    // PackClip's owner ended with that call, so the unpacking needs one of its own, set before the
    // handle is made.
    sptest::SetOwner(&owner);
    Rfc3984Handle *unpack = sptest::MakeHandle(sptest::UnpackParam(protocol));
    EXPECT_NE(nullptr, unpack);
    if (unpack != nullptr) {
        for (const Sent &p : r.out) {
            Rfc3984Process(unpack, sptest::Give(owner, p.bytes), static_cast<i32>(p.bytes.size()), 0, 0, 0);
        }
        EXPECT_EQ(0u, Rfc3984FreeHandle(unpack));
        r.unpacked = owner.sent;
    }
    return r;
}

std::vector<Bytes> CaptureH263Rtp(double seconds)
{
    std::vector<Bytes> out;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_GE(fd, 0);
    if (fd < 0) {
        return out;
    }
    // Asks for 4 MiB; the system may grant less, which is why the sender is paced as well.
    int rcv = 1 << 22;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof(rcv));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t al = sizeof(a);
    // The port is left at 0, so the system picks a free one and getsockname reads it back. Binding
    // before ffmpeg starts means its first packets already find a socket.
    EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)));
    EXPECT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr *>(&a), &al));
    std::string url = "rtp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "?pkt_size=1200";
    std::string dur = std::to_string(seconds);
    // -re paces the sender, so the socket never overflows.
    std::vector<std::string> args = { "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-re",
                                      "-f", "lavfi", "-i", "testsrc2=size=352x288:rate=15", "-t", dur,
                                      "-c:v", "h263", "-b:v", "2M", "-f", "rtp",
                                      "-rtpflags", "rfc2190", "-sdp_file", "/dev/null", url };
    std::vector<char *> argv;
    for (auto &x : args) {
        // These point into the strings of args, which must not change until the child has called
        // execvp.
        argv.push_back(x.data());
    }
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execvp("ffmpeg", argv.data());
        // _exit and not exit, so the child does not run the test process's exit handlers or flush
        // its copied output buffers.
        _exit(127);
    }
    EXPECT_GT(pid, 0);
    int status = -1;
    bool exited = false;
    u8 buf[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{ fd, POLLIN, 0 };
        // Waits up to 50 ms while ffmpeg runs. Once it has exited the wait is 0, so the loop just
        // empties the queue and ends at the first poll that finds nothing.
        int n = poll(&p, 1, exited ? 0 : 50);
        if (n > 0) {
            ssize_t r = recv(fd, buf, sizeof(buf), 0);
            if (r > 0) {
                out.emplace_back(buf, buf + r);
            }
            continue;
        }
        if (exited) {
            break;
        }
        // Reached only when no packet is waiting. After the exit is seen the loop polls again,
        // because packets may have come in between that poll and the exit.
        exited = pid > 0 && waitpid(pid, &status, WNOHANG) == pid;
    }
    // At the deadline the child is killed and reaped. `exited` stays false, so the check below
    // fails.
    if (!exited && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(fd);
    EXPECT_TRUE(exited && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ffmpeg failed";
    for (size_t i = 1; i < out.size(); ++i) {
        // The cast wraps the sum as RTP numbers do: after 65535 comes 0 and not 65536.
        EXPECT_EQ(static_cast<u16>(Seq(out[i - 1]) + 1), Seq(out[i])) << "capture lost a packet";
    }
    return out;
}

void WriteFuzzSeed(const std::string &target, const std::string &name, u8 settings, const std::vector<Bytes> &pkts)
{
    const char *dir = std::getenv("NUVI_FEC_FUZZ_SEEDS");
    if (dir == nullptr) {
        return;
    }
    std::string out(1, static_cast<char>(settings));
    for (const Bytes &p : pkts) {
        // Low byte first: 1200 is 0x04B0 and is written as B0 04.
        out.push_back(static_cast<char>(p.size() & 0xFF));
        out.push_back(static_cast<char>(p.size() >> 8));
        out.append(p.begin(), p.end());
    }
    // Read as a little-endian length this is 0x8000, the reset. The explicit count is needed,
    // since a C string would end at the leading zero byte.
    out.append("\x00\x80", 2);
    nuvi::testing::WriteFile(std::string(dir) + "/" + target + "/seed-" + name, out);
}

std::vector<Bytes> NalUnits(const std::vector<Bytes> &unpacked, bool h265)
{
    std::vector<Bytes> units;
    // The 12-byte RTP header plus what each fragment carries before its data: two bytes in H.264,
    // three in H.265.
    const size_t fuEnd = h265 ? 15 : 14;
    for (const Bytes &p : unpacked) {
        if (p.size() <= 12) {
            continue;
        }
        // Fragment types are 28 in H.264 and 49 in H.265: 0x7C & 0x1F is 28, and (0x62 >> 1) &
        // 0x3F is 49.
        bool fu = h265 ? ((p[12] >> 1) & 0x3F) == 49 : (p[12] & 0x1F) == 28;
        if (fu && p.size() > fuEnd && !units.empty()) {
            // A piece is added to whatever unit came before it, so the packets have to be in
            // order.
            units.back().insert(units.back().end(), p.begin() + static_cast<long>(fuEnd), p.end());
        } else {
            units.emplace_back(p.begin() + 12, p.end());
        }
    }
    return units;
}

Bytes RefOnly(Bytes nal, bool h265)
{
    if (!h265 && !nal.empty()) {
        // Turns any nal_ref_idc other than 0 into 3 and keeps the other bits: 0x41 becomes 0x61,
        // while 0x01 stays as it is.
        nal[0] = static_cast<u8>((nal[0] & 0x9F) | ((nal[0] & 0x60) != 0 ? 0x60 : 0));
    }
    return nal;
}

std::vector<Bytes> EncodeAll(const tagEcEncInitParams &p, const std::vector<Bytes> &in, Pool &pool)
{
    EncChan enc(pool, p);
    EXPECT_EQ(0u, enc.initRc);
    for (const Bytes &b : in) {
        EXPECT_EQ(0u, enc.Feed(b));
    }
    // Copied before enc is destroyed, so anything sent while it is being freed would not be
    // included.
    return enc.sent;
}

std::vector<Sent> DecodeAll(const tagEcDecInitParams &p, const std::vector<Bytes> &wire, const std::set<size_t> &lost,
                            Pool &pool)
{
    DecChan dec(pool, p);
    EXPECT_EQ(0u, dec.initRc);
    for (size_t i = 0; i < wire.size(); ++i) {
        if (lost.count(i) == 0) {
            dec.Feed(wire[i]);
        }
    }
    u32 reset = 0;
    EXPECT_EQ(0u, g_ecDecIntfcFxns.EcDecControl(dec.h, ECDEC_SET_RESET, &reset));
    return dec.sent;
}

void ExpectForwardedAsSent(tagEcDecInitParams p, const std::vector<Bytes> &wire, const std::set<size_t> &lost,
                           Pool &pool, const char *name)
{
    p.udwEcOutMode = 1;
    std::vector<Sent> out = DecodeAll(p, wire, lost, pool);
    // Has to stop here on a mismatch, because the loop indexes `out` by wire position. ASSERT
    // leaves just this function; the caller goes on.
    ASSERT_EQ(wire.size(), out.size()) << name;
    for (size_t i = 0; i < wire.size(); ++i) {
        EXPECT_EQ(wire[i], out[i].bytes) << name << ": packet " << i;
    }
}

std::vector<bool> SeededDrops(size_t n, double rate, unsigned seed)
{
    std::mt19937 rng(seed);
    std::bernoulli_distribution lose(rate);
    std::vector<bool> drop(n);
    for (size_t i = 0; i < n; ++i) {
        // One draw for each packet in order, so a longer table with the same seed and rate starts
        // with the shorter one. The distribution is up to the standard library, so another library
        // may give another table.
        drop[i] = lose(rng);
    }
    return drop;
}

LossCount CheckLossRun(const std::vector<WireGroup> &groups, const std::vector<bool> &drop, const SimResult &ref,
                       const SimResult &run, const RecoverFn &recover, bool lastMarkByCheck,
                       bool unseenChecksAsHoles)
{
    LossCount n;
    EXPECT_EQ(ref.wire, run.wire);
    EXPECT_EQ(run.poolSize, run.poolFree) << "the pool ends full";
    // The pointers lead into run.out. Keys are 16 bits wide, so a run of more than 65536 packets
    // would collide.
    std::map<u16, const Sent *> bySeq;
    for (const Sent &s : run.out) {
        EXPECT_TRUE(bySeq.emplace(Seq(s.bytes), &s).second) << "a number handed on twice";
    }
    const u16 seq0 = Seq(ref.out.at(0).bytes);
    size_t d = 0;
    u16 holes = 0;
    for (const WireGroup &g : groups) {
        std::set<u32> lostData, held;
        for (u32 i = 0; i < g.data.size(); ++i) {
            if (drop[g.data[i]]) {
                lostData.insert(i);
            }
        }
        for (const auto &c : g.checks) {
            if (!drop[c.second]) {
                held.insert(c.first);
            }
        }
        // Added before the group's own packets are looked up, so they shift too. If the first
        // group has 4 checks and all are lost, its data packet 0 is expected at seq0 + 4.
        if (unseenChecksAsHoles && held.empty()) {
            holes = static_cast<u16>(holes + g.checks.size());
        }
        std::set<u32> back = lostData.empty() ? std::set<u32>{} : recover(g.mat, static_cast<u32>(g.data.size()),
                                                                          lostData, held);
        // i restarts with each group while d runs on through ref.out, so `groups` must be in wire
        // order.
        for (u32 i = 0; i < g.data.size(); ++i, ++d) {
            bool want = lostData.count(i) == 0 || back.count(i) != 0;
            n.lost += lostData.count(i);
            n.rebuilt += back.count(i);
            // The cast wraps the number: with seq0 = 65530, packet 10 without holes is looked up
            // at 4.
            auto it = bySeq.find(static_cast<u16>(seq0 + d + holes));
            EXPECT_EQ(want, it != bySeq.end()) << "data " << d << " position " << i;
            if (!want || it == bySeq.end()) {
                continue;
            }
            EXPECT_EQ(Payload(ref.out.at(d).bytes), Payload(it->second->bytes)) << "data " << d;
            if (!lastMarkByCheck || !held.empty() || i + 1 != g.data.size()) {
                EXPECT_EQ(Marker(ref.out.at(d).bytes), Marker(it->second->bytes)) << "data " << d;
            }
            // Matched packets are taken out, so what is left at the end is output that no group
            // accounts for.
            bySeq.erase(it);
        }
    }
    // Holds only if the groups cover every packet of the lossless run, so a group left out by the
    // caller shows up here.
    EXPECT_EQ(d, ref.out.size());
    EXPECT_TRUE(bySeq.empty()) << bySeq.size() << " packets handed on that were never sent";
    return n;
}

} // namespace fectest
