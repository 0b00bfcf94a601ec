/*
 * The engine's name tables for log lines and printouts: protocols, sample
 * rates, stream directions and types, bit rates and FEC make modes.
 */
#include "auds_codec_stream_process.h"

#include <stddef.h>

namespace {

// The lookups below return this text instead of null, so a log line can pass the result straight
// to %s.
const char kUnknown[] = "Unknow";

const char *const kProtocolNames[] = {
    "g711u",  "g711a",  "g722_48k", "g722_56k", "g722_64k",  "g7231",     "g728", "g729", "g729a", "aac_ld",
    "aac_lc", "qza_ld", "arm",      "g7221_c",  "g7221_b24", "g7221_b32", "g719", "opus", "pcm",
};
// The tables are indexed by position. This check catches an added or lost name, but not two names
// that swapped places.
static_assert(sizeof(kProtocolNames) / sizeof(kProtocolNames[0]) == 19, "protocols 0..18");

// Positions 6 and 7 are null on purpose of the lookup: index 5 gives "48000", while 6, 7 and
// anything above give kUnknown.
const char *const kSampleRateNames[] = {"0", "16000", "22500", "32000", "44100", "48000", nullptr, nullptr};
const char *const kDirectNames[] = {"rcv", "snd"};
const char *const kStreamTypeNames[] = {"raw", "rtp", "vad", "android", "rtcp", "submix"};
const char *const kFecMakeModeNames[] = {"100%", "66%", "50%", "33%"};

struct BitrateName {
    u32 kbps;
    const char *name;
};
// Rates are sparse, so the rows are searched by value and not indexed.
const BitrateName kBitrateNames[] = {
    {7, "7k"},   {8, "8k"},   {16, "16k"}, {24, "24k"}, {30, "30k"}, {32, "32k"}, {36, "36k"},   {40, "40k"},
    {48, "48k"}, {56, "56k"}, {63, "63k"}, {64, "64k"}, {88, "88k"}, {96, "96k"}, {112, "112k"}, {128, "128k"},
};

// N is deduced from the array, so the bound follows the table's length. The bound is tested before
// the entry is read.
template <size_t N> const char *Pick(const char *const (&names)[N], u32 index)
{
    return index < N && names[index] != nullptr ? names[index] : kUnknown;
}

}  // namespace

extern "C" {

const char *AudGetProtocolName(u32 protocol)
{
    return Pick(kProtocolNames, protocol);
}

const char *AudGetSampleRateName(u32 index)
{
    return Pick(kSampleRateNames, index);
}

const char *AudGetStreamDirectName(u32 direction)
{
    return Pick(kDirectNames, direction);
}

const char *AudGetStreamTypeName(u32 type)
{
    return Pick(kStreamTypeNames, type);
}

const char *AudGetBitrateName(u32 kbps)
{
    // The match is exact: 64 gives "64k", while 65 matches no row and gives kUnknown.
    for (const BitrateName &row : kBitrateNames) {
        if (row.kbps == kbps) {
            return row.name;
        }
    }
    return kUnknown;
}

const char *AudGetFecEMakeModeName(u32 mode)
{
    return Pick(kFecMakeModeNames, mode);
}

}  // extern "C"
