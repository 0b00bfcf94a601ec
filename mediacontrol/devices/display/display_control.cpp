/*
 * DisplayControl: opening, starting and stopping one output engine, its
 * format and scale flag, and the view operations of DisplayInterface. The
 * views become a multi-picture record in display_submit.cpp.
 */
#include "display_control.h"

#include <string.h>

#include "media_device.h"
#include "media_logger.h"
#include "media_system_event.h"
#include "media_utils.h"
#include "port_info.h"

#define DISP_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "DisplayControl", __LINE__, __VA_ARGS__)
#define DISP_TRACE(level, ...) MediaLogger::TracePrint(MediaLogger::level, __func__, "DisplayControl", __LINE__, __VA_ARGS__)
#define DISP_NOTE InvokeNote note("DisplayControl", __func__, __LINE__)

namespace {

const int kDisplayStreamSlots = 1;
const int kConfigExtendMode = 8; /* the port's scale setting */
const uint32_t kLinked = 1;
const uint32_t kAsleep = 0;

/* Large enough for any low-power state record; only the first word is read. */
struct PowerStateBuffer {
    uint32_t words[64];
};

} // namespace

DisplayControl::DisplayControl(Media& owner, unsigned phyPort, DisplayParamGroup* group)
    : MediaControl(owner, kDisplayStreamSlots), phyPort_(phyPort), group_(group)
{
    memset(&outParam_, 0, sizeof(outParam_));
}

DisplayControl::~DisplayControl() = default;

MediaInterface::AsInterface* DisplayControl::Interfaces() { return static_cast<DisplayInterface*>(this); }
void DisplayControl::SetParam(Parameters&) {}
std::unique_ptr<Parameters> DisplayControl::GetParam() { return nullptr; }

int DisplayControl::OnCreate()
{
    SetStatus(CREATED);
    return 0;
}

void DisplayControl::OnDestroy()
{
    OnStop(nullptr);
    SetStatus(IDLE);
    DISP_LOG(LEVEL_INFO, "Destroy display success");
}

unsigned DisplayControl::RequestParamId()
{
    if (group_ == nullptr) {
        DISP_LOG(LEVEL_ERROR, "paramGroup is null!");
        return DISPLAY_FAILED;
    }
    return group_->RequestParamId(static_cast<unsigned>(MediaType()) & 0xFFFF0000u);
}

bool DisplayControl::IsParamIdValid(unsigned id) { return group_ != nullptr && group_->CheckParamIdValid(id); }

unsigned DisplayControl::SetParam(unsigned id, const DisplayViewParam& view)
{
    DisplayViewParam scaled;
    (void)CalScaleParam(view, scaled);
    if (group_ != nullptr) {
        group_->SetParam(id, scaled);
    }
    DISP_TRACE(LEVEL_INFO, "%#x SetParam %#x!", GetControlId(), id);
    return 0;
}

DisplayViewParam DisplayControl::GetParam(unsigned id)
{
    DisplayViewParam copy;
    if (group_ != nullptr) {
        auto entry = group_->GetDisplayParams().find(id);
        if (entry != group_->GetDisplayParams().end()) {
            entry->second->CopyTo(copy);
        }
    }
    return copy;
}

void DisplayControl::FreeParamId(unsigned id)
{
    DISP_TRACE(LEVEL_INFO, "%#x FreeParamId %#x!", GetControlId(), id);
    if (group_ != nullptr) {
        group_->FreeParamId(id);
    }
}

void DisplayControl::ClearDisplayParam()
{
    if (group_ != nullptr) {
        group_->ClearDisplayParam();
    }
}

void DisplayControl::FreezeDisplay(bool freeze)
{
    frozen_ = freeze;
    if (!freeze) {
        (void)SubmitDisplay();
    }
}

bool DisplayControl::IsFullScreen(const MediaRect& rect)
{
    return static_cast<uint32_t>(rect.width) == outParam_.width && static_cast<uint32_t>(rect.height) == outParam_.height;
}

unsigned DisplayControl::CalScaleParam(const DisplayViewParam& in, DisplayViewParam& out)
{
    in.CopyTo(out);
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(GetDeviceId());
    if (port == nullptr) {
        DISP_LOG(LEVEL_ERROR, "no such id[%#x] device info", GetDeviceId());
        return DISPLAY_FAILED;
    }
    const uint32_t vf = port->GetVirtualFormat().width;
    const uint32_t pw = port->GetFormat().first.width;
    if (vf == 0 || pw == 0) {
        return DISPLAY_FAILED;
    }
    /* (pw x value) / vf in 32-bit arithmetic; the product wraps as the
     * engine's own 32-bit arithmetic would. */
    auto scale = [pw, vf](int32_t value) {
        int32_t product = static_cast<int32_t>(pw * static_cast<uint32_t>(value));
        return static_cast<int32_t>(product / static_cast<int32_t>(vf));
    };
    out.rect.x = scale(in.rect.x);
    out.rect.y = scale(in.rect.y);
    out.rect.width = scale(in.rect.width);
    out.rect.height = scale(in.rect.height);
    return 0;
}

unsigned DisplayControl::GetVirtualFormat()
{
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(GetDeviceId());
    return port == nullptr ? 0 : port->GetVirtualFormat().width;
}

unsigned DisplayControl::GetCurrentFormat(Format& format)
{
    format.first.width = outParam_.width;
    format.first.height = outParam_.height;
    format.second = outParam_.fr;
    return 0;
}

DisplayControl::Format DisplayControl::CalcMaxFormat(std::list<Format> formats)
{
    Format best;
    uint32_t bestSize = 0;
    bool found = false;
    for (const Format& format : formats) {
        const uint32_t size = format.first.width * format.first.height * format.second;
        if (!found || size > bestSize) {
            best = format;
            bestSize = size;
            found = true;
        }
    }
    return best;
}

void DisplayControl::PrintDisplayParams()
{
    if (group_ == nullptr) {
        return;
    }
    DisplayParamGroup::ViewMap& views = group_->GetDisplayParams();
    DISP_LOG(LEVEL_INFO, "display param size[%u]", static_cast<unsigned>(views.size()));
    for (const auto& entry : views) {
        const DisplayViewParam& v = *entry.second;
        DISP_LOG(LEVEL_INFO,
                 "%#x display[%d] type[%#x] id[%#x] mode[%d] surface[%llu] x[%d] y[%d] w[%d] h[%d] scale[%d] "
                 "mirror[%d] angle[%d] colorSpace[%d]",
                 entry.first, v.display, v.type, v.controlId, static_cast<int>(v.mode),
                 static_cast<unsigned long long>(v.surface), v.rect.x, v.rect.y, v.rect.width, v.rect.height,
                 static_cast<int>(v.scaleMode), v.mirror, static_cast<int>(v.angle), static_cast<int>(v.colorSpace));
    }
}

bool DisplayControl::CheckStart()
{
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(GetDeviceId());
    if (port == nullptr) {
        DISP_LOG(LEVEL_ERROR, "no such id[%u] device info", GetDeviceId());
        return false;
    }
    if (!port->GetIsEnable()) {
        DISP_LOG(LEVEL_INFO, "device[%#x] can't display", GetDeviceId());
        return false;
    }
    if (static_cast<unsigned>(MediaType()) == DEVICE_HDMI_OUT) {
        PowerStateBuffer state;
        memset(&state, 0, sizeof(state));
        if (MediaDevmLowPwrGetCurState(reinterpret_cast<tagNuviOmDevmPwrState*>(&state)) == 0 &&
            state.words[0] == kAsleep) {
            DISP_LOG(LEVEL_INFO, "device is sleeping!");
            return false;
        }
    }
    if (static_cast<uint32_t>(port->GetLinkState()) != kLinked) {
        DISP_LOG(LEVEL_INFO, "device[%#x] disconnect", GetDeviceId());
        return false;
    }
    return true;
}

void DisplayControl::UpdateOutParam(NuviVideoOutPortParam& param)
{
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(GetDeviceId());
    if (port == nullptr) {
        DISP_LOG(LEVEL_ERROR, "no such id[%u] device info", GetDeviceId());
        return;
    }
    const PortInfo::Format format = port->GetFormat();
    param.fr = format.second;
    param.width = format.first.width;
    param.height = format.first.height;
    param.isP = format.first.isProgressive ? 1 : 0;
    param.mode = port->GetConfigValueKey(PortInfo::ConfigType(kConfigExtendMode)).second != 0 ? 1 : 0;
    DISP_LOG(LEVEL_INFO, "Update display w = %u h = %u isP = %u fps = %u mode = %d", param.width, param.height,
             static_cast<unsigned>(param.isP), param.fr, param.mode);
}

void DisplayControl::OnStart(MediaStream*)
{
    DISP_NOTE;
    if (!CheckStart()) {
        return;
    }
    u32 ret = NuviVideoVoOpen(phyPort_, &engine_);
    if (ret != 0) {
        DISP_LOG(LEVEL_ERROR, "NuviVideoVoOpen error[%#x]!", ret);
        engine_ = DISPLAY_ENGINE_NONE;
        return;
    }
    ret = NuviVideoVoGetParam(engine_, &outParam_);
    if (ret != 0) {
        DISP_LOG(LEVEL_ERROR, "NuviVideoVoGetParam error[%#x]!", ret);
    }
    UpdateOutParam(outParam_);
    ret = NuviVideoVoSetParam(engine_, &outParam_);
    if (ret == 0) {
        ret = NuviVideoVoStart(engine_);
        if (ret != 0) {
            DISP_LOG(LEVEL_ERROR, "NuviVideoVoStart error[%#x]!", ret);
        }
    } else {
        DISP_LOG(LEVEL_ERROR, "NuviVideoVoSetParam error[%#x]!", ret);
    }
    if (ret != 0) {
        /* The engine number is valid only while started. */
        (void)NuviVideoVoClose(engine_);
        engine_ = DISPLAY_ENGINE_NONE;
        return;
    }
    SetStatus(RUNNING);
    DISP_LOG(LEVEL_INFO, "Start display success %x", engine_);
}

void DisplayControl::OnStop(MediaStream*)
{
    DISP_NOTE;
    if (ControlStatus() != RUNNING) {
        return;
    }
    NuviVideoOutMultiPic empty;
    memset(&empty, 0, sizeof(empty));
    u32 ret = NuviVideoVoSetSrc(engine_, &empty);
    if (ret != 0) {
        DISP_LOG(LEVEL_ERROR, "NuviVideoVoSetSrc failed[%d]", static_cast<int>(ret));
    }
    ret = NuviVideoVoStop(engine_);
    if (ret != 0) {
        DISP_LOG(LEVEL_ERROR, "NuviVideoVoStop error[%#x]!", ret);
    }
    (void)NuviVideoVoClose(engine_);
    SetStatus(CREATED);
    DISP_LOG(LEVEL_INFO, "Stop display success engNo = %u", engine_);
    engine_ = DISPLAY_ENGINE_NONE;
}

void DisplayControl::SetFormat(Format& format)
{
    DISP_NOTE;
    if (ControlStatus() != RUNNING) {
        DISP_LOG(LEVEL_INFO, "isn't running[%u]", engine_);
        return;
    }
    const uint8_t isP = format.first.isProgressive ? 1 : 0;
    if (outParam_.width == format.first.width && outParam_.height == format.first.height && outParam_.isP == isP &&
        outParam_.fr == format.second) {
        DISP_LOG(LEVEL_INFO, "same param, no need to update[%u]", engine_);
        return;
    }
    outParam_.width = format.first.width;
    outParam_.height = format.first.height;
    outParam_.isP = isP;
    outParam_.fr = format.second;
    u32 ret = NuviVideoVoSetParam(engine_, &outParam_);
    if (ret != 0) {
        DISP_LOG(LEVEL_ERROR, "NuviVideoVoSetParam error[%#x]!", ret);
    }
}

void DisplayControl::SetScaleMode(int mode)
{
    DISP_NOTE;
    if (ControlStatus() != RUNNING) {
        DISP_LOG(LEVEL_INFO, "isn't running[%u]", engine_);
        return;
    }
    const int32_t flag = mode != 0 ? 1 : 0;
    if (outParam_.mode == flag) {
        DISP_LOG(LEVEL_INFO, "same scale mode, no need to update[%u]", engine_);
        return;
    }
    outParam_.mode = flag;
    u32 ret = NuviVideoVoSetParam(engine_, &outParam_);
    if (ret != 0) {
        DISP_LOG(LEVEL_ERROR, "NuviVideoVoSetParam error[%#x]!", ret);
        return;
    }
    DISP_LOG(LEVEL_INFO, "update scale mode[%d] engine[%u]", flag, engine_);
}

unsigned DisplayControl::SendRecord(unsigned engine, const NuviVideoOutMultiPic& record)
{
    NuviVideoOutMultiPic copy = record;
    return NuviVideoVoSetSrc(engine, &copy);
}

unsigned DisplayControl::ClearDisplay()
{
    DISP_NOTE;
    if (ControlStatus() != RUNNING) {
        DISP_LOG(LEVEL_ERROR, "display is not running!");
        return DISPLAY_FAILED;
    }
    NuviVideoOutMultiPic empty;
    memset(&empty, 0, sizeof(empty));
    u32 ret = SendRecord(engine_, empty);
    if (ret != 0) {
        DISP_LOG(LEVEL_ERROR, "NuviVideoVoSetSrc failed[%d]", static_cast<int>(ret));
        return DISPLAY_FAILED;
    }
    DISP_LOG(LEVEL_INFO, "Clear display succeed engNo = %u", engine_);
    return 0;
}

unsigned DisplayControl::EnableHalfScreen(bool enable)
{
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(GetDeviceId());
    if (port == nullptr) {
        DISP_LOG(LEVEL_ERROR, "EnableHalfScreen fail. no such id[%u] device info.", GetDeviceId());
        return DISPLAY_FAILED;
    }
    const int32_t offset = enable ? static_cast<int32_t>(port->GetFormat().first.height / 3u) : 0;
    u32 ret = NuviVideoVoSetOffset(engine_, 0, offset);
    if (ret != 0) {
        DISP_LOG(LEVEL_ERROR, "NuviVideoVoSetOffset error[%d] [%d] [%#x]!", static_cast<int>(ret), offset, engine_);
        return DISPLAY_FAILED;
    }
    return 0;
}

unsigned DisplayControl::EnableDoviSr(bool enable)
{
    DISP_LOG(LEVEL_INFO, "switch doviSr into %s", enable ? "open" : "close");
    return NuviVideoVoSetDoviSrEnable(enable);
}
