// What the media sink tells the sender of a stream it receives, as a real
// endpoint does: RTCP receiver reports (RFC 3550) about once a second per
// received SSRC, generic NACKs (RFC 4585) for the sequence numbers missing
// after a short reorder wait, asked again a bounded number of times, and a
// picture loss indication when a frame cannot be completed, each datagram a
// compound that opens with a receiver report and the CNAME. Packets wait in
// sequence order until their gaps are filled or given up, so the sink's
// streams see what a jitter buffer would hand on. The options and the
// counts are public; the work is in endpoint_media_feedback.cpp.
#ifndef ENDPOINT_MEDIA_FEEDBACK_H
#define ENDPOINT_MEDIA_FEEDBACK_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace endpoint {

struct FeedbackOptions {
    bool enabled = false;
    uint32_t ssrc = 0x45504643;  // the sink's own SSRC in its reports
    std::chrono::milliseconds reorderWait{10};     // a gap this old is asked for
    // Between two asks for one packet: at least this, and twice the time
    // answers take.
    std::chrono::milliseconds nackInterval{40};
    uint32_t nackTimes = 10;                       // asks for one packet at most
    // A gap this old is left behind, or older when the asks take longer.
    std::chrono::milliseconds giveUp{1000};
    std::chrono::milliseconds reportInterval{1000};
    std::chrono::milliseconds pliInterval{500};    // at most one PLI per interval
};

constexpr size_t kDecodableTimesKept = 64;

// Kept per SSRC (StreamCounts::feedback).
struct FeedbackCounts {
    uint64_t nacks = 0;           // NACK packets sent
    uint64_t nackedPackets = 0;   // sequence numbers asked for, each ask counted
    uint64_t plis = 0;            // PLI packets sent
    uint64_t reports = 0;         // receiver reports sent
    uint64_t sendFailures = 0;    // feedback the socket did not take
    uint64_t recovered = 0;       // asked-for packets that came
    uint64_t givenUp = 0;         // missing packets left behind
    uint64_t lateAfterGiveUp = 0; // came after they were left behind; not used
    uint64_t duplicates = 0;      // copies of packets already here (retransmitted more than once)
    uint64_t held = 0;            // packets waiting for a gap now
    uint64_t framesComplete = 0;  // every packet of the frame was handed on
    uint64_t framesIncomplete = 0;
    // Complete frames a decoder could show: no frame broken since the last
    // complete IDR frame before them.
    uint64_t framesDecodable = 0;
    // When a decoder could show the newest of those (at most
    // kDecodableTimesKept): once every packet of the frame had come and,
    // unless it is an IDR frame, the frame before it could be shown.
    std::vector<std::chrono::steady_clock::time_point> decodableAt;
    uint64_t keyFramesAfterLoss = 0;       // IDR frames complete after a frame was broken
    std::chrono::microseconds longestRepair{0};    // from a broken frame to the next complete IDR frame
    std::chrono::microseconds longestFrameGap{0};  // between two complete frames
    std::chrono::microseconds answerTime{0};       // smoothed, from the first ask to the answer
    uint64_t badRtcp = 0;         // the sender's RTCP the feedback could not read
    uint64_t senderReports = 0;   // the sender's SRs read
};

}  // namespace endpoint

#endif  // ENDPOINT_MEDIA_FEEDBACK_H
