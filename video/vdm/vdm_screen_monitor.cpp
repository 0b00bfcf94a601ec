// Screen monitor: X11 monitors as screen input ports 90 and 91.
#include "vdm_screen_monitor.h"

#include <algorithm>
#include <chrono>

#include "jvqv_trace.h"
#include "os_thread.h"
#include "video_adapt_common.h"

// Xlib's macros (None, Bool, Status...) clash with C++ headers: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace VideoVdm {

namespace {

constexpr u32 kPollMs = 300;
constexpr u32 kScreenPortMode = 8;
constexpr u32 kDefaultFps = 30;
constexpr unsigned long kDoubleScan = 0x20;
constexpr unsigned long kInterlace = 0x10;

}  // namespace

ScreenManager &ScreenManager::GetInstance()
{
    static ScreenManager instance;
    return instance;
}

ScreenManager::ScreenManager()
{
    m_isUos = IsTalpoUOS();
    m_isKos = IsTalpoKOS();
}

ScreenManager::~ScreenManager()
{
    Stop();
}

void ScreenManager::Start()
{
    std::lock_guard<std::mutex> life(m_lifeLock);
    if (m_threadStarted) {
        return;
    }
    m_running.store(true);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_threadDone = false;
    }
    if (OsPthreadCreate(&m_thread, nullptr, ScreenMonitorThread, this) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "OsPthreadCreate ScreenMonitorThread failed!");
        m_running.store(false);
        return;
    }
    m_threadStarted = true;
}

void ScreenManager::Stop()
{
    std::lock_guard<std::mutex> life(m_lifeLock);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_running.store(false);
        m_registered.store(false, std::memory_order_release);
        m_ops = VdmRegisterFunctionParam{};
    }
    m_wake.notify_all();
    if (m_threadStarted) {
        // The thread touches this object until its pass ends; wait for that (bounded).
        std::unique_lock<std::mutex> guard(m_lock);
        if (!m_wake.wait_for(guard, std::chrono::seconds(5), [this] { return m_threadDone; })) {
            JVQV_LOG(JVQV_LOG_ERROR, "monitor thread did not end");
        }
        m_threadStarted = false;
    }
}

bool ScreenManager::Running()
{
    std::lock_guard<std::mutex> life(m_lifeLock);
    return m_threadStarted;
}

u32 ScreenManager::RegisterVdmCallback(VdmRegisterFunctionParam param)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ops = param;
        m_ops.registered = 1;
        m_registered.store(true, std::memory_order_release);
    }
    Start();
    return 0;
}

bool ScreenManager::Registered(VdmRegisterFunctionParam &out)
{
    std::lock_guard<std::mutex> guard(m_lock);
    out = m_ops;
    return m_registered.load(std::memory_order_acquire);
}

u32 ScreenManager::GetFrequency(const _XRRModeInfo *mode)
{
    u32 total = mode->hTotal * mode->vTotal;
    if (total == 0) {
        return 0;
    }
    if ((mode->modeFlags & kDoubleScan) != 0) {
        total *= 2;
    }
    if ((mode->modeFlags & kInterlace) != 0) {
        total /= 2;
    }
    if (total == 0) {
        return 0;
    }
    return static_cast<u32>((mode->dotClock + total / 2) / total);
}

std::vector<ScreenInfo> ScreenManager::PickScreens(const std::vector<ScreenInfo> &monitors, bool leftmostOnly)
{
    std::vector<ScreenInfo> taken;
    for (const ScreenInfo &monitor : monitors) {
        if (taken.size() >= kScreenSlots) {
            break;
        }
        if (monitor.width > 0 && monitor.height > 0) {
            taken.push_back(monitor);
            taken.back().used = 1;
        }
    }
    if (leftmostOnly && taken.size() > 1) {
        std::stable_sort(taken.begin(), taken.end(), [](const ScreenInfo &a, const ScreenInfo &b) {
            return a.x != b.x ? a.x < b.x : a.y < b.y;
        });
        auto first = std::find_if(taken.begin(), taken.end(),
                                  [](const ScreenInfo &s) { return s.width != 0 && s.height != 0; });
        std::vector<ScreenInfo> one;
        if (first != taken.end()) {
            one.push_back(*first);
        }
        return one;
    }
    return taken;
}

u32 ScreenManager::ConvertToVdmInfo(const ScreenInfo &screen, VideoVdmViInfo &record)
{
    if (screen.used == 0) {
        JVQV_LOG(JVQV_LOG_DEBUG, "Screen is unused, no need to convert param");
        return 1;
    }
    record.fps = screen.fps;
    record.width = static_cast<u32>(screen.width);
    record.height = static_cast<u32>(screen.height);
    record.posX = screen.x;
    record.posY = screen.y;
    record.colorSpace = 0;
    record.colorDepth = 2;
    return 0;
}

void *ScreenManager::ScreenMonitorThread(void *arg)
{
    OsPthreadSetName("SCREEN_MONITOR");
    OsPthreadDetach(OsPthreadSelf());
    auto *self = static_cast<ScreenManager *>(arg);
    self->MonitorScreenInfo();
    std::lock_guard<std::mutex> guard(self->m_lock);
    self->m_threadDone = true;
    self->m_wake.notify_all();
    return nullptr;
}

void ScreenManager::MonitorScreenInfo()
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", "display");
        return;
    }
    // Without RandR 1.5 every monitor query would end the process through
    // Xlib's error handler.
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        major < 1 || (major == 1 && minor < 5)) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", "RandR 1.5");
        XCloseDisplay(display);
        return;
    }
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        XRRSelectInput(display, RootWindow(display, screen),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    }
    m_atomNames.clear();
    m_rates.clear();
    m_ratesStale = true;
    VideoVdmViInfo told[kScreenPorts] = {};
    while (m_running.load()) {
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_wake.wait_for(guard, std::chrono::milliseconds(kPollMs), [this] { return !m_running.load(); });
        }
        if (!m_running.load()) {
            break;
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            m_ratesStale = true;
        }
        UpdateScreenInfo(display);
        LogScreensWithoutPort();
        ReportScreens(told);
        m_passes.fetch_add(1);
    }
    XCloseDisplay(display);
}

// Once per monitor that comes into a slot after the ported ones, not on
// every pass it stays there.
void ScreenManager::LogScreensWithoutPort()
{
    std::vector<std::string> unported;
    for (u32 i = kScreenPorts; i < kScreenSlots; ++i) {
        const ScreenInfo &slot = m_slots[i];
        if (slot.used == 0) {
            continue;
        }
        unported.push_back(slot.name);
        if (std::find(m_unported.begin(), m_unported.end(), slot.name) == m_unported.end()) {
            JVQV_LOG(JVQV_LOG_WARNING, "screen %s %dx%d+%d+%d has no input port, not reported", slot.name.c_str(),
                     static_cast<int>(slot.width), static_cast<int>(slot.height), static_cast<int>(slot.x),
                     static_cast<int>(slot.y));
        }
    }
    m_unported.swap(unported);
}

void ScreenManager::ReportScreens(VideoVdmViInfo (&told)[kScreenPorts])
{
    VdmRegisterFunctionParam ops{};
    const bool registered = Registered(ops);
    for (u32 i = 0; i < kScreenPorts; ++i) {
        const u32 port = kFirstScreenPort + i;
        if (!registered) {
            JVQV_LOG(JVQV_LOG_DEBUG, "vdmCallback has not been registered!");
            return;
        }
        const ScreenInfo &slot = m_slots[i];
        VideoVdmViInfo &record = told[i];
        // What the engine was told changes only once a report went out, so a
        // report that failed goes out again on the next pass.
        if (record.plugStatus == 0 && slot.used != 0) {
            const bool sent = ops.viPortPlug != nullptr && ops.viPortPlug(port, kScreenPortMode, "", "") == 0;
            if (!sent) {
                continue;
            }
            record.port = port;
            record.plugStatus = 1;
        }
        if (slot.used != 0) {
            if (record.width != static_cast<u32>(slot.width) || record.height != static_cast<u32>(slot.height) ||
                record.fps != slot.fps) {
                VideoVdmViInfo next = record;
                ConvertToVdmInfo(slot, next);
                if (ops.viPixelInfo != nullptr && ops.viPixelInfo(port, next) == 0) {
                    record = next;
                }
            }
        } else if (record.plugStatus != 0) {
            if (ops.viPortOut != nullptr && ops.viPortOut(port) == 0) {
                record = VideoVdmViInfo{};
            }
        }
    }
}

u32 ScreenManager::UpdateScreenInfo(_XDisplay *display)
{
    if (display == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", "display");
        return 1;
    }
    std::vector<ScreenInfo> monitors;
    bool fresh = true;  // every screen's rates read whole
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        const Window root = RootWindow(display, screen);
        std::map<std::string, u32> &rates = m_rates[screen];
        if (m_ratesStale) {
            rates.clear();
            fresh = QueryScreensFps(display, root, rates) == 0 && fresh;
        }
        int count = 0;
        XRRMonitorInfo *list = XRRGetMonitors(display, root, True, &count);
        if (list == nullptr) {
            continue;
        }
        for (int i = 0; i < count && monitors.size() < kScreenSlots; ++i) {
            const XRRMonitorInfo &m = list[i];
            if (m.width <= 0 || m.height <= 0) {
                continue;
            }
            ScreenInfo info;
            const auto known = m_atomNames.find(m.name);
            if (known != m_atomNames.end()) {
                info.name = known->second;
            } else if (char *name = XGetAtomName(display, m.name)) {
                info.name = name;
                XFree(name);
                m_atomNames.emplace(m.name, info.name);
            }
            info.width = m.width;
            info.height = m.height;
            info.x = m.x;
            info.y = m.y;
            info.fps = MonitorFps(rates, info.name);
            monitors.push_back(info);
        }
        XRRFreeMonitors(list);
    }
    m_ratesStale = !fresh;
    const std::vector<ScreenInfo> taken = PickScreens(monitors, m_isUos || m_isKos);
    for (u32 i = 0; i < kScreenSlots; ++i) {
        if (i < taken.size()) {
            m_slots[i] = taken[i];
        } else {
            m_slots[i].used = 0;
        }
    }
    return 0;
}

u32 ScreenManager::MonitorFps(const std::map<std::string, u32> &rates, const std::string &name)
{
    const auto rate = rates.find(name);
    return rate != rates.end() && rate->second != 0 ? rate->second : kDefaultFps;
}

u32 ScreenManager::QueryScreensFps(_XDisplay *display, unsigned long root, std::map<std::string, u32> &rates)
{
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(display, root);
    if (res == nullptr) {
        return 1;
    }
    u32 ret = 0;
    for (int i = 0; i < res->noutput; ++i) {
        XRROutputInfo *output = XRRGetOutputInfo(display, res, res->outputs[i]);
        if (output == nullptr) {
            ret = 1;
            break;
        }
        if (output->connection == RR_Connected && output->nmode > 0) {
            const RRMode first = output->modes[0];
            for (int m = 0; m < res->nmode; ++m) {
                if (res->modes[m].id == first) {
                    const std::string name(output->name, static_cast<size_t>(output->nameLen));
                    rates.emplace(name, GetFrequency(&res->modes[m]));
                    break;
                }
            }
        }
        XRRFreeOutputInfo(output);
    }
    XRRFreeScreenResources(res);
    return ret;
}

}  // namespace VideoVdm
