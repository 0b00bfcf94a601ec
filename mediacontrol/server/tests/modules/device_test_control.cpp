/*
 * Media of the device control tests:
 *
 *   display 0x1060000              layout (low-power sleep); its control 0 is the display control
 *   virtual image manager 0x1130000   verification answers "image.result" (default 0)
 *   virtual camera out 0x11a0000   EnableDevice answers "camout.result"
 *   external capture 0x1190000     frame callbacks
 *   wallpaper 0x1100000, camera control 0x1850000, UVC out 0x1150000,
 *   presentation source 0x10c0000, MSC in 0x1840000, cursor decoder manager 0x2040000
 *
 * Each operation logs "device_test <what> ..." and answers the setting
 * "<what>.result" (default 0). The setting "hide" names one of these types
 * whose media then offers no interface, as a module without it would.
 */
#include <stdio.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "device_test_module.h"
#include "media_control.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_parameters.h"

namespace {

const int kDisplay = 0x1060000;
const int kVirtualIn = 0x1130000;
const int kCamOut = 0x11a0000;
const int kExternal = 0x1190000;
const int kWallpaper = 0x1100000;
const int kCameraCtrl = 0x1850000;
const int kUvcOut = 0x1150000;
const int kPresentation = 0x10c0000;
const int kMscIn = 0x1840000;
const int kMouseDec = 0x2040000;

// The keys are short names and not method names: HideView and FreezeShareApp both answer
// "layout.result", so a value set for one applies to the other.
unsigned Result(const char* what) { return DeviceTestSetting((std::string(what) + ".result").c_str(), 0); }

/* A media whose one interface is Iface, unless the test hides it. */
template <class Iface> class IfaceMedia : public Media, public Iface {
public:
    IfaceMedia(int type, const char* name) : Media(type, name) {}
    MediaInterface::AsInterface* Interfaces() override
    {
        // "hide" holds one type number, so at most one of these media is hidden at a time; unset
        // it reads as 0, which matches none of them. It is read on each call, so an interface can
        // vanish after loading. The cast picks the Iface part of the object, whose address can
        // differ from that of the Media part.
        return DeviceTestSetting("hide", 0) == static_cast<unsigned>(Type()) ? nullptr : static_cast<Iface*>(this);
    }
};

// Offers its interface without looking at "hide"; DisplayMedia withholds the whole control
// instead.
class DisplayControl : public MediaControl, public DisplayInterface {
public:
    explicit DisplayControl(ZOriza& owner) : MediaControl(owner, 1) {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<DisplayInterface*>(this); }
    void OnStart(MediaStream*) override {}
    void OnStop(MediaStream*) override {}
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters&) override {}
    unsigned EnableHalfScreen(bool enable) override
    {
        DeviceTestLog("EnableHalfScreen", "display half %d", enable);
        return 0;
    }
    unsigned EnableDoviSr(bool enable) override
    {
        DeviceTestLog("EnableDoviSr", "display dovisr %d", enable);
        return 0;
    }
};

class DisplayMedia : public IfaceMedia<LayoutInterface> {
public:
    // The control gets a reference to its owner while the owner is still being built; the base
    // parts are complete by then. Being a member, the control dies with the media and must not be
    // deleted through the pointer handed out below.
    DisplayMedia() : IfaceMedia(kDisplay, "DeviceTestDisplay"), control_(*this) {}
    /* The display control answers as control 0. */
    ZOrizaControl* GetControllerById(unsigned controlId) const override
    {
        if (controlId == 0) {
            bool hidden = DeviceTestSetting("hide", 0) == static_cast<unsigned>(kDisplay);
            // The method is const but its result is not, hence the const_cast. With "hide" set to
            // the display type both ways in are closed, this one and Interfaces().
            return hidden ? nullptr : const_cast<DisplayControl*>(&control_);
        }
        return Media::GetControllerById(controlId);
    }
    void DisplayDestroyLink(unsigned surfaceId, unsigned portId) override
    {
        DeviceTestLog("DisplayDestroyLink", "layout destroy link %u %u", surfaceId, portId);
    }
    void DisplayFirstFrame(const DisplayWinInfo& info) override
    {
        DeviceTestLog("DisplayFirstFrame", "layout first frame %u", info.portId);
    }
    void LowPwrSleep() override { DeviceTestLog("LowPwrSleep", "layout low power sleep"); }
    /* "layout.result": the status of the calls with one; "layout.permission":
     * 1 an update needs permission and is refused, 2 it is granted. */
    unsigned RequestLayout(const std::string& layout, unsigned& layoutId) override
    {
        DeviceTestLog("RequestLayout", "layout request %s", layout.c_str());
        // Written whatever the status will be, so a caller finds 0x77 here even when
        // "layout.result" makes the call fail.
        layoutId = 0x77;
        return Result("layout");
    }
    void UpdateLayout(unsigned viewId, const std::string& layout, int mode) override
    {
        // There is no status to return, so the log line is what shows that an update got through.
        DeviceTestLog("UpdateLayout", "layout update %#x %d [%s]", viewId, mode, layout.c_str());
    }
    // This answer and the next read one setting: 0 gives no need, 1 gives needed and refused, 2
    // gives needed and granted. Any other value acts like 1.
    bool NeedsPermission(unsigned, const std::string&) override { return DeviceTestSetting("layout.permission", 0) != 0; }
    bool RequestPermission(unsigned) override { return DeviceTestSetting("layout.permission", 0) == 2; }
    unsigned HideView(unsigned viewId, bool hidden) override
    {
        DeviceTestLog("HideView", "layout hide %#x %d", viewId, hidden);
        return Result("layout");
    }
    std::string GetScreenInfo() override { return "{\"screens\":1}"; }
    unsigned ActivityStatus(const std::string& text) override
    {
        DeviceTestLog("ActivityStatus", "layout activity %s", text.c_str());
        return Result("layout");
    }
    void SetCallStatus(unsigned status) override { DeviceTestLog("SetCallStatus", "layout call status %u", status); }
    unsigned FreezeShareApp(const std::string& packageName, const std::string& className, bool freeze) override
    {
        DeviceTestLog("FreezeShareApp", "layout freeze [%s] [%s] %d", packageName.c_str(), className.c_str(), freeze);
        return Result("layout");
    }
    bool OpenApplication(const std::string& packageName, const std::string& className) override
    {
        DeviceTestLog("OpenApplication", "layout open [%s] [%s]", packageName.c_str(), className.c_str());
        // The answer is true when "layout.refuse" is set to a non-zero value and false when it is
        // unset.
        return DeviceTestSetting("layout.refuse", 0) != 0;
    }

private:
    DisplayControl control_;
};

class VirtualImageManager : public IfaceMedia<VirtualImageManagerInterface> {
public:
    VirtualImageManager() : IfaceMedia(kVirtualIn, "DeviceTestVirtualImage") {}
    unsigned GetVerifyImageResult(char const* path, MediaImageRequirement requirement) override
    {
        // Bytes 0 and 27 stand for the whole requirement in the log, so a test can check two
        // distant places of it: 0x01 and 0x1c appear as "req 011c".
        DeviceTestLog("GetVerifyImageResult", "image verify %s req %02x%02x", path, requirement.bytes[0],
                      requirement.bytes[27]);
        return Result("image");
    }
};

class CamOutManager : public IfaceMedia<VirtualCameraOutManagerInterface> {
public:
    CamOutManager() : IfaceMedia(kCamOut, "DeviceTestCamOut") {}
    unsigned EnableDevice(unsigned int deviceId, bool enable) override
    {
        DeviceTestLog("EnableDevice", "camout enable %#x %d", deviceId, enable);
        return Result("camout");
    }
};

class ExternalCapture : public IfaceMedia<ExternalCaptureInterface> {
public:
    ExternalCapture() : IfaceMedia(kExternal, "DeviceTestExternalCapture") {}
    unsigned SetVideoCallback(unsigned int deviceId, MediaVideoCallback callback) override
    {
        DeviceTestLog("SetVideoCallback", "external callback %#x %s", deviceId, callback != nullptr ? "set" : "null");
        if (callback != nullptr) {
            // Calls back at once, on the caller's thread and before the status is returned, so
            // whatever the callback uses must be ready before it is set. It runs even when
            // "external.result" makes the call fail, and its third argument is null.
            callback(1, deviceId, nullptr);
        }
        return Result("external");
    }
};

class Wallpaper : public IfaceMedia<WallpaperInterface> {
public:
    Wallpaper() : IfaceMedia(kWallpaper, "DeviceTestWallpaper") {}
    void OnDecodeOk(unsigned) override {}
    unsigned SetWallpaperInfo(std::string left, std::string right) override
    {
        DeviceTestLog("SetWallpaperInfo", "wallpaper [%s] [%s]", left.c_str(), right.c_str());
        return Result("wallpaper");
    }
};

/* Keeps the text it was filled from; a text with "refuse" is refused. */
class CameraParameters : public Parameters {
public:
    CameraParameters() : Parameters(std::string()) {}
    int32_t InitMembers(const std::string& text) override
    {
        MediaJson json;
        // The parse comes first, so members are looked up only in a text that parsed. On either
        // refusal zoom keeps its earlier value. A text {"zoom":3} leads to "zoom 3" in the log
        // line of UpdateCameraParam.
        if (GetJsonValue(text, json) != 0 || json.IsMember("refuse")) {
            return -1;
        }
        zoom = json["zoom"].AsInt();
        return 0;
    }
    int zoom = 0;
};

class CameraCtrl : public IfaceMedia<CameraCtrlInterface> {
public:
    CameraCtrl() : IfaceMedia(kCameraCtrl, "DeviceTestCameraCtrl") {}
    std::unique_ptr<Parameters> NewParameters() override
    {
        return std::unique_ptr<Parameters>(new (std::nothrow) CameraParameters());
    }
    unsigned UpdateCameraParam(unsigned deviceId, Parameters& parameters) override
    {
        // The cast is unchecked, so the parameters have to be an object made by NewParameters
        // above.
        DeviceTestLog("UpdateCameraParam", "camera param %#x zoom %d", deviceId,
                      static_cast<CameraParameters&>(parameters).zoom);
        return Result("camera");
    }
    unsigned SetCameraMirror(unsigned deviceType, unsigned deviceId, bool mirror) override
    {
        DeviceTestLog("SetCameraMirror", "camera mirror %#x %#x %d", deviceType, deviceId, mirror);
        return 5; /* not passed on */
    }
};

class UvcOut : public IfaceMedia<UvcOutInterface> {
public:
    UvcOut() : IfaceMedia(kUvcOut, "DeviceTestUvcOut") {}
    void OnConnect(void*, unsigned) override {}
    void OnDisconnect(void*, unsigned) override {}
    void OnSetup(void*, unsigned) override {}
    void OnStreamOn(void*, unsigned) override {}
    void OnStreamOff(void*, unsigned) override {}
    void OnData(void*, unsigned) override {}
    unsigned EnableDovi(unsigned deviceId, int ctrlParam, unsigned type) override
    {
        DeviceTestLog("EnableDovi", "uvc dovi %#x %d %u", deviceId, ctrlParam, type);
        return Result("uvc");
    }
    bool IsSlaveChip() override
    {
        DeviceTestLog("IsSlaveChip", "uvc is slave");
        return DeviceTestSetting("uvc.slave", 0) != 0;
    }
    void SetSlaveUvcInfo(const char* info, unsigned length) override
    {
        // Printed as a string, so info has to end in a zero byte; length is logged and does not
        // limit the read.
        DeviceTestLog("SetSlaveUvcInfo", "uvc slave info [%s] %u", info, length);
    }
    void SetMasterUvcInfo(const char* info, unsigned length) override
    {
        DeviceTestLog("SetMasterUvcInfo", "uvc master info [%s] %u", info, length);
    }
};

class Presentation : public IfaceMedia<PresentationSouceManagerInterface> {
public:
    Presentation() : IfaceMedia(kPresentation, "DeviceTestPresentation") {}
    unsigned PresentationSourceUpdate(unsigned deviceId) override
    {
        DeviceTestLog("PresentationSourceUpdate", "presentation update %#x", deviceId);
        return 3; /* not passed on */
    }
    unsigned AuxSourceDelayNotify(unsigned from, unsigned to) override
    {
        DeviceTestLog("AuxSourceDelayNotify", "presentation aux %#x %#x", from, to);
        return Result("aux");
    }
};

class MscIn : public IfaceMedia<MscInInterface> {
public:
    MscIn() : IfaceMedia(kMscIn, "DeviceTestMscIn") {}
    unsigned VideoSourceChange(unsigned source) override
    {
        DeviceTestLog("VideoSourceChange", "mscin source %#x", source);
        return 0;
    }
};

class MouseDecManager : public IfaceMedia<MouseCodecManagerInterface> {
public:
    MouseDecManager() : IfaceMedia(kMouseDec, "DeviceTestMouseDec") {}
    unsigned StartLocalMouse() override
    {
        DeviceTestLog("StartLocalMouse", "mouse start local");
        // Start and stop share "mouse.result", so one value passes or fails both.
        return Result("mouse");
    }
    unsigned StopLocalMouse() override
    {
        DeviceTestLog("StopLocalMouse", "mouse stop local");
        return Result("mouse");
    }
};

// Each instance is an ordinary function, which lets the table below store it as a plain pointer. A
// failed allocation gives null, which DeviceTestRegister turns into -1.
template <class T> Media* Make() { return new (std::nothrow) T(); }

} // namespace

int DeviceTestLoadControl(ModuleInterface::LoadInf* info)
{
    struct Entry {
        int type;
        Media* (*make)();
    };
    const Entry entries[] = {
        {kDisplay, Make<DisplayMedia>},     {kVirtualIn, Make<VirtualImageManager>},
        {kCamOut, Make<CamOutManager>},     {kExternal, Make<ExternalCapture>},
        {kWallpaper, Make<Wallpaper>},      {kCameraCtrl, Make<CameraCtrl>},
        {kUvcOut, Make<UvcOut>},            {kPresentation, Make<Presentation>},
        {kMscIn, Make<MscIn>},              {kMouseDec, Make<MouseDecManager>},
    };
    for (const Entry& entry : entries) {
        // Stops at the first failure, and media registered before it stay registered. A type that
        // is already held counts as success, since DeviceTestRegister answers 0 for it.
        if (DeviceTestRegister(info, entry.type, entry.make) != 0) {
            return -1;
        }
    }
    return 0;
}
