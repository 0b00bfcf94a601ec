/*
 * The virtual background stage of nuvi_video_background_virtuality.h: the
 * computing client, loaded from the library's own folder on the first
 * switch-on, the background picture through the image wrapper, and the
 * frame, mask and worker paths.
 */
#include "nuvi_video_background_virtuality.h"

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "nuvi_video_vlink_opencv.h"
#include "om_cust_util.h"
#include "om_devm_client.h"
#include "os_dlibrary.h"
#include "os_file.h"
#include "os_thread.h"
#include "video_allowed_path.h"

using namespace vlinkcv;

#define VLINK_COMPUTING_LIBRARY "libnuvi_computing_client.so"
#define VLINK_COMPUTING_CLIENT_NAME "nuvi_video_master"
#define VLINK_BG_TASK_NAME "BG_VIRTAL"
#define VLINK_BG_PLUGIN_NAME "libnuvi_video_plugin.so"
#define VLINK_BG_DRAIN_POLL_MS 10u
#define VLINK_BG_GPU_INFO_LEN 640u

// Guards callbackMap and is held for the whole of a callback. Taken after m_processLock where both
// are needed, as in StartComputing and DropTask, so nothing that runs under this lock may take
// m_processLock.
std::mutex BackgroundVirtualityNode::callbackLock;
// Shared by the nodes of the process: task id to the node that created the task. The pointers are
// plain and own nothing; an entry lives from StartComputing to DropTask, which must come before
// the node dies.
std::unordered_map<int, BackgroundVirtualityNode *> BackgroundVirtualityNode::callbackMap;

namespace {

// The order of the names is the order of the members of VlinkComputingFunctions: LoadComputing
// copies the found addresses over that record as one block. The size check below catches a missing
// or extra entry, but not two that changed places.
const OsDLibraryEntry kComputingEntries[] = {
    {"NuviComputingClientInit", 1},       {"NuviComputingCreateTask", 1},
    {"NuviComputingDestroyTask", 1},      {"NuviComputingStartTask", 1},
    {"NuviComputingStopTask", 1},         {"NuviComputingQueryResourceUsage", 1},
    {"NuviComputingUpdateTaskParams", 1}, {"NuviComputingInference", 1},
    {"NuviComputingGetBuffer", 1},        {"NuviComputingReturnBuffer", 1},
};
constexpr u32 kComputingEntryCount = sizeof(kComputingEntries) / sizeof(kComputingEntries[0]);
static_assert(kComputingEntryCount * sizeof(void *) == sizeof(VlinkComputingFunctions),
              "one function per entry");

std::mutex g_modelLock;
u32 g_modelSize = 1;  // guarded by g_modelLock

// Refuses a text that does not fit instead of cutting it, and leaves out untouched then. The
// terminator counts: "BG_VIRTAL" has 9 letters and needs a size of at least 10.
bool CopyName(char *out, size_t size, const char *text)
{
    const size_t n = std::strlen(text);
    if (n >= size) {
        return false;
    }
    std::memcpy(out, text, n + 1);
    return true;
}

// A mask with a zeroed buffer of fixed capacity, owned by the caller. It then moves between the
// free and ready queues until ClearQueue deletes it.
VlinkBgMask *NewMask()
{
    auto *mask = new VlinkBgMask();
    mask->data.reset(new u8[VLINK_BG_MASK_BYTES]());
    mask->capacity = VLINK_BG_MASK_BYTES;
    return mask;
}

}  // namespace

// Picks or mixes each 3-byte pixel by its alpha byte: background up to the lower limit, foreground
// from the upper limit on, a weighted sum between them. out may be the same buffer as foreground,
// which is how DataOverlayer calls it. nodeId serves the log record alone.
int Compose32(u8 *out, const u8 *background, const u8 *alpha, const u8 *foreground, size_t pixels,
              unsigned nodeId)
{
    if (out == nullptr || background == nullptr || alpha == nullptr || foreground == nullptr) {
        VLINK_ERR("m_nodeId[%u] buffer is nullptr bgPtr:%d alphaPtr:%d outImagePtr:%d", nodeId,
                  background == nullptr ? 1 : 0, alpha == nullptr ? 1 : 0, out == nullptr ? 1 : 0);
        return 1;
    }
    for (size_t i = 0; i < pixels; ++i) {
        const u32 a = alpha[i];
        const u8 *bg = background + i * 3;
        const u8 *fg = foreground + i * 3;
        u8 *px = out + i * 3;
        if (a <= VLINK_BG_ALPHA_BACKGROUND) {
            px[0] = bg[0];
            px[1] = bg[1];
            px[2] = bg[2];
        } else if (a < VLINK_BG_ALPHA_FOREGROUND) {
            for (int c = 0; c < 3; ++c) {
                // The weights add up to 255 and the shift divides by 256, so the result cannot
                // overflow a byte. With a = 128, background 200 and foreground 100: (127 * 200 +
                // 128 * 100) >> 8 = 38200 >> 8 = 149.
                px[c] = static_cast<u8>(((255 - a) * bg[c] + a * fg[c]) >> 8);
            }
        } else if (px != fg) {
            px[0] = fg[0];
            px[1] = fg[1];
            px[2] = fg[2];
        }
    }
    return 0;
}

BackgroundVirtualityNode::BackgroundVirtualityNode(unsigned nodeId) : BackgroundVirtualityBaseNode(nodeId)
{
    m_bgImage = CMatCreateEmpty();
}

// Teardown runs in a fixed order: StopProcess joins the worker and destroys the task, then the
// picture goes, then the library. The functions in m_fn point into that library, so it must be
// closed after the last call through them.
BackgroundVirtualityNode::~BackgroundVirtualityNode()
{
    (void)BackgroundVirtualityNode::StopProcess();
    {
        std::lock_guard<std::mutex> hold(m_bgLock);
        CMatDestroy(m_bgImage);
        m_bgImage = nullptr;
    }
    {
        std::lock_guard<std::mutex> hold(m_processLock);
        if (m_computingLib != nullptr) {
            OsDLibraryClose(m_computingLib);
            m_computingLib = nullptr;
        }
    }
    VLINK_INFO("~BackgroundVirtualityNode end[%d]", m_nodeId);
}

void BackgroundVirtualityNode::InitModeResource(std::function<void()>) {}

// The text is asked for once per process and then served from the cache. A failed query is not
// cached, so the next call asks again.
std::string BackgroundVirtualityNode::GetGPUInfo()
{
    static std::mutex lock;
    static std::string cached;  // guarded by lock
    std::lock_guard<std::mutex> hold(lock);
    if (!cached.empty()) {
        return cached;
    }
    // The extra zeroed byte and the bounded length below keep the copy inside the array even if
    // all 640 bytes come back filled.
    char info[VLINK_BG_GPU_INFO_LEN + 1] = {0};
    i32 ret = NuviDevmGetGpuInfo(info);
    if (ret != 0) {
        VLINK_ERR("NuviDevmGetGpuInfo failed ret[%d]", ret);
        return std::string();
    }
    cached.assign(info, strnlen(info, VLINK_BG_GPU_INFO_LEN));
    return cached;
}

u32 BackgroundVirtualityNode::GetModelSize()
{
    std::lock_guard<std::mutex> hold(g_modelLock);
    g_modelSize = 1;
    return g_modelSize;
}

// Chooses by size class and orientation; a square picture counts as landscape. Class 1 with 720
// wide and 1280 high gives "output_ppsegv2_398_224_mask".
const char *BackgroundVirtualityNode::ModelName(u32 sizeClass, u32 width, u32 height)
{
    const bool portrait = height > width;
    if (sizeClass == 1) {
        return portrait ? "output_ppsegv2_398_224_mask" : "output_ppsegv2_224_398_mask";
    }
    return portrait ? "output_ppsegv2_270_160_mask" : "output_ppsegv2_160_270_mask";
}

// Stores the record through the base class first, then reads the picture and scales it into
// m_bgImage. Returns 1 if the path does not resolve or the file does not decode; the earlier
// picture then stays in use, while the new record is already kept.
int BackgroundVirtualityNode::SetParam(const BackgroundVirtualityParams &param)
{
    (void)BackgroundVirtualityBaseNode::SetParam(param);
    const BackgroundVirtualityParams kept = GetParam();
    // Held from here to the end, so DataOverlayer on the worker thread never blends with a picture
    // that is half replaced.
    std::lock_guard<std::mutex> hold(m_bgLock);
    VLINK_INFO("read image, file path[%s]", kept.picture);
    char real[PATH_MAX];
    if (!nuvi::video::ResolvePicturePath(kept.picture, real, sizeof(real))) {
        VLINK_ERR("read image faild, file path[%s]", kept.picture);
        return 1;
    }
    CMat *read = CImread(real, C_IMREAD_COLOR());
    // The guard frees the decoded picture on each way out; the size object is added to it further
    // down.
    std::unique_ptr<ScopeGuard> guard = ScopeGuard::Create([read] { CMatDestroy(read); });
    if (read == nullptr || CMatEmpty(read)) {
        VLINK_ERR("read image faild, file path[%s]", kept.picture);
        return 1;
    }
    CSize *size = CSizeCreate(static_cast<int>(kept.width), static_cast<int>(kept.height));
    guard->Add([size] { CSizeDestroy(size); });
    CResize(read, m_bgImage, size);
    return 0;
}

// Opens the library once and keeps it open across Stop and Start until the destructor. The caller
// holds m_processLock. On failure m_fn and m_computingLib stay unset, so a later Start tries
// again.
bool BackgroundVirtualityNode::LoadComputing()
{
    if (m_computingLib != nullptr) {
        return true;
    }
    const std::string path = VlinkLibraryPath(VLINK_COMPUTING_LIBRARY);
    if (path.empty()) {
        VLINK_ERR("libnuvi_computing_client open failed:%s", "library folder unknown");
        return false;
    }
    const OsDLibraryTable table{kComputingEntries, kComputingEntryCount, nullptr, nullptr};
    void *addresses[kComputingEntryCount] = {nullptr};
    i32 missing = OS_DLIBRARY_NONE_MISSING;
    void *handle = OsDLibraryOpenTable(path.c_str(), &table, addresses, &missing);
    if (handle == nullptr) {
        const char *error = OsDLibraryError();
        // Tells the two failures apart: without a missing index the library itself did not open,
        // otherwise missing is the position in kComputingEntries of the name that was not found.
        if (missing == OS_DLIBRARY_NONE_MISSING) {
            VLINK_ERR("libnuvi_computing_client open failed:%s", error != nullptr ? error : "");
        } else {
            VLINK_ERR("OsDLibrarySym failed :%s", kComputingEntries[missing].name);
        }
        return false;
    }
    std::memcpy(&m_fn, addresses, sizeof(m_fn));
    m_computingLib = handle;
    return true;
}

std::string BackgroundVirtualityNode::GetModelFilePath(u32 width, u32 height)
{
    const char *cfg = NuviOmCustUtilGetCfgPath();
    const char *name = ModelName(GetModelSize(), width, height);
    VLINK_INFO("modelName [%s]", name);
    std::string path = std::string(cfg != nullptr ? cfg : "") + VLINK_BG_CONFIG_MODEL_DIR + name;
    VLINK_INFO("modelAddr path[%s]", path.c_str());
    return path;
}

void BackgroundVirtualityNode::SetTaskParams(NuviComputingTaskParams &params, const std::string &modelPath, u32 width,
                                             u32 height)
{
    // Fields not set below are handed to the client as 0.
    std::memset(&params, 0, sizeof(params));
    if (!CopyName(params.taskName, sizeof(params.taskName), VLINK_BG_TASK_NAME) ||
        !CopyName(params.pluginName, sizeof(params.pluginName), VLINK_BG_PLUGIN_NAME) ||
        !CopyName(params.modelPath, sizeof(params.modelPath), modelPath.c_str())) {
        VLINK_ERR("strcpy error");
    }
    params.pluginCount = 1;
    params.inFormat = 12;
    params.inKind = 2;
    params.outFormat = 12;
    params.outKind = 2;
    // Each dimension travels as two bytes, low byte first. 1920 is 0x0780, so widthLow is 0x80 and
    // widthHigh is 0x07. Values above 65535 do not fit.
    params.widthLow = static_cast<u8>(width & 0xFF);
    params.widthHigh = static_cast<u8>((width >> 8) & 0xFF);
    params.heightLow = static_cast<u8>(height & 0xFF);
    params.heightHigh = static_cast<u8>((height >> 8) & 0xFF);
    params.modelSize = static_cast<u8>(GetModelSize());
}

// Creates the task on the first call and starts it on each call. The task survives Stop, so
// switching the background off and on again skips the client's init and creation. The caller holds
// m_processLock and has loaded the library.
int BackgroundVirtualityNode::StartComputing(const std::string &modelPath)
{
    const BackgroundVirtualityParams param = GetParam();
    if (!m_taskCreated) {
        int ret = m_fn.clientInit(VLINK_COMPUTING_CLIENT_NAME, 0);
        if (ret != 0) {
            VLINK_ERR("NuviComputingClientInit error ret :%d", ret);
            return 1;
        }
        NuviComputingTaskParams params;
        SetTaskParams(params, modelPath, param.width, param.height);
        const NuviComputingTaskOptions options{1, 1, param.frameRate};
        u32 id = 0;
        ret = m_fn.createTask(params, options, &id);
        if (ret != 0) {
            VLINK_ERR("NuviComputingCreateTask error ret :%d", ret);
            return 1;
        }
        m_taskId = id;
        m_taskCreated = true;
        // The node is registered before startTask, so an answer can be matched to it from the
        // beginning. The lock ends with this block and is not held while the client starts the
        // task.
        std::lock_guard<std::mutex> hold(callbackLock);
        callbackMap[static_cast<int>(m_taskId)] = this;
    }
    int ret = m_fn.startTask(m_taskId);
    if (ret != 0) {
        VLINK_ERR("NuviComputingStartTask error ret :%d", ret);
        return 1;
    }
    VLINK_INFO("StartComputing success");
    return 0;
}

int BackgroundVirtualityNode::StopComputing()
{
    int ret = m_fn.stopTask(m_taskId);
    if (ret != 0) {
        VLINK_ERR("NuviComputingStopTask error ret :%d", ret);
        return 1;
    }
    return 0;
}

// Switches the background on: library, task, masks, then the worker thread. Until m_processing is
// set, HandleBuffer passes frames through unchanged, so a failure here leaves the video running
// without a background.
int BackgroundVirtualityNode::Start()
{
    std::lock_guard<std::mutex> hold(m_processLock);
    if (!LoadComputing()) {
        return 0;  // no segmentation: frames pass as they are
    }
    if (GetOpencvHandle() == nullptr) {
        VLINK_ERR("[%s] no image wrapper: the background stays off", m_nodeName.c_str());
        return 1;
    }
    const BackgroundVirtualityParams param = GetParam();
    int ret = StartComputing(GetModelFilePath(param.width, param.height));
    if (ret != 0) {
        VLINK_ERR("StartComputing failed[%d]", ret);
        return 1;
    }
    // Masks of an earlier run that came after its stop pair with nothing.
    VlinkBgMask *stale = nullptr;
    while (m_readyMasks.dequeue(&stale, 0)) {
        m_freeMasks.enqueue(stale);
    }
    // Start stock of the mask pool; TakeFreeMask adds more when the worker falls behind.
    for (u32 i = 0; i < VLINK_BG_MASKS_AT_START; ++i) {
        m_freeMasks.enqueue(NewMask());
    }
    // Must be set before the thread exists: the worker loops on this flag and would end at once if
    // it still read false.
    m_processing.store(true);
    ret = OsPthreadCreate(&m_worker, nullptr, &BackgroundVirtualityNode::HandleBufferThread, this);
    if (ret != 0) {
        VLINK_ERR("OsPthreadCreate HandleBufferThread failed[%d]", ret);
        m_processing.store(false);  // no worker to give the frames back: pass them
        (void)StopComputing();
        return 1;
    }
    m_workerStarted = true;
    return 0;
}

// Switches the background off and keeps the task for the next Start. m_processLock keeps
// HandleBuffer out meanwhile, so no frame is queued during the cleanup. The worker is joined under
// this lock and therefore must not take it.
int BackgroundVirtualityNode::Stop()
{
    std::lock_guard<std::mutex> hold(m_processLock);
    int ret = 0;
    if (m_processing.load()) {
        // Cleared before the join, since it is what ends the worker's loop. The worker notices it
        // after its current frame or when a timed wait runs out.
        m_processing.store(false);
        if (m_workerStarted) {
            (void)OsPthreadJoin(m_worker, nullptr);
            m_workerStarted = false;
        }
        if (StopComputing() != 0) {
            VLINK_ERR("StopComputing failed[%d]", 1);
            ret = 1;  // the queued frames still go back below
        }
    }
    // Runs even when processing was already off, which also frees the masks a failed Start left in
    // the pool.
    ClearQueue();
    delete m_argb;
    m_argb = nullptr;
    VLINK_INFO("StopComputing end");
    return ret;
}

// Empties the four queues by ownership: input frames belong to the graph and are released, while
// RGB copies and masks were made here and are deleted.
void BackgroundVirtualityNode::ClearQueue()
{
    OsvGraphicBuffer *buffer = nullptr;
    while (m_inputFrames.dequeue(&buffer, 0)) {
        ReleaseBuffer(buffer);
    }
    VlinkBgMask *mask = nullptr;
    // Ready masks are moved to the free queue first, so that one loop then deletes them all.
    while (m_readyMasks.dequeue(&mask, 0)) {
        m_freeMasks.enqueue(mask);
    }
    while (m_freeMasks.dequeue(&mask, 0)) {
        delete mask;
    }
    while (m_rgbFrames.dequeue(&buffer, 0)) {
        delete buffer;
    }
}

// The caller holds m_processLock and has m_taskCreated set. The map entry goes before the task
// does: a running callback is waited for through the lock, and a later one finds no node and
// returns.
void BackgroundVirtualityNode::DropTask()
{
    {
        std::lock_guard<std::mutex> hold(callbackLock);
        callbackMap.erase(static_cast<int>(m_taskId));
    }
    // No callback runs for the task from here on: it held callbackLock.
    int ret = m_fn.destroyTask(m_taskId);
    if (ret != 0) {
        VLINK_ERR("nuviComputingDestroyTask error ret :%d", ret);
    }
    m_taskCreated = false;
}

// Starts just the base node. Segmentation begins with Start, and until then frames pass unchanged.
int BackgroundVirtualityNode::StartProcess()
{
    int ret = BackgroundVirtualityBaseNode::StartProcess();
    if (ret != 0) {
        VLINK_ERR("StartProcess failed[%d]", ret);
        return 1;
    }
    return 0;
}

// Unlike Stop, this also destroys the task, so the next Start has to create a new one. A failed
// Stop is logged and does not keep the task from being dropped.
int BackgroundVirtualityNode::StopProcess()
{
    int ret = Stop();
    if (ret != 0) {
        VLINK_ERR("Stop failed[%d]", ret);
    }
    {
        // Stop has let go of m_processLock by now; the mutex is not recursive, so this block must
        // not enclose the call to Stop.
        std::lock_guard<std::mutex> hold(m_processLock);
        if (m_taskCreated) {
            DropTask();
        }
    }
    return BackgroundVirtualityBaseNode::StopProcess();
}

// Either forwards the frame or queues it for the worker. A non-zero return means the frame was not
// taken and not released here. A return of 0 means it was released or now waits in m_inputFrames.
int BackgroundVirtualityNode::HandleBuffer(OsvGraphicBuffer *frame)
{
    if (frame == nullptr) {
        VLINK_ERR("m_nodeId[%u] buffer is nullptr", m_nodeId);
        return 1;
    }
    std::lock_guard<std::mutex> hold(m_processLock);
    if (!m_processing.load()) {
        int ret = SendBuffer(frame);
        if (ret != 0) {
            return ret;
        }
        ReleaseBuffer(frame);
        return 0;
    }
    // On success the queue holds the frame and the worker finishes with it; on failure it was not
    // kept and is dropped here.
    if (Overlayer(frame) != 0) {
        ReleaseBuffer(frame);
    }
    return 0;
}

// Moves the task to a new picture size, with the model that suits its orientation. Frames of the
// old size are drained first, so their answers are not mixed with the new parameters.
int BackgroundVirtualityNode::UpdateComputingParam(u32 width, u32 height)
{
    // The caller holds m_processLock, so no new frame can join and the queue just shrinks.
    // Callbacks and the worker empty it without needing that lock.
    while (!m_inputFrames.empty() && m_processing.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(VLINK_BG_DRAIN_POLL_MS));
    }
    const BackgroundVirtualityParams param = GetParam();
    NuviComputingTaskParams params;
    SetTaskParams(params, GetModelFilePath(width, height), width, height);
    const NuviComputingTaskOptions options{1, 1, param.frameRate};
    int ret = m_fn.updateTaskParams(params, options, m_taskId);
    if (ret != 0) {
        VLINK_ERR("NuviComputingUpdateTaskParams error ret :%d", ret);
        return 1;
    }
    return 0;
}

// Submits one frame for segmentation; runs under m_processLock. A 1 leaves the frame with the
// caller. A frame whose size differs from the stored parameters first switches the task over, for
// example when the source turns from 1280x720 to 720x1280.
int BackgroundVirtualityNode::Overlayer(OsvGraphicBuffer *frame)
{
    const u32 width = frame->GetWidth();
    const u32 height = frame->GetHeight();
    const BackgroundVirtualityParams param = GetParam();
    if (width != param.width || height != param.height) {
        {
            std::lock_guard<std::recursive_mutex> hold(m_nodeLock);
            m_param.width = width;
            m_param.height = height;
        }
        delete m_argb;
        m_argb = nullptr;
        if (UpdateComputingParam(width, height) != 0) {
            VLINK_ERR("UpdateComputingParam failed");
            return 1;
        }
    }
    OsvGraphicBuffer *rgb = nullptr;
    if (DataConvertBeforeVirtual(frame, rgb) != 0) {
        VLINK_ERR("data convert before virtual failed");
        return 1;
    }
    // Queued before the inference, so its answer always finds them.
    m_inputFrames.enqueue(frame);
    m_rgbFrames.enqueue(rgb);
    // A refused frame gets no answer, so its two entries must go, or later masks would pair with
    // the wrong frame. They are taken from the back because older frames at the front still wait
    // for their masks.
    if (ProcessForComputing(frame, rgb) != 0) {
        (void)m_rgbFrames.dequeueBack(nullptr);
        (void)m_inputFrames.dequeueBack(nullptr);
        delete rgb;
        return 1;
    }
    return 0;
}

// Converts in two steps, to ARGB and then to RGB24. The ARGB buffer is scratch space reused while
// the size stays the same; the RGB24 copy is new for each frame, because it waits in a queue until
// its mask arrives. On failure rgb is null and nothing is left to free.
int BackgroundVirtualityNode::DataConvertBeforeVirtual(OsvGraphicBuffer *frame, OsvGraphicBuffer *&rgb)
{
    const u32 width = frame->GetWidth();
    const u32 height = frame->GetHeight();
    if (m_argb == nullptr || m_argb->GetWidth() != width || m_argb->GetHeight() != height) {
        delete m_argb;
        m_argb = new OsvGraphicBuffer(width, height, OSV_BUFFER_FORMAT_ARGB);
    }
    if (ConvertToARGB(frame, m_argb, 0) != 0) {
        VLINK_ERR("ConvertToARGB Error");
        return 1;
    }
    rgb = new OsvGraphicBuffer(width, height, OSV_BUFFER_FORMAT_RGB24);
    if (ARGBToRGB24(m_argb, rgb) != 0) {
        VLINK_ERR("ARGBToRGB24 Error");
        delete rgb;
        rgb = nullptr;
        return 1;
    }
    return 0;
}

int BackgroundVirtualityNode::ProcessForComputing(OsvGraphicBuffer *frame, OsvGraphicBuffer *rgb)
{
    NuviComputingBufferParams buffer{};
    if (m_fn.getBuffer(m_taskId, &buffer) != 0) {
        return 1;
    }
    // Three bytes per pixel: 1920x1080 needs 6220800 bytes.
    const size_t bytes = static_cast<size_t>(frame->GetWidth()) * frame->GetHeight() * 3;
    // One memcpy moves the whole picture, so the rows must lie without padding: the stride has to
    // be exactly three times the width.
    if (buffer.data == nullptr || buffer.size < bytes || rgb->GetSize() < bytes ||
        rgb->GetStride(0) != frame->GetWidth() * 3) {
        VLINK_ERR("NuviComputingGetBuffer memcpy_s failed");
        return 1;
    }
    std::memcpy(buffer.data, rgb->GetPlaneAddr(0), bytes);
    // On return from getBuffer the size told how much room there is; from here on it tells how
    // many bytes are filled.
    buffer.size = static_cast<u32>(bytes);
    buffer.isPicture = 1;
    u8 output[64] = {0};  // the client's answer record; not read
    int ret = m_fn.inference(buffer, output, &BackgroundVirtualityNode::ComputingCallback, 0, m_taskId);
    if (ret != 0) {
        VLINK_ERR("NuviComputingInference error ret :%d", ret);
        return 1;
    }
    return 0;
}

// Static, since the client takes a plain function; the task id leads back to the node. The lock is
// kept during the processing so that DropTask cannot let the node go meanwhile.
void BackgroundVirtualityNode::ComputingCallback(unsigned result, int taskId, NuviComputingBufferParams buffer)
{
    std::lock_guard<std::mutex> hold(callbackLock);
    auto it = callbackMap.find(taskId);
    if (it == callbackMap.end()) {
        VLINK_ERR("callbackMap not find handle:%d", taskId);
        return;
    }
    it->second->ProcessComputingCallback(result, buffer);
}

// Masks, RGB copies and frames are paired by queue position alone, so an answer without a mask
// must use up one frame and one copy. With frames 1 and 2 queued and no mask ready, a failed
// answer removes frame 1, and the next mask meets frame 2.
void BackgroundVirtualityNode::DropOldestFrame()
{
    OsvGraphicBuffer *frame = nullptr;
    if (m_inputFrames.dequeue(&frame, VLINK_BG_WAIT_MS)) {
        ReleaseBuffer(frame);
    }
    OsvGraphicBuffer *rgb = nullptr;
    if (m_rgbFrames.dequeue(&rgb, 0)) {
        delete rgb;
    }
}

// Allocates when no mask comes free in time instead of giving up the answer, which would shift the
// pairing of the frames behind it.
VlinkBgMask *BackgroundVirtualityNode::TakeFreeMask()
{
    VlinkBgMask *mask = nullptr;
    if (!m_freeMasks.dequeue(&mask, VLINK_BG_WAIT_MS)) {
        mask = NewMask();
    }
    return mask;
}

// Runs on the client's callback with callbackLock held. It copies the mask out and leaves the
// blending to the worker, so the client's buffer is not needed after the return.
void BackgroundVirtualityNode::ProcessComputingCallback(unsigned result, NuviComputingBufferParams buffer)
{
    if (result != 0) {
        VLINK_ERR("ComputingCallback failed");
        DropOldestFrame();
        return;
    }
    VlinkBgMask *mask = TakeFreeMask();
    // An answer without data counts as a failed one: the unused mask returns to the pool and the
    // oldest frame is dropped.
    if (buffer.data == nullptr) {
        VLINK_ERR("memcpy_s failed buffParams.size:%d", static_cast<int>(buffer.size));
        m_freeMasks.enqueue(mask);
        DropOldestFrame();
        return;
    }
    // Only what was delivered: the mask may be smaller than the buffer.
    mask->size = buffer.size < mask->capacity ? buffer.size : mask->capacity;
    std::memcpy(mask->data.get(), buffer.data, mask->size);
    m_readyMasks.enqueue(mask);
}

void *BackgroundVirtualityNode::HandleBufferThread(void *self)
{
    // Linux allows 16 bytes for a thread name with its terminator and refuses longer ones, so the
    // name would not be set at all.
    pthread_setname_np(pthread_self(), "VIRTAL_BG_HANDL");  // "VIRTAL_BG_HANDLE", cut to 15
    static_cast<BackgroundVirtualityNode *>(self)->HandleCallbackBuffer();
    return nullptr;
}

// The worker's loop, driven by the masks: a ready mask takes the oldest RGB copy and frame with
// it. The result is written back into the original frame, which then goes to the next nodes.
void BackgroundVirtualityNode::HandleCallbackBuffer()
{
    while (m_processing.load()) {
        VlinkBgMask *mask = nullptr;
        // The timed wait brings the loop back to its condition, so Stop can end the worker even
        // when no answers come.
        if (!m_readyMasks.dequeue(&mask, VLINK_BG_WAIT_MS)) {
            continue;
        }
        OsvGraphicBuffer *rgb = nullptr;
        OsvGraphicBuffer *frame = nullptr;
        const bool haveRgb = m_rgbFrames.dequeue(&rgb, VLINK_BG_WAIT_MS);
        const bool haveFrame = m_inputFrames.dequeue(&frame, VLINK_BG_WAIT_MS);
        if (haveRgb && haveFrame) {
            if (DataOverlayer(frame, mask, rgb) != 0) {
                ReleaseBuffer(frame);
                VLINK_ERR("DataOverlayer failed");
            } else if (SendBuffer(frame) != 0) {
                VLINK_ERR("BackgroundVirtualityNode SendBuffer failed");
            } else {
                ReleaseBuffer(frame);
            }
        } else if (haveFrame) {
            ReleaseBuffer(frame);  // what was taken goes back
        }
        // The copy is done with in each case; it is null when none was taken, which delete
        // accepts.
        delete rgb;
        m_freeMasks.enqueue(mask);
    }
}

int BackgroundVirtualityNode::UpdateBgImageSize(u32 width, u32 height)
{
    CSize *size = CSizeCreate(static_cast<int>(width), static_cast<int>(height));
    std::unique_ptr<ScopeGuard> guard = ScopeGuard::Create([size] { CSizeDestroy(size); });
    CResize(m_bgImage, m_bgImage, size);
    return 0;
}

// Blends in the RGB copy and converts the result back into frame. The caller sends the frame only
// on 0, so a picture that could not be blended is dropped rather than shown with the real
// background.
int BackgroundVirtualityNode::DataOverlayer(OsvGraphicBuffer *frame, VlinkBgMask *mask, OsvGraphicBuffer *rgb)
{
    const u32 width = frame->GetWidth();
    const u32 height = frame->GetHeight();
    if (rgb->GetWidth() != width || rgb->GetHeight() != height) {
        return 1;
    }
    {
        std::lock_guard<std::mutex> hold(m_bgLock);
        // Frames can change size after SetParam scaled the picture, so it is fitted here, under
        // the lock that guards it.
        if (CMatRows(m_bgImage) != static_cast<int>(height) || CMatCols(m_bgImage) != static_cast<int>(width)) {
            (void)UpdateBgImageSize(width, height);
        }
        // Only pixels the frame, the background and the mask all have.
        const size_t pixels = static_cast<size_t>(width) * height;
        const bool bgFits = CMatRows(m_bgImage) == static_cast<int>(height) &&
                            CMatCols(m_bgImage) == static_cast<int>(width) && CMatChannels(m_bgImage) == 3 &&
                            CMatStep(m_bgImage) == width * 3;
        u8 *out = rgb->GetPlaneAddr(0);
        // A picture that still does not match in size, channels or row length is passed as null,
        // which makes Compose32 log and return 1 instead of reading past its end.
        const u8 *background = bgFits ? CMatData(m_bgImage) : nullptr;
        // The mask has one byte per pixel, so its size is also the number of pixels it covers.
        const size_t blended = mask->size < pixels ? mask->size : pixels;
        // The RGB copy is both foreground and output, which saves a second picture buffer.
        if (Compose32(out, background, mask->data.get(), out, blended, m_nodeId) != 0) {
            return 1;
        }
    }
    if (RGBToYUV420(rgb, frame) != 0) {
        VLINK_ERR("RGBToYUV420SP failed");
        return 1;
    }
    return 0;
}
