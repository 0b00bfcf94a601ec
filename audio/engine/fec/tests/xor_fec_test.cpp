// The XOR FEC through its public functions: which media packets an FEC
// packet follows per make mode, its layout on the wire, rebuilding on the
// decoder, the error codes, creation checks and channel lengths, and the
// packet cache under sequence jumps.
#include "xor_fec_test_support.h"

#include <algorithm>
#include <random>

#include "afec_internal.h"

namespace xorfec {

namespace {

// Media packets go into an encoder, the output functions append what comes out to the collection
// behind Out(), and the decoder tests feed those FEC packets to a decoder while holding some media
// back. That collection is shared by every encoder and decoder here, so it is emptied before each
// test and again between the rows of a table. Make() produces ready streams of media with their
// FEC packets and leaves the collection as it found it. One cache test goes below the public
// functions and checks entry order and slot ownership directly.
class XorFecTest : public ::testing::Test {
protected:
    void SetUp() override { Out().Clear(); }
};

// ---- the encoder ----

TEST_F(XorFecTest, FecPacketsFollowTheMakeMode)
{
    struct Case {
        const char *name;
        u32 mode;
        std::vector<u16> seqs;
        // A base names the older of the two members, so it is one less than the packet that
        // triggered the FEC. In mode 1, packets 4, 5, 7 and 8 leave remainder 1 or 2 when divided
        // by 3, which gives the bases 3, 4, 6 and 7.
        std::vector<u16> snBases;  // of the FEC packets, in order
    };
    const Case cases[] = {
        {"mode 0: after every packet but the first", 0, {10, 11, 12}, {10, 11}},
        {"mode 0 across the wrap", 0, {65534, 65535, 0, 1}, {65534, 65535, 0}},
        {"mode 1: remainders 1 and 2", 1, {3, 4, 5, 6, 7, 8, 9}, {3, 4, 6, 7}},
        {"mode 2: even numbers", 2, {3, 4, 5, 6, 7, 8}, {3, 5, 7}},
        {"mode 3: remainder 2", 3, {3, 4, 5, 6, 7, 8, 9}, {4, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Out().Clear();
        // A fresh encoder per row: a cached packet of the row before could act as a predecessor,
        // and the FEC sequence counter has to start at 0 again for the check below.
        Encoder enc(EncRecord(c.mode));
        for (u16 s : c.seqs) {
            ASSERT_EQ(0u, enc.Encode(Rtp(s, s * 160u, 40)));
        }
        ASSERT_EQ(c.snBases.size(), Out().fec.size());
        for (size_t i = 0; i < c.snBases.size(); ++i) {
            const Bytes &f = Out().fec[i];
            EXPECT_EQ(c.snBases[i], Le16(f, 12));
            EXPECT_EQ(static_cast<u16>(i), SeqOf(f)) << "FEC sequence counter";
            EXPECT_EQ(kFecPt, f[1] & 0x7Fu);
            // The word at byte 16 holds the recovery type in its low byte and the mask in the
            // upper three. Mask 3 sets bits 0 and 1, the members base and base + 1.
            EXPECT_EQ(3u, Le32(f, 16) >> 8) << "mask 3";
            // The sum is cut to 16 bits before the multiplication, as the input timestamps were
            // made from 16-bit numbers: base 65535 gives member 0 and timestamp 0, not 65536 *
            // 160.
            EXPECT_EQ(static_cast<u16>(c.snBases[i] + 1) * 160u, TsOf(f)) << "the newest member's timestamp";
        }
    }
}

TEST_F(XorFecTest, FecPacketLayoutIsLittleEndianOverTheLongerMember)
{
    Encoder enc;
    // Payloads of 88 and 48 bytes, with the marker on the first packet only. Unequal lengths and a
    // single marker make the length recovery and the recovered M bit differ from zero.
    Bytes a = Rtp(0x0102, 0x0A0B0C0D, 88, kMediaPt, true);
    Bytes b = Rtp(0x0103, 0x01020304, 48);
    b[0] = 0x91;  // an extension bit to XOR
    ASSERT_EQ(0u, enc.Encode(a));
    ASSERT_EQ(0u, enc.Encode(b));
    ASSERT_EQ(1u, Out().fec.size());
    const Bytes &f = Out().fec[0];
    // 24 bytes of RTP and FEC header plus the longer payload of 88.
    ASSERT_EQ(112u, f.size());
    // The version bits of the two members cancel, so the first byte is 0x11: the extension bit and
    // the CSRC count of b alone.
    EXPECT_EQ(0x80 ^ 0x91, f[0]);
    EXPECT_EQ(0x80u | kFecPt, f[1]) << "M of one member, the FEC type";
    EXPECT_EQ(0x01020304u, TsOf(f));
    // SN base 0x0102, length recovery 88 ^ 48 = 104, PT recovery, mask 3, TS recovery
    const Bytes head(f.begin() + 12, f.begin() + 24);
    const u32 ts = 0x0A0B0C0Du ^ 0x01020304u;
    // The type byte is expected to be the media type itself, not the XOR of two equal types, which
    // would be 0. The timestamps XOR to 0x0B090F09, stored low byte first as 09 0F 09 0B.
    const Bytes want = {0x02, 0x01, 104, 0, kMediaPt, 3, 0, 0, static_cast<u8>(ts), static_cast<u8>(ts >> 8),
                        static_cast<u8>(ts >> 16), static_cast<u8>(ts >> 24)};
    EXPECT_EQ(want, head);
    for (size_t i = 0; i < 88; ++i) {
        // Past byte 48 the shorter member counts as zeros, so the bytes of the longer one appear
        // unchanged.
        const u8 x = i < 48 ? static_cast<u8>(a[12 + i] ^ b[12 + i]) : a[12 + i];
        ASSERT_EQ(x, f[24 + i]) << "payload byte " << i;
    }
}

TEST_F(XorFecTest, EncodingOffEmptiesTheCache)
{
    Encoder enc;
    ASSERT_EQ(0u, enc.Encode(Rtp(1, 0, 20)));
    FECENC_Status st = {0, 0};
    ASSERT_EQ(0u, FECENC_Control(enc.h(), FEC_CMD_SET, &st));
    // Packet 2 is turned away while encoding is off, with the result 2 and not an error. Packet 3
    // therefore finds no predecessor later, and the first pair is 3 and 4.
    EXPECT_EQ(FEC_ENC_OFF, enc.Encode(Rtp(2, 0, 20)));
    st = {1, 0};
    ASSERT_EQ(0u, FECENC_Control(enc.h(), FEC_CMD_SET, &st));
    ASSERT_EQ(0u, enc.Encode(Rtp(3, 0, 20)));
    EXPECT_TRUE(Out().fec.empty()) << "the first packet after switching on has no predecessor";
    ASSERT_EQ(0u, enc.Encode(Rtp(4, 0, 20)));
    EXPECT_EQ(1u, Out().fec.size());
    // Values that no valid status has, so the read must overwrite both fields to pass.
    st = {9, 9};
    ASSERT_EQ(0u, FECENC_Control(enc.h(), FEC_CMD_GET, &st));
    EXPECT_EQ(1u, st.enable);
    EXPECT_EQ(0u, st.makeMode);
}

TEST_F(XorFecTest, AFullEncoderCacheRefusesAnOlderPacket)
{
    Encoder enc(EncRecord(0));
    // Four packets fill the cache to its depth, so the next older one meets a full cache.
    for (u16 s = 20; s < 24; ++s) {
        ASSERT_EQ(0u, enc.Encode(Rtp(s, 0, 20)));
    }
    // Packets 21 to 23 each brought an FEC packet; these must not count below.
    Out().Clear();
    // 20 - 10 is below 16, so 10 is taken as late and not as a wrapped, newer number. Encoding
    // still returns 0, because a refused late packet is no error for the encoder.
    ASSERT_EQ(0u, enc.Encode(Rtp(10, 0, 20)));  // 10 below the oldest: not cached, no FEC (9 absent)
    ASSERT_EQ(0u, enc.Encode(Rtp(11, 0, 20)));  // its predecessor 10 is not there either
    EXPECT_TRUE(Out().fec.empty());
}

// ---- the decoder ----

struct Stream {
    // Media in sending order, the index being the distance from the first number.
    std::vector<Bytes> media;
    std::vector<Bytes> fec;  // fec[i]: after media[i + 1]
};

// Media packets first .. first + n - 1 of growing sizes, with their FEC packets.
Stream Make(u16 first, u16 n, size_t size = 30)
{
    Stream s;
    // The encoder below writes to the shared outputs too. Saving and restoring them lets a test
    // call this in the middle of its own checks.
    Outputs saved = Out();
    Out().Clear();
    Encoder enc;
    for (u16 i = 0; i < n; ++i) {
        // The sequence number wraps at 65536 while the timestamp goes on growing. Each packet is 5
        // bytes longer than the one before, so the members of a pair differ in length and the
        // length recovery is not zero.
        s.media.push_back(Rtp(static_cast<u16>(first + i), (first + i) * 160u, size + i * 5u));
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a Stream does not allow.
        EXPECT_EQ(0u, enc.Encode(s.media.back()));
    }
    // Must be copied before the next line puts the saved outputs back.
    s.fec = Out().fec;
    Out() = saved;
    return s;
}

TEST_F(XorFecTest, ALostPacketIsRebuiltAndItsLateOriginalDropped)
{
    struct Case {
        const char *name;
        // Media 0 already uses the value 0, so FEC packets start at -1: -1 is fec[0] and -2 is
        // fec[1].
        std::vector<int> order;  // media index, or -1 - FEC index
    };
    // media 10, 11, 12; FEC 0 over 10-11, FEC 1 over 11-12; 11 lost
    const Case cases[] = {
        {"FEC after its member", {0, -1, 2}},
        {"FEC before its member", {-1, 0, 2}},
        {"the later FEC", {0, 2, -2}},
    };
    const Stream st = Make(10, 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Out().Clear();
        Decoder dec;
        for (int k : c.order) {
            ASSERT_EQ(0u, dec.Decode(k >= 0 ? st.media[k] : st.fec[-1 - k]));
        }
        std::vector<Delivered> rebuilt;
        for (const Delivered &d : Out().media) {
            EXPECT_EQ(9u, d.channel);
            if (d.flag == FEC_PKT_REBUILT) {
                rebuilt.push_back(d);
            }
        }
        ASSERT_EQ(1u, rebuilt.size());
        EXPECT_EQ(st.media[1], rebuilt[0].packet) << "sequence, type, timestamp, length and payload";
        // Two received packets and the rebuilt one.
        EXPECT_EQ(3u, Out().media.size());
        // A rebuilt packet is stored in the media cache like a received one, so the original
        // arriving afterwards is taken as a duplicate.
        ASSERT_EQ(0u, dec.Decode(st.media[1]));
        EXPECT_EQ(3u, Out().media.size()) << "the late original is dropped";
    }
}

TEST_F(XorFecTest, CsrcsAndAnExtensionAreRebuiltFromThePacket)
{
    Bytes a = Rtp(40, 100, 60);
    Bytes b = Rtp(41, 260, 90);
    b[0] = 0x92;  // X, two CSRCs; then a one-word extension
    // Two CSRC words, then an extension header with a length of one word and that word. They
    // overwrite the first 16 payload bytes, so the packet keeps its 102 bytes.
    const u8 tail[] = {0, 0, 0, 1, 0, 0, 0, 2, 0xBE, 0xDE, 0, 1, 0x10, 0xAA, 0, 0};
    memcpy(&b[12], tail, sizeof tail);
    Encoder enc;
    ASSERT_EQ(0u, enc.Encode(a));
    ASSERT_EQ(0u, enc.Encode(b));
    ASSERT_EQ(1u, Out().fec.size());
    Decoder dec;
    ASSERT_EQ(0u, dec.Decode(a));
    ASSERT_EQ(0u, dec.Decode(Out().fec[0]));
    ASSERT_EQ(2u, Out().media.size());
    // The XOR covers everything after the fixed 12 header bytes, so CSRCs and extension come back
    // as plain bytes, while the X bit and the CSRC count come back through the first byte.
    EXPECT_EQ(b, Out().media[1].packet);
}

TEST_F(XorFecTest, NothingIsRebuiltWithTwoMembersMissing)
{
    const Stream st = Make(10, 4);
    Decoder dec;
    ASSERT_EQ(0u, dec.Decode(st.fec[0]));  // 10 and 11 missing
    EXPECT_TRUE(Out().media.empty());
    ASSERT_EQ(0u, dec.Decode(st.fec[0]));  // cached: the same FEC packet again
    ASSERT_EQ(0u, dec.Decode(st.media[3]));
    ASSERT_EQ(0u, dec.Decode(st.media[3]));
    EXPECT_EQ(1u, Out().media.size()) << "duplicates deliver nothing";
    // Delivers 10 itself and then 11, rebuilt from the FEC packet that has waited since the first
    // call. The count goes from 1 to 3.
    ASSERT_EQ(0u, dec.Decode(st.media[0]));  // now 11 alone is missing: the cached FEC rebuilds it
    ASSERT_EQ(3u, Out().media.size());
    EXPECT_EQ(st.media[1], Out().media[2].packet);
    EXPECT_EQ(FEC_PKT_REBUILT, Out().media[2].flag);
}

// A member pushed out of the small media cache looks the same as a lost one. If an FEC packet
// stayed usable after both its members were seen, the eviction of 10 would leave 11 present and 10
// missing, and 10 would be delivered a second time.
TEST_F(XorFecTest, AnFecPacketWithItsMembersPresentNeverRebuildsOneEvictedLater)
{
    // media 10..19 with their FEC packets, 14 lost: each packet is
    // delivered once, and none again after it left the media cache
    const Stream st = Make(10, 10);
    Decoder dec;
    for (size_t i = 0; i < st.media.size(); ++i) {
        u32 err = 0;
        if (i != 4) {
            ASSERT_EQ(0u, dec.Decode(st.media[i], &err)) << std::hex << err;
        }
        if (i > 0) {
            // fec[i - 1] covers packets i - 1 and i. For i = 4 it arrives with 13 cached and 14
            // missing, so 14 is rebuilt at once and keeps its place in the delivered order.
            ASSERT_EQ(0u, dec.Decode(st.fec[i - 1], &err)) << std::hex << err;
        }
    }
    std::vector<u16> seqs;
    for (const Delivered &d : Out().media) {
        seqs.push_back(SeqOf(d.packet));
        EXPECT_EQ(seqs.back() == 14 ? FEC_PKT_REBUILT : FEC_PKT_RECEIVED, d.flag);
    }
    EXPECT_EQ((std::vector<u16>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}), seqs);
}

// An FEC packet made by hand: one member present (payload n bytes), the
// other missing with the given length recovery.
TEST_F(XorFecTest, ARebuiltLengthMustFitTheBufferAndTheFecPayload)
{
    struct Case {
        const char *name;
        // Payload length the missing member claims to have; the decoder works it out from the
        // length recovery and must check it before copying.
        u32 rebuiltPayload;
        size_t fecPayload;
        bool rebuilt;
    };
    // A full-size FEC packet has L - 24 payload bytes, so the longest packet it can restore is L -
    // 12 bytes. A payload of L - 12 would still fit the buffer of L but exceeds the FEC payload,
    // and L - 11 exceeds both limits.
    const Case cases[] = {
        {"fits", 100, 100, true},
        {"the whole FEC payload of a full-size FEC packet", kL - 24u, kL - 24u, true},
        {"longer than the FEC payload", 101, 100, false},
        {"a packet of L, beyond the FEC payload", kL - 12u, kL - 24u, false},
        {"L - 11 and more", kL - 11u, kL - 24u, false},
        {"short FEC packet", 4, 0, false},
        {"no payload", 0, 100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Out().Clear();
        Decoder dec;
        const Bytes member = Rtp(50, 0, 10);
        Bytes fec(24 + c.fecPayload, 0x5A);
        fec[0] = 0;
        fec[1] = kFecPt;
        const u16 fecSeq = 3;
        // The RTP sequence number is in host order, hence the memcpy, while the FEC header below
        // is written byte by byte, low byte first.
        memcpy(&fec[2], &fecSeq, 2);
        // The present member has 10 payload bytes, so the decoder takes the XOR with 10 again: a
        // claim of 100 is stored as 110, and 110 ^ 10 gives 100.
        const u16 lenRec = static_cast<u16>(c.rebuiltPayload ^ 10u);
        const u8 head[] = {50, 0, static_cast<u8>(lenRec), static_cast<u8>(lenRec >> 8), kMediaPt, 3, 0, 0, 0, 0, 0, 0};
        memcpy(&fec[12], head, sizeof head);
        if (c.fecPayload == 0) {
            // Cuts the packet inside the FEC header: bytes 20 to 23, the timestamp recovery, are
            // gone.
            fec.resize(20);  // no TS recovery either
        }
        ASSERT_EQ(0u, dec.Decode(member));
        // An FEC packet that cannot be used is passed over with the result 0, not reported as an
        // error.
        ASSERT_EQ(0u, dec.Decode(fec));
        ASSERT_EQ(c.rebuilt ? 2u : 1u, Out().media.size());
        if (c.rebuilt) {
            EXPECT_EQ(12 + c.rebuiltPayload, Out().media[1].packet.size());
            // Base 50 plus bit 1 of the mask.
            EXPECT_EQ(51u, SeqOf(Out().media[1].packet));
        }
    }
}

TEST_F(XorFecTest, DecodingOffDeliversMediaAndForgets)
{
    const Stream st = Make(10, 3);
    Decoder dec;
    ASSERT_EQ(0u, dec.Decode(st.media[0]));
    u32 off = 0;
    ASSERT_EQ(0u, FECDEC_Control(dec.h(), FEC_CMD_SET, &off));
    ASSERT_EQ(0u, dec.Decode(st.media[0]));  // no longer checked as cached
    // While decoding is off an FEC packet is accepted but neither used nor kept.
    ASSERT_EQ(0u, dec.Decode(st.fec[0]));
    ASSERT_EQ(2u, Out().media.size());
    EXPECT_EQ(FEC_PKT_RECEIVED, Out().media[1].flag);
    u32 on = 1;
    ASSERT_EQ(0u, FECDEC_Control(dec.h(), FEC_CMD_SET, &on));
    // Had 10 survived the switch, this FEC packet would rebuild 11 and the count would be 3.
    ASSERT_EQ(0u, dec.Decode(st.fec[0]));  // 10 was forgotten: two missing
    EXPECT_EQ(2u, Out().media.size());
    u32 got = 7;
    ASSERT_EQ(0u, FECDEC_Control(dec.h(), FEC_CMD_GET, &got));
    EXPECT_EQ(1u, got);
    // a failing output ends the call with its code
    ASSERT_EQ(0u, FECDEC_Control(dec.h(), FEC_CMD_SET, &off));
    Out().mediaResult = -1;
    u32 err = 0;
    EXPECT_EQ(FEC_FAILED, dec.Decode(st.media[2], &err));
    EXPECT_EQ(FEC_ERR_OUTPUT, err);
}

TEST_F(XorFecTest, AFullDecoderCacheDeliversAnOlderPacketAndReportsIt)
{
    Decoder dec;
    for (u16 s = 20; s < 24; ++s) {
        ASSERT_EQ(0u, dec.Decode(Rtp(s, 0, 20)));
    }
    // A marker value, to show that this failure leaves err alone.
    u32 err = 0x77;
    // 10 is less than 16 below the oldest entry and the cache is full, so storing it is refused.
    // Delivery comes before storing: the caller gets FEC_FAILED although the packet was handed on.
    EXPECT_EQ(FEC_FAILED, dec.Decode(Rtp(10, 0, 20), &err));
    EXPECT_EQ(0x77u, err) << "err unchanged";
    ASSERT_EQ(5u, Out().media.size());
    EXPECT_EQ(10u, SeqOf(Out().media[4].packet));
    // A packet of neither type returns the code itself as the result, not FEC_FAILED with the code
    // in err.
    EXPECT_EQ(FEC_ERR_PT, dec.Decode(Rtp(30, 0, 20, 33)));
}

// ---- errors, creation, lengths ----

TEST_F(XorFecTest, ErrorCodes)
{
    Encoder enc;
    Decoder dec;
    const Bytes media = Rtp(1, 0, 20);
    const Bytes other = Rtp(1, 0, 20, 33);
    const Bytes head12 = Rtp(1, 0, 0);
    // An FEC packet is 12 bytes longer than its longest member, so a packet to encode may have at
    // most L - 12 bytes. This one has L - 11, the next one exactly L - 12.
    const Bytes tooLong = Rtp(1, 0, kL - 23u);  // length + 12 above L
    const Bytes longest = Rtp(1, 0, kL - 24u);
    FECENC_Status st = {1, 0};
    u32 value = 0;
    struct Case {
        const char *name;
        // One signature for all four functions, so that a single table can hold them. The lambdas
        // below capture nothing and so convert to this pointer.
        u32 (*call)(FEC_Obj *, const Bytes &, u32 *, FECENC_Status *, u32 *);
        FEC_Obj *h;
        const Bytes *p;
        u32 result;
        u32 err;
    };
    auto encode = [](FEC_Obj *h, const Bytes &p, u32 *e, FECENC_Status *, u32 *) {
        return FEC_Encode(h, p.data(), static_cast<u16>(p.size()), e);
    };
    auto decode = [](FEC_Obj *h, const Bytes &p, u32 *e, FECENC_Status *, u32 *) {
        return FEC_Decode(h, p.data(), static_cast<u16>(p.size()), e);
    };
    // For the control rows the packet's first byte carries the command.
    auto encCtl = [](FEC_Obj *h, const Bytes &p, u32 *, FECENC_Status *s, u32 *) {
        return FECENC_Control(h, p[0], s);
    };
    auto decCtl = [](FEC_Obj *h, const Bytes &p, u32 *, FECENC_Status *, u32 *v) {
        return FECDEC_Control(h, p[0], v);
    };
    const Bytes cmd0 = {0};
    const Bytes cmd1 = {1};
    const Bytes cmd2 = {2};
    // The codes stand here as numbers, so a changed FEC_ERR_ value in the header makes a row fail.
    const Case cases[] = {
        {"encode, another type", encode, enc.h(), &other, FEC_FAILED, 0xC00E0008u},
        {"encode, length 12", encode, enc.h(), &head12, FEC_FAILED, 0xC00E000Au},
        {"encode, length + 12 above L", encode, enc.h(), &tooLong, FEC_FAILED, 0xC00E000Au},
        {"encode, the longest", encode, enc.h(), &longest, 0, 0},
        {"decode, length 12", decode, dec.h(), &head12, FEC_FAILED, 0xC00E000Au},
        {"encoder control, command 2", encCtl, enc.h(), &cmd2, 0xC00E0017u, 0},
        {"decoder control, command 2", decCtl, dec.h(), &cmd2, 0xC00E0017u, 0},
        {"encoder control, make mode 4", encCtl, enc.h(), &cmd1, 0xC00E0019u, 0},
        {"an encoder to the decoder's control", decCtl, enc.h(), &cmd0, 0xC00E001Bu, 0},
        {"a decoder to the encoder's control", encCtl, dec.h(), &cmd0, 0xC00E001Bu, 0},
        {"a decoder to encode", encode, dec.h(), &media, FEC_FAILED, 0xC00E001Bu},
        {"an encoder to decode", decode, enc.h(), &media, FEC_FAILED, 0xC00E001Bu},
        {"null encoder", encode, nullptr, &media, FEC_FAILED, 0xC00E000Cu},
        {"null decoder", decode, nullptr, &media, FEC_FAILED, 0xC00E0013u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        u32 err = 0;
        // Set again for each row, since a read command would overwrite it. The make mode 4 matters
        // only to the row that sets it; rows with a wrong command or a handle of the wrong kind
        // must fail before the value is looked at.
        st = {1, 4};
        EXPECT_EQ(c.result, c.call(c.h, *c.p, &err, &st, &value));
        EXPECT_EQ(c.err, err);
    }
    // Without err there is nowhere to put a code, so the result alone reports the failure.
    EXPECT_EQ(FEC_FAILED, FEC_Encode(enc.h(), media.data(), 20, nullptr));
    EXPECT_EQ(FEC_FAILED, FEC_Decode(dec.h(), media.data(), 20, nullptr));
    u32 err = 0;
    EXPECT_EQ(FEC_FAILED, FEC_Decode(dec.h(), nullptr, 20, &err));
    EXPECT_EQ(0xC00E0015u, err);
    EXPECT_EQ(0xC00E0000u, FECENC_Control(enc.h(), 0, nullptr));
    st = {2, 0};
    EXPECT_EQ(0xC00E0018u, FECENC_Control(enc.h(), 1, &st));
    value = 2;
    EXPECT_EQ(0xC00E0018u, FECDEC_Control(dec.h(), 1, &value));
    // Both kinds share one handle type, so deletion has to recognise the kind and refuse the
    // other.
    EXPECT_EQ(0xC00E001Bu, FECENC_Delete(dec.h()));
    EXPECT_EQ(0xC00E001Bu, FECDEC_Delete(enc.h()));
    EXPECT_EQ(0xC00E0000u, FECENC_Delete(nullptr));
}

TEST_F(XorFecTest, CreationChecksInOrder)
{
    Block block(20000);
    // Starts from a valid record and lets one row spoil it. The length is computed before the
    // change, so a row that needs another length has to set memLen itself.
    auto enc = [&](void (*change)(FECENC_ChannelRecord &)) {
        FECENC_ChannelRecord r = EncRecord();
        r.memory = block.data();
        r.memLen = FEC_GetEncChannelLength(&r);
        change(r);
        u32 err = 0;
        FEC_Obj *h = FECENC_Create(&r, &err);
        EXPECT_EQ(nullptr, h);
        return err;
    };
    auto dec = [&](void (*change)(FECDEC_ChannelRecord &)) {
        FECDEC_ChannelRecord r = DecRecord();
        r.memory = block.data();
        r.memLen = FEC_GetDecChannelLength(&r);
        change(r);
        u32 err = 0;
        FEC_Obj *h = FECDEC_Create(&r, &err);
        EXPECT_EQ(nullptr, h);
        return err;
    };
    struct EncCase {
        const char *name;
        void (*change)(FECENC_ChannelRecord &);
        u32 err;
    };
    // Rows with two bad fields fix the order of the checks: the expected code belongs to the one
    // tested first. Make mode, enable, depth, payload types and output function are tested in that
    // order. In the last row memLen is correct for L 1283 (1283 + 96 + 5132), so the length check
    // passes and the buffers inside the block turn out misaligned.
    const EncCase encCases[] = {
        {"L 23 and no block", [](FECENC_ChannelRecord &r) { r.maxPktLen = 23; r.memory = nullptr; }, 0xC00E0003u},
        {"no block", [](FECENC_ChannelRecord &r) { r.memory = nullptr; }, 0xC00E0005u},
        {"memory type 2", [](FECENC_ChannelRecord &r) { r.memMode = 2; r.makeMode = 4; }, 0xC00E0004u},
        {"make mode 4", [](FECENC_ChannelRecord &r) { r.makeMode = 4; r.enable = 2; }, 0xC00E0002u},
        {"enable 2", [](FECENC_ChannelRecord &r) { r.enable = 2; r.cacheDepth = 3; }, 0xC00E0007u},
        {"depth 3", [](FECENC_ChannelRecord &r) { r.cacheDepth = 3; r.fecPt = r.mediaPt; }, 0xC00E001Fu},
        {"equal types", [](FECENC_ChannelRecord &r) { r.fecPt = r.mediaPt; r.output = nullptr; }, 0xC00E0009u},
        {"no output", [](FECENC_ChannelRecord &r) { r.output = nullptr; }, 0xC00E001Cu},
        {"misaligned", [](FECENC_ChannelRecord &r) { r.memory = static_cast<u8 *>(r.memory) + 4; }, 0xC00E0001u},
        {"short block", [](FECENC_ChannelRecord &r) { r.memLen -= 1; }, 0xC00E0006u},
        {"L D reaches 65536", [](FECENC_ChannelRecord &r) { r.cacheDepth = 52; r.memLen = 0; }, 0xC00E0006u},
        {"L not a multiple of 8", [](FECENC_ChannelRecord &r) { r.maxPktLen = 1283; r.memLen = 1283 + 96 + 1283 * 4; }, 0xC00E0001u},
    };
    for (const EncCase &c : encCases) {
        EXPECT_EQ(c.err, enc(c.change)) << std::hex << c.name;
    }
    struct DecCase {
        const char *name;
        void (*change)(FECDEC_ChannelRecord &);
        u32 err;
    };
    // The decoder has an order of its own: the payload types come before the depths, and the
    // depths before L, which the encoder tests before its block. With 52 FEC slots memLen 0 equals
    // the computed channel length, yet 0 is refused as a length.
    const DecCase decCases[] = {
        {"no block", [](FECDEC_ChannelRecord &r) { r.memory = nullptr; r.fecPt = r.mediaPt; }, 0xC00E0005u},
        {"equal types", [](FECDEC_ChannelRecord &r) { r.fecPt = r.mediaPt; r.fecSlots = 2; }, 0xC00E0009u},
        {"media depth 3", [](FECDEC_ChannelRecord &r) { r.mediaSlots = 3; }, 0xC00E001Fu},
        {"FEC depth 2", [](FECDEC_ChannelRecord &r) { r.fecSlots = 2; r.maxPktLen = 23; }, 0xC00E001Fu},
        {"L 23", [](FECDEC_ChannelRecord &r) { r.maxPktLen = 23; }, 0xC00E0003u},
        {"long block", [](FECDEC_ChannelRecord &r) { r.memLen += 8; }, 0xC00E0006u},
        {"memory type 2", [](FECDEC_ChannelRecord &r) { r.memMode = 2; r.memLen = 0; }, 0xC00E0004u},
        {"no output", [](FECDEC_ChannelRecord &r) { r.output = nullptr; }, 0xC00E001Cu},
        {"misaligned", [](FECDEC_ChannelRecord &r) { r.memory = static_cast<u8 *>(r.memory) + 4; }, 0xC00E0001u},
        {"L F reaches 65536", [](FECDEC_ChannelRecord &r) { r.fecSlots = 52; r.memLen = 0; }, 0xC00E0006u},
    };
    for (const DecCase &c : decCases) {
        EXPECT_EQ(c.err, dec(c.change)) << std::hex << c.name;
    }
    EXPECT_EQ(nullptr, FECENC_Create(nullptr, nullptr));
    u32 err = 0;
    EXPECT_EQ(nullptr, FECDEC_Create(nullptr, &err));
    EXPECT_EQ(0xC00E0000u, err);
}

TEST_F(XorFecTest, ChannelLengths)
{
    struct Case {
        const char *name;
        u32 memMode;
        u16 l;
        u16 depth;
        u32 enc;
        u32 dec;
    };
    // For the first row the encoder needs 1280 + 24 * 4 + 1280 * 4 = 6496 bytes. The decoder, with
    // 4 media and 3 FEC slots, needs 1280 * 8 + 1280 + 24 * 7 = 11688.
    const Case cases[] = {
        {"caller's block", FEC_MEM_CALLER, 1280, 4, 6496, 11688},
        {"module buffers", FEC_MEM_MODULE, 1280, 4, 1280, 1280},
        {"other type", 2, 1280, 4, 0, 0},
        {"regions of 65536", FEC_MEM_CALLER, 1024, 64, 0, 0},
        {"regions just below", FEC_MEM_CALLER, 1023, 64, 1023 + 64 * 24 + 1023 * 64, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FECENC_ChannelRecord e = EncRecord(0, c.l);
        e.memMode = c.memMode;
        e.cacheDepth = c.depth;
        EXPECT_EQ(c.enc, FEC_GetEncChannelLength(&e));
        FECDEC_ChannelRecord d = DecRecord(c.l);
        d.memMode = c.memMode;
        d.mediaSlots = c.depth;
        // One more media slot pushes the decoder over the limit where the encoder still fits: 1023
        // * 64 is 65472, but 1023 * 65 is 66495.
        if (c.dec == 0 && c.memMode == FEC_MEM_CALLER) {
            d.fecSlots = c.depth;  // the FEC region too
            d.mediaSlots = static_cast<u16>(c.depth + 1);
        }
        EXPECT_EQ(c.dec, FEC_GetDecChannelLength(&d));
    }
    EXPECT_EQ(0u, FEC_GetEncChannelLength(nullptr));
    EXPECT_EQ(0u, FEC_GetDecChannelLength(nullptr));
    EXPECT_STREQ("FEC iAudio V200R001C01B020\r\n", FEC_GetVersion());
}

TEST_F(XorFecTest, ModuleBuffersWork)
{
    FECENC_ChannelRecord e = EncRecord();
    e.memMode = FEC_MEM_MODULE;
    FECDEC_ChannelRecord d = DecRecord();
    d.memMode = FEC_MEM_MODULE;
    Encoder enc(e);
    Decoder dec(d);
    const Stream st = Make(7, 2);
    ASSERT_EQ(0u, enc.Encode(st.media[0]));
    ASSERT_EQ(0u, enc.Encode(st.media[1]));
    ASSERT_EQ(1u, Out().fec.size());
    // Byte for byte the packet that Make()'s own encoder produced; both encoders are new, so their
    // FEC sequence counters agree as well.
    EXPECT_EQ(st.fec[0], Out().fec[0]);
    // Here the older member is the lost one, so the rebuilt packet takes the base number itself.
    ASSERT_EQ(0u, dec.Decode(st.media[1]));
    ASSERT_EQ(0u, dec.Decode(Out().fec[0]));
    ASSERT_EQ(2u, Out().media.size());
    EXPECT_EQ(st.media[0], Out().media[1].packet);
}

// ---- the packet cache ----

TEST_F(XorFecTest, TheCacheKeepsItsSizeAndOrderUnderAnySequenceJump)
{
    struct Case {
        const char *name;
        std::vector<u16> seqs;
        std::vector<u16> newestFirst;
    };
    // The distance below the oldest entry decides. 6 is 14 below 20 and goes to the end if there
    // is room; 24 is 16 below 40 and counts as a wrapped, newer number. 65530 is 9 below 3 across
    // the wrap, so it is old although its value is larger.
    const Case cases[] = {
        {"in order", {1, 2, 3, 4, 5}, {5, 4, 3, 2}},
        {"reordered inside", {10, 13, 11, 12}, {13, 12, 11, 10}},
        {"older within 16, room left", {20, 21, 6}, {21, 20, 6}},
        {"older within 16, full: refused", {20, 21, 22, 23, 8}, {23, 22, 21, 20}},
        {"older by 16 or more: wrapped, newest", {40, 41, 24}, {24, 41, 40}},
        {"across the wrap", {65533, 65534, 65535, 0, 1}, {1, 0, 65535, 65534}},
        {"before the wrap once wrapped", {65534, 0, 1, 65535}, {1, 0, 65535, 65534}},
        {"near 65535 with an oldest below 16", {3, 4, 65530}, {4, 3, 65530}},
        {"a jump forward", {100, 101, 30000, 30001, 30002}, {30002, 30001, 30000, 101}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> data(4 * 64);
        AFecCacheEntry entries[4];
        AFecCache cache;
        AFec_InitCache(&cache, 4, entries, data.data(), 64);
        for (u16 s : c.seqs) {
            const Bytes p = Rtp(s, 0, 20);
            u32 err = 0;
            (void)AFec_AddPkt2Cache(&cache, p.data(), static_cast<u16>(p.size()), 64, &err);
            ASSERT_LE(cache.count, cache.depth);
        }
        std::vector<u16> got;
        for (u32 i = 0; i < cache.count; ++i) {
            got.push_back(cache.entries[i].seq);
            // Each packet is 32 bytes long. Reading the number back from the slot shows that entry
            // and data pointer moved together when entries were shifted.
            EXPECT_EQ(cache.entries[i].seq, SeqOf(Bytes(cache.entries[i].data, cache.entries[i].data + 32)))
                << "the slot holds its packet";
        }
        EXPECT_EQ(c.newestFirst, got);
        // The separate newest and oldest fields have to follow the two ends of the array after
        // each insertion.
        EXPECT_EQ(got.front(), cache.newest);
        EXPECT_EQ(got.back(), cache.oldest);
    }
    // random jumps: the count stays at the depth, every slot a different one
    std::mt19937 rng(7);
    std::vector<u8> data(4 * 64);
    AFecCacheEntry entries[4];
    AFecCache cache;
    AFec_InitCache(&cache, 4, entries, data.data(), 64);
    for (int i = 0; i < 20000; ++i) {
        const Bytes p = Rtp(static_cast<u16>(rng()), 0, 20);
        u32 err = 0;
        (void)AFec_AddPkt2Cache(&cache, p.data(), static_cast<u16>(p.size()), 64, &err);
        ASSERT_LE(cache.count, cache.depth);
    }
    std::vector<u8 *> slots;
    // Goes over all four entries, in use or not, because each must still own a slot of the data
    // area.
    for (AFecCacheEntry &e : entries) {
        slots.push_back(e.data);
        EXPECT_TRUE(e.data >= data.data() && e.data < data.data() + data.size());
    }
    std::sort(slots.begin(), slots.end());
    // Insertion moves entries between slots and reuses the slot of the one pushed out. If a
    // pointer were copied instead of moved, two entries would write to the same bytes; sorting
    // puts such a pair side by side.
    EXPECT_EQ(slots.end(), std::adjacent_find(slots.begin(), slots.end()));
}

TEST_F(XorFecTest, TheDecoderSurvivesSequenceJumps)
{
    Decoder dec;
    std::mt19937 rng(11);
    u16 seq = 0;
    for (int i = 0; i < 5000; ++i) {
        // About one step in four jumps to a random number and the others go on by one, so jumps
        // hit caches that already hold a run of neighbours.
        seq = static_cast<u16>(rng() % 4 == 0 ? rng() : seq + 1u);
        // Only one of the two media packets is passed on, so the FEC packet has a member to
        // rebuild. The results are ignored, as a late packet meeting a full cache is a regular
        // failure.
        const Stream st = Make(seq, 2, 20 + rng() % 200);
        (void)dec.Decode(st.media[rng() % 2]);
        (void)dec.Decode(st.fec[0]);
        for (const Delivered &d : Out().media) {
            // Whatever the caches hold after a jump, a delivered packet must have some payload and
            // fit a buffer of L bytes.
            ASSERT_GT(d.packet.size(), 12u);
            ASSERT_LE(d.packet.size(), kL);
        }
        Out().Clear();
    }
}

}  // namespace
}  // namespace xorfec
