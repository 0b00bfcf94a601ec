// A loss pattern for the stand-in's media: seeded random loss of a share of
// the packets, bursts of packets in a row at a fixed period, and single
// bursts a caller starts. Packets are numbered 0, 1, ... as they are offered;
// packet i is dropped when any of these holds:
// - random: the i-th number drawn from std::mt19937(seed) (one draw per
//   packet, whatever else decides) is below percent / 100 x 2^32;
// - periodic burst: burstEvery > 0, i >= burstEvery and i % burstEvery is
//   below burstLength (burstLength packets from packet M, 2M, 3M, ...);
// - a burst started by Burst(n): the next n packets offered after the call.
#ifndef ENDPOINT_LOSS_H
#define ENDPOINT_LOSS_H

#include <cstdint>
#include <mutex>
#include <random>

#define ENDPOINT_LOSS_API __attribute__((visibility("default")))

namespace endpoint {

struct LossOptions {
    uint32_t seed = 1;
    double percent = 0;        // 0 to 100
    uint32_t burstLength = 0;  // B packets in a row ...
    uint32_t burstEvery = 0;   // ... every M packets; 0: no periodic bursts

    bool any() const { return percent > 0 || (burstLength > 0 && burstEvery > 0); }
};

struct LossCounts {
    uint64_t offered = 0;
    uint64_t dropped = 0;
};

// Thread-safe: Drop and Burst may come from different threads.
class ENDPOINT_LOSS_API LossPattern {
public:
    explicit LossPattern(const LossOptions &options = LossOptions());
    // Starts over with new options (packet numbers from 0 again).
    void Reset(const LossOptions &options);
    // Numbers the next packet; true when it is to be dropped.
    bool Drop();
    // Drops the next n packets offered.
    void Burst(uint32_t n);
    LossCounts Counts() const;

private:
    mutable std::mutex lock_;
    LossOptions opt_;
    uint64_t threshold_ = 0;  // draws below it drop
    std::mt19937 random_;
    uint32_t burstLeft_ = 0;
    LossCounts counts_;
};

}  // namespace endpoint

#endif  // ENDPOINT_LOSS_H
