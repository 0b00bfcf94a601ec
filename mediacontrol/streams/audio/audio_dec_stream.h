/*
 * Audio receive streams (AUD_RAW, AUD_DEC): RTP channel, audio decoder,
 * speaker. A decode stream of a channel without a user context adds the
 * decoder's channel to the speaker's submix while it runs; a raw stream
 * tells the presentation encode streams when it starts and stops.
 */
#ifndef AUDIO_DEC_STREAM_H
#define AUDIO_DEC_STREAM_H

#include <stdint.h>

#include <string>

#include "media_stream.h"

class AudioDecStream : public MediaStream {
public:
    AudioDecStream(MediaStreamGroup& group, unsigned streamId);
    ~AudioDecStream() override;

    void Start() override;
    void Suspend() override;
    void Stop() override;
    void Release() override;
    std::string PrintStream() override;

    int CreateController();
    int ConnectControllers();
    void ProcessSubmix(ZOrizaStream::State state);
    void SwitchSubmixDevice(bool on);
    void NotifyPresentation(int event);

private:
    int DoStart();

    MediaStreamGroup& group_;
    uint32_t queue_ = 0x7FFFFFFFu;
    uint32_t secondQueue_ = 0x7FFFFFFFu;
};

class AudioDecStreamGroup : public MediaStreamGroup {
public:
    explicit AudioDecStreamGroup(int type);
    ~AudioDecStreamGroup() override;

    MediaStream* CreateStream() override;
    MediaStream* CreateStream(int value) override;
    MediaStream* CreateStreamFromSource(int source) override;
    void DestoryStream(unsigned streamId) override;
};

#endif /* AUDIO_DEC_STREAM_H */
