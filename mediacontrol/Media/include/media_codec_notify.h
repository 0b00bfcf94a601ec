/*
 * RtpNotify: the observer through which a control hears the events of the
 * RTP channel control next to it in a stream. Every event does nothing here;
 * a derived control overrides the events it reacts to. Header code: every
 * module that includes it carries the same copy.
 */
#ifndef MEDIA_CODEC_NOTIFY_H
#define MEDIA_CODEC_NOTIFY_H

#include <vector>

#include "media_rtp_parameters.h"
#include "media_subject.h"

class RtpNotify : public ControlNotify {
public:
    RtpNotify() = default;
    ~RtpNotify() override = default;

    /* The far end asked for a key frame. */
    virtual void RecvIframeRequest(ZOrizaControl& channel) { (void)channel; }
    virtual void RecvFlowRequest(ZOrizaControl& channel, std::vector<RtpParameters::Flow>& flows)
    {
        (void)channel;
        (void)flows;
    }
    virtual void RecvFlowIndication(ZOrizaControl& channel, std::vector<RtpParameters::Flow>& flows)
    {
        (void)channel;
        (void)flows;
    }
    virtual void RecvRateAdjustRequest(ZOrizaControl& channel, unsigned int rate)
    {
        (void)channel;
        (void)rate;
    }
    /* An RTP packet arrived with this payload type. */
    virtual void RecvPayloadConflict(ZOrizaControl& channel, unsigned char payload)
    {
        (void)channel;
        (void)payload;
    }
    virtual void RecvAdjustFec(ZOrizaControl& channel, RtpParameters::Fec& fec)
    {
        (void)channel;
        (void)fec;
    }
    /* The send bit rate to fall back to. */
    virtual void RecvReduceSendBitRate(ZOrizaControl& channel, unsigned int bitRate)
    {
        (void)channel;
        (void)bitRate;
    }
};

#endif /* MEDIA_CODEC_NOTIFY_H */
