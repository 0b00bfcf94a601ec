// Peer media objects and controls that the codec tests connect codecs to.
#ifndef CODEC_PEERS_H
#define CODEC_PEERS_H

#include "media.h"
#include "media_control.h"
#include "media_parameters.h"

namespace codec_test {

// A control that does nothing on its own.
class PeerControl : public MediaControl {
public:
    explicit PeerControl(ZOriza& owner) : MediaControl(owner, 1) {}
    void OnStart(MediaStream*) override {}
    void OnStop(MediaStream*) override {}
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters&) override {}
};

// A media object of the given type that holds one peer control.
class PeerMedia : public Media {
public:
    explicit PeerMedia(int type) : Media(type, "PeerMedia"), control_(*this) {}
    PeerControl& Control() { return control_; }

private:
    PeerControl control_;
};

}  // namespace codec_test

#endif  // CODEC_PEERS_H
