// The media sink against what the client sends: an x264 clip (made by
// ffmpeg) packed into RTP by the video engine's payload module (single NAL
// units, STAP-A, FU-A at 1200 bytes), protected by the media-process crypto
// layer (the zir cipher and the SRTP profiles), sent with a multiplex id
// over loopback UDP. Every cipher case: the sink's Annex B file decodes in
// ffmpeg without error to the very pictures of the clip, and the counts
// agree with what was sent; with other keys nothing opens and nothing is
// written.
#include "endpoint_media_sink.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "crypto_layer.h"
#include "jvqv_base.h"
#include "ffmpeg_output.h"
#include "nuvi_testing.h"
#include "rfc3984.h"

namespace {

using endpoint::MediaCipher;
using endpoint::MediaCounts;
using endpoint::MediaKeys;
using endpoint::MediaSink;
using endpoint::MediaSinkOptions;
using endpoint::SrtpProfile;
using endpoint::StreamCounts;
using Bytes = std::vector<uint8_t>;

constexpr std::chrono::milliseconds kBound{20000};
constexpr uint8_t kPt = 96;
constexpr uint32_t kSsrc = 0x5EC0A11u;
constexpr uint16_t kMultiplexId = 0x2a;
constexpr uint32_t kMaxPacket = 1200;  // the endpoint's packets, header included
constexpr uint32_t kTicksPerFrame = 4500;  // 20 frames a second at 90 kHz

// ---- the clip ----

struct Unit {
    Bytes nal;
    size_t au;
};

// NAL units of an Annex B stream whose access units each begin with an
// access unit delimiter (x264's aud=1).
std::vector<Unit> SplitAnnexB(const Bytes &s)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    std::vector<Unit> units;
    size_t au = 0;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : s.size();
        while (end > starts[k] && s[end - 1] == 0) {
            --end;
        }
        Bytes nal(s.begin() + static_cast<long>(starts[k]), s.begin() + static_cast<long>(end));
        if (nal.empty()) {
            continue;
        }
        if ((nal[0] & 0x1F) == 9 && !units.empty()) {
            ++au;
        }
        units.push_back({nal, au});
    }
    return units;
}

struct Clip {
    std::string path;
    std::vector<Unit> units;
    size_t accessUnits = 0;
    std::string framemd5;  // ffmpeg's decode of the clip
};


// Two seconds of testsrc2 at 640x360, 20 frames a second, with key frames
// large enough for FU-A and parameter sets small enough for STAP-A.
const Clip &TheClip()
{
    static nuvi::testing::TempDir dir;  // removed when the program ends
    static Clip clip;
    static std::once_flag once;
    std::call_once(once, [] {
        EXPECT_TRUE(nuvi::testing::PeerInstalled("ffmpeg")) << nuvi::testing::MissingPeer("ffmpeg");
        clip.path = dir.file("clip.264");
        EXPECT_TRUE(nuvi::testing::RunProgram(
            {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=20", "-t",
             "2", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-g",
             "10", "-b:v", "2M", "-x264-params", "aud=1", "-f", "h264", clip.path}));
        const std::string data = nuvi::testing::ReadFile(clip.path);
        clip.units = SplitAnnexB(Bytes(data.begin(), data.end()));
        clip.accessUnits = clip.units.empty() ? 0 : clip.units.back().au + 1;
        EXPECT_TRUE(nuvi::testing::RunProgram(
            {"ffmpeg", "-nostdin", "-v", "error", "-i", clip.path, "-f", "framemd5", "-"}, &clip.framemd5));
    });
    return clip;
}

// ---- the engine's RTP payload module ----

// Loads the engine's buffer queues once (the module bounds a unit by them).
void LoadQueues()
{
    static nuvi::testing::TempDir dir;  // removed when the program ends
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string video = dir.file("video");
        mkdir(video.c_str(), 0755);
        for (const char *f : {"nuvi_video_terminal_info.xml", "nuvi_video_memory_queue.xml"}) {
            nuvi::testing::WriteFile(video + "/" + f,
                                     nuvi::testing::ReadFile(std::string(NUVI_SOURCE_DIR) + "/config/video/" + f));
        }
        const std::string queues = video + "/nuvi_video_memory_queue.xml";
        EXPECT_EQ(0u, InitVideoConfigPath(video.c_str()));
        EXPECT_EQ(0u, NuviVideoInitTerminalInfo());
        EXPECT_EQ(0u, NuviVideoInitMemQueue(queues.c_str(), static_cast<u32>(queues.size() + 1)));
        EXPECT_EQ(0u, JVQV_CreateQueue());
    });
}

// The packets the module hands on (its callbacks carry no context).
std::vector<Bytes> *g_packets = nullptr;

u32 GetFreeRtpBuf(u32, u8 **buf, i32 *size)
{
    *buf = static_cast<u8 *>(std::calloc(1, RFC3984_BUF_SIZE));
    *size = RFC3984_BUF_SIZE;
    return *buf != nullptr ? 0 : 1;
}

u32 RtnStmBuf(u32, u8 *buf, i32)
{
    std::free(buf);
    return 0;
}

u32 SndFullRtpBuf(u32, u8 *buf, i32 len)
{
    if (buf != nullptr && len > 0) {
        g_packets->emplace_back(buf, buf + len);
    }
    std::free(buf);
    return 0;
}

// The clip's RTP packets, one list per access unit, as a channel of mode 4
// packs them: with FU-A forced (as a send channel is made: units that fit
// go alone, larger ones as FU-A) or aggregating the small units of one
// stamp into STAP-A.
using Packets = std::vector<std::vector<Bytes>>;
Packets Pack(const Clip &clip, bool forcedFu)
{
    LoadQueues();
    Rfc3984InitParam p{};
    p.udwChnSwitch = 1;
    p.eChnType = RFC3984_PACK_CHN;
    p.eInType = RFC3984_IN_RAW;
    p.udwProtocol = RFC3984_PROTO_H264;
    p.udwPackFrmRate = 20;
    p.udwMaxPackSize = kMaxPacket;
    p.udwPayloadType = kPt;
    p.udwPacketMode = 4;
    p.bEnableFuANum = forcedFu ? 1 : 0;
    Rfc3984Handle *h = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    EXPECT_NE(h, nullptr);
    if (h == nullptr) {
        return {};
    }
    EXPECT_EQ(0u, Rfc3984SetRtpBufFunc(h, GetFreeRtpBuf, RtnStmBuf, SndFullRtpBuf));
    EXPECT_EQ(0u, Rfc3984SetSsrc(h, kSsrc));
    Packets out(clip.accessUnits);
    for (size_t i = 0; i < clip.units.size(); ++i) {
        const Unit &u = clip.units[i];
        const bool last = i + 1 == clip.units.size() || clip.units[i + 1].au != u.au;
        g_packets = &out[u.au];
        u8 *buf = static_cast<u8 *>(std::calloc(1, std::max<size_t>(RFC3984_BUF_SIZE, u.nal.size())));
        std::memcpy(buf, u.nal.data(), u.nal.size());
        EXPECT_EQ(0u, Rfc3984Process(h, buf, static_cast<i32>(u.nal.size()), static_cast<u32>(u.au * kTicksPerFrame),
                                     last ? 1 : 0, 0));
        if (last) {
            EXPECT_EQ(0u, Rfc3984Clear(h));
        }
    }
    g_packets = nullptr;
    EXPECT_EQ(0u, Rfc3984FreeHandle(h));
    return out;
}

const Packets &ThePackets(bool forcedFu = true)
{
    static const Packets forced = Pack(TheClip(), true);
    static const Packets aggregated = Pack(TheClip(), false);
    return forcedFu ? forced : aggregated;
}

// ---- the media-process crypto layer ----

struct Cipher {
    const char *name;
    MediaCipher kind;
    u32 algorithm;      // zir: the algorithm id; SRTP: the encryption algorithm
    u32 authAlgorithm;  // SRTP
    SrtpProfile profile;
    size_t keyLen;
    size_t saltLen;     // SRTP
};

const Cipher kCiphers[] = {
    {"clear", MediaCipher::kClear, 0, 0, SrtpProfile::kAesCm128HmacSha1_80, 0, 0},
    {"zir AES-256-GCM", MediaCipher::kZir, CRYPTO_ALG_AES_GCM_256, 0, SrtpProfile::kAesCm128HmacSha1_80, 32, 0},
    {"zir AES-256-CBC", MediaCipher::kZir, CRYPTO_ALG_AES_CBC_4096, 0, SrtpProfile::kAesCm128HmacSha1_80, 32, 0},
    {"SRTP AES_CM_128_HMAC_SHA1_80", MediaCipher::kSrtp, CRYPTO_ALG_AES_CTR_128, CRYPTO_ALG_HMAC_SHA1_80,
     SrtpProfile::kAesCm128HmacSha1_80, 16, 14},
    {"SRTP AES_CM_128_HMAC_SHA1_32", MediaCipher::kSrtp, CRYPTO_ALG_AES_CTR_128, CRYPTO_ALG_HMAC_SHA1_32,
     SrtpProfile::kAesCm128HmacSha1_32, 16, 14},
    {"SRTP AES_256_CM_HMAC_SHA1_80", MediaCipher::kSrtp, CRYPTO_ALG_AES_CTR_256, CRYPTO_ALG_HMAC_SHA1_80,
     SrtpProfile::kAes256CmHmacSha1_80, 32, 14},
    {"SRTP AEAD_AES_256_GCM", MediaCipher::kSrtp, CRYPTO_ALG_AES_GCM_256, 0, SrtpProfile::kAeadAes256Gcm, 32, 12},
};

Bytes Filled(size_t n, uint8_t from)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(from + 11 * i);
    }
    return b;
}

// The keys of a case, from a seed: the sink's form and the client's record.
MediaKeys SinkKeys(const Cipher &c, uint8_t seed)
{
    MediaKeys k;
    k.cipher = c.kind;
    k.srtpProfile = c.profile;
    k.algorithm = c.algorithm == CRYPTO_ALG_AES_GCM_256 ? endpoint::kZirAlgAesGcm256 : endpoint::kZirAlgAesCbc;
    k.key = Filled(c.keyLen, seed);
    if (c.kind == MediaCipher::kZir) {
        k.iv = Filled(16, seed + 1);
        k.aad = Filled(16, seed + 2);
    } else if (c.kind == MediaCipher::kSrtp) {
        k.salt = Filled(c.saltLen, seed + 3);
    }
    return k;
}

// The client's crypto session for a case (null for clear), as the stream
// layer creates it from the channel's record.
CryptoSession *ClientSession(const Cipher &c, uint8_t seed)
{
    const MediaKeys k = SinkKeys(c, seed);
    CryptoSession *s = nullptr;
    if (c.kind == MediaCipher::kZir) {
        ZirSecureCrypto z{};
        for (ZirSecureKey &key : z.keys) {
            key.algorithm = c.algorithm;
            std::memcpy(key.key, k.key.data(), k.key.size());
            key.keylen = static_cast<u32>(k.key.size());
            key.pt = kPt;
        }
        z.algNum = MP_ZIR_KEY_MAX;
        std::memcpy(z.iv, k.iv.data(), k.iv.size());
        z.ivlen = static_cast<u32>(k.iv.size());
        std::memcpy(z.aad, k.aad.data(), k.aad.size());
        z.addLen = static_cast<u32>(k.aad.size());
        EXPECT_EQ(CRYPTO_OK, CryptoSessionCreate(CRYPTO_EN_ZIR, &z, &s));
    } else if (c.kind == MediaCipher::kSrtp) {
        SrtpSecureCrypto r{};
        const bool gcm = c.algorithm == CRYPTO_ALG_AES_GCM_256;
        r.encAlg = c.algorithm;
        r.authAlg = c.authAlgorithm;
        r.isRtpEnc = r.isRtcpEnc = 1;
        r.isRtpAuth = r.isRtcpAuth = gcm ? 0 : 1;
        r.keyNum = 1;
        SrtpSecureKey &key = r.keys[0];
        key.masterKeyLen = static_cast<u8>(k.key.size());
        key.saltLen = static_cast<u8>(k.salt.size());
        std::memcpy(key.masterKey, k.key.data(), k.key.size());
        std::memcpy(key.salt, k.salt.data(), k.salt.size());
        r.rtpKeyLen = r.rtcpKeyLen = static_cast<u32>(k.key.size());
        r.rtpAuthKeyLen = r.rtcpAuthKeyLen = gcm ? 0 : 20;
        r.rtpSaltLen = r.rtcpSaltLen = static_cast<u32>(k.salt.size());
        EXPECT_EQ(CRYPTO_OK, CryptoSessionCreate(CRYPTO_EN_SRTP_MP, &r, &s));
    }
    return s;
}

// ---- the road ----

class MediaRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(TheClip().accessUnits, 30u);
        ASSERT_EQ(ThePackets().size(), TheClip().accessUnits);
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override { close(fd_); }

    std::unique_ptr<MediaSink> StartSink(const MediaKeys &keys)
    {
        MediaSinkOptions o;
        o.multiplexLen = 2;
        o.directory = dir_.path();
        o.h264Files = {{kPt, "share.264"}};
        auto sink = std::make_unique<MediaSink>(o);
        std::string error;
        EXPECT_TRUE(sink->Start(&error)) << error;
        sink->SetKeys(keys);
        return sink;
    }

    // Protects one packet as the client does (clear without a session) and
    // sends it behind the multiplex id.
    void SendOne(const MediaSink &sink, CryptoSession *session, const Bytes &p)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(sink.port());
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        Bytes out(2 + p.size() + SRTP_OUT_MARGIN + 32);
        out[0] = static_cast<uint8_t>(kMultiplexId >> 8);
        out[1] = static_cast<uint8_t>(kMultiplexId);
        u32 n = static_cast<u32>(p.size());
        if (session != nullptr) {
            EXPECT_EQ(CRYPTO_OK, CryptoEncrypt(session, p.data(), n, out.data() + 2, &n));
        } else {
            std::memcpy(out.data() + 2, p.data(), n);
        }
        EXPECT_EQ(sendto(fd_, out.data(), n + 2, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(n + 2));
    }

    // Sends every packet, one access unit at a time, each only once the
    // sink has read the ones before (the socket never overflows). The
    // number of datagrams sent.
    uint64_t Send(MediaSink &sink, CryptoSession *session, const Packets &packets = ThePackets())
    {
        uint64_t sent = 0;
        for (const std::vector<Bytes> &au : packets) {
            for (const Bytes &p : au) {
                SendOne(sink, session, p);
                ++sent;
            }
            EXPECT_TRUE(sink.WaitCounts([sent](const MediaCounts &c) { return c.rtpPackets >= sent; }, kBound));
        }
        return sent;
    }

    nuvi::testing::TempDir dir_;
    int fd_ = -1;
};

// How many packets of each payload structure (1 for single NAL units).
std::map<uint8_t, size_t> Structures(const Packets &packets)
{
    std::map<uint8_t, size_t> out;
    for (const std::vector<Bytes> &au : packets) {
        for (const Bytes &p : au) {
            EXPECT_GT(p.size(), 12u);
            EXPECT_LE(p.size(), kMaxPacket);
            const uint8_t type = p.size() > 12 ? p[12] & 0x1F : 0;
            ++out[type == 24 || type == 28 ? type : 1];
        }
    }
    return out;
}

TEST_F(MediaRoadTest, EveryCipherDeliversTheClipThatFfmpegDecodesUnchanged)
{
    const Clip &clip = TheClip();
    // Between them the two packings carry all three payload structures.
    std::map<uint8_t, size_t> forced = Structures(ThePackets(true)), aggregated = Structures(ThePackets(false));
    EXPECT_GT(forced[1], 0u);
    EXPECT_GT(forced[28], 0u);
    EXPECT_EQ(forced[24], 0u);
    EXPECT_GT(aggregated[24], 0u);
    EXPECT_GT(aggregated[28], 0u);
    for (bool forcedFu : {true, false}) {
        for (const Cipher &c : kCiphers) {
            SCOPED_TRACE(std::string(c.name) + (forcedFu ? ", FU-A forced" : ", STAP-A"));
            std::unique_ptr<MediaSink> sink = StartSink(SinkKeys(c, 0x10));
            CryptoSession *session = ClientSession(c, 0x10);
            ASSERT_EQ(session == nullptr, c.kind == MediaCipher::kClear);
            const uint64_t sent = Send(*sink, session, ThePackets(forcedFu));
            CryptoSessionDestory(&session);
            sink->Stop();

            const MediaCounts all = sink->Counts();
            EXPECT_EQ(all.refused(), 0u);
            ASSERT_EQ(all.bySsrc.count(kSsrc), 1u);
            const StreamCounts &s = all.bySsrc.at(kSsrc);
            EXPECT_EQ(s.packets, sent);
            EXPECT_EQ(s.opened, sent);
            EXPECT_EQ(s.gaps + s.duplicates + s.late, 0u);
            EXPECT_EQ(s.frames, clip.accessUnits);
            EXPECT_EQ(s.accessUnits, clip.accessUnits);
            EXPECT_EQ(s.nalUnits, clip.units.size());
            EXPECT_EQ(s.nalDropped + s.malformed + s.unsupported + s.otherPayload + s.writeFailures, 0u);
            EXPECT_EQ(all.byMultiplexId.at(kMultiplexId).packets, sent);

            const std::string file = sink->FilePath(kSsrc);
            ASSERT_EQ(file, dir_.file("share.264"));
            EXPECT_TRUE(nuvi::testing::RunProgram(
                {"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", file, "-f", "null", "-"}));
            std::string md5;
            EXPECT_TRUE(nuvi::testing::RunProgram(
                {"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-f", "framemd5", "-"}, &md5));
            EXPECT_EQ(Md5Column(md5), Md5Column(clip.framemd5));
            EXPECT_EQ(Md5Column(md5).size(), clip.accessUnits);
            unlink(file.c_str());
        }
    }
}

// Packets under other keys, and clear packets where the session has a
// cipher, do not open: each is counted against its SSRC and no file is
// made. The zir CBC cipher has no tag: only its padding check refuses a
// wrong key, and about one packet in 256 passes it.
TEST_F(MediaRoadTest, PacketsTheKeysDoNotOpenAreCountedAndNothingIsWritten)
{
    struct Case {
        std::string name;
        MediaKeys sinkKeys;
        const Cipher *client;
        uint8_t clientSeed;
        bool authenticated;
    };
    std::vector<Case> cases;
    for (const Cipher &c : kCiphers) {
        if (c.kind != MediaCipher::kClear) {
            cases.push_back({std::string(c.name) + ", other keys", SinkKeys(c, 0x10), &c, 0x20,
                             c.algorithm != CRYPTO_ALG_AES_CBC_4096});
            cases.push_back({std::string(c.name) + ", clear packets", SinkKeys(c, 0x10), &kCiphers[0], 0,
                             c.algorithm != CRYPTO_ALG_AES_CBC_4096});
        }
    }
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<MediaSink> sink = StartSink(k.sinkKeys);
        CryptoSession *session = ClientSession(*k.client, k.clientSeed);
        const uint64_t sent = Send(*sink, session);
        CryptoSessionDestory(&session);
        sink->Stop();
        const StreamCounts s = sink->Counts().bySsrc.at(kSsrc);
        EXPECT_EQ(s.packets, sent);
        EXPECT_EQ(s.opened + s.openFailures, sent);
        if (k.authenticated) {
            EXPECT_EQ(s.openFailures, sent);
            EXPECT_EQ(s.frames, 0u);
            EXPECT_TRUE(nuvi::testing::DirEntries(dir_.path()).empty());
        } else {
            EXPECT_GE(s.openFailures, sent * 9 / 10);
        }
        for (const std::string &f : nuvi::testing::DirEntries(dir_.path())) {
            unlink(dir_.file(f).c_str());
        }
    }
}

// A retransmitted packet (the same packet sent again) opens under the zir
// cipher and is counted as a duplicate; libsrtp2 refuses the replay, which
// is counted the same way and not as a failure.
TEST_F(MediaRoadTest, RetransmittedPacketsAreDuplicatesUnderEveryCipher)
{
    for (const Cipher &c : kCiphers) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<MediaSink> sink = StartSink(SinkKeys(c, 0x10));
        CryptoSession *session = ClientSession(c, 0x10);
        const std::vector<Bytes> &au = ThePackets()[0];
        ASSERT_GE(au.size(), 3u);
        uint64_t sent = 0;
        for (size_t i : {size_t(0), size_t(1), size_t(1), size_t(2)}) {
            SendOne(*sink, session, au[i]);
            ++sent;
            ASSERT_TRUE(sink->WaitCounts([sent](const MediaCounts &m) { return m.rtpPackets >= sent; }, kBound));
        }
        CryptoSessionDestory(&session);
        const StreamCounts s = sink->Counts().bySsrc.at(kSsrc);
        EXPECT_EQ(s.duplicates, 1u);
        EXPECT_EQ(s.openFailures, 0u);
        EXPECT_EQ(s.gaps, 0u);
    }
}

}  // namespace
