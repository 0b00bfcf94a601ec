// The media sink's receiver feedback. Each SSRC's opened packets wait in
// sequence order; a gap older than the reorder wait is asked for with a
// generic NACK (RTCP PT 205, FMT 1), again after each NACK interval up to
// the ask limit, and left behind once the asks are spent or the give-up age
// is reached, which breaks its frame and sends a PLI (PT 206, FMT 1) at most
// once per PLI interval. Receiver reports (PT 201) go once per report
// interval with the loss the network caused: a packet that came only when
// asked for counts as lost in the report. Every datagram is a compound
// (RFC 3550 6.1, RFC 4585 3.1): a receiver report, an SDES with the CNAME,
// then the NACK or PLI when there is one. The RTCP goes from the sink's
// socket to the address the SSRC's RTP came from, behind the multiplex id
// of the sender's own RTCP (its RTP id with the RTCP bit until an SR shows
// it), in the clear.
#include "endpoint_media_feedback_impl.h"

#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace endpoint {
namespace media {

namespace {

constexpr uint8_t kRtcpVersion = 0x80;
constexpr uint8_t kPtSr = 200;
constexpr uint8_t kPtRr = 201;
constexpr uint8_t kPtSdes = 202;
constexpr uint8_t kSdesCname = 1;
constexpr char kCname[] = "endpoint@standin";
constexpr uint8_t kPtRtpFb = 205;
constexpr uint8_t kPtPsFb = 206;
constexpr uint8_t kFmtNack = 1;
constexpr uint8_t kFmtPli = 1;
constexpr size_t kSrLength = 28;         // header, sender SSRC, NTP, RTP time, counts
constexpr size_t kNackItemsPerPacket = 32;  // what one NACK of the client's reader takes
constexpr uint64_t kMaxSpan = 4096;      // the most a gap may hold before the stream starts again
constexpr uint32_t kRtpClock = 90000;
constexpr uint8_t kNalIdr = 5;
constexpr uint8_t kNalStapA = 24;
constexpr uint8_t kNalFuA = 28;
constexpr uint32_t kRtcpMuxBit = 1;

void Put16(std::vector<uint8_t> *b, uint32_t v)
{
    b->push_back(static_cast<uint8_t>(v >> 8));
    b->push_back(static_cast<uint8_t>(v));
}

void Put32(std::vector<uint8_t> *b, uint32_t v)
{
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFFu);
}

uint32_t Get32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Header of an RTCP packet of words 32-bit words after the first.
void Header(std::vector<uint8_t> *b, uint8_t countOrFmt, uint8_t type, size_t words)
{
    b->push_back(static_cast<uint8_t>(kRtcpVersion | countOrFmt));
    b->push_back(type);
    Put16(b, static_cast<uint32_t>(words));
}

// SDES with one chunk: the sink's SSRC and its CNAME, ended and padded to
// a word (RFC 3550 6.5).
void Sdes(std::vector<uint8_t> *b, uint32_t ssrc)
{
    const size_t name = sizeof(kCname) - 1;
    const size_t chunk = 4 + 2 + name + 1;
    const size_t padded = (chunk + 3) / 4 * 4;
    Header(b, 1, kPtSdes, padded / 4);
    Put32(b, ssrc);
    b->push_back(kSdesCname);
    b->push_back(static_cast<uint8_t>(name));
    b->insert(b->end(), kCname, kCname + name);
    b->insert(b->end(), padded - chunk + 1, 0);
}

// Whether an H.264 payload starts or carries an IDR slice.
bool CarriesIdr(const uint8_t *p, size_t n)
{
    if (n == 0) {
        return false;
    }
    const uint8_t type = p[0] & 0x1Fu;
    if (type == kNalFuA) {
        return n >= 2 && (p[1] & 0x80u) != 0 && (p[1] & 0x1Fu) == kNalIdr;
    }
    if (type != kNalStapA) {
        return type == kNalIdr;
    }
    size_t at = 1;
    while (at + 2 < n) {
        const size_t len = (size_t{p[at]} << 8) | p[at + 1];
        at += 2;
        if (len == 0 || len > n - at) {
            return false;
        }
        if ((p[at] & 0x1Fu) == kNalIdr) {
            return true;
        }
        at += len;
    }
    return false;
}

template <typename D>
std::chrono::microseconds Micros(D d)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(d);
}

}  // namespace

Feedback::Feedback(const FeedbackOptions &options, int fd, uint32_t multiplexLen)
    : opt_(options), fd_(fd), multiplexLen_(multiplexLen)
{
}

void Feedback::Packet(uint32_t ssrc, uint32_t mux, const RtpView &v, const sockaddr_storage &from, socklen_t fromLen,
                      Clock::time_point now, MediaCounts *counts, const Deliver &deliver)
{
    FeedbackCounts *c = &counts->bySsrc[ssrc].feedback;
    auto made = sources_.emplace(ssrc, Source{});
    Source &s = made.first->second;
    s.mux = mux;
    if (fromLen > 0 && fromLen <= sizeof(s.peer)) {
        memcpy(&s.peer, &from, fromLen);
        s.peerLen = fromLen;
    }
    uint64_t ext;
    if (made.second) {
        // Room below the first number, so that a late packet before it is
        // told apart from one after a wrap.
        ext = (uint64_t{1} << 32) + v.seq;
        s.first = ext;
        s.next = ext;
        s.highest = ext;
        s.videoPayloadType = v.payloadType;
        s.lastReport = now;
    } else {
        const int16_t step = static_cast<int16_t>(static_cast<uint16_t>(v.seq - static_cast<uint16_t>(s.highest)));
        ext = static_cast<uint64_t>(static_cast<int64_t>(s.highest) + step);
    }
    if (ext < s.next || s.held.count(ext) != 0) {
        if (s.left.count(ext) != 0) {
            ++c->lateAfterGiveUp;
        } else {
            ++c->duplicates;
        }
        return;
    }
    if (ext > s.highest) {
        if (ext - s.highest > kMaxSpan) {
            // Too far ahead: what is waiting is left behind and the stream
            // goes on from here.
            for (const auto &m : s.missing) {
                LeaveBehind(s, m.first, c);
            }
            s.missing.clear();
            for (auto &h : s.held) {
                HandOn(ssrc, s, h.first, h.second, now, c, deliver);
            }
            s.held.clear();
            s.frameBroken = true;
            s.next = ext;
        } else {
            for (uint64_t i = s.highest + 1; i < ext; ++i) {
                s.missing[i] = Missing{now, now, now, 0};
            }
        }
        s.highest = ext;
    }
    auto gap = s.missing.find(ext);
    if (gap != s.missing.end()) {
        if (gap->second.asks > 0) {
            ++c->recovered;
            // From the first ask: at worst too long, which only slows the asks.
            const auto sample = Micros(now - gap->second.firstAsk);
            s.answerTime = s.answerTime.count() == 0 ? sample : (7 * s.answerTime + sample) / 8;
            c->answerTime = s.answerTime;
        } else {
            ++s.received;
        }
        s.missing.erase(gap);
    } else {
        ++s.received;
        // Interarrival jitter over the packets that came on their own.
        const int64_t arrival = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() *
                                kRtpClock / 1000000;
        const int64_t transit = static_cast<int64_t>(static_cast<uint32_t>(arrival) - v.timestamp);
        if (s.haveTransit) {
            const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(transit - s.transit));
            s.jitter += (std::fabs(static_cast<double>(d)) - s.jitter) / 16.0;
        }
        s.transit = transit;
        s.haveTransit = true;
    }
    Held h;
    h.payload.assign(v.payload, v.payload + v.payloadSize);
    h.timestamp = v.timestamp;
    h.marker = v.marker;
    h.payloadType = v.payloadType;
    h.arrived = now;
    s.held.emplace(ext, std::move(h));
    Release(ssrc, s, now, c, deliver);
}

void Feedback::HandOn(uint32_t ssrc, Source &s, uint64_t ext, const Held &h, Clock::time_point now,
                      FeedbackCounts *c, const Deliver &deliver)
{
    RtpView v;
    v.seq = static_cast<uint16_t>(ext);
    v.timestamp = h.timestamp;
    v.marker = h.marker;
    v.payloadType = h.payloadType;
    v.payload = h.payload.data();
    v.payloadSize = h.payload.size();
    const bool inFrame = h.payloadType == s.videoPayloadType && !IsFecCheckPacket(v.payload, v.payloadSize);
    if (inFrame) {
        if (s.frameOpen && h.timestamp != s.frameTimestamp) {
            s.frameBroken = true;  // its end never came
            CloseFrame(s, now, c);
        }
        if (!s.frameOpen) {
            s.frameOpen = true;
            s.frameTimestamp = h.timestamp;
        }
        s.frameIdr = s.frameIdr || CarriesIdr(v.payload, v.payloadSize);
        s.frameArrived = std::max(s.frameArrived, h.arrived);
    }
    deliver(ssrc, v);
    if (inFrame && h.marker) {
        CloseFrame(s, now, c);
    }
}

void Feedback::CloseFrame(Source &s, Clock::time_point now, FeedbackCounts *c)
{
    if (s.frameBroken) {
        ++c->framesIncomplete;
        if (!s.repairing) {
            s.repairing = true;
            s.brokenAt = now;
        }
    } else {
        ++c->framesComplete;
        if (s.anyComplete) {
            c->longestFrameGap = std::max(c->longestFrameGap, Micros(now - s.lastComplete));
        }
        s.anyComplete = true;
        s.lastComplete = now;
        if (s.repairing && s.frameIdr) {
            ++c->keyFramesAfterLoss;
            c->longestRepair = std::max(c->longestRepair, Micros(now - s.brokenAt));
            s.repairing = false;
        }
        if (!s.repairing) {
            // A decoder shows it once its packets are all here and, unless
            // it is an IDR frame, the frame before it was shown: a repair by
            // a key frame does not wait for the hold to give the gap up.
            s.lastDecodable = s.frameIdr ? s.frameArrived : std::max(s.frameArrived, s.lastDecodable);
            ++c->framesDecodable;
            if (c->decodableAt.size() >= kDecodableTimesKept) {
                c->decodableAt.erase(c->decodableAt.begin());
            }
            c->decodableAt.push_back(s.lastDecodable);
        }
    }
    s.frameOpen = false;
    s.frameBroken = false;
    s.frameIdr = false;
    s.frameArrived = Clock::time_point{};
}

void Feedback::LeaveBehind(Source &s, uint64_t ext, FeedbackCounts *c)
{
    ++c->givenUp;
    s.left.insert(ext);
    while (s.left.size() > kMaxSpan) {
        s.left.erase(s.left.begin());
    }
}

void Feedback::Release(uint32_t ssrc, Source &s, Clock::time_point now, FeedbackCounts *c, const Deliver &deliver)
{
    while (!s.held.empty() && s.held.begin()->first == s.next) {
        auto it = s.held.begin();
        HandOn(ssrc, s, it->first, it->second, now, c, deliver);
        s.held.erase(it);
        ++s.next;
    }
    c->held = s.held.size();
}

void Feedback::Rtcp(uint32_t mux, const uint8_t *p, size_t n, Clock::time_point now, MediaCounts *counts)
{
    size_t at = 0;
    while (at < n) {
        if (n - at < 4 || (p[at] >> 6) != 2) {
            ++counts->bySsrc[n - at >= 8 ? Get32(p + at + 4) : 0].feedback.badRtcp;
            return;
        }
        const size_t len = 4 * (size_t{1} + ((size_t{p[at + 2]} << 8) | p[at + 3]));
        if (len > n - at) {
            ++counts->bySsrc[n - at >= 8 ? Get32(p + at + 4) : 0].feedback.badRtcp;
            return;
        }
        if (p[at + 1] == kPtSr) {
            if (len < kSrLength) {
                ++counts->bySsrc[len >= 8 ? Get32(p + at + 4) : 0].feedback.badRtcp;
                return;
            }
            const uint32_t sender = Get32(p + at + 4);
            const uint32_t ntpHigh = Get32(p + at + 8);
            const uint32_t ntpLow = Get32(p + at + 12);
            reports_[sender] = SenderReport{(ntpHigh << 16) | (ntpLow >> 16), now};
            rtcpMux_[sender] = mux;
            ++counts->bySsrc[sender].feedback.senderReports;
        }
        at += len;
    }
}

void Feedback::Send(uint32_t ssrc, const Source &s, const std::vector<uint8_t> &rtcp, FeedbackCounts *c)
{
    if (s.peerLen == 0 || fd_ < 0) {
        ++c->sendFailures;
        return;
    }
    std::vector<uint8_t> datagram;
    datagram.reserve(multiplexLen_ + rtcp.size());
    auto learned = rtcpMux_.find(ssrc);
    const uint32_t mux = learned != rtcpMux_.end() ? learned->second : s.mux | kRtcpMuxBit;
    if (multiplexLen_ == 2) {
        Put16(&datagram, mux);
    } else if (multiplexLen_ == 4) {
        Put32(&datagram, mux);
    }
    datagram.insert(datagram.end(), rtcp.begin(), rtcp.end());
    if (sendto(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&s.peer),
               s.peerLen) != static_cast<ssize_t>(datagram.size())) {
        ++c->sendFailures;
    }
}

// A sender answers one ask per round of its round-trip time: asking again
// sooner is lost on it, so the interval grows with the time answers take.
Feedback::Clock::duration Feedback::AskInterval(const Source &s) const
{
    return std::max<Clock::duration>(opt_.nackInterval, 2 * s.answerTime);
}

void Feedback::Ask(uint32_t ssrc, Source &s, Clock::time_point now, FeedbackCounts *c)
{
    std::vector<std::pair<uint16_t, uint16_t>> items;  // PID, BLP
    uint64_t pid = 0;
    for (auto &m : s.missing) {
        Missing &g = m.second;
        const bool due = g.asks == 0 ? now - g.since >= opt_.reorderWait : now - g.lastAsk >= AskInterval(s);
        if (!due || g.asks >= opt_.nackTimes) {
            continue;
        }
        if (g.asks == 0) {
            g.firstAsk = now;
        }
        ++g.asks;
        g.lastAsk = now;
        ++c->nackedPackets;
        if (!items.empty() && m.first > pid && m.first - pid <= 16) {
            items.back().second = static_cast<uint16_t>(items.back().second | (1u << (m.first - pid - 1)));
        } else {
            pid = m.first;
            items.emplace_back(static_cast<uint16_t>(pid), 0);
        }
    }
    for (size_t from = 0; from < items.size(); from += kNackItemsPerPacket) {
        const size_t count = std::min(kNackItemsPerPacket, items.size() - from);
        std::vector<uint8_t> nack = Compound(ssrc, s, now);
        Header(&nack, kFmtNack, kPtRtpFb, 2 + count);
        Put32(&nack, opt_.ssrc);
        Put32(&nack, ssrc);
        for (size_t i = from; i < from + count; ++i) {
            Put16(&nack, items[i].first);
            Put16(&nack, items[i].second);
        }
        Send(ssrc, s, nack, c);
        ++c->nacks;
    }
}

void Feedback::Report(uint32_t ssrc, Source &s, Clock::time_point now, FeedbackCounts *c)
{
    Send(ssrc, s, Compound(ssrc, s, now), c);
    ++c->reports;
    s.lastReport = now;
}

std::vector<uint8_t> Feedback::Compound(uint32_t ssrc, Source &s, Clock::time_point now)
{
    // RFC 3550 A.3: expected and lost since the start and in the interval.
    const uint64_t expected = s.highest - s.first + 1;
    const int64_t lost = static_cast<int64_t>(expected) - static_cast<int64_t>(s.received);
    const uint64_t expectedInterval = expected - s.expectedPrior;
    const uint64_t receivedInterval = s.received - s.receivedPrior;
    s.expectedPrior = expected;
    s.receivedPrior = s.received;
    const int64_t lostInterval = static_cast<int64_t>(expectedInterval) - static_cast<int64_t>(receivedInterval);
    const uint32_t fraction = expectedInterval == 0 || lostInterval <= 0
                                  ? 0
                                  : static_cast<uint32_t>((lostInterval << 8) / static_cast<int64_t>(expectedInterval));
    const int64_t clamped = std::max<int64_t>(std::min<int64_t>(lost, 0x7FFFFF), -0x800000);
    uint32_t lsr = 0;
    uint32_t dlsr = 0;
    auto sr = reports_.find(ssrc);
    if (sr != reports_.end()) {
        lsr = sr->second.lsr;
        dlsr = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - sr->second.at).count() *
                                     65536 / 1000000);
    }
    std::vector<uint8_t> rr;
    Header(&rr, 1, kPtRr, 7);
    Put32(&rr, opt_.ssrc);
    Put32(&rr, ssrc);
    Put32(&rr, (std::min<uint32_t>(fraction, 255) << 24) | (static_cast<uint32_t>(clamped) & 0xFFFFFFu));
    Put32(&rr, static_cast<uint32_t>(s.highest - (uint64_t{1} << 32)));
    Put32(&rr, static_cast<uint32_t>(s.jitter));
    Put32(&rr, lsr);
    Put32(&rr, dlsr);
    Sdes(&rr, opt_.ssrc);
    return rr;
}

void Feedback::Tick(Clock::time_point now, MediaCounts *counts, const Deliver &deliver)
{
    for (auto &entry : sources_) {
        const uint32_t ssrc = entry.first;
        Source &s = entry.second;
        FeedbackCounts *c = &counts->bySsrc[ssrc].feedback;
        Ask(ssrc, s, now, c);
        bool broke = false;
        while (!s.missing.empty() && s.missing.begin()->first == s.next) {
            const Missing &g = s.missing.begin()->second;
            const auto interval = AskInterval(s);
            const bool spent = g.asks >= opt_.nackTimes && now - g.lastAsk >= interval;
            if (!spent && now - g.since < std::max<Clock::duration>(opt_.giveUp, (opt_.nackTimes + 1) * interval)) {
                break;
            }
            LeaveBehind(s, s.next, c);
            s.missing.erase(s.missing.begin());
            ++s.next;
            s.frameBroken = true;
            broke = true;
            Release(ssrc, s, now, c, deliver);
        }
        // A broken frame asks for a key frame, and so does a repair still
        // waiting for one.
        if ((broke || s.repairing) && (!s.pliSent || now - s.lastPli >= opt_.pliInterval)) {
            std::vector<uint8_t> pli = Compound(ssrc, s, now);
            Header(&pli, kFmtPli, kPtPsFb, 2);
            Put32(&pli, opt_.ssrc);
            Put32(&pli, ssrc);
            Send(ssrc, s, pli, c);
            ++c->plis;
            s.pliSent = true;
            s.lastPli = now;
        }
        if (now - s.lastReport >= opt_.reportInterval) {
            Report(ssrc, s, now, c);
        }
    }
}

void Feedback::Flush(Clock::time_point now, MediaCounts *counts, const Deliver &deliver)
{
    for (auto &entry : sources_) {
        Source &s = entry.second;
        FeedbackCounts *c = &counts->bySsrc[entry.first].feedback;
        while (!s.missing.empty()) {
            const uint64_t gap = s.missing.begin()->first;
            LeaveBehind(s, gap, c);
            s.missing.erase(s.missing.begin());
            s.next = gap + 1;
            s.frameBroken = true;
            Release(entry.first, s, now, c, deliver);
        }
    }
}

}  // namespace media
}  // namespace endpoint
