/*
 * The video encode stream: source, video encoder and RTP channel in that
 * order, the encoder's queue connected to the RTP channel with the RTP
 * buffer pool. The group makes streams from a device id or from a source
 * type; the stream reacts to its RTP channel's events on the encoder.
 */
#ifndef VIDEO_ENCODE_STREAM_H
#define VIDEO_ENCODE_STREAM_H

#include <string>
#include <vector>

#include "stream_video_internal.h"

class VideoEncodeStreamGroup : public MediaStreamGroup {
public:
    VideoEncodeStreamGroup();
    ~VideoEncodeStreamGroup() override;

    MediaStream* CreateStream() override;
    MediaStream* CreateStream(unsigned deviceId) override;
    MediaStream* CreateStream(int value) override;
    MediaStream* CreateStreamFromSource(int sourceType) override;
    void DestoryStream(unsigned streamId) override;
};

class VideoEncodeStream : public MediaStream, public RtpNotify {
public:
    VideoEncodeStream(MediaStreamGroup& group, unsigned streamId);
    ~VideoEncodeStream() override;

    void Start() override;
    void Stop() override;
    /* Stops the stream when needed and deletes it through its group. */
    void Release() override;
    int UpdateSource(unsigned deviceId) override;
    std::string PrintStream() override;

    void RecvIframeRequest(ZOrizaControl& channel) override;
    void RecvFlowRequest(ZOrizaControl& channel, std::vector<RtpParameters::Flow>& flows) override;
    void RecvFlowIndication(ZOrizaControl& channel, std::vector<RtpParameters::Flow>& flows) override;
    void RecvAdjustFec(ZOrizaControl& channel, RtpParameters::Fec& fec) override;
    void RecvReduceSendBitRate(ZOrizaControl& channel, unsigned int bitRate) override;

    /* 0, or -1 when a control could not be opened. */
    int CreateController(unsigned deviceId);
    int CreateController(int sourceType);
    int ConnectEnc2Rtp();
    void LowPwrWakeUp();
    void NotifyScenesSwitch();

private:
    int OpenControllers(unsigned sourceType, unsigned deviceId);
    /* The chain's first control when it is a device. */
    MediaControl* Source() const;

    unsigned queEnc2Rtp_ = 0;
};

#endif /* VIDEO_ENCODE_STREAM_H */
