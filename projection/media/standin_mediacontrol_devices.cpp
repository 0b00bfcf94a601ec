// Stand-in for the media-control device modules' screen source until they
// are built: the X server's monitors through XRandR.
#include "standin_mediacontrol_devices.h"

#include <mutex>

#include "pc_cfg.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_util.h"

// Xlib's macros (Bool, Status, None, ...) come after every other header.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

u8 ProjectionClientMonitorCursorShapeSupport(u32)
{
    return 0;
}

/* The X server's monitors, while no screen source of the media-control
 * server lists them. */
namespace {

constexpr u32 kScreenLinked = 1;
constexpr u32 kScreenPrimary = 0;
constexpr u32 kScreenExtended = 1;
constexpr u32 kScreenChoiceDefaultPicture = 2;  // no snapshots here, so no live thumbnail
constexpr int kRandrMonitorsMajor = 1;
constexpr int kRandrMonitorsMinor = 5;

bool HasRandrMonitors(Display *display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)) {
        return false;
    }
    return major > kRandrMonitorsMajor || (major == kRandrMonitorsMajor && minor >= kRandrMonitorsMinor);
}

}  // namespace

u32 StandinXrandrScreenInfo(PontivarScreenCaptureInfo *list, u32 capacity)
{
    if (list == nullptr) {
        return PC_MEDIA_NOT_AVAILABLE;
    }
    for (u32 i = 0; i < capacity; ++i) {
        list[i] = PontivarScreenCaptureInfo{};
    }
    int count = 0;
    {
        // A connection of its own for each question: the answer is the X
        // server's current one, and no other thread shares the connection.
        // The screen-size timer, the window and the session ask at once;
        // their connections open and close one at a time.
        PcLockGuard<std::mutex> hold(PcXConnectionLock(), PC_LOCK_X_CONNECTION);
        Display *display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            PC_LOG(PC_LOG_WARN, "screen list: no display");
            return PC_MEDIA_NOT_AVAILABLE;
        }
        if (!HasRandrMonitors(display)) {
            PC_LOG(PC_LOG_WARN, "screen list: no RandR monitors");
            XCloseDisplay(display);
            return PC_MEDIA_NOT_AVAILABLE;
        }
        XRRMonitorInfo *monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
        if (monitors == nullptr) {
            count = 0;
        }
        int primary = 0;  // the first monitor when none is marked primary
        for (int i = 0; i < count; ++i) {
            if (monitors[i].primary) {
                primary = i;
                break;
            }
        }
        u32 n = 0;
        for (int i = 0; i < count && n < capacity; ++i) {
            PontivarScreenCaptureInfo &entry = list[n++];
            entry.linkState = kScreenLinked;
            entry.x = static_cast<u32>(monitors[i].x);
            entry.y = static_cast<u32>(monitors[i].y);
            entry.width = static_cast<u32>(monitors[i].width);
            entry.height = static_cast<u32>(monitors[i].height);
            entry.screenType = i == primary ? kScreenPrimary : kScreenExtended;
            entry.screenTypeChoice = kScreenChoiceDefaultPicture;
            PC_LOG(PC_LOG_INFO, "X screen info %d %d %d %d %d %d %d",
                   static_cast<i32>(entry.linkState), static_cast<i32>(entry.x), static_cast<i32>(entry.y),
                   static_cast<i32>(entry.width), static_cast<i32>(entry.height), static_cast<i32>(entry.screenType),
                   static_cast<i32>(entry.screenTypeChoice));
        }
        if (monitors != nullptr) {
            XRRFreeMonitors(monitors);
        }
        XCloseDisplay(display);
    }
    // Every active monitor is linked; the configuration keeps the display
    // screen only while there are two or more.
    ProjectionClientSetScreenNum(static_cast<u32>(count));
    return 0;
}
