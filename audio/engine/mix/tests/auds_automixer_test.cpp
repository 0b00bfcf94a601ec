// The auto-mixer task through its real AUDAM loop on the real node queues:
// frames posted into Q_APA_OUT_F stand for the 3A task's.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "aud_fence.h"
#include "aud_task_table.h"
#include "aud_xml_cfg.h"
#include "auds_aimix.h"
#include "auds_automixertask.h"
#include "auds_ctrl.h"
#include "auds_enc_pipeline.h"
#include "auds_mix_test_support.h"
#include "auds_queue.h"
#include "auds_queue_table.h"
#include "nuvi_testing.h"
#include "os_msg.h"

using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

namespace {

constexpr u32 kN = 384;

AcmQueHander *Que()
{
    return AudsQueHandlePtr();
}

void Post(u32 queue, u32 chn, u32 n, const std::vector<i16> &planes)
{
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(Que(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(nullptr, node);
    node->channelNum = chn;
    node->frameWord[0] = 5;
    node->samplesPerChannel = n;
    memcpy(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, planes.data(), planes.size() * sizeof(i16));
    ASSERT_EQ(0u, AcmQuePostEx(Que(), node, queue));
}

bool Take(u32 queue, u32 *chn, std::vector<i16> *data)
{
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(Que(), queue, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return false;
    }
    *chn = node->channelNum;
    const i16 *s = reinterpret_cast<const i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
    data->assign(s, s + node->channelNum * node->samplesPerChannel);
    (void)AcmQueReturnEx(Que(), node, __FILE__, __LINE__);
    return true;
}

u32 Nodes(u32 queue)
{
    u32 err = 0;
    return AcmQueGetQNodeNum(Que(), queue, &err);
}

u32 ProCnt()
{
    return __atomic_load_n(&g_stAutoMixerInfo.ulAMProCnt, __ATOMIC_ACQUIRE);
}

// The queues, the logger and AUDAM's loop; STREAM1 is the only out-port and
// no in-port is configured, so the microphone frame stays in its queue.
class AmEngine {
public:
    AmEngine()
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        log_ = std::make_unique<LogRecorder>();
        AudsSetTraceOn(AUD_TRACE_INFO, 1);
        AudSysXmlInfo *xml = AudmGetSysXmlInfo();
        memset(xml->mixInPort, 0, sizeof(xml->mixInPort));
        memset(xml->mixOutPort, 0, sizeof(xml->mixOutPort));
        xml->mixOutPort[0].valid = 1;
        xml->mixOutPort[0].portId = AUDIO_OUTPORT_STREAM1;
        xml->mixOutPort[0].stream = 1;
        xml->mixInPortNum = 0;
        xml->mixOutPortNum = 1;
        AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
        EXPECT_EQ(0u, OsMsgRegTask("AUDAM", 0, AudAMMsgHandler));
        thread_ = std::thread([] { (void)AudAMTaskEntry(nullptr); });
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [] { return __atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDAM], __ATOMIC_ACQUIRE) != 0; }));
    }
    ~AmEngine()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDAM");
        thread_.join();
        log_.reset();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    AmEngine(const AmEngine &) = delete;
    AmEngine &operator=(const AmEngine &) = delete;

    // A control message from AUDCTRL; waits until AUDAM has handled it.
    void Ctrl(u16 msgId, u64 p1, u64 p2 = 0)
    {
        AudioMsg msg = audmsgtest::Plain(msgId, p1, p2);
        ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAM, &msg, 0));
        Sync();
    }
    // One frame driven from AUDAI; waits until it is processed.
    void Frame()
    {
        const u32 before = ProCnt();
        AudioMsg msg = audmsgtest::Plain(MSG_AM_PRO_DATA_TIMER);
        ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDAI, AUD_TASK_AUDAM, &msg, 0));
        ASSERT_TRUE(nuvi::testing::WaitFor([before] { return ProCnt() == before + 1; }));
    }
    // Every message sent before has been handled: a frame after them.
    void Sync() { Frame(); }
    LogRecorder &Log() { return *log_; }

private:
    std::unique_ptr<LogRecorder> log_;
    std::thread thread_;
};

}  // namespace

// With micMute set the line-in frames are added before the meter, which
// reads them, and the posted microphone frame is silent.
TEST(AudAMTaskTest, MutedMicrophoneIsSilentWhileLineInIsMetered)
{
    InEngineProcess([] {
        AmEngine am;
        am.Ctrl(MSG_SET_LINEIN_TYPE, 1);
        am.Ctrl(MSG_LOCAL_MIC_MUTE, 1);
        ASSERT_EQ(1u, g_stAutoMixerInfo.micMute);
        std::vector<i16> mic(kN, 0);
        std::vector<i16> lineIn(2 * kN);
        for (u32 i = 0; i < 2 * kN; i++) {
            lineIn[i] = static_cast<i16>((i % 16 < 8) ? 6000 : -6000);
        }
        for (int frame = 0; frame < 5; frame++) {
            Post(Q_APA_OUT_F, 1, kN, mic);
            Post(Q_E_RCA_APA_MIX_F, 2, kN, lineIn);
            am.Frame();
            u32 chn = 0;
            std::vector<i16> out;
            ASSERT_TRUE(Take(Q_MIC_AI_MIX_F, &chn, &out));
            EXPECT_EQ(1u, chn);
            EXPECT_EQ(std::vector<i16>(kN, 0), out) << "frame " << frame;
        }
        EXPECT_EQ(0u, Nodes(Q_E_RCA_APA_MIX_F)) << "the line-in frames are consumed";
        EXPECT_GT(AudGetMicSwitchOutdbuVol(), -61) << "the line-in is metered";
        EXPECT_GT(AudGetMicSwitchOutVol(), 0u);
        EXPECT_EQ(5u, AudAMGetWorkSampleRate());

        // Unmuted, the same line-in is added after the mute and reaches the mix.
        am.Ctrl(MSG_LOCAL_MIC_MUTE, 0);
        while (Nodes(Q_MIC_AI_MIX_F) > 0) {
            u32 c = 0;
            std::vector<i16> d;
            (void)Take(Q_MIC_AI_MIX_F, &c, &d);
        }
        Post(Q_APA_OUT_F, 1, kN, mic);
        Post(Q_E_RCA_APA_MIX_F, 2, kN, lineIn);
        am.Frame();
        u32 chn = 0;
        std::vector<i16> out;
        ASSERT_TRUE(Take(Q_MIC_AI_MIX_F, &chn, &out));
        EXPECT_EQ(static_cast<i16>(12000), out[0]) << "left + right of the line-in";
    });
}

// MSG_3A_WORK_MODE: 2 is not supported, 3 is invalid, 1 sets stereo in the
// mixer and the AGC.
TEST(AudAMTaskTest, WorkMode)
{
    InEngineProcess([] {
        AmEngine am;
        am.Ctrl(MSG_3A_WORK_MODE, 2);
        EXPECT_EQ(1u, am.Log().Matching("[AudAMSetWorkMode]Do not Support <0x2>").size());
        EXPECT_EQ(0u, g_stAutoMixerInfo.AMWorkMode);
        EXPECT_EQ(1u, g_stAIMixInfo.outChnNum);
        am.Ctrl(MSG_3A_WORK_MODE, 3);
        EXPECT_EQ(1u, am.Log().Matching("Invalid Work Mode, Set AM Work Mode Failed! enWorkMode[0x3]").size());
        am.Ctrl(MSG_3A_WORK_MODE, 1);
        EXPECT_EQ(1u, g_stAutoMixerInfo.AMWorkMode);
        EXPECT_EQ(2u, g_stAIMixInfo.outChnNum);
        EXPECT_EQ(1u, am.Log().Matching("AM Wrok Change, Old Mode[0x0]->New Mode[0x1]").size());
    });
}

// MSG_SET_AUDIO_CAP: slot 1 writes the fence's switch; the other slots
// leave the fence alone.
TEST(AudAMTaskTest, AudioCapOfTheFence)
{
    InEngineProcess([] {
        __atomic_store_n(&g_stFenceInfo.deviceFenceCap, 1u, __ATOMIC_RELAXED);
        AudmGetFenceCfg()->enable = 1;  // the fence is offered
        AmEngine am;
        const struct {
            u64 type;
            u64 value;
            u32 word;
            const char *line;
        } cases[] = {
            {6, 1, 0, "AM SetAudioCap: 6, 0->0"},
            {1, 1, 1, "AM SetAudioCap: 1, 1->1"},
            {7, 0, 1, "AM SetAudioCap: 7, 0->0"},
            {1, 0, 0, "AM SetAudioCap: 1, 1->0"},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.type * 10 + c.value);
            am.Log().Clear();
            am.Ctrl(MSG_SET_AUDIO_CAP, c.type, c.value);
            EXPECT_EQ(c.word, __atomic_load_n(&g_stFenceInfo.switchFenceEnable, __ATOMIC_RELAXED));
            EXPECT_EQ(1u, am.Log().Matching(c.line).size());
        }
    });
}

// MSG_SET_LOOP: 1 from no loop clears the loop queue; 2 while looping is
// refused; 0 disconnects and clears nothing.
TEST(AudAMTaskTest, Loop)
{
    InEngineProcess([] {
        AmEngine am;
        Post(Q_LOOP_AO_MATRIX_F, 1, kN, std::vector<i16>(kN, 1));
        am.Ctrl(MSG_SET_LOOP, 1);
        EXPECT_EQ(1u, g_stAutoMixerInfo.LoopType);
        EXPECT_EQ(0u, Nodes(Q_LOOP_AO_MATRIX_F));
        am.Ctrl(MSG_SET_LOOP, 2);
        EXPECT_EQ(1u, am.Log().Matching("AM In Looping, Don't Set New Loop. enLoopType[0x1], SetLoop[0x2]").size());
        EXPECT_EQ(1u, g_stAutoMixerInfo.LoopType);
        am.Ctrl(MSG_SET_LOOP, 0);
        EXPECT_EQ(0u, g_stAutoMixerInfo.LoopType);
        am.Ctrl(MSG_SET_LOOP, 4);
        EXPECT_EQ(1u, am.Log().Matching("Invalid Loop Type, AM Set Loop Failed! enLoopType[0x4]").size());
    });
}

// A stereo frame with mirroring on arrives with its planes exchanged; AGC 3
// switches FAGC and leaves AgcEnable; senders other than the table's are
// logged, AUDAI's other ids are not; a stream-info message of the wrong size
// is refused.
TEST(AudAMTaskTest, MirrorSendersAndMessages)
{
    InEngineProcess([] {
        AmEngine am;
        am.Ctrl(MSG_VIDEO_MIRROR_MODE, 1);
        std::vector<i16> stereo(2 * kN);
        for (u32 i = 0; i < kN; i++) {
            stereo[i] = 100;
            stereo[kN + i] = -200;
        }
        while (Nodes(Q_MIC_AI_MIX_F) > 0) {
            u32 c = 0;
            std::vector<i16> d;
            (void)Take(Q_MIC_AI_MIX_F, &c, &d);
        }
        Post(Q_APA_OUT_F, 2, kN, stereo);
        am.Frame();
        u32 chn = 0;
        std::vector<i16> out;
        ASSERT_TRUE(Take(Q_MIC_AI_MIX_F, &chn, &out));
        EXPECT_EQ(2u, chn);
        EXPECT_EQ(-200, out[0]);
        EXPECT_EQ(100, out[kN]);
        EXPECT_EQ(2u, g_stAIMixInfo.curInChnNum);

        am.Ctrl(MSG_AGC_SET, 3);
        EXPECT_EQ(1u, am.Log().Matching("FAGC Enable Status Changed, Old[0]->New[1]").size());
        EXPECT_EQ(0u, g_stAutoMixerInfo.AgcEnable);

        AudioMsg other = audmsgtest::Plain(MSG_SET_LOOP, 1);
        ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDAI, AUD_TASK_AUDAM, &other, 0));
        ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDAO, AUD_TASK_AUDAM, &other, 0));
        am.Sync();
        EXPECT_EQ(0u, g_stAutoMixerInfo.LoopType) << "AUDAI's other ids are ignored";
        EXPECT_EQ(0u, am.Log().Matching("udwTaskID[4]").size()) << "and not logged";
        EXPECT_EQ(1u, am.Log().Matching("recv not match msg. udwTaskID[5] uwMsgID[1509].").size());

        const std::string bad(4, '\x01');
        AudioMsg info = audmsgtest::WithData(MSG_ENC_SITE_STREAM_INFO, bad, 1);
        ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAM, &info, 1));
        am.Sync();
        EXPECT_EQ(1u, am.Log().Matching("bad data for update enc site stream info msg").size());
    });
}

// The line-in queues are read only with a line-in type and without 3A
// line-in; the mono addition wraps as 16-bit integers.
TEST(AudAMTaskTest, LineInGatesAndWrap)
{
    InEngineProcess([] {
        AmEngine am;
        const std::vector<i16> mic(kN, 0);
        const std::vector<i16> loud(2 * kN, 20000);
        struct Step {
            u16 msgId;
            u64 value;
            bool read;
        };
        const Step steps[] = {
            {MSG_SET_LINEIN_TYPE, 0, false},  // no line-in type
            {MSG_SET_LINEIN_TYPE, 1, true},
            {MSG_LINEIN_MODE, 1, false},  // line-in through 3A
        };
        for (const Step &st : steps) {
            SCOPED_TRACE(st.msgId);
            am.Ctrl(st.msgId, st.value);
            while (Nodes(Q_MIC_AI_MIX_F) > 0 || Nodes(Q_E_TRS_APA_MIX_F) > 0) {
                u32 c = 0;
                std::vector<i16> d;
                (void)Take(Q_MIC_AI_MIX_F, &c, &d);
                (void)Take(Q_E_TRS_APA_MIX_F, &c, &d);
            }
            Post(Q_APA_OUT_F, 1, kN, mic);
            Post(Q_E_TRS_APA_MIX_F, 2, kN, loud);
            am.Frame();
            EXPECT_EQ(st.read ? 0u : 1u, Nodes(Q_E_TRS_APA_MIX_F));
            u32 chn = 0;
            std::vector<i16> out;
            ASSERT_TRUE(Take(Q_MIC_AI_MIX_F, &chn, &out));
            EXPECT_EQ(st.read ? static_cast<i16>(-25536) : 0, out[0]);
        }
    });
}

// A frame node from the decode task: the message carries its head, the
// samples are taken from the node the head names, which goes back to its
// pool; a head naming no node in use is refused.
TEST(AudAMTaskTest, DecodeTaskFrameGoesToTheEncodeSites)
{
    InEngineProcess([] {
        AmEngine am;
        mixtest::EncFrames().clear();
        const u32 free = Nodes(Q_RAW_DATA_8MS_E);
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(Que(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        ASSERT_NE(nullptr, node);
        node->channelNum = 1;
        node->frameWord[0] = 5;
        node->samplesPerChannel = kN;
        node->returnTaskWord = 3;
        i16 *d = reinterpret_cast<i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
        for (u32 i = 0; i < kN; i++) {
            d[i] = static_cast<i16>(i);
        }
        const std::string head(reinterpret_cast<const char *>(node), ACM_QUE_HEADER_SIZE);
        AudioMsg msg = audmsgtest::WithData(3000, head);
        ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDDEC, AUD_TASK_AUDAM, &msg, 1));
        am.Sync();
        ASSERT_EQ(1u, mixtest::EncFrames().size());
        const mixtest::EncFrame &e = mixtest::EncFrames().at(0);
        EXPECT_EQ(3u, e.site);
        EXPECT_EQ(1u, e.chn);
        ASSERT_EQ(kN, e.samples);
        EXPECT_EQ(static_cast<i16>(kN - 1), e.data[kN - 1]);
        EXPECT_EQ(free, Nodes(Q_RAW_DATA_8MS_E)) << "the node is back";

        AcmStQueHeader forged = {};
        memcpy(&forged, head.data(), sizeof(forged));
        forged.nodeIndex = 100000;
        const std::string bad(reinterpret_cast<const char *>(&forged), sizeof(forged));
        AudioMsg msg2 = audmsgtest::WithData(3000, bad);
        ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDDEC, AUD_TASK_AUDAM, &msg2, 1));
        am.Sync();
        EXPECT_EQ(1u, mixtest::EncFrames().size());
        EXPECT_EQ(1u, am.Log().Matching("node head names no node in use").size());
    });
}

// The Android post: nothing while Android is not recording, the argument
// checks, then one mono 384-sample node.
TEST(AudAMTaskTest, AndroidMicDataPost)
{
    InEngineProcess([] {
        AmEngine am;
        const std::vector<i16> data(kN, 5);
        EXPECT_EQ(0u, AudAmMicDataPostQue(data.data(), kN, Q_ANDROID_RECORD_MIC_F));
        EXPECT_EQ(0u, Nodes(Q_ANDROID_RECORD_MIC_F));
        EXPECT_EQ(0xEF000u, AudAmMicDataPostQue(nullptr, kN, Q_MOS_ENC_L));
        EXPECT_EQ(0xEF000u, AudAmMicDataPostQue(data.data(), kN - 1, Q_MOS_ENC_L));
        am.Ctrl(MSG_ANDROID_RECORDING, 1);
        EXPECT_EQ(0u, AudAmMicDataPostQue(data.data(), kN, Q_ANDROID_RECORD_MIC_F));
        u32 chn = 0;
        std::vector<i16> out;
        ASSERT_TRUE(Take(Q_ANDROID_RECORD_MIC_F, &chn, &out));
        EXPECT_EQ(1u, chn);
        EXPECT_EQ(data, out);
    });
}
