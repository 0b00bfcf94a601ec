/*
 * The microphone manager's voice features: the eleven audio capability
 * switches pushed to the audio server when their effective value changes,
 * the business capabilities the audio server reports, the detection events
 * (acoustic baffle, mute detection, howling, projection code) forwarded as
 * JSON, the projection code for the ultrasonic beacon and the capture-data
 * callbacks of microphones.
 */
#include "microphone_manager.h"

#include <string.h>

#include <array>
#include <atomic>
#include <utility>

#include "media_device.h"
#include "media_json.h"
#include "media_logger.h"
#include "media_utils.h"
#include "nuvi_audio.h"

#define MIC_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "MicrophoneManager", __LINE__, __VA_ARGS__)

namespace {

// Indexes into capabilities_ of the two switches whose condition follows the video source;
// SetSourceCondition writes both.
const unsigned kCapTypeSource = 0;
const unsigned kCapTypeSourceSecond = 1;
const unsigned kMuteDetectionEvent = 11;
const unsigned kHowlingEvent = 14;
/* The projection code text of an event is read up to this many bytes. */
const size_t kProjectionCodeMax = 256;

// Copies out one 32-bit word; index counts words, not bytes, so index 2 reads bytes 8 to 11.
// memcpy keeps the read valid for data of any alignment. The length is not checked, so the caller
// must know that data is not null and that the record reaches that far.
uint32_t Word(const void* data, size_t index)
{
    uint32_t value;
    memcpy(&value, static_cast<const uint8_t*>(data) + 4 * index, sizeof(value));
    return value;
}

/* ---- capture callbacks ----
 * Each microphone registration has a slot of its own with its own
 * forwarding function, so a second registration never redirects the first.
 * Slots are taken on the server task; the forwarding functions run on the
 * audio client's threads and only read the callback. */
const size_t kCallbackSlots = 16;

// A slot stays bound to its device id once taken: dropping a callback clears the pointer and keeps
// the id, so the same device gets the same forwarding function again.
struct CallbackSlot {
    unsigned deviceId = MIC_INVALID_ID; /* server task only */
    std::atomic<MediaAudioCallback> callback{nullptr};
};

CallbackSlot g_callbackSlots[kCallbackSlots];

// One function exists per slot. The audio client passes nothing but the data pointer, so the slot
// number has to be part of the function itself, as the template argument.
template <size_t N> int ForwardAudioData(void* data)
{
    // Loaded once into a local: the server task may store null between the check and the call, and
    // a second load could then yield a null function pointer.
    MediaAudioCallback callback = g_callbackSlots[N].callback.load();
    if (callback == nullptr) {
        return -1;
    }
    callback(data);
    return 0;
}

typedef int (*ForwardFn)(void* data);

// Expands the indexes 0 to 15 into the addresses of ForwardAudioData<0> to ForwardAudioData<15>,
// so kForwarders[i] always reads g_callbackSlots[i].
template <size_t... N> constexpr std::array<ForwardFn, sizeof...(N)> MakeForwarders(std::index_sequence<N...>)
{
    return {{&ForwardAudioData<N>...}};
}

const std::array<ForwardFn, kCallbackSlots> kForwarders = MakeForwarders(std::make_index_sequence<kCallbackSlots>());

/* The slot of a device, or a free one; kCallbackSlots when none is left. */
size_t SlotOf(unsigned deviceId, bool take)
{
    // The device's own slot is looked for first, so registering a device twice replaces its
    // callback and uses up no second slot.
    for (size_t i = 0; i < kCallbackSlots; i++) {
        if (g_callbackSlots[i].deviceId == deviceId) {
            return i;
        }
    }
    if (!take) {
        return kCallbackSlots;
    }
    for (size_t i = 0; i < kCallbackSlots; i++) {
        if (g_callbackSlots[i].deviceId == MIC_INVALID_ID) {
            g_callbackSlots[i].deviceId = deviceId;
            return i;
        }
    }
    return kCallbackSlots;
}

} // namespace

/* ---- capability switches ---- */

AudioCapabilityControl MicrophoneManager::GetCapabilityControl(unsigned type) const
{
    // An index out of range yields a default record (condition 1, enabled 1, not applied) and no
    // error.
    return type < capabilities_.size() ? capabilities_[type] : AudioCapabilityControl();
}

// Sends a switch to the audio server if its effective value differs from the last one accepted.
// Callers change condition or enabled first and then call this; a type out of range is ignored.
void MicrophoneManager::RefreshAudioCapbility(unsigned type)
{
    if (type >= capabilities_.size()) {
        return;
    }
    AudioCapabilityControl& cap = capabilities_[type];
    // enabled gates condition: condition 1 with enabled 0 gives 0, and condition 0 gives 0
    // whatever enabled is.
    const uint8_t effective = cap.enabled != 0 ? cap.condition : 0;
    // applied becomes 1 after the first accepted call. Without that test a first value of 0 would
    // equal the initial appliedValue and never be sent.
    if (cap.applied == 1 && cap.appliedValue == effective) {
        return;
    }
    const u32 ret = NuviAudioSetCapability(type, effective);
    if (ret != 0) {
        /* not applied: the next refresh sends it again */
        MIC_LOG(LEVEL_ERROR, "switch cap %d into %s failed, ret %#x", static_cast<int>(type),
                effective != 0 ? "open" : "close", ret);
        return;
    }
    cap.appliedValue = effective;
    cap.applied = 1;
    MIC_LOG(LEVEL_INFO, "switch cap %d into %s", static_cast<int>(type), effective != 0 ? "open" : "close");
}

// Sets the enabled half of the switch and leaves condition alone. The result covers the index
// only: 0 comes back even if the audio server refuses the value, which RefreshAudioCapbility logs.
unsigned MicrophoneManager::EnableAudioCap(AudioCapabilityType type, bool enable)
{
    const unsigned index = static_cast<unsigned>(type);
    if (index >= MIC_CAP_TYPE_COUNT) {
        return MIC_FAIL;
    }
    capabilities_[index].enabled = enable ? 1 : 0;
    RefreshAudioCapbility(index);
    return 0;
}

// Sets the condition half of both source switches, type 1 before type 0. A switch turned off
// through EnableAudioCap stays at 0 even when a camera becomes the source.
void MicrophoneManager::SetSourceCondition(bool camera)
{
    capabilities_[kCapTypeSourceSecond].condition = camera ? 1 : 0;
    RefreshAudioCapbility(kCapTypeSourceSecond);
    capabilities_[kCapTypeSource].condition = camera ? 1 : 0;
    RefreshAudioCapbility(kCapTypeSource);
}

// Derives the source condition from the video source that is current now; OnSourceChange keeps it
// up to date later. If there is no source media or no current port, the conditions keep their
// values, which start at 1.
void MicrophoneManager::InitCapability()
{
    InvokeNote note(__FILE__, __func__, __LINE__);
    auto* source = MediaInterface::InterfaceCast<VideoSouceManagerInterface>(
        ZOriza::GetMedia(static_cast<int>(DEVICE_VIDEO_SOURCE)));
    if (source == nullptr) {
        MIC_LOG(LEVEL_ERROR, "no such media, DEVICE_VIDEO_SOURCE");
        return;
    }
    PortInfo* port = source->GetCurSourceInfo();
    if (port == nullptr) {
        MIC_LOG(LEVEL_ERROR, "no video source");
        return;
    }
    const bool camera = port->GetDeviceType() == DEVICE_CAMERA;
    SetSourceCondition(camera);
    MIC_LOG(LEVEL_INFO, "init capability, enable[%d]", camera ? 1 : 0);
}

void MicrophoneManager::OnSourceChange(ZOriza& media, unsigned deviceId, unsigned value)
{
    (void)media;
    (void)deviceId;
    InvokeNote note(__FILE__, __func__, __LINE__);
    // value is the id that counts here: its device type leads to the owning media, and the same id
    // then finds the port in it. The deviceId argument is not used.
    ZOriza* owner = ZOriza::GetMedia(static_cast<int>(MediaGetDeviceTypeById(value)));
    auto* device = MediaInterface::DeviceInterfaceCast<ZOrizaDevice>(owner);
    if (device == nullptr) {
        MIC_LOG(LEVEL_ERROR, "get ZOrizaDevice error");
        return;
    }
    PortInfo* port = device->GetDevicePortById(value);
    if (port == nullptr) {
        return;
    }
    MIC_LOG(LEVEL_INFO, " port->GetDeviceType()  %#x, DEVICE_CAMERA=%#x", port->GetDeviceType(),
            static_cast<unsigned>(DEVICE_CAMERA));
    SetSourceCondition(port->GetDeviceType() == DEVICE_CAMERA);
}

// Subscribes to the media that are registered already. A null result just means that one is not
// there yet; onMediaLoad subscribes to it when it loads.
void MicrophoneManager::OnRegisterListener()
{
    ZOriza* source = ZOriza::GetMedia(static_cast<int>(DEVICE_VIDEO_SOURCE));
    if (source != nullptr) {
        Listen(*source, MediaObserverInfo::ObserverInfo());
        InitCapability();
    }
    for (MediaDeviceType type : {DEVICE_HDMI_IN, DEVICE_TYPE_C}) {
        ZOriza* media = ZOriza::GetMedia(static_cast<int>(type));
        if (media != nullptr) {
            Listen(*media, MediaObserverInfo::ObserverInfo());
        }
    }
}

// Counterpart of OnRegisterListener for media that load after this one. The two must cover the
// same types, or event delivery would depend on load order.
void MicrophoneManager::onMediaLoad(Media& other)
{
    const unsigned type = static_cast<unsigned>(other.Type());
    if (type == DEVICE_VIDEO_SOURCE) {
        InitCapability();
        Listen(other, MediaObserverInfo::ObserverInfo());
    } else if (type == DEVICE_HDMI_IN || type == DEVICE_TYPE_C) {
        Listen(other, MediaObserverInfo::ObserverInfo());
    }
}

/* ---- business capabilities ---- */

void MicrophoneManager::InitAudioCap()
{
    InvokeNote note(__FILE__, __func__, __LINE__);
    // Zeroed because ret is only logged: a word the call leaves unwritten then reads as 0, which
    // GetAudioBusinessCap reports as false.
    uint32_t record[MIC_CAP_RECORD_WORDS] = {};
    const u32 ret = NuviAudioGetCapability(record);
    MIC_LOG(LEVEL_INFO, "NuviAudioGetCapability ret %u AcousticBaffle[%u], muteDetect[%u], waterMark[%u], aiDenoise[%u]",
            ret, record[0], record[1], record[8], record[7]);
    // Slots do not follow the record's order: words 1, 2, 8 and 7 go to slots 0, 1, 2 and 6. The
    // other slots are left alone here.
    businessCaps_[0] = record[1];
    businessCaps_[1] = record[2];
    businessCaps_[2] = record[8];
    businessCaps_[6] = record[7];
}

// The modulo keeps the index inside the array, so cap 9 reads slot 1. Any stored value other than
// 1 counts as not supported.
bool MicrophoneManager::GetAudioBusinessCap(unsigned int cap) { return businessCaps_[cap % MIC_BUSINESS_SLOTS] == 1; }

// Takes words 1 and 2 of the event into slots 0 and 1, so data must hold at least 12 bytes, then
// reports the whole slot table. Without receivers it returns before it touches the slots.
void MicrophoneManager::BusinessNotifyEvent(unsigned event, void* data)
{
    (void)event;
    if (data == nullptr) {
        MIC_LOG(LEVEL_ERROR, "eventData is null");
        return;
    }
    std::vector<MicrophoneNotify*> receivers;
    for (Observer<ZOriza>* observer : Observers()) {
        auto* notify = dynamic_cast<MicrophoneNotify*>(observer);
        if (notify != nullptr) {
            receivers.push_back(notify);
        }
    }
    if (receivers.empty()) {
        MIC_LOG(LEVEL_ERROR, "empty Observers");
        return;
    }
    businessCaps_[0] = Word(data, 1);
    businessCaps_[1] = Word(data, 2);
    // One message goes out per slot, changed or not: two receivers get eight calls each, sixteen
    // in all.
    for (unsigned i = 0; i < MIC_BUSINESS_SLOTS; i++) {
        MediaJson json;
        json["event"] = MediaJson(i);
        json["cap"] = MediaJson(static_cast<int>(businessCaps_[i]));
        const std::string text = json.ToStyledString();
        for (MicrophoneNotify* notify : receivers) {
            MIC_LOG(LEVEL_ERROR, "m_audioSupportCap[%u]=%u", i, businessCaps_[i]);
            notify->OnAudioBusinessNotify(text);
        }
    }
}

/* ---- detection events ---- */

void MicrophoneManager::SendBusinessJson(const std::string& text, bool micObserversOnly)
{
    // With micObserversOnly set, just observers of type 2 get the text; otherwise every
    // MicrophoneNotify does. Observers() returns a copy, so the subject's lock is not held by this
    // method during the callbacks.
    for (Observer<ZOriza>* observer : Observers()) {
        auto* notify = dynamic_cast<MicrophoneNotify*>(observer);
        if (notify != nullptr && (!micObserversOnly || notify->GetObserverType() == 2)) {
            notify->OnAudioBusinessNotify(text);
        }
    }
}

namespace {
/* Whether some observer would receive a notification. */
bool HasReceivers(const std::vector<Observer<ZOriza>*>& observers, bool micObserversOnly)
{
    // Must apply the same test as SendBusinessJson. The event handlers ask here first and return
    // before building JSON that nobody would get.
    for (Observer<ZOriza>* observer : observers) {
        auto* notify = dynamic_cast<MicrophoneNotify*>(observer);
        if (notify != nullptr && (!micObserversOnly || notify->GetObserverType() == 2)) {
            return true;
        }
    }
    return false;
}
} // namespace

void MicrophoneManager::AcousticBaffleNotify(unsigned event, void* data)
{
    (void)event;
    if (data == nullptr) {
        MIC_LOG(LEVEL_ERROR, "eventData is null");
        return;
    }
    if (!HasReceivers(Observers(), true)) {
        MIC_LOG(LEVEL_ERROR, "empty Observers");
        return;
    }
    MediaJson json;
    // The "event" number tells receivers which detection it is: 0 here, 1 for mute detection, 4
    // for a projection code, 5 for howling. BusinessNotifyEvent also uses "event", there as a slot
    // number with "cap" beside it.
    json["event"] = MediaJson(0);
    json["data"] = MediaJson(Word(data, 0));
    SendBusinessJson(json.ToStyledString(), true);
}

void MicrophoneManager::RecvMuteDetection(unsigned event, void* data)
{
    if (data == nullptr || event != kMuteDetectionEvent) {
        MIC_LOG(LEVEL_ERROR, "Microphone receivce error eventId[%d]", static_cast<int>(event));
        return;
    }
    if (!HasReceivers(Observers(), true)) {
        MIC_LOG(LEVEL_ERROR, "Not found mic observers.");
        return;
    }
    MediaJson json;
    json["event"] = MediaJson(1);
    json["data"] = MediaJson(Word(data, 0));
    SendBusinessJson(json.ToStyledString(), true);
}

void MicrophoneManager::AudioProjectionFindNotify(unsigned event, void* data)
{
    (void)event;
    if (data == nullptr) {
        MIC_LOG(LEVEL_ERROR, "eventData is null");
        return;
    }
    if (!HasReceivers(Observers(), false)) {
        MIC_LOG(LEVEL_ERROR, "empty Observers");
        return;
    }
    const char* text = static_cast<const char*>(data);
    MediaJson json;
    json["event"] = MediaJson(4);
    // strnlen ends at the first null byte or after 256 bytes, so a code that fills the whole field
    // needs no terminator.
    json["projectionCode"] = MediaJson(std::string(text, strnlen(text, kProjectionCodeMax)));
    MIC_LOG(LEVEL_INFO, "project code notify");
    SendBusinessJson(json.ToStyledString(), false);
}

// data must not be null, but its content is not read: the message carries the event number alone.
void MicrophoneManager::RecvHowling(unsigned event, void* data)
{
    if (data == nullptr || event != kHowlingEvent) {
        MIC_LOG(LEVEL_ERROR, "Microphone receivce error eventId[%d]", static_cast<int>(event));
        return;
    }
    if (!HasReceivers(Observers(), false)) {
        MIC_LOG(LEVEL_ERROR, "Not found mic observers.");
        return;
    }
    MediaJson json;
    json["event"] = MediaJson(5);
    SendBusinessJson(json.ToStyledString(), false);
}

/* ---- projection code and capture callbacks ---- */

unsigned MicrophoneManager::SetProjectionCode(std::string code)
{
    // The result is logged and not returned; the caller gets 0 in either case.
    const u32 ret = NuviAudioSetProjectionCode(code.c_str(), static_cast<u32>(code.size()));
    MIC_LOG(LEVEL_INFO, "set project code ret %d", static_cast<int>(ret));
    return 0;
}

unsigned MicrophoneManager::SetAudioCallback(MediaAudioCallbackParam param, MediaAudioCallback callback)
{
    const unsigned deviceId = param.deviceId;
    // A null callback drops the registration: the slot's pointer is cleared, so later data makes
    // the forwarder return -1. The audio client is not called, and the caller gets MIC_FAIL on
    // this path.
    if (callback == nullptr) {
        const size_t slot = SlotOf(deviceId, false);
        if (slot < kCallbackSlots) {
            g_callbackSlots[slot].callback.store(nullptr);
        }
        MIC_LOG(LEVEL_ERROR, "callback is nullptr, device[%#x]", deviceId);
        return MIC_FAIL;
    }
    auto it = mics_.find(deviceId);
    if (it == mics_.end()) {
        MIC_LOG(LEVEL_ERROR, "device[%#x] not find", deviceId);
        return MIC_FAIL;
    }
    const size_t slot = SlotOf(deviceId, true);
    if (slot >= kCallbackSlots) {
        MIC_LOG(LEVEL_ERROR, "no callback slot left, device[%#x]", deviceId);
        return MIC_FAIL;
    }
    // Stored before the forwarder is handed to the audio client, so that the first data to arrive
    // already finds its callback.
    g_callbackSlots[slot].callback.store(callback);
    uint32_t words[3];
    memcpy(words, param.reserved, sizeof(words));
    // Packs three 32-bit parameters and the forwarder's address into 64-bit words. words[0] is the
    // low half of the first: 1 and 2 give 0x200000001. The client gets the slot's forwarder, never
    // the caller's callback, so replacing the callback later is one atomic store.
    const uint64_t record[3] = {
        static_cast<uint64_t>(words[0]) | (static_cast<uint64_t>(words[1]) << 32),
        static_cast<uint64_t>(words[2]),
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(kForwarders[slot])),
    };
    (void)NuviAudioSetAioCallback(it->second.portId, record);
    return 0;
}
