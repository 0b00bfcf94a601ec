// Screen monitor: asks the X server every 300 ms for its monitors (RandR),
// keeps up to five in slots and reports the slots that have an input port of
// the engine (90 and 91); a monitor in a slot without a port is logged once.
#ifndef VDM_SCREEN_MONITOR_H
#define VDM_SCREEN_MONITOR_H

#include <pthread.h>

#include <atomic>
#include <cstdint>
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
// The screen inputs of the engine's port table: slots 0 and 1 (ports 90 and
// 91); the slots after them have no port.
constexpr u32 kScreenPorts = VDM_VI_PORT_NUM - kFirstScreenPort;
static_assert(kScreenPorts == 2 && kScreenPorts <= kScreenSlots, "screen ports 90 and 91");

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

    // Registration starts the monitor thread, when it does not run; Stop
    // drops the registration and ends the thread (joined on return).
    u32 RegisterVdmCallback(VdmRegisterFunctionParam param);
    void Stop();
    bool Running();

    // Refresh rate of a mode in frames per second, rounded; 0 without totals.
    static u32 GetFrequency(const _XRRModeInfo *mode);
    // The frame rate of a monitor: its output's refresh rate, 30 when the monitor has no output of its name or
    // the output's mode gives no rate (a virtual screen's mode has no dot clock).
    static u32 MonitorFps(const std::map<std::string, u32> &rates, const std::string &name);
    // The slots from the monitors taken in the server's order (each of
    // positive size): at most five, or on the two operating-system variants
    // with more than one monitor only the leftmost, then topmost.
    static std::vector<ScreenInfo> PickScreens(const std::vector<ScreenInfo> &monitors, bool leftmostOnly);
    static u32 ConvertToVdmInfo(const ScreenInfo &screen, VideoVdmViInfo &record);
    // Passes of the monitor thread so far (slot refresh and reports done).
    uint64_t Passes() const { return m_passes.load(); }

private:
    ScreenManager();
    static void *ScreenMonitorThread(void *arg);
    void MonitorScreenInfo();
    u32 UpdateScreenInfo(_XDisplay *display);
    static u32 QueryScreensFps(_XDisplay *display, unsigned long root, std::map<std::string, u32> &rates);
    void ReportScreens(VideoVdmViInfo (&told)[kScreenPorts]);
    void LogScreensWithoutPort();
    bool Registered(VdmRegisterFunctionParam &out);

    void Start();

    std::mutex m_lifeLock;             // start and stop of the thread; taken before m_lock
    std::atomic<bool> m_running{false};
    bool m_isUos = false;
    bool m_isKos = false;
    ScreenInfo m_slots[kScreenSlots];  // monitor thread only
    std::vector<std::string> m_unported;  // names logged as without a port; monitor thread only
    // What a pass need not ask the server again; monitor thread only. An
    // atom's name never changes; the output rates are asked again after a
    // RandR event.
    std::map<unsigned long, std::string> m_atomNames;
    std::map<int, std::map<std::string, u32>> m_rates;  // by screen
    bool m_ratesStale = true;
    std::atomic<uint64_t> m_passes{0};
    pthread_t m_thread{};              // guarded by m_lifeLock
    bool m_threadStarted = false;      // guarded by m_lifeLock
    std::mutex m_lock;
    std::condition_variable m_wake;    // stop, thread end
    bool m_threadDone = true;          // guarded by m_lock
    VdmRegisterFunctionParam m_ops{};  // guarded by m_lock
    std::atomic<bool> m_registered{false};  // set after m_ops
};

}  // namespace VideoVdm

#endif  // VDM_SCREEN_MONITOR_H
