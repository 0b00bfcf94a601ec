// One RS group end to end: data packets coded as they are sent, check packets
// written as check NAL units and read back, dropped by pattern, and rebuilt
// by the decoder's group recovery.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ec_rs_code.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The wanted counts fit floor(2t * k' / k) + 1, held to at most 2t. For k' = 9 that is floor(36 /
// 10) + 1 = 4. A full group of 10 would give 5 and is cut to 4, and 45 of 40 would give 14 and is
// cut to 12. One packet of 40 gives floor(12 / 40) + 1 = 1, so even the smallest group gets a
// check.
TEST(EcRsGroup, CheckPacketsSentFollowTheGroupsSize) {
    struct Case {
        uint32_t twoT, odd, kPrime, k, want;
    } cases[] = {
        {4, 0, 10, 10, 4},  // a full group
        {4, 0, 9, 10, 4},   // k' = k - 1 still sends all
        {4, 0, 4, 10, 2},   // closed after 4 of 10: floor(4 * 4 / 10) + 1
        {4, 1, 10, 10, 3},  // configured 3: 2t 4, three sent
        {12, 0, 1, 40, 1},  // one data packet of 40
        {12, 0, 45, 40, 12} // more pieces than k
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.want, EcRsChkSendNum(c.twoT, c.odd, c.kPrime, c.k))
            << "2t " << c.twoT << " odd " << c.odd << " k' " << c.kPrime << " k " << c.k;
    }
}

// A k' = 10 group with check number 4 on the wire.
struct WireGroup {
    static constexpr uint32_t kData = 10, kTwoT = 4;
    std::vector<Bytes> data;
    std::vector<uint32_t> marks;
    std::vector<Bytes> checkNal;
    uint32_t maxLen = 0;

    WireGroup() {
        // The fixed seed gives the same lengths and bytes on every run, so a mask printed by a
        // failing test can be replayed. Lengths run from 1 to 1200: no packet is empty, and nearly
        // all need padding to reach the longest.
        std::mt19937 rng(1471);
        for (uint32_t i = 0; i < kData; ++i) {
            Bytes d(1 + rng() % 1200);
            for (auto &b : d) {
                b = static_cast<uint8_t>(rng());
            }
            data.push_back(d);
            marks.push_back(i + 1 == kData ? 1 : 0);
        }
        // Each buffer has the full symbol length because the longest packet is known only after
        // the last one is added. The encoder writes through chkPtr, so chk must not be resized
        // once the pointers are taken.
        std::vector<Bytes> chk(kTwoT, Bytes(EC_RS_MAX_SYM_LEN));
        std::vector<uint8_t *> chkPtr;
        for (auto &c : chk) {
            chkPtr.push_back(c.data());
        }
        EcRsEncGroup g;
        EXPECT_EQ(0u, EcRsEncGroupStart(&g, kTwoT, chkPtr.data()));
        for (uint32_t i = 0; i < kData; ++i) {
            EcRsEncGroupAdd(&g, data[i].data(), static_cast<uint32_t>(data[i].size()), marks[i]);
        }
        maxLen = g.udwMaxLen;
        EXPECT_EQ(4u, EcRsChkSendNum(kTwoT, 0, g.udwGroupPktNum, kData));
        for (uint32_t j = 0; j < kTwoT; ++j) {
            EcRsHeader h{};
            const uint8_t *parity = EcRsEncGroupParity(&g, j, &h.usLenParity, &h.ucMarkParity);
            h.ucSentNum = kTwoT;
            h.ucChkNum = kTwoT;
            h.ucIdx = static_cast<uint8_t>(j);
            h.bLast = j + 1 == kTwoT;
            h.ucGroupPktNum = kData;
            // Escaping can lengthen the unit, hence twice the symbol length. The resize then cuts
            // it to what was written; a return of 0 leaves it empty and fails the check below.
            Bytes nal(2 * EC_RS_MAX_SYM_LEN);
            nal.resize(EcRsChkNalWrite(nal.data(), nal.size(), true, parity, maxLen, h));
            EXPECT_FALSE(nal.empty());
            checkNal.push_back(nal);
        }
    }
};

// What the decoder holds after the losses of mask: received data padded to
// L, received checks read from their NAL units; lost ones null.
struct Held {
    // word and out hold raw pointers into payload and outBuf. Both are sized before any pointer is
    // taken, and a copied Held would still point into the buffers of its source.
    std::vector<Bytes> payload;
    std::vector<EcRsDecWord> word;
    std::vector<Bytes> outBuf;
    std::vector<uint8_t *> out;

    Held(const WireGroup &w, unsigned mask) {
        const uint32_t n = WireGroup::kData + WireGroup::kTwoT;
        payload.assign(n, Bytes());
        word.assign(n, EcRsDecWord{});
        // The 0xEE fill makes a byte that recovery failed to write differ from zero padding.
        outBuf.assign(n, Bytes(EC_RS_MAX_SYM_LEN, 0xEE));
        for (uint32_t i = 0; i < n; ++i) {
            out.push_back(outBuf[i].data());
            // Bits 0 to 9 stand for the data packets and bits 10 to 13 for the checks: mask 0x401
            // loses data packet 0 and check 0.
            if (mask & (1u << i)) {
                continue;
            }
            if (i < WireGroup::kData) {
                payload[i] = w.data[i];
                payload[i].resize(w.maxLen, 0);
                word[i] = {payload[i].data(), static_cast<uint32_t>(w.data[i].size()), w.marks[i]};
                continue;
            }
            Bytes nal = w.checkNal[i - WireGroup::kData];
            uint32_t len = static_cast<uint32_t>(nal.size());
            const uint8_t *parity = nullptr;
            uint32_t parityLen = 0;
            EcRsHeader h{};
            EXPECT_EQ(0u, EcRsChkNalRead(nal.data(), &len, true, &parity, &parityLen, &h));
            payload[i].assign(parity, parity + parityLen);
            // For a check, the length and mark fields carry the parity of the group's lengths and
            // markers, not values of its own.
            word[i] = {payload[i].data(), h.usLenParity, h.ucMarkParity};
        }
    }
};

TEST(EcRsGroup, EveryPatternOfUpToFourLostIsRebuiltByteForByte) {
    const WireGroup w;
    int patterns = 0;
    for (unsigned mask = 0; mask < (1u << 14); ++mask) {
        if (__builtin_popcount(mask) > 4) {
            continue;
        }
        ++patterns;
        // Recovery writes its results into the words, so each pattern needs a fresh Held.
        Held h(w, mask);
        ASSERT_EQ(0u, EcRsDecGroupRecover(h.word.data(), WireGroup::kData, WireGroup::kTwoT, w.maxLen,
                                          h.out.data()))
            << "mask 0x" << std::hex << mask;
        for (uint32_t i = 0; i < WireGroup::kData; ++i) {
            const EcRsDecWord &d = h.word[i];
            ASSERT_NE(nullptr, d.pucPayload);
            ASSERT_EQ(w.data[i].size(), d.udwLen) << "mask 0x" << std::hex << mask << " packet " << i;
            ASSERT_EQ(w.marks[i], d.udwMark) << "mask 0x" << std::hex << mask << " packet " << i;
            ASSERT_EQ(0, memcmp(w.data[i].data(), d.pucPayload, d.udwLen))
                << "mask 0x" << std::hex << mask << " packet " << i;
        }
    }
    // Patterns of 0 to 4 lost out of 14: 1 + 14 + 91 + 364 + 1001 = 1471.
    EXPECT_EQ(1471, patterns);
}

TEST(EcRsGroup, FiveLostLeaveAHolePerLostDataPacket) {
    const WireGroup w;
    int patterns = 0;
    for (unsigned mask = 0; mask < (1u << 14); ++mask) {
        if (__builtin_popcount(mask) != 5) {
            continue;
        }
        ++patterns;
        Held h(w, mask);
        ASSERT_EQ(1u, EcRsDecGroupRecover(h.word.data(), WireGroup::kData, WireGroup::kTwoT, w.maxLen,
                                          h.out.data()));
        // There are only four checks, so five losses always include a data packet. Received
        // packets must keep their pointers even though recovery fails.
        for (uint32_t i = 0; i < WireGroup::kData; ++i) {
            EXPECT_EQ((mask & (1u << i)) != 0, h.word[i].pucPayload == nullptr) << "mask 0x" << std::hex << mask;
        }
    }
    EXPECT_EQ(2002, patterns);
}

TEST(EcRsGroup, RecoveryRefusesLengthsAndMarkersThatCannotBeRight) {
    const WireGroup w;
    const unsigned lostFirst = 1u; // data packet 0 lost
    // the weight of check 0's marker parity in packet 0's marker
    const int32_t lost[] = {0};
    EcRsSolve s;
    ASSERT_EQ(0u, EcRsSolveBuild(&s, 14, 4, lost, 1));
    uint32_t r0 = 0;
    // aucRecv gives the word index behind each coefficient column; check 0 is word 10, right after
    // the data.
    while (s.aucRecv[r0] != WireGroup::kData) {
        ++r0;
    }
    // A change x in that parity changes the rebuilt marker by coefficient * x, so x = 2 /
    // coefficient adds exactly 2. Packet 0's marker is 0 and comes out as 2, which is out of
    // range.
    const uint8_t markFlip = EcRsDiv(2, s.aucCoef[0][r0]); // turns the rebuilt marker's bit 1 on

    struct Case {
        const char *what;
        uint32_t maxLen; // 0: the group's
        uint32_t markXor;
        uint32_t groupPktNum;
    } cases[] = {
        {"rebuilt length above L", 1, 0, WireGroup::kData},
        {"rebuilt marker above 1", 0, markFlip, WireGroup::kData},
        {"L above 2048", EC_RS_MAX_SYM_LEN + 1, 0, WireGroup::kData},
        {"no data packet", 0, 0, 0},
    };
    for (const Case &c : cases) {
        Held h(w, lostFirst);
        h.word[WireGroup::kData].udwMark ^= c.markXor;
        EXPECT_EQ(1u, EcRsDecGroupRecover(h.word.data(), c.groupPktNum, WireGroup::kTwoT,
                                          c.maxLen ? c.maxLen : w.maxLen, h.out.data()))
            << c.what;
        EXPECT_EQ(nullptr, h.word[0].pucPayload) << c.what << ": nothing taken as recovered";
    }
}

} // namespace
