/*
 * The render proxy of the Linux desktop: it does not draw; it describes
 * each frame in the output image header, as planar YUV or converted to
 * packed RGB24 when the platform variant is on, and hands window and header
 * to the engine's render callback.
 */
#ifndef NUVI_VIDEO_RENDER_LINUX_ADAPTER_H
#define NUVI_VIDEO_RENDER_LINUX_ADAPTER_H

#include <memory>
#include <mutex>

#include "nuvi_video_render_manager.h"

/* Conversion kinds of the adapter. */
#define RENDER_CONVERT_RGB24 0u
#define RENDER_CONVERT_NONE 3u
/* The environment variable and value that switch the RGB24 variant on. */
#define RENDER_VARIANT_ENV "QZSARNOVEL_TALPO"
#define RENDER_VARIANT_VALUE "Talpo"

class DevRenderLinuxAdapter : public IDevRenderStreamProxy {
public:
    DevRenderLinuxAdapter();
    ~DevRenderLinuxAdapter() override;
    u32 Init(tagOS_S_SOFT_VO_CHN_PARAM *param) override;
    u32 RenderStop() override;
    u32 RenderSetParams(JvqvRenderParams &params) override;
    /* 0 when drawn or stopped; the callback's result; 1 without a callback. */
    u32 RenderFrame(OsvGraphicBuffer *frame) override;
    u32 GetRenderParams(JvqvRenderParams &out) override;

    /* The library-wide variant flag, as the last construction found it. */
    static bool VariantActive();

private:
    u32 ConversionKind() const;
    OsvImageInfo FillHeaderFromFrame(OsvGraphicBuffer *frame, u32 layout);
    void RenderYuvHdlPadding(OsvGraphicBuffer *frame);
    void RenderRgbHdlPadding(OsvGraphicBuffer *frame);
    int RenderBufMalloc(u32 size);

    std::mutex m_lock;
    u64 m_window = 0;                                             // guarded by m_lock
    u32 m_frameCount = 0;                                         // guarded by m_lock
    tagOS_S_SOFT_VO_CHN_PARAM m_param{};                          // guarded by m_lock
    NuviVideoRenderCallback m_renderCallback = nullptr;           // guarded by m_lock
    u32 m_convertKind = RENDER_CONVERT_NONE;                      // guarded by m_lock
    std::unique_ptr<NuviVideoRenderOutImgHeader> m_outImgHeader;  // guarded by m_lock
    std::unique_ptr<u8[]> m_imgBuff;                              // guarded by m_lock
    u32 m_imgBuffSize = 0;                                        // guarded by m_lock
};

#endif /* NUVI_VIDEO_RENDER_LINUX_ADAPTER_H */
