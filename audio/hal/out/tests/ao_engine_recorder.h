// The engine's side of the output HAL as the playback tests play it: a
// callback table that records what the library calls back (map and info
// settings, port events, card numbers, drives, reference periods, virtual
// output periods, log lines) and serves each equipment's data from a
// source the test sets; the HAL-out configuration staged under a temporary
// configuration root; device reports as the device monitor sends them.
#ifndef AO_ENGINE_RECORDER_H
#define AO_ENGINE_RECORDER_H

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "aud_hal_ao.h"
#include "aud_monitor_event.h"
#include "nuvi_testing.h"

namespace ao_test {

// Lets a test stand where the engine stands. EngineCallbacks gives a table of plain functions,
// each of which forwards to the single Recorder, and the test reads back what was recorded.
// Library threads and the test meet in the Recorder, whose one mutex guards its state, so its
// readers return copies. A test stages a file with HalAoXml and StageConfig and sets a source
// before it expects sound; without a source every data request is answered with no data.
// DeviceEvent builds device changes to feed in.
constexpr u32 kPeriod = 384;

// Three words whose meaning depends on the list: port, kind and value in ports_; type, value and a
// constant 0 in info_. The comparison lets a test look for an expected call.
struct Call {
    u32 a;
    u32 b;
    u32 c;
    bool operator==(const Call &o) const { return a == o.a && b == o.b && c == o.c; }
};

// One period a virtual output wrote: its samples as 16-bit words.
struct VirtualPeriod {
    u32 port;
    u32 channels;
    u32 samples;
    // Raw bytes, channels * samples * sampleBytes_ long: 2 channels of 384 samples at 2 bytes make
    // 1536.
    std::vector<u8> bytes;
};

// Serves one period of an equipment into the HAL's buffer: (equipment,
// period index of that equipment, buffer, samples); false answers no data.
using Source = std::function<bool(u32 equip, u64 period, i16 *buffer, u32 samples)>;

class Recorder {
public:
    // One instance for the process, because the callback slots are bare function pointers with no
    // context that could name a recorder. Its contents pass from test to test until Clear is
    // called.
    static Recorder &Get()
    {
        static Recorder recorder;
        return recorder;
    }

    // Puts back the same values as the member initialisers below, so a new member needs both.
    // served_ restarts too, so the next source sees period 0 again. Threads still running go on
    // recording afterwards.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mu_);
        used_.clear();
        enabled_.clear();
        info_.clear();
        ports_.clear();
        cards_.clear();
        needPlay_.clear();
        logs_.clear();
        periods_.clear();
        served_.clear();
        drives_ = 0;
        refs_ = 0;
        matrixCalls_ = 0;
        portListCalls_ = 0;
        source_ = nullptr;
        matrixAnswer_ = AUD_HAL_OK;
        procTimes_ = 1000;
        keepPeriods_ = 0;
        sampleBytes_ = 2;
    }

    void SetSource(Source source)
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A request already under way holds its own copy of the old source, which may still be
        // running when this returns.
        source_ = std::move(source);
    }
    void SetMatrixAnswer(u32 answer)
    {
        std::lock_guard<std::mutex> lock(mu_);
        matrixAnswer_ = answer;
    }
    void SetProcTimes(u32 times)
    {
        std::lock_guard<std::mutex> lock(mu_);
        procTimes_ = times;
    }
    // How many virtual output periods to keep (0: none).
    void KeepPeriods(size_t count, u32 sampleBytes = 2)
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The limit is on the total: periods already kept count towards it until Clear.
        // sampleBytes has to match the sample size the library writes, as AddPeriod works out the
        // buffer's length from it.
        keepPeriods_ = count;
        sampleBytes_ = sampleBytes;
    }

    // Copies the source and takes the index under the lock, then calls the source after releasing
    // it. The source can thus use the Recorder itself; with the lock held that would deadlock,
    // since std::mutex is not recursive.
    u32 GetData(u32 equip, AudAoDataReq *req)
    {
        Source source;
        u64 period;
        {
            std::lock_guard<std::mutex> lock(mu_);
            source = source_;
            // The first request of an equipment gets 0, as the map creates the entry at 0. The
            // index moves on even when no data is answered, so Served counts requests and not
            // filled buffers.
            period = served_[equip]++;
        }
        if (source == nullptr || req == nullptr || req->buffer == nullptr) {
            return AUD_HAL_ERR_NO_DATA;
        }
        // Samples are 16-bit, so 768 bytes are 384 samples.
        return source(equip, period, req->buffer, req->bytes / 2) ? AUD_HAL_OK : AUD_HAL_ERR_NO_DATA;
    }
    u32 Matrix()
    {
        std::lock_guard<std::mutex> lock(mu_);
        matrixCalls_++;
        return matrixAnswer_;
    }
    void AddUsed(u32 equip, u32 value)
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Keeps only the last value per equipment; earlier settings are lost, unlike in the lists
        // for info and port events.
        used_[equip] = value;
    }
    void AddEnabled(u32 equip, u32 value)
    {
        std::lock_guard<std::mutex> lock(mu_);
        enabled_[equip] = value;
    }
    void AddInfo(u32 type, u32 value)
    {
        std::lock_guard<std::mutex> lock(mu_);
        info_.push_back({type, value, 0});
    }
    void AddPort(u32 port, u32 kind, u32 value)
    {
        std::lock_guard<std::mutex> lock(mu_);
        ports_.push_back({port, kind, value});
    }
    void AddCard(u32 card)
    {
        std::lock_guard<std::mutex> lock(mu_);
        cards_.push_back(card);
    }
    void AddNeedPlay(u32 device)
    {
        std::lock_guard<std::mutex> lock(mu_);
        needPlay_.push_back(device);
    }
    void AddDrive()
    {
        std::lock_guard<std::mutex> lock(mu_);
        drives_++;
    }
    void AddRef()
    {
        std::lock_guard<std::mutex> lock(mu_);
        refs_++;
    }
    void AddPortList()
    {
        std::lock_guard<std::mutex> lock(mu_);
        portListCalls_++;
    }
    u32 ProcTimes()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return procTimes_;
    }
    void AddPeriod(u32 port, const void *data, u32 channels, u32 samples)
    {
        std::lock_guard<std::mutex> lock(mu_);
        const u32 bytesPerSample = sampleBytes_;
        // Keeps the first periods and drops later ones, which bounds memory while the threads run
        // on. With the limit at 0, data is never touched.
        if (periods_.size() >= keepPeriods_) {
            return;
        }
        const u8 *p = static_cast<const u8 *>(data);
        periods_.push_back({port, channels, samples, std::vector<u8>(p, p + channels * samples * bytesPerSample)});
    }
    void AddLog(const std::string &line)
    {
        std::lock_guard<std::mutex> lock(mu_);
        logs_.push_back(line);
    }

    std::map<u32, u32> Used() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return used_;
    }
    std::map<u32, u32> Enabled() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return enabled_;
    }
    std::vector<Call> Info() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return info_;
    }
    std::vector<Call> Ports() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return ports_;
    }
    std::vector<u32> Cards() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return cards_;
    }
    std::vector<u32> NeedPlay() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return needPlay_;
    }
    std::vector<VirtualPeriod> Periods() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return periods_;
    }
    size_t PeriodCount() const
    {
        // Cheaper than Periods().size() for a test that polls, since that copies every kept
        // period.
        std::lock_guard<std::mutex> lock(mu_);
        return periods_.size();
    }
    u64 Served(u32 equip) const
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = served_.find(equip);
        return it == served_.end() ? 0 : it->second;
    }
    u32 Drives() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return drives_;
    }
    u32 Refs() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return refs_;
    }
    u32 MatrixCalls() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return matrixCalls_;
    }
    u32 PortListCalls() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return portListCalls_;
    }
    bool Logged(const std::string &text) const
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (const std::string &line : logs_) {
            // A substring match on the formatted line, so a fragment of the message is enough.
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    size_t LogCount(const std::string &text) const
    {
        std::lock_guard<std::mutex> lock(mu_);
        size_t count = 0;
        for (const std::string &line : logs_) {
            // Adds at most 1 per line, so a text that appears twice in a line counts once.
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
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
    mutable std::mutex mu_;
    Source source_;
    std::map<u32, u64> served_;
    std::map<u32, u32> used_;
    std::map<u32, u32> enabled_;
    std::vector<Call> info_;
    std::vector<Call> ports_;
    std::vector<u32> cards_;
    std::vector<u32> needPlay_;
    std::vector<std::string> logs_;
    std::vector<VirtualPeriod> periods_;
    size_t keepPeriods_ = 0;
    u32 sampleBytes_ = 2;
    u32 drives_ = 0;
    u32 refs_ = 0;
    u32 matrixCalls_ = 0;
    u32 portListCalls_ = 0;
    u32 matrixAnswer_ = AUD_HAL_OK;
    u32 procTimes_ = 1000;
};

// This and the functions below have the signatures of the table's slots and pass on to the
// Recorder. The third argument, itemParam, is not recorded.
inline u32 GetData(u32 equip, AudAoDataReq *req, u32)
{
    return Recorder::Get().GetData(equip, req);
}
inline u32 SetMatrix(const AudAoMatrixCfg *)
{
    return Recorder::Get().Matrix();
}
inline u32 SetInfo(u32 type, const u32 *value)
{
    // A null pointer is recorded as 0xFFFFFFFF, so it shows up in Info; a real value of 0xFFFFFFFF
    // would look the same.
    Recorder::Get().AddInfo(type, value != nullptr ? *value : 0xFFFFFFFFu);
    return AUD_HAL_OK;
}
inline u32 SetUsed(u32 equip, u32 value)
{
    Recorder::Get().AddUsed(equip, value);
    return AUD_HAL_OK;
}
inline u32 SetEnabled(u32 equip, u32 value)
{
    Recorder::Get().AddEnabled(equip, value);
    return AUD_HAL_OK;
}
inline u32 NeedPlay(u32 device)
{
    Recorder::Get().AddNeedPlay(device);
    return AUD_HAL_OK;
}
inline u32 UsbCard(u32 card)
{
    Recorder::Get().AddCard(card);
    return AUD_HAL_OK;
}
inline u32 RefData(void)
{
    Recorder::Get().AddRef();
    return AUD_HAL_OK;
}
inline u32 ProcTimes(void)
{
    return Recorder::Get().ProcTimes();
}
inline void DriveAo(void)
{
    Recorder::Get().AddDrive();
}
inline void PortEvent(u32 port, u32 kind, u32 value)
{
    Recorder::Get().AddPort(port, kind, value);
}
inline void PortList(void)
{
    Recorder::Get().AddPortList();
}
inline void VirtualIo(u32 port, const void *data, u32 channels, u32 samples)
{
    Recorder::Get().AddPeriod(port, data, channels, samples);
}
inline void Log(u32, const char *, u32, const char *format, ...)
{
    // vsnprintf cuts the line to 1023 characters and a closing zero, so Logged cannot find text
    // beyond that.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Recorder::Get().AddLog(text);
}

inline AudAoCallbackFuncs EngineCallbacks()
{
    // Slots not assigned below stay null, among them the farrow, split and debug-send slots; a
    // test that needs one sets it in the returned copy.
    AudAoCallbackFuncs table{};
    table.getDataFunc = GetData;
    table.setMatrixMapFunc = SetMatrix;
    table.setAOInfoFunc = SetInfo;
    table.setOutputMapUsedFunc = SetUsed;
    table.setOutputMapEnableFunc = SetEnabled;
    table.setNeedPlayDevFunc = NeedPlay;
    table.setUsbSpkCardIdFunc = UsbCard;
    table.procRefDataFunc = RefData;
    table.getProcTimesFunc = ProcTimes;
    table.driveAoFunc = DriveAo;
    table.logFunc = Log;
    table.outputPortEventFunc = PortEvent;
    table.setPortSupportListFunc = PortList;
    table.virtualIOStreamFunc = VirtualIo;
    return table;
}

// One playback device of the staged file.
struct Device {
    // Has to be a name the PCM id lookup knows: for an unknown one the parser drops the whole
    // item.
    const char *pcm = "AUDIO_E_PCM_DEV_SOFT_SPK_OUT";
    u32 backend = 9;
    u32 channels = 2;
    u32 format = 0;
    u32 periodCount = 4;
    bool defaultOpen = true;
    bool active = true;
    const char *monitorType = "AUDIO_PORT_SOFT_SPK";
    const char *outPort = "AUDIO_OUTPORT_SOFT_SPK";
    bool openPcm = true;
    u32 subChannels = 2;
    const char *equip = "AUD_OUTPUT_E_SOFT_SPK_L";
    bool driver = true;
    u32 driverType = 1;
};

// The staged "audio/nuvi_audio_hal_ao.xml": the output kinds (name and
// holdOut), the algorithm bytes and the devices.
inline std::string HalAoXml(const std::vector<Device> &devices,
                            const std::vector<std::pair<const char *, bool>> &kinds = {{"SOFT_SPK", true}},
                            const std::string &alg = "split=\"0\" farrowFilter=\"0\" ve=\"1\" spkAns=\"0\" "
                                                     "spkFreqSplit=\"0\"",
                            u32 terminalType = 9)
{
    // Texts are put in as they are, so names must not contain quotes or markup characters. No
    // matrix elements are written, which leaves the parsed node and map lists empty.
    std::string xml = "<?xml version=\"1.0\"?>\n<audioconfig>\n<device_capacity>\n";
    for (const auto &kind : kinds) {
        xml += std::string("<device type=\"") + kind.first + "\" holdOut=\"" + (kind.second ? "true" : "false") +
               "\"/>\n";
    }
    // Without driverType and driverId here the parsed header's valid is 0, and the driver comes
    // from the device's own element alone.
    xml += "</device_capacity>\n<alg_capacity " + alg + "/>\n<outputCapability terminaltype=\"" +
           std::to_string(terminalType) + "\">\n";
    for (const Device &d : devices) {
        xml += std::string("<item pcmid=\"") + d.pcm + "\" cardid=\"0\" deviceid=\"0\" subdevid=\"0\" audioType=\"" +
               std::to_string(d.backend) + "\" defaultopen=\"" + (d.defaultOpen ? "true" : "false") +
               "\" activeAoThread=\"" + (d.active ? "true" : "false") + "\">\n";
        // Rate and period are fixed: 384 samples at 48000 Hz last 8 ms.
        xml += "<config channels=\"" + std::to_string(d.channels) +
               "\" rate=\"48000\" period_size=\"384\" period_count=\"" + std::to_string(d.periodCount) +
               "\" format=\"" + std::to_string(d.format) +
               "\" start=\"0\" stop=\"0x7FFFFFFF\" silence=\"0\" silence_size=\"0\" avail_min=\"384\" mode=\"0\"/>\n";
        xml += std::string("<monitor type=\"") + d.monitorType + "\" outPort=\"" + d.outPort + "\" openpcm=\"" +
               (d.openPcm ? "true" : "false") + "\"/>\n";
        // Repeats the monitor's outPort, which lets AudGetAoPcmSubDevByPortType find this
        // sub-device. With 2 channels the default map gains equip and the one after it.
        xml += std::string("<device><item outPort=\"") + d.outPort +
               "\" defaultMap=\"true\" mapUsed=\"true\" mapEnable=\"true\" channel=\"" +
               std::to_string(d.subChannels) + "\" equip=\"" + d.equip + "\" delayQueNum=\"0\"/></device>\n";
        if (d.driver) {
            xml += "<driver enable=\"true\" driverType=\"" + std::to_string(d.driverType) + "\"/>\n";
        }
        xml += "</item>\n";
    }
    xml += "</outputCapability>\n</audioconfig>\n";
    return xml;
}

// Stages the file below dir; the configuration root (with its slash).
inline std::string StageConfig(const std::string &dir, const std::string &xml)
{
    // The closing slash is part of the root, because the library appends its file name with no
    // separator.
    std::string root = dir + "/config/";
    nuvi::testing::RunProgram({"mkdir", "-p", root + "audio"});
    nuvi::testing::WriteFile(root + "audio/nuvi_audio_hal_ao.xml", xml);
    return root;
}

// A device report of the device monitor for the output side.
inline AudioMonitorDeviceEvent DeviceEvent(u32 eventType, u32 portType, bool insert, const char *name = "test_spk",
                                           u32 card = 0, u32 rate = 48000, u32 channels = 2)
{
    AudioMonitorDeviceEvent event;
    // Fields not set below must read as 0 and not as stack contents.
    std::memset(&event, 0, sizeof(event));
    event.eventType = eventType;
    event.portType = portType;
    event.valid = 1;
    event.cardId = card;
    event.direct = 2;
    event.insert = insert ? 1 : 0;
    event.hasRate = 1;
    event.pcm.cardId = card;
    event.pcm.direction = 2;
    event.pcm.channels = channels;
    event.pcm.rate = rate;
    // An 8 ms period: 48000 / 125 is 384. The division drops the rest, so 44100 gives 352.
    event.pcm.periodSize = rate / 125;
    event.pcm.periodCount = 4;
    std::snprintf(event.pcm.name, sizeof(event.pcm.name), "%s", name);
    return event;
}

// Threads of this process whose names begin "AudPlay_".
inline int PlaybackThreads()
{
    int count = 0;
    for (const std::string &tid : nuvi::testing::DirEntries("/proc/self/task")) {
        // rfind with position 0 matches the prefix only at the start of the name. Linux keeps at
        // most 15 characters of a thread name, and the 8 of the prefix fit.
        if (nuvi::testing::ReadFile("/proc/self/task/" + tid + "/comm").rfind("AudPlay_", 0) == 0) {
            count++;
        }
    }
    return count;
}

}  // namespace ao_test

#endif  // AO_ENGINE_RECORDER_H
