// A 1080p30 x264 clip packed by the RTP payload module (mode 4) through
// the Sec6 sender (window 3, 14 data and 10 check packets per group): each
// check packet's parity bytes and length parity equal ISA-L's rows of its
// section over the FEC blocks and block lengths of its group and the two
// before it, sections restarting at each flush (an IDR start).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "sec6_enc_test_support.h"
#include "sec7_isal_oracle.h"

namespace {

using sec6test::Bytes;
using sec6test::Check;

// Groups here carry 14 data packets, but the code has 24 rows per section; the unused rows stay
// zero and add nothing to the parity.
constexpr unsigned kWs = 3, kRows = 24;
// The clip's length in seconds: 30 s of 1080p (an IDR every 2 s, so 15
// flushes) keeps the clip's encode and the run near 12 s on two cores.
constexpr double kSeconds = 30;

// What one group adds to the window: a block per data packet, each block's length, and the longest
// of those lengths.
struct Section {
    std::vector<Bytes> data; // 24 rows of 1500
    std::vector<Bytes> lens; // 24 rows of 4
    u32 largest = 0;
};

TEST(Sec6EncClip, CheckRowsEqualIsalOverTheWindow)
{
    const auto clip = fectest::MakeCodecClipUnits("1920x1080", kSeconds, false,
                                                  { "libx264", "-preset", "veryfast", "-bf", "0", "-b:v", "4M",
                                                    "-g", "60" });
    const std::vector<Bytes> packed = fectest::PackClip(clip);
    ASSERT_GT(packed.size(), 1000u);

    sec6test::Sender s(0, SEC6_ENC_PROTO_H264, kWs, 256);
    ASSERT_EQ(0u, s.initRc);
    ASSERT_EQ(0u, s.Set(1, 14, 10));
    for (const Bytes &p : packed) {
        ASSERT_EQ(0u, s.Feed(p));
    }
    s.enc->DeleteSec6Enc(); // sends what the last group held

    const auto groups = sec6test::SplitGroups(s.wire, false);
    std::vector<Section> window; // newest first
    unsigned section = 0;
    u32 base = 0;
    size_t next = 0, checked = 0, restarts = 0;
    const u16 firstSeq = fectest::Seq(s.wire.at(0));
    for (size_t i = 0; i < s.wire.size(); ++i) {
        // Data and check packets share one run of numbers; the cast lets it wrap at 65536.
        ASSERT_EQ(static_cast<u16>(firstSeq + i), fectest::Seq(s.wire[i])) << "wire packet " << i;
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto &grp = groups[g];
        for (size_t d : grp.data) {
            Bytes a = packed.at(next++), b = s.wire[d];
            // Bytes 2 and 3 are the RTP sequence number, which the sender rewrites to make room
            // for check packets. All else must match.
            a[2] = a[3] = b[2] = b[3] = 0;
            ASSERT_EQ(a, b) << "data packet " << next - 1;
        }
        if (grp.checks.empty()) {
            ASSERT_EQ(groups.size() - 1, g) << "only the last, unfinished group leaves without checks";
            break;
        }
        ASSERT_EQ(10u, grp.checks.size()) << "group " << g;
        Check first;
        ASSERT_TRUE(sec6test::ReadCheck(s.wire[grp.checks[0]], false, &first));
        // Zero counts for the previous group mark a new window, whose timestamps are then measured
        // from this group's first data packet.
        if (first.preData == 0 && first.preChk == 0) {
            window.clear();
            section = 0;
            base = fectest::Ts(s.wire[grp.data[0]]);
            restarts++;
        }
        Section sec;
        sec.data.assign(kRows, Bytes(1500, 0));
        sec.lens.assign(kRows, Bytes(4, 0));
        for (size_t i = 0; i < grp.data.size(); ++i) {
            const Bytes &p = s.wire[grp.data[i]];
            // The RTP header is 12 bytes plus 4 for each CSRC, counted in the low four bits of
            // byte 0; the block starts after it.
            const size_t head = 12 + 4 * (p[0] & 0x0F);
            Bytes &row = sec.data[i];
            std::copy(p.begin() + static_cast<long>(head), p.end(), row.begin());
            size_t at = p.size() - head;
            // A five-byte trailer follows the payload: the row index with the marker in the top
            // bit, then the timestamp offset, high byte first. Row 13 with the marker gives 141.
            // Payload and trailer together must fit the row's 1500 bytes.
            row[at] = static_cast<u8>(i + (fectest::Marker(p) ? 128 : 0));
            // The modulus is 2^32 - 1, so across a timestamp wrap the offset is one less than u32
            // subtraction gives: base 0xFFFFFFF0 and timestamp 0x10 yield 0x1F. The u64 keeps the
            // sum from wrapping first.
            const u32 off = static_cast<u32>((static_cast<u64>(fectest::Ts(p)) + 0xFFFFFFFFull - base) % 0xFFFFFFFFull);
            row[at + 1] = static_cast<u8>(off >> 24);
            row[at + 2] = static_cast<u8>(off >> 16);
            row[at + 3] = static_cast<u8>(off >> 8);
            row[at + 4] = static_cast<u8>(off);
            const u32 blockLen = static_cast<u32>(at + 5);
            // Stored in host order, which the byte checks below take as little-endian: 1200
            // becomes B0 04 00 00.
            std::memcpy(sec.lens[i].data(), &blockLen, 4);
            sec.largest = std::max(sec.largest, blockLen);
        }
        window.insert(window.begin(), sec);
        if (window.size() > kWs) {
            window.pop_back();
        }
        std::vector<const uint8_t *> info, lenInfo;
        u32 l = 0;
        for (unsigned d = 0; d < kWs; ++d) {
            for (unsigned i = 0; i < kRows; ++i) {
                // Null stands for a section the window does not have yet, as in the first two
                // groups after a restart. The pointers lead into `window`, so it must not change
                // until both Parity calls are done.
                info.push_back(d < window.size() ? window[d].data[i].data() : nullptr);
                lenInfo.push_back(d < window.size() ? window[d].lens[i].data() : nullptr);
            }
            // The parity is as long as the longest block in the whole window, so a short group
            // after a long one still sends long check packets.
            l = std::max(l, d < window.size() ? window[d].largest : 0u);
        }
        std::vector<Bytes> want(10, Bytes(1500)), wantLen(10, Bytes(4));
        std::vector<uint8_t *> wantPtr, wantLenPtr;
        for (size_t j = 0; j < 10; ++j) {
            wantPtr.push_back(want[j].data());
            wantLenPtr.push_back(wantLen[j].data());
        }
        sec7oracle::Parity(kWs, kRows, kRows, section, info, 1500, wantPtr);
        // The lengths are coded like the blocks, only 4 bytes wide, and with the same section
        // number.
        sec7oracle::Parity(kWs, kRows, kRows, section, lenInfo, 4, wantLenPtr);
        for (size_t j = 0; j < grp.checks.size(); ++j) {
            Check c;
            ASSERT_TRUE(sec6test::ReadCheck(s.wire[grp.checks[j]], false, &c));
            ASSERT_EQ(j, c.checkSeq);
            ASSERT_EQ(l, c.L) << "group " << g;
            ASSERT_EQ(grp.data.size(), c.dataCount);
            // Comparing `l` bytes is enough, since past that point each row in the window is zero.
            ASSERT_TRUE(std::equal(c.payload.begin(), c.payload.begin() + l, want[j].begin()))
                << "group " << g << " check " << j << " section " << section;
            // The wire has the high byte first, hence the swapped indexes. Lengths stay under
            // 65536, so the upper two parity bytes must be zero.
            ASSERT_EQ(wantLen[j][1], c.lenParity[0]) << "group " << g << " check " << j;
            ASSERT_EQ(wantLen[j][0], c.lenParity[1]) << "group " << g << " check " << j;
            ASSERT_EQ(0, wantLen[j][2]);
            ASSERT_EQ(0, wantLen[j][3]);
            checked++;
        }
        // Advances only after the parity is checked: groups after a restart use sections 0, 1, 2,
        // 0 and so on.
        section = (section + 1) % kWs;
    }
    EXPECT_EQ(packed.size(), next) << "every packet left";
    // The first group counts as a restart too; the bound is 30 / 2 = 15.
    EXPECT_GE(restarts, static_cast<size_t>(kSeconds / 2)) << "the IDR flushes restarted the window";
    // Keeps the test from passing with few comparisons made: at 10 checks a group, it takes at
    // least 101 groups.
    EXPECT_GT(checked, 1000u);
}

} // namespace
