// Fuzz target of the texts the media-control server hands the projection
// media side: RTP statistics (loss, received packets), the encoder's frame
// rate and resolution, device event texts, device lists and the screen
// source's monitor list. Each reader gets the text as it came, with its own
// length, and a NUL-terminated copy; what it fills stays within its record.
#include <json/json.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "pc_media_dovi.h"
#include "pc_media_events.h"
#include "pc_media_rate.h"
#include "pc_media_terminal.h"

namespace {

constexpr u32 kMicType = 0x10e0000u;
constexpr u32 kMaxDevices = 64;

void Statistics(const std::vector<char> &raw, const std::string &text)
{
    i32 loss = 0;
    i32 packets = 0;
    u32 rate = 0;
    (void)ParseNetLossJson(raw.empty() ? nullptr : raw.data(), static_cast<u32>(raw.size()), &loss);
    (void)ParseRTCPRecvJson(raw.empty() ? nullptr : raw.data(), static_cast<u32>(raw.size()), &packets);
    (void)ParseFramerateJson(raw.empty() ? nullptr : raw.data(), static_cast<u32>(raw.size()), &rate);
    (void)ParseNetLossJson(text.c_str(), static_cast<u32>(text.size()), &loss);
    ResolutionInfo resolution;
    std::memset(&resolution, 0, sizeof(resolution));
    (void)ParseResolutionJson(text.c_str(), &resolution);
}

void Devices(const std::string &text)
{
    MediaDeviceNotifyInfo info;
    if (ParseMediaDeviceNotifyInfo(text.c_str(), &info) && (info.deviceType & 0xffffu) != 0) {
        __builtin_trap();  // the type is the id's high half
    }
    Json::Value array;
    u32 count = 0;
    if (CastDecodeDeviceJson(kMicType, text.c_str(), &array, &count)) {
        std::vector<u32> ids = GetDeviceIds(kMicType, &array, count);
        if (ids.size() > count || ids.size() > kMaxDevices + 1) {
            __builtin_trap();
        }
    }
    std::vector<MonitorInfo> monitors;
    (void)ProjectionClientMonitor::ParseMonitorInfo(text, 0, &monitors);
}

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    std::vector<char> raw(data, data + size);
    std::string text(raw.begin(), raw.end());
    text = text.c_str();  // as a NUL-terminated copy hands it over
    Statistics(raw, text);
    Devices(text);
    return 0;
}
