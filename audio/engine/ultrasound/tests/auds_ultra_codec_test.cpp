// The beacon generator and finder in memory: codes found at any circular
// offset, the size checks, windows without a beacon, and beacons whose bits
// or Reed-Solomon word are damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "auds_ultra_codec.h"
#include "auds_ultra_rs.h"

namespace {

// One pass of the beacon and the finder's window share this length, so a window cut from the
// looping beacon holds each sample exactly once and an offset is a plain rotation modulo kN.
constexpr int kN = kUltraBeaconLen;

class BeaconTest : public ::testing::Test {
protected:
    // Runs once for the whole suite: the tables are filled here and only read afterwards, so the
    // tests can run in any order.
    static void SetUpTestSuite()
    {
        init_UltraSound();
        generateHead();
    }
};

std::vector<short> Beacon(const char *code)
{
    std::vector<short> b(kN);
    // The size 9 counts the 8 characters and their NUL. A refusal is recorded with EXPECT, so the
    // caller goes on with a beacon of zeros and its later checks fail too.
    EXPECT_EQ(0, generateUltra(code, 9, b.data(), kN)) << code;
    return b;
}

std::vector<short> BeaconOfBits(const std::vector<int> &bits)
{
    std::vector<short> b(kN);
    EXPECT_TRUE(UltraBeaconFromBits(bits, b.data()));
    return b;
}

// The window a microphone hears when the looping beacon starts at `start`.
std::vector<short> StartingAt(const std::vector<short> &beacon, int start)
{
    std::vector<short> w(kN);
    for (int i = 0; i < kN; i++) {
        // Sample i lands at (start + i) % kN. With start = kN - 1000, the first 1000 samples fill
        // the window's end and sample 1000 lands at index 0.
        w[(start + i) % kN] = beacon[i];
    }
    return w;
}

struct Found {
    int result;
    std::string code;
};

Found Find(const std::vector<short> &window)
{
    char code[9];
    // The filler makes a stale buffer visible: the NUL expected below, at code[0] without a code
    // or at code[8] with one, can only come from ultraProcess.
    memset(code, 'x', sizeof(code));
    const int r = ultraProcess(window.data(), kN, code, 9);
    if (r != 0) {
        EXPECT_EQ('\0', code[0]) << "no code gives an empty text";
        return {r, ""};
    }
    EXPECT_EQ('\0', code[8]);
    return {r, std::string(code)};
}

// Payload bits of 13 data digits and 4 parity bytes as they are sent.
std::vector<int> BitsOfWord(const std::string &hex13, const cppecc::u8 *parity4)
{
    std::vector<int> bits;
    for (char c : hex13) {
        const int v = c <= '9' ? c - '0' : c - 'A' + 10;
        for (int i = 3; i >= 0; i--) {
            bits.push_back((v >> i) & 1);
        }
    }
    for (int p = 0; p < 4; p++) {
        for (int i = 7; i >= 0; i--) {
            bits.push_back((parity4[p] >> i) & 1);
        }
    }
    return bits;
}

// 52 data bits with the Reed-Solomon parity they would be sent with.
std::vector<int> WithParity(const std::vector<int> &data52)
{
    const std::string hex = UltraBitsToHex(data52.data());
    cppecc::u8 word[17];
    cppecc::rsencode(reinterpret_cast<const cppecc::u8 *>(hex.data()), word);
    return BitsOfWord(hex, word + 13);
}

TEST_F(BeaconTest, CodesAreFoundAtEveryKindOfOffset)
{
    struct Case {
        const char *what;
        int start;
    };
    // The start decides which part the window's end cuts. From 20000 the payload begins at 27940
    // and is cut 13000 samples in, inside its fifth slot; from kN - 1000 the cut falls in the
    // middle of the 2000-sample burst.
    const Case offsets[] = {
        {"at the window's start", 0},
        {"payload wraps around the end", 20000},
        {"payload wraps in its first slot", 9000},
        {"head wraps around the end", kN - 3000},
        {"head burst split at the end", kN - 1000},
        {"starts on the last sample", kN - 1},
    };
    for (const char *code : {"QWERTYUI", "A1B2C3D4", "ZZZZ9999", "00000000"}) {
        const std::vector<short> beacon = Beacon(code);
        for (const Case &c : offsets) {
            const Found f = Find(StartingAt(beacon, c.start));
            EXPECT_EQ(0, f.result) << code << ": " << c.what;
            EXPECT_EQ(code, f.code) << c.what;
        }
    }
}

// Quieter and noisier than played: 20 dB down, white noise 20 dB below it.
TEST_F(BeaconTest, AttenuatedAndNoisyBeaconsAreFound)
{
    const std::vector<short> beacon = Beacon("K7M2P9Q4");
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    double power = 0.0;
    for (short s : beacon) {
        // The factor 0.01 is the square of the division by 10 below, so this sums the power of the
        // attenuated beacon, not of the played one.
        power += 0.01 * s * s;
    }
    // Another division by 10 in amplitude puts the noise 20 dB below the attenuated beacon.
    const double noiseRms = std::sqrt(power / kN) / 10.0;
    std::vector<short> quiet(kN), noisy(kN);
    for (int i = 0; i < kN; i++) {
        // Integer division drops the fraction while the noisy copy rounds, so 19 becomes 1 here
        // and 1.9 without noise would become 2 there. The quiet window thus carries a small
        // rounding error of its own.
        quiet[i] = static_cast<short>(beacon[i] / 10);
        noisy[i] = static_cast<short>(std::lround(beacon[i] / 10.0 + noiseRms * noise(gen)));
    }
    EXPECT_EQ("K7M2P9Q4", Find(StartingAt(quiet, 12345)).code);
    EXPECT_EQ("K7M2P9Q4", Find(StartingAt(noisy, 31000)).code);
}

TEST_F(BeaconTest, GeneratorRefusesBadSizesAndCodesWithoutWriting)
{
    struct Case {
        const char *what;
        const char *code;
        int codeSize;
        int outLen;
    };
    const Case cases[] = {
        {"code size 8", "QWERTYUI", 8, kN},
        {"output one short", "QWERTYUI", 9, kN - 1},
        {"lower case", "qwertyui", 9, kN},
        {"seven characters", "QWERTYU", 9, kN},
        {"a punctuation mark", "QWERT-UI", 9, kN},
        {"no code", nullptr, 9, kN},
    };
    for (const Case &c : cases) {
        // The extra element past kN and the fill pattern expose any write, including one beyond
        // the beacon's length. The buffer keeps its full size even when the length passed is one
        // short.
        std::vector<short> out(kN + 1, 0x5A5A);
        EXPECT_EQ(-1, generateUltra(c.code, c.codeSize, out.data(), c.outLen)) << c.what;
        EXPECT_EQ(std::vector<short>(kN + 1, 0x5A5A), out) << c.what << ": out untouched";
    }
    EXPECT_EQ(-1, generateUltra("QWERTYUI", 9, nullptr, kN));
}

TEST_F(BeaconTest, FinderRefusesBadSizesWithoutWriting)
{
    const std::vector<short> beacon = Beacon("QWERTYUI");
    char code[9];
    memset(code, 'x', sizeof(code));
    EXPECT_EQ(-1, ultraProcess(beacon.data(), kN - 1, code, 9));
    EXPECT_EQ(-1, ultraProcess(beacon.data(), kN, code, 8));
    EXPECT_EQ(-1, ultraProcess(nullptr, kN, code, 9));
    // A refused call differs from a search without success: -1 leaves the text as it was, while
    // result 1 comes with an empty text.
    EXPECT_EQ(std::string(9, 'x'), std::string(code, 9));
}

TEST_F(BeaconTest, SameCodeSameSamplesAndOneHeadForAll)
{
    const std::vector<short> a = Beacon("A1B2C3D4");
    EXPECT_EQ(a, Beacon("A1B2C3D4"));
    const std::vector<short> b = Beacon("QWERTYUI");
    // Both beacons agree over the first 7940 samples, so the difference required on the next line
    // must lie in the payload.
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + kUltraHeadLen, b.begin())) << "the head is the code's no part";
    EXPECT_NE(a, b);
}

TEST_F(BeaconTest, WindowsWithoutABeaconGiveNothing)
{
    std::vector<short> silence(kN, 0);
    std::vector<short> tone(kN), music(kN);
    std::mt19937 gen(5);
    std::normal_distribution<double> hiss(0.0, 30.0);
    const double notes[] = {220.0, 277.18, 329.63, 440.0, 554.37, 659.25};
    for (int i = 0; i < kN; i++) {
        const double t = static_cast<double>(i) / kUltraRate;
        tone[i] = static_cast<short>(std::lround(16000.0 * std::sin(2.0 * M_PI * 1000.0 * t)));
        // A chord that changes every quarter second, with harmonics and hiss.
        double v = 0.0;
        // A beat is 12000 samples, or 0.25 s, so the window spans beats 0 to 3. Beat 0 plays notes
        // 0, 2 and 4, beat 1 plays notes 1, 3 and 5.
        const int beat = i / 12000;
        for (int n = 0; n < 3; n++) {
            const double f = notes[(beat + 2 * n) % 6];
            const double env = std::exp(-3.0 * (t - beat * 0.25));
            for (int h = 1; h <= 6; h++) {
                // The harmonics reach 6 * 659.25 = 3955.5 Hz, far below the beacon's 20 kHz, and
                // only the hiss has energy up there. Three notes peak below 3 * 2500 * 2.45 =
                // 18375, which leaves the 16-bit cast ample room.
                v += env * 2500.0 / h * std::sin(2.0 * M_PI * f * h * t);
            }
        }
        music[i] = static_cast<short>(std::lround(v + hiss(gen)));
    }
    for (const auto *w : {&silence, &tone, &music}) {
        EXPECT_EQ(1, Find(*w).result);
    }
}

// The data digits of a code's word, nibble j changed to another digit.
std::string Damaged(std::string hex, const std::vector<int> &nibbles)
{
    for (int j : nibbles) {
        // A '7' becomes 'C' and any other digit becomes '7', so the digit is sure to change and
        // stays one that BitsOfWord can send.
        hex[static_cast<size_t>(j)] = hex[static_cast<size_t>(j)] == '7' ? 'C' : '7';
    }
    return hex;
}

TEST_F(BeaconTest, DamagedReedSolomonBytes)
{
    const char *code = "A1B2C3D4";
    const std::vector<int> bits = UltraPayloadBits(code);
    ASSERT_EQ(84u, bits.size());
    const std::string hex = UltraBitsToHex(bits.data());
    cppecc::u8 parity[4];
    for (int p = 0; p < 4; p++) {
        parity[p] = 0;
        for (int i = 0; i < 8; i++) {
            // The four parity bytes follow the 52 data bits, highest bit first: leading bits 1, 0,
            // 1 build up 1, 2, 5. The undamaged parity is kept, because the cases below change
            // data digits only.
            parity[p] = static_cast<cppecc::u8>(parity[p] << 1 | bits[52 + 8 * p + i]);
        }
    }
    struct Case {
        const char *what;
        std::vector<int> nibbles;
        bool found;
    };
    // One changed digit damages one Reed-Solomon byte, and four parity bytes repair at most two.
    // Beyond that the decoder may refuse the word or settle on a wrong codeword, so the finder
    // must report no code in either event.
    const Case cases[] = {
        {"one damaged byte", {4}, true},
        {"two damaged bytes", {0, 12}, true},
        {"three damaged bytes", {1, 6, 11}, false},
        {"three other bytes", {0, 2, 3}, false},
        {"four damaged bytes", {2, 5, 8, 9}, false},
    };
    for (const Case &c : cases) {
        const Found f = Find(StartingAt(BeaconOfBits(BitsOfWord(Damaged(hex, c.nibbles), parity)), 7000));
        if (c.found) {
            EXPECT_EQ(code, f.code) << c.what;
        } else {
            EXPECT_EQ(1, f.result) << c.what;
        }
    }
}

TEST_F(BeaconTest, WellCodedWordsWithBadContentGiveNothing)
{
    std::vector<int> good = convertProjectionCodeToBinary("QWERTYUI");
    ASSERT_EQ(52u, good.size());
    struct Case {
        const char *what;
        std::vector<int> data52;
    };
    std::vector<int> badCheck = good;
    // The eight characters take bits 0 to 47 at six bits each, and the four check bits follow from
    // 48. Flipping a check bit leaves the characters intact, so only the check itself can reject
    // the word.
    badCheck[48] ^= 1;
    std::vector<int> badGroupCheck = good;
    badGroupCheck[50] ^= 1;
    std::vector<std::vector<int>> groups;
    // 63 fits in six bits, but the code has just 36 characters, so no character stands behind it.
    for (int v : {63, 0, 1, 2, 3, 4, 5, 6}) {
        groups.push_back(decimal_to_binary_array(v));
    }
    const Case cases[] = {
        {"overall check bit wrong", badCheck},
        {"group check bit wrong", badGroupCheck},
        {"a character value of 63", processBit(groups)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(1, Find(StartingAt(BeaconOfBits(WithParity(c.data52)), 2222)).result) << c.what;
    }
}

// A word one byte from a codeword whose data holds a byte that is not an
// upper-case hexadecimal digit: the correction lands on that byte, and the
// finder gives no code rather than read the byte as a digit.
TEST_F(BeaconTest, CorrectionToANonDigitGivesNothing)
{
    const std::vector<int> bits = convertProjectionCodeToBinary("AAAAAAAA");
    const std::string hex = UltraBitsToHex(bits.data());
    ASSERT_EQ('0', hex[0]);
    std::string codeword = hex;
    // 'G' - 'A' + 10 is 16, whose low four bits are 0000.
    codeword[0] = 'G';  // read as a digit, 'G' would give the same four bits as '0'
    cppecc::u8 word[17];
    cppecc::rsencode(reinterpret_cast<const cppecc::u8 *>(codeword.data()), word);
    // The digits sent are those of hex, while the parity belongs to the word starting with 'G'.
    // The received word is therefore one byte away from that codeword, and the decoder turns '0'
    // into 'G'. Reading 'G' by its low bits would yield the valid bits of AAAAAAAA, so result 1
    // shows that the byte was refused.
    const Found f = Find(StartingAt(BeaconOfBits(BitsOfWord(hex, word + 13)), 100));
    EXPECT_EQ(1, f.result);

    struct Digit {
        cppecc::u8 c;
        bool ok;
    };
    // The values sit on the edges of the digit ranges: ':' follows '9' and 'G' follows 'F'. The
    // tested byte stands at index 7 among valid digits, so a check of the first byte alone would
    // not pass.
    for (const Digit d : {Digit{'0', true}, Digit{'9', true}, Digit{'A', true}, Digit{'F', true}, Digit{'G', false},
                          Digit{'a', false}, Digit{':', false}, Digit{0, false}, Digit{0xFF, false}}) {
        cppecc::u8 data[13];
        memset(data, '5', sizeof(data));
        data[7] = d.c;
        int out[52];
        EXPECT_EQ(d.ok, hexToBin(data, out)) << static_cast<int>(d.c);
    }
}

// Two slots of silence: the code is lost or still right, never another.
TEST_F(BeaconTest, ZeroedSlotsNeverGiveAnotherCode)
{
    for (const char *code : {"QWERTYUI", "A1B2C3D4"}) {
        std::vector<short> beacon = Beacon(code);
        for (int slot : {2, 7}) {
            // Slot 2 covers samples 13940 to 16939 of the beacon. The head stays whole, so the
            // loss affects the payload alone.
            std::fill(beacon.begin() + kUltraHeadLen + kUltraSlotLen * slot,
                      beacon.begin() + kUltraHeadLen + kUltraSlotLen * (slot + 1), 0);
        }
        const Found f = Find(StartingAt(beacon, 4000));
        EXPECT_TRUE(f.result == 1 || f.code == code) << f.code;
    }
}

TEST_F(BeaconTest, SixteenBitHighPassMatchesTheFloatFilter)
{
    std::vector<short> in(4000), out(4000);
    std::vector<float> ref(4000);
    for (int i = 0; i < 4000; i++) {
        const double t = static_cast<double>(i) / kUltraRate;
        // The two amplitudes add up to at most 24000, which fits 16 bits without clipping.
        in[i] = static_cast<short>(std::lround(12000.0 * std::sin(2 * M_PI * 21000.0 * t) +
                                               12000.0 * std::sin(2 * M_PI * 1000.0 * t)));
        ref[i] = static_cast<float>(in[i]) / 32768.0f;
    }
    AudIIRFilter(in.data(), out.data(), 4000);
    iir_filter(ref.data(), 4000);
    // The feedback runs on the stored 16-bit outputs: close, not equal.
    double err = 0.0, sig = 0.0;
    for (int i = 0; i < 4000; i++) {
        // The float filter works on samples scaled to about -1 to 1, so its output is brought back
        // to 16-bit units before the comparison.
        const double d = ref[i] * 32767.0 - out[i];
        err += d * d;
        sig += static_cast<double>(out[i]) * out[i];
    }
    EXPECT_LT(std::sqrt(err / sig), 0.01);
    // The 21 kHz part passes, the 1 kHz part does not.
    double power = 0.0;
    // The first 2000 samples are skipped because the filter starts from rest and needs time to
    // settle.
    for (int i = 2000; i < 4000; i++) {
        power += static_cast<double>(out[i]) * out[i];
    }
    EXPECT_GT(std::sqrt(power / 2000), 6000.0);
    // The 21 kHz part alone has an RMS of 12000 / sqrt(2) = 8485. With the 1 kHz part let through
    // as well it would be 12000, above this limit.
    EXPECT_LT(std::sqrt(power / 2000), 9500.0);
    std::vector<short> loud(64, 32767), clipped(64);
    for (size_t i = 1; i < loud.size(); i += 2) {
        // Full-scale samples of alternating sign form a 24 kHz tone, the highest this rate can
        // hold, which a high-pass lets through at a level that reaches both 16-bit limits.
        loud[i] = -32768;
    }
    AudIIRFilter(loud.data(), clipped.data(), 64);
    EXPECT_EQ(32767, *std::max_element(clipped.begin(), clipped.end())) << "clipped, not wrapped";
    EXPECT_EQ(-32768, *std::min_element(clipped.begin(), clipped.end()));
}

}  // namespace
