/*
 * Media: the base media object, its open controls and the process-wide
 * registry (class x type slots). Server task only; see media.h.
 */
#include "media.h"

#include <algorithm>

#include "media_control.h"
#include "media_logger.h"
#include "media_parameters.h"

std::vector<std::vector<Media*>>& Media::registerMedia = *new std::vector<std::vector<Media*>>();

namespace {
constexpr unsigned kControlIdsPerDevice = 255; /* low byte 1..255 */
}

MediaInterface::AsInterface::~AsInterface() = default;

MediaInterface::AsInterface* MediaInterface::Interface::DeviceInterface() { return nullptr; }

MediaInterface::Interface::~Interface() = default;

ZOriza* ZOriza::GetMedia(int id) { return Media::GetRegisterMedia(id); }

void ZOriza::BroadcastEvent(MediaBroadcastEvent event) { Media::OnBroadcastEvent(event); }

Media::Media(int id, const std::string& name) : id_(static_cast<uint32_t>(id)), name_(name) {}

Media::~Media() = default;

MediaInterface::AsInterface* Media::Interfaces() { return nullptr; }

ZOrizaControl* Media::OpenControl(unsigned id) { return OpenControlById(id); }

int Media::Type() { return static_cast<int>(id_); }

std::string Media::Name() { return name_; }

std::list<ZOrizaControl*> Media::GetController() const
{
    return std::list<ZOrizaControl*>(controls_.begin(), controls_.end());
}

ZOrizaControl* Media::GetControllerById(unsigned controlId) const
{
    for (MediaControl* control : controls_) {
        if (control->GetControlId() == controlId) {
            return control;
        }
    }
    return nullptr;
}

std::list<ZOrizaControl*> Media::GetControllerByDeviceId(unsigned deviceId) const
{
    std::list<ZOrizaControl*> found;
    for (MediaControl* control : controls_) {
        if (control->GetDeviceId() == deviceId) {
            found.push_back(control);
        }
    }
    return found;
}

std::string Media::PrintDeviceInfo() { return "media device info base class !\r\n"; }

void Media::OnDeviceInitialized() {}
void Media::OnRegisterMedia(const Parameters&) {}
void Media::onMediaLoad(Media&) {}
void Media::onBootEvent() {}
void Media::OnResourceEvent(ZOriza::MediaBroadcastEvent) {}
void Media::OnDeregisterMedia() {}
MediaControl* Media::CreateControl(unsigned) { return nullptr; }
void Media::DestoryControl(MediaControl&) {}
void Media::OnControlStatusUpdate(unsigned) {}

std::recursive_mutex& Media::GetLock() { return mutex_; }

void Media::RegisterMedia(Media& media, const Parameters& parameters)
{
    unsigned id = static_cast<unsigned>(media.Type());
    unsigned cls = MediaClassIndex(id);
    unsigned type = MediaTypeIndex(id);
    if (registerMedia.size() < cls + 1) {
        registerMedia.resize(cls + 1);
    }
    if (registerMedia[cls].size() < type + 1) {
        registerMedia[cls].resize(type + 1, nullptr);
    }
    registerMedia[cls][type] = &media; /* a previous occupant is neither told nor freed */
    media.OnRegisterMedia(parameters);
    for (size_t c = 0; c < registerMedia.size(); c++) {
        for (size_t t = 0; t < registerMedia[c].size(); t++) {
            Media* other = registerMedia[c][t];
            if (other != nullptr && other != &media) {
                other->onMediaLoad(media);
            }
        }
    }
}

Media* Media::GetRegisterMedia(int id)
{
    unsigned cls = MediaClassIndex(static_cast<unsigned>(id));
    unsigned type = MediaTypeIndex(static_cast<unsigned>(id));
    if (cls >= registerMedia.size() || type >= registerMedia[cls].size()) {
        return nullptr;
    }
    return registerMedia[cls][type];
}

void Media::ForceRelease(int id)
{
    unsigned cls = MediaClassIndex(static_cast<unsigned>(id));
    unsigned type = MediaTypeIndex(static_cast<unsigned>(id));
    if (cls >= registerMedia.size() || type >= registerMedia[cls].size() || registerMedia[cls][type] == nullptr) {
        return;
    }
    registerMedia[cls][type]->OnDeregisterMedia();
    /* OnDeregisterMedia may have released the slot itself */
    if (cls < registerMedia.size() && type < registerMedia[cls].size()) {
        Media* media = registerMedia[cls][type];
        registerMedia[cls][type] = nullptr;
        delete media;
    }
}

void Media::OnBroadcastEvent(ZOriza::MediaBroadcastEvent event)
{
    if (event != BOOT_EVENT && event != RESOURCE_EVENT) {
        return;
    }
    /* indexes, not iterators: handlers may register or release objects */
    for (size_t c = 0; c < registerMedia.size(); c++) {
        for (size_t t = 0; c < registerMedia.size() && t < registerMedia[c].size(); t++) {
            Media* media = registerMedia[c][t];
            if (media == nullptr) {
                continue;
            }
            if (event == BOOT_EVENT) {
                media->onBootEvent();
            } else {
                media->OnResourceEvent(RESOURCE_EVENT);
            }
        }
    }
}

void Media::Shutdown()
{
    if (controls_.empty()) {
        ForceRelease(Type());
        return;
    }
    releasePending_ = true;
}

void Media::ClearController()
{
    for (ZOrizaControl* control : GetController()) {
        CloseControl(*control);
    }
}

MediaControl* Media::OpenControlById(unsigned id)
{
    if (id != 0 && static_cast<unsigned>(Type()) != MediaGetDeviceTypeById(id)) {
        return nullptr;
    }
    MediaControl* control = CreateControl(id);
    if (control == nullptr) {
        return nullptr;
    }
    if (control->OnCreate() != 0) {
        DestoryControl(*control);
        return nullptr;
    }
    if (id == 0) {
        id = static_cast<unsigned>(Type());
    }
    unsigned controlId = GenerateId(id);
    if (controlId == 0) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "OpenControlById", "Media",
                              __LINE__, "no control id left, deviceId[%#x]", id);
        control->OnDestroy();
        DestoryControl(*control);
        return nullptr;
    }
    control->SetDeviceId(id);
    control->SetControlId(controlId);
    controls_.push_back(control);
    return control;
}

unsigned Media::GenerateId(unsigned id)
{
    /* every low byte 1..255 tried once at most, so a full device cannot hang */
    for (unsigned tries = 0; tries < kControlIdsPerDevice; tries++) {
        controlIdCounter_ += 1;
        if ((controlIdCounter_ & 0xffu) == 0) {
            controlIdCounter_ += 1;
        }
        unsigned candidate = (id & 0xffffff00u) | (controlIdCounter_ & 0xffu);
        if (GetControllerById(candidate) == nullptr) {
            return candidate;
        }
    }
    return 0;
}

void Media::CloseControl(ZOrizaControl& control)
{
    MediaControl& target = static_cast<MediaControl&>(control);
    if (target.IsBusy()) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "CloseControl", "Media", __LINE__,
                              "control is busy, mediaType[%d], %s", target.MediaType(),
                              target.GetOrignalStreamStr().c_str());
        return;
    }
    auto it = std::find(controls_.begin(), controls_.end(), &target);
    if (it != controls_.end()) {
        controls_.erase(it);
        target.OnDestroy();
        DestoryControl(target);
    }
    if (releasePending_ && controls_.empty()) {
        ForceRelease(Type());
    }
}
