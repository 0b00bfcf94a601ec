// An x264 720p clip (I frame with its parameter sets every 60 frames) sent by
// `ffmpeg -c copy -f rtp` over loopback UDP; each packet goes to the booted
// VSPR as 0x6014 with its trailer, one FU-A fragment of frame 10 left out.
// The frames reaching VDECSTM are decoded by ffmpeg and compared with the
// source's framemd5. The stream-processing clock follows the RTP timestamps.
// H.263 pictures made by ffmpeg, sent by its RFC 2190 and RFC 4629 muxers,
// reach a recording VDECSTM byte for byte.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "jvqv_codec_dec.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_stmproc.h"
#include "stmproc_booted.h"
#include "stmproc_test_support.h"

namespace {

using sptest::Booted;
using sptest::Bytes;

constexpr u32 kDec = 2;
constexpr u32 kSyncDec = 27;
constexpr u32 kFrames = 75;
constexpr u32 kLossFrame = 10;
constexpr u32 kIPeriod = 60;
constexpr u32 kClockBase = 500000;

std::atomic<u32> g_now{kClockBase};
u32 Now()
{
    return g_now.load();
}

// VDECSTM: keeps every frame whole and gives its buffer back.
std::mutex g_mutex;
std::vector<Bytes> g_frames;  // guarded by g_mutex

u32 KeepFrame(TagMsgBlock *block)
{
    JVQV_S_MESSAGE head{};
    (void)ParseSimpleMsg(block, &head);
    u32 type = 0;
    std::memcpy(&type, reinterpret_cast<const u8 *>(block) + 152, sizeof(type));
    if (head.usMsgID != JVQV_STMPROC_MSG_DEC_FRAME || head.ulParam1 == 0 || type != JVQV_STMPROC_BUF_RAW_FRAME) {
        return 0;
    }
    const u8 *p = reinterpret_cast<const u8 *>(head.ulParam1);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_frames.emplace_back(p, p + head.ulParam2);
    }
    (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(head.ulParam1), JVQVStmProcRawFrameCapacity(), type);
    return 0;
}

size_t FrameCount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_frames.size();
}

// The time stamp of the last frame VDECSTM kept; false while it has none.
bool LastFrameStamp(u32 *ts)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_frames.empty()) {
        return false;
    }
    JVQV_STMPROC_RAW_STM_HEAD_S head{};
    std::memcpy(&head, g_frames.back().data(), sizeof(head));
    *ts = head.udwTimeStamp;
    return true;
}

class FrameSink {
public:
    FrameSink()
    {
        EXPECT_EQ(0u, OsMsgRegTask("VDECSTM", 0, KeepFrame));
        loop_ = std::thread([] { (void)OsMsgTaskRoutineByName("VDECSTM"); });
    }
    ~FrameSink()
    {
        (void)OsMsgUnregTask(nullptr, 0, "VDECSTM");
        loop_.join();
    }

private:
    std::thread loop_;
};

struct Clip {
    std::vector<Bytes> packets;    // RTP packets in arrival order
    std::vector<u32> frameOf;      // frame index of each packet
    std::vector<std::string> md5;  // the source's framemd5 hashes
};

u16 Seq(const Bytes &p)
{
    return static_cast<u16>((p[2] << 8) | p[3]);
}

u32 Ts(const Bytes &p)
{
    return (static_cast<u32>(p[4]) << 24) | (static_cast<u32>(p[5]) << 16) | (static_cast<u32>(p[6]) << 8) | p[7];
}

// The packets a peer sends to a loopback port while it runs to its end; "%u" in an argument
// becomes the port (in place of the last "%u" only).
std::vector<Bytes> Capture(std::vector<std::string> argv)
{
    std::vector<Bytes> packets;
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_GE(s, 0);
    int rcv = 4 << 20;
    (void)setsockopt(s, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof(rcv));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, bind(s, reinterpret_cast<sockaddr *>(&a), sizeof(a)));
    socklen_t alen = sizeof(a);
    EXPECT_EQ(0, getsockname(s, reinterpret_cast<sockaddr *>(&a), &alen));
    for (std::string &arg : argv) {
        const size_t at = arg.rfind("%u");
        if (at != std::string::npos) {
            arg.replace(at, 2, std::to_string(ntohs(a.sin_port)));
        }
    }
    EXPECT_EQ(0, sptest::Run(argv));
    // The peer has ended: everything it sent waits in the socket.
    u8 buf[2048];
    for (;;) {
        const ssize_t n = recv(s, buf, sizeof(buf), MSG_DONTWAIT);
        if (n <= 0) {
            break;
        }
        packets.emplace_back(buf, buf + n);
    }
    close(s);
    return packets;
}

Clip MakeAndSend(const nuvi::testing::TempDir &tmp)
{
    Clip clip;
    const std::string y4m = tmp.file("src.y4m"), es = tmp.file("src.264");
    EXPECT_EQ(0, sptest::Run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30",
                              "-frames:v", std::to_string(kFrames), "-pix_fmt", "yuv420p", "-y", y4m}));
    EXPECT_EQ(0, sptest::Run({"x264", "--quiet", "--no-progress", "--keyint", std::to_string(kIPeriod), "--min-keyint",
                              std::to_string(kIPeriod), "--no-scenecut", "--bframes", "0",
                              "--preset", "veryfast", "--bitrate", "2000", "-o", es, y4m}));
    unlink(y4m.c_str());
    const std::string md5 = tmp.file("src.md5");
    EXPECT_EQ(0, sptest::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", es, "-f", "framemd5", "-"}, md5));
    clip.md5 = sptest::Md5Column(nuvi::testing::ReadFile(md5));

    const std::string url = "rtp://127.0.0.1:%u?pkt_size=1200";
    clip.packets = Capture({"ffmpeg", "-nostdin", "-v", "error", "-framerate", "30", "-f", "h264", "-i", es, "-c",
                            "copy", "-f", "rtp", url});
    u32 frame = 0;
    for (size_t i = 0; i < clip.packets.size(); ++i) {
        if (i > 0 && Ts(clip.packets[i]) != Ts(clip.packets[i - 1])) {
            ++frame;
        }
        clip.frameOf.push_back(frame);
    }
    return clip;
}

bool IsFuA(const Bytes &p)
{
    return p.size() > 13 && (p[12] & 0x1F) == 28;
}

// An SPS alone or leading an aggregate (ffmpeg aggregates the small units).
bool IsSps(const Bytes &p)
{
    return (p.size() > 12 && (p[12] & 0x1F) == 7) || (p.size() > 15 && (p[12] & 0x1F) == 24 && (p[15] & 0x1F) == 7);
}

struct Played {
    std::vector<u32> requestTimes;  // media milliseconds of each request the rules sent
    size_t lost = 0, sps = 0;       // packet indexes: the one left out, the next SPS
    u32 discarded = 0;
    std::vector<std::string> md5;   // of the frames that reached VDECSTM, decoded by ffmpeg
    std::vector<u32> frames;        // source frame index of each frame that reached VDECSTM
};

Played Play(const nuvi::testing::TempDir &tmp, const Clip &clip, u32 outputMode)
{
    Played run;
    Booted e;
    FrameSink sink;
    tagJVQV_STMPROC_DEC_CONFIG_S c = e.DecConfig(kDec);
    c.udwStmType = 2;
    c.udwOutputMode = outputMode;
    EXPECT_EQ(0u, e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_DEC, &c, sizeof(c), 1));
    const tagJVQV_STMPROC_DEC_CONFIG_S sync = e.DecConfig(kSyncDec);
    EXPECT_EQ(0u, e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_DEC, &sync, sizeof(sync), 1));
    EXPECT_TRUE(sptest::WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, 2));
    JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneRecvChnMgnt(kDec);
    EXPECT_NE(nullptr, chn);
    if (chn == nullptr) {
        return run;
    }
    // The decoder has shown a complete I frame, as codec control marks it.
    __atomic_store_n(&g_ulJvqvCodecRecvFullIFrame[kDec], 1u, __ATOMIC_SEQ_CST);
    JVQVStmProcAdaptSetMsClock(Now);
    // The middle fragment of frame 10's first fragmented unit.
    size_t first = 0;
    while (first < clip.packets.size() && !(clip.frameOf[first] == kLossFrame && IsFuA(clip.packets[first]))) {
        ++first;
    }
    run.lost = first + 1;
    EXPECT_TRUE(run.lost < clip.packets.size() && IsFuA(clip.packets[run.lost]) &&
                (clip.packets[run.lost][13] & 0xC0) == 0)
        << "frame 10 has a middle FU-A fragment";
    const u32 ts0 = Ts(clip.packets[0]);
    u32 lastReq = chn->udwLastIReqTimeMs;
    for (size_t i = 0; i < clip.packets.size(); ++i) {
        const Bytes &p = clip.packets[i];
        if (i > run.lost && run.sps == 0 && IsSps(p)) {
            run.sps = i;
        }
        if (i == run.lost) {
            continue;
        }
        g_now = kClockBase + (Ts(p) - ts0) / 90;
        EXPECT_EQ(0u, sptest::PostRecvRtp(p, kDec));
        EXPECT_TRUE(e.SyncVspr(kSyncDec));
        if (chn->udwLastIReqTimeMs != lastReq) {
            lastReq = chn->udwLastIReqTimeMs;
            run.requestTimes.push_back(lastReq - kClockBase);
        }
    }
    run.discarded = chn->udwDiscardNum;
    // Frames reach VDECSTM on its own task: wait for the clip's last one, which leaves at its marker.
    const u32 tsLast = Ts(clip.packets.back());
    EXPECT_TRUE(nuvi::testing::WaitFor([&] {
        u32 ts = 0;
        return LastFrameStamp(&ts) && ts == tsLast;
    }));
    JVQVStmProcAdaptSetMsClock(nullptr);
    __atomic_store_n(&g_ulJvqvCodecRecvFullIFrame[kDec], 0u, __ATOMIC_SEQ_CST);

    // What reached VDECSTM, decoded.
    std::string es;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const Bytes &f : g_frames) {
            JVQV_STMPROC_RAW_STM_HEAD_S head{};
            std::memcpy(&head, f.data(), sizeof(head));
            run.frames.push_back((head.udwTimeStamp - ts0 + 1500) / 3000);  // ffmpeg rounds its stamps
            es.append(f.begin() + sizeof(head), f.end());
        }
        g_frames.clear();
    }
    const std::string got = tmp.file("got" + std::to_string(outputMode) + ".264");
    nuvi::testing::WriteFile(got, es);
    const std::string md5 = got + ".md5";
    EXPECT_EQ(0, sptest::Run({"ffmpeg", "-nostdin", "-v", "error", "-f", "h264", "-i", got, "-f", "framemd5", "-"}, md5));
    run.md5 = sptest::Md5Column(nuvi::testing::ReadFile(md5));
    return run;
}

// Frame f of the source and what ffmpeg made of the frames that reached VDECSTM agree where they should.
void ExpectSameWhereWhole(const Clip &clip, const Played &run)
{
    ASSERT_EQ(run.frames.size(), run.md5.size());
    for (size_t j = 0; j < run.frames.size(); ++j) {
        const u32 f = run.frames[j];
        ASSERT_LT(f, kFrames);
        if (f < kLossFrame || f >= kIPeriod) {
            EXPECT_EQ(clip.md5[f], run.md5[j]) << "frame " << f;
        }
    }
}

TEST(StmProcRecvH264Test, ALostFragmentRequestsIFramesUntilTheNextSpsAndFrozenOutputWaitsForIt)
{
    NUVI_ASSERT_PEER("x264");
    NUVI_ASSERT_PEER("ffmpeg");
    nuvi::testing::TempDir tmp;
    const Clip clip = MakeAndSend(tmp);
    ASSERT_EQ(kFrames, clip.md5.size());
    ASSERT_FALSE(clip.packets.empty());
    ASSERT_EQ(kFrames - 1, clip.frameOf.back());
    for (size_t i = 1; i < clip.packets.size(); ++i) {
        ASSERT_EQ(static_cast<u16>(Seq(clip.packets[i - 1]) + 1), Seq(clip.packets[i])) << "no loss on loopback";
    }

    // Display output: decoding goes on; the requests are 500 ms apart or more and stop at the next SPS.
    nuvi::testing::ExpectChildPasses([&] {
        const Played run = Play(tmp, clip, 2);
        ASSERT_NE(0u, run.sps);
        EXPECT_EQ(kIPeriod, clip.frameOf[run.sps]);
        EXPECT_EQ(0u, run.discarded);
        std::vector<u32> others;  // every frame but the broken one
        for (u32 f : run.frames) {
            if (f != kLossFrame) {
                others.push_back(f);
            }
        }
        ASSERT_EQ(kFrames - 1, others.size());
        for (u32 j = 0; j < others.size(); ++j) {
            EXPECT_EQ(j < kLossFrame ? j : j + 1, others[j]);
        }
        ASSERT_LE(2u, run.requestTimes.size());
        const u32 lossMs = kLossFrame * 1000 / 30, spsMs = kIPeriod * 1000 / 30;
        EXPECT_LE(lossMs, run.requestTimes.front());
        for (size_t i = 1; i < run.requestTimes.size(); ++i) {
            EXPECT_LE(run.requestTimes[i - 1] + 500, run.requestTimes[i]);
        }
        EXPECT_GT(spsMs, run.requestTimes.back());
        ExpectSameWhereWhole(clip, run);
    });
    // Frozen output: every packet up to that SPS is dropped and no frame of the gap reaches VDECSTM.
    nuvi::testing::ExpectChildPasses([&] {
        const Played run = Play(tmp, clip, 1);
        ASSERT_NE(0u, run.sps);
        EXPECT_EQ(run.sps - run.lost - 1, run.discarded);
        std::vector<u32> want;
        for (u32 f = 0; f < kFrames; ++f) {
            if (f < kLossFrame || f >= kIPeriod) {
                want.push_back(f);
            }
        }
        EXPECT_EQ(want, run.frames);
        ExpectSameWhereWhole(clip, run);
    });
}

// The pictures of an H.263 stream, each from its picture start code (byte-aligned in ffmpeg's output).
std::vector<Bytes> Pictures(const std::string &es)
{
    std::vector<Bytes> pics;
    size_t from = std::string::npos;
    for (size_t i = 0; i + 2 < es.size(); ++i) {
        if (es[i] == 0 && es[i + 1] == 0 && (static_cast<u8>(es[i + 2]) & 0xFC) == 0x80) {
            if (from != std::string::npos) {
                pics.emplace_back(es.begin() + from, es.begin() + i);
            }
            from = i;
        }
    }
    if (from != std::string::npos) {
        pics.emplace_back(es.begin() + from, es.end());
    }
    return pics;
}

TEST(StmProcRecvH263Test, FfmpegPicturesSentAsRfc2190OrRfc4629ReachTheDecoderWhole)
{
    NUVI_ASSERT_PEER("ffmpeg");
    struct Case {
        const char *what;
        const char *size;
        bool mbInfo;      // mode B packets where a GOB must be cut
        bool h263plus;    // RFC 4629 payload (packet mode 1)
    };
    const Case cases[] = {
        {"CIF, RFC 2190", "352x288", false, false},     {"QCIF, RFC 2190", "176x144", false, false},
        {"CIF, RFC 2190 with B", "352x288", true, false}, {"QCIF, RFC 2190 with B", "176x144", true, false},
        {"CIF, RFC 4629", "352x288", false, true},      {"QCIF, RFC 4629", "176x144", false, true},
    };
    nuvi::testing::TempDir tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string es = tmp.file("pics.h263");
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                         std::string("testsrc2=size=") + c.size + ":rate=25", "-frames:v", "15",
                                         "-c:v", "h263", "-b:v", "2M", "-ps", "600"};
        if (c.mbInfo) {
            argv.insert(argv.end(), {"-mb_info", "1200"});
        }
        argv.insert(argv.end(), {"-map", "0:v", "-y", "-f", "tee",
                                 "[f=h263]" + es + "|[f=rtp" + (c.h263plus ? "" : ":rtpflags=rfc2190") +
                                     "]rtp://127.0.0.1:%u?pkt_size=1200"});
        const std::vector<Bytes> packets = Capture(argv);
        const std::vector<Bytes> pics = Pictures(nuvi::testing::ReadFile(es));
        ASSERT_EQ(15u, pics.size());
        ASSERT_FALSE(packets.empty());
        // Picture of each packet, by timestamp. ffmpeg never sends mode C (no PB-frames), but where it has no
        // macroblock entry for a cut it writes a header of all ones, read as mode C with SBIT 7, EBIT 7: no
        // receiver can rebuild such a picture, so it is not compared.
        std::vector<bool> unreadable(pics.size(), false);
        std::vector<size_t> picOf;
        for (size_t i = 0; i < packets.size(); ++i) {
            const Bytes &p = packets[i];
            ASSERT_GT(p.size(), 16u);
            picOf.push_back(i == 0 ? 0 : picOf.back() + (Ts(p) != Ts(packets[i - 1]) ? 1 : 0));
            ASSERT_LT(picOf.back(), pics.size());
            if (!c.h263plus && (p[12] & 0xC0) == 0xC0) {
                unreadable[picOf.back()] = true;
            }
        }
        size_t modeB = 0;  // in the pictures compared
        for (size_t i = 0; i < packets.size(); ++i) {
            modeB += !c.h263plus && !unreadable[picOf[i]] && (packets[i][12] & 0xC0) == 0x80 ? 1 : 0;
        }
        if (c.mbInfo) {
            EXPECT_LT(0u, modeB) << "some GOB was cut at a macroblock";
        }
        EXPECT_FALSE(unreadable[0]);
        nuvi::testing::ExpectChildPasses([&] {
            Booted e;
            FrameSink sink;
            tagJVQV_STMPROC_DEC_CONFIG_S dc = e.DecConfig(kDec, JVQV_STMPROC_PROTO_H263);
            dc.udwRTPPacketMode = c.h263plus ? 1 : 0;
            ASSERT_EQ(0u, e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_DEC, &dc, sizeof(dc), 1));
            const tagJVQV_STMPROC_DEC_CONFIG_S sync = e.DecConfig(kSyncDec);
            ASSERT_EQ(0u, e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_DEC, &sync, sizeof(sync), 1));
            ASSERT_TRUE(sptest::WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, 2));
            const u32 rtpFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP);
            for (const Bytes &p : packets) {
                ASSERT_EQ(0u, sptest::PostRecvRtp(p, kDec));
            }
            ASSERT_TRUE(e.SyncVspr(kSyncDec));
            // Every picture but the last, which waits for the next start code.
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return FrameCount() >= pics.size() - 1; }));
            std::lock_guard<std::mutex> lock(g_mutex);
            ASSERT_EQ(pics.size() - 1, g_frames.size());
            for (size_t i = 0; i < g_frames.size(); ++i) {
                if (unreadable[i]) {
                    continue;
                }
                const Bytes got(g_frames[i].begin() + sizeof(JVQV_STMPROC_RAW_STM_HEAD_S), g_frames[i].end());
                size_t d = 0;
                while (d < got.size() && d < pics[i].size() && got[d] == pics[i][d]) {
                    ++d;
                }
                EXPECT_TRUE(pics[i] == got) << "picture " << i << " sizes " << pics[i].size() << " " << got.size()
                                            << " first difference at " << d;
            }
            g_frames.clear();
            EXPECT_TRUE(
                nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_RECV_RTP) == rtpFree; }));
        });
    }
}

}  // namespace
