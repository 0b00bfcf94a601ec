/*
 * The render interface of nuvi_video_render_interface.h: the C functions
 * over the render manager, the proxy factory and the position calculator.
 */
#include "nuvi_video_render_interface.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "nuvi_video_render_linux_adapter.h"
#include "nuvi_video_render_manager.h"
#include "nuvi_video_vlink_trace.h"

namespace {

/* Picture and window shapes closer than this (width * 100 / height) fill. */
constexpr long kAutoFillSlack = 5;

/* A float width or height as a whole number; 0 where it is no number. */
i32 Truncate(float value)
{
    // Converting a float outside the integer's range is undefined, so such values are caught
    // first. The limit itself rounds up to 2147483648 as a float, which is why the test is >= and
    // not >.
    if (!std::isfinite(value) || std::fabs(value) >= static_cast<float>(std::numeric_limits<i32>::max())) {
        return 0;
    }
    return static_cast<i32>(value);
}

// Derives the whole-number size from the edges, so all four must be set before the call. Fractions
// are dropped: edges 0 and 607.5 give 607.
void Finish(RenderRect &rect)
{
    rect.width = Truncate(rect.right - rect.left);
    rect.height = Truncate(rect.bottom - rect.top);
}

bool NearShape(const RenderSize &size)
{
    // A zero height has no shape to compare and would divide by zero below; answering false sends
    // the auto mode to the adapt calculation.
    if (size.picHeight == 0 || size.winHeight == 0) {
        return false;
    }
    // Widened to 64 bits so that the product with 100 cannot wrap. A 1920x1080 picture gives 177
    // and a 1366x768 window also 177, so it fills; a 1280x800 window gives 160, a gap of 17, so it
    // does not.
    const long pic = static_cast<long>(static_cast<u64>(size.picWidth) * 100 / size.picHeight);
    const long win = static_cast<long>(static_cast<u64>(size.winWidth) * 100 / size.winHeight);
    return std::labs(pic - win) <= kAutoFillSlack;
}

}  // namespace

// The mode is ignored: each call builds the same adapter, whose constructor also rereads the
// environment variant.
std::unique_ptr<IDevRenderStreamProxy> CreateRenderProxy(JvqvRenderMode)
{
    return std::unique_ptr<IDevRenderStreamProxy>(new DevRenderLinuxAdapter());
}

extern "C" {

u32 NuviVideoRenderCreate(tagOS_S_SOFT_VO_CHN_PARAM *param, DevRenderManager **out)
{
    if (out == nullptr) {
        VLINK_ERR("%s is NULL.", "out");
        return NUVI_VIDEO_RENDER_ERR;
    }
    auto *manager = new (std::nothrow) DevRenderManager();
    if (manager == nullptr) {
        return NUVI_VIDEO_RENDER_ERR;
    }
    // The output pointer is written only after Init succeeds. From then on the caller owns the
    // manager and must end it with NuviVideoRenderDelete.
    if (manager->Init(param) != 0) {
        delete manager;
        return NUVI_VIDEO_RENDER_ERR;
    }
    *out = manager;
    return 0;
}

u32 NuviVideoRenderFrame(DevRenderManager *manager, OsvGraphicBuffer *frame)
{
    if (manager == nullptr) {
        VLINK_ERR("DevRenderManager is null");
        return 0;
    }
    return manager->RenderFrame(frame);
}

u32 NuviVideoRenderStop(DevRenderManager *manager)
{
    return manager == nullptr ? 0 : manager->RenderStop();
}

u32 NuviVideoRenderDelete(DevRenderManager *manager)
{
    if (manager == nullptr) {
        return 0;
    }
    (void)manager->RenderDelete();
    // The manager is freed whatever RenderDelete returned, so the pointer must not be used after
    // this call.
    delete manager;
    return 0;
}

u32 NuviVideoRenderSetParams(DevRenderManager *manager, JvqvRenderParams &params)
{
    return manager == nullptr ? 0 : manager->RenderSetParams(params);
}

int RenderGetRenderPos(RenderSize size, RenderRect &rect, JvqvAspectRatioMode mode)
{
    switch (mode) {
        case JVQV_ASPECT_NONE:
            return RenderGetPosNone(size, rect);
        case JVQV_ASPECT_AUTO:
            return NearShape(size) ? RenderGetPosNone(size, rect) : RenderGetPosAdapt(size, rect);
        case JVQV_ASPECT_CROP:
        case JVQV_ASPECT_CROP2:
            return RenderGetPosCrop(size, rect);
        case JVQV_ASPECT_ORIGINAL:
            return RenderGetPosOrg(size, rect);
        // Unknown modes fall back to showing the whole picture with bars.
        default:
            return RenderGetPosAdapt(size, rect);
    }
}

int RenderGetPosNone(RenderSize size, RenderRect &rect)
{
    rect.left = 0.0f;
    rect.top = 0.0f;
    rect.right = static_cast<float>(size.winWidth);
    rect.bottom = static_cast<float>(size.winHeight);
    Finish(rect);
    return 0;
}

// Places the picture unscaled at the top left. The window size plays no part, so the rectangle can
// reach beyond the window.
int RenderGetPosOrg(RenderSize size, RenderRect &rect)
{
    rect.left = 0.0f;
    rect.top = 0.0f;
    rect.right = static_cast<float>(size.picWidth);
    rect.bottom = static_cast<float>(size.picHeight);
    Finish(rect);
    return 0;
}

int RenderGetPosAdapt(RenderSize size, RenderRect &rect)
{
    const float winWidth = static_cast<float>(size.winWidth);
    const float winHeight = static_cast<float>(size.winHeight);
    const float a = static_cast<float>(size.picWidth) / static_cast<float>(size.picHeight);
    const float b = winWidth / winHeight;
    // The window is narrower in shape than the picture, so the bars go above and below. For
    // 1920x1080 in 1280x800, b / a is 0.9 and f is 0.05: top 40, bottom 760, full width.
    if (b < a) {
        const float f = (1.0f - b / a) * 0.5f;
        rect.left = 0.0f;
        rect.right = winWidth;
        rect.top = winHeight * f;
        rect.bottom = (1.0f - f) * winHeight;
    } else {
        // Here the bars go left and right. For 640x480 in 1280x720, a / b is 0.75 and f is 0.125:
        // left 160, right 1120, full height.
        const float f = (1.0f - a / b) * 0.5f;
        rect.left = winWidth * f;
        rect.right = (1.0f - f) * winWidth;
        rect.top = 0.0f;
        rect.bottom = winHeight;
    }
    Finish(rect);
    return 0;
}

int RenderGetPosCrop(RenderSize size, RenderRect &rect)
{
    const float winWidth = static_cast<float>(size.winWidth);
    const float winHeight = static_cast<float>(size.winHeight);
    const float a = static_cast<float>(size.picWidth) / static_cast<float>(size.picHeight);
    float scaledWidth = winWidth;
    float scaledHeight = winWidth / a;
    // Scaling to the window's width would leave its height uncovered, so the height is matched
    // instead. For 1920x1080 in 800x800 the scaled picture is about 1422x800.
    if (winWidth / winHeight < a) {
        scaledWidth = winHeight * a;
        scaledHeight = winHeight;
    }
    // The overhang is split evenly, so edges may be negative: in that example left is about -311
    // and right about 1111.
    rect.left = -(scaledWidth - winWidth) / 2.0f;
    rect.top = -(scaledHeight - winHeight) / 2.0f;
    rect.right = scaledWidth + rect.left;
    rect.bottom = scaledHeight + rect.top;
    Finish(rect);
    return 0;
}

}  // extern "C"
