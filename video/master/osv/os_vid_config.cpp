/*
 * The configuration store of the port records (os_vid_config.h).
 */
#include "os_vid_config.h"

#include <cstring>
#include <memory>

#include "os_vid_internal.h"

u32 CalcArea(const tagOS_S_SUB_IMG *sub)
{
    u32 w = static_cast<u32>(sub->dstRight) - static_cast<u32>(sub->dstLeft);
    u32 h = static_cast<u32>(sub->dstBottom) - static_cast<u32>(sub->dstTop);
    return w * h;
}

void SortVoParam(tagOS_S_VO_PARAM *rec)
{
    if (rec == nullptr) {
        return;
    }
    u32 n = rec->ulSubPicNum < OS_VO_SUB_IMG_MAX ? rec->ulSubPicNum : OS_VO_SUB_IMG_MAX;
    // An exchange sort: the order of equal areas is part of the behaviour.
    for (u32 i = 0; i + 1 < n; i++) {
        for (u32 j = i + 1; j < n; j++) {
            if (static_cast<i32>(CalcArea(&rec->aSubImg[i])) < static_cast<i32>(CalcArea(&rec->aSubImg[j]))) {
                tagOS_S_SUB_IMG tmp = rec->aSubImg[i];
                rec->aSubImg[i] = rec->aSubImg[j];
                rec->aSubImg[j] = tmp;
            }
        }
    }
}

std::function<PortConfig &()> PortConfig::Instance = []() -> PortConfig & {
    static std::unique_ptr<PortConfig> store(new PortConfig);
    return *store;
};

bool PortConfig::CheckParam(u32 port, bool isVi)
{
    return isVi ? port < OS_VI_PORT_NUM : port < OS_VO_PORT_NUM;
}

void PortConfig::SetLockConfig(bool on)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_lockConfig.store(on);
    if (on) {
        std::memcpy(m_viLocked, m_viNew, sizeof(m_viNew));
        std::memcpy(m_voLocked, m_voNew, sizeof(m_voNew));
    }
}

tagOS_S_VI_PARAM *PortConfig::GetViNewParamByPort(u32 port)
{
    if (!CheckParam(port, true)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    return m_lockConfig.load() ? &m_viLocked[port] : &m_viNew[port];
}

tagOS_S_VI_PARAM *PortConfig::GetViOldParamByPort(u32 port)
{
    if (!CheckParam(port, true)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    return &m_viOld[port];
}

tagOS_S_VO_PARAM *PortConfig::GetVoNewParamByPort(u32 port)
{
    if (!CheckParam(port, false)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    return m_lockConfig.load() ? &m_voLocked[port] : &m_voNew[port];
}

tagOS_S_VO_PARAM *PortConfig::GetVoOldParamByPort(u32 port)
{
    if (!CheckParam(port, false)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    return &m_voOld[port];
}

u32 PortConfig::SetViConfig(u32 port, tagOS_S_VI_PARAM *rec)
{
    if (!CheckParam(port, true)) {
        OSV_ERR_TRACE("error videoPort[%u]!", port);
        return JVQV_ERR;
    }
    if (rec == nullptr) {
        OSV_ERR_TRACE("null param!");
        return JVQV_ERR;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    std::memcpy(&m_viNew[port], rec, sizeof(*rec));
    if (m_viNew[port].bEnable == 1) {
        PrintViParam(port, &m_viNew[port], "New");
    }
    return JVQV_OK;
}

u32 PortConfig::SetVoConfig(u32 port, tagOS_S_VO_PARAM *rec)
{
    if (!CheckParam(port, false)) {
        OSV_ERR_TRACE("error videoPort[%u]!", port);
        return JVQV_ERR;
    }
    if (rec == nullptr) {
        OSV_ERR_TRACE("null param!");
        return JVQV_ERR;
    }
    SortVoParam(rec);
    std::lock_guard<std::mutex> hold(m_lock);
    std::memcpy(&m_voNew[port], rec, sizeof(*rec));
    return JVQV_OK;
}

void PortConfig::UpdateParam()
{
    std::lock_guard<std::mutex> hold(m_lock);
    bool locked = m_lockConfig.load();
    std::memcpy(m_viOld, locked ? m_viLocked : m_viNew, sizeof(m_viOld));
    std::memcpy(m_voOld, locked ? m_voLocked : m_voNew, sizeof(m_voOld));
    for (std::atomic<bool> &flag : m_viNewFlag) {
        flag.store(false);
    }
    for (std::atomic<bool> &flag : m_voNewFlag) {
        flag.store(false);
    }
    OSV_INFO_TRACE("fresh param ok");
}

void PortConfig::DisableAllViVo()
{
    // The caller holds the configuration lock, which orders every writer.
    for (u32 port = 0; port < OS_VI_PORT_NUM; port++) {
        m_viNew[port].bEnable = 0;
        m_viNewFlag[port].store(true);
    }
    for (tagOS_S_VO_PARAM &rec : m_voNew) {
        rec.bEnable = 0;
        rec.format.status = 0;
        rec.ulSubPicNum = 0;
    }
}

void PortConfig::AddCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_count.fetch_add(1);
}

u32 PortConfig::GetCount()
{
    return m_count.load();
}

void PortConfig::SetNew(bool isNew)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_isNew.store(isNew);
}

bool PortConfig::IsNew()
{
    return m_isNew.load();
}

void PortConfig::SetViParamNew(bool isNew, u32 port)
{
    if (!CheckParam(port, true)) {
        OSV_ERR_TRACE("SetViParamNew error videoPort[%u]!", port);
        return;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_viNewFlag[port].store(isNew);
}

bool PortConfig::IsViParamNew(u32 port)
{
    if (!CheckParam(port, true)) {
        OSV_ERR_TRACE("IsViParamNew error videoPort[%u]!", port);
        return false;
    }
    return m_viNewFlag[port].load();
}

void PortConfig::SetVoParamNew(bool isNew, u32 port)
{
    if (!CheckParam(port, false)) {
        OSV_ERR_TRACE("SetVoParamNew error videoPort[%u]!", port);
        return;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_voNewFlag[port].store(isNew);
}

bool PortConfig::IsVoParamNew(u32 port)
{
    if (!CheckParam(port, false)) {
        OSV_ERR_TRACE("IsVoParamNew error videoPort[%u]!", port);
        return false;
    }
    return m_voNewFlag[port].load();
}

void PortConfig::PrintViParam(u32 port, const tagOS_S_VI_PARAM *rec, const char *tag)
{
    if (rec == nullptr || tag == nullptr) {
        return;
    }
    char text[160];
    std::snprintf(text, sizeof(text), "[%u] en[%u] img[%u] type[%u] node[%u] %ux%u@%u cpu[%u]", port, rec->bEnable,
                  rec->ImgNo, rec->enViPortType, rec->enViNodeType, rec->format.stPixel.width, rec->format.stPixel.height,
                  rec->format.stPixel.frameRate, rec->ulCpuId);
    OSV_INFO_TRACE("%s Vi%s", tag, text);
}

void PortConfig::PrintVoParam(u32, const tagOS_S_VO_PARAM *, const char *) {}
