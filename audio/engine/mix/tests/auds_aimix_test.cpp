// The capture mixer on the real node queues: the track rules, the map,
// the channel count, the passes with their in-port and out-port queues.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "acm_queue.h"
#include "aud_log.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "auds_aimix.h"
#include "auds_automixertask.h"
#include "auds_enc_pipeline.h"
#include "auds_enc_site.h"
#include "auds_mix_test_support.h"
#include "auds_queue.h"
#include "auds_queue_table.h"

using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

namespace {

// Samples per plane. MixFixture writes the same value to ulSampleNum, and a frame posted with
// another size, such as kN / 2 = 192, is left out of the mix.
constexpr u32 kN = 384;

}  // namespace

namespace mixtest {

std::vector<EncFrame> &EncFrames()
{
    // A function-local static is built on first use and outlives each fixture, so frames stay in
    // it until a test or MixFixture clears it.
    static std::vector<EncFrame> frames;
    return frames;
}

}  // namespace mixtest

// Stands in for the encode site's entry at link time. It records what the mixer hands over instead
// of encoding it, and it copies the samples so that a test can read them after the pass has ended.
extern "C" void AudEncProEncData(const AudEncDataInfo *d)
{
    const i16 *p = reinterpret_cast<const i16 *>(d->data);
    // The planes lie one after the other, so the length is channels times samples: a stereo frame
    // of 384 gives 768 values, with the right plane starting at index 384.
    mixtest::EncFrames().push_back(
        {d->siteIndex, d->chnNum, d->samples, std::vector<i16>(p, p + d->chnNum * d->samples)});
}

namespace {

AcmQueHander *Que()
{
    return AudsQueHandlePtr();
}

// Posts one frame of chn planes to queue; plane k holds fill(k, i).
template <typename F>
void PostFrame(u32 queue, u32 chn, u32 n, F fill)
{
    u32 err = 0;
    // The free nodes sit in Q_RAW_DATA_8MS_E, so getting from that queue allocates one. Tests
    // compare this queue's node count before and after a pass to show that the nodes came back.
    AcmStQueHeader *node = AcmQueGetEx(Que(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    // A failed ASSERT returns from this helper but not from the test that called it, and it
    // compiles only because the helper returns void.
    ASSERT_NE(nullptr, node);
    node->channelNum = chn;
    // The same 5 that MixFixture writes to enSampleRate.
    node->frameWord[0] = 5;
    node->samplesPerChannel = n;
    // The samples follow the header directly. The cast to u8 makes the offset count bytes instead
    // of whole headers.
    i16 *s = reinterpret_cast<i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
    for (u32 k = 0; k < chn; k++) {
        for (u32 i = 0; i < n; i++) {
            s[k * n + i] = fill(k, i);
        }
    }
    // From here the node belongs to the queue and must not be touched.
    ASSERT_EQ(0u, AcmQuePostEx(Que(), node, queue));
}

// Takes one node of queue: its channel count and samples; false without one.
bool TakeFrame(u32 queue, u32 *chn, std::vector<i16> *data)
{
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(Que(), queue, &err, __FILE__, __LINE__);
    // An empty queue is a normal answer here: the outputs stay as they were and the caller decides
    // whether that is a failure.
    if (node == nullptr) {
        return false;
    }
    *chn = node->channelNum;
    const i16 *s = reinterpret_cast<const i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
    // The copy has to come before the node's return below, since after it the pool may hand the
    // same memory to another frame.
    data->assign(s, s + node->channelNum * node->samplesPerChannel);
    (void)AcmQueReturnEx(Que(), node, __FILE__, __LINE__);
    return true;
}

u32 Nodes(u32 queue)
{
    u32 err = 0;
    return AcmQueGetQNodeNum(Que(), queue, &err);
}

// One row of the in-port table. Its position in the list, not its id, is the index used in
// OutPort::inIdx, in the port maps and in g_astAIMixInPortInfo.
struct InPort {
    u32 id;
    u32 queue;
    u32 type;
};
struct OutPort {
    u32 id;
    // The tests set 1 for the STREAM ports and 0 for LOCAL_ALL and MAIN.
    u8 stream;
    std::vector<u32> inIdx;  // in-port list indexes mixed in
};

// The queues, the logger, a port table in the XML record and the mixer
// built from it.
class MixFixture {
public:
    // The order matters: the queues come first, then the logger, then the XML table and the shared
    // mixer info, and last the mixer's init, which builds its ports from that table. Both lists
    // are indexed straight into the XML arrays and must fit them.
    MixFixture(const std::vector<InPort> &ins, const std::vector<OutPort> &outs)
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        log_ = std::make_unique<LogRecorder>();
        AudsSetTraceOn(AUD_TRACE_INFO, 1);
        AudSysXmlInfo *xml = AudmGetSysXmlInfo();
        // Both tables are cleared whole so that no port or map entry of an earlier setup remains
        // behind the rows written below.
        memset(xml->mixInPort, 0, sizeof(xml->mixInPort));
        memset(xml->mixOutPort, 0, sizeof(xml->mixOutPort));
        for (size_t i = 0; i < ins.size(); i++) {
            AudAiMixInPort &p = xml->mixInPort[i];
            p.use[0] = p.use[1] = p.use[2] = 1;
            p.portId = ins[i].id;
            p.queueId = ins[i].queue;
            p.dataType = ins[i].type;
            snprintf(p.portName, sizeof(p.portName), "in%zu", i);
        }
        for (size_t i = 0; i < outs.size(); i++) {
            AudAiMixOutPort &p = xml->mixOutPort[i];
            p.valid = 1;
            p.portId = outs[i].id;
            p.stream = outs[i].stream;
            for (u32 k : outs[i].inIdx) {
                // A list of {0, 1} sets map[0] and map[1], which mixes the first two in-ports into
                // this out-port.
                p.map[k] = 1;
            }
        }
        xml->mixInPortNum = static_cast<u8>(ins.size());
        xml->mixOutPortNum = static_cast<u8>(outs.size());
        // Also puts LoopType back to 0, so a test starts without a loop. The two fields below must
        // be written after this.
        memset(&g_stAutoMixerInfo, 0, sizeof(g_stAutoMixerInfo));
        g_stAutoMixerInfo.enSampleRate = 5;
        g_stAutoMixerInfo.ulSampleNum = kN;
        EXPECT_EQ(0u, AudAIMixInit());
        EXPECT_EQ(0u, AudEncResetSiteArray());
        // The recorder is shared by the whole program, so frames of an earlier test would spoil
        // the counts.
        mixtest::EncFrames().clear();
    }
    ~MixFixture()
    {
        // Released by hand because members are destroyed after the destructor's body, which would
        // leave the logger alive past the queues.
        log_.reset();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    // The fixture stands for process-wide queues and mixer state, which must be taken down once.
    MixFixture(const MixFixture &) = delete;
    MixFixture &operator=(const MixFixture &) = delete;
    LogRecorder &Log() { return *log_; }

private:
    // Held by pointer so that it can start after the queues are up and end before they go down.
    std::unique_ptr<LogRecorder> log_;
};

// The in-port state handed to the track functions directly, without a mixer. The envelope and its
// frame count persist between calls, so tests that depend on them zero it first.
AudAIMixInPortInfo g_port;

// One track call on fixed planes.
struct Planes {
    std::vector<i16> src;
    std::vector<i16> dst = std::vector<i16>(3 * kN, 0);
    bool rightAtN = false;
    // The result points into src and dst. Fill or resize the vectors first and ask for a new one
    // after any change that may reallocate them.
    AudAIMixData Data(u32 type)
    {
        AudAIMixData d = {};
        d.dataType = type;
        d.srcBuf = src.data();
        d.dstLData = dst.data();
        d.dstCData = dst.data() + kN;
        // With two channels the right plane is the second one, at 384, where dstCData points too;
        // with three it is the third, at 768.
        d.dstRData = dst.data() + (rightAtN ? kN : 2 * kN);
        d.sampleNum = kN;
        return d;
    }
};

}  // namespace

// The per-sample rules of the table, each on a value that shows its
// rounding and its saturation.
TEST(AudAIMixTrackTest, RulesOfTheTable)
{
    struct Case {
        const char *name;
        u32 dst;
        u32 src;
        u32 type;
        std::vector<i16> s;  // one value per source plane
        i16 before;          // every destination sample before
        // Left, centre, right. A mono row has just the first entry checked, and a stereo row the
        // first and third.
        std::vector<i16> l_c_r;
    };
    // Worked values: 30000 + 10000 = 40000 is held at 32767, and -32768 + -1 stays at -32768. At
    // -6 dB, (1000 + 3000) x 0.501 gives 2004. At -3 dB, 16384 x 0.708 gives 11598. With the
    // centre loudest, both parts are lowered: (100 + 1000) x 0.708 gives 778. With a side loudest,
    // just the centre is: 2000 + 100 x 0.708 gives 2070.
    const Case cases[] = {
        {"1to1 saturates", 1, 1, AUD_E_MIC_DATA, {30000}, 10000, {32767, 10000, 10000}},
        {"1to2 both planes", 2, 1, AUD_E_MIC_DATA, {1000}, 0, {1000, 0, 1000}},
        {"2to2 left and right", 2, 2, AUD_E_MIC_DATA, {100, -200}, 5, {105, 5, -195}},
        {"2to1 line-in at -6 dB", 1, 2, AUD_E_LINEIN_DATA, {1000, 3000}, 0, {2004, 0, 0}},
        {"2to1 line-in negative toward zero", 1, 2, AUD_E_LINEIN_DATA, {-1, 0}, 0, {0, 0, 0}},
        {"1to3 no centre", 3, 1, AUD_E_MIC_DATA, {700}, 1, {701, 1, 701}},
        {"2to3 centre at -3 dB each", 3, 2, AUD_E_MIC_DATA, {8192, 8192}, 0, {8192, 11598, 8192}},
        {"3to3 plane to plane", 3, 3, AUD_E_MIC_DATA, {1, 2, -32768}, -1, {0, 1, -32768}},
        {"3to2 centre loudest", 2, 3, AUD_E_MIC_DATA, {100, 1000, 200}, 0, {778, 0, 849}},
        {"3to2 a side loudest", 2, 3, AUD_E_MIC_DATA, {2000, 100, 50}, 0, {2070, 0, 120}},
        {"3to1 before a decision", 1, 3, AUD_E_MIC_DATA, {100, 200, 300}, 0, {283, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Planes p;
        for (i16 v : c.s) {
            // Each value becomes a whole plane, so {100, -200} fills samples 0 to 383 with 100 and
            // 384 to 767 with -200.
            p.src.insert(p.src.end(), kN, v);
        }
        std::fill(p.dst.begin(), p.dst.end(), c.before);
        p.rightAtN = c.dst == 2;
        // Clears the envelope state, so each row runs as a port's first frame and no earlier row
        // can affect its choice.
        memset(&g_port, 0, sizeof(g_port));
        AudAIMixData d = p.Data(c.type);
        // Destination first, then source, both less one: the 2to1 rule is at [0][1].
        g_aiMixTrackMap[c.dst - 1][c.src - 1](&g_port, &d);
        // Two destination channels: the right plane is the second.
        const u32 right = c.dst == 2 ? kN : 2 * kN;
        // The last sample of the plane is read, which also shows that the loop ran over the full
        // frame.
        EXPECT_EQ(c.l_c_r[0], p.dst[kN - 1]);
        if (c.dst == 3) {
            EXPECT_EQ(c.l_c_r[1], p.dst[kN + kN - 1]);
        }
        if (c.dst > 1) {
            EXPECT_EQ(c.l_c_r[2], p.dst[right + kN - 1]);
        }
    }
}

// A stereo microphone into mono keeps the first decision's channel for 61
// frames and decides on the 62nd; with equal envelopes the second wins.
TEST(AudAIMixTrackTest, StereoMicrophoneIntoMonoHoldsItsChoice)
{
    memset(&g_port, 0, sizeof(g_port));
    Planes p;
    p.src.assign(2 * kN, 0);
    std::fill(p.src.begin(), p.src.begin() + kN, 10);   // left
    std::fill(p.src.begin() + kN, p.src.end(), 2000);  // right, louder
    for (u32 frame = 1; frame <= 61; frame++) {
        // The track adds to the destination, so without this the second frame would read 20
        // instead of 10.
        std::fill(p.dst.begin(), p.dst.end(), 0);
        AudAIMixData d = p.Data(AUD_E_MIC_DATA);
        AudAIMixTrack2To1(&g_port, &d);
        ASSERT_EQ(10, p.dst[0]) << "frame " << frame;
    }
    std::fill(p.dst.begin(), p.dst.end(), 0);
    AudAIMixData d = p.Data(AUD_E_MIC_DATA);
    AudAIMixTrack2To1(&g_port, &d);
    EXPECT_EQ(2000, p.dst[0]);
    // The decision starts the count again, so the new choice is held in its turn.
    EXPECT_EQ(0u, g_port.env.frameCnt);

    memset(&g_port, 0, sizeof(g_port));
    std::fill(p.src.begin(), p.src.end(), 500);
    // The envelope follows the magnitude, so the sign tells which channel was taken without making
    // either one louder.
    std::fill(p.src.begin() + kN, p.src.end(), -500);  // same envelope, other sign
    // The 62nd call is the one that decides; the 61 before it just bring the count there.
    for (u32 frame = 1; frame <= 62; frame++) {
        std::fill(p.dst.begin(), p.dst.end(), 0);
        AudAIMixData e = p.Data(AUD_E_MIC_DATA);
        AudAIMixTrack2To1(&g_port, &e);
    }
    EXPECT_EQ(-500, p.dst[0]);
}

TEST(AudAIMixTrackTest, MissingPointersAreNamed)
{
    InEngineProcess([] {
        LogRecorder log;
        Planes p;
        p.src.assign(kN, 1);
        AudAIMixData d = p.Data(AUD_E_MIC_DATA);
        d.dstRData = nullptr;
        AudAIMixTrack1To2(&g_port, &d);
        // The left pointer was valid, yet its plane is untouched: the check comes before any
        // mixing.
        EXPECT_EQ(0, p.dst[0]) << "nothing mixed";
        EXPECT_EQ(1u, log.Matching("Check pointer Failed ! mixData->dstRData is NULL").size());
        AudAIMixTrack1To1(nullptr, &d);
        EXPECT_EQ(1u, log.Matching("portInfoPtr is NULL").size());
    });
}

TEST(AudAIMixEnvelopeTest, MeanAndState)
{
    u32 env = 0;
    // Each step moves the state a tenth of the way to the sample's magnitude: 0 to 100, then 100 +
    // 900 / 10 = 190. The negative sample counts like a positive one.
    const i16 samples[2] = {1000, -1000};
    // e: 100, 190; mean 145; state 190.
    EXPECT_EQ(145u, AudAIMixCalcEnvelop(&env, samples, 2));
    EXPECT_EQ(190u, env);
    // An empty frame returns 0 and leaves the state alone, as the next line shows.
    EXPECT_EQ(0u, AudAIMixCalcEnvelop(&env, samples, 0));
    EXPECT_EQ(190u, env);
}

// Work channel count: above 3 refused, the same value changes nothing.
TEST(AudAIMixControlTest, WorkChannelCount)
{
    InEngineProcess([] {
        MixFixture f({{AUDIO_INPORT_AUTO_MIC_ID, Q_MIC_AI_MIX_F, AUD_E_MIC_DATA}}, {{AUDIO_OUTPORT_STREAM1, 1, {0}}});
        EXPECT_EQ(0xEF000u, AudAIMixSetWorkChnNum(4));
        EXPECT_EQ(1u, f.Log().Matching("Only Support Mono/Stereo/Treble, Set ChnNum Failed! ChnNum[0x4]").size());
        // The refused call left the count at the 1 that init gave it.
        EXPECT_EQ(1u, g_stAIMixInfo.outChnNum);
        EXPECT_EQ(0u, AudAIMixSetWorkChnNum(1));
        EXPECT_EQ(1u, f.Log().Matching("Cur AI MIX ChnNum[0x1], don't change!").size());
        // A non-zero count, so that the reset on a real change can be seen.
        g_astAIMixInPortInfo[0].env.frameCnt = 7;
        EXPECT_EQ(0u, AudAIMixSetWorkChnNum(2));
        EXPECT_EQ(2u, g_stAIMixInfo.outChnNum);
        EXPECT_EQ(0u, g_astAIMixInPortInfo[0].env.frameCnt) << "in-port state reset";
        EXPECT_EQ(1u, f.Log().Matching("AI Mix Out ChnNum Change to 2").size());
    });
}

// The map: unknown ports refused; TRS1 to STREAM1 clears its queue, to
// STREAM13 it does not.
TEST(AudAIMixControlTest, SetMixMapClearsLineInQueueOnlyForTheFirstTwelveStreams)
{
    InEngineProcess([] {
        MixFixture f({{AUDIO_INPORT_TRS1_ID, Q_TRS_AI_MIX_F, AUD_E_LINEIN_DATA}},
                     {{AUDIO_OUTPORT_STREAM1, 1, {}}, {AUDIO_OUTPORT_STREAM1 + 12, 1, {}}});
        // Neither this in-port nor the out-port of the next call is in the fixture's table.
        EXPECT_EQ(0xFFFFFFFFu, AudAIMixSetMixMap(AUDIO_INPORT_RCA_ID, AUDIO_OUTPORT_STREAM1, 1));
        EXPECT_EQ(0xFFFFFFFFu, AudAIMixSetMixMap(AUDIO_INPORT_TRS1_ID, AUDIO_OUTPORT_STREAM1 + 1, 1));
        for (int k = 0; k < 3; k++) {
            PostFrame(Q_TRS_AI_MIX_F, 2, kN, [](u32, u32) { return i16(1); });
        }
        // STREAM13 goes first, while the three frames wait, so that the same frames can then show
        // the clearing by STREAM1.
        EXPECT_EQ(0u, AudAIMixSetMixMap(AUDIO_INPORT_TRS1_ID, AUDIO_OUTPORT_STREAM1 + 12, 1));
        EXPECT_EQ(1, g_astAIMixOutPortInfo[1].map[0]);
        EXPECT_EQ(3u, Nodes(Q_TRS_AI_MIX_F));
        EXPECT_EQ(0u, AudAIMixSetMixMap(AUDIO_INPORT_TRS1_ID, AUDIO_OUTPORT_STREAM1, 1));
        EXPECT_EQ(0u, Nodes(Q_TRS_AI_MIX_F));
        EXPECT_EQ(1u, f.Log().Matching("AI Mix connected TRS, clear queue.").size());
        EXPECT_EQ(0u, AudAIMixSetMixMap(AUDIO_INPORT_TRS1_ID, AUDIO_OUTPORT_STREAM1, 0));
        EXPECT_EQ(0, g_astAIMixOutPortInfo[0].map[0]);
    });
}

// A mono microphone into a stereo STREAM port fills both planes of what the
// encode site gets; an inactive site gets nothing; the frames go back.
TEST(AudAIMixPassTest, MonoMicrophoneIntoStereoStreamFillsBothPlanes)
{
    InEngineProcess([] {
        MixFixture f({{AUDIO_INPORT_AUTO_MIC_ID, Q_MIC_AI_MIX_F, AUD_E_MIC_DATA}},
                     {{AUDIO_OUTPORT_STREAM1, 1, {0}}, {AUDIO_OUTPORT_STREAM1 + 1, 1, {0}}});
        ASSERT_EQ(0u, AudAIMixSetWorkChnNum(2));
        // The fixture leaves the sites unused; site 0 is switched on by hand and site 1 stays off,
        // although both streams have the microphone mapped.
        AudEncGetSiteInfo(0)->InUse = 1;
        // Read before the post, so the later comparison covers the node that PostFrame takes.
        const u32 free = Nodes(Q_RAW_DATA_8MS_E);
        // A ramp up to 383 x 3 = 1149 differs at each index, so a shifted or partly filled plane
        // would show.
        PostFrame(Q_MIC_AI_MIX_F, 1, kN, [](u32, u32 i) { return i16(i * 3); });
        EXPECT_EQ(0u, AudAIMixProcess());
        ASSERT_EQ(1u, mixtest::EncFrames().size()) << "site 1 is not in use";
        const mixtest::EncFrame &e = mixtest::EncFrames()[0];
        EXPECT_EQ(0u, e.site);
        EXPECT_EQ(2u, e.chn);
        // Must stop the test on a mismatch, because the loop below indexes the data by kN.
        ASSERT_EQ(kN, e.samples);
        for (u32 i = 0; i < kN; i++) {
            ASSERT_EQ(i16(i * 3), e.data[i]) << i;
            ASSERT_EQ(i16(i * 3), e.data[kN + i]) << i;
        }
        EXPECT_EQ(free, Nodes(Q_RAW_DATA_8MS_E)) << "the in-port's node is back in its pool";
        EXPECT_EQ(1u, g_astAIMixInPortInfo[0].getSucCnt);
    });
}

// A frame of the wrong size is left out and counted; the others still mix.
TEST(AudAIMixPassTest, WrongSizeFrameIsLeftOut)
{
    InEngineProcess([] {
        MixFixture f({{AUDIO_INPORT_AUTO_MIC_ID, Q_MIC_AI_MIX_F, AUD_E_MIC_DATA},
                      {AUDIO_INPORT_RCA_ID, Q_RCA_AI_MIX_F, AUD_E_LINEIN_DATA}},
                     {{AUDIO_OUTPORT_STREAM1, 1, {0, 1}}});
        AudEncGetSiteInfo(0)->InUse = 1;
        const u32 free = Nodes(Q_RAW_DATA_8MS_E);
        PostFrame(Q_MIC_AI_MIX_F, 1, kN, [](u32, u32) { return i16(100); });
        // Half a frame at a loud level: if any of it were mixed, the 100 expected below would
        // change.
        PostFrame(Q_RCA_AI_MIX_F, 2, kN / 2, [](u32, u32) { return i16(5000); });
        // A left-out frame does not make the pass fail.
        EXPECT_EQ(0u, AudAIMixProcess());
        ASSERT_EQ(1u, mixtest::EncFrames().size());
        EXPECT_EQ(100, mixtest::EncFrames()[0].data[0]);
        EXPECT_EQ(1u, g_astAIMixInPortInfo[1].getFailCnt);
        EXPECT_EQ(1u, g_astAIMixInPortInfo[0].getSucCnt);
        EXPECT_EQ(free, Nodes(Q_RAW_DATA_8MS_E));
    });
}

// LOCAL_ALL is mixed only with a loop set, then with STREAM1's inputs; MAIN
// takes the microphone frame's channel count.
TEST(AudAIMixPassTest, LoopAndMainPorts)
{
    InEngineProcess([] {
        MixFixture f({{AUDIO_INPORT_AUTO_MIC_ID, Q_MIC_AI_MIX_F, AUD_E_MIC_DATA}},
                     {{AUDIO_OUTPORT_STREAM1, 1, {0}}, {AUDIO_OUTPORT_LOCAL_ALL, 0, {}}, {AUDIO_OUTPORT_MAIN, 0, {0}}});
        // Stands for the auto-mixer task, which sets this count from the microphone frame. It
        // differs from the work count of 2 set next, so the test can tell which one a port uses.
        AudAIMixSetCurInChnNum(1);
        ASSERT_EQ(0u, AudAIMixSetWorkChnNum(2));
        PostFrame(Q_MIC_AI_MIX_F, 1, kN, [](u32, u32) { return i16(7); });
        EXPECT_EQ(0u, AudAIMixProcess());
        EXPECT_EQ(0u, Nodes(Q_LOOP_AO_MATRIX_F)) << "no loop";
        u32 chn = 0;
        std::vector<i16> data;
        ASSERT_TRUE(TakeFrame(Q_LOCALIN_TO_AO_MATRIX_F, &chn, &data));
        EXPECT_EQ(1u, chn) << "MAIN has the microphone's channel count";
        EXPECT_EQ(7, data[0]);

        // Written straight into the shared info, without the task's loop message. LOCAL_ALL's own
        // map is empty, so the 9 read below can come just from STREAM1's inputs.
        g_stAutoMixerInfo.LoopType = 1;
        PostFrame(Q_MIC_AI_MIX_F, 1, kN, [](u32, u32) { return i16(9); });
        EXPECT_EQ(0u, AudAIMixProcess());
        ASSERT_TRUE(TakeFrame(Q_LOOP_AO_MATRIX_F, &chn, &data));
        // The loop port follows the work channel count, unlike MAIN.
        EXPECT_EQ(2u, chn);
        EXPECT_EQ(9, data[0]);
        EXPECT_EQ(9, data[kN]);
    });
}

// After 501 silent frames with more than 4 nodes waiting, MAIN's queue is
// cleared once and the count starts again.
TEST(AudAIMixPassTest, SilentOutputQueueIsClearedOnce)
{
    InEngineProcess([] {
        MixFixture f({{AUDIO_INPORT_AUTO_MIC_ID, Q_MIC_AI_MIX_F, AUD_E_MIC_DATA}}, {{AUDIO_OUTPORT_MAIN, 0, {0}}});
        AudAIMixSetCurInChnNum(1);
        for (u32 frame = 1; frame <= 501; frame++) {
            // A reader that keeps five frames waiting.
            u32 chn = 0;
            std::vector<i16> data;
            // From frame 7 on this takes one node, so five wait when the pass begins, which is
            // above the limit of 4. It also keeps 501 nodes from piling up.
            while (Nodes(Q_LOCALIN_TO_AO_MATRIX_F) > 5) {
                ASSERT_TRUE(TakeFrame(Q_LOCALIN_TO_AO_MATRIX_F, &chn, &data));
            }
            PostFrame(Q_MIC_AI_MIX_F, 1, kN, [](u32, u32) { return i16(0); });
            ASSERT_EQ(0u, AudAIMixProcess());
            // Pins the limit: 500 silent frames are not yet enough.
            if (frame == 500) {
                ASSERT_EQ(0u, f.Log().Matching("frames in queue").size());
            }
        }
        EXPECT_EQ(1u, f.Log().Matching("AiMix Out # frames in queue 119 > 4, clear queue.").size());
        // The old frames are cleared before the pass posts its own; the other order would leave 0.
        EXPECT_EQ(1u, Nodes(Q_LOCALIN_TO_AO_MATRIX_F)) << "only the clearing pass's own frame";
        EXPECT_EQ(0u, g_astAIMixOutPortInfo[0].silenceCnt);
    });
}

// MAIN before the first microphone frame has no channel count: the port
// fails with its log and the pass still returns every frame.
TEST(AudAIMixPassTest, MainWithoutMicrophoneFrameFails)
{
    InEngineProcess([] {
        MixFixture f({{AUDIO_INPORT_AUTO_MIC_ID, Q_MIC_AI_MIX_F, AUD_E_MIC_DATA}}, {{AUDIO_OUTPORT_MAIN, 0, {0}}});
        const u32 free = Nodes(Q_RAW_DATA_8MS_E);
        PostFrame(Q_MIC_AI_MIX_F, 1, kN, [](u32, u32) { return i16(3); });
        // No call to AudAIMixSetCurInChnNum came first, so the count is still 0 and the port's
        // failure shows in the pass's result.
        EXPECT_EQ(1u, AudAIMixProcess());
        EXPECT_EQ(1u, f.Log().Matching("enDstTrack Is Bad! enDstChnNum=0").size());
        EXPECT_EQ(1u, f.Log().Matching("AI Mix Outport 0 Failed.").size());
        EXPECT_EQ(0u, Nodes(Q_LOCALIN_TO_AO_MATRIX_F));
        // The in-port's node goes back to the pool even though its one out-port failed.
        EXPECT_EQ(free, Nodes(Q_RAW_DATA_8MS_E));
    });
}
