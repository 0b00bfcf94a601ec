// What the decode- and encode-site pages share: label-value cells (the label
// padded to 20, the value to 20, three to a line), the name tables of the
// sites' numbers, the volume history lines and snapshot reads of words the
// codec tasks write while a page is printed.
#ifndef AUD_DEBUG_SITE_CELLS_H
#define AUD_DEBUG_SITE_CELLS_H

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "aud_common.h"
#include "aud_debug_util.h"
#include "aud_log.h"
#include "auds_dectask.h"
#include "auds_enc_site.h"
#include "auds_volumecalc.h"

namespace auddbg {

// A codec task's sites held still while a command reads or sets them; the
// encode sites' lock is taken before the decode sites'.
using DecSitesLock = Held<AudDecLockSites, AudDecUnlockSites>;
using EncSitesLock = Held<AudEncLockSites, AudEncUnlockSites>;

// A word as it is now; the owning task may write it meanwhile.
template <typename T> T Snap(const T &word)
{
    T out;
    __atomic_load(&word, &out, __ATOMIC_RELAXED);
    return out;
}

inline void CellU(AudStrBuff *t, const char *label, u32 value, bool end = false)
{
    AudStrBuffAppend(t, end ? "%-20s: %-20u\n" : "%-20s: %-20u", label, value);
}

inline void CellD(AudStrBuff *t, const char *label, i32 value, bool end = false)
{
    AudStrBuffAppend(t, end ? "%-20s: %-20d\n" : "%-20s: %-20d", label, value);
}

inline void CellS(AudStrBuff *t, const char *label, const char *value, bool end = false)
{
    AudStrBuffAppend(t, end ? "%-20s: %-20s\n" : "%-20s: %-20s", label, value);
}

inline void CellF(AudStrBuff *t, const char *label, double value, bool end = false)
{
    AudStrBuffAppend(t, end ? "%-20s: %-20f\n" : "%-20s: %-20f", label, value);
}

inline void CellX(AudStrBuff *t, const char *label, u32 value)
{
    AudStrBuffAppend(t, "%-20s: %-20x", label, value);
}

inline void CellPort(AudStrBuff *t, const char *label, u32 port)
{
    AudStrBuffAppend(t, "%-20s: 0x%-20x\n", label, port);
}

// Name of value in a table whose last row names every value beyond it.
template <size_t Rows> const char *Name(const char *const (&rows)[Rows], u32 value)
{
    return rows[value < Rows - 1 ? value : Rows - 1];
}

inline const char *ProtocolName(u32 value)
{
    static const char *const rows[] = {
        "PROTOCOL_G711U", "PROTOCOL_G711A", "PROTOCOL_G722_48K", "PROTOCOL_G722_56K", "PROTOCOL_G722_64K",
        "PROTOCOL_G7231", "PROTOCOL_G728", "PROTOCOL_G729", "PROTOCOL_G729A", "PROTOCOL_AAC_LD", "PROTOCOL_AAC_LC",
        "PROTOCOL_QZA_LD", "PROTOCOL_AMR", "PROTOCOL_G7221_C", "PROTOCOL_G7221_B24", "PROTOCOL_G7221_B32",
        "PROTOCOL_G719", "PROTOCOL_OPUS", "PROTOCOL_PCM", "PROTOCOL_BUTT"};
    return Name(rows, value);
}

inline const char *SampleRateName(u32 value)
{
    static const char *const rows[] = {"SAMPLE_RATE_8k", "SAMPLE_RATE_16k", "SAMPLE_RATE_2205k", "SAMPLE_RATE_32k",
                                       "SAMPLE_RATE_441k", "SAMPLE_RATE_48K", "SAMPLE_RATE_BUTT", ""};
    return Name(rows, value);
}

// Looked up by the count: 0 and beyond six are "CHN_BUTT".
inline const char *ChannelName(u32 count)
{
    static const char *const rows[] = {"SINGLE", "DOUBLE", "TREBLE", "FOURFOLD", "FIVEFOLD", "SIXFOLD", "CHN_BUTT"};
    return Name(rows, count - 1);
}

inline const char *AjbModeName(u32 value)
{
    static const char *const rows[] = {"AJB_FIXED_MODE", "AJB_ADAPTIVE_MODE", "AJB_MODE_BUTT"};
    return Name(rows, value);
}

inline const char *G7221cModeName(u32 value)
{
    static const char *const rows[] = {"G7221C_INVERTED_SEQ", "G7221C_POSITIVE_SEQ", "G7221C_CODE_BUTT"};
    return Name(rows, value);
}

inline const char *AacldPktName(u32 value)
{
    static const char *const rows[] = {"AACLD_PKT_RAW", "AACLD_PKT_ADTS", "AACLD_PKT_ADIF", "AACLD_PKT_LATM",
                                       "AACLD_PKT_HBR", "AACLD_PKT_BUTT"};
    return Name(rows, value);
}

inline const char *AacldBandName(u32 value)
{
    static const char *const rows[] = {"AACLD_LATM_BAND_OUT", "AACLD_LATM_BAND_IN", "AACLD_LATM_BAND_BUTT"};
    return Name(rows, value);
}

inline const char *AacldRateModeName(u32 value)
{
    static const char *const rows[] = {"AACLD_BR_VBR", "AACLD_BR_CBR", "AACLD_BR_BUTT"};
    return Name(rows, value);
}

inline const char *AacldWindowName(u32 value)
{
    static const char *const rows[] = {"AACLD_WINDOW_LONG", "AACLD_WINDOW_SHORT", "AACLD_WINDOW_BUTT"};
    return Name(rows, value);
}

inline const char *FecMakeModeName(u32 value)
{
    static const char *const rows[] = {"FEC_MAKE_MODE_100", "FEC_MAKE_MODE_66", "FEC_MAKE_MODE_50",
                                       "FEC_MAKE_MODE_33", "FEC_MAKE_MODE_BUTT"};
    return Name(rows, value);
}

// The three channels' volume histories (rings of slots entries whose
// positions count up without wrapping), then the current levels.
template <size_t Slots>
void VolumeLines(AudStrBuff *t, const u32 (*history)[Slots], u32 readPos, u32 writePos, const AudVolInfo *levels)
{
    // One entry prints at least one character: more than the page holds
    // would only be cut off.
    constexpr u32 kMostEntries = 102400u;
    for (u32 c = 0; c < 3; c++) {
        AudStrBuffAppend(t, "\r\nVol[%d%-15s:", static_cast<int>(c), "]");
        u32 printed = 0;
        for (u32 p = readPos; p != writePos && printed < kMostEntries; p++, printed++) {
            AudStrBuffAppend(t, "%x", Snap(history[c][p % Slots]));
        }
    }
    AudStrBuffAppend(t, "\n%-20s:[%u, %u, %u]\r\n", "VOL[L C R]",
                     static_cast<u32>(static_cast<i32>(Snap(levels[0].volLevel))),
                     static_cast<u32>(static_cast<i32>(Snap(levels[1].volLevel))),
                     static_cast<u32>(static_cast<i32>(Snap(levels[2].volLevel))));
}

// Appends a bounded print at the end of the text in a 6072-byte area;
// false (traced with the caller's name) when it did not fit.
inline bool AreaAppend(char *area, size_t size, const char *caller, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
inline bool AreaAppend(char *area, size_t size, const char *caller, const char *format, ...)
{
    const size_t used = strnlen(area, size);
    va_list ap;
    va_start(ap, format);
    const int n = used < size ? vsnprintf(area + used, size - used, format, ap) : -1;
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= size - used) {
        area[used < size ? used : size - 1] = '\0';
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, "auds_site_debug", __LINE__, "[%s]Secure Function Check Failed  !. \r\n", caller);
        return false;
    }
    return true;
}

}  // namespace auddbg

#endif  // AUD_DEBUG_SITE_CELLS_H
