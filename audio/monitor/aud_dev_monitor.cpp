/*
 * The front of the device monitor: start and stop for the engine's monitor
 * task, the port list, log routing, the names of port types, event types and
 * control requests, the stores a mobile host would fill, and the
 * board-support functions, which do nothing on this system.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "aud_monitor_internal.h"

namespace {

// Records the ports, soft type and callbacks the engine asks for, then brings up the managers
// those ports need. AudioDeviceMonitorInit checks its arguments, fills the shared state and starts
// the USB, UAC, device and board-support parts in that order; AudioDeviceMonitorDeInit adds up
// their stop results. Lines from MONIT_LOG pass through AudMonitorLog to one registered sink and
// are dropped while there is none. The name lookups and host stores work without any start.
std::atomic<u32> g_softType{0};
std::atomic<bool> g_ports[MONIT_PORT_BUTT];
std::atomic<AudMonitorLogFunc> g_logSink{nullptr};
AudMonitorCallbacks g_callbacks{};
AudioMonHostRecord g_auxResult{};
AudioMonHostRecord g_hostContext{};
AudioMonAioCallback g_aioCallback{};

// Indexed by the port type's number, so the order here is part of the lookup. The extra slot lets
// MonitPortTypeName accept MONIT_PORT_BUTT itself.
const char *const kPortNames[MONIT_PORT_BUTT + 1] = {
    "AI_HDAI",     "AI_LINEIN",      "AI_HDMI1",       "AI_HDMI2",
    "AI_HDMI3",    "AI_HDMI4",       "AI_MAIN",        "AI_TYPEC",
    "AI_UAC",      "AO_LINEOUT",     "AO_HDMI1",       "AO_HDMI2",
    "AO_HDMI3",    nullptr,          "AI_TYPEC3",      "AO_UAC",
    "USB_MIC",     "USB_SPK",        "UAC_PCM",        "UAC_OPS",
    "AUDIO_SHARE", "AUDIO_DOVI",     "AUDIO_SOFT_MIC", "AUDIO_PORT_SOFT_SPK",
    "SHARE_KEY",   "SOFT_VIRTURE",   "AUDIO_ULTRA",    "BUTT",
};

const char *const kEventNames[] = {"CONNECT_CHANGE", "SAMPLE_CHANGE", "UAC_STREAM_STATE", "SET_MUTE"};

const char *const kCtrlNames[AUD_MONIT_CTL_BUTT] = {
    "EVENT_CONNECT",
    "EVENT_SERVER_CHANGE",
    "CTL_SET_DEFAULT_SINK0",
    "CTL_SET_DEFAULT_SINK",
    "CTL_MOVE_SINK_INPUTS_TO_SINK",
    "CTL_MOVE_SINK_INPUT_TO_SINK",
    "CTL_GET_SINK_INPUTS",
    "CTL_OPEN_DEVICE",
    "CTL_ACTIVE_DEVICE",
    "CTL_ACTIVATE_SHARE",
    "CTL_UN_ACTIVATE_SHARE",
    "CTL_UN_MUTE_SHARE",
};

// Used twice by AudioDeviceMonitorInit: as the largest count and as the largest port number. Port
// 26 passes, port 27 is refused.
constexpr u32 kMaxPorts = 26;
// One past the last port that needs the board-support client: ports 0 to 14 start it, port 15 does
// not.
constexpr u32 kBspPortsEnd = 15;
constexpr size_t kLogTextMax = 1024;

}  // namespace

const char *MonitPortTypeName(u32 type)
{
    return type <= MONIT_PORT_BUTT ? kPortNames[type] : "unknow";
}

const char *MonitEventTypeName(u32 type)
{
    return type < sizeof(kEventNames) / sizeof(kEventNames[0]) ? kEventNames[type] : "unkown";
}

const char *MonitCtrlIdName(u32 id)
{
    return id < AUD_MONIT_CTL_BUTT ? kCtrlNames[id] : "CTL_BUTT";
}

void AudioDeviceMonitorRegLog(AudMonitorLogFunc function)
{
    g_logSink = function;
}

void AudMonitorLog(const char *file, u32 line, const char *format, ...)
{
    // Loaded once, so the null test and the call below use the same pointer even if another thread
    // registers a new sink in between.
    AudMonitorLogFunc sink = g_logSink.load();
    if (sink == nullptr || format == nullptr) {
        return;
    }
    char text[kLogTextMax];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // A message of 1024 characters or more is dropped whole, not cut.
    if (n < 0 || (size_t)n >= sizeof(text)) {
        return;
    }
    // The finished text goes in as an argument, so a percent sign inside it is not read as a
    // format again.
    sink(file, line, "[AUDIO_MONIT] %s", text);
}

u32 AudioGetDeviceSoftType(void)
{
    return g_softType.load();
}

u32 AudioDeviceMonitorInit(const char *taskName, const AudMonitorCallbacks *callbacks, u32 softType,
                           const u32 *ports, u32 count)
{
    if (callbacks == nullptr || ports == nullptr || count < 1 || count > kMaxPorts) {
        return AUD_MONIT_ERR_PARAM;
    }
    // The whole list is checked before any state changes, so a refused call leaves the earlier
    // ports and callbacks in place.
    for (u32 i = 0; i < count; i++) {
        if (ports[i] > kMaxPorts) {
            return AUD_MONIT_ERR_PORT;
        }
    }
    g_softType = softType;
    // Ports from an earlier start are cleared first; a port listed twice is simply set twice.
    for (std::atomic<bool> &port : g_ports) {
        port = false;
    }
    for (u32 i = 0; i < count; i++) {
        g_ports[ports[i]] = true;
    }
    memcpy(&g_callbacks, callbacks, sizeof(g_callbacks));
    if (g_ports[MONIT_PORT_USB_MIC] || g_ports[MONIT_PORT_USB_SPK]) {
        // The start call sits inside the log arguments. MONIT_LOG expands to a plain function
        // call, so it runs even with no sink registered; a macro that skipped its arguments would
        // skip the start too. A failure is logged, not returned.
        MONIT_LOG("AudioUsbManagerInit ret=%d", (int)AudioUsbManagerInit());
    }
    if (g_ports[MONIT_PORT_AI_UAC] || g_ports[MONIT_PORT_UAC_PCM]) {
        MONIT_LOG("AudioUacManagerInit ret=%d", (int)AudioUacManagerInit());
    }
    // Gets the address of the static copy, which must therefore be filled before this call.
    AudioDevManagerInit(taskName, &g_callbacks);
    bool bspPorts = false;
    for (u32 i = 0; i < kBspPortsEnd; i++) {
        bspPorts = bspPorts || g_ports[i];
    }
    if (bspPorts) {
        MONIT_LOG("%s ret=%d\n", "AudInitBspClient", (int)AudioBspClientInit());
    }
    return AUD_MONIT_OK;
}

u32 AudioDeviceMonitorDeInit(void)
{
    // The device manager stops in a later statement, after these three. The result is a sum of
    // return codes, so it doesn't tell which part failed.
    u32 sum = AudioUsbManagerDeInit() + AudioUacManagerDeInit() + AudioBspClientDeInit();
    sum += AudioDevManagerDeInit();
    return sum;
}

u32 AudioFormatSampleBit(u32 bits)
{
    switch (bits) {
    case 24:
        return 4;
    case 32:
        return 1;
    default:
        return 0;
    }
}

// Frames for 8 ms, as in 48000 * 0.008 = 384. At 44100 that would be 352.8, so this rate uses 10
// ms, which is 441. Zero means the rate is not supported.
u32 AudioGetPeriodSizeByRate(u32 rate)
{
    switch (rate) {
    case 48000:
        return 384;
    case 44100:
        return 441;
    case 32000:
        return 256;
    case 16000:
        return 128;
    case 8000:
        return 64;
    case 96000:
        return 768;
    case 192000:
        return 1536;
    default:
        return 0;
    }
}

// Null leaves the stored record as it was. AudioMonGetAuxResult hands out the address of this same
// record, so a later set shows through pointers already given out.
void AudioMonSetAuxResult(const AudioMonHostRecord *record)
{
    if (record != nullptr) {
        g_auxResult = *record;
    }
}

void AudioMonSetContext(const AudioMonHostRecord *record)
{
    if (record != nullptr) {
        g_hostContext = *record;
    }
}

void AudioMonSetAioCallback(const AudioMonAioCallback *record)
{
    if (record != nullptr) {
        g_aioCallback = *record;
    }
}

const AudioMonHostRecord *AudioMonGetAuxResult(void)
{
    return &g_auxResult;
}

const AudioMonHostRecord *AudioMonGetContext(void)
{
    return &g_hostContext;
}

const AudioMonAioCallback *AudioMonGetIoCallbackParam(void)
{
    return &g_aioCallback;
}

u32 AudioBspClientInit(void) { return 0; }
u32 AudioBspClientDeInit(void) { return 0; }
u32 BspCamSetCallback(void *) { return 0; }
u32 BspCamInit(void) { return 0; }
u32 AudioSetCanonPower(u32) { return 0; }
u32 AudioBspResetChipCpld(void) { return 0; }
u32 AudioBspResetChipZelt(void) { return 0; }
u32 AudioBspSetHdmiForceOutput(u32) { return 0; }
u32 AudioBspSetScoSample(u32) { return 0; }
u32 AudioBspCheckBassSupport(void) { return 0; }
u32 AudioBspCheckSideTypecSupport(void) { return 0; }
u32 AudioUsbManagerInit(void) { return 0; }
u32 AudioUsbManagerDeInit(void) { return 0; }
u32 AudioUacManagerInit(void) { return 0; }
u32 AudioUacManagerDeInit(void) { return 0; }
u32 AudioUacMixerRun(void) { return 0; }
u32 AudioUacMixerStop(void) { return 0; }

u32 AudioBspNeedMicGain(u32 *out)
{
    if (out != nullptr) {
        *out = 0;
    }
    return 0;
}

float AudioGetChipTemp(void)
{
    return -1.0f;
}
