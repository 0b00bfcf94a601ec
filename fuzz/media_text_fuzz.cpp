// Fuzz target of the texts the media-control server hands the projection
// media side: RTP statistics (loss, received packets), the encoder's frame
// rate and resolution, device event texts, device lists and the screen
// source's monitor list. Each reader gets the text as it came, with its own
// length, and a NUL-terminated copy; what it fills stays within its record.
//
// The same text is then every device list and device information the
// virtual-device and shared-memory readers ask the media-control client for
// (this program's NuvzOrizaGetDevicesInfo and NuvzOrizaGetDeviceInfoById
// stand in for the client's: the text and its NUL, when it fits the caller's
// buffer), and the text of each event the media service hands the client
// (plug state, resolution, stream status, service status, audio and video
// business, default device); the key app's speaker check reads it too. A
// name read out ends inside its buffer.
#include <json/json.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "pc_media_dovi.h"
#include "pc_media_events.h"
#include "pc_media_rate.h"
#include "pc_media_terminal.h"
#include "pc_media_vdev.h"
#include "pontivar_client.h"

namespace {

constexpr u32 kMicType = 0x10e0000u;
constexpr u32 kCameraType = 0x1010000u;
constexpr u32 kMaxDevices = 64;
constexpr u32 kNameLen = 64;

// The text every device query of this input answers with.
const std::string *g_deviceText = nullptr;

u32 AnswerDeviceQuery(void *buffer, u32 bufLen)
{
    if (g_deviceText == nullptr || buffer == nullptr || g_deviceText->size() + 1 > bufLen) {
        return 1;
    }
    std::memcpy(buffer, g_deviceText->c_str(), g_deviceText->size() + 1);
    return 0;
}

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

void NameEnds(const char (&name)[kNameLen])
{
    if (std::memchr(name, '\0', sizeof(name)) == nullptr) {
        __builtin_trap();
    }
}

// The readers that ask the media-control client for device lists and
// device information, and the events of the media service.
void DeviceQueries(const std::string &text)
{
    g_deviceText = &text;
    (void)GetSupportVideoVirtualDevice(kCameraType);
    (void)GetSupportAudioVirtualDevice(kMicType, "NuviDovi");
    char name[kNameLen];
    std::memset(name, 'x', sizeof(name));
    (void)GetDeviceNameByDeviceId(0x10e0001u, name, sizeof(name));
    NameEnds(name);
    (void)isDeviceConnect(kMicType, 0x10e0001u);
    (void)PontivarKeyGetIsSpeakerMuted();
    std::memset(name, 'x', sizeof(name));
    (void)GetShmServerName(name, sizeof(name));
    NameEnds(name);
    Json::Value list;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (reader->parse(text.data(), text.data() + text.size(), &list, &errors) && list.isObject()) {
        (void)GetDeviceIdByName(list["deviceInfo"], "NuviDovi");
    }
    static const NuvzOrizaEvent kEvents[] = {STREAM_RUN_STATUS, PORT_PLUG_STATE, PORT_RESOLUTION, SERVICE_STATUS,
                                             AUDIO_BUSINESS,    VIDEO_BUSINESS,
                                             static_cast<NuvzOrizaEvent>(PC_MEDIA_EVT_DEFAULT_DEVICE)};
    std::string copy(text);
    for (NuvzOrizaEvent event : kEvents) {
        MediaServiceEventCallback(event, &copy[0]);
    }
    g_deviceText = nullptr;
}

}  // namespace

extern "C" u32 NuvzOrizaGetDevicesInfo(u32, char *buffer, u32 bufLen)
{
    return AnswerDeviceQuery(buffer, bufLen);
}

extern "C" u32 NuvzOrizaGetDeviceInfoById(u32, void *buffer, u32 bufLen)
{
    return AnswerDeviceQuery(buffer, bufLen);
}

NUVI_FUZZ_INITIALIZE_WITH_SET_UP()

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text;
    if (!nuvi::fuzz::InputText(data, size, &text)) {
        return 0;
    }
    const std::vector<char> raw(text.begin(), text.end());
    text = text.c_str();  // as a NUL-terminated copy hands it over
    Statistics(raw, text);
    Devices(text);
    DeviceQueries(text);
    return 0;
}
