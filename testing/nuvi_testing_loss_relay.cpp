// The loss relay: one thread polls the socket that faces the sender and the
// one that faces the target and forwards between them, dropping and holding
// back by the seeded patterns under the lock.
#include "nuvi_testing_loss_relay.h"
#include "nuvi_testing_sched.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace nuvi {
namespace testing {

namespace {

// Larger than any UDP payload over IPv4 (at most 65507 bytes), so recvfrom() cannot cut a datagram
// short.
constexpr size_t kDatagram = 65536;
constexpr int kIdleMs = 500;
constexpr int kPauseMs = 250;  // what is held goes after a pause this long
// With the marker bit set, RTP payload types 64 to 95 would read as 192 to 223 in the second byte,
// the range RTCP packet types use. Type 96 reads as 96, or as 224 with the marker, and so stays
// outside it.
constexpr uint8_t kRtcpFirst = 192;
constexpr uint8_t kRtcpLast = 223;

// The port in sa is left at 0, so the kernel picks a free one and getsockname() reads it back for
// the caller. Returns -1 with *why set on failure, and no descriptor stays open then.
int BoundSocket(const std::string &address, uint16_t *port, std::string *why)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
        *why = "not an address: " + address;
        return -1;
    }
    // Non-blocking, because Loop() reads each socket until recvfrom() or recv() fails, and a
    // blocking socket would hold the thread there.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *why = std::string("socket: ") + strerror(errno);
        return -1;
    }
    int size = 4 << 20;
    // Asks for 4 MiB so that bursts fit while the thread is busy. The result is ignored: the
    // kernel may grant less, and the relay runs with what it gets.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    socklen_t len = sizeof(sa);
    if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
        *why = std::string("bind: ") + strerror(errno);
        close(fd);
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return fd;
}

}  // namespace

LossRelay::LossRelay(std::string address, uint32_t multiplexLen)
    : address_(std::move(address)), multiplexLen_(multiplexLen)
{
}

LossRelay::~LossRelay()
{
    Stop();
}

bool LossRelay::Start(std::string *why)
{
    uint16_t backPort = 0;
    front_ = BoundSocket(address_, &frontPort_, why);
    back_ = front_ >= 0 ? BoundSocket(address_, &backPort, why) : -1;
    // Descriptors opened before a failure stay in the members, and Stop() closes them.
    // BoundSocket() has already given its reason in *why, so only a pipe failure finds it empty.
    if (back_ < 0 || pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (why->empty()) {
            *why = "pipe failed";
        }
        return false;
    }
    thread_ = std::thread(&LossRelay::Loop, this);
    return true;
}

void LossRelay::Stop()
{
    // Only the first call does the work; the destructor may call again after an explicit Stop().
    // The flag is not set back, so a stopped relay cannot be started again: Loop() would end at
    // once.
    if (stop_.exchange(true)) {
        return;
    }
    if (thread_.joinable()) {
        // The byte makes poll() return at once, where the thread could otherwise sleep for up to
        // kIdleMs before it looks at stop_.
        char c = 1;
        (void)!write(wake_[1], &c, 1);
        thread_.join();
    }
    // Closed only after the join, since Loop() uses these descriptors until it ends.
    for (int *fd : {&front_, &back_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

void LossRelay::SetTarget(uint16_t port)
{
    std::lock_guard<std::mutex> guard(lock_);
    target_ = sockaddr_in{};
    target_.sin_family = AF_INET;
    target_.sin_port = htons(port);
    haveTarget_ = inet_pton(AF_INET, address_.c_str(), &target_.sin_addr) == 1;
}

void LossRelay::SetLoss(double percent, double returnPercent, uint32_t seed)
{
    std::lock_guard<std::mutex> guard(lock_);
    endpoint::LossOptions options;
    options.seed = seed;
    options.percent = percent;
    loss_.Reset(options);
    // The way back draws from a seed of its own, so that its loss does not
    // shift the forward pattern.
    options.seed = seed + 1;
    options.percent = returnPercent;
    returnLoss_.Reset(options);
}

void LossRelay::DropBurst(uint32_t packets)
{
    std::lock_guard<std::mutex> guard(lock_);
    burst_.Burst(packets);
}

void LossRelay::SetReorder(double percent, uint32_t maxDistance, uint32_t seed)
{
    std::lock_guard<std::mutex> guard(lock_);
    endpoint::LossOptions options;
    options.seed = seed;
    // A distance of 0 also sets the percentage to 0, because FromSender() divides by maxDistance_
    // when it holds a packet back.
    options.percent = maxDistance > 0 ? percent : 0;
    reorder_.Reset(options);
    distance_.seed(seed + 1);
    maxDistance_ = maxDistance;
}

LossRelay::Counts LossRelay::counts() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return counts_;
}

// Looks behind the multiplexLen_ bytes that precede each packet. The top two bits must hold
// version 2 (0x80 >> 6 is 2), and the next byte must lie outside the RTCP range. Anything too
// short for both bytes is not RTP.
bool LossRelay::IsRtp(const uint8_t *p, size_t n) const
{
    if (n < multiplexLen_ + 2) {
        return false;
    }
    const uint8_t type = p[multiplexLen_ + 1];
    return (p[multiplexLen_] >> 6) == 2 && (type < kRtcpFirst || type > kRtcpLast);
}

void LossRelay::Forward(const uint8_t *p, size_t n, const sockaddr_in &to) const
{
    (void)sendto(back_, p, n, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
}

// Decides under the lock and sends after releasing it. Burst, loss and reordering apply to RTP
// alone; other datagrams are dropped only while no target is set. The order matters to the seeded
// patterns: a packet taken by the burst does not draw from loss_, and a lost one does not draw
// from reorder_.
void LossRelay::FromSender(const std::vector<uint8_t> &buf, size_t n, const sockaddr_in &from)
{
    sockaddr_in to{};
    std::vector<Held> due;
    {
        std::lock_guard<std::mutex> guard(lock_);
        sender_ = from;
        haveSender_ = true;
        const bool rtp = IsRtp(buf.data(), n);
        if (rtp && burst_.Drop()) {
            ++counts_.burstDropped;
            return;
        }
        if (rtp && loss_.Drop()) {
            ++counts_.dropped;
            return;
        }
        if (!haveTarget_) {
            ++counts_.dropped;
            return;
        }
        to = target_;
        if (rtp && reorder_.Drop()) {
            // Gives 1 to maxDistance_. With maxDistance_ 3 and a random 7, 7 % 3 is 1 and after is
            // 2, so the packet leaves behind the second RTP packet forwarded from now on.
            const uint32_t after = 1 + static_cast<uint32_t>(distance_() % maxDistance_);
            // A copy, as buf is overwritten by the next datagram.
            held_.push_back({std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<long>(n)), after});
            return;
        }
        ++counts_.forwarded;
        // Only RTP packets that are forwarded count down; dropped and newly held ones have
        // returned above.
        if (rtp) {
            for (auto it = held_.begin(); it != held_.end();) {
                if (--it->after == 0) {
                    due.push_back(std::move(*it));
                    it = held_.erase(it);
                } else {
                    ++it;
                }
            }
            counts_.forwarded += due.size();
            counts_.reordered += due.size();
        }
    }
    // The current packet goes first, so that the ones now due really arrive behind it.
    Forward(buf.data(), n, to);
    for (const Held &h : due) {
        Forward(h.datagram.data(), h.datagram.size(), to);
    }
}

// Sends whatever is held, in the order it was held, without waiting for the countdowns; otherwise
// the last packets of a stream would never leave. Packets are held only once a target is set, so
// target_ is filled in here.
void LossRelay::ReleaseHeld()
{
    sockaddr_in to{};
    std::vector<Held> due;
    {
        std::lock_guard<std::mutex> guard(lock_);
        due.swap(held_);
        to = target_;
        counts_.forwarded += due.size();
        counts_.reordered += due.size();
    }
    for (const Held &h : due) {
        Forward(h.datagram.data(), h.datagram.size(), to);
    }
}

void LossRelay::Loop()
{
    // The network's pace, whatever the machine's load.
    (void)AsRealTimePeer();
    std::vector<uint8_t> buf(kDatagram);
    while (!stop_) {
        pollfd fds[3] = {{wake_[0], POLLIN, 0}, {front_, POLLIN, 0}, {back_, POLLIN, 0}};
        // held_ is changed only by FromSender() and ReleaseHeld(), which run on this thread, so it
        // is read without the lock.
        const int ready = poll(fds, 3, held_.empty() ? kIdleMs : kPauseMs);
        if (ready == 0 && !held_.empty()) {
            ReleaseHeld();
        }
        if (ready <= 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            break;
        }
        // Empties the socket before the other one gets its turn. An empty datagram gives n == 0
        // and is passed on like the others; only a negative result ends the loop.
        for (;;) {
            sockaddr_in from{};
            socklen_t fromLen = sizeof(from);
            const ssize_t n = recvfrom(front_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
            if (n < 0) {
                break;
            }
            FromSender(buf, static_cast<size_t>(n), from);
        }
        for (;;) {
            const ssize_t n = recv(back_, buf.data(), buf.size(), 0);
            if (n < 0) {
                break;
            }
            sockaddr_in to{};
            bool send = false;
            {
                std::lock_guard<std::mutex> guard(lock_);
                // Until the sender's address is known there is nowhere to return a packet to. The
                // check comes first so that such packets do not advance the return loss pattern.
                if (!haveSender_ || returnLoss_.Drop()) {
                    ++counts_.returnDropped;
                } else {
                    ++counts_.returned;
                    to = sender_;
                    send = true;
                }
            }
            // Sent from front_, so the sender sees the answer come from the address it sends to.
            if (send) {
                (void)sendto(front_, buf.data(), static_cast<size_t>(n), 0, reinterpret_cast<sockaddr *>(&to),
                             sizeof(to));
            }
        }
    }
}

}  // namespace testing
}  // namespace nuvi
