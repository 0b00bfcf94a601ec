/*
 * The microphone device module: MicrophoneManager (media 0x10E0000,
 * "Microphone") mirrors the audio server's input devices as devices with ids
 * of its own, selects, activates, mutes and tunes them, follows the audio
 * server's input events and tells its MicrophoneNotify observers; it also
 * drives the audio capability switches, forwards the detection events,
 * tracks projection inputs and switches the virtual speakerphone. The
 * Microphone control tracks its state inside a stream and makes no audio
 * calls.
 *
 * Files: microphone.cpp (the control), microphone_manager.cpp (table,
 * selection, mute, events, entry points), microphone_caps.cpp (capabilities,
 * detection events, capture callbacks), microphone_projection.cpp
 * (projection inputs, virtual speakerphone).
 *
 * Requests run on the media-control server task, events on it too (the init
 * module moves them there). The media lock guards control creation,
 * destruction and OnControlStatusUpdate only.
 */
#ifndef MICROPHONE_MANAGER_H
#define MICROPHONE_MANAGER_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "media.h"
#include "media_config.h"
#include "media_control.h"
#include "media_device_notify.h"
#include "media_module_interfaces.h"
#include "media_modules.h"
#include "nuvi_base.h"

#define MIC_MEDIA_ID 0x10E0000u
#define MIC_MEDIA_NAME "Microphone"
#define MIC_INVALID_ID 0xFFFFFFFFu
#define MIC_FAIL 0xFFFFFFFFu

#define MIC_KEY_MUTE "AUDIO.MUTE"
#define MIC_KEY_LINEIN_TYPE "AUDIO.LINEIN_TYPE"
#define MIC_KEY_OUTPUT_MODE "AUDIO.OUTPUT_MODE"
#define MIC_KEY_AEC "AUDIO.AUDIOIN_AEC"
#define MIC_KEY_SELECT_NAME "MEDIACTRL.MIC.SELECT.NAME"
#define MIC_CAP_SELECT_DEVICE "is_support_select_audio_device"
#define MIC_CAP_MUTE_ALL "is_support_mute_all_devices"

#define MIC_NAME_SPEAKERPHONE "NuviSpeakerphone"
#define MIC_NAME_LINE_IN "LINE IN"
#define MIC_NAME_AUTOMIC "AUTOMIC"

/* Kinds of NotifyEvent. */
enum MicEventId : uint32_t {
    MIC_EVENT_REAL_VOLUME = 0,
    MIC_EVENT_GAIN_CHANGE = 1,
    MIC_EVENT_DEFAULT_CHANGE = 2,
    MIC_EVENT_DEVICE_LIST = 3,
};

/* The audio client's records that the manager reads. */
#define MIC_IN_CAPS_SIZE 17068u
#define MIC_SUB_DEVICE_MAX 32u
#define MIC_MAX_DEVICES 256u     /* input devices the audio server can report */
#define MIC_CAP_RECORD_WORDS 11u /* the 44-byte audio capability answer */
#define MIC_CAP_TYPE_COUNT 11u
#define MIC_BUSINESS_SLOTS 8u

/* One audio capability switch of the audio server. */
struct AudioCapabilityControl {
    uint8_t condition = 1;
    uint8_t enabled = 1;
    uint8_t appliedValue = 0;
    uint8_t applied = 0;
};
static_assert(sizeof(AudioCapabilityControl) == 4, "AudioCapabilityControl is 4 bytes");

/* A Type-C or OPS input device of the virtual speakerphone. */
struct LumoAudioDeviceInfo {
    uint8_t showing = 0;
    uint8_t permission = 0;
    bool IsAvailable() const { return showing != 0 && permission != 0; }
};

struct LumoAudioState {
    std::map<int32_t, LumoAudioDeviceInfo> devices;
    uint8_t linked = 0;
    uint8_t enabled = 0;
    int32_t chosen = -1;
    void TrigerUpdate();
};

class NUVI_API MicrophoneInterface : public MediaInterface::AsInterface {
public:
    ~MicrophoneInterface() override;
};

/* A microphone inside a stream: state only. */
class NUVI_API Microphone : public MediaControl, public MicrophoneInterface {
public:
    explicit Microphone(ZOriza& owner);
    ~Microphone() override;

    MediaInterface::AsInterface* Interfaces() override;
    std::string Print() override;
    void OnStart(MediaStream* stream) override;
    void OnStop(MediaStream* stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    void SetParam(Parameters& parameters) override;
};

class NUVI_API MicrophoneManager : public MicManagerInterface,
                                   public Media,
                                   public ConfigListener,
                                   public MediaDeviceNotify {
public:
    MicrophoneManager();
    ~MicrophoneManager() override;

    /* ---- MicManagerInterface ---- */
    unsigned GetMicrophoneInfo(unsigned int deviceId, MicInfo& info) override;
    unsigned GetDeviceIds(std::vector<unsigned int>& ids) override;
    std::string SerializeInfo(unsigned int deviceId) override;
    unsigned SetMicMute(unsigned int deviceId, bool mute) override;
    unsigned SetVolume(unsigned int volume) override;
    unsigned LocalLoop(unsigned int type) override;
    void NotifyEvent(unsigned event, void* data) override;
    void RecvAudPortState(unsigned kind, void* data) override;
    void RecvMuteDetection(unsigned event, void* data) override;
    void RecvHowling(unsigned event, void* data) override;
    unsigned GetPortId(const std::string& name) override;
    unsigned GetAvailableVirtualMicPortId(unsigned int deviceId) override;
    void BusinessNotifyEvent(unsigned event, void* data) override;
    void AcousticBaffleNotify(unsigned event, void* data) override;
    void SetCallStatus(unsigned status) override;
    bool GetAudioBusinessCap(unsigned int cap) override;
    unsigned SwitchLumoAudio(int type, unsigned int deviceId, bool state) override;
    unsigned EnableDevice(unsigned int deviceId, bool enable) override;
    unsigned ActivateDevice(unsigned int deviceId, bool activate) override;
    unsigned ActivateDevice(const std::string& name, bool activate) override;
    unsigned SelectMic(unsigned int deviceId) override;
    unsigned GetSelectedMic() override;
    std::vector<MicInfo> GetMicInfo(MediaAudInputDev type) override;
    unsigned EnableAudioCap(AudioCapabilityType type, bool enable) override;
    unsigned SetProjectionCode(std::string code) override;
    void AudioProjectionFindNotify(unsigned event, void* data) override;
    void OnAudioServerStart() override;
    unsigned SetAudioCallback(MediaAudioCallbackParam param, MediaAudioCallback callback) override;

    /* ---- Media and listeners ---- */
    MediaControl* CreateControl(unsigned id) override;
    void DestoryControl(MediaControl& control) override;
    void OnRegisterMedia(const Parameters& parameters) override;
    void OnControlStatusUpdate(unsigned controlId) override;
    void OnValueChange(std::string key, std::string value) override;
    MediaInterface::AsInterface* Interfaces() override;
    std::string PrintDeviceInfo() override;
    void onBootEvent() override;
    void onMediaLoad(Media& other) override;
    void OnSourceChange(ZOriza& media, unsigned deviceId, unsigned value) override;
    void OnDevPlugin(ZOriza& media, unsigned deviceId, PortLinkState state) override;
    void OnDeviceInitialized() override;

    /* SelectMic by name, as "MEDIACTRL.MIC.SELECT.NAME" asks. */
    void SelectMic(const std::string& name);
    /* The effective capability record of a type, for inspection. */
    AudioCapabilityControl GetCapabilityControl(unsigned type) const;

private:
    /* microphone_manager.cpp */
    unsigned GetNewMicDeviceId();
    void InitMicInfo();
    unsigned AddMicInfo(const uint8_t* caps); /* the new device id */
    unsigned AddMic(unsigned port);
    void DeleteMic(unsigned port);
    void UpdateMicInfo(const uint8_t* caps, MicInfo& info);
    void UpdateMicInfo(unsigned port);
    void UpdateInfo(MicInfo& info, unsigned port, unsigned state);
    void NotifyUacLinkState(unsigned port, unsigned state, unsigned third);
    unsigned DeviceOfPort(unsigned port) const; /* MIC_INVALID_ID when unmapped */
    unsigned PortOfDevice(unsigned deviceId) const;
    void ActivateDefaultDevice(bool enable);
    void OnCallStatusChange(unsigned status);
    bool IsMuteTarget(const MicInfo& info) const;
    void MicMute(bool flag);
    void MicMute(const std::string& name, bool flag);
    unsigned MicMute(unsigned deviceId, bool flag);
    void InitConfigStatus();
    void RealVolume(const uint8_t* data);
    void UpdateInGain(unsigned port);
    void UpdateDefaultDevice(unsigned port);
    void DeviceListChange(const uint8_t* data);
    std::vector<Observer<ZOriza>*> Observers();

    /* microphone_caps.cpp */
    void RefreshAudioCapbility(unsigned type);
    void SetSourceCondition(bool camera);
    void InitCapability();
    void InitAudioCap();
    void OnRegisterListener();
    void SendBusinessJson(const std::string& text, bool micObserversOnly);

    /* microphone_projection.cpp */
    void InitProjectionDevPlugStatus();
    void OnProjecttionDevPlugin(ZOriza& media, unsigned deviceId, PortLinkState state);
    bool CheckProjectionDevIsPlugIn(const std::string& name) const;
    void SetProjecttionDevNotify(const std::string& name, uint8_t value);
    bool IsVideoSourceDevice(const std::string& name) const;
    void OnProjectionDeviceStatusChange(unsigned state, unsigned deviceId, const std::string& name);
    unsigned TriggerLumoAudioUpdate();

    std::map<unsigned, MicInfo> mics_;     /* device id to entry */
    std::map<unsigned, unsigned> portMap_; /* port to device id, plug-managed ones only */
    unsigned callStatus_ = 0;
    unsigned muteState_ = 0;
    unsigned lineInType_ = 0;
    int32_t aecValue_ = 0;
    unsigned outputMode_ = 0;
    unsigned selectedPort_ = MIC_INVALID_ID;
    std::vector<AudioCapabilityControl> capabilities_;
    uint32_t businessCaps_[MIC_BUSINESS_SLOTS] = {};
    LumoAudioState lumo_;
    bool initialized_ = false;
};

/* The module's device-id counter (one per module) back to the media id. */
NUVI_API void MicResetDeviceIdCounter();

/* The module's entry points (the media-control server resolves them by name). */
extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info);
extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load);
extern "C" NUVI_API void nuvi_mediacontrol_module_unload(int id);

#endif /* MICROPHONE_MANAGER_H */
