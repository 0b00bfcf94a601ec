// A pcap of UDP datagrams on loopback as raw IPv4 frames (link type 101),
// 20 ms apart, for tshark to dissect what a test sent.
#ifndef NUVI_TESTING_PCAP_H
#define NUVI_TESTING_PCAP_H

#include <cstdint>
#include <string>
#include <vector>

namespace nuvi::testing {

// Serialises UDP payloads into an in-memory capture: a file header, then for each datagram a
// record header and hand-built IPv4 and UDP headers in front of the data. Capture headers are
// written in the machine's own byte order, which a reader learns from the magic number, while the
// packet headers are big-endian.
struct PcapDatagram {
    uint16_t fromPort = 0;
    uint16_t toPort = 0;
    std::vector<uint8_t> data;
};

// The capture's bytes: 127.0.0.1 to 127.0.0.1, with the IPv4 header sum.
inline std::string UdpPcap(const std::vector<PcapDatagram> &datagrams)
{
    std::string out;
    auto put32 = [&out](uint32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); };
    const uint32_t global[6] = {0xA1B2C3D4u, 0x00040002u, 0, 0, 65535, 101};
    for (uint32_t w : global) {
        put32(w);
    }
    uint32_t t = 0;
    for (const PcapDatagram &g : datagrams) {
        // The 20 bytes of IPv4 and 8 of UDP header start as zeros, so the UDP checksum stays 0,
        // which in IPv4 means none was computed.
        std::vector<uint8_t> ip(28 + g.data.size(), 0);
        ip[0] = 0x45;
        ip[2] = static_cast<uint8_t>(ip.size() >> 8);
        ip[3] = static_cast<uint8_t>(ip.size());
        ip[8] = 64;
        ip[9] = 17;
        ip[12] = ip[16] = 127;
        ip[15] = ip[19] = 1;
        uint32_t sum = 0;
        for (int i = 0; i < 20; i += 2) {
            sum += static_cast<uint32_t>(ip[i] << 8 | ip[i + 1]);
        }
        // Two folds bring the carries back into 16 bits; bytes 10 and 11 were still zero while
        // summing, as the checksum requires.
        sum = (sum & 0xFFFF) + (sum >> 16);
        sum = ~((sum & 0xFFFF) + (sum >> 16)) & 0xFFFF;
        ip[10] = static_cast<uint8_t>(sum >> 8);
        ip[11] = static_cast<uint8_t>(sum);
        ip[20] = static_cast<uint8_t>(g.fromPort >> 8);
        ip[21] = static_cast<uint8_t>(g.fromPort);
        ip[22] = static_cast<uint8_t>(g.toPort >> 8);
        ip[23] = static_cast<uint8_t>(g.toPort);
        ip[24] = static_cast<uint8_t>((8 + g.data.size()) >> 8);
        ip[25] = static_cast<uint8_t>(8 + g.data.size());
        std::copy(g.data.begin(), g.data.end(), ip.begin() + 28);
        // Datagram 51 gets 1 second and 20000 microseconds.
        put32(t / 50);
        put32((t % 50) * 20000);
        put32(static_cast<uint32_t>(ip.size()));
        put32(static_cast<uint32_t>(ip.size()));
        out.append(reinterpret_cast<const char *>(ip.data()), ip.size());
        ++t;
    }
    return out;
}

}  // namespace nuvi::testing

#endif  // NUVI_TESTING_PCAP_H
