// The caster on loopback: its RTP opened by a second media sink under the
// same keys and multiplex id decodes in ffmpeg to the clip's frames; the
// loss patterns drop exactly the packets they name on send and on receive;
// feedback in the client's RTCP forms (generic NACK, PLI, FIR, TMMBR) is
// answered, and what is not feedback for the cast is refused and counted.
#include "endpoint_media_caster.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "loopback_udp.h"
#include "ffmpeg_output.h"
#include "nuvi_testing.h"

namespace {

using endpoint::CastCounts;
using endpoint::CasterOptions;
using endpoint::ClipOptions;
using endpoint::ClipPattern;
using endpoint::LossOptions;
using endpoint::LossPattern;
using endpoint::MediaCaster;
using endpoint::MediaCipher;
using endpoint::MediaCounts;
using endpoint::MediaKeys;
using endpoint::MediaSink;
using endpoint::MediaSinkOptions;
using loopback::Udp;
using Bytes = std::vector<uint8_t>;
constexpr std::chrono::milliseconds kBound{20000};
constexpr uint32_t kRtpMux = 0x2c;
constexpr uint32_t kRtcpMux = 0x2d;

struct TestClip {
    std::string path;
    size_t frames = 0;
    std::vector<std::string> md5;  // ffmpeg's framemd5 of the clip, one per frame
};


// Small clips, made once per program by the stand-in's own clip maker.
const TestClip &Clip(ClipPattern pattern, uint32_t keyInterval)
{
    static nuvi::testing::TempDir dir;
    static std::mutex lock;
    static std::map<std::pair<ClipPattern, uint32_t>, TestClip> clips;
    std::lock_guard<std::mutex> guard(lock);
    TestClip &c = clips[{pattern, keyInterval}];
    if (c.path.empty()) {
        EXPECT_TRUE(nuvi::testing::PeerInstalled("ffmpeg")) << nuvi::testing::MissingPeer("ffmpeg");
        ClipOptions o;
        o.pattern = pattern;
        o.width = 640;
        o.height = 360;
        o.frames = 60;
        o.keyInterval = keyInterval;
        c.path = dir.file("clip-" + std::to_string(static_cast<int>(pattern)) + "-" + std::to_string(keyInterval) +
                          ".264");
        std::string error;
        EXPECT_TRUE(endpoint::MakeTestClip(c.path, o, &error)) << error;
        std::string md5;
        EXPECT_TRUE(nuvi::testing::RunProgram(
            {"ffmpeg", "-nostdin", "-v", "error", "-i", c.path, "-f", "framemd5", "-"}, &md5));
        c.md5 = Md5Column(md5);
        c.frames = c.md5.size();
    }
    return c;
}

MediaKeys ZirKeys(uint32_t algorithm, uint8_t from)
{
    MediaKeys k;
    k.cipher = MediaCipher::kZir;
    k.algorithm = algorithm;
    for (size_t i = 0; i < 32; ++i) {
        k.key.push_back(static_cast<uint8_t>(from + i));
    }
    for (size_t i = 0; i < 16; ++i) {
        k.iv.push_back(static_cast<uint8_t>(from * 3 + i));
        k.aad.push_back(static_cast<uint8_t>(from * 5 + i));
    }
    return k;
}

std::unique_ptr<MediaSink> StartSink(const std::string &dir = std::string(),
                                     const std::map<uint8_t, std::string> &files = {})
{
    MediaSinkOptions o;
    o.multiplexLen = 2;
    o.directory = dir;
    o.h264Files = files;
    auto sink = std::make_unique<MediaSink>(o);
    std::string error;
    EXPECT_TRUE(sink->Start(&error)) << error;
    return sink;
}

void Put32(Bytes *b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) {
        b->push_back(static_cast<uint8_t>(v >> s));
    }
}

// An RTCP packet: common header (count/format, type, length from the
// body), then the body's words.
Bytes Rtcp(uint8_t fmt, uint8_t type, const std::vector<uint32_t> &words, uint32_t mux = kRtcpMux)
{
    Bytes b = {static_cast<uint8_t>(mux >> 8), static_cast<uint8_t>(mux), static_cast<uint8_t>(0x80 | fmt), type,
               0, static_cast<uint8_t>(words.size())};
    for (uint32_t w : words) {
        Put32(&b, w);
    }
    return b;
}

uint16_t Seq(const Bytes &d)
{
    return static_cast<uint16_t>((d[4] << 8) | d[5]);
}

// What the rule of endpoint_loss.h drops of the first n packets, a burst of
// burst packets started before packet burstAt.
std::vector<bool> ExpectedDrops(const LossOptions &o, size_t n, size_t burstAt = 0, uint32_t burst = 0)
{
    std::mt19937 random(o.seed);
    const uint64_t threshold = static_cast<uint64_t>(o.percent / 100.0 * 4294967296.0);
    std::vector<bool> out(n);
    for (size_t i = 0; i < n; ++i) {
        const bool r = random() < threshold;
        const bool periodic = o.burstEvery > 0 && i >= o.burstEvery && i % o.burstEvery < o.burstLength;
        const bool triggered = burst > 0 && i >= burstAt && i < burstAt + burst;
        out[i] = r || periodic || triggered;
    }
    return out;
}

LossOptions Loss(uint32_t seed, double percent, uint32_t length, uint32_t every)
{
    LossOptions o;
    o.seed = seed;
    o.percent = percent;
    o.burstLength = length;
    o.burstEvery = every;
    return o;
}

const struct LossCase {
    const char *name;
    LossOptions loss;
    uint32_t burst;  // started after 40 packets
} kLossCases[] = {
    {"random 10 %", Loss(7, 10, 0, 0), 0},
    {"3 in a row every 20", Loss(1, 0, 3, 20), 0},
    {"random 5 %, 2 every 16 and a burst of 6", Loss(99, 5, 2, 16), 6},
};

TEST(LossPatternTest, DropsExactlyThePacketsItsRuleNames)
{
    for (const LossCase &c : kLossCases) {
        SCOPED_TRACE(c.name);
        LossPattern p(c.loss);
        const std::vector<bool> want = ExpectedDrops(c.loss, 400, 40, c.burst);
        std::vector<bool> got;
        for (size_t i = 0; i < 400; ++i) {
            if (i == 40) {
                p.Burst(c.burst);
            }
            got.push_back(p.Drop());
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(p.Counts().offered, 400u);
        EXPECT_EQ(p.Counts().dropped, static_cast<uint64_t>(std::count(want.begin(), want.end(), true)));
    }
    // The random share holds over many packets; none and all are exact.
    for (double percent : {0.0, 2.0, 10.0, 100.0}) {
        LossPattern p(Loss(3, percent, 0, 0));
        for (int i = 0; i < 20000; ++i) {
            p.Drop();
        }
        EXPECT_NEAR(static_cast<double>(p.Counts().dropped), 200.0 * percent, 20000 * 0.006) << percent;
    }
    LossPattern p(Loss(3, 100, 0, 0));
    p.Reset(LossOptions());
    EXPECT_FALSE(p.Drop());
    EXPECT_EQ(p.Counts().offered, 1u);
}

// A cast from one sink's socket to a second sink, and what the second one got.
class CastTest : public ::testing::Test {
protected:
    void StartCast(const TestClip &clip, const MediaKeys &keys, CasterOptions o = CasterOptions(),
                   uint32_t burstBeforeStart = 0)
    {
        from_ = StartSink();
        to_ = StartSink(dir_.path(), {{endpoint::kMirrorPayloadType, "cast.264"}});
        to_->SetKeys(keys);
        to_->SetPayloadCheck([this](const uint8_t *p, size_t) {
            std::lock_guard<std::mutex> guard(lock_);
            seqs_.push_back(static_cast<uint16_t>((p[2] << 8) | p[3]));
            return true;
        });
        o.clipPath = clip.path;
        o.address = "127.0.0.1";
        o.port = to_->port();
        caster_ = std::make_unique<MediaCaster>(*from_, o);
        caster_->Burst(burstBeforeStart);
        std::string error;
        ASSERT_TRUE(caster_->Start(keys, kRtpMux, kRtcpMux, &error)) << error;
    }
    void TearDown() override
    {
        caster_.reset();
        to_.reset();
        from_.reset();
    }
    std::vector<uint16_t> Seqs()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return seqs_;
    }

    nuvi::testing::TempDir dir_;
    std::unique_ptr<MediaSink> from_;
    std::unique_ptr<MediaSink> to_;
    std::unique_ptr<MediaCaster> caster_;
    std::mutex lock_;
    std::vector<uint16_t> seqs_;
};

// Bits of a NAL unit's payload (emulation prevention bytes removed), read
// as the parameter sets code them.
class BitReader {
public:
    explicit BitReader(const Bytes &nal)
    {
        for (size_t i = 1; i < nal.size(); ++i) {
            if (i >= 3 && nal[i] == 3 && nal[i - 1] == 0 && nal[i - 2] == 0) {
                continue;
            }
            bytes_.push_back(nal[i]);
        }
    }
    uint32_t Bit()
    {
        const size_t byte = at_ / 8;
        const uint32_t b = byte < bytes_.size() ? (bytes_[byte] >> (7 - at_ % 8)) & 1u : 0u;
        ++at_;
        return b;
    }
    uint32_t Bits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v = v << 1 | Bit();
        }
        return v;
    }
    uint32_t Ue()
    {
        int zeros = 0;
        while (Bit() == 0 && zeros < 32) {
            ++zeros;
        }
        return (1u << zeros) - 1 + Bits(zeros);
    }

private:
    Bytes bytes_;
    size_t at_ = 0;
};

TEST(ClipTest, MadeClipsStartWithAnIdrAndRepeatItAtTheInterval)
{
    for (ClipPattern pattern : {ClipPattern::kStill, ClipPattern::kMoving, ClipPattern::kNumbered}) {
        const TestClip &clip = Clip(pattern, 30);
        ASSERT_EQ(clip.frames, 60u);
        const std::string data = nuvi::testing::ReadFile(clip.path);
        std::vector<endpoint::AccessUnit> units;
        std::string error;
        ASSERT_TRUE(endpoint::SplitAccessUnits(Bytes(data.begin(), data.end()), &units, &error)) << error;
        ASSERT_EQ(units.size(), 60u);
        for (size_t i = 0; i < units.size(); ++i) {
            EXPECT_EQ(units[i].idr, i % 30 == 0) << i;
        }
        // Each IDR carries its parameter sets, so a jump to it decodes.
        EXPECT_EQ(units[30].nals[0][0] & 0x1F, 7);
        // What the client's decoder takes: one slice a picture, picture
        // parameter sets without weighted prediction.
        size_t ppsSeen = 0;
        for (size_t i = 0; i < units.size(); ++i) {
            size_t slices = 0;
            for (const Bytes &nal : units[i].nals) {
                const int type = nal[0] & 0x1F;
                slices += (type == 1 || type == 5) ? 1 : 0;
                if (type != 8) {
                    continue;
                }
                ++ppsSeen;
                BitReader pps(nal);
                (void)pps.Ue();  // its id
                (void)pps.Ue();  // the sequence parameter set's
                (void)pps.Bits(2);  // entropy coding, field order
                ASSERT_EQ(pps.Ue(), 0u) << "slice groups";
                (void)pps.Ue();  // reference counts, lists 0 and 1
                (void)pps.Ue();
                EXPECT_EQ(pps.Bit(), 0u) << "weighted prediction in unit " << i;
                EXPECT_EQ(pps.Bits(2), 0u) << "weighted bi-prediction in unit " << i;
            }
            EXPECT_EQ(slices, 1u) << "unit " << i;
        }
        EXPECT_EQ(ppsSeen, 2u);
    }
    std::vector<endpoint::AccessUnit> units;
    std::string error;
    EXPECT_FALSE(endpoint::SplitAccessUnits(Bytes{0, 0, 1, 0x41, 0x9a, 0, 0, 1, 0x41, 0x9a}, &units, &error));
    EXPECT_EQ(error, "the clip does not start with an IDR");
    EXPECT_FALSE(endpoint::SplitAccessUnits(Bytes(64, 0xFF), &units, &error));
}

// Each decoded frame of a numbered clip reads back as its index, at the top
// and at the bottom; a grey block reads as no number; a clip without room
// for the code, or with more frames than it counts, is refused.
TEST(ClipTest, NumberedClipsCarryEachFramesIndexTwice)
{
    const uint32_t width = 640;
    const uint32_t height = 360;
    const TestClip &clip = Clip(ClipPattern::kNumbered, 30);
    std::string gray;
    ASSERT_TRUE(nuvi::testing::RunProgram(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", clip.path, "-f", "rawvideo", "-pix_fmt", "gray", "-"}, &gray));
    const size_t frameSize = size_t{width} * height;
    ASSERT_EQ(gray.size(), frameSize * 60);
    for (size_t i = 0; i < 60; ++i) {
        const auto luma = [&](uint32_t x, uint32_t y) {
            return static_cast<uint32_t>(static_cast<uint8_t>(gray[i * frameSize + size_t{y} * width + x]));
        };
        EXPECT_EQ(endpoint::ReadCodeRow(luma, 0), static_cast<int32_t>(i));
        EXPECT_EQ(endpoint::ReadCodeRow(luma, endpoint::CodeBottomY(height)), static_cast<int32_t>(i));
    }
    EXPECT_EQ(endpoint::ReadCodeRow([](uint32_t, uint32_t) { return 128u; }, 0), -1);

    nuvi::testing::TempDir dir;
    const struct {
        uint32_t width, height, frames;
    } refused[] = {{320, 360, 60}, {640, 120, 60}, {640, 360, endpoint::kCodeMaxFrames + 1}};
    for (const auto &r : refused) {
        ClipOptions o;
        o.pattern = ClipPattern::kNumbered;
        o.width = r.width;
        o.height = r.height;
        o.frames = r.frames;
        std::string error;
        EXPECT_FALSE(endpoint::MakeTestClip(dir.file("refused.264"), o, &error)) << r.width << "x" << r.height;
        EXPECT_NE(error.find("numbered"), std::string::npos) << error;
    }
}

// Both zir ciphers the client can key its mirror stream with, and clear.
TEST_F(CastTest, TheSinkOpensTheCastIntoTheClipsFrames)
{
    const struct Case {
        const char *name;
        ClipPattern pattern;
        MediaKeys keys;
    } cases[] = {
        {"AES-256-GCM, moving", ClipPattern::kMoving, ZirKeys(endpoint::kZirAlgAesGcm256, 0x21)},
        {"AES-CBC, still", ClipPattern::kStill, ZirKeys(endpoint::kZirAlgAesCbc, 0x42)},
        {"clear, moving", ClipPattern::kMoving, MediaKeys()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TestClip &clip = Clip(c.pattern, 30);
        ASSERT_NO_FATAL_FAILURE(StartCast(clip, c.keys));
        const uint32_t ssrc = caster_->Counts().ssrc;
        // One whole loop of the clip, and the next frame begun.
        ASSERT_TRUE(to_->WaitCounts(
            [&](const MediaCounts &m) { return m.bySsrc.count(ssrc) != 0 && m.bySsrc.at(ssrc).accessUnits > 60; },
            kBound));
        caster_->Stop();
        ASSERT_TRUE(to_->WaitQuiet(std::chrono::milliseconds(200), kBound));
        to_->Stop();
        const CastCounts sent = caster_->Counts();
        const MediaCounts got = to_->Counts();
        EXPECT_EQ(got.refused(), 0u);
        const endpoint::StreamCounts &s = got.bySsrc.at(ssrc);
        EXPECT_EQ(s.packets, sent.packets);
        EXPECT_EQ(s.opened, sent.packets);
        EXPECT_EQ(s.gaps + s.duplicates + s.nalDropped + s.malformed + s.unsupported, 0u);
        EXPECT_EQ(s.markers, sent.frames);
        EXPECT_EQ(s.frames, sent.frames);
        EXPECT_EQ(s.payloadType, endpoint::kMirrorPayloadType);
        EXPECT_EQ(got.byMultiplexId.at(kRtpMux).packets, sent.packets);
        EXPECT_EQ(s.frameTicks, (s.frames - 1) * 3000) << "90 kHz at 30 frames a second";
        std::string md5;
        ASSERT_TRUE(nuvi::testing::RunProgram(
            {"ffmpeg", "-nostdin", "-v", "error", "-i", to_->FilePath(ssrc), "-f", "framemd5", "-"}, &md5));
        std::vector<std::string> frames = Md5Column(md5);
        ASSERT_GE(frames.size(), clip.frames);
        frames.resize(clip.frames);
        EXPECT_EQ(frames, clip.md5);
        TearDown();
    }
}

// Large key frames go as FU-A within the MTU, parameter sets as STAP-A,
// the still picture's small P slices alone.
TEST_F(CastTest, PacketsStayWithinTheMtuInEachPayloadStructure)
{
    CasterOptions o;
    o.mtu = 600;
    o.frameRate = 120;
    ASSERT_NO_FATAL_FAILURE(StartCast(Clip(ClipPattern::kStill, 30), MediaKeys(), o));
    ASSERT_TRUE(caster_->WaitCounts([](const CastCounts &c) { return c.frames >= 31; }, kBound));
    caster_->Stop();
    const CastCounts c = caster_->Counts();
    std::map<uint8_t, size_t> structures;
    // The newest packets, which the history still keeps.
    for (uint64_t i = 0; i < c.packets && i < 1000; ++i) {
        Bytes d;
        ASSERT_TRUE(caster_->Sent(static_cast<uint16_t>(c.firstSeq + c.packets - 1 - i), &d));
        ASSERT_LE(d.size(), 2u + 12u + 600u);
        EXPECT_EQ(d[3] & 0x7F, endpoint::kMirrorPayloadType);
        ++structures[d[14] & 0x1F];
    }
    EXPECT_GT(structures[24], 0u) << "STAP-A";
    EXPECT_GT(structures[28], 0u) << "FU-A";
    EXPECT_GT(structures[1], 0u) << "single P slices";
    std::string error;
    MediaCaster bad(*from_, o);
    EXPECT_FALSE(bad.Start(MediaKeys(), kRtpMux, kRtcpMux, &error));
    EXPECT_EQ(error, "cannot read the clip ");
    MediaKeys shortKey = ZirKeys(endpoint::kZirAlgAesGcm256, 1);
    shortKey.key.resize(16);
    o.clipPath = Clip(ClipPattern::kMoving, 30).path;
    MediaCaster unkeyed(*from_, o);
    EXPECT_FALSE(unkeyed.Start(shortKey, kRtpMux, kRtcpMux, &error));
    EXPECT_FALSE(unkeyed.running());
}

// The loss patterns on what the caster sends: the receiving sink misses
// exactly the sequence numbers the rule names.
TEST_F(CastTest, SendLossDropsThePacketsItsRuleNames)
{
    for (const LossCase &c : kLossCases) {
        SCOPED_TRACE(c.name);
        CasterOptions o;
        o.frameRate = 240;
        o.loss = c.loss;
        // A burst the test starts: here before the first packet.
        ASSERT_NO_FATAL_FAILURE(
            StartCast(Clip(ClipPattern::kMoving, 30), ZirKeys(endpoint::kZirAlgAesGcm256, 9), o, c.burst));
        ASSERT_TRUE(caster_->WaitCounts([](const CastCounts &k) { return k.packets >= 300; }, kBound));
        caster_->Stop();
        ASSERT_TRUE(to_->WaitQuiet(std::chrono::milliseconds(200), kBound));
        const CastCounts sent = caster_->Counts();
        const std::vector<bool> want = ExpectedDrops(c.loss, sent.packets, 0, c.burst);
        std::set<uint16_t> arrived;
        for (uint16_t s : Seqs()) {
            arrived.insert(static_cast<uint16_t>(s - sent.firstSeq));
        }
        std::vector<bool> got(sent.packets);
        for (size_t i = 0; i < got.size(); ++i) {
            got[i] = arrived.count(static_cast<uint16_t>(i)) == 0;
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(sent.dropped, static_cast<uint64_t>(std::count(want.begin(), want.end(), true)));
        EXPECT_GT(sent.dropped, 0u);
        TearDown();
        seqs_.clear();
    }
}

// The same patterns on what the sink receives: dropped before they are
// counted or opened.
TEST(ReceiveLossTest, TheSinkLosesThePacketsItsRuleNames)
{
    for (const LossCase &c : kLossCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<MediaSink> sink = StartSink();
        sink->SetReceiveLoss(c.loss);
        std::mutex lock;
        std::set<uint16_t> arrived;
        sink->SetPayloadCheck([&](const uint8_t *p, size_t) {
            std::lock_guard<std::mutex> guard(lock);
            arrived.insert(static_cast<uint16_t>((p[2] << 8) | p[3]));
            return true;
        });
        Udp client;
        constexpr size_t kPackets = 300;
        for (size_t i = 0; i < kPackets; ++i) {
            if (i == 40 && c.burst > 0) {
                ASSERT_TRUE(nuvi::testing::WaitFor([&] { return sink->ReceiveLoss().offered == 40; }, kBound));
                sink->ReceiveBurst(c.burst);
            }
            Bytes d = {0, 0x2a, 0x80, 96, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 0, 0, 0, 1, 0, 0, 0, 7,
                       0x41, 0x9a};
            client.SendTo(sink->port(), d);
        }
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return sink->ReceiveLoss().offered == kPackets; }, kBound));
        const std::vector<bool> want = ExpectedDrops(c.loss, kPackets, 40, c.burst);
        const uint64_t lost = static_cast<uint64_t>(std::count(want.begin(), want.end(), true));
        ASSERT_TRUE(sink->WaitCounts([&](const MediaCounts &m) { return m.rtpPackets == kPackets - lost; }, kBound));
        std::vector<bool> got(kPackets);
        {
            std::lock_guard<std::mutex> guard(lock);
            for (size_t i = 0; i < kPackets; ++i) {
                got[i] = arrived.count(static_cast<uint16_t>(i)) == 0;
            }
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(sink->ReceiveLoss().dropped, lost);
        EXPECT_EQ(sink->Counts().datagrams, kPackets - lost) << "lost before they are counted";
    }
}

// A cast to a plain socket that plays the client: it learns the cast's
// address from the first datagram and sends the feedback.
class FeedbackTest : public ::testing::Test {
protected:
    void Start(const TestClip &clip)
    {
        sink_ = StartSink();
        CasterOptions o;
        o.clipPath = clip.path;
        caster_ = std::make_unique<MediaCaster>(*sink_, o);
        std::string error;
        ASSERT_TRUE(caster_->Start(MediaKeys(), kRtpMux, kRtcpMux, &error)) << error;
        ssrc_ = caster_->Counts().ssrc;
        // Nothing is sent before the client's first datagram shows where it is.
        ASSERT_TRUE(caster_->WaitCounts([](const CastCounts &c) { return c.framesWaiting >= 1; }, kBound));
        EXPECT_EQ(caster_->Counts().packets, 0u);
        client_.SendTo(sink_->port(), Rtcp(0, 201, {0x11112222}));
        ASSERT_TRUE(caster_->WaitCounts([](const CastCounts &c) { return c.reports == 1; }, kBound));
    }
    // Reads the cast until done holds for the datagrams so far, by sequence
    // number (every copy kept).
    bool Read(const std::function<bool(const std::map<uint16_t, std::vector<Bytes>> &)> &done)
    {
        const auto end = std::chrono::steady_clock::now() + kBound;
        Bytes d;
        uint16_t from = 0;
        while (!done(got_)) {
            if (std::chrono::steady_clock::now() > end || !client_.Receive(&d, kBound, &from)) {
                return false;
            }
            EXPECT_EQ(from, sink_->port()) << "the cast leaves from the sink's port";
            EXPECT_EQ((d[0] << 8) | d[1], static_cast<int>(kRtpMux));
            got_[Seq(d)].push_back(d);
        }
        return true;
    }

    Udp client_;
    std::unique_ptr<MediaSink> sink_;
    std::unique_ptr<MediaCaster> caster_;
    uint32_t ssrc_ = 0;
    std::map<uint16_t, std::vector<Bytes>> got_;
};

// A generic NACK gets the packets it names again, unchanged; names the
// caster no longer keeps, or for another SSRC, get nothing.
TEST_F(FeedbackTest, NackedPacketsAreSentAgainUnchanged)
{
    ASSERT_NO_FATAL_FAILURE(Start(Clip(ClipPattern::kMoving, 30)));
    ASSERT_TRUE(Read([](const std::map<uint16_t, std::vector<Bytes>> &g) { return g.size() >= 40; }));
    const uint16_t first = caster_->Counts().firstSeq;
    const uint16_t pid = static_cast<uint16_t>(first + 5);
    // pid, pid + 2 and pid + 3 (BLP bits 1 and 2), then one never sent.
    client_.SendTo(sink_->port(), Rtcp(1, 205, {0x11112222, ssrc_, (uint32_t{pid} << 16) | 0x0006,
                                                (uint32_t{static_cast<uint16_t>(first - 100)} << 16)}));
    ASSERT_TRUE(caster_->WaitCounts([](const CastCounts &c) { return c.retransmitted == 3; }, kBound));
    for (uint16_t s : {pid, static_cast<uint16_t>(pid + 2), static_cast<uint16_t>(pid + 3)}) {
        ASSERT_TRUE(Read([s](const std::map<uint16_t, std::vector<Bytes>> &g) {
            return g.count(s) != 0 && g.at(s).size() == 2;
        })) << s;
        EXPECT_EQ(got_[s][0], got_[s][1]) << s;
    }
    EXPECT_EQ(got_[static_cast<uint16_t>(pid + 1)].size(), 1u);
    CastCounts c = caster_->Counts();
    EXPECT_EQ(c.nacks, 1u);
    EXPECT_EQ(c.nackedPackets, 4u);
    EXPECT_EQ(c.nackMisses, 1u);
    client_.SendTo(sink_->port(), Rtcp(1, 205, {0x11112222, ssrc_ + 1, uint32_t{pid} << 16}));
    ASSERT_TRUE(caster_->WaitCounts([](const CastCounts &k) { return k.rtcpOtherSsrc == 1; }, kBound));
    EXPECT_EQ(caster_->Counts().retransmitted, 3u);
}

// A PLI or a FIR makes the next frame sent an IDR: the clip's only one,
// at its start, here.
TEST_F(FeedbackTest, KeyFrameRequestsMakeTheNextFrameAnIdr)
{
    const struct Case {
        const char *name;
        uint8_t fmt;
        bool fir;
    } cases[] = {{"PLI", 1, false}, {"FIR", 4, true}};
    ASSERT_NO_FATAL_FAILURE(Start(Clip(ClipPattern::kMoving, 60)));
    uint64_t requests = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Away from the clip's own IDR at its start.
        ASSERT_TRUE(caster_->WaitCounts(
            [](const CastCounts &c) { return c.frames - c.lastIdrFrame >= 5 && c.frames - c.lastIdrFrame < 50; },
            kBound));
        const uint64_t idrs = caster_->Counts().idrFrames;
        client_.SendTo(sink_->port(), k.fir ? Rtcp(k.fmt, 206, {0x11112222, 0, ssrc_, 0x01000000})
                                            : Rtcp(k.fmt, 206, {0x11112222, ssrc_}));
        uint64_t framesThen = 0;
        ASSERT_TRUE(caster_->WaitCounts(
            [&](const CastCounts &c) {
                framesThen = c.frames;
                return c.keyFrameRequests == requests + 1;
            },
            kBound));
        ++requests;
        ASSERT_TRUE(caster_->WaitCounts([&](const CastCounts &c) { return c.idrFrames == idrs + 1; }, kBound));
        EXPECT_LE(caster_->Counts().lastIdrFrame, framesThen + 1) << "at the latest after the frame being sent";
        EXPECT_EQ(k.fir ? caster_->Counts().firs : caster_->Counts().plis, 1u);
    }
}

// TMMBR is recorded; RTCP that is not feedback the caster reads is refused
// and counted, by the caster or, where its headers do not fit, by the sink.
TEST_F(FeedbackTest, BandwidthRequestsAreRecordedAndOtherRtcpRefused)
{
    ASSERT_NO_FATAL_FAILURE(Start(Clip(ClipPattern::kMoving, 30)));
    // 2048 kbit/s: mantissa 128000, exponent 4.
    client_.SendTo(sink_->port(), Rtcp(3, 205, {0x11112222, 0, ssrc_, (4u << 26) | (128000u << 9) | 40}));
    ASSERT_TRUE(caster_->WaitCounts([](const CastCounts &c) { return c.tmmbrs == 1; }, kBound));
    EXPECT_EQ(caster_->Counts().lastBandwidth, 2048000u);

    const struct Case {
        const char *name;
        Bytes datagram;
        uint64_t refused;     // by the caster
        uint64_t otherMux;
        uint64_t truncated;   // by the sink
    } cases[] = {
        {"NACK without an item", Rtcp(1, 205, {0x11112222, ssrc_}), 1, 0, 0},
        {"PLI cut short", Rtcp(1, 206, {0x11112222}), 1, 0, 0},
        {"unknown feedback format", Rtcp(15, 206, {0x11112222, ssrc_}), 1, 0, 0},
        {"extended report", Rtcp(0, 207, {0x11112222, 0}), 1, 0, 0},
        {"FIR with half an item", Rtcp(4, 206, {0x11112222, 0, ssrc_}), 1, 0, 0},
        {"length past the datagram", [&] {
             Bytes b = Rtcp(1, 205, {0x11112222, ssrc_, 0x00050000});
             b[5] = 9;
             return b;
         }(), 0, 0, 1},
        {"second packet of a compound cut", [&] {
             Bytes b = Rtcp(0, 201, {0x11112222});
             b.insert(b.end(), {0x81, 205, 0, 9, 0, 0});
             return b;
         }(), 1, 0, 0},
        {"another stream's multiplex id", Rtcp(1, 206, {0x11112222, ssrc_}, 0x2b), 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CastCounts before = caster_->Counts();
        const MediaCounts sinkBefore = sink_->Counts();
        client_.SendTo(sink_->port(), c.datagram);
        ASSERT_TRUE(sink_->WaitCounts(
            [&](const MediaCounts &m) {
                return m.rtcpPackets + m.truncated > sinkBefore.rtcpPackets + sinkBefore.truncated;
            },
            kBound));
        ASSERT_TRUE(caster_->WaitCounts(
            [&](const CastCounts &k) {
                return k.rtcpRefused == before.rtcpRefused + c.refused && k.rtcpOtherMux == before.rtcpOtherMux + c.otherMux;
            },
            kBound));
        EXPECT_EQ(sink_->Counts().truncated, sinkBefore.truncated + c.truncated);
        EXPECT_EQ(caster_->Counts().keyFrameRequests, 0u);
        EXPECT_EQ(caster_->Counts().retransmitted, 0u);
    }
}

// A cast with a time limit ends by itself and says so once.
TEST(CastEndTest, ATimeLimitEndsTheCastByItself)
{
    std::unique_ptr<MediaSink> sink = StartSink();
    std::atomic<int> ended{0};
    CasterOptions o;
    o.clipPath = Clip(ClipPattern::kStill, 30).path;
    o.address = "127.0.0.1";
    o.port = sink->port();
    o.endAfter = std::chrono::milliseconds(300);
    o.ended = [&ended] { ++ended; };
    MediaCaster caster(*sink, o);
    ASSERT_TRUE(caster.Start(MediaKeys(), kRtpMux, kRtcpMux));
    ASSERT_TRUE(caster.WaitCounts([](const CastCounts &c) { return !c.running; }, kBound));
    EXPECT_GT(caster.Counts().frames, 0u);
    caster.Stop();
    EXPECT_EQ(ended.load(), 1);
}

}  // namespace
