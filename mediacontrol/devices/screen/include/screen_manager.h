/*
 * The screen device module: three device media objects. The screen device
 * (ScreenManager) stands for the local monitors on the engine's output
 * ports and gives a display control per port; the cast-in device
 * (CastInManager) owns the engine's screen-capture inputs with a capture
 * control per port; the screen-in device (ScreenInManager) maps screen ids
 * to cast-in ports and hands a sending stream the ScreenInSource of the
 * selected screen, which it can move to another screen.
 *
 * Everything runs on the media-control server task except the video
 * callback relay (the engine's callback thread) and events of the cast-in
 * device, which are forwarded on the thread that raises them. Control
 * creation and destruction hold the device's recursive lock.
 */
#ifndef SCREEN_MANAGER_H
#define SCREEN_MANAGER_H

#include <stdint.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display_control.h"
#include "media_device_in.h"
#include "media_device_notify.h"
#include "media_device_out.h"
#include "media_module_interfaces.h"
#include "media_modules.h"
#include "nuvi_base.h"

#define SCREEN_ID_NONE 0xFFFFFFFFu
#define SCREEN_FAILED 0xFFFFFFFFu
/* Engine port types of the two port kinds. */
#define SCREEN_OUTPUT_PORT_TYPE 0
#define CAST_IN_PORT_TYPE 20

class NUVI_API ScreenManager : public ScreenManagerInterface, public MediaDeviceOut {
public:
    ScreenManager();
    ~ScreenManager() override;

    /* ScreenManagerInterface */
    unsigned SetVideoCallback(unsigned int deviceId, MediaVideoCallback callback) override;
    void NotifyWindowDestroy(unsigned long windowId) override;

    MediaInterface::AsInterface* Interfaces() override;
    void onBootEvent() override;
    void OnResourceEvent(ZOriza::MediaBroadcastEvent event) override;
    void OnRegisterMedia(const Parameters& parameters) override;
    void OnDeregisterMedia() override;
    MediaControl* CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl& control) override;
    bool IsVideoTypeMatch(int type) override;

    DisplayParamGroup* CreateDisplayParamGroup();
    void ClearParamGroup(DisplayParamGroup* group);

private:
    /* The group of each open display control. */
    std::map<MediaControl*, std::unique_ptr<DisplayParamGroup>> groups_;
    /* A group made for a control that could not be created. */
    std::list<std::unique_ptr<DisplayParamGroup>> spareGroups_;
};

class NUVI_API CastInManager : public MediaDeviceIn {
public:
    CastInManager();
    ~CastInManager() override;

    void OnRegisterMedia(const Parameters& parameters) override;
    void onBootEvent() override;
    void OnDeregisterMedia() override;
    MediaControl* CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl& control) override;
    bool IsVideoTypeMatch(int type) override;
};

class NUVI_API ScreenInManager : public ScreenInManagerInterface, public MediaDevice, public MediaDeviceNotify {
public:
    ScreenInManager();
    ~ScreenInManager() override;

    /* ScreenInManagerInterface */
    unsigned UpdateSource(unsigned screenId) override;
    unsigned GetScreenInDeviceId(unsigned screenId) override;
    unsigned SetFilterWindow(unsigned count, unsigned long* windows, bool add) override;
    void RecvSourceState(unsigned event, unsigned data) override;

    MediaInterface::AsInterface* Interfaces() override;
    void onMediaLoad(Media& other) override;
    MediaControl* CreateControl(unsigned id) override;
    void OnRegisterMedia(const Parameters& parameters) override;
    void OnDeregisterMedia() override;
    std::string SerializeInfo(unsigned id) override;
    using MediaDevice::SerializeInfo;
    std::string SerializePluginNotifyInfo(unsigned deviceId) override;
    std::string SerializeResolutionNotifyInfo(unsigned deviceId) override;
    void DestoryControl(MediaControl& control) override;

    /* MediaDeviceNotify: events of the cast-in device */
    void OnDevPlugin(ZOriza& media, unsigned deviceId, PortLinkState state) override;
    void OnDevResolution(ZOriza& media, unsigned deviceId, std::pair<MediaResolution, unsigned> format) override;

    std::list<PortInfo*> GetCastInDevice();
    void UpdateVideoPorts();
    void InitScreenPortMap();
    void InitScreenPortMapByLayout();
    unsigned GetScreenIdByPort(unsigned videoPort);
    unsigned GetTargetVideoPort();
    MediaControl* OpenSourceControl();
    ZOrizaControl* GetSourceControl();
    unsigned ReplaceController();

    unsigned GetScreenId() const { return m_screenId; }
    const std::map<unsigned, unsigned>& GetScreenPortMap() const { return m_screenPortMap; }

private:
    Media* CastInOfScreen(unsigned& deviceId);

    std::vector<unsigned> videoPorts_; /* of the cast-in ports, in their order */
    unsigned m_screenId = SCREEN_ID_NONE;
    std::map<unsigned, unsigned> m_screenPortMap; /* screen id -> video port */
};

#endif /* SCREEN_MANAGER_H */
