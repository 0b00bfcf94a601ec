// RTP channel events reach the observers joined on a channel control; a
// control that overrides only some events ignores the others.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "media.h"
#include "media_codec_notify.h"
#include "media_control.h"
#include "media_parameters.h"

namespace {

class ChannelMedia : public Media {
public:
    ChannelMedia() : Media(0x3000000, "RtpTestChannel") {}
};

class ChannelControl : public MediaControl {
public:
    explicit ChannelControl(ZOriza& owner) : MediaControl(owner, 1) {}
    void OnStart(MediaStream*) override {}
    void OnStop(MediaStream*) override {}
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters&) override {}

    /* Raises every event the way the channel does: list copied under the lock. */
    void RaiseAll()
    {
        std::vector<Observer<ZOrizaControl>*> copy;
        {
            std::lock_guard<std::recursive_mutex> guard(GetLock());
            copy = GetObservers();
        }
        std::vector<RtpParameters::Flow> flows(2);
        RtpParameters::Fec fec;
        fec.lossRate = 0.25f;
        fec.consecutiveLost = 3;
        for (Observer<ZOrizaControl>* observer : copy) {
            auto* rtp = static_cast<RtpNotify*>(observer);
            rtp->RecvIframeRequest(*this);
            rtp->RecvFlowRequest(*this, flows);
            rtp->RecvFlowIndication(*this, flows);
            rtp->RecvRateAdjustRequest(*this, 1000);
            rtp->RecvPayloadConflict(*this, 98);
            rtp->RecvAdjustFec(*this, fec);
            rtp->RecvReduceSendBitRate(*this, 512);
        }
    }
};

class PayloadWatcher : public RtpNotify {
public:
    void RecvPayloadConflict(ZOrizaControl& channel, unsigned char payload) override
    {
        from = &channel;
        payloads.push_back(payload);
    }
    ZOrizaControl* from = nullptr;
    std::vector<unsigned char> payloads;
};

TEST(RtpNotifyEvents, OverriddenEventArrivesAndTheOthersAreIgnored)
{
    ChannelMedia media;
    ChannelControl channel(media);
    RtpNotify silent;
    PayloadWatcher watcher;
    silent.Listen(channel);
    watcher.Listen(channel);
    channel.RaiseAll();
    EXPECT_EQ(&channel, watcher.from);
    EXPECT_EQ(std::vector<unsigned char>{98}, watcher.payloads);

    watcher.Quit(channel);
    channel.RaiseAll();
    EXPECT_EQ(1u, watcher.payloads.size());
}

TEST(RtpNotifyEvents, DestroyedObserverLeavesTheChannel)
{
    ChannelMedia media;
    ChannelControl channel(media);
    {
        PayloadWatcher watcher;
        watcher.Listen(channel);
        EXPECT_EQ(1u, channel.GetObservers().size());
    }
    EXPECT_TRUE(channel.GetObservers().empty());
    channel.RaiseAll();
}

TEST(ParametersCopy, CopyKeepsFlagsAndRawText)
{
    Parameters source(std::string(R"({"bitRate":1})"));
    source.Resize(4);
    source.Set(1);
    source.Set(3);
    Parameters copy(source);
    EXPECT_EQ(source.GetOctValue(), copy.GetOctValue());
    for (int n = 0; n < 4; n++) {
        EXPECT_EQ(source.IsSet(n), copy.IsSet(n)) << n;
    }
}

} // namespace
