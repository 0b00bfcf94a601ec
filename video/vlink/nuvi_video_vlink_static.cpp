/*
 * Tables and process-wide objects built when the library loads: the
 * camera format map, the rotation table and the parameter container table.
 */
#include <map>
#include <unordered_map>
#include <utility>

#include "nuvi_video_data_container.h"
#include "nuvi_video_vlink_tables.h"

namespace {

const std::unordered_map<u32, JvqvImageFormat> g_transFormat = {
    {CAPTURE_FORMAT_MJPG, JVQV_IMAGE_JPEG},
    {CAPTURE_FORMAT_YU12, JVQV_IMAGE_I420},
    {CAPTURE_FORMAT_YUYV, JVQV_IMAGE_YUY2},
    {CAPTURE_FORMAT_NONE, JVQV_IMAGE_NONE},
};

// (angle, libyuv RotationMode); the first pair of an angle holds.
const std::pair<u32, u32> g_rotationTable[] = {{0, 0}, {90, 90}, {180, 180}, {270, 270}};

struct ContainerTable {
    std::mutex m_classLock;
    std::map<std::string, std::shared_ptr<DataContainer>> m_dataContainerTable;  // guarded by m_classLock
};

ContainerTable g_containers;

}  // namespace

JvqvImageFormat VlinkImageFormatOf(CaptureFormatLinux format)
{
    auto it = g_transFormat.find(format);
    return it != g_transFormat.end() ? it->second : JVQV_IMAGE_NONE;
}

u32 VlinkRotationModeOf(u32 angle)
{
    for (const auto &entry : g_rotationTable) {
        if (entry.first == angle) {
            return entry.second;
        }
    }
    return 0;
}

std::shared_ptr<DataContainer> DataContainer::GetInstance(const std::string &name)
{
    std::lock_guard<std::mutex> hold(g_containers.m_classLock);
    std::shared_ptr<DataContainer> &slot = g_containers.m_dataContainerTable[name];
    if (slot == nullptr) {
        slot = std::make_shared<DataContainer>();
    }
    return slot;
}

int DataContainer::ReleaseInstance(const std::string &name)
{
    std::shared_ptr<DataContainer> gone;  // destroyed after the lock
    std::lock_guard<std::mutex> hold(g_containers.m_classLock);
    auto it = g_containers.m_dataContainerTable.find(name);
    if (it == g_containers.m_dataContainerTable.end()) {
        return 1;
    }
    gone = std::move(it->second);
    g_containers.m_dataContainerTable.erase(it);
    return 0;
}
