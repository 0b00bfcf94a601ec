/*
 * The render manager of nuvi_video_render_manager.h: one per window, it
 * owns the window's render proxy and keeps drawing, stopping and deleting
 * apart under its lock.
 */
#include "nuvi_video_render_manager.h"

#include "nuvi_video_vlink_trace.h"

DevRenderManager::~DevRenderManager()
{
    m_closing.store(true);
    std::unique_ptr<IDevRenderStreamProxy> proxy;
    {
        std::lock_guard<std::mutex> hold(m_lock);  // a frame being drawn finishes first
        proxy = std::move(m_renderProxy);
    }
}

u32 DevRenderManager::Init(tagOS_S_SOFT_VO_CHN_PARAM *param)
{
    if (param == nullptr) {
        VLINK_ERR("%s is NULL.", "param");
        return NUVI_VIDEO_RENDER_ERR;
    }
    std::unique_ptr<IDevRenderStreamProxy> proxy = CreateRenderProxy(param->renderMode);
    if (proxy == nullptr || proxy->Init(param) != 0) {
        return NUVI_VIDEO_RENDER_ERR;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_renderProxy = std::move(proxy);
    m_window = param->window;
    VLINK_INFO("CreateRenderProxy m_window:%p", reinterpret_cast<void *>(static_cast<uintptr_t>(m_window)));
    return 0;
}

u32 DevRenderManager::RenderFrame(OsvGraphicBuffer *frame)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_closing.load()) {
        return NUVI_VIDEO_RENDER_ERR;
    }
    if (m_renderProxy == nullptr) {
        VLINK_ERR("m_renderProxy is null");
        return NUVI_VIDEO_RENDER_ERR;
    }
    if (!m_renderProxy->GetIsRenderFirstFrame()) {
        VLINK_INFO("m_window %llu render first frame", static_cast<unsigned long long>(m_window));
        m_renderProxy->SetIsRenderFirstFrame(true);
    }
    return m_renderProxy->RenderFrame(frame);
}

u32 DevRenderManager::RenderSetParams(JvqvRenderParams &params)
{
    // Under the lock too: a delete on another thread must not free the
    // proxy while it takes the new parameters.
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_renderProxy == nullptr) {
        VLINK_ERR("m_renderProxy is null");
        return NUVI_VIDEO_RENDER_ERR;
    }
    return m_renderProxy->RenderSetParams(params);
}

u32 DevRenderManager::RenderStop()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_renderProxy == nullptr) {
        VLINK_ERR("m_renderProxy is nullptr");
        return 0;
    }
    return m_renderProxy->RenderStop();
}

u32 DevRenderManager::GetRenderParams(JvqvRenderParams &out)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_renderProxy == nullptr ? NUVI_VIDEO_RENDER_ERR : m_renderProxy->GetRenderParams(out);
}

u32 DevRenderManager::RenderDelete()
{
    VLINK_INFO("RenderDelete m_window:%p", reinterpret_cast<void *>(static_cast<uintptr_t>(m_window)));
    std::unique_ptr<IDevRenderStreamProxy> proxy;
    std::lock_guard<std::mutex> hold(m_lock);
    proxy = std::move(m_renderProxy);
    return 0;
}
