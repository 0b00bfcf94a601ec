/*
 * The V4L2 camera back end of nuvi_video_vlink_camera_capturer_linux.h:
 * device discovery, format and frame-rate negotiation, the mapped buffers
 * and the capture loop. The loop waits with poll (descriptors above 1023
 * stay safe), treating an error or hang-up as readable as select would.
 */
#include "nuvi_video_vlink_camera_capturer_linux.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "nuvi_video_vlink_trace.h"

namespace {

class SystemV4l2Io : public VlinkV4l2Io {
public:
    int Open(const char *path, int flags) override { return ::open(path, flags); }
    int Ioctl(int fd, unsigned long request, void *arg) override { return ::ioctl(fd, request, arg); }
    void *Mmap(size_t length, int fd, off_t offset) override
    {
        return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    }
    int Munmap(void *address, size_t length) override { return ::munmap(address, length); }
    int Poll(struct pollfd *fds, nfds_t count, int timeoutMs) override { return ::poll(fds, count, timeoutMs); }
    int Close(int fd) override { return ::close(fd); }
};

std::mutex g_ioLock;
std::shared_ptr<VlinkV4l2Io> g_installed;  // guarded by g_ioLock

/* Raw type to the frame format code. */
const std::map<u32, u32> &RawTypeTable()
{
    static const std::map<u32, u32> table = {{V4L2_RAW_MJPEG, JVQ_V_FRAME_MJPEG},
                                             {V4L2_RAW_YU12, JVQ_V_FRAME_I420},
                                             {V4L2_RAW_YUYV, JVQ_V_FRAME_YUY2},
                                             {V4L2_RAW_OTHER, JVQ_V_FRAME_UNKNOWN}};
    return table;
}

/* The bus information as text; the kernel's field need not end in NUL. */
std::string BusInfo(const v4l2_capability &cap)
{
    const char *text = reinterpret_cast<const char *>(cap.bus_info);
    return std::string(text, strnlen(text, sizeof(cap.bus_info)));
}

float Seconds(const V4l2Fraction &f)
{
    return static_cast<float>(f.numerator) / static_cast<float>(f.denominator);
}

int IoctlRetry(VlinkV4l2Io &io, int fd, unsigned long request, void *arg)
{
    int ret;
    do {
        ret = io.Ioctl(fd, request, arg);
    } while (ret == -1 && errno == EINTR);
    return ret;
}

}  // namespace

std::shared_ptr<VlinkV4l2Io> VlinkV4l2Io::System()
{
    static const std::shared_ptr<VlinkV4l2Io> system = std::make_shared<SystemV4l2Io>();
    return system;
}

std::shared_ptr<VlinkV4l2Io> VlinkV4l2Io::Installed()
{
    std::lock_guard<std::mutex> hold(g_ioLock);
    return g_installed != nullptr ? g_installed : System();
}

void VlinkV4l2Io::Install(std::shared_ptr<VlinkV4l2Io> io)
{
    std::lock_guard<std::mutex> hold(g_ioLock);
    g_installed = std::move(io);
}

DevCaptureCameraLinux::DevCaptureCameraLinux(std::shared_ptr<VlinkV4l2Io> io) : m_io(std::move(io)) {}

DevCaptureCameraLinux::~DevCaptureCameraLinux()
{
    for (int attempt = 0; attempt < V4L2_STOP_ATTEMPTS && m_capturing.load(); ++attempt) {
        VLINK_INFO("still capturing. to stop it. %d", attempt);
        (void)CaptureStop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (m_capturing.load()) {
        VLINK_ERR("fail to stop the capture after 10 times trial.");
    }
    if (m_captureThread.joinable()) {
        m_capturing.store(false);
        m_captureThread.join();
    }
    ReleaseBuffers();
    CloseDevice();
}

int DevCaptureCameraLinux::Init(std::string cameraId)
{
    m_cameraId = std::move(cameraId);
    VLINK_INFO("cameraId = %s", m_cameraId.c_str());
    return 0;
}

void DevCaptureCameraLinux::SetCaptureCallback(DevCaptureFrameCb callback)
{
    m_callback = std::move(callback);
}

int DevCaptureCameraLinux::OpenCapture()
{
    for (int n = 0; n < V4L2_CAPTURE_DEVICES; ++n) {
        char path[32];
        std::snprintf(path, sizeof(path), "/dev/video%d", n);
        const int fd = m_io->Open(path, O_RDWR | O_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        v4l2_capability cap{};
        if (IoctlRetry(*m_io, fd, VIDIOC_QUERYCAP, &cap) != 0 || cap.bus_info[0] == '\0') {
            (void)m_io->Close(fd);
            continue;
        }
        const std::string bus = BusInfo(cap);
        if ((cap.device_caps & V4L2_CAP_VIDEO_CAPTURE) == 0) {
            VLINK_INFO_TRACE("Device: %s not support video capture.", path);
            (void)m_io->Close(fd);
            continue;
        }
        if (bus != m_cameraId) {
            VLINK_ERR("Device: %s[%s] not the device %s we need.", path, bus.c_str(), m_cameraId.c_str());
            (void)m_io->Close(fd);
            continue;
        }
        m_device = fd;
        VLINK_INFO("find device success: %s fd:%d cap:%u cap.bus_info:%s cap.device_caps:%u", path, fd,
                   cap.capabilities, bus.c_str(), cap.device_caps);
        return 0;
    }
    VLINK_ERR("not found match %s capture", m_cameraId.c_str());
    return 1;
}

int DevCaptureCameraLinux::SetCaptureParams(const tagCameraCaptureParams &params)
{
    static const u32 kLarge[] = {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YUYV};
    static const u32 kSmall[] = {V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG};
    const u32 *order = (params.width > 640 || params.height > 480) ? kLarge : kSmall;
    v4l2_format format{};
    bool found = false;
    for (u32 i = 0; i < 3 && !found; ++i) {
        std::memset(&format, 0, sizeof(format));
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = params.width;
        format.fmt.pix.height = params.height;
        format.fmt.pix.pixelformat = order[i];
        found = IoctlRetry(*m_io, m_device, VIDIOC_TRY_FMT, &format) == 0;
    }
    if (!found) {
        VLINK_ERR("not found suitable video formats");
        return 1;
    }
    if (SetVideoFormat(&format) != 0) {
        VLINK_ERR("set video formats failed, width[%d], height[%d]", static_cast<int>(format.fmt.pix.width),
                  static_cast<int>(format.fmt.pix.height));
        return 1;
    }
    m_width = format.fmt.pix.width;
    m_height = format.fmt.pix.height;
    if (SetCaptureFramerate(format.fmt.pix.pixelformat, params) != 0) {
        VLINK_ERR("set video framerate failed.");
    }
    VLINK_INFO("Set capture framerate succeeded. width[%u], height[%u], fps[%u], format[%u]", m_width, m_height,
               m_frameRate, m_rawType);
    return 0;
}

int DevCaptureCameraLinux::SetVideoFormat(void *formatRecord)
{
    v4l2_format &format = *static_cast<v4l2_format *>(formatRecord);
    switch (format.fmt.pix.pixelformat) {
    case V4L2_PIX_FMT_YUYV: m_rawType = V4L2_RAW_YUYV; break;
    case V4L2_PIX_FMT_YUV420: m_rawType = V4L2_RAW_YU12; break;
    case V4L2_PIX_FMT_MJPEG:
        m_rawType = V4L2_RAW_MJPEG;
        if (format.fmt.pix.width % 8 != 0 || format.fmt.pix.height % 8 != 0) {
            VLINK_ERR("capture MJPEG format. width and height must be a multiple of 8. ");
            return 1;
        }
        break;
    default: m_rawType = V4L2_RAW_OTHER; break;  // its frames are refused by the converter
    }
    if (IoctlRetry(*m_io, m_device, VIDIOC_S_FMT, &format) != 0) {
        VLINK_ERR("set video formats failed. rawVideoType:%d, error:%d", static_cast<int>(m_rawType), errno);
        return 1;
    }
    return 0;
}

int DevCaptureCameraLinux::SetCaptureFramerate(u32 pixelFormat, const tagCameraCaptureParams &params)
{
    VLINK_INFO("Params width:%d hieght:%d format:%d target frameRate:%d", static_cast<int>(params.width),
               static_cast<int>(params.height), static_cast<int>(pixelFormat), static_cast<int>(params.frameRate));
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (IoctlRetry(*m_io, m_device, VIDIOC_G_PARM, &parm) != 0) {
        VLINK_ERR("Get capture framerate capabilities failed.");
        return 1;
    }
    if ((parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME) == 0) {
        VLINK_ERR("Camera capture capability:(%x), does not support framerate control.",
                  parm.parm.capture.capability);
        return 1;
    }
    V4l2Fraction chosen{};
    if (FramerateNegociate(params.frameRate, pixelFormat, chosen) != 0) {
        VLINK_ERR("Negociate capture framerate failed.");
        return 1;
    }
    VLINK_INFO("Set capture framerate to [%d/%d] fps", static_cast<int>(chosen.denominator),
               static_cast<int>(chosen.numerator));
    parm.parm.capture.timeperframe.numerator = chosen.numerator;
    parm.parm.capture.timeperframe.denominator = chosen.denominator;
    if (IoctlRetry(*m_io, m_device, VIDIOC_S_PARM, &parm) != 0) {
        VLINK_ERR("Set capture framerate failed.");
        return 1;
    }
    m_frameRate = chosen.numerator == 0 ? 0 : chosen.denominator / chosen.numerator;
    return 0;
}

int DevCaptureCameraLinux::EnumInterval(u32 index, u32 pixelFormat, void *record)
{
    auto *interval = static_cast<v4l2_frmivalenum *>(record);
    std::memset(interval, 0, sizeof(*interval));
    interval->index = index;
    interval->pixel_format = pixelFormat;
    interval->width = m_width;
    interval->height = m_height;
    return IoctlRetry(*m_io, m_device, VIDIOC_ENUM_FRAMEINTERVALS, interval);
}

int DevCaptureCameraLinux::FramerateNegociate(u32 rate, u32 pixelFormat, V4l2Fraction &chosen)
{
    if (rate == 0) {
        VLINK_ERR("Invalid targetFramerate.");
        return 1;
    }
    VLINK_ERR("Camera supports following framerates:");
    v4l2_frmivalenum interval{};
    if (EnumInterval(0, pixelFormat, &interval) != 0) {
        VLINK_ERR("Failed to enumerate framerate.");
        return 1;
    }
    int ret;
    if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
        ret = DealDiscreteFramerate(rate, pixelFormat, chosen);
    } else {
        ret = ChooseStepwise({interval.stepwise.min.numerator, interval.stepwise.min.denominator},
                             {interval.stepwise.max.numerator, interval.stepwise.max.denominator},
                             {interval.stepwise.step.numerator, interval.stepwise.step.denominator}, rate, chosen);
    }
    if (ret != 0) {
        VLINK_ERR("Failed to negociate framerate.");
        return 1;
    }
    return 0;
}

int DevCaptureCameraLinux::DealDiscreteFramerate(u32 rate, u32 pixelFormat, V4l2Fraction &chosen)
{
    std::vector<V4l2Fraction> intervals;
    for (u32 index = 0;; ++index) {
        v4l2_frmivalenum interval{};
        if (EnumInterval(index, pixelFormat, &interval) != 0 ||
            interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) {
            break;
        }
        intervals.push_back({interval.discrete.numerator, interval.discrete.denominator});
    }
    return ChooseDiscrete(intervals, rate, chosen);
}

int DevCaptureCameraLinux::ChooseDiscrete(const std::vector<V4l2Fraction> &intervals, u32 rate, V4l2Fraction &chosen)
{
    const float target = 1.0f / static_cast<float>(rate);
    const V4l2Fraction *fastest = nullptr;
    const V4l2Fraction *best = nullptr;
    for (const V4l2Fraction &entry : intervals) {
        VLINK_INFO_TRACE("[%d/%d] fps", static_cast<int>(entry.denominator), static_cast<int>(entry.numerator));
        if (entry.denominator == 0) {
            VLINK_ERR("Invalid [%d/%d] fps", static_cast<int>(entry.denominator), static_cast<int>(entry.numerator));
            continue;
        }
        const float seconds = Seconds(entry);
        if (fastest == nullptr || seconds < Seconds(*fastest)) {
            fastest = &entry;
        }
        if (seconds <= target && (best == nullptr || seconds > Seconds(*best))) {
            best = &entry;
        }
    }
    if (fastest == nullptr) {
        VLINK_ERR("Failed to enum framerate.");
        return 1;
    }
    chosen = (Seconds(*fastest) >= target || best == nullptr) ? *fastest : *best;
    return 0;
}

int DevCaptureCameraLinux::ChooseStepwise(const V4l2Fraction &minimum, const V4l2Fraction &maximum,
                                          const V4l2Fraction &step, u32 rate, V4l2Fraction &chosen)
{
    VLINK_INFO("min[%d/%d]~max[%d/%d]fps [%d/%d]s per step", static_cast<int>(maximum.denominator),
               static_cast<int>(maximum.numerator), static_cast<int>(minimum.denominator),
               static_cast<int>(minimum.numerator), static_cast<int>(step.numerator),
               static_cast<int>(step.denominator));
    if (minimum.denominator == 0 || maximum.denominator == 0 || step.denominator == 0) {
        VLINK_ERR("Invalid FrameInterval Fraction Parameters.");
        return 1;
    }
    if (minimum.numerator == 0 || maximum.numerator == 0 || step.numerator == 0) {
        VLINK_ERR("Invalid FrameInterval Parameters.");
        return 1;
    }
    if (rate == 0) {
        VLINK_ERR("Invalid targetFramerate.");
        return 1;
    }
    const float target = 1.0f / static_cast<float>(rate);
    if (Seconds(minimum) >= target) {
        chosen = minimum;
        return 0;
    }
    if (Seconds(maximum) <= target) {
        chosen = maximum;
        return 0;
    }
    const u64 k = static_cast<u64>((target - Seconds(minimum)) / Seconds(step));
    const u64 numerator = static_cast<u64>(step.denominator) * minimum.numerator +
                          k * minimum.denominator * step.numerator;
    const u64 denominator = static_cast<u64>(minimum.denominator) * step.denominator;
    if (numerator > UINT32_MAX || denominator > UINT32_MAX) {
        VLINK_ERR("Invalid FrameInterval Parameters.");
        return 1;
    }
    chosen = {static_cast<u32>(numerator), static_cast<u32>(denominator)};
    return 0;
}

int DevCaptureCameraLinux::CreateCaptureBuffers()
{
    v4l2_requestbuffers request{};
    request.count = V4L2_CAPTURE_BUFFERS;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (IoctlRetry(*m_io, m_device, VIDIOC_REQBUFS, &request) != 0) {
        VLINK_ERR("Get mmap buffers failed. error");
        return 1;
    }
    const u32 count = request.count > V4L2_CAPTURE_BUFFERS ? V4L2_CAPTURE_BUFFERS : request.count;
    for (u32 i = 0; i < count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (IoctlRetry(*m_io, m_device, VIDIOC_QUERYBUF, &buffer) != 0) {
            VLINK_ERR("VIDIOC_QUERYBUF failed, fd %d, index %u", m_device, i);
            return 1;
        }
        void *address = m_io->Mmap(buffer.length, m_device, static_cast<off_t>(buffer.m.offset));
        if (address == MAP_FAILED) {
            VLINK_ERR("mmap failed, fd:%d, index:%u, error:%d", m_device, i, errno);
            ReleaseBuffers();
            return 1;
        }
        m_buffers.push_back({address, buffer.length});
        if (IoctlRetry(*m_io, m_device, VIDIOC_QBUF, &buffer) != 0) {
            VLINK_ERR("VIDIOC_QBUF failed, fd %d, index %u", m_device, i);
            return 1;
        }
    }
    return 0;
}

void DevCaptureCameraLinux::ReleaseBuffers()
{
    for (const Buffer &buffer : m_buffers) {
        (void)m_io->Munmap(buffer.address, buffer.length);
    }
    m_buffers.clear();
}

void DevCaptureCameraLinux::CloseDevice()
{
    if (m_device >= 0) {
        (void)m_io->Close(m_device);
        m_device = -1;
    }
}

int DevCaptureCameraLinux::CaptureStart(tagCameraCaptureParams *params)
{
    if (params == nullptr) {
        VLINK_ERR("capture params is null");
        return 1;
    }
    if (m_capturing.load()) {
        if (params->width == m_width && params->height == m_height) {
            return 0;
        }
        (void)CaptureStop();
    }
    if (OpenCapture() != 0) {
        VLINK_ERR("failed to open Capture Device");
        return 1;
    }
    VLINK_INFO("opening succeed!");
    if (SetCaptureParams(*params) != 0) {
        VLINK_ERR("failed to setCaptureParams");
        CloseDevice();
        return 1;
    }
    VLINK_INFO("setparams succeed!");
    if (CreateCaptureBuffers() != 0) {
        VLINK_ERR("failed to allocate video capture buffers");
        ReleaseBuffers();
        CloseDevice();
        return 1;
    }
    VLINK_INFO("CreateCaptureBuffers succeed!");
    if (!m_capturing.load()) {
        m_selectErrCnt = m_selectTimeoutCnt = m_notReadyCnt = m_abnormalTotal = 0;
        m_capturing.store(true);
        m_captureThread = std::thread([this]() { CaptureLoop(); });
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (IoctlRetry(*m_io, m_device, VIDIOC_STREAMON, &type) != 0) {
        VLINK_ERR("start capture stream failed! error:%d", errno);
        return 1;
    }
    return 0;
}

int DevCaptureCameraLinux::CaptureStop()
{
    if (!m_capturing.load()) {
        return 0;
    }
    m_capturing.store(false);
    if (m_captureThread.joinable()) {
        m_captureThread.join();
    }
    ReleaseBuffers();
    CloseDevice();
    return 0;
}

void DevCaptureCameraLinux::CaptureLoop()
{
    while (m_capturing.load()) {
        struct pollfd wait = {m_device, POLLIN, 0};
        const int ret = m_io->Poll(&wait, 1, V4L2_SELECT_TIMEOUT_MS);
        if (ret < 0) {
            if (errno != EINTR) {
                ++m_selectErrCnt;
                StatusAbnormalCnt();
            }
            continue;
        }
        if (ret == 0) {
            ++m_selectTimeoutCnt;
            StatusAbnormalCnt();
            continue;
        }
        if ((wait.revents & (POLLIN | POLLRDNORM | POLLERR | POLLHUP)) == 0) {
            ++m_notReadyCnt;
            StatusAbnormalCnt();
            continue;
        }
        if (m_capturing.load()) {
            Capturing();
        }
    }
}

void DevCaptureCameraLinux::StatusAbnormalCnt()
{
    m_abnormalTotal = m_selectErrCnt + m_selectTimeoutCnt + m_notReadyCnt;
    if (m_abnormalTotal % 100 == 1) {
        VLINK_ERR("%s failed cnt:%u %u %u", "StatusAbnormalCnt", m_selectErrCnt, m_selectTimeoutCnt, m_notReadyCnt);
    }
    if (m_abnormalTotal > 100) {
        m_selectErrCnt = m_selectTimeoutCnt = m_notReadyCnt = 0;
    }
}

void DevCaptureCameraLinux::Capturing()
{
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (IoctlRetry(*m_io, m_device, VIDIOC_DQBUF, &buffer) != 0) {
        const int error = errno;
        if (error == ENODEV) {
            VLINK_ERR("could not sync on a buffer on device %s", std::strerror(error));
        } else {
            VLINK_ERR("could not sync on a buffer on device %d %s", error, std::strerror(error));
        }
        return;
    }
    if (!m_capturing.load()) {
        return;
    }
    if (buffer.index >= m_buffers.size()) {
        VLINK_ERR("capture buffer index %u out of %zu", buffer.index, m_buffers.size());
        return;  // not one of ours: nothing to queue again
    }
    const Buffer &mapped = m_buffers[buffer.index];
    if (buffer.bytesused > mapped.length) {
        VLINK_ERR("capture buffer %u claims %u bytes of %zu, dropped", buffer.index, buffer.bytesused,
                  mapped.length);
    } else {
        _JVQ_V_FRAME frame{};
        frame.format = RawTypeTable().at(m_rawType);
        frame.width = m_width;
        frame.height = m_height;
        frame.data = static_cast<u8 *>(mapped.address);
        frame.size = buffer.bytesused;
        if (m_callback) {
            (void)m_callback(frame);
        }
    }
    if (IoctlRetry(*m_io, m_device, VIDIOC_QBUF, &buffer) != 0) {
        VLINK_ERR("Failed to enqueue capture buffer");
    }
}
