// The unpack side of the RTP payload module: FU reassembly starts, STAP-A and
// H.265 aggregation splits, discards, loss numbering, and packets sent by
// ffmpeg rebuilt to the source's NAL units.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "stmproc_test_support.h"

namespace {

using sptest::Bytes;
using sptest::Owner;

// Reads the RTP sequence number, big-endian in header bytes 2 and 3: 0x01 0xF4 gives 500. The
// packet must have at least four bytes.
u16 Seq(const Bytes &p)
{
    return static_cast<u16>(p[2] << 8 | p[3]);
}

class Rfc3984UnpackTest : public ::testing::Test {
protected:
    // The owner is installed before a test opens a handle, because Feed hands its buffers over
    // through it and the tests read the results from it.
    void SetUp() override
    {
        sptest::LoadQueues();
        sptest::SetOwner(&owner);
    }
    // The handle is freed before the owner's live buffers are checked, so a start fragment still
    // held by it can be given back first. A test that frees its handle itself sets h to null,
    // which keeps this from freeing it again.
    void TearDown() override
    {
        if (h != nullptr) {
            EXPECT_EQ(0u, Rfc3984FreeHandle(h));
        }
        EXPECT_TRUE(owner.live.empty()) << owner.live.size() << " buffers kept by the module";
    }
    // Overwrites h without freeing the old handle, so a test that opens one per loop pass frees
    // and nulls it at the end of the pass.
    void Open(u32 protocol)
    {
        h = sptest::MakeHandle(sptest::UnpackParam(protocol));
        ASSERT_NE(nullptr, h);
    }
    // Returns the module's result code for one whole RTP packet. What became of the buffer is read
    // from the owner: sent, returned or dropped.
    u32 Feed(const Bytes &pkt)
    {
        return Rfc3984Process(h, sptest::Give(owner, pkt), static_cast<i32>(pkt.size()), 0, 0, 0);
    }
    Owner owner;
    Rfc3984Handle *h = nullptr;
};

// Builds an H.264 FU-A payload: an indicator with the NRI bits and type 28, then a header with the
// start bit, end bit and real unit type. With the defaults a start is 0x7C 0x85, a middle 0x7C
// 0x05 and an end 0x7C 0x45.
Bytes FuA(bool s, bool e, const Bytes &frag, u8 nri = 0x60, u8 type = 5)
{
    Bytes b = {static_cast<u8>(nri | 28), static_cast<u8>((s ? 0x80 : 0) | (e ? 0x40 : 0) | type)};
    b.insert(b.end(), frag.begin(), frag.end());
    return b;
}

TEST_F(Rfc3984UnpackTest, AnFuAUnitComesOutAsItsRebuiltStartAndTheLaterFragments)
{
    Open(RFC3984_PROTO_H264);
    const Bytes f1 = sptest::Nal(500, 1), f2 = sptest::Nal(500, 2), f3 = sptest::Nal(100, 3);
    ASSERT_EQ(0u, Feed(sptest::Rtp(10, 90, false, FuA(true, false, f1))));
    EXPECT_TRUE(owner.sent.empty());  // held until the next fragment
    ASSERT_EQ(0u, Feed(sptest::Rtp(11, 90, false, FuA(false, false, f2))));
    ASSERT_EQ(0u, Feed(sptest::Rtp(12, 90, true, FuA(false, true, f3))));
    ASSERT_EQ(3u, owner.sent.size());
    // The two FU bytes of the start give way to one rebuilt unit header, so 12 + 2 + 500 bytes in
    // become 12 + 1 + 500 out. That header joins the NRI of the indicator with the type of the FU
    // header: 0x60 | 5 = 0x65.
    EXPECT_EQ(12u + 1 + 500, owner.sent[0].size());
    EXPECT_EQ(0x65, owner.sent[0][12]);
    EXPECT_EQ(f1, Bytes(owner.sent[0].begin() + 13, owner.sent[0].end()));
    EXPECT_EQ(10, Seq(owner.sent[0]));
    // Later fragments keep both FU bytes. Rebuild further down depends on this: a type 28 in the
    // output marks a continuation of the unit before it.
    EXPECT_EQ(FuA(false, false, f2), Bytes(owner.sent[1].begin() + 12, owner.sent[1].end()));
    EXPECT_EQ(11, Seq(owner.sent[1]));
    // The marker bit of the last fragment survives, next to payload type 96.
    EXPECT_EQ(0x80 | 96, owner.sent[2][1]);
}

TEST_F(Rfc3984UnpackTest, AggregationPacketsSplitIntoOnePacketPerUnit)
{
    struct Case {
        u32 protocol;
        // The aggregation header alone: 0x78 has type 24 in its low five bits, and 0x60 shifted
        // right by one is type 48 in the two-byte H.265 header.
        Bytes head;
    } cases[] = {{RFC3984_PROTO_H264, {0x78}}, {RFC3984_PROTO_H265, {0x60, 0x01}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.protocol);
        owner.sent.clear();
        Open(c.protocol);
        const Bytes a = sptest::Nal(30, 0x40), b = sptest::Nal(40, 0x42);
        Bytes ap = c.head;
        // Each unit is preceded by its length as 16 bits, high byte first, so the 30-byte unit
        // starts with 0x00 0x1E.
        for (const Bytes *u : {&a, &b}) {
            ap.push_back(static_cast<u8>(u->size() >> 8));
            ap.push_back(static_cast<u8>(u->size()));
            ap.insert(ap.end(), u->begin(), u->end());
        }
        ASSERT_EQ(0u, Feed(sptest::Rtp(500, 1, true, ap)));
        ASSERT_EQ(2u, owner.sent.size());
        EXPECT_EQ(a, Bytes(owner.sent[0].begin() + 12, owner.sent[0].end()));
        EXPECT_EQ(b, Bytes(owner.sent[1].begin() + 12, owner.sent[1].end()));
        // The incoming packet carries the marker, but only the last unit split from it may keep
        // it, as the marker ends the access unit.
        EXPECT_EQ(0, owner.sent[0][1] & 0x80);
        EXPECT_EQ(0x80, owner.sent[1][1] & 0x80);
        // One packet numbered 500 becomes two, so the second unit takes 501 and the output
        // numbering stays gapless.
        EXPECT_EQ(500, Seq(owner.sent[0]));
        EXPECT_EQ(501, Seq(owner.sent[1]));
        // A size running past the end ends the split; nothing is read beyond the packet.
        Bytes cut = c.head;
        // The length claims 0x0050, or 80 bytes, while two follow. The call reports 1 and the sent
        // count stays at the two units from before.
        cut.insert(cut.end(), {0x00, 0x50, 0x41, 0x42});
        EXPECT_EQ(1u, Feed(sptest::Rtp(501, 2, true, cut)));
        EXPECT_EQ(2u, owner.sent.size());
        EXPECT_EQ(0u, Rfc3984FreeHandle(h));
        h = nullptr;
    }
}

TEST_F(Rfc3984UnpackTest, DiscardsAndBadPacketsGoBackToTheOwner)
{
    // Each row is a payload that must produce no output, with the code expected for it. The PACSI
    // row (0x7E, type 30) is a discard that still reports success; the others are errors. The FU
    // rows cover a middle with no start before it and headers with no fragment bytes behind them.
    struct Case {
        const char *name;
        u32 protocol;
        Bytes payload;
        u32 result;
    } cases[] = {
        {"H.264 PACSI", RFC3984_PROTO_H264, {0x7E, 1, 2}, 0},
        {"H.264 type 25", RFC3984_PROTO_H264, {0x79, 1, 2}, RFC3984_ERR_UNSUPPORTED},
        {"H.265 SEI 39", RFC3984_PROTO_H265, {39 << 1, 1, 2}, RFC3984_ERR_UNSUPPORTED},
        {"H.265 type 50", RFC3984_PROTO_H265, {50 << 1, 1, 2}, RFC3984_ERR_UNSUPPORTED},
        {"no payload", RFC3984_PROTO_H264, {0x41}, RFC3984_ERR_SHORT},
        {"middle without start", RFC3984_PROTO_H264, FuA(false, false, {1, 2, 3}), RFC3984_ERR_FU},
        {"FU-A without fragment", RFC3984_PROTO_H264, FuA(true, false, {}), RFC3984_ERR_FU},
        {"H.265 FU without fragment", RFC3984_PROTO_H265, {49 << 1, 1, 0x80 | 19}, RFC3984_ERR_FU},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        owner.sent.clear();
        Open(c.protocol);
        // The returned count runs on across the rows, so each row checks for exactly one more than
        // before.
        const u32 before = owner.returned;
        EXPECT_EQ(c.result, Feed(sptest::Rtp(7, 1, false, c.payload)));
        EXPECT_TRUE(owner.sent.empty());
        EXPECT_EQ(before + 1, owner.returned);
        EXPECT_EQ(0u, Rfc3984FreeHandle(h));
        h = nullptr;
    }
    Open(RFC3984_PROTO_H264);
    // Eleven bytes, one fewer than the fixed RTP header.
    const Bytes tiny = {0x80, 96, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(RFC3984_ERR_SHORT, Feed(tiny));
    Bytes csrcs = sptest::Rtp(1, 1, false, {0x41, 1});
    // Fifteen CSRCs of four bytes would put the payload at byte 72, but the packet has 14 bytes,
    // so the length check must count the CSRC list too.
    csrcs[0] = 0x8F;  // fifteen CSRCs that are not there
    EXPECT_EQ(RFC3984_ERR_SHORT, Feed(csrcs));
}

TEST_F(Rfc3984UnpackTest, LossShowsInTheNumberingHandedOnAndAbandonsAnOpenUnit)
{
    Open(RFC3984_PROTO_H264);
    ASSERT_EQ(0u, Feed(sptest::Rtp(100, 1, false, {0x41, 1, 2})));
    ASSERT_EQ(0u, Feed(sptest::Rtp(104, 1, false, {0x41, 3, 4})));  // 3 lost
    ASSERT_EQ(2u, owner.sent.size());
    // The numbers are passed on as received, so the receiver of the output sees the same gap of
    // 101 to 103 that the lost counter reports as 3.
    EXPECT_EQ(100, Seq(owner.sent[0]));
    EXPECT_EQ(104, Seq(owner.sent[1]));
    Rfc3984Status st{};
    ASSERT_EQ(0u, Rfc3984Control(h, ECENC_GET_STATUS, &st));
    EXPECT_EQ(3u, st.audwCount[RFC3984_CNT_LOST]);
    // A start held, then a loss: the held start is dropped, the fragment goes back.
    ASSERT_EQ(0u, Feed(sptest::Rtp(105, 2, false, FuA(true, false, sptest::Nal(50, 9)))));
    // Packet 106 is missing, which takes the lost count from 3 to 4. The end fragment can't be
    // joined to the start held from 105, so it is refused and nothing of the unit is sent.
    EXPECT_EQ(RFC3984_ERR_FU, Feed(sptest::Rtp(107, 2, false, FuA(false, true, sptest::Nal(50, 9)))));
    // The held start counts as dropped, since its own call had already succeeded; the refused
    // fragment goes back through an error result instead.
    EXPECT_EQ(1u, owner.dropped);
    EXPECT_EQ(2u, owner.sent.size());
    ASSERT_EQ(0u, Rfc3984Control(h, ECENC_GET_STATUS, &st));
    EXPECT_EQ(4u, st.audwCount[RFC3984_CNT_LOST]);
    EXPECT_EQ(1u, st.audwCount[RFC3984_CNT_FU_ERR]);
    // An SPS after a gap is not counted as loss.
    ASSERT_EQ(0u, Feed(sptest::Rtp(110, 3, false, {0x67, 1, 2})));
    ASSERT_EQ(0u, Rfc3984Control(h, ECENC_GET_STATUS, &st));
    // Packets 108 and 109 are absent, yet the count stays at 4, because the packet after the gap
    // has type 7 (0x67 & 0x1F).
    EXPECT_EQ(4u, st.audwCount[RFC3984_CNT_LOST]);
    // A start without its end is dropped at the clear.
    ASSERT_EQ(0u, Feed(sptest::Rtp(111, 4, false, FuA(true, false, sptest::Nal(50, 9)))));
    EXPECT_EQ(0u, Rfc3984Clear(h));
    EXPECT_EQ(2u, owner.dropped);
}

// ---- packets sent by ffmpeg ----

std::vector<Bytes> Rebuild(const std::vector<Bytes> &out, bool h265)
{
    // Joins the module's output back into whole units. A packet that is not an FU starts a new
    // unit, which covers single units, split aggregates and rebuilt starts alike; an FU adds its
    // bytes to the last unit.
    std::vector<Bytes> nals;
    for (const Bytes &p : out) {
        const u32 type = h265 ? (p[12] >> 1) & 0x3F : p[12] & 0x1F;
        // Where fragment data begins: 12 bytes of RTP header plus two FU-A bytes for H.264, or
        // plus a two-byte unit header and one FU byte for H.265.
        const size_t later = h265 ? 15 : 14;
        if (type == (h265 ? 49u : 28u)) {
            // A continuation with nothing before it fails the test, and the check below keeps
            // back() off an empty vector.
            EXPECT_FALSE(nals.empty());
            if (!nals.empty()) {
                nals.back().insert(nals.back().end(), p.begin() + static_cast<long>(later), p.end());
            }
        } else {
            nals.emplace_back(p.begin() + 12, p.end());
        }
    }
    return nals;
}

void ReceiveFromFfmpeg(Rfc3984UnpackTest *, Owner &owner, Rfc3984Handle *h, const std::string &clip, const char *fmt,
                       std::vector<Bytes> *types)
{
    // The socket is bound before ffmpeg starts, so the first packets have somewhere to go. It is
    // read only after ffmpeg has finished, so the kernel must hold the whole stream until then.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int big = 32 << 20;
    // The forced form can go beyond the system's receive buffer limit, but needs a privileged
    // process.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof(big));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)));
    // The port was left at zero for the kernel to choose; reading the address back tells which one
    // ffmpeg must send to.
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    // Packets of at most 1200 bytes fit the 2048-byte read buffer and make larger units travel as
    // fragments.
    const std::string url = "rtp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "?pkt_size=1200";
    ASSERT_EQ(0, sptest::Run({"ffmpeg", "-nostdin", "-re", "-f", fmt, "-i", clip, "-c", "copy", "-f", "rtp", url}));
    u8 buf[2048];
    for (;;) {
        // All sending is over by now, so an empty queue means the end of the stream and the read
        // need not wait.
        const ssize_t n = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n <= 0) {
            break;
        }
        // Keeps the whole packet as received, for the caller to look up its unit type.
        types->emplace_back(buf, buf + n);
        ASSERT_EQ(0u, Rfc3984Process(h, sptest::Give(owner, Bytes(buf, buf + n)), static_cast<i32>(n), 0, 0, 0));
    }
    close(fd);
}

TEST_F(Rfc3984UnpackTest, H264AndHevcSentByFfmpegRebuildToTheSourceUnits)
{
    nuvi::testing::TempDir tmp;
    for (bool h265 : {false, true}) {
        SCOPED_TRACE(h265 ? "HEVC" : "H.264");
        owner.sent.clear();
        const Bytes clip = sptest::MakeClip(tmp, h265 ? "c.265" : "c.264", "640x360", 3, h265, "1M");
        ASSERT_FALSE(clip.empty());
        Open(h265 ? RFC3984_PROTO_H265 : RFC3984_PROTO_H264);
        std::vector<Bytes> wire;
        ReceiveFromFfmpeg(this, owner, h, tmp.file(h265 ? "c.265" : "c.264"), h265 ? "hevc" : "h264", &wire);
        ASSERT_FALSE(wire.empty());
        // These show that the stream really held fragments and aggregates; without them the
        // comparison could pass with one of the unpack paths unused.
        bool sawAggregate = false, sawFu = false;
        for (const Bytes &p : wire) {
            const u32 t = h265 ? (p[12] >> 1) & 0x3F : p[12] & 0x1F;
            sawAggregate |= t == (h265 ? 48u : 24u);
            sawFu |= t == (h265 ? 49u : 28u);
        }
        EXPECT_TRUE(sawFu);
        EXPECT_TRUE(sawAggregate);
        std::vector<Bytes> want;
        for (const sptest::Unit &u : sptest::SplitAnnexB(clip, h265)) {
            want.push_back(u.nal);
        }
        // ffmpeg sends an HEVC unit's trailing zero bytes along; they are not part of the unit.
        std::vector<Bytes> got = Rebuild(owner.sent, h265);
        for (Bytes &g : got) {
            while (!g.empty() && g.back() == 0) {
                g.pop_back();
            }
        }
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < want.size(); ++i) {
            // The first differing byte is searched for so that a failure names a position instead
            // of printing whole units.
            if (want[i] != got[i]) {
                size_t d = 0;
                while (d < want[i].size() && d < got[i].size() && want[i][d] == got[i][d]) {
                    ++d;
                }
                FAIL() << "unit " << i << " of " << want[i].size() << " bytes, got " << got[i].size()
                       << ", first difference at " << d;
            }
        }
        EXPECT_EQ(0u, Rfc3984FreeHandle(h));
        h = nullptr;
    }
}

}  // namespace
