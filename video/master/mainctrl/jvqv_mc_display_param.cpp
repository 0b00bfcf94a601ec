/*
 * Output display parameters: brightness, contrast, hue and saturation of
 * the HDMI-type outputs 1 and 2 (configuration instances 4 and 5), read from
 * the configuration at start-up, a never-adjusted set made neutral (50),
 * kept per output, written back per instance and handed to the input/output
 * control's slave outputs 0 and 1. The subsystem check runs the
 * initialisation until it succeeds. VCTL thread only; no lock.
 */
#include <cstring>
#include <string>

#include "mc_internal.h"

namespace {

constexpr u32 kParamNum = 4;
constexpr u32 kFirstType = VIDEO_DISPLAY_BRIGHTNESS;
const char *const kKeys[kParamNum] = { "Video.Vo.Monitor.Brightness", "Video.Vo.Monitor.Contrast",
                                       "Video.Vo.Monitor.Hue", "Video.Vo.Monitor.Saturation" };
// Configuration instance of output ports 0, 1, 2.
const u32 kInstanceMap[VIDEO_DISPLAY_PORT_NUM] = { 3, 4, 5 };
// The outputs the initialisation sets; slave output i takes the values of kSetPorts[i].
const u32 kSetPorts[] = { 1, 2 };

JvqvHdmiDisplayParam g_voHDMIDisplayParam[VIDEO_DISPLAY_PORT_NUM];

using List = u32[VIDEO_DISPLAY_INST_NUM];

// True on failure.
bool ConvertNuviOmConfigKeyAndSet(const char *key, u32 port, u32 value)
{
    if (key == nullptr) {
        MC_ERR_TRACE("nuviOmConfigKey is null");
        MC_LOG_ERR("nuviOmConfigKey is null");
        return true;
    }
    if (port >= VIDEO_DISPLAY_PORT_NUM) {
        MC_ERR_TRACE("ConvertNuviOmConfigKeyAndSet port too much [%d]", static_cast<int>(port));
        MC_LOG_ERR("ConvertNuviOmConfigKeyAndSet port too much [%d]", static_cast<int>(port));
        return true;
    }
    const std::string instanceKey = std::string(key) + "." + std::to_string(kInstanceMap[port]);
    const std::string text = std::to_string(value);
    if (McConfig()->stringSet(instanceKey.c_str(), text.c_str()) != 0) {
        MC_LOG_ERR("failed to NuviVideoConfigStringInstSet!");
        MC_ERR_TRACE("failed to NuviVideoConfigStringInstSet!");
        return true;
    }
    return false;
}

// All four equal to their defaults: never adjusted, made neutral.
void HaveNotSetHdmiParam(u32 current[kParamNum], const u32 defaults[kParamNum])
{
    for (u32 i = 0; i < kParamNum; i++) {
        if (current[i] != defaults[i]) {
            return;
        }
    }
    for (u32 i = 0; i < kParamNum; i++) {
        current[i] = VIDEO_DISPLAY_NEUTRAL;
    }
}

u32 SetHDMIDisplayParam(List lists[kParamNum], const u32 instanceMap[VIDEO_DISPLAY_PORT_NUM])
{
    for (u32 port : kSetPorts) {
        const u32 inst = instanceMap[port];
        for (u32 p = 0; p < kParamNum; p++) {
            if (JVQV_SetSlaveHDMIVoDisplayParam(port, kFirstType + p, lists[p][inst]) != VIDEO_OK) {
                MC_LOG_ERR("failed to JVQV_SetSlaveHDMIVoDisplayParam!");
                MC_ERR_TRACE("failed to JVQV_SetSlaveHDMIVoDisplayParam!");
                return VIDEO_ERR;
            }
        }
    }
    return VIDEO_OK;
}

u32 SetSlaveDisplayParam(List lists[kParamNum], const u32 instanceMap[VIDEO_DISPLAY_PORT_NUM])
{
    for (u32 slave = 0; slave < sizeof(kSetPorts) / sizeof(kSetPorts[0]); slave++) {
        const u32 inst = instanceMap[kSetPorts[slave]];
        for (u32 p = 0; p < kParamNum; p++) {
            VioSlaveDisplayParam param{ 0, kFirstType + p, lists[p][inst] };
            if (McVio()->setSlaveDisplayParam(slave, &param) != 0) {
                MC_LOG_ERR("failed to call HDMI VioDbgSetSlaveDisplayParam Displayparm.paramType[%u] "
                           "voDisplayparm.setvalue[%u] port[%u]!", param.paramType, param.setValue, slave);
                MC_ERR_TRACE("failed to call HDMI VioDbgSetSlaveDisplayParam Displayparm.paramType[%u] "
                             "voDisplayparm.setvalue[%u] port[%u]!", param.paramType, param.setValue, slave);
                return VIDEO_ERR;
            }
        }
    }
    return VIDEO_OK;
}

// The four lists of one getter; false when it fails.
bool ReadLists(u32 (*get)(const char *, char *, u32), List lists[kParamNum])
{
    for (u32 p = 0; p < kParamNum; p++) {
        std::memset(lists[p], 0, sizeof(List));
        if (get(kKeys[p], reinterpret_cast<char *>(lists[p]), sizeof(List)) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" {

u32 JVQV_SetSlaveHDMIVoDisplayParam(u32 port, u32 paramType, u32 value)
{
    if (port >= VIDEO_DISPLAY_PORT_NUM) {
        MC_ERR_TRACE("JVQV_SetSlaveHDMIVoDisplayParam port too much [%d]", static_cast<int>(port));
        MC_LOG_ERR("JVQV_SetSlaveHDMIVoDisplayParam port too much [%d]", static_cast<int>(port));
        return VIDEO_ERR;
    }
    JvqvHdmiDisplayParam &rec = g_voHDMIDisplayParam[port];
    u32 *field = nullptr;
    switch (paramType) {
        case VIDEO_DISPLAY_BRIGHTNESS: field = &rec.brightness; break;
        case VIDEO_DISPLAY_CONTRAST: field = &rec.contrast; break;
        case VIDEO_DISPLAY_HUE: field = &rec.hue; break;
        case VIDEO_DISPLAY_SATURATION: field = &rec.saturation; break;
        default: return VIDEO_ERR;
    }
    *field = value;
    return ConvertNuviOmConfigKeyAndSet(kKeys[paramType - kFirstType], port, value) ? VIDEO_ERR : VIDEO_OK;
}

JvqvHdmiDisplayParam JVQV_GetHDMIDisplayParam(u32 port)
{
    JvqvHdmiDisplayParam none{};
    return port < VIDEO_DISPLAY_PORT_NUM ? g_voHDMIDisplayParam[port] : none;
}

u8 NuviVideoVoDisplayParamInit(void)
{
    MC_INFO_TRACE("NuviVideoVoDisplayParamInit begin");
    MC_LOG_INFO("NuviVideoVoDisplayParamInit begin");
    List current[kParamNum];
    List defaults[kParamNum];
    if (!ReadLists(McConfig()->stringGet, current)) {
        MC_LOG_ERR("failed to NuviVideoStringGet!");
        MC_ERR_TRACE("failed to NuviVideoStringGet!");
        return VIDEO_ERR;
    }
    if (!ReadLists(McConfig()->stringGetDefault, defaults)) {
        MC_LOG_ERR("failed to NuviVideoStringGetDefault!");
        MC_ERR_TRACE("failed to NuviVideoStringGetDefault!");
        return VIDEO_ERR;
    }
    const u32 firstDefaults[kParamNum] = { defaults[0][0], defaults[1][0], defaults[2][0], defaults[3][0] };
    for (u32 port : kSetPorts) {
        const u32 inst = kInstanceMap[port];
        u32 values[kParamNum] = { current[0][inst], current[1][inst], current[2][inst], current[3][inst] };
        HaveNotSetHdmiParam(values, firstDefaults);
        for (u32 p = 0; p < kParamNum; p++) {
            current[p][inst] = values[p];
        }
    }
    if (SetHDMIDisplayParam(current, kInstanceMap) != VIDEO_OK) {
        MC_LOG_ERR("failed to SetHDMIDisplayParam!");
        MC_ERR_TRACE("failed to SetHDMIDisplayParam!");
        return VIDEO_ERR;
    }
    if (SetSlaveDisplayParam(current, kInstanceMap) != VIDEO_OK) {
        MC_LOG_ERR("failed to SetSlaveDisplayParam!");
        MC_ERR_TRACE("failed to SetSlaveDisplayParam!");
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

}  // extern "C"
