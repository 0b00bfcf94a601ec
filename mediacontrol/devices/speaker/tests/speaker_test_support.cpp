// Shared parts of the speaker module's tests (see speaker_test_support.h).
#include "speaker_test_support.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "audio_msg.h"
#include "nuvi_audio.h"
#include "nuvi_om_config.h"
#include "nuvi_testing_services.h"

namespace spk_test {

namespace {

const char* const kProcName = "MediaCtlSrvPro";
// The last field OutCaps writes starts at offset 17048 and takes four bytes, which gives 17052.
const uint32_t kCapsSize = 17052;

// MSG_SYS_GET_DEVICE_CAPS queries: output count, output list, one output record.
const int32_t kQueryOutCount = 1;
const int32_t kQueryOutList = 3;
const int32_t kQueryOutItem = 5;

// Copies the value in host byte order. memcpy allows an unaligned offset, but offset + 4 must lie
// within the record.
void Put32(Bytes& record, size_t offset, uint32_t value) { memcpy(record.data() + offset, &value, sizeof(value)); }

void PutText(Bytes& record, size_t offset, const std::string& text)
{
    // Cutting at 511 bytes leaves the last byte of a 512-byte text field at the zero OutCaps
    // filled in, so the text stays terminated.
    memcpy(record.data() + offset, text.data(), std::min<size_t>(text.size(), 511));
}

std::mutex g_logMutex;
std::vector<LogLine> g_logs;  // guarded by g_logMutex

void RecordLog(MediaLogger::Level level, const char*, const char*, int, const char* text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logs.push_back(LogLine{level, text});
}

}  // namespace

Bytes OutCaps(const OutDevice& device)
{
    Bytes record(kCapsSize, 0);
    Put32(record, 0, device.type);
    Put32(record, 4, device.port);
    PutText(record, 8, device.name);
    Put32(record, 520, 1);
    Put32(record, 524, device.subCount);
    Put32(record, 528, 1);
    // Only 32 sub entries fit: the ids fill 532 to 659 and the names 660 to 17043, right up to the
    // flag bytes at 17044. A subCount of 40 is still written as 40 above, with 32 entries filled.
    for (uint32_t i = 0; i < device.subCount && i < 32; i++) {
        Put32(record, 532 + 4 * i, i + 1);
        PutText(record, 660 + 512 * i, "sub" + std::to_string(i));
    }
    record[17044] = device.isDefault ? 1 : 0;
    record[17045] = device.connect;
    record[17047] = device.isMute ? 1 : 0;
    Put32(record, 17048, device.gain);
    return record;
}

uint32_t EngineCmd(uint16_t msgId) { return AudSerMsg2NAEMsg(msgId); }

std::string Rig::Defaults()
{
    return R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ConfigTable version="1.0.0.1">
  <cfg name="MEDIACTRL.KEYTONEMODE" access="RW" range="[0,1]" group="mediactrl"><val>1</val></cfg>
  <cfg name="AUDIO.QUIET" access="RW" range="[0,1]" group="audio"><val>0</val></cfg>
  <cfg name="AUDIO.LINEIN_LOCALOUT" access="RW" range="[0,1]" group="audio"><val>0</val></cfg>
  <cfg name="MEDIACTRL.SPK.SELECT.NAME" access="RW" group="mediactrl"><val></val></cfg>
</ConfigTable>
)xml";
}

Rig::Rig(const nuvi::testing::TempDir& tmp, const std::string& cfgRoot)
{
    namespace fs = std::filesystem;
    nuvi::testing::StageConfigFiles(tmp, Defaults());
    std::string toneRoot = tmp.file("cfg") + "/";
    if (!cfgRoot.empty()) {
        fs::create_directories(cfgRoot + "/om");
        fs::copy(tmp.file("cfg/om"), cfgRoot + "/om", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        toneRoot = cfgRoot;
        // Only the tone path has its backslashes turned into slashes. The configuration copy above
        // uses cfgRoot as given, so for a root ending in "a\b" the files go to one folder named
        // "a\b" and the tones to "b" inside "a".
        std::replace(toneRoot.begin(), toneRoot.end(), '\\', '/');
        toneRoot += "/";
    }
    // the tones the build wrote, as the install stages them
    const char* build = getenv("NUVI_TEST_BINARY_DIR");
    // A constructor cannot use the ASSERT macros, so set-up failures are recorded with EXPECT and
    // the work goes on. InChild checks for them before it runs the body.
    EXPECT_NE(nullptr, build);
    fs::create_directories(toneRoot + SPEAKER_TONE_DIR);
    if (build != nullptr) {
        fs::copy(std::string(build) + "/config/audio/raw", toneRoot + SPEAKER_TONE_DIR,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    std::string error;
    EXPECT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, kProcName, nullptr, &error, cfgRoot)) << error;
    EXPECT_TRUE(nuvi::testing::StartLogServer());
    EXPECT_TRUE(nuvi::testing::StartConfigServer());
    EXPECT_EQ(0u, NuviOmConfigInit(0, kProcName, MEDIA_CONFIG_WATCH_MODULE));
    // Capture starts before the audio server is created, so lines logged while the server and
    // client come up are recorded too.
    StartLogs();
    audio_ = std::make_unique<nuvi::testing::AudioServerInProcess>();
    (void)NuviAudioClientInit();
    // The client may not be connected as soon as its init call returns, so the Rig polls until it
    // reports ready. A timeout counts as a failure, and the body is then skipped.
    EXPECT_TRUE(nuvi::testing::WaitFor([] { return NuviAudioCheckReady() == 1; }));
}

// This body runs before the members are destroyed, so the client shuts down while the audio server
// still exists.
Rig::~Rig() { NuviAudioClientUninit(); }

void Rig::SetOutputDevices(const std::vector<OutDevice>& devices)
{
    devices_ = devices;
    auto& engine = audio_->Engine();
    const uint32_t cmd = EngineCmd(MSG_SYS_GET_DEVICE_CAPS);
    engine.SetArgAnswer(cmd, kQueryOutCount, NAE_STANDIN_ANY_ARG, static_cast<u32>(devices.size()), 0, nullptr, 0);
    Bytes list;
    for (const OutDevice& device : devices) {
        const Bytes one = OutCaps(device);
        list.insert(list.end(), one.begin(), one.end());
    }
    // The list answer is the records laid end to end, so two devices give 2 * 17052 = 34104 bytes.
    engine.SetArgAnswer(cmd, kQueryOutList, NAE_STANDIN_ANY_ARG, 0, 0, list.empty() ? nullptr : list.data(),
                        static_cast<u32>(list.size()));
    // There is no first record to offer for an empty list, so the single-record answer stays as an
    // earlier call left it.
    if (!devices.empty()) {
        const Bytes first = OutCaps(devices.front());
        engine.SetArgAnswer(cmd, kQueryOutItem, NAE_STANDIN_ANY_ARG, 0, 0, first.data(), static_cast<u32>(first.size()));
    }
}

std::vector<EngineCall> Rig::Calls(uint16_t msgId)
{
    auto& engine = audio_->Engine();
    // The trailing space makes the number match whole: without it, command 12 would also match the
    // lines of command 123.
    const std::string prefix = "NAEControl cmd=" + std::to_string(EngineCmd(msgId)) + " ";
    std::vector<EngineCall> calls;
    for (u32 i = 0; i < engine.CallCount(); i++) {
        const std::string line = engine.Line(i);
        if (line.rfind(prefix, 0) != 0) {
            continue;
        }
        EngineCall call{0, 0};
        unsigned cmd = 0;
        unsigned sub = 0;
        int ext = 0;
        // A line counts only when all five fields parse. Two of them are kept in the result.
        if (sscanf(line.c_str(), "NAEControl cmd=%u subCmd=%u arg1=%d arg2=%d extLen=%d", &cmd, &sub, &call.arg1,
                   &call.arg2, &ext) == 5) {
            calls.push_back(call);
        }
    }
    return calls;
}

bool Rig::WaitForCalls(uint16_t msgId, size_t count)
{
    // Calls rescans the whole record each time, so calls made before the wait count as well, and
    // more than count also ends it.
    return nuvi::testing::WaitFor([&] { return Calls(msgId).size() >= count; });
}

namespace {
// Set inside the forked child only, so it stays null in the parent. ChildDir may be called only
// from a body that InChild runs.
const nuvi::testing::TempDir* g_childDir = nullptr;
}  // namespace

const nuvi::testing::TempDir& ChildDir() { return *g_childDir; }

void InChild(const std::function<void(Rig&)>& body, const std::string& cfgSub)
{
    nuvi::testing::ExpectChildPasses([&] {
        // A hung body is ended by SIGALRM after 120 seconds, so the child fails instead of
        // blocking the test run.
        alarm(120);
        // Declared before the Rig, so the folder outlives the services that use it.
        nuvi::testing::TempDir tmp;
        g_childDir = &tmp;
        Rig rig(tmp, cfgSub.empty() ? std::string() : tmp.file(cfgSub));
        if (::testing::Test::HasFailure()) {
            return;
        }
        body(rig);
    });
}

/* ---- logs ---- */

void StartLogs()
{
    ClearLogs();
    // Both log channels share one callback, so their lines land in a single list in the order they
    // arrive.
    MediaLogger::LogInit(RecordLog);
    MediaLogger::SysLogInit(RecordLog);
}

void ClearLogs()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logs.clear();
}

std::vector<LogLine> Logs()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_logs;
}

size_t CountLog(const std::string& text)
{
    size_t n = 0;
    for (const LogLine& line : Logs()) {
        // The whole text must match, not a part of it. Logs() hands back a copy, so the mutex is
        // not held during the count.
        n += line.text == text ? 1 : 0;
    }
    return n;
}

size_t CountLog(const std::string& text, MediaLogger::Level level)
{
    size_t n = 0;
    for (const LogLine& line : Logs()) {
        n += line.text == text && line.level == level ? 1 : 0;
    }
    return n;
}

bool HasLog(const std::string& text) { return CountLog(text) != 0; }

std::string LogDump()
{
    std::string dump;
    for (const LogLine& line : Logs()) {
        dump += std::to_string(static_cast<int>(line.level)) + " " + line.text + "\n";
    }
    return dump;
}

std::string Format(const char* format, ...)
{
    // vsnprintf cuts longer results to 1023 characters and still terminates them.
    char text[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    return text;
}

/* ---- observer ---- */

void RecordingObserver::Add(const std::string& event)
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
}

std::vector<std::string> RecordingObserver::Events()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

void RecordingObserver::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

void RecordingObserver::OnRealVolumeNotify(const std::vector<int>& levels)
{
    // Levels {3, 7} become "volume 3 7", and an empty list becomes just "volume".
    std::string text = "volume";
    for (int level : levels) {
        text += " " + std::to_string(level);
    }
    Add(text);
}

void RecordingObserver::OnDiagnoseStatusChange(SpeakerOpt::PlayType type, bool status)
{
    Add(Format("diagnose %d %d", static_cast<int>(type), status ? 1 : 0));
}

void RecordingObserver::OnAudioBusinessNotify(std::string text) { Add("business " + text); }

void RecordingObserver::OnSpeakerStateNotify(unsigned int value, unsigned int state)
{
    // The # flag adds 0x to nonzero values only, so a value of 0 with state 1 reads "state 0 1".
    // Expected texts must allow for this.
    Add(Format("state %#x %u", value, state));
}

void RecordingObserver::OnDevPlugin(unsigned int deviceId, PortInfo::LinkState plug, unsigned int inUse,
                                    const std::string& name)
{
    Add(Format("plugin %#x %u %u %s", deviceId, static_cast<unsigned>(plug), inUse, name.c_str()));
}

void RecordingObserver::OnDefaultDevChange(unsigned int type, unsigned int deviceId)
{
    Add(Format("default %u %#x", type, deviceId));
}

void RecordingObserver::OnSpeakerModeChange(SpkModeInfo info)
{
    Add(Format("mode %u %#x %u %#x %u %s %u %u %u", info.outputMode, info.outputPort, info.modeFlag, info.modeAttr,
               info.modeExtra, info.name.c_str(), info.devCap, info.gainFirst, info.gainSecond));
}

void RecordingObserver::OnSpeakerVolumeChange(std::string text) { Add("gain " + text); }

void RecordingObserver::OnAudioServerStartNotify() { Add("server start"); }

}  // namespace spk_test
