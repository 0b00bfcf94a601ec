// Audio common utilities: text buffer and table cells, string and number
// checks, sample functions and G.711, format and name tables, XML loading,
// list splitting, real-time threads and timers.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <string.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "aud_common.h"
#include "aud_common_xml.h"
#include "nuvi_testing.h"
#include "nuvi_testing_sched.h"

namespace {

using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

// Lets a buffer be destroyed when its BufferPtr goes out of scope, also when a failed ASSERT
// leaves the test early.
struct BufferDeleter {
    void operator()(AudStrBuff *b) const { AudStrBuffDestroy(b); }
};
using BufferPtr = std::unique_ptr<AudStrBuff, BufferDeleter>;

BufferPtr MakeBuffer(u32 capacity)
{
    // The check is an EXPECT because an ASSERT can't be used in a function that returns a value.
    // After a failed creation the test therefore goes on with a null buffer.
    BufferPtr b(AudStrBuffCreate(capacity));
    EXPECT_NE(nullptr, b.get());
    return b;
}

// ---- Text buffer ----

TEST(AudStrBuffTest, EmptyNullAndZeroCapacityBuffersReadAsOneSpace)
{
    EXPECT_EQ(nullptr, AudStrBuffCreate(0));
    BufferPtr b = MakeBuffer(16);
    // An empty text reads as one space while its length is 0, so only the length tells an empty
    // buffer from one that holds a space.
    EXPECT_STREQ(" ", AudStrBufStr(b.get()));
    EXPECT_EQ(0u, AudStrBufLen(b.get()));
    EXPECT_STREQ(" ", AudStrBufStr(nullptr));
    EXPECT_EQ(0u, AudStrBufLen(nullptr));
    // Null must be ignored by append and destroy alike; coming through both calls is the whole
    // check.
    AudStrBuffAppend(nullptr, "x");
    AudStrBuffDestroy(nullptr);
}

TEST(AudStrBuffTest, AppendStoresWhatFitsAndNeverGrows)
{
    struct Case {
        u32 capacity;
        std::vector<std::string> appends;
        std::string text;
    };
    // One character of the capacity goes to the terminator. With capacity 8, "abcd" leaves room
    // for three more, so "efghij" adds only "efg".
    const Case cases[] = {
        {16, {"abc", "def"}, "abcdef"},
        {8, {"abcdefghij"}, "abcdefg"},           // cut to capacity - 1
        {8, {"abcd", "efghij"}, "abcdefg"},       // the second append is cut
        {8, {"abcdefg", "x", "yz"}, "abcdefg"},   // a full buffer stays as it is
        {1, {"a"}, ""},                            // room for the terminator only
        {8, {"", "ab", ""}, "ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        BufferPtr b = MakeBuffer(c.capacity);
        for (const std::string &s : c.appends) {
            AudStrBuffAppend(b.get(), "%s", s.c_str());
        }
        EXPECT_EQ(c.text.size(), AudStrBufLen(b.get()));
        // An empty text is expected as one space. This matters for capacity 1, where not even "a"
        // fits.
        EXPECT_EQ(c.text.empty() ? std::string(" ") : c.text, AudStrBufStr(b.get()));
        // Holds for each case: the length stays below the capacity because the terminator needs
        // its place.
        EXPECT_LT(AudStrBufLen(b.get()), c.capacity);
    }
}

TEST(AudStrBuffTest, FormatsArgumentsAndResetEmptiesTheText)
{
    BufferPtr b = MakeBuffer(64);
    // The cells are padded by the format: "ch" to six places on the right, 12 to four on the left,
    // and 255 prints as 0xff.
    AudStrBuffAppend(b.get(), "%-6s|%4d|%#x", "ch", 12, 255u);
    EXPECT_STREQ("ch    |  12|0xff", AudStrBufStr(b.get()));
    AudStrBuffReset(b.get());
    EXPECT_EQ(0u, AudStrBufLen(b.get()));
    EXPECT_STREQ(" ", AudStrBufStr(b.get()));
    AudStrBuffAppend(b.get(), "z");
    EXPECT_STREQ("z", AudStrBufStr(b.get()));
}

TEST(AudioTableTest, LineBreakAfterEveryFullRow)
{
    struct Case {
        u32 cellsPerRow;
        std::string text;
    };
    // Nine cells are appended each time. With 4 per row, breaks follow cells 4 and 8 and cell 9
    // stays on an open row; 0 per row means no breaks at all.
    const Case cases[] = {
        {3, "123\r\n456\r\n789\r\n"},
        {4, "1234\r\n5678\r\n9"},
        {0, "123456789"},
        {1, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cellsPerRow);
        BufferPtr b = MakeBuffer(256);
        AudioTableRowCells(b.get(), c.cellsPerRow);
        for (int i = 1; i <= 9; i++) {
            AudioTableCellAppend(b.get(), "%d", i);
        }
        EXPECT_EQ(c.text, AudStrBufStr(b.get()));
    }
}

TEST(AudioTableTest, TitleRestartsTheRowAndResetKeepsIt)
{
    BufferPtr b = MakeBuffer(256);
    AudioTableRowCells(b.get(), 2);
    AudioTableCellAppend(b.get(), "%-4s", "a");
    // The row holds one of its two cells, so the title first ends that row, then adds its own line
    // and starts the count again. That is why b and c share a row and d opens the next.
    AudioTableTitle(b.get(), "Port %d", 3);
    AudioTableCellAppend(b.get(), "%-4s", "b");
    AudioTableCellAppend(b.get(), "%-4s", "c");
    AudioTableCellAppend(b.get(), "%-4s", "d");
    EXPECT_STREQ("a   \r\nPort 3\r\nb   c   \r\nd   ", AudStrBufStr(b.get()));

    // The cell count survives a reset: one more cell completes the row.
    AudStrBuffReset(b.get());
    // d was the first cell of a two-cell row. The reset dropped its text but not the count, so e
    // ends the row.
    AudioTableCellAppend(b.get(), "e");
    EXPECT_STREQ("e\r\n", AudStrBufStr(b.get()));
}

TEST(AudioTableTest, CellsOfAFullBufferAreDropped)
{
    BufferPtr b = MakeBuffer(8);
    AudioTableRowCells(b.get(), 2);
    for (int i = 0; i < 6; i++) {
        AudioTableCellAppend(b.get(), "%02d", i);
    }
    // Seven characters fit: "00", "01" and the line break take six, and the seventh is the first
    // character of "02". Everything later is dropped.
    EXPECT_STREQ("0001\r\n0", AudStrBufStr(b.get()));
    EXPECT_EQ(7u, AudStrBufLen(b.get()));
}

// ---- Strings and numbers ----

TEST(AudioNumberTextTest, IntegerTexts)
{
    struct Case {
        const char *text;
        i32 value;  // of AudioStrToInt with default 7
        bool isInt;
    };
    // Leading space is accepted, trailing space is not. The empty text counts as an integer and
    // gives 0, not the default; null gives the default.
    const Case cases[] = {
        {"12", 12, true},       {"-45", -45, true},     {"+3", 3, true},      {" 8", 8, true},
        {"12a", 7, false},      {"8 ", 7, false},       {"", 0, true},        {"x", 7, false},
        {"1.5", 7, false},      {"2147483647", 2147483647, true},              {nullptr, 7, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "null" : c.text);
        EXPECT_EQ(c.value, AudioStrToInt(c.text, 7));
        EXPECT_EQ(c.isInt, AudioIsIntStr(c.text));
    }
}

TEST(AudioNumberTextTest, IntegerLimits)
{
    struct Case {
        const char *text;
        i32 min, max;
        bool ok;
    };
    // Both limits belong to the range: 0 and 10 pass, -1 and 11 fail. 4294967296 is 2 to the power
    // 32, which would turn into an acceptable 0 if it were cut to 32 bits before the check.
    const Case cases[] = {
        {"5", 0, 10, true},       {"0", 0, 10, true},      {"10", 0, 10, true},  {"11", 0, 10, false},
        {"-1", 0, 10, false},     {"5x", 0, 10, false},    {nullptr, 0, 10, false},
        {"99999999999999999999", INT32_MIN, INT32_MAX, false},  // overflow
        {"4294967296", INT32_MIN, INT32_MAX, false},            // beyond 32 bits
        {"-2147483648", INT32_MIN, INT32_MAX, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "null" : c.text);
        EXPECT_EQ(c.ok, AudioVerifyIntLimit(c.text, c.min, c.max));
    }
}

TEST(AudioNumberTextTest, FloatTexts)
{
    struct Case {
        const char *text;
        float value;  // of AudioStrTofloat with default 2.5
        bool isFloat;
        bool inLimits;  // [-1, 1]
    };
    // The default 2.5 comes back only for a text that isn't wholly a number, such as "0.5f", or
    // for null. The empty text gives 0 and so lies within the limits.
    const Case cases[] = {
        {"0.5", 0.5f, true, true},  {"-1", -1.0f, true, true},  {"1.5", 1.5f, true, false},
        {"1e0", 1.0f, true, true},  {"0.5f", 2.5f, false, false}, {"", 0.0f, true, true},
        {nullptr, 2.5f, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "null" : c.text);
        EXPECT_FLOAT_EQ(c.value, AudioStrTofloat(c.text, 2.5f));
        EXPECT_EQ(c.isFloat, AudioIsFloatStr(c.text));
        EXPECT_EQ(c.inLimits, AudioVerifyFloatLimit(c.text, -1.0f, 1.0f));
    }
    // An overflowing text is a float text but never within limits.
    EXPECT_TRUE(AudioIsFloatStr("1e999"));
    // The limits are finite, so a value that overflowed to infinity lies outside them however wide
    // they are.
    EXPECT_FALSE(AudioVerifyFloatLimit("1e999", -1e30f, 1e30f));
}

TEST(AudioNumberTextTest, HexTexts)
{
    struct Case {
        const char *text;
        u32 value;
    };
    // At most eight digits after the prefix are looked at. "0x12345678zz" passes because its
    // letters come after the eighth, while "0x1 " fails because its space comes before that. The
    // prefix is required, with x in either case.
    const Case cases[] = {
        {"0x1A", 26},
        {"0XfF", 255},
        {"0x0", 0},
        {"0xFFFFFFFF", 0xFFFFFFFFu},
        {"0x123456789", 0x12345678},  // beyond the eighth digit is ignored
        {"0x12345678zz", 0x12345678},
        {"1A", AUD_HEX_INVALID},
        {"0x", AUD_HEX_INVALID},
        {"0xG1", AUD_HEX_INVALID},
        {"0x1 ", AUD_HEX_INVALID},
        {"1x12", AUD_HEX_INVALID},
        {"", AUD_HEX_INVALID},
        {nullptr, AUD_HEX_INVALID},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "null" : c.text);
        EXPECT_EQ(c.value, AudHexStrToInt32(c.text));
    }
}

TEST(AudioStringTest, EqualityAndBooleans)
{
    struct Case {
        const char *a, *b;
        bool equal, equalCase;
    };
    // Null equals nothing, not even another null, so two missing texts never compare as equal.
    const Case cases[] = {
        {"abc", "abc", true, true}, {"abc", "ABC", false, true}, {"abc", "abd", false, false},
        {"", "", true, true},       {"abc", nullptr, false, false}, {nullptr, nullptr, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.equal, AudioStrEquals(c.a, c.b));
        EXPECT_EQ(c.equalCase, AudioStrEqualsCase(c.a, c.b));
    }
    struct BoolCase {
        const char *text;
        bool isBoolValue, parsed;
    };
    // The two functions accept different texts: AudioIsBoolValue knows "0" and "1",
    // AudsParseBoolStr only "true" and "TRUE". So "1" is a boolean value, yet AudsParseBoolStr
    // reads it as false.
    const BoolCase bools[] = {
        {"0", true, false},    {"1", true, false},     {"true", false, true}, {"TRUE", false, true},
        {"True", false, false}, {"01", false, false},  {"", false, false},    {nullptr, false, false},
    };
    for (const BoolCase &c : bools) {
        SCOPED_TRACE(c.text == nullptr ? "null" : c.text);
        EXPECT_EQ(c.isBoolValue, AudioIsBoolValue(c.text));
        EXPECT_EQ(c.parsed, AudsParseBoolStr(c.text));
    }
}

TEST(AudioStringTest, TrimLowerAndFileName)
{
    struct TrimCase {
        const char *text;
        const char *trimmed;  // null: no result
    };
    // A text of spaces trims to an empty text, but a text that is empty from the start gives null,
    // so the result must be checked before use.
    const TrimCase trims[] = {
        {"  ab c \t\r\n", "ab c"}, {"abc", "abc"}, {"   ", ""}, {"", nullptr},
    };
    for (const TrimCase &c : trims) {
        // A copy, because AudStrim takes a writable text and a literal must not be changed.
        std::string s(c.text);
        char *r = AudStrim(s.data());
        if (c.trimmed == nullptr) {
            EXPECT_EQ(nullptr, r);
        } else {
            ASSERT_NE(nullptr, r);
            EXPECT_STREQ(c.trimmed, r);
        }
    }
    EXPECT_EQ(nullptr, AudStrim(nullptr));

    std::string mixed = "AbC-Dé9";
    AudStrToLower(mixed.data());
    // Only the letters A to Z change. The accented letter is made of bytes outside ASCII, and
    // these must stay as they are.
    EXPECT_EQ("abc-dé9", mixed);
    std::string longText(AUD_STR_LOWER_MAX + 5, 'A');
    AudStrToLower(longText.data());
    // Lowering stops after AUD_STR_LOWER_MAX characters, so the last five keep their case.
    EXPECT_EQ(std::string(AUD_STR_LOWER_MAX, 'a') + "AAAAA", longText);
    AudStrToLower(nullptr);

    struct NameCase {
        const char *path, *name;
    };
    // Slash and backslash both separate, and the last one of either kind counts. A path that ends
    // in a separator has an empty name, which differs from the null given for null.
    const NameCase names[] = {
        {"/opt/lib/libx.so", "libx.so"}, {"dir\\sub\\f.xml", "f.xml"}, {"a/b\\c", "c"},
        {"plain", "plain"},              {"dir/", ""},                  {nullptr, nullptr},
    };
    for (const NameCase &c : names) {
        const char *r = AudioGetFileName(c.path);
        if (c.name == nullptr) {
            EXPECT_EQ(nullptr, r);
        } else {
            EXPECT_STREQ(c.name, r);
        }
    }
    // The path is AUD_FILE_PATH_MAX characters long, the longest accepted: 'd' fills all but two,
    // then "/f" follows. One more character gives null.
    std::string limit = std::string(AUD_FILE_PATH_MAX - 2, 'd') + "/f";
    EXPECT_STREQ("f", AudioGetFileName(limit.c_str()));
    EXPECT_EQ(nullptr, AudioGetFileName((limit + "x").c_str()));
}

TEST(AudioTimeTest, IntervalSinceTheMarkAndMarkMovesOn)
{
    // The two functions answer null differently: the interval is 0, the time query gives 1, a
    // failure, since its success is 0.
    EXPECT_EQ(0, AudioGetInterValTimeMs(nullptr));
    EXPECT_EQ(1u, AudioGetSystemTimeval(nullptr));
    struct timeval now;
    ASSERT_EQ(0u, AudioGetSystemTimeval(&now));
    struct timeval mark = now;
    mark.tv_sec -= 5;
    // Setting the mark back five seconds gives at least 5000 ms. No upper bound is checked, as a
    // loaded machine may add some delay.
    i64 ms = AudioGetInterValTimeMs(&mark);
    EXPECT_GE(ms, 5000);
    EXPECT_GE(mark.tv_sec, now.tv_sec);  // the mark now holds the current time
}

TEST(AudStreamProCntLogTest, FirstFrameEveryTwoSecondsThenEveryTenMinutes)
{
    struct Case {
        u32 count;
        bool due;
    };
    // Frames last 20 ms, so 100 frames are 2 seconds and 30000 are 10 minutes. Count 500 (10
    // seconds) is still due, while 600 and 700 are not: by then only the long interval applies.
    const Case cases[] = {
        {1, true},    {100, true},   {101, false}, {200, true},   {500, true},
        {600, false}, {700, false},  {30000, true}, {30001, false}, {60000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(c.due, AudStreamProCntLog(c.count, 20));
    }
    // A frame length of 0 gives no number of frames per interval, yet the first frame must still
    // be due.
    EXPECT_TRUE(AudStreamProCntLog(1, 0));
}

// ---- Samples and gains ----

TEST(AudSampleTest, SumsSaturateOrWrap)
{
    const i16 a[] = {1000, 32000, -32000, 32767, -1};
    const i16 b[] = {-200, 1000, -1000, 1, -32768};
    i16 out[5];
    // AudSum clips: 32000 + 1000 = 33000 becomes 32767.
    AudSum(out, a, b, 5);
    EXPECT_EQ((std::vector<i16>{800, 32767, -32768, 32767, -32768}), std::vector<i16>(out, out + 5));
    // AudSum16 wraps on the same input: 33000 - 65536 = -32536. The two can't be swapped without
    // changing how loud sums sound.
    AudSum16(out, a, b, 5);
    EXPECT_EQ((std::vector<i16>{800, -32536, 32536, -32768, 32767}), std::vector<i16>(out, out + 5));

    const i32 a32[] = {INT32_MAX, 5, INT32_MIN};
    const i32 b32[] = {1, -7, -1};
    i32 out32[3];
    // The 32-bit sum wraps too, unlike AudSum: INT32_MAX + 1 gives INT32_MIN.
    AudSum32(out32, a32, b32, 3);
    EXPECT_EQ((std::vector<i32>{INT32_MIN, -2, INT32_MAX}), std::vector<i32>(out32, out32 + 3));
}

TEST(AudSampleTest, DigitGainScalesTowardZeroAndClips)
{
    struct Case {
        i32 gain;
        i16 in, out;
    };
    // Gains have 13 fraction bits, so 8192 is 1.0, 16384 doubles and 4096 halves. -3 * 4096 / 8192
    // is -1.5 and is cut toward zero to -1, where an arithmetic shift would give -2. -32768 at
    // gain -8192 would be 32768 and clips to 32767.
    const Case cases[] = {
        {16384, 20000, 32767}, {16384, -20000, -32768}, {16384, 100, 200},
        {4096, -3, -1},        {4096, 3, 1},            {4096, -32768, -16384},
        {0, 1234, 0},          {-8192, -32768, 32767},  {8191, 32767, 32763},
        {8192, 32767, 32767},  {8192, -5, -5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.gain << " " << c.in);
        i16 s = c.in;
        AudDigitGain(&s, 1, c.gain);
        EXPECT_EQ(c.out, s);
    }
    i16 untouched = 100;
    // Gain 0 would silence the sample if the zero count were not respected.
    AudDigitGain(&untouched, 0, 0);
    EXPECT_EQ(100, untouched);
}

TEST(AudSampleTest, ThirtyTwoBitGains)
{
    i32 s[] = {8192, -3, 1000000000, INT32_MIN};
    // 1000000000 * 4096 doesn't fit in 32 bits, so the product has to be formed in a wider type
    // for the half to come out right.
    AudDigitGain32(s, 4, 4096);
    EXPECT_EQ((std::vector<i32>{4096, -1, 500000000, INT32_MIN / 2}), std::vector<i32>(s, s + 4));
    i32 unity[] = {7};
    AudDigitGain32(unity, 1, 8192);
    EXPECT_EQ(7, unity[0]);

    i32 v[] = {3, -1000, INT32_MAX, INT32_MIN, 1 << 29};
    // Takes no gain: each value is doubled and clipped. 1 << 29 still fits as 1 << 30, while both
    // extremes stay where they are.
    AudDigitGain32Val(v, 5);
    EXPECT_EQ((std::vector<i32>{6, -2000, INT32_MAX, INT32_MIN, 1 << 30}), std::vector<i32>(v, v + 5));
}

TEST(AudSampleTest, MixAndGain)
{
    const i16 a[] = {1000, 30000, -30000, 3};
    const i16 b[] = {1000, 30000, -30000, -6};
    i16 out[4] = {9, 9, 9, 9};
    AudMixAndGain(out, a, b, 4, 8192);
    EXPECT_EQ((std::vector<i16>{2000, 32767, -32768, -3}), std::vector<i16>(out, out + 4));
    // At a quarter gain, 30000 + 30000 gives 15000. The sum must not be clipped before the gain is
    // applied, or the result would be 32767 / 4 = 8191.
    AudMixAndGain(out, a, b, 4, 2048);
    EXPECT_EQ((std::vector<i16>{500, 15000, -15000, 0}), std::vector<i16>(out, out + 4));
    // Neither a null output nor a zero count may write anything; out[0] still holds the 500 of the
    // call before.
    AudMixAndGain(nullptr, a, b, 4, 2048);
    AudMixAndGain(out, a, b, 0, 0);
    EXPECT_EQ(500, out[0]);
}

TEST(AudSampleTest, ClipAndDecibelGains)
{
    EXPECT_EQ(100, AudIclipi(100, 32767));
    EXPECT_EQ(32767, AudIclipi(40000, 32767));
    EXPECT_EQ(-32768, AudIclipi(-40000, 32767));
    // The lower bound is one below the negated limit, as in two's complement: limit 100 gives
    // -101, limit 32767 gives -32768.
    EXPECT_EQ(-101, AudIclipi(-500, 100));
    EXPECT_EQ(100, AudIclipi(500, 100));

    struct Case {
        float dB;
        i32 q13, linear;
    };
    // The factor is 10 to the power dB/20, and fractions are dropped. For -6 dB it is about
    // 0.5012: times 8192 that is 4105.7, kept as 4105, while the whole-number gain becomes 0.
    const Case cases[] = {
        {0, 8192, 1}, {6, 16345, 1}, {-6, 4105, 0}, {20, 81920, 10}, {-20, 819, 0}, {40, 819200, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dB);
        EXPECT_EQ(c.q13, AudioGetGainValQ13(c.dB));
        EXPECT_EQ(c.linear, AudioGetGainVal(c.dB));
    }
}

// Decoded value of a G.711 code from the segment and step structure of the
// ITU-T G.711 tables, scaled to 16 bits.
i16 ItuALaw(u8 code)
{
    // A-law codes travel with every second bit inverted, which the XOR undoes. 0xAA becomes 0xFF:
    // segment 7, step 15, magnitude (30 + 33) << 6 = 4032, times 8 = 32256.
    u8 c = code ^ 0x55;
    int seg = (c >> 4) & 7, step = c & 15;
    int mag13 = seg == 0 ? 2 * step + 1 : (2 * step + 33) << (seg - 1);
    // After the XOR a set top bit means positive. The factor 8 brings the 13-bit value to 16 bits.
    return (i16)(((c & 0x80) != 0 ? 1 : -1) * mag13 * 8);
}

i16 ItuMuLaw(u8 code)
{
    // Mu-law codes have all bits inverted. 0x80 becomes 0x7F: segment 7, step 15, magnitude (63 <<
    // 7) - 33 = 8031, times 4 = 32124.
    u8 c = (u8)~code;
    int seg = (c >> 4) & 7, step = c & 15;
    int mag14 = ((2 * step + 33) << seg) - 33;
    // Here a set top bit means negative, the opposite of A-law. The factor 4 brings the 14-bit
    // value to 16 bits.
    return (i16)(((c & 0x80) != 0 ? -1 : 1) * mag14 * 4);
}

TEST(AudG711Test, EveryCodeDecodesAsTheItuTables)
{
    u8 codes[256];
    // The counter is an int because a u8 would wrap from 255 to 0 and never end the loop.
    for (int i = 0; i < 256; i++) {
        codes[i] = (u8)i;
    }
    i16 alaw[256], mulaw[256];
    // The third argument picks the law: 1 is A-law, 0 is mu-law.
    AudConvertG711WavToPCM(codes, 256, 1, alaw);
    AudConvertG711WavToPCM(codes, 256, 0, mulaw);
    for (int i = 0; i < 256; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ItuALaw((u8)i), alaw[i]);
        EXPECT_EQ(ItuMuLaw((u8)i), mulaw[i]);
    }
}

TEST(AudG711Test, KnownValues)
{
    struct Case {
        u8 code;
        u32 aLaw;
        i16 value;
    };
    // Mu-law has two codes for zero, 0xFF and 0x7F. A-law has none: its smallest values are 8 and
    // -8.
    const Case cases[] = {
        {0xD5, 1, 8},     {0x55, 1, -8},     {0xAA, 1, 32256}, {0x2A, 1, -32256}, {0xD4, 1, 24},
        {0xFF, 0, 0},     {0x7F, 0, 0},      {0x80, 0, 32124}, {0x00, 0, -32124}, {0xFE, 0, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Neither law can produce 1, since decoded values are multiples of 4, so an output that
        // was not written shows up.
        i16 out = 1;
        AudConvertG711WavToPCM(&c.code, 1, c.aLaw, &out);
        EXPECT_EQ(c.value, out);
    }
    i16 out = 1;
    // Null input must leave the output alone, so out keeps its preset 1.
    AudConvertG711WavToPCM(nullptr, 1, 1, &out);
    EXPECT_EQ(1, out);
}

// ---- Audio formats ----

TEST(AudFormatTest, RateFrameAndSampleTables)
{
    const u32 rates[] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
    for (u32 i = 0; i < 8; i++) {
        EXPECT_EQ(rates[i], AudioGetSampleRateByIdx(i));
        EXPECT_EQ(i, AudioGetIdxBySampleRate(rates[i]));
    }
    // The two lookups fail differently: an unknown index gives rate 0, an unknown rate gives 8,
    // one past the last index.
    EXPECT_EQ(0u, AudioGetSampleRateByIdx(8));
    EXPECT_EQ(8u, AudioGetIdxBySampleRate(11025));

    struct RateCase {
        u32 rate, index;
    };
    // Uses the same index numbers as the table above but knows fewer rates: 22050 and 96000, found
    // there as 2 and 6, give 8 here.
    const RateCase codecRates[] = {{8000, 0}, {16000, 1}, {32000, 3}, {44100, 4}, {48000, 5},
                                   {22050, 8}, {96000, 8}, {0, 8}};
    for (const RateCase &c : codecRates) {
        EXPECT_EQ(c.index, AudGetSampleRate(c.rate)) << c.rate;
    }

    EXPECT_EQ(8u, AudioGetFrameLenMsByIdx(0));
    EXPECT_EQ(10u, AudioGetFrameLenMsByIdx(1));
    EXPECT_EQ(60u, AudioGetFrameLenMsByIdx(2));
    // An unknown index gives 0 ms, which makes the per-frame sample count below 0 as well.
    EXPECT_EQ(0u, AudioGetFrameLenMsByIdx(3));

    struct SizeCase {
        u32 format, size;
    };
    // Sizes are in bytes. Format 3 gives 0, so a caller that divides by the size must check it; an
    // unknown format such as 100 gives 2.
    const SizeCase sizes[] = {{0, 2}, {1, 4}, {2, 2}, {3, 0}, {4, 2}, {100, 2}};
    for (const SizeCase &c : sizes) {
        EXPECT_EQ(c.size, AudGetSampleSize(c.format)) << c.format;
    }
}

TEST(AudFormatTest, SampleCounts)
{
    struct Case {
        u32 rateIndex, channels, frameIndex;
        u32 perSecond, perFrame;
    };
    // Per frame is rate * channels * milliseconds / 1000 with the fraction dropped: 22050 * 8 /
    // 1000 = 176.4 gives 176. Six channels are accepted, 0 and 7 give 0. A bad frame index zeroes
    // only the per-frame count.
    const Case cases[] = {
        {5, 2, 1, 96000, 960},   // 48 kHz stereo, 10 ms
        {2, 1, 0, 22050, 176},   // 22050 Hz, 8 ms
        {2, 2, 1, 44100, 441},
        {0, 6, 2, 48000, 2880},
        {7, 2, 2, 384000, 23040},
        {1, 0, 1, 0, 0},
        {1, 7, 1, 0, 0},
        {8, 1, 1, 0, 0},
        {1, 1, 3, 16000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rateIndex << "/" << c.channels << "/" << c.frameIndex);
        EXPECT_EQ(c.perSecond, AudioCalcSampleNumPerSecond(c.rateIndex, c.channels));
        EXPECT_EQ(c.perFrame, AudioCalcSampleNum(c.rateIndex, c.channels, c.frameIndex));
    }
}

// ---- Name tables ----

struct NameTable {
    const char *label;
    u32 (*toValue)(const char *);
    const char *(*toName)(u32);
    // Value of the end row, and also what toValue gives for a text it doesn't know.
    u32 count;
    const char *first;
    // Name of the end row, which maps in both directions like the other named rows.
    const char *end;
    // Values below count that have no name; toName gives "unknow" for them.
    std::vector<u32> unnamed;
    std::vector<std::pair<u32, const char *>> rows;  // spot checks
};

const std::vector<NameTable> &NameTables()
{
    // Many spot rows sit where a numbered group starts or ends, such as 36, 38 and 39 of the in
    // ports. A row missing or added earlier in a table shifts all later values and fails there.
    static const std::vector<NameTable> tables = {
        {"port type", AudsGetPortTypeEnum, AudsGetPortTypeEnumName, 27, "AUDIO_PORT_AI_HDAI", "AUDIO_PORT_BUTT", {13},
         {{12, "AUDIO_PORT_AO_HDMI3"}, {14, "AUDIO_PORT_AI_TYPEC3"}, {26, "AUDIO_PORT_ULTRA_MIC"}}},
        {"pcm in", AudsGetPcmInIdEnum, AudsGetPcmInEnumName, 23, "AUDIO_E_PCM_DEV_IIS_IN_1", "AUDIO_E_PCM_DEV_IN_BUT",
         {}, {{7, "AUDIO_E_PCM_DEV_HDMI_IN_4"}, {13, "AUDIO_E_PCM_DEV_USB_MIC6"}, {22, "AUDIO_E_PCM_DEV_ULTRA_MIC"}}},
        {"pcm out", AudsGetPcmOutIdEnum, AudsGetPcmOutEnumName, 13, "AUDIO_E_PCM_DEV_IIS_OUT_1",
         "AUDIO_E_PCM_DEV_OUT_BUTT", {}, {{4, "AUDIO_E_PCM_DEV_HDMI_OUT_3"}, {12, "AUDIO_E_PCM_DEV_MAIN_FAKE"}}},
        {"input dev", AudsGetInputDevEnum, AudsGetInputDevEnumName, 16, "NUVI_AUD_INPUT_DEV_TRS",
         "NUVI_AUD_INPUT_DEV_BUTT", {14, 15}, {{13, "NUVI_AUD_INPUT_DEV_SOFT_MIC"}}},
        {"output dev", AudsGetOutputDevEnum, AudsGetOutputDevEnumName, 13, "NUVI_AUD_OUTPUT_DEV_TRS",
         "NUVI_AUD_OUTPUT_DEV_BUTT", {11, 12}, {{10, "NUVI_AUD_OUTPUT_DEV_SOFT_SPK"}}},
        {"ao output", AudsGetAoOutputTypeEnum, AudsGetAoOutputTypeName, 11, "INNER_SPK", "OUT_BUTT", {},
         {{10, "SCO_OUT"}}},
        {"in data", AudsGetInDataTypeEnum, AudsGetInDataTypeName, 2, "AUD_E_MIC_DATA", "AUD_E_DATA_BUTT", {},
         {{1, "AUD_E_LINEIN_DATA"}}},
        {"in port", AudsGetInPortEnum, AudsGetInPortName, 97, "AUDIO_INPORT_MIC1", "AUDIO_INPORT_BUTT", {},
         {{23, "AUDIO_INPORT_MIC24"}, {36, "AUDIO_INPORT_MICARR1_1"}, {38, "AUDIO_INPORT_MICARR1_3"},
          {39, "AUDIO_INPORT_MICARR2_1"}, {44, "AUDIO_INPORT_MICARR3_3"}, {48, "AUDIO_INPORT_HDMI4"},
          {66, "AUDIO_INPORT_MOUT_LTN"}, {67, "AUDIO_INPORT_DEC01"}, {96, "AUDIO_INPORT_DEC30"}}},
        {"out port", AudsGetOutPortEnum, AudsGetOutPortName, 55, "AUDIO_OUTPORT_MAIN", "AUDIO_OUTPORT_BUTT", {},
         {{24, "AUDIO_OUTPORT_SCO"}, {25, "AUDIO_OUTPORT_STREAM1"}, {54, "AUDIO_OUTPORT_STREAM30"}}},
        {"input equip", AudsGetInputEquipEnum, AudsGetInputEquipEnumName, 158, "AUD_INPUT_E_MIC1", "AUD_INPUT_E_BUTT",
         {49},
         {{30, "AUD_INPUT_E_SOFT_MIC_1"}, {39, "AUD_INPUT_E_RCA_R"}, {40, "AUD_INPUT_E_MICARR1_1"},
          {48, "AUD_INPUT_E_MICARR3_3"}, {50, "AUD_INPUT_E_HDMI1_L"}, {51, "AUD_INPUT_E_HDMI1_R"},
          {57, "AUD_INPUT_E_HDMI4_R"}, {62, "AUD_INPUT_E_SCO_L"}, {63, "AUD_INPUT_E_UAC_L"},
          {97, "AUD_INPUT_E_COMPOUND"}, {98, "AUD_INPUT_E_DEC01_L"}, {99, "AUD_INPUT_E_DEC01_R"},
          {157, "AUD_INPUT_E_DEC30_R"}}},
        {"output equip", AudsGetOutputEquipEnum, AudsGetOutputEquipEnumName, 78, "AUD_OUTPUT_E_MAINOUT_L",
         "AUD_OUTPUT_E_BUTT", {},
         {{6, "AUD_OUTPUT_E_LOCAL_AUXOUT_R"}, {11, "AUD_OUTPUT_E_TRS1_L"}, {16, "AUD_OUTPUT_E_TRS3_R"},
          {17, "AUD_OUTPUT_E_HDMI1_L"}, {22, "AUD_OUTPUT_E_HDMI3_R"}, {37, "AUD_OUTPUT_E_ALL"},
          {44, "AUD_OUTPUT_E_SOFT_JVQA"}, {45, "AUD_OUTPUT_E_STREAM1"}, {74, "AUD_OUTPUT_E_STREAM30"},
          {75, "AUD_OUTPUT_E_SUBMIX_L"}, {77, "AUD_OUTPUT_E_SCO_L"}}},
    };
    return tables;
}

TEST(AudNameTableTest, EndRowFirstRowAndSpotRows)
{
    for (const NameTable &t : NameTables()) {
        SCOPED_TRACE(t.label);
        EXPECT_STREQ(t.end, t.toName(t.count));
        // The end name gives the same value as an unknown text, so that value alone doesn't tell a
        // caller which of the two it passed.
        EXPECT_EQ(t.count, t.toValue(t.end));
        EXPECT_STREQ(t.first, t.toName(0));
        EXPECT_EQ(0u, t.toValue(t.first));
        for (const auto &row : t.rows) {
            EXPECT_STREQ(row.second, t.toName(row.first));
            EXPECT_EQ(row.first, t.toValue(row.second));
        }
    }
}

TEST(AudNameTableTest, UnknownTextsValuesAndUnnamedRows)
{
    for (const NameTable &t : NameTables()) {
        SCOPED_TRACE(t.label);
        EXPECT_EQ(t.count, t.toValue(nullptr));
        EXPECT_EQ(t.count, t.toValue("NO_SUCH_NAME"));
        EXPECT_EQ(t.count, t.toValue(""));
        // "unknow" is the text toName gives for values without a name. It must not be found as the
        // name of such a row.
        EXPECT_EQ(t.count, t.toValue("unknow"));
        EXPECT_STREQ("unknow", t.toName(t.count + 1));
        // The largest value must fail the range check too; treated as signed it would be -1 and
        // slip below the count.
        EXPECT_STREQ("unknow", t.toName(0xFFFFFFFFu));
        for (u32 v : t.unnamed) {
            EXPECT_STREQ("unknow", t.toName(v));
        }
    }
}

TEST(AudNameTableTest, EveryNamedRowIsUniqueAndMapsBack)
{
    for (const NameTable &t : NameTables()) {
        SCOPED_TRACE(t.label);
        u32 named = 0;
        // The end row is included, hence the <= here and the + 1 in the count after the loop.
        for (u32 v = 0; v <= t.count; v++) {
            const char *name = t.toName(v);
            if (strcmp(name, "unknow") == 0) {
                continue;
            }
            named++;
            // This also proves that names are unique: if two values shared a name, toValue could
            // give only one of them and the other would fail.
            EXPECT_EQ(v, t.toValue(name)) << name;
        }
        // For the input devices this is 16 + 1 - 2 = 15 named rows. It catches a row that lost its
        // name without being listed as unnamed.
        EXPECT_EQ(t.count + 1 - t.unnamed.size(), named);
    }
}

// ---- XML ----

class AudXmlTest : public ::testing::Test {
protected:
    // Each test gets its own fixture object and so its own directory; equal file names in
    // different tests don't meet.
    TempDir dir_;
};

TEST_F(AudXmlTest, WalksElementsAttributesAndText)
{
    const std::string path = dir_.file("cfg.xml");
    WriteFile(path,
              "<audiocfg version=\"2\"><!-- c --><site id=\"1\">a&amp;b</site><codec/>"
              "<site id=\"2\"/></audiocfg>");
    AudXmlDocument *doc = AudioCreateXmlDocument();
    ASSERT_NE(nullptr, doc);
    AudXmlNode *root = AudioGetXmlRoot(doc, path.c_str());
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ("audiocfg", AudioGetNodeName(root));
    EXPECT_STREQ("2", AudioGetNodeAttr(root, "version"));
    EXPECT_EQ(nullptr, AudioGetNodeAttr(root, "missing"));

    // The first child node in the file is a comment, so this must skip it and give the first
    // element.
    AudXmlNode *site = AudioGetXmlChildNode(root);
    ASSERT_NE(nullptr, site);
    EXPECT_STREQ("site", AudioGetNodeName(site));
    EXPECT_STREQ("a&b", AudioGetNodeText(site));  // entities are processed
    AudXmlNode *codec = AudioGetXmlNextNode(site);
    EXPECT_STREQ("codec", AudioGetNodeName(codec));
    // An element without content has null text, not an empty one.
    EXPECT_EQ(nullptr, AudioGetNodeText(codec));
    // The search by name passes over the codec element in between.
    AudXmlNode *site2 = AudioGetXmlNextNodeByName(site, "site");
    ASSERT_NE(nullptr, site2);
    EXPECT_STREQ("2", AudioGetNodeAttr(site2, "id"));
    EXPECT_EQ(nullptr, AudioGetXmlNextNode(site2));
    // The same pointer as from the sibling walk: both searches lead to the node inside the
    // document, not to a copy.
    EXPECT_EQ(codec, AudioGetXmlChildNodeByName(root, "codec"));
    EXPECT_EQ(nullptr, AudioGetXmlChildNodeByName(root, "none"));
    // The document owns its nodes, so root, site, codec and site2 are all invalid from here on.
    AudioDeleteXmlDocument(doc);
}

TEST_F(AudXmlTest, NullArgumentsGiveNull)
{
    EXPECT_EQ(nullptr, AudioGetXmlChildNode(nullptr));
    EXPECT_EQ(nullptr, AudioGetXmlChildNodeByName(nullptr, "a"));
    EXPECT_EQ(nullptr, AudioGetXmlNextNode(nullptr));
    EXPECT_EQ(nullptr, AudioGetXmlNextNodeByName(nullptr, "a"));
    EXPECT_EQ(nullptr, AudioGetNodeName(nullptr));
    EXPECT_EQ(nullptr, AudioGetNodeAttr(nullptr, "a"));
    EXPECT_EQ(nullptr, AudioGetNodeText(nullptr));
    EXPECT_EQ(nullptr, AudioGetXmlRoot(nullptr, "x"));
    EXPECT_EQ(nullptr, AudioParseXmlGetRoot(nullptr));
    AudXmlDocument *doc = AudioCreateXmlDocument();
    EXPECT_EQ(nullptr, AudioGetXmlRoot(doc, nullptr));
    WriteFile(dir_.file("a.xml"), "<a/>");
    // A valid root is needed here, so that the null name alone is what gives null in the next two
    // checks.
    AudXmlNode *root = AudioGetXmlRoot(doc, dir_.file("a.xml").c_str());
    EXPECT_EQ(nullptr, AudioGetXmlChildNodeByName(root, nullptr));
    EXPECT_EQ(nullptr, AudioGetNodeAttr(root, nullptr));
    AudioDeleteXmlDocument(doc);
    AudioDeleteXmlDocument(nullptr);
}

TEST_F(AudXmlTest, MissingAndMalformedFilesGiveNullWithALine)
{
    struct Case {
        const char *name;
        const char *content;  // null: no file
        const char *line;
    };
    // A file that can't be opened gets one message. A file that opens but holds no well-formed
    // XML, the empty one included, gets the other.
    const Case cases[] = {
        {"missing.xml", nullptr, "Failed to open file [path: %s]\n"},
        {"broken.xml", "<audiocfg><site></audiocfg>", "not found xml[path: %s]\n"},
        {"cut.xml", "<audiocfg><si", "not found xml[path: %s]\n"},
        {"empty.xml", "", "not found xml[path: %s]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file(c.name);
        if (c.content != nullptr) {
            WriteFile(path, c.content);
        }
        char expected[512];
        snprintf(expected, sizeof(expected), c.line, path.c_str());
        AudXmlDocument *doc = AudioCreateXmlDocument();
        // Starts just before the load, so the comparison covers exactly what AudioGetXmlRoot
        // prints.
        testing::internal::CaptureStdout();
        AudXmlNode *root = AudioGetXmlRoot(doc, path.c_str());
        fflush(stdout);
        EXPECT_EQ(expected, testing::internal::GetCapturedStdout());
        EXPECT_EQ(nullptr, root);
        AudioDeleteXmlDocument(doc);
    }
}

TEST_F(AudXmlTest, SharedDocumentHoldsTheLastFile)
{
    WriteFile(dir_.file("one.xml"), "<one><x/></one>");
    WriteFile(dir_.file("two.xml"), "<two/>");
    AudXmlNode *one = AudioParseXmlGetRoot(dir_.file("one.xml").c_str());
    ASSERT_NE(nullptr, one);
    EXPECT_STREQ("one", AudioGetNodeName(one));
    EXPECT_NE(nullptr, AudioGetXmlChildNodeByName(one, "x"));
    // Loads into the same document and so ends the life of the nodes under one; all checks on them
    // have to come before this call.
    AudXmlNode *two = AudioParseXmlGetRoot(dir_.file("two.xml").c_str());
    ASSERT_NE(nullptr, two);
    EXPECT_STREQ("two", AudioGetNodeName(two));
    // Captured only to keep the expected failure line out of the test's own output; the text isn't
    // compared.
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, AudioParseXmlGetRoot(dir_.file("gone.xml").c_str()));
    testing::internal::GetCapturedStdout();
}

// ---- Lists ----

TEST(AudSplitTest, PiecesBetweenSeparators)
{
    struct Case {
        const char *text, *sep;
        std::vector<std::string> pieces;
    };
    // n separators give n + 1 pieces. A longer separator matches only as a whole, so "a:b" stays
    // one piece for "::". An empty separator gives no pieces rather than single characters.
    const Case cases[] = {
        {"1,2,3", ",", {"1", "2", "3"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"a,b,", ",", {"a", "b", ""}},
        {"", ",", {""}},
        {",", ",", {"", ""}},
        {"abc", ",", {"abc"}},
        {"a::b::c", "::", {"a", "b", "c"}},
        {"a:b", "::", {"a:b"}},
        {"a,b", "", {}},
        {nullptr, ",", {}},
        {"a,b", nullptr, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "null" : c.text);
        EXPECT_EQ(c.pieces, AudioSplitString(c.text, c.sep));
        // The count must agree with the list in each case, since callers may size their arrays by
        // it.
        EXPECT_EQ(c.pieces.size(), AudioGetStrSplitSize(c.text, c.sep));
    }
}

TEST(AudSplitTest, ConvertsAtMostMaxPieces)
{
    i32 ints[4] = {9, 9, 9, 9};
    // The limit of 2 stops before "3". The piece "x" is no number and stores 0, so it can't be
    // told from a real "0".
    AudioGetStrToInt(ints, 2, "1,x,3", ",");
    EXPECT_EQ((std::vector<i32>{1, 0, 9, 9}), std::vector<i32>(ints, ints + 4));
    // With fewer pieces than the limit, the remaining entries are left as they were, not cleared.
    AudioGetStrToInt(ints, 4, "5,-6", ",");
    EXPECT_EQ((std::vector<i32>{5, -6, 9, 9}), std::vector<i32>(ints, ints + 4));
    AudioGetStrToInt(nullptr, 4, "5", ",");
    AudioGetStrToInt(ints, 4, nullptr, ",");
    EXPECT_EQ(5, ints[0]);

    float floats[3] = {9, 9, 9};
    // "bad" stores 0 and the conversion goes on with the next piece.
    AudioGetStrToFloat(floats, 3, "0.5;bad;-2", ";");
    EXPECT_FLOAT_EQ(0.5f, floats[0]);
    EXPECT_FLOAT_EQ(0.0f, floats[1]);
    EXPECT_FLOAT_EQ(-2.0f, floats[2]);
}

// ---- Threads and timers ----

std::vector<std::string> g_threadLog;

void RecordThreadLog(const char *text)
{
    // Takes no lock: the tests read the log only after the creating call has returned or its
    // thread has been joined.
    g_threadLog.emplace_back(text);
}

void *SetFlag(void *arg)
{
    static_cast<std::atomic<bool> *>(arg)->store(true);
    return nullptr;
}

TEST(AudThreadTest, StartsADetachedThreadAndReportsEachStep)
{
    g_threadLog.clear();
    std::atomic<bool> ran{false};
    pthread_t id{};
    ASSERT_EQ(0u, AudThreadCreate(SetFlag, 0, &id, &ran, RecordThreadLog));
    // The thread is detached and can't be joined, so the flag is polled. The wait also keeps ran,
    // a local variable, alive until the thread has written to it.
    EXPECT_TRUE(WaitFor([&] { return ran.load(); }));
    EXPECT_EQ(std::vector<std::string>{"[AudThreadCreate] Create success."}, g_threadLog);
    EXPECT_EQ(0, pthread_equal(id, pthread_t{}));

    std::atomic<bool> silent{false};
    // The id and the log callback are both optional.
    EXPECT_EQ(0u, AudThreadCreate(SetFlag, 0, nullptr, &silent, nullptr));
    EXPECT_TRUE(WaitFor([&] { return silent.load(); }));
}

// What a started thread found of its own scheduling.
struct SchedSeen {
    std::atomic<bool> done{false};
    // -1 is no scheduling policy, so a value the thread never wrote can't pass as a result.
    std::atomic<int> policy{-1};
    std::atomic<int> priority{-1};
};

void *RecordScheduling(void *arg)
{
    SchedSeen *seen = static_cast<SchedSeen *>(arg);
    int policy = -1;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    seen->policy = policy;
    seen->priority = param.sched_priority;
    // Set last: whoever sees done as true also sees the policy and priority stored before it.
    seen->done = true;
    return nullptr;
}

struct SchedCreate {
    u32 priority;
    SchedSeen *seen;
    u32 ret;
};

void *CreateFromHere(void *arg)
{
    SchedCreate *c = static_cast<SchedCreate *>(arg);
    // Runs on the creating thread, whose scheduling a new thread would inherit unless
    // AudThreadCreate sets it explicitly.
    c->ret = AudThreadCreate(RecordScheduling, c->priority, nullptr, c->seen, RecordThreadLog);
    return nullptr;
}

// Runs AudThreadCreate on a thread of FIFO priority 20 where the process may
// have one, else on a normal thread.
u32 CreateFromRealTimeThread(u32 priority, SchedSeen *seen)
{
    // The result starts as a failure value, so a creator that never ran doesn't look like success.
    SchedCreate c{priority, seen, 0xFFFFFFFFu};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (nuvi::testing::HasRealTimeRight(20)) {
        sched_param param{};
        param.sched_priority = 20;
        // Without this the policy and priority set below are ignored and the creator inherits the
        // scheduling of the calling thread.
        pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
        pthread_attr_setschedparam(&attr, &param);
    }
    pthread_t creator;
    EXPECT_EQ(0, pthread_create(&creator, &attr, CreateFromHere, &c));
    pthread_attr_destroy(&attr);
    // The join must come before c is read or goes out of scope, since the creator writes its
    // result there.
    pthread_join(creator, nullptr);
    return c.ret;
}

// A real-time priority gives the thread FIFO scheduling at that priority
// where the process has the right to it, and normal scheduling with one
// report line where it has not; priority 0 is normal scheduling whatever the
// creator runs at.
TEST(AudThreadTest, ThreadGetsItsOwnSchedulingOrFallsBackToNormal)
{
    const std::string refusal = "[AudThreadCreate] no right to real-time priority 10, runs at normal priority";
    const std::string success = "[AudThreadCreate] Create success.";
    const struct {
        const char *name;
        u32 priority;
        bool dropRight;
        bool fromRealTime;
    } cases[] = {
        {"real-time", 10, false, false},
        {"real-time without the right", 10, true, false},
        {"normal from a real-time creator", 0, false, true},
        {"real-time from a real-time creator", 10, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own child, so a right dropped in one case isn't missing in the next.
        nuvi::testing::ExpectChildPasses([&] {
            if (c.dropRight) {
                ASSERT_TRUE(nuvi::testing::DropRealTimeRight());
            }
            // Asked after the right may have been dropped. On a machine that grants no real-time
            // right, the expectations thus turn to the fallback instead of failing.
            const bool realTime = c.priority != 0 && nuvi::testing::HasRealTimeRight((int)c.priority);
            g_threadLog.clear();
            SchedSeen seen;
            u32 ret = c.fromRealTime ? CreateFromRealTimeThread(c.priority, &seen)
                                     : AudThreadCreate(RecordScheduling, c.priority, nullptr, &seen, RecordThreadLog);
            ASSERT_EQ(0u, ret);
            ASSERT_TRUE(WaitFor([&] { return seen.done.load(); }));
            EXPECT_EQ(realTime ? SCHED_FIFO : SCHED_OTHER, seen.policy.load());
            // Normal scheduling has priority 0, whatever priority was asked for.
            EXPECT_EQ(realTime ? (int)c.priority : 0, seen.priority.load());
            std::vector<std::string> expected;
            // A refused priority is still a success: the refusal is logged first, then the success
            // line, and the call returns 0.
            if (c.priority != 0 && !realTime) {
                expected.push_back(refusal);
            }
            expected.push_back(success);
            EXPECT_EQ(expected, g_threadLog);
        });
    }
}

TEST(AudThreadTest, PriorityOutsideTheRealTimeRangeFailsAtItsStep)
{
    // 100 is one above the highest FIFO priority on Linux, 99. 0x80000000 becomes negative when
    // taken as an int.
    const u32 priorities[] = {100, 0x80000000u};
    for (u32 priority : priorities) {
        SCOPED_TRACE(priority);
        g_threadLog.clear();
        std::atomic<bool> ran{false};
        EXPECT_EQ((u32)EINVAL, AudThreadCreate(SetFlag, priority, nullptr, &ran, RecordThreadLog));
        // 0x16 is 22, the value of EINVAL on Linux. The success line is missing because creation
        // stops at this step.
        EXPECT_EQ(std::vector<std::string>{"[AudThreadCreate] AttrSetSchedparam ret:0x16"}, g_threadLog);
        EXPECT_FALSE(ran.load());
    }
}

// Atomic, because the test polls it while the timer callback counts.
std::atomic<int> g_timerTicks{0};

void CountTick(OsTmrInfo *)
{
    g_timerTicks++;
}

TEST(AudTimerTest, RepeatsUntilTheProcessEnds)
{
    // The repeating timer is never stopped here; it ends with the child. A fresh child also
    // ensures that no timer manager has been started before the first call.
    nuvi::testing::ExpectChildPasses([] {
        EXPECT_EQ(0xFFFFFFFFu, AudioStartTimer(CountTick, 1));  // no timer manager yet
        ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));
        ASSERT_EQ(0u, AudioStartTimer(CountTick, 1));
        // Three ticks tell a repeating timer from one that fires once.
        EXPECT_TRUE(WaitFor([] { return g_timerTicks.load() >= 3; }));
    });
}

// ---- One copy per library ----

TEST(AudCommonCopiesTest, NoAudioLibraryExportsTheUtilities)
{
    const char *const libraries[] = {"libnuvi_audio.so", "libnuvi_audio_api.so"};
    const char *const names[] = {"AudioMemMalloc", "AudioOpenMemMonitor", "AudioMemGetMemRec", "AudStrBuffCreate",
                                 "AudioStrToInt", "AudStreamProCntLog", "AudsGetInPortEnum", "AudConvertG711WavToPCM"};
    // A lookup through a library's handle also searches the libraries it depends on, so an export
    // from one of those would fail the test as well.
    for (const char *lib : libraries) {
        SCOPED_TRACE(lib);
        // Kept loaded: the client library's static objects live until the process ends.
        void *handle =
            dlopen((nuvi::testing::BuildLibDir() + "/" + lib).c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_NE(nullptr, handle) << dlerror();
        for (const char *name : names) {
            // Null means the name isn't exported. Each library then uses its own copy of the
            // utilities and their state, such as the shared XML document.
            EXPECT_EQ(nullptr, dlsym(handle, name)) << name;
        }
        // Only gives back the reference; with RTLD_NODELETE the library stays loaded.
        dlclose(handle);
    }
}

}  // namespace
