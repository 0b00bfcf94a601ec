/*
 * Speaker: the control a stream opens on the speaker manager. It only
 * tracks its state inside the stream; the audio paths are set up by the
 * manager, the audio codec controls and the stream modules.
 */
#include "media_logger.h"
#include "speaker_manager.h"

#define SPEAKER_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "Speaker", __LINE__, __VA_ARGS__)

SpeakerInterface::~SpeakerInterface() = default;

Speaker::Speaker(Media& owner) : MediaControl(owner, 16) {}

Speaker::~Speaker() = default;

MediaInterface::AsInterface* Speaker::Interfaces() { return static_cast<SpeakerInterface*>(this); }

std::string Speaker::Print() { return std::string(); }

void Speaker::OnStart(MediaStream* stream)
{
    (void)stream;
    if (ControlStatus() == ZOrizaControl::RUNNING) {
        SPEAKER_LOG(LEVEL_ERROR, "The Speaker is started.");
        return;
    }
    SetStatus(ZOrizaControl::RUNNING);
}

void Speaker::OnStop(MediaStream* stream)
{
    (void)stream;
    if (ControlStatus() == ZOrizaControl::RUNNING) {
        SetStatus(ZOrizaControl::STOPPED);
        return;
    }
    SPEAKER_LOG(LEVEL_WARNING, "Speaker have been stop.");
}

int Speaker::OnCreate()
{
    SetStatus(ZOrizaControl::CREATED);
    return 0;
}

void Speaker::OnDestroy() { SetStatus(ZOrizaControl::IDLE); }

void Speaker::SetParam(Parameters& parameters) { (void)parameters; }
