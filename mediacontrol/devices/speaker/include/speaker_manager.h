/*
 * The speaker device module (media 0x10F0000, "MediaSpeaker"): the
 * SpeakerManager mirrors the audio server's output devices as media devices
 * with ids of its own (from 0x10F0000 up), turns the media-control server's
 * speaker requests into audio client calls, plays the prompt tones, routes
 * sources to output ports and the submix output, and reports every change
 * to its speaker observers. Speaker is the control it opens per stream.
 *
 * Requests run on the media-control server task, audio events where the
 * init module delivers them (also the server task), configuration changes on
 * the server task; the manager keeps no lock of its own. Control creation
 * and destruction hold the media lock.
 */
#ifndef SPEAKER_MANAGER_H
#define SPEAKER_MANAGER_H

#include <stdint.h>

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "media.h"
#include "media_config.h"
#include "media_control.h"
#include "media_module_interfaces.h"
#include "nuvi_base.h"

#define SPEAKER_MEDIA_ID 0x10F0000u
#define SPEAKER_MEDIA_NAME "MediaSpeaker"
#define SPEAKER_FAIL 0xFFFFFFFFu
#define SPEAKER_NO_PORT 0xFFFFFFFFu
#define SPEAKER_OBSERVER_TYPE 1

#define SPEAKER_KEY_KEYTONEMODE "MEDIACTRL.KEYTONEMODE"
#define SPEAKER_KEY_QUIET "AUDIO.QUIET"
#define SPEAKER_KEY_LINEIN_LOCALOUT "AUDIO.LINEIN_LOCALOUT"
#define SPEAKER_KEY_SELECT_NAME "MEDIACTRL.SPK.SELECT.NAME"
#define SPEAKER_CAP_SELECT_DEVICE "is_support_select_audio_device"

/* Prompt tones: the folder under the configuration root, the built-in ids
 * 0..27 and the first user tone id after the counter's start. */
#define SPEAKER_TONE_DIR "audio/raw/"
#define SPEAKER_COMPOUND_COUNT 27
#define SPEAKER_COMPOUND_TEST 23
#define SPEAKER_COMPOUND_VOLUME 24
#define SPEAKER_USER_COMPOUND_BASE 100
#define SPEAKER_COMPOUND_PATH_SIZE 256u

/* Audio device types this module acts on. */
#define SPEAKER_AUDIO_TYPE_SUBMIX 9u

/* The record NuviAudioLoadCompound takes. */
struct SpeakerCompound {
    int32_t id;
    char path[SPEAKER_COMPOUND_PATH_SIZE];
};
static_assert(sizeof(SpeakerCompound) == 260, "SpeakerCompound is 260 bytes");

/* The speaker control: tracks its state inside a stream, nothing more. */
class NUVI_API SpeakerInterface : public MediaInterface::AsInterface {
public:
    ~SpeakerInterface() override;
};

class NUVI_API Speaker : public MediaControl, public SpeakerInterface {
public:
    explicit Speaker(Media& owner);
    ~Speaker() override;

    MediaInterface::AsInterface* Interfaces() override;
    std::string Print() override;
    void OnStart(MediaStream* stream) override;
    void OnStop(MediaStream* stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    void SetParam(Parameters& parameters) override;
};

class NUVI_API SpeakerManager : public SpeakerManagerInterface, public Media, public ConfigListener {
public:
    SpeakerManager();
    ~SpeakerManager() override;

    /* ---- queries ---- */
    unsigned GetSpeakerInfo(unsigned int deviceId, SpkInfo& info) override;
    std::map<unsigned int, SpkInfo> GetSpeakerInfo() override;
    unsigned GetDeviceIds(std::vector<unsigned int>& ids) override;
    std::string SerializeInfo(unsigned int deviceId) override;
    unsigned GetPortId(std::string name) override;
    unsigned GetSelectedSpeaker() override;
    bool GetDiagStatus() override;

    /* ---- prompt tones (speaker_compound.cpp) ---- */
    unsigned PlayCompound(int id, SpeakerOpt::CycleType cycle, std::string path) override;
    unsigned StopCompound() override;
    void LoadAudio() override;

    /* ---- device control ---- */
    unsigned SetSpeakerMute(bool mute, SpeakerOpt::MuteType type) override;
    unsigned SetVolume(unsigned int volume, unsigned int id) override;
    unsigned SetAudioAuxEnable(MediaDeviceType type, int value, bool enable) override;
    unsigned EnableDevice(unsigned int deviceId, bool enable) override;
    unsigned ActivateDevice(unsigned int deviceId, bool enable) override;
    unsigned SelectSpeaker(unsigned int deviceId) override;
    void SelectSpeaker(const std::string& name);
    unsigned GetSpeakerModeInfoList(std::vector<SpkModeInfo>& modes) override;
    unsigned SetSpeakeOutputMode(unsigned int type, unsigned int id) override;

    /* ---- events ---- */
    void NotifyEvent(unsigned event, void* data) override;
    void RecvAudPortState(unsigned eventId, void* data) override;
    void OnAudioServerStart() override;

    /* ---- routing (speaker_routing.cpp) ---- */
    void OnAudioEngineConnect(void* data) override;
    void SubmixControl(std::set<unsigned int>& ports, bool add) override;
    void SubmixControl(unsigned int port, bool add) override;

    /* ---- Media and ConfigListener ---- */
    void OnDeregisterMedia() override;
    void DestoryControl(MediaControl& control) override;
    MediaControl* CreateControl(unsigned id) override;
    void OnRegisterMedia(const Parameters& parameters) override;
    MediaInterface::AsInterface* Interfaces() override;
    void OnValueChange(std::string key, std::string value) override;
    std::string PrintDeviceInfo() override;
    void onBootEvent() override;

    /* The status of the stream-link request; -1 (0xFFFFFFFF) on refusal. */
    unsigned LinkAudioChannel(const void* data);
    /* The sources connected to a speaker by stream links, in order. */
    std::vector<unsigned> GetLinkedSources(unsigned deviceId) const;
    /* The submix sources and whether each is connected now. */
    std::map<unsigned, unsigned> GetSubmixMap() const { return submixMap_; }

private:
    /* ---- the table ---- */
    void InitSpeakerInfo();
    /* Both answer the new device id. */
    unsigned AddSpeakerInfo(const uint8_t* caps);
    unsigned AddSpeaker(unsigned port);
    void DeleteSpeaker(unsigned port);
    unsigned GetNewSpeakerDeviceId();
    void UpdataInfoByPort(unsigned port);
    void UpdateStatus(unsigned port, unsigned state);
    void UpdateOutGain(unsigned port, uint8_t volume, bool mute);
    void UpdateDefaultDevice(unsigned deviceId);
    void NotifyUacLinkState(unsigned port, unsigned state, unsigned third);
    void ActivateDefaultDevice(bool enable);
    unsigned GetAudioVolumeRange(unsigned port, SpkModeInfo& info);
    bool BusyDevice(unsigned deviceId) const;
    /* The audio port of the first port-map entry of this device (the walk
     * stops at a port 0xFFFFFFFF); SPEAKER_NO_PORT when none. */
    unsigned FindPortOfDevice(unsigned deviceId);

    /* ---- events ---- */
    void OnGainChange(const void* data);
    void OnDefaultChange(const void* data);
    void OnDeviceListChange(const void* data);
    void OnOutputModeChange(const void* data);
    void OnCompoundEnd(const void* data);

    /* ---- prompt tones ---- */
    bool LoadUserCompound(int& id, const std::string& path);
    bool IsValidCompound(int id) const;
    void UpdateDiagnoseStatus(int id);

    /* ---- routing ---- */
    unsigned LinkWirelessProjectionChannel(unsigned dst);
    void UpdateConnectedId(unsigned src, unsigned dst);
    void DisconnectFromDst(unsigned dst);
    std::set<unsigned> GetSubmixLineInPort();
    void AddSubmixRelatedDevice();
    void FreshSubmixAudioPortStatus();
    void NotifySubmixPlugState(unsigned state);

    /* ---- observers ---- */
    std::vector<SpeakerNotify*> SpeakerObservers();
    void NotifyDiagnoseStatus(bool testing);
    void NotifyBusiness(const std::string& text);
    void NotifySpeakerState(unsigned state);

    std::map<unsigned, SpkInfo> speakers_;                 /* device id -> speaker */
    std::map<unsigned, unsigned> portMap_;                 /* audio port -> device id */
    std::map<unsigned, std::vector<unsigned>> linkMap_;    /* device id -> linked sources */
    std::map<unsigned, unsigned> submixMap_;               /* submix source -> connected */
    bool testing_ = false;
    unsigned quietState_ = 0;
    unsigned lineInLocalOut_ = 0;
    bool submixPlugged_ = false;
    unsigned selectedPort_ = SPEAKER_NO_PORT;
};

#endif /* SPEAKER_MANAGER_H */
