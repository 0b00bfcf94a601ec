/*
 * DeviceModuleManager: switches video ports on and off from their
 * configuration keys. The port lists come from the video client; the port
 * records it flips are the devices' (ZOrizaDevice::GetPortIn/GetPortOut).
 */
#include "device_module_manager.h"

#include <errno.h>
#include <stdlib.h>

#include <memory>

#include "init_module_internal.h"
#include "media_device.h"
#include "media_utils.h"
#include "nuvi_video.h"

namespace {

/* What each Operation does to the record and which client call follows. */
struct PortOperation {
    bool enable;
    u32 (*call)(u32 port);
};

const PortOperation kPortOperations[] = {
    {true, NuviVideoViEnable},   /* VI_PORT_ENABLE */
    {false, NuviVideoViDisable}, /* VI_PORT_DISABLE */
    {true, NuviVideoVoEnable},   /* VO_PORT_ENABLE */
    {false, NuviVideoVoDisable}, /* VO_PORT_DISABLE */
};

const int32_t kKeyDisabled = 0;
const int32_t kKeyEnabled = 1;

std::string EnableKey(const char* prefix, uint32_t port) { return std::string(prefix) + "." + std::to_string(port); }

} // namespace

DeviceModuleManager::DeviceModuleManager() = default;

DeviceModuleManager::~DeviceModuleManager() = default;

void DeviceModuleManager::Init()
{
    if (initialised_) {
        INIT_LOG(LEVEL_WARNING, "already initilize");
        return;
    }
    MediaConfigAddValueListener(DEVICE_MODULE_SOURCE_STATE_KEY, *this);
    RegisterVideoInPort();
    RegisterVideoOutPort();
    initialised_ = true;
    INIT_LOG(LEVEL_INFO, "initilize device module success");
}

void DeviceModuleManager::RegisterVideoInPort()
{
    InvokeNote note(__FILE__, __func__, __LINE__);
    uint32_t count = 0;
    uint32_t ret = NuviVideoGetViCount(&count);
    if (ret == NUVI_VIDEO_ERR || count > DEVICE_MODULE_MAX_VI_PORTS) {
        INIT_LOG(LEVEL_ERROR, "Device Manager NuviVideoGetViCount error, ret[%d], incount[%u]", static_cast<int>(ret),
                 count);
        return;
    }
    std::unique_ptr<NuviVideoInPortInfo[]> records(new NuviVideoInPortInfo[DEVICE_MODULE_MAX_VI_PORTS]());
    ret = NuviVideoGetViPort(records.get(), count);
    if (ret == NUVI_VIDEO_ERR) {
        INIT_LOG(LEVEL_ERROR, "Device Manager NuviVideoGetViPort error, ret[%d]", static_cast<int>(ret));
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        const NuviVideoInPortInfo& record = records[i];
        if (record.isSupportDisable == 0) {
            continue;
        }
        std::string key = EnableKey(DEVICE_MODULE_VI_ENABLE_KEY, record.videoPort);
        MediaConfigAddValueListener(key, *this);
        INIT_LOG(LEVEL_INFO, "listen config key[%s]", key.c_str());
        if (MediaConfigGetIntValue(key) == kKeyDisabled) {
            (void)NuviVideoViDisable(record.videoPort);
            INIT_LOG(LEVEL_INFO, "disable viPort[%u]", record.videoPort);
        }
    }
}

void DeviceModuleManager::RegisterVideoOutPort()
{
    InvokeNote note(__FILE__, __func__, __LINE__);
    uint32_t count = 0;
    uint32_t ret = NuviVideoGetVoCount(&count);
    if (ret == NUVI_VIDEO_ERR || count > DEVICE_MODULE_MAX_VO_PORTS) {
        INIT_LOG(LEVEL_ERROR, "NuviVideoGetVoCount error, ret[%d], outCount[%u]", static_cast<int>(ret), count);
        return;
    }
    std::unique_ptr<NuviVideoOutPortInfo[]> records(new NuviVideoOutPortInfo[DEVICE_MODULE_MAX_VO_PORTS]());
    ret = NuviVideoGetVoPort(records.get(), count);
    if (ret == NUVI_VIDEO_ERR) {
        INIT_LOG(LEVEL_ERROR, "NuviVideoGetVoPort error, ret[%d]", static_cast<int>(ret));
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        const NuviVideoOutPortInfo& record = records[i];
        if (record.isSupportDisable == 0) {
            continue;
        }
        std::string key = EnableKey(DEVICE_MODULE_VO_ENABLE_KEY, record.videoPort);
        MediaConfigAddValueListener(key, *this);
        INIT_LOG(LEVEL_INFO, "listen config key[%s]", key.c_str());
        if (MediaConfigGetIntValue(key) == kKeyDisabled) {
            CloseVideoOut(record.videoPort);
            (void)NuviVideoVoDisable(record.videoPort);
            INIT_LOG(LEVEL_INFO, "disable voPort[%u]", record.videoPort);
        }
    }
}

void DeviceModuleManager::CloseVideoOut(unsigned port)
{
    InvokeNote note(__FILE__, __func__, __LINE__);
    if (static_cast<int32_t>(port) != MediaConfigGetIntValue(DEVICE_MODULE_UI_LOCATION_KEY)) {
        INIT_LOG(LEVEL_INFO, "videoPort[%u] isn't UI screen", port);
        return;
    }
    u32 engine = UINT32_MAX;
    (void)NuviVideoVoOpen(port, &engine);
    (void)NuviVideoVoClose(engine);
}

void DeviceModuleManager::OnValueChange(std::string key, std::string value)
{
    const int32_t current = MediaConfigGetIntValue(key);
    INIT_LOG(LEVEL_INFO, "receives config, key[%s]-value[%s]", key.c_str(), value.c_str());
    if (key.find(DEVICE_MODULE_VI_ENABLE_KEY) != std::string::npos) {
        const unsigned port = ExtractPortId(key);
        if (current == kKeyDisabled) {
            ProcessVideoPort(port, VI_PORT_DISABLE);
        } else if (current == kKeyEnabled) {
            ProcessVideoPort(port, VI_PORT_ENABLE);
        }
    }
    if (key.find(DEVICE_MODULE_VO_ENABLE_KEY) != std::string::npos) {
        const unsigned port = ExtractPortId(key);
        if (current == kKeyDisabled) {
            ProcessVideoPort(port, VO_PORT_DISABLE);
        } else if (current == kKeyEnabled) {
            ProcessVideoPort(port, VO_PORT_ENABLE);
        }
    }
}

void DeviceModuleManager::OnMultiValueChange(std::vector<std::pair<std::string, std::string>> pairs)
{
    INIT_LOG(LEVEL_INFO, "OnMultiValueChange");
    for (const auto& pair : pairs) {
        OnValueChange(pair.first, pair.second);
    }
}

unsigned DeviceModuleManager::ExtractPortId(std::string key)
{
    const size_t dot = key.rfind('.');
    const std::string number = dot == std::string::npos ? key : key.substr(dot + 1);
    char* end = nullptr;
    errno = 0;
    const long value = strtol(number.c_str(), &end, 10);
    if (end == nullptr || *end != '\0' || errno != 0) {
        INIT_LOG(LEVEL_ERROR, "strtol failed");
        return DEVICE_MODULE_INVALID_PORT;
    }
    return static_cast<unsigned>(value);
}

PortInfo* DeviceModuleManager::GetOperationPortInfo(unsigned port, Operation op)
{
    switch (op) {
        case VI_PORT_ENABLE:
        case VI_PORT_DISABLE:
            return ZOrizaDevice::GetPortIn(port);
        case VO_PORT_ENABLE:
        case VO_PORT_DISABLE:
            return ZOrizaDevice::GetPortOut(port);
    }
    return nullptr;
}

void DeviceModuleManager::ProcessVideoPort(unsigned port, Operation op)
{
    InvokeNote note(__FILE__, __func__, __LINE__);
    PortInfo* record = GetOperationPortInfo(port, op);
    if (record == nullptr) {
        INIT_LOG(LEVEL_ERROR, "can not find port[%u]", port);
        return;
    }
    if (!record->GetIsSupportDisable()) {
        INIT_LOG(LEVEL_ERROR, "no capability to disable device");
        return;
    }
    const PortOperation& operation = kPortOperations[op];
    record->Enable(operation.enable);
    const uint32_t ret = operation.call(port);
    if (ret == NUVI_VIDEO_ERR) {
        INIT_LOG(LEVEL_ERROR, "ProcessVideoPort[%u] error, ret[%d] operation[%d]", port, static_cast<int>(ret),
                 static_cast<int>(op));
    } else {
        INIT_LOG(LEVEL_INFO, "ProcessVideoPort[%u] success, operation[%d]", port, static_cast<int>(op));
    }
}
