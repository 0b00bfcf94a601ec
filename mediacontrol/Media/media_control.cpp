/*
 * MediaControl: identity, state, stream slots and printing of a control.
 * The concrete start/stop/create/destroy work belongs to the modules.
 */
#include "media_control.h"

#include <algorithm>

#include "media_logger.h"
#include "media_parameters.h"
#include "media_stream.h"

MediaControl::MediaControl(ZOriza& owner, int streamSlots)
    : slots_(static_cast<size_t>(std::max(streamSlots, 0)), nullptr), owner_(&owner)
{
}

MediaControl::~MediaControl() = default;

MediaInterface::AsInterface* MediaControl::Interfaces() { return nullptr; }
ZOriza* MediaControl::ControlledMedia() const { return owner_; }
int MediaControl::MediaType() const { return owner_->Type(); }
void MediaControl::Start() { OnStart(nullptr); }
void MediaControl::Stop() { OnStop(nullptr); }
void MediaControl::Suspend() { OnSuspend(nullptr); }
unsigned MediaControl::GetControlId() const { return controlId_; }
unsigned MediaControl::GetDeviceId() const { return deviceId_; }
ZOrizaControl::ControlState MediaControl::ControlStatus() const { return state_; }
std::string MediaControl::MediaName() { return owner_->Name(); }
void MediaControl::OnSuspend(MediaStream*) {}
std::unique_ptr<Parameters> MediaControl::GetParam() { return std::unique_ptr<Parameters>(); }
int MediaControl::CreateQueue(unsigned&) { return -1; }
int MediaControl::CreateQueue(unsigned, unsigned&) { return -1; }
int MediaControl::CreateQueue(std::vector<std::pair<unsigned, unsigned>>&) { return -1; }
void MediaControl::DestoryQueue(unsigned) {}
void MediaControl::ActivateQueue(unsigned, bool) {}
void MediaControl::ConnectQueue(std::vector<unsigned>&, MediaControl&) {}
void MediaControl::ConnectQueue(std::vector<std::pair<unsigned, unsigned>>&, MediaControl&) {}
void MediaControl::DisconnectQueue(unsigned, MediaControl&) {}
std::vector<unsigned> MediaControl::GetQueue() { return std::vector<unsigned>(); }

std::string MediaControl::Print()
{
    return "type:" + owner_->Name() + "\n" + "id:" + std::to_string(controlId_) + "\n" + GetOrignalStreamStr() + "\n";
}

void MediaControl::SetControlId(unsigned id)
{
    controlId_ = id;
    MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, "SetControlId", "MediaControl", __LINE__, "set %#x", id);
}

void MediaControl::SetDeviceId(unsigned id) { deviceId_ = id; }

void MediaControl::SetStatus(ZOrizaControl::ControlState state)
{
    if (state == state_) {
        return;
    }
    // The first state is set while the control is made, before its owner
    // gives it an id: a line then would name no control and read alike for
    // every control made ("set %#x" follows with the id).
    if (controlId_ != kNoControlId) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, "SetStatus", "MediaControl", __LINE__,
                              "%#x change from %d to %d", controlId_, static_cast<int>(state_),
                              static_cast<int>(state));
    }
    ControlState old = state_;
    state_ = state;
    if (state == RUNNING || old == RUNNING) {
        static_cast<Media*>(owner_)->OnControlStatusUpdate(controlId_);
    }
}

std::recursive_mutex& MediaControl::GetLock() { return static_cast<Media*>(owner_)->GetLock(); }

bool MediaControl::IsBusy()
{
    return std::any_of(slots_.begin(), slots_.end(), [](MediaStream* s) { return s != nullptr; });
}

void MediaControl::CloseSelf()
{
    if (IsBusy()) {
        return;
    }
    owner_->CloseControl(*this);
}

int MediaControl::TakeSlot(MediaStream& stream)
{
    if (std::find(slots_.begin(), slots_.end(), &stream) != slots_.end()) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "ConnectToStream", "MediaControl", __LINE__,
                              "linkHead no found");
        return -1;
    }
    auto empty = std::find(slots_.begin(), slots_.end(), nullptr);
    if (empty == slots_.end()) {
        for (MediaStream* s : slots_) {
            MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "ConnectToStream", "MediaControl", __LINE__,
                                  "no space left, connencted streamId:%u", s->StreamId());
        }
        return -1;
    }
    *empty = &stream;
    return 0;
}

int MediaControl::ConnectToStream(MediaStream& stream)
{
    if (TakeSlot(stream) != 0) {
        return -1;
    }
    stream.LinkControl(*this);
    return 0;
}

int MediaControl::ConnectToStream(MediaStream& stream, MediaControl& previous)
{
    if (TakeSlot(stream) != 0) {
        return -1;
    }
    stream.InsertControl(*this, previous);
    return 0;
}

void MediaControl::DisconnectFromStream(MediaStream& stream)
{
    auto it = std::find(slots_.begin(), slots_.end(), &stream);
    if (it == slots_.end()) {
        return;
    }
    *it = nullptr;
    stream.DelinkControl(*this);
}

std::vector<MediaStream*> MediaControl::GetOrignalStream()
{
    std::vector<MediaStream*> streams;
    for (MediaStream* s : slots_) {
        if (s != nullptr) {
            streams.push_back(s);
        }
    }
    return streams;
}

std::string MediaControl::GetOrignalStreamStr()
{
    std::string text = "stream:";
    for (MediaStream* s : GetOrignalStream()) {
        text += std::to_string(s->StreamId()) + " ";
    }
    return text;
}
