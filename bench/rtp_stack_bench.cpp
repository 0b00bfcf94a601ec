// Packets per second of 1200 bytes over loopback UDP: the bare loop, which
// sends a batch with sendmmsg and takes it back with recvmmsg on one
// thread, is the floor any RTP stack pays for the same datagrams.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "bench_main.h"

namespace {

constexpr size_t kPacketBytes = 1200;
constexpr unsigned kBatch = 32;

// A UDP socket bound to an ephemeral port of 127.0.0.1; -1 on failure.
int BoundSocket(sockaddr_in *addr)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int buf = 4 << 20;
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof(buf));
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof(buf));
    std::memset(addr, 0, sizeof(*addr));
    addr->sin_family = AF_INET;
    addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(*addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(addr), sizeof(*addr)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(addr), &len) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void BM_BareMmsgLoop(benchmark::State &state)
{
    sockaddr_in rxAddr{};
    sockaddr_in txAddr{};
    const int rx = BoundSocket(&rxAddr);
    const int tx = BoundSocket(&txAddr);
    if (rx < 0 || tx < 0) {
        state.SkipWithError("socket");
        return;
    }
    std::vector<unsigned char> out(kBatch * kPacketBytes, 0x5a);
    std::vector<unsigned char> in(kBatch * 2048);
    mmsghdr sendMsgs[kBatch];
    mmsghdr recvMsgs[kBatch];
    iovec sendIov[kBatch];
    iovec recvIov[kBatch];
    for (unsigned i = 0; i < kBatch; i++) {
        sendIov[i] = {out.data() + i * kPacketBytes, kPacketBytes};
        recvIov[i] = {in.data() + i * 2048, 2048};
        std::memset(&sendMsgs[i], 0, sizeof(sendMsgs[i]));
        std::memset(&recvMsgs[i], 0, sizeof(recvMsgs[i]));
        sendMsgs[i].msg_hdr.msg_name = &rxAddr;
        sendMsgs[i].msg_hdr.msg_namelen = sizeof(rxAddr);
        sendMsgs[i].msg_hdr.msg_iov = &sendIov[i];
        sendMsgs[i].msg_hdr.msg_iovlen = 1;
        recvMsgs[i].msg_hdr.msg_iov = &recvIov[i];
        recvMsgs[i].msg_hdr.msg_iovlen = 1;
    }
    u_int64_t packets = 0;
    for (auto _ : state) {
        int sent = sendmmsg(tx, sendMsgs, kBatch, 0);
        if (sent != static_cast<int>(kBatch)) {
            state.SkipWithError("sendmmsg");
            break;
        }
        unsigned got = 0;
        while (got < kBatch) {
            int n = recvmmsg(rx, recvMsgs, kBatch - got, MSG_WAITFORONE, nullptr);
            if (n <= 0) {
                state.SkipWithError("recvmmsg");
                break;
            }
            got += static_cast<unsigned>(n);
        }
        packets += got;
    }
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(packets * kPacketBytes));
    close(rx);
    close(tx);
}
BENCHMARK(BM_BareMmsgLoop)->UseRealTime();

}  // namespace

NUVI_BENCH_MAIN();
