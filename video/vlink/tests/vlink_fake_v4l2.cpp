/*
 * The scripted V4L2 devices of vlink_fake_v4l2.h.
 */
#include "vlink_fake_v4l2.h"

#include <sys/mman.h>

#include <cerrno>
#include <chrono>
#include <cstring>

// Simulates V4L2 capture devices in memory, so capturer code runs its usual open, format, buffer
// and poll sequence without hardware. Test calls script the cameras, frames, unplugging and poll
// holds; the overridden system calls read that script under m_lock, and m_changed wakes a waiting
// Poll when it changes. Each descriptor owns its size, buffers and queued indexes, while frames,
// the unplugged flag and the counters are shared by all of them. S_FMT has to come before REQBUFS
// when the buffer length is derived from the picture size, and a frame is delivered only once a
// buffer is queued.
std::shared_ptr<FakeV4l2> FakeV4l2::Install()
{
    auto fake = std::make_shared<FakeV4l2>();
    VlinkV4l2Io::Install(fake);
    return fake;
}

void FakeV4l2::Reset()
{
    VlinkV4l2Io::Install(nullptr);
}

// Adding an index again replaces its script, and descriptors already open follow the new one,
// since Ioctl looks the camera up on every call.
void FakeV4l2::AddCamera(int index, const FakeCamera &camera)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_cameras[index] = camera;
}

void FakeV4l2::PushFrame(std::vector<u8> bytes)
{
    // Read the size before the move empties the vector. The lock is left to the other overload, as
    // m_lock is not recursive.
    const u32 used = static_cast<u32>(bytes.size());
    PushFrame(std::move(bytes), used);
}

void FakeV4l2::PushFrame(std::vector<u8> bytes, u32 bytesUsed)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_frames.push_back({std::move(bytes), bytesUsed});
    m_changed.notify_all();
}

// Nothing clears the flag again, so the state lasts as long as this fake, for every camera in it.
void FakeV4l2::Unplug()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_unplugged = true;
    m_changed.notify_all();
}

void FakeV4l2::HoldPoll(bool holdPoll)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_holdPoll = holdPoll;
    m_changed.notify_all();
}

std::vector<u32> FakeV4l2::TriedFormats()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_tried;
}

std::vector<std::string> FakeV4l2::Opened()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_opened;
}

V4l2Fraction FakeV4l2::TimePerFrame()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_timePerFrame;
}

size_t FakeV4l2::Mapped()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_mapped;
}

int FakeV4l2::OpenFds()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<int>(m_open.size());
}

int FakeV4l2::Dequeued()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_dequeued;
}

int FakeV4l2::Open(const char *path, int)
{
    int index = -1;
    if (std::sscanf(path, "/dev/video%d", &index) != 1) {
        errno = ENOENT;
        return -1;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_cameras.count(index) == 0) {
        errno = ENOENT;
        return -1;
    }
    // Numbers are not reused, so a closed descriptor keeps failing with EBADF instead of reaching
    // a later open.
    const int fd = m_nextFd++;
    m_open[fd].index = index;
    m_opened.emplace_back(path);
    return fd;
}

int FakeV4l2::Close(int fd)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Erasing the entry frees its buffers, so addresses returned by Mmap are valid only until
    // here.
    if (m_open.erase(fd) == 0) {
        errno = EBADF;
        return -1;
    }
    // Wakes a Poll on this descriptor, whose condition also holds once the entry is gone.
    m_changed.notify_all();
    return 0;
}

int FakeV4l2::Ioctl(int fd, unsigned long request, void *arg)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto open = m_open.find(fd);
    if (open == m_open.end()) {
        errno = EBADF;
        return -1;
    }
    // The entry exists: Open admits only known indexes and cameras are not removed.
    return IoctlLocked(open->second, m_cameras[open->second.index], request, arg);
}

// Runs with m_lock held by Ioctl. A refusal sets errno and returns -1, as the system call would.
int FakeV4l2::IoctlLocked(Open_ &open, const FakeCamera &cam, unsigned long request, void *arg)
{
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto *cap = static_cast<v4l2_capability *>(arg);
        std::memset(cap, 0, sizeof(*cap));
        std::strncpy(reinterpret_cast<char *>(cap->bus_info), cam.busInfo.c_str(), sizeof(cap->bus_info));
        cap->device_caps = cam.deviceCaps;
        cap->capabilities = cam.deviceCaps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_TRY_FMT:
    case VIDIOC_S_FMT: {
        auto *format = static_cast<v4l2_format *>(arg);
        if (request == VIDIOC_TRY_FMT) {
            // Noted before the check, so TriedFormats lists refused formats too, in the order of
            // the attempts.
            m_tried.push_back(format->fmt.pix.pixelformat);
        }
        // The adjusted format is accepted even if the set lacks it, so a caller can set the format
        // that TRY_FMT handed back.
        if (cam.formats.count(format->fmt.pix.pixelformat) == 0 && format->fmt.pix.pixelformat != cam.adjustTo) {
            errno = EINVAL;
            return -1;
        }
        if (cam.adjustTo != 0) {
            format->fmt.pix.pixelformat = cam.adjustTo;
        }
        if (request == VIDIOC_S_FMT) {
            open.width = format->fmt.pix.width;
            open.height = format->fmt.pix.height;
        }
        return 0;
    }
    case VIDIOC_G_PARM: {
        auto *parm = static_cast<v4l2_streamparm *>(arg);
        parm->parm.capture.capability = cam.timePerFrame ? V4L2_CAP_TIMEPERFRAME : 0;
        return 0;
    }
    case VIDIOC_S_PARM: {
        auto *parm = static_cast<v4l2_streamparm *>(arg);
        m_timePerFrame = {parm->parm.capture.timeperframe.numerator, parm->parm.capture.timeperframe.denominator};
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto *interval = static_cast<v4l2_frmivalenum *>(arg);
        if (cam.stepwise) {
            // A range is a single entry at index 0; EINVAL at index 1 ends the caller's
            // enumeration.
            if (interval->index != 0) {
                errno = EINVAL;
                return -1;
            }
            interval->type = V4L2_FRMIVAL_TYPE_STEPWISE;
            interval->stepwise.min = {cam.stepMin.numerator, cam.stepMin.denominator};
            interval->stepwise.max = {cam.stepMax.numerator, cam.stepMax.denominator};
            interval->stepwise.step = {cam.step.numerator, cam.step.denominator};
            return 0;
        }
        if (interval->index >= cam.discrete.size()) {
            errno = EINVAL;
            return -1;
        }
        interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        interval->discrete = {cam.discrete[interval->index].numerator, cam.discrete[interval->index].denominator};
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto *req = static_cast<v4l2_requestbuffers *>(arg);
        req->count = cam.grant;
        // Without a scripted length, 640x480 gives 640 * 480 * 2 = 614400 bytes. The cast comes
        // first so the product is computed in size_t.
        const size_t length = cam.bufferLength != 0 ? cam.bufferLength : static_cast<size_t>(open.width) * open.height * 2;
        open.memory.clear();
        open.lengths.clear();
        for (u32 i = 0; i < cam.grant; ++i) {
            open.memory.emplace_back(new u8[length]());
            open.lengths.push_back(length);
        }
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto *buffer = static_cast<v4l2_buffer *>(arg);
        if (buffer->index >= open.lengths.size()) {
            errno = EINVAL;
            return -1;
        }
        buffer->length = static_cast<u32>(open.lengths[buffer->index]);
        // The offset is only a token that Mmap divides back: buffer 2 gets 8192, and 8192 / 4096
        // is 2. The buffer length plays no part in it.
        buffer->m.offset = buffer->index * 4096u;
        return 0;
    }
    case VIDIOC_QBUF: {
        auto *buffer = static_cast<v4l2_buffer *>(arg);
        if (buffer->index >= open.lengths.size()) {
            errno = EINVAL;
            return -1;
        }
        open.queued.insert(buffer->index);
        m_changed.notify_all();
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto *buffer = static_cast<v4l2_buffer *>(arg);
        if (m_unplugged) {
            errno = ENODEV;
            return -1;
        }
        if (!Ready(open)) {
            errno = EAGAIN;
            return -1;
        }
        // The set is ordered, so the lowest queued index is filled first, whatever the queueing
        // order: with 3 then 1 queued, 1 comes out.
        const u32 index = *open.queued.begin();
        open.queued.erase(open.queued.begin());
        FakeFrame frame = std::move(m_frames.front());
        m_frames.erase(m_frames.begin());
        // The copy is bounded by the buffer, while bytesused reports the scripted claim. A frame
        // of 10 bytes claiming 5000 writes 10 and leaves the rest of the buffer as it was.
        std::memcpy(open.memory[index].get(), frame.bytes.data(), std::min(frame.bytes.size(), open.lengths[index]));
        buffer->index = index;
        buffer->bytesused = frame.bytesUsed;
        ++m_dequeued;
        return 0;
    }
    case VIDIOC_STREAMON:
        if (cam.streamOnFails) {
            errno = EIO;
            return -1;
        }
        return 0;
    default: errno = ENOTTY; return -1;
    }
}

bool FakeV4l2::Ready(const Open_ &open) const
{
    return !m_frames.empty() && !open.queued.empty();
}

void *FakeV4l2::Mmap(size_t length, int fd, off_t offset)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto open = m_open.find(fd);
    const size_t index = static_cast<size_t>(offset) / 4096u;
    // The descriptor is checked first, as the later tests dereference its entry.
    if (open == m_open.end() || index >= open->second.memory.size() || length > open->second.lengths[index]) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    ++m_mapped;
    return open->second.memory[index].get();
}

int FakeV4l2::Munmap(void *, size_t)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Only the count changes; the memory stays with the descriptor.
    --m_mapped;
    return 0;
}

int FakeV4l2::Poll(struct pollfd *fds, nfds_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (count != 1) {
        errno = EINVAL;
        return -1;
    }
    // Each wait releases m_lock, so HoldPoll, PushFrame and Close can run meanwhile.
    m_changed.wait(hold, [this]() { return !m_holdPoll; });
    auto ready = [&]() {
        // Looked up afresh on each wake-up, because Close may erase the entry during the wait.
        auto open = m_open.find(fds[0].fd);
        return m_unplugged || open == m_open.end() || Ready(open->second);
    };
    if (m_unplugged) {
        // An unplugged camera wakes at once each time; pace it a little.
        m_changed.wait_for(hold, std::chrono::milliseconds(2), []() { return false; });
    } else if (!m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), ready)) {
        fds[0].revents = 0;
        // A hold set during the wait delays the time-out result as well.
        m_changed.wait(hold, [this]() { return !m_holdPoll; });
        return 0;
    }
    // A closed descriptor also reports POLLIN here; the ioctl that follows then gets EBADF.
    fds[0].revents = m_unplugged ? POLLERR : POLLIN;
    // The result is already settled: a hold delays the return but does not change revents.
    m_changed.wait(hold, [this]() { return !m_holdPoll; });
    return 1;
}
