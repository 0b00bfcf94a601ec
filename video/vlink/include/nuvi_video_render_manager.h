/*
 * The render manager of one window and the render proxy it drives. The
 * manager serialises drawing with stop and delete; the proxy describes each
 * frame and hands it to the engine's render callback.
 */
#ifndef NUVI_VIDEO_RENDER_MANAGER_H
#define NUVI_VIDEO_RENDER_MANAGER_H

#include <atomic>
#include <memory>
#include <mutex>

#include "nuvi_video_render_interface.h"

class IDevRenderStreamProxy {
public:
    IDevRenderStreamProxy() = default;
    IDevRenderStreamProxy(const IDevRenderStreamProxy &) = delete;
    IDevRenderStreamProxy &operator=(const IDevRenderStreamProxy &) = delete;
    virtual ~IDevRenderStreamProxy() = default;
    virtual u32 Init(tagOS_S_SOFT_VO_CHN_PARAM *param) = 0;
    virtual u32 RenderStop() = 0;
    virtual u32 RenderSetParams(JvqvRenderParams &params) = 0;
    virtual u32 RenderFrame(OsvGraphicBuffer *frame) = 0;
    /* The render parameters in use: 0, or 1 when there are none. */
    virtual u32 GetRenderParams(JvqvRenderParams &out) = 0;

    bool GetIsRenderFirstFrame() const { return m_isRenderFirstFrame.load(); }
    void SetIsRenderFirstFrame(bool drawn) { m_isRenderFirstFrame.store(drawn); }

protected:
    std::atomic<bool> m_isRunning{false};
    std::atomic<bool> m_isRenderFirstFrame{false};
};

class DevRenderManager {
public:
    DevRenderManager() = default;
    DevRenderManager(const DevRenderManager &) = delete;
    DevRenderManager &operator=(const DevRenderManager &) = delete;
    virtual ~DevRenderManager();

    /* 0, or 0xFFFFFFFF when the proxy refused the record. */
    u32 Init(tagOS_S_SOFT_VO_CHN_PARAM *param);
    u32 RenderFrame(OsvGraphicBuffer *frame);
    u32 RenderSetParams(JvqvRenderParams &params);
    u32 RenderStop();
    /* The proxy's render parameters; 0xFFFFFFFF without a proxy. */
    u32 GetRenderParams(JvqvRenderParams &out);
    /* Drops the proxy; later frames and stops fail. */
    u32 RenderDelete();

private:
    std::mutex m_lock;
    std::unique_ptr<IDevRenderStreamProxy> m_renderProxy;  // guarded by m_lock
    u64 m_window = 0;
    std::atomic<bool> m_closing{false};
};

#endif /* NUVI_VIDEO_RENDER_MANAGER_H */
