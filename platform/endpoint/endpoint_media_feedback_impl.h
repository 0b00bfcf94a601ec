// The receiver feedback of the media sink (endpoint_media_feedback.h holds
// its options and counts): a sequence-ordered hold of each SSRC's packets,
// the gaps in it asked for by NACK and left behind when they stay missing,
// frame completeness, and the RTCP it sends back to where the packets came
// from. Internal to the sink: the sink calls it under its own lock, and the
// callback it is handed runs within those calls.
#ifndef ENDPOINT_MEDIA_FEEDBACK_IMPL_H
#define ENDPOINT_MEDIA_FEEDBACK_IMPL_H

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "endpoint_media_feedback.h"
#include "endpoint_media_sink.h"
#include "endpoint_media_stream.h"

namespace endpoint {
namespace media {

class Feedback {
public:
    using Clock = std::chrono::steady_clock;
    // Hands one packet on, in sequence order, to the SSRC's stream.
    using Deliver = std::function<void(uint32_t ssrc, const RtpView &v)>;

    // fd: the sink's socket, which the feedback is sent from.
    Feedback(const FeedbackOptions &options, int fd, uint32_t multiplexLen);
    Feedback(const Feedback &) = delete;
    Feedback &operator=(const Feedback &) = delete;

    // One opened RTP packet of ssrc that came under multiplex id mux from
    // (from, fromLen).
    void Packet(uint32_t ssrc, uint32_t mux, const RtpView &v, const sockaddr_storage &from, socklen_t fromLen,
                Clock::time_point now, MediaCounts *counts, const Deliver &deliver);
    // One RTCP compound of the sender, under multiplex id mux.
    void Rtcp(uint32_t mux, const uint8_t *p, size_t n, Clock::time_point now, MediaCounts *counts);
    // Asks, gives up and reports what is due by now.
    void Tick(Clock::time_point now, MediaCounts *counts, const Deliver &deliver);
    // Leaves every gap behind and hands on what waits (the sink stops).
    void Flush(Clock::time_point now, MediaCounts *counts, const Deliver &deliver);

private:
    struct Held {
        std::vector<uint8_t> payload;
        uint32_t timestamp = 0;
        bool marker = false;
        uint8_t payloadType = 0;
        Clock::time_point arrived;
    };
    struct Missing {
        Clock::time_point since;
        Clock::time_point firstAsk;
        Clock::time_point lastAsk;
        uint32_t asks = 0;
    };
    struct Source {
        uint32_t mux = 0;  // of its RTP
        sockaddr_storage peer{};
        socklen_t peerLen = 0;
        uint8_t videoPayloadType = 0;
        uint64_t next = 0;     // extended number handed on next
        uint64_t highest = 0;  // extended number of the newest packet
        uint64_t first = 0;
        std::map<uint64_t, Held> held;
        std::map<uint64_t, Missing> missing;
        std::set<uint64_t> left;  // the newest numbers left behind
        std::chrono::microseconds answerTime{0};  // smoothed, from an ask to its answer
        // Receiver report state (RFC 3550 A.3, A.8).
        uint64_t received = 0;  // packets that came the first time (not asked for)
        uint64_t expectedPrior = 0;
        uint64_t receivedPrior = 0;
        bool haveTransit = false;
        int64_t transit = 0;
        double jitter = 0;
        Clock::time_point lastReport;
        // Frames as handed on.
        bool frameOpen = false;
        uint32_t frameTimestamp = 0;
        bool frameBroken = false;
        bool frameIdr = false;
        Clock::time_point frameArrived;  // when the open frame's newest packet came
        Clock::time_point lastDecodable;
        bool anyComplete = false;
        Clock::time_point lastComplete;
        bool repairing = false;  // a frame was broken, no IDR frame complete since
        Clock::time_point brokenAt;
        bool pliSent = false;
        Clock::time_point lastPli;
    };
    struct SenderReport {
        uint32_t lsr = 0;
        Clock::time_point at;
    };

    void LeaveBehind(Source &s, uint64_t ext, FeedbackCounts *c);
    void Release(uint32_t ssrc, Source &s, Clock::time_point now, FeedbackCounts *c, const Deliver &deliver);
    void HandOn(uint32_t ssrc, Source &s, uint64_t ext, const Held &h, Clock::time_point now, FeedbackCounts *c,
                const Deliver &deliver);
    void CloseFrame(Source &s, Clock::time_point now, FeedbackCounts *c);
    Clock::duration AskInterval(const Source &s) const;
    void Ask(uint32_t ssrc, Source &s, Clock::time_point now, FeedbackCounts *c);
    void Report(uint32_t ssrc, Source &s, Clock::time_point now, FeedbackCounts *c);
    // The head of every datagram: a receiver report about ssrc (its
    // interval ends now) and the SDES; a NACK or PLI may follow.
    std::vector<uint8_t> Compound(uint32_t ssrc, Source &s, Clock::time_point now);
    void Send(uint32_t ssrc, const Source &s, const std::vector<uint8_t> &rtcp, FeedbackCounts *c);

    const FeedbackOptions opt_;
    const int fd_;
    const uint32_t multiplexLen_;
    std::map<uint32_t, Source> sources_;
    std::map<uint32_t, SenderReport> reports_;  // by the sender's SSRC
    std::map<uint32_t, uint32_t> rtcpMux_;      // sender SSRC -> the multiplex id of its RTCP
};

}  // namespace media
}  // namespace endpoint

#endif  // ENDPOINT_MEDIA_FEEDBACK_IMPL_H
