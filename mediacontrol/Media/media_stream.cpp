/*
 * Streams and stream groups: stream ids with their generation, slot
 * bookkeeping, the control chain, and run-state notification to the
 * stream's observers (StreamNotify).
 */
#include "media_stream.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "media_logger.h"
#include "media_parameters.h"

std::unordered_map<int, MediaStreamGroup*>& MediaStreamGroup::mediaStreamGroup =
    *new std::unordered_map<int, MediaStreamGroup*>();
std::unordered_map<int, uint32_t> MediaStreamGroup::generations;

namespace {

#ifndef NDEBUG
/* The group map has no lock, for it is used on one task: no two threads are
 * ever inside it at once. */
std::atomic<bool> g_groupMapInUse{false};
thread_local unsigned t_groupMapDepth = 0;
#endif

/* One use of the group map; asserts that no other thread is inside it. */
class GroupMapUse {
public:
    GroupMapUse()
    {
#ifndef NDEBUG
        if (t_groupMapDepth++ == 0) {
            bool busy = g_groupMapInUse.exchange(true, std::memory_order_acquire);
            assert(!busy && "the stream-group map is used on the server task only");
            (void)busy;
        }
#endif
    }
    ~GroupMapUse()
    {
#ifndef NDEBUG
        if (--t_groupMapDepth == 0) {
            g_groupMapInUse.store(false, std::memory_order_release);
        }
#endif
    }
    GroupMapUse(const GroupMapUse&) = delete;
    GroupMapUse& operator=(const GroupMapUse&) = delete;
};

constexpr unsigned kSlotMask = 0xffffu;
constexpr unsigned kGenerationShift = 28;

const char* StateText(ZOrizaStream::State state)
{
    static const char* const texts[] = {"INVAILD", "CREATE", "READY", "STOP", "SUSPEND", "RUNNING", "DESTORY", "END"};
    if (state < ZOrizaStream::INVAILD || state > ZOrizaStream::END) {
        return "";
    }
    return texts[state];
}

template <class Call> void NotifyObservers(Subject<ZOrizaStream>& subject, Call call)
{
    std::lock_guard<std::recursive_mutex> guard(subject.GetLock());
    std::vector<Observer<ZOrizaStream>*> copy = subject.GetObservers();
    for (Observer<ZOrizaStream>* observer : copy) {
        call(*static_cast<StreamNotify*>(observer));
    }
}

} // namespace

/* ---- ZOrizaStream: the server's entry points ---- */

ZOrizaStream::~ZOrizaStream() = default;

ZOrizaStream* ZOrizaStream::CreateStream(int type)
{
    MediaStreamGroup* group = MediaStreamGroup::GetGroup(type);
    return group != nullptr ? group->CreateStream() : nullptr;
}

ZOrizaStream* ZOrizaStream::CreateStream(int type, unsigned value)
{
    MediaStreamGroup* group = MediaStreamGroup::GetGroup(type);
    return group != nullptr ? group->CreateStream(value) : nullptr;
}

ZOrizaStream* ZOrizaStream::CreateStream(int type, int value)
{
    MediaStreamGroup* group = MediaStreamGroup::GetGroup(type);
    return group != nullptr ? group->CreateStream(value) : nullptr;
}

ZOrizaStream* ZOrizaStream::CreateStreamFromSource(int type, int source)
{
    MediaStreamGroup* group = MediaStreamGroup::GetGroup(type);
    return group != nullptr ? group->CreateStreamFromSource(source) : nullptr;
}

ZOrizaStream* ZOrizaStream::CreateForkStreamFromStreamId(int type, unsigned streamId)
{
    MediaStreamGroup* group = MediaStreamGroup::GetGroup(type);
    return group != nullptr ? group->ForkStreamFromStreamId(streamId) : nullptr;
}

ZOrizaStream* ZOrizaStream::QueryStream(int type)
{
    MediaStreamGroup* group = MediaStreamGroup::GetGroup(type);
    return group != nullptr ? group->GetAvailableStream() : nullptr;
}

ZOrizaStream* ZOrizaStream::QueryStreamById(unsigned streamId)
{
    MediaStreamGroup* group = MediaStreamGroup::GetGroup(static_cast<int>(::GetStreamType(streamId)));
    return group != nullptr ? group->GetStream(streamId) : nullptr;
}

bool ZOrizaStream::StreamCreateable(int type) { return MediaStreamGroup::GetGroup(type) != nullptr; }

void ZOrizaStream::FlushStreamsDisplay(MediaStreamType type, const std::vector<unsigned int>& streamIds)
{
    MediaStreamGroup* group = MediaStreamGroup::GetGroup(type);
    if (group != nullptr) {
        group->FlushStreamsDisplay(streamIds);
    }
}

std::vector<ZOrizaStream*> ZOrizaStream::GetStream(MediaStreamType type)
{
    std::vector<ZOrizaStream*> streams;
    MediaStreamGroup* group = MediaStreamGroup::GetGroup(type);
    if (group == nullptr) {
        return streams;
    }
    for (MediaStream* stream : group->GetStreamByType(type)) {
        if (stream != nullptr) {
            streams.push_back(stream);
        }
    }
    return streams;
}

/* ---- StreamNotify ---- */

StreamNotify::StreamNotify() = default;
StreamNotify::~StreamNotify() = default;
void StreamNotify::RunStatus(ZOrizaStream&, ZOrizaStream::State) {}
void StreamNotify::RecvResolution(ZOrizaStream&, unsigned) {}
void StreamNotify::SourceUpdate(ZOrizaStream&, unsigned, unsigned) {}
void StreamNotify::SetApplication(ZOrizaStream&, std::string) {}
void StreamNotify::SetApplication(ZOrizaStream&, std::string, std::string) {}
void StreamNotify::Listen(ZOrizaStream& stream) { static_cast<MediaStream&>(stream).AddObserver(this); }
void StreamNotify::Quit(ZOrizaStream& stream) { static_cast<MediaStream&>(stream).DelObserver(this); }

/* ---- StreamCallback ---- */

StreamCallback::StreamCallback() = default;
StreamCallback::~StreamCallback() = default;
void StreamCallback::DecoderIframeRequest(ZOrizaStream&) {}
void StreamCallback::FrashFrameRequest(ZOrizaStream&) {}
void StreamCallback::FlowIndication(ZOrizaStream&, std::vector<RtpParameters::Flow>&) {}
void StreamCallback::RateAdjustRequest(ZOrizaStream&, unsigned) {}
void StreamCallback::IframeRequest(ZOrizaStream&) {}
void StreamCallback::FlowRequest(ZOrizaStream&, std::vector<RtpParameters::Flow>&) {}
void StreamCallback::ScencesSwitch(ZOrizaStream*) {}
void StreamCallback::ReduceSendBitRate(ZOrizaStream&, int) {}
void StreamCallback::PreviewStatus(ZOrizaStream&, bool) {}
void StreamCallback::CaptureArea(ZOrizaStream&, MediaRect) {}

/* ---- MediaStream ---- */

MediaStream::MediaStream(MediaStreamGroup& group, unsigned streamId) : streamId_(streamId), group_(group)
{
    group_.AddStream(*this);
}

MediaStream::~MediaStream()
{
    RunStatusNotify(DESTORY);
    ClearController();
    group_.DelStream(*this);
}

void MediaStream::Suspend() { RunStatusNotify(SUSPEND); }
ZOrizaStream::State MediaStream::RunStatus() const { return state_; }
std::string MediaStream::RunStatusString() const { return StateText(state_); }
unsigned MediaStream::StreamId() const { return streamId_; }
int MediaStream::StreamType() { return group_.GroupType(); }
ZOrizaControl* MediaStream::SourceControl() { return GetInput(); }
ZOrizaControl* MediaStream::OutputControl() { return GetOutput(); }
std::list<ZOrizaControl*> MediaStream::GetController() { return std::list<ZOrizaControl*>(chain_.begin(), chain_.end()); }

ZOrizaControl* MediaStream::GetController(int mediaType) const
{
    for (MediaControl* control : chain_) {
        ZOriza* owner = control->ControlledMedia();
        if (owner != nullptr && owner->Type() == mediaType) {
            return control;
        }
    }
    return nullptr;
}

int MediaStream::SetParameters(Parameters&) { return -1; }
int MediaStream::GetParameters(Parameters&) { return -1; }
std::unique_ptr<Parameters> MediaStream::GetParameters() { return std::unique_ptr<Parameters>(); }
int MediaStream::UpdateSource(unsigned) { return -1; }
int MediaStream::UpdateSourceByStreamId(unsigned) { return -1; }
std::list<unsigned> MediaStream::GetSourceHistory() const { return std::list<unsigned>(); }
int MediaStream::StartPreview(Parameters&) { return -1; }
int MediaStream::SetDisplayParam(Parameters&) { return -1; }
int MediaStream::EraseDisplayParam(unsigned long) { return -1; }
void MediaStream::UpdatePreview() {}
int MediaStream::StopPreview() { return -1; }
std::string MediaStream::PrintStream() { return "media stream base class !"; }
void MediaStream::OnMediaStreamEvent(MediaStream&, MediaStream::EventType) {}

void MediaStream::RunStatusNotify(ZOrizaStream::State state)
{
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    if (state == state_) {
        return;
    }
    state_ = state;
    NotifyObservers(*this, [this, state](StreamNotify& n) { n.RunStatus(*this, state); });
}

void MediaStream::ResolutionNotify(unsigned updateType)
{
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, "ResolutionNotify", "MediaStream", __LINE__,
                          "RecvResolution, Stream[0x%x] has %u observers, updateType[%u].", streamId_,
                          static_cast<unsigned>(GetObservers().size()), updateType);
    NotifyObservers(*this, [this, updateType](StreamNotify& n) { n.RecvResolution(*this, updateType); });
}

void MediaStream::SourceUpdateNotify(unsigned first, unsigned second)
{
    NotifyObservers(*this, [this, first, second](StreamNotify& n) { n.SourceUpdate(*this, first, second); });
}

void MediaStream::LinkControl(MediaControl& control) { chain_.push_back(&control); }

void MediaStream::InsertControl(MediaControl& control, MediaControl& previous)
{
    auto it = std::find(chain_.begin(), chain_.end(), &previous);
    if (it == chain_.end()) {
        chain_.push_back(&control);
        return;
    }
    chain_.insert(std::next(it), &control);
}

void MediaStream::DelinkControl(MediaControl& control) { chain_.remove(&control); }

MediaControl* MediaStream::GetInput() const { return chain_.empty() ? nullptr : chain_.front(); }

MediaControl* MediaStream::GetOutput() const { return chain_.empty() ? nullptr : chain_.back(); }

MediaControl* MediaStream::NextControl(MediaControl& control) const
{
    auto it = std::find(chain_.begin(), chain_.end(), &control);
    if (it == chain_.end() || std::next(it) == chain_.end()) {
        return nullptr;
    }
    return *std::next(it);
}

MediaControl* MediaStream::PrevControl(MediaControl& control) const
{
    auto it = std::find(chain_.begin(), chain_.end(), &control);
    if (it == chain_.end() || it == chain_.begin()) {
        return nullptr;
    }
    return *std::prev(it);
}

MediaControl* MediaStream::GetControl(int mediaType)
{
    for (MediaControl* control : chain_) {
        if (control->MediaType() == mediaType) {
            return control;
        }
    }
    return nullptr;
}

MediaControl* MediaStream::CreateControl(int mediaType, unsigned deviceId)
{
    Media* media = Media::GetRegisterMedia(mediaType);
    if (media == nullptr) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "CreateControl", "MediaStream", __LINE__,
                              "mediaType:%x, GetMedia failed!", static_cast<unsigned>(mediaType));
        return nullptr;
    }
    MediaControl* control = media->OpenControlById(deviceId);
    if (control == nullptr) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "CreateControl", "MediaStream", __LINE__,
                              "mediaType:%#x, OpenControl failed!", static_cast<unsigned>(mediaType));
        return nullptr;
    }
    if (control->ConnectToStream(*this) != 0) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "CreateControl", "MediaStream", __LINE__,
                              "mediaType:%x, ConnectToStream failed!", static_cast<unsigned>(mediaType));
        control->CloseSelf();
        return nullptr;
    }
    return control;
}

MediaControl* MediaStream::CreateControl(int mediaType, MediaControl& existing)
{
    Media* media = Media::GetRegisterMedia(mediaType);
    if (media == nullptr) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "CreateControl", "MediaStream", __LINE__,
                              "mediaType:%x, GetMedia failed!", static_cast<unsigned>(mediaType));
        return nullptr;
    }
    MediaControl* control = media->OpenControlById(0);
    if (control == nullptr) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "CreateControl", "MediaStream", __LINE__,
                              "OpenControlById failed!");
        return nullptr;
    }
    if (existing.ConnectToStream(*this) != 0) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "CreateControl", "MediaStream", __LINE__,
                              "ConnectToStream failed!");
        control->CloseSelf(); /* opened for this call only */
        return nullptr;
    }
    if (control->ConnectToStream(*this, existing) != 0) {
        existing.DisconnectFromStream(*this);
        control->CloseSelf();
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "CreateControl", "MediaStream", __LINE__,
                              "newControl ConnectToStream failed!");
        return nullptr;
    }
    return control;
}

void MediaStream::TakeOverState(ZOrizaControl::ControlState oldState, MediaControl& replacement)
{
    if (oldState == ZOrizaControl::STOPPED || oldState == ZOrizaControl::RUNNING) {
        replacement.Start();
        if (oldState == ZOrizaControl::STOPPED) {
            replacement.Stop();
        }
    }
}

MediaControl* MediaStream::UpdateControl(int mediaType, unsigned deviceId, MediaControl& old)
{
    Media* media = Media::GetRegisterMedia(mediaType);
    if (media == nullptr) {
        return nullptr;
    }
    MediaControl* control = media->OpenControlById(deviceId);
    if (control == nullptr) {
        return nullptr;
    }
    if (control->ConnectToStream(*this, old) != 0) {
        control->CloseSelf(); /* opened for this call only */
        return nullptr;
    }
    ZOrizaControl::ControlState oldState = old.ControlStatus();
    old.DisconnectFromStream(*this);
    old.CloseSelf();
    TakeOverState(oldState, *control);
    return control;
}

int MediaStream::UpdateControl(MediaControl& replacement, MediaControl& old)
{
    if (replacement.ConnectToStream(*this, old) != 0) {
        return -1;
    }
    ZOrizaControl::ControlState oldState = old.ControlStatus();
    old.DisconnectFromStream(*this);
    old.CloseSelf();
    TakeOverState(oldState, replacement);
    return 0;
}

void MediaStream::DestroyControl(int mediaType)
{
    MediaControl* control = GetControl(mediaType);
    if (control != nullptr) {
        control->DisconnectFromStream(*this);
        control->CloseSelf();
    }
}

void MediaStream::ClearController()
{
    std::list<MediaControl*> chain = chain_;
    for (MediaControl* control : chain) {
        control->DisconnectFromStream(*this);
        control->CloseSelf();
    }
    chain_.clear();
}

/* ---- MediaStreamGroup ---- */

MediaStreamGroup::MediaStreamGroup(int type, int slots)
    : type_(type), slots_(static_cast<size_t>(slots > 0 ? slots : 0), nullptr)
{
}

MediaStreamGroup::~MediaStreamGroup() { CleanUp(); }

MediaStream* MediaStreamGroup::CreateStream() { return nullptr; }
MediaStream* MediaStreamGroup::CreateStream(unsigned) { return nullptr; }
MediaStream* MediaStreamGroup::CreateStream(int) { return nullptr; }
MediaStream* MediaStreamGroup::CreateStreamFromSource(int) { return nullptr; }
MediaStream* MediaStreamGroup::ForkStreamFromStreamId(unsigned) { return nullptr; }
void MediaStreamGroup::DestoryStream(unsigned) {}
void MediaStreamGroup::FlushStreamsDisplay(const std::vector<unsigned int>&) {}

int MediaStreamGroup::RegisterGroup(MediaStreamGroup& group)
{
    GroupMapUse use;
    return mediaStreamGroup.emplace(group.GroupType(), &group).second ? 0 : -1;
}

MediaStreamGroup* MediaStreamGroup::GetGroup(int type)
{
    GroupMapUse use;
    auto it = mediaStreamGroup.find(type);
    return it != mediaStreamGroup.end() ? it->second : nullptr;
}

int MediaStreamGroup::GroupType() { return type_; }

unsigned MediaStreamGroup::GenerateId()
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    auto empty = std::find(slots_.begin(), slots_.end(), nullptr);
    if (empty == slots_.end()) {
        return 0;
    }
    unsigned slot = static_cast<unsigned>(empty - slots_.begin());
    uint32_t generation = ++generations[type_];
    return (generation << kGenerationShift) | (static_cast<unsigned>(type_) & 0x0fff0000u) | (slot & kSlotMask);
}

void MediaStreamGroup::AddStream(MediaStream& stream)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    size_t slot = stream.StreamId() & kSlotMask;
    if (slot < slots_.size()) { /* a slot beyond the table is not stored */
        slots_[slot] = &stream;
    }
}

void MediaStreamGroup::DelStream(MediaStream& stream)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    size_t slot = stream.StreamId() & kSlotMask;
    if (slot < slots_.size() && slots_[slot] == &stream) {
        slots_[slot] = nullptr;
    }
}

MediaStream* MediaStreamGroup::GetStream(unsigned streamId)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    size_t slot = streamId & kSlotMask;
    if (slot >= slots_.size() || ::GetStreamType(streamId) != static_cast<unsigned>(type_)) {
        return nullptr;
    }
    MediaStream* stream = slots_[slot];
    return stream != nullptr && stream->StreamId() == streamId ? stream : nullptr;
}

MediaStream* MediaStreamGroup::GetAvailableStream() const
{
    for (MediaStream* stream : slots_) {
        if (stream != nullptr) {
            return stream;
        }
    }
    return nullptr;
}

std::vector<MediaStream*> MediaStreamGroup::GetStreamByType(int)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return slots_;
}

void MediaStreamGroup::CleanUp()
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    for (size_t i = 0; i < slots_.size(); i++) {
        MediaStream* stream = slots_[i];
        if (stream != nullptr) {
            delete stream; /* its destructor empties the slot */
            slots_[i] = nullptr;
        }
    }
}

void MediaStreamGroup::Shutdown()
{
    CleanUp();
    GroupMapUse use;
    auto it = mediaStreamGroup.find(type_);
    if (it == mediaStreamGroup.end()) {
        return;
    }
    MediaStreamGroup* named = it->second;
    mediaStreamGroup.erase(it);
    delete named; /* normally this object */
}

DisplayViewParam::DisplayViewParam() = default;
DisplayViewParam::~DisplayViewParam() = default;

void DisplayViewParam::CopyTo(Parameters& target) const
{
    DisplayViewParam* other = dynamic_cast<DisplayViewParam*>(&target);
    if (other == nullptr) {
        return;
    }
    DisplayViewParam& view = *other;
    view.display = display;
    view.placeholder = placeholder;
    view.mirror = mirror;
    view.viewFlag = viewFlag;
    view.type = type;
    view.controlId = controlId;
    view.viewValue = viewValue;
    view.mode = mode;
    view.surface = surface;
    view.rect = rect;
    view.scaleMode = scaleMode;
    view.angle = angle;
    view.colorSpace = colorSpace;
    view.priorityOrder = priorityOrder;
    view.priority = priority;
    view.screenId = screenId;
}

void DisplayViewParam::Lock(bool lock)
{
    static std::mutex displayMutex;
    if (lock) {
        displayMutex.lock();
    } else {
        displayMutex.unlock();
    }
}
