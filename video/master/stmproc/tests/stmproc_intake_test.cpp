// The encoder stream intake: an encoded frame cut into NAL units for the
// payload handle, the given lengths checked against the frame, a 4 MB IDR
// from an encoded-frame buffer into ffmpeg, and the receive side's
// frame-start tests.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "rtp_test_ports.h"
#include "stmproc_test_support.h"

namespace {

using sptest::Bytes;
using sptest::Owner;

class StmProcIntakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sptest::LoadQueues();
        sptest::SetOwner(&owner);
        owner.foreignInputs = true;
        JVQVStmProcInitChnTables();
        chn = JVQVStmProcGetOneIdleSendChnMgnt(nullptr);
        ASSERT_NE(nullptr, chn);
        chn->stChnPublic.udwChnCdcNo = 3;
        chn->stEncConfig.udwEncProto = RFC3984_PROTO_H264;
        chn->pRfc3984Handle = sptest::MakeHandle(sptest::PackParam(4, 1200, 0));
        ASSERT_NE(nullptr, chn->pRfc3984Handle);
    }
    void TearDown() override
    {
        EXPECT_EQ(0u, Rfc3984FreeHandle(chn->pRfc3984Handle));
        EXPECT_TRUE(owner.live.empty());
    }
    // A 0x6020 record: head and Annex B data.
    Bytes Frame(const Bytes &data, u32 ts, std::initializer_list<u32> given = {})
    {
        Bytes rec(JVQV_STMPROC_ENC_HEAD_LEN, 0);
        JVQV_STMPROC_ENC_RAW_STM_S head{};
        head.udwEncNo = 3;
        head.udwTimeStamp = ts;
        head.udwStmDataSize = static_cast<u32>(data.size());
        u32 i = 0;
        for (u32 g : given) {
            head.audwNaluLen[i++] = g;
        }
        std::memcpy(rec.data(), &head, sizeof(head));
        rec.insert(rec.end(), data.begin(), data.end());
        return rec;
    }
    u32 Pack(Bytes &rec)
    {
        JVQV_STMPROC_MSG_S msg{};
        msg.ulParam1 = reinterpret_cast<u64>(rec.data());
        msg.ulParam2 = static_cast<u32>(rec.size());
        return JVQVStmProcReceiveEncRawStm(&msg);
    }
    static void Append(Bytes &b, const Bytes &code, const Bytes &nal)
    {
        b.insert(b.end(), code.begin(), code.end());
        b.insert(b.end(), nal.begin(), nal.end());
    }
    // The units the packets carry, single NAL unit packets and STAP-A units alike.
    std::vector<Bytes> Units() const
    {
        std::vector<Bytes> out;
        for (const Bytes &p : owner.sent) {
            if ((p[12] & 0x1F) != 24) {
                out.emplace_back(p.begin() + 12, p.end());
                continue;
            }
            for (size_t pos = 13; pos + 2 <= p.size();) {
                const size_t n = static_cast<size_t>(p[pos] << 8 | p[pos + 1]);
                out.emplace_back(p.begin() + static_cast<long>(pos) + 2, p.begin() + static_cast<long>(pos + 2 + n));
                pos += 2 + n;
            }
        }
        return out;
    }
    Owner owner;
    JVQV_STMPROC_SEND_CHN_S *chn = nullptr;
};

const Bytes k4 = {0, 0, 0, 1};
const Bytes k3 = {0, 0, 1};

TEST_F(StmProcIntakeTest, GivenLengthsCutTheLeadingUnitsAndTheSliceEndsTheFrame)
{
    const Bytes sps = sptest::Nal(11, 0x67), pps = sptest::Nal(5, 0x68), sei = sptest::Nal(4, 0x06);
    const Bytes slice = sptest::Nal(3000, 0x65);
    Bytes data;
    for (const Bytes *u : {&sps, &pps, &sei, &slice}) {
        Append(data, k4, *u);
    }
    Bytes rec = Frame(data, 3000, {0, 15, 9, 8});
    ASSERT_EQ(0u, Pack(rec));
    // SPS, PPS and SEI in one STAP-A, then the slice in three FU-A packets, the last with the marker.
    ASSERT_EQ(4u, owner.sent.size());
    EXPECT_EQ(24, owner.sent[0][12] & 0x1F);
    EXPECT_EQ(12u + 1 + 13 + 7 + 6, owner.sent[0].size());
    EXPECT_FALSE(owner.sent[2][1] & 0x80);
    EXPECT_TRUE(owner.sent[3][1] & 0x80);
    const std::vector<Bytes> units = Units();
    ASSERT_EQ(6u, units.size());
    EXPECT_EQ(sps, units[0]);
    EXPECT_EQ(pps, units[1]);
    EXPECT_EQ(sei, units[2]);
}

TEST_F(StmProcIntakeTest, WithoutGivenLengthsMixedStartCodesAreScanned)
{
    const Bytes a = sptest::Nal(40, 0x67), b = sptest::Nal(30, 0x68), c = sptest::Nal(200, 0x65);
    Bytes data;
    Append(data, k4, a);
    Append(data, k3, b);
    Append(data, Bytes{0, 0, 0, 0, 1}, c);  // the extra zero stays with the unit before
    Bytes rec = Frame(data, 90, {});
    ASSERT_EQ(0u, Pack(rec));
    const std::vector<Bytes> units = Units();
    ASSERT_EQ(3u, units.size());
    EXPECT_EQ(a, units[0]);
    Bytes b0 = b;
    b0.push_back(0);
    EXPECT_EQ(b0, units[1]);
    EXPECT_EQ(c, units[2]);
}

TEST_F(StmProcIntakeTest, TheFrameIsFlushedBeforeItGoesBackToItsPool)
{
    // A small last unit must leave with its frame, not wait in the link for the next one.
    Bytes data;
    Append(data, k4, sptest::Nal(100, 0x41));
    Bytes rec = Frame(data, 10, {});
    ASSERT_EQ(0u, Pack(rec));
    ASSERT_EQ(1u, owner.sent.size());
    EXPECT_EQ(sptest::Nal(100, 0x41), Bytes(owner.sent[0].begin() + 12, owner.sent[0].end()));
    std::fill(rec.begin(), rec.end(), 0xEE);  // the pool hands the buffer to the next frame
    Bytes next;
    Append(next, k4, sptest::Nal(100, 0x41));
    Bytes rec2 = Frame(next, 20, {});
    ASSERT_EQ(0u, Pack(rec2));
    ASSERT_EQ(2u, owner.sent.size());
    EXPECT_EQ(sptest::Nal(100, 0x41), Bytes(owner.sent[1].begin() + 12, owner.sent[1].end()));
}

TEST_F(StmProcIntakeTest, BadFramesAreRefusedWithoutReadingPastThem)
{
    struct Case {
        const char *name;
        Bytes data;
        std::initializer_list<u32> given;
        u32 outType;
        u32 result;
    } cases[] = {
        {"four bytes", {0, 0, 0, 1}, {}, 0, 0},
        {"real-time output", {0, 0, 0, 1, 0x41, 1, 2}, {}, 1, 1},
        {"output type 2", {0, 0, 0, 1, 0x41, 1, 2}, {}, 2, 1},
        {"given length past the end", {0, 0, 0, 1, 0x67, 1, 2, 3}, {0, 400}, 0, 1},
        {"given lengths past the end together", {0, 0, 0, 1, 0x67, 1, 2, 3, 0, 0, 0, 1, 0x68, 5}, {0, 8, 8}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rec = Frame(c.data, 1, c.given);
        reinterpret_cast<JVQV_STMPROC_ENC_RAW_STM_S *>(rec.data())->udwStmOutType = c.outType;
        EXPECT_EQ(c.result, Pack(rec));
        EXPECT_TRUE(owner.sent.empty());
    }
    JVQV_STMPROC_MSG_S msg{};
    EXPECT_EQ(1u, JVQVStmProcReceiveEncRawStm(&msg));
    Bytes rec = Frame({0, 0, 0, 1, 0x41, 1, 2}, 1, {});
    reinterpret_cast<JVQV_STMPROC_ENC_RAW_STM_S *>(rec.data())->udwEncNo = 4;  // no such channel
    EXPECT_EQ(1u, Pack(rec));
}

TEST_F(StmProcIntakeTest, AnAuxiliaryStreamNeverRepeatsAStampAndH265GetsItsLayer)
{
    chn->stEncConfig.udwStmType = 1;
    for (int i = 0; i < 2; ++i) {
        Bytes data;
        Append(data, k4, sptest::Nal(20, 0x41));
        Bytes rec = Frame(data, 7000, {});
        ASSERT_EQ(0u, Pack(rec));
    }
    ASSERT_EQ(2u, owner.sent.size());
    EXPECT_EQ(7000u, static_cast<u32>(owner.sent[0][6] << 8 | owner.sent[0][7]));
    EXPECT_EQ(7500u, static_cast<u32>(owner.sent[1][6] << 8 | owner.sent[1][7]));

    owner.sent.clear();
    chn->stEncConfig.udwStmType = 0;
    chn->stEncConfig.udwEncProto = RFC3984_PROTO_H265;
    Bytes data;
    Append(data, k4, {0x40, 0x01, 1, 2, 3});
    Append(data, k4, {0x26, 0x01, 4, 5, 6, 7});
    Bytes rec = Frame(data, 1, {});
    reinterpret_cast<JVQV_STMPROC_ENC_RAW_STM_S *>(rec.data())->udwTemporalLayer = 0;
    ASSERT_EQ(0u, Pack(rec));
    ASSERT_EQ(1u, owner.sent.size());  // one STAP-A of a mode-4 channel
    EXPECT_EQ(0x01, owner.sent[0][16] & 7);
}

// A key frame of 4 MB (x264 at QP 8 on a noisy 1920x1080 picture), each
// access unit in an encoded-frame buffer of the engine as codec control
// hands it over, cut by the intake and packed by the payload module, goes
// to ffmpeg over loopback: ffmpeg decodes what it decodes from the source.
TEST_F(StmProcIntakeTest, AFourMegabyteIdrFromAnEncodedFrameBufferDecodesInFfmpegAsTheSource)
{
    nuvi::testing::TempDir tmp;
    const std::string clip = tmp.file("big.264");
    ASSERT_EQ(0, sptest::Run({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                              "testsrc2=size=1920x1080:rate=30,noise=alls=100", "-frames:v", "3", "-c:v", "libx264",
                              "-preset", "ultrafast", "-profile:v", "baseline", "-qp", "8", "-f", "h264", clip}));
    const std::string s = nuvi::testing::ReadFile(clip);
    const std::vector<sptest::Unit> units = sptest::SplitAnnexB(Bytes(s.begin(), s.end()), false);
    ASSERT_FALSE(units.empty());
    size_t largest = 0;
    for (const sptest::Unit &u : units) {
        largest = std::max(largest, u.nal.size());
    }
    ASSERT_GE(largest, 4000000u) << "a key frame of 4 MB in one slice";
    ASSERT_EQ(2u, units.back().au);

    const u16 port = sptest::FreeUdpPort();
    const std::string sdp = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=big\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                            "m=video " + std::to_string(port) + " RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                            "a=fmtp:96 packetization-mode=1\r\n";
    nuvi::testing::WriteFile(tmp.file("h264.sdp"), sdp);
    // ffmpeg reading the stream; a test that stops early still ends it with a BYE and waits for it.
    struct Reader {
        std::thread run;
        u16 port;
        int fd = -1;
        bool End()
        {
            if (fd >= 0) {
                close(fd);
                fd = -1;
            }
            bool bye = false;
            if (run.joinable()) {
                bye = rtptest::SendRtcpBye(port);
                run.join();
            }
            return bye;
        }
        ~Reader() { (void)End(); }
    } reader{std::thread([&] {
                 sptest::Run({"ffmpeg", "-nostdin", "-protocol_whitelist", "file,udp,rtp", "-rw_timeout", "3000000",
                              "-buffer_size", "16777216", "-i", tmp.file("h264.sdp"), "-f", "framemd5", "-"},
                             tmp.file("got.md5"));
             }),
             port};
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return sptest::UdpPortBound(port); })) << "ffmpeg did not bind";
    reader.fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int fd = reader.fd;
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size_t packets = 0;
    for (size_t next = 0; next < units.size();) {
        const size_t au = units[next].au;
        std::vector<Bytes> nals;
        for (; next < units.size() && units[next].au == au; ++next) {
            nals.push_back(units[next].nal);
        }
        const Bytes rec = Frame(sptest::AnnexB(nals), static_cast<u32>(au * 3000), {});
        const u32 len = static_cast<u32>(rec.size());
        void *buf = JVQV_GetBuffer(JVQV_STMPROC_BUF_ENC_FRAME, len);
        ASSERT_NE(nullptr, buf) << "no encoded-frame buffer of " << len << " bytes";
        std::memcpy(buf, rec.data(), len);
        JVQV_STMPROC_MSG_S msg{};
        msg.ulParam1 = reinterpret_cast<u64>(buf);
        msg.ulParam2 = len;
        const u32 packed = JVQVStmProcReceiveEncRawStm(&msg);
        EXPECT_EQ(1u, JVQV_ReturnBuffer(buf, len, JVQV_STMPROC_BUF_ENC_FRAME));
        ASSERT_EQ(0u, packed) << "access unit " << au;
        ASSERT_FALSE(owner.sent.empty());
        for (size_t i = 0; i < owner.sent.size(); ++i) {
            const Bytes &p = owner.sent[i];
            ASSERT_LE(p.size(), 1200u);
            ASSERT_EQ(i + 1 == owner.sent.size(), (p[1] & 0x80) != 0) << "access unit " << au << ", packet " << i;
            // What ffmpeg has not read yet stays well inside its socket's buffer.
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return sptest::UdpRxQueued(port) < 64 * 1024; }))
                << "ffmpeg stopped reading";
            ASSERT_EQ(static_cast<ssize_t>(p.size()),
                      sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)));
        }
        packets += owner.sent.size();
        owner.sent.clear();
    }
    EXPECT_GT(packets, largest / 1200);
    // ffmpeg ends the stream at the BYE, also over packets it has not read yet.
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return sptest::UdpRxQueued(port) == 0; })) << "ffmpeg stopped reading";
    ASSERT_TRUE(reader.End()) << "ffmpeg's stream ends at a BYE behind the last packet";
    ASSERT_EQ(0, sptest::Run({"ffmpeg", "-nostdin", "-i", clip, "-f", "framemd5", "-"}, tmp.file("want.md5")));
    const auto want = sptest::Md5Column(nuvi::testing::ReadFile(tmp.file("want.md5")));
    EXPECT_EQ(3u, want.size());
    EXPECT_EQ(want, sptest::Md5Column(nuvi::testing::ReadFile(tmp.file("got.md5"))));
}

TEST(StmProcFrameStartTest, TheFirstSliceStartsAFrameAndShortPacketsNever)
{
    struct Case {
        const char *name;
        bool h265;
        u32 type, pre;
        Bytes pkt;
        u32 want;
    } cases[] = {
        {"SPS after PPS", false, 7, 8, Bytes(20, 0), 0},
        {"SPS after slice", false, 7, 1, Bytes(20, 0), 1},
        {"IDR after SPS", false, 5, 7, Bytes(20, 0xFF), 0},
        {"slice first_mb 0", false, 1, 1, sptest::Rtp(1, 1, false, {0x41, 0x80}), 1},
        {"slice first_mb 1", false, 1, 1, sptest::Rtp(1, 1, false, {0x41, 0x40}), 0},
        {"slice cut short", false, 1, 1, sptest::Rtp(1, 1, false, {0x41}), 0},
        {"FU-A start", false, 28, 1, sptest::Rtp(1, 1, false, {0x7C, 0x85, 0x80}), 1},
        {"FU-A middle", false, 28, 1, sptest::Rtp(1, 1, false, {0x7C, 0x05, 0x80}), 0},
        {"FU-A start cut short", false, 28, 1, sptest::Rtp(1, 1, false, {0x7C, 0x85}), 0},
        {"H.265 first slice", true, 1, 1, sptest::Rtp(1, 1, false, {0x02, 0x01, 0x80}), 1},
        {"H.265 cut short", true, 1, 1, sptest::Rtp(1, 1, false, {0x02, 0x01}), 0},
        {"H.265 FU start", true, 49, 1, sptest::Rtp(1, 1, false, {0x62, 0x01, 0x93, 0x80}), 1},
        {"H.265 FU start cut short", true, 49, 1, sptest::Rtp(1, 1, false, {0x62, 0x01, 0x93}), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        u32 start = 9;
        const u32 len = static_cast<u32>(c.pkt.size());
        EXPECT_EQ(0u, c.h265 ? JVQVStmProcH265CheckFrameStart(c.type, c.pre, 0, c.pkt.data(), &start, len)
                             : JVQVStmProcCheckFrameStart(c.type, c.pre, 0, c.pkt.data(), &start, len));
        EXPECT_EQ(c.want, start);
    }
    u32 start = 0;
    EXPECT_EQ(1u, JVQVStmProcCheckFrameStart(1, 1, 0, nullptr, &start, 0));
}

}  // namespace
