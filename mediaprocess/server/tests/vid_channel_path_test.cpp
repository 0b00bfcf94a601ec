// The video channels on the stream layer's data path: packets written to a
// receive stream's loopback UDP port land in its real jitter buffer; the
// channel's hooks hand them out one frame per poll, decide whether a key
// frame must be asked for, and mark the NAL priority of sent packets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mp_server_test_support.h"
#include "mp_stream_path_fixture.h"
#include "vid_channel.h"

namespace {

using Bytes = std::vector<u8>;
using mppath::ClientBuffers;
using mppath::InPathChild;
using mppath::InUserChild;
using mppath::PathStream;

// Exercises video channels on streams that have real ports and jitter buffers. Rtp builds raw
// packets, Sender writes them to the loopback port, and VideoRecv joins a stream, its channel and
// a sender. Put returns once the packets sit in the jitter buffer, so the Read or key frame check
// that follows starts from a known state, and sequence numbers tell which packets came out. Test
// counters show which path a poll took and are compared as differences. The NAL priority test
// works without a stream, editing pool buffers directly and comparing whole packets.
constexpr u32 kSsrc = 0x0C0C0001;

u32 RecvNo(u32 slot)
{
    return MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, slot);
}

// Builds a 12-byte header followed by the payload. ext0 is ORed into the first byte: 0x10 sets the
// extension bit and the low four bits are the CSRC count, but the matching bytes have to be
// supplied by the caller as part of the payload. The timestamp is 0x0BB8 in each packet, so frames
// made here differ by their marker bit and not by time.
Bytes Rtp(u16 seq, bool marker, const Bytes &payload, u8 ext0 = 0)
{
    Bytes b = {static_cast<u8>(0x80 | ext0), static_cast<u8>((marker ? 0x80 : 0) | mppath::kPt),
               static_cast<u8>(seq >> 8), static_cast<u8>(seq), 0, 0, 0x0B, 0xB8,
               static_cast<u8>(kSsrc >> 24), static_cast<u8>(kSsrc >> 16), static_cast<u8>(kSsrc >> 8),
               static_cast<u8>(kSsrc)};
    for (u8 byte : payload) {
        b.push_back(byte);
    }
    return b;
}

// A packet whose header extension has an unknown profile: the video
// header check refuses it, the RTP stack takes it.
Bytes BadProfile(u16 seq)
{
    // After the header come profile 0x1001, a length of one word, four bytes of data and then NAL
    // 0x41. The length agrees with the data, which leaves the profile as the reason for a refusal.
    Bytes b = Rtp(seq, false, {0x10, 0x01, 0x00, 0x01, 0xEE, 0xEE, 0xEE, 0xEE, 0x41, 0x00}, 0x10);
    return b;
}

// Sends datagrams to a stream's port from a socket of its own.
class Sender {
public:
    explicit Sender(u16 port)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        EXPECT_GE(fd_, 0);
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Sender() { close(fd_); }
    // The destructor closes the descriptor, so a copy would lead to the same descriptor being
    // closed twice.
    Sender(const Sender &) = delete;
    Sender &operator=(const Sender &) = delete;
    void Send(const Bytes &b) const
    {
        EXPECT_EQ(static_cast<ssize_t>(b.size()),
                  sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<const sockaddr *>(&to_), sizeof to_));
    }

private:
    int fd_ = -1;
    sockaddr_in to_{};
};

// Returning 0 lets the iterator go on to the next buffer, which Unread needs to get a full count.
u32 CountVisit(RTP_BUFFER *, void *arg)
{
    ++*static_cast<u32 *>(arg);
    return 0;
}

// Packets of the stream's jitter buffer not read yet.
u32 Unread(u32 strmNo)
{
    u32 n = 0;
    StreamDataIterator(strmNo, CountVisit, &n);
    return n;
}

// The sequence number is in bytes 2 and 3 of the header, high byte first, so 0x01 0x02 gives 258.
// The buffer must hold at least those four bytes.
u16 SeqOf(const void *buffer)
{
    const RTP_BUFFER *b = static_cast<const RTP_BUFFER *>(buffer);
    return static_cast<u16>((b->pData[2] << 8) | b->pData[3]);
}

// The record belongs to the map, so its count is copied out before the lock is released.
// 0xFFFFFFFF stands for a stream with no record, which tests use to tell a missing channel from
// one that was never polled.
u32 PollCount(u32 strmNo)
{
    VidLockChanInfoMap();
    const VidChanInfo *info = VidGetChanInfoByChanNo(strmNo);
    const u32 n = info != nullptr ? info->pollCount : 0xFFFFFFFF;
    VidUnlockChanInfoMap();
    return n;
}

// A video receive stream of a conf user with its channel made and
// configured for a recovery mode; its packets come from a sender.
struct VideoRecv {
    u32 strmNo;
    std::unique_ptr<PathStream> stream;
    std::unique_ptr<Sender> sender;
    // The order of steps matters: the stream has to exist before its port can be given to the
    // sender, and the channel has to be created before VidConfigureParam, which refuses a stream
    // without one. The configuration is zeroed first so that the fields not set here reach the
    // channel as 0 instead of stack contents.
    VideoRecv(u32 user, u32 slot, u32 mode = VID_SEC_MODE_NONE) : strmNo(RecvNo(slot))
    {
        stream = std::make_unique<PathStream>(user, strmNo);
        // a test thread that gets no processor between a put and its reads
        // still finds the packets
        mppath::KeepUnread(*stream);
        sender = std::make_unique<Sender>(stream->port);
        EXPECT_EQ(0u, VidInitProcChannel(strmNo));
        VidCfgParam cfg;
        memset(&cfg, 0, sizeof(cfg));
        cfg.stmno = strmNo;
        cfg.proto = VID_PROTO_H264;
        cfg.payload = mppath::kPt;
        cfg.antiloss = mode;
        cfg.streamType = MP_SESSION_VIDEO;
        EXPECT_EQ(0u, VidConfigureParam(&cfg));
    }
    // Sends the packets and waits (bounded) until the jitter buffer holds them.
    bool Put(const std::vector<Bytes> &packets)
    {
        // The wait is relative to what was already unread, so leftovers from an earlier Put cannot
        // satisfy it. With 2 packets waiting and 3 sent it waits for 5. Nothing may read the
        // stream meanwhile, or the target might not be reached. An empty list succeeds at once.
        const u32 before = Unread(strmNo);
        for (const Bytes &p : packets) {
            sender->Send(p);
        }
        return nuvi::testing::WaitFor([&] { return Unread(strmNo) >= before + packets.size(); });
    }
    // The stack holds the first few packets of a stream back for a while:
    // a frame of five before next, read out (bounded wait), ends that.
    void Warm(u16 next)
    {
        std::vector<Bytes> frame;
        // The numbers run up to next - 1 and wrap in 16 bits: for next = 1 they are 65532 to 65535
        // and then 0, so the caller's first packet still follows directly. The marker goes on the
        // last one, closing the frame.
        for (u16 i = 5; i >= 1; i--) {
            frame.push_back(Rtp(static_cast<u16>(next - i), i == 1, {0x41, 0x9A}));
        }
        ASSERT_TRUE(Put(frame));
        size_t got = 0;
        // Packets still held back may come out over several polls, so the reads are added up until
        // the five are there. Leaving any behind would mix them into the caller's first read.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] {
            got += Read(8).size();
            return got >= frame.size();
        }));
        ASSERT_EQ(frame.size(), got);
    }
    // One client read of at most capacity packets: their sequence numbers.
    std::vector<u16> Read(u32 capacity)
    {
        ClientBuffers out = ClientBuffers::Empty(capacity);
        const u32 n = StrmReadData(strmNo, out.data(), capacity);
        std::vector<u16> seqs;
        // Just the first n entries were filled by this read, so the rest of the array is not
        // looked at.
        for (u32 i = 0; i < n; i++) {
            seqs.push_back(SeqOf(out.bufs[i]));
        }
        return seqs;
    }
};

// NAL header 0x41 has NRI 2 and type 1, a slice that is not part of an IDR picture.
const Bytes kSlice = {0x41, 0x9A, 0x00, 0x00};

TEST(VidChannelPath, APollHandsOutOneFrameAtMost)
{
    struct Case {
        const char *what;
        u32 mode;
    };
    const std::vector<Case> cases = {
        {"no recovery", VID_SEC_MODE_NONE},
        {"plain", VID_SEC_MODE_PLAIN},
        {"SEC3", VID_SEC_MODE_SEC3},
        {"SEC6", VID_SEC_MODE_SEC6},
    };
    InUserChild([&](u32 user) {
        u32 slot = 0;
        for (const Case &c : cases) {
            // Each case gets a slot of its own, so its jitter buffer is empty and its poll count
            // starts from zero. The exact count of 4 below depends on that.
            VideoRecv rx(user, slot++, c.mode);
            ASSERT_TRUE(rx.Put({Rtp(1, false, kSlice), Rtp(2, false, kSlice), Rtp(3, true, kSlice),
                                Rtp(4, false, kSlice), Rtp(5, true, kSlice), Rtp(6, false, kSlice)}))
                << c.what;
            const u32 plain = VidGetTestCounter(4);
            const u32 recovery = VidGetTestCounter(2);
            // Six packets are waiting and the capacity is 8, yet the poll stops at the marker on
            // packet 3. The next one stops at 5, and the last returns 6 without a marker because
            // nothing else is there. The empty fourth read counts as a poll too.
            EXPECT_EQ((std::vector<u16>{1, 2, 3}), rx.Read(8)) << c.what;
            EXPECT_EQ((std::vector<u16>{4, 5}), rx.Read(8)) << c.what;
            EXPECT_EQ((std::vector<u16>{6}), rx.Read(8)) << c.what;   // the capacity is not reached
            EXPECT_EQ((std::vector<u16>{}), rx.Read(8)) << c.what;
            EXPECT_EQ(4u, PollCount(rx.strmNo)) << c.what;
            const bool recovers = c.mode == VID_SEC_MODE_SEC3 || c.mode == VID_SEC_MODE_SEC6;
            // The two counters tell the paths apart: counter 2 moves for SEC3 and SEC6 and counter
            // 4 for the other modes, and in each case the opposite one has to stand still.
            EXPECT_EQ(recovers, VidGetTestCounter(2) > recovery) << c.what;
            EXPECT_EQ(!recovers, VidGetTestCounter(4) > plain) << c.what;
        }
    });
}

TEST(VidChannelPath, CapacityEndsAPollBeforeTheMarker)
{
    InUserChild([](u32 user) {
        VideoRecv rx(user, 1);
        // ASSERT inside Warm returns from Warm alone, so this wrapper is needed to end the test
        // when warming fails.
        ASSERT_NO_FATAL_FAILURE(rx.Warm(10));
        ASSERT_TRUE(rx.Put({Rtp(10, false, kSlice), Rtp(11, false, kSlice), Rtp(12, false, kSlice),
                            Rtp(13, true, kSlice)}));
        // Room for two ends the poll at 11 although the frame goes on. The following read picks up
        // at 12 and runs to the marker on 13, so a cut frame loses nothing.
        EXPECT_EQ((std::vector<u16>{10, 11}), rx.Read(2));
        EXPECT_EQ((std::vector<u16>{12, 13}), rx.Read(8));
        // Capacity 0 hands out nothing but still counts the poll.
        const u32 polls = PollCount(rx.strmNo);
        const u32 steps = VidGetTestCounter(50);
        RTP_BUFFER *out[1] = {nullptr};
        ASSERT_TRUE(StrmLockChannel(rx.stream->ch));   // the layer's reads hold the stream lock
        EXPECT_EQ(0u, VidReceiveRTPBufferFromJitterBuffer(rx.strmNo, out, 0));
        StrmUnlockChannel(rx.stream->ch);
        EXPECT_EQ(polls + 1, PollCount(rx.strmNo));
        EXPECT_EQ(steps, VidGetTestCounter(50));
        EXPECT_EQ(0u, VidReceiveRTPBufferFromJitterBuffer(rx.strmNo, nullptr, 8));
        // A stream without a channel gets nothing from it.
        EXPECT_EQ(0u, VidReceiveRTPBufferFromJitterBuffer(RecvNo(77), out, 8));
        EXPECT_EQ(0xFFFFFFFFu, PollCount(RecvNo(77)));
    });
}

TEST(VidChannelPath, APacketFailingTheHeaderCheckIsDroppedAndTakesAStep)
{
    InUserChild([](u32 user) {
        VideoRecv rx(user, 2);
        ASSERT_NO_FATAL_FAILURE(rx.Warm(20));
        ASSERT_TRUE(rx.Put({Rtp(20, false, kSlice), BadProfile(21), Rtp(22, true, kSlice)}));
        const u32 failed = VidGetTestCounter(54);
        // Packet 21 is taken out, fails the check and uses up the second of the two steps. The
        // poll therefore returns one packet although 22 is waiting and there is still room in the
        // array.
        EXPECT_EQ((std::vector<u16>{20}), rx.Read(2));
        EXPECT_EQ(failed + 1, VidGetTestCounter(54));
        // Packet 21 is gone for good: the next poll goes straight to 22 and the one after it finds
        // nothing.
        EXPECT_EQ((std::vector<u16>{22}), rx.Read(8));
        EXPECT_EQ((std::vector<u16>{}), rx.Read(8));
    });
}

TEST(VidChannelPath, KeyFrameRequestOnlyWhenNoKeyFramePacketWaits)
{
    struct Case {
        const char *what;
        std::vector<Bytes> packets;
        bool request;
    };
    // The payloads follow H.264 NAL types. 0x7C opens an FU-A fragment, and in 0x85 the start bit
    // is set with type 5, an IDR slice. 0x78 opens a STAP-A whose first unit is 2 bytes long and
    // starts with 0x67, an SPS. 0x68 is a PPS. Any of these waiting unread is enough to hold the
    // request back.
    const std::vector<Case> cases = {
        {"nothing received", {}, true},
        {"P slices only", {Rtp(1, false, kSlice), Rtp(2, true, kSlice)}, true},
        {"an IDR fragment between P slices",
         {Rtp(1, false, kSlice), Rtp(2, false, {0x7C, 0x85, 0x88}), Rtp(3, true, kSlice)}, false},
        {"an SPS in a STAP-A", {Rtp(1, false, {0x78, 0x00, 0x02, 0x67, 0x42}), Rtp(2, true, kSlice)}, false},
        {"a PPS", {Rtp(1, true, {0x68, 0xCE})}, false},
    };
    InUserChild([&](u32 user) {
        u32 slot = 10;
        for (const Case &c : cases) {
            VideoRecv rx(user, slot++);
            ASSERT_TRUE(rx.Put(c.packets)) << c.what;
            EXPECT_EQ(c.request, VidShouldReqIFrame(rx.strmNo)) << c.what;
        }
        // Once the key frame has been read, a request goes out again.
        VideoRecv rx(user, slot++);
        ASSERT_NO_FATAL_FAILURE(rx.Warm(1));
        // The IDR slice comes in two fragments, 0x85 with the start bit and 0x45 with the end bit,
        // and the frame ends at packet 2. One read takes both, leaving the P slice of packet 3,
        // which does not hold back a request. That the read still returns 1 and 2 shows that the
        // check before it consumed nothing.
        ASSERT_TRUE(rx.Put({Rtp(1, false, {0x7C, 0x85, 0x88}), Rtp(2, true, {0x7C, 0x45, 0x88}),
                            Rtp(3, true, kSlice)}));
        EXPECT_FALSE(VidShouldReqIFrame(rx.strmNo));
        EXPECT_EQ((std::vector<u16>{1, 2}), rx.Read(8));
        EXPECT_TRUE(VidShouldReqIFrame(rx.strmNo));
        EXPECT_TRUE(VidShouldReqIFrame(RecvNo(99)));   // no such stream
    });
}

TEST(VidChannelPath, PollsRunBesideChannelChangesOfTheMessageTask)
{
    InUserChild([](u32 user) {
        VideoRecv rx(user, 5);
        std::vector<Bytes> frames;
        for (u16 seq = 1; seq <= 40; seq++) {
            frames.push_back(Rtp(seq, seq % 4 == 0, kSlice));
        }
        ASSERT_TRUE(rx.Put(frames));
        std::atomic<bool> stop{false};
        // The thread uses rx, frames and stop by reference, so it has to be joined before they go
        // out of scope. It ends after reading 40 packets, or when stop is set, so that join
        // returns even if its own count falls short.
        std::thread reader([&] {
            size_t got = 0;
            while (!stop.load() && got < frames.size()) {
                got += rx.Read(8).size();
            }
        });
        // The message task's work on this channel and on others meanwhile.
        VidCfgParam cfg;
        memset(&cfg, 0, sizeof(cfg));
        cfg.stmno = rx.strmNo;
        cfg.antiloss = VID_SEC_MODE_SEC3;
        std::vector<char> text(4096);
        for (u32 i = 0; i < 200; i++) {
            // Eight neighbouring slots, 40 to 47, are created and deleted in turn, so the maps
            // change while the reader is looking up its own channel.
            const u32 other = RecvNo(40 + i % 8);
            EXPECT_EQ(0u, VidInitProcChannel(other));
            // Repeating the init on the channel being read must keep its record. A fresh one would
            // restart the poll count that is checked at the end.
            EXPECT_EQ(0u, VidInitProcChannel(rx.strmNo));
            cfg.antiloss = i % 2 == 0 ? VID_SEC_MODE_SEC3 : VID_SEC_MODE_NONE;
            EXPECT_EQ(0u, VidConfigureParam(&cfg));
            EXPECT_EQ(0u, VidShowTestInfo(0, nullptr, text.data(), static_cast<u32>(text.size())));
            (void)VidShouldReqIFrame(rx.strmNo);
            EXPECT_EQ(0u, VidDeInitProcChannel(other));
        }
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return Unread(rx.strmNo) == 0; }));
        stop.store(true);
        reader.join();
        // This is a lower bound because polls that find the buffer empty are counted as well.
        EXPECT_GE(PollCount(rx.strmNo), 10u);   // 40 packets, 4 to a frame
    });
}

TEST(VidChannelPath, InitInstallsTheHooksOfItsDirection)
{
    InUserChild([](u32 user) {
        PathStream rx(user, RecvNo(3));
        PathStream tx(user, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 4));
        ASSERT_EQ(0u, VidInitProcChannel(rx.strmNo));
        ASSERT_EQ(0u, VidInitProcChannel(tx.strmNo));
        EXPECT_NE(nullptr, rx.ch->recvFn);
        ASSERT_NE(nullptr, rx.ch->appRecovery);
        EXPECT_EQ(VID_NACK_STACK_CHOOSES, rx.ch->appRecovery(rx.strmNo, nullptr));   // no request: the stack's list
        EXPECT_NE(nullptr, rx.ch->recvNotify);
        EXPECT_EQ(nullptr, tx.ch->recvFn);
        EXPECT_EQ(nullptr, tx.ch->appRecovery);
        // The hook pointers are the ones the stream layer calls, so a send stream must have no
        // receive or recovery function, while both directions have a notify.
        ASSERT_NE(nullptr, tx.ch->recvNotify);
        // The send stream's notify is the NAL priority marking.
        Bytes bytes = Rtp(1, false, {0xBE, 0xDE, 0x00, 0x03, 0x1A, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x41}, 0x10);
        RTP_BUFFER *b = RtpAllocBufferType();
        ASSERT_NE(nullptr, b);
        memcpy(b->pData, bytes.data(), bytes.size());
        b->dataLen = static_cast<u32>(bytes.size());
        const u8 marks[3] = {2, 0, 0};
        VidStreamBufferWriteExtra(b, marks, sizeof(marks));
        tx.ch->recvNotify(tx.strmNo, b);
        // Byte 17 follows the 12-byte header, the 4-byte extension header and the element header.
        // The value 0x30 is priority 3 in bits 4 and 5. Copying NRI 2 from NAL 0x41 would have
        // given 0x20, so this also shows that rule 2 was applied.
        EXPECT_EQ(0x30, b->pData[17]);
        RtpFreeBuffer(b);
    });
}

TEST(VidChannelPath, NalPriorityIsMarkedByTheProducersRule)
{
    // 12-byte one-byte-form extension (first element's data byte at 17),
    // then the NAL header.
    auto packet = [](u8 nal, u8 cc = 0, u16 profile = 0xBEDE, u16 words = 3) {
        // Each CSRC adds four bytes ahead of the extension, so with two of them the data byte
        // moves from 17 to 25.
        Bytes b = Rtp(1, false, {}, static_cast<u8>(0x10 | cc));
        b.insert(b.end(), 4u * cc, 0xCC);
        b.push_back(static_cast<u8>(profile >> 8));
        b.push_back(static_cast<u8>(profile));
        b.push_back(static_cast<u8>(words >> 8));
        b.push_back(static_cast<u8>(words));
        for (u32 i = 0; i < 4u * words; i++) {
            // 0xC5 has bits 4 and 5 clear and others set, so a write that spills outside the field
            // shows up in the comparison.
            b.push_back(i == 0 ? 0x1A : 0xC5);   // element header, then data with the field clear
        }
        b.push_back(nal);
        b.push_back(0x9A);
        return b;
    };
    auto set = [](Bytes b, size_t at, u8 value) {
        // Replaces bits 4 and 5 and keeps the rest: 0xC5 with value 2 becomes 0xE5.
        b[at] = static_cast<u8>((b[at] & ~0x30) | (value << 4));
        return b;
    };
    Bytes noExt = Rtp(1, false, {0x41, 0x9A});
    struct Case {
        const char *what;
        Bytes in;
        Bytes marks;
        Bytes out;
    };
    // The first mark selects the rule. Rule 1 copies the NRI of the NAL header, except that NRI 2
    // is lowered to 1 when the other two marks are both 1. Rule 2 writes 3 whatever the NAL is.
    // With two-byte elements the element header is one byte longer, which puts the data at 18.
    // Where in and out are equal, the packet must come back untouched.
    const std::vector<Case> cases = {
        {"rule 1, base layer with NRI 2", packet(0x41), {1, 1, 1}, set(packet(0x41), 17, 1)},
        {"rule 1, layer 0 copies NRI 2", packet(0x41), {1, 1, 0}, set(packet(0x41), 17, 2)},
        {"rule 1, not scalable copies NRI 2", packet(0x41), {1, 0, 1}, set(packet(0x41), 17, 2)},
        {"rule 1, base layer with NRI 3", packet(0x61), {1, 1, 1}, set(packet(0x61), 17, 3)},
        {"rule 1, NRI 0", packet(0x01), {1, 1, 1}, set(packet(0x01), 17, 0)},
        {"rule 2 whatever the NAL", packet(0x01), {2, 0, 0}, set(packet(0x01), 17, 3)},
        {"rule 2 behind two CSRC", packet(0x41, 2), {2, 0, 0}, set(packet(0x41, 2), 25, 3)},
        {"rule 1 behind two CSRC", packet(0x41, 2), {1, 1, 0}, set(packet(0x41, 2), 25, 2)},
        {"rule 1, NAL behind a one-word extension", packet(0x61, 0, 0xBEDE, 1), {1, 0, 0},
         set(packet(0x61, 0, 0xBEDE, 1), 17, 3)},
        {"rule 2, two-byte elements", packet(0x41, 0, 0x1000, 1), {2, 0, 0}, set(packet(0x41, 0, 0x1000, 1), 18, 3)},
        {"other rule", packet(0x41), {3, 1, 1}, packet(0x41)},
        {"rule 0", packet(0x41), {0, 1, 1}, packet(0x41)},
        {"no extension", noExt, {2, 0, 0}, noExt},
        {"extension without a word", packet(0x41, 0, 0xBEDE, 0), {2, 0, 0}, packet(0x41, 0, 0xBEDE, 0)},
        {"unknown profile", packet(0x41, 0, 0x1001), {2, 0, 0}, packet(0x41, 0, 0x1001)},
        {"no side information", packet(0x41), {}, packet(0x41)},
        {"side information too short", packet(0x41), {1, 1}, packet(0x41)},
    };
    InPathChild([&](mp_test::LogFixture *) {
        for (const Case &c : cases) {
            RTP_BUFFER *b = RtpAllocBufferType();
            ASSERT_NE(nullptr, b);
            memcpy(b->pData, c.in.data(), c.in.size());
            b->dataLen = static_cast<u32>(c.in.size());
            // An empty list skips the write, so that case runs on a buffer that was given no side
            // information at all.
            if (!c.marks.empty()) {
                VidStreamBufferWriteExtra(b, c.marks.data(), static_cast<u32>(c.marks.size()));
            }
            VidSetRtpExtendNriBySvcLayer(1, b);
            EXPECT_EQ(c.out, Bytes(b->pData, b->pData + b->dataLen)) << c.what;
            RtpFreeBuffer(b);
        }
        VidSetRtpExtendNriBySvcLayer(1, nullptr);
        // The trace reads only what the packet holds.
        RTP_BUFFER *b = RtpAllocBufferType();
        ASSERT_NE(nullptr, b);
        // Eleven bytes is one short of an RTP header, so the trace cannot count on a complete one.
        b->dataLen = 11;
        PrintRtp(1, b, 0);
        PrintRtp(1, nullptr, 1);
        RtpFreeBuffer(b);
    });
}

}  // namespace
