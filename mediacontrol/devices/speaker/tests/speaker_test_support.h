// Shared parts of the speaker module's tests: a forked child with the log
// and configuration servers, the prompt tones of the build staged in the
// child's configuration root, the real audio server with the engine
// stand-in and the audio client connected to it; output device records as
// the engine answers them; the media logger's lines; and a speaker
// observer that records what it is told.
#ifndef SPEAKER_TEST_SUPPORT_H
#define SPEAKER_TEST_SUPPORT_H

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio_server_fixture.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "nuvi_testing.h"
#include "speaker_manager.h"

namespace spk_test {

typedef std::vector<uint8_t> Bytes;

// The output capability record of one device (17052 bytes).
struct OutDevice {
    uint32_t type = 1;
    uint32_t port = 0;
    std::string name;
    uint8_t connect = 1;
    bool isDefault = false;
    bool isMute = false;
    uint32_t gain = 0;
    uint32_t subCount = 0;  // the record's count; ids 1.. and names "sub<i>" up to 32
};
Bytes OutCaps(const OutDevice& device);

// The engine's command number of an audio server message.
uint32_t EngineCmd(uint16_t msgId);

// One NAEControl call as the engine stand-in recorded it.
struct EngineCall {
    int32_t arg1;
    int32_t arg2;
};

// Everything a test of the manager needs, set up in the forked child.
class Rig {
public:
    // Configuration keys of the speaker module in config_default.xml.
    static std::string Defaults();

    // roots, services, tones under cfgRoot (tmp/cfg unless given), audio server and client
    explicit Rig(const nuvi::testing::TempDir& tmp, const std::string& cfgRoot = std::string());
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    nuvi::testing::AudioServerInProcess& Audio() { return *audio_; }

    // The engine answers the output device count, the list and (for any port) the first device's record.
    void SetOutputDevices(const std::vector<OutDevice>& devices);
    // The NAEControl calls of one server message so far, in order.
    std::vector<EngineCall> Calls(uint16_t msgId);
    // Waits (bounded) for count calls of one server message.
    bool WaitForCalls(uint16_t msgId, size_t count);
    // The data of every request of one message the server took, in order.
    std::vector<std::string> Got(uint16_t msgId) { return audio_->Got(msgId); }

private:
    std::unique_ptr<nuvi::testing::AudioServerInProcess> audio_;
    std::vector<OutDevice> devices_;
};

// Runs body in a forked child with a Rig; cfgSub names the configuration
// root inside the child's folder (tmp/cfg when empty).
void InChild(const std::function<void(Rig&)>& body, const std::string& cfgSub = std::string());
// The child's folder, while InChild runs.
const nuvi::testing::TempDir& ChildDir();

// ---- the media logger's lines ----
struct LogLine {
    MediaLogger::Level level;
    std::string text;
};
void StartLogs();
void ClearLogs();
std::vector<LogLine> Logs();
size_t CountLog(const std::string& text);
size_t CountLog(const std::string& text, MediaLogger::Level level);
bool HasLog(const std::string& text);
// One line per log entry, for failure messages.
std::string LogDump();
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- a speaker observer ----
class RecordingObserver : public SpeakerNotify {
public:
    explicit RecordingObserver(int type = 1) { observerType_ = type; }
    void OnRealVolumeNotify(const std::vector<int>& levels) override;
    void OnDiagnoseStatusChange(SpeakerOpt::PlayType type, bool status) override;
    void OnAudioBusinessNotify(std::string text) override;
    void OnSpeakerStateNotify(unsigned int value, unsigned int state) override;
    void OnDevPlugin(unsigned int deviceId, PortInfo::LinkState plug, unsigned int inUse,
                     const std::string& name) override;
    void OnDefaultDevChange(unsigned int type, unsigned int deviceId) override;
    void OnSpeakerModeChange(SpkModeInfo info) override;
    void OnSpeakerVolumeChange(std::string text) override;
    void OnAudioServerStartNotify() override;

    std::vector<std::string> Events();
    void Clear();

private:
    void Add(const std::string& event);
    std::mutex mutex_;
    std::vector<std::string> events_;  // guarded by mutex_
};

}  // namespace spk_test

#endif  // SPEAKER_TEST_SUPPORT_H
