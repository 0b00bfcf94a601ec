// The engine's side of the input HAL as the capture tests play it: a callback
// table that records every frame (with its samples), drive, input-map and
// port change, card number and log line; the HAL-in configuration the tests
// stage under a temporary configuration root; and device reports as the
// device monitor sends them.
#ifndef AI_ENGINE_RECORDER_H
#define AI_ENGINE_RECORDER_H

#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "aud_hal_ai.h"
#include "aud_monitor_event.h"
#include "nuvi_testing.h"

namespace ai_test {

// Input ports, port types, PCM devices and equipments the staged file names.
constexpr u32 kPcmHdmi1 = 4;
constexpr u32 kPcmUsbMic1 = 8;
constexpr u32 kPcmOps = 15;
constexpr u32 kPcmShare = 19;
constexpr u32 kPcmUltra = 22;
constexpr u32 kPcmNum = 23;

// The same source has a different number in each numbering: the share input is PCM device 19, port
// type 20 and input port 58. The constants are plain u32, so the compiler does not notice when one
// kind is passed for another.
constexpr u32 kPortTypeHdmi1 = 2;
constexpr u32 kPortTypeUacOps = 19;
constexpr u32 kPortTypeShare = 20;
constexpr u32 kPortTypeDovi = 21;
constexpr u32 kPortTypeUsbMic = 16;
constexpr u32 kPortTypeUltra = 26;

constexpr u32 kInUsb1 = 24;
constexpr u32 kInHdmi1 = 45;
constexpr u32 kInSco = 51;
constexpr u32 kInOps = 56;
constexpr u32 kInShare = 58;
constexpr u32 kInUltra = 60;
constexpr u32 kInLoop = 63;

constexpr u32 kEquipShareL = 75;
constexpr u32 kEquipLast = 157;

// DeviceEvent writes this value twice, into the report itself and into its PCM description.
constexpr u32 kDirIn = 1;
constexpr u32 kDirOut = 2;

// The info copy is shallow: its data pointer is good only during the callback, so a test reads the
// audio from samples and never through info.data.
struct Frame {
    AudAiPutFrameInfo info;
    std::vector<i16> samples;  // channel-major: channel j at j * period
};

struct Call {
    u32 port;
    u32 kind;
    i32 value;
    // Lets a test compare a whole recorded vector with a list of expected calls.
    bool operator==(const Call &o) const { return port == o.port && kind == o.kind && value == o.value; }
};

inline u32 SamplesOfRateIndex(u32 index)
{
    // Samples per channel in one frame, by rate index. Index 4 is the 10 ms frame of 44.1 kHz (441
    // samples); the others are 8 ms frames, such as index 5 with 48000 * 0.008 = 384.
    static const u32 kSamples[8] = {64, 128, 176, 256, 441, 384, 768, 1536};
    // An index above 7 gives 0, so such a frame is still recorded but with empty samples.
    return index < 8 ? kSamples[index] : 0;
}

// Everything the library called back, behind one lock: the callbacks run on
// the capture threads and the engine's tasks.
class Recorder {
public:
    // One instance for the whole process, because the callbacks are plain functions without a
    // context argument. What one test records stays until the next Clear.
    static Recorder &Get()
    {
        static Recorder recorder;
        return recorder;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu_);
        frames_.clear();
        maps_.clear();
        changes_.clear();
        cards_.clear();
        logs_.clear();
        drives_ = 0;
    }

    void AddFrame(const AudAiPutFrameInfo *info)
    {
        // The samples are copied before the lock is taken. The copy has to happen inside the
        // callback, while the data is valid, but it need not hold up other threads that record.
        Frame frame{*info, {}};
        // The SCO port's rate word is its own code, not a rate index.
        if (info->inputType != kInSco && info->bitPerSample == 2 && info->data != nullptr) {
            // Each channel has its own slot of 1536 words, the longest period in the table, so a
            // period never reaches into the next slot. The copy packs them: two channels at 384
            // samples come from words 0..383 and 1536..1919 and end up at 0..383 and 384..767.
            u32 period = SamplesOfRateIndex(info->sampleRate);
            const i16 *slots = static_cast<const i16 *>(info->data);
            for (u32 j = 0; j < info->channel; j++) {
                frame.samples.insert(frame.samples.end(), slots + j * 1536, slots + j * 1536 + period);
            }
        }
        std::lock_guard<std::mutex> lock(mu_);
        frames_.push_back(std::move(frame));
    }
    void AddDrive()
    {
        std::lock_guard<std::mutex> lock(mu_);
        drives_++;
    }
    void AddMap(u32 port, u32 kind, i32 value)
    {
        std::lock_guard<std::mutex> lock(mu_);
        maps_.push_back({port, kind, value});
    }
    void AddChange(u32 port, u32 kind, u32 value)
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The value becomes signed so that changes, maps and cards can share the Call type.
        changes_.push_back({port, kind, (i32)value});
    }
    void AddCard(u32 port, u32 card)
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A card report has no kind; 0 is stored, so an expected entry reads {port, 0, card}.
        cards_.push_back({port, 0, (i32)card});
    }
    void AddLog(const std::string &line)
    {
        std::lock_guard<std::mutex> lock(mu_);
        logs_.push_back(line);
    }

    // Frames of one input port, in arrival order.
    std::vector<Frame> FramesOf(u32 inputType) const
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The result is a copy, samples included, so a test can walk it while capture threads go
        // on adding frames.
        std::vector<Frame> out;
        for (const Frame &frame : frames_) {
            if (frame.info.inputType == inputType) {
                out.push_back(frame);
            }
        }
        return out;
    }
    // Counts without copying samples, which keeps it cheap for a condition that is polled.
    size_t FrameCount(u32 inputType) const
    {
        std::lock_guard<std::mutex> lock(mu_);
        size_t count = 0;
        for (const Frame &frame : frames_) {
            count += frame.info.inputType == inputType ? 1 : 0;
        }
        return count;
    }
    // Counts calls of driveAiFunc only. A frame that carries the drive flag itself is not added
    // here; look at info.drive for that.
    u32 Drives() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return drives_;
    }
    std::vector<Call> Maps() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return maps_;
    }
    std::vector<Call> Changes() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return changes_;
    }
    std::vector<Call> Cards() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return cards_;
    }
    bool Logged(const std::string &text) const
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (const std::string &line : logs_) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Counts lines that contain the text, so a line holding it twice counts once. The match is on
    // part of a line: a number at the end of the text also matches longer numbers unless a
    // delimiter follows it.
    size_t LogCount(const std::string &text) const
    {
        std::lock_guard<std::mutex> lock(mu_);
        size_t count = 0;
        for (const std::string &line : logs_) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    // One text of the whole log, meant to be streamed into a failing assertion's message.
    std::string Logs() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        std::string all;
        for (const std::string &line : logs_) {
            all += line + "\n";
        }
        return all;
    }

private:
    // Mutable so that the const readers can lock it. It is not recursive: a method that holds it
    // must not call another method of this class.
    mutable std::mutex mu_;
    std::vector<Frame> frames_;
    std::vector<Call> maps_;
    std::vector<Call> changes_;
    std::vector<Call> cards_;
    std::vector<std::string> logs_;
    u32 drives_ = 0;
};

inline u32 PutFrame(const AudAiPutFrameInfo *frame)
{
    Recorder::Get().AddFrame(frame);
    return AUD_HAL_OK;
}
inline u32 DriveAi(void)
{
    Recorder::Get().AddDrive();
    return 0;
}
inline u32 SetAiMap(u32 port, u32 kind, i32 value)
{
    Recorder::Get().AddMap(port, kind, value);
    return 0;
}
inline void PortChange(u32 port, u32 kind, u32 value)
{
    Recorder::Get().AddChange(port, kind, value);
}
inline void UsbCard(u32 port, u32 card)
{
    Recorder::Get().AddCard(port, card);
}
// The text is formatted here, on the calling thread, because the variable arguments exist only
// during the call. Lines longer than 1023 characters are cut, and the other three arguments are
// dropped.
inline void Log(u32, const char *, u32, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Recorder::Get().AddLog(text);
}

inline AudAiCallbackFuncs EngineCallbacks()
{
    // Value initialisation leaves the slots not named below null. A test that needs another
    // callback, such as the microphone ones, sets it in its copy before registering the table.
    AudAiCallbackFuncs table{};
    table.putFrameFunc = PutFrame;
    table.driveAiFunc = DriveAi;
    table.setAIMapFunc = SetAiMap;
    table.logFunc = Log;
    table.inputPortChangeFunc = PortChange;
    table.setUsbMicCardIdFunc = UsbCard;
    return table;
}

struct XmlOptions {
    bool shareDefaultOpen = false;
    u32 shareBackend = 9;  // the PulseAudio backend
    u32 shareChannels = 2;
    u32 shareFormat = 0;
    const char *driverType = "0";
    bool iisOnBackend0 = false;  // the first I2S input, opened at bring-up
    std::string extra;           // further elements of the root
};

// The staged "audio/nuvi_audio_hal_ai.xml": the computer's sound (share,
// the driver), the ultrasound microphone, six USB microphones, an HDMI input
// and the OPS input, the last two without PCM operations on port events.
inline std::string HalAiXml(const XmlOptions &o = XmlOptions())
{
    // Only channels and format vary. Rate and period are fixed at 48000 and 384, which is 8 ms, so
    // a recorded frame of such a device has 384 samples per channel.
    auto config = [](u32 channels, u32 format = 0) {
        return "<config channels=\"" + std::to_string(channels) +
               "\" rate=\"48000\" period_size=\"384\" period_count=\"4\" format=\"" + std::to_string(format) +
               "\" start=\"0\" stop=\"0\" silence=\"0\" silence_size=\"0\" avail_min=\"0\" mode=\"0\"/>";
    };
    std::string xml = "<?xml version=\"1.0\"?>\n<audioconfig>\n<inputCapability driverType=\"" +
                      std::string(o.driverType) + "\" driverId=\"AUDIO_E_PCM_DEV_SHARE\" arraymic=\"0\">\n";
    // One device with three input items, so a single period read from it can lead to frames on
    // more than one input port. Tests that count periods have to pick one port.
    xml += "<item pcmid=\"AUDIO_E_PCM_DEV_SHARE\" cardid=\"0\" deviceid=\"0\" subdevid=\"0\" audioType=\"" +
           std::to_string(o.shareBackend) + "\" defaultopen=\"" + (o.shareDefaultOpen ? "true" : "false") +
           "\" endianSwap=\"false\">" + config(o.shareChannels, o.shareFormat) +
           "<monitor type=\"AUDIO_PORT_SHARE\" inport=\"AUDIO_INPORT_SHARE\" plug=\"true\" sample=\"true\" "
           "openpcm=\"true\"/><device>"
           "<item inport=\"AUDIO_INPORT_SHARE\" enable=\"true\" toAm=\"true\" toAo=\"false\" channel=\"2\" "
           "equip=\"AUD_INPUT_E_SHARE_L\" bit=\"16\"/>"
           "<item inport=\"AUDIO_INPORT_LOOP\" enable=\"true\" toAm=\"false\" toAo=\"false\" channel=\"2\" "
           "equip=\"AUD_INPUT_E_DEC30_R\"/>"
           "<item inport=\"AUDIO_INPORT_SCO\" enable=\"true\" toAm=\"false\" toAo=\"true\" channel=\"1\" "
           "equip=\"AUD_INPUT_E_SHARE_R\"/>"
           "</device><driver enable=\"true\" driverType=\"" +
           std::string(o.driverType) + "\"/></item>\n";
    xml += "<item pcmid=\"AUDIO_E_PCM_DEV_ULTRA_MIC\" audioType=\"9\" defaultopen=\"false\">" + config(1) +
           "<monitor type=\"AUDIO_PORT_ULTRA_MIC\" inport=\"AUDIO_INPORT_ULTRA_MIC\" openpcm=\"true\"/><device>"
           "<item inport=\"AUDIO_INPORT_ULTRA_MIC\" enable=\"true\" channel=\"1\" equip=\"AUD_INPUT_E_ULTRA_MIC\"/>"
           "</device></item>\n";
    // The six devices differ only in their number and have no monitor element, so the file ties
    // none of them to a port type.
    for (int k = 1; k <= 6; k++) {
        std::string n = std::to_string(k);
        xml += "<item pcmid=\"AUDIO_E_PCM_DEV_USB_MIC" + n + "\" audioType=\"9\" defaultopen=\"false\">" + config(1) +
               "<device><item inport=\"AUDIO_INPORT_USB" + n +
               "\" enable=\"true\" channel=\"1\" "
               "equip=\"AUD_INPUT_E_USB" +
               n + "\"/></device></item>\n";
    }
    xml += "<item pcmid=\"AUDIO_E_PCM_DEV_HDMI_IN_1\" audioType=\"9\" defaultopen=\"false\">" + config(2) +
           "<monitor type=\"AUDIO_PORT_AI_HDMI1\" inport=\"AUDIO_INPORT_HDMI1\"/><device>"
           "<item inport=\"AUDIO_INPORT_HDMI1\" enable=\"true\" channel=\"2\" equip=\"AUD_INPUT_E_HDMI1_L\"/>"
           "</device></item>\n";
    xml += "<item pcmid=\"AUDIO_E_PCM_DEV_OPS_IN\" audioType=\"9\" defaultopen=\"false\">" + config(2) +
           "<monitor type=\"AUDIO_PORT_UAC_OPS\" inport=\"AUDIO_INPORT_OPS\"/><device>"
           "<item inport=\"AUDIO_INPORT_OPS\" enable=\"true\" channel=\"2\" equip=\"AUD_INPUT_E_ANDROID_L\"/>"
           "</device></item>\n";
    if (o.iisOnBackend0) {
        // This item uses backend type 0 and is opened at bring-up. A test that sets the option
        // therefore installs its own backend row for type 0 first.
        xml += "<item pcmid=\"AUDIO_E_PCM_DEV_IIS_IN_1\" audioType=\"0\" defaultopen=\"true\">" + config(2) +
               "<device><item inport=\"AUDIO_INPORT_MIC1\" enable=\"true\" channel=\"2\" equip=\"AUD_INPUT_E_MIC1\"/>"
               "</device></item>\n";
    }
    // The extra elements go beside inputCapability, directly below the root element, and not
    // inside the device list.
    xml += "</inputCapability>\n" + o.extra + "</audioconfig>\n";
    return xml;
}

// Stages the file below dir; the configuration root (with its slash).
inline std::string StageConfig(const std::string &dir, const XmlOptions &o = XmlOptions())
{
    std::string root = dir + "/config/";
    // With -p an existing directory is no error, so a test can stage one configuration after
    // another below the same dir.
    nuvi::testing::RunProgram({"mkdir", "-p", root + "audio"});
    nuvi::testing::WriteFile(root + "audio/nuvi_audio_hal_ai.xml", HalAiXml(o));
    return root;
}

// A device report of the device monitor.
inline AudioMonitorDeviceEvent DeviceEvent(u32 eventType, u32 portType, u32 direct, bool insert, u32 rate = 48000,
                                           u32 channels = 2, const char *name = "test_spk.monitor", u32 card = 0)
{
    AudioMonitorDeviceEvent event;
    // Clears the fields that are not set below, so a report never carries leftover stack contents.
    std::memset(&event, 0, sizeof(event));
    event.eventType = eventType;
    event.portType = portType;
    event.valid = 1;
    event.direct = direct;
    event.insert = insert ? 1 : 0;
    event.hasRate = 1;
    event.pcm.cardId = card;
    event.pcm.direction = direct;
    event.pcm.channels = channels;
    event.pcm.rate = rate;
    // The period is 8 ms in whole samples: 48000 / 125 = 384, while 44100 / 125 is cut to 352.
    event.pcm.periodSize = rate / 125;
    event.pcm.periodCount = 4;
    std::snprintf(event.pcm.name, sizeof(event.pcm.name), "%s", name);
    return event;
}

// Threads of this process whose names begin "AudCap_".
inline int CaptureThreads()
{
    int count = 0;
    for (const std::string &tid : nuvi::testing::DirEntries("/proc/self/task")) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Linux keeps 15 characters of a thread name, which leaves the 7 of the prefix
        // intact.
        if (nuvi::testing::ReadFile("/proc/self/task/" + tid + "/comm").rfind("AudCap_", 0) == 0) {
            count++;
        }
    }
    return count;
}

}  // namespace ai_test

#endif  // AI_ENGINE_RECORDER_H
