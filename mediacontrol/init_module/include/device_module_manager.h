/*
 * The device module manager: lets configuration switch video input and
 * output ports on and off. At initialisation it asks the video client which
 * ports exist, listens to "MEDIACTRL.VI.VIPORT.ENABLE.<n>" or
 * "MEDIACTRL.VO.VOPORT.ENABLE.<n>" for every port that may be disabled,
 * disables those whose key is 0, and later follows every change of those
 * keys (1 enables, 0 disables, anything else changes nothing).
 *
 * One instance lives in the init module. Its listener entries run on the
 * media-control server task; it has no lock of its own.
 */
#ifndef DEVICE_MODULE_MANAGER_H
#define DEVICE_MODULE_MANAGER_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "media_config.h"
#include "port_info.h"
#include "nuvi_base.h"

#define DEVICE_MODULE_VI_ENABLE_KEY "MEDIACTRL.VI.VIPORT.ENABLE"
#define DEVICE_MODULE_VO_ENABLE_KEY "MEDIACTRL.VO.VOPORT.ENABLE"
#define DEVICE_MODULE_UI_LOCATION_KEY "MEDIACTRL.VO.UILOCATION"
#define DEVICE_MODULE_SOURCE_STATE_KEY "MEDIACTRL.VISOURCESTATE"
#define DEVICE_MODULE_MAX_VI_PORTS 82u
#define DEVICE_MODULE_MAX_VO_PORTS 55u
#define DEVICE_MODULE_INVALID_PORT 0xFFFFFFFFu

class NUVI_API DeviceModuleManager : public ConfigListener {
public:
    enum Operation : uint32_t {
        VI_PORT_ENABLE = 0,
        VI_PORT_DISABLE = 1,
        VO_PORT_ENABLE = 2,
        VO_PORT_DISABLE = 3,
    };

    DeviceModuleManager();
    void OnValueChange(std::string key, std::string value) override;
    void OnMultiValueChange(std::vector<std::pair<std::string, std::string>> pairs) override;
    ~DeviceModuleManager() override;

    /* First call only; a later call logs and does nothing. */
    void Init();
    void RegisterVideoInPort();
    void RegisterVideoOutPort();
    void ProcessVideoPort(unsigned port, Operation op);
    /* Opens and closes the output engine of the port when it shows the user interface. */
    void CloseVideoOut(unsigned port);
    /* The decimal number after the key's last "."; 0xFFFFFFFF when it is not one. */
    unsigned ExtractPortId(std::string key);
    /* The port record of an input (ops 0, 1) or output (ops 2, 3) port; null otherwise. */
    PortInfo* GetOperationPortInfo(unsigned port, Operation op);

private:
    bool initialised_ = false;
};

#endif /* DEVICE_MODULE_MANAGER_H */
