// The ultrasound task AUDULTRASOUND as the engine runs it: every case is a
// forked child that is "AUDIO_MAIN", creates the real node queues, runs the
// task's entry on its own thread and records what reaches AUDMCTRL and
// AUDMONIT (test tasks) and the engine events (the real event slot). Frames
// go into Q_AI_TO_ULTRA_MIC_F from the capture pool, a queue-full at a
// time, each batch followed by MST_SET_ULTRASOUND_DETECT from AUDAI; a
// plain message from AUDTIMER after each batch is the fence: the task
// traces it once it has worked through everything before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_dev_cfg.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "auds_aitask_info.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "auds_ultra_codec.h"
#include "auds_aotask_info.h"
#include "auds_aotask_internal.h"
#include "auds_ultrasound.h"
#include "nuvi_testing.h"
#include "os_msg.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;
using audmsgtest::WithData;

constexpr u32 kFrame = AUD_ULTRA_FRAME_SAMPLES;
constexpr u32 kQueueDepth = 16;
constexpr u32 kFirstTickFrames = 107;  // 41088 samples: the first full window
constexpr u32 kTickFrames = 12;
constexpr u32 kUltraMicId = 0xAA000013u;
const std::string kFenceText = "[AudUltraSoundMsgHandler]Unsupport Msg. udwTaskID[11] uwMsgID[3700].";

struct Event {
    u32 type;
    std::string data;
};

std::mutex g_eventMutex;
std::vector<Event> g_events;

void OnEvent(const NAEEvent *event, void *context)
{
    (void)context;
    std::lock_guard<std::mutex> lock(g_eventMutex);
    std::string data;
    if (event->data != nullptr && event->dataLen > 0) {
        data.assign(static_cast<const char *>(event->data), static_cast<size_t>(event->dataLen));
    }
    g_events.push_back({event->type, data});
}

std::vector<Event> Events(u32 type)
{
    std::lock_guard<std::mutex> lock(g_eventMutex);
    std::vector<Event> out;
    for (const Event &e : g_events) {
        if (e.type == type) {
            out.push_back(e);
        }
    }
    return out;
}

// The ultrasound microphone in the input-device table (equipment 79).
void AddUltraMic()
{
    AudInDeviceCap cap = {};
    cap.adaptId = AUDIO_INPORT_ULTRA_MIC;
    cap.caps.portId = kUltraMicId;
    cap.caps.subCount = 1;
    cap.sub[0].equipId = AUD_ULTRA_MIC_EQUIP;
    cap.state.sampleRate = 48000;
    (void)AudmAddInDeviceCapacity(&cap);
}

// The node queues, the logger, AUDMCTRL and AUDMONIT as recorders and the
// ultrasound task's loop on its own thread.
class UltraTask {
public:
    UltraTask()
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        memset(&g_stAIProInfo.ultra, 0, sizeof(g_stAIProInfo.ultra));
        {
            std::lock_guard<std::mutex> lock(g_eventMutex);
            g_events.clear();
        }
        EXPECT_EQ(0, NAESubscribe(OnEvent, nullptr));
        log_ = std::make_unique<LogRecorder>();
        master_ = std::make_unique<EngineTask>("AUDMCTRL");
        monit_ = std::make_unique<EngineTask>("AUDMONIT");
        AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
        EXPECT_EQ(0u, OsMsgRegTask("AUDULTRASOUND", 0, AudUltraSoundMsgHandler));
        thread_ = std::thread([] { (void)AudUltraSoundTaskEntry(nullptr); });
    }

    ~UltraTask()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDULTRASOUND");
        thread_.join();
        EXPECT_EQ(nullptr, AudsGetUltraFindInfo()->window) << "the window goes with the task";
        EXPECT_EQ(nullptr, AudsGetUltraSendInfo()->beaconBuf) << "the beacon goes with the task";
        (void)NAESubscribe(nullptr, nullptr);
        monit_.reset();
        master_.reset();
        log_.reset();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }

    UltraTask(const UltraTask &) = delete;
    UltraTask &operator=(const UltraTask &) = delete;

    LogRecorder &Log() { return *log_; }

    // Sends msg from src, then the fence, and waits until both are handled.
    void Send(u32 src, AudioMsg msg, u32 withData = 0)
    {
        ASSERT_EQ(0u, AudsTransferMsg(src, AUD_TASK_AUDULTRASOUND, &msg, withData));
        Fence();
    }

    void Fence()
    {
        AudioMsg fence = Plain(audmsgtest::kSentinelId);
        ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDTIMER, AUD_TASK_AUDULTRASOUND, &fence, 0));
        fences_++;
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return log_->Matching(kFenceText).size() >= fences_; }));
    }

    // Feeds frames of sample(i) (i counts every sample fed since the task
    // started), a queue-full at a time.
    template <typename Sample>
    void Feed(u32 frames, Sample sample)
    {
        for (u32 done = 0; done < frames;) {
            for (u32 i = 0; i < kQueueDepth && done < frames; i++, done++) {
                Post(sample);
            }
            Send(AUD_TASK_AUDAI, Plain(MST_SET_ULTRASOUND_DETECT));
        }
    }

    // The messages AUDMCTRL got with id 18 since the last call, as texts of
    // their 9 bytes.
    std::vector<std::string> Codes()
    {
        std::vector<std::string> codes;
        for (const Got &g : Fresh(*master_, masterSeen_)) {
            if (g.msg.msgId == AUD_ULTRA_MSG_CODE_FIND && g.msg.taskId == AUD_TASK_AUDCTRL) {
                EXPECT_TRUE(g.hasData);
                EXPECT_EQ(AUD_ULTRA_CODE_SIZE, g.data.size());
                codes.push_back(std::string(g.data.c_str()));
            }
        }
        return codes;
    }

    // What AUDMONIT got since the last call.
    std::vector<Got> Monit() { return Fresh(*monit_, monitSeen_); }

private:
    static std::vector<Got> Fresh(EngineTask &t, size_t &seen)
    {
        (void)t.Drain();
        std::vector<Got> all;
        for (const Got &g : t.All()) {
            if (g.msg.msgId != audmsgtest::kSentinelId) {
                all.push_back(g);
            }
        }
        std::vector<Got> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())), all.end());
        seen = all.size();
        return fresh;
    }

    template <typename Sample>
    void Post(Sample sample)
    {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        ASSERT_NE(nullptr, node) << std::hex << err;
        auto *samples = reinterpret_cast<i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
        for (u32 i = 0; i < kFrame; i++) {
            samples[i] = sample(fed_++);
        }
        node->channelNum = 1;
        node->samplesPerChannel = kFrame;
        ASSERT_EQ(0u, AcmQuePostEx(AudsQueHandlePtr(), node, Q_AI_TO_ULTRA_MIC_F));
    }

    std::unique_ptr<LogRecorder> log_;
    std::unique_ptr<EngineTask> master_;
    std::unique_ptr<EngineTask> monit_;
    std::thread thread_;
    size_t fences_ = 0;
    u64 fed_ = 0;
    size_t masterSeen_ = 0;
    size_t monitSeen_ = 0;
};

std::vector<short> MakeBeacon(const char *code)
{
    init_UltraSound();
    std::vector<short> b(AUD_ULTRA_BEACON_LEN);
    EXPECT_EQ(0, generateUltra(code, 9, b.data(), static_cast<int>(b.size())));
    return b;
}

std::string ProjectionInfo(u8 enable, const std::string &code9, u32 lengthPlusOne)
{
    std::string block(AUD_ULTRA_PROJECTION_INFO_LEN, '\0');
    block[0] = static_cast<char>(enable);
    memcpy(&block[1], code9.data(), std::min<size_t>(code9.size(), 11));
    memcpy(&block[12], &lengthPlusOne, 4);
    return block;
}

// A beacon heard throughout: a code every 6 ticks (576 ms), one change
// line; after it stops, an empty code 100 ticks after the last success and
// again 100 ticks later.
TEST(UltraSoundTask, PacingWhileABeaconIsHeardAndAfterItStops)
{
    InEngineProcess([] {
        UltraTask task;
        const std::vector<short> beacon = MakeBeacon("QWERTYUI");
        AudsUltraFindRestart();
        AudsUltraFindSetActive(1);
        bool playing = true;
        auto sample = [&](u64 i) { return playing ? beacon[i % beacon.size()] : static_cast<short>(0); };
        task.Feed(kFirstTickFrames, sample);
        std::vector<u32> successTicks;
        std::vector<u32> lossTicks;
        auto record = [&](u32 tick) {
            for (const std::string &c : task.Codes()) {
                if (c.empty()) {
                    lossTicks.push_back(tick);
                } else {
                    EXPECT_EQ("QWERTYUI", c);
                    successTicks.push_back(tick);
                }
            }
        };
        record(1);
        for (u32 tick = 2; tick <= 25; tick++) {
            task.Feed(kTickFrames, sample);
            record(tick);
        }
        EXPECT_EQ((std::vector<u32>{1, 7, 13, 19, 25}), successTicks);
        EXPECT_EQ(1u, task.Log().Matching("ultra sound projection code change").size());
        EXPECT_EQ(1u, task.Log().Matching("First ultra sound decoding success").size());

        playing = false;
        for (u32 tick = 26; tick <= 240 && lossTicks.size() < 2; tick++) {
            task.Feed(kTickFrames, sample);
            record(tick);
        }
        ASSERT_FALSE(successTicks.empty());
        const u32 last = successTicks.back();
        EXPECT_EQ((std::vector<u32>{last + 100, last + 200}), lossTicks);
        EXPECT_EQ(2u, task.Log().Matching("ultra sound data decoding fails for 10s!").size());
        EXPECT_EQ('\0', AudsGetUltraFindInfo()->lastCode[0]);
    });
}

// A detect request without a beacon: event 10 with an empty string on tick
// 50, not before; with a beacon, at the first success with the code.
TEST(UltraSoundTask, DetectRequestAnswers)
{
    InEngineProcess([] {
        UltraTask task;
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_GET_ULTRAPROJECTION_DETECT_CODE));
        EXPECT_EQ(1, g_stAIProInfo.ultra.projectionDetect);
        auto silence = [](u64) { return static_cast<short>(0); };
        task.Feed(kFirstTickFrames, silence);
        u32 answeredAt = 0;
        for (u32 tick = 2; tick <= 60 && answeredAt == 0; tick++) {
            task.Feed(kTickFrames, silence);
            if (!Events(AUD_ULTRA_EVENT_DETECT).empty()) {
                answeredAt = tick;
            }
        }
        EXPECT_EQ(50u, answeredAt);
        ASSERT_EQ(1u, Events(AUD_ULTRA_EVENT_DETECT).size());
        EXPECT_EQ(std::string(1, '\0'), Events(AUD_ULTRA_EVENT_DETECT)[0].data);
        EXPECT_EQ(0, g_stAIProInfo.ultra.projectionDetect);
        EXPECT_EQ(1u, task.Log().Matching("ultra sound detect failed for 5s!").size());

        const std::vector<short> beacon = MakeBeacon("A1B2C3D4");
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_GET_ULTRAPROJECTION_DETECT_CODE));
        // The slow poll of the first request holds: the fifth tick decodes.
        auto playing = [&](u64 i) { return beacon[(i + 777) % beacon.size()]; };
        task.Feed(kFirstTickFrames + 3 * kTickFrames, playing);
        EXPECT_EQ(1u, Events(AUD_ULTRA_EVENT_DETECT).size());
        task.Feed(kTickFrames, playing);
        ASSERT_EQ(2u, Events(AUD_ULTRA_EVENT_DETECT).size());
        EXPECT_EQ(std::string("A1B2C3D4") + '\0', Events(AUD_ULTRA_EVENT_DETECT)[1].data);
        EXPECT_EQ((std::vector<std::string>{"A1B2C3D4"}), task.Codes());
    });
}

// Frames are not taken while no user wants them; a restart empties the
// window; a frame node of no samples is dropped.
TEST(UltraSoundTask, FramesWaitForAUser)
{
    InEngineProcess([] {
        UltraTask task;
        task.Feed(kQueueDepth, [](u64) { return static_cast<short>(100); });
        u32 err = 0;
        EXPECT_EQ(kQueueDepth, AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_AI_TO_ULTRA_MIC_F, &err));
        EXPECT_EQ(0, AudsGetUltraFindInfo()->fillCount);
        AudsUltraFindSetActive(1);
        task.Send(AUD_TASK_AUDAI, Plain(MST_SET_ULTRASOUND_DETECT));
        EXPECT_EQ(0u, AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_AI_TO_ULTRA_MIC_F, &err));
        EXPECT_EQ(static_cast<i32>(kQueueDepth * kFrame), AudsGetUltraFindInfo()->fillCount);
        AudsUltraFindRestart();
        task.Feed(1, [](u64) { return static_cast<short>(0); });
        EXPECT_EQ(static_cast<i32>(kFrame), AudsGetUltraFindInfo()->fillCount);
        AudsUltraFindSetActive(0);
    });
}

// The send side: a code gives the beacon of the generator; bad blocks are
// ignored; enable 0 gives silence.
TEST(UltraSoundTask, ProjectionInfoBlocks)
{
    InEngineProcess([] {
        UltraTask task;
        const AudAoUltraInfo *info = AudsGetUltraSendInfo();
        auto send = [&](const std::string &block) {
            task.Send(AUD_TASK_AUDCTRL, WithData(MSG_SET_ULTRA_PROJECTION_INFO, block), 1);
        };
        // Enable 0 before any beacon only clears the switch.
        send(ProjectionInfo(0, "", 1));
        EXPECT_EQ(nullptr, info->beaconBuf);
        EXPECT_EQ(0, info->beaconUpdated);

        struct Bad {
            const char *what;
            std::string block;
        };
        const Bad bad[] = {
            {"15 bytes", ProjectionInfo(1, "QWERTYUI", 9).substr(0, 15)},
            {"no NUL within 9 bytes", ProjectionInfo(1, std::string("QWERTYUIJK"), 9)},
        };
        for (const Bad &b : bad) {
            send(b.block);
            EXPECT_EQ(nullptr, info->beaconBuf) << b.what;
            EXPECT_EQ(0, info->projectionEnable) << b.what;
        }

        send(ProjectionInfo(1, "QWERTYUI", 9));
        ASSERT_NE(nullptr, info->beaconBuf);
        EXPECT_EQ(1, info->projectionEnable);
        EXPECT_EQ(1, info->beaconUpdated);
        EXPECT_EQ(static_cast<i32>(AUD_ULTRA_BEACON_LEN), info->beaconLen);
        EXPECT_STREQ("QWERTYUI", info->sendCode);
        const std::vector<short> want = MakeBeacon("QWERTYUI");
        EXPECT_TRUE(std::equal(want.begin(), want.end(), info->beaconBuf));
        EXPECT_EQ(1u, task.Log().Matching("AO Set ultra sound data success!").size());

        // The player took it; enable 0 gives silence and a new update.
        __atomic_store_n(&const_cast<AudAoUltraInfo *>(info)->beaconUpdated, 0, __ATOMIC_RELEASE);
        send(ProjectionInfo(0, "", 1));
        EXPECT_EQ(0, info->projectionEnable);
        EXPECT_EQ(1, info->beaconUpdated);
        EXPECT_TRUE(std::all_of(info->beaconBuf, info->beaconBuf + AUD_ULTRA_BUF_BYTES / 2,
                                [](i16 s) { return s == 0; }));

        // A code the beacon cannot carry is not sent as the last beacon.
        send(ProjectionInfo(1, "A1B2C3D4", 9));
        EXPECT_EQ(1, info->projectionEnable);
        send(ProjectionInfo(1, "ab-c", 5));
        EXPECT_EQ(0, info->projectionEnable);
        EXPECT_TRUE(std::all_of(info->beaconBuf, info->beaconBuf + AUD_ULTRA_BUF_BYTES / 2,
                                [](i16 s) { return s == 0; }));

        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_SET_ULTRASOUND_SEND, 1));
        EXPECT_EQ(1, info->config);
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_SET_ULTRASOUND_FIND, 7));
        EXPECT_EQ(1, AudsGetUltraFindInfo()->config);
    });
}

// The playback device thread reads the send buffers while the task makes
// and frees them: each read sees both buffers or none.
TEST(UltraSoundTask, BuffersFreedWhileTheSpeakerThreadPlays)
{
    InEngineProcess([] {
        UltraTask task;
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_SET_ULTRASOUND_SEND, 1));
        AoCallbacksOpen();
        std::atomic<bool> stop{false};
        std::atomic<u32> fetches{0};
        std::atomic<u32> heard{0};  // periods that carried beacon samples
        std::thread speaker([&] {
            std::vector<i16> period(384);
            while (!stop.load()) {
                std::fill(period.begin(), period.end(), 0);
                AudAoDataReq req{period.data(), static_cast<u32>(period.size() * sizeof(i16)), 0, 2};
                (void)AudAoGetQueData(AUD_OUTPUT_E_SPK_L_LOW, &req, 0);
                if (std::any_of(period.begin(), period.end(), [](i16 v) { return v != 0; })) {
                    heard.fetch_add(1);
                }
                fetches.fetch_add(1);
            }
        });
        for (int i = 0; i < 100; i++) {
            task.Send(AUD_TASK_AUDCTRL, WithData(MSG_SET_ULTRA_PROJECTION_INFO, ProjectionInfo(1, "QWERTYUI", 9)), 1);
            const u32 seen = fetches.load();
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return fetches.load() > seen + 2; }));
            AudUltraSoundDel();
        }
        stop = true;
        speaker.join();
        (void)AoCallbacksClose(1000);
        EXPECT_GT(heard.load(), 0u) << "the speaker thread played the beacon";
        EXPECT_EQ(nullptr, AudsGetUltraSendInfo()->playBuf);
    });
}

// Senders: tasks 3 and 4 only, each for its own rows.
TEST(UltraSoundTask, SendersAreChecked)
{
    InEngineProcess([] {
        UltraTask task;
        task.Send(AUD_TASK_AUDAO, Plain(MSG_SET_ULTRASOUND_SEND, 1));
        EXPECT_EQ(0, AudsGetUltraSendInfo()->config);
        EXPECT_EQ(1u, task.Log().Matching("Unsupport Msg. udwTaskID[5] uwMsgID[1278].").size());
        const size_t lines = task.Log().Lines().size();
        task.Send(AUD_TASK_AUDAI, Plain(MSG_SET_ULTRASOUND_SEND, 1));
        task.Send(AUD_TASK_AUDCTRL, Plain(MST_SET_ULTRASOUND_DETECT));
        EXPECT_EQ(0, AudsGetUltraSendInfo()->config);
        EXPECT_EQ(0, AudsGetUltraFindInfo()->decodeInit) << "a detect trigger only from AUDAI";
        EXPECT_EQ(lines + 2, task.Log().Lines().size()) << "only the two fences were traced";
    });
}

// The high-frequency check switches the microphone on and, unless another
// task uses it, off again, and answers on the first full window.
TEST(UltraSoundTask, HighFrequencyCheck)
{
    InEngineProcess([] {
        UltraTask task;
        AddUltraMic();
        const std::vector<short> beacon = MakeBeacon("ZX12CV34");
        // Nothing decoded since the microphone went on: "Warning" whatever the level.
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_GET_HIGH_FRE_EXIST));
        task.Feed(kFirstTickFrames, [&](u64 i) { return beacon[i % beacon.size()]; });
        std::vector<Got> monit = task.Monit();
        ASSERT_EQ(2u, monit.size());
        for (size_t k = 0; k < 2; k++) {
            EXPECT_EQ(MSG_ACTIVATE_DEVICE, monit[k].msg.msgId);
            EXPECT_EQ(AUD_TASK_AUDULTRASOUND, monit[k].msg.taskId);
            EXPECT_EQ(kUltraMicId, monit[k].msg.sdwParam1);
            EXPECT_EQ(k == 0 ? 1u : 0u, monit[k].msg.sdwParam2);
        }
        ASSERT_EQ(1u, Events(AUD_ULTRA_EVENT_HIGH_FRE).size());
        EXPECT_EQ(std::string("Warning") + '\0', Events(AUD_ULTRA_EVENT_HIGH_FRE)[0].data);

        // Found by another user, then checked: "Normal", the microphone stays on.
        AudsUltraFindSetActive(1);
        task.Feed(kTickFrames, [&](u64 i) { return beacon[i % beacon.size()]; });
        EXPECT_EQ(1, AudsGetUltraFindInfo()->decodedOnce);
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_GET_HIGH_FRE_EXIST));
        task.Feed(kFirstTickFrames, [&](u64 i) { return beacon[i % beacon.size()]; });
        monit = task.Monit();
        ASSERT_EQ(1u, monit.size()) << "on only";
        EXPECT_EQ(1u, monit[0].msg.sdwParam2);
        ASSERT_EQ(2u, Events(AUD_ULTRA_EVENT_HIGH_FRE).size());
        EXPECT_EQ(std::string("Normal") + '\0', Events(AUD_ULTRA_EVENT_HIGH_FRE)[1].data);
        EXPECT_EQ(0, g_stAIProInfo.ultra.highFreqCheck);

        // Silence: "Warning" by its level although a code was decoded.
        task.Send(AUD_TASK_AUDCTRL, Plain(MSG_GET_HIGH_FRE_EXIST));
        task.Feed(kFirstTickFrames, [](u64) { return static_cast<short>(0); });
        ASSERT_EQ(1, AudsGetUltraFindInfo()->decodedOnce);
        ASSERT_EQ(3u, Events(AUD_ULTRA_EVENT_HIGH_FRE).size());
        EXPECT_EQ(std::string("Warning") + '\0', Events(AUD_ULTRA_EVENT_HIGH_FRE)[2].data);
        EXPECT_EQ(3u, task.Log().Matching("Audio start detect high fre").size());
        AudsUltraFindSetActive(0);
    });
}

}  // namespace
