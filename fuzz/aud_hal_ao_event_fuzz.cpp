// Fuzz target of the output HAL's device-monitor event command: each input
// is one 2640-byte device event (cut or zero-padded to its size) handed to
// command 45, as the engine passes on the device monitor's records, against
// a configuration whose devices open on no sound server: the line out,
// the USB speaker list and the map-only and PCM paths of other ports.
#include <cstring>
#include <string>

#include "aud_hal_ao.h"
#include "aud_monitor_event.h"
#include "fuzz_common.h"

namespace {

// Stands in for both output-map callbacks, used and enable. It reports success whatever the
// arguments, so no event is turned away by a callback's failure.
u32 Ok(u32, u32)
{
    return AUD_HAL_OK;
}
u32 OkCard(u32)
{
    return AUD_HAL_OK;
}
u32 OkMatrix(const AudAoMatrixCfg *)
{
    return AUD_HAL_OK;
}
u32 OkInfo(u32, const u32 *)
{
    return AUD_HAL_OK;
}
// The clock never moves: the time between two calls is always 0, so an input's outcome can't vary
// with elapsed time read through this callback.
u32 Times(void)
{
    return 1000;
}
void Port(u32, u32, u32) {}

// One array joined from adjacent literals. The four items differ where the event's path can
// differ: HDMI1 and TRS1 have openpcm false, USB_SPK and UAC true, and only HDMI1 sets mapUsed and
// mapEnable. UAC pairs a one-channel config with a two-channel device item.
const char kXml[] =
    "<?xml version=\"1.0\"?>\n<audioconfig>\n"
    "<device_capacity><device type=\"USB_SPK\"/><device type=\"HDMI_OUT0\"/></device_capacity>\n"
    "<outputCapability terminaltype=\"9\">\n"
    "<item pcmid=\"AUDIO_E_PCM_DEV_HDMI_OUT_1\" audioType=\"13\" defaultopen=\"false\" activeAoThread=\"false\">"
    "<config channels=\"2\" rate=\"48000\" period_size=\"384\" period_count=\"4\" format=\"0\"/>"
    "<monitor type=\"AUDIO_PORT_AO_HDMI1\" outPort=\"AUDIO_OUTPORT_HDMI1\" openpcm=\"false\"/>"
    "<device><item outPort=\"AUDIO_OUTPORT_HDMI1\" channel=\"2\" mapUsed=\"true\" mapEnable=\"true\" "
    "equip=\"AUD_OUTPUT_E_HDMI1_L\"/></device></item>\n"
    "<item pcmid=\"AUDIO_E_PCM_DEV_USB_SPK\" audioType=\"13\" defaultopen=\"false\">"
    "<config channels=\"2\" rate=\"48000\" period_size=\"384\" period_count=\"4\" format=\"0\"/>"
    "<monitor type=\"AUDIO_PORT_USB_SPK\" outPort=\"AUDIO_OUTPORT_USB_SPK\" openpcm=\"true\"/>"
    "<device><item outPort=\"AUDIO_OUTPORT_USB_SPK\" channel=\"2\" equip=\"AUD_OUTPUT_E_USB_SPK_L\"/></device></item>\n"
    "<item pcmid=\"AUDIO_E_PCM_DEV_UAC_OUT\" audioType=\"13\" defaultopen=\"false\">"
    "<config channels=\"1\" rate=\"48000\" period_size=\"384\" period_count=\"4\" format=\"0\"/>"
    "<monitor type=\"AUDIO_PORT_AO_UAC\" outPort=\"AUDIO_OUTPORT_UAC\" openpcm=\"true\"/>"
    "<device><item outPort=\"AUDIO_OUTPORT_UAC\" channel=\"2\" equip=\"AUD_OUTPUT_E_USB_SPK_L\"/></device></item>\n"
    "<item pcmid=\"AUDIO_E_PCM_DEV_IIS_OUT_2\" audioType=\"13\" defaultopen=\"false\">"
    "<config channels=\"2\" rate=\"48000\" period_size=\"384\" period_count=\"4\" format=\"0\"/>"
    "<monitor type=\"AUDIO_PORT_AO_LINEOUT\" outPort=\"AUDIO_OUTPORT_TRS1\" openpcm=\"false\"/>"
    "<device><item outPort=\"AUDIO_OUTPORT_TRS1\" channel=\"2\" equip=\"AUD_OUTPUT_E_TRS1_L\"/></device></item>\n"
    "</outputCapability>\n</audioconfig>\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The trailing slash matters: the file path below is made by plain concatenation, and the same
    // string goes to the terminal type command. The XML must be on disk before that command is
    // issued.
    const std::string root = nuvi::fuzz::ScratchDir("cfg") + "/";
    (void)nuvi::fuzz::ScratchDir("cfg/audio");
    (void)nuvi::fuzz::WriteScratchFile(root + "audio/nuvi_audio_hal_ao.xml", kXml, sizeof(kXml) - 1);
    nuvi::fuzz::QuietStdout();
    // Value-initialised, so a callback not assigned below is null rather than garbage.
    AudAoCallbackFuncs table{};
    table.setMatrixMapFunc = OkMatrix;
    table.setAOInfoFunc = OkInfo;
    table.setOutputMapUsedFunc = Ok;
    table.setOutputMapEnableFunc = Ok;
    table.setUsbSpkCardIdFunc = OkCard;
    table.getProcTimesFunc = Times;
    table.outputPortEventFunc = Port;
    (void)AoAdaptCmdControl(AOADAPT_E_CMD_INIT, nullptr);
    (void)AoAdaptRegCallbackFunc(&table);
    (void)AoAdaptCmdControl(AOADAPT_E_CMD_TERMINAL_TYPE, const_cast<char *>(root.c_str()));
    return 0;
}

// Initialisation runs once per process, not per input, so any state an event leaves in the HAL is
// still there for the next one; a failure may need the earlier inputs to reproduce.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    AudioMonitorDeviceEvent event;
    // Clearing first gives a short input a defined tail: with 100 bytes, bytes 100 to 2639 stay
    // zero. The local copy also keeps the command, which takes a non-const pointer, off the
    // fuzzer's read-only data.
    std::memset(&event, 0, sizeof(event));
    std::memcpy(&event, data, size < sizeof(event) ? size : sizeof(event));
    (void)AoAdaptCmdControl(AOADAPT_E_CMD_MONITOR_EVENT, &event);
    return 0;
}
