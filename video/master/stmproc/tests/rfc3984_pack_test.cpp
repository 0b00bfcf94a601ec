// The pack side of the RTP payload module: the packing choice per mode, FU-A
// and H.265 FU cutting, STAP-A aggregation through the packet link, the
// buffer rules, and a clip packed by it read back by ffmpeg.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "rtp_test_ports.h"
#include "stmproc_test_support.h"

namespace {

using sptest::Bytes;
using sptest::Owner;

// The fixed RTP header is big-endian: sequence number in bytes 2 and 3, timestamp in bytes 4 to 7,
// and the marker as the top bit of byte 1, above the payload type.
u16 Seq(const Bytes &p)
{
    return static_cast<u16>(p[2] << 8 | p[3]);
}
u32 Ts(const Bytes &p)
{
    return static_cast<u32>(p[4]) << 24 | static_cast<u32>(p[5]) << 16 | static_cast<u32>(p[6]) << 8 | p[7];
}
bool Marker(const Bytes &p)
{
    return (p[1] & 0x80) != 0;
}

class Rfc3984PackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sptest::LoadQueues();
        // The module's buffer and send callbacks need the owner, so it is set before a test
        // creates its handle.
        sptest::SetOwner(&owner);
    }
    void TearDown() override
    {
        if (h != nullptr) {
            EXPECT_EQ(0u, Rfc3984FreeHandle(h));
        }
        // The handle is freed first, because it may hold units until then. What is still live
        // afterwards was neither sent nor given back.
        EXPECT_TRUE(owner.live.empty()) << owner.live.size() << " buffers kept by the module";
    }
    // Overwrites h, so a test that opens a second handle must free the first and set h to null;
    // otherwise the first one leaks or TearDown frees it twice.
    void Open(Rfc3984InitParam p)
    {
        h = sptest::MakeHandle(p);
        ASSERT_NE(nullptr, h);
    }
    // Hands the unit over in a buffer of the owner; the module has to give it back even when it
    // refuses the unit. The fragment count matters to handles created with forced cutting.
    u32 Feed(const Bytes &unit, u32 ts, u32 marker, i32 frags = 0)
    {
        return Rfc3984Process(h, sptest::Give(owner, unit), static_cast<i32>(unit.size()), ts, marker, frags);
    }
    Owner owner;
    Rfc3984Handle *h = nullptr;
};

// The lengths are those of whole packets: 12 bytes of RTP header, 2 bytes of FU indicator and FU
// header, then the payload. A unit that is not cut has just the 12 bytes added.
struct FuCase {
    const char *name;
    size_t unitLen;
    u32 forced;
    i32 frags;
    std::vector<size_t> lengths;
};

TEST_F(Rfc3984PackTest, FuACutsByTheFragmentFormula)
{
    const FuCase cases[] = {
        {"3000-byte payload at 1200", 3001, 0, 0, {1015, 1015, 1012}},
        {"3000-byte unit at 1200", 3000, 0, 0, {1015, 1014, 1012}},
        {"forced, four fragments", 400, 1, 4, {115, 114, 114, 112}},
        {"forced, one fragment", 400, 1, 1, {412}},
        {"forced, unit that fits", 400, 1, 0, {412}},
        // Cuts whose rounding or FU bytes would pass the packet size are cut finer.
        {"unit one byte over the size", 1189, 0, 0, {609, 607}},
        {"two fragments rounding over", 2376, 0, 0, {807, 806, 804}},
        {"forced, two fragments rounding over", 2376, 1, 2, {807, 806, 804}},
    };
    for (const FuCase &c : cases) {
        SCOPED_TRACE(c.name);
        owner.sent.clear();
        Open(sptest::PackParam(4, 1200, c.forced));
        const Bytes unit = sptest::Nal(c.unitLen, 0x65);
        ASSERT_EQ(0u, Feed(unit, 9000, 1, c.frags));
        ASSERT_EQ(c.lengths.size(), owner.sent.size());
        // The fragments do not carry the unit's first byte; the receiver puts it together from the
        // FU indicator and the FU header. It is put in front here so that the result can be
        // compared with the unit.
        Bytes rebuilt = {unit[0]};
        for (size_t i = 0; i < owner.sent.size(); ++i) {
            const Bytes &p = owner.sent[i];
            EXPECT_EQ(c.lengths[i], p.size());
            EXPECT_EQ(0x80, p[0]);
            EXPECT_EQ(96, p[1] & 0x7F);
            EXPECT_EQ(i, Seq(p));
            EXPECT_EQ(9000u, Ts(p));
            EXPECT_EQ(i + 1 == owner.sent.size(), Marker(p));
            if (owner.sent.size() == 1) {
                EXPECT_EQ(unit, Bytes(p.begin() + 12, p.end()));
                continue;
            }
            // The indicator takes the top three bits of the unit's 0x65 and the FU-A type 28,
            // giving 0x7C. The FU header has the start bit, the end bit and the unit's type 5:
            // 0x85 first, 0x05 in the middle, 0x45 last.
            EXPECT_EQ(0x60 | 28, p[12]);
            EXPECT_EQ((i == 0 ? 0x80 : 0) | (i + 1 == owner.sent.size() ? 0x40 : 0) | 5, p[13]);
            rebuilt.insert(rebuilt.end(), p.begin() + 14, p.end());
        }
        if (owner.sent.size() > 1) {
            EXPECT_EQ(unit, rebuilt);
        }
        EXPECT_EQ(0u, Rfc3984FreeHandle(h));
        h = nullptr;
    }
}

TEST_F(Rfc3984PackTest, UnitsOfOneStampBecomeOneStapAAtTheNextStamp)
{
    Open(sptest::PackParam(4, 1200, 0));
    const Bytes a = sptest::Nal(100, 0x06);   // NRI 0
    const Bytes b = sptest::Nal(200, 0x67);   // NRI 3
    const Bytes c = sptest::Nal(300, 0xA8);   // F set, NRI 1
    ASSERT_EQ(0u, Feed(a, 100, 0));
    ASSERT_EQ(0u, Feed(b, 100, 0));
    ASSERT_EQ(0u, Feed(c, 100, 1));
    // The marker on the third unit does not send the group. It waits until a unit with another
    // timestamp arrives or the handle is cleared.
    EXPECT_TRUE(owner.sent.empty());
    ASSERT_EQ(0u, Feed(sptest::Nal(50, 0x41), 200, 1));
    ASSERT_EQ(1u, owner.sent.size());
    const Bytes &p = owner.sent[0];
    // 12 bytes of RTP header, 1 byte of STAP-A header, three 2-byte sizes and 600 bytes of units
    // make 619.
    EXPECT_EQ(619u, p.size());
    EXPECT_TRUE(Marker(p));
    EXPECT_EQ(100u, Ts(p));
    // The aggregate header has the F bit if one of its units has it, here the third, and the
    // highest NRI among them, here the 3 of the second.
    EXPECT_EQ(0x80 | 0x60 | 24, p[12]);
    size_t pos = 13;
    for (const Bytes *u : {&a, &b, &c}) {
        ASSERT_EQ(u->size(), static_cast<size_t>(p[pos] << 8 | p[pos + 1]));
        EXPECT_EQ(*u, Bytes(p.begin() + static_cast<long>(pos) + 2, p.begin() + static_cast<long>(pos + 2 + u->size())));
        pos += 2 + u->size();
    }
    // The fourth unit waits alone; the clear sends it as a single NAL unit packet.
    EXPECT_EQ(0u, Rfc3984Clear(h));
    ASSERT_EQ(2u, owner.sent.size());
    EXPECT_EQ(62u, owner.sent[1].size());
    EXPECT_EQ(0x41, owner.sent[1][12]);
    EXPECT_EQ(200u, Ts(owner.sent[1]));
    EXPECT_EQ(1, Seq(owner.sent[1]));
}

TEST_F(Rfc3984PackTest, AStapANeverPassesThePacketSizeWithItsUnitSizes)
{
    // Ten units of 117 bytes fit the group's count (13 + 1170 <= 1188) but not the wire with their 16-bit sizes
    // (12 + 1 + 10 * 119 = 1203): nine go as one STAP-A, the tenth alone.
    Open(sptest::PackParam(4, 1200, 0));
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(0u, Feed(sptest::Nal(117, 0x41), 100, i == 9 ? 1 : 0));
    }
    // The new timestamp pushes out the ten units before it.
    ASSERT_EQ(0u, Feed(sptest::Nal(50, 0x41), 200, 1));
    ASSERT_EQ(2u, owner.sent.size());
    EXPECT_EQ(12u + 1 + 9 * 119, owner.sent[0].size());
    EXPECT_EQ(24, owner.sent[0][12] & 0x1F);
    // The marker stays with the end of the group: the tenth unit was fed with it and now travels
    // in the second packet, so the nine before it go out without one.
    EXPECT_EQ(12u + 117, owner.sent[1].size());
    EXPECT_TRUE(Marker(owner.sent[1]));
    EXPECT_FALSE(Marker(owner.sent[0]));
    EXPECT_EQ(0u, Rfc3984Clear(h));
}

TEST_F(Rfc3984PackTest, ModesFiveAndSevenNeverAggregateAndModeSixSendsBigUnitsWhole)
{
    for (u32 mode : {5u, 7u}) {
        SCOPED_TRACE(mode);
        owner.sent.clear();
        Open(sptest::PackParam(mode, 1200, 0));
        // In these modes a unit is sent within its own call. Two units with the same timestamp,
        // which mode 4 would join, become two packets of 100 + 12 bytes.
        ASSERT_EQ(0u, Feed(sptest::Nal(100, 0x41), 1, 0));
        ASSERT_EQ(0u, Feed(sptest::Nal(100, 0x41), 1, 1));
        ASSERT_EQ(2u, owner.sent.size());
        EXPECT_EQ(112u, owner.sent[0].size());
        EXPECT_FALSE(Marker(owner.sent[0]));
        EXPECT_TRUE(Marker(owner.sent[1]));
        EXPECT_EQ(0u, Rfc3984FreeHandle(h));
        h = nullptr;
    }
    owner.sent.clear();
    Open(sptest::PackParam(6, 1200, 0));
    // 1500 bytes are over the packet size of 1200, yet in mode 6 the unit is neither cut nor
    // refused.
    ASSERT_EQ(0u, Feed(sptest::Nal(1500, 0x65), 1, 1));
    ASSERT_EQ(1u, owner.sent.size());
    EXPECT_EQ(1512u, owner.sent[0].size());
}

TEST_F(Rfc3984PackTest, TheHundredTwentyEighthLinkedUnitIsRefused)
{
    Open(sptest::PackParam(4, 1200, 0));
    // Units of 2 bytes keep the size limit out of the way: 127 of them take 13 + 127 * 4 = 521
    // bytes of 1200, so it is the number of linked units that runs out.
    for (int i = 0; i < 127; ++i) {
        ASSERT_EQ(0u, Feed(sptest::Nal(2, 0x41), 7, 0)) << i;
    }
    EXPECT_TRUE(owner.sent.empty());
    const u32 before = owner.returned;
    EXPECT_EQ(RFC3984_ERR_LINK, Feed(sptest::Nal(2, 0x41), 7, 0));
    // The link went out as one STAP-A, the refused unit back to its owner.
    ASSERT_EQ(1u, owner.sent.size());
    EXPECT_EQ(12u + 1 + 127 * 4, owner.sent[0].size());
    // The 127 units of the packet and the refused one have all come back to the owner.
    EXPECT_EQ(before + 127 + 1, owner.returned);
}

TEST_F(Rfc3984PackTest, H265UnitsAreCutIntoFuPackets)
{
    Open(sptest::PackParam(8, 1200, 0, RFC3984_PROTO_H265));
    Bytes unit = sptest::Nal(2600, 0x26);  // type 19, layer 0
    unit[1] = 0x01;                         // temporal id 1
    ASSERT_EQ(0u, Feed(unit, 3, 1));
    ASSERT_EQ(3u, owner.sent.size());
    // H.265 has a two-byte unit header. Neither byte is in the fragments' payload, so both are put
    // back before comparing.
    Bytes rebuilt = {unit[0], unit[1]};
    for (size_t i = 0; i < 3; ++i) {
        const Bytes &p = owner.sent[i];
        // The payload header has the FU type 49 in bits 6 to 1, and 49 << 1 is 0x62; its second
        // byte is the unit's own, with layer and temporal id. The FU header has start, end and the
        // 6-bit type 19, so the payload begins at byte 15.
        EXPECT_EQ(0x62, p[12]);
        EXPECT_EQ(0x01, p[13]);
        EXPECT_EQ((i == 0 ? 0x80 : 0) | (i == 2 ? 0x40 : 0) | 19, p[14]);
        EXPECT_EQ(i == 2, Marker(p));
        rebuilt.insert(rebuilt.end(), p.begin() + 15, p.end());
    }
    EXPECT_EQ(unit, rebuilt);
    // A small unit of a mode-8 channel is one packet.
    ASSERT_EQ(0u, Feed(sptest::Nal(40, 0x02), 4, 1));
    EXPECT_EQ(52u, owner.sent.back().size());
}

TEST_F(Rfc3984PackTest, AMissingBufferNeverStopsTheChannel)
{
    Open(sptest::PackParam(4, 1200, 0));
    // No buffer for the first fragment: the unit goes whole, oversized.
    owner.failGetAt = {0};
    ASSERT_EQ(0u, Feed(sptest::Nal(1500, 0x65), 1, 1));
    ASSERT_EQ(1u, owner.sent.size());
    EXPECT_EQ(1512u, owner.sent[0].size());
    // No buffer for the second fragment: it is skipped and the last one carries its payload.
    owner.sent.clear();
    // The count of buffer requests starts over, so that index 1 means the second request made for
    // this unit.
    owner.gets = 0;
    owner.failGetAt = {1};
    const Bytes unit = sptest::Nal(2001, 0x65);
    ASSERT_EQ(0u, Feed(unit, 2, 1));
    ASSERT_EQ(1u, owner.sent.size());
    EXPECT_EQ(0x80 | 5, owner.sent[0][13]);
    // No buffer at all for a single unit: the unit goes back.
    owner.sent.clear();
    owner.failGetAt.clear();
    owner.failGets = 1;
    // 1188 bytes and the RTP header fill the 1200 exactly, so the unit is sent without waiting for
    // the next timestamp and its missing buffer shows in this call. The same unit passes in the
    // next call, so the failure leaves the channel usable.
    EXPECT_EQ(RFC3984_ERR_NO_BUF, Feed(sptest::Nal(1188, 0x41), 3, 1));
    EXPECT_TRUE(owner.sent.empty());
    ASSERT_EQ(0u, Feed(sptest::Nal(1188, 0x41), 4, 1));
    EXPECT_EQ(1u, owner.sent.size());
}

TEST_F(Rfc3984PackTest, SequenceStartsAtZeroWrapsAndCarriesTheSsrc)
{
    // Mode 5 sends a unit at once, so the packets can be checked right after feeding.
    Open(sptest::PackParam(5, 1200, 0));
    ASSERT_EQ(0u, Rfc3984SetSsrc(h, 0xCAFEBABE));
    u32 seq = 0;
    ASSERT_EQ(0u, Rfc3984GetPackSeqNo(h, &seq));
    // Before the first packet there is no sequence number to report, so the invalid value comes
    // back, though the first packet will carry 0.
    EXPECT_EQ(JVQV_INVALID_U32, seq);
    ASSERT_EQ(0u, Feed(sptest::Nal(10, 0x41), 1, 1));
    EXPECT_EQ(0, Seq(owner.sent[0]));
    EXPECT_EQ(0xCA, owner.sent[0][8]);
    EXPECT_EQ(0xBE, owner.sent[0][11]);
    // The value set is the one the next packet carries, not the last one used. The 16-bit field
    // then wraps from 65535 to 0.
    ASSERT_EQ(0u, Rfc3984SetPackSeqNo(h, 65535));
    ASSERT_EQ(0u, Feed(sptest::Nal(10, 0x41), 2, 1));
    ASSERT_EQ(0u, Feed(sptest::Nal(10, 0x41), 3, 1));
    EXPECT_EQ(65535, Seq(owner.sent[1]));
    EXPECT_EQ(0, Seq(owner.sent[2]));
}

TEST_F(Rfc3984PackTest, BadSizesAndUnitsAreRefused)
{
    // Sizes from 14 to 2048 are accepted, both ends included. The control call refuses 2049 as
    // creation does.
    struct { u32 size; bool ok; } sizes[] = {{13, false}, {14, true}, {1457, true}, {2048, true}, {2049, false}};
    for (const auto &s : sizes) {
        Rfc3984InitParam p = sptest::PackParam(4, s.size, 0);
        Rfc3984Handle *x = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
        EXPECT_EQ(s.ok, x != nullptr) << s.size;
        if (x != nullptr) {
            Rfc3984InitParam set{};
            set.udwMaxPackSize = 2049;
            EXPECT_EQ(RFC3984_ERR_PACK_SIZE, Rfc3984Control(x, RFC3984_SET_MAX_PACK, &set));
            EXPECT_EQ(0u, Rfc3984FreeHandle(x));
        }
    }
    Open(sptest::PackParam(4, 1200, 0));
    EXPECT_EQ(RFC3984_ERR_UNIT_LEN, Feed(sptest::Nal(1, 0x41), 1, 1));
    // The refused one-byte unit has gone back to the owner, so the caller must not free it again.
    EXPECT_EQ(1u, owner.returned);
    // A null unit on a good handle is accepted and does nothing.
    EXPECT_EQ(0u, Rfc3984Process(h, nullptr, 0, 1, 1, 0));
    EXPECT_EQ(RFC3984_ERR_CMD, Rfc3984Control(h, 99, &owner));
    EXPECT_EQ(RFC3984_ERR_NULL_CMD, Rfc3984Control(h, RFC3984_SET_PT, nullptr));
    // Read after the refused commands, so it also shows that they left packet size and payload
    // type as they were.
    Rfc3984Status st{};
    ASSERT_EQ(0u, Rfc3984Control(h, ECENC_GET_STATUS, &st));
    EXPECT_EQ(1200u, st.udwMaxPackSize);
    EXPECT_EQ(96u, st.udwPayloadType);
    // A handle that was never created fails the check, with another error code than a null handle.
    Rfc3984Handle bare{};
    EXPECT_EQ(RFC3984_ERR_CHECK, Rfc3984Process(&bare, nullptr, 0, 0, 0, 0));
    EXPECT_EQ(RFC3984_ERR_NULL_HANDLE, Rfc3984Process(nullptr, nullptr, 0, 0, 0, 0));
}

// ---- a clip packed by the module, read back by ffmpeg ----



// A capture of the packets as UDP to 127.0.0.1:5004 (raw IPv4 link type), for tshark.
class Pcap {
public:
    explicit Pcap(const std::string &path) : out_(path, std::ios::binary)
    {
        // The file header of a pcap capture. Version 2.4 is packed into one word, which puts the 2
        // before the 4 on a little-endian host.
        const u32 head[] = {0xa1b2c3d4u, 0x00040002u, 0, 0, 65535, 101};
        out_.write(reinterpret_cast<const char *>(head), sizeof(head));
    }
    void Add(const Bytes &rtp)
    {
        const u16 udpLen = static_cast<u16>(rtp.size() + 8), ipLen = static_cast<u16>(udpLen + 20);
        // For 1200 bytes of RTP the UDP length is 1208 and the IP length 1228. 0x138c is port 5004
        // on both sides, and a UDP checksum of 0 means that none was computed.
        Bytes p = {0x45, 0, static_cast<u8>(ipLen >> 8), static_cast<u8>(ipLen), 0, 0, 0x40, 0, 64, 17, 0, 0,
                   127, 0, 0, 1, 127, 0, 0, 1, 0x13, 0x8c, 0x13, 0x8c, static_cast<u8>(udpLen >> 8),
                   static_cast<u8>(udpLen), 0, 0};
        // The IPv4 header checksum is the complement of the ones' complement sum, taken while its
        // own field is still 0. For 1200 bytes of RTP the sum is 0x1C7DF, the carry folds it to
        // 0xC7E0, and 0x381F is stored.
        u32 sum = 0;
        for (size_t i = 0; i < 20; i += 2) {
            sum += static_cast<u32>(p[i] << 8 | p[i + 1]);
        }
        sum = (sum & 0xFFFF) + (sum >> 16);
        p[10] = static_cast<u8>(~sum >> 8);
        p[11] = static_cast<u8>(~sum);
        p.insert(p.end(), rtp.begin(), rtp.end());
        // The packet's index serves as its time in seconds, which keeps the capture in order
        // without a clock.
        const u32 rec[] = {n_, 0, static_cast<u32>(p.size()), static_cast<u32>(p.size())};
        ++n_;
        out_.write(reinterpret_cast<const char *>(rec), sizeof(rec));
        out_.write(reinterpret_cast<const char *>(p.data()), static_cast<std::streamsize>(p.size()));
    }

private:
    std::ofstream out_;
    u32 n_ = 0;
};


TEST_F(Rfc3984PackTest, AnX264ClipPackedInModeFourDecodesAsTheClipInFfmpeg)
{
    nuvi::testing::TempDir tmp;
    const Bytes clip = sptest::MakeClip(tmp, "clip.264", "1280x720", 10, false);
    ASSERT_FALSE(clip.empty());
    const std::vector<sptest::Unit> units = sptest::SplitAnnexB(clip, false);
    ASSERT_GT(units.size(), 300u);

    const u16 port = sptest::FreeUdpPort();
    // Packetization mode 1 allows the single units, STAP-A and FU-A packets that mode 4 makes. The
    // parameter sets are not in the description, so ffmpeg has to take them from the stream.
    const std::string sdp = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=pack\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                            "m=video " + std::to_string(port) + " RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                            "a=fmtp:96 packetization-mode=1\r\n";
    nuvi::testing::WriteFile(tmp.file("h264.sdp"), sdp);
    std::thread reader([&] {
        sptest::Run({"ffmpeg", "-nostdin", "-protocol_whitelist", "file,udp,rtp", "-rw_timeout", "3000000",
                     "-buffer_size", "16777216", "-i", tmp.file("h264.sdp"), "-f", "framemd5", "-"},
                    tmp.file("got.md5"));
    });
    // UDP packets sent before ffmpeg has bound the port would be lost, and the first frames with
    // them.
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return sptest::UdpPortBound(port); })) << "ffmpeg did not bind";

    Rfc3984InitParam p = sptest::PackParam(4, 1188 + 12, 0);
    p.bEnableFuANum = 1;  // as a send channel creates it
    Open(p);
    ASSERT_EQ(0u, Rfc3984SetSsrc(h, 0x1234567));
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size_t next = 0;
    size_t frames = 0;
    Pcap pcap(tmp.file("pack.pcap"));
    while (next < units.size()) {
        const size_t au = units[next].au;
        // The RTP clock runs at 90000 a second and the clip at 30 frames, so access unit 10 gets
        // 30000.
        const u32 ts = static_cast<u32>(au * 3000);
        for (; next < units.size() && units[next].au == au; ++next) {
            // The last unit of an access unit is found by looking ahead, because the marker must
            // be given when the unit is fed.
            const bool last = next + 1 == units.size() || units[next + 1].au != au;
            ASSERT_EQ(0u, Feed(units[next].nal, ts, last ? 1 : 0, 0));
        }
        // Sends what still waits for a new timestamp, so that owner.sent holds this whole access
        // unit and nothing of the next.
        ASSERT_EQ(0u, Rfc3984Clear(h));
        for (const Bytes &pkt : owner.sent) {
            pcap.Add(pkt);
            ASSERT_LE(pkt.size(), 1200u);
            ASSERT_EQ(ts, Ts(pkt));
            ASSERT_EQ(static_cast<ssize_t>(pkt.size()),
                      sendto(fd, pkt.data(), pkt.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)));
        }
        // All packets of an AU carry its stamp and only the last one the marker.
        for (size_t i = 0; i < owner.sent.size(); ++i) {
            ASSERT_EQ(i + 1 == owner.sent.size(), Marker(owner.sent[i])) << "AU " << au;
        }
        owner.sent.clear();
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // paced like a sender, not a wait
    }
    close(fd);
    ASSERT_TRUE(rtptest::SendRtcpBye(port)) << "ffmpeg's stream ends at a BYE behind the last packet";
    // The reader ends by itself once ffmpeg has seen the BYE, so the file it writes is complete
    // before it is compared.
    reader.join();
    ASSERT_EQ(0, sptest::Run({"ffmpeg", "-nostdin", "-i", tmp.file("clip.264"), "-f", "framemd5", "-"},
                             tmp.file("want.md5")));
    const auto want = sptest::Md5Column(nuvi::testing::ReadFile(tmp.file("want.md5")));
    const auto got = sptest::Md5Column(nuvi::testing::ReadFile(tmp.file("got.md5")));
    EXPECT_EQ(300u, frames);
    EXPECT_EQ(want.size(), 300u);
    // The frame hashes must agree in number and order, so a lost or damaged packet that changes a
    // picture shows here.
    EXPECT_EQ(want, got);
    // tshark reads every packet as RTP carrying H.264 and finds none malformed.
    const std::string dissect = tmp.file("dissect.txt");
    // Neither port 5004 nor payload type 96 tells tshark what is inside, so both are mapped by
    // hand.
    ASSERT_EQ(0, sptest::Run({"tshark", "-r", tmp.file("pack.pcap"), "-d", "udp.port==5004,rtp", "-d",
                              "rtp.pt==96,h264", "-T", "fields", "-e", "frame.protocols", "-e", "_ws.malformed"},
                             dissect));
    std::istringstream lines(nuvi::testing::ReadFile(dissect));
    std::string line;
    size_t rows = 0, h264 = 0, malformed = 0;
    while (std::getline(lines, line)) {
        ++rows;
        h264 += line.find(":rtp:h264") != std::string::npos ? 1 : 0;
        // The second column is empty for a good packet, so the tab ends the line. Text after it
        // counts as malformed, and so does a non-empty line without a tab, since npos + 1 wraps to
        // 0.
        malformed += line.find("malformed") != std::string::npos || line.find('\t') + 1 < line.size() ? 1 : 0;
    }
    EXPECT_GT(rows, 300u);
    EXPECT_EQ(rows, h264);
    EXPECT_EQ(0u, malformed);
}

}  // namespace
