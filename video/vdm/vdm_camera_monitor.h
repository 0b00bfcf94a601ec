// Camera monitor: scans the V4L2 capture nodes and reports the cameras it
// finds as input ports 10 to 15. After a complete scan it waits for a change
// in the nodes' folder; while a scan could not open every node it scans
// again every 300 ms.
#ifndef VDM_CAMERA_MONITOR_H
#define VDM_CAMERA_MONITOR_H

#include <linux/videodev2.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "nuvi_video_vdm.h"

struct CameraInfoLinux {
    u32 port = 0;
    std::string deviceName;   // V4L2 card name
    std::string symbolicLink; // V4L2 bus information, the camera's key
    u32 width = 0;
    u32 height = 0;
    u32 framerate = 0;
    u32 plugStatus = 0;
};

struct ResolutionFormatLinux {
    u32 width = 0;
    u32 height = 0;
    u32 framerate = 0;
    u32 imageFormat = 0;
};

struct FramerateInfoLinux {
    u32 denominator = 0;
    u32 numerator = 0;
    u32 framerate = 0;
};

namespace VideoVdm {

// Where the camera monitor finds its nodes and how it asks them. The prefix
// gets the node number appended ("/dev/video" by default); the ioctl is
// ::ioctl by default. Tests point both at fake nodes.
using CameraIoctlFunc = int (*)(int fd, unsigned long request, void *arg);
void SetCameraNodePrefix(const std::string &prefix);
void SetCameraIoctl(CameraIoctlFunc fn);

}  // namespace VideoVdm

class CameraDeviceManager {
public:
    static CameraDeviceManager &GetInstance();
    ~CameraDeviceManager();
    CameraDeviceManager(const CameraDeviceManager &) = delete;
    CameraDeviceManager &operator=(const CameraDeviceManager &) = delete;

    // Registration starts the monitor thread, when it does not run; Stop
    // drops the registration and ends the thread (joined on return).
    u32 RegisterVdmCallback(VdmRegisterFunctionParam param);
    void Stop();
    bool Running();

    // Steps of one pass, public for the tests of the format choice.
    static bool GetCameraBestFramerate(int fd, u32 pixelFormat, u32 width, u32 height, u32 &rate);
    static bool DealDiscreteFramerate(int fd, u32 pixelFormat, u32 width, u32 height, u32 &rate);
    static bool DealStepFramerate(const v4l2_frmivalenum &interval, u32 &rate);
    static u32 ImageFormatConvert(u32 pixelFormat);
    static bool GetBestCapability(CameraInfoLinux &camera, std::vector<ResolutionFormatLinux> &list);

private:
    using ReportedMap = std::map<std::string, VideoVdmViInfo>;

    CameraDeviceManager();
    static void *MonitorThread(void *arg);
    void Run();
    bool Registered(VdmRegisterFunctionParam &out);
    void UpdateCameraInfo();
    static bool CheckIsValidCamera(const std::string &symbolicLink, u32 deviceCaps, int fd);
    static bool GetCameraCapabilityList(int fd, std::vector<ResolutionFormatLinux> &list);
    void RepoertDeviceInfo(const VdmRegisterFunctionParam &ops, ReportedMap &reported,
                           std::vector<std::string> &dropList);
    void PullOutOrResolutionChange(const VdmRegisterFunctionParam &ops, const std::string &key,
                                   VideoVdmViInfo &record, std::vector<std::string> &dropList);
    void DealDevInsert(const VdmRegisterFunctionParam &ops, ReportedMap &reported);
    bool FindIdleViPort(u32 &port);
    static void ConvertToVdmInfo(const CameraInfoLinux &camera, VideoVdmViInfo &record);

    void Start();
    // Waits until a node of the prefix changes, or a stop or registration;
    // false when the folder cannot be watched.
    bool WaitForNodeChange(const std::string &prefix);
    void Wake();

    std::mutex m_lifeLock;         // start and stop of the thread; taken before m_lock
    std::atomic<bool> m_running{false};
    bool m_threadStarted = false;  // guarded by m_lifeLock
    pthread_t m_thread{};          // guarded by m_lifeLock
    std::map<u32, u32> m_portUse;                      // port -> 0 free, 1 given; monitor thread only
    std::map<std::string, CameraInfoLinux> m_cameras;  // last complete scan; monitor thread only
    std::mutex m_lock;
    std::condition_variable m_wake;                    // registration, stop, thread end
    bool m_threadDone = true;                          // guarded by m_lock
    VdmRegisterFunctionParam m_ops{};                  // guarded by m_lock
    std::atomic<bool> m_registered{false};             // set after m_ops
    int m_wakeFd = -1;                                 // eventfd: stop and registration
    int m_watchFd = -1;                                // inotify on the nodes' folder; monitor thread only
    std::string m_watchedDir;                          // monitor thread only
    bool m_scanComplete = false;                       // every node of the last scan opened; monitor thread only
};

#endif  // VDM_CAMERA_MONITOR_H
