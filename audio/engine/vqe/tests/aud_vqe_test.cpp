// The voice-quality task AUDVQE as the engine would run it: every case is a
// forked child that is "AUDIO_MAIN", creates the real node queues, runs the
// task's entry on a thread with its handler registered, feeds frames into
// the MOS queues from the pools the auto-mixer and the playback task use,
// and sends MSG_CAL_MOS from AUDHALAO. A plain message from AUDTIMER after
// each round is the fence: the task traces it as unsupported once it has
// worked through everything before it.
//
// The task's voice-activity detector is the real one, with the weight file
// in the test's configuration root; what it should make of the frames comes
// from a detector of the test's own fed the same frames in the same order.
// Speech is espeak-ng's, at 48 kHz by sox; no speech is digital silence.
#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "rnn_vad.h"
#include "rnn_vad_model.h"

namespace {

using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;

constexpr u32 kQueueDepth = 8;  // every MOS queue holds 8 nodes
constexpr u32 kStretchFrames = AUD_MOS_SAMPLE_NUM / 128;  // 1125 nodes of 384 samples
constexpr u32 kStretchVadFrames = (kStretchFrames - 1) * 128 / AUD_MOS_VAD_FRAME_LEN;  // 562 before the last node
const std::string kFenceText = "[AudVQEMsgHandler]Unsupport Msg. udwTaskID[11] uwMsgID[3700].";

using Node = std::vector<i16>;  // AUD_MOS_FRAME_SAMPLES samples at 48 kHz

// Phrases of espeak-ng at 48 kHz, made once per program; empty when
// espeak-ng or sox failed.
const std::vector<i16> &Speech48k()
{
    static const std::vector<i16> speech = [] {
        nuvi::testing::TempDir dir;
        const std::string wav = dir.file("speech.wav"), raw = dir.file("speech.raw");
        const bool made =
            nuvi::testing::RunProgram(
                {"espeak-ng", "-v", "en-us", "-s", "160", "-w", wav,
                 "Please hold the line while we connect your call. We will start the meeting in five minutes, "
                 "and the quarterly numbers look better than expected. Remember to mute your microphone when "
                 "you are not speaking, and thank you all for coming this morning."}) &&
            nuvi::testing::RunProgram({"sox", "-R", "-D", "-q", wav, "-r", "48000", "-c", "1", "-b", "16", "-e",
                                       "signed", "-t", "raw", raw, "vol", "0.7"});
        const std::string bytes = made ? nuvi::testing::ReadFile(raw) : std::string();
        std::vector<i16> samples(bytes.size() / sizeof(i16));
        if (!samples.empty()) {
            memcpy(samples.data(), bytes.data(), samples.size() * sizeof(i16));
        }
        return samples;
    }();
    return speech;
}

// Fails the calling test unless the speech could be made.
#define ASSERT_SPEECH()                                                          \
    do {                                                                         \
        NUVI_ASSERT_PEER("espeak-ng");                                           \
        NUVI_ASSERT_PEER("sox");                                                 \
        ASSERT_GT(Speech48k().size(), 10u * 48000u) << "espeak-ng or sox failed"; \
    } while (0)

// Node i of the speech, which repeats.
Node SpeechNode(u32 i)
{
    const std::vector<i16> &speech = Speech48k();
    Node node(AUD_MOS_FRAME_SAMPLES);
    const size_t n = speech.size();
    for (u32 k = 0; k < AUD_MOS_FRAME_SAMPLES; k++) {
        node[k] = n == 0 ? 0 : speech[(static_cast<size_t>(i) * AUD_MOS_FRAME_SAMPLES + k) % n];
    }
    return node;
}

Node Silence()
{
    return Node(AUD_MOS_FRAME_SAMPLES, 0);
}

double Rms(const i16 *x, size_t n)
{
    double energy = 0;
    for (size_t i = 0; i < n; i++) {
        energy += static_cast<double>(x[i]) * x[i];
    }
    return n == 0 ? 0.0 : std::sqrt(energy / static_cast<double>(n));
}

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

// A pool node holding the samples of node, posted to queId.
void Post(u32 queId, u32 poolId, const Node &samples)
{
    ASSERT_EQ(AUD_MOS_FRAME_SAMPLES, samples.size());
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), poolId, &err, __FILE__, __LINE__);
    ASSERT_NE(nullptr, node) << std::hex << err;
    memcpy(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, samples.data(), samples.size() * sizeof(i16));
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

    // One node at 48 kHz, converted.
    std::vector<i16> Convert(const Node &in)
    {
        std::vector<i16> out(AUD_MOS_FRAME_SAMPLES);
        int32_t count = 0;
        EXPECT_EQ(SRC_OK, SRC_Process(obj_, in.data(), static_cast<int32_t>(in.size()), 5, out.data(), &count, 1));
        out.resize(static_cast<size_t>(std::max(count, 0)));
        return out;
    }

private:
    alignas(8) u8 mem_[7544] = {};
    SRC_Obj *obj_ = nullptr;
};

// A configuration root of the test's own: the detector's weight file in
// audio/ unless told otherwise, and the engine file naming the
// voice-quality models when asked.
class ConfigRoot {
public:
    explicit ConfigRoot(bool weights = true, bool mosModels = false)
    {
        EXPECT_EQ(0, mkdir(root_.file("audio").c_str(), 0700));
        if (weights) {
            const std::string model = nuvi::testing::ReadFile(NUVI_VAD_MODEL);
            EXPECT_EQ(VAD_MODEL_HEADER_BYTES + 4u * VAD_MODEL_VALUES, model.size());
            nuvi::testing::WriteFile(root_.file(VAD_MODEL_FILE), model);
        }
        const std::string &root = root_.path();
        EXPECT_EQ(NUVI_OM_CUST_OK, NuviOmCustUtilSetCfgPath(root.c_str(), static_cast<u32>(root.size())));
        if (mosModels) {
            nuvi::testing::WriteFile(root_.file(AUD_XML_FILE_NAME),
                                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<audiocfg><algorithmcfg>"
                                     "<mosfft modefile=\"fft.m\"/><mossig modefile=\"sig.m\"/>"
                                     "<mosbak modefile=\"bak.m\"/></algorithmcfg></audiocfg>\n");
            EXPECT_EQ(AUD_XML_OK, AudmReadXml());
            EXPECT_STREQ("fft.m", AudmGetMosOMFile(AUD_XML_MOS_FFT));
        }
    }

private:
    nuvi::testing::TempDir root_;
};

// What the task's one converter and one detector make of the nodes, fed in
// the order the task takes them (type by type, each queue drained), within
// one stretch: per type its 16 kHz samples and the speech probability of
// each whole 256-sample frame. Needs the weight file in the root.
class Reference {
public:
    Reference() { EXPECT_EQ(VAD_OK, VadInit(&vad_)); }
    ~Reference() { VadDelete(vad_); }
    Reference(const Reference &) = delete;
    Reference &operator=(const Reference &) = delete;

    void Take(u32 type, const Node &node)
    {
        const std::vector<i16> out = src_.Convert(node);
        std::vector<i16> &samples = samples_[type];
        std::vector<float> &probs = probs_[type];
        samples.insert(samples.end(), out.begin(), out.end());
        while ((probs.size() + 1) * AUD_MOS_VAD_FRAME_LEN <= samples.size()) {
            float rated[VAD_OUTPUTS] = {};
            EXPECT_EQ(VAD_FRAME_OK, VadInterface(&samples[probs.size() * AUD_MOS_VAD_FRAME_LEN],
                                                 static_cast<int32_t>(AUD_MOS_VAD_FRAME_LEN), vad_, rated));
            probs.push_back(rated[VAD_SPEECH_OUTPUT]);
        }
    }

    const std::vector<i16> &Samples(u32 type) const { return samples_[type]; }
    const std::vector<float> &Probabilities(u32 type) const { return probs_[type]; }
    u32 Speech(u32 type) const
    {
        u32 n = 0;
        for (float p : probs_[type]) {
            n += p > AUD_MOS_SPEECH_PROB ? 1 : 0;
        }
        return n;
    }

private:
    VadHandle *vad_ = nullptr;
    Reference16k src_;
    std::vector<i16> samples_[AUD_MOS_TYPE_NUM];
    std::vector<float> probs_[AUD_MOS_TYPE_NUM];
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
    // MSG_CAL_MOS after each; content(i) gives node i.
    template <typename Content>
    void Feed(u32 type, u32 frames, Content content)
    {
        const u32 queId = AudsGetMosMap(type)->queId;
        for (u32 done = 0; done < frames;) {
            for (u32 i = 0; i < kQueueDepth && done < frames; i++, done++) {
                Post(queId, PoolOf(type), content(done));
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
// by 1/32, and feeds the one detector: the probability of each whole frame
// is the detector's second output, a frame above 0.7 counts as speech and
// the samples short of a frame wait for the next node. A disabled type's
// queue is left alone. Every node taken goes back to its pool.
TEST(AudVqeFrameTest, FramesReachTheBlockOfTheirType)
{
    ASSERT_SPEECH();
    InEngineProcess([] {
        ConfigRoot root;
        VqeTask task;
        const struct {
            u32 nodes;
            int speechFrom;  // the first speech node, or -1: silence
            bool enabled;
            u32 vadFrames;  // full 256-sample frames
            u32 vadLeft;    // samples waiting for the next one
        } types[AUD_MOS_TYPE_NUM] = {
            {3, -1, true, 1, 128},
            {5, 40, true, 2, 128},
            {8, 200, true, 4, 0},
            {4, 40, false, 0, 0},
        };
        Reference reference;
        for (u32 type = 0; type < AUD_MOS_TYPE_NUM; type++) {
            const auto &want = types[type];
            if (want.enabled) {
                Enable(type);
            }
            for (u32 i = 0; i < want.nodes; i++) {
                const Node node = want.speechFrom < 0 ? Silence() : SpeechNode(static_cast<u32>(want.speechFrom) + i);
                Post(AudsGetMosMap(type)->queId, PoolOf(type), node);
                if (want.enabled) {
                    reference.Take(type, node);
                }
            }
        }
        // Both sides of the threshold are taken.
        ASSERT_GT(reference.Speech(AUD_MOS_ENC_R) + reference.Speech(AUD_MOS_AO_L), 0u) << "speech";
        ASSERT_EQ(0u, reference.Speech(AUD_MOS_ENC_L)) << "silence is not speech";
        task.CalMos();
        for (u32 type = 0; type < AUD_MOS_TYPE_NUM; type++) {
            SCOPED_TRACE(type);
            const auto &want = types[type];
            const AudMosTypeInfo &got = Block(type);
            const std::vector<i16> &converted = reference.Samples(type);
            const u32 samples = want.enabled ? want.nodes * 128 : 0;
            ASSERT_EQ(samples, converted.size());
            EXPECT_EQ(samples, got.sampleNum);
            for (u32 i = 0; i < samples; i++) {
                ASSERT_EQ(converted[i] / 32.0f, got.samples[i]) << i;
            }
            if (want.speechFrom >= 0 && samples > 0) {
                // Past the converter's delay, the speech's level within 2 dB.
                std::vector<i16> in;
                for (u32 i = 1; i < want.nodes; i++) {
                    const Node node = SpeechNode(static_cast<u32>(want.speechFrom) + i);
                    in.insert(in.end(), node.begin(), node.end());
                }
                const double ratio = Rms(&converted[128], samples - 128) / Rms(in.data(), in.size());
                EXPECT_NEAR(1.0, ratio, 0.25);
            }
            EXPECT_EQ(want.vadFrames, got.vadFrameNum);
            EXPECT_EQ(want.vadLeft, got.vadBufNum);
            ASSERT_EQ(want.vadFrames, reference.Probabilities(type).size());
            for (u32 f = 0; f < want.vadFrames; f++) {
                EXPECT_EQ(reference.Probabilities(type)[f], got.speechProb[f]) << f;
            }
            EXPECT_EQ(reference.Speech(type), got.speechFrameNum);
            EXPECT_EQ(want.enabled ? 0u : want.nodes, Waiting(AudsGetMosMap(type)->queId));
            EXPECT_EQ(static_cast<u32>(AUD_MOS_STATE_IDLE), got.state);
        }
        EXPECT_EQ(300u, Waiting(Q_RAW_DATA_8MS_E));
        EXPECT_EQ(400u - types[AUD_MOS_AO_R].nodes, Waiting(Q_RAW_DATA_10MS_E));
        EXPECT_EQ(1u, task.Log().Matching("[VAD] init result = 0").size()) << "one detector for every type";
        EXPECT_NE(nullptr, AudsGetMosInfo()->vad);
    });
}

// Without the weight file the detector cannot be made (its init fails and
// says so, once, not on every node; enabling a type tries once more): the
// samples are still kept and the frames still cut, but no frame is rated,
// so even a stretch of speech counts as quiet.
TEST(AudVqeFrameTest, WithoutTheWeightFileNoFrameIsRated)
{
    ASSERT_SPEECH();
    InEngineProcess([] {
        ConfigRoot root(false);
        VqeTask task;
        Enable(AUD_MOS_ENC_L);
        AudMosTypeInfo &t = Block(AUD_MOS_ENC_L);
        task.Feed(AUD_MOS_ENC_L, 5, SpeechNode);
        EXPECT_FALSE(task.Log().Matching("[VAD] init result = 1").empty());
        EXPECT_EQ(nullptr, AudsGetMosInfo()->vad);
        EXPECT_EQ(5u * 128, t.sampleNum);
        EXPECT_EQ(128u, t.vadBufNum);
        EXPECT_EQ(0u, t.vadFrameNum);
        EXPECT_EQ(0u, t.speechFrameNum);
        task.Feed(AUD_MOS_ENC_L, kStretchFrames - 5, [](u32 i) { return SpeechNode(i + 5); });
        EXPECT_EQ(0u, t.sampleNum) << "the next stretch starts";
        EXPECT_EQ(0u, t.speakNum);
        EXPECT_EQ(1u, t.quietNum);
        EXPECT_EQ(1u, t.historyIndex);
        EXPECT_EQ(static_cast<u32>(AUD_MOS_STATE_IDLE), t.state);
        EXPECT_TRUE(task.Log().Matching("[VAD] init result = 0").empty());
        EXPECT_EQ(1u, task.Log().Matching("[VAD] init result = 1").size()) << "tried on one node only";
        ASSERT_EQ(0u, AudsSetMosEnable(AUD_MOS_ENC_L, 1));
        task.Feed(AUD_MOS_ENC_L, 5, SpeechNode);
        EXPECT_EQ(2u, task.Log().Matching("[VAD] init result = 1").size()) << "tried again once enabled again";
    });
}

// Only MSG_CAL_MOS from AUDHALAO starts the detection; anything else is traced.
TEST(AudVqeFrameTest, OtherMessagesAndSendersTakeNothing)
{
    ASSERT_SPEECH();
    InEngineProcess([] {
        ConfigRoot root;
        VqeTask task;
        Enable(AUD_MOS_AO_L);
        for (u32 i = 0; i < 4; i++) {
            Post(Q_MOS_AO_L_F, Q_RAW_DATA_10MS_E, SpeechNode(i));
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

// The speech frames of a first stretch whose first speechNodes nodes are
// speech and the rest silence, as the task's fresh converter and detector
// rate its first kStretchFrames - 1 nodes; the probabilities in *probs.
u32 StretchSpeech(u32 speechNodes, std::vector<float> *probs)
{
    Reference reference;
    for (u32 i = 0; i + 1 < kStretchFrames; i++) {
        reference.Take(AUD_MOS_AO_R, i < speechNodes ? SpeechNode(i) : Silence());
    }
    *probs = reference.Probabilities(AUD_MOS_AO_R);
    return reference.Speech(AUD_MOS_AO_R);
}

// A 9-second stretch is scored with more than 337 speech frames, and counted
// as quiet with 337. The stretch is speech and then silence; where the
// speech ends is searched (by halves) so that the detector finds 337 speech
// frames in one stretch and 338 in the stretch with one more speech node.
TEST(AudVqeFrameTest, StretchIsScoredWithMoreThan337SpeechFrames)
{
    ASSERT_SPEECH();
    u32 quiet = 0, scored = kStretchFrames - 1;  // nodes of speech
    std::vector<float> quietProbs, scoredProbs;
    {
        ConfigRoot root;
        u32 quietSpeech = StretchSpeech(quiet, &quietProbs);
        u32 scoredSpeech = StretchSpeech(scored, &scoredProbs);
        ASSERT_EQ(0u, quietSpeech) << "silence is not speech";
        ASSERT_GT(scoredSpeech, AUD_MOS_SPEECH_FRAME_MIN) << "too little speech";
        while (scored - quiet > 1) {
            const u32 mid = (quiet + scored) / 2;
            std::vector<float> probs;
            const u32 speech = StretchSpeech(mid, &probs);
            if (speech > AUD_MOS_SPEECH_FRAME_MIN) {
                scored = mid;
                scoredSpeech = speech;
                scoredProbs.swap(probs);
            } else {
                quiet = mid;
                quietSpeech = speech;
                quietProbs.swap(probs);
            }
        }
        ASSERT_EQ(AUD_MOS_SPEECH_FRAME_MIN, quietSpeech) << quiet << " speech nodes";
        ASSERT_EQ(AUD_MOS_SPEECH_FRAME_MIN + 1, scoredSpeech) << scored << " speech nodes";
        ASSERT_EQ(kStretchVadFrames, scoredProbs.size());
    }
    const struct {
        u32 speechNodes;
        const std::vector<float> *probs;
        u32 speechFrames;
        bool scored;
    } cases[] = {{quiet, &quietProbs, AUD_MOS_SPEECH_FRAME_MIN, false},
                 {scored, &scoredProbs, AUD_MOS_SPEECH_FRAME_MIN + 1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speechFrames);
        InEngineProcess([&] {
            ConfigRoot root(true, true);
            VqeTask task;
            Enable(AUD_MOS_AO_R);
            AudMosTypeInfo &t = Block(AUD_MOS_AO_R);
            t.sigHistory[0] = t.bakHistory[0] = t.ovrHistory[0] = 4.0f;  // a score of a stretch before
            auto content = [&](u32 i) { return i < c.speechNodes ? SpeechNode(i) : Silence(); };
            task.Feed(AUD_MOS_AO_R, kStretchFrames - 1, content);
            EXPECT_EQ(AUD_MOS_SAMPLE_NUM - 128, t.sampleNum) << "one node short of the stretch";
            ASSERT_EQ(kStretchVadFrames, t.vadFrameNum);
            for (u32 f = 0; f < kStretchVadFrames; f++) {
                ASSERT_EQ((*c.probs)[f], t.speechProb[f]) << f;
            }
            EXPECT_EQ(c.speechFrames, t.speechFrameNum);
            task.Feed(AUD_MOS_AO_R, 1, [](u32) { return Silence(); });
            EXPECT_EQ(0u, t.sampleNum) << "the next stretch starts";
            EXPECT_EQ(0u, t.vadFrameNum);
            EXPECT_EQ(0u, t.vadBufNum) << "the last node's half frame goes with its stretch";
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
            task.Feed(AUD_MOS_AO_R, 1, [](u32) { return Silence(); });
            EXPECT_EQ(static_cast<u32>(AUD_MOS_STATE_BAK), t.state);
            EXPECT_EQ(0u, t.historyIndex);
            task.Feed(AUD_MOS_AO_R, 1, [](u32) { return Silence(); });
            EXPECT_EQ(static_cast<u32>(AUD_MOS_STATE_IDLE), t.state);
            EXPECT_EQ(1u, t.historyIndex);
            EXPECT_EQ(0.0f, t.sigHistory[0]);
            EXPECT_EQ(0.0f, t.bakHistory[0]);
            EXPECT_EQ(0.0f, t.ovrHistory[0]);
            EXPECT_EQ(256u, t.sampleNum);
            EXPECT_EQ(1u, t.vadFrameNum) << "the next stretch's first frame";
            EXPECT_TRUE(task.Log().Matching("poor voice quality").empty()) << "zero scores are not judged";
        });
    }
}

// Without the first model file the stretch cannot be scored: the type's
// block is cleared, which also ends its monitoring.
TEST(AudVqeFrameTest, MissingModelClearsTheTypesBlock)
{
    ASSERT_SPEECH();
    InEngineProcess([] {
        ConfigRoot root;
        VqeTask task;
        Enable(AUD_MOS_ENC_L);
        task.Feed(AUD_MOS_ENC_L, kStretchFrames - 5, SpeechNode);
        const AudMosTypeInfo &t = Block(AUD_MOS_ENC_L);
        ASSERT_GT(t.speechFrameNum, AUD_MOS_SPEECH_FRAME_MIN) << "enough speech to be scored";
        // The last round holds the stretch's last five nodes and three more.
        for (u32 i = 0; i < kQueueDepth; i++) {
            Post(Q_MOS_ENC_L, Q_RAW_DATA_8MS_E, SpeechNode(kStretchFrames - 5 + i));
        }
        task.CalMos();
        EXPECT_EQ(1u, task.Log().Matching("[LoadModel]Mos fft model is null").size());
        EXPECT_EQ(1u, task.Log().Matching("[LoadModel]Init mos Failed!").size());
        EXPECT_EQ(0u, __atomic_load_n(&t.enable, __ATOMIC_ACQUIRE));
        EXPECT_EQ(0u, t.speakNum);
        EXPECT_EQ(0u, t.sampleNum);
        EXPECT_EQ(static_cast<u32>(AUD_MOS_STATE_IDLE), t.state);
        EXPECT_EQ(0u, AudsGetMosInfo()->modelLoaded);
        EXPECT_EQ(3u, Waiting(Q_MOS_ENC_L)) << "a cleared type takes no more nodes";
        (void)AcmClearQueNodeEx(AudsQueHandlePtr(), Q_MOS_ENC_L, __FILE__, __LINE__);
    });
}

// The switch of a type clears its block and sets its flag under the lock
// the task holds while it works on that block: repeated while the task
// takes the type's frames, the block is never written by both at once; the
// other types keep theirs.
TEST(AudVqeFrameTest, TheSwitchClearsItsTypesBlockUnderTheTasksLock)
{
    InEngineProcess([] {
        ConfigRoot root;
        VqeTask task;
        EXPECT_EQ(0u, AudsMosAnyEnabled());
        EXPECT_EQ(1u, AudsSetMosEnable(AUD_MOS_TYPE_BUTT, 1));
        EXPECT_EQ(0u, AudsMosAnyEnabled());
        for (u32 type : {static_cast<u32>(AUD_MOS_ENC_L), static_cast<u32>(AUD_MOS_ENC_R)}) {
            ASSERT_EQ(0u, AudsSetMosEnable(type, 1));
            for (u32 i = 0; i < 3; i++) {
                Post(AudsGetMosMap(type)->queId, PoolOf(type), Silence());
            }
        }
        EXPECT_EQ(1u, AudsMosAnyEnabled());
        task.CalMos();
        ASSERT_EQ(3u * 128u, Block(AUD_MOS_ENC_L).sampleNum);
        ASSERT_EQ(0u, AudsSetMosEnable(AUD_MOS_ENC_L, 1));
        EXPECT_EQ(0u, Block(AUD_MOS_ENC_L).sampleNum);
        EXPECT_EQ(1u, __atomic_load_n(&Block(AUD_MOS_ENC_L).enable, __ATOMIC_ACQUIRE));
        EXPECT_EQ(3u * 128u, Block(AUD_MOS_ENC_R).sampleNum);

        std::atomic<bool> stop{false};
        std::atomic<u32> switches{0};
        std::thread debug([&] {
            while (!stop.load()) {
                (void)AudsSetMosEnable(AUD_MOS_ENC_L, 1);
                switches++;
            }
        });
        // The switching runs before the frames come (on a loaded machine the
        // thread may otherwise first run once they are taken).
        for (int spin = 0; spin < 100000 && switches.load() == 0; spin++) {
            std::this_thread::yield();
        }
        task.Feed(AUD_MOS_ENC_L, 4 * kQueueDepth, [](u32) { return Silence(); });
        stop = true;
        debug.join();
        EXPECT_GT(switches.load(), 0u);
        ASSERT_EQ(0u, AudsSetMosEnable(AUD_MOS_ENC_L, 0));
        ASSERT_EQ(0u, AudsSetMosEnable(AUD_MOS_ENC_R, 0));
        EXPECT_EQ(0u, AudsMosAnyEnabled());
        EXPECT_EQ(0u, Block(AUD_MOS_ENC_R).sampleNum);
    });
}

}  // namespace
