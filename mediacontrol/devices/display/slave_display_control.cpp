/*
 * SlaveDisplayControl: a display fed through the slave chip. Its own
 * output shows one picture, the virtual input that carries the slave's
 * output; views go to the master output engine of the HDMI-in port that
 * carries it, in the fixed 3840 x 2160 space of that output.
 */
#include "display_control.h"

#include <string.h>

#include "media_device.h"
#include "media_logger.h"
#include "port_info.h"

#define SLAVE_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "SlaveDisplayControl", __LINE__, __VA_ARGS__)

namespace {

// Views are scaled into this space by CalScaleParam and then compared against it by IsFullScreen,
// so both must use the same two numbers.
const int32_t kMasterWidth = 3840;
const int32_t kMasterHeight = 2160;
// The link state that counts as connected in IsSlavePortConnected; other values are treated as no
// link.
const uint32_t kLinked = 1;

} // namespace

SlaveDisplayControl::SlaveDisplayControl(Media& owner, unsigned phyPort, DisplayParamGroup* group)
    : DisplayControl(owner, phyPort, group)
{
    // Zeroed so that SetScaleMode has a defined mode to compare with before a start has read the
    // engine's parameters.
    memset(&masterParam_, 0, sizeof(masterParam_));
}

SlaveDisplayControl::~SlaveDisplayControl() = default;

// Expects a rectangle already in master space, as CalScaleParam leaves it. The size alone decides;
// x and y are not looked at.
bool SlaveDisplayControl::IsFullScreen(const MediaRect& rect)
{
    return rect.width == kMasterWidth && rect.height == kMasterHeight;
}

// Turns a view from the port's virtual space into master space. One factor, taken from the widths,
// serves both axes: a virtual width of 1920 gives 3840 / 1920 = 2, so a 1920 x 1080 view becomes
// 3840 x 2160. The whole view is copied first, so on failure out still holds the unscaled input.
unsigned SlaveDisplayControl::CalScaleParam(const DisplayViewParam& in, DisplayViewParam& out)
{
    in.CopyTo(out);
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(GetDeviceId());
    if (port == nullptr) {
        SLAVE_LOG(LEVEL_ERROR, "no such id[%u] device info", GetDeviceId());
        return DISPLAY_FAILED;
    }
    const uint32_t vf = port->GetVirtualFormat().width;
    // A virtual width of 0 means the port has no format yet; it would also be the divisor below.
    if (vf == 0) {
        SLAVE_LOG(LEVEL_ERROR, "device[%u] is not ready", GetDeviceId());
        return DISPLAY_FAILED;
    }
    const uint32_t factor = static_cast<uint32_t>(kMasterWidth) / vf;
    // The product is formed in unsigned arithmetic and cast back, so a negative position survives:
    // -10 with factor 2 comes out as -20.
    auto scale = [factor](int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) * factor); };
    out.rect.x = scale(in.rect.x);
    out.rect.y = scale(in.rect.y);
    out.rect.width = scale(in.rect.width);
    out.rect.height = scale(in.rect.height);
    return 0;
}

// Sends the views' record to the master engine instead of engine_, which belongs to the display's
// own output and keeps showing the virtual input. Engine codes are logged and folded into
// DISPLAY_FAILED.
unsigned SlaveDisplayControl::TriggerSubmit(const NuviVideoOutMultiPic& record)
{
    u32 ret = SendRecord(masterEngine_, record);
    if (ret != 0) {
        SLAVE_LOG(LEVEL_ERROR, "NuviVideoVoSetSrc %u failed:%d", masterEngine_, static_cast<int>(ret));
        return DISPLAY_FAILED;
    }
    return 0;
}

// Finds the two port numbers of the slave path in two hops. The PCIE port of this display's own
// port is the virtual input; the HDMI-in port with that video port number is the carrier, and its
// PCIE port is the virtual output. With own PCIE port 12 and a carrier of video port 12 and PCIE
// port 3, the result is in 12, out 3.
unsigned SlaveDisplayControl::GetVirtualPort()
{
    PortInfo* own = ZOrizaDevice::GetDeviceInfo(GetDeviceId());
    if (own == nullptr) {
        SLAVE_LOG(LEVEL_ERROR, "no such id[%u] device info", GetDeviceId());
        return DISPLAY_FAILED;
    }
    virtualIn_ = own->GetPCIEPort();
    Media* hdmi = Media::GetRegisterMedia(static_cast<int>(DEVICE_HDMI_IN));
    if (hdmi == nullptr) {
        SLAVE_LOG(LEVEL_ERROR, "Get hdmi camera failed!");
        return DISPLAY_FAILED;
    }
    ZOrizaDevice* device = MediaInterface::DeviceInterfaceCast<ZOrizaDevice>(hdmi);
    if (device == nullptr) {
        SLAVE_LOG(LEVEL_ERROR, "Get hdmi camera device failed!");
        return DISPLAY_FAILED;
    }
    PortInfo* carrier = device->GetDevicePortByVideo(virtualIn_);
    if (carrier == nullptr) {
        SLAVE_LOG(LEVEL_ERROR, "get phyport[%u] info failed", virtualIn_);
        return DISPLAY_FAILED;
    }
    virtualOut_ = carrier->GetPCIEPort();
    SLAVE_LOG(LEVEL_INFO, "virIn[%u], virOut[%u]", virtualIn_, virtualOut_);
    return 0;
}

// Needs the port numbers from GetVirtualPort. The master output is opened, configured and started
// before the virtual input gets the same treatment. The first nonzero engine code ends the
// sequence and is returned unchanged.
unsigned SlaveDisplayControl::OpenVirtualPort()
{
    u32 ret = NuviVideoVoOpen(virtualOut_, &masterEngine_);
    if (ret != 0) {
        return ret;
    }
    (void)NuviVideoVoGetParam(masterEngine_, &masterParam_);
    // Works on the parameters just read, so fields it does not touch go back as the engine
    // reported them. The result stays in masterParam_, from which SetScaleMode later rewrites the
    // full set with a new mode.
    UpdateOutParam(masterParam_);
    ret = NuviVideoVoSetParam(masterEngine_, &masterParam_);
    if (ret != 0) {
        return ret;
    }
    ret = NuviVideoVoStart(masterEngine_);
    if (ret != 0) {
        return ret;
    }
    ret = NuviVideoViOpen(virtualIn_, &captureHandle_);
    if (ret != 0) {
        SLAVE_LOG(LEVEL_ERROR, "NuviVideoViOpen failed. ret:0x%x.", ret);
        return ret;
    }
    NuviVideoInPortParam capture;
    memset(&capture, 0, sizeof(capture));
    ret = NuviVideoViGetParam(captureHandle_, &capture);
    if (ret != 0) {
        SLAVE_LOG(LEVEL_ERROR, "vi get param error");
        return ret;
    }
    // The input's parameters are written back just as they were read.
    ret = NuviVideoViSetParam(captureHandle_, &capture);
    if (ret != 0) {
        SLAVE_LOG(LEVEL_ERROR, "NuviVideoViSetParam error");
        return ret;
    }
    return NuviVideoViStart(captureHandle_);
}

// Puts one picture on the display's own output: the virtual input, stretched over the output's
// current size. The size is read from the engine on each call, which is why SetFormat can call
// this again to refit the picture.
unsigned SlaveDisplayControl::SubmitSlaveDisplay()
{
    NuviVideoOutPortParam own;
    memset(&own, 0, sizeof(own));
    (void)NuviVideoVoGetParam(engine_, &own);
    std::unique_ptr<NuviVideoOutMultiPic> record(new NuviVideoOutMultiPic());
    memset(record.get(), 0, sizeof(*record));
    record->picNum = 1;
    NuviVideoSubPicFullParam& p = record->subPic[0].fullParam;
    // This is the port number, not the captureHandle_ returned by the open. decFlag stays 0 from
    // the memset, as in the record of a capture view.
    p.inputId = virtualIn_;
    p.srcWidth = own.width;
    p.srcHeight = own.height;
    p.basePicInfo.width = own.width;
    p.basePicInfo.height = own.height;
    // Both rectangles are the same and keep x and y at 0, so a 1280 x 720 output is covered from
    // corner to corner.
    p.combinePicInfo = p.basePicInfo;
    u32 ret = SendRecord(engine_, *record);
    if (ret != 0) {
        SLAVE_LOG(LEVEL_ERROR, "NuviVideoVoSetSrc failed[%d]", static_cast<int>(ret));
        return ret;
    }
    return 0;
}

// The order matters: the lookup supplies the ports that are opened, and the picture is submitted
// once its input has been started.
unsigned SlaveDisplayControl::HandleVirtualPort()
{
    u32 ret = GetVirtualPort();
    if (ret != 0) {
        SLAVE_LOG(LEVEL_ERROR, "GetVirtualPort failed[%d]", static_cast<int>(ret));
        return ret;
    }
    ret = OpenVirtualPort();
    if (ret != 0) {
        SLAVE_LOG(LEVEL_ERROR, "OpenVirtualPort failed[%d]", static_cast<int>(ret));
        return ret;
    }
    return SubmitSlaveDisplay();
}

void SlaveDisplayControl::OnStart(MediaStream* stream)
{
    DisplayControl::OnStart(stream);
    // The base start can refuse, for instance when the port is unplugged. There is then no own
    // output to show the virtual input on, so the slave path is left alone.
    if (ControlStatus() != RUNNING) {
        return;
    }
    if (HandleVirtualPort() != 0) {
        SLAVE_LOG(LEVEL_ERROR, "HandleVirtualPort error!");
        SetStatus(CREATED);
        return;
    }
    SetStatus(RUNNING);
    SLAVE_LOG(LEVEL_INFO, "Start display success %x", engine_);
}

// Searches the ports of the registered HDMI-out device, not this control's own device. One linked
// slave port is enough; with no such device the answer is false.
bool SlaveDisplayControl::IsSlavePortConnected()
{
    Media* hdmiOut = Media::GetRegisterMedia(static_cast<int>(DEVICE_HDMI_OUT));
    ZOrizaDevice* device = MediaInterface::DeviceInterfaceCast<ZOrizaDevice>(hdmiOut);
    if (device == nullptr) {
        return false;
    }
    for (PortInfo* port : device->GetDevicePort()) {
        if (port != nullptr && port->IsSlavePort() && static_cast<uint32_t>(port->GetLinkState()) == kLinked) {
            return true;
        }
    }
    return false;
}

// Takes the path down in the reverse order of OpenVirtualPort, input before output. A failed stop
// is logged but does not end the sequence, so the remaining handles are still closed.
void SlaveDisplayControl::CloseSlavePort()
{
    if (NuviVideoViStop(captureHandle_) != 0) {
        SLAVE_LOG(LEVEL_ERROR, "slave NuviVideoViStop error[%#x]!", captureHandle_);
    }
    (void)NuviVideoViClose(captureHandle_);
    if (NuviVideoVoStop(masterEngine_) != 0) {
        SLAVE_LOG(LEVEL_ERROR, "master NuviVideoVoStop error[%#x]!", masterEngine_);
    }
    (void)NuviVideoVoClose(masterEngine_);
}

void SlaveDisplayControl::OnStop(MediaStream* stream)
{
    // Checked before the base OnStop, because stopping ends the RUNNING state. While a slave port
    // is still linked the path stays open.
    if (ControlStatus() == RUNNING && !IsSlavePortConnected()) {
        NuviVideoOutMultiPic empty;
        memset(&empty, 0, sizeof(empty));
        (void)SendRecord(masterEngine_, empty);
        CloseSlavePort();
    }
    DisplayControl::OnStop(stream);
}

// Blanks the views on the master; the own output goes on showing the virtual input. masterEngine_
// is opened during a start, hence the check for RUNNING.
unsigned SlaveDisplayControl::ClearDisplay()
{
    if (ControlStatus() != RUNNING) {
        SLAVE_LOG(LEVEL_ERROR, "display is not running!");
        return DISPLAY_FAILED;
    }
    NuviVideoOutMultiPic empty;
    memset(&empty, 0, sizeof(empty));
    u32 ret = SendRecord(masterEngine_, empty);
    if (ret != 0) {
        SLAVE_LOG(LEVEL_ERROR, "NuviVideoVoSetSrc failed[%d]", static_cast<int>(ret));
        return DISPLAY_FAILED;
    }
    return 0;
}

void SlaveDisplayControl::SetScaleMode(int mode)
{
    // Any nonzero mode counts as 1, so 5 and 1 are the same setting and a switch between them
    // sends nothing.
    const int32_t flag = mode != 0 ? 1 : 0;
    if (masterParam_.mode == flag) {
        SLAVE_LOG(LEVEL_INFO, "same scale mode, no need to update[%u]", masterEngine_);
        return;
    }
    masterParam_.mode = flag;
    u32 ret = NuviVideoVoSetParam(masterEngine_, &masterParam_);
    if (ret != 0) {
        SLAVE_LOG(LEVEL_ERROR, "NuviVideoVoSetParam error[%#x]!", ret);
        return;
    }
    SLAVE_LOG(LEVEL_INFO, "update scale mode[%d] engine[%u]", flag, masterEngine_);
}

// A new format can change the size of the own output, so the single picture is submitted again to
// cover it.
void SlaveDisplayControl::SetFormat(Format& format)
{
    DisplayControl::SetFormat(format);
    (void)SubmitSlaveDisplay();
}

// Accepts the request and reports success without sending a screen offset.
unsigned SlaveDisplayControl::EnableHalfScreen(bool) { return 0; }
