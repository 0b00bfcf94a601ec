/*
 * The video loop streams, built on the codec controls' loop operation: the
 * local loop (its own source, encoder and decoder with fixed parameters),
 * the in-conference local loop (the encoder and decoder of running encode
 * and decode streams, looped encoder into decoder) and the remote loop
 * (the received picture looped decoder into the conference encoder).
 */
#ifndef VIDEO_LOOP_STREAM_H
#define VIDEO_LOOP_STREAM_H

#include <string>
#include <vector>

#include "stream_video_internal.h"
#include "video_decoder_notify.h"

class VideoLocalLoopStreamGroup : public MediaStreamGroup {
public:
    VideoLocalLoopStreamGroup();
    ~VideoLocalLoopStreamGroup() override;

    /* The in-conference local loop. */
    MediaStream* CreateStream() override;
    /* The local loop of a source type. */
    MediaStream* CreateStreamFromSource(int sourceType) override;
    void DestoryStream(unsigned streamId) override;
};

class VideoRemoteLoopStreamGroup : public MediaStreamGroup {
public:
    VideoRemoteLoopStreamGroup();
    ~VideoRemoteLoopStreamGroup() override;

    MediaStream* CreateStream() override;
    void DestoryStream(unsigned streamId) override;
};

class VideoLocalLoopStream : public MediaStream, public DecoderNotify {
public:
    VideoLocalLoopStream(MediaStreamGroup& group, unsigned streamId);
    ~VideoLocalLoopStream() override;

    void Start() override;
    void Stop() override;
    void Release() override;
    int StartPreview(Parameters& parameters) override;
    int StopPreview() override;
    std::string PrintStream() override;
    void RecvDecoderStatus(ZOrizaControl& decoder, bool ok) override;

    int CreateController(int sourceType);
    int SetDefaultParameters(VideoCodecInterface& encoder, VideoCodecInterface& decoder);
    DisplayInterface* GetDisplayInterface();
    int SetPreviewParam(const DisplayViewParam& view);

private:
    unsigned displayParamId_ = 0;
    DisplayViewParam display_;
    std::vector<unsigned> encQueues_ = {0};
    std::vector<unsigned> decQueues_ = {0};
};

class VideoInconfLocalLoopStream : public MediaStream, public DecoderNotify {
public:
    VideoInconfLocalLoopStream(MediaStreamGroup& group, unsigned streamId);
    ~VideoInconfLocalLoopStream() override;

    void Start() override;
    void Stop() override;
    void Release() override;
    /* JSON text with "encStreamId" and "decStreamId". */
    int SetParameters(Parameters& parameters) override;
    std::string PrintStream() override;
    void RecvDecoderStatus(ZOrizaControl& decoder, bool ok) override;

    int CreateController();
    int LinkControllers();

private:
    unsigned encStreamId_ = 0xFFFFFFFFu;
    unsigned decStreamId_ = 0xFFFFFFFFu;
};

class VideoRemoteLoopStream : public MediaStream {
public:
    VideoRemoteLoopStream(MediaStreamGroup& group, unsigned streamId);
    ~VideoRemoteLoopStream() override;

    void Start() override;
    void Stop() override;
    void Release() override;
    std::string PrintStream() override;

    int CreateController();
};

#endif /* VIDEO_LOOP_STREAM_H */
