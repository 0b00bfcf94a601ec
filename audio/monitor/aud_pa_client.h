/*
 * The sound-server client of the device monitor: one context on a threaded
 * main loop, the server's sinks, sources and playback streams mirrored in
 * three lists, modules, routing, mute and volume. Operations run on the
 * caller's thread (the engine's monitor task) and wait, bounded, for the
 * server's answer; events and answers arrive on the main-loop thread and go
 * to the device manager through AudioPaClientCallbacks.
 *
 * Locks: g_paOpLock (start, stop and every operation) before the main-loop
 * lock before the list lock. The list lock is never held across a callback.
 */
#ifndef AUD_PA_CLIENT_H
#define AUD_PA_CLIENT_H

#include <stddef.h>
#include <wchar.h>

#include <map>
#include <string>
#include <vector>

#include "nuvi_base.h"

#define AUD_PA_NAME_LEN 512u
#define AUD_PA_PORT_LEN 64u
#define AUD_PA_DEVICE_ID_LEN 64u
#define AUD_PA_CHANNELS_MAX 32u
#define AUD_PA_INDEX_NONE 0xFFFFFFFFu
#define AUD_PA_VOLUME_NORM 65536u

#define AUD_PA_KIND_SOURCE 1u
#define AUD_PA_KIND_SINK 2u

#define AUD_PA_CONTEXT_READY 4u

struct AudioPaVolume {
    u8 channels;
    u32 values[AUD_PA_CHANNELS_MAX];
};

struct AudioPaDevInfo {
    u32 index;
    u32 moduleIndex;
    wchar_t deviceId[AUD_PA_DEVICE_ID_LEN];
    char name[AUD_PA_NAME_LEN];
    char activePortName[AUD_PA_PORT_LEN];
    char activePortDesc[AUD_PA_PORT_LEN];
    char description[AUD_PA_NAME_LEN];
    char driver[AUD_PA_NAME_LEN];
    char friendlyName[AUD_PA_NAME_LEN];
    char formFactor[AUD_PA_NAME_LEN];
    u32 kind;
    AudioPaVolume volume;
    i32 monitorState;
    u32 monitorSourceIndex;
    char monitorSourceName[AUD_PA_NAME_LEN];
    u32 monitorOfSinkIndex;
    char monitorOfSinkName[AUD_PA_NAME_LEN];
    u32 mute;
    u32 state;
    u32 channels;
    u32 rate;
    u8 valid;
    u32 backend;
    u8 nameChanged;
    i32 card;
    i32 device;
};

struct AudioPaSinkInput {
    u32 index;
    char name[AUD_PA_NAME_LEN];
    u32 sinkIndex;
};

struct SinkInfoResult {
    AudioPaVolume volume;
    u8 channels;
    u8 valid;
};

/* The device manager's handlers, all called on the main-loop thread. */
struct AudioPaClientCallbacks {
    void (*connection)(u32 state);
    void (*defaultChanged)(const AudioPaDevInfo *record);
    void (*serverChanged)(void);
    void (*deviceAddRemove)(u32 index, const AudioPaDevInfo *record, u32 added);
    void (*deviceInfoChanged)(u32 index, const AudioPaDevInfo *record);
    void (*volumeChanged)(const AudioPaDevInfo *record);
    void (*sinkInputChanged)(const AudioPaSinkInput *record);
    void (*sinkInputAddRemove)(const AudioPaSinkInput *record, u32 added);
};

/* Start and stop. A server that does not answer the connect is given up
 * after AUD_PA_WAIT_MS; so is every operation. */
#define AUD_PA_WAIT_MS 5000u
u32 AudioPaInitClinet(const char *clientName, const AudioPaClientCallbacks *callbacks);
u32 AudioPaClientDeInit(void);
bool AudioPaIsReady(void);

/* Loading. */
void AudioPaLoadSinks(void);
void AudioPaLoadSources(void);
void AudioPaLoadSinkInputs(void);
void AudioPaLoadDefault(void);

/* Module arguments: names become module arguments only when they carry no
 * white space, quotes or '='; false (and logged) otherwise or when the text
 * does not fit. */
bool AudioPaModuleNameOk(const char *name);
bool AudioPaNullSinkArgs(char *out, size_t capacity, const char *sinkName, const char *description);
bool AudioPaVirtualSourceArgs(char *out, size_t capacity, const char *sourceName, const char *masterName,
                              u32 rate);

/* Modules: the record receives the module index and valid. */
void AudioPaCreateNullSink(const char *sinkName, const char *description, AudioPaDevInfo *record);
void AudioPaCreateVirtualSource(const char *sourceName, const char *masterName, u32 rate, AudioPaDevInfo *record);
void AudioPaUnloadMoudle(AudioPaDevInfo *record);

/* Routing, mute and volume. */
void AudioPaSetDefaultSink(const char *name);
void AudioPaMoveSinkInputByName(u32 sinkInputIndex, const char *sinkName);
void AudioPaMoveAllSinkInputs(const char *sinkName);
void AudioPaSetSinkMuteByName(const char *name, u32 mute);
void AudioPaSetSinkMuteByIndex(u32 index, u32 mute);
void AudioPaSetSourceMuteByIndex(u32 index, u32 mute);
void AudioPaSetSinkGain(const AudioPaDevInfo *record, u32 volume);
void AudioPaSetSourceGain(const AudioPaDevInfo *record, u32 volume);

/* Share sequence. */
void AudioPaActivateShare(const char *shareSinkName, const char *loopSinkName);
void AudioPaUnMuteShare(const char *sinkName);
/* Playback goes back to home[its index] where that sink still exists, else to sinkName. */
void AudioPaUnActivateShare(const char *sinkName, const std::map<u32, std::string> &home);
void AudioPaSetSinkVolumeByName(const char *name, const AudioPaVolume &volume);

/* Queries: copies taken under the list lock. */
std::vector<AudioPaDevInfo> AudPaGetSinkList(void);
std::vector<AudioPaDevInfo> AudPaGetSourceList(void);
std::vector<AudioPaSinkInput> AudPaGetSinkInputList(void);
AudioPaDevInfo AudPagetDefaultSink(void);
AudioPaDevInfo AudPagetDefaultSource(void);
bool FindPaSinkDevice(const char *text, AudioPaDevInfo *out);
bool FindPaSinkByDeviceId(const wchar_t *id, AudioPaDevInfo *out);
bool FindPaSourceByDeviceId(const wchar_t *id, AudioPaDevInfo *out);
bool FindPaSourceByName(const char *text, AudioPaDevInfo *out);
/* Exact name; by server index. */
bool FindPaSinkByName(const char *name, AudioPaDevInfo *out);
bool FindPaSinkByIndex(u32 index, AudioPaDevInfo *out);
bool FindPaInternalSource(AudioPaDevInfo *out);
bool FindPaShareKeySink(AudioPaDevInfo *out);
bool AudIsShareKeyDevice(const char *name);

/* Copies text into a fixed field; false (field emptied) when it does not fit. */
bool AudPaCopyText(char *field, size_t capacity, const char *text);

#endif /* AUD_PA_CLIENT_H */
