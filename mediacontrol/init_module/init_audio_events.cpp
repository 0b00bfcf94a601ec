/*
 * Audio server notifications: the subscribed callback moves each one onto
 * the server task, OnAudioCallBack looks its handler up in a table built at
 * load, and the handler hands it to the microphone manager, the speaker
 * manager or the audio encoder manager. Handlers report nothing.
 *
 * The audio client gives no length with an event, so the few records read
 * here (port and state words, a device-list change) are read as the client
 * delivers them, after a null check.
 */
#include <string.h>

#include "init_module_internal.h"
#include "media_module_interfaces.h"
#include "secbnd.h"

namespace {

typedef void (*AudioEventHandler)(void* data);

/* Kinds of the microphone and speaker managers' NotifyEvent. */
const unsigned kNotifyPortEvent = 0;
const unsigned kNotifyGainChange = 1;
const unsigned kNotifyDefaultDeviceChange = 2;
const unsigned kNotifyDeviceListChange = 3;
const unsigned kNotifySpeakerEvent20 = 4;
const unsigned kNotifyCompoundPlayEnd = 5;

/* RecvAudPortState kinds. */
const unsigned kPortStateInput = 1;
const unsigned kPortStateOutput = 2;

/* Audio client events by number. */
const uint32_t kAudEventInputStatus = 1;
const uint32_t kAudEventOutputStatus = 2;
const uint32_t kAudEventBandwidth = 3;
const uint32_t kAudEventServerStart = 5;
const uint32_t kAudEventLinkStream = 10;
const uint32_t kAudEventMuteDetection = 11;
const uint32_t kAudEventAcousticBaffle = 12;
const uint32_t kAudEventBusiness = 13;
const uint32_t kAudEventHowling = 14;
const uint32_t kAudEventInGain = 15;
const uint32_t kAudEventOutGain = 16;
const uint32_t kAudEventInDefault = 17;
const uint32_t kAudEventOutDefault = 18;
const uint32_t kAudEventDevListChange = 19;
const uint32_t kAudEventSpeaker20 = 20;
const uint32_t kAudEventProjectionFind = 21;
const uint32_t kAudEventCompoundPlayEnd = 22;

/* Two words at the start of an event's data. */
struct AudioWordPair {
    uint32_t first;
    uint32_t second;
};

/* Data of NUVI_AUD_EVENT_DEV_LISTS_CHANGE. */
struct AudioDeviceListChange {
    uint8_t isInput;
    uint8_t isAdd;
    uint8_t reserved[2];
    uint32_t portId;
};
static_assert(sizeof(AudioDeviceListChange) == 8, "device-list change is 8 bytes");

template <class Record> Record ReadAudioRecord(const void* data)
{
    Record record;
    (void)memcpy_s(&record, sizeof(record), data, sizeof(record));
    return record;
}

MicManagerInterface* Mic() { return InitFindInterface<MicManagerInterface>(DEVICE_MIC); }

SpeakerManagerInterface* Speaker() { return InitFindInterface<SpeakerManagerInterface>(DEVICE_SPEAKER); }

/* The speaker manager, with the texts for a missing media and a missing interface. */
SpeakerManagerInterface* SpeakerOrLog(const char* missingInterfaceText)
{
    ZOriza* media = ZOriza::GetMedia(static_cast<int>(DEVICE_SPEAKER));
    if (media == nullptr) {
        INIT_LOG(LEVEL_ERROR, "no speaker media!");
        return nullptr;
    }
    auto* speaker = MediaInterface::InterfaceCast<SpeakerManagerInterface, ZOriza>(media);
    if (speaker == nullptr) {
        INIT_LOG(LEVEL_ERROR, "%s", missingInterfaceText);
    }
    return speaker;
}

void AudPortEvent(void* data)
{
    MicManagerInterface* mic = Mic();
    if (mic == nullptr) {
        return;
    }
    mic->NotifyEvent(kNotifyPortEvent, data);
    SpeakerManagerInterface* speaker = Speaker();
    if (speaker != nullptr) {
        speaker->NotifyEvent(kNotifyPortEvent, data);
    }
}

void AudPortInStateNotify(void* data)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "eventData is null");
        return;
    }
    const AudioWordPair state = ReadAudioRecord<AudioWordPair>(data);
    INIT_LOG(LEVEL_INFO, "recv NUVI_AUD_EVENT_INPUT_STATUS, portId %#x, state %u", state.first, state.second);
    MicManagerInterface* mic = Mic();
    if (mic == nullptr) {
        INIT_LOG(LEVEL_ERROR, "mic interface is null");
        return;
    }
    mic->RecvAudPortState(kPortStateInput, data);
}

void AudPortOutStateNotify(void* data)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "eventData is null");
        return;
    }
    const AudioWordPair state = ReadAudioRecord<AudioWordPair>(data);
    INIT_LOG(LEVEL_INFO, "recv NUVI_AUD_EVENT_OUTPUT_STATUS, portId %#x, state %u", state.first, state.second);
    SpeakerManagerInterface* speaker = SpeakerOrLog("SpeakerManagerInterface is null!");
    if (speaker != nullptr) {
        speaker->RecvAudPortState(kPortStateOutput, data);
    }
}

void AudioBandwidthNotify(void* data)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "eventData is nullptr");
        return;
    }
    const AudioWordPair bandwidth = ReadAudioRecord<AudioWordPair>(data);
    INIT_LOG(LEVEL_INFO, "recv channel %d bandwidth %d ", static_cast<int>(bandwidth.first),
             static_cast<int>(bandwidth.second));
    auto* codec = InitFindInterface<AudioCodecManagerInterface>(MEDIA_AUDIO_ENCODER);
    if (codec == nullptr) {
        INIT_LOG(LEVEL_ERROR, "get codec interface failed");
        return;
    }
    codec->BandwidthNotify(bandwidth.first, bandwidth.second);
}

void AudioServerStart(void*)
{
    INIT_LOG(LEVEL_INFO, "AudioServerStart");
    MicManagerInterface* mic = Mic();
    if (mic == nullptr) {
        INIT_LOG(LEVEL_ERROR, "micInterface is null!");
        return;
    }
    mic->OnAudioServerStart();
    SpeakerManagerInterface* speaker = Speaker();
    if (speaker == nullptr) {
        INIT_LOG(LEVEL_ERROR, "speakerInterface is null!");
        return;
    }
    speaker->OnAudioServerStart();
}

void AudLinkStream(void* data)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "eventData is null!");
        return;
    }
    SpeakerManagerInterface* speaker = SpeakerOrLog("speakerInterface is null!");
    if (speaker != nullptr) {
        speaker->OnAudioEngineConnect(data);
    }
}

void AudMuteDetection(void* data)
{
    MicManagerInterface* mic = Mic();
    if (mic != nullptr) {
        mic->RecvMuteDetection(kAudEventMuteDetection, data);
    }
}

void AudioAcousticBaffleNotify(void* data)
{
    MicManagerInterface* mic = Mic();
    if (mic == nullptr) {
        INIT_LOG(LEVEL_ERROR, "MicManagerInterface is null!");
        return;
    }
    mic->AcousticBaffleNotify(kAudEventAcousticBaffle, data);
}

void AudioBusinessNotify(void* data)
{
    MicManagerInterface* mic = Mic();
    if (mic == nullptr) {
        INIT_LOG(LEVEL_ERROR, "MicManagerInterface is null!");
        return;
    }
    mic->BusinessNotifyEvent(kAudEventBusiness, data);
}

void AudHowling(void* data)
{
    MicManagerInterface* mic = Mic();
    if (mic != nullptr) {
        mic->RecvHowling(kAudEventHowling, data);
    }
}

void AudioInGainChangeNotify(void* data)
{
    MicManagerInterface* mic = Mic();
    if (mic == nullptr) {
        INIT_LOG(LEVEL_ERROR, "MicManagerInterface is nullptr!");
        return;
    }
    mic->NotifyEvent(kNotifyGainChange, data);
}

void AudioOutGainChangeNotify(void* data)
{
    SpeakerManagerInterface* speaker = Speaker();
    if (speaker == nullptr) {
        INIT_LOG(LEVEL_ERROR, "speakerInterface is nullptr!");
        return;
    }
    speaker->NotifyEvent(kNotifyGainChange, data);
}

/* The port word at the start of the data; 0 when there is none. */
uint32_t DefaultDevicePort(const void* data)
{
    return data != nullptr ? ReadAudioRecord<uint32_t>(data) : 0;
}

void AudioInDeviceDefaultChangeNotify(void* data)
{
    INIT_LOG(LEVEL_INFO, "mic default dev change, port[%#x]", DefaultDevicePort(data));
    MicManagerInterface* mic = Mic();
    if (mic == nullptr) {
        INIT_LOG(LEVEL_ERROR, "MicManagerInterface is nullptr!");
        return;
    }
    mic->NotifyEvent(kNotifyDefaultDeviceChange, data);
}

void AudioOutDeviceDefaultChangeNotify(void* data)
{
    INIT_LOG(LEVEL_INFO, "spk default dev change, port[%#x]", DefaultDevicePort(data));
    SpeakerManagerInterface* speaker = Speaker();
    if (speaker == nullptr) {
        INIT_LOG(LEVEL_ERROR, "speakerInterface is nullptr!");
        return;
    }
    speaker->NotifyEvent(kNotifyDefaultDeviceChange, data);
}

void AudioDeviceListChangeNotify(void* data)
{
    if (data == nullptr) {
        INIT_LOG(LEVEL_ERROR, "eventData is nullptr");
        return;
    }
    const AudioDeviceListChange change = ReadAudioRecord<AudioDeviceListChange>(data);
    INIT_LOG(LEVEL_INFO, "recv NUVI_AUD_EVENT_DEV_LISTS_CHANGE, portId[%#x], bIn[%u] bAdd[%u]", change.portId,
             static_cast<unsigned>(change.isInput), static_cast<unsigned>(change.isAdd));
    if (change.isInput != 0) {
        MicManagerInterface* mic = Mic();
        if (mic == nullptr) {
            INIT_LOG(LEVEL_ERROR, "micInterface is nullptr!");
            return;
        }
        mic->NotifyEvent(kNotifyDeviceListChange, data);
        return;
    }
    SpeakerManagerInterface* speaker = Speaker();
    if (speaker == nullptr) {
        INIT_LOG(LEVEL_ERROR, "speakerInterface is nullptr!");
        return;
    }
    speaker->NotifyEvent(kNotifyDeviceListChange, data);
}

void AudSpeakerEvent20(void* data)
{
    SpeakerManagerInterface* speaker = Speaker();
    if (speaker != nullptr) {
        speaker->NotifyEvent(kNotifySpeakerEvent20, data);
    }
}

void AudioProjectionFind(void* data)
{
    MicManagerInterface* mic = Mic();
    if (mic == nullptr) {
        INIT_LOG(LEVEL_ERROR, "MicManagerInterface is null!");
        return;
    }
    mic->AudioProjectionFindNotify(kAudEventProjectionFind, data);
}

void AudioCompoundPlayEnd(void* data)
{
    INIT_LOG(LEVEL_INFO, "Compound play end");
    SpeakerManagerInterface* speaker = Speaker();
    if (speaker != nullptr) {
        speaker->NotifyEvent(kNotifyCompoundPlayEnd, data);
    }
}

struct AudioEventEntry {
    uint32_t event;
    AudioEventHandler handler;
};

const AudioEventEntry kAudioEvents[] = {
    {0, AudPortEvent},
    {kAudEventInputStatus, AudPortInStateNotify},
    {kAudEventOutputStatus, AudPortOutStateNotify},
    {kAudEventBandwidth, AudioBandwidthNotify},
    {kAudEventServerStart, AudioServerStart},
    {kAudEventLinkStream, AudLinkStream},
    {kAudEventMuteDetection, AudMuteDetection},
    {kAudEventAcousticBaffle, AudioAcousticBaffleNotify},
    {kAudEventBusiness, AudioBusinessNotify},
    {kAudEventHowling, AudHowling},
    {kAudEventInGain, AudioInGainChangeNotify},
    {kAudEventOutGain, AudioOutGainChangeNotify},
    {kAudEventInDefault, AudioInDeviceDefaultChangeNotify},
    {kAudEventOutDefault, AudioOutDeviceDefaultChangeNotify},
    {kAudEventDevListChange, AudioDeviceListChangeNotify},
    {kAudEventSpeaker20, AudSpeakerEvent20},
    {kAudEventProjectionFind, AudioProjectionFind},
    {kAudEventCompoundPlayEnd, AudioCompoundPlayEnd},
};

AudioEventHandler FindAudioHandler(uint32_t event)
{
    for (const AudioEventEntry& entry : kAudioEvents) {
        if (entry.event == event) {
            return entry.handler;
        }
    }
    return nullptr;
}

} // namespace

void InitAudioEventCallback(NuviAudEventId event, uintptr_t context, const void* data)
{
    SyncCallback callback;
    // The handlers only read the data; the managers' interfaces take it writable.
    callback.SetCallback(OnAudioCallBack, event, reinterpret_cast<void*>(context), const_cast<void*>(data));
    const SyncCallbackStatus status = callback.Run();
    if (status != SYNC_CALLBACK_RAN) {
        INIT_LOG(LEVEL_ERROR, "audio event:%u not handled, %s!", event, InitSyncStatusText(status));
    }
}

void OnAudioCallBack(uint32_t event, void* context, void* data)
{
    (void)context;
    AudioEventHandler handler = FindAudioHandler(event);
    if (handler == nullptr) {
        INIT_LOG(LEVEL_ERROR, "eventId = %d not found ", static_cast<int>(event));
        return;
    }
    handler(data);
}
