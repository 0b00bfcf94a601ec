// Helpers of the crypto layer's tests: hex text to bytes and back, and the
// crypto trace caught into a string for the test to read.
#ifndef CRYPTO_TEST_SUPPORT_H
#define CRYPTO_TEST_SUPPORT_H

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "crypto_rtp.h"

namespace crypto_test {

inline std::vector<u8> Hex(const std::string &text)
{
    std::vector<u8> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<u8>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

inline std::string ToHex(const u8 *p, size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

inline std::string &Traced()
{
    static std::string text;
    return text;
}

inline void CatchTrace(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline void CatchTrace(const char *format, ...)
{
    char line[2048];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    if (n > 0) {
        Traced() += line;
    }
}

// Catches the crypto trace from here on, from an empty text.
inline void StartCatching()
{
    Traced().clear();
    CryptoSetDbgTrace(CatchTrace);
}

}  // namespace crypto_test

#endif
