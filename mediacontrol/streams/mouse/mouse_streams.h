/*
 * Cursor streams. MOUSE_ENC sends the local cursor (cursor encoder, then
 * an RTP channel on the auxiliary channel); MOUSE_DEC receives a remote
 * cursor (RTP channel, then cursor decoder) and draws it into the picture
 * of a video decode stream's decoder; MOUSE_DISPLAY hands the decoded
 * cursor of a MOUSE_DEC stream to a transfer device.
 */
#ifndef MOUSE_STREAMS_H
#define MOUSE_STREAMS_H

#include <stdint.h>

#include <string>

#include "media_codec_notify.h"
#include "media_json.h"
#include "media_stream.h"

class MouseEncStream : public MediaStream, public RtpNotify {
public:
    MouseEncStream(MediaStreamGroup& group, unsigned streamId);
    ~MouseEncStream() override;

    void Start() override;
    void Stop() override;
    void Release() override;
    int SetParameters(Parameters& parameters) override;
    std::string PrintStream() override;

    int CreateController();
    int ConnectEncoder2Trans();
    int ShowEncMouse(const MediaJson& json);

private:
    MediaStreamGroup& group_;
    uint32_t queue_ = 0;
};

class MouseDecStream : public MediaStream, public RtpNotify {
public:
    MouseDecStream(MediaStreamGroup& group, unsigned streamId);
    ~MouseDecStream() override;

    void Start() override;
    void Stop() override;
    void Release() override;
    int SetParameters(Parameters& parameters) override;
    std::string PrintStream() override;

    int CreateController();
    int ConnectRtp2Decoder();
    int ConnectMouse2Decoder(ZOrizaControl& videoDecoder);

private:
    MediaStreamGroup& group_;
    uint32_t queue_ = 0;
};

class MouseTransferStream : public MediaStream {
public:
    MouseTransferStream(MediaStreamGroup& group, unsigned streamId);
    ~MouseTransferStream() override;

    void Start() override;
    void Stop() override;
    void Release() override;
    std::string PrintStream() override;

    int CreateController(int streamType);
    int ConnectMouse2Transfer();

private:
    MediaStreamGroup& group_;
    uint32_t queue_ = 0xFFFFFFFFu;
};

class MouseEncStreamGroup : public MediaStreamGroup {
public:
    MouseEncStreamGroup();
    ~MouseEncStreamGroup() override;

    MediaStream* CreateStream() override;
    MediaStream* CreateStream(int value) override;
    MediaStream* CreateStreamFromSource(int source) override;
    MediaStream* ForkStreamFromStreamId(unsigned streamId) override;
    void DestoryStream(unsigned streamId) override;
};

class MouseDecStreamGroup : public MediaStreamGroup {
public:
    MouseDecStreamGroup();
    ~MouseDecStreamGroup() override;

    MediaStream* CreateStream() override;
    /* Binds to the first stream of that type. */
    MediaStream* CreateStream(int streamType) override;
    MediaStream* CreateStreamFromSource(int source) override;
    /* Binds to the video decoder of that stream. */
    MediaStream* ForkStreamFromStreamId(unsigned streamId) override;
    void DestoryStream(unsigned streamId) override;
};

class MouseTransferStreamGroup : public MediaStreamGroup {
public:
    MouseTransferStreamGroup();
    ~MouseTransferStreamGroup() override;

    using MediaStreamGroup::CreateStream;
    /* Takes the cursor of the first stream of that type; replaces the one
     * stream the group holds. */
    MediaStream* CreateStream(int streamType) override;
    void DestoryStream(unsigned streamId) override;
};

#endif /* MOUSE_STREAMS_H */
