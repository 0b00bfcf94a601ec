// The engine's own echo through a PulseAudio room: the playback task plays a
// far-end signal on test_spk over the real HAL-out library, a loopback of
// 40 ms carries test_spk's monitor into the null sink "echo_room", whose
// monitor the real HAL-in library records as the first microphone of the
// capture task. The capture task hands its frames to the 3A task (the
// stand-in 3A library), the playback task its played frames as the echo
// reference; a test AUDAM takes the processed frames off Q_APA_OUT_F as the
// auto-mixer would. parecord records echo_room's monitor beside it: the
// echo the microphone picks up.
//
// The far end: ffmpeg's white noise through a 300-3400 Hz band-pass, gated
// 1 s on, 0.5 s off. The echo return loss enhancement is measured over 6 s
// (four gate periods) starting 5 s after the far end's first frame.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_apa.h"
#include "aud_apa_chn.h"
#include "aud_dev_cfg.h"
#include "aud_dyn_library.h"
#include "aud_hal_ai.h"
#include "aud_monitor_event.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_info.h"
#include "auds_aotask_info.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"
#include "os_file.h"
#include "os_msg.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::InEngineProcess;

constexpr u32 kRate = 48000;
constexpr u32 kN = AUD_APA_SAMPLE_NUM;
constexpr double kGatePeriod = 1.5;
constexpr double kGateOn = 1.0;
constexpr double kSettle = 5.0;
constexpr double kMeasure = 4 * kGatePeriod;
// With the reference on, a window in which a reference record did not come
// in time (the playback thread late on a loaded machine) does not show what
// the canceller does with its reference: the next window is measured, up to
// kWindows.
constexpr u32 kWindows = 3;
constexpr double kFarSeconds = kSettle + kWindows * kMeasure + 1.5;
constexpr u32 kLeadNodes = 25;  // silence before the far end
constexpr u32 kPortTypeShare = 20;
constexpr u32 kCpu = 0x10;

// The desktop's output HAL: the soft loudspeaker plays the main pair; the
// fake main device, never opened, puts the main outputs (the echo
// reference's source) into the default output map.
std::string HalAoXml()
{
    return "<?xml version=\"1.0\"?>\n<audioconfig>\n<device_capacity>\n<device type=\"SOFT_SPK\" holdOut=\"true\"/>\n"
           "</device_capacity>\n<alg_capacity split=\"0\" farrowFilter=\"0\" ve=\"0\" spkAns=\"0\" spkFreqSplit=\"0\"/>\n"
           "<outputCapability terminaltype=\"9\">\n"
           "<item pcmid=\"AUDIO_E_PCM_DEV_SOFT_SPK_OUT\" cardid=\"0\" deviceid=\"0\" subdevid=\"0\" audioType=\"9\" "
           "defaultopen=\"true\" activeAoThread=\"true\">\n<config channels=\"2\" rate=\"48000\" period_size=\"384\" "
           "period_count=\"4\" format=\"0\" start=\"0\" stop=\"0x7FFFFFFF\" silence=\"0\" silence_size=\"0\" "
           "avail_min=\"384\" mode=\"0\"/>\n"
           "<monitor type=\"AUDIO_PORT_SOFT_SPK\" outPort=\"AUDIO_OUTPORT_SOFT_SPK\" openpcm=\"true\"/>\n"
           "<device><item outPort=\"AUDIO_OUTPORT_SOFT_SPK\" defaultMap=\"true\" mapUsed=\"true\" mapEnable=\"true\" "
           "channel=\"2\" equip=\"AUD_OUTPUT_E_SOFT_SPK_L\" delayQueNum=\"0\"/></device>\n"
           "<driver enable=\"true\" driverType=\"1\"/>\n</item>\n"
           "<item pcmid=\"AUDIO_E_PCM_DEV_MAIN_FAKE\" cardid=\"0\" deviceid=\"0\" subdevid=\"0\" audioType=\"6\" "
           "defaultopen=\"false\" activeAoThread=\"false\">\n<config channels=\"3\" rate=\"48000\" period_size=\"384\" "
           "period_count=\"4\" format=\"0\" start=\"0\" stop=\"0x7FFFFFFF\" silence=\"0\" silence_size=\"0\" "
           "avail_min=\"384\" mode=\"2\"/>\n"
           "<device><item outPort=\"AUDIO_OUTPORT_MAIN\" defaultMap=\"true\" mapUsed=\"false\" mapEnable=\"false\" "
           "channel=\"3\" equip=\"AUD_OUTPUT_E_MAINOUT_L\" delayQueNum=\"0\"/></device>\n</item>\n"
           "</outputCapability>\n"
           "<input_matrix_node>\n<item portIndex=\"AUD_INPUT_E_RCV_L\"/>\n</input_matrix_node>\n<matrix_map>\n"
           "<outport id=\"AUD_OUTPUT_E_MAINOUT_L\"><inport id=\"AUD_INPUT_E_RCV_L\"/></outport>\n"
           "<outport id=\"AUD_OUTPUT_E_MAINOUT_R\"><inport id=\"AUD_INPUT_E_RCV_L\"/></outport>\n"
           "</matrix_map>\n</audioconfig>\n";
}

// One PulseAudio record device at 48 kHz whose frames are the first
// microphone's.
std::string HalAiXml()
{
    return "<?xml version=\"1.0\"?>\n<audioconfig>\n"
           "<inputCapability driverType=\"1\" driverId=\"AUDIO_E_PCM_DEV_SHARE\" arraymic=\"0\">\n"
           "<item pcmid=\"AUDIO_E_PCM_DEV_SHARE\" cardid=\"0\" deviceid=\"0\" subdevid=\"0\" audioType=\"9\" "
           "defaultopen=\"false\" endianSwap=\"false\">"
           "<config channels=\"1\" rate=\"48000\" period_size=\"384\" period_count=\"4\" format=\"0\" start=\"0\" "
           "stop=\"0\" silence=\"0\" silence_size=\"0\" avail_min=\"0\" mode=\"0\"/>"
           "<monitor type=\"AUDIO_PORT_SHARE\" inport=\"AUDIO_INPORT_MIC1\" plug=\"true\" sample=\"true\" "
           "openpcm=\"true\"/><device>"
           "<item inport=\"AUDIO_INPORT_MIC1\" enable=\"true\" toAm=\"false\" toAo=\"false\" channel=\"1\" "
           "equip=\"AUD_INPUT_E_MIC1\" bit=\"16\"/>"
           "</device><driver enable=\"true\" driverType=\"1\"/></item>\n"
           "</inputCapability>\n</audioconfig>\n";
}

std::string StageHalConfig(const std::string &dir)
{
    const std::string root = dir + "/config/";
    nuvi::testing::RunProgram({"mkdir", "-p", root + "audio"});
    nuvi::testing::WriteFile(root + "audio/nuvi_audio_hal_ao.xml", HalAoXml());
    nuvi::testing::WriteFile(root + "audio/nuvi_audio_hal_ai.xml", HalAiXml());
    return root;
}

AudioMonitorDeviceEvent OpenEvent(const char *name)
{
    AudioMonitorDeviceEvent event;
    memset(&event, 0, sizeof(event));
    event.eventType = 0;
    event.portType = kPortTypeShare;
    event.valid = 1;
    event.direct = 1;
    event.insert = 1;
    event.hasRate = 1;
    event.pcm.direction = 1;
    event.pcm.channels = 1;
    event.pcm.rate = kRate;
    event.pcm.periodSize = kN;
    event.pcm.periodCount = 4;
    snprintf(event.pcm.name, sizeof(event.pcm.name), "%s", name);
    return event;
}

// ffmpeg's white noise through the band-pass, then gated.
std::vector<i16> FarEnd(const std::string &dir)
{
    const std::string raw = dir + "/far.raw";
    EXPECT_TRUE(nuvi::testing::RunProgram(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
         "anoisesrc=color=white:sample_rate=48000:amplitude=0.6:seed=7:duration=" + std::to_string(kFarSeconds),
         "-af", "highpass=f=300,highpass=f=300,lowpass=f=3400,lowpass=f=3400", "-f", "s16le", "-ac", "1", raw}))
        << nuvi::testing::MissingPeer("ffmpeg");
    const std::string bytes = nuvi::testing::ReadFile(raw);
    std::vector<i16> s(bytes.size() / 2);
    memcpy(s.data(), bytes.data(), s.size() * 2);
    for (size_t i = 0; i < s.size(); i++) {
        if (std::fmod(static_cast<double>(i) / kRate, kGatePeriod) >= kGateOn) {
            s[i] = 0;
        }
    }
    return s;
}

using nuvi::testing::PulseRecorder;

// The processed frames as the auto-mixer takes them: every message the
// test AUDAM gets empties Q_APA_OUT_F.
class ApaOut {
public:
    void Take()
    {
        for (;;) {
            u32 err = 0;
            AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_APA_OUT_F, &err, __FILE__, __LINE__);
            if (node == nullptr) {
                return;
            }
            const i16 *s = reinterpret_cast<const i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
            const u32 n = node->samplesPerChannel <= kN ? node->samplesPerChannel : kN;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                samples_.insert(samples_.end(), s, s + n);
                bad_ += node->channelNum == 1 && n == kN ? 0 : 1;
            }
            (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
        }
    }
    size_t Size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_.size();
    }
    u32 Bad() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bad_;
    }
    std::vector<i16> Samples() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<i16> samples_;  // guarded by mutex_
    u32 bad_ = 0;               // guarded by mutex_
};

int Threads(const std::string &prefix)
{
    int count = 0;
    for (const std::string &tid : nuvi::testing::DirEntries("/proc/self/task")) {
        count += nuvi::testing::ReadFile("/proc/self/task/" + tid + "/comm").rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

bool LoopRuns(u32 task)
{
    return __atomic_load_n(&AudsGetTaskInfo()->loopRun[task], __ATOMIC_ACQUIRE) != 0;
}

// The three tasks on their real loops over the HAL libraries, one 3A
// channel over the first microphone, a recording AUDCTRL and the test AUDAM.
class EchoEngine {
public:
    explicit EchoEngine(const std::string &root)
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        AudSysXmlInfo xml = {};
        EXPECT_EQ(0u, AudmGetSysXmlCfg(&xml));
        xml.terminal.localCpu = kCpu;
        snprintf(xml.cpuInfo[0].idText, sizeof(xml.cpuInfo[0].idText), "0x10");
        xml.cpuInfo[0].id = kCpu;
        xml.cpuInfo[0].maec = 1;
        EXPECT_EQ(0u, AudmSetSysXmlCfg(&xml));
        audmsgtest::Cpus cpus;
        cpus.local = cpus.master = cpus.codec = kCpu;
        cpus.lists[AUD_CPU_LIST_CONFIG] = {kCpu};
        audmsgtest::SetRoute(cpus);
        AudsCtrlTaskInfo ctrl = *AudsGetCtrlTaskInfo();
        ctrl.isCodecCpu = 1;
        ctrl.is3ACpu = 1;
        ctrl.localCpuId = kCpu;
        EXPECT_EQ(0u, AudSetCtrlTaskInfo(&ctrl, sizeof(ctrl)));
        char *folder = realpath(nuvi::testing::BuildLibDir().c_str(), nullptr);
        EXPECT_NE(nullptr, folder);
        EXPECT_EQ(0u, AudCtrlSetLibraryFolder(folder));
        free(folder);
        EXPECT_EQ(0u, AudCtrlLoadAdaptModule(AUDS_HAL_AI_LIBRARY, AUDS_HAL_AO_LIBRARY));
        AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);

        // One 3A channel over mic_01.
        item_.echoId = AUD_APA_CAP_SLOT_MIC1;
        item_.trs3a = AUD_APA_ANY_TRS3A;
        item_.gainType = AUD_APA_CAP_SLOT_MIC1;
        AudmGetApaCfgInfo()->items = &item_;
        AudmGetApaCfgInfo()->itemCount = 1;

        am_ = std::make_unique<EngineTask>("AUDAM", 0, true, [this](TagMsgBlock *, const audmsgtest::Got &) {
            out_.Take();
        });
        ctrlTask_ = std::make_unique<EngineTask>("AUDCTRL");
        EXPECT_EQ(0u, OsMsgRegTask("AUDMAEC", 0, AudAPAMsgHandler));
        apa_ = std::thread([] { (void)AudApaTaskEntry(nullptr); });
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return LoopRuns(AUD_TASK_AUDMAEC); }));

        EXPECT_EQ(0u, OsMsgRegTask("AUDAO", 0, AudAOMsgHandler));
        playback_ = std::thread([] { (void)AudAOTaskEntry(nullptr); });
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return LoopRuns(AUD_TASK_AUDAO); }));
        aoCmd_ = g_aoInfo.halAdaptFunc.cmdControlFunc;
        EXPECT_NE(nullptr, aoCmd_);
        if (aoCmd_ != nullptr) {
            __atomic_store_n(&g_aoInfo.aoCountInfo.rcvDigitGain, 8192, __ATOMIC_RELEASE);
            u32 roles[4] = {1, 1, 1, 0};
            EXPECT_EQ(AUD_AO_HAL_OK, aoCmd_(2, roles));
            u32 frameLen = 8;
            EXPECT_EQ(AUD_AO_HAL_OK, aoCmd_(24, &frameLen));
            EXPECT_EQ(AUD_AO_HAL_OK, aoCmd_(3, const_cast<char *>(root.c_str())));
        }

        AudAdaptLoadInfo load = {};
        EXPECT_EQ(0u, AudDynLibraryGetAdaptLoadInfo(&load));
        aiCmd_ = reinterpret_cast<decltype(aiCmd_)>(OsDLibrarySym(load.aiLibHandle, "AIAdaptCMDControl"));
        EXPECT_NE(nullptr, aiCmd_);
        // A call: its encoding site takes the capture, which never rests.
        AudAiSetEncSitesInUseQuery([]() -> u32 { return 1; });
        EXPECT_EQ(0u, OsMsgRegTask("AUDAI", 0, AudAIMsgHandler));
        capture_ = std::thread([] { (void)AudAITaskEntry(nullptr); });
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return LoopRuns(AUD_TASK_AUDAI); }));
        if (aiCmd_ != nullptr) {
            u32 roles[5] = {1, 1, 1, 0, 0};
            EXPECT_EQ(AUD_AI_HAL_OK, aiCmd_(AIADAPT_E_CMD_SET_CPU_INFO, roles));
            EXPECT_EQ(AUD_AI_HAL_OK, aiCmd_(AIADAPT_E_CMD_SET_TERM_TYPE, const_cast<char *>(root.c_str())));
        }
    }
    ~EchoEngine()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDAI");
        capture_.join();
        AudAiSetEncSitesInUseQuery(nullptr);
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return Threads("AudCap_") == 0; })) << "capture threads still run";
        if (aoCmd_ != nullptr) {
            (void)aoCmd_(1, nullptr);
        }
        (void)OsMsgUnregTask(nullptr, 0, "AUDAO");
        playback_.join();
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return Threads("AudPlay_") == 0; })) << "playback threads still run";
        (void)OsMsgUnregTask(nullptr, 0, "AUDMAEC");
        apa_.join();
        AudmGetApaCfgInfo()->items = nullptr;
        AudmGetApaCfgInfo()->itemCount = 0;
        am_.reset();
        ctrlTask_.reset();
        (void)AudCtrlFreeAdaptModule();
        audmsgtest::ClearRoute();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    EchoEngine(const EchoEngine &) = delete;
    EchoEngine &operator=(const EchoEngine &) = delete;

    // The cpu record the control task sends the playback task: codec and,
    // with threeA, the 3A on this cpu. Without the 3A role the playback
    // posts no echo reference.
    void SendPlaybackCpu(bool threeA)
    {
        AudAoCpuCfg cfg = {};
        cfg.word[0] = kCpu;
        cfg.word[3] = 1;
        cfg.word[4] = threeA ? 1 : 0;
        const std::string record(reinterpret_cast<const char *>(&cfg), sizeof(cfg));
        AudioMsg msg = audmsgtest::WithData(MSG_SLAVE_CPU_INFO, record);
        EXPECT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAO, &msg, 1));
        EXPECT_TRUE(nuvi::testing::WaitFor([threeA] {
            return AudAoGetIsCodecCpu() == 1 && AudAoGetIs3ACpu() == (threeA ? 1u : 0u);
        }));
    }

    // Mono work while encoding, from the control task: the next frame's
    // check of the microphones opens the 3A channel.
    void StartEncoding()
    {
        AudioMsg mode = audmsgtest::Plain(MSG_3A_WORK_MODE, 0);
        EXPECT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDMAEC, &mode, 0));
        AudioMsg encoding = audmsgtest::Plain(MSG_ENCODE_STATUS, 1);
        EXPECT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDMAEC, &encoding, 0));
        const AudApaInfo *info = AudsGetApaInfo();
        EXPECT_TRUE(nuvi::testing::WaitFor([info] {
            return __atomic_load_n(&info->isEncoding, __ATOMIC_ACQUIRE) == 1 &&
                   __atomic_load_n(&info->WorkMode, __ATOMIC_ACQUIRE) == 0;
        }));
    }

    u32 OpenMicrophone(const char *source)
    {
        AudioMonitorDeviceEvent event = OpenEvent(source);
        return aiCmd_ != nullptr ? aiCmd_(AIADAPT_E_CMD_MONITOR_EVENT, &event) : AUD_AI_HAL_FAILED;
    }
    const ApaOut &Out() const { return out_; }

private:
    AudApaItem item_ = {};
    ApaOut out_;
    std::unique_ptr<EngineTask> am_, ctrlTask_;
    AudAoCmdControlFn aoCmd_ = nullptr;
    u32 (*aiCmd_)(u32, void *) = nullptr;
    std::thread apa_, playback_, capture_;
};

// Posts the far end into the playback's local-output queue as the decode
// task would, two-channel 8 ms nodes whenever fewer than two wait: silence
// first, then the far end, then silence. At the far end's first node it
// notes where the recording and the processed output stand.
class Feeder {
public:
    Feeder(const std::vector<i16> &far, const PulseRecorder &rec, const ApaOut &out)
        : thread_([this, &far, &rec, &out] {
              u64 node = 0;
              const u64 farNodes = far.size() / kN;
              while (!stop_.load()) {
                  u32 err = 0;
                  if (AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_LOCAL_OUT_F, &err) >= 2) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      continue;
                  }
                  AcmStQueHeader *n = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
                  if (n == nullptr) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      continue;
                  }
                  n->channelNum = 2;
                  n->samplesPerChannel = kN;
                  n->frameWord[0] = AUD_AO_WORK_RATE_INDEX;
                  n->frameWord[1] = 2;
                  i16 *s = reinterpret_cast<i16 *>(reinterpret_cast<u8 *>(n) + ACM_QUE_HEADER_SIZE);
                  const bool playing = node >= kLeadNodes && node - kLeadNodes < farNodes;
                  for (u32 i = 0; i < kN; i++) {
                      const i16 v = playing ? far[(node - kLeadNodes) * kN + i] : 0;
                      s[i] = v;
                      s[kN + i] = v;
                  }
                  if (node == kLeadNodes) {
                      recMark_.store(static_cast<long>(rec.Frames()));
                      outMark_.store(static_cast<long>(out.Size()));
                  }
                  if (AcmQuePostEx(AudsQueHandlePtr(), n, Q_LOCAL_OUT_F) != 0) {
                      (void)AcmQueReturnEx(AudsQueHandlePtr(), n, __FILE__, __LINE__);
                  } else {
                      node++;
                      posted_.store(node);
                  }
              }
          })
    {
    }
    ~Feeder() { Stop(); }
    Feeder(const Feeder &) = delete;
    Feeder &operator=(const Feeder &) = delete;
    void Stop()
    {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    long RecMark() const { return recMark_.load(); }
    long OutMark() const { return outMark_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<u64> posted_{0};
    std::atomic<long> recMark_{-1};
    std::atomic<long> outMark_{-1};
    std::thread thread_;
};

double Power(const std::vector<i16> &s, size_t from, size_t n)
{
    double e = 0.0;
    for (size_t i = from; i < from + n && i < s.size(); i++) {
        e += static_cast<double>(s[i]) * s[i];
    }
    return e / static_cast<double>(n);
}

struct EchoCase {
    const char *name;
    bool reference;  // false: the playback's cpu record has no 3A role, it posts no reference
    double minErle;
    double maxErle;
};

class AudApaRoomEchoTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(AudApaRoomEchoTest, ErleAfterFiveSeconds)
{
    NUVI_ASSERT_PEER("pulseaudio");
    NUVI_ASSERT_PEER("pactl");
    NUVI_ASSERT_PEER("parecord");
    NUVI_ASSERT_PEER("ffmpeg");
    const EchoCase c = GetParam();
    InEngineProcess([&c] {
        nuvi::testing::TempDir dir;
        const std::vector<i16> far = FarEnd(dir.path());
        ASSERT_GE(far.size(), static_cast<size_t>((kSettle + kWindows * kMeasure) * kRate));
        nuvi::testing::PulseDaemon daemon(dir.path());
        ASSERT_TRUE(daemon.up()) << daemon.error();
        ASSERT_TRUE(daemon.Pactl({"load-module", "module-null-sink", "sink_name=echo_room", "rate=48000"}));
        ASSERT_TRUE(daemon.Pactl({"load-module", "module-loopback", "source=test_spk.monitor", "sink=echo_room",
                                  "latency_msec=40"}));
        PulseRecorder rec("echo_room.monitor", 48000, 1);
        ASSERT_TRUE(rec.ok());
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return rec.Frames() > 0; }));

        EchoEngine engine(StageHalConfig(dir.path()));
        engine.SendPlaybackCpu(c.reference);
        engine.StartEncoding();
        ASSERT_EQ(AUD_AI_HAL_OK, engine.OpenMicrophone("echo_room.monitor"));
        // Both devices run and the 3A hands frames on before the far end starts.
        ASSERT_TRUE(
            nuvi::testing::WaitFor([&] { return engine.Out().Size() > 50 * kN; }, std::chrono::seconds(20)))
            << "no processed frames";
        Feeder feeder(far, rec, engine.Out());
        const size_t span = static_cast<size_t>(kMeasure * kRate);
        const size_t skip = static_cast<size_t>(kSettle * kRate);
        const AudApaInfo &info = *AudsGetApaInfo();
        const auto missing = [&info] { return __atomic_load_n(&info.GetRefDataFailed, __ATOMIC_ACQUIRE); };
        const auto outPast = [&](size_t at) {
            return feeder.OutMark() >= 0 && engine.Out().Size() > static_cast<size_t>(feeder.OutMark()) + at;
        };
        size_t start = skip;
        u32 window = 0;
        u32 missedInWindow = 0;
        for (;; window++) {
            start = skip + window * span;
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return outPast(start); }, std::chrono::seconds(40)))
                << "the far end did not play through";
            const u32 before = missing();
            ASSERT_TRUE(nuvi::testing::WaitFor(
                [&] {
                    return outPast(start + span + kRate / 2) &&
                           static_cast<size_t>(rec.Frames()) > static_cast<size_t>(feeder.RecMark()) + start + span + kRate / 2;
                },
                std::chrono::seconds(40)))
                << "the far end did not play through";
            missedInWindow = missing() - before;
            if (!c.reference || missedInWindow == 0 || window + 1 == kWindows) {
                break;
            }
        }
        feeder.Stop();
        rec.Stop();

        const std::vector<i16> mic = rec.Samples();
        const std::vector<i16> out = engine.Out().Samples();
        const double micPower = Power(mic, static_cast<size_t>(feeder.RecMark()) + start, span);
        const double outPower = Power(out, static_cast<size_t>(feeder.OutMark()) + start, span);
        const double micDb = 10.0 * std::log10(micPower / (32768.0 * 32768.0) + 1e-12);
        ASSERT_GT(micDb, -40.0) << "no echo reached the microphone";
        const double erle = 10.0 * std::log10(micPower / (outPower + 1.0));
        const u32 filled = __atomic_load_n(&info.FillRefDataSuccess, __ATOMIC_ACQUIRE);
        const u32 refused = __atomic_load_n(&info.FillRefDataFailed, __ATOMIC_ACQUIRE);
        printf("%s: window %u, echo %.1f dBFS, ERLE %.1f dB; reference nodes %u filled, %u refused, %u missing (%u in "
               "the window)\n",
               c.name, window, micDb, erle, filled, refused, missing(), missedInWindow);
        EXPECT_GE(erle, c.minErle);
        EXPECT_LE(erle, c.maxErle);
        EXPECT_EQ(0u, engine.Out().Bad());
        EXPECT_EQ(0u, refused) << "reference records the 3A could not read";
        if (c.reference) {
            EXPECT_GT(filled, (skip + span) / kN);
        } else {
            EXPECT_EQ(0u, filled);
        }
    });
}

// With the reference the stand-in canceller gives 15-18.5 dB from run to
// run (14.9 once under TSan); the bound sits below that spread and far
// above what the cut reference gives (0 dB).
INSTANTIATE_TEST_SUITE_P(Reference, AudApaRoomEchoTest,
                         ::testing::Values(EchoCase{"reference on", true, 12.0, 1e9},
                                           EchoCase{"reference cut", false, -1e9, 6.0}),
                         [](const ::testing::TestParamInfo<EchoCase> &info) {
                             return std::string(info.param.reference ? "On" : "Cut");
                         });

}  // namespace
