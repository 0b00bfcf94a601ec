// Screen monitor: asks the X server every 300 ms for its monitors (RandR) and
// reports up to five of them as input ports 90 to 94.
#ifndef VDM_SCREEN_MONITOR_H
#define VDM_SCREEN_MONITOR_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "nuvi_video_vdm.h"

struct _XDisplay;
struct _XRRModeInfo;

namespace VideoVdm {

constexpr u32 kScreenSlots = 5;
constexpr u32 kFirstScreenPort = 90;

struct ScreenInfo {
    std::string name;  // the monitor's name as the X server gives it
    i32 width = 0;
    i32 height = 0;
    u32 fps = 0;
    i32 x = 0;
    i32 y = 0;
    u32 used = 0;
};

class ScreenManager {
public:
    static ScreenManager &GetInstance();
    ~ScreenManager();
    ScreenManager(const ScreenManager &) = delete;
    ScreenManager &operator=(const ScreenManager &) = delete;

    u32 RegisterVdmCallback(VdmRegisterFunctionParam param);

    // Refresh rate of a mode in frames per second, rounded; 0 without totals.
    static u32 GetFrequency(const _XRRModeInfo *mode);
    // The slots from the monitors taken in the server's order (each of
    // positive size): at most five, or on the two operating-system variants
    // with more than one monitor only the leftmost, then topmost.
    static std::vector<ScreenInfo> PickScreens(const std::vector<ScreenInfo> &monitors, bool leftmostOnly);
    static u32 ConvertToVdmInfo(const ScreenInfo &screen, VideoVdmViInfo &record);

private:
    ScreenManager();
    static void *ScreenMonitorThread(void *arg);
    void MonitorScreenInfo();
    u32 UpdateScreenInfo(_XDisplay *display);
    static u32 QueryScreensFps(_XDisplay *display, unsigned long root, std::map<std::string, u32> &rates);
    void ReportScreens(VideoVdmViInfo (&told)[kScreenSlots]);
    bool Registered(VdmRegisterFunctionParam &out);

    std::atomic<bool> m_running{true};
    bool m_isUos = false;
    bool m_isKos = false;
    ScreenInfo m_slots[kScreenSlots];  // monitor thread only
    pthread_t m_thread{};
    bool m_threadStarted = false;      // written by the constructor only
    std::mutex m_lock;
    std::condition_variable m_wake;    // stop, thread end
    bool m_threadDone = false;         // guarded by m_lock
    VdmRegisterFunctionParam m_ops{};  // guarded by m_lock
    std::atomic<bool> m_registered{false};  // set after m_ops
};

}  // namespace VideoVdm

#endif  // VDM_SCREEN_MONITOR_H
