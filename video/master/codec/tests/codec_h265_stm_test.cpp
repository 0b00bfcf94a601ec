// The stored H.265 stream reader: an x265 clip cut into the access units
// ffmpeg's demuxer cuts it into, again from the start once read through;
// the send mode's own frame for the parameter sets; rests without a frame
// start, short rests and refused states.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "codec_clip_support.h"
#include "jvqv_codec_enc.h"
#include "jvqv_codec_h265_stm.h"

using nuvi::testing::TempDir;
using Bytes = std::vector<uint8_t>;

namespace {

/* One unit behind a 4-byte start code; the first payload byte's top bit is first_slice_segment_in_pic_flag. */
Bytes Unit(u32 type, bool firstSlice, size_t payload = 12)
{
    // The two bytes after the start code are the unit header: the type sits in bits 1 to 6 of the
    // first, and the second is 1. Type 32 becomes 0x40 0x01, type 1 becomes 0x02 0x01.
    Bytes u = {0, 0, 0, 1, static_cast<uint8_t>(type << 1), 1, static_cast<uint8_t>(firstSlice ? 0xC0 : 0x40)};
    // The fill byte is not zero, so no start code can arise inside a payload. A default unit is 4
    // + 2 + 1 + 12 = 19 bytes long.
    u.insert(u.end(), payload, 0x5A);
    return u;
}

Bytes Cat(std::vector<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// stmBuf points into the caller's vector, so data must outlive the returned state and must not
// grow while it is in use. The remaining fields are zeroed, so reading begins at byte 0.
JVQV_CODEC_RAW_STM_INFO_S State(Bytes &data, u32 mode)
{
    JVQV_CODEC_RAW_STM_INFO_S s = {};
    s.mode = mode;
    s.encIdx = 99; /* no such encoder: the send mode's hand-over is refused there */
    s.proto = JVQV_RAW_STM_PROTO_H265;
    s.stmBuf = data.data();
    s.stmLength = static_cast<u32>(data.size());
    return s;
}

/* The frame lengths of successive calls. */
std::vector<u32> Cut(JVQV_CODEC_RAW_STM_INFO_S &s, size_t calls)
{
    std::vector<u32> lengths;
    for (size_t n = 0; n < calls; n++) {
        // A call on a buffer that is read through starts again at 0, so the frame length has to be
        // measured from 0 there. Without this the u32 subtraction below would wrap.
        const u32 before = s.usedBytes >= s.stmLength ? 0 : s.usedBytes;
        JVQV_CodecReadH265Stm(&s);
        EXPECT_LE(s.usedBytes, s.stmLength) << "a frame never reaches beyond the buffer";
        lengths.push_back(s.usedBytes - before);
    }
    return lengths;
}

}  // namespace

TEST(CodecH265Stm, CutsAnX265ClipAsFfmpegDoesAndStartsOver)
{
    NUVI_ASSERT_PEER("ffmpeg");
    NUVI_ASSERT_PEER("ffprobe");
    TempDir dir;
    const std::string path =
        codectest::MakeX265Clip(dir, "wall", 640, 360, 9, "info=0:bframes=0:open-gop=0:keyint=5:min-keyint=5");
    const std::string text = nuvi::testing::ReadFile(path);
    Bytes data(text.begin(), text.end());
    const std::vector<size_t> packets = codectest::PacketSizes(path);
    ASSERT_EQ(packets.size(), 9u);

    /* ffmpeg's parser hands the zero byte ahead of 00 00 01 to the packet
     * before it: its packets end one byte after ours, the last one at the end. */
    std::vector<u32> ends;
    // The running sum gives ffmpeg's packet ends; one byte comes off except at the last packet.
    // Sizes 100 and 50 would give the ends 99 and 150.
    size_t sum = 0;
    for (size_t n = 0; n < packets.size(); n++) {
        sum += packets[n];
        ends.push_back(static_cast<u32>(n + 1 < packets.size() ? sum - 1 : sum));
    }
    JVQV_CODEC_RAW_STM_INFO_S s = State(data, JVQV_RAW_STM_MODE_CUT);
    std::vector<u32> types;
    for (size_t n = 0; n < packets.size(); n++) {
        const u32 before = s.usedBytes;
        JVQV_CodecReadH265Stm(&s);
        EXPECT_EQ(s.usedBytes, ends[n]) << "frame " << n;
        // The frame starts at before with a four-byte start code, so byte 4 is the first unit's
        // header and the shift leaves its six-bit type. With a key frame at every fifth picture,
        // frames 0 and 5 begin with a type 32 unit.
        types.push_back((data[before + 4] >> 1) & 0x3Fu);
    }
    EXPECT_EQ(s.usedBytes, s.stmLength);
    EXPECT_EQ(types[0], 32u) << "the parameter sets go with the IDR slice";
    EXPECT_EQ(types[5], 32u) << "and with the second IDR";
    EXPECT_EQ(types[1], 1u);
    JVQV_CodecReadH265Stm(&s);
    EXPECT_EQ(s.usedBytes, ends[0]) << "read through, the next call gives the first frame again";
}

TEST(CodecH265Stm, CutsAtFrameStartsOfItsMode)
{
    const Bytes vps = Unit(32, false), sps = Unit(33, false), pps = Unit(34, false);
    const Bytes idr = Unit(19, true, 40), p1 = Unit(1, true, 30), p1b = Unit(1, false, 20), sei = Unit(39, false);
    // In bytes the units are 19, 19, 19, 47, 37, 27, 19 and 37, 224 together. p1b has its
    // first-slice bit clear and stays with p1, while the type 39 unit opens the frame of the slice
    // that follows it.
    Bytes data = Cat({vps, sps, pps, idr, p1, p1b, sei, p1});

    JVQV_CODEC_RAW_STM_INFO_S cut = State(data, JVQV_RAW_STM_MODE_CUT);
    // The lengths are 104, 64 and 56, which uses up the 224 bytes; the fourth call starts over and
    // gives 104 again.
    const std::vector<u32> want = {static_cast<u32>(vps.size() + sps.size() + pps.size() + idr.size()),
                                   static_cast<u32>(p1.size() + p1b.size()), static_cast<u32>(sei.size() + p1.size()),
                                   static_cast<u32>(vps.size() + sps.size() + pps.size() + idr.size())};
    EXPECT_EQ(Cut(cut, 4), want);

    JVQV_CODEC_RAW_STM_INFO_S send = State(data, JVQV_RAW_STM_MODE_SEND);
    // The same bytes give 57, 47 and 64 here. The position still moves on although encoder 99
    // refuses the hand-over.
    const std::vector<u32> wantSend = {static_cast<u32>(vps.size() + sps.size() + pps.size()),
                                       static_cast<u32>(idr.size()), static_cast<u32>(p1.size() + p1b.size())};
    EXPECT_EQ(Cut(send, 3), wantSend) << "the send mode gives the parameter sets a frame of their own";
}

TEST(CodecH265Stm, RestsWithoutAFrameStartComeWhole)
{
    struct Case {
        const char *name;
        Bytes data;
        u32 usedBytes;
        u32 want;
    };
    const Bytes p1 = Unit(1, true);
    Bytes idr3 = Unit(19, true), p3 = Unit(1, true);
    // Dropping the leading zero turns 00 00 00 01 into 00 00 01, which leaves 18 bytes per unit
    // and 36 for the pair.
    idr3.erase(idr3.begin());
    p3.erase(p3.begin());
    const Bytes threeByte = Cat({idr3, p3});
    // The wanted lengths are 19 + 19 = 38, 36, 17 - 10 = 7, and 19. The seven-byte rest does hold
    // a four-byte start code and a set first-slice bit, and it still comes as one piece.
    const Case cases[] = {
        {"no first slice", Cat({Unit(32, false), Unit(1, false)}), 0, 38},
        {"three-byte start codes do not count", threeByte, 0, static_cast<u32>(threeByte.size())},
        {"seven bytes left", Cat({Bytes(10, 0x11), Bytes{0, 0, 0, 1, 2, 1, 0x80}}), 10, 7},
        {"used beyond the length starts over", p1, 500, static_cast<u32>(p1.size())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = c.data;
        JVQV_CODEC_RAW_STM_INFO_S s = State(data, JVQV_RAW_STM_MODE_CUT);
        s.usedBytes = c.usedBytes;
        const u32 start = c.usedBytes >= s.stmLength ? 0 : c.usedBytes;
        JVQV_CodecReadH265Stm(&s);
        EXPECT_EQ(s.usedBytes - start, c.want);
        EXPECT_EQ(s.usedBytes, s.stmLength);
    }
}

TEST(CodecH265Stm, RefusedStatesStayUnchanged)
{
    Bytes data = Cat({Unit(19, true), Unit(1, true)});
    JVQV_CODEC_RAW_STM_INFO_S s = State(data, JVQV_RAW_STM_MODE_CUT);
    s.proto = 1;
    // 3 is neither the start nor the end of the 38 bytes, so both a reset and an advance would
    // show.
    s.usedBytes = 3;
    JVQV_CodecReadH265Stm(&s);
    EXPECT_EQ(s.usedBytes, 3u);
    // The state is built anew so that the null buffer is the one thing wrong with it.
    s = State(data, JVQV_RAW_STM_MODE_CUT);
    s.stmBuf = nullptr;
    JVQV_CodecReadH265Stm(&s);
    EXPECT_EQ(s.usedBytes, 0u);
    JVQV_CodecReadH265Stm(nullptr);
}
