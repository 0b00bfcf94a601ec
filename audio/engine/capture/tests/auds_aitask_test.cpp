// The capture task AUDAI as the engine runs it: every case is a forked
// child that is "AUDIO_MAIN" with the real node queues. The frame path is
// fed as the HAL-in threads feed it (AIAdaptPutFrame on the test thread);
// the frame cycle runs on the real task loop, driven by MSG_AI_WRITE, with
// recording tasks for the 3A and localisation tasks it drives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acm_ajb.h"
#include "acm_resample.h"
#include "aud_common.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_info.h"
#include "auds_aitask_internal.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "capture_fixture.h"
#include "nae_ctrl.h"
#include "auds_sd_locn_data.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "os_msg.h"

// Passed to SetPlaybackFrames in the CaptureTask constructor, before the loop thread starts, so
// the loop finds the count already in place.
constexpr u32 kPlaybackFrames = 100;

namespace {

using audmsgtest::EngineTask;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

// Samples of one plane in a work frame. The carry test below fixes the size: 480 samples in, 96
// kept, so 384 per node. At 48 kHz that is 8 ms, which makes 125 frames a second.
constexpr u32 kWork = AUD_AI_WORK_SAMPLES;

// Reads a queue's depth and leaves its nodes where they are, so a test can check the count first
// and take the nodes afterwards.
u32 Waiting(u32 queue)
{
    u32 err = 0;
    return AcmQueGetQNodeNum(AudsQueHandlePtr(), queue, &err);
}

// The samples of every node waiting in queue, joined, plane 0 only; the
// nodes go back to their pool.
// Hands every node waiting in queue to f(node, its data), then back to
// its pool; the count of nodes.
template <typename F>
u32 TakeEach(u32 queue, F f)
{
    u32 count = 0;
    // Runs until the queue reports no node. With the task loop running, a node posted meanwhile is
    // taken as well, so the count says what was there up to the moment the queue was found empty.
    for (;;) {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), queue, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            return count;
        }
        // The samples start right behind the header. f has to copy what it wants to keep, because
        // the node goes back to its pool as soon as f returns.
        f(node, reinterpret_cast<const u8 *>(node) + ACM_QUE_HEADER_SIZE);
        EXPECT_EQ(0u, AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__));
        count++;
    }
}

// Joins one plane of the waiting nodes, in queue order, and checks that each node is a full work
// frame at 48 kHz. Planes lie one after the other, so plane 1 of a 384-sample node is samples 384
// to 767. A caller that needs two planes must take both from the same node, since the queue is
// empty after this.
std::vector<i16> Drain(u32 queue, u32 *nodes = nullptr, u32 plane = 0)
{
    std::vector<i16> out;
    const u32 count = TakeEach(queue, [&](const AcmStQueHeader *node, const u8 *data) {
        EXPECT_EQ(kWork, node->samplesPerChannel);
        EXPECT_EQ(48000u, node->frameWord[0]);
        const i16 *s = reinterpret_cast<const i16 *>(data);
        out.insert(out.end(), s + plane * node->samplesPerChannel, s + (plane + 1) * node->samplesPerChannel);
    });
    if (nodes != nullptr) {
        *nodes = count;
    }
    return out;
}

// One HAL frame: chn planes 1536 samples apart, sample i of plane k = f(k, i).
struct HalFrame {
    // The frame points into this vector, so the object must live until Put returns, and a copy of
    // it would still point at the source's samples. Planes are 1536 samples apart, which is 8 ms
    // at 192 kHz. The samples argument must not exceed that, or one plane's fill would run into
    // the next.
    std::vector<i16> slots;
    AudAiPutFrameInfo frame;
    template <typename F>
    HalFrame(u32 input, u32 code, u32 rate, u32 chn, u32 samples, F f, u32 drive = 0)
        : slots(AUD_AI_HAL_PLANE_STRIDE * (chn > 0 ? chn : 1))
    {
        // Fills just the samples given, and the rest of each plane stays 0. With no channels
        // nothing is filled, yet one plane is still allocated, so the data pointer remains valid.
        for (u32 k = 0; k < chn; k++) {
            for (u32 i = 0; i < samples; i++) {
                slots[k * AUD_AI_HAL_PLANE_STRIDE + i] = f(k, i);
            }
        }
        // The 2 is bytes per sample. A test that wants another width overwrites the field before
        // Put. The task tests set drive on the last input they put for a frame, so that the other
        // inputs are already queued when the cycle starts.
        frame = {input, code, rate, chn, 2, slots.data(), drive};
    }
    u32 Put() const { return AIAdaptPutFrame(&frame); }
};

// A 10 ms frame (480 samples) makes one node and keeps 96; the fourth makes
// two and empties the cache. The nodes joined are the frames' samples in
// order.
TEST(AudAiFramePathTest, TenMillisecondFramesCarryTheirRest)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        const u32 id = AUDIO_INPORT_USB1;
        // The second argument picks the switch: 0 is capture, 1 is the way to the mix, 2 the way
        // to playback. Without the capture switch the frame would be refused with AUD_AI_HAL_FAIL.
        ASSERT_EQ(0u, AIAdaptAIMapConctrl(id, 0, 1));
        // What each put yields: 480 = 384 + 96; 96 + 480 = 576 = 384 + 192; 192 + 480 = 672 = 384
        // + 288; 288 + 480 = 768 = 2 x 384 with nothing left.
        const struct {
            u32 nodes;
            u32 cached;
        } steps[] = {{1, 96}, {1, 192}, {1, 288}, {2, 0}};
        std::vector<i16> sent;
        std::vector<i16> got;
        u32 next = 0;
        for (const auto &step : steps) {
            // The ramp runs on from frame to frame, 0 to 1919, so no two samples are alike and a
            // lost, repeated or swapped piece shows up in the final comparison.
            HalFrame f(id, 1, 5, 1, 480, [&](u32, u32 i) { return static_cast<i16>(next + i); });
            for (u32 i = 0; i < 480; i++) {
                sent.push_back(static_cast<i16>(next + i));
            }
            next += 480;
            EXPECT_EQ(AUD_AI_HAL_OK, f.Put());
            u32 nodes = 0;
            // Emptied after each put, so that the count belongs to this step alone.
            std::vector<i16> out = Drain(Q_AI_USB1_F, &nodes);
            EXPECT_EQ(step.nodes, nodes);
            EXPECT_EQ(step.cached, g_stAIProInfo.cacheNum[id]);
            got.insert(got.end(), out.begin(), out.end());
        }
        ASSERT_EQ(sent.size(), got.size());
        EXPECT_EQ(sent, got);
        // The getter answers in bytes despite its name, so a 16-bit input gives 2, and 2 / 2 = 1.
        EXPECT_EQ(1u, AudsGetAIInputBitPerSample(id) / 2);
    });
}

// A stereo 10 ms frame keeps the rest of both planes.
TEST(AudAiFramePathTest, TenMillisecondStereoPlanesStayApart)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        const u32 id = AUDIO_INPORT_HDMI3;
        ASSERT_EQ(0u, AIAdaptAIMapConctrl(id, 0, 1));
        std::vector<i16> left;
        std::vector<i16> right;
        for (u32 f = 0; f < 4; f++) {
            // Plane 1 is plane 0 negated, so a mix-up of the planes shows in the sign. The product
            // is unsigned and wraps, and the cast to i16 brings the negative value back: -1 times
            // 5 becomes 0xFFFFFFFB, then -5.
            HalFrame frame(id, 1, 5, 2, 480, [&](u32 k, u32 i) { return static_cast<i16>((k ? -1 : 1) * (f * 480 + i)); });
            ASSERT_EQ(AUD_AI_HAL_OK, frame.Put());
        }
        u32 nodes = 0;
        for (;;) {
            u32 err = 0;
            AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_AI_HDMI3_F, &err, __FILE__, __LINE__);
            if (node == nullptr) {
                break;
            }
            EXPECT_EQ(2u, node->channelNum);
            const i16 *s = reinterpret_cast<const i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
            // Both planes come from the same node, the second starting kWork samples after the
            // first, which is why this test takes the nodes itself instead of calling Drain.
            left.insert(left.end(), s, s + kWork);
            right.insert(right.end(), s + kWork, s + 2 * kWork);
            (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
            nodes++;
        }
        // Four frames of 480 are 1920 samples a plane, or five nodes of 384 with no rest.
        EXPECT_EQ(5u, nodes);
        for (u32 i = 0; i < left.size(); i++) {
            ASSERT_EQ(static_cast<i16>(i), left[i]) << i;
            ASSERT_EQ(static_cast<i16>(-static_cast<i32>(i)), right[i]) << i;
        }
    });
}

// The frame path's results and what reaches the queue, one row each.
TEST(AudAiFramePathTest, FramesAreAcceptedConvertedOrRefused)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        ASSERT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_USB2, 0, 1));
        // A 1 kHz tone of amplitude 1000 as sampled at 16 kHz. A changing signal is needed here,
        // because with a constant one a wrong resampling ratio could go unseen.
        auto ramp = [](u32, u32 i) { return static_cast<i16>(1000 * std::sin(2 * M_PI * 1000 * i / 16000.0)); };

        // 16 kHz: resampled as a converter of its own would do it.
        HalFrame at16k(AUDIO_INPORT_USB2, 0, 1, 1, 128, ramp);
        ASSERT_EQ(AUD_AI_HAL_OK, at16k.Put());
        // The reference converter is new, like the one the input gets for its first frame, so
        // neither has earlier samples behind it and the outputs can be compared bit for bit.
        void *reference = AcmSrc_Create(1, 1, 5, 10, 2);
        ASSERT_NE(nullptr, reference);
        i16 *want = nullptr;
        u32 wantCount = 0;
        ASSERT_EQ(ACM_SRC_OK, AcmSrc_Process(reference, at16k.slots.data(), 128, 1, 1, &want, &wantCount, 5));
        // 128 samples at 16 kHz are 8 ms, and three times as many at 48 kHz are 384, one work
        // frame.
        ASSERT_EQ(kWork, wantCount);
        u32 nodes = 0;
        std::vector<i16> got = Drain(Q_AI_USB2_F, &nodes);
        EXPECT_EQ(1u, nodes);
        // Compared before the reference is deleted: want points to memory that this test neither
        // allocated nor copied.
        EXPECT_EQ(std::vector<i16>(want, want + kWork), got);
        AcmSrc_Del(reference);

        // 48 kHz: copied as it is, no converter made.
        HalFrame at48k(AUDIO_INPORT_USB3, 0, 5, 1, kWork, [](u32, u32 i) { return static_cast<i16>(7 * i - 900); });
        ASSERT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_USB3, 0, 1));
        ASSERT_EQ(AUD_AI_HAL_OK, at48k.Put());
        EXPECT_EQ(std::vector<i16>(at48k.slots.begin(), at48k.slots.begin() + kWork), Drain(Q_AI_USB3_F));
        EXPECT_EQ(nullptr, g_stAIProInfo.srcHandle[AUDIO_INPORT_USB3]);

        // Switched on so that the two USB5 rows get past the capture switch and are refused for
        // their size. USB4 is left off on purpose for the first row.
        ASSERT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_USB5, 0, 1));
        // One bad value per row, the others being valid, so the result names the check that caught
        // it. Frame code 0 stands for 8 ms and 1 for 10 ms. The scratch rows ask for 192 kHz x 8
        // ms = 1536 samples a plane, and four planes of them make 6144.
        const struct {
            const char *name;
            u32 input, code, rate, chn, bps;
            u32 result;
            const char *log;
        } rows[] = {
            {"capture switch 0", AUDIO_INPORT_USB4, 0, 5, 1, 2, AUD_AI_HAL_FAIL, nullptr},
            {"input id 97", 97, 0, 5, 1, 2, AUD_AI_HAL_RANGE,
             "[AIAdaptPutFrame]inputType[97],frameLen[0],channel[1],bitPerSample[2],sampleRate[5]"},
            {"frame code 3", AUDIO_INPORT_USB2, 3, 5, 1, 2, AUD_AI_HAL_RANGE, nullptr},
            {"rate index 8", AUDIO_INPORT_USB2, 0, 8, 1, 2, AUD_AI_HAL_RANGE, nullptr},
            {"8 channels", AUDIO_INPORT_USB2, 0, 5, 8, 2, AUD_AI_HAL_RANGE, nullptr},
            {"6 bytes per sample", AUDIO_INPORT_USB2, 0, 5, 1, 6, AUD_AI_HAL_RANGE, nullptr},
            // 4-byte samples of 10 ms at 192 kHz overrun the HAL's planes.
            {"planes overrun", AUDIO_INPORT_USB2, 1, 7, 1, 4, AUD_AI_HAL_FAILED, nullptr},
            // Four planes of 8 ms at 192 kHz are read back as 16-bit samples:
            // past the scratch, however few bytes per sample were copied
            // (USB5 has no converter yet that would refuse four channels).
            {"0-byte planes past the scratch", AUDIO_INPORT_USB5, 0, 7, 4, 0, AUD_AI_HAL_FAILED, nullptr},
            {"1-byte planes past the scratch", AUDIO_INPORT_USB5, 0, 7, 4, 1, AUD_AI_HAL_FAILED, nullptr},
        };
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            // One sample per plane is enough, because these frames are refused on their
            // description. The buffer still has the planes that the row's channel count claims.
            HalFrame f(row.input, row.code, row.rate, row.chn, 1, [](u32, u32) { return i16{5}; });
            f.frame.bitPerSample = row.bps;
            EXPECT_EQ(row.result, f.Put());
            if (row.log != nullptr) {
                EXPECT_FALSE(fixture.Log().Matching(row.log).empty());
            }
            // USB2's queue was drained above and the other two were never fed, so a node in any of
            // them would come from a refused frame.
            EXPECT_EQ(0u, Waiting(Q_AI_USB4_F));
            EXPECT_EQ(0u, Waiting(Q_AI_USB2_F));
            EXPECT_EQ(0u, Waiting(Q_AI_USB5_F));
        }
        EXPECT_EQ(AUD_AI_HAL_NULL, AIAdaptPutFrame(nullptr));
    });
}

// HDMI1 and HDMI2 frames that come faster than the task takes them are
// dropped, as accepted, while five nodes wait; other inputs are not limited.
TEST(AudAiFramePathTest, HdmiQueuesHoldFiveNodes)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        for (u32 id : {u32{AUDIO_INPORT_HDMI1}, u32{AUDIO_INPORT_HDMI3}}) {
            ASSERT_EQ(0u, AIAdaptAIMapConctrl(id, 0, 1));
            for (u32 f = 0; f < 7; f++) {
                HalFrame frame(id, 0, 5, 2, kWork, [](u32, u32 i) { return static_cast<i16>(i); });
                // A dropped frame gives the same result as a queued one, so the caller cannot tell
                // them apart. Only the queue depth below shows the drop.
                EXPECT_EQ(AUD_AI_HAL_OK, frame.Put()) << f;
            }
        }
        // Nothing takes nodes during the loop. For HDMI1 the sixth and seventh frames find five
        // waiting and are dropped, while HDMI3 keeps its seven.
        EXPECT_EQ(5u, Waiting(Q_AI_HDMI1_F));
        EXPECT_EQ(7u, Waiting(Q_AI_HDMI3_F));
    });
}

// Checks the input table's defaults, its switches and the small getters, using 97 as an input id
// outside the table.
TEST(AudAiFramePathTest, MapSwitchesAndGetters)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        // Points at the live table, so the switch changes made further down are seen through it
        // without fetching it again.
        const AudAIInputMapInfo *map = AudAIGetAIInputInfoPtr();
        EXPECT_EQ(1u, map[AUDIO_INPORT_ANDROID].capSwitch);
        EXPECT_EQ(1u, map[AUDIO_INPORT_ANDROID].toAoSwitch);
        EXPECT_EQ(295u, AudsGetAIInputQueId(AUDIO_INPORT_ULTRA_MIC));
        EXPECT_EQ(AUD_AI_NO_QUE, AudsGetAIInputQueId(97));
        EXPECT_EQ(AUD_AI_NO_QUE, map[AUDIO_INPORT_AUTO_MIC].capQue);
        EXPECT_EQ(0u, map[70].chnNum);
        EXPECT_EQ(AUD_AI_BPS_NONE, AudsGetAIInputBitPerSample(97));
        EXPECT_EQ(AUD_AI_CHN_NONE, AudAiGetInputIdByAdaptInput(97));
        // Pairs of an adapter input and the id expected for it. The two agree up to 32 in these
        // samples and then part, with 33 giving 34 and 62 giving 82, so an adapter input must not
        // be used directly as a channel number.
        const u32 firsts[][2] = {{0, 0}, {32, 32}, {33, 34}, {36, 40}, {45, 50}, {52, 63}, {60, 79}, {62, 82}, {63, 0}};
        for (const auto &f : firsts) {
            EXPECT_EQ(f[1], AudAiGetInputIdByAdaptInput(f[0])) << f[0];
        }
        // 9 is a marker: the refused call must leave the output alone, which the check after it
        // confirms.
        u32 chn = 9;
        EXPECT_EQ(AUD_AI_ERR_PARAM, AudAIGetInputChnnl(97, &chn));
        EXPECT_EQ(9u, chn);
        EXPECT_EQ(0u, AudAIGetInputChnnl(AUDIO_INPORT_TRS1, &chn));
        EXPECT_EQ(2u, chn);
        EXPECT_EQ(1u, AIAdaptAIMapConctrl(97, 0, 1));
        // An unknown switch number on a valid input reports success but turns nothing on. The sum
        // of the three switches is 0 only if each of them is off, since they are unsigned.
        EXPECT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_RCA, 7, 1));
        EXPECT_EQ(0u, map[AUDIO_INPORT_RCA].capSwitch + map[AUDIO_INPORT_RCA].toMixSwitch + map[AUDIO_INPORT_RCA].toAoSwitch);
        EXPECT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_RCA, 1, 1));
        EXPECT_EQ(1u, map[AUDIO_INPORT_RCA].toMixSwitch);
        // Length in bytes, 480 x 2 = 960. A sample count or width that is not supported gives 0,
        // so callers have to treat 0 as a refusal.
        EXPECT_EQ(960u, AudsAICalDataLen(480, 2));
        EXPECT_EQ(0u, AudsAICalDataLen(481, 2));
        EXPECT_EQ(0u, AudsAICalDataLen(384, 5));
        EXPECT_EQ(48000u, AudAIGetWorkSampleRate());
        EXPECT_EQ(kWork, AudAIGetWorkSampleNum());
        EXPECT_EQ(0u, AudAIGetWorkFramelen());
    });
}

// AudAISendData's checks and its node.
TEST(AudAiFramePathTest, SendDataChecksItsArgumentsAndStampsTheNode)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        std::vector<i16> data(2 * kWork);
        for (u32 i = 0; i < data.size(); i++) {
            data[i] = static_cast<i16>(i);
        }
        const u32 ids[2] = {AUDIO_INPORT_HDMI1, AUDIO_INPORT_HDMI2};
        EXPECT_EQ(0xEF000u, AudAISendData(Q_HDMI1_AI_MIX_F, nullptr, 2, ids, kWork));
        EXPECT_EQ(0xEF000u, AudAISendData(Q_HDMI1_AI_MIX_F, data.data(), 2, nullptr, kWork));
        EXPECT_EQ(0xEF001u, AudAISendData(362, data.data(), 2, ids, kWork));
        // A queue id or channel count out of range shares one code, while null pointers have their
        // own.
        EXPECT_EQ(0xEF001u, AudAISendData(Q_HDMI1_AI_MIX_F, data.data(), 4, ids, kWork));
        // The data holds 768 samples and ids two entries, far less than the 3 x 2000 asked for.
        // The size must therefore be refused before either array is read to that extent.
        EXPECT_EQ(0xEF008u, AudAISendData(Q_HDMI1_AI_MIX_F, data.data(), 3, ids, 2000));  // beyond the node
        EXPECT_EQ(0u, Waiting(Q_HDMI1_AI_MIX_F));
        // An arbitrary stamp that must reappear in the node's taskWord. The task tests rely on the
        // same field to tell which frame a node belongs to.
        g_stAIProInfo.frameStamp = 77;
        ASSERT_EQ(0u, AudAISendData(Q_HDMI1_AI_MIX_F, data.data(), 2, ids, kWork));
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_HDMI1_AI_MIX_F, &err, __FILE__, __LINE__);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(77u, node->taskWord);
        EXPECT_EQ(2u, node->channelNum);
        EXPECT_EQ(kWork, node->samplesPerChannel);
        EXPECT_EQ(ids[0], node->frameInfo[0]);
        EXPECT_EQ(ids[1], node->frameInfo[1]);
        EXPECT_EQ(0, memcmp(data.data(), reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, data.size() * 2));
        (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
        EXPECT_EQ(AUD_AI_ERR_PARAM, AudAIPostDataToQue(data.data(), Q_HDMI1_AI_MIX_F, 4, 48000, 2));
        EXPECT_EQ(AUD_AI_ERR_PARAM, AudAIPostDataToQue(data.data(), Q_HDMI1_AI_MIX_F, 1, 96000, 2));
        EXPECT_EQ(AUD_AI_ERR_PARAM, AudAIPostDataToQue(nullptr, Q_HDMI1_AI_MIX_F, 1, 48000, 2));
        // The arguments are valid here and the post itself fails. This id is the pool from which
        // empty nodes are taken, so the error is the posting one and not the parameter one.
        EXPECT_EQ(AUD_AI_ERR_POST, AudAIPostDataToQue(data.data(), Q_RAW_DATA_8MS_E, 1, 48000, 2));
    });
}

// ---- gains and meters ----

void FillPlane(u32 id, u32 k, i16 value)
{
    // Writes straight into the work buffer, where planes are kWork samples apart, so the gain and
    // mute steps can be tested without queues or a frame cycle.
    for (u32 i = 0; i < kWork; i++) {
        g_stAIProInfo.workBuf[id][k * kWork + i] = value;
    }
}

// Gains are kept in Q13, where 8192 is unity. +6 dB is 1.99526 x 8192 = 16345, and -12 dB is
// 0.25119 x 8192 = 2057, with the fraction cut off.
TEST(AudAiGainTest, GainsEnablesAndTheMicrophoneMute)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        AudAIProInfo &info = g_stAIProInfo;
        EXPECT_EQ(16345, info.inPort[40].GainVal);  // DftGain 6
        EXPECT_EQ(16345, info.inPort[48].GainVal);
        EXPECT_EQ(8192, info.inPort[39].GainVal);
        AudSetInPortGain(0, -12);
        EXPECT_EQ(2057, info.inPort[0].GainVal);
        // Channel 75 does not take a user gain: the value asked for is ignored and the field stays
        // 0.
        AudSetInPortGain(75, -12);
        EXPECT_EQ(0, info.inPort[75].UserGain);
        info.inPort[1].AdaptGain = 2.9f;
        AudSetInPortGain(1, 3);  // 5.9 dB truncated to 5
        EXPECT_EQ(AudioGetGainValQ13(5.0f), info.inPort[1].GainVal);

        // The rows build on each other and must keep their order. The first uses the -12 dB set on
        // channel 0 above, and the second SOFT_MIC row uses the gain stored by the one before it.
        // From 1000, 1000 x 2057 / 8192 gives 251 and 1000 x 16345 / 8192 gives 1995.
        const struct {
            const char *name;
            u32 input;
            std::function<void()> set;
            i16 want;  // from 1000
        } rows[] = {
            {"microphone at -12 dB", AUDIO_INPORT_MIC1, [] {}, 251},
            {"array channel at +6 dB", AUDIO_INPORT_MICARR1_1, [] {}, 1995},
            {"SOFT_MIC without its gain word", AUDIO_INPORT_SOFT_MIC,
             [] { AudSetInPortGain(AUD_AI_CHN_SOFT_MIC, 6); }, 1000},
            {"SOFT_MIC with its gain word", AUDIO_INPORT_SOFT_MIC,
             [] { g_stAIProInfo.inPort[AUD_AI_CHN_SOFT_MIC].gainEnable = 1; }, 1995},
            {"key off", AUDIO_INPORT_USB1, [] { g_stAIProInfo.bKey[AUDIO_INPORT_USB1] = 0; }, 0},
            {"channel disabled", AUDIO_INPORT_USB2, [] { g_stAIProInfo.inPort[25].bEnable = 0; }, 0},
            {"array key off, mode 0", AUDIO_INPORT_MICARR1_2, [] { g_stAIProInfo.bKey[37] = 0; }, 0},
            {"array key off, mode 1", AUDIO_INPORT_MICARR1_3,
             [] {
                 // With the array mode at 1 the key no longer silences the channel, so the +6 dB
                 // gain still applies and 1995 comes out. Row order matters here too, because the
                 // mode stays at 1 afterwards.
                 g_stAIProInfo.bKey[38] = 0;
                 g_stAIProInfo.micArrMode = 1;
             },
             1995},
        };
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            ASSERT_EQ(0u, AIAdaptAIMapConctrl(row.input, 0, 1));
            row.set();
            // Filled anew for each row, because the gain works in place and inputs switched on by
            // earlier rows are processed again on each pass.
            FillPlane(row.input, 0, 1000);
            AudAIProInputGainAndEnable();
            EXPECT_EQ(row.want, info.workBuf[row.input][0]);
            // First and last sample together show that the gain reached the whole plane.
            EXPECT_EQ(row.want, info.workBuf[row.input][kWork - 1]);
        }

        // muteMode 1: the microphones are neither gained nor zeroed.
        info.muteMode = 1;
        // The key is off so that the two paths differ: if the microphone were still processed the
        // plane would become 0, and 1000 shows that it was skipped.
        info.bKey[AUDIO_INPORT_MIC2] = 0;
        ASSERT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_MIC2, 0, 1));
        FillPlane(AUDIO_INPORT_MIC2, 0, 1000);
        AudAIProInputGainAndEnable();
        EXPECT_EQ(1000, info.workBuf[AUDIO_INPORT_MIC2][0]);
    });
}

// Feeds a known square wave to a captured input and compares its meter with that of an input that
// is not captured.
TEST(AudAiGainTest, MetersFollowTheCaptureSwitch)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        AudAIProInfo &info = g_stAIProInfo;
        ASSERT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_USB1, 0, 1));
        // A square of 3276 peak: RMS 3276, 10 ln(0.09998) = -23.03 dB.
        for (u32 frame = 0; frame < AUD_VOL_MAX_FRAMES; frame++) {
            for (u32 i = 0; i < kWork; i++) {
                info.workBuf[AUDIO_INPORT_USB1][i] = static_cast<i16>(i % 2 ? 3276 : -3276);
            }
            AudAIInputVolume();
        }
        const AudAIInPortInfo &usb = info.inPort[24];
        EXPECT_NEAR(10.0 * std::log(3276.0 / 32767.0), usb.vol.volDb, 0.01);
        EXPECT_EQ(1, usb.DBu);
        EXPECT_EQ(7, usb.display);
        // Channel 25 is USB2, whose capture switch was not turned on here, so its meter rests at
        // the floor of -61 with nothing displayed.
        const AudAIInPortInfo &off = info.inPort[25];
        EXPECT_EQ(-61, off.DBu);
        EXPECT_EQ(0, off.display);
    });
}

// The microphone mute silences the other muted inputs, the line inputs only
// when they carry no microphones.
TEST(AudAiGainTest, MicrophoneMuteSilencesOtherInputs)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        AudAIProInfo &info = g_stAIProInfo;
        for (u32 id : {u32{AUDIO_INPORT_HDMI1}, u32{AUDIO_INPORT_TRS1}, u32{AUDIO_INPORT_CAST}}) {
            ASSERT_EQ(0u, AIAdaptAIMapConctrl(id, 0, 1));
            g_aiInputMapInfo[id].bytesPerSample = 2;  // as its first frame leaves it
            FillPlane(id, 0, 500);
            FillPlane(id, 1, 500);
        }
        // CAST is left unmuted as the control: it must keep its 500 even while the microphone mute
        // is on.
        info.devMute[AUDIO_INPORT_HDMI1] = 1;
        info.devMute[AUDIO_INPORT_TRS1] = 1;
        info.bMicMute = 1;
        // With lineInType 1 the line inputs count as carrying microphones, so TRS1 keeps its
        // samples although it is muted.
        info.lineInType = 1;
        AudAIMuteLineInWithMic();
        EXPECT_EQ(0, info.workBuf[AUDIO_INPORT_HDMI1][kWork]);
        EXPECT_EQ(500, info.workBuf[AUDIO_INPORT_TRS1][0]);
        EXPECT_EQ(500, info.workBuf[AUDIO_INPORT_CAST][0]);
        // Nothing is refilled between the two calls, so the changed type alone accounts for TRS1
        // going silent now. The last check reads the end of its second plane.
        info.lineInType = 0;
        AudAIMuteLineInWithMic();
        EXPECT_EQ(0, info.workBuf[AUDIO_INPORT_TRS1][0]);
        EXPECT_EQ(0, info.workBuf[AUDIO_INPORT_TRS1][2 * kWork - 1]);
    });
}

// The level report: the 336-byte record to the master, the statistics
// counting rule, the window every fifth report and the logs every 400th.
TEST(AudAiGainTest, LevelReportCountsAndSends)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        audmsgtest::Cpus cpus;
        // Local and master are the same cpu, so the report is delivered inside this process, to
        // the recording task created below. That task has to exist before the first report is
        // sent.
        cpus.local = cpus.master = cpus.codec = 0x10;
        audmsgtest::SetRoute(cpus);
        EngineTask master("AUDMCTRL");
        AudAIProInfo &info = g_stAIProInfo;
        const AudAIInputVolStat &stat = g_stAIInputVol;
        info.bVolInfoSwitch = 1;
        // A displayed level is counted as it is. When the display is 0, the dBu value decides:
        // below -44 the channel adds 0, from -44 up it adds 1.
        const struct {
            u32 channel;
            i16 display;
            i32 dbu;
            u32 counted;
        } rows[] = {
            {5, 0, -50, 0},  // silent below -44: 0
            {6, 0, -44, 1},  // silent at -44 and above: 1
            {7, 7, 1, 7},
        };
        for (const auto &row : rows) {
            info.inPort[row.channel].display = row.display;
            info.inPort[row.channel].DBu = row.dbu;
        }
        ASSERT_EQ(0u, AudAiReportSysDevInfo());
        // The report arrives through the task's message queue, so the test waits for it before
        // reading the record.
        ASSERT_TRUE(master.WaitCount(1));
        const audmsgtest::Got got = master.All()[0];
        EXPECT_EQ(MSG_SYS_GET_AI_DEV_INFO, got.msg.msgId);
        EXPECT_EQ(AUD_TASK_AUDCTRL, got.msg.taskId);
        ASSERT_EQ(336u, got.data.size());
        u32 word = 0;
        memcpy(&word, got.data.data() + 312, 4);
        EXPECT_EQ(1u, word);
        for (const auto &row : rows) {
            EXPECT_EQ(row.counted, stat.sum[row.channel]) << row.channel;
            EXPECT_EQ(static_cast<u32>(row.display), stat.current[row.channel]) << row.channel;
        }
        EXPECT_EQ(7u, stat.history[7][0]);
        // While sleeping, channel 7 is shown as 0, and its dBu of 1 lies above -44, so each report
        // adds 1. Four more reports give 7 + 4 = 11, and the fifth overall moves the window on.
        info.sleepStatus = 1;
        for (u32 r = 1; r < 5; r++) {
            ASSERT_EQ(0u, AudAiReportSysDevInfo());
        }
        EXPECT_EQ(1u, stat.window);
        EXPECT_EQ(0u, stat.current[7]);  // sleeping: shown as 0, counted as 1
        EXPECT_EQ(7u + 4u, stat.sum[7]);
        info.sleepStatus = 0;
        // With the volume switch off the report still returns 0 but leaves the statistics as they
        // were, so the sum stays at 11.
        info.bVolInfoSwitch = 0;
        ASSERT_EQ(0u, AudAiReportSysDevInfo());
        EXPECT_EQ(11u, stat.sum[7]);
        info.bVolInfoSwitch = 1;
        // Cleared so that the two log lines looked for below must come from the reports that
        // follow.
        fixture.Log().Clear();
        // Five reports were made with the switch on, and these 395 bring them to 400, the one that
        // logs. After it the sums start from 0 again and the channel's meter is back at its floor.
        for (u32 r = 5; r < 400; r++) {
            ASSERT_EQ(0u, AudAiReportSysDevInfo());
        }
        EXPECT_FALSE(fixture.Log().Matching("inVol:").empty());
        EXPECT_FALSE(fixture.Log().Matching("outVol: AI:[").empty());
        EXPECT_EQ(0u, stat.sum[7]);
        EXPECT_EQ(-61, info.inPort[7].DBu);
        EXPECT_EQ(0, info.inPort[7].display);
        EXPECT_EQ(AUD_VOL_SILENCE_DBU, info.inPort[83].DBu);
    });
}

// ---- the capture jitter buffers ----

std::vector<u8> Block(i16 value)
{
    // Two planes of 384 16-bit samples, 1536 bytes in all, the second plane being the first
    // negated. One value per block makes it easy to see which block came out.
    std::vector<u8> block(2 * kWork * sizeof(i16));
    for (u32 i = 0; i < 2 * kWork; i++) {
        const i16 v = static_cast<i16>(i < kWork ? value : -value);
        memcpy(block.data() + 2 * i, &v, 2);
    }
    return block;
}

// Plane 0's first sample of one output frame.
i16 Out(AudAiAjbInfo *ajb)
{
    i16 frame[AUD_AI_WORK_BUF_SAMPLES];
    // The pattern reads as 0x5555, equal in both planes. If the call wrote nothing, the check for
    // a negated second plane would fail, so an untouched buffer cannot pass as output.
    memset(frame, 0x55, sizeof(frame));
    AudAiAjbProDataOut(ajb, frame, sizeof(frame));
    // A plane must hold a single value. Two values would mean that the output frame was put
    // together from parts of different blocks.
    for (u32 i = 1; i < kWork; i++) {
        EXPECT_EQ(frame[0], frame[i]) << i;
    }
    EXPECT_EQ(-frame[0], frame[kWork]);
    return frame[0];
}

// A new buffer takes 20 silent blocks first; an input that stops gives the
// buffered frames, then silence after the starvation count, never a block
// again; new data after starvation enters silent again.
TEST(AudAiAjbTest, StoppedInputGivesItsFramesThenSilence)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        // A zeroed struct is a valid empty buffer: the first block given to it creates the handle.
        AudAiAjbInfo ajb = {};
        for (i16 b = 1; b <= 30; b++) {
            const std::vector<u8> block = Block(static_cast<i16>(100 * b));
            AudAiAjbProDataIn(&ajb, block.data(), static_cast<u32>(block.size()));
        }
        ASSERT_NE(nullptr, ajb.handle);
        EXPECT_EQ(30u, ajb.fillCnt);
        std::vector<i16> got;
        for (u32 f = 0; f < 100; f++) {
            got.push_back(Out(&ajb));
        }
        for (u32 f = 0; f < 20; f++) {
            EXPECT_EQ(0, got[f]) << f;
        }
        // The opening silence replaces blocks 1 to 20 and does not delay them. Frame 20 already
        // gives 2100, which is block 21, and frame 29 gives 3000, the last one.
        for (u32 f = 20; f < 30; f++) {
            EXPECT_EQ(100 * (f + 1), got[f]) << f;
        }
        for (u32 f = 30; f < got.size(); f++) {
            EXPECT_EQ(0, got[f]) << f;
        }
        // Two counts per delivered frame: starved from the 63rd frame on.
        EXPECT_EQ(1u, ajb.starved);
        EXPECT_EQ(0u, ajb.fillsSinceInit);
        // Starvation set the fill count back to 0, so this block falls into a new silent entry:
        // 999 does not come out, but the starved mark is cleared.
        const std::vector<u8> again = Block(999);
        AudAiAjbProDataIn(&ajb, again.data(), static_cast<u32>(again.size()));
        EXPECT_EQ(0, Out(&ajb));
        EXPECT_EQ(0u, ajb.starved);
        // The handle belongs to whoever holds the struct and must be released by this call, which
        // also sets it to null.
        AudAiDelAjb(&ajb);
        EXPECT_EQ(nullptr, ajb.handle);
    });
}

// Jitter-buffered inputs go through their buffer in the task's frame.
TEST(AudAiAjbTest, QueueNodesFillTheInputsBuffer)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        ASSERT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_TYPE_C, 0, 1));
        for (u32 n = 0; n < 3; n++) {
            HalFrame f(AUDIO_INPORT_TYPE_C, 0, 5, 2, kWork, [](u32 k, u32) { return static_cast<i16>(k ? -8 : 8); });
            ASSERT_EQ(AUD_AI_HAL_OK, f.Put());
        }
        // One call moves the three waiting nodes into the buffer, so the queue is empty and the
        // fill count is 3 afterwards.
        AudAiDataFromQueToAjb();
        EXPECT_EQ(0u, Waiting(Q_AI_TYPE_C_F));
        const AudAiAjbInfo &ajb = g_stAIProInfo.ajb[AUD_AI_AJB_TYPEC];
        EXPECT_NE(nullptr, ajb.handle);
        EXPECT_EQ(3u, ajb.fillCnt);
        // The buffer to remove is named by its input's queue, not by its index in the ajb array.
        AudRemoveInputAjb(Q_AI_TYPE_C_F);
        EXPECT_EQ(nullptr, g_stAIProInfo.ajb[AUD_AI_AJB_TYPEC].handle);
        EXPECT_FALSE(fixture.Log().Matching("Ai ajb removed.").empty());
    });
}

// The codec-cpu receiver counts bad and discontinuous frames, silences its
// first 124 frames and fills the soft buffer only while the OPS switch is on.
TEST(AudAiAjbTest, CodecCpuFramesAreCountedAndFilled)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        AudAIProInfo &info = g_stAIProInfo;
        // Layout of a codec frame: 1536 bytes of samples (2 planes x 384 x 2 bytes), the frame
        // number at 1536 and the mark at 1540, 1544 bytes in total.
        auto frame = [](u32 number, u32 mark) {
            std::vector<u8> f(AUD_AI_CODEC_FRAME_SIZE, 1);
            memcpy(f.data() + 1536, &number, 4);
            memcpy(f.data() + 1540, &mark, 4);
            return f;
        };
        auto send = [](std::vector<u8> &f, u64 length) {
            AudioMsg msg = audmsgtest::Plain(MSG_SEND_TOCODECCPU_AI_DATA, reinterpret_cast<u64>(f.data()), length);
            return AudAIRcvDataMsg(&msg);
        };
        // The expected counts are running totals, so the order of the rows matters. Frame 11
        // follows 10 and has only a wrong mark, which raises the bad count and leaves the
        // discontinuity count at 2.
        const struct {
            u32 number;
            u32 mark;
            u64 length;
            u32 bad, cont;
        } rows[] = {
            {7, AUD_AI_CODEC_FRAME_MARK, 1544, 0, 1},  // 0 -> 7
            {8, AUD_AI_CODEC_FRAME_MARK, 1544, 0, 1},
            {10, AUD_AI_CODEC_FRAME_MARK, 1544, 0, 2},  // 8 -> 10: one discontinuity
            {11, 0x12345678, 1544, 1, 2},
            {12, AUD_AI_CODEC_FRAME_MARK, 1000, 2, 2},  // short: counted bad, not read past its end
        };
        for (const auto &row : rows) {
            std::vector<u8> f = frame(row.number, row.mark);
            // A bad frame is also answered with 0, so the counters are the sole sign of it.
            EXPECT_EQ(0u, send(f, row.length));
            EXPECT_EQ(row.bad, info.rcvAiDataBadFixedCnt) << row.number;
            EXPECT_EQ(row.cont, info.rcvAiDataContFailedCnt) << row.number;
        }
        EXPECT_EQ(nullptr, info.ajb[AUD_AI_AJB_SOFT].handle);  // OPS switch off
        info.devSwitch[AUDIO_INPORT_OPS] = 1;
        std::vector<u8> f = frame(13, AUD_AI_CODEC_FRAME_MARK);
        EXPECT_EQ(0u, send(f, 1544));
        EXPECT_NE(nullptr, info.ajb[AUD_AI_AJB_SOFT].handle);
        // Exactly one fill: the five frames sent while the switch was off were counted but not
        // kept for later.
        EXPECT_EQ(1u, info.ajb[AUD_AI_AJB_SOFT].fillCnt);
        AudioMsg empty = audmsgtest::Plain(MSG_SEND_TOCODECCPU_AI_DATA);
        EXPECT_EQ(0xEF000u, AudAIRcvDataMsg(&empty));
        EXPECT_EQ(0xEF000u, AudAIRcvDataMsg(nullptr));
    });
}

// Calls the decoder through the buffer's own function pointer with 1000 bytes, less than the 1536
// of a full stereo block.
TEST(AudAiAjbTest, DecodeOfAShortPacketGivesSilence)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        AudAiAjbInfo ajb = {};
        ASSERT_EQ(0, AudAiAcmInitAjb(&ajb));
        AcmAjbObj *obj = static_cast<AcmAjbObj *>(ajb.handle);
        std::vector<u8> packet(1000, 7);
        // Prefilled with 5, so the zeros expected below must have been written by the decoder.
        std::vector<i16> out(2 * kWork, 5);
        u32 samples = 0;
        EXPECT_EQ(static_cast<u32>(-1), obj->decodeFunc(obj, packet.data(), 1000, out.data(), &samples, 0));
        // Even on failure the decoder reports a full frame of samples and fills both planes with
        // silence, so a caller that goes by the count gets defined data.
        EXPECT_EQ(kWork, samples);
        EXPECT_EQ(std::vector<i16>(2 * kWork, 0), out);
        AudAiDelAjb(&ajb);
        EXPECT_EQ(-1, AudAiAcmInitAjb(nullptr));
    });
}

// ---- the task ----

// The engine file: one cpu that loads the 3A task, localisation on, and
// the elements given.
class EngineXml {
public:
    // The file must be written and the configuration path set before AudmReadXml, and the task
    // table is looked at last. Tests build this object before CaptureTask, so the loop starts with
    // the configuration read. The extra elements land just inside the closing root tag.
    explicit EngineXml(const std::string &more = "")
    {
        mkdir((root_.path() + "/audio").c_str(), 0700);
        nuvi::testing::WriteFile(root_.path() + "/" AUD_XML_FILE_NAME,
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<audiocfg>"
                                 "<device><localcpu>0x10</localcpu></device>"
                                 "<cpu0 id=\"0x10\"><ai>1</ai><maec>1</maec></cpu0>"
                                 "<sdlocn><enable>1</enable></sdlocn>" +
                                     more + "</audiocfg>\n");
        const std::string &root = root_.path();
        EXPECT_EQ(NUVI_OM_CUST_OK, NuviOmCustUtilSetCfgPath(root.c_str(), static_cast<u32>(root.size())));
        EXPECT_EQ(AUD_XML_OK, AudmReadXml());
        EXPECT_NE(nullptr, AudioIsTaskLoad());
    }

private:
    // Held as a member so that the directory lives as long as the object.
    nuvi::testing::TempDir root_;
};

// The real AUDAI loop with its handler, AUDCTRL reported ready.
class CaptureTask {
public:
    // Brings the engine up in the order the loop depends on: queues, log, control info, route,
    // handler, and the thread at the end. When it returns, the loop is running and messages can be
    // sent to it.
    CaptureTask()
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        log_ = std::make_unique<LogRecorder>();
        SetPlaybackFrames(kPlaybackFrames);
        // Starts from the current record and changes three fields, so whatever else it holds is
        // written back as it was.
        AudsCtrlTaskInfo ctrl = *AudsGetCtrlTaskInfo();
        ctrl.isCodecCpu = 1;
        ctrl.is3ACpu = 1;
        ctrl.localCpuId = 0x10;
        EXPECT_EQ(0u, AudSetCtrlTaskInfo(&ctrl, sizeof(ctrl)));
        AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
        audmsgtest::Cpus cpus;
        cpus.local = cpus.master = cpus.codec = 0x10;
        cpus.lists[AUD_CPU_LIST_CONFIG] = {0x10};
        audmsgtest::SetRoute(cpus);
        // Registered before the thread starts, because the loop serves the message queue that this
        // call sets up.
        EXPECT_EQ(0u, OsMsgRegTask("AUDAI", 0, AudAIMsgHandler));
        thread_ = std::thread([] { (void)AudAITaskEntry(nullptr); });
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [] { return __atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDAI], __ATOMIC_ACQUIRE) != 0; }));
    }
    // Unregistering the task is what ends its loop, so it has to come before the join. The queues
    // are torn down last, when the thread that uses them is gone.
    ~CaptureTask()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDAI");
        thread_.join();
        log_.reset();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    CaptureTask(const CaptureTask &) = delete;
    CaptureTask &operator=(const CaptureTask &) = delete;
    LogRecorder &Log() { return *log_; }

private:
    std::unique_ptr<LogRecorder> log_;
    std::thread thread_;
};

// A muted input still reaches the 3A frame and localisation, but neither
// the mix nor the playback matrix; the first two frames wait for the
// playback task.
TEST(AudAiTaskTest, MutedInputReachesTheThreeAAndLocalisationOnly)
{
    InEngineProcess([] {
        EngineXml xml;
        for (bool muted : {false, true}) {
            SCOPED_TRACE(muted ? "muted" : "not muted");
            // Created anew for each pass, so the queues and the frame count start empty although
            // both passes share one child process.
            CaptureTask task;
            EngineTask maec("AUDMAEC");
            EngineTask sdlocn("AUDSL");
            ASSERT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_MIC1, 0, 1));
            ASSERT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_MIC1, 2, 1));
            ASSERT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_HDMI2, 0, 1));
            ASSERT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_HDMI2, 1, 1));
            g_stAIProInfo.devMute[AUDIO_INPORT_MIC1] = muted ? 1 : 0;
            g_stAIProInfo.devMute[AUDIO_INPORT_HDMI2] = muted ? 1 : 0;
            for (u32 f = 0; f < 3; f++) {
                HalFrame hdmi(AUDIO_INPORT_HDMI2, 0, 5, 2, kWork, [](u32, u32) { return i16{300}; });
                ASSERT_EQ(AUD_AI_HAL_OK, hdmi.Put());
                // The microphone goes last and carries the drive flag, so HDMI2's node is already
                // queued when the cycle runs.
                HalFrame mic(AUDIO_INPORT_MIC1, 0, 5, 1, kWork, [](u32, u32 i) { return static_cast<i16>(i); }, 1);
                ASSERT_EQ(AUD_AI_HAL_OK, mic.Put());
            }
            ASSERT_TRUE(maec.WaitCount(1));
            ASSERT_TRUE(sdlocn.WaitCount(1));
            EXPECT_EQ(MSG_AI_DATA, maec.All()[0].msg.msgId);
            EXPECT_EQ(0x10u, maec.All()[0].msg.sdwParam1);
            EXPECT_EQ(MSG_SDLOCN_WRITE, sdlocn.All()[0].msg.msgId);
            EXPECT_EQ(AUD_TASK_AUDTIMER, sdlocn.All()[0].msg.taskId);

            u32 err = 0;
            AcmStQueHeader *apa = AcmQueGetEx(AudsQueHandlePtr(), Q_MIC_MAEC_IN_F, &err, __FILE__, __LINE__);
            ASSERT_NE(nullptr, apa);
            EXPECT_EQ(3u, apa->taskWord);  // the third frame
            // The 3A frame holds 32-bit samples in planes of kWork. Planes 6 and 7 are microphone
            // slots, and both must carry MIC1's ramp whether the input is muted or not.
            const i32 *slots = reinterpret_cast<const i32 *>(reinterpret_cast<u8 *>(apa) + ACM_QUE_HEADER_SIZE);
            for (u32 i = 0; i < kWork; i++) {
                ASSERT_EQ(static_cast<i32>(i), slots[6 * kWork + i]) << i;
                ASSERT_EQ(static_cast<i32>(i), slots[7 * kWork + i]) << i;
            }
            (void)AcmQueReturnEx(AudsQueHandlePtr(), apa, __FILE__, __LINE__);
            AcmStQueHeader *sd = AcmQueGetEx(AudsQueHandlePtr(), Q_MIC_SDLOCN_IN_F, &err, __FILE__, __LINE__);
            ASSERT_NE(nullptr, sd);
            EXPECT_EQ(2u, sd->channelNum);
            EXPECT_EQ(kWork, sd->samplesPerChannel);
            (void)AcmQueReturnEx(AudsQueHandlePtr(), sd, __FILE__, __LINE__);

            // Three cycles post one node each when the inputs are not muted. Nothing takes nodes
            // from these queues here, so the depth is the number of frames that passed.
            const u32 expected = muted ? 0u : 3u;
            EXPECT_EQ(expected, Waiting(Q_MIC01_AO_MATRIX_F));
            EXPECT_EQ(expected, Waiting(Q_HDMI2_AI_MIX_F));
            EXPECT_EQ(0u, Waiting(Q_HDMI2_AO_MATRIX_F));  // its to-playback switch is off
            EXPECT_EQ(3u, AudAIGetProCnt());
        }
    });
}

// A second of 3A frames with no microphone signal rests the echo road: the
// frames after it go to the auto-mixer as mono silence, driven from here,
// the references are dropped, and the echo task gets nothing; a
// microphone's frame goes to the echo task again.
TEST(AudAiTaskTest, SilentThreeAFramesRestTheEchoRoadAndAMicrophoneFrameWakesIt)
{
    InEngineProcess([] {
        EngineXml xml;
        CaptureTask task;
        EngineTask maec("AUDMAEC");
        EngineTask am("AUDAM");
        EngineTask sdlocn("AUDSL");
        ASSERT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_MIC1, 0, 1));
        ASSERT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_HDMI2, 0, 1));
        constexpr u32 kAligned = 2;    // the first frames wait for the playback task
        constexpr u32 kRest = 125;     // a second of 8 ms frames
        constexpr u32 kResting = 10;
        u32 frames = 0;
        u32 toMaec = 0;
        std::vector<std::vector<i16>> toAm;  // the auto-mixer's frames, as its queue held them
        std::vector<i32> mic1;               // the last 3A frame's first microphone slot
        // Nodes are taken after each frame and go back to their pool, so a run of well over a
        // hundred frames does not use the pool up. The last frame's microphone slot is kept for
        // the check at the end.
        auto takeMaec = [&] {
            return TakeEach(Q_MIC_MAEC_IN_F, [&](const AcmStQueHeader *, const u8 *data) {
                const i32 *slots = reinterpret_cast<const i32 *>(data);
                mic1.assign(slots + 6 * kWork, slots + 7 * kWork);
            });
        };
        auto takeAm = [&] {
            (void)TakeEach(Q_APA_OUT_F, [&](const AcmStQueHeader *node, const u8 *data) {
                const i16 *s = reinterpret_cast<const i16 *>(data);
                EXPECT_EQ(1u, node->channelNum);
                toAm.emplace_back(s, s + node->samplesPerChannel);
            });
        };
        auto frame = [&](bool mic) {
            if (mic) {
                // The ramp starts at 1, so the microphone frame has no zero sample and clearly
                // counts as signal.
                HalFrame m(AUDIO_INPORT_MIC1, 0, 5, 1, kWork, [](u32, u32 i) { return static_cast<i16>(i + 1); });
                ASSERT_EQ(AUD_AI_HAL_OK, m.Put());
            }
            HalFrame hdmi(AUDIO_INPORT_HDMI2, 0, 5, 2, kWork, [](u32, u32) { return i16{300}; }, 1);
            ASSERT_EQ(AUD_AI_HAL_OK, hdmi.Put());
            frames++;
            // Keeps the test in step with the loop: the next frame is put only after this one has
            // been started, so the frames do not pile up in the queues.
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return AudAIGetProCnt() == frames; }));
            toMaec += takeMaec();
            takeAm();
        };
        // 2 + 125 + 10 = 137 frames without a microphone. The first two wait, the next 125 go to
        // the echo task, and the last ten are the resting ones sent to the auto-mixer. HDMI2's
        // steady 300 does not count as microphone signal.
        for (u32 f = 0; f < kAligned + kRest + kResting; f++) {
            ASSERT_NO_FATAL_FAILURE(frame(false));
        }
        // The count moves as a frame's work begins: the last frame's silence may still be on its way.
        EXPECT_TRUE(nuvi::testing::WaitFor([&] {
            takeAm();
            return toAm.size() >= kResting;
        }));
        EXPECT_EQ(kRest, toMaec);
        ASSERT_TRUE(maec.WaitCount(kRest));
        EXPECT_EQ(kRest, maec.All().size());
        ASSERT_EQ(kResting, toAm.size());
        for (const std::vector<i16> &silence : toAm) {
            EXPECT_EQ(std::vector<i16>(kWork, 0), silence);
        }
        ASSERT_TRUE(am.WaitCount(kResting));
        EXPECT_EQ(MSG_AM_PRO_DATA_TIMER, am.All().back().msg.msgId);
        EXPECT_EQ(AUD_TASK_AUDAI, am.All().back().msg.taskId);

        // A reference the playback posted while resting is dropped.
        u32 err = 0;
        // Takes an empty node from the pool and posts it as a reference, in the place of the
        // playback side. The test does not return it, since the resting cycle has to take it off
        // the queue.
        AcmStQueHeader *ref = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        ASSERT_NE(nullptr, ref);
        ASSERT_EQ(0u, AcmQuePostEx(AudsQueHandlePtr(), ref, Q_REF_DATA_3A_F));
        ASSERT_NO_FATAL_FAILURE(frame(false));
        EXPECT_EQ(0u, Waiting(Q_REF_DATA_3A_F));

        toAm.clear();
        ASSERT_NO_FATAL_FAILURE(frame(true));
        // The count moves as a frame's work begins: the echo task's frame of
        // the last one may come after it.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] {
            toMaec += takeMaec();
            return toMaec >= kRest + 1;
        }));
        EXPECT_EQ(kRest + 1, toMaec);
        ASSERT_TRUE(maec.WaitCount(kRest + 1));
        EXPECT_EQ(MSG_AI_DATA, maec.All().back().msg.msgId);
        ASSERT_EQ(kWork, mic1.size());
        for (u32 i = 0; i < kWork; i++) {
            ASSERT_EQ(static_cast<i32>(i + 1), mic1[i]) << i;
        }
        // No silence for the auto-mixer from the microphone's frame (its
        // queue is read within the frame); its drives are the resting ones.
        EXPECT_TRUE(toAm.empty());
        // Ten resting frames plus the one that dropped the reference make 11 drives. The
        // microphone's frame adds none.
        ASSERT_TRUE(am.WaitCount(kResting + 1));
        EXPECT_EQ(kResting + 1, am.All().size());
    });
}

// The FMQ down task only calls the host's stream-write callback: the frame
// wakes it while one is registered, and not at all without.
TEST(AudAiTaskTest, FmqDownTaskIsWokenOnlyWhileAWriteCallbackIsRegistered)
{
    InEngineProcess([] {
        EngineXml xml;
        for (bool registered : {false, true}) {
            SCOPED_TRACE(registered ? "registered" : "none registered");
            CaptureTask task;
            EngineTask fmq("AUDFMQDOWN");
            if (registered) {
                // Registered before the first frame, so each of the three frames finds the
                // callback and wakes the task once.
                ASSERT_EQ(0, NAESetStreamWriteCallback([](void *) {}, nullptr));
            }
            ASSERT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_MIC1, 0, 1));
            for (u32 f = 0; f < 3; f++) {
                HalFrame mic(AUDIO_INPORT_MIC1, 0, 5, 1, kWork, [](u32, u32 i) { return static_cast<i16>(i); }, 1);
                ASSERT_EQ(AUD_AI_HAL_OK, mic.Put());
            }
            ASSERT_TRUE(nuvi::testing::WaitFor([] { return AudAIGetProCnt() == 3; }));
            const std::vector<audmsgtest::Got> got = fmq.Drain();
            ASSERT_EQ(registered ? 3u : 0u, got.size());
            for (const audmsgtest::Got &g : got) {
                EXPECT_EQ(AUD_MSG_FMQ_DOWN, g.msg.msgId);
                EXPECT_EQ(AUD_TASK_AUDAI, g.msg.taskId);
            }
            // The callback is not tied to the CaptureTask object, so it is taken out explicitly at
            // the end of the pass.
            ASSERT_EQ(0, NAESetStreamWriteCallback(nullptr, nullptr));
        }
    });
}

// Messages of a task outside the capture task's senders are logged and
// ignored; an unknown id from the HAL-in side is refused.
TEST(AudAiTaskTest, SendersOutsideTheListAreLogged)
{
    InEngineProcess([] {
        EngineXml xml;
        CaptureTask task;
        // A known message id from a sender that is not accepted. The next message is the reverse,
        // an accepted sender with the unknown id 2807, which the log shows as 0xaf7.
        AudioMsg msg = audmsgtest::Plain(MSG_AI_WRITE);
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDAO, AUD_TASK_AUDAI, &msg, 0));
        AudioMsg other = audmsgtest::Plain(2807);
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDHALAI, AUD_TASK_AUDAI, &other, 0));
        EXPECT_TRUE(nuvi::testing::WaitFor([&] {
            return !task.Log().Matching("[AudAIMsgHandler]error msg. udwTaskID[5] uwMsgID[2806].").empty() &&
                   !task.Log().Matching("[AudAIProTimerMsg]UnSupport Msg, MsgID[0xaf7] ").empty();
        }));
        // MSG_AI_WRITE normally drives a frame cycle, so a count of 0 proves that the refused one
        // did not start any.
        EXPECT_EQ(0u, AudAIGetProCnt());
        EXPECT_EQ(1u, AudAIMsgHandler(nullptr));
    });
}

// The finder's queue holds what feeds the finder: with an ultrasound
// microphone in the device table its own frames only (the frame cycle
// neither takes them nor adds MIC1), without one MIC1.
TEST(AudAiTaskTest, FinderQueueHoldsTheUltrasoundMicrophoneOrMic1)
{
    // A device table with a single input, the ultrasound microphone. It is added to the engine
    // file only in the first case, and its presence is what the two cases differ in.
    const char kUltraMic[] =
        "<audio_device_capacity><input><item portId=\"0xAA000403\" dev=\"NUVI_AUD_INPUT_DEV_SOFT_MIC\" "
        "adaptId=\"AUDIO_INPORT_ULTRA_MIC\" monitType=\"AUDIO_PORT_ULTRA_MIC\" devName=\"Ultrasound\">"
        "<sub_item subDev=\"79\" equipId=\"AUD_INPUT_E_ULTRA_MIC\" subDevName=\"Ultrasound\"/>"
        "</item></input></audio_device_capacity>";
    constexpr u32 kFrames = 5;
    // Two distinct constants, so each sample in the finder's queue tells which microphone it came
    // from.
    constexpr i16 kUltra = 7000;
    constexpr i16 kMic = 111;
    struct Case {
        const char *what;
        bool ownMic;
    };
    for (const Case &c : {Case{"own ultrasound microphone", true}, Case{"none", false}}) {
        SCOPED_TRACE(c.what);
        // Each case gets a child of its own, so the device table read for the first does not carry
        // over to the second.
        InEngineProcess([&] {
            EngineXml xml(c.ownMic ? kUltraMic : "");
            CaptureTask task;
            EngineTask ultra("AUDULTRASOUND");
            ASSERT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_MIC1, 0, 1));
            ASSERT_EQ(0u, AIAdaptAIMapConctrl(AUDIO_INPORT_ULTRA_MIC, 0, c.ownMic ? 1 : 0));
            g_stAIProInfo.ultra.detectEnable = 1;
            for (u32 f = 0; f < kFrames; f++) {
                if (c.ownMic) {
                    // Put before the microphone's frame, which carries the drive flag, so the
                    // beacon is already queued when the cycle runs and would be taken there if the
                    // cycle did take it.
                    HalFrame beacon(AUDIO_INPORT_ULTRA_MIC, 0, 5, 1, kWork, [=](u32, u32) { return kUltra; });
                    ASSERT_EQ(AUD_AI_HAL_OK, beacon.Put());
                }
                HalFrame mic(AUDIO_INPORT_MIC1, 0, 5, 1, kWork, [=](u32, u32) { return kMic; }, 1);
                ASSERT_EQ(AUD_AI_HAL_OK, mic.Put());
            }
            // Handled in order: once this is logged the frame cycles are done.
            AudioMsg msg = audmsgtest::Plain(MSG_AI_WRITE);
            ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDAO, AUD_TASK_AUDAI, &msg, 0));
            ASSERT_TRUE(nuvi::testing::WaitFor(
                [&] { return !task.Log().Matching("[AudAIMsgHandler]error msg. udwTaskID[5]").empty(); }));
            EXPECT_EQ(kFrames, AudAIGetProCnt());
            u32 nodes = 0;
            const std::vector<i16> fed = Drain(Q_AI_TO_ULTRA_MIC_F, &nodes);
            EXPECT_EQ(kFrames, nodes);
            // Five nodes of 384 samples, 1920 equal values. A single sample from the other
            // microphone would break the comparison.
            EXPECT_EQ(std::vector<i16>(kFrames * kWork, c.ownMic ? kUltra : kMic), fed);
            EXPECT_TRUE(ultra.WaitCount(kFrames));
            for (const audmsgtest::Got &g : ultra.All()) {
                EXPECT_EQ(MST_SET_ULTRASOUND_DETECT, g.msg.msgId);
            }
        });
    }
}

}  // namespace
