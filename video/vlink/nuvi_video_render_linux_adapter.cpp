/*
 * The Linux render proxy of nuvi_video_render_linux_adapter.h. The header
 * and the RGB24 buffer are kept between frames; the YUV path hands the
 * frame's own memory over without a copy. Repeated failures are logged on
 * the first and every 1000th occurrence.
 */
#include "nuvi_video_render_linux_adapter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "nuvi_video_vlink_trace.h"

namespace {

// Turns a graphic buffer into a header with a picture pointer and passes it to the callback from
// the render parameters. Init comes first: it stores the callback, window and conversion kind and
// sets the running flag that RenderFrame checks. An environment variable read on construction
// decides between handing over the frame's YUV memory and converting to RGB24. The instance lock
// guards parameters, header and image buffer, while the variant flag and failure counters are
// shared by all adapters in the process.
constexpr u32 kLogEvery = 1000;

std::atomic<bool> g_variantActive{false};
std::atomic<u32> g_convertFailures{0};
std::atomic<u32> g_callbackFailures{0};

/* True on the first and every kLogEvery-th count (the count after increasing). */
bool LogTurn(u32 count)
{
    // Counts 1, 1001 and 2001 give true.
    return (count - 1) % kLogEvery == 0;
}

bool ReadVariant()
{
    const char *value = std::getenv(RENDER_VARIANT_ENV);
    // An unset variable yields null, which strcmp must not be given, so that test stands first.
    if (value != nullptr && std::strcmp(value, RENDER_VARIANT_VALUE) == 0) {
        VLINK_INFO("getenv QZSARNOVEL_TALPO eq \"Talpo\".");
        return true;
    }
    VLINK_INFO("getenv QZSARNOVEL_TALPO failed or it ne \"Talpo\".");
    return false;
}

}  // namespace

DevRenderLinuxAdapter::DevRenderLinuxAdapter()
{
    // Replaces the process-wide flag. Adapters that already exist keep their stored conversion
    // kind until their next Init or RenderSetParams.
    g_variantActive.store(ReadVariant());
}

DevRenderLinuxAdapter::~DevRenderLinuxAdapter() = default;

bool DevRenderLinuxAdapter::VariantActive()
{
    return g_variantActive.load();
}

u32 DevRenderLinuxAdapter::ConversionKind() const
{
    return g_variantActive.load() ? RENDER_CONVERT_RGB24 : RENDER_CONVERT_NONE;
}

u32 DevRenderLinuxAdapter::Init(tagOS_S_SOFT_VO_CHN_PARAM *param)
{
    if (param == nullptr) {
        VLINK_ERR("%s is NULL.", "param");
        return 1;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_param = *param;
    m_isRunning.store(true);
    m_window = m_param.window;
    m_renderCallback = m_param.renderParams.renderCallback;
    m_convertKind = ConversionKind();
    VLINK_INFO("m_colorSpace :%u,%u.", m_convertKind, m_param.renderParams.colorSpace);
    return 0;
}

u32 DevRenderLinuxAdapter::RenderStop()
{
    // Takes no lock, so it neither waits for a frame in progress nor deadlocks when called from
    // the render callback. Later frames are dropped until Init sets the flag again.
    m_isRunning.store(false);
    return 0;
}

u32 DevRenderLinuxAdapter::RenderSetParams(JvqvRenderParams &params)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_param.renderParams = params;
    m_renderCallback = m_param.renderParams.renderCallback;
    m_convertKind = ConversionKind();
    VLINK_INFO("m_colorSpace :%u,%u.", m_convertKind, m_param.renderParams.colorSpace);
    return 0;
}

u32 DevRenderLinuxAdapter::GetRenderParams(JvqvRenderParams &out)
{
    std::lock_guard<std::mutex> hold(m_lock);
    out = m_param.renderParams;
    return 0;
}

// The header's picture fields from the frame; its image information back.
OsvImageInfo DevRenderLinuxAdapter::FillHeaderFromFrame(OsvGraphicBuffer *frame, u32 layout)
{
    // Zeroed because the result of GetImageInfo is dropped; if nothing is filled in, the header
    // shows an empty picture instead of stray values.
    OsvImageInfo info{};
    (void)frame->GetImageInfo(&info);
    NuviVideoRenderOutImgHeader &h = *m_outImgHeader;
    h.width = info.width;
    h.height = info.height;
    h.stride0 = frame->GetStride(0);
    h.stride1 = frame->GetStride(1);
    h.layout = layout;
    return info;
}

void DevRenderLinuxAdapter::RenderYuvHdlPadding(OsvGraphicBuffer *frame)
{
    const OsvImageInfo info = FillHeaderFromFrame(frame, NUVI_VIDEO_RENDER_LAYOUT_YUV);
    m_outImgHeader->dataLen = info.size;
    // This memory belongs to the frame, so the pointer is good only as long as the frame's buffer
    // is.
    m_outImgHeader->data = frame->GetPlaneAddr(0);
}

int DevRenderLinuxAdapter::RenderBufMalloc(u32 size)
{
    // Frames of an unchanged size reuse the buffer; any other size, even a smaller one, allocates
    // anew. The caller must hold m_lock.
    if (size == m_imgBuffSize && m_imgBuff != nullptr) {
        return 0;
    }
    if (size == 0) {
        VLINK_ERR("%s: invalid len:%u", "RenderBufMalloc", size);
        return -1;
    }
    if (m_imgBuff != nullptr) {
        VLINK_INFO("[%u]delete m_imgBuff", static_cast<u32>(m_window));
        m_imgBuff.reset();
        // Cleared along with the buffer, so a failed allocation below leaves a matching pair of
        // null and 0.
        m_imgBuffSize = 0;
    }
    m_imgBuff.reset(new (std::nothrow) u8[size]);
    if (m_imgBuff == nullptr) {
        VLINK_ERR("%s: invalid len:%u", "RenderBufMalloc", size);
        return -1;
    }
    m_imgBuffSize = size;
    VLINK_INFO("[%u]malloc new imgBuf size:%u.", static_cast<u32>(m_window), size);
    return 0;
}

void DevRenderLinuxAdapter::RenderRgbHdlPadding(OsvGraphicBuffer *frame)
{
    const OsvImageInfo info = FillHeaderFromFrame(frame, NUVI_VIDEO_RENDER_LAYOUT_RGB24);
    NuviVideoRenderOutImgHeader &h = *m_outImgHeader;
    // Three bytes per pixel, computed in 64 bits so an oversized picture is refused instead of
    // wrapping: 1920x1080 needs 6220800 bytes. A zero size is refused by RenderBufMalloc.
    const u64 size = static_cast<u64>(info.width) * info.height * 3;
    const int ret = size > UINT32_MAX ? -1 : RenderBufMalloc(static_cast<u32>(size));
    if (ret != 0) {
        VLINK_ERR("%s failed[%d].", "RenderRgbHdlPadding", ret);
        // RenderFrame still calls the callback after this, so the callback must cope with null
        // data and length 0.
        h.dataLen = 0;
        h.data = nullptr;
        return;
    }
    h.dataLen = static_cast<u32>(size);
    h.data = m_imgBuff.get();
    if (ChangeI420ToRGB(frame, m_imgBuff.get(), info.width, info.height) != 0) {
        // fetch_add returns the old value; adding 1 gives this failure its own number even when
        // several adapters fail at once.
        const u32 failures = g_convertFailures.fetch_add(1) + 1;
        if (LogTurn(failures)) {
            VLINK_ERR("ChangeI420ToRGB failed, window[%llu] cnt[%u].", static_cast<unsigned long long>(m_window),
                      failures);
        }
    }
}

u32 DevRenderLinuxAdapter::RenderFrame(OsvGraphicBuffer *frame)
{
    // Held through the callback, which therefore must not call Init, RenderSetParams,
    // GetRenderParams or RenderFrame on the same adapter: the mutex is not recursive.
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_renderCallback == nullptr) {
        VLINK_ERR("m_renderCallback is null");
        return 1;
    }
    // Tested before the frame, so once stopped even a null frame returns 0.
    if (!m_isRunning.load()) {
        VLINK_WARN_TRACE("[%s][%d]:render has stopped.", __func__, __LINE__);
        return 0;
    }
    if (frame == nullptr) {
        VLINK_ERR("%s is NULL.", "frame");
        return 1;
    }
    if (m_outImgHeader == nullptr) {
        m_outImgHeader.reset(new (std::nothrow) NuviVideoRenderOutImgHeader());
        if (m_outImgHeader == nullptr) {
            return 1;
        }
        // These three fields are set once, when the header is created; the picture fields are
        // rewritten for each frame.
        m_outImgHeader->headerSize = NUVI_VIDEO_RENDER_HEADER_SIZE;
        m_outImgHeader->word6 = 1;
        m_outImgHeader->byte7 = 1;
    }
    m_frameCount++;
    if (m_convertKind == RENDER_CONVERT_NONE) {
        RenderYuvHdlPadding(frame);
    } else if (m_convertKind == RENDER_CONVERT_RGB24) {
        RenderRgbHdlPadding(frame);
    } else {
        VLINK_ERR("Get Invalid cpu type[%u], pls check.", m_convertKind);
        return 1;
    }
    const NuviVideoRenderOutImgHeader &h = *m_outImgHeader;
    if (LogTurn(m_frameCount)) {
        VLINK_INFO("m_outImgHeader %u %d %d %d | %u %u %u %u %u | %u %u %u", static_cast<u32>(m_window),
                   static_cast<int>(m_convertKind), static_cast<int>(h.layout), static_cast<int>(h.word6), h.headerSize,
                   h.width, h.height, h.stride0, h.stride1, static_cast<u32>(h.byte7), h.dataLen, m_frameCount);
    }
    // The header is reused by the next frame, so a receiver that needs it after returning must
    // copy it.
    const int ret = m_renderCallback(m_window, m_outImgHeader.get());
    if (ret != 0) {
        const u32 failures = g_callbackFailures.fetch_add(1) + 1;
        if (LogTurn(failures)) {
            VLINK_ERR("callback failed, ret[%d],cnt[%d].", ret, static_cast<int>(failures));
        }
        // The callback's code is passed on as unsigned: -1 reaches the caller as 4294967295.
        return static_cast<u32>(ret);
    }
    return 0;
}
