/*
 * The client's own copy of the address mask of the media-process logs: the
 * middle of an IPv4 or IPv6 text is starred out before the text is logged.
 */
#include <stdio.h>

#include "mp_client_internal.h"

namespace {

const size_t kIpv4MinLen = 7;
const size_t kIpv4MaxLen = 15;
const size_t kIpv4PartMax = 3;
const size_t kIpv6MinLen = 15;
const size_t kIpv6MaxLen = 45;
const size_t kIpv6PartMax = 4;
/* More parts than either form has; a text with more is refused. */
const size_t kPartsMax = 11;

/* The parts between separators, as spans of the text; empty parts are
 * skipped, as by a tokenizer. */
struct Parts {
    const char *at[kPartsMax];
    size_t len[kPartsMax];
    size_t count = 0;
    bool tooMany = false;
    bool tooLong = false;

    size_t Size() const { return tooMany ? kPartsMax + 1 : count; }
};

Parts Split(const char *text, size_t textLen, char sep, size_t partMax)
{
    Parts parts;
    size_t start = 0;
    for (size_t i = 0; i <= textLen; ++i) {
        if (i < textLen && text[i] != sep) {
            continue;
        }
        size_t len = i - start;
        if (len != 0) {
            if (parts.count == kPartsMax) {
                parts.tooMany = true;
            } else {
                parts.at[parts.count] = text + start;
                parts.len[parts.count] = len;
                ++parts.count;
            }
            parts.tooLong = parts.tooLong || len > partMax;
        }
        start = i + 1;
    }
    return parts;
}

bool MaskIpv4(const char *ip, size_t len, char *out, u32 size)
{
    if (len < kIpv4MinLen || len > kIpv4MaxLen) {
        return false;
    }
    Parts parts = Split(ip, len, '.', kIpv4PartMax);
    if (parts.Size() < 4 || parts.tooLong) {
        return false;
    }
    (void)snprintf(out, size, "%.*s.**.**.%.*s", (int)parts.len[0], parts.at[0], (int)parts.len[3], parts.at[3]);
    return true;
}

void MaskIpv6(const char *ip, size_t len, char *out, u32 size)
{
    if (len < kIpv6MinLen || len > kIpv6MaxLen) {
        return;
    }
    Parts parts = Split(ip, len, ':', kIpv6PartMax);
    if ((parts.Size() != 8 && parts.Size() != 10) || parts.tooLong) {
        return;
    }
    int n = snprintf(out, size, "%.*s:%.*s:****:****:****:****", (int)parts.len[0], parts.at[0], (int)parts.len[1],
                     parts.at[1]);
    for (size_t i = 6; i < parts.count && n > 0 && (u32)n < size; ++i) {
        n += snprintf(out + n, size - (u32)n, ":%.*s", (int)parts.len[i], parts.at[i]);
    }
}

}  // namespace

void MediaIpAdapterFilterIpStr(const char *ip, char *out, u32 size)
{
    if (ip == nullptr || out == nullptr || size < MP_CLI_MASKED_IP_LEN) {
        return;
    }
    const size_t len = strnlen(ip, kIpv6MaxLen + 1);
    memset(out, 0, size);
    if (strchr(ip, '.') != nullptr && MaskIpv4(ip, len, out, size)) {
        return;
    }
    if (strchr(ip, ':') != nullptr) {
        MaskIpv6(ip, len, out, size);
    }
}
