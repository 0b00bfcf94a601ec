// The network report a ZovEVE receiver sends back to the sender of an audio
// stream: an RTCP APP packet (payload type 204) named "S" (one block of 50
// sequence numbers) or "L" (20 blocks), subtype 26 to 31 (the receiver's
// ZovEVE version), whose data are 32-bit little-endian items: loss items
// (burst count and per-mille value of bursts of 1 to 10 and more packets),
// run items (the same for runs of received packets) and one end item (delay
// and the block's last sequence number). The stand-in reads the reports the
// client sends for the sound it casts; nothing of the client is shared.
#ifndef ENDPOINT_SOUND_REPORT_H
#define ENDPOINT_SOUND_REPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#define ENDPOINT_SOUND_REPORT_API __attribute__((visibility("default")))

namespace endpoint {

constexpr uint8_t kRtcpAppType = 204;
constexpr size_t kReportEntries = 10;

struct ENDPOINT_SOUND_REPORT_API SoundReport {
    uint8_t subtype = 0;
    uint32_t ssrc = 0;   // of the stream the reporter receives
    char name = 0;       // 'S' or 'L'
    // Entry i: bursts (runs) of i + 1 packets, entry 9 the longer ones; the
    // value in per mille of the 50-packet block.
    uint32_t lossCount[kReportEntries] = {};
    uint32_t lossValue[kReportEntries] = {};
    uint32_t runCount[kReportEntries] = {};
    uint32_t runValue[kReportEntries] = {};
    uint32_t delay = 0;  // ms, of the end item
    uint16_t endSeq = 0;
    bool haveEnd = false;

    // The block's loss rate in per mille: the sum of the loss values.
    uint32_t lossRate() const;
};

// Reads one RTCP packet (its bytes from the common header on, size at least
// what its length field gives) as a ZovEVE report; false with the reason
// for anything else: another packet type or version, a subtype outside 26
// to 31, another name, a length field past size, data without an end item.
bool ENDPOINT_SOUND_REPORT_API ReadSoundReport(const uint8_t *packet, size_t size, SoundReport *out,
                                               std::string *why);

}  // namespace endpoint

#endif  // ENDPOINT_SOUND_REPORT_H
