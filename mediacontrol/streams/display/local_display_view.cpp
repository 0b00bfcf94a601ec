/*
 * The display entries of a local display stream: the views it writes into
 * a display control (the screen device's control of output port 0, or the
 * display device's control the first entry names), their submission, the
 * preview start and stop, and the motion-fluency display mode.
 */
#include <new>

#include "local_display_stream.h"
#include "media_device.h"
#include "media_logger.h"
#include "media_utils.h"

// The level is given as a bare enumerator, because the macro itself qualifies it with MediaLogger.
// __func__ and __LINE__ expand where the macro is used, so a line names the method that logged it.
#define LDV_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "LocalDisplayStream", __LINE__, __VA_ARGS__)
#define LDV_TRACE(level, ...) \
    MediaLogger::TracePrint(MediaLogger::level, __func__, "LocalDisplayStream", __LINE__, __VA_ARGS__)

namespace {

/* Holds the one mutex of all display parameter records for a scope. */
class DisplayLock {
public:
    DisplayLock() { DisplayViewParam::Lock(true); }
    ~DisplayLock() { DisplayViewParam::Lock(false); }
    // A copy would release the mutex a second time when it is destroyed.
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;
};

// Logged by the callers of GetDisplayInterface, after that method has logged the exact reason. It
// is passed as the format string itself, so it must not contain a percent sign.
const char kNoInterface[] = "get display interface failed, displayinterface is null";

} // namespace

// Looks the display up afresh on each call. The first entry decides for the whole stream: a
// non-zero screenId selects a control of the display device, while zero or an empty list selects
// the control of output port 0. The screen device must exist in both cases. Returns null after
// logging why.
DisplayInterface* LocalDisplayStream::GetDisplayInterface()
{
    if (ZOriza::GetMedia(static_cast<int>(DEVICE_SCREEN)) == nullptr) {
        LDV_LOG(LEVEL_ERROR, "DEVICE_SCREEN is null");
        return nullptr;
    }
    ZOrizaControl* control = nullptr;
    if (!entries_.empty() && entries_.front().second->screenId != 0) {
        ZOriza* display = ZOriza::GetMedia(static_cast<int>(DEVICE_DISPLAY));
        if (display == nullptr) {
            LDV_LOG(LEVEL_ERROR, "DEVICE_DISPLAY is null");
            return nullptr;
        }
        control = display->GetControllerById(entries_.front().second->screenId);
    } else {
        PortInfo* port = ZOrizaDevice::GetPortOut(0);
        if (port == nullptr) {
            LDV_LOG(LEVEL_ERROR, "info is null");
            return nullptr;
        }
        // The port names the type of the device that owns it, so the control is searched there and
        // not on a fixed device.
        ZOriza* media = ZOriza::GetMedia(static_cast<int>(port->GetDeviceType()));
        if (media == nullptr) {
            LDV_LOG(LEVEL_ERROR, "ZOriza is null devType[%#x]", port->GetDeviceType());
            return nullptr;
        }
        std::list<ZOrizaControl*> controls = media->GetControllerByDeviceId(port->GetDeviceId());
        if (controls.empty()) {
            LDV_LOG(LEVEL_ERROR, "displayControl is empty devId[%#x] devType[%#x]", port->GetDeviceId(),
                    port->GetDeviceType());
            return nullptr;
        }
        control = controls.front();
    }
    DisplayInterface* display = MediaInterface::InterfaceCast<DisplayInterface>(control);
    if (display == nullptr) {
        LDV_LOG(LEVEL_ERROR, "displayinterface is null");
    }
    return display;
}

// Appends a copy, so the caller's parameters may go away afterwards. The entry has no display id
// until SetPreviewParam requests one. Equal surfaces are not merged: saving one surface twice
// gives two entries. If the allocation fails, the list stays as it was.
void LocalDisplayStream::SavePreviewParam(Parameters& parameters)
{
    std::unique_ptr<DisplayViewParam> copy(new (std::nothrow) DisplayViewParam());
    if (copy == nullptr) {
        LDV_LOG(LEVEL_ERROR, "new DisplayViewParam failed");
        return;
    }
    parameters.CopyTo(*copy);
    entries_.emplace_back(LOCAL_DISPLAY_NO_ID, std::move(copy));
}

// Writes every entry, not just the newest, and stamps each with the current output control, so a
// changed source reaches the older entries too. Nothing appears on the screen until SubmitDisplay
// is called.
int LocalDisplayStream::SetPreviewParam()
{
    DisplayInterface* display = GetDisplayInterface();
    if (display == nullptr) {
        LDV_LOG(LEVEL_ERROR, kNoInterface);
        return -1;
    }
    {
        DisplayLock lock;
        for (Entry& entry : entries_) {
            // True for a new entry and also for one whose view the display has dropped, so both
            // get an id here.
            if (!display->IsParamIdValid(entry.first)) {
                entry.first = display->RequestParamId();
            }
            MediaControl* output = GetOutput();
            if (output == nullptr) {
                LDV_LOG(LEVEL_ERROR, "Get output control failed!");
                return -1;
            }
            DisplayViewParam& view = *entry.second;
            view.type = static_cast<uint32_t>(output->MediaType());
            view.controlId = output->GetControlId();
            view.priority = LOCAL_DISPLAY_PRIORITY;
            ResizeDisplayParam(view.rect);
            (void)display->SetParam(entry.first, view);
        }
    }
    // From now on RefreshDisplay has something to submit.
    displayWritten_ = true;
    return 0;
}

// Converts a rectangle from virtual to physical resolution, in place. If a device, port or control
// is missing, the rectangle stays unscaled.
void LocalDisplayStream::ResizeDisplayParam(MediaRect& rect)
{
    if (!MediaNeedResizeDisplayParam()) {
        return;
    }
    ZOriza* displayMedia = ZOriza::GetMedia(static_cast<int>(DEVICE_DISPLAY));
    if (displayMedia == nullptr) {
        LDV_LOG(LEVEL_ERROR, "DEVICE_DISPLAY is null");
        return;
    }
    PortInfo* out = ZOrizaDevice::GetPortOut(0);
    std::list<ZOrizaControl*> controls;
    if (out != nullptr) {
        controls = displayMedia->GetControllerByDeviceId(out->GetDeviceId());
    }
    // A missing output port leaves the list empty, so this check covers it as well.
    if (controls.empty() || controls.front() == nullptr) {
        LDV_LOG(LEVEL_ERROR, "displayControl is null");
        return;
    }
    PortInfo* device = ZOrizaDevice::GetDeviceInfo(controls.front()->GetDeviceId());
    if (device == nullptr) {
        LDV_LOG(LEVEL_ERROR, "displayDevice is null");
        return;
    }
    const MediaResolution format = device->GetFormat().first;
    const MediaResolution virtualFormat = device->GetVirtualFormat();
    // The test on the virtual width keeps the divisions below from dividing by zero.
    if ((format.width != virtualFormat.width || format.height != virtualFormat.height) && virtualFormat.width != 0) {
        const int32_t w = static_cast<int32_t>(format.width);
        const int32_t vw = static_cast<int32_t>(virtualFormat.width);
        // The width ratio scales all four values, which keeps the shape of the rectangle. With a
        // physical width of 1280 and a virtual width of 1920, x = 101 becomes 101 * 1280 / 1920 =
        // 67, the fraction being dropped. Dividing first would give 0.
        rect.x = rect.x * w / vw;
        rect.y = rect.y * w / vw;
        rect.width = rect.width * w / vw;
        rect.height = rect.height * w / vw;
        return;
    }
    LDV_LOG(LEVEL_INFO, "no need to update surfaceView, or virtual resolution is invalid");
}

int LocalDisplayStream::StartPreview(Parameters& parameters)
{
    // Checked before anything is saved, so a refused start leaves no entry behind.
    if (RunStatus() != RUNNING) {
        LDV_LOG(LEVEL_ERROR, "Start preview failed stream[%#x] is not running", StreamId());
        return -1;
    }
    // Must come before the display lookup, because the new entry may be the first one and its
    // screenId then selects the display.
    SavePreviewParam(parameters);
    DisplayInterface* display = GetDisplayInterface();
    if (display == nullptr) {
        LDV_LOG(LEVEL_ERROR, kNoInterface);
        return -1;
    }
    const bool memc = motionFluencyMode_ != 0 && display->IsSupportMemc();
    // Entries written earlier by SetDisplayParam are switched on as well. Without memc an entry
    // keeps the mode it already has.
    for (Entry& entry : entries_) {
        entry.second->display = true;
        if (memc) {
            entry.second->mode = LOCAL_DISPLAY_MODE_MEMC;
        }
    }
    if (SetPreviewParam() != 0) {
        LDV_LOG(LEVEL_ERROR, "SetPreviewParam failed!");
        return -1;
    }
    unsigned result = 0;
    {
        DisplayLock lock;
        result = display->SubmitDisplay();
    }
    if (result != 0) {
        LDV_LOG(LEVEL_ERROR, "DisplayPrimaryOutPort in start preview failed");
        return -1;
    }
    // The lock scope has ended, so observers run without the parameter mutex held by this method.
    NotifyStreamObservers([this](StreamCallback& notify) { notify.PreviewStatus(*this, true); });
    return 0;
}

// Works in any run state and submits nothing. The view reaches the screen with the next
// submission, for example from RefreshDisplay.
int LocalDisplayStream::SetDisplayParam(Parameters& parameters)
{
    SavePreviewParam(parameters);
    return SetPreviewParam();
}

// Removes every entry of the surface. An unknown surface is not an error and returns 0. No
// submission is made here.
int LocalDisplayStream::EraseDisplayParam(unsigned long surface)
{
    // Resolved before the loop, since the loop may erase the first entry, which names the display.
    DisplayInterface* display = GetDisplayInterface();
    if (display == nullptr) {
        LDV_LOG(LEVEL_ERROR, kNoInterface);
        return -1;
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second->surface == surface) {
            display->FreeParamId(it->first);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    return 0;
}

// Hides the views, submits that, then frees their ids. With no entries it returns 0 without
// touching the display or telling observers. If a SetParam fails, the entries are kept.
int LocalDisplayStream::StopPreview()
{
    if (entries_.empty()) {
        return 0;
    }
    DisplayInterface* display = GetDisplayInterface();
    if (display == nullptr) {
        LDV_LOG(LEVEL_ERROR, kNoInterface);
        return -1;
    }
    unsigned result = 0;
    {
        DisplayLock lock;
        for (Entry& entry : entries_) {
            entry.second->display = false;
            if (display->SetParam(entry.first, *entry.second) != 0) {
                LDV_LOG(LEVEL_ERROR, "SetParam[%#x] failed!", entry.first);
                return -1;
            }
        }
        result = display->SubmitDisplay();
        // The ids are freed only after the submission that carries the hidden state.
        for (Entry& entry : entries_) {
            display->FreeParamId(entry.first);
        }
    }
    entries_.clear();
    if (result != 0) {
        LDV_LOG(LEVEL_ERROR, "DisplayPrimaryOutPort in stop preview failed");
        return -1;
    }
    NotifyStreamObservers([this](StreamCallback& notify) { notify.PreviewStatus(*this, false); });
    LDV_LOG(LEVEL_INFO, "stop preview succeed");
    return 0;
}

// Submits what the display control already stores, without rewriting any entry. It does nothing
// before the first successful SetPreviewParam or while the stream is not running.
void LocalDisplayStream::RefreshDisplay()
{
    if (!displayWritten_ || RunStatus() != RUNNING) {
        return;
    }
    DisplayInterface* display = GetDisplayInterface();
    if (display == nullptr) {
        LDV_LOG(LEVEL_ERROR, kNoInterface);
        return;
    }
    unsigned result = 0;
    {
        DisplayLock lock;
        result = display->SubmitDisplay();
    }
    if (result != 0) {
        LDV_LOG(LEVEL_ERROR, "SubmitDisplay failed.");
    } else {
        LDV_LOG(LEVEL_INFO, "submit display success");
    }
}

void LocalDisplayStream::UpdateMotionFluencyDisplayMode()
{
    DisplayInterface* display = GetDisplayInterface();
    if (display == nullptr) {
        LDV_LOG(LEVEL_ERROR, kNoInterface);
        return;
    }
    if (!display->IsSupportMemc()) {
        LDV_TRACE(LEVEL_INFO, "current displayControl not support Memc. stream[%#x]", StreamId());
        return;
    }
    const uint32_t mode = motionFluencyMode_ != 0 ? LOCAL_DISPLAY_MODE_MEMC : 0;
    {
        /* the control shows its stored copies: the new mode must reach them */
        DisplayLock lock;
        for (Entry& entry : entries_) {
            entry.second->mode = mode;
            // An entry without a valid id only keeps the mode in its own copy, and the next
            // SetPreviewParam writes it.
            if (display->IsParamIdValid(entry.first)) {
                (void)display->SetParam(entry.first, *entry.second);
            }
        }
    }
    // Called after the lock scope, because RefreshDisplay takes the lock itself.
    RefreshDisplay();
}
