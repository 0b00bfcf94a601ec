// Shared pieces of the crypto layer's tests: hex text, RTP packets, the
// crypto trace caught into a list, and Python's cryptography as the
// reference cipher.
#ifndef CRYPTO_TEST_SUPPORT_H
#define CRYPTO_TEST_SUPPORT_H

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "crypto_rtp.h"

namespace crypto_test {

using Bytes = std::vector<u8>;

// The list is a local static of an inline function, so each source file that includes this header
// sees the same list. It has no lock, so lines must be added and read by one thread at a time.
inline std::vector<std::string> &TraceLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline void CatchTrace(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline void CatchTrace(const char *format, ...)
{
    char line[2048];
    va_list ap;
    va_start(ap, format);
    // The return value is the length the full text would have had, so it can exceed the buffer.
    // The text itself is cut to 2047 characters and always terminated, and an empty or failed
    // format adds no line.
    int n = vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    if (n > 0) {
        TraceLines().push_back(line);
    }
}

// Starts catching the crypto trace afresh.
inline void StartCatching()
{
    CryptoSetDbgTrace(CatchTrace);
    TraceLines().clear();
}

// The caught trace, all lines in one text.
inline std::string Traced()
{
    std::string all;
    for (const std::string &l : TraceLines()) {
        all += l;
    }
    return all;
}

// The search goes line by line, so text split over two trace calls is not found here; search
// Traced() for that.
inline bool TraceHas(const std::string &text)
{
    for (const std::string &l : TraceLines()) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

struct Rtp {
    u8 pt = 96;
    bool marker = false;
    u16 seq = 1000;
    u32 ts = 0x11223344u;
    u32 ssrc = 0x1000u;
    u32 csrcs = 0;
    int extWords = -1;  // -1: no extension
    u32 payload = 100;
    u8 fill = 0;        // payload byte i is fill + i
};

inline Bytes MakeRtp(const Rtp &r)
{
    Bytes p;
    // Version 2, the extension bit and the CSRC count: extWords 1 with csrcs 2 gives 0x92. The
    // count holds four bits while the loop below writes every CSRC, so keep csrcs at 15 or less.
    p.push_back(static_cast<u8>(0x80u | (r.extWords >= 0 ? 0x10u : 0) | (r.csrcs & 0x0Fu)));
    p.push_back(static_cast<u8>((r.marker ? 0x80u : 0) | (r.pt & 0x7Fu)));
    p.push_back(static_cast<u8>(r.seq >> 8));
    p.push_back(static_cast<u8>(r.seq));
    for (int i = 3; i >= 0; --i) {
        p.push_back(static_cast<u8>(r.ts >> (8 * i)));
    }
    for (int i = 3; i >= 0; --i) {
        p.push_back(static_cast<u8>(r.ssrc >> (8 * i)));
    }
    for (u32 c = 0; c < r.csrcs; ++c) {
        for (u8 b : { 0xC0u, 0xC1u, 0xC2u, static_cast<unsigned>(c) }) {
            p.push_back(static_cast<u8>(b));
        }
    }
    if (r.extWords >= 0) {
        // The length counts 32-bit words and its high byte is fixed at zero, so extWords may be at
        // most 255. With 2 the header is BE DE 00 02, followed by the eight bytes E0 to E7; with 0
        // only the header is written.
        for (u8 b : { 0xBEu, 0xDEu, 0u, static_cast<unsigned>(r.extWords) }) {
            p.push_back(static_cast<u8>(b));
        }
        for (int w = 0; w < r.extWords * 4; ++w) {
            p.push_back(static_cast<u8>(0xE0u + w));
        }
    }
    for (u32 i = 0; i < r.payload; ++i) {
        p.push_back(static_cast<u8>(r.fill + i));
    }
    return p;
}

inline std::string Hex(const u8 *p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

inline std::string Hex(const Bytes &b)
{
    return Hex(b.data(), b.size());
}

// Reads two digits at a time: "0a1" gives the single byte 0a, the odd last digit being dropped. A
// pair that does not start as a number makes std::stoul throw.
inline Bytes FromHex(const std::string &text)
{
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<u8>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// The reference cipher: Python's cryptography. alg is one of "cbc"
// (PKCS#7 padded), "cbc-raw" (whole blocks, no padding), "ctr", "sm4-ctr",
// "ofb", "gcm" (tag appended, aad given), "hmac-sha1" (the whole digest); the result is the hexadecimal
// output, or "" when the reference could not run.
inline std::string Reference(const std::string &alg, const Bytes &key, const Bytes &iv, const Bytes &data,
                             const Bytes &aad = Bytes())
{
    // The script stands inside single quotes on the shell's command line, so it must contain none
    // itself. It prints only as its last step, so an exception, such as "cbc-raw" data that is not
    // a multiple of 16 bytes, leaves the output empty.
    static const char script[] =
        "import sys\n"
        "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
        "from cryptography.hazmat.primitives import padding\n"
        "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
        "a, k, iv, d, aad = sys.argv[1], *(bytes.fromhex(x) for x in sys.argv[2:6])\n"
        "import hmac, hashlib\n"
        "if a == \"hmac-sha1\":\n"
        "    out = hmac.new(k, d, hashlib.sha1).digest()\n"
        "elif a == \"gcm\":\n"
        "    out = AESGCM(k).encrypt(iv, d, aad or None)\n"
        "else:\n"
        "    alg = algorithms.SM4(k) if a.startswith(\"sm4\") else algorithms.AES(k)\n"
        "    m = {\"cbc\": modes.CBC, \"cbc-raw\": modes.CBC, \"ctr\": modes.CTR, \"sm4-ctr\": modes.CTR,\n"
        "         \"ofb\": modes.OFB}[a](iv)\n"
        "    if a == \"cbc\":\n"
        "        p = padding.PKCS7(128).padder(); d = p.update(d) + p.finalize()\n"
        "    e = Cipher(alg, m).encryptor(); out = e.update(d) + e.finalize()\n"
        "print(out.hex())\n";
    // The quotes keep an empty iv, data or aad as an argument, so the later ones do not shift in
    // sys.argv.
    std::string cmd = "python3 -c '" + std::string(script) + "' " + alg + " '" + Hex(key) + "' '" + Hex(iv) +
                      "' '" + Hex(data) + "' '" + Hex(aad) + "' 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return "";
    }
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof(buf), p) != nullptr) {
        out += buf;
    }
    pclose(p);
    // Python's print ends the line; without it the result compares directly with Hex(), which is
    // lowercase too.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

}  // namespace crypto_test

#endif
