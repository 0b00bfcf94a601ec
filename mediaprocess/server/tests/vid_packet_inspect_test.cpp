// Video packet inspection over buffers of the real RTP pool: the header
// check, header length and payload start, the H.264/H.265 types behind
// their fragmentation and aggregation headers, SEI/SPS/VPS/key-frame
// tests, the recovery tail, the damage mark, sequence arithmetic and the
// side information. Truncated packets give the neutral result.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "os_log.h"
#include "rtp_test_pool.h"
#include "vid_channel.h"

namespace {

using Bytes = std::vector<u8>;

// Runs fn in a child with a pool of the RTP stack's buffers.
void WithPool(const std::function<void()> &fn)
{
    // The directory object is made outside the child's lambda, so it outlives the call that runs
    // the child logging into it.
    nuvi::testing::TempDir tmp;
    nuvi::testing::ExpectChildPasses([&] {
        ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
        // The pool is built inside the child, so a Buf can be made only within fn. A failed
        // ASSERT_TRUE leaves the lambda before fn could run without buffers.
        rtp_test::Pool pool(64);
        ASSERT_TRUE(pool.ok());
        fn();
    });
}

// An RTP packet: CC CSRC words, with X an extension of extWords words, then
// the payload.
struct Rtp {
    // Build puts this into the low four bits of the first byte without masking, so it must stay
    // within 0 .. 15; 16 would set the X bit.
    u8 cc = 0;
    bool x = false;
    u16 profile = 0xBEDE;
    u16 extWords = 0;
    Bytes payload;
    // Setting this apart from extWords lets a packet announce more extension than it carries.
    // 0xFFFFFFFF stands for the default, so it cannot be used as a size.
    u32 extBytes = 0xFFFFFFFF;   // extension data bytes present (default: 4 x extWords)
};

// Writes the packet in wire order: 12 fixed bytes, 4 bytes for each CSRC, the 4-byte extension
// head with its data, then the payload. Nothing here checks that the fields agree, since the cases
// need packets that contradict themselves.
Bytes Build(const Rtp &p)
{
    // 0x80 is RTP version 2, 0x10 the X bit, the low four bits CC; CC = 2 with X gives 0x92. The
    // sequence number is 0x1234, the timestamp 0x0BB8 and the SSRC 0xDEADBEEF, both numbers of
    // more than one byte in network order.
    Bytes b = {static_cast<u8>(0x80 | (p.x ? 0x10 : 0) | p.cc), 0xE0, 0x12, 0x34, 0, 0, 0x0B, 0xB8,
               0xDE, 0xAD, 0xBE, 0xEF};
    b.insert(b.end(), 4u * p.cc, 0xCC);
    if (p.x) {
        b.push_back(static_cast<u8>(p.profile >> 8));
        b.push_back(static_cast<u8>(p.profile));
        // The announced length counts 32-bit words and leaves out the 4-byte extension head
        // itself.
        b.push_back(static_cast<u8>(p.extWords >> 8));
        b.push_back(static_cast<u8>(p.extWords));
        b.insert(b.end(), p.extBytes != 0xFFFFFFFF ? p.extBytes : 4u * p.extWords, 0xEE);
    }
    b.insert(b.end(), p.payload.begin(), p.payload.end());
    return b;
}

// A pool buffer holding bytes; freed with the object.
class Buf {
public:
    // Copies the bytes into a buffer fresh from the pool. The caller must keep them within the
    // buffer's data area. A failed allocation is reported and leaves buf_ null.
    explicit Buf(const Bytes &bytes)
    {
        buf_ = RtpAllocBufferType();
        EXPECT_NE(nullptr, buf_);
        if (buf_ != nullptr) {
            // data() of an empty vector may be null, which memcpy must not be given even for a
            // length of 0; dataLen is still set to 0 below.
            if (!bytes.empty()) {
                memcpy(buf_->pData, bytes.data(), bytes.size());
            }
            // The inspected functions learn the packet's end from dataLen, so a truncated case is
            // made by copying fewer bytes and setting this to match.
            buf_->dataLen = static_cast<u32>(bytes.size());
        }
    }
    explicit Buf(const Rtp &p) : Buf(Build(p)) {}
    ~Buf() { RtpFreeBuffer(buf_); }
    // A copy would hold the same pointer and return the buffer to the pool twice.
    Buf(const Buf &) = delete;
    Buf &operator=(const Buf &) = delete;
    RTP_BUFFER *get() const { return buf_; }
    // Lets a Buf be handed straight to the functions under test; ownership stays with the object.
    operator RTP_BUFFER *() const { return buf_; }

private:
    RTP_BUFFER *buf_ = nullptr;
};

// With neither CSRC nor extension the payload starts at byte 12.
Rtp Payload(const Bytes &payload)
{
    Rtp p;
    p.payload = payload;
    return p;
}

// A packet with CC = 2 and a two-word extension before the payload.
Rtp CsrcAndExt(const Bytes &payload)
{
    // The payload starts at byte 32: 12 fixed bytes, 8 of CSRC words, 4 of extension head and 8 of
    // extension data. Code that forgets the CSRC list would read at 24, inside the extension.
    Rtp p;
    p.cc = 2;
    p.x = true;
    p.extWords = 2;
    p.payload = payload;
    return p;
}

// A result of 0 accepts the packet and 1 refuses it. Each verdict has its own counter: 62 for a
// fixed header or CSRC list that is cut, 63 for a cut extension head, 64 for the profile, 65 for
// an extension past the packet's end and 66 for acceptance.
TEST(VidPacketInspect, HeaderCheckReadsProfileAndLengthBehindTheCsrcList)
{
    struct Case {
        const char *what;
        Bytes bytes;
        u32 result;
        u32 counter;   // the counter of the verdict
    };
    Rtp twoByte;
    twoByte.x = true;
    twoByte.profile = 0x1000;
    twoByte.extWords = 1;
    Rtp oneByte = twoByte;
    oneByte.profile = 0xBEDE;
    Rtp unknown = twoByte;
    // One bit away from the accepted 0x1000, so the profile is seen to be compared in full.
    unknown.profile = 0x1001;
    Rtp tooLong = twoByte;
    tooLong.extWords = 3;
    // Three words announce 12 bytes but 8 follow, so the packet ends at byte 24 where the
    // extension would end at 28. With 12 bytes present it ends exactly at 28 and is accepted.
    tooLong.extBytes = 8;
    Rtp fits = tooLong;
    fits.extBytes = 12;
    Rtp csrcExt = CsrcAndExt({0x65});
    // The payload is left empty because its bytes would otherwise stand in for the missing
    // extension byte and make the length fit again.
    Rtp csrcExtCut = CsrcAndExt({});
    csrcExtCut.extBytes = 7;
    Bytes twelve = Build(Rtp());
    Bytes eleven(twelve.begin(), twelve.end() - 1);
    Rtp csrc;
    csrc.cc = 2;
    Bytes csrcShort = Build(csrc);
    // Two CSRC words need 20 bytes; 19 remain, though the fixed header is complete.
    csrcShort.pop_back();
    Rtp extHead;
    extHead.x = true;
    Bytes extHeadShort = Build(extHead);
    // A header with an empty extension has 16 bytes, so 15 cuts the last byte of the length field.
    extHeadShort.resize(15);
    const std::vector<Case> cases = {
        {"plain 12 bytes", twelve, 0, 66},
        {"11 bytes", eleven, 1, 62},
        {"CC=2 without its last CSRC byte", csrcShort, 1, 62},
        {"X set, extension head cut", extHeadShort, 1, 63},
        {"two-byte profile", Build(twoByte), 0, 66},
        {"one-byte profile", Build(oneByte), 0, 66},
        {"profile 0x1001", Build(unknown), 1, 64},
        {"extension longer than the packet", Build(tooLong), 1, 65},
        {"extension ends with the packet", Build(fits), 0, 66},
        {"CC=2 with X", Build(csrcExt), 0, 66},
        {"CC=2 with X, extension cut", Build(csrcExtCut), 1, 65},
    };
    WithPool([&] {
        for (const Case &c : cases) {
            Buf b(c.bytes);
            // The counters keep running from case to case, so each one is compared with its value
            // just before the call.
            const u32 before = VidGetTestCounter(c.counter);
            EXPECT_EQ(c.result, VidRTPCheck(b)) << c.what;
            EXPECT_EQ(before + 1, VidGetTestCounter(c.counter)) << c.what;
        }
        Buf empty(Bytes{});
        EXPECT_EQ(1u, VidRTPCheck(empty));
        EXPECT_EQ(1u, VidRTPCheck(nullptr));
        // An extension present is counted before it is judged.
        Buf ext(Build(unknown));
        // The refused profile adds to counter 64, as the table shows, and also to 63; one call can
        // therefore move two counters.
        const u32 before = VidGetTestCounter(63);
        (void)VidRTPCheck(ext);
        EXPECT_EQ(before + 1, VidGetTestCounter(63));
    });
}

// The length is 12, plus 4 and 4 x words when X is set. To reach the payload a caller still has to
// add 4 x CC: the packet with CC = 2 and two words gives 24, and its payload starts at 24 + 8 =
// 32.
TEST(VidPacketInspect, HeaderLengthLeavesOutTheCsrcList)
{
    Rtp ext3;
    ext3.x = true;
    ext3.extWords = 3;
    Rtp ext0;
    ext0.x = true;
    Rtp csrcOnly;
    csrcOnly.cc = 3;
    Rtp cut = ext0;
    Bytes cutBytes = Build(cut);
    cutBytes.resize(15);
    struct Case {
        const char *what;
        Bytes bytes;
        u32 len;
    };
    const std::vector<Case> cases = {
        {"no extension", Build(Rtp()), 12},
        {"CSRC list only", Build(csrcOnly), 12},
        {"empty extension", Build(ext0), 16},
        {"three-word extension", Build(ext3), 28},
        {"CC=2 with a two-word extension", Build(CsrcAndExt({})), 24},
        {"extension length cut", cutBytes, 0},
        {"empty packet", Bytes{}, 0},
    };
    WithPool([&] {
        for (const Case &c : cases) {
            Buf b(c.bytes);
            // A readable header is at least 12 long, so 0 can stand for one whose length cannot be
            // told.
            EXPECT_EQ(c.len, VidGetRtpHeadLen(b)) << c.what;
        }
        EXPECT_EQ(0u, VidGetRtpHeadLen(nullptr));
    });
}

// H.264 keeps the type in the low five bits of the first byte, H.265 in the six bits below the top
// one. 0x7C gives 28, an FU-A, so the type comes from the FU header: 0x85 & 0x1F = 5. H.265 0x62
// >> 1 = 49 is an FU, and 0x95 & 0x3F = 21.
TEST(VidPacketInspect, NalTypeIsReadBehindFragmentationAndAggregation)
{
    struct Case {
        const char *what;
        u32 codec;
        Rtp packet;
        u32 type;
    };
    const u32 avc = VID_PROTO_H264;
    const u32 hevc = VID_PROTO_H265;
    // An aggregation packet is typed by its first unit, which follows a two-byte size. In 0x78
    // 0x00 0x0A 0x67 the unit starts at the fourth byte, 0x67 & 0x1F = 7. In H.265 the packet's
    // own header takes two bytes, so the unit starts at the fifth: 0x40 >> 1 = 32. A packet that
    // ends before the needed byte gives 0.
    const std::vector<Case> cases = {
        {"IDR slice", avc, Payload({0x65, 0x88}), 5},
        {"P slice", avc, Payload({0x41, 0x9A}), 1},
        {"FU-A of an IDR slice", avc, Payload({0x7C, 0x85, 0x00}), 5},
        {"FU-A of a P slice", avc, Payload({0x5C, 0x41, 0x00}), 1},
        {"STAP-A with an SPS first", avc, Payload({0x78, 0x00, 0x0A, 0x67, 0x42}), 7},
        {"payload behind CC=2 and X", avc, CsrcAndExt({0x67, 0x42}), 7},
        {"FU-A behind CC=2 and X", avc, CsrcAndExt({0x7C, 0x85}), 5},
        {"no payload", avc, Payload({}), 0},
        {"FU-A without its FU header", avc, Payload({0x7C}), 0},
        {"STAP-A without its first unit", avc, Payload({0x78, 0x00, 0x0A}), 0},
        {"no payload behind CC=2 and X", avc, CsrcAndExt({}), 0},
        {"IDR_W_RADL", hevc, Payload({0x26, 0x01, 0xAF}), 19},
        {"TRAIL_R", hevc, Payload({0x02, 0x01}), 1},
        {"FU of an IDR", hevc, Payload({0x62, 0x01, 0x13, 0x00}), 19},
        {"FU start of a CRA", hevc, Payload({0x62, 0x01, 0x95}), 21},
        {"AP with a VPS first", hevc, Payload({0x60, 0x01, 0x00, 0x10, 0x40, 0x01}), 32},
        {"prefix SEI", hevc, Payload({0x4E, 0x01, 0xAD}), 39},
        {"one byte", hevc, Payload({0x26}), 0},
        {"FU without its FU header", hevc, Payload({0x62, 0x01}), 0},
        {"AP without its first unit", hevc, Payload({0x60, 0x01, 0x00, 0x10}), 0},
    };
    WithPool([&] {
        for (const Case &c : cases) {
            Buf b(c.packet);
            EXPECT_EQ(c.type, c.codec == avc ? VidGetH264NalType(b) : VidGetH265NalType(b)) << c.what;
        }
        EXPECT_EQ(0u, VidGetH264NalType(nullptr));
        EXPECT_EQ(0u, VidGetH265NalType(nullptr));
    });
}

// A packet is a recovery SEI when both the NAL type and the payload type fit its codec: type 6
// with 0xAC in H.264, prefix SEI 39 with 0xAD in H.265. The H.265 suffix SEI, 0x50 >> 1 = 40, does
// not count, and a codec that is neither gives false.
TEST(VidPacketInspect, RecoverySeiByCodecAndPayloadType)
{
    struct Case {
        const char *what;
        Rtp packet;
        u32 codec;
        bool sei;
        // The payload type readers return the byte at a fixed place, the second of the payload for
        // H.264 and the third for H.265, without looking at the NAL type. The IDR followed by 0xAC
        // therefore still gives 0xAC.
        u32 pt264;
        u32 pt265;
    };
    const std::vector<Case> cases = {
        {"H.264 SEI 0xAC", Payload({0x06, 0xAC, 0x01}), VID_PROTO_H264, true, 0xAC, 0x01},
        {"H.264 SEI 0xAD", Payload({0x06, 0xAD, 0x01}), VID_PROTO_H264, false, 0xAD, 0x01},
        {"H.264 SEI 0xAF (SEC6)", Payload({0x06, 0xAF}), VID_PROTO_H264, false, 0xAF, 0},
        {"H.264 IDR then 0xAC", Payload({0x65, 0xAC}), VID_PROTO_H264, false, 0xAC, 0},
        {"H.264 SEI without its payload type", Payload({0x06}), VID_PROTO_H264, false, 0, 0},
        {"H.265 prefix SEI 0xAD", Payload({0x4E, 0x01, 0xAD}), VID_PROTO_H265, true, 0x01, 0xAD},
        {"H.265 prefix SEI 0xAC", Payload({0x4E, 0x01, 0xAC}), VID_PROTO_H265, false, 0x01, 0xAC},
        {"H.265 suffix SEI 0xAD", Payload({0x50, 0x01, 0xAD}), VID_PROTO_H265, false, 0x01, 0xAD},
        {"H.265 SEI without its payload type", Payload({0x4E, 0x01}), VID_PROTO_H265, false, 0x01, 0},
        {"H.264 SEI 0xAC, other codec", Payload({0x06, 0xAC, 0x01}), 3, false, 0xAC, 0x01},
        {"H.264 SEI 0xAC behind CC=2 and X", CsrcAndExt({0x06, 0xAC}), VID_PROTO_H264, true, 0xAC, 0},
    };
    WithPool([&] {
        for (const Case &c : cases) {
            Buf b(c.packet);
            EXPECT_EQ(c.sei, VidIsSeiPackage(b, c.codec)) << c.what;
            EXPECT_EQ(c.pt264, VidGetH264SeiPt(b)) << c.what;
            EXPECT_EQ(c.pt265, VidGetH265SeiPt(b)) << c.what;
        }
        EXPECT_FALSE(VidIsH264SeiPackage(nullptr));
        EXPECT_FALSE(VidIsH265SeiPackage(nullptr));
    });
}

// SPS, PPS and IDR of H.264 make a key frame here, also behind FU-A and STAP-A. The H.265 VPS does
// not: read as H.264, 0x40 & 0x1F is type 0.
TEST(VidPacketInspect, ParameterSetsAndKeyFramesAreRecognisedAndCounted)
{
    // Its payload alone would be an IDR; the refused extension profile has to stop the test before
    // the NAL type is used.
    Rtp badProfile = Payload({0x65});
    badProfile.x = true;
    badProfile.profile = 0x1001;
    struct Case {
        const char *what;
        Rtp packet;
        bool sps;
        bool vps;
        bool key;
    };
    const std::vector<Case> cases = {
        {"H.264 SPS", Payload({0x67, 0x42}), true, false, true},
        {"H.264 PPS", Payload({0x68, 0xCE}), false, false, true},
        {"H.264 IDR", Payload({0x65, 0x88}), false, false, true},
        {"FU-A of an IDR", Payload({0x7C, 0x85, 0x00}), false, false, true},
        {"STAP-A with an SPS", Payload({0x78, 0x00, 0x0A, 0x67}), true, false, true},
        {"P slice", Payload({0x21, 0x9A}), false, false, false},
        {"FU-A of a P slice", Payload({0x5C, 0x01}), false, false, false},
        {"H.265 VPS", Payload({0x40, 0x01, 0x0C}), false, true, false},
        {"IDR failing the header check", badProfile, false, false, false},
    };
    WithPool([&] {
        for (const Case &c : cases) {
            Buf b(c.packet);
            const u32 sps = VidGetTestCounter(14);
            const u32 vps = VidGetTestCounter(15);
            EXPECT_EQ(c.sps, VidIsSpsPackage(b)) << c.what;
            EXPECT_EQ(c.vps, VidIsH265VpsPackage(b)) << c.what;
            // Both counters are checked before VidIsIFrame runs, so nothing it may count can
            // disturb the comparison.
            EXPECT_EQ(sps + (c.sps ? 1 : 0), VidGetTestCounter(14)) << c.what;
            EXPECT_EQ(vps + (c.vps ? 1 : 0), VidGetTestCounter(15)) << c.what;
            EXPECT_EQ(c.key, VidIsIFrame(b)) << c.what;
            // Starts as the opposite of the expected value, so the call must write the flag in
            // both outcomes.
            bool found = !c.key;
            EXPECT_EQ(c.key, VidHasIFrameInAjb(b, &found)) << c.what;
            EXPECT_EQ(c.key, found) << c.what;
        }
        Buf idr(Payload({0x65}));
        // Without a place for the flag the answer is false even for an IDR.
        EXPECT_FALSE(VidHasIFrameInAjb(idr, nullptr));
        EXPECT_FALSE(VidIsIFrame(nullptr));
    });
}

TEST(VidPacketInspect, SsrcIsTheWordAsStored)
{
    WithPool([] {
        Buf b(Payload({0x41}));
        u32 stored = 0;
        // memcpy takes the four bytes from offset 8 as they lie, without a byte swap, just as
        // VidGetRtpSsrc must return them. A little-endian machine sees 0xEFBEADDE, so the value is
        // fit for comparison with other stored words, not for printing as the SSRC.
        memcpy(&stored, b.get()->pData + 8, sizeof(stored));
        EXPECT_EQ(stored, VidGetRtpSsrc(b));
        const u8 *bytes = reinterpret_cast<const u8 *>(&stored);
        EXPECT_EQ(0xDE, bytes[0]);   // network order in memory
        Bytes cut = Build(Rtp());
        // The SSRC takes bytes 8 .. 11; a packet of 11 bytes lacks the last one.
        cut.resize(11);
        Buf shortBuf(cut);
        EXPECT_EQ(0u, VidGetRtpSsrc(shortBuf));
        EXPECT_EQ(0u, VidGetRtpSsrc(nullptr));
    });
}

TEST(VidPacketInspect, RecoveryTailDropsEmulationPreventionBeforeTheExtensionIsTaken)
{
    struct Case {
        const char *what;
        Bytes tail;    // the packet's last bytes
        // n is how many bytes at the packet's end are looked at, m how many the extension takes.
        // The extension ends four bytes before the end, so m + 4 bytes must remain after the
        // removal.
        u32 n;
        u32 m;
        Bytes ext;     // empty: nothing written
    };
    // In the second case 06 00 00 03 01 A1 .. loses its 03 and 10 bytes remain; the extension
    // starts 8 before the end, at index 2, and reads 00 01 A1 A2. Nine bytes that lose three 03
    // leave 6, fewer than the 8 needed, so nothing is written.
    const std::vector<Case> cases = {
        {"SEC3 tail", {0x06, 0xAC, 0x07, 0xA1, 0xA2, 0xA3, 0xA4, 0x80, 0x81, 0x82, 0x83}, 11, 4,
         {0xA1, 0xA2, 0xA3, 0xA4}},
        {"SEC3 tail with 00 00 03 01", {0x06, 0x00, 0x00, 0x03, 0x01, 0xA1, 0xA2, 0xA3, 0xA4, 0x80, 0x81}, 11, 4,
         {0x00, 0x01, 0xA1, 0xA2}},
        {"SEC3 tail with 00 00 01 and no 03", {0x06, 0x00, 0x00, 0x01, 0x02, 0xA1, 0xA2, 0xA3, 0xA4, 0x80, 0x81},
         11, 4, {0x01, 0x02, 0xA1, 0xA2}},
        {"three zeros keep their 03", {0x00, 0x00, 0x00, 0x03, 0xA1, 0xA2, 0xA3, 0xA4, 0x80, 0x81, 0x82}, 11, 4,
         {0x03, 0xA1, 0xA2, 0xA3}},
        {"SEC6 tail",
         {0x06, 0xAF, 0x0D, 0x00, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0x80, 0x81, 0x82, 0x83, 0x84}, 17,
         8, {0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0x80}},
        {"too many 03 removed", {0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03}, 9, 4, {}},
        {"tail shorter than the extension", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}, 7, 4, {}},
    };
    WithPool([&] {
        for (const Case &c : cases) {
            // Three bytes stand in front of the tail, so reading from the payload's start instead
            // of counting back from the packet's end would give a wrong extension.
            Bytes payload = {0x41, 0x42, 0x43};
            payload.insert(payload.end(), c.tail.begin(), c.tail.end());
            Buf b(Payload(payload));
            // The fill value shows whether the output was touched; a refused tail must leave it as
            // it was.
            Bytes ext(c.m, 0x5A);
            Bytes work(c.n, 0);
            VidGetRtpRsExt(b, ext.data(), c.m, work.data(), c.n);
            EXPECT_EQ(c.ext.empty() ? Bytes(c.m, 0x5A) : c.ext, ext) << c.what;
        }
        // A packet shorter than the tail is not read.
        Bytes ext(4, 0x5A);
        Bytes work(64, 0);
        Buf shortBuf(Bytes{0x80, 0x60, 0x00});
        VidGetRtpRsExt(shortBuf, ext.data(), 4, work.data(), 11);
        EXPECT_EQ(Bytes(4, 0x5A), ext);
        VidGetRtpRsExt(nullptr, ext.data(), 4, work.data(), 11);
        VidGetRtpRsExt(shortBuf, nullptr, 4, work.data(), 3);
        VidGetRtpRsExt(shortBuf, ext.data(), 4, nullptr, 3);
        EXPECT_EQ(Bytes(4, 0x5A), ext);
    });
}

// The marked byte lies at headLen + 4 x CC, with CC taken from the data itself, as
// VidGetRtpHeadLen leaves the CSRC list out. For CC = 2 and a head length of 24 that is byte 32.
TEST(VidPacketInspect, ForbiddenBitMarksTheFirstNalByteWithinTheData)
{
    struct Case {
        const char *what;
        Bytes data;
        u32 headLen;
        int at;   // the byte marked, -1 none
    };
    Rtp csrc = Payload({0x41, 0x00});
    csrc.cc = 2;
    const std::vector<Case> cases = {
        {"plain", Build(Payload({0x41, 0x00})), 12, 12},
        {"behind two CSRC", Build(csrc), 12, 20},
        {"behind CC=2 and X", Build(CsrcAndExt({0x65})), 24, 32},
        {"head length past the data", Build(Payload({0x41})), 13, -1},
        {"no data behind the header", Build(Rtp()), 12, -1},
    };
    for (const Case &c : cases) {
        Bytes d = c.data;
        VidSetForbiddenBit(d.data(), static_cast<u32>(d.size()), c.headLen);
        for (size_t i = 0; i < d.size(); i++) {
            // Comparing the whole packet also catches a write to a wrong place. At the marked byte
            // 0x41 becomes 0xC1.
            EXPECT_EQ(static_cast<int>(i) == c.at ? (c.data[i] | 0x80) : c.data[i], d[i]) << c.what << " " << i;
        }
    }
    u8 one = 0x00;
    VidSetForbiddenBit(&one, 0, 0);
    EXPECT_EQ(0u, one);
    VidSetForbiddenBit(nullptr, 10, 0);
}

// The difference takes the short way round the 65536 numbers: 2 - 65534 = -65532 becomes 4, and 0
// - 32769 becomes 32767. A distance of exactly 32768 keeps the sign of the plain subtraction, so
// the result needs more than 16 bits.
TEST(VidPacketInspect, SequenceArithmeticAcrossTheWrap)
{
    struct Diff {
        u16 a;
        u16 b;
        i32 d;
    };
    for (const Diff &c : std::vector<Diff>{{2, 65534, 4}, {65534, 2, -4}, {32768, 0, 32768}, {0, 32768, -32768},
                                           {0, 32769, 32767}, {100, 90, 10}, {7, 7, 0}}) {
        EXPECT_EQ(c.d, VidBaseSystemU16Diff(c.a, c.b)) << c.a << " " << c.b;
    }
    // A distance equal to the threshold still passes: 5 to 7 with 2 is true, 5 to 8 is not. Equal
    // numbers and a b that lies behind a are refused.
    struct Ahead {
        u16 a;
        u16 b;
        u16 th;
        bool result;
    };
    for (const Ahead &c : std::vector<Ahead>{{65534, 1, 2, true},
                                             {5, 8, 2, false},
                                             {65535, 0, 0, false},
                                             {5, 7, 2, true},
                                             {5, 5, 2, false},
                                             {8, 5, 2, false},
                                             {65535, 1, 1, false},
                                             {65535, 0, 1, true}}) {
        EXPECT_EQ(c.result, VidIsLessThesholdOfAbsDiff(c.a, c.b, c.th)) << c.a << " " << c.b << " " << c.th;
    }
    // Both ends belong to the group, and one with first above last runs across the wrap: 65530 ..
    // 3 holds 65533 and 1 but not 65529. A group whose ends are equal contains nothing, not even
    // that number.
    struct Inside {
        u16 first;
        u16 last;
        u16 seq;
        bool result;
    };
    for (const Inside &c : std::vector<Inside>{{65530, 3, 1, true},
                                               {65530, 3, 100, false},
                                               {65530, 3, 65533, true},
                                               {65530, 3, 65529, false},
                                               {10, 10, 10, false},
                                               {100, 105, 100, true},
                                               {100, 105, 105, true},
                                               {100, 105, 106, false},
                                               {100, 105, 99, false}}) {
        EXPECT_EQ(c.result, VidIsSeqInsideRsGroup(c.first, c.last, c.seq)) << c.first << " " << c.last << " " << c.seq;
    }
}

TEST(VidPacketInspect, SideInformationIsWrittenOnlyWithBytes)
{
    WithPool([] {
        Buf b(Payload({0x41}));
        u8 *extra = nullptr;
        EXPECT_EQ(0u, VidStreamBufferGetExtra(b, &extra));
        const u8 marks[3] = {1, 1, 1};
        // A length of 0, missing data or a missing buffer leaves the side information absent, so
        // its presence always means that bytes were given.
        VidStreamBufferWriteExtra(b, marks, 0);
        EXPECT_EQ(0u, VidStreamBufferGetExtra(b, &extra));
        VidStreamBufferWriteExtra(b, nullptr, 3);
        VidStreamBufferWriteExtra(nullptr, marks, 3);
        EXPECT_EQ(0u, VidStreamBufferGetExtra(b, &extra));
        VidStreamBufferWriteExtra(b, marks, sizeof(marks));
        ASSERT_EQ(3u, VidStreamBufferGetExtra(b, &extra));
        ASSERT_NE(nullptr, extra);
        EXPECT_EQ(0, memcmp(marks, extra, sizeof(marks)));
        // The length is withheld when there is no place for the pointer, unlike RtpBufferGetExtra,
        // which the recovery tests call with null to ask for the length alone.
        EXPECT_EQ(0u, VidStreamBufferGetExtra(b, nullptr));
        EXPECT_EQ(0u, VidStreamBufferGetExtra(nullptr, &extra));
    });
}

}  // namespace
