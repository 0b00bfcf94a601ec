// Bounded text of the RTP stack: appends that fit whole or not at all, and
// the aligned name = value table of the debug prints.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "rtp_util.h"

namespace {

// Runs the append helpers on small fixed arrays and checks both the text left behind and the
// returned count. Each call gets the size of the whole buffer, not of the room left, and the count
// is the number of characters added, 0 when nothing was appended. Tables are passed as rows that
// point to item arrays.
TEST(RtpUtilText, StringCatAppendsOnlyWhatFitsWhole)
{
    char text[12] = "ab";
    EXPECT_EQ(3u, RtpUtilStringCat(text, sizeof(text), "%d", 123));
    EXPECT_STREQ("ab123", text);
    EXPECT_EQ(6u, RtpUtilStringCat(text, sizeof(text), "%s", "cdefgh"));  // exactly fills it
    EXPECT_STREQ("ab123cdefgh", text);
    EXPECT_EQ(0u, RtpUtilStringCat(text, sizeof(text), "x"));  // full
    EXPECT_STREQ("ab123cdefgh", text);

    char small[8] = "abc";
    // Three characters, five more and the terminator need 9 bytes where the array has 8, so the
    // old text must survive.
    EXPECT_EQ(0u, RtpUtilStringCat(small, sizeof(small), "%s", "12345"));  // one too many
    EXPECT_STREQ("abc", small);
    EXPECT_EQ(0u, RtpUtilStringCat(small, sizeof(small), "%s", ""));
    EXPECT_EQ(0u, RtpUtilStringCat(nullptr, 8, "x"));
}

TEST(RtpUtilText, TableAlignsNamesAndValuesPerPosition)
{
    const RtpUtilFmtItem call[] = {
        { RTP_UTIL_FMT_UINT, "UserId", { 3 }, nullptr },
        { RTP_UTIL_FMT_UINT, "CallRate", { 1920 }, "kbps" },
    };
    RtpUtilFmtItem enc[3];
    enc[0] = { RTP_UTIL_FMT_TEXT, "Algorithm", { 0 }, nullptr };
    enc[0].value.text = "AES_SHA1";
    enc[1] = { RTP_UTIL_FMT_BOOL, "Ext", { 1 }, nullptr };
    enc[2] = { 99, "Broken", { 1 }, nullptr };  // an unknown kind is left out
    // The cast stores -5 as 0xFFFFFFFB with the upper half zero, so printing -5ms means reading
    // the low 32 bits as signed.
    const RtpUtilFmtItem misc[] = {
        { RTP_UTIL_FMT_HEX, "Ssrc", { 0xabc }, nullptr },
        { RTP_UTIL_FMT_DECIMAL, "Loss", { 12 }, "%" },
        { RTP_UTIL_FMT_INT, "Delta", { (u64)(u32)-5 }, "ms" },
    };
    const RtpUtilFmtRow rows[] = {
        { "Call Info", call, 2 },
        { "Empty", nullptr, 0 },  // skipped
        { "Encryption", enc, 3 },
        { nullptr, misc, 3 },
    };
    char text[512] = "";
    u32 n = RtpUtilStringCatFmtString(text, sizeof(text), rows, 4);
    // Widths are shared by column: first names pad to the 9 characters of Algorithm, first values
    // to the 8 of AES_SHA1.
    const std::string expected =
        " Call Info : UserId    = 3        CallRate = 1920kbps \r\n"
        " Encryption: Algorithm = AES_SHA1 Ext      = ture     \r\n"
        "Ssrc      = 0xabc    Loss     = 12.0%    Delta = -5ms \r\n";
    EXPECT_EQ(expected, std::string(text));
    EXPECT_EQ(expected.size(), n);
}

TEST(RtpUtilText, TableIntoAFullBufferAppendsNothing)
{
    const RtpUtilFmtItem item[] = { { RTP_UTIL_FMT_UINT, "A", { 1 }, nullptr } };
    const RtpUtilFmtRow row[] = { { "Row", item, 1 } };
    // Three characters and the terminator already take up the array.
    char text[4] = "abc";
    EXPECT_EQ(0u, RtpUtilStringCatFmtString(text, sizeof(text), row, 1));
    EXPECT_STREQ("abc", text);
    EXPECT_EQ(0u, RtpUtilStringCatFmtString(text, sizeof(text), nullptr, 1));
}

}  // namespace
