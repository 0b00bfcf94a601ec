/*
 * The client's own copy of the address mask of the media-process logs: the
 * middle of an IPv4 or IPv6 text is starred out before the text is logged.
 */
#include <stdio.h>

#include <string>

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

struct Parts {
    std::string part[kPartsMax];
    size_t count = 0;
    bool tooMany = false;

    size_t size() const { return tooMany ? kPartsMax + 1 : count; }
    void Add(std::string &text)
    {
        if (text.empty()) {
            return;
        }
        if (count == kPartsMax) {
            tooMany = true;
        } else {
            part[count++].swap(text);
        }
        text.clear();
    }
    const std::string &operator[](size_t i) const { return part[i]; }
};

/* The parts between separators; empty parts are skipped, as by a tokenizer. */
Parts Split(const char *text, char sep)
{
    Parts parts;
    std::string part;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == sep) {
            parts.Add(part);
        } else {
            part.push_back(*p);
        }
    }
    parts.Add(part);
    return parts;
}

bool PartsFit(const Parts &parts, size_t maxLen)
{
    for (size_t i = 0; i < parts.count; ++i) {
        if (parts[i].size() > maxLen) {
            return false;
        }
    }
    return true;
}

bool MaskIpv4(const char *ip, size_t len, char *out, u32 size)
{
    if (len < kIpv4MinLen || len > kIpv4MaxLen) {
        return false;
    }
    Parts parts = Split(ip, '.');
    if (parts.size() < 4 || !PartsFit(parts, kIpv4PartMax)) {
        return false;
    }
    (void)snprintf(out, size, "%s.**.**.%s", parts[0].c_str(), parts[3].c_str());
    return true;
}

void MaskIpv6(const char *ip, size_t len, char *out, u32 size)
{
    if (len < kIpv6MinLen || len > kIpv6MaxLen) {
        return;
    }
    Parts parts = Split(ip, ':');
    if ((parts.size() != 8 && parts.size() != 10) || !PartsFit(parts, kIpv6PartMax)) {
        return;
    }
    std::string text = parts[0] + ":" + parts[1] + ":****:****:****:****";
    for (size_t i = 6; i < parts.size(); ++i) {
        text += ":" + parts[i];
    }
    (void)snprintf(out, size, "%s", text.c_str());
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
