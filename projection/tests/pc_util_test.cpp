// Common utilities of the projection client: address checks, masking of
// addresses and codes for logs, the received-text check, the integer
// conversion and the typed JSON getters.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <json/reader.h>
#include <json/value.h>

#include "pc_util.h"

namespace {

// One row of an address table: a text and the PC_IP_TYPE_ verdict it must get. The IPv4, IPv6 and
// combined tests share it, so a row only has meaning together with the function its loop calls.
struct AddressCase {
    const char *text;
    u32 expected;
};

// Each octet must be 0 to 255 in plain digits, without a leading zero (even "00"), sign or space.
// Number parsers of the strtol kind skip leading spaces and take signs, so a rewrite on top of one
// has to refuse these rows itself.
TEST(PcUtilAddress, JudgeIpv4AcceptsOnlyFourPlainDecimalOctets)
{
    const AddressCase cases[] = {
        { "0.0.0.0", PC_IP_TYPE_V4 },      { "255.255.255.255", PC_IP_TYPE_V4 }, { "192.168.1.20", PC_IP_TYPE_V4 },
        { "10.0.0.1", PC_IP_TYPE_V4 },     { "256.1.1.1", PC_IP_TYPE_BAD },      { "1.2.3.256", PC_IP_TYPE_BAD },
        { "01.2.3.4", PC_IP_TYPE_BAD },    { "1.2.3.00", PC_IP_TYPE_BAD },       { "1.2.3", PC_IP_TYPE_BAD },
        { "1.2.3.4.5", PC_IP_TYPE_BAD },   { "1.2.3.", PC_IP_TYPE_BAD },         { "1..2.3", PC_IP_TYPE_BAD },
        { ".1.2.3", PC_IP_TYPE_BAD },      { "1234.1.1.1", PC_IP_TYPE_BAD },     { "1.2.3.4 ", PC_IP_TYPE_BAD },
        { " 1.2.3.4", PC_IP_TYPE_BAD },    { "-1.2.3.4", PC_IP_TYPE_BAD },       { "a.b.c.d", PC_IP_TYPE_BAD },
        { "", PC_IP_TYPE_BAD },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.expected, JudgeIPV4(c.text, static_cast<u32>(std::strlen(c.text)))) << c.text;
    }
    // The length is non-zero here, so the refusal has to come from the null pointer and not from
    // an empty length.
    EXPECT_EQ(PC_IP_TYPE_BAD, JudgeIPV4(nullptr, 7));
}

// A group is one to four hex digits in either case, and all eight must be written out. The "::"
// short form is refused although it is valid IPv6 notation.
TEST(PcUtilAddress, JudgeIpv6AcceptsOnlyEightFullGroups)
{
    const AddressCase cases[] = {
        { "fe80:0:0:0:0:0:0:1", PC_IP_TYPE_V6 },
        { "FE80:ABCD:0:0:0:0:0:ffff", PC_IP_TYPE_V6 },
        { "2001:0db8:85a3:0000:0000:8a2e:0370:7334", PC_IP_TYPE_V6 },
        { "fe80::1", PC_IP_TYPE_BAD },
        { "::", PC_IP_TYPE_BAD },
        { "1:2:3:4:5:6:7", PC_IP_TYPE_BAD },
        { "1:2:3:4:5:6:7:8:9", PC_IP_TYPE_BAD },
        { "1:2:3:4:5:6:7:8:", PC_IP_TYPE_BAD },
        { "12345:0:0:0:0:0:0:1", PC_IP_TYPE_BAD },
        { "g:0:0:0:0:0:0:1", PC_IP_TYPE_BAD },
        { "1.2.3.4", PC_IP_TYPE_BAD },
        { "", PC_IP_TYPE_BAD },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.expected, JudgeIPV6(c.text, static_cast<u32>(std::strlen(c.text)))) << c.text;
    }
}

TEST(PcUtilAddress, JudgesReadOnlyTheGivenLength)
{
    // No terminator anywhere: a read past the length is caught by the sanitizer.
    const char v4[7] = { '1', '.', '2', '.', '3', '.', '4' };
    EXPECT_EQ(PC_IP_TYPE_V4, JudgeIPV4(v4, sizeof(v4)));
    // One byte less leaves "1.2.3.", whose last octet is empty.
    EXPECT_EQ(PC_IP_TYPE_BAD, JudgeIPV4(v4, sizeof(v4) - 1));
    const char v6[15] = { '1', ':', '2', ':', '3', ':', '4', ':', '5', ':', '6', ':', '7', ':', '8' };
    EXPECT_EQ(PC_IP_TYPE_V6, JudgeIPV6(v6, sizeof(v6)));
    // Two bytes less leave "1:2:3:4:5:6:7", a well-formed text with only seven groups; one byte
    // less would test the trailing colon instead.
    EXPECT_EQ(PC_IP_TYPE_BAD, JudgeIPV6(v6, sizeof(v6) - 2));
}

// This function takes no length, so it relies on the terminator. An IPv6 text with an embedded
// IPv4 tail is refused as well.
TEST(PcUtilAddress, AddressTypeJudgesDottedTextsAsIpv4)
{
    const AddressCase cases[] = {
        { "10.0.0.1", PC_IP_TYPE_V4 },      { "fe80:0:0:0:0:0:0:1", PC_IP_TYPE_V6 },
        { "fe80::1", PC_IP_TYPE_BAD },      { "10.0.0", PC_IP_TYPE_BAD },
        { "host.example", PC_IP_TYPE_BAD }, { "::ffff:1.2.3.4", PC_IP_TYPE_BAD },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.expected, GetIPAddressType(c.text)) << c.text;
    }
    EXPECT_EQ(PC_IP_TYPE_BAD, GetIPAddressType(nullptr));
}

struct MaskCase {
    const char *text;
    const char *masked;
};

// The kind of address picks the mask. IPv4 loses the digits of its first and last octet, IPv6 its
// last five groups, and text that is neither loses its first half, rounded down: "fe80::1" has 7
// characters, so 3 become stars. A single character is still masked, although half of it rounds to
// zero. Stars replace characters one for one, so the length stays the same.
TEST(PcUtilMask, IpStringMasksByAddressKind)
{
    const MaskCase cases[] = {
        { "10.0.0.1", "**.0.0.*" },
        { "192.168.1.20", "***.168.1.**" },
        { "fe80:0:0:0:0:0:0:1", "fe80:0:0:*:*:*:*:*" },
        { "2001:db8:1:2:3:4:5:6", "2001:db8:1:*:*:*:*:*" },
        { "fe80::1", "***0::1" },
        { "abcdef", "***def" },
        { "x", "*" },
        { "", "" },
    };
    for (const auto &c : cases) {
        char buffer[PC_MASK_BUF_LEN] = { 0 };
        ASSERT_EQ(0u, MarkIpString(c.text, static_cast<u32>(std::strlen(c.text)), buffer, sizeof(buffer))) << c.text;
        EXPECT_STREQ(c.masked, buffer) << c.text;
    }
}

TEST(PcUtilMask, IpStringRefusalsWriteNothing)
{
    // The longest text accepted is 39 characters, the size of a full IPv6 address: eight groups of
    // four digits plus seven colons. Forty is the first length refused.
    const std::string forty(40, '1');
    const std::string thirtyNine(39, 'a');
    struct Refusal {
        const char *what;
        const char *text;
        u32 length;
        u32 bufferSize;
    };
    const Refusal refusals[] = {
        { "40 characters", forty.c_str(), 40, 64 },
        { "length shorter than the text", "10.0.0.1", 5, 64 },
        { "length longer than the text", "10.0.0.1", 9, 64 },
        { "length not below the buffer size", "10.0.0.1", 8, 8 },
        { "null text", nullptr, 8, 64 },
    };
    for (const auto &r : refusals) {
        char buffer[64];
        // The fill makes any stray write visible, even a single terminator at the start. The whole
        // array is compared later, including the bytes past the size passed in.
        std::memset(buffer, 'Z', sizeof(buffer));
        EXPECT_EQ(1u, MarkIpString(r.text, r.length, buffer, r.bufferSize)) << r.what;
        EXPECT_EQ(std::string(sizeof(buffer), 'Z'), std::string(buffer, sizeof(buffer))) << r.what;
    }
    EXPECT_EQ(1u, MarkIpString("10.0.0.1", 8, nullptr, 64));

    char buffer[64] = { 0 };
    // At the limit the call succeeds. The text has neither dots nor colons, so the half mask
    // applies: 39 / 2 gives 19 stars and 20 characters stay.
    ASSERT_EQ(0u, MarkIpString(thirtyNine.c_str(), 39, buffer, sizeof(buffer)));
    EXPECT_EQ(std::string(19, '*') + std::string(20, 'a'), buffer);
}

// Masking runs backwards from the end, keeps colons, and stops at the fifth colon it meets or at
// the first character. The full address has seven colons, so the fifth from the end is the one
// after the third group. "1:2:3" has only two, so just its first character survives.
TEST(PcUtilMask, Ipv6KeepsTheFirstCharacterAndStopsAtTheFifthColonFromTheEnd)
{
    const MaskCase cases[] = {
        { "fe80:0:0:0:0:0:0:1", "fe80:0:0:*:*:*:*:*" },
        { "1:2:3", "1:*:*" },
        { "abcd", "a***" },
    };
    for (const auto &c : cases) {
        std::string text = c.text;
        // The mask works in place. The size passed is one more than the length because it counts
        // the string's terminator.
        MarkIpv6(&text[0], static_cast<u32>(text.size()), static_cast<u32>(text.size() + 1));
        EXPECT_EQ(c.masked, text) << c.text;
    }
}

TEST(PcUtilMask, InPlaceMasksChangeNothingWhenLengthOrSizeDisagree)
{
    using Masker = void (*)(char *, u32, u32);
    // These functions return nothing, so an unchanged text is the only sign of a refusal.
    const Masker maskers[] = { MarkIpv4, MarkIpv6, MarkHalf };
    for (Masker mask : maskers) {
        char text[] = "10.0.0.1";
        mask(text, 7, sizeof(text));  // length is not the text's
        EXPECT_STREQ("10.0.0.1", text);
        mask(text, 8, 8);  // the text does not fit the given size
        EXPECT_STREQ("10.0.0.1", text);
        // Length and size agree with each other here, so only a null check can stop the call; the
        // test passes by not crashing.
        mask(nullptr, 8, 9);
    }
}

// Codes shorter than four characters are starred completely, so nothing of them is left readable.
TEST(PcUtilMask, CastCodeMasksTheFirstFourCharacters)
{
    const MaskCase cases[] = {
        { "ABCDEF", "****EF" }, { "AB", "**" }, { "ABCD", "****" }, { "12345678", "****5678" }, { "", "" },
    };
    for (const auto &c : cases) {
        char buffer[16];
        // With no zero bytes in the buffer beforehand, the string comparison holds only if the
        // function writes the terminator itself, also for the empty code.
        std::memset(buffer, 'Z', sizeof(buffer));
        ASSERT_EQ(0u, MarkCastCode(c.text, static_cast<u32>(std::strlen(c.text)), buffer, sizeof(buffer))) << c.text;
        EXPECT_STREQ(c.masked, buffer) << c.text;
    }
}

TEST(PcUtilMask, CastCodeRefusals)
{
    struct Refusal {
        const char *what;
        const char *code;
        u32 length;
        u32 bufferSize;
    };
    // A code has at most 8 characters, the length must match it exactly, and the buffer needs one
    // byte more: 6 characters do not fit in 6 bytes.
    const Refusal refusals[] = {
        { "longer than 8", "123456789", 9, 16 },
        { "length differs from the code", "ABCDEF", 4, 16 },
        { "no room for the terminator", "ABCDEF", 6, 6 },
        { "null code", nullptr, 4, 16 },
    };
    for (const auto &r : refusals) {
        char buffer[16];
        std::memset(buffer, 'Z', sizeof(buffer));
        EXPECT_EQ(1u, MarkCastCode(r.code, r.length, buffer, r.bufferSize)) << r.what;
        EXPECT_EQ(std::string(sizeof(buffer), 'Z'), std::string(buffer, sizeof(buffer))) << r.what;
    }
    EXPECT_EQ(1u, MarkCastCode("ABCDEF", 6, nullptr, 16));
}

// The length counts the terminator, unlike in the mask functions: "abcd" passes with 5 and fails
// with 4.
TEST(PcUtilText, ValidStringNeedsATerminatorWithinTheLength)
{
    const std::string big(8193, 'a');
    std::string exact(8192, 'a');
    // The last of the 8192 bytes becomes the terminator, so the text sits exactly on the accepted
    // limit.
    exact.back() = '\0';
    struct Case {
        const char *what;
        const char *text;
        u32 length;
        bool valid;
    };
    const char noNul[5] = { 'a', 'b', 'c', 'd', 'e' };
    const Case cases[] = {
        { "five bytes without terminator", noNul, 5, false },
        { "terminator as the last byte", "abcd", 5, true },
        { "terminator after the length", "abcd", 4, false },
        { "empty length", "abcd", 0, false },
        { "8192 bytes ending in a terminator", exact.data(), 8192, true },
        { "over 8192 bytes", big.c_str(), 8193, false },
        { "null", nullptr, 5, false },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.valid, CheckValidString(c.text, c.length)) << c.what;
    }
}

TEST(PcUtilText, StrToInt32PicksTheBaseFromThePrefix)
{
    struct Case {
        const char *text;
        i32 value;
    };
    // A leading 0 means octal, so "017" is 8 + 7 = 15. Leading spaces are skipped and trailing
    // letters ignored. Values are parsed wider than 32 bits and then cut: 4294967295 has all 32
    // low bits set and comes out as -1.
    const Case cases[] = {
        { "42", 42 },         { "0x1F", 31 },           { "0X10", 16 },     { "017", 15 }, { "0", 0 },
        { "-5", -5 },         { "  12abc", 12 },        { "+7", 7 },
        { "4294967295", -1 }, { "2147483648", INT_MIN }, // cut to 32 bits
    };
    for (const auto &c : cases) {
        i32 out = 12345;
        ASSERT_EQ(0u, CAST_StrToInt32(c.text, &out)) << c.text;
        EXPECT_EQ(c.value, out) << c.text;
    }
}

TEST(PcUtilText, StrToInt32RefusesTextsWithoutNumberAndOutOfRange)
{
    // The 20-digit numbers exceed even 64 bits, which is what counts as out of range here; values
    // that merely exceed 32 bits are cut instead.
    const char *refused[] = { "", "abc", "  ", "-", "99999999999999999999", "-99999999999999999999" };
    for (const char *text : refused) {
        i32 out = 12345;
        errno = 0;
        // A refusal must leave both the output and errno untouched, though strtol-like parsers set
        // errno to ERANGE on overflow.
        EXPECT_EQ(1u, CAST_StrToInt32(text, &out)) << text;
        EXPECT_EQ(12345, out) << text;
        EXPECT_EQ(0, errno) << text;
    }
    i32 out = 0;
    EXPECT_EQ(1u, CAST_StrToInt32(nullptr, &out));
    EXPECT_EQ(1u, CAST_StrToInt32("1", nullptr));
}

// Parses a fresh document for each test, with one member per JSON type plus the number edge cases.
// A failed parse is fatal in SetUp, so the test body does not run on an empty object.
class PcUtilJson : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "big" is 2^32, one above the largest u32. "real" is a whole number written as a real,
        // which jsoncpp's isUInt alone would accept.
        const std::string text = R"({"s":"text","n":7,"zero":0,"neg":-1,"big":4294967296,"real":3.0,)"
                                 R"("b":true,"f":false,"arr":[1],"nul":null,"obj":{"s":"inner"}})";
        Json::CharReaderBuilder builder;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &object_, &errors)) << errors;
    }

    Json::Value object_;
};

TEST_F(PcUtilJson, StrGetterTakesOnlyStringMembersThatFit)
{
    char buffer[16] = { 0 };
    ASSERT_EQ(0u, JsonGetStr(object_, "s", 1, buffer, sizeof(buffer)));
    EXPECT_STREQ("text", buffer);
    // A key length shorter than the key is only logged.
    std::memset(buffer, 0, sizeof(buffer));
    ASSERT_EQ(0u, JsonGetStr(object_, "s", 0, buffer, sizeof(buffer)));
    EXPECT_STREQ("text", buffer);

    const char *refusedKeys[] = { "n", "b", "arr", "obj", "nul", "missing" };
    for (const char *key : refusedKeys) {
        EXPECT_EQ(1u, JsonGetStr(object_, key, static_cast<u32>(std::strlen(key)), buffer, sizeof(buffer))) << key;
    }
    // "text" needs five bytes with its terminator, so four are one too few.
    char small[4];
    EXPECT_EQ(1u, JsonGetStr(object_, "s", 1, small, sizeof(small)));
    EXPECT_EQ(1u, JsonGetStr(object_, "s", 1, buffer, 0));
    EXPECT_EQ(1u, JsonGetStr(object_, nullptr, 1, buffer, sizeof(buffer)));
    EXPECT_EQ(1u, JsonGetStr(object_, "s", 1, nullptr, sizeof(buffer)));
    // jsoncpp raises an error when an array is looked up by name, so the getter has to check for
    // an object before it searches the key.
    EXPECT_EQ(1u, JsonGetStr(object_["arr"], "s", 1, buffer, sizeof(buffer)));  // not an object
}

TEST_F(PcUtilJson, Uint32GetterTakesOnlyUnsignedIntegerMembers)
{
    struct Case {
        const char *key;
        u32 ret;
        u32 value;
    };
    const Case cases[] = {
        { "n", 0, 7 },    { "zero", 0, 0 }, { "neg", 1, 99 }, { "big", 1, 99 },     { "real", 1, 99 },
        { "s", 1, 99 },   { "b", 1, 99 },   { "nul", 1, 99 }, { "missing", 1, 99 },
    };
    for (const auto &c : cases) {
        // 99 is no expected result of a successful row, so it shows that a refusal leaves the
        // output alone and that "zero" really writes its 0.
        u32 out = 99;
        EXPECT_EQ(c.ret, JsonGetUint32(object_, c.key, static_cast<u32>(std::strlen(c.key)), &out)) << c.key;
        EXPECT_EQ(c.value, out) << c.key;
    }
    u32 out = 0;
    EXPECT_EQ(1u, JsonGetUint32(object_, nullptr, 1, &out));
    EXPECT_EQ(1u, JsonGetUint32(object_, "n", 1, nullptr));
    EXPECT_EQ(1u, JsonGetUint32(object_["s"], "n", 1, &out));
}

// Numbers are not converted: 7 and 0 are refused, although jsoncpp's asBool would turn them into
// true and false. The result is written to a u32 as 1 or 0.
TEST_F(PcUtilJson, BoolGetterTakesOnlyBooleanMembers)
{
    struct Case {
        const char *key;
        u32 ret;
        u32 value;
    };
    const Case cases[] = {
        { "b", 0, 1 }, { "f", 0, 0 }, { "n", 1, 99 }, { "zero", 1, 99 }, { "s", 1, 99 }, { "missing", 1, 99 },
    };
    for (const auto &c : cases) {
        u32 out = 99;
        EXPECT_EQ(c.ret, JsonGetBool(object_, c.key, static_cast<u32>(std::strlen(c.key)), &out)) << c.key;
        EXPECT_EQ(c.value, out) << c.key;
    }
    u32 out = 0;
    EXPECT_EQ(1u, JsonGetBool(object_, nullptr, 1, &out));
    EXPECT_EQ(1u, JsonGetBool(object_, "b", 1, nullptr));
}

}  // namespace
