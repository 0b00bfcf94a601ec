// Camera monitor: V4L2 capture devices as camera input ports 10 to 15.
#include "vdm_camera_monitor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "jvqv_trace.h"
#include "os_thread.h"
#include "secbnd.h"

namespace {

// Runs a monitor thread that scans numbered V4L2 nodes, picks one size and frame rate per camera
// and reports plugging, changes and removal through the registered operations. RegisterVdmCallback
// stores the operations and starts the thread; a pass of Run waits, rebuilds m_cameras in
// UpdateCameraInfo, then lets RepoertDeviceInfo compare that map with what was reported before.
// The port table, the camera map and the inotify watch belong to the thread, while m_lock guards
// the registration and m_lifeLock the thread's start and end. Timed waits sleep on the condition
// variable and the node wait sleeps in poll on an eventfd, so Stop has to signal both.
constexpr u32 kNodeCount = 64;
constexpr u32 kPollMs = 300;
constexpr u32 kCameraPortMode = 3;
constexpr u32 kFirstCameraPort = 10;
constexpr u32 kCameraPortCount = 6;
constexpr u32 kRateMin = 20;
constexpr u32 kRateMax = 30;
constexpr u32 kBusNameLen = 32;

const u32 kPixelFormats[] = { V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YUYV };

struct Size {
    u32 width;
    u32 height;
};
// The order of these entries has no effect: GetBestCapability takes the first match in its own
// sorted list, not in this one.
const Size kPreferredSizes[] = { { 1280, 720 }, { 640, 360 } };

// ::ioctl is variadic, so it needs this wrapper to fit the CameraIoctlFunc pointer type.
int SystemIoctl(int fd, unsigned long request, void *arg) { return ::ioctl(fd, request, arg); }

// The prefix is a string and needs the lock; the function pointer is atomic, so it can be swapped
// while the monitor thread is making calls.
struct Seam {
    std::mutex lock;
    std::string prefix = "/dev/video";
    std::atomic<VideoVdm::CameraIoctlFunc> ioctl{ SystemIoctl };
};

Seam &TheSeam()
{
    static Seam seam;
    return seam;
}

// Returns a copy, so the caller works with one stable prefix after the lock is released.
std::string NodePrefix()
{
    Seam &seam = TheSeam();
    std::lock_guard<std::mutex> guard(seam.lock);
    return seam.prefix;
}

int CamIoctl(int fd, unsigned long request, void *arg)
{
    return TheSeam().ioctl.load(std::memory_order_acquire)(fd, request, arg);
}

// A text field of the driver, which need not end with a terminator.
std::string FieldText(const __u8 *field, size_t size)
{
    const char *text = reinterpret_cast<const char *>(field);
    return std::string(text, strnlen(text, size));
}

}  // namespace

namespace VideoVdm {

// This does not wake a monitor that is waiting for a node change; the new prefix counts from the
// next time Run or UpdateCameraInfo asks for it.
void SetCameraNodePrefix(const std::string &prefix)
{
    Seam &seam = TheSeam();
    std::lock_guard<std::mutex> guard(seam.lock);
    seam.prefix = prefix;
}

// Null puts the system call back, so CamIoctl never loads a null pointer.
void SetCameraIoctl(CameraIoctlFunc fn)
{
    TheSeam().ioctl.store(fn != nullptr ? fn : SystemIoctl, std::memory_order_release);
}

}  // namespace VideoVdm

CameraDeviceManager &CameraDeviceManager::GetInstance()
{
    static CameraDeviceManager instance;
    return instance;
}

CameraDeviceManager::CameraDeviceManager()
{
    JVQV_LOG(JVQV_LOG_INFO, "CameraDeviceManager");
    // If this fails, m_wakeFd stays negative: Wake does nothing and WaitForNodeChange returns
    // false, which leaves Run with its timed polling. Non-blocking mode keeps both the write in
    // Wake and the read in the monitor from stalling.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CameraDeviceManager::~CameraDeviceManager()
{
    JVQV_LOG(JVQV_LOG_INFO, "~CameraDeviceManager");
    // Stop comes before the closes because the monitor thread may still be polling both
    // descriptors.
    Stop();
    for (int fd : { m_wakeFd, m_watchFd }) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// The eventfd counter keeps the signal until it is read, so a wake sent before the thread reaches
// poll is not lost; it makes the next WaitForNodeChange return at once.
void CameraDeviceManager::Wake()
{
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!write(m_wakeFd, &one, sizeof one);
    }
}

bool CameraDeviceManager::WaitForNodeChange(const std::string &prefix)
{
    // Splits the prefix into the folder to watch and the start of the node names: "/dev/video"
    // gives "/dev" and "video", "/video" gives "/" and "video", and a bare "video" is looked for
    // in the current folder.
    const size_t slash = prefix.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : prefix.substr(0, slash));
    const std::string base = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    if (m_wakeFd < 0) {
        return false;
    }
    // An existing watch is kept while the folder stays the same; a prefix that differs in the name
    // part alone changes just the comparison below.
    if (m_watchFd < 0 || dir != m_watchedDir) {
        if (m_watchFd >= 0) {
            close(m_watchFd);
        }
        // Cleared before the new watch is tried, so a failure below cannot leave the old folder's
        // name standing for a watch that no longer exists.
        m_watchedDir.clear();
        m_watchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_watchFd < 0) {
            return false;
        }
        // A node comes (made, then its rights set), goes or is renamed; a
        // file closed after writing (/dev/null, the terminals) is no change.
        const u32 mask = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                         IN_MOVE_SELF;
        if (inotify_add_watch(m_watchFd, dir.c_str(), mask) < 0) {
            close(m_watchFd);
            m_watchFd = -1;
            return false;
        }
        m_watchedDir = dir;
        // Made after the last scan: what changed before it is not known.
        return true;
    }
    for (;;) {
        pollfd fds[2] = { { m_wakeFd, POLLIN, 0 }, { m_watchFd, POLLIN, 0 } };
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A stop and a registration both arrive here, and several wakes collapse into one read.
        // True does not mean that a node changed, so Run checks m_running and the registration
        // again.
        if ((fds[0].revents & POLLIN) != 0) {
            uint64_t count = 0;
            (void)!read(m_wakeFd, &count, sizeof count);
            return true;
        }
        if ((fds[1].revents & POLLIN) == 0) {
            continue;
        }
        // Events of other entries of the folder are read and dropped.
        alignas(inotify_event) char buf[4096];
        bool ours = false;
        ssize_t n;
        // The descriptor is non-blocking, so the loop drains what is queued and ends when read
        // reports that nothing is left. Draining everything first turns a burst of events into one
        // rescan.
        while ((n = read(m_watchFd, buf, sizeof buf)) > 0) {
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto *ev = reinterpret_cast<const inotify_event *>(buf + at);
                // The kernel pads the name with zero bytes that ev->len includes, so the text is
                // cut at the first one. An event on the folder itself carries no name.
                const std::string name = ev->len > 0 ? std::string(ev->name, strnlen(ev->name, ev->len)) : "";
                // After a queue overflow events are missing, and the other three flags tell that
                // the watch or its folder is going, so each counts as a change whatever the name.
                // Otherwise the name must begin with the base: "video3" matches "video", "null"
                // does not.
                if ((ev->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0 ||
                    name.compare(0, base.size(), base) == 0) {
                    ours = true;
                }
                // Records vary in length; the next one starts after the fixed part plus the padded
                // name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
        if ((fds[1].revents & (POLLERR | POLLHUP)) != 0) {
            return false;
        }
        if (ours) {
            if (m_watchFd >= 0 && !m_watchedDir.empty()) {
                struct stat st {};
                if (stat(m_watchedDir.c_str(), &st) != 0) {
                    close(m_watchFd);
                    m_watchFd = -1;  // the folder went away: watched again next time
                }
            }
            return true;
        }
    }
}

void CameraDeviceManager::Start()
{
    std::lock_guard<std::mutex> life(m_lifeLock);
    // A second registration also comes through here and must not start another thread or reset the
    // port table of the running one.
    if (m_threadStarted) {
        return;
    }
    // A new run knows no camera yet: every port is free again.
    m_portUse.clear();
    for (u32 i = 0; i < kCameraPortCount; ++i) {
        m_portUse[kFirstCameraPort + i] = 0;
    }
    m_cameras.clear();
    // Set before the thread exists, because Run leaves its loop as soon as it reads false. The
    // same goes for m_threadDone below, which Stop waits on.
    m_running.store(true);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_threadDone = false;
    }
    if (OsPthreadCreate(&m_thread, nullptr, MonitorThread, this) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "OsPthreadCreate CameraMonitorThread failed!");
        // m_threadStarted stays false, so Stop will not wait for a thread that never ran and a
        // later registration can try again.
        m_running.store(false);
        return;
    }
    m_threadStarted = true;
}

// Must not be called from a report operation: those run on the monitor thread, and Stop would then
// wait for the very thread it is running on, until the time limit.
void CameraDeviceManager::Stop()
{
    std::lock_guard<std::mutex> life(m_lifeLock);
    {
        // The flags change under m_lock because the waits in Run test them under it; otherwise the
        // notification could fall between a test and the sleep and be missed.
        std::lock_guard<std::mutex> guard(m_lock);
        m_running.store(false);
        m_registered.store(false, std::memory_order_release);
        m_ops = VdmRegisterFunctionParam{};
    }
    // The thread may be asleep on the condition variable or in poll, and each needs its own
    // signal.
    m_wake.notify_all();
    Wake();
    if (m_threadStarted) {
        // The thread touches this object until its pass ends; wait for that (bounded).
        std::unique_lock<std::mutex> guard(m_lock);
        if (!m_wake.wait_for(guard, std::chrono::seconds(5), [this] { return m_threadDone; })) {
            JVQV_LOG(JVQV_LOG_ERROR, "monitor thread did not end");
        }
        m_threadStarted = false;
    }
}

bool CameraDeviceManager::Running()
{
    std::lock_guard<std::mutex> life(m_lifeLock);
    return m_threadStarted;
}

// The record is stored before Start, so a new thread finds it on its first pass. While the thread
// already runs, this swaps the record for the following passes; cameras already reported are not
// announced again.
u32 CameraDeviceManager::RegisterVdmCallback(VdmRegisterFunctionParam param)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ops = param;
        m_ops.registered = 1;
        m_registered.store(true, std::memory_order_release);
    }
    m_wake.notify_all();
    Wake();
    Start();
    return 0;
}

// Hands out a copy, so a pass can call the operations without holding m_lock, and a Stop in the
// middle of the pass does not clear the pointers it is using.
bool CameraDeviceManager::Registered(VdmRegisterFunctionParam &out)
{
    std::lock_guard<std::mutex> guard(m_lock);
    out = m_ops;
    return m_registered.load(std::memory_order_acquire);
}

void *CameraDeviceManager::MonitorThread(void *arg)
{
    OsPthreadSetName("CAMERA_MONITOR_LINUX");
    OsPthreadDetach(OsPthreadSelf());
    auto *self = static_cast<CameraDeviceManager *>(arg);
    self->Run();
    std::lock_guard<std::mutex> guard(self->m_lock);
    // Must come after Run has returned, since Stop takes this flag as the sign that the thread has
    // left the pass.
    self->m_threadDone = true;
    self->m_wake.notify_all();
    return nullptr;
}

void CameraDeviceManager::Run()
{
    // Holds what the receiver has been told, by camera key, and lives as long as this run; Start
    // frees the ports to match. It is kept apart from m_cameras, which a scan replaces as a whole.
    ReportedMap reported;
    std::vector<std::string> dropList;
    m_scanComplete = false;
    while (m_running.load()) {
        VdmRegisterFunctionParam ops{};
        if (!Registered(ops)) {
            reported.clear();
            m_scanComplete = false;
            std::unique_lock<std::mutex> guard(m_lock);
            m_wake.wait(guard, [this] { return !m_running.load() || m_registered.load(); });
            continue;
        }
        // A complete scan stands until a node changes; else the next one
        // comes after the poll period (also when the folder cannot be watched).
        if (!m_scanComplete || !WaitForNodeChange(NodePrefix())) {
            std::unique_lock<std::mutex> guard(m_lock);
            m_wake.wait_for(guard, std::chrono::milliseconds(kPollMs), [this] { return !m_running.load(); });
        }
        if (!m_running.load()) {
            break;
        }
        // Fetched again because the record may have been replaced or dropped during the wait.
        if (!Registered(ops)) {
            continue;
        }
        UpdateCameraInfo();
        RepoertDeviceInfo(ops, reported, dropList);
    }
}

// Builds a fresh map and swaps it in at the end, so a camera disappears from m_cameras by not
// being found again. The new entries have port 0; the port a camera was given survives in the
// reported record.
void CameraDeviceManager::UpdateCameraInfo()
{
    const std::string prefix = NodePrefix();
    std::map<std::string, CameraInfoLinux> scan;
    bool complete = true;
    for (u32 n = 0; n < kNodeCount; ++n) {
        const std::string node = prefix + std::to_string(n);
        struct stat st {};
        if (stat(node.c_str(), &st) != 0) {
            continue;
        }
        const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Saved first, since logging may change errno.
            const int err = errno;
            JVQV_LOG(JVQV_LOG_ERROR, "dev video%u open fail, errno %d", n, err);
            // EMFILE means that this process has no descriptor left and tells nothing about the
            // camera, so it is the one open error that marks the scan incomplete. After other
            // errors the node is skipped, and a later change of its rights raises IN_ATTRIB and a
            // new scan.
            if (err == EMFILE) {
                complete = false;
            }
            continue;
        }
        v4l2_capability cap {};
        if (CamIoctl(fd, VIDIOC_QUERYCAP, &cap) != 0) {
            close(fd);
            continue;
        }
        CameraInfoLinux camera;
        camera.deviceName = FieldText(cap.card, std::min<size_t>(sizeof cap.card, kBusNameLen));
        camera.symbolicLink = FieldText(cap.bus_info, std::min<size_t>(sizeof cap.bus_info, kBusNameLen));
        JVQV_TRACE(JVQV_TRACE_DEBUG, "camera name is  %s", camera.deviceName.c_str());
        // The capabilities field covers the whole device, while device_caps covers the opened
        // node. A camera may own a metadata node too, which would pass the capture test if the
        // device-wide bits were used.
        const u32 deviceCaps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
        if (!CheckIsValidCamera(camera.symbolicLink, deviceCaps, fd)) {
            close(fd);
            continue;
        }
        std::vector<ResolutionFormatLinux> list;
        if (!GetCameraCapabilityList(fd, list)) {
            JVQV_LOG(JVQV_LOG_WARNING, "Failed to query the camera[%s] resolution and frame rate.",
                     camera.symbolicLink.c_str());
            close(fd);
            continue;
        }
        close(fd);
        if (!GetBestCapability(camera, list)) {
            JVQV_LOG(JVQV_LOG_WARNING, "Failed to get the best capability of camera[%s].",
                     camera.symbolicLink.c_str());
            continue;
        }
        // Nodes that share the same bus information become one camera, and the higher-numbered
        // valid node replaces the earlier one.
        scan[camera.symbolicLink] = camera;
    }
    // An incomplete scan leaves the previous map in place, so cameras whose nodes could not be
    // opened are not reported as pulled out.
    if (complete) {
        m_cameras.swap(scan);
    }
    m_scanComplete = complete;
}

// Needs the node's own capability bits; reading the current format then confirms that the driver
// answers capture requests.
bool CameraDeviceManager::CheckIsValidCamera(const std::string &symbolicLink, u32 deviceCaps, int fd)
{
    if ((deviceCaps & V4L2_CAP_VIDEO_CAPTURE) == 0) {
        JVQV_LOG(JVQV_LOG_WARNING, "%s usb camera is not video capture device", symbolicLink.c_str());
        return false;
    }
    if ((deviceCaps & V4L2_CAP_STREAMING) == 0) {
        JVQV_LOG(JVQV_LOG_WARNING, "%s usb camera does not support streaming i/o", symbolicLink.c_str());
        return false;
    }
    v4l2_format format {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (CamIoctl(fd, VIDIOC_G_FMT, &format) != 0) {
        JVQV_LOG(JVQV_LOG_WARNING, "VIDIOC_G_FMT failed, fd: %d, errno0x%x, this is not usb camera", fd,
                 static_cast<u32>(errno));
        return false;
    }
    return true;
}

// Collects one entry per pixel format and frame size that has a usable rate, so the same size may
// appear once per format. False means that nothing usable was found.
bool CameraDeviceManager::GetCameraCapabilityList(int fd, std::vector<ResolutionFormatLinux> &list)
{
    for (u32 pixelFormat : kPixelFormats) {
        for (u32 index = 0;; ++index) {
            v4l2_frmsizeenum size {};
            size.index = index;
            size.pixel_format = pixelFormat;
            // The driver ends an enumeration by failing the call for the first index past the end,
            // so this branch is the normal way out for each format as well as the one for an
            // unsupported format.
            if (CamIoctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0) {
                const int err = errno;
                JVQV_LOG(JVQV_LOG_WARNING, "VIDIOC_ENUM_FRAMESIZES failed, fd: %d, errno: %u %s", fd,
                           static_cast<u32>(err), strerror(err));
                break;
            }
            u32 rate = 0;
            if (!GetCameraBestFramerate(fd, pixelFormat, size.discrete.width, size.discrete.height, rate)) {
                continue;
            }
            ResolutionFormatLinux entry;
            entry.width = size.discrete.width;
            entry.height = size.discrete.height;
            entry.framerate = rate;
            entry.imageFormat = ImageFormatConvert(pixelFormat);
            list.push_back(entry);
            JVQV_TRACE(JVQV_TRACE_DEBUG, "width = %u, height = %u, iamgeFormat = %u, framerate = %u", entry.width,
                       entry.height, entry.imageFormat, entry.framerate);
        }
    }
    if (list.empty()) {
        JVQV_LOG(JVQV_LOG_WARNING, "capabilityList is empty. fd = %d", fd);
        return false;
    }
    return true;
}

// Probes index 0 to learn how the driver describes its rates. Discrete intervals are then listed
// from the start again; the other kinds give their whole range in this one answer. The rate is
// written only on success.
bool CameraDeviceManager::GetCameraBestFramerate(int fd, u32 pixelFormat, u32 width, u32 height, u32 &rate)
{
    v4l2_frmivalenum interval {};
    interval.index = 0;
    interval.pixel_format = pixelFormat;
    interval.width = width;
    interval.height = height;
    if (CamIoctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) {
        const int err = errno;
        JVQV_LOG(JVQV_LOG_WARNING, "Failed to enumerate framerate.errno: %u %s", static_cast<u32>(err),
                 strerror(err));
        return false;
    }
    if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
        return DealDiscreteFramerate(fd, pixelFormat, width, height, rate);
    }
    return DealStepFramerate(interval, rate);
}

bool CameraDeviceManager::DealDiscreteFramerate(int fd, u32 pixelFormat, u32 width, u32 height, u32 &rate)
{
    std::vector<FramerateInfoLinux> rates;
    for (u32 index = 0;; ++index) {
        v4l2_frmivalenum interval {};
        interval.index = index;
        interval.pixel_format = pixelFormat;
        interval.width = width;
        interval.height = height;
        if (CamIoctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) {
            break;
        }
        const u32 den = interval.discrete.denominator;
        const u32 num = interval.discrete.numerator;
        JVQV_TRACE(JVQV_TRACE_DEBUG, "[%u/%u] fps", den, num);
        // The numerator is the divisor below, so a zero entry is skipped and the enumeration goes
        // on.
        if (num == 0) {
            JVQV_LOG(JVQV_LOG_WARNING, "Invalid [%u/%u] fps", den, num);
            continue;
        }
        // V4L2 gives seconds per frame, so the fraction is turned over and rounded down: 1/30
        // gives 30, 1001/30000 gives 29 and passes, while 1/15 gives 15 and 1/60 gives 60, both
        // outside 20 to 30.
        const u32 fps = den / num;
        if (fps < kRateMin || fps > kRateMax) {
            JVQV_TRACE(JVQV_TRACE_DEBUG, "[%u/%u] fps is out of range", den, num);
            continue;
        }
        rates.push_back(FramerateInfoLinux{ den, num, fps });
    }
    if (rates.empty()) {
        JVQV_LOG(JVQV_LOG_WARNING, "framerateList is empty");
        return false;
    }
    rate = std::max_element(rates.begin(), rates.end(), [](const FramerateInfoLinux &a, const FramerateInfoLinux &b) {
               return a.framerate < b.framerate;
           })->framerate;
    return true;
}

bool CameraDeviceManager::DealStepFramerate(const v4l2_frmivalenum &interval, u32 &rate)
{
    const v4l2_fract &min = interval.stepwise.min;
    const v4l2_fract &max = interval.stepwise.max;
    const v4l2_fract &step = interval.stepwise.step;
    JVQV_TRACE(JVQV_TRACE_DEBUG, "min[%u/%u]~max[%u/%u]fps [%u/%u]s per step", min.numerator, min.denominator,
               max.numerator, max.denominator, step.numerator, step.denominator);
    // Each numerator is a divisor below.
    if (min.numerator == 0 || max.numerator == 0 || step.numerator == 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Invalid FrameInterval Fraction Parameters.");
        return false;
    }
    const u32 a = min.denominator / min.numerator;
    const u32 b = max.denominator / max.numerator;
    const u32 s = step.denominator / step.numerator;
    JVQV_TRACE(JVQV_TRACE_DEBUG, "framerateMin[%u], framerateMax[%u], stepInterval[%u]", a, b, s);
    if (a > kRateMax || b < kRateMin) {
        JVQV_LOG(JVQV_LOG_WARNING, "Invalid FrameInterval Parameters.framerateMin[%u]", a);
        return false;
    }
    // Makes s at least 1, also ruling out a zero denominator. With s at 0 the loop below would
    // test the same candidate for ever.
    if (step.numerator > step.denominator) {
        JVQV_LOG(JVQV_LOG_WARNING, "Invalid stepInterval[%u]", s);
        return false;
    }
    // (a - b + k*s) + (b - k*s) == a, so the walk ends after about a / (2s)
    // steps.
    for (u32 k = 0; (a - b + k * s) < (b - k * s); ++k) {
        const u32 candidate = std::max(a, b - k * s);
        if (candidate >= kRateMin && candidate <= kRateMax) {
            rate = candidate;
            return true;
        }
    }
    JVQV_LOG(JVQV_LOG_WARNING, "Can't find suitable framerate.");
    return false;
}

// The code goes into the capability entry for the trace; GetBestCapability does not look at it, so
// the format has no say in the choice.
u32 CameraDeviceManager::ImageFormatConvert(u32 pixelFormat)
{
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUV420:
        return 1;
    case V4L2_PIX_FMT_YUYV:
        return 2;
    case V4L2_PIX_FMT_MJPEG:
        return 0;
    default:
        return 3;
    }
}

// Reorders the caller's list and copies one entry's size and rate into camera; the other camera
// fields stay as they were.
bool CameraDeviceManager::GetBestCapability(CameraInfoLinux &camera, std::vector<ResolutionFormatLinux> &list)
{
    if (list.empty()) {
        JVQV_LOG(JVQV_LOG_WARNING, "capabilityList is empty!");
        return false;
    }
    // Puts lower rates first and wider sizes first within a rate; the stable sort keeps the
    // driver's order for equal pairs. So 1280x720 at 30, 640x360 at 30 and 640x480 at 25 become
    // 640x480, 1280x720, 640x360.
    std::stable_sort(list.begin(), list.end(), [](const ResolutionFormatLinux &a, const ResolutionFormatLinux &b) {
        if (a.framerate != b.framerate) {
            return a.framerate < b.framerate;
        }
        return a.width > b.width;
    });
    // The fallback when no preferred size turns up. In the example above 640x480 is held first,
    // then 1280x720 at 30 replaces it and ends the search. With just 1920x1080 and 800x600 at 30,
    // the front entry 1920x1080 stays, although it is wider than 1280.
    const ResolutionFormatLinux *best = &list.front();
    for (const ResolutionFormatLinux &entry : list) {
        if (entry.width == 1280 && entry.height == 720 && entry.framerate == 30) {
            best = &entry;
            break;
        }
        if (entry.width > 1280) {
            continue;
        }
        const bool preferred = std::any_of(std::begin(kPreferredSizes), std::end(kPreferredSizes),
                                           [&entry](const Size &size) {
                                               return entry.width == size.width && entry.height == size.height;
                                           });
        if (preferred) {
            best = &entry;
            break;
        }
    }
    camera.width = best->width;
    camera.height = best->height;
    camera.framerate = best->framerate;
    JVQV_LOG(JVQV_LOG_INFO, "width[%u], height[%u], framerate[%u]", camera.width, camera.height, camera.framerate);
    return true;
}

void CameraDeviceManager::RepoertDeviceInfo(const VdmRegisterFunctionParam &ops, ReportedMap &reported,
                                            std::vector<std::string> &dropList)
{
    // Removals go first, so a port freed here can be given to a waiting camera by DealDevInsert in
    // the same pass. Keys are collected and erased afterwards, because erasing inside the loop
    // would invalidate its iterator.
    for (auto &item : reported) {
        PullOutOrResolutionChange(ops, item.first, item.second, dropList);
    }
    for (const std::string &key : dropList) {
        reported.erase(key);
    }
    // Run reuses this list for the next pass, so it must be left empty.
    dropList.clear();
    DealDevInsert(ops, reported);
}

void CameraDeviceManager::PullOutOrResolutionChange(const VdmRegisterFunctionParam &ops, const std::string &key,
                                                    VideoVdmViInfo &record, std::vector<std::string> &dropList)
{
    const u32 port = record.port;
    auto current = m_cameras.find(key);
    if (current != m_cameras.end()) {
        const CameraInfoLinux &camera = current->second;
        // A change of name alone is not reported. The record takes the new values before the call,
        // so the next pass finds no difference and stays quiet.
        if (camera.width != record.width || camera.height != record.height || camera.framerate != record.fps) {
            record.width = camera.width;
            record.height = camera.height;
            record.fps = camera.framerate;
            if (strcpy_s(record.portName, sizeof record.portName, camera.deviceName.c_str()) != 0 ||
                strcpy_s(record.uniqueName, sizeof record.uniqueName, camera.symbolicLink.c_str()) != 0) {
                JVQV_LOG(JVQV_LOG_ERROR, "strcpy_s failed");
            }
            if (ops.viPixelInfo != nullptr) {
                ops.viPixelInfo(port, record);
            }
        }
        return;
    }
    auto use = m_portUse.find(port);
    if (use == m_portUse.end() || use->second == 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "the viPort[%u] is invalid", port);
    } else {
        // Frees the port for FindIdleViPort; the key goes to the drop list so that the same camera
        // counts as new when it returns.
        use->second = 0;
    }
    record.plugStatus = 0;
    dropList.push_back(key);
    if (ops.viPortOut != nullptr) {
        ops.viPortOut(port);
    }
}

void CameraDeviceManager::DealDevInsert(const VdmRegisterFunctionParam &ops, ReportedMap &reported)
{
    // The map is sorted by key, so new cameras get their ports in key order, not in node order.
    for (auto &item : m_cameras) {
        if (reported.count(item.first) != 0) {
            continue;
        }
        u32 port = 0;
        // With ports 10 to 15 all given, a seventh camera stays out of reported and is tried again
        // on each later pass. If the camera on port 12 is pulled out, that pass frees 12 and gives
        // it to the one waiting.
        if (!FindIdleViPort(port)) {
            JVQV_LOG(JVQV_LOG_DEBUG, "not idle viPort");
            return;
        }
        CameraInfoLinux &camera = item.second;
        m_portUse[port] = 1;
        camera.plugStatus = 1;
        // The plug report goes out before the picture information for the same port.
        if (ops.viPortPlug != nullptr) {
            ops.viPortPlug(port, kCameraPortMode, camera.deviceName.c_str(), camera.symbolicLink.c_str());
        }
        JVQV_LOG(JVQV_LOG_INFO, "device insert viPort[%u], deviceName [%s], symbolicLink [%s]", port,
                 camera.deviceName.c_str(), camera.symbolicLink.c_str());
        camera.port = port;
        // Creating this entry is what marks the camera as reported; without it the next pass would
        // give it a second port.
        VideoVdmViInfo &record = reported[item.first];
        record = VideoVdmViInfo{};
        ConvertToVdmInfo(camera, record);
        if (ops.viPixelInfo != nullptr) {
            ops.viPixelInfo(port, record);
        }
    }
}

bool CameraDeviceManager::FindIdleViPort(u32 &port)
{
    // The map runs in port order, so the lowest free port wins. When none is free, port keeps the
    // caller's value.
    for (const auto &use : m_portUse) {
        if (use.second == 0) {
            port = use.first;
            return true;
        }
    }
    return false;
}

void CameraDeviceManager::ConvertToVdmInfo(const CameraInfoLinux &camera, VideoVdmViInfo &record)
{
    record.port = camera.port;
    record.plugStatus = camera.plugStatus;
    record.width = camera.width;
    record.height = camera.height;
    record.fps = camera.framerate;
    // These two are the same for each camera and do not come from the driver.
    record.colorSpace = 0;
    record.colorDepth = 2;
    if (strcpy_s(record.portName, sizeof record.portName, camera.deviceName.substr(0, 192).c_str()) != 0 ||
        strcpy_s(record.uniqueName, sizeof record.uniqueName, camera.symbolicLink.substr(0, 191).c_str()) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "strcpy_s failed");
    }
}
