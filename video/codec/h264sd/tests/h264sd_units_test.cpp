// The decoder plug-in's readers of outside bytes: the start-code split of a
// received frame and the H.265 SPS size reader.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decoder_manager.h"
#include "h265_sps.h"
#include "software_decoder.h"

namespace {

/* The units DecoderProcessBuffer hands on, as offsets. */
std::vector<u32> Units(const std::vector<u8> &frame)
{
    std::vector<u32> starts;
    u32 start = 0;
    const u32 n = static_cast<u32>(frame.size());
    while (start < n) {
        starts.push_back(start);
        start = DecFindNextStartCode(frame.data(), n, start + 4 < n ? start + 4 : n);
    }
    return starts;
}

TEST(StartCodeSplit, OnlyFourByteCodesSplitAFrame)
{
    const std::vector<u8> four = { 0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 0, 1, 0x65, 0x88, 0x80 };
    EXPECT_EQ(Units(four), (std::vector<u32>{ 0, 6, 12 }));
    const std::vector<u8> three = { 0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88, 0x80 };
    EXPECT_EQ(Units(three), (std::vector<u32>{ 0 }));
    const std::vector<u8> trailing = { 0, 0, 0, 1, 0x65, 0x88, 0, 0, 0, 1 };
    EXPECT_EQ(Units(trailing), (std::vector<u32>{ 0 })) << "a code in the last 4 bytes ends nothing";
    const std::vector<u8> tiny = { 0, 0, 1 };
    EXPECT_EQ(Units(tiny), (std::vector<u32>{ 0 }));
}

/* An SPS of 1920x1080 (coded 1920x1088 with a conformance window of 8 rows), one layer, without start code. */
std::vector<u8> Sps1080()
{
    /* Built bit by bit from the syntax. */
    std::vector<u8> bytes;
    u32 acc = 0, bits = 0;
    auto put = [&](u32 value, u32 n) {
        for (u32 i = n; i-- > 0;) {
            acc = (acc << 1) | ((value >> i) & 1u);
            if (++bits == 8) {
                bytes.push_back(static_cast<u8>(acc));
                acc = bits = 0;
            }
        }
    };
    auto ue = [&](u32 v) {
        const u32 x = v + 1;
        u32 len = 0;
        while ((x >> len) > 1) {
            len++;
        }
        put(0, len);
        put(x, len + 1);
    };
    put(0x4201, 16);          /* NAL header, type 33 */
    put(0, 4);                /* vps id */
    put(0, 3);                /* max sub layers - 1 */
    put(1, 1);                /* temporal id nesting */
    put(0, 2), put(0, 1), put(1, 5); /* profile space, tier, profile 1 */
    put(0x60000000, 32);      /* compatibility flags */
    put(0, 4);
    put(0, 32), put(0, 12);   /* 44 reserved bits */
    put(93, 8);               /* level */
    ue(0);                    /* sps id */
    ue(1);                    /* 4:2:0 */
    ue(1920);
    ue(1088);
    put(1, 1);                /* conformance window */
    ue(0), ue(0), ue(0), ue(4);
    put(1, 1);
    put(0, 7);
    if (bits != 0) {
        put(0, 8 - bits);
    }
    return bytes;
}

TEST(H265Sps, ReadsTheCroppedSize)
{
    const std::vector<u8> sps = Sps1080();
    u32 w = 0, h = 0;
    ASSERT_EQ(ParseH265SpsWH(sps.data(), static_cast<u32>(sps.size()), &w, &h), 0);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
}

TEST(H265Sps, RemovesEmulationPreventionBytes)
{
    std::vector<u8> sps = Sps1080();
    /* The compatibility flags hold 0x00 0x00 after 0x60: an escaped form reads the same. */
    std::vector<u8> escaped;
    u32 zeros = 0;
    for (u8 b : sps) {
        if (zeros >= 2 && b <= 3) {
            escaped.push_back(3);
            zeros = 0;
        }
        escaped.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    ASSERT_NE(escaped.size(), sps.size());
    u32 w = 0, h = 0;
    ASSERT_EQ(ParseH265SpsWH(escaped.data(), static_cast<u32>(escaped.size()), &w, &h), 0);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
}

TEST(H265Sps, EveryTruncationFailsWithoutReadingPastTheUnit)
{
    const std::vector<u8> sps = Sps1080();
    for (size_t n = 0; n + 2 < sps.size(); n++) {
        std::vector<u8> cut(sps.begin(), sps.begin() + static_cast<long>(n));
        u32 w = 0, h = 0;
        EXPECT_EQ(ParseH265SpsWH(cut.data(), static_cast<u32>(cut.size()), &w, &h), -1) << n;
    }
    u32 w, h;
    EXPECT_EQ(ParseH265SpsWH(nullptr, 4, &w, &h), -1);
}

TEST(H265Sps, RefusesBadLayersAndWindows)
{
    std::vector<u8> layers = Sps1080();
    layers[2] |= 0x0E; /* max sub layers - 1 = 7 */
    u32 w, h;
    EXPECT_EQ(ParseH265SpsWH(layers.data(), static_cast<u32>(layers.size()), &w, &h), -1);
    const std::vector<u8> zeros(40, 0);
    EXPECT_EQ(ParseH265SpsWH(zeros.data(), static_cast<u32>(zeros.size()), &w, &h), -1) << "Exp-Golomb runs stop";
}

}  // namespace

namespace {

u32 NoOutput(u32, NuviVideoDecOutArgs *) { return 1; }
void NoNotify(u32, u32) {}
void NoFinish(u32, u32, u32) {}
u32 NoAnno(u32, u32, u32, void *) { return 0; }

/* A unit in a heap block of exactly its size, so a read past it shows. */
i32 Feed(BaseDecoder &decoder, const std::vector<u8> &bytes)
{
    std::unique_ptr<u8[]> unit(new u8[bytes.size()]);
    std::memcpy(unit.get(), bytes.data(), bytes.size());
    return decoder.ProcessBuffer(unit.get(), static_cast<u32>(bytes.size()));
}

TEST(SoftwareDecoder, UnitsTooShortForAHeaderAreReadOnlyInside)
{
    for (u32 type : { NUVI_VIDEO_CODEC_TYPE_H264_SW, NUVI_VIDEO_CODEC_TYPE_H265_SW }) {
        NuviVideoCodecDecParam param;
        std::memset(&param, 0, sizeof(param));
        param.eCodecType = type;
        param.uiChannelID = 3;
        param.decCallback.decDataOutProcess = NoOutput;
        param.decCallback.decNotify = NoNotify;
        param.decCallback.reportDecFinish = NoFinish;
        param.decCallback.annoImgOutput = NoAnno;
        SoftwareDecoder decoder(3, type);
        void *handle = nullptr;
        ASSERT_EQ(decoder.CodecInit(param, &handle), 0) << type;
        EXPECT_EQ(Feed(decoder, { 0, 0, 0, 1 }), 0) << type;
        if (type == NUVI_VIDEO_CODEC_TYPE_H265_SW) {
            EXPECT_EQ(Feed(decoder, { 0, 0, 0, 1, 0x42 }), 0) << "half a header is no SPS";
            EXPECT_EQ(Feed(decoder, { 0, 0, 0, 1, 0x42, 0x01 }), -1) << "an SPS of its header alone";
        }
        decoder.StopReceiveStream();
    }
}

}  // namespace
