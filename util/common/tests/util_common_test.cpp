#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "nuvi_common.h"
#include "nuvi_testing.h"

namespace {

using nuvi::testing::TempDir;

TEST(CommonStrings, GuardsAndConcat)
{
    EXPECT_EQ(0u, PLOV_StrLen(nullptr));
    EXPECT_EQ(-1, PLOV_Remove(""));
    EXPECT_EQ(-1, PLOV_Remove(nullptr));

    char *joined = PLOV_StrConcat("ab", "cd", "", "ignored", static_cast<const char *>(nullptr));
    ASSERT_NE(nullptr, joined);
    EXPECT_STREQ("abcd", joined);
    FQZ_StrMemFree(joined);
    char *alone = PLOV_StrConcat("x", static_cast<const char *>(nullptr));
    ASSERT_NE(nullptr, alone);
    EXPECT_STREQ("x", alone);
    FQZ_StrMemFree(alone);

    char *dup = PLOV_StrDupEx("copy me", __LINE__, __FILE__);
    ASSERT_NE(nullptr, dup);
    EXPECT_STREQ("copy me", dup);
    FQZ_StrMemFree(dup);
    EXPECT_EQ(nullptr, PLOV_StrDupEx(nullptr, __LINE__, __FILE__));

    char mixed[] = "MiXeD 1";
    EXPECT_STREQ("MIXED 1", PLOV_StrToUper(mixed));
    EXPECT_STREQ("mixed 1", PLOV_StrToLower(mixed));
    EXPECT_EQ(nullptr, PLOV_StrToUper(nullptr));
    EXPECT_STREQ("b", PLOV_StrChr("ab", 0x100 + 'b'));  // only the low 8 bits count
}

TEST(CommonStrings, NumberConversions)
{
    struct Case {
        const char *text;
        u32 ret;
        i32 value;
    };
    for (const Case &c : { Case{ "0x1F", 0, 31 }, Case{ "017", 0, 15 }, Case{ "-42", 0, -42 },
                           Case{ "abc", 1, 0 }, Case{ "99999999999999999999", 1, 0 } }) {
        i32 out = 0;
        errno = 0;
        EXPECT_EQ(c.ret, PLOV_StrToInt32(c.text, &out)) << c.text;
        if (c.ret == 0) {
            EXPECT_EQ(c.value, out) << c.text;
        } else {
            EXPECT_EQ(0, errno) << c.text;
        }
    }

    char buf[11];
    EXPECT_STREQ("-999999999", PLOV_IntToStr(-999999999, buf));
    EXPECT_EQ(nullptr, PLOV_IntToStr(-1000000000, buf));
    EXPECT_STREQ("999.500000", PLOV_FloatToStr(999.5f, buf));
    EXPECT_EQ(nullptr, PLOV_FloatToStr(1000.0f, buf));
    EXPECT_EQ(nullptr, PLOV_FloatToStr(-100.0f, buf));

    char small[16];
    EXPECT_EQ(-1, PLOV_Ultostr(small, 4, 12345, 10));
    EXPECT_EQ(-1, PLOV_Ultostr(small, 0, 1, 10));
    EXPECT_EQ(2, PLOV_Ultostr(small, sizeof(small), 255, 16));
    EXPECT_STREQ("ff", small);
    EXPECT_EQ(2, PLOV_Ultostr(small, sizeof(small), 8, 8));
    EXPECT_STREQ("10", small);
    EXPECT_EQ(10, PLOV_Ultostr(small, sizeof(small), 0x1FFFFFFFFul, 10));  // low 32 bits
    EXPECT_STREQ("4294967295", small);

    char err[64];
    EXPECT_EQ(0, PLOV_StrError_S(err, sizeof(err), ENOENT));
    EXPECT_STRNE("", err);
}

TEST(CommonFiles, StreamsAndDirectories)
{
    TempDir tmp;
    std::string path = tmp.path() + "/f.txt";
    FILE *f = PLOV_Fopen(path.c_str(), "w+");
    ASSERT_NE(nullptr, f);
    EXPECT_GE(PLOV_Fputs("line\n", f), 0);
    EXPECT_EQ(0, PLOV_Fseek(f, 0, SEEK_SET));
    char buf[16];
    EXPECT_STREQ("line\n", PLOV_Fgets(buf, sizeof(buf), f));
    EXPECT_EQ(5, PLOV_Ftell(f));
    EXPECT_EQ(0, PLOV_Fclose(f));
    for (int rc : { PLOV_Fclose(nullptr), PLOV_Fflush(nullptr), PLOV_Feof(nullptr), PLOV_Fseek(nullptr, 0, 0),
                    PLOV_Ftell(nullptr), PLOV_Fputs(nullptr, stdout) }) {
        EXPECT_EQ(-1, rc);
    }
    EXPECT_EQ(0u, PLOV_Fread(nullptr, 1, 1, stdin));

    DIR *dir = PLOV_OpenDir(tmp.path().c_str());
    ASSERT_NE(nullptr, dir);
    int seen = 0;
    struct dirent *e = nullptr;
    while (PLOV_ReadDir_S(dir, &e) == 0) {
        seen += std::strcmp(e->d_name, "f.txt") == 0;
    }
    EXPECT_EQ(nullptr, e);
    EXPECT_EQ(1, seen);
    EXPECT_EQ(0, PLOV_CloseDir(dir));
    EXPECT_EQ(-1, PLOV_ReadDir_S(nullptr, &e));
    EXPECT_EQ(0, PLOV_Remove(path.c_str()));
}

TEST(CommonTime, ClocksAgree)
{
    struct tm tmv;
    time_t t = 86400 * 365;
    ASSERT_EQ(0, PLOV_GmTime_S(&tmv, &t));
    EXPECT_EQ(71, tmv.tm_year);
    EXPECT_EQ(-1, PLOV_GmTime_S(nullptr, &t));
    u64 ms = PLOV_GetSystemTime();
    i64 s = PLOV_GetSysTimeSec();
    EXPECT_LE(static_cast<i64>(ms / 1000) - 1, static_cast<i64>(static_cast<u32>(s)));
    EXPECT_LE(PLOV_GetSysRunTimeSec(), static_cast<i64>(PLOV_GetSysRunTime() / 1000 + 1));
}

TEST(CommonUtf8, CheckCutsWholeCharacters)
{
    struct Case {
        const char *text;
        int len;
        int ret;
        const char *left;
    };
    const Case cases[] = {
        { "abc", 3, 1, "ab" },
        { "abc", 4, 0, "abc" },
        { "a\xe2\x82\xac", 3, 1, "a" },        // a three-byte character from byte 1
        { "a\xe2\x82\xac", 5, 0, "a\xe2\x82\xac" },
        { "\xc3\xa9x", 2, 1, "" },
        { "ab\xe2", 8, 0, "ab\xe2" },          // cut short by the end: stays
    };
    for (const Case &c : cases) {
        char buf[16];
        std::strcpy(buf, c.text);
        EXPECT_EQ(c.ret, FQZ_Utf8Check(buf, c.len)) << c.text << " " << c.len;
        EXPECT_STREQ(c.left, buf) << c.text << " " << c.len;
    }
    char neg[] = "xyz";
    EXPECT_EQ(1, FQZ_Utf8Check(neg, -1));
    EXPECT_STREQ("", neg);
    EXPECT_EQ(1, FQZ_Utf8Check(nullptr, 3));
}

TEST(CommonUtf8, DecodingAndConversions)
{
    u32 cp = 0;
    EXPECT_EQ(3, utf8_to_unicode("\xe2\x82\xac", &cp));
    EXPECT_EQ(0x20ACu, cp);
    EXPECT_EQ(1, utf8_to_unicode("\x80", &cp));  // a lone continuation byte is taken as it is
    EXPECT_EQ(0x80u, cp);
    EXPECT_EQ(2, utf8_to_unicode("\xe2\x82", &cp));  // cut short: never past the end
    EXPECT_EQ(0, utf8_to_unicode(nullptr, &cp));

    EXPECT_EQ(4u, get_unicode_strlen("\xe2\x82\xac\xe2\x82\xac"));
    EXPECT_EQ(3u, get_unicode_strlen("a\xc3\xa9" "b"));
    EXPECT_EQ(0u, get_unicode_strlen(nullptr));

    u32 *wide = utf8Str_to_unicodeStr("a\xe2\x82\xac");
    ASSERT_NE(nullptr, wide);
    EXPECT_EQ(u32{ 'a' }, wide[0]);
    EXPECT_EQ(0u, wide[1]);
    EXPECT_EQ(0x20ACu, wide[2]);
    FQZ_StrMemFree(wide);
    EXPECT_EQ(nullptr, utf8Str_to_unicodeStr(""));

    const unsigned char *w16 = static_cast<const unsigned char *>(FQZ_Utf8ToUnicodeW("h\xc3\xa9"));
    ASSERT_NE(nullptr, w16);
    const unsigned char expected[] = { 'h', 0, 0xe9, 0, 0, 0 };
    EXPECT_EQ(0, std::memcmp(expected, w16, sizeof(expected)));
    FQZ_StrMemFree(const_cast<unsigned char *>(w16));

    char *narrow = FQZ_Utf8ToUnicodeA("plain");
    ASSERT_NE(nullptr, narrow);
    EXPECT_STREQ("plain", narrow);
    FQZ_StrMemFree(narrow);
    narrow = FQZ_Utf8ToUnicodeA("caf\xc3\xa9");
    ASSERT_NE(nullptr, narrow);
    EXPECT_STREQ("caf\xe9", narrow);  // up to U+00FF: its single byte
    FQZ_StrMemFree(narrow);

    const u32 units[] = { 'h', 0xe9, 0x20AC, 0 };
    char *utf8 = FQZ_UnicodeToUtf8(units);
    ASSERT_NE(nullptr, utf8);
    EXPECT_STREQ("h\xc3\xa9\xe2\x82\xac", utf8);
    FQZ_StrMemFree(utf8);

    for (void *p : { static_cast<void *>(FQZ_Utf8ToLocale("x")), static_cast<void *>(FQZ_LocaleToUtf8("x")),
                     FQZ_LocaleToUnicodeW("x"), static_cast<void *>(FQZ_UnicodeToLocale(units)) }) {
        EXPECT_EQ(nullptr, p);
    }
}

std::string g_logged;

TEST(CommonLog, SinkGetsAtMost511Characters)
{
    CommonBlankPrint("dropped %d", 1);  // no sink yet
    EXPECT_TRUE(g_logged.empty());
    NUVI_CommonRegisterLog([](const char *text) { g_logged = text; });
    CommonBlankPrint("%s", std::string(600, 'x').c_str());
    EXPECT_EQ(511u, g_logged.size());
    CommonBlankPrint("value %d", 7);
    EXPECT_EQ("value 7", g_logged);
    NUVI_CommonRegisterLog(nullptr);
}

}  // namespace
