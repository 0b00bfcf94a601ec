// The crypto trace and its switch, the hexadecimal print, the RTP header
// lengths, the sources of RTCP BYE packets, the address mask and the byte
// order reversal.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "crypto_rtp.h"
#include "crypto_test_support.h"

namespace {

using crypto_test::Hex;
using crypto_test::StartCatching;
using crypto_test::FromHex;
using crypto_test::TraceLines;
using crypto_test::Traced;

TEST(CryptoTraceOutput, LinesCarryTheLevelAndAreBounded)
{
    StartCatching();
    CryptoDbgTrace("INFO", "[%s][%d] value %u", "Fn", 7, 42u);
    EXPECT_EQ("[INFO][Fn][7] value 42\r\n", Traced());
    // An empty message reaches nobody.
    TraceLines().clear();
    CryptoDbgTrace("ERROR", "%s", "");
    EXPECT_EQ("", Traced());
    // A long message is cut at 1023 characters.
    std::string longText(3000, 'x');
    CryptoDbgTrace("FUNC", "%s", longText.c_str());
    EXPECT_EQ("[FUNC]" + std::string(1023, 'x') + "\r\n", Traced());
    // A null output leaves the one in place.
    CryptoSetDbgTrace(nullptr);
    TraceLines().clear();
    CryptoDbgTrace("INFO", "still %d", 1);
    EXPECT_EQ("[INFO]still 1\r\n", Traced());
}

TEST(CryptoTraceOutput, TheSwitchIsTheFirstByteOfTheDebugRecord)
{
    for (u8 on : {1, 0, 1, 0}) {
        CryptoDebugSwitch(on);
        EXPECT_EQ(on, g_stDebugInfo[0]);
    }
    EXPECT_EQ(4097u, sizeof(g_stDebugInfo));
}

TEST(CryptoHexPrintTest, WritesTwoDigitsPerByteOrNothing)
{
    const u8 bytes[] = {0x01, 0xAB, 0xFF};
    const struct {
        u32 size;
        u32 length;
        u32 result;
        const char *text;   // nullptr: the print failed
    } cases[] = {
        {16, 3, 6, "01abff"},
        {7, 3, 6, "01abff"},
        {6, 3, 0, nullptr},   // the third byte does not fit with its zero
        {16, 0, 0, ""},
        {2, 1, 0, nullptr},
    };
    for (const auto &c : cases) {
        char text[32];
        memset(text, 0, sizeof(text));
        StartCatching();
        EXPECT_EQ(c.result, CryptoHexPrint(text, c.size, bytes, c.length)) << c.size << "/" << c.length;
        if (c.text != nullptr) {
            EXPECT_STREQ(c.text, text);
            EXPECT_EQ("", Traced());
        } else {
            EXPECT_NE(std::string::npos, Traced().find("[ERROR][CryptoHexPrint]")) << Traced();
            EXPECT_NE(std::string::npos, Traced().find("snprintf_s pszString error!"));
        }
        EXPECT_EQ('\0', text[c.size < sizeof(text) ? c.size : 0]);
    }
}

TEST(CryptoHeaderLength, CsrcAndExtensionAreFoundInOrder)
{
    // byte 0, then the rest of the 12-byte header; CSRCs and extension after.
    const struct {
        const char *what;
        std::string packet;
        u32 csrc, extHdr, extWord, hdrLen;
    } cases[] = {
        {"plain", "80600001000000010000abcd" "ffffffff", 0, 0, 0, 12},
        {"X clear, words after", "80600001000000010000abcd" "0000ffff", 0, 0, 0, 12},
        {"CC 2 and X: word at 22..23", "926000010000000100000001" "1111111122222222" "bede0003"
                                        "aaaaaaaabbbbbbbbcccccccc",
         8, 4, 0x0300, 36},
        {"X, empty extension", "906000010000000100000001" "bede0000", 0, 4, 0, 16},
    };
    for (const auto &c : cases) {
        std::vector<u8> p = FromHex(c.packet);
        EXPECT_EQ(c.csrc, RptCsrcLen(p.data())) << c.what;
        EXPECT_EQ(c.extHdr, RtpExtensionHdrLen(p.data())) << c.what;
        u32 word = RtpExtensionLen(p.data());
        u8 raw[2];
        memcpy(raw, &word, 2);
        // Packet byte order: the two bytes as they stand in the packet.
        EXPECT_EQ(c.extWord == 0 ? 0u : 0x0003u, (u32(raw[0]) << 8 | raw[1]) & 0xFFFF) << c.what;
        EXPECT_EQ(c.hdrLen, CryptoRtpHdrLen(p.data(), static_cast<u32>(p.size()), 0)) << c.what;
        EXPECT_EQ(8u, CryptoRtpHdrLen(p.data(), static_cast<u32>(p.size()), 1)) << c.what;
    }
}

TEST(CryptoHeaderLength, PacketsTooShortForTheirHeaderGiveZero)
{
    const struct {
        const char *what;
        std::string packet;
        u8 rtcp;
    } cases[] = {
        {"under 12", "806000010000000100", 0},
        {"CSRC list cut", "836000010000000100000001" "11111111", 0},
        {"extension header cut", "906000010000000100000001" "bede", 0},
        {"extension body cut", "906000010000000100000001" "bede0002" "aaaaaaaa", 0},
        {"RTCP under 8", "81c8000d", 1},
    };
    for (const auto &c : cases) {
        std::vector<u8> p = FromHex(c.packet);
        EXPECT_EQ(0u, CryptoRtpHdrLen(p.data(), static_cast<u32>(p.size()), c.rtcp)) << c.what;
    }
    EXPECT_EQ(0u, CryptoRtpHdrLen(nullptr, 40, 0));
}

// The sources an RTCP compound's BYE packets name, read within each packet's
// length word and the compound.
TEST(CryptoRtcpBye, SourcesOfTheByePacketsOfACompound)
{
    const std::string rr = "80c90001" "11111111";
    const struct {
        const char *what;
        std::string compound;
        u32 max;
        std::vector<u32> want;
    } cases[] = {
        {"RR and BYE of one", rr + "81cb0001" "11111111", 31, {0x11111111u}},
        {"BYE of two, BYE of one", rr + "82cb0002" "11111111" "22222222" "81cb0001" "33333333", 31,
         {0x11111111u, 0x22222222u, 0x33333333u}},
        {"at most max", rr + "82cb0002" "11111111" "22222222", 1, {0x11111111u}},
        {"BYE with a reason", rr + "81cb0003" "44444444" "03627965" "00000000", 31, {0x44444444u}},
        {"count beyond its length", rr + "83cb0001" "55555555", 31, {0x55555555u}},
        {"no BYE", rr + rr, 31, {}},
        {"length past the compound", rr + "81cb0004" "66666666", 31, {}},
        {"not version 2", "01cb0001" "77777777", 31, {}},
        {"a BYE after a cut packet", "80c90009" "11111111" "81cb0001" "88888888", 31, {}},
    };
    for (const auto &c : cases) {
        const std::vector<u8> p = FromHex(c.compound);
        std::vector<u32> got(32, 0);
        const u32 n = CryptoRtcpByeSsrcs(p.data(), static_cast<u32>(p.size()), got.data(), c.max);
        got.resize(n);
        EXPECT_EQ(c.want, got) << c.what;
    }
    EXPECT_EQ(0u, CryptoRtcpByeSsrcs(nullptr, 8, nullptr, 0));
}

TEST(CryptoByteOrder, FieldsAreReversedOnThisHost)
{
    ASSERT_EQ(0u, IsBigEndian());
    const u8 src[] = {1, 2, 3, 4};
    u8 dst[4] = {9, 9, 9, 9};
    MediaByteOrderConversion(src, dst, 4);
    EXPECT_EQ(0, memcmp(dst, "\x04\x03\x02\x01", 4));
    u8 keep[4] = {9, 9, 9, 9};
    MediaByteOrderConversion(src, keep, 0);
    EXPECT_EQ(0, memcmp(keep, "\x09\x09\x09\x09", 4));
    // In place, as the multiplexing header is turned.
    u8 field[3] = {1, 2, 3};
    MediaByteOrderConversion(field, field, 3);
    EXPECT_EQ(0, memcmp(field, "\x03\x02\x01", 3));
}

}  // namespace
