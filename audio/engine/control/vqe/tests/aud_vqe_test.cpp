// The voice-quality task AUDVQE as the engine would run it: every case is a
// forked child that is "AUDIO_MAIN", creates the real node queues, runs the
// task's entry on a thread with its handler registered, feeds frames into
// the MOS queues from the pools the auto-mixer and the playback task use,
// and sends MSG_CAL_MOS from AUDHALAO. A plain message from AUDTIMER after
// each round is the fence: the task traces it as unsupported once it has
// worked through everything before it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "aud_src.h"
#include "aud_vqe.h"
#include "aud_xml_cfg.h"
#include "auds_queue.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"

namespace {

using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;

constexpr u32 kQueueDepth = 8;  // every MOS queue holds 8 nodes
constexpr u32 kStretchFrames = AUD_MOS_SAMPLE_NUM / 128;  // 1125 nodes of 384 samples
constexpr i16 kLoud = 3200;  // the stand-in detector: speech (rms 3200)
constexpr i16 kQuiet = 0;
const std::string kFenceText = "[AudVQEMsgHandler]Unsupport Msg. udwTaskID[11] uwMsgID[3700].";

AudMosTypeInfo &Block(u32 type)
{
    return AudsGetMosInfo()->type[type];
}

// The debug command's enable: the block is cleared, then the flag set.
void Enable(u32 type)
{
    memset(&Block(type), 0, sizeof(AudMosTypeInfo));
    __atomic_store_n(&Block(type).enable, 1u, __ATOMIC_RELEASE);
}

u32 Waiting(u32 queId)
{
    u32 err = 0;
    return AcmQueGetQNodeNum(AudsQueHandlePtr(), queId, &err);
}

// A pool node of 384 samples of value, posted to queId.
void Post(u32 queId, u32 poolId, i16 value)
{
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), poolId, &err, __FILE__, __LINE__);
    ASSERT_NE(nullptr, node) << std::hex << err;
    i16 *samples = reinterpret_cast<i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
    for (u32 i = 0; i < AUD_MOS_FRAME_SAMPLES; i++) {
        samples[i] = value;
    }
    node->channelNum = 1;
    node->samplesPerChannel = AUD_MOS_FRAME_SAMPLES;
    ASSERT_EQ(0u, AcmQuePostEx(AudsQueHandlePtr(), node, queId));
}

u32 PoolOf(u32 type)
{
    return type <= AUD_MOS_ENC_R ? Q_RAW_DATA_8MS_E : Q_RAW_DATA_10MS_E;
}

// The engine's 48 to 16 kHz converter, fed the nodes in the order the task
// takes them: what the task's one converter gives.
class Reference16k {
public:
    Reference16k()
    {
        SRC_Params params = {SRC_STATE_SIZE_CALLER, mem_, 1, 5, 1, 0};
        u32 error = 0;
        obj_ = SRC_Create(&g_SrcFxns, &params, &error);
        EXPECT_NE(nullptr, obj_) << std::hex << error;
    }
    ~Reference16k() { (void)SRC_Delete(obj_); }
    Reference16k(const Reference16k &) = delete;
    Reference16k &operator=(const Reference16k &) = delete;

    // One node of value at 48 kHz, converted.
    std::vector<i16> Node(i16 value)
    {
        std::vector<i16> in(AUD_MOS_FRAME_SAMPLES, value), out(AUD_MOS_FRAME_SAMPLES);
        int32_t count = 0;
        EXPECT_EQ(SRC_OK, SRC_Process(obj_, in.data(), static_cast<int32_t>(in.size()), 5, out.data(), &count, 1));
        out.resize(static_cast<size_t>(count));
        return out;
    }

private:
    alignas(8) u8 mem_[7544] = {};
    SRC_Obj *obj_ = nullptr;
};

// The node queues, the logger and AUDVQE's loop on its own thread.
class VqeTask {
public:
    VqeTask()
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        for (u32 type = 0; type < AUD_MOS_TYPE_NUM; type++) {
            memset(&Block(type), 0, sizeof(AudMosTypeInfo));
        }
        log_ = std::make_unique<LogRecorder>();
        EXPECT_EQ(0u, OsMsgRegTask("AUDVQE", 0, AudVQEMsgHandler));
        thread_ = std::thread([] { (void)AudVQETaskEntry(nullptr); });
    }

    ~VqeTask()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDVQE");
        thread_.join();
        EXPECT_EQ(0u, AudsGetMosInfo()->modelLoaded) << "the model goes with the task";
        log_.reset();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }

    VqeTask(const VqeTask &) = delete;
    VqeTask &operator=(const VqeTask &) = delete;

    LogRecorder &Log() { return *log_; }

    // Sends msgId from src, then the fence, and waits until the task has
    // handled both.
    void Send(u32 src, u16 msgId)
    {
        AudioMsg msg = Plain(msgId);
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, src, AUD_TASK_AUDVQE, &msg, 0));
        AudioMsg fence = Plain(audmsgtest::kSentinelId);
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDTIMER, AUD_TASK_AUDVQE, &fence, 0));
        fences_++;
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return log_->Matching(kFenceText).size() >= fences_; }));
    }

    void CalMos() { Send(AUD_TASK_AUDHALAO, MSG_CAL_MOS); }

    // Feeds frames nodes of type's stream, a queue-full at a time, with
    // MSG_CAL_MOS after each; value(i) is the level of node i.
    template <typename Level>
    void Feed(u32 type, u32 frames, Level value)
    {
        const u32 queId = AudsGetMosMap(type)->queId;
        for (u32 done = 0; done < frames;) {
            for (u32 i = 0; i < kQueueDepth && done < frames; i++, done++) {
                Post(queId, PoolOf(type), value(done));
            }
            CalMos();
            ASSERT_EQ(0u, Waiting(queId));
        }
    }

private:
    std::unique_ptr<LogRecorder> log_;
    std::thread thread_;
    size_t fences_ = 0;
};

// An engine file naming the voice-quality models, read into the configuration.
class ModelFiles {
public:
    ModelFiles()
    {
        mkdir((root_.path() + "/audio").c_str(), 0700);
        nuvi::testing::WriteFile(root_.path() + "/" AUD_XML_FILE_NAME,
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<audiocfg><algorithmcfg>"
                                 "<mosfft modefile=\"fft.m\"/><mossig modefile=\"sig.m\"/>"
                                 "<mosbak modefile=\"bak.m\"/></algorithmcfg></audiocfg>\n");
        const std::string &root = root_.path();
        EXPECT_EQ(NUVI_OM_CUST_OK, NuviOmCustUtilSetCfgPath(root.c_str(), static_cast<u32>(root.size())));
        EXPECT_EQ(AUD_XML_OK, AudmReadXml());
        EXPECT_STREQ("fft.m", AudmGetMosOMFile(AUD_XML_MOS_FFT));
    }

private:
    nuvi::testing::TempDir root_;
};

TEST(AudVqeMapTest, MapRowsAndQueueTypes)
{
    const struct {
        u32 queId;
        const char *name;
    } rows[AUD_MOS_TYPE_NUM] = {
        {Q_MOS_ENC_L, "mos_enc_l"}, {Q_MOS_ENC_R, "mos_enc_r"}, {Q_MOS_AO_L_F, "mos_ao_l"}, {Q_MOS_AO_R_F, "mos_ao_r"}};
    for (u32 type = 0; type < AUD_MOS_TYPE_NUM; type++) {
        const AudMosQueMap *row = AudsGetMosMap(type);
        ASSERT_NE(nullptr, row) << type;
        EXPECT_EQ(rows[type].queId, row->queId);
        EXPECT_EQ(type, row->mosType);
        EXPECT_STREQ(rows[type].name, row->name);
        EXPECT_EQ(type, AudsGetMosTypeFromQue(rows[type].queId));
    }
    EXPECT_EQ(nullptr, AudsGetMosMap(AUD_MOS_TYPE_BUTT));
    EXPECT_EQ(nullptr, AudsGetMosMap(0xFFFFFFFFu));
    for (u32 other : {0u, static_cast<u32>(Q_AO_OUT_DOVI_L_F), static_cast<u32>(Q_RAW_DATA_10MS_E),
                      static_cast<u32>(AUD_QUE_NUM), 0xFFFFFFFFu}) {
        EXPECT_EQ(static_cast<u32>(AUD_MOS_TYPE_BUTT), AudsGetMosTypeFromQue(other)) << other;
    }
    EXPECT_EQ(1u, AudVQEMsgHandler(nullptr));
}

// Each enabled type takes the nodes of its own queue, at 16 kHz and scaled
// by 1/32, and feeds its detector; a disabled type's queue is left alone.
// Every node taken goes back to its pool.
TEST(AudVqeFrameTest, FramesReachTheBlockOfTheirType)
{
    InEngineProcess([] {
        VqeTask task;
        const struct {
            u32 nodes;
            i16 level;
            bool enabled;
            u32 vadFrames;  // full 256-sample frames
            u32 vadLeft;    // samples waiting for the next one
            u32 speech;     // frames louder than the detector's threshold
        } types[AUD_MOS_TYPE_NUM] = {
            {3, 320, true, 1, 128, 0},      // rms 320: probability below 0.7
            {5, kLoud, true, 2, 128, 2},
            {8, -6400, true, 4, 0, 4},
            {4, kLoud, false, 0, 0, 0},
        };
        Reference16k reference;
        std::vector<i16> converted[AUD_MOS_TYPE_NUM];
        for (u32 type = 0; type < AUD_MOS_TYPE_NUM; type++) {
            if (types[type].enabled) {
                Enable(type);
            }
            for (u32 i = 0; i < types[type].nodes; i++) {
                Post(AudsGetMosMap(type)->queId, PoolOf(type), types[type].level);
                if (types[type].enabled) {
                    const std::vector<i16> node = reference.Node(types[type].level);
                    converted[type].insert(converted[type].end(), node.begin(), node.end());
                }
            }
        }
        task.CalMos();
        for (u32 type = 0; type < AUD_MOS_TYPE_NUM; type++) {
            SCOPED_TRACE(type);
            const auto &want = types[type];
            const AudMosTypeInfo &got = Block(type);
            const u32 samples = want.enabled ? want.nodes * 128 : 0;
            ASSERT_EQ(samples, converted[type].size());
            EXPECT_EQ(samples, got.sampleNum);
            for (u32 i = 0; i < samples; i++) {
                ASSERT_EQ(converted[type][i] / 32.0f, got.samples[i]) << i;
            }
            if (samples > 0) {
                // Past the converter's delay, the level within its passband ripple.
                EXPECT_NEAR(want.level, converted[type].back(), 1 + std::abs(want.level) / 500);
            }
            EXPECT_EQ(want.vadFrames, got.vadFrameNum);
            EXPECT_EQ(want.vadLeft, got.vadBufNum);
            EXPECT_EQ(want.speech, got.speechFrameNum);
            for (u32 f = 0; f < want.vadFrames; f++) {
                double energy = 0;
                for (u32 i = 0; i < AUD_MOS_VAD_FRAME_LEN; i++) {
                    const double v = converted[type][f * AUD_MOS_VAD_FRAME_LEN + i];
                    energy += v * v;
                }
                const double rms = std::sqrt(energy / AUD_MOS_VAD_FRAME_LEN);
                EXPECT_NEAR(rms / (rms + 300.0), got.speechProb[f], 1e-4) << f;
            }
            EXPECT_EQ(want.enabled ? 0u : want.nodes, Waiting(AudsGetMosMap(type)->queId));
            EXPECT_EQ(static_cast<u32>(AUD_MOS_STATE_IDLE), got.state);
        }
        EXPECT_EQ(300u, Waiting(Q_RAW_DATA_8MS_E));
        EXPECT_EQ(400u - types[AUD_MOS_AO_R].nodes, Waiting(Q_RAW_DATA_10MS_E));
        EXPECT_EQ(1u, task.Log().Matching("[VAD] init result = 0").size()) << "one detector for every type";
    });
}

// Only MSG_CAL_MOS from AUDHALAO starts the detection; anything else is traced.
TEST(AudVqeFrameTest, OtherMessagesAndSendersTakeNothing)
{
    InEngineProcess([] {
        VqeTask task;
        Enable(AUD_MOS_AO_L);
        for (u32 i = 0; i < 4; i++) {
            Post(Q_MOS_AO_L_F, Q_RAW_DATA_10MS_E, kLoud);
        }
        const struct {
            u32 src;
            u16 msgId;
        } others[] = {{AUD_TASK_AUDAO, MSG_CAL_MOS}, {AUD_TASK_AUDHALAI, MSG_CAL_MOS}, {AUD_TASK_AUDHALAO, MSG_QUE_SCAN}};
        for (const auto &o : others) {
            task.Send(o.src, o.msgId);
            EXPECT_EQ(1u, task.Log()
                              .Matching("[AudVQEMsgHandler]Unsupport Msg. udwTaskID[" + std::to_string(o.src) +
                                        "] uwMsgID[" + std::to_string(o.msgId) + "].")
                              .size())
                << o.src << " " << o.msgId;
        }
        EXPECT_EQ(4u, Waiting(Q_MOS_AO_L_F));
        EXPECT_EQ(0u, Block(AUD_MOS_AO_L).sampleNum);

        // A block stamped with another uid is refused before it is read.
        TagMsgBlock block{};
        block.msgId = MSG_CAL_MOS;
        memcpy(block.sendProcName, "OTHERPROC", 9);
        memcpy(block.sendTaskName, "AUDHALAO", 8);
        reinterpret_cast<u8 *>(&block)[AUD_BLOCK_SOURCE_BYTE] = AUD_TASK_AUDHALAO;
        block.uid = static_cast<u32>(getuid()) + 1000;
        EXPECT_EQ(AUD_MSG_ERR_SENDER, AudVQEMsgHandler(&block));
        EXPECT_EQ(1u, task.Log().Matching("[AudVQEMsgHandler]Permission deny! check uid[").size());
        EXPECT_EQ(4u, Waiting(Q_MOS_AO_L_F));
    });
}

// A 9-second stretch is scored with more than 337 speech frames, and counted
// as quiet with 337. The first 2k - 1 nodes of level loud fill k detector
// frames: the loud part ends mid-frame, so the converter's delay (under one
// node) keeps its tail inside the last loud frame.
TEST(AudVqeFrameTest, StretchIsScoredWithMoreThan337SpeechFrames)
{
    const struct {
        u32 speechFrames;
        bool scored;
    } cases[] = {{AUD_MOS_SPEECH_FRAME_MIN, false}, {AUD_MOS_SPEECH_FRAME_MIN + 1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speechFrames);
        InEngineProcess([&] {
            ModelFiles models;
            VqeTask task;
            Enable(AUD_MOS_AO_R);
            AudMosTypeInfo &t = Block(AUD_MOS_AO_R);
            t.sigHistory[0] = t.bakHistory[0] = t.ovrHistory[0] = 4.0f;  // a score of a stretch before
            const u32 loudNodes = 2 * c.speechFrames - 1;
            auto level = [&](u32 i) { return i < loudNodes ? kLoud : kQuiet; };
            task.Feed(AUD_MOS_AO_R, kStretchFrames - 1, level);
            EXPECT_EQ(AUD_MOS_SAMPLE_NUM - 128, t.sampleNum) << "one node short of the stretch";
            EXPECT_EQ(c.speechFrames, t.speechFrameNum);
            task.Feed(AUD_MOS_AO_R, 1, [](u32) { return kQuiet; });
            EXPECT_EQ(0u, t.sampleNum) << "the next stretch starts";
            EXPECT_EQ(0u, t.vadFrameNum);
            EXPECT_EQ(0u, t.speechFrameNum);
            EXPECT_EQ(c.scored ? 1u : 0u, t.speakNum);
            EXPECT_EQ(c.scored ? 0u : 1u, t.quietNum);
            if (!c.scored) {
                EXPECT_EQ(static_cast<u32>(AUD_MOS_STATE_IDLE), t.state);
                EXPECT_EQ(1u, t.historyIndex);
                EXPECT_EQ(0.0f, t.sigHistory[0]) << "a quiet stretch clears its slot";
                EXPECT_EQ(0.0f, t.ovrHistory[0]);
                return;
            }
            EXPECT_EQ(1u, AudsGetMosInfo()->modelLoaded);
            EXPECT_EQ(static_cast<u32>(AUD_MOS_STATE_SIG), t.state);
            EXPECT_EQ(0u, t.historyIndex);
            // One scoring step per frame: the signal score, then the background
            // score, which keeps the three scores (0 from this system's model).
            task.Feed(AUD_MOS_AO_R, 1, [](u32) { return kQuiet; });
            EXPECT_EQ(static_cast<u32>(AUD_MOS_STATE_BAK), t.state);
            EXPECT_EQ(0u, t.historyIndex);
            task.Feed(AUD_MOS_AO_R, 1, [](u32) { return kQuiet; });
            EXPECT_EQ(static_cast<u32>(AUD_MOS_STATE_IDLE), t.state);
            EXPECT_EQ(1u, t.historyIndex);
            EXPECT_EQ(0.0f, t.sigHistory[0]);
            EXPECT_EQ(0.0f, t.bakHistory[0]);
            EXPECT_EQ(0.0f, t.ovrHistory[0]);
            EXPECT_EQ(256u, t.sampleNum);
            EXPECT_TRUE(task.Log().Matching("poor voice quality").empty()) << "zero scores are not judged";
        });
    }
}

// Without the first model file the stretch cannot be scored: the type's
// block is cleared, which also ends its monitoring.
TEST(AudVqeFrameTest, MissingModelClearsTheTypesBlock)
{
    InEngineProcess([] {
        VqeTask task;
        Enable(AUD_MOS_ENC_L);
        task.Feed(AUD_MOS_ENC_L, kStretchFrames - 5, [](u32) { return kLoud; });
        // The last round holds the stretch's last five nodes and three more.
        for (u32 i = 0; i < kQueueDepth; i++) {
            Post(Q_MOS_ENC_L, Q_RAW_DATA_8MS_E, kLoud);
        }
        task.CalMos();
        EXPECT_EQ(1u, task.Log().Matching("[LoadModel]Mos fft model is null").size());
        EXPECT_EQ(1u, task.Log().Matching("[LoadModel]Init mos Failed!").size());
        const AudMosTypeInfo &t = Block(AUD_MOS_ENC_L);
        EXPECT_EQ(0u, __atomic_load_n(&t.enable, __ATOMIC_ACQUIRE));
        EXPECT_EQ(0u, t.speakNum);
        EXPECT_EQ(0u, t.sampleNum);
        EXPECT_EQ(static_cast<u32>(AUD_MOS_STATE_IDLE), t.state);
        EXPECT_EQ(0u, AudsGetMosInfo()->modelLoaded);
        EXPECT_EQ(3u, Waiting(Q_MOS_ENC_L)) << "a cleared type takes no more nodes";
        (void)AcmClearQueNodeEx(AudsQueHandlePtr(), Q_MOS_ENC_L, __FILE__, __LINE__);
    });
}

}  // namespace
