// A small RTP channel media (0x3000000) for the stream module tests: each
// control records what its stream did to it (direction, channel type,
// queues made, connected, activated and destroyed, starts and stops) as
// text lines, can be told to refuse a start or a queue, answers a chosen
// user context, and raises channel events on its RtpNotify observers the
// way an RTP channel does.
#ifndef STREAM_TEST_RTP_H
#define STREAM_TEST_RTP_H

#include <stdio.h>

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "media.h"
#include "media_codec_notify.h"
#include "media_control.h"
#include "media_module_interfaces.h"
#include "media_parameters.h"

namespace stream_test {

const unsigned kTestBufferPool = 0x77;

inline std::string Hex(unsigned value)
{
    char text[16];
    snprintf(text, sizeof(text), "%#x", value);
    return text;
}

class TestRtpMedia;

class TestRtpChannel : public MediaControl, public RtpInterface {
public:
    explicit TestRtpChannel(TestRtpMedia& media);

    MediaInterface::AsInterface* Interfaces() override { return static_cast<RtpInterface*>(this); }

    void OnStart(MediaStream*) override;
    void OnStop(MediaStream*) override
    {
        Record("stop");
        SetStatus(STOPPED);
    }
    int OnCreate() override
    {
        SetStatus(CREATED);
        return 0;
    }
    void OnDestroy() override { SetStatus(IDLE); }
    void SetParam(Parameters&) override {}
    int CreateQueue(unsigned& queueId) override { return CreateQueue(0u, queueId); }
    int CreateQueue(unsigned size, unsigned& queueId) override;
    void DestoryQueue(unsigned queueId) override { Record("destroy " + Hex(queueId)); }
    void ActivateQueue(unsigned queueId, bool active) override
    {
        Record("activate " + Hex(queueId) + (active ? " on" : " off"));
    }
    void ConnectQueue(std::vector<unsigned>& queues, MediaControl& peer) override
    {
        std::string line = "connect " + Hex(static_cast<unsigned>(peer.MediaType()));
        for (unsigned q : queues) {
            line += " " + Hex(q);
        }
        Record(line);
    }

    void SetDirection(RtpParameters::Dir direction) override { Record("direction " + std::to_string(direction)); }
    void SetChannType(RtpParameters::ChannelType type) override { Record("type " + std::to_string(type)); }
    unsigned GetBufferPool() override { return kTestBufferPool; }
    std::unique_ptr<RtpParameters> NewParameters() override
    {
        return std::unique_ptr<RtpParameters>(new (std::nothrow) RtpParameters());
    }
    unsigned UpdateFromRtpChannel(RtpParameters& parameters) override;

    // Calls each RtpNotify observer as the channel's events do.
    template <class Call> void Raise(Call call)
    {
        ForEachObserver<RtpNotify>([&](RtpNotify& n) { call(n, *this); });
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return lines_;
    }
    // The queues this channel made, in order.
    std::vector<unsigned> Queues()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return queues_;
    }

private:
    void Record(const std::string& line);

    TestRtpMedia& media_;
    std::mutex mutex_;
    std::vector<std::string> lines_;  // guarded by mutex_
    std::vector<unsigned> queues_;    // guarded by mutex_
};

class TestRtpMedia : public Media {
public:
    TestRtpMedia() : Media(MEDIA_RTP_CHANNEL, "TestRtp") {}
    MediaControl* CreateControl(unsigned) override
    {
        auto* control = new (std::nothrow) TestRtpChannel(*this);
        if (control != nullptr) {
            channels.push_back(control);
        }
        return control;
    }
    void DestoryControl(MediaControl& control) override
    {
        for (auto it = channels.begin(); it != channels.end(); ++it) {
            if (*it == &control) {
                channels.erase(it);
                break;
            }
        }
        delete &control;
    }
    TestRtpChannel* Last() { return channels.empty() ? nullptr : channels.back(); }
    // Every line of every channel, kept after the channels are gone.
    std::vector<std::string> Journal()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return journal_;
    }
    void Note(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        journal_.push_back(line);
    }

    // Knobs the tests set before building or starting a stream.
    bool refuseStart = false;
    bool refuseQueue = false;
    bool refuseParameters = false;
    unsigned userContextId = 0;
    unsigned nextQueue = 0x500;
    std::vector<TestRtpChannel*> channels;  // open controls, opening order

private:
    std::mutex mutex_;
    std::vector<std::string> journal_;  // guarded by mutex_
};

inline TestRtpChannel::TestRtpChannel(TestRtpMedia& media) : MediaControl(media, 4), media_(media) {}

inline void TestRtpChannel::Record(const std::string& line)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_.push_back(line);
    }
    media_.Note(line);
}

inline void TestRtpChannel::OnStart(MediaStream*)
{
    Record("start");
    if (!media_.refuseStart) {
        SetStatus(RUNNING);
    }
}

inline int TestRtpChannel::CreateQueue(unsigned size, unsigned& queueId)
{
    if (media_.refuseQueue) {
        Record("queue refused");
        return -1;
    }
    queueId = media_.nextQueue++;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        queues_.push_back(queueId);
    }
    Record("queue " + Hex(queueId) + " size " + std::to_string(size));
    return 0;
}

inline unsigned TestRtpChannel::UpdateFromRtpChannel(RtpParameters& parameters)
{
    if (media_.refuseParameters) {
        return 0xFFFFFFFFu;
    }
    parameters.userContextId = media_.userContextId;
    parameters.Set(RtpParameters::USER_CONTEXT_ID);
    return 0;
}

}  // namespace stream_test

#endif  // STREAM_TEST_RTP_H
