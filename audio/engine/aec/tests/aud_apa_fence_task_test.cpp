// The voice fence inside the running AUDMAEC task: the audio capability
// granted through the auto-mixer's real handler, the switch through the
// task's control table, the model set-up from the 3A library's model-init
// callback and the band frames the library hands the fence, with the 3A
// stand-in and without it.
#include <string>
#include <vector>

#include "apa_types.h"
#include "aud_apa_test_support.h"
#include "aud_audio_cap.h"
#include "aud_fence.h"
#include "aud_xml_cfg.h"
#include "auds_automixertask.h"

namespace {

using apatest::ApaTask;
using audmsgtest::InEngineProcess;
using audmsgtest::Plain;

constexpr char kModelPathFail[] = "Fence Model Path Fail";
constexpr char kModelInitFail[] = "Fence Model Init Fail";
constexpr char kModelInitOk[] = "Fence Model Init Success!";
constexpr char kNoModel[] = "[FenceMainProcess]Check pointer Failed ! modelProcess is NULL ~!";

u32 Word(const u32 &w)
{
    return __atomic_load_n(&w, __ATOMIC_RELAXED);
}

const AudApaInfo &Info()
{
    return *AudsGetApaInfo();
}

u32 FenceCalls()
{
    return Word(AudsGetApaChnManage()->fenceProCount);
}

// Band-frame calls the stand-in makes over frames of 384 samples after the
// callback was handed over: 256 samples per band, from splits of 480.
u32 CallsAfter(u32 frames)
{
    return frames * APA_FRAME_SAMPLES / APA_THREE_BAND_IN * APA_THREE_BAND_OUT / APA_POST_CALL_SAMPLES;
}

// The test AUDAM hands the audio capability to the auto-mixer's handler.
void ToAutoMixer(TagMsgBlock *block, const audmsgtest::Got &got)
{
    if (got.msg.msgId == MSG_SET_AUDIO_CAP) {
        (void)AudAMMsgHandler(block);
    }
}

// driven: the messages the test AUDAM has recorded, kept for RunFrame.
void SendCap(ApaTask &task, u64 type, u64 value, size_t &driven)
{
    AudioMsg msg = Plain(MSG_SET_AUDIO_CAP, type, value);
    ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDCTRL, AUD_TASK_AUDAM, &msg, 0));
    (void)task.Am().Drain();  // its handler has run
    driven = task.Am().All().size();
}

struct FenceWireCase {
    const char *name;
    bool staged;  // the 3A stand-in in the library folder
};

TEST(AudApaFenceTaskTest, CapabilityModelInitAndFramesThroughTheTask)
{
    const FenceWireCase cases[] = {
        {"with the stand-in", true},
        {"without the library", false},
    };
    for (const FenceWireCase &c : cases) {
        SCOPED_TRACE(c.name);
        nuvi::testing::TempDir empty;
        const std::string folder = c.staged ? nuvi::testing::BuildLibDir() : empty.path();
        InEngineProcess([&] {
            AudmGetFenceCfg()->enable = 1;
            AudmGetFenceCfg()->gainDB = 0.0f;
            AudAMInitAudioCap();  // the auto-mixer's init: the fence is offered
            ApaTask task(folder, ToAutoMixer);
            task.OpenChannel();
            ASSERT_EQ(c.staged, AudsGetApaChnManage()->apaHandle != nullptr);
            EXPECT_NE(nullptr, g_stFenceInfo.src) << "the task's init set the fence up";
            EXPECT_EQ(1u, Word(g_stFenceInfo.deviceFenceCap));
            task.Send(AUD_TASK_AUDCTRL, Plain(MSG_SWITCH_FENCE, 1));
            EXPECT_EQ(0u, AudsGetFenceCap()) << "not granted yet";

            size_t driven = 0;
            std::vector<i16> mic(AUD_APA_SAMPLE_NUM), ref(AUD_APA_SAMPLE_NUM);
            u32 frame = 0;
            auto run = [&](u32 frames, std::vector<std::vector<i16>> *outs) {
                for (u32 f = 0; f < frames; f++, frame++) {
                    for (u32 i = 0; i < AUD_APA_SAMPLE_NUM; i++) {
                        const u32 t = frame * AUD_APA_SAMPLE_NUM + i;
                        mic[i] = static_cast<i16>((t * 37) % 4001 - 2000);
                        ref[i] = static_cast<i16>((t * 53) % 6001 - 3000);
                    }
                    std::vector<i16> out = apatest::RunFrame(task, mic.data(), ref.data(), driven);
                    ASSERT_EQ(AUD_APA_SAMPLE_NUM, out.size());
                    if (!c.staged) {
                        ASSERT_EQ(mic, out) << "frame " << frame;
                    }
                    if (outs != nullptr) {
                        outs->push_back(std::move(out));
                    }
                }
                task.Fence();  // the last frame's handler has returned
            };
            run(4, nullptr);
            EXPECT_EQ(0u, FenceCalls());

            // Another capability type leaves the fence alone.
            SendCap(task, 6, 1, driven);
            EXPECT_EQ(0u, Word(g_stFenceInfo.switchFenceEnable));
            SendCap(task, AUD_CAP_FENCE, 1, driven);
            EXPECT_EQ(1u, Word(g_stFenceInfo.switchFenceEnable));
            EXPECT_EQ(1u, AudsGetFenceCap());
            EXPECT_EQ(1u, task.Log().Matching("AM SetAudioCap: 1, 1->1").size());

            const u32 frames = 10;
            run(frames, nullptr);
            if (c.staged) {
                // The set-parameters command with the fence's callback made
                // the library call the model-init callback: the set-up stops
                // at the absent baffle.
                ASSERT_TRUE(nuvi::testing::WaitFor([&] { return !task.Log().Matching(kModelInitFail).empty(); }));
                EXPECT_EQ(1u, task.Log().Matching(kModelPathFail).size());
                EXPECT_EQ(1u, task.Log().Matching(kModelInitFail).size());
                EXPECT_TRUE(task.Log().Matching(kModelInitOk).empty());
                EXPECT_EQ(0u, Word(g_stFenceInfo.modelInited));
                EXPECT_EQ(1u, Word(AudsGetApaChnManage()->fenceOn));
                EXPECT_EQ(1u, AudsGetApaStatus()->procCallback);
                EXPECT_EQ(CallsAfter(frames), FenceCalls());
                ASSERT_GE(CallsAfter(frames) / 2, 2u) << "blocks were processed";
                EXPECT_EQ(1u, task.Log().Matching(kNoModel).size()) << "said once, not per block";
                EXPECT_EQ(4u + frames, Info().apaProcessCnt);
            } else {
                EXPECT_TRUE(task.Log().Matching(kModelPathFail).empty());
                EXPECT_TRUE(task.Log().Matching(kModelInitFail).empty());
                EXPECT_EQ(0u, FenceCalls());
                EXPECT_TRUE(task.Log().Matching(kNoModel).empty());
            }

            // Taking the capability back takes the callback from the library.
            SendCap(task, AUD_CAP_FENCE, 0, driven);
            EXPECT_EQ(0u, AudsGetFenceCap());
            const u32 before = FenceCalls();
            run(4, nullptr);
            EXPECT_EQ(before, FenceCalls());
            EXPECT_EQ(0u, Word(AudsGetApaChnManage()->fenceOn));
            // The instance is made three times: at the first check, for the
            // fence's channel and for the normal one again.
            EXPECT_EQ(c.staged ? 3u : 0u, task.Log().Matching("APA_CMD_SET_PARAMS").size());
        });
    }
}

}  // namespace
