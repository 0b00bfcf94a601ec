/*
 * DecoderNotify: the observer that video decode and loop streams join on a
 * video decoder control. The decoder relays the engine's decoder status,
 * key-frame requests and annotation readiness; the defaults do nothing.
 */
#ifndef VIDEO_DECODER_NOTIFY_H
#define VIDEO_DECODER_NOTIFY_H

#include "media_subject.h"
#include "nuvi_base.h"

class ZOrizaControl;

class NUVI_API DecoderNotify : public ControlNotify {
public:
    ~DecoderNotify() override = default;
    virtual void RecvDecoderStatus(ZOrizaControl& decoder, bool ok)
    {
        (void)decoder;
        (void)ok;
    }
    virtual void RecvDecoderframeRequest(ZOrizaControl& decoder) { (void)decoder; }
    virtual void AuxAnnoCapReady() {}
};

#endif /* VIDEO_DECODER_NOTIFY_H */
