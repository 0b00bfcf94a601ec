// The sec7 matrix encoder: its parameter map and buffers, the encode calls'
// refusals, and parity rows over a window of sections against ISA-L.
#include <gtest/gtest.h>

#include <random>

#include "jvq_rers_encoder.h"
#include "sec7_isal_oracle.h"

namespace {

using Bytes = std::vector<u8>;

// The third, fourth and seventh fields carry the data count, check count and block length of a
// single encode call, so they stay 0 at init. The two 24s are the rows per frame, and a window of
// 3 with a depth of 8 is expected to give 6 backward steps.
const Jvq_v_sec7_encoder_params_t kSenderInit = { 3, 8, 0, 0, 24, 24, 0 };

TEST(Sec7Encoder, InitBuildsTheSendersCode)
{
    const TCodecParamMap map = JvqRersEncoder::ParamMap(kSenderInit);
    EXPECT_EQ("3", map.at("WindowSize"));
    EXPECT_EQ("6", map.at("BackwardSteps"));
    EXPECT_EQ("24", map.at("InfoPacketsPerFrame"));
    EXPECT_EQ("24", map.at("ParityPacketsPerFrame"));
    EXPECT_EQ("8", map.at("GaloisFieldExtensionDegree"));
    EXPECT_EQ("matrix_fr", map.at("CodecType"));

    JvqRersEncoder enc;
    ASSERT_EQ(0, enc.Jvq_v_sec7_encoder_init(kSenderInit));
    ASSERT_NE(nullptr, enc.dataBuffer());
    ASSERT_NE(nullptr, enc.lenBuffer());
    // One column per section kept: window 3 plus 6 backward steps is 9. The 48 rows are 24
    // information rows followed by 24 parity rows.
    EXPECT_EQ(9u, enc.dataBuffer()->cols());
    EXPECT_EQ(48u, enc.dataBuffer()->rows());
    EXPECT_EQ(1500u, enc.dataBuffer()->cellSize());
    EXPECT_EQ(9u, enc.lenBuffer()->cols());
    // A cell of the length buffer holds one u32 length, against 1500 bytes in the data buffer.
    EXPECT_EQ(4u, enc.lenBuffer()->cellSize());
    enc.Jvq_v_sec7_encoder_DeInit();
    // After DeInit the accessor has to return null, so a pointer fetched earlier must not be kept
    // across it.
    EXPECT_EQ(nullptr, enc.dataBuffer());
}

TEST(Sec7Encoder, DepthBelowWindowKeepsNoBackwardSteps)
{
    const Jvq_v_sec7_encoder_params_t p = { 3, 2, 0, 0, 24, 24, 0 };
    EXPECT_EQ("0", JvqRersEncoder::ParamMap(p).at("BackwardSteps"));
    JvqRersEncoder enc;
    ASSERT_EQ(0, enc.Jvq_v_sec7_encoder_init(p));
    // With no backward steps the buffer is just the window, 3 + 0 columns.
    EXPECT_EQ(3u, enc.dataBuffer()->cols());
}

TEST(Sec7Encoder, InitRefusesACodeItCannotBuild)
{
    // k x WS beyond the 120-point Cauchy matrix, and zero rows.
    for (Jvq_v_sec7_encoder_params_t p : { Jvq_v_sec7_encoder_params_t{ 6, 8, 0, 0, 24, 24, 0 },
                                           Jvq_v_sec7_encoder_params_t{ 3, 8, 0, 0, 0, 24, 0 } }) {
        // A fresh encoder for each case keeps one refused init from affecting the next. The first
        // case asks for 6 x 24 = 144 points.
        JvqRersEncoder enc;
        EXPECT_EQ(1, enc.Jvq_v_sec7_encoder_init(p)) << int(p.windowSize) << " " << int(p.parityPacketsPerFrame);
    }
}

TEST(Sec7Encoder, EncodeRefusesBadSections)
{
    JvqRersEncoder enc;
    ASSERT_EQ(0, enc.Jvq_v_sec7_encoder_init(kSenderInit));
    // 32 blocks and 256 outputs cover the largest counts in the table (25 and 240), so apart from
    // the null cases the pointer arrays are long enough for the counts passed.
    std::vector<Bytes> data(32, Bytes(1500, 7));
    std::vector<JvqvSec7Block> blocks;
    for (auto &d : data) {
        blocks.push_back(JvqvSec7Block{ d.data(), 0, {} });
    }
    std::vector<Bytes> out(256, Bytes(1500));
    std::vector<u8 *> rec;
    for (auto &o : out) {
        rec.push_back(o.data());
    }
    // Most limits are probed one step past their edge: 25 rows against 24, and 1501 bytes against
    // a 1500-byte cell. The sum case gives 20 + 240 = 260, above 256.
    struct Case {
        const char *name;
        u8 dataNum, chkNum;
        u16 blockLen;
        bool nullBlocks, nullRecovers;
    } cases[] = {
        { "sum above 256", 20, 240, 100, false, false },
        { "no check rows", 4, 0, 100, false, false },
        { "no data rows", 0, 4, 100, false, false },
        { "zero length", 4, 4, 0, false, false },
        { "more data rows than the code", 25, 4, 100, false, false },
        { "more check rows than the code", 4, 25, 100, false, false },
        { "block longer than a cell", 4, 4, 1501, false, false },
        { "null blocks", 4, 4, 100, true, false },
        { "null recovers", 4, 4, 100, false, true },
    };
    for (const Case &c : cases) {
        Jvq_v_sec7_encoder_params_t p = { 3, 0, c.dataNum, c.chkNum, 24, 24, c.blockLen };
        // A refusal returns 1 and success 0, the same convention as init.
        EXPECT_EQ(1, enc.Jvq_v_sec7_encode_data(p, c.nullBlocks ? nullptr : blocks.data(),
                                                c.nullRecovers ? nullptr : rec.data(), 256, 256))
            << c.name;
    }
    // Only data calls were made and each was refused, so the counter of length encodes must still
    // be 0.
    EXPECT_EQ(0u, enc.lenEncodeCount());
}

// Five sections of random blocks, then a restart: each section's parity
// rows equal ISA-L's over that section and the two before it (rows not
// written read as zero), sections 0, 1, 2, 0, 1, then 0 again.
TEST(Sec7Encoder, ParityRowsCoverTheWindow)
{
    JvqRersEncoder enc;
    ASSERT_EQ(0, enc.Jvq_v_sec7_encoder_init(kSenderInit));
    std::mt19937 rng(7);
    std::vector<std::vector<Bytes>> history; // per section, 24 rows of 1500 (zero beyond the data)
    // The counts run from a single block to a full 24. The last one is used after the restart, so
    // its section index is 0 again.
    const u8 counts[] = { 14, 24, 3, 9, 1, 5 };
    unsigned section = 0;
    for (size_t n = 0; n < sizeof(counts); ++n) {
        // The restart has to drop the encoder's history and its section index together. The
        // expected side does the same here, or the old sections would still be mixed into the
        // wanted parities.
        if (n == 5) {
            enc.Jvq_v_sec7_encoder_reinit(3);
            history.clear();
            section = 0;
        }
        const u8 dataNum = counts[n];
        // Lengths fall between 200 and 1499, so consecutive sections usually differ in length.
        const u16 blockLen = static_cast<u16>(200 + rng() % 1300);
        std::vector<Bytes> rows(24, Bytes(1500, 0));
        std::vector<Bytes> blocks(dataNum, Bytes(blockLen));
        std::vector<JvqvSec7Block> desc;
        for (u8 i = 0; i < dataNum; ++i) {
            for (auto &b : blocks[i]) {
                b = static_cast<u8>(rng());
            }
            std::copy(blocks[i].begin(), blocks[i].end(), rows[i].begin());
            desc.push_back(JvqvSec7Block{ blocks[i].data(), 0, {} });
        }
        // The newest section goes in front, so history[d] is the section d steps back, the order
        // in which the oracle takes its rows.
        history.insert(history.begin(), rows);
        const u8 chk = 10;
        // All 1500 bytes are compared, not just blockLen: a longer block earlier in the window
        // still contributes beyond the current length. The 0xEE fill exposes any output byte the
        // encoder leaves unwritten.
        std::vector<Bytes> got(chk, Bytes(1500, 0xEE)), want(chk, Bytes(1500));
        std::vector<u8 *> gotPtr, wantPtr;
        for (u8 j = 0; j < chk; ++j) {
            gotPtr.push_back(got[j].data());
            wantPtr.push_back(want[j].data());
        }
        Jvq_v_sec7_encoder_params_t p = { 3, 0, dataNum, chk, 24, 24, blockLen };
        ASSERT_EQ(0, enc.Jvq_v_sec7_encode_data(p, desc.data(), gotPtr.data(), 256, 256));
        std::vector<const uint8_t *> info;
        for (unsigned d = 0; d < 3; ++d) {
            for (unsigned i = 0; i < 24; ++i) {
                // Until three sections exist, the older slots are null, which stands for rows of
                // zeros.
                info.push_back(d < history.size() ? history[d][i].data() : nullptr);
            }
        }
        sec7oracle::Parity(3, 24, 24, section, info, 1500, wantPtr);
        for (u8 j = 0; j < chk; ++j) {
            EXPECT_EQ(want[j], got[j]) << "section " << n << " row " << int(j);
        }
        // The section index selects which group of parity rows is used and wraps with the window,
        // so it has to advance once per encoded section.
        section = (section + 1) % 3;
    }
}

// The length code copies out blockLen bytes per row and counts its calls.
TEST(Sec7Encoder, LengthCodeWritesFourBytes)
{
    JvqRersEncoder enc;
    ASSERT_EQ(0, enc.Jvq_v_sec7_encoder_init(kSenderInit));
    u32 lens[2] = { 0x0105, 0x00A0 };
    JvqvSec7Block desc[2] = { { reinterpret_cast<u8 *>(&lens[0]), 0, {} }, { reinterpret_cast<u8 *>(&lens[1]), 0, {} } };
    // Each output is twice the element size, so the 0xEE bytes behind the first four show an
    // overrun.
    u8 out[2][8];
    memset(out, 0xEE, sizeof(out));
    u8 *rec[2] = { out[0], out[1] };
    Jvq_v_sec7_encoder_params_t p = { 3, 0, 2, 2, 24, 24, 4 };
    ASSERT_EQ(0, enc.Jvq_v_sec7_encode_len(p, desc, rec, 256, 256));
    EXPECT_EQ(1u, enc.lenEncodeCount());
    Bytes want0(4), want1(4);
    std::vector<const uint8_t *> info = { reinterpret_cast<u8 *>(&lens[0]), reinterpret_cast<u8 *>(&lens[1]) };
    // The oracle wants a pointer for each row of the window, 3 x 24 = 72. Only the first two rows
    // hold lengths.
    info.resize(72, nullptr);
    sec7oracle::Parity(3, 24, 24, 0, info, 4, { want0.data(), want1.data() });
    EXPECT_EQ(want0, Bytes(out[0], out[0] + 4));
    EXPECT_EQ(want1, Bytes(out[1], out[1] + 4));
    EXPECT_EQ(0xEE, out[0][4]) << "nothing past the element";
    // Both lengths fit in 16 bits, so on a little-endian host bytes 2 and 3 of every source row
    // are zero, and a linear combination of zeros is zero.
    EXPECT_EQ(0, out[0][2]);
    EXPECT_EQ(0, out[0][3]);
}

} // namespace
