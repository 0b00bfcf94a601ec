// The playback task on the real node queues and the real output matrix: the
// frame cycle (fill, mix, device queues), the device fetch with its rate
// conversion and the beacon, the reference for the 3A task, the table
// indexes, the task loop driven by MSG_AO_READ, and the driver thread's end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "acm_matrix.h"
#include "aud_msg_id.h"
#include "aud_dev_cfg.h"
#include "aud_msg_test_support.h"
#include "auds_aotask_info.h"
#include "auds_aotask_test_support.h"
#include "aud_xml_cfg.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "nuvi_testing.h"
#include "os_msg.h"

namespace {

using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

constexpr u32 kWork = AUD_AO_WORK_SAMPLES;

AcmStQueHeader *Get(u32 queue)
{
    u32 err = 0;
    return AcmQueGetEx(AudsQueHandlePtr(), queue, &err, __FILE__, __LINE__);
}

i16 *Samples(AcmStQueHeader *node)
{
    return reinterpret_cast<i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
}

// Posts one node of chn planes of kWork samples, plane c filled by fill(c, i).
void Post(u32 queue, u32 chn, const std::function<i16(u32, u32)> &fill, u32 samples = kWork)
{
    AcmStQueHeader *node = Get(Q_RAW_DATA_8MS_E);
    ASSERT_NE(nullptr, node);
    node->channelNum = chn;
    node->samplesPerChannel = samples;
    node->frameWord[0] = AUD_AO_WORK_RATE_INDEX;
    node->frameWord[1] = 2;
    for (u32 c = 0; c < chn; c++) {
        for (u32 i = 0; i < samples; i++) {
            Samples(node)[c * samples + i] = fill(c, i);
        }
    }
    ASSERT_EQ(0u, AcmQuePostEx(AudsQueHandlePtr(), node, queue));
}

u32 Count(u32 queue)
{
    u32 err = 0;
    return AcmQueGetQNodeNum(AudsQueHandlePtr(), queue, &err);
}

void Clear(u32 queue)
{
    (void)AcmClearQueNodeEx(AudsQueHandlePtr(), queue, __FILE__, __LINE__);
}


// What the HAL-out library got of the frames.
std::atomic<u32> g_halFrames{0};
u32 RecordFrame(const AudAoOutData *out)
{
    if (out != nullptr && out->dataLen == kWork * 2 && out->outDataPtr[0] == g_aoMatrixOutData[0]) {
        g_halFrames.fetch_add(1);
    }
    return 0;
}

// The task's record initialised on the real queues, the driver thread
// waiting, and a map installed as the HAL-out library would.
class Playback {
public:
    explicit Playback(const std::vector<std::pair<u32, u32>> &routes)
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        EXPECT_EQ(0u, AudAoInit());
        MatrixMap map(routes);
        EXPECT_EQ(AUD_AO_HAL_OK, AudSetMatrixMap(&map.cfg));
        g_aoInfo.aoCountInfo.rcvDigitGain = 8192;
        // The processing chain has tests of its own: here the frames pass it
        // unchanged (no AGC, no noise suppression).
        g_aoInfo.lAoAgcFlg = 2;
        g_aoInfo.bEnableANS = 0;
        g_aoInfo.halAdaptFunc.procOutputDataFunc = RecordFrame;
        g_halFrames.store(0);
    }
    ~Playback()
    {
        AudAoDel();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    Playback(const Playback &) = delete;
    Playback &operator=(const Playback &) = delete;

    static void Frame(u32 stamp = 0)
    {
        AudioMsg msg = audmsgtest::Plain(MSG_AO_READ, 0, stamp);
        AudProAoData(&msg);
    }
};

void UseOutput(u32 output)
{
    EXPECT_EQ(AUD_AO_HAL_OK, AudSetOutputUsed(output, 1));
    EXPECT_EQ(AUD_AO_HAL_OK, AudSetOutputEnable(output, 1));
}

u32 DeviceNodes()
{
    u32 n = 0;
    for (u32 k = 0; k < AUD_AO_OUTPUT_NUM; k++) {
        const u32 q = AudAoGetPortDataQueId(k);
        n += q == AUD_AO_NO_QUE ? 0 : Count(q);
    }
    return n;
}

// ---- the frame cycle ----

struct FrameCase {
    const char *name;
    std::function<void()> run;
};

TEST(AudAoFrameCycleTest, FrameCycleCases)
{
    const FrameCase cases[] = {
        {"no used output: the frame is mixed, no node is posted",
         [] {
             Playback ao({{AUD_INPUT_E_DEC01_L, AUD_OUTPUT_E_MAINOUT_L}});
             Post(Q_DEC_OUT01_AO_MATRIX_F, 2, [](u32, u32) { return static_cast<i16>(1234); });
             Playback::Frame();
             EXPECT_EQ(1234, g_aoMatrixOutData[AUD_OUTPUT_E_MAINOUT_L][10]) << "the decoder's frame was mixed";
             EXPECT_EQ(0u, Count(Q_DEC_OUT01_AO_MATRIX_F)) << "its node went back";
             EXPECT_EQ(0u, DeviceNodes());
             EXPECT_EQ(1u, AudAoGetProTimes());
             EXPECT_EQ(1u, g_halFrames.load()) << "handed to the HAL-out library";
         }},
        {"a used output gets its frame in its device queue",
         [] {
             Playback ao({{AUD_INPUT_E_DEC01_L, AUD_OUTPUT_E_MAINOUT_L}});
             UseOutput(AUD_OUTPUT_E_MAINOUT_L);
             Post(Q_DEC_OUT01_AO_MATRIX_F, 2, [](u32, u32 i) { return static_cast<i16>(i); });
             Playback::Frame();
             ASSERT_EQ(1u, Count(Q_AO_OUT_MAINOUT_L_F));
             AcmStQueHeader *node = Get(Q_AO_OUT_MAINOUT_L_F);
             ASSERT_NE(nullptr, node);
             EXPECT_EQ(kWork, node->samplesPerChannel);
             EXPECT_EQ(AUD_AO_WORK_RATE_INDEX, node->frameWord[0]);
             EXPECT_EQ(383, Samples(node)[383]);
             (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
         }},
        {"a 44.1 kHz device pulls five frames per four calls of 441 samples",
         [] {
             Playback ao({});
             const u32 q = AudAoGetPortDataQueId(AUD_OUTPUT_E_TRS1_L);
             i16 buf[441];
             u32 used[8] = {};
             for (u32 call = 0; call < 8; call++) {
                 while (Count(q) < 3) {
                     Post(q, 1, [](u32, u32) { return static_cast<i16>(3000); });
                 }
                 const u32 before = Count(q);
                 AudAoDataReq req = {buf, sizeof(buf), AUD_AO_RATE_INDEX_441K, 2};
                 ASSERT_EQ(AUD_AO_HAL_OK, AudAoGetQueData(AUD_OUTPUT_E_TRS1_L, &req, 0)) << "call " << call;
                 used[call] = before - Count(q);
             }
             const u32 expected[8] = {2, 1, 1, 1, 2, 1, 1, 1};
             for (u32 call = 0; call < 8; call++) {
                 EXPECT_EQ(expected[call], used[call]) << "call " << call;
             }
             EXPECT_NEAR(3000, buf[200], 30) << "the level survives the conversion";
             Clear(q);
         }},
        {"an empty device queue gives no data and a zeroed buffer",
         [] {
             Playback ao({});
             i16 buf[kWork];
             std::fill(buf, buf + kWork, static_cast<i16>(77));
             AudAoDataReq req = {buf, sizeof(buf), AUD_AO_WORK_RATE_INDEX, 2};
             EXPECT_EQ(AUD_AO_HAL_NO_DATA, AudAoGetQueData(AUD_OUTPUT_E_MAINOUT_L, &req, 0));
             EXPECT_EQ(0, buf[0]);
             std::fill(buf, buf + kWork, static_cast<i16>(77));
             EXPECT_EQ(AUD_AO_HAL_FAILED, AudAoGetQueData(AUD_OUTPUT_E_MAINOUT_L, &req, 2)) << "below the minimum";
             EXPECT_EQ(77, buf[0]) << "left as the caller gave it";
         }},
        {"frame 32000 plus beacon 1000 gives 32767",
         [] {
             Playback ao({});
             static i16 beacon[AUD_ULTRA_BUF_BYTES / 2];
             static i16 play[AUD_ULTRA_BUF_BYTES / 2];
             std::fill(beacon, beacon + AUD_ULTRA_BEACON_LEN, static_cast<i16>(6667));  // 6667 x 0.15 = 1000
             AudAoUltraInfo *u = AudAOGetUltraSoundInfo();
             u->beaconBuf = beacon;
             u->playBuf = play;
             u->beaconLen = AUD_ULTRA_BEACON_LEN;
             u->config = 1;
             u->projectionEnable = 1;
             u->beaconUpdated = 1;
             const u32 q = AudAoGetPortDataQueId(AUD_OUTPUT_E_SPK_L_LOW);
             Post(q, 1, [](u32, u32 i) { return static_cast<i16>(i == 0 ? -32000 : 32000); });
             i16 buf[kWork];
             AudAoDataReq req = {buf, sizeof(buf), AUD_AO_WORK_RATE_INDEX, 2};
             EXPECT_EQ(AUD_AO_HAL_OK, AudAoGetQueData(AUD_OUTPUT_E_SPK_L_LOW, &req, 0));
             EXPECT_EQ(32767, buf[5]);
             EXPECT_EQ(-31000, buf[0]);
             // Output 28 adds the same chunk to an empty queue's zeroed buffer.
             EXPECT_EQ(AUD_AO_HAL_OK, AudAoGetQueData(AUD_OUTPUT_E_SPK_L_HIGH, &req, 0));
             EXPECT_EQ(1000, buf[5]);
             // Other outputs never get the beacon.
             EXPECT_EQ(AUD_AO_HAL_NO_DATA, AudAoGetQueData(AUD_OUTPUT_E_TRS1_L, &req, 0));
             EXPECT_EQ(0, buf[5]);
             u->beaconBuf = nullptr;
             u->playBuf = nullptr;
             u->config = 0;
         }},
        {"a quiet loudspeaker lets the finishing pass end, then sends zeros",
         [] {
             Playback ao({});
             static i16 beacon[AUD_ULTRA_BUF_BYTES / 2];
             static i16 play[AUD_ULTRA_BUF_BYTES / 2];
             for (u32 i = 0; i < AUD_ULTRA_BEACON_LEN; i++) {
                 beacon[i] = static_cast<i16>(1000 + i % 7);
             }
             AudAoUltraInfo *u = AudAOGetUltraSoundInfo();
             u->beaconBuf = beacon;
             u->playBuf = play;
             u->beaconLen = AUD_ULTRA_BEACON_LEN;
             u->config = 1;
             u->projectionEnable = 1;
             u->beaconUpdated = 1;
             i16 buf[kWork];
             AudAoDataReq req = {buf, sizeof(buf), AUD_AO_WORK_RATE_INDEX, 2};
             // Chunk k holds samples 384 k.. of the pass, scaled by 0.15.
             for (u32 k = 0; k < 3; k++) {
                 EXPECT_EQ(AUD_AO_HAL_OK, AudAoGetQueData(AUD_OUTPUT_E_SPK_L_LOW, &req, 0));
                 EXPECT_EQ(static_cast<i16>((1000 + (384 * k) % 7) * 0.15f), buf[0]) << "chunk " << k;
             }
             g_aoInfo.aostatusCtrlInfo.bSpkQuiet = 1;
             EXPECT_EQ(AUD_AO_HAL_NO_DATA, AudAoGetQueData(AUD_OUTPUT_E_SPK_L_LOW, &req, 0)) << "quiet: no beacon";
             EXPECT_EQ(0, buf[0]);
             u->beaconFinish = 1;
             // The rest of the pass plays; the chunk that crosses the end is
             // cut with zeros and the flag goes.
             const u32 chunks = AUD_ULTRA_BEACON_LEN / kWork;  // 106 whole chunks, then the crossing one
             for (u32 k = 3; k < chunks; k++) {
                 ASSERT_EQ(AUD_AO_HAL_OK, AudAoGetQueData(AUD_OUTPUT_E_SPK_L_LOW, &req, 0)) << k;
                 ASSERT_NE(0, buf[0]) << k;
             }
             EXPECT_EQ(AUD_AO_HAL_OK, AudAoGetQueData(AUD_OUTPUT_E_SPK_L_LOW, &req, 0));
             const u32 tail = AUD_ULTRA_BEACON_LEN - chunks * kWork;
             EXPECT_NE(0, buf[tail - 1]);
             EXPECT_EQ(0, buf[tail]);
             EXPECT_EQ(0, u->beaconFinish);
             EXPECT_EQ(0, u->playPos);
             EXPECT_EQ(AUD_AO_HAL_NO_DATA, AudAoGetQueData(AUD_OUTPUT_E_SPK_L_LOW, &req, 0)) << "stopped";
             u->beaconBuf = nullptr;
             u->playBuf = nullptr;
             u->config = 0;
         }},
        {"each listed output's meter takes the frame once; a capability's unused slots meter nothing",
         [] {
             Playback ao({});
             AudOutDeviceCap cap;
             memset(&cap, 0, sizeof(cap));
             cap.caps.portId = 700;
             cap.caps.subCount = 3;  // 29 unused slots: a count 5 does not divide
             const u32 listed[] = {AUD_OUTPUT_E_SOFT_SPK_L, AUD_OUTPUT_E_SOFT_SPK_R, AUD_OUTPUT_E_HEADSET_L};
             for (u32 k = 0; k < 3; k++) {
                 cap.sub[k].subDev = 40 + k;
                 cap.sub[k].equipId = listed[k];
             }
             ASSERT_NE(0u, AudmAddOutDeviceCapacity(&cap));
             Playback::Frame();
             Playback::Frame();
             for (u32 equip : listed) {
                 EXPECT_EQ(2u, g_aoInfo.outVolInfo[equip].calcTimes) << "output " << equip;
             }
             // Main out L and R are metered by the silence statistics alone.
             EXPECT_EQ(2u, g_aoInfo.outVolInfo[AUD_OUTPUT_E_MAINOUT_L].calcTimes);
             EXPECT_EQ(2u, g_aoInfo.outVolInfo[AUD_OUTPUT_E_MAINOUT_R].calcTimes);
             EXPECT_EQ(0u, g_aoInfo.outVolInfo[AUD_OUTPUT_E_HEADSET_R].calcTimes);
             (void)AudmDeleteOutDeviceCapacity(700);
         }},
        {"a device queue above 16 nodes is emptied before the next post",
         [] {
             Playback ao({});
             UseOutput(AUD_OUTPUT_E_HDMI3_L);  // its queue holds 16
             const u32 q = AudAoGetPortDataQueId(AUD_OUTPUT_E_HDMI3_L);
             for (u32 f = 0; f < 16; f++) {
                 Playback::Frame();
             }
             EXPECT_EQ(16u, Count(q));
             Playback::Frame();
             EXPECT_EQ(16u, Count(q)) << "a full queue refuses the post, the frame is lost";
             Clear(q);
         }},
        {"a main-out queue at its minimum for 1000 frames loses a node per frame",
         [] {
             Playback ao({});
             UseOutput(AUD_OUTPUT_E_MAINOUT_L);
             const u32 q = AudAoGetPortDataQueId(AUD_OUTPUT_E_MAINOUT_L);
             Post(q, 1, [](u32, u32) { return static_cast<i16>(0); });
             Post(q, 1, [](u32, u32) { return static_cast<i16>(0); });
             // The device reads one frame per frame: the queue stays at 2.
             for (u32 f = 1; f < 1000; f++) {
                 Playback::Frame();
                 AcmStQueHeader *n = Get(q);
                 ASSERT_NE(nullptr, n);
                 (void)AcmQueReturnEx(AudsQueHandlePtr(), n, __FILE__, __LINE__);
                 ASSERT_EQ(2u, Count(q)) << "frame " << f;
             }
             Playback::Frame();
             EXPECT_EQ(2u, Count(q)) << "frame 1000: one dropped, one posted";
             EXPECT_EQ(1000, g_outputLongTimeDelayCfg[6].counter);
             AcmStQueHeader *n = Get(q);
             (void)AcmQueReturnEx(AudsQueHandlePtr(), n, __FILE__, __LINE__);
             Playback::Frame();
             EXPECT_EQ(2u, Count(q)) << "found below the minimum: nothing dropped";
             EXPECT_EQ(0, g_outputLongTimeDelayCfg[6].counter) << "the count restarts";
             Clear(q);
         }},
    };
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.name);
        InEngineProcess(c.run);
    }
}

// ---- the output matrix's fill ----

TEST(AudAoMatrixTest, FillMapsChannelsAndRefusesWrongNodes)
{
    InEngineProcess([] {
        Playback ao({{AUD_INPUT_E_RCV_L, AUD_OUTPUT_E_MAINOUT_L},
                     {AUD_INPUT_E_RCV_C, AUD_OUTPUT_E_MAINOUT_C},
                     {AUD_INPUT_E_RCV_R, AUD_OUTPUT_E_MAINOUT_R},
                     {AUD_INPUT_E_MIC1, AUD_OUTPUT_E_TRS1_L},
                     {AUD_INPUT_E_DEC01_L, AUD_OUTPUT_E_RCA1_L},
                     {AUD_INPUT_E_DEC01_R, AUD_OUTPUT_E_RCA1_R}});
        // One channel on the receive queue feeds L, C and R alike.
        Post(Q_LOCAL_OUT_F, 1, [](u32, u32) { return static_cast<i16>(500); });
        // A two-channel node on a mono row is refused and goes back.
        Post(Q_MIC01_AO_MATRIX_F, 2, [](u32, u32) { return static_cast<i16>(900); });
        // A decoder's two channels, scaled by rcvDigitGain (0.5 here).
        g_aoInfo.aoCountInfo.rcvDigitGain = 4096;
        Post(Q_DEC_OUT01_AO_MATRIX_F, 2, [](u32 c, u32) { return static_cast<i16>(c == 0 ? 1000 : -2000); });
        Playback::Frame();
        EXPECT_EQ(250, g_aoMatrixOutData[AUD_OUTPUT_E_MAINOUT_L][7]);
        EXPECT_EQ(250, g_aoMatrixOutData[AUD_OUTPUT_E_MAINOUT_C][7]);
        EXPECT_EQ(250, g_aoMatrixOutData[AUD_OUTPUT_E_MAINOUT_R][7]);
        EXPECT_EQ(0, g_aoMatrixOutData[AUD_OUTPUT_E_TRS1_L][7]);
        EXPECT_EQ(0u, Count(Q_MIC01_AO_MATRIX_F));
        EXPECT_EQ(500, g_aoMatrixOutData[AUD_OUTPUT_E_RCA1_L][7]);
        EXPECT_EQ(-1000, g_aoMatrixOutData[AUD_OUTPUT_E_RCA1_R][7]);
        // The nodes of the frame are all back in their pool.
        EXPECT_EQ(0u, Count(Q_LOCAL_OUT_F));
        EXPECT_EQ(0u, Count(Q_DEC_OUT01_AO_MATRIX_F));
        // While encoding in work mode 0 a stereo source is folded to mono.
        g_aoInfo.aoCountInfo.rcvDigitGain = 8192;
        g_aoInfo.aostatusCtrlInfo.isEncoding = 1;
        Post(Q_DEC_OUT01_AO_MATRIX_F, 2, [](u32 c, u32) { return static_cast<i16>(c == 0 ? 1000 : 3000); });
        Playback::Frame();
        EXPECT_EQ(g_aoMatrixOutData[AUD_OUTPUT_E_RCA1_L][7], g_aoMatrixOutData[AUD_OUTPUT_E_RCA1_R][7]);
        EXPECT_NEAR(2004, g_aoMatrixOutData[AUD_OUTPUT_E_RCA1_L][7], 2);
    });
}

// ---- indexes of the tables ----

TEST(AudAoTableTest, NoneIndexesAreRefusedBeforeAnyTableAccess)
{
    EXPECT_EQ(AUD_AO_HAL_RANGE, AudSetOutputUsed(AUD_OUTPUT_E_BUTT, 1));
    EXPECT_EQ(AUD_AO_HAL_RANGE, AudSetOutputEnable(AUD_OUTPUT_E_BUTT, 1));
    EXPECT_EQ(AUD_AO_ERR_FLAG_RANGE, AudAOGetAOMapbUsed(AUD_OUTPUT_E_BUTT));
    EXPECT_EQ(AUD_AO_ERR_FLAG_RANGE, AudAOGetAOMapbEnable(0xFFFFFFFFu));
    EXPECT_EQ(AUD_AO_NO_QUE, AudAoGetPortDataQueId(AUD_OUTPUT_E_COMPOUND));
    EXPECT_EQ(AUD_AO_NO_QUE, AudAoGetPortDataQueId(AUD_OUTPUT_E_BUTT));
    EXPECT_EQ(static_cast<u32>(Q_AO_OUT_SPK_L_LOW_F), AudAoGetPortDataQueId(AUD_OUTPUT_E_SPK_L_LOW));
    EXPECT_EQ(static_cast<u32>(Q_SCO_OUT_L_F), AudAoGetPortDataQueId(AUD_OUTPUT_E_SCO_L));
    i16 data[480] = {};
    EXPECT_EQ(AUD_AO_ERR_COPY, AudAoSetMatrixOutData(AUD_OUTPUT_E_BUTT, data, 960));
    EXPECT_EQ(AUD_AO_ERR_COPY, AudAoSetMatrixOutData(0, data, 962)) << "more than one buffer";
    EXPECT_EQ(nullptr, AudAoGetMatrixOutDataPtr(AUD_OUTPUT_E_BUTT));
    AudAoDataReq req = {data, sizeof(data), AUD_AO_WORK_RATE_INDEX, 2};
    EXPECT_EQ(AUD_AO_HAL_RANGE, AudAoGetQueData(AUD_OUTPUT_E_BUTT, &req, 0));
}

// ---- the reference ----

TEST(AudAoReferenceTest, WorkModeOneGivesLeftThenRightPlanes)
{
    InEngineProcess([] {
        Playback ao({});
        AudAoSetIs3ACpu(1);
        AudAoSetIsCodecCpu(1);
        AudsSetTaskInitOk(AUD_TASK_AUDMAEC, 1);
        g_aoInfo.aostatusCtrlInfo.enAOWorkMode = 1;
        Post(Q_AO_OUT_MAINOUT_L_F, 1, [](u32, u32 i) { return static_cast<i16>(i + 1); });
        Post(Q_AO_OUT_MAINOUT_C_F, 1, [](u32, u32) { return static_cast<i16>(7); });
        Post(Q_AO_OUT_MAINOUT_R_F, 1, [](u32, u32 i) { return static_cast<i16>(-static_cast<i32>(i) - 1); });
        g_aoInfo.aoCountInfo.stamp = 4242;
        EXPECT_EQ(AUD_AO_HAL_OK, AudAoProRefData());
        EXPECT_EQ(0u, Count(Q_AO_OUT_MAINOUT_C_F)) << "the centre is read and dropped";
        ASSERT_EQ(1u, Count(Q_REF_DATA_3A_F));
        AcmStQueHeader *node = Get(Q_REF_DATA_3A_F);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(4242u, node->taskWord);
        const u32 *head = reinterpret_cast<const u32 *>(Samples(node));
        EXPECT_EQ(2u, head[1]);
        EXPECT_EQ(kWork, head[2]);
        const i16 *planes = reinterpret_cast<const i16 *>(head + 4);
        for (u32 i = 0; i < kWork; i++) {
            ASSERT_EQ(static_cast<i16>(i + 1), planes[i]) << i;
            ASSERT_EQ(static_cast<i16>(-static_cast<i32>(i) - 1), planes[kWork + i]) << i;
        }
        (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
        EXPECT_EQ(1u, g_aoInfo.ref3A.SendRefDataOk);

        // A bad work mode is counted and refused.
        g_aoInfo.aostatusCtrlInfo.enAOWorkMode = 3;
        EXPECT_EQ(AUD_AO_HAL_RANGE, AudAoProRefData());
        EXPECT_EQ(1u, g_aoInfo.ref3A.SendRefDataFailed);
        // Without the 3A task no node is posted, the main outs still lose a frame.
        g_aoInfo.aostatusCtrlInfo.enAOWorkMode = 0;
        AudsSetTaskInitOk(AUD_TASK_AUDMAEC, 0);
        Post(Q_AO_OUT_MAINOUT_L_F, 1, [](u32, u32) { return static_cast<i16>(1); });
        EXPECT_EQ(AUD_AO_HAL_OK, AudAoProRefData());
        EXPECT_EQ(0u, Count(Q_REF_DATA_3A_F));
        EXPECT_EQ(0u, Count(Q_AO_OUT_MAINOUT_L_F));
    });
}

// ---- the task loop and the driver thread ----

int DriverThreads()
{
    int count = 0;
    for (const std::string &tid : nuvi::testing::DirEntries("/proc/self/task")) {
        count += nuvi::testing::ReadFile("/proc/self/task/" + tid + "/comm").rfind("AudHalDriveAo", 0) == 0 ? 1 : 0;
    }
    return count;
}

TEST(AudAoTaskTest, LoopRunsFramesAndDropsForeignSenders)
{
    InEngineProcess([] {
        EXPECT_EQ(0u, AudsInitSysQue());
        LogRecorder log;
        // This cpu, as the engine XML names it: no decoder on it.
        ASSERT_EQ(0u, SetLocalCpu(0));
        AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
        ASSERT_EQ(0u, OsMsgRegTask("AUDAO", 0, AudAOMsgHandler));
        std::thread task([] { (void)AudAOTaskEntry(nullptr); });
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [] { return __atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDAO], __ATOMIC_ACQUIRE) != 0; }));
        EXPECT_FALSE(log.Matching("Aud AO Hal Adapt Init Failed!").empty()) << "no HAL-out library here";
        AudioMsg read = audmsgtest::Plain(MSG_AO_READ, 0, 77);
        EXPECT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDHALAO, AUD_TASK_AUDAO, &read, 0));
        EXPECT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDDEC, AUD_TASK_AUDAO, &read, 0));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return AudAoGetProTimes() >= 1; }));
        EXPECT_EQ(77u, __atomic_load_n(&g_aoInfo.aoCountInfo.stamp, __ATOMIC_ACQUIRE));
        AudioMsg foreign = audmsgtest::Plain(MSG_AO_READ);
        EXPECT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDMAEC, AUD_TASK_AUDAO, &foreign, 0));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return !log.Matching("error msg. udwTaskID[7]").empty(); }));
        // The driver thread turns a drive into one MSG_AO_READ.
        EXPECT_EQ(1, DriverThreads());
        const u32 before = AudAoGetProTimes();
        AudAoDrive();
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return AudAoGetProTimes() > before; }));
        (void)OsMsgUnregTask(nullptr, 0, "AUDAO");
        task.join();
        EXPECT_EQ(0u, AudAoDriverThreadRunning());
        EXPECT_EQ(0u, AudsUnInitSysQue());
    });
}

// On a decoding CPU each drive ticks the decode task, unless the query
// says no decode site is in use; the playback task's read is sent always.
u32 g_sitesInUse = 0;
u32 SitesInUse()
{
    return g_sitesInUse;
}

TEST(AudAoTaskTest, DriveTicksTheDecodeTaskOnlyWhileASiteIsInUse)
{
    InEngineProcess([] {
        EXPECT_EQ(0u, AudsInitSysQue());
        ASSERT_EQ(0u, SetLocalCpu(1));
        {
            const struct {
                const char *name;
                bool query;
                u32 sites;
                size_t ticks;
            } rows[] = {
                {"no query: every drive ticks", false, 0, 1},
                {"no site in use", true, 0, 0},
                {"two sites in use", true, 2, 1},
            };
            for (const auto &row : rows) {
                SCOPED_TRACE(row.name);
                audmsgtest::EngineTask dec("AUDDEC");
                audmsgtest::EngineTask ao("AUDAO");
                g_sitesInUse = row.sites;
                AudAoSetDecSitesInUseQuery(row.query ? SitesInUse : nullptr);
                AudAOMsgDriveDEC();
                const std::vector<audmsgtest::Got> ticks = dec.Drain();
                ASSERT_EQ(row.ticks, ticks.size());
                for (const audmsgtest::Got &t : ticks) {
                    EXPECT_EQ(MSG_DEC_GET_DATA_TIMER, t.msg.msgId);
                    EXPECT_EQ(AUD_TASK_AUDHALAO, t.msg.taskId);
                }
                const std::vector<audmsgtest::Got> reads = ao.Drain();
                ASSERT_EQ(1u, reads.size());
                EXPECT_EQ(MSG_AO_READ, reads[0].msg.msgId);
            }
            AudAoSetDecSitesInUseQuery(nullptr);
        }
        EXPECT_EQ(0u, AudsUnInitSysQue());
    });
}

TEST(AudAoTaskTest, DeleteWhileTheDriverWaitsEndsTheThreadPromptly)
{
    InEngineProcess([] {
        EXPECT_EQ(0u, AudsInitSysQue());
        ASSERT_EQ(0u, AudAoInit());
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return DriverThreads() == 1; }));
        const auto start = std::chrono::steady_clock::now();
        AudAoDel();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(100));
        EXPECT_EQ(0u, AudAoDriverThreadRunning());
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return DriverThreads() == 0; })) << "the thread has exited";
        EXPECT_EQ(nullptr, g_aoInfo.acmMatrixPtr);
        // A second life of the task starts a new driver.
        ASSERT_EQ(0u, AudAoInit());
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return DriverThreads() == 1; }));
        AudAoDel();
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return DriverThreads() == 0; }));
        EXPECT_EQ(0u, AudsUnInitSysQue());
    });
}

}  // namespace
