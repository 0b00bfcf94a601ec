/*
 * The test input node of nuvi_video_vlink_test_input_node.h. The picture
 * and the 16 buffers over it live in one cache object: the node drops it
 * when every buffer is back, and otherwise lets it go, so it frees itself
 * when the last holder downstream gives its buffer back.
 */
#include "nuvi_video_vlink_test_input_node.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os_file.h"
#include "video_allowed_path.h"

#define VLINK_TEST_PATH_MAX 4096u
#define VLINK_TEST_FREE_TRIES 20u
#define VLINK_TEST_FREE_WAIT_MS 5u
#define VLINK_TEST_RELEASE_TRIES 3u
#define VLINK_TEST_LOG_EVERY 1000u

/* One picture and the buffers that wrap it. */
class TestPictureCache : public OsvReleaseBase<OsvGraphicBuffer>,
                         public std::enable_shared_from_this<TestPictureCache> {
public:
    TestPictureCache(u8 *picture, u32 width, u32 height) : m_picture(picture), m_width(width), m_height(height) {}
    ~TestPictureCache()
    {
        for (OsvGraphicBuffer *buffer : m_buffers) {
            delete buffer;
        }
        std::free(m_picture);
    }
    TestPictureCache(const TestPictureCache &) = delete;
    TestPictureCache &operator=(const TestPictureCache &) = delete;

    /* count buffers carrying imgNo; 1 when a buffer cannot describe the picture. */
    int Build(u32 count, u32 imgNo, unsigned nodeId)
    {
        const size_t luma = static_cast<size_t>(m_width) * m_height;
        const size_t chroma = static_cast<size_t>((m_width + 1) / 2) * ((m_height + 1) / 2);
        const size_t size = luma + 2 * chroma;
        for (u32 i = 0; i < count; ++i) {
            auto *buffer = new OsvGraphicBuffer(m_picture, size, m_width, m_height, OSV_BUFFER_FORMAT_I420);
            m_buffers.push_back(buffer);
            OsvImageInfo info{m_width, m_height, m_width, m_height, static_cast<u32>(size), OSV_BUFFER_FORMAT_I420};
            buffer->SetSrcImgNo(imgNo);
            u8 *const planes[3] = {m_picture, m_picture + luma, m_picture + luma + chroma};
            if (buffer->SetImageInfo(&info) != 0 || buffer->SetImageAddr(planes) != 0) {
                VLINK_ERR("Capturer[%u] SetImageAddr failed!", nodeId);
                return 1;
            }
        }
        return 0;
    }

    const std::vector<OsvGraphicBuffer *> &Buffers() const { return m_buffers; }

    bool AllFree() const
    {
        for (const OsvGraphicBuffer *buffer : m_buffers) {
            if (!buffer->IsAvailable()) {
                return false;
            }
        }
        return true;
    }

    /* The owner lets go: the cache stays until its last held buffer is back. */
    void LetGo()
    {
        std::shared_ptr<TestPictureCache> self = shared_from_this();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_self = self;
        }
        // The targets are set before the check, so a buffer that comes back
        // meanwhile is seen by one of the two.
        for (OsvGraphicBuffer *buffer : m_buffers) {
            buffer->SetReleaseTarget(self);
        }
        Forget();
    }

    void ReleaseBufferDeal(OsvGraphicBuffer *) override { Forget(); }

private:
    // Drops the self reference once every buffer is back; the caller's own
    // reference (DecreaseRef holds one) ends the cache afterwards.
    void Forget()
    {
        if (!AllFree()) {
            return;
        }
        std::shared_ptr<TestPictureCache> gone;
        std::lock_guard<std::mutex> hold(m_lock);
        gone.swap(m_self);
    }

    u8 *const m_picture;  // malloc'd I420
    const u32 m_width;
    const u32 m_height;
    std::vector<OsvGraphicBuffer *> m_buffers;  // built before the cache is shared
    std::mutex m_lock;
    std::shared_ptr<TestPictureCache> m_self;  // set once let go; guarded by m_lock
};

namespace {

bool EndsWith(const char *text, const char *tail)
{
    const size_t n = std::strlen(text);
    const size_t m = std::strlen(tail);
    return n >= m && std::memcmp(text + n - m, tail, m) == 0;
}

bool IsBmpHeader(const u8 *head, size_t size)
{
    return size >= 2 && head[0] == 'B' && head[1] == 'M';
}

// Lets a cache go: dropped at once when nothing is held, else it waits for its buffers.
void DropCache(std::shared_ptr<TestPictureCache> &cache)
{
    if (cache != nullptr && !cache->AllFree()) {
        cache->LetGo();
    }
    cache.reset();
}

}  // namespace

TestInputInputNode::TestInputInputNode(unsigned nodeId) : VideoVlinkNode(nodeId, OS_E_MPP_DEV_TEST_INPUT)
{
    m_nodeName = "TEST_" + std::to_string(nodeId);
    VLINK_INFO("create m_nodeId[%u] success", m_nodeId);
}

TestInputInputNode::~TestInputInputNode()
{
    VLINK_INFO("[%s] TestInputInputNode destory m_nodeId[%u] enter.", m_nodeName.c_str(), m_nodeId);
    if (IsRunning()) {
        VLINK_WARN("m_nodeId[%u] is no closed", m_nodeId);
        (void)TestInputInputNode::StopProcess();
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    bool released = false;
    for (u32 i = 0; i < VLINK_TEST_RELEASE_TRIES && !released; ++i) {
        if (ReleaseCache() == 0) {
            released = true;
            VLINK_INFO("[%s] TestInputInputNode destory index = [%u] m_nodeId[%u] done.", m_nodeName.c_str(), i,
                       m_nodeId);
        }
    }
    if (!released) {
        VLINK_ERR("The cache release is fail");
        DropCache(m_cache);  // the picture goes with the last buffer held downstream
    }
    std::free(m_pending);
    VLINK_INFO("[%s] TestInputInputNode destory m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
}

int TestInputInputNode::CheckParam(const TestDevInfo &param)
{
    if (param.frameRate == 0) {
        VLINK_ERR("invalid frameRate[%d]!", param.frameRate);
        return 1;
    }
    return 0;
}

int TestInputInputNode::SetParam(const TestDevInfo &param)
{
    int ret = CheckParam(param);
    if (ret == 1) {
        VLINK_ERR("ret[0x%x] failed!", ret);
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    m_param = param;
    m_param.fileName[sizeof(m_param.fileName) - 1] = '\0';
    VLINK_INFO("SetDeviceParam[%u] ok", m_nodeId);
    return 0;
}

TestDevInfo TestInputInputNode::GetParam()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    return m_param;
}

int TestInputInputNode::StartProcess()
{
    VLINK_INFO("StartProcess");
    int ret = VideoVlinkNode::StartProcess();
    if (ret != 0) {
        VLINK_ERR("[%s] StartProcess failed[%u]", m_nodeName.c_str(), static_cast<u32>(ret));
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    if (IsRunning()) {
        VLINK_ERR("m_nodeId[%u] is already opened", m_nodeId);
        return 0;
    }
    if (ReadImage(m_param.fileName) != 0) {
        VLINK_ERR("failed to read test Img!");
        return 1;
    }
    SetRunning(true);
    m_sender = std::thread(&TestInputInputNode::SendTestImgFunc, this);
    VLINK_INFO("StartProcess testNode[%u] portID[%u] ok", m_nodeId, m_param.portId);
    return 0;
}

int TestInputInputNode::StopProcess()
{
    VLINK_INFO("[%s] TestInputInputNode StopProcess m_nodeId[%u] enter.", m_nodeName.c_str(), m_nodeId);
    int ret = VideoVlinkNode::StopProcess();
    if (ret != 0) {
        VLINK_ERR("[%s] StopProcess failed[%u]", m_nodeName.c_str(), static_cast<u32>(ret));
        return 1;
    }
    std::thread sender;
    {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        if (!IsRunning()) {
            return 0;
        }
        {
            std::lock_guard<std::mutex> wake(m_waitLock);
            SetRunning(false);
        }
        m_wake.notify_all();
        sender = std::move(m_sender);
    }
    // Not under the node lock: the sender's last hand-over needs it.
    if (sender.joinable()) {
        sender.join();
    }
    VLINK_INFO("[%s] TestInputInputNode StopProcess m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
    return 0;
}

int TestInputInputNode::ReadImage(const char *path)
{
    if (path == nullptr) {
        VLINK_ERR("path is nullptr");
        return 1;
    }
    VLINK_INFO("path = [%s]", path);
    char real[VLINK_TEST_PATH_MAX];
    if (OsRelPath(path, real, static_cast<int>(sizeof(real))) != 0) {
        VLINK_ERR("get realpath fail,erron:%d!", errno);
        return 1;
    }
    if (!nuvi::video::UnderPictureFolder(real)) {
        VLINK_ERR("path[%s] is outside the picture folders", real);
        return 1;
    }
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    u8 *data = nullptr;
    u32 width = 0;
    u32 height = 0;
    int ret = ReadImageFile(real, data, width, height);
    if (ret != 0) {
        VLINK_ERR("ReadImageFile error! ret[%d]", ret);
        std::free(data);
        return 1;
    }
    std::free(m_pending);
    m_pending = data;
    m_param.width = width;
    m_param.height = height;
    if (InitCache() != 0) {
        return 1;
    }
    VLINK_INFO("Read img success, width[%u], height[%u]", width, height);
    return 0;
}

int TestInputInputNode::ReadImageFile(const char *path, u8 *&data, u32 &width, u32 &height)
{
    if (path == nullptr) {
        VLINK_ERR("filePath is null!");
        return CreateBlackPicture(data, width, height);
    }
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        VLINK_ERR("Failed to open file!");
        return CreateBlackPicture(data, width, height);
    }
    u8 head[8] = {0};
    const size_t got = std::fread(head, 1, sizeof(head), file);
    std::fclose(file);
    int ret = 0;
    if (IsBmpHeader(head, got)) {
        ret = Transbmp2Yuv(path, width, height, data);
        VLINK_INFO("BMP, width[%u], height[%u]", width, height);
    } else if (EndsWith(path, "dat")) {
        std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
        width = m_param.width;
        height = m_param.height;
        ret = TransDat2Yuv(path, data, width, height);
        VLINK_INFO("YUV, width[%u], height[%u]", width, height);
    } else {
        VLINK_ERR("File format is invalid!");
        return CreateBlackPicture(data, width, height);
    }
    if (ret != 0) {
        VLINK_ERR("Transfer image fail!");
        return 1;
    }
    return 0;
}

int TestInputInputNode::CreateBlackPicture(u8 *&data, u32 &width, u32 &height)
{
    std::vector<u8> rgb(static_cast<size_t>(VLINK_TEST_BLACK_WIDTH) * VLINK_TEST_BLACK_HEIGHT * 3, 0);
    rgb[0] = 255;
    int ret = Trans2Yuv(rgb.data(), VLINK_TEST_BLACK_WIDTH, VLINK_TEST_BLACK_HEIGHT, true, data);
    if (ret != 0) {
        VLINK_ERR("convert to yuv420 fail. ret = %d", ret);
        return 1;
    }
    width = VLINK_TEST_BLACK_WIDTH;
    height = VLINK_TEST_BLACK_HEIGHT;
    return 0;
}

int TestInputInputNode::InitCache()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    if (m_pending == nullptr) {
        return 1;
    }
    auto cache = std::make_shared<TestPictureCache>(m_pending, m_param.width, m_param.height);
    m_pending = nullptr;  // the cache owns it now
    if (cache->Build(VLINK_TEST_CACHE_SIZE, m_param.imgNo, m_nodeId) != 0) {
        return 1;
    }
    DropCache(m_cache);  // a restart's earlier picture
    m_cache = std::move(cache);
    m_lastIndex = 0;
    return 0;
}

OsvGraphicBuffer *TestInputInputNode::GetFreeCache()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    if (m_cache == nullptr || m_cache->Buffers().empty()) {
        return nullptr;
    }
    const std::vector<OsvGraphicBuffer *> &buffers = m_cache->Buffers();
    const u32 n = static_cast<u32>(buffers.size());
    for (u32 step = 1; step < n; ++step) {
        const u32 index = (m_lastIndex + step) % n;
        if (buffers[index] != nullptr && buffers[index]->IsAvailable()) {
            m_lastIndex = index;
            return buffers[index];
        }
    }
    VLINK_INFO_TRACE("get cache fail");
    return nullptr;
}

int TestInputInputNode::ReleaseCache()
{
    std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
    if (m_cache == nullptr) {
        return 0;
    }
    const std::vector<OsvGraphicBuffer *> &buffers = m_cache->Buffers();
    for (u32 i = 0; i < buffers.size(); ++i) {
        bool free = buffers[i]->IsAvailable();
        for (u32 t = 1; t < VLINK_TEST_FREE_TRIES && !free; ++t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(VLINK_TEST_FREE_WAIT_MS));
            free = buffers[i]->IsAvailable();
        }
        if (!free) {
            VLINK_INFO("Memory has not been released. index = %u, node = %u", i, m_nodeId);
            return 1;
        }
    }
    m_cache.reset();
    return 0;
}

bool TestInputInputNode::WaitOpen(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> hold(m_waitLock);
    m_wake.wait_until(hold, deadline, [this] { return !IsRunning(); });
    return IsRunning();
}

void TestInputInputNode::SendTestImgFunc()
{
    VLINK_INFO("[%s] TestInputInputNode SendTestImgFunc m_nodeId[%u] m_isStart %u.", m_nodeName.c_str(), m_nodeId,
               IsRunning() ? 1u : 0u);
    const auto period = std::chrono::milliseconds(VLINK_TEST_SEND_PERIOD_MS);
    auto next = std::chrono::steady_clock::now();
    u64 misses = 0;
    while (IsRunning()) {
        OsvGraphicBuffer *buffer = GetFreeCache();
        if (buffer == nullptr) {
            // Every buffer is held downstream: try again on the next tick.
            if (misses++ % VLINK_TEST_LOG_EVERY == 0) {
                VLINK_ERR("[%s] GetFreeCache failed!", m_nodeName.c_str());
            }
        } else if (!IsRunning()) {
            break;
        } else {
            (void)SendBuffer(buffer);
        }
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next + period < now) {
            next = now;  // far behind: no burst to catch up
        }
        if (!WaitOpen(next)) {
            break;
        }
    }
    VLINK_INFO("[%s] TestInputInputNode SendTestImgFunc m_nodeId[%u] end.", m_nodeName.c_str(), m_nodeId);
}
