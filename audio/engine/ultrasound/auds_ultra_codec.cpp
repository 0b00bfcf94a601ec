/*
 * The ultrasonic beacon's generator and finder (auds_ultra_codec.h). The
 * generator writes the head section and the 11 tone slots of a code; the
 * finder high-passes a circular window, finds the head by normalised
 * cross-correlation, reads the strongest tone of each band in the middle
 * of each slot and checks the bits with the Reed-Solomon code
 * (auds_ultra_rs.h) and the four check bits. Samples are single precision,
 * cosines double precision. The real transforms are the engine's
 * (aud_fft.h).
 */
#include "auds_ultra_codec.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "aud_fft.h"
#include "auds_ultra_rs.h"

// Filled by initMap and read by both sender and receiver. Entries 4b to 4b+3 are the four tones of
// band b, so two bits choose a tone within each band.
float g_ultraToneMap[kUltraTones];
std::vector<float> g_ultraBandLow;
std::vector<float> g_ultraBandHigh;
// Stays all zero until generateHead runs. extractPayloadSlots correlates against it, so
// generateHead must come before any ultraProcess call; ultraProcess does not run it itself.
float g_ultraHeadTemplate[kUltraHeadLen];
bool g_ultraIsInit = false;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kToneBase = 20200.0f;
constexpr float kToneStep = 137.5f;
constexpr double kHeadTone = 20000.0;
// Widens each band's search window by 70 Hz at both ends. Half a tone step is 68.75 Hz, so
// neighbouring windows meet: band 0 reaches up to 20682.5 Hz and band 1 starts at 20680 Hz.
constexpr float kBandMargin = 70.0f;
// Added to every magnitude, so even a silent block beats the starting peak of 0. The first bin of
// the window then wins and the symbol comes out as 0.
constexpr float kMagFloor = 0.0001f;
constexpr float kSampleScale = 32768.0f;
constexpr float kOutScale = 32767.0f;

// Fourth-order Butterworth high-pass, -3 dB at 20 kHz for 48 kHz.
constexpr float kB[5] = {0.00257643f, -0.01030574f, 0.01545861f, -0.01030574f, 0.00257643f};
// The feedback side. kA[0] is 1, so the filter loops need no division and start their feedback at
// kA[1]; these terms are subtracted.
constexpr float kA[5] = {1.0f, 2.6386278f, 2.7693098f, 1.3392807f, 0.24982166f};

// Separate flags, because the tone map and the head template do not depend on each other and may
// be set up in either order.
std::once_flag g_initOnce;
std::once_flag g_headOnce;

// The head template's spectrum at the correlation length, made with it.
float g_templateSpectrum[kUltraCorrLen + 2];
// Stored with release order after the spectrum is complete and loaded with acquire in findHead, so
// a thread that sees true also sees the finished spectrum. A thread that sees false transforms the
// template itself.
std::atomic<bool> g_templateSpectrumReady{false};

// Appends to the band vectors, so a second run would double them; init_UltraSound guards it with
// call_once. Band 1, for example, holds tones 4 to 7, from 20750 Hz to 21162.5 Hz.
void initMap()
{
    for (int t = 0; t < kUltraTones; t++) {
        g_ultraToneMap[t] = kToneBase + kToneStep * static_cast<float>(t);
    }
    for (int b = 0; b < kUltraBands; b++) {
        g_ultraBandLow.push_back(g_ultraToneMap[4 * b]);
        g_ultraBandHigh.push_back(g_ultraToneMap[4 * b + 3]);
    }
}

// One head burst: a 20 kHz cosine under a raised-cosine window that falls to zero at i = 0 and i =
// kUltraBurstLen - 1, so it starts and stops without a click. The sender's head and the receiver's
// template both use it and so keep the same shape.
float Burst(int i)
{
    const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * i / (kUltraBurstLen - 1));
    return static_cast<float>(wave(static_cast<double>(i) / kUltraRate, kHeadTone) * window);
}

// Clamps before the cast, since converting an out-of-range float to short is undefined. Clamping
// does happen: the callers normalise to 1 before filtering, and the filter may overshoot. The cast
// truncates towards zero.
short ToSample(float v)
{
    const float s = v * kOutScale;
    if (s >= 32767.0f) {
        return 32767;
    }
    if (s <= -32768.0f) {
        return -32768;
    }
    return static_cast<short>(s);
}

// XOR of the low bits from index from to index to, both ends included.
int Parity(const int *bits, int from, int to)
{
    int p = 0;
    for (int i = from; i <= to; i++) {
        p ^= bits[i] & 1;
    }
    return p;
}

// Inverse of UltraCharValue for 0 to 35; 28 gives '2'. It does no range check, so ultraProcess
// rejects larger values first.
char CharOfValue(int v)
{
    return v < 26 ? static_cast<char>('A' + v) : static_cast<char>('0' + (v - 26));
}

}  // namespace

double wave(double t, double f)
{
    return std::cos(2.0 * kPi * t * f);
}

// Scales by the largest absolute value, taken from the maximum and the minimum together. A vector
// whose peak is 1e-8 or less is left alone, which avoids dividing by zero on silence.
void normalize_to_max_one(std::vector<float> &v)
{
    if (v.empty()) {
        return;
    }
    const auto mm = std::minmax_element(v.begin(), v.end());
    const float m = std::max(*mm.second, std::fabs(*mm.first));
    if (m > 1e-8f) {
        for (float &x : v) {
            x /= m;
        }
    }
}

// Both ends are included: a = 0, b = 1, n = 5 gives steps of 0.25. With n = 1 the result is just
// a, since the step would divide by zero.
std::vector<double> linspace(double a, double b, int n)
{
    std::vector<double> out;
    if (n <= 0) {
        return out;
    }
    out.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; k++) {
        out.push_back(n == 1 ? a : a + k * (b - a) / (n - 1));
    }
    return out;
}

// Filters in place. The history starts at zero on each call, so a signal split over two calls
// gives a different result from one call over the whole.
void iir_filter(float *x, int count)
{
    float xin[5] = {0, 0, 0, 0, 0};
    float yout[5] = {0, 0, 0, 0, 0};
    for (int n = 0; n < count; n++) {
        xin[4] = xin[3];
        xin[3] = xin[2];
        xin[2] = xin[1];
        xin[1] = xin[0];
        xin[0] = x[n];
        // The newest output enters last: one multiply and one subtraction
        // stand between consecutive outputs.
        const float y = kB[0] * xin[0] + kB[1] * xin[1] + kB[2] * xin[2] + kB[3] * xin[3] + kB[4] * xin[4] -
                        kA[4] * yout[3] - kA[3] * yout[2] - kA[2] * yout[1] - kA[1] * yout[0];
        // Shift from the oldest entry down; the other order would copy the newest output into
        // every place.
        yout[3] = yout[2];
        yout[2] = yout[1];
        yout[1] = yout[0];
        yout[0] = y;
        x[n] = y;
    }
}

// Maps 'A'-'Z' to 0-25 and '0'-'9' to 26-35. Lower case is rejected with -1, like any other
// character.
int UltraCharValue(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= '0' && c <= '9') {
        return 26 + (c - '0');
    }
    return -1;
}

// Six bits, highest first, enough for 0 to 35. The value 28 becomes 0,1,1,1,0,0.
std::vector<int> decimal_to_binary_array(int value)
{
    std::vector<int> bits(6);
    for (int i = 0; i < 6; i++) {
        bits[i] = (value >> (5 - i)) & 1;
    }
    return bits;
}

// Takes exactly 48 bits and appends four check bits: the parity of all 48, then the parity of each
// run of 16. Any other length returns an empty vector, which callers treat as an invalid code.
std::vector<int> processBit(const std::vector<std::vector<int>> &groups)
{
    std::vector<int> bits;
    for (const auto &g : groups) {
        bits.insert(bits.end(), g.begin(), g.end());
    }
    if (bits.size() != 48) {
        return {};
    }
    bits.push_back(Parity(bits.data(), 0, 47));
    bits.push_back(Parity(bits.data(), 0, 15));
    bits.push_back(Parity(bits.data(), 16, 31));
    bits.push_back(Parity(bits.data(), 32, 47));
    return bits;
}

std::vector<int> convertProjectionCodeToBinary(const char *code)
{
    if (code == nullptr) {
        return {};
    }
    std::vector<std::vector<int>> groups;
    for (int k = 0; k < kUltraCodeChars; k++) {
        // A string that is too short stops here: its terminator maps to -1, so nothing past it is
        // read.
        const int v = UltraCharValue(code[k]);
        if (v < 0) {
            return {};
        }
        groups.push_back(decimal_to_binary_array(v));
    }
    // The terminator must follow directly, so a longer string is refused rather than cut.
    if (code[kUltraCodeChars] != '\0') {
        return {};
    }
    return processBit(groups);
}

// Packs the 52 data bits, first bit highest, into 13 hex digits. The zero padding keeps the length
// fixed: a code starting with 'A' (six zero bits) has a leading '0' digit. Upper case matters,
// because hexToBin accepts no other letters.
std::string UltraBitsToHex(const int *bits)
{
    unsigned long long value = 0;
    for (int i = 0; i < kUltraDataBits; i++) {
        value = (value << 1) | static_cast<unsigned long long>(bits[i] & 1);
    }
    char text[16];
    (void)snprintf(text, sizeof(text), "%013llX", value);
    return std::string(text, 13);
}

// The Reed-Solomon code runs over the ASCII characters of the hex text, not over the packed bits,
// so decodeIp2 must rebuild the same text. Only the parity bytes are returned, as '0' and '1'
// characters with the highest bit first.
std::string encodeIp(const std::vector<int> &bits, int count)
{
    if (count != kUltraDataBits || bits.size() < static_cast<size_t>(count)) {
        return {};
    }
    const std::string hex = UltraBitsToHex(bits.data());
    uint8_t word[cppecc::kBeaconWord];
    (void)cppecc::rsencode(reinterpret_cast<const uint8_t *>(hex.data()), word);
    std::string out;
    for (int p = 0; p < cppecc::kBeaconParity; p++) {
        const uint8_t byte = word[cppecc::kBeaconData + p];
        for (int i = 7; i >= 0; i--) {
            out.push_back(((byte >> i) & 1) != 0 ? '1' : '0');
        }
    }
    return out;
}

// Joins bit pairs, high bit first, into symbols 0 to 3, so 1,0 becomes 2. It stops at
// kUltraSymbols, and a last unpaired bit is dropped.
std::vector<int> binaryToFour(const std::vector<int> &bits)
{
    std::vector<int> symbols;
    for (size_t k = 0; 2 * k + 1 < bits.size() && k < static_cast<size_t>(kUltraSymbols); k++) {
        symbols.push_back(2 * bits[2 * k] + bits[2 * k + 1]);
    }
    return symbols;
}

// Puts the 52 data bits first and the parity bits after them, the layout decodeIp2 reads back. An
// invalid code gives an empty vector, which UltraBeaconFromBits then refuses by its size.
std::vector<int> UltraPayloadBits(const char *code)
{
    std::vector<int> bits = convertProjectionCodeToBinary(code);
    if (bits.empty()) {
        return {};
    }
    const std::string parity = encodeIp(bits, kUltraDataBits);
    for (char c : parity) {
        bits.push_back(c == '1' ? 1 : 0);
    }
    return bits;
}

// Entry 4s + b of freqs is the tone of band b in slot s. The tones of a slot are added together,
// so the sum can exceed 1 and the caller has to normalise it. Positions beyond the end of freqs
// stay silent.
void convertSymbolsToFreq(const std::vector<float> &freqs, float *payload)
{
    std::fill(payload, payload + kUltraPayloadLen, 0.0f);
    for (int s = 0; s < kUltraSlots; s++) {
        for (int b = 0; b < kUltraBands; b++) {
            const size_t p = static_cast<size_t>(4 * s + b);
            if (p >= freqs.size()) {
                continue;
            }
            const double f = freqs[p];
            float *slot = payload + kUltraSlotLen * s;
            for (int i = 0; i < kUltraSlotLen; i++) {
                // The window brings each slot to zero at both ends, so a change of tone between
                // slots makes no jump.
                const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * i / (kUltraSlotLen - 1));
                slot[i] += static_cast<float>(std::cos(2.0 * kPi * f * i / kUltraRate) * window);
            }
        }
    }
}

// Returns the offset in a circular window where the template fits best. Invalid lengths or a
// failed allocation return 0, which is also a valid offset, so the caller cannot tell them apart;
// a wrong position shows up later, when the bits are checked.
int findHead(const float *signal, const float *templ, int signalLen, int templateLen)
{
    if (signal == nullptr || templ == nullptr || signalLen <= 0 || templateLen <= 0 || templateLen > signalLen ||
        signalLen + templateLen > kUltraCorrLen) {
        return 0;
    }
    // Work vectors of the calling thread, kept between calls.
    thread_local std::vector<float> e, t, c;
    // The stored spectrum is chosen by the template's address, not its contents. Any other pointer
    // is transformed on each call.
    const bool cached = templ == g_ultraHeadTemplate && g_templateSpectrumReady.load(std::memory_order_acquire);
    try {
        // Must be cleared each time, as the buffer still holds the last call's spectrum. The two
        // extra floats make room for the kUltraCorrLen / 2 + 1 complex bins of the in-place
        // transform.
        e.assign(kUltraCorrLen + 2, 0.0f);
        c.resize(kUltraCorrLen + 2);
        if (!cached) {
            t.assign(kUltraCorrLen + 2, 0.0f);
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    std::copy(signal, signal + signalLen, e.begin());
    // Repeats the window's start after its end, so a head that runs over the edge is still matched
    // in one piece. The length check at the top keeps this copy inside the buffer.
    std::copy(signal, signal + templateLen, e.begin() + signalLen);
    AudFFtLen(e.data(), e.data(), kUltraCorrLen);
    const float *spectrum = g_templateSpectrum;
    if (!cached) {
        std::copy(templ, templ + templateLen, t.begin());
        AudFFtLen(t.data(), t.data(), kUltraCorrLen);
        spectrum = t.data();
    }
    for (int k = 0; k <= kUltraCorrLen / 2; k++) {
        const float er = e[2 * k], ei = e[2 * k + 1];
        const float tr = spectrum[2 * k], ti = spectrum[2 * k + 1];
        // Multiplies the signal's spectrum by the conjugate of the template's, so after the
        // inverse transform c[m] is the correlation at offset m. A constant scale in the transform
        // does not matter, because scores are only compared with each other.
        c[2 * k] = tr * er + ti * ei;
        c[2 * k + 1] = tr * ei - ti * er;
    }
    AudIFFtLen(c.data(), c.data(), kUltraCorrLen);

    double energy = 0.0;
    for (int n = 0; n < templateLen; n++) {
        energy += static_cast<double>(signal[n] * signal[n]);
    }
    // The squared correlation over the energy under the template, so a loud stretch does not win
    // by loudness alone. The template's own energy is the same at each offset and is left out.
    // Squaring also lets a head of inverted polarity match.
    float best = static_cast<float>(static_cast<double>(c[0]) * c[0] / energy);
    int bestIndex = 0;
    int in = templateLen;  // (templateLen - 1 + m) modulo signalLen
    for (int m = 1; m < signalLen; m++, in++) {
        if (in == signalLen) {
            in = 0;
        }
        const float out = signal[m - 1];
        // Slides the energy along by one sample instead of summing again: offset 1 drops signal[0]
        // and adds signal[templateLen]. The entering index wraps, in step with the circular
        // window.
        energy = energy - static_cast<double>(out * out) + static_cast<double>(signal[in] * signal[in]);
        const float score = static_cast<float>(static_cast<double>(c[m]) * c[m] / energy);
        // The strict comparison keeps the earliest offset when scores are equal.
        if (score > best) {
            best = score;
            bestIndex = m;
        }
    }
    return bestIndex;
}

std::vector<std::vector<float>> extractPayloadSlots(const float *window)
{
    const int m = findHead(window, g_ultraHeadTemplate, kUltraBeaconLen, kUltraHeadLen);
    std::vector<std::vector<float>> blocks(kUltraSlots, std::vector<float>(kUltraBlockLen));
    for (int s = 0; s < kUltraSlots; s++) {
        for (int i = 0; i < kUltraBlockLen; i++) {
            // Skips the first kUltraBlockLen samples of the slot, where the sender's window is
            // still rising. This also leaves some room for a head position that is slightly off.
            const int payloadIndex = kUltraSlotLen * s + kUltraBlockLen + i;
            // The modulo follows a beacon that starts late in the window round to the window's
            // beginning.
            blocks[s][i] = window[(m + kUltraHeadLen + payloadIndex) % kUltraBeaconLen];
        }
    }
    return blocks;
}

// Turns each block into four symbols, one per band, and then into bits. It needs the tone map and
// band limits from init_UltraSound; without them each symbol comes out as 0.
std::vector<int> demodulateSlots(const std::vector<std::vector<float>> &blocks)
{
    constexpr double kBinHz = static_cast<double>(kUltraRate) / (kUltraSlotFft - 1);
    // The bins that fall in some band window; the others are never kept.
    const float lowest = g_ultraBandLow.empty() ? 0.0f : g_ultraBandLow.front() - kBandMargin;
    const float highest = g_ultraBandHigh.empty() ? 0.0f : g_ultraBandHigh.back() + kBandMargin;
    // One spare bin on each side guards against rounding; the exact band limits are tested again
    // for each bin.
    const int firstBin = std::max(0, static_cast<int>(std::floor(lowest / kBinHz)) - 1);
    const int lastBin = std::min(kUltraSlotFft / 2 - 1, static_cast<int>(std::ceil(highest / kBinHz)) + 1);
    thread_local std::vector<float> spectrum;
    spectrum.resize(kUltraSlotFft + 2);
    std::vector<int> symbols(kUltraBands * blocks.size(), 0);
    for (size_t s = 0; s < blocks.size(); s++) {
        // Clears the previous slot's spectrum and also zero-pads a block shorter than the
        // transform.
        std::fill(spectrum.begin(), spectrum.end(), 0.0f);
        std::copy(blocks[s].begin(), blocks[s].begin() + std::min<size_t>(blocks[s].size(), kUltraSlotFft),
                  spectrum.begin());
        AudFFtLen(spectrum.data(), spectrum.data(), kUltraSlotFft);
        float peakMag[kUltraBands] = {0, 0, 0, 0};
        float peakFreq[kUltraBands] = {0, 0, 0, 0};
        for (int k = firstBin; k <= lastBin; k++) {
            const float freq = static_cast<float>(k * kBinHz);
            const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
            const float mag = std::sqrt(re * re + im * im) + kMagFloor;
            for (size_t b = 0; b < g_ultraBandLow.size() && b < kUltraBands; b++) {
                if (freq >= g_ultraBandLow[b] - kBandMargin && freq <= g_ultraBandHigh[b] + kBandMargin &&
                    mag > peakMag[b]) {
                    peakMag[b] = mag;
                    peakFreq[b] = freq;
                }
            }
        }
        for (int b = 0; b < kUltraBands; b++) {
            int symbol = 0;
            // Picks the tone nearest to the peak. In band 0 a peak at 20480 Hz is 280, 142.5, 5
            // and 132.5 Hz away from the four tones, so the symbol is 2. On a tie the lower tone
            // stays.
            float nearest = std::fabs(peakFreq[b] - g_ultraToneMap[4 * b]);
            for (int j = 1; j < 4; j++) {
                const float d = std::fabs(peakFreq[b] - g_ultraToneMap[4 * b + j]);
                if (d < nearest) {
                    nearest = d;
                    symbol = j;
                }
            }
            symbols[kUltraBands * s + b] = symbol;
        }
    }
    // Drops the two filler symbols at the end of the last slot, leaving 42 symbols and thus 84
    // bits.
    symbols.resize(std::min<size_t>(symbols.size(), kUltraSymbols));
    std::vector<int> bits;
    for (int symbol : symbols) {
        // High bit first, the reverse of binaryToFour.
        bits.push_back((symbol >> 1) & 1);
        bits.push_back(symbol & 1);
    }
    return bits;
}

// Rebuilds the word that encodeIp coded: the data bits as hex text, then the parity bytes. A wrong
// tone touches two bits that lie within one hex digit or one parity byte, so it damages a single
// byte of the word. The status stays -1 when the arguments are refused.
UltraRsResult decodeIp2(const int *bits, int count)
{
    UltraRsResult result{};
    result.status = -1;
    if (bits == nullptr || count != kUltraBits) {
        return result;
    }
    const std::string hex = UltraBitsToHex(bits);
    uint8_t word[cppecc::kBeaconWord];
    memcpy(word, hex.data(), cppecc::kBeaconData);
    for (int p = 0; p < cppecc::kBeaconParity; p++) {
        uint8_t byte = 0;
        for (int i = 0; i < 8; i++) {
            byte = static_cast<uint8_t>((byte << 1) | (bits[kUltraDataBits + 8 * p + i] & 1));
        }
        word[cppecc::kBeaconData + p] = byte;
    }
    result.status = cppecc::decode(word, result.data);
    return result;
}

// The same decoding for bits packed as 12 groups of 7, highest bit first, 84 in all. groups must
// point to at least 12 values.
UltraRsResult decodeIp(const int *groups)
{
    int bits[kUltraBits];
    for (int g = 0; g < 12; g++) {
        for (int i = 0; i < 7; i++) {
            bits[7 * g + i] = (groups[g] >> (6 - i)) & 1;
        }
    }
    return decodeIp2(bits, kUltraBits);
}

// Reverses UltraBitsToHex on the corrected text. When it returns false, bits may be partly written
// and must not be used.
bool hexToBin(const uint8_t *data, int *bits)
{
    for (int j = 0; j < cppecc::kBeaconData; j++) {
        const uint8_t c = data[j];
        // A sender writes only these digits; anything else is a miscorrection.
        const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (!digit) {
            return false;
        }
        // '7' lies ten below 'A' in ASCII, so 'A' - '7' is 10 and 'F' - '7' is 15.
        const int v = c < ':' ? c - '0' : c - '7';
        for (int i = 0; i < 4; i++) {
            bits[4 * j + i] = (v >> (3 - i)) & 1;
        }
    }
    return true;
}

// Two ranges run through the check bits up to 51, unlike in processBit, yet the result agrees. Bit
// 48 equals the XOR of bits 49 to 51, so these four cancel in the range 32 to 51; in the range 0
// to 51 the last three cancel the data parity and leave bit 48.
bool calculateCheck(const int *bits)
{
    return Parity(bits, 0, 51) == bits[48] && Parity(bits, 0, 15) == bits[49] && Parity(bits, 16, 31) == bits[50] &&
           Parity(bits, 32, 51) == bits[51];
}

// Writes kUltraHeadLen + kUltraPayloadLen samples to out. The tone map must be filled first, so
// init_UltraSound has to run before it. Nothing is written when the bit count is wrong.
bool UltraBeaconFromBits(const std::vector<int> &bits, short *out)
{
    if (out == nullptr || bits.size() != static_cast<size_t>(kUltraBits)) {
        return false;
    }
    std::vector<float> head(kUltraHeadLen, 0.0f);
    for (int i = 0; i < kUltraBurstLen; i++) {
        head[i] = Burst(i);
        // The second burst is the first one mirrored in time and ends on the head's last sample,
        // as in generateHead's template.
        head[kUltraHeadLen - 1 - i] = head[i];
    }
    normalize_to_max_one(head);
    // Head and payload are normalised and filtered apart, each from a zero filter state, so the
    // payload's level does not depend on the head.
    iir_filter(head.data(), kUltraHeadLen);

    std::vector<int> symbols = binaryToFour(bits);
    std::vector<float> freqs;
    for (int p = 0; p < kUltraSlots * kUltraBands; p++) {
        const int band = p % kUltraBands;
        // Positions 42 and 43 carry no data: they play the band's first tone.
        const int symbol = p < kUltraSymbols ? symbols[p] : 0;
        // Symbol 2 in band 1 picks entry 6, which is 21025 Hz.
        freqs.push_back(g_ultraToneMap[symbol + 4 * band]);
    }
    std::vector<float> payload(kUltraPayloadLen);
    convertSymbolsToFreq(freqs, payload.data());
    normalize_to_max_one(payload);
    iir_filter(payload.data(), kUltraPayloadLen);

    for (int i = 0; i < kUltraHeadLen; i++) {
        out[i] = ToSample(head[i]);
    }
    for (int i = 0; i < kUltraPayloadLen; i++) {
        out[kUltraHeadLen + i] = ToSample(payload[i]);
    }
    return true;
}

extern "C" {

// Must run before generating or decoding. Repeated or concurrent calls are harmless, as call_once
// runs the body once and makes the other callers wait for it.
void init_UltraSound(void)
{
    std::call_once(g_initOnce, [] {
        initMap();
        (void)cppecc::decodeInit(cppecc::kBeaconParity);
        g_ultraIsInit = true;
    });
}

// Builds the template from plain bursts, neither normalised nor filtered; its scale does not
// change which offset findHead picks.
void generateHead(void)
{
    std::call_once(g_headOnce, [] {
        for (int i = 0; i < kUltraHeadLen; i++) {
            g_ultraHeadTemplate[i] = 0.0f;
        }
        for (int i = 0; i < kUltraBurstLen; i++) {
            const float h = Burst(i);
            g_ultraHeadTemplate[i] = h;
            g_ultraHeadTemplate[kUltraHeadLen - 1 - i] = h;
        }
        std::fill(std::begin(g_templateSpectrum), std::end(g_templateSpectrum), 0.0f);
        // The rest of the buffer stays zero, padding the template to the length that findHead
        // transforms the signal at. The two spectra can then be multiplied bin by bin.
        std::copy(g_ultraHeadTemplate, g_ultraHeadTemplate + kUltraHeadLen, g_templateSpectrum);
        AudFFtLen(g_templateSpectrum, g_templateSpectrum, kUltraCorrLen);
        g_templateSpectrumReady.store(true, std::memory_order_release);
    });
}

// Both sizes must match exactly. Returns 0 on success and -1 for bad arguments or an invalid code.
int generateUltra(const char *code, int codeSize, short *out, int outLen)
{
    if (code == nullptr || out == nullptr || codeSize != kUltraCodeSize || outLen != kUltraBeaconLen) {
        return -1;
    }
    const std::vector<int> bits = UltraPayloadBits(code);
    return UltraBeaconFromBits(bits, out) ? 0 : -1;
}

// Expects one whole beacon length of samples, with the head starting anywhere in it. Returns 0
// with the code, 1 when no valid code was found, and -1 for bad arguments, in which case codeOut
// is not touched.
int ultraProcess(const short *samples, int sampleCount, char *codeOut, int codeSize)
{
    if (samples == nullptr || codeOut == nullptr || sampleCount != kUltraBeaconLen || codeSize != kUltraCodeSize) {
        return -1;
    }
    std::vector<float> window(kUltraBeaconLen);
    for (int i = 0; i < kUltraBeaconLen; i++) {
        window[i] = static_cast<float>(samples[i]) / kSampleScale;
    }
    iir_filter(window.data(), kUltraBeaconLen);
    const std::vector<int> bits = demodulateSlots(extractPayloadSlots(window.data()));
    // Set before decoding, so the early returns with 1 leave an empty string.
    codeOut[0] = '\0';
    const UltraRsResult rs = decodeIp2(bits.data(), static_cast<int>(bits.size()));
    if (rs.status < 0) {
        return 1;
    }
    int data[kUltraDataBits];
    if (!hexToBin(rs.data, data) || !calculateCheck(data)) {
        return 1;
    }
    // Reads the first 48 data bits, six per character; the four check bits have done their work by
    // now.
    for (int k = 0; k < kUltraCodeChars; k++) {
        int v = 0;
        for (int i = 0; i < 6; i++) {
            v = (v << 1) | data[6 * k + i];
        }
        // Six bits reach 63 but only 0 to 35 are characters. Clearing the first character discards
        // those already written.
        if (v >= 36) {
            codeOut[0] = '\0';
            return 1;
        }
        codeOut[k] = CharOfValue(v);
    }
    codeOut[kUltraCodeChars] = '\0';
    return 0;
}

// The same filter on 16-bit samples, but it feeds back the rounded and clamped output, so its
// results differ from iir_filter's. in and out must be separate buffers, because earlier input
// samples are read again after their outputs are written.
void AudIIRFilter(const short *in, short *out, int count)
{
    if (in == nullptr || out == nullptr || count <= 0) {
        return;
    }
    for (int n = 0; n < count; n++) {
        float acc = 0.0f;
        // The bound k <= n treats samples before the start as zero and keeps the index from going
        // negative.
        for (int k = 0; k <= 4 && k <= n; k++) {
            acc = static_cast<float>(acc + static_cast<double>(kB[k]) * in[n - k] / 32768.0);
        }
        for (int k = 1; k <= 4 && k <= n; k++) {
            acc = static_cast<float>(acc - static_cast<double>(kA[k]) * out[n - k] / 32768.0);
        }
        // Clamps before the conversion, so an overshoot saturates instead of overflowing, and the
        // clamped value enters the feedback of the next four samples.
        if (acc >= 1.0f) {
            out[n] = 32767;
        } else if (acc <= -1.0f) {
            out[n] = -32768;
        } else {
            out[n] = static_cast<short>(acc * 32767.0f);
        }
    }
}

}  // extern "C"
