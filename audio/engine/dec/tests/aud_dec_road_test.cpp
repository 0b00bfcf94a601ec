// The decode road from the audio server's stream write: in an "AUDIO_MAIN"
// child the real master task opens receive rtp streams (codec channel, site
// stream, decoder, hold released), the real slave control task routes what
// the master sends it and the switch's MSG_RTP_DATA to the real decode
// task, and the real switch task takes the decoder's reports. ffmpeg's
// packets go in through NAEStreamWrite as the server writes them; the
// output ticks come as the playback driver sends them, and the frames are
// taken from the sites' local-play queues.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "aud_dec_far_end.h"
#include "aud_dyn_library.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "audm_ctrl.h"
#include "audm_swhtask.h"
#include "audm_test_support.h"
#include "auds_codec_stream_process.h"
#include "auds_ctrl.h"
#include "auds_ctrl_internal.h"
#include "auds_dectask.h"
#include "auds_queue.h"
#include "nae_ctrl.h"
#include "nae_stream.h"
#include "nuvi_testing.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::LogRecorder;
using audmtest::Master;
using namespace auddectest;

constexpr u32 kCpu = 0x1;
// Engine control ids of the server's requests (the engine maps them).
constexpr u32 kNaeInStreamStart = 2002;
constexpr u32 kNaeStreamConnect = 1516;
constexpr u32 kNaeJittCtrl = 2004;

// The real slave control task on a loop of the test; its own start-up (the
// node queues, the HAL libraries, the wait for the workers) is the test's.
// It keeps the test's markers, which the master routes to it, for itself.
class Slave {
public:
    Slave()
        : task_("AUDCTRL", 0, true, [this](TagMsgBlock *block, const Got &got) {
              if (got.msg.msgId == audmtest::kMarkerId && got.msg.sdwParam2 == audmtest::kMarkerParam) {
                  marker_.store(got.msg.sdwParam1);
                  return;
              }
              (void)AudCtrlMsgHandler(block);
          })
    {
    }
    // Every message AUDCTRL had before has been routed on.
    void Sync() { (void)task_.Drain(); }
    // Everything sent to the master before has reached AUDCTRL and been
    // routed on.
    bool Settle()
    {
        const u64 seq = ++sent_;
        AudioMsg marker = audmsgtest::Plain(audmtest::kMarkerId, seq, audmtest::kMarkerParam);
        EXPECT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_API, AUD_TASK_AUDMCTRL, &marker, 0));
        return nuvi::testing::WaitFor([&] { return marker_.load() >= seq; });
    }

private:
    std::atomic<u64> marker_{0};
    u64 sent_ = 0;
    EngineTask task_;  // last: its thread uses the members above
};

// A real task handler on a loop of the test.
class Handled {
public:
    Handled(const char *name, u32 (*handler)(TagMsgBlock *))
        : task_(name, 0, true, [handler](TagMsgBlock *block, const Got &) { (void)handler(block); })
    {
    }
    void Sync() { (void)task_.Drain(); }

private:
    EngineTask task_;
};

u32 Control(u32 cmd, u32 arg1, u32 arg2)
{
    NAEControlInfo info{};
    info.cmd = cmd;
    info.arg1 = static_cast<i32>(arg1);
    info.arg2 = static_cast<i32>(arg2);
    return NAEControl(&info);
}

// A receive stream of the far end's codec, as the server opens it for a
// conference channel whose port is track.
void *OpenReceive(const FarEnd &far, u32 track)
{
    NAEStreamAttr attr{};
    attr.type = NAE_STREAM_RTP;
    attr.direction = NAE_STREAM_RECEIVE;
    attr.track = track;
    attr.protocol = far.protocol;
    attr.payloadType = far.pt;
    attr.sampleFreq = static_cast<u32>(std::stoi(far.rate));
    attr.channels = 1;
    attr.bitRate = 64000;
    return NAEStreamOpen(&attr);
}

// One site of the run: its stream, its channel and what it played.
struct Site {
    Site(const char *w, u32 t) : what(w), track(t) {}
    const char *what;
    u32 track;
    void *stream = nullptr;
    u32 channel = 0;
    std::vector<std::vector<u8>> packets;  // in the order they are written
    u32 spread = 20;                        // ms of stream time per written packet
    std::vector<i16> out;
    size_t maxPerTick = 0;
    std::vector<size_t> framesAt;  // frames played up to each tick
};

class DecRoad : public audmtest::EngineFileTest {
protected:
    DecRoad() : EngineFileTest(audmtest::OneCpuTerminal()) {}

    static void SetUpTestSuite() { ASSERT_TRUE(HaveFfmpeg()) << "ffmpeg, the far end, is missing"; }

    // ffmpeg's stream through the road into three sites: as sent, with two
    // CSRCs, and (when lossy) with 10 % seeded loss and reordering within 5.
    void Run(const FarEnd &far, bool lossy)
    {
        const std::vector<std::vector<u8>> stream = FfmpegStream(far);
        ASSERT_GT(stream.size(), 100u) << far.name;
        InConfigured([&](LogRecorder &) {
            for (const char *file : {"libnuvi_codec_g711.so", "libnuvi_codec_opus.so"}) {
                ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(AUD_DEC_TEST_LIB_DIR, file)) << file;
            }
            ASSERT_EQ(0u, AudsInitSysQue());
            ASSERT_EQ(0u, AudCtrlInit());
            ASSERT_EQ(0u, AudDecInit());
            EngineTask ao("AUDAO");
            EngineTask am("AUDAM");
            Handled swh("AUDSWH", AudSwhMsgHandler);
            Handled dec("AUDDEC", AudDecMsgHandler);
            Slave slave;
            Master master;
            AudioMsg initOk = audmsgtest::Plain(MSG_SLAVE_INIT_OK, kCpu, 1);
            ASSERT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&initOk));
            ASSERT_TRUE(nuvi::testing::WaitFor([] { return AudmIsReady() != 0; }));

            std::vector<Site> sites = {Site("as sent", AUDS_CODEC_DEC_PORT_BASE + 1),
                                       Site("two CSRCs", AUDS_CODEC_DEC_PORT_BASE + 2)};
            sites[0].packets = stream;
            for (const std::vector<u8> &p : stream) {
                sites[1].packets.push_back(WithCsrcs(p));
            }
            i32 sourcePeak = 0;
            if (lossy) {
                Site s("lossy", AUDS_CODEC_DEC_PORT_BASE + 3);
                std::mt19937 rng(143);
                std::vector<size_t> order;
                for (size_t k = 0; k < stream.size(); k++) {
                    if (rng() % 10 != 0) {
                        order.push_back(k);
                    }
                }
                for (size_t i = 0; i + 4 < order.size(); i += 5) {
                    std::shuffle(order.begin() + static_cast<long>(i), order.begin() + static_cast<long>(i + 5), rng);
                }
                for (size_t k : order) {
                    s.packets.push_back(stream[k]);
                    for (size_t i = 12; i < stream[k].size(); i++) {
                        sourcePeak = std::max(sourcePeak, abs(static_cast<i32>(AlawDecode(stream[k][i]))));
                    }
                }
                s.spread = static_cast<u32>(20 * stream.size() / order.size());
                sites.push_back(s);
            }
            for (Site &s : sites) {
                s.stream = OpenReceive(far, s.track);
                ASSERT_NE(nullptr, s.stream) << s.what;
                s.channel = NAEStreamFromHandle(s.stream)->channel.load();
                ASSERT_GE(s.channel, 1u);
                ASSERT_LT(s.channel, 30u);
                // The server starts the site's stream and plays it locally.
                EXPECT_EQ(0u, Control(kNaeInStreamStart, s.track, 1)) << s.what;
                EXPECT_EQ(0u, Control(kNaeStreamConnect, s.track, 0)) << s.what;
            }
            if (lossy) {
                // Six packets deep: room for the reordering.
                EXPECT_EQ(0u, Control(kNaeJittCtrl, sites[2].track, 100));
            }
            // Everything the master sent has reached the decode task: the
            // sites play (hold released) on their started stream ports.
            ASSERT_TRUE(nuvi::testing::WaitFor([&] {
                EXPECT_TRUE(slave.Settle());
                dec.Sync();
                for (const Site &s : sites) {
                    const AudDecSiteInfo *info = AudDecGetSiteInfo(s.channel);
                    const AudsCodecSiteUser *user = AudsCodecGetSiteUser(s.channel, AUDS_CODEC_DIRECT_DECODE);
                    if (info->InUse == 0 || __atomic_load_n(&info->holdDec, __ATOMIC_RELAXED) != 0 || user == nullptr ||
                        __atomic_load_n(&user->Start, __ATOMIC_ACQUIRE) == 0) {
                        return false;
                    }
                }
                return true;
            }));

            const u32 ticks = static_cast<u32>(stream.size()) * 20 / 8;
            std::vector<size_t> next(sites.size(), 0);
            for (u32 t = 0; t < ticks; t++) {
                for (size_t i = 0; i < sites.size(); i++) {
                    Site &s = sites[i];
                    while (next[i] < s.packets.size() && next[i] * s.spread <= t * 8) {
                        const std::vector<u8> &p = s.packets[next[i]++];
                        ASSERT_EQ(0, NAEStreamWrite(s.stream, p.data(), static_cast<u32>(p.size())));
                    }
                }
                slave.Sync();  // the written packets are on their way to AUDDEC,
                swh.Sync();    // through the switch, ahead of the tick
                AudioMsg tick = audmsgtest::Plain(MSG_DEC_GET_DATA_TIMER);
                ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDHALAO, AUD_TASK_AUDDEC, &tick, 0));
                dec.Sync();
                for (Site &s : sites) {
                    const std::vector<std::vector<i16>> frames = TakeFrames(Q_DEC_OUT01_AO_MATRIX_F + s.channel);
                    s.maxPerTick = std::max(s.maxPerTick, frames.size());
                    for (const std::vector<i16> &f : frames) {
                        ASSERT_EQ(static_cast<size_t>(AUDS_CODEC_FRAME_SAMPLES), f.size());
                        s.out.insert(s.out.end(), f.begin(), f.end());
                    }
                    s.framesAt.push_back(s.out.size() / AUDS_CODEC_FRAME_SAMPLES);
                }
            }

            // Every packet the server wrote went through the switch's forward
            // record of its stream slot.
            for (const Site &s : sites) {
                const AudSwhForwardRecord *r = AudSwhGetStreamForwardRecord(
                    AUD_SWH_DIRECT_RCV, AUD_SWH_TYPE_RTP, NAEStreamFromHandle(s.stream)->slot);
                ASSERT_NE(nullptr, r);
                EXPECT_EQ(s.packets.size(), r->SendSuccess) << s.what;
                EXPECT_EQ(0u, r->SendFailed) << s.what;
                EXPECT_EQ(s.packets.size(), AudDecGetSiteInfo(s.channel)->rcvPktCnt) << s.what;
            }
            const Site &plain = sites[0];
            ASSERT_GT(plain.out.size(), static_cast<size_t>(ticks / 2) * AUDS_CODEC_FRAME_SAMPLES) << far.name;
            EXPECT_LE(plain.maxPerTick, 3u) << "20 ms frames leave as bursts of at most three 8 ms frames";
            EXPECT_EQ(plain.out, sites[1].out) << far.name << ": CSRCs change nothing";
            const size_t skip = 40 * AUDS_CODEC_FRAME_SAMPLES;
            ASSERT_GT(plain.out.size(), 3 * skip);
            const std::vector<i16> steady(plain.out.begin() + static_cast<long>(skip),
                                          plain.out.end() - static_cast<long>(skip));
            double hz = 0;
            double snr = 0;
            Measure(steady, &hz, &snr);
            EXPECT_NEAR(1000.0, hz, 2.0) << far.name;
            EXPECT_GE(snr, far.minSnr) << far.name;
            if (lossy) {
                const Site &s = sites[2];
                // Once the jitter buffer has filled: one frame per tick.
                const u32 settled = 60;
                for (u32 t = settled + 1; t < ticks; t++) {
                    EXPECT_NEAR(static_cast<double>(t - settled),
                                static_cast<double>(s.framesAt[t] - s.framesAt[settled]), 3.0)
                        << "tick " << t;
                }
                EXPECT_LE(Peak(s.out), sourcePeak) << "no frame louder than the source";
                EXPECT_GT(Peak(s.out), sourcePeak / 2) << "the tone comes through";
                EXPECT_GT(AudDecGetSiteInfo(s.channel)->BadPktCnt, 0u);
            }

            // Closing a stream deletes its site; the decode task hands the
            // deletion on to the playback task.
            for (Site &s : sites) {
                (void)NAEStreamClose(s.stream);
            }
            ASSERT_TRUE(nuvi::testing::WaitFor([&] {
                EXPECT_TRUE(slave.Settle());
                dec.Sync();
                size_t deleted = 0;
                for (const Got &g : ao.All()) {
                    deleted += g.msg.msgId == MSG_DEL_DECODER ? 1 : 0;
                }
                return deleted == sites.size();
            }));
            for (const Site &s : sites) {
                EXPECT_EQ(0u, AudDecGetSiteInfo(s.channel)->InUse) << s.what;
            }
            swh.Sync();
        });
    }
};

TEST_F(DecRoad, AlawToneWrittenByTheServerReachesThePlayQueue)
{
    Run(AlawFarEnd(), true);
}

TEST_F(DecRoad, OpusToneWrittenByTheServerReachesThePlayQueue)
{
    Run(OpusFarEnd(), false);
}

}  // namespace
