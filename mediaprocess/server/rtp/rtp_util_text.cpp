/*
 * Bounded text building of the RTP stack's logs and debug prints: appending
 * formatted text that either fits whole or is not written, and laying out
 * rows of name = value pairs as an aligned table.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "rtp_util.h"
#include "rtp_util_internal.h"

namespace {

const u32 kValueTextLen = 64u; /* 63 characters and the NUL */

/* The value text of an item; false (logged) for an unknown kind or a value
 * that does not format. */
bool ValueText(const RtpUtilFmtItem &item, char (&out)[kValueTextLen])
{
    const char *unit = item.unit != nullptr ? item.unit : "";
    const u32 low = (u32)item.value.num;
    int n = -1;
    switch (item.kind) {
        case RTP_UTIL_FMT_TEXT:
            n = snprintf(out, sizeof(out), "%s%s", item.value.text != nullptr ? item.value.text : "", unit);
            break;
        case RTP_UTIL_FMT_UINT:
            n = snprintf(out, sizeof(out), "%u%s", low, unit);
            break;
        case RTP_UTIL_FMT_HEX:
            n = snprintf(out, sizeof(out), "0x%x%s", low, unit);
            break;
        case RTP_UTIL_FMT_DECIMAL:
            n = snprintf(out, sizeof(out), "%.1f%s", (double)low, unit);
            break;
        case RTP_UTIL_FMT_BOOL:
            n = snprintf(out, sizeof(out), "%s%s", item.value.num != 0 ? "ture" : "false", unit);
            break;
        case RTP_UTIL_FMT_INT:
            n = snprintf(out, sizeof(out), "%d%s", (int)low, unit);
            break;
        default:
            break;
    }
    if (n < 0 || (u32)n >= sizeof(out)) {
        RTP_UTIL_LOG(RTP_UTIL_LOG_ERR, "snprintf_s fail: %d", n);
        out[0] = '\0';
        return false;
    }
    return true;
}

size_t TextLen(const char *text)
{
    return text != nullptr ? strlen(text) : 0;
}

}  // namespace

u32 RtpUtilStringCat(char *text, u32 size, const char *fmt, ...)
{
    if (text == nullptr || fmt == nullptr || size == 0) {
        return 0;
    }
    size_t len = strnlen(text, size);
    if (len + 1 >= size) {
        return 0;
    }
    const size_t room = size - 1 - len;
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(text + len, room + 1, fmt, args);
    va_end(args);
    if (n <= 0 || (size_t)n > room) {
        text[len] = '\0';
        return 0;
    }
    return (u32)n;
}

u32 RtpUtilStringCatFmtString(char *text, u32 size, const RtpUtilFmtRow *rows, u32 n)
{
    if (text == nullptr || rows == nullptr || n == 0) {
        return 0;
    }
    /* Widths: row names, and per item position the item names and values. */
    size_t nameWidth = 0;
    u32 positions = 0;
    for (u32 r = 0; r < n; ++r) {
        if (rows[r].items == nullptr || rows[r].itemNum == 0) {
            continue;
        }
        nameWidth = TextLen(rows[r].name) > nameWidth ? TextLen(rows[r].name) : nameWidth;
        positions = rows[r].itemNum > positions ? rows[r].itemNum : positions;
    }
    size_t *itemWidth = new (std::nothrow) size_t[positions * 2 + 1]();
    if (itemWidth == nullptr) {
        return 0;
    }
    size_t *valueWidth = itemWidth + positions;
    char value[kValueTextLen];
    for (u32 r = 0; r < n; ++r) {
        for (u32 i = 0; rows[r].items != nullptr && i < rows[r].itemNum; ++i) {
            const RtpUtilFmtItem &item = rows[r].items[i];
            if (!ValueText(item, value)) {
                continue;
            }
            itemWidth[i] = TextLen(item.name) > itemWidth[i] ? TextLen(item.name) : itemWidth[i];
            valueWidth[i] = strlen(value) > valueWidth[i] ? strlen(value) : valueWidth[i];
        }
    }
    u32 written = 0;
    for (u32 r = 0; r < n; ++r) {
        if (rows[r].items == nullptr || rows[r].itemNum == 0) {
            continue;
        }
        if (rows[r].name != nullptr) {
            written += RtpUtilStringCat(text, size, " %-*s: ", (int)nameWidth, rows[r].name);
        }
        for (u32 i = 0; i < rows[r].itemNum; ++i) {
            const RtpUtilFmtItem &item = rows[r].items[i];
            if (!ValueText(item, value)) {
                continue;
            }
            written += RtpUtilStringCat(text, size, "%-*s = %-*s ", (int)itemWidth[i],
                                        item.name != nullptr ? item.name : "", (int)valueWidth[i], value);
        }
        written += RtpUtilStringCat(text, size, "\r\n");
    }
    delete[] itemWidth;
    return written;
}
