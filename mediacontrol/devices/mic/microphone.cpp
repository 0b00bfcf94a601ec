/*
 * Microphone: the control a stream opens on the microphone manager. It only
 * tracks its state; the audio paths belong to the manager, the audio codec
 * controls and the stream modules.
 */
#include "microphone_manager.h"

#include "media_logger.h"

#define MIC_CTRL_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "Microphone", __LINE__, __VA_ARGS__)

namespace {
const int kMicStreamSlots = 16;
} // namespace

MicrophoneInterface::~MicrophoneInterface() {}

Microphone::Microphone(ZOriza& owner) : MediaControl(owner, kMicStreamSlots) {}

Microphone::~Microphone() {}

MediaInterface::AsInterface* Microphone::Interfaces() { return static_cast<MicrophoneInterface*>(this); }

std::string Microphone::Print() { return std::string(); }

void Microphone::OnStart(MediaStream* stream)
{
    (void)stream;
    if (ControlStatus() == ZOrizaControl::RUNNING) {
        MIC_CTRL_LOG(LEVEL_ERROR, "The Microphone is started.");
        return;
    }
    SetStatus(ZOrizaControl::RUNNING);
}

void Microphone::OnStop(MediaStream* stream)
{
    (void)stream;
    if (ControlStatus() == ZOrizaControl::RUNNING) {
        SetStatus(ZOrizaControl::STOPPED);
        return;
    }
    MIC_CTRL_LOG(LEVEL_WARNING, "Microphone have been stop.");
}

int Microphone::OnCreate()
{
    SetStatus(ZOrizaControl::CREATED);
    return 0;
}

void Microphone::OnDestroy() { SetStatus(ZOrizaControl::IDLE); }

void Microphone::SetParam(Parameters& parameters) { (void)parameters; }
