// A loopback UDP relay with loss between a media sender and its receiver:
// the sender sends to port(); the relay forwards each datagram to the
// target from a socket of its own and forwards what comes back to the
// sender's last address. The sender's RTP (told from RTCP behind a
// multiplex id of the given length) is dropped by the stand-in's loss
// pattern (endpoint_loss.h): seeded random loss of a percentage and, on
// demand, one burst of consecutive packets; a seeded share of it can be
// held back and sent after the next one to N RTP datagrams (reordering).
// What comes back is lossless unless its own percentage is set.
#ifndef NUVI_TESTING_LOSS_RELAY_H
#define NUVI_TESTING_LOSS_RELAY_H

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "endpoint_loss.h"

namespace nuvi {
namespace testing {

class LossRelay {
public:
    struct Counts {
        uint64_t forwarded = 0;     // sender -> target
        uint64_t dropped = 0;       // RTP dropped at random
        uint64_t burstDropped = 0;  // RTP dropped in bursts
        uint64_t returned = 0;      // target -> sender
        uint64_t returnDropped = 0;
        uint64_t reordered = 0;     // RTP forwarded after later ones (counted in forwarded)
    };

    // address: the loopback address both sockets bind; multiplexLen: bytes
    // of multiplex id before each packet (0, 2 or 4).
    LossRelay(std::string address, uint32_t multiplexLen);
    ~LossRelay();
    LossRelay(const LossRelay &) = delete;
    LossRelay &operator=(const LossRelay &) = delete;

    // Binds both sockets and starts forwarding; false with a reason.
    bool Start(std::string *why);
    void Stop();
    uint16_t port() const { return frontPort_; }
    // Where the sender's datagrams go; until set they are counted as dropped.
    void SetTarget(uint16_t port);
    // Random loss of the sender's RTP and of what comes back, in percent,
    // from one seed.
    void SetLoss(double percent, double returnPercent, uint32_t seed);
    // The next packets RTP datagrams of the sender are dropped.
    void DropBurst(uint32_t packets);
    // From now on percent of the sender's RTP datagrams that are not
    // dropped are held back and forwarded right after the next 1 to
    // maxDistance ones (drawn evenly, from seed); 0 percent holds no more.
    // What is held goes when the sender pauses for a quarter of a second.
    void SetReorder(double percent, uint32_t maxDistance, uint32_t seed);
    Counts counts() const;

private:
    struct Held {
        std::vector<uint8_t> datagram;
        uint32_t after = 0;  // forwarded datagrams still to go before it
    };

    void Loop();
    bool IsRtp(const uint8_t *p, size_t n) const;
    // The sender's datagram in buf: dropped, held, or forwarded together
    // with what is held and now due.
    void FromSender(const std::vector<uint8_t> &buf, size_t n, const sockaddr_in &from);
    void Forward(const uint8_t *p, size_t n, const sockaddr_in &to) const;
    void ReleaseHeld();  // everything held, on a pause

    const std::string address_;
    const uint32_t multiplexLen_;
    int front_ = -1;  // faces the sender
    int back_ = -1;   // faces the target
    int wake_[2] = {-1, -1};
    uint16_t frontPort_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};

    mutable std::mutex lock_;
    sockaddr_in target_{};   // guarded by lock_
    bool haveTarget_ = false;  // guarded by lock_
    sockaddr_in sender_{};   // guarded by lock_
    bool haveSender_ = false;  // guarded by lock_
    // Bursts are a pattern of their own so that a burst packet is counted
    // apart from the random loss and takes no random draw.
    endpoint::LossPattern burst_;       // guarded by lock_
    endpoint::LossPattern loss_;        // guarded by lock_
    endpoint::LossPattern returnLoss_;  // guarded by lock_
    endpoint::LossPattern reorder_;     // guarded by lock_
    std::mt19937 distance_;             // guarded by lock_
    uint32_t maxDistance_ = 0;          // guarded by lock_
    std::vector<Held> held_;            // used by the loop's thread only
    Counts counts_;                     // guarded by lock_
};

}  // namespace testing
}  // namespace nuvi

#endif  // NUVI_TESTING_LOSS_RELAY_H
