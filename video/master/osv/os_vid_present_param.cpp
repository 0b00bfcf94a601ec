/*
 * Node parameter containers (os_vid_present_param.h). The link library
 * reads a container on its own threads, so every write goes through the
 * container's lock.
 */
#include "os_vid_present_param.h"

#include "os_vid_config_pass.h"
#include "os_vid_debug.h"
#include "os_vid_internal.h"
#include "os_vid_node_table.h"
#include "os_vid_vlink_bind.h"

namespace {

template <typename T>
void SetTyped(DataContainer &container, const std::string &key, T value)
{
    bool kept = container.Access([&](DataContainer::Map &map) {
        auto it = map.find(key);
        if (it == map.end()) {
            map.emplace(key, JvqvAny(value));
            return false;
        }
        if (it->second.Type() != JvqvTypeInfo::HashCode<T>()) {
            return true;
        }
        JvqvAny fresh(value);
        it->second.Swap(fresh);
        return false;
    });
    if (kept) {
        OSV_WARN_TRACE("key[%s] holds another type, kept", key.c_str());
    }
}

DataContainer *ContainerOf(u32 node)
{
    std::string name = OsvContainerName(node);
    return reinterpret_cast<DataContainer *>(Call<&NuviVideoGetDataContainer>(name.c_str()));
}

}  // namespace

void SetContainerValue(DataContainer &container, const std::string &key, unsigned int value)
{
    SetTyped(container, key, value);
}

void SetContainerValue(DataContainer &container, const std::string &key, unsigned long value)
{
    SetTyped(container, key, value);
}

std::string OsvContainerName(u32 node)
{
    return "Node[" + std::to_string(node) + "]PresentParam";
}

extern "C" {

u32 OsSetViConfigImpl(u32 viPort, tagOS_S_VI_PARAM *param)
{
    if (param == nullptr) {
        return JVQV_ERR;
    }
    u32 node = 0;
    if (OsvGetNodeIdxByVi(viPort, &node) == JVQV_OK) {
        DataContainer *container = ContainerOf(node);
        if (container == nullptr) {
            OSV_ERR_TRACE("dataContainer null");
            return JVQV_ERR;
        }
        SetContainerValue(*container, "imgNo", static_cast<unsigned int>(param->ImgNo));
        SetContainerValue(*container, "portId", static_cast<unsigned int>(viPort));
    }
    u32 ret = OSV_SetViConfig(viPort, param);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("set master Vi[%u] config failed!", viPort);
    }
    return ret;
}

u32 OsSetVoConfigImpl(u32 voPort, tagOS_S_VO_PARAM *param)
{
    if (param == nullptr) {
        return JVQV_ERR;
    }
    u32 node = 0;
    if (OsvGetNodeIdxByVo(voPort, &node) != JVQV_OK) {
        return JVQV_ERR;
    }
    DataContainer *container = ContainerOf(node);
    if (container == nullptr) {
        OSV_ERR_TRACE("dataContainer null");
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("dataContainer name=%s imgNo=%d", OsvContainerName(node).c_str(), static_cast<int>(param->ImgNo));
    SetContainerValue(*container, "imgNo", static_cast<unsigned int>(param->ImgNo));
    SetContainerValue(*container, "portId", static_cast<unsigned int>(voPort));
    unsigned int k = 0;
    for (const tagOS_S_SUB_IMG &sub : param->aSubImg) {
        if (sub.SrcImg == OS_SRC_IMG_NONE || sub.bWindow == 0) {
            continue;
        }
        OSV_INFO_TRACE("srcImg[%u] -> winHandle[%#llx]", sub.SrcImg, static_cast<unsigned long long>(sub.surfaceId));
        OSV_DEBUG_LOG("srcImg[%u] -> winHandle[%#llx]", sub.SrcImg, static_cast<unsigned long long>(sub.surfaceId));
        SetContainerValue(*container, "surfaceIdFor" + std::to_string(k), static_cast<unsigned long>(sub.surfaceId));
        SetContainerValue(*container, "surfaceIdNode" + std::to_string(k), static_cast<unsigned int>(sub.SrcImg));
        k++;
    }
    SetContainerValue(*container, "surfaceIdNum", k);
    u32 ret = OSV_SetVoConfig(voPort, param);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("SetMasterVoConfig Vo[%u] failed! ret[%d].", voPort, static_cast<int>(ret));
    }
    return ret;
}

}  // extern "C"
