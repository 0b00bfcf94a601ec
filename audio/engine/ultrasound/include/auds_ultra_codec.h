/*
 * The ultrasonic beacon codec: the beacon of 40940 samples at 48 kHz that
 * carries an 8-character projection code (a 20 kHz head burst, its mirror,
 * then 11 slots of four tones, one per band), its generator and its finder.
 * The numbers here are shared with every other device that sends or finds
 * the beacon.
 *
 * init_UltraSound and generateHead fill the module tables once (any thread,
 * idempotent); afterwards the tables are only read, so generateUltra and
 * ultraProcess may run on several threads. The Reed-Solomon context is
 * shared: one encode or decode at a time (the ultrasound task's thread).
 */
#ifndef AUDS_ULTRA_CODEC_H
#define AUDS_ULTRA_CODEC_H

#include <cstdint>
#include <string>
#include <vector>

#include "auds_ultra_beacon.h"

/* ---- the beacon format ---- */
constexpr int kUltraRate = 48000;
constexpr int kUltraBeaconLen = 40940;
constexpr int kUltraHeadLen = 7940;
constexpr int kUltraBurstLen = 2000;
constexpr int kUltraGapLen = 3940;
constexpr int kUltraPayloadLen = 33000;
constexpr int kUltraSlots = 11;
constexpr int kUltraSlotLen = 3000;
constexpr int kUltraBlockLen = 1000;  /* the middle third of a slot */
constexpr int kUltraBands = 4;
constexpr int kUltraTones = 16;
constexpr int kUltraSymbols = 42;     /* positions 42 and 43 carry no data */
constexpr int kUltraBits = 84;
constexpr int kUltraDataBits = 52;
constexpr int kUltraCodeChars = 8;
constexpr int kUltraCodeSize = 9;     /* the characters and their NUL */
constexpr int kUltraCorrLen = 65536;
constexpr int kUltraSlotFft = 16384;

/* Filled by init_UltraSound. */
extern float g_ultraToneMap[kUltraTones];
extern std::vector<float> g_ultraBandLow;
extern std::vector<float> g_ultraBandHigh;
/* Filled by generateHead: burst, 3940 zeros, reversed burst. */
extern float g_ultraHeadTemplate[kUltraHeadLen];
extern bool g_ultraIsInit;

/* The received Reed-Solomon word's data bytes and the decoder's status. */
struct UltraRsResult {
    uint8_t data[13];
    int status;
};

/* ---- pieces, for the tests and the tool ---- */
double wave(double t, double f);
void normalize_to_max_one(std::vector<float> &v);
std::vector<double> linspace(double a, double b, int n);
/* The 20 kHz high-pass from rest, in place. */
void iir_filter(float *x, int count);
/* The value of a code character, -1 for a character the beacon cannot carry. */
int UltraCharValue(char c);
/* 52 bits (characters and check bits), or empty for a code the beacon cannot
 * carry (not 8 characters of 'A'-'Z', '0'-'9'). */
std::vector<int> convertProjectionCodeToBinary(const char *code);
std::vector<int> decimal_to_binary_array(int value);
std::vector<int> processBit(const std::vector<std::vector<int>> &groups);
/* The 13 upper-case hexadecimal digits of 52 bits. */
std::string UltraBitsToHex(const int *bits);
/* 32 parity bits as '0'/'1' text. */
std::string encodeIp(const std::vector<int> &bits, int count);
std::vector<int> binaryToFour(const std::vector<int> &bits);
/* The 84 payload bits of a code, empty when it cannot be carried. */
std::vector<int> UltraPayloadBits(const char *code);
/* The beacon of any 84 payload bits (40940 samples); false for another count. */
bool UltraBeaconFromBits(const std::vector<int> &bits, short *out);
/* The payload of 44 tone frequencies (positions 0 to 43). */
void convertSymbolsToFreq(const std::vector<float> &freqs, float *payload);

int findHead(const float *signal, const float *templ, int signalLen, int templateLen);
/* 11 blocks of 1000 samples, from the high-passed window. */
std::vector<std::vector<float>> extractPayloadSlots(const float *window);
std::vector<int> demodulateSlots(const std::vector<std::vector<float>> &blocks);
UltraRsResult decodeIp2(const int *bits, int count);
UltraRsResult decodeIp(const int *groups);
/* The 52 bits of 13 data bytes; false when a byte is not an upper-case
 * hexadecimal digit. */
bool hexToBin(const uint8_t *data, int *bits);
bool calculateCheck(const int *bits);

#endif /* AUDS_ULTRA_CODEC_H */
