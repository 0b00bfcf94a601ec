// The Android upstream inputs on the real node queues: what the capture
// task's frame step posts to the upstream record queues for each port and
// state, the projection mix over its inport queues and the inport list.
// Every case runs in a forked "AUDIO_MAIN".
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "acm_queue.h"
#include "aud_log.h"
#include "aud_msg_test_support.h"
#include "auds_aitask_info.h"
#include "auds_android.h"
#include "auds_queue.h"

namespace {

using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

constexpr u32 kSamples = AUD_AI_WORK_SAMPLES;

// The node queues, the log and a cleared capture record.
class UpstreamRig {
public:
    UpstreamRig()
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        log_ = std::make_unique<LogRecorder>();
        memset(&g_stAIProInfo, 0, sizeof(g_stAIProInfo));
        g_stAIProInfo.upStreamPort = AUD_ANDROID_PORT_NONE;
    }
    ~UpstreamRig()
    {
        log_.reset();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    UpstreamRig(const UpstreamRig &) = delete;
    UpstreamRig &operator=(const UpstreamRig &) = delete;

    LogRecorder &Log() { return *log_; }

    static void SetPlanes(u32 input, i16 plane0, i16 plane1)
    {
        for (u32 i = 0; i < kSamples; i++) {
            g_stAIProInfo.workBuf[input][i] = plane0;
            g_stAIProInfo.workBuf[input][kSamples + i] = plane1;
        }
    }

    static u32 Waiting(u32 queue)
    {
        u32 err = 0;
        return AcmQueGetQNodeNum(AudsQueHandlePtr(), queue, &err);
    }

    // The samples of the next node of queue (empty when none).
    static std::vector<i16> Take(u32 queue, u32 *chnOut = nullptr)
    {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), queue, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            return {};
        }
        const u32 chn = node->channelNum;
        if (chnOut != nullptr) {
            *chnOut = chn;
        }
        std::vector<i16> out(static_cast<size_t>(chn) * node->samplesPerChannel);
        memcpy(out.data(), reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, out.size() * sizeof(i16));
        EXPECT_EQ(0u, AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__));
        return out;
    }

    // A node of pool with chn planes of value, its words as given, posted to queue.
    static void PostNode(u32 pool, u32 queue, u32 chn, u32 samples, u32 rateWord, i16 value)
    {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), pool, &err, __FILE__, __LINE__);
        ASSERT_NE(nullptr, node);
        const u32 capacity = node->stride - ACM_QUE_HEADER_SIZE;
        i16 *data = reinterpret_cast<i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
        for (u32 i = 0; i < capacity / sizeof(i16); i++) {
            data[i] = value;
        }
        node->channelNum = chn;
        node->samplesPerChannel = samples;
        node->frameWord[0] = rateWord;
        ASSERT_EQ(0u, AcmQuePostEx(AudsQueHandlePtr(), node, queue));
    }

private:
    std::unique_ptr<LogRecorder> log_;
};

i16 Downmix(i32 a, i32 b)
{
    const i32 v = (a + b) * AUD_ANDROID_DOWNMIX_GAIN / 8192;
    return static_cast<i16>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// One frame of the auxiliary stream for each port and state: the mono
// down-mix of the chosen input, or nothing.
TEST(UpstreamAuxTest, OneFramePerPortAndState)
{
    struct Case {
        const char *name;
        u32 port;
        u32 recording;
        u32 lineIn3A;
        bool posted;
        i16 expected;
    };
    const Case cases[] = {
        {"no port", AUD_ANDROID_PORT_NONE, 1, 0, false, 0},
        {"not recording", 2, 0, 0, false, 0},
        {"port 0 drops the frame", 0, 1, 0, false, 0},
        {"HDMI1", 2, 1, 0, true, Downmix(1000, 3000)},
        {"TRS1", 6, 1, 0, true, Downmix(200, -600)},
        {"TRS1 into the 3A", 6, 1, 1, false, 0},
        {"saturating", 5, 1, 0, true, Downmix(32767, 32767)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InEngineProcess([&] {
            UpstreamRig rig;
            UpstreamRig::SetPlanes(AUDIO_INPORT_HDMI1, 1000, 3000);
            UpstreamRig::SetPlanes(AUDIO_INPORT_TRS1, 200, -600);
            UpstreamRig::SetPlanes(AUDIO_INPORT_CAST, 32767, 32767);
            g_stAIProInfo.upStreamPort = c.port;
            g_stAIProInfo.primHalRecordStatue = c.recording;
            g_stAIProInfo.bLineIn3A = c.lineIn3A;
            AudAISendAIDataToAndroid();
            ASSERT_EQ(c.posted ? 1u : 0u, UpstreamRig::Waiting(Q_ANDROID_RECORD_AUX_F));
            if (c.posted) {
                u32 chn = 0;
                const std::vector<i16> mono = UpstreamRig::Take(Q_ANDROID_RECORD_AUX_F, &chn);
                EXPECT_EQ(1u, chn);
                ASSERT_EQ(kSamples, mono.size());
                EXPECT_EQ(c.expected, mono[0]);
                EXPECT_EQ(c.expected, mono[kSamples - 1]);
            }
        });
    }
}

// The auxiliary queue is fed while it holds fewer than five nodes.
TEST(UpstreamAuxTest, FullAuxQueueIsNotFedFurther)
{
    InEngineProcess([] {
        UpstreamRig rig;
        g_stAIProInfo.upStreamPort = 2;
        g_stAIProInfo.primHalRecordStatue = 1;
        for (u32 i = 0; i < 7; i++) {
            AudAISendAuxstreamToAndroid();
        }
        EXPECT_EQ(AUD_ANDROID_AUX_QUE_LIMIT, UpstreamRig::Waiting(Q_ANDROID_RECORD_AUX_F));
    });
}

// The projection mix adds one node of every inport queue; a node that is
// not 384 samples at 48 kHz, or whose planes do not fit in it, is returned
// unmixed.
TEST(UpstreamProjectionTest, MixesGoodNodesAndReturnsTheOthers)
{
    InEngineProcess([] {
        UpstreamRig rig;
        const u32 queues[] = {Q_ANDROID_RECORD_MIC_F, Q_ANDROID_RECORD_REFDATA_F, Q_MIC_ARRAY3_CMD_F, Q_AI_MIC1_F};
        for (u32 q : queues) {
            ASSERT_EQ(0u, AudAndroidOutSwitchInport(q, 1));
        }
        UpstreamRig::PostNode(Q_RAW_DATA_8MS_E, queues[0], 2, kSamples, 5, 100);     // mixed
        UpstreamRig::PostNode(Q_RAW_DATA_8MS_E, queues[1], 1, kSamples, 4, 7000);    // 44.1 kHz word
        UpstreamRig::PostNode(Q_DATA_1K_E, queues[2], 2, kSamples, 5, 9000);         // planes past the node
        UpstreamRig::PostNode(Q_RAW_DATA_8MS_E, queues[3], 1, kSamples - 1, 5, 5000); // short
        g_stAIProInfo.upStreamPort = 1;
        g_stAIProInfo.primHalRecordStatue = 1;
        AudAISendAuxstreamToAndroid();
        for (u32 q : queues) {
            EXPECT_EQ(0u, UpstreamRig::Waiting(q)) << "every node is taken and returned: queue " << q;
        }
        EXPECT_EQ(100, g_stAIProInfo.workBuf[AUD_ANDROID_PROJECTION_INPUT][0]);
        EXPECT_EQ(100, g_stAIProInfo.workBuf[AUD_ANDROID_PROJECTION_INPUT][kSamples]);
        const std::vector<i16> mono = UpstreamRig::Take(Q_ANDROID_RECORD_AUX_F);
        ASSERT_EQ(kSamples, mono.size());
        EXPECT_EQ(Downmix(100, 100), mono[kSamples / 2]);
        u32 err = 0;
        AcmStQueStatus status{};
        ASSERT_EQ(0u, AcmQueGetStatus(AudsQueHandlePtr(), &status, Q_DATA_1K_E));
        EXPECT_EQ(status.nodeNum, AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_DATA_1K_E, &err)) << "the pool is whole";
    });
}

// The inport list: a removal moves the last entry into the gap; a listed
// queue is not added twice; queue 362 and a 30th queue are refused.
TEST(UpstreamProjectionTest, InportListEdits)
{
    InEngineProcess([] {
        UpstreamRig rig;
        EXPECT_EQ(0u, AudAndroidOutSwitchInport(10, 1));
        EXPECT_EQ(0u, AudAndroidOutSwitchInport(11, 1));
        EXPECT_EQ(0u, AudAndroidOutSwitchInport(12, 1));
        EXPECT_EQ(0u, AudAndroidOutSwitchInport(11, 1));
        EXPECT_EQ(0u, AudAndroidOutSwitchInport(10, 0));
        EXPECT_EQ(0u, AudAndroidOutSwitchInport(99, 0)) << "an unlisted queue";
        u32 list[AUD_ANDROID_INPORT_MAX] = {};
        ASSERT_EQ(2u, AudAndroidGetInports(list, AUD_ANDROID_INPORT_MAX));
        EXPECT_EQ(12u, list[0]);
        EXPECT_EQ(11u, list[1]);
        EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudAndroidOutSwitchInport(362, 1));
        for (u32 q = 100; AudAndroidGetInports(nullptr, 0) < AUD_ANDROID_INPORT_MAX; q++) {
            ASSERT_EQ(0u, AudAndroidOutSwitchInport(q, 1));
        }
        EXPECT_EQ(AUD_ANDROID_ERR_FULL, AudAndroidOutSwitchInport(300, 1));
        EXPECT_EQ(1u, rig.Log().Matching("[AudAndroidOutSwitchInport]que is full 300").size());
    });
}

// Ports and inputs: the map, the port of an input, and none for others.
TEST(UpstreamPortTest, StreamPortsAndInputs)
{
    InEngineProcess([] {
        UpstreamRig rig;
        const u32 expected[AUD_ANDROID_PORT_NUM] = {0, 61, 45, 53, 56, 50, 32, 46};
        for (u32 p = 0; p < AUD_ANDROID_PORT_NUM; p++) {
            EXPECT_EQ(expected[p], AudGetAndroidPortFromStreamPort(p));
        }
        EXPECT_EQ(AUD_ANDROID_INPUT_NONE, AudGetAndroidPortFromStreamPort(8));
        EXPECT_EQ(0u, AudAndroidOutSwitchAuxToRemote(AUDIO_INPORT_TYPE_C, 1));
        EXPECT_EQ(3u, g_stAIProInfo.upStreamPort);
        EXPECT_EQ(0u, AudAndroidOutSwitchAuxToRemote(AUDIO_INPORT_TYPE_C, 0));
        EXPECT_EQ(AUD_ANDROID_PORT_NONE, g_stAIProInfo.upStreamPort);
        EXPECT_EQ(AUD_ENG_ERR_STEP_2, AudAndroidOutSwitchAuxToRemote(AUDIO_INPORT_SCO, 1));
    });
}

// The six microphones go up as one six-plane node, saturated to 16 bits;
// a queue of 32 waiting nodes takes no more.
TEST(UpstreamSixMicTest, SixPlanesSaturatedUntilTheQueueIsFull)
{
    InEngineProcess([] {
        UpstreamRig rig;
        g_stAIProInfo.sixMicUpStream = 1;
        for (u32 m = 0; m < AUD_ANDROID_SIX_MIC; m++) {
            for (u32 i = 0; i < kSamples; i++) {
                g_stAIProInfo.bfInput[m][i] = m == 0 ? 40000 : (m == 1 ? -40000 : static_cast<i32>(m * 100));
            }
        }
        AudAISixMicDataToAndroid();
        u32 chn = 0;
        const std::vector<i16> planes = UpstreamRig::Take(Q_ANDROID_RECORD_MIC_RAW_F, &chn);
        EXPECT_EQ(AUD_ANDROID_SIX_MIC, chn);
        ASSERT_EQ(AUD_ANDROID_SIX_MIC * kSamples, planes.size());
        EXPECT_EQ(32767, planes[0]);
        EXPECT_EQ(-32768, planes[kSamples]);
        EXPECT_EQ(500, planes[5 * kSamples + 7]);
        for (u32 i = 0; i < AUD_ANDROID_RAW_QUE_LIMIT + 2; i++) {
            AudAISixMicDataToAndroid();
        }
        EXPECT_EQ(AUD_ANDROID_RAW_QUE_LIMIT, UpstreamRig::Waiting(Q_ANDROID_RECORD_MIC_RAW_F));
    });
}

}  // namespace
