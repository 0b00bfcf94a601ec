/*
 * The sound-server client of the device monitor (see aud_pa_client.h): the
 * context and its threaded main loop, the three mirrored lists, and the
 * operations the device manager runs on the engine's monitor task.
 */
#include "aud_pa_client.h"

#include <pulse/pulseaudio.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "aud_common.h"
#include "aud_monitor_internal.h"
#include "aud_share_record.h"

namespace {

// Keeps a local mirror of the sound server's sinks, sources and sink inputs, and runs blocking
// operations against the server. AudioPaInitClinet starts the loop thread, connects and
// subscribes; from then on server events reach SubscribeCb, which asks for details whose answers
// update the lists and call the hooks in g_cb. Public operations go through RunOp, which admits
// one at a time and waits for the answer. Locks are taken in the order g_paOpLock, main-loop lock,
// g_listLock. Hooks run on the loop thread, so they must hand operations to another thread.
constexpr u32 kSubscribeMask = 0x2FF;
// Includes the terminator: argument text of 511 characters fits, 512 is refused by the builders
// below.
constexpr u32 kModuleArgsMax = 512;

std::mutex g_paOpLock;                 // start, stop and every operation
pa_threaded_mainloop *g_ml = nullptr;  // written under g_paOpLock before the loop runs
pa_mainloop_api *g_api = nullptr;      // as g_ml
AudioPaClientCallbacks g_cb{};         // as g_ml
pa_context *g_ctx = nullptr;           // guarded by the main-loop lock
bool g_wasReady = false;               // guarded by the main-loop lock
std::atomic<u8> g_ready{0};
SinkInfoResult g_shareVolume{};        // guarded by the main-loop lock
u32 g_shareMute = 0;                   // the share sink's mute before the share, same lock

std::mutex g_listLock;
std::vector<AudioPaDevInfo> g_sinks;      // guarded by g_listLock
std::vector<AudioPaDevInfo> g_sources;    // guarded by g_listLock
std::vector<AudioPaSinkInput> g_inputs;   // guarded by g_listLock
AudioPaDevInfo g_defSink{};               // guarded by g_listLock
AudioPaDevInfo g_defSource{};             // guarded by g_listLock

// Wakes the threads waiting on the loop without waiting for them to react. A waiter goes on only
// after the callback returns and the lock is free.
void Signal()
{
    pa_threaded_mainloop_signal(g_ml, 0);
}

// Main-loop lock held.
bool ReadyLocked()
{
    // The flag alone isn't enough: a dead context stays in g_ctx until the next start or stop, so
    // its own state is asked as well.
    return g_ready.load() != 0 && g_ml != nullptr && g_ctx != nullptr &&
           pa_context_get_state(g_ctx) == PA_CONTEXT_READY;
}

void WaitTimerCb(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    *static_cast<bool *>(userdata) = true;
    Signal();
}

// Main-loop lock held: a timer that wakes the waiter after AUD_PA_WAIT_MS.
pa_time_event *StartWaitTimer(bool *fired)
{
    struct timeval tv;
    pa_gettimeofday(&tv);
    pa_timeval_add(&tv, (pa_usec_t)AUD_PA_WAIT_MS * PA_USEC_PER_MSEC);
    // The timer keeps the address of the caller's flag, usually on its stack, so the caller must
    // free the timer before it returns.
    return g_api->time_new(g_api, &tv, WaitTimerCb, fired);
}

// Main-loop lock held: waits for the operation, bounded; true when it ended.
bool WaitOp(pa_operation *op, const char *what)
{
    // A null operation means that the library refused the request before sending it; the reason is
    // in the context's error number.
    if (op == nullptr) {
        MONIT_LOG("%s failed: %s", what, g_ctx != nullptr ? pa_strerror(pa_context_errno(g_ctx)) : "no context");
        return false;
    }
    bool fired = false;
    pa_time_event *timer = StartWaitTimer(&fired);
    // Any callback's signal ends the wait, so the operation's state is read again on each turn.
    // The wait releases the main-loop lock, which is what lets the loop thread deliver the answer.
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !fired) {
        pa_threaded_mainloop_wait(g_ml);
    }
    // True says only that the server's reply was handled. Whether the request succeeded comes
    // through the callback's user data.
    bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        // Reached when the timer fired first. Without the cancel, a late answer could write into
        // the caller's result variable after that stack frame is gone.
        pa_operation_cancel(op);
        MONIT_LOG("%s: no answer from the server", what);
    }
    if (timer != nullptr) {
        g_api->time_free(timer);
    }
    // The operation's reference is consumed here, so callers pass the result of a library call
    // straight in and don't release it.
    pa_operation_unref(op);
    return done;
}

// Gives up the reference without waiting; the request goes on and its callback still runs. Event
// callbacks need this, since the loop thread cannot wait for itself.
void Forget(pa_operation *op)
{
    if (op != nullptr) {
        pa_operation_unref(op);
    }
}

// Runs body with the operation lock and the main-loop lock held, when ready.
template <typename Body>
void RunOp(const char *what, Body body)
{
    // Taken before g_ml is read, because a stop frees the loop under this same lock. The mutex is
    // not recursive, so a body must use the functions ending in Locked and not a public operation
    // that comes back here.
    std::lock_guard<std::mutex> op(g_paOpLock);
    if (g_ml == nullptr) {
        MONIT_LOG("%s error! context state != PA_CONTEXT_READY", what);
        return;
    }
    pa_threaded_mainloop_lock(g_ml);
    if (!ReadyLocked()) {
        MONIT_LOG("%s error! context state != PA_CONTEXT_READY", what);
    } else {
        // When the client isn't ready the body is skipped with a log line and nothing is returned.
        // Callers see it only by their results staying as they were.
        body();
    }
    pa_threaded_mainloop_unlock(g_ml);
}

void SleepMs(u32 ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

const char *OrEmpty(const char *text)
{
    return text != nullptr ? text : "";
}

// Builds the id that the FindPa...ByDeviceId functions compare with: kind "sink" and index 3 give
// "sink:3". The server's index is part of it, so an id holds only as long as that index does.
void SetDeviceId(AudioPaDevInfo *rec, const char *kind, u32 index)
{
    char text[AUD_PA_DEVICE_ID_LEN];
    snprintf(text, sizeof(text), "%s:%d", kind, (int)index);
    // The text is ASCII: each byte is its own wide character.
    size_t i = 0;
    // The bound keeps the last element free for the terminator written after the loop.
    for (; text[i] != '\0' && i + 1 < AUD_PA_DEVICE_ID_LEN; i++) {
        rec->deviceId[i] = (wchar_t)(unsigned char)text[i];
    }
    rec->deviceId[i] = L'\0';
}

// Returns -1 when the list, the key or a readable integer is missing. Zero can't serve for that,
// since card 0 and device 0 are real numbers.
i32 PropInt(pa_proplist *props, const char *key)
{
    const char *v = props != nullptr ? pa_proplist_gets(props, key) : nullptr;
    if (v == nullptr || !AudioIsIntStr(v)) {
        return -1;
    }
    return AudioStrToInt(v, -1);
}

// A channel count above the limit leaves the target untouched. The callers zero it first, so such
// a device ends up with 0 channels, which SetGain and the share code test for.
void CopyVolume(AudioPaVolume *out, const pa_cvolume *in, const char *failText)
{
    if (in->channels > AUD_PA_CHANNELS_MAX) {
        MONIT_LOG("%s", failText);
        return;
    }
    out->channels = in->channels;
    for (u32 i = 0; i < in->channels; i++) {
        out->values[i] = in->values[i];
    }
}

// Text that doesn't fit leaves the field empty, not shortened, and logs it. The format must hold
// exactly one %s.
void CopyField(char *field, size_t capacity, const char *text, const char *failFormat)
{
    if (!AudPaCopyText(field, capacity, OrEmpty(text))) {
        MONIT_LOG(failFormat, OrEmpty(text));
    }
}

// Needs description and activePortDesc in place, so the fill functions call it last. Without a
// port description the name stays the plain description. Otherwise it becomes the port text with
// the product, or else the description, in brackets.
void SetFriendlyName(AudioPaDevInfo *rec, pa_proplist *props)
{
    if (!AudPaCopyText(rec->friendlyName, sizeof(rec->friendlyName), rec->description)) {
        MONIT_LOG("init Pa friendlyName err!");
    }
    if (rec->activePortDesc[0] == '\0') {
        return;
    }
    const char *product = props != nullptr ? pa_proplist_gets(props, "device.product.name") : nullptr;
    char text[AUD_PA_NAME_LEN];
    int n;
    if (product != nullptr) {
        n = snprintf(text, sizeof(text), "%s(%s)", rec->activePortDesc, product);
    } else {
        char desc[AUD_PA_NAME_LEN];
        // Works on a copy because the cut below writes into the text, and the record's description
        // must stay whole. The copy reads AUD_PA_NAME_LEN bytes, so the description field may not
        // be shorter than that.
        memcpy(desc, rec->description, sizeof(desc));
        const char *profile = props != nullptr ? pa_proplist_gets(props, "device.profile.description") : nullptr;
        if (profile != nullptr && profile[0] != '\0') {
            // Cuts the profile off the device text. With port "Speakers", description "Built-in
            // Audio Analog Stereo" and profile "Analog Stereo", "Built-in Audio " is left and goes
            // through AudStrim before it is put in the brackets.
            char *at = strstr(desc, profile);
            if (at != nullptr) {
                *at = '\0';
            }
        }
        char *trimmed = AudStrim(desc);
        n = snprintf(text, sizeof(text), "%s(%s)", rec->activePortDesc, OrEmpty(trimmed));
    }
    // A name that would be cut off is given up, and the description copied at the start stays in
    // use.
    if (n < 0 || (size_t)n >= sizeof(text)) {
        MONIT_LOG("init Pa friendlyName err!");
        return;
    }
    // The extra byte carries the terminator.
    memcpy(rec->friendlyName, text, (size_t)n + 1);
}

// Expects a zeroed record: a device without a form factor keeps the empty string, and so does a
// text that was too long. The record counts as valid even then.
void FillCommon(AudioPaDevInfo *rec, u32 index, const char *name, const char *description, const char *driver,
                pa_proplist *props)
{
    rec->index = index;
    CopyField(rec->name, sizeof(rec->name), name, "Set Pa Device Name err! name:%s");
    if (!AudPaCopyText(rec->description, sizeof(rec->description), OrEmpty(description))) {
        MONIT_LOG("Set Pa description Name err!");
    }
    CopyField(rec->driver, sizeof(rec->driver), driver, "Set Pa driver Name err! name:%s");
    const char *ff = props != nullptr ? pa_proplist_gets(props, "device.form_factor") : nullptr;
    if (ff != nullptr && !AudPaCopyText(rec->formFactor, sizeof(rec->formFactor), ff)) {
        MONIT_LOG("set formFactor err!");
    }
    rec->valid = 1;
    rec->backend = 0;
    rec->card = PropInt(props, "alsa.card");
    rec->device = PropInt(props, "alsa.device");
}

// The library's info is good only during the callback, so everything needed is copied into the
// record. Zeroing first gives the unset fields, nameChanged among them, a known value.
void FillFromSink(AudioPaDevInfo *rec, const pa_sink_info *info)
{
    memset(rec, 0, sizeof(*rec));
    FillCommon(rec, info->index, info->name, info->description, info->driver, info->proplist);
    CopyVolume(&rec->volume, &info->volume, "set sys sink volume info: err");
    if (info->active_port != nullptr) {
        CopyField(rec->activePortName, sizeof(rec->activePortName), info->active_port->name,
                  "Set Pa activePort.name Name err! name:%s");
        CopyField(rec->activePortDesc, sizeof(rec->activePortDesc), info->active_port->description,
                  "Set Pa activePort.description Name err! name:%s");
    }
    rec->monitorSourceIndex = info->monitor_source;
    CopyField(rec->monitorSourceName, sizeof(rec->monitorSourceName), info->monitor_source_name,
              "Set Pa sink monitorSourceName err! name:%s");
    // Set explicitly because the zero from the clearing above would name a real sink.
    rec->monitorOfSinkIndex = AUD_PA_INDEX_NONE;
    rec->moduleIndex = info->owner_module;
    rec->state = (u32)info->state;
    rec->channels = info->sample_spec.channels;
    rec->rate = info->sample_spec.rate;
    rec->mute = (u32)info->mute;
    rec->kind = AUD_PA_KIND_SINK;
    SetDeviceId(rec, "sink", info->index);
    SetFriendlyName(rec, info->proplist);
}

// Same steps as FillFromSink with the monitor fields the other way round: a source may belong to a
// sink, and has no monitor of its own.
void FillFromSource(AudioPaDevInfo *rec, const pa_source_info *info)
{
    memset(rec, 0, sizeof(*rec));
    FillCommon(rec, info->index, info->name, info->description, info->driver, info->proplist);
    CopyVolume(&rec->volume, &info->volume, "set sys source volume info: err");
    if (info->active_port != nullptr) {
        CopyField(rec->activePortName, sizeof(rec->activePortName), info->active_port->name,
                  "Set Pa activePort.name Name err! name:%s");
        CopyField(rec->activePortDesc, sizeof(rec->activePortDesc), info->active_port->description,
                  "Set Pa activePort.description Name err! name:%s");
    }
    rec->monitorSourceIndex = AUD_PA_INDEX_NONE;
    // Stored as the server sends it; for a source that monitors no sink this is the library's
    // invalid index. FindPaInternalSource relies on that being equal to AUD_PA_INDEX_NONE.
    rec->monitorOfSinkIndex = info->monitor_of_sink;
    CopyField(rec->monitorOfSinkName, sizeof(rec->monitorOfSinkName), info->monitor_of_sink_name,
              "Set Pa sink monitorSourceName err! name:%s");
    rec->moduleIndex = info->owner_module;
    rec->state = (u32)info->state;
    rec->channels = info->sample_spec.channels;
    rec->rate = info->sample_spec.rate;
    rec->mute = (u32)info->mute;
    rec->kind = AUD_PA_KIND_SOURCE;
    SetDeviceId(rec, "source", info->index);
    SetFriendlyName(rec, info->proplist);
}

// Replaces the record with the same index or appends a new one, so an index appears once even when
// a full load and a "new" event both bring the same device. The caller holds g_listLock.
template <typename T>
void PutByIndex(std::vector<T> &list, const T &rec)
{
    for (T &item : list) {
        if (item.index == rec.index) {
            item = rec;
            return;
        }
    }
    list.push_back(rec);
}

// Copies the record out before erasing it, and returns at once because the erase invalidates the
// iterator. When the index is absent, out is left unwritten. The caller holds g_listLock.
template <typename T>
bool TakeByIndex(std::vector<T> &list, u32 index, T *out)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->index == index) {
            *out = *it;
            list.erase(it);
            return true;
        }
    }
    return false;
}

// Takes g_listLock itself, so it must not be called with that lock held. The two defaults are left
// alone, which lets a reconnection compare the old names with the new.
void ClearLists()
{
    std::lock_guard<std::mutex> lk(g_listLock);
    g_sinks.clear();
    g_sources.clear();
    g_inputs.clear();
}

/* ---- answers ---- */

void SuccessCb(pa_context *, int success, void *userdata)
{
    // The result is stored before the signal, so the waiter finds it when it wakes. The target
    // lives on the waiter's stack, and WaitOp keeps that frame in place until the operation has
    // ended or been cancelled.
    if (userdata != nullptr) {
        *static_cast<int *>(userdata) = success;
    }
    Signal();
}

// Called once for each sink and a last time with eol set, positive at the end of the list and
// negative on an error. Only that last call signals, since the waiter has nothing to do earlier.
void LoadSinkCb(pa_context *, const pa_sink_info *info, int eol, void *)
{
    if (eol != 0 || info == nullptr) {
        Signal();
        return;
    }
    // Sinks whose driver text contains "echo-cancel" are left out unless the soft type is 2. A
    // sink without driver text is kept.
    if (AudioGetDeviceSoftType() != 2 && info->driver != nullptr && strstr(info->driver, "echo-cancel") != nullptr) {
        return;
    }
    AudioPaDevInfo rec;
    FillFromSink(&rec, info);
    std::lock_guard<std::mutex> lk(g_listLock);
    PutByIndex(g_sinks, rec);
}

void LoadSourceCb(pa_context *, const pa_source_info *info, int eol, void *)
{
    if (eol != 0 || info == nullptr) {
        Signal();
        return;
    }
    AudioPaDevInfo rec;
    FillFromSource(&rec, info);
    std::lock_guard<std::mutex> lk(g_listLock);
    PutByIndex(g_sources, rec);
}

// Stricter than the device fill: a name that doesn't fit refuses the whole record. Such a stream
// is not listed, and so MoveAllLocked doesn't move it.
bool BuildSinkInput(const pa_sink_input_info *info, AudioPaSinkInput *rec)
{
    memset(rec, 0, sizeof(*rec));
    rec->index = info->index;
    rec->sinkIndex = info->sink;
    if (!AudPaCopyText(rec->name, sizeof(rec->name), OrEmpty(info->name))) {
        MONIT_LOG("Set Pa sink input Name err! name:%s", OrEmpty(info->name));
        return false;
    }
    return true;
}

void LoadSinkInputCb(pa_context *, const pa_sink_input_info *info, int eol, void *)
{
    if (eol != 0 || info == nullptr) {
        Signal();
        return;
    }
    AudioPaSinkInput rec;
    if (BuildSinkInput(info, &rec)) {
        std::lock_guard<std::mutex> lk(g_listLock);
        PutByIndex(g_inputs, rec);
    }
}

// A negative eol also ends up in the first branch, for instance when the sink went away before its
// details could be fetched; then nothing is listed or reported.
void SinkNewCb(pa_context *, const pa_sink_info *info, int eol, void *)
{
    if (eol != 0 || info == nullptr) {
        Signal();
        return;
    }
    AudioPaDevInfo rec;
    FillFromSink(&rec, info);
    {
        // The inner scope frees g_listLock before the hook runs. The hook may then call the
        // getters and Find functions, which take that lock, and will already find the new sink
        // there.
        std::lock_guard<std::mutex> lk(g_listLock);
        PutByIndex(g_sinks, rec);
    }
    MONIT_LOG("sink node add. name: %s", rec.name);
    if (g_cb.deviceAddRemove != nullptr) {
        // The last argument is 1 for an added device and 0 for a removed one. The record is a
        // local, so a hook that needs it later must copy it.
        g_cb.deviceAddRemove(rec.index, &rec, 1);
    }
}

void SourceNewCb(pa_context *, const pa_source_info *info, int eol, void *)
{
    if (eol != 0 || info == nullptr) {
        Signal();
        return;
    }
    AudioPaDevInfo rec;
    FillFromSource(&rec, info);
    {
        std::lock_guard<std::mutex> lk(g_listLock);
        PutByIndex(g_sources, rec);
    }
    MONIT_LOG("source node add. name: %s", rec.name);
    if (g_cb.deviceAddRemove != nullptr) {
        g_cb.deviceAddRemove(rec.index, &rec, 1);
    }
}

// A listed device changed: refill it; volume/mute differences go to callback 6.
void DeviceChanged(std::vector<AudioPaDevInfo> &list, const AudioPaDevInfo &fresh)
{
    bool found = false;
    bool differ = false;
    {
        std::lock_guard<std::mutex> lk(g_listLock);
        for (AudioPaDevInfo &item : list) {
            if (item.index == fresh.index) {
                // Volume is compared on the first channel only. Going from 65536/65536 to
                // 65536/32768 therefore calls deviceInfoChanged but not volumeChanged.
                differ = item.volume.values[0] != fresh.volume.values[0] || item.mute != fresh.mute;
                item = fresh;
                found = true;
                break;
            }
        }
    }
    // A change for a device that isn't in the list is dropped without a hook; adding is left to
    // the "new" event and the full load.
    if (!found) {
        return;
    }
    // Both hooks run after the list has been updated and unlocked, volume first. The second is
    // called for every change of a listed device, whether or not volume or mute differ.
    if (differ && g_cb.volumeChanged != nullptr) {
        g_cb.volumeChanged(&fresh);
    }
    if (g_cb.deviceInfoChanged != nullptr) {
        g_cb.deviceInfoChanged(fresh.index, &fresh);
    }
}

void SinkChangeCb(pa_context *, const pa_sink_info *info, int eol, void *)
{
    if (eol != 0 || info == nullptr) {
        Signal();
        return;
    }
    AudioPaDevInfo rec;
    FillFromSink(&rec, info);
    DeviceChanged(g_sinks, rec);
}

void SourceChangeCb(pa_context *, const pa_source_info *info, int eol, void *)
{
    if (eol != 0 || info == nullptr) {
        Signal();
        return;
    }
    AudioPaDevInfo rec;
    FillFromSource(&rec, info);
    DeviceChanged(g_sources, rec);
}

// A record that BuildSinkInput refuses is neither listed nor reported, so hook and list stay in
// step.
void SinkInputNewCb(pa_context *, const pa_sink_input_info *info, int eol, void *)
{
    if (eol != 0 || info == nullptr) {
        Signal();
        return;
    }
    AudioPaSinkInput rec;
    if (!BuildSinkInput(info, &rec)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lk(g_listLock);
        PutByIndex(g_inputs, rec);
    }
    if (g_cb.sinkInputAddRemove != nullptr) {
        g_cb.sinkInputAddRemove(&rec, 1);
    }
}

// An unlisted stream isn't added here, yet the hook is still called for it. This differs from
// DeviceChanged, which stays silent for an unknown index.
void SinkInputChangeCb(pa_context *, const pa_sink_input_info *info, int eol, void *)
{
    if (eol != 0 || info == nullptr) {
        Signal();
        return;
    }
    AudioPaSinkInput rec;
    if (!BuildSinkInput(info, &rec)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lk(g_listLock);
        for (AudioPaSinkInput &item : g_inputs) {
            if (item.index == rec.index) {
                item = rec;
            }
        }
    }
    if (g_cb.sinkInputChanged != nullptr) {
        g_cb.sinkInputChanged(&rec);
    }
}

// The server can no longer describe a removed device, so the last mirrored record is taken out of
// the list and given to the hook. A device that was never listed passes without a report.
void DeviceRemoved(std::vector<AudioPaDevInfo> &list, u32 index, const char *what)
{
    AudioPaDevInfo rec;
    bool found;
    {
        std::lock_guard<std::mutex> lk(g_listLock);
        found = TakeByIndex(list, index, &rec);
    }
    if (!found) {
        return;
    }
    MONIT_LOG("%s Removed. name: %s", what, rec.name);
    if (g_cb.deviceAddRemove != nullptr) {
        g_cb.deviceAddRemove(index, &rec, 0);
    }
}

// Runs on the loop thread with the main-loop lock held, so it must not wait. It sends a request
// for the details and returns; the callbacks named in the requests finish the work.
void SubscribeCb(pa_context *c, pa_subscription_event_type_t t, uint32_t index, void *)
{
    // Facility and event type share one number. With the library's values 0x21 splits into
    // facility 1, a source, and type 0x20, a removal.
    u32 facility = (u32)t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    u32 type = (u32)t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    const char *what = facility == PA_SUBSCRIPTION_EVENT_SINK     ? "Subscribe Sink Event"
                       : facility == PA_SUBSCRIPTION_EVENT_SOURCE ? "Subscribe source Event"
                                                                  : "Subscribe Sink input Event";
    // The subscription covers more facilities than these four; the rest stop here, so the default
    // branch of the switch is reached by server events alone.
    if (facility != PA_SUBSCRIPTION_EVENT_SINK && facility != PA_SUBSCRIPTION_EVENT_SOURCE &&
        facility != PA_SUBSCRIPTION_EVENT_SINK_INPUT && facility != PA_SUBSCRIPTION_EVENT_SERVER) {
        return;
    }
    if (!ReadyLocked()) {
        MONIT_LOG("%s error! context state != PA_CONTEXT_READY", what);
        return;
    }
    switch (facility) {
    case PA_SUBSCRIPTION_EVENT_SINK:
        if (type == PA_SUBSCRIPTION_EVENT_NEW) {
            MONIT_LOG("sink device new, index:%d", (int)index);
            // The event carries only an index. The name, volume and other fields arrive later in
            // SinkNewCb.
            Forget(pa_context_get_sink_info_by_index(c, index, SinkNewCb, nullptr));
        } else if (type == PA_SUBSCRIPTION_EVENT_CHANGE) {
            Forget(pa_context_get_sink_info_by_index(c, index, SinkChangeCb, nullptr));
        } else {
            // Neither new nor changed leaves removal. It is handled from the mirror at once, with
            // no request to the server.
            MONIT_LOG("sink device remove, index:%d", (int)index);
            DeviceRemoved(g_sinks, index, "sink");
        }
        break;
    case PA_SUBSCRIPTION_EVENT_SOURCE:
        if (type == PA_SUBSCRIPTION_EVENT_NEW) {
            MONIT_LOG("source device new, index:%d", (int)index);
            Forget(pa_context_get_source_info_by_index(c, index, SourceNewCb, nullptr));
        } else if (type == PA_SUBSCRIPTION_EVENT_CHANGE) {
            MONIT_LOG("source device change, index:%d", (int)index);
            Forget(pa_context_get_source_info_by_index(c, index, SourceChangeCb, nullptr));
        } else {
            MONIT_LOG("source device remove, index:%d", (int)index);
            DeviceRemoved(g_sources, index, "source");
        }
        break;
    case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
        if (type == PA_SUBSCRIPTION_EVENT_NEW) {
            MONIT_LOG("sink input new, index:%d", (int)index);
            Forget(pa_context_get_sink_input_info(c, index, SinkInputNewCb, nullptr));
        } else if (type == PA_SUBSCRIPTION_EVENT_CHANGE) {
            MONIT_LOG("sink input change, index:%d", (int)index);
            Forget(pa_context_get_sink_input_info(c, index, SinkInputChangeCb, nullptr));
        } else {
            MONIT_LOG("sink input remove, index:%d", (int)index);
            AudioPaSinkInput rec;
            bool found;
            {
                std::lock_guard<std::mutex> lk(g_listLock);
                // Copied out under the lock and reported after it is released, as DeviceRemoved
                // does for devices.
                found = TakeByIndex(g_inputs, index, &rec);
            }
            if (found) {
                MONIT_LOG("sink input Removed. name: %s", rec.name);
                if (g_cb.sinkInputAddRemove != nullptr) {
                    g_cb.sinkInputAddRemove(&rec, 0);
                }
            }
        }
        break;
    default:
        if (g_cb.serverChanged != nullptr) {
            // Only tells the owner. Reading the new defaults is the work of AudioPaLoadDefault,
            // which blocks and so has to run on another thread.
            g_cb.serverChanged();
        }
        break;
    }
}

void StateCb(pa_context *c, void *)
{
    pa_context_state_t state = pa_context_get_state(c);
    switch (state) {
    case PA_CONTEXT_CONNECTING:
        MONIT_LOG("Connection change.");
        break;
    case PA_CONTEXT_AUTHORIZING:
        MONIT_LOG("context AUTHORIZING.");
        break;
    case PA_CONTEXT_SETTING_NAME:
        MONIT_LOG("context setting name.");
        break;
    case PA_CONTEXT_READY:
        MONIT_LOG("Connection established.");
        // Wakes AudioPaInitClinet, which still has to subscribe and set g_ready. The hook below
        // therefore runs before AudioPaIsReady turns true.
        Signal();
        if (g_cb.connection != nullptr) {
            g_cb.connection((u32)state);
        }
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // Cleared before the signal, so an operation that wakes up and anything that starts later
        // see the connection as lost.
        g_ready = 0;
        MONIT_LOG("PA_CONTEXT_FAILED Context error: %s", pa_strerror(pa_context_errno(c)));
        Signal();
        // A connect that never became ready is the starter's to report. The
        // dead context stays until the next start or the stop releases it:
        // an operation in progress may still name it, and refuses on it.
        if (g_wasReady) {
            // Cleared before the hook, so a failure followed by a termination is reported once.
            g_wasReady = false;
            // The mirror is emptied before the hook runs, so an owner that reads the lists there
            // does not see devices of the lost connection.
            ClearLists();
            if (g_cb.connection != nullptr) {
                g_cb.connection((u32)state);
            }
        }
        break;
    default:
        break;
    }
}

void EventCb(pa_context *, const char *name, pa_proplist *, void *)
{
    MONIT_LOG("audio pa Context Event cb:%s", OrEmpty(name));
}

// g_paOpLock held.
void DeInitLocked()
{
    // Makes a second stop, and the stop at the head of every start, do nothing when no loop
    // exists.
    if (g_ml == nullptr) {
        return;
    }
    pa_threaded_mainloop_lock(g_ml);
    g_ready = 0;
    g_wasReady = false;
    if (g_ctx != nullptr) {
        // The callbacks come off before the disconnect. Otherwise the disconnect would send
        // StateCb a terminated state for a stop that was asked for.
        pa_context_set_state_callback(g_ctx, nullptr, nullptr);
        pa_context_set_subscribe_callback(g_ctx, nullptr, nullptr);
        pa_context_set_event_callback(g_ctx, nullptr, nullptr);
        pa_context_disconnect(g_ctx);
        pa_context_unref(g_ctx);
        g_ctx = nullptr;
    }
    // The stop waits for the loop thread to end, and that thread needs this lock to finish its
    // turn; stopping with the lock held would hang.
    pa_threaded_mainloop_unlock(g_ml);
    pa_threaded_mainloop_stop(g_ml);
    // Freed last: the context was released above and the thread has ended, so nothing uses the
    // loop any more.
    pa_threaded_mainloop_free(g_ml);
    g_ml = nullptr;
    g_api = nullptr;
    // Done after the thread has ended, when no callback is left that could fill the lists again.
    ClearLists();
}

/* ---- operations, main-loop lock held ---- */

void SetDefaultLocked(const char *name)
{
    // Starts at 0 and is written only by SuccessCb, so a refused request and a timeout both show
    // as result 0.
    int ok = 0;
    WaitOp(pa_context_set_default_sink(g_ctx, name, SuccessCb, &ok), "set default sink");
    MONIT_LOG("set default sink:%s result:%d", name, ok);
}

void MoveLocked(u32 index, const char *sinkName)
{
    int ok = 0;
    WaitOp(pa_context_move_sink_input_by_name(g_ctx, index, sinkName, SuccessCb, &ok), "move sink input");
    MONIT_LOG("move sink-input:%u to sink:%s, result:%d", index, sinkName, ok);
}

// A null sink with no stream asking for a latency renders two seconds ahead
// and sleeps until then, so streams that join it wait up to that long for
// their first period. Suspending and resuming it restarts its clock now.
void WakeSinkLocked(const char *name)
{
    int suspended = 0;
    int resumed = 0;
    // The sink is resumed even when the suspend failed or timed out, so it isn't left suspended by
    // a lost answer. The log shows 1 only when both calls succeeded.
    WaitOp(pa_context_suspend_sink_by_name(g_ctx, name, 1, SuccessCb, &suspended), "wake sink");
    WaitOp(pa_context_suspend_sink_by_name(g_ctx, name, 0, SuccessCb, &resumed), "wake sink");
    MONIT_LOG("wake sink %s result:%d", name, suspended != 0 && resumed != 0 ? 1 : 0);
}

void MoveAllLocked(const char *sinkName)
{
    // Walks a copy. Each move waits and lets the loop thread run, whose callbacks change g_inputs
    // under g_listLock; holding that lock across the moves would block them, and the answer with
    // them.
    std::vector<AudioPaSinkInput> inputs = AudPaGetSinkInputList();
    for (const AudioPaSinkInput &in : inputs) {
        MoveLocked(in.index, sinkName);
    }
}

void MuteSinkByNameLocked(const char *name, u32 mute)
{
    int ok = 0;
    WaitOp(pa_context_set_sink_mute_by_name(g_ctx, name, (int)mute, SuccessCb, &ok), "set sink mute");
    MONIT_LOG("set sink %s mute[%d] result:%d", name, (int)mute, ok);
}

void SaveVolumeCb(pa_context *, const pa_sink_info *info, int eol, void *)
{
    if (eol == 0 && info != nullptr) {
        // Replaced only when an answer arrives. The caller clears valid beforehand and so can tell
        // a fresh state from an old one.
        memset(&g_shareVolume, 0, sizeof(g_shareVolume));
        CopyVolume(&g_shareVolume.volume, &info->volume, "set sys sink volume info: err");
        // Zero when CopyVolume refused the channel count. The mute is still saved then, while the
        // volume steps of the share are skipped.
        g_shareVolume.channels = g_shareVolume.volume.channels;
        g_shareVolume.valid = 1;
        g_shareMute = info->mute != 0 ? 1 : 0;
    }
    Signal();
}

bool SetSinkVolumeByNameLocked(const char *name, const pa_cvolume *volume)
{
    // A volume with no channels, too many channels or a value out of range is turned away before
    // any request is sent. True means that the server confirmed the change.
    if (!pa_cvolume_valid(volume)) {
        return false;
    }
    int ok = 0;
    WaitOp(pa_context_set_sink_volume_by_name(g_ctx, name, volume, SuccessCb, &ok), "set sink gain");
    return ok != 0;
}

void RestoreShareVolumeLocked(const char *name)
{
    pa_cvolume volume;
    memset(&volume, 0, sizeof(volume));
    volume.channels = g_shareVolume.channels;
    // The second limit keeps the writes inside the library's array, whatever the saved count says.
    for (u32 i = 0; i < g_shareVolume.channels && i < PA_CHANNELS_MAX; i++) {
        volume.values[i] = g_shareVolume.volume.values[i];
    }
    if (SetSinkVolumeByNameLocked(name, &volume)) {
        MONIT_LOG("PaSetVolume success");
    } else {
        // When the volume was refused locally, the context's error number would describe some
        // earlier call, so a fixed text is logged instead.
        MONIT_LOG("Volume set failed | | Error: %s",
                  pa_cvolume_valid(&volume) ? pa_strerror(pa_context_errno(g_ctx)) : "Invalid argument");
    }
}

// The share sink's mute and volume as they were before the share.
void RestoreShareSinkLocked(const char *name)
{
    // With no saved state the sink is unmuted, because AudioPaActivateShare mutes it even when its
    // state could not be read.
    MuteSinkByNameLocked(name, g_shareVolume.valid != 0 ? g_shareMute : 0);
    RestoreShareVolumeLocked(name);
}

void ModuleLoadCb(pa_context *c, uint32_t index, void *userdata)
{
    AudioPaDevInfo *rec = static_cast<AudioPaDevInfo *>(userdata);
    // A failed load leaves the record untouched, so a caller that starts with valid at 0 can tell
    // by that field. Success sets just the module index and valid; the sink or source index is not
    // known here.
    if (index == PA_INVALID_INDEX) {
        MONIT_LOG("module_idx:PA_INVALID_INDEX, err:%s", pa_strerror(pa_context_errno(c)));
    } else {
        rec->moduleIndex = index;
        rec->valid = 1;
        MONIT_LOG("module_idx: %d", (int)index);
    }
    Signal();
}

void LoadModule(const char *module, const char *args, AudioPaDevInfo *record, const char *what)
{
    // Waits for the answer, so the argument text and the record need to live only until this
    // returns.
    RunOp(what, [&] { WaitOp(pa_context_load_module(g_ctx, module, args, ModuleLoadCb, record), what); });
}

void SetGain(const AudioPaDevInfo *record, u32 value, bool sink)
{
    if (record == nullptr) {
        return;
    }
    RunOp(sink ? "set sink gain" : "set source gain", [&] {
        pa_cvolume volume;
        memset(&volume, 0, sizeof(volume));
        // Prefers the count that came with the volume. It is 0 when CopyVolume refused it, and
        // then the count from the sample format is used.
        volume.channels = record->volume.channels != 0 ? record->volume.channels : (u8)record->channels;
        // The volume is built from this count, so zero or more than the library's limit is refused
        // before the fill below.
        if (volume.channels == 0 || volume.channels > PA_CHANNELS_MAX) {
            MONIT_LOG("set device:%s gain result:%d", record->name, 0);
            return;
        }
        // Every channel: a zero on channels 3 and up would silence a surround device's rear.
        pa_cvolume_set(&volume, volume.channels, (pa_volume_t)value);
        int ok = 0;
        pa_operation *op = sink ? pa_context_set_sink_volume_by_index(g_ctx, record->index, &volume, SuccessCb, &ok)
                                : pa_context_set_source_volume_by_index(g_ctx, record->index, &volume, SuccessCb, &ok);
        WaitOp(op, sink ? "set sink gain" : "set source gain");
        MONIT_LOG("set device:%s gain result:%d", record->name, ok);
    });
}

// Module arguments are key=value pairs split at whitespace, with quotes grouping them. A name such
// as "a b=c" would be read as two arguments.
bool HasBadChar(const char *name)
{
    for (const char *p = name; *p != '\0'; p++) {
        // isspace is defined for unsigned char values and EOF, so a byte of a UTF-8 name above 127
        // must not reach it as a negative char.
        unsigned char ch = (unsigned char)*p;
        if (isspace(ch) || ch == '"' || ch == '\'' || ch == '=') {
            return true;
        }
    }
    return false;
}

}  // namespace

// Copies all or nothing. With capacity 8, "1234567" fits and "12345678" gives false and an empty
// field. Null text counts as empty and succeeds. The capacity must be at least 1, since both paths
// write a terminator.
bool AudPaCopyText(char *field, size_t capacity, const char *text)
{
    size_t len = text != nullptr ? strlen(text) : 0;
    if (len >= capacity) {
        field[0] = '\0';
        return false;
    }
    // Skips the copy for empty text, because null must not be passed to memcpy even with a length
    // of 0.
    if (len > 0) {
        memcpy(field, text, len);
    }
    field[len] = '\0';
    return true;
}

// Reads the flag without a lock, so the answer may be out of date by the time it is used. RunOp
// checks again under the locks.
bool AudioPaIsReady(void)
{
    return g_ready.load() != 0;
}

u32 AudioPaInitClinet(const char *clientName, const AudioPaClientCallbacks *callbacks)
{
    std::lock_guard<std::mutex> op(g_paOpLock);
    // Releases the previous loop and any dead context first, so a reconnection is just another
    // call of this function.
    DeInitLocked();
    // Null keeps the hooks of the previous start. They are set before the loop runs because its
    // callbacks read g_cb without a lock of their own.
    if (callbacks != nullptr) {
        g_cb = *callbacks;
    }
    g_ml = pa_threaded_mainloop_new();
    if (g_ml == nullptr) {
        MONIT_LOG("audio pulse mainloop is null");
        return 1;
    }
    g_api = pa_threaded_mainloop_get_api(g_ml);
    // Held before the thread starts, so the loop can't dispatch anything until the first wait
    // below, when the context and its callbacks are in place.
    pa_threaded_mainloop_lock(g_ml);
    if (pa_threaded_mainloop_start(g_ml) < 0) {
        pa_threaded_mainloop_unlock(g_ml);
        // The thread never started, so the loop is freed directly. DeInitLocked is for a running
        // one.
        pa_threaded_mainloop_free(g_ml);
        g_ml = nullptr;
        g_api = nullptr;
        MONIT_LOG("audio pulse mainloop is null");
        return 1;
    }
    g_ctx = pa_context_new(g_api, clientName);
    if (g_ctx == nullptr) {
        // Released before the clean-up, which stops the thread and would hang if this thread still
        // held the lock.
        pa_threaded_mainloop_unlock(g_ml);
        DeInitLocked();
        return 1;
    }
    // Set before connecting, so that no state change is missed and the wait below is woken.
    pa_context_set_state_callback(g_ctx, StateCb, nullptr);
    pa_context_set_event_callback(g_ctx, EventCb, nullptr);
    // Never spawn a server: a missing one is the manager's to retry.
    if (pa_context_connect(g_ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        MONIT_LOG("context connect err");
        pa_threaded_mainloop_unlock(g_ml);
        DeInitLocked();
        return 1;
    }
    bool fired = false;
    pa_time_event *timer = StartWaitTimer(&fired);
    // Read before the first wait, because the connect may already have ended in a failure whose
    // signal nobody was waiting for.
    pa_context_state_t state = pa_context_get_state(g_ctx);
    while (state != PA_CONTEXT_READY && state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED && !fired) {
        pa_threaded_mainloop_wait(g_ml);
        state = pa_context_get_state(g_ctx);
    }
    if (timer != nullptr) {
        g_api->time_free(timer);
    }
    MONIT_LOG("context state PA_CONTEXT_READY:%u curStatus:%u", (u32)PA_CONTEXT_READY, (u32)state);
    if (state != PA_CONTEXT_READY) {
        // Separates a silent server from a refused connection. The caller gets 1 for both, as for
        // the other failures.
        if (fired) {
            MONIT_LOG("sound server gave no answer within %u ms", AUD_PA_WAIT_MS);
        } else {
            MONIT_LOG("sound server not reachable: %s", pa_strerror(pa_context_errno(g_ctx)));
        }
        pa_threaded_mainloop_unlock(g_ml);
        DeInitLocked();
        return 1;
    }
    // Events are asked for only once the context is ready; the library refuses the request
    // earlier.
    pa_context_set_subscribe_callback(g_ctx, SubscribeCb, nullptr);
    Forget(pa_context_subscribe(g_ctx, (pa_subscription_mask_t)kSubscribeMask, nullptr, nullptr));
    // Set last and under the main-loop lock. Should the connection break later, StateCb sees
    // g_wasReady and reports it; before this point a failure shows only in the return value.
    g_ready = 1;
    g_wasReady = true;
    pa_threaded_mainloop_unlock(g_ml);
    return 0;
}

u32 AudioPaClientDeInit(void)
{
    std::lock_guard<std::mutex> op(g_paOpLock);
    // Runs before g_listLock is taken, since it clears the lists under that lock and waits for a
    // thread whose callbacks may want it.
    DeInitLocked();
    // A stopped client forgets the defaults; a reconnection keeps them.
    std::lock_guard<std::mutex> lk(g_listLock);
    memset(&g_defSink, 0, sizeof(g_defSink));
    memset(&g_defSource, 0, sizeof(g_defSource));
    return 0;
}

// The list is emptied even if the client turns out not to be ready, so afterwards it holds nothing
// older than this call. While the answers come in, readers on other threads may see part of the
// list.
void AudioPaLoadSinks(void)
{
    {
        std::lock_guard<std::mutex> lk(g_listLock);
        g_sinks.clear();
    }
    RunOp("load sinks", [] { WaitOp(pa_context_get_sink_info_list(g_ctx, LoadSinkCb, nullptr), "load sinks"); });
}

void AudioPaLoadSources(void)
{
    {
        std::lock_guard<std::mutex> lk(g_listLock);
        g_sources.clear();
    }
    RunOp("load sources",
          [] { WaitOp(pa_context_get_source_info_list(g_ctx, LoadSourceCb, nullptr), "load sources"); });
}

// Follows the same steps as the two device loads. Events that arrive during the load are merged by
// index, so none is listed twice.
void AudioPaLoadSinkInputs(void)
{
    {
        std::lock_guard<std::mutex> lk(g_listLock);
        g_inputs.clear();
    }
    RunOp("load sink inputs", [] {
        WaitOp(pa_context_get_sink_input_info_list(g_ctx, LoadSinkInputCb, nullptr), "load sink inputs");
    });
}

namespace {

// Updates just the name, valid and nameChanged of each default. Until the details are fetched, the
// other fields still describe the previous device.
void ServerInfoCb(pa_context *, const pa_server_info *info, void *)
{
    if (info != nullptr) {
        const char *sink = OrEmpty(info->default_sink_name);
        const char *source = OrEmpty(info->default_source_name);
        MONIT_LOG("PAServer change. Cur{Sink:%s, Source:%s}", sink, source);
        std::lock_guard<std::mutex> lk(g_listLock);
        // An empty name, or one too long for the field, leaves the old default as it was.
        if (sink[0] != '\0' && strlen(sink) < sizeof(g_defSink.name)) {
            if (strcmp(g_defSink.name, sink) != 0) {
                // Stays set until DefaultSinkCb replaces the record. If that request fails, the
                // next AudioPaLoadDefault tries again although the name no longer differs.
                g_defSink.nameChanged = 1;
            }
            AudPaCopyText(g_defSink.name, sizeof(g_defSink.name), sink);
            g_defSink.valid = 1;
        }
        if (source[0] != '\0' && strlen(source) < sizeof(g_defSource.name)) {
            if (strcmp(g_defSource.name, source) != 0) {
                g_defSource.nameChanged = 1;
            }
            AudPaCopyText(g_defSource.name, sizeof(g_defSource.name), source);
            g_defSource.valid = 1;
        }
    }
    Signal();
}

void DefaultSinkCb(pa_context *, const pa_sink_info *info, int eol, void *)
{
    if (eol != 0 || info == nullptr) {
        Signal();
        return;
    }
    AudioPaDevInfo rec;
    FillFromSink(&rec, info);
    {
        std::lock_guard<std::mutex> lk(g_listLock);
        // The fresh record comes with nameChanged at 0, which marks the change as handled.
        g_defSink = rec;
    }
    if (g_cb.defaultChanged != nullptr) {
        g_cb.defaultChanged(&rec);
    }
}

void DefaultSourceCb(pa_context *, const pa_source_info *info, int eol, void *)
{
    if (eol != 0 || info == nullptr) {
        Signal();
        return;
    }
    AudioPaDevInfo rec;
    FillFromSource(&rec, info);
    {
        std::lock_guard<std::mutex> lk(g_listLock);
        g_defSource = rec;
    }
    if (g_cb.defaultChanged != nullptr) {
        // Sinks and sources share this hook; the record's kind tells them apart.
        g_cb.defaultChanged(&rec);
    }
}

}  // namespace

void AudioPaLoadDefault(void)
{
    RunOp("load default server", [] {
        // Has to finish first, since it puts the names and change marks in place that the next
        // lines read.
        WaitOp(pa_context_get_server_info(g_ctx, ServerInfoCb, nullptr), "load default server");
        // Copies, so g_listLock isn't held during the waits below, whose callbacks take it.
        AudioPaDevInfo sink = AudPagetDefaultSink();
        AudioPaDevInfo source = AudPagetDefaultSource();
        MONIT_LOG("Load Default PAServer{Sink:%s, Source:%s}", sink.name, source.name);
        // An unchanged default asks for nothing and calls no hook. Going from sink "a" to "b"
        // fetches "b" and reports it once; loading again does neither.
        if (sink.valid != 0 && sink.nameChanged != 0) {
            if (sink.name[0] == '\0') {
                MONIT_LOG("default sink name is null");
            } else {
                WaitOp(pa_context_get_sink_info_by_name(g_ctx, sink.name, DefaultSinkCb, nullptr), "load sink");
            }
        }
        if (source.valid != 0 && source.nameChanged != 0) {
            if (source.name[0] == '\0') {
                MONIT_LOG("default source name is null");
            } else {
                WaitOp(pa_context_get_source_info_by_name(g_ctx, source.name, DefaultSourceCb, nullptr),
                       "load source");
            }
        }
    });
}

// Null and empty names fail too, so the builders below need no tests of their own.
bool AudioPaModuleNameOk(const char *name)
{
    return name != nullptr && name[0] != '\0' && !HasBadChar(name);
}

bool AudioPaNullSinkArgs(char *out, size_t capacity, const char *sinkName, const char *description)
{
    if (!AudioPaModuleNameOk(sinkName) || !AudioPaModuleNameOk(description)) {
        MONIT_LOG("module argument refused: sink name [%s] description [%s]", OrEmpty(sinkName),
                  OrEmpty(description));
        return false;
    }
    // Sink "loop" with description "Loop" gives "sink_name=loop
    // sink_properties=device.description=Loop".
    int n = snprintf(out, capacity, "sink_name=%s sink_properties=device.description=%s", sinkName, description);
    // Text that was cut to fit counts as a failure, because the module would otherwise load with a
    // shortened name.
    return n >= 0 && (size_t)n < capacity;
}

bool AudioPaVirtualSourceArgs(char *out, size_t capacity, const char *sourceName, const char *masterName, u32 rate)
{
    if (!AudioPaModuleNameOk(sourceName) || !AudioPaModuleNameOk(masterName)) {
        MONIT_LOG("module argument refused: source name [%s] master [%s]", OrEmpty(sourceName),
                  OrEmpty(masterName));
        return false;
    }
    // The source name is used a second time as the description the user sees.
    int n = snprintf(out, capacity, "source_name=%s master=%s rate=%u source_properties=device.description=%s",
                     sourceName, masterName, rate, sourceName);
    return n >= 0 && (size_t)n < capacity;
}

// Nothing is returned. The caller looks at the record, which gets valid and the module index on
// success and is left alone on refused arguments, an unready client or a failed load.
void AudioPaCreateNullSink(const char *sinkName, const char *description, AudioPaDevInfo *record)
{
    char args[kModuleArgsMax];
    if (record == nullptr || !AudioPaNullSinkArgs(args, sizeof(args), sinkName, description)) {
        return;
    }
    LoadModule("module-null-sink", args, record, "load sink");
}

void AudioPaCreateVirtualSource(const char *sourceName, const char *masterName, u32 rate, AudioPaDevInfo *record)
{
    char args[kModuleArgsMax];
    if (record == nullptr || !AudioPaVirtualSourceArgs(args, sizeof(args), sourceName, masterName, rate)) {
        return;
    }
    LoadModule("module-virtual-source", args, record, "load Virtual Source");
}

// Needs a record whose moduleIndex came from a load or from the mirrored lists. An invalid record
// is ignored, so a second unload does nothing.
void AudioPaUnloadMoudle(AudioPaDevInfo *record)
{
    if (record == nullptr || record->valid == 0) {
        return;
    }
    RunOp("unload module", [&] {
        int ok = 0;
        WaitOp(pa_context_unload_module(g_ctx, record->moduleIndex, SuccessCb, &ok), "unload module");
        if (ok != 0) {
            MONIT_LOG("Unload Module success [index:%u, module:%u, name:%s]", record->index, record->moduleIndex,
                      record->name);
            // Reset only after the server confirmed, so a failed unload can be tried again with
            // the same record. The index of none makes the mute functions below ignore the record.
            record->index = AUD_PA_INDEX_NONE;
            record->monitorState = -1;
            record->valid = 0;
        }
    });
}

void AudioPaSetDefaultSink(const char *name)
{
    if (name == nullptr || name[0] == '\0') {
        MONIT_LOG("Set Default Sink err: sink name is null");
        return;
    }
    RunOp("set default sink", [&] { SetDefaultLocked(name); });
}

void AudioPaMoveSinkInputByName(u32 sinkInputIndex, const char *sinkName)
{
    if (sinkName == nullptr || sinkName[0] == '\0') {
        return;
    }
    RunOp("move sink input", [&] { MoveLocked(sinkInputIndex, sinkName); });
}

// Takes in the streams listed when it runs; one that appears later follows the server's own choice
// of sink.
void AudioPaMoveAllSinkInputs(const char *sinkName)
{
    if (sinkName == nullptr || sinkName[0] == '\0') {
        return;
    }
    RunOp("move sink input", [&] { MoveAllLocked(sinkName); });
}

void AudioPaSetSinkMuteByName(const char *name, u32 mute)
{
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    RunOp("set sink mute", [&] { MuteSinkByNameLocked(name, mute); });
}

// The test lets callers pass the index of an unloaded or never found device without checking it
// first.
void AudioPaSetSinkMuteByIndex(u32 index, u32 mute)
{
    if (index == AUD_PA_INDEX_NONE) {
        return;
    }
    RunOp("set sink mute", [&] {
        int ok = 0;
        WaitOp(pa_context_set_sink_mute_by_index(g_ctx, index, (int)mute, SuccessCb, &ok), "set sink mute");
        MONIT_LOG("set sink %u mute[%d] result:%d", index, (int)mute, ok);
    });
}

void AudioPaSetSourceMuteByIndex(u32 index, u32 mute)
{
    if (index == AUD_PA_INDEX_NONE) {
        return;
    }
    RunOp("set source mute", [&] {
        int ok = 0;
        WaitOp(pa_context_set_source_mute_by_index(g_ctx, index, (int)mute, SuccessCb, &ok), "set source mute");
        MONIT_LOG("set source %u mute[%d] result:%d", index, (int)mute, ok);
    });
}

// Gives every channel the same volume. The record supplies the index and the channel count and is
// not updated; the new value comes back through the change event.
void AudioPaSetSinkGain(const AudioPaDevInfo *record, u32 volume)
{
    SetGain(record, volume, true);
}

void AudioPaSetSourceGain(const AudioPaDevInfo *record, u32 volume)
{
    SetGain(record, volume, false);
}

void AudioPaActivateShare(const char *shareSinkName, const char *loopSinkName)
{
    if (shareSinkName == nullptr || shareSinkName[0] == '\0' || loopSinkName == nullptr || loopSinkName[0] == '\0') {
        MONIT_LOG("Activate Share err: sink name is null");
        return;
    }
    RunOp("Activate Share", [&] {
        // Saved, and kept on disk, before the sink is touched: a run that
        // ends before giving it back is repaired at the next start.
        g_shareVolume.valid = 0;
        WaitOp(pa_context_get_sink_info_by_name(g_ctx, shareSinkName, SaveVolumeCb, nullptr), "Activate Share");
        if (g_shareVolume.valid != 0) {
            // Holds the same values that RestoreShareSinkLocked uses in memory.
            AudShareRecord record;
            memset(&record, 0, sizeof(record));
            (void)snprintf(record.sink, sizeof(record.sink), "%s", shareSinkName);
            record.mute = g_shareMute;
            record.channels = g_shareVolume.volume.channels;
            static_assert(AUD_SHARE_CHANNELS_MAX == AUD_PA_CHANNELS_MAX, "one channel limit");
            // Copies the full array; the assertion above keeps the two limits equal, so source and
            // target stay the same length.
            memcpy(record.volume, g_shareVolume.volume.values, sizeof(record.volume));
            (void)AudShareRecordWrite(record);
        }
        // The sink is silenced before the streams leave it.
        MuteSinkByNameLocked(shareSinkName, 1);
        if (g_shareVolume.channels >= 1 && g_shareVolume.channels <= AUD_PA_CHANNELS_MAX) {
            pa_cvolume silent;
            pa_cvolume_set(&silent, g_shareVolume.channels, PA_VOLUME_MUTED);
            SetSinkVolumeByNameLocked(shareSinkName, &silent);
        }
        // Both locks stay held during the pause, so no callback is dispatched and no other
        // operation starts in between.
        SleepMs(250);
        // The present streams move first, then the sink's clock is restarted for them, and the
        // default is set so that later streams go there as well.
        MoveAllLocked(loopSinkName);
        WakeSinkLocked(loopSinkName);
        SetDefaultLocked(loopSinkName);
        // The loop sink is muted across the hand-over and opened 200 ms later. The two pauses
        // alone make this call last at least 450 ms.
        MuteSinkByNameLocked(loopSinkName, 1);
        SleepMs(200);
        MuteSinkByNameLocked(loopSinkName, 0);
    });
}

void AudioPaUnMuteShare(const char *sinkName)
{
    if (sinkName == nullptr || sinkName[0] == '\0') {
        return;
    }
    // Waits outside RunOp, so other operations can go on during the 1.5 seconds. The record on
    // disk is left in place here; AudioPaUnActivateShare removes it.
    SleepMs(1500);
    RunOp("Un Mute Share", [&] { RestoreShareSinkLocked(sinkName); });
}

void AudioPaUnActivateShare(const char *sinkName, const std::map<u32, std::string> &home)
{
    if (sinkName == nullptr || sinkName[0] == '\0') {
        MONIT_LOG("Set Default Sink err: sink name is null");
        return;
    }
    RunOp("Un Activate Share", [&] {
        // The default goes back first, so a stream that starts while the others are being moved
        // doesn't land on the loop sink by default.
        SetDefaultLocked(sinkName);
        std::vector<AudioPaSinkInput> inputs = AudPaGetSinkInputList();
        for (const AudioPaSinkInput &in : inputs) {
            auto it = home.find(in.index);
            const char *to = sinkName;
            // A stream returns to its sink in home only if that sink is still listed. If stream 7
            // came from a headset that is gone by now, it goes to sinkName.
            if (it != home.end() && FindPaSinkByName(it->second.c_str(), nullptr)) {
                to = it->second.c_str();
            }
            MoveLocked(in.index, to);
        }
        // Comes after the moves, so the sink gets its sound back once the streams are where they
        // belong.
        RestoreShareSinkLocked(sinkName);
    });
    AudShareRecordRemove();
}

void AudioPaSetSinkVolumeByName(const char *name, const AudioPaVolume &volume)
{
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    RunOp("set sink gain", [&] {
        pa_cvolume v;
        memset(&v, 0, sizeof(v));
        v.channels = volume.channels;
        for (u32 i = 0; i < volume.channels && i < PA_CHANNELS_MAX; i++) {
            v.values[i] = volume.values[i];
        }
        // The volume is set inside the log arguments, which are evaluated whether or not a log
        // sink is registered.
        MONIT_LOG("set sink %s volume result:%d", name, SetSinkVolumeByNameLocked(name, &v) ? 1 : 0);
    });
}

// Returns a copy, so callers can walk it without a lock; it doesn't follow later events.
std::vector<AudioPaDevInfo> AudPaGetSinkList(void)
{
    std::lock_guard<std::mutex> lk(g_listLock);
    return g_sinks;
}

std::vector<AudioPaDevInfo> AudPaGetSourceList(void)
{
    std::lock_guard<std::mutex> lk(g_listLock);
    return g_sources;
}

std::vector<AudioPaSinkInput> AudPaGetSinkInputList(void)
{
    std::lock_guard<std::mutex> lk(g_listLock);
    return g_inputs;
}

// valid is 0 until the server has named a default, and is 0 again after AudioPaClientDeInit.
AudioPaDevInfo AudPagetDefaultSink(void)
{
    std::lock_guard<std::mutex> lk(g_listLock);
    return g_defSink;
}

AudioPaDevInfo AudPagetDefaultSource(void)
{
    std::lock_guard<std::mutex> lk(g_listLock);
    return g_defSource;
}

namespace {

// Gives the first match in list order; a null out just asks whether there is one, and a miss
// leaves out unwritten. The test runs under g_listLock, so it must not call the getters or Find
// functions.
template <typename Pred>
bool FindIn(const std::vector<AudioPaDevInfo> &list, AudioPaDevInfo *out, Pred pred)
{
    std::lock_guard<std::mutex> lk(g_listLock);
    for (const AudioPaDevInfo &item : list) {
        if (pred(item)) {
            if (out != nullptr) {
                *out = item;
            }
            return true;
        }
    }
    return false;
}

}  // namespace

// Matches part of the name, so a short text may fit several sinks and the first one wins. Empty
// text matches the first sink in the list.
bool FindPaSinkDevice(const char *text, AudioPaDevInfo *out)
{
    if (text == nullptr) {
        return false;
    }
    return FindIn(g_sinks, out, [&](const AudioPaDevInfo &d) { return strstr(d.name, text) != nullptr; });
}

// Exact match, which AudioPaUnActivateShare needs so as not to take a sink with a similar name for
// a stream's home.
bool FindPaSinkByName(const char *name, AudioPaDevInfo *out)
{
    if (name == nullptr) {
        return false;
    }
    return FindIn(g_sinks, out, [&](const AudioPaDevInfo &d) { return strcmp(d.name, name) == 0; });
}

bool FindPaSinkByIndex(u32 index, AudioPaDevInfo *out)
{
    return FindIn(g_sinks, out, [&](const AudioPaDevInfo &d) { return d.index == index; });
}

// Matches part of the name, unlike the sink function of the same form. A sink's name can therefore
// find its monitor source, which the server usually calls by that name with ".monitor" added.
bool FindPaSourceByName(const char *text, AudioPaDevInfo *out)
{
    if (text == nullptr) {
        return false;
    }
    return FindIn(g_sources, out, [&](const AudioPaDevInfo &d) { return strstr(d.name, text) != nullptr; });
}

// Compares with the text built by SetDeviceId, so a "source:3" finds nothing among the sinks.
bool FindPaSinkByDeviceId(const wchar_t *id, AudioPaDevInfo *out)
{
    if (id == nullptr) {
        return false;
    }
    return FindIn(g_sinks, out, [&](const AudioPaDevInfo &d) { return wcscmp(d.deviceId, id) == 0; });
}

bool FindPaSourceByDeviceId(const wchar_t *id, AudioPaDevInfo *out)
{
    if (id == nullptr) {
        return false;
    }
    return FindIn(g_sources, out, [&](const AudioPaDevInfo &d) { return wcscmp(d.deviceId, id) == 0; });
}

// Accepts a source that is no sink's monitor, has none of the placeholder words in its name and
// reports the form factor "internal". The word tests are case-sensitive, hence the two spellings
// of each. A source without a form factor doesn't match.
bool FindPaInternalSource(AudioPaDevInfo *out)
{
    return FindIn(g_sources, out, [](const AudioPaDevInfo &d) {
        return d.monitorOfSinkIndex == AUD_PA_INDEX_NONE && strstr(d.name, "dummy") == nullptr &&
               strstr(d.name, "virturl") == nullptr && strstr(d.name, "Dummy") == nullptr &&
               strstr(d.name, "Virturl") == nullptr && strcmp(d.formFactor, "internal") == 0;
    });
}

// Looks for either text anywhere in the name, with case taken into account; null is simply not a
// match.
bool AudIsShareKeyDevice(const char *name)
{
    return name != nullptr && (strstr(name, "Pontivar") != nullptr || strstr(name, "NuviSpeakerphone_Key") != nullptr);
}

// Searches the sinks alone and returns the first match when several are listed.
bool FindPaShareKeySink(AudioPaDevInfo *out)
{
    return FindIn(g_sinks, out, [](const AudioPaDevInfo &d) { return AudIsShareKeyDevice(d.name); });
}
