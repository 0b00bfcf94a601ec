// Tests of the log lines: the written forms, the line reader, the parsers that
// read lines back, the sequence cut and the query result collector.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nuvi_testing.h"
#include "om_log_server.h"

namespace {

u8 g_configId = 0;

// Every expected time text is UTC; the module "config" is registered once.
class LineEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_EQ(ModuleListInit(), 0u);
        ASSERT_EQ(RegModuleName("config", 7, &g_configId), 0u);
    }
    void TearDown() override { ModuleListUnInit(); }
};
const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new LineEnvironment);

u32 Utc(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return (u32)timegm(&t);
}

const u32 kMarch5 = Utc(2024, 3, 5, 14, 30, 7);

// A cache slot of 512 bytes: header, then the text at byte 96.
struct Slot {
    std::vector<char> bytes = std::vector<char>(PLOG_MAX_LOG_LEN, 0);

    Slot(u16 type, u8 level, u32 seq, const char *text)
    {
        PlogSlotHeader &h = header();
        h.type = type;
        h.level = level;
        h.seq = seq;
        h.moduleId = g_configId;
        h.seconds = kMarch5;
        h.microseconds = 42999;
        h.pid = 5123;
        h.tid = 5188;
        std::strcpy(h.fileName, "cfgmain");
        h.line = 88;
        std::strcpy(bytes.data() + PLOG_SLOT_HEADER_SIZE, text);
    }
    PlogSlotHeader &header() { return *reinterpret_cast<PlogSlotHeader *>(bytes.data()); }
};

std::string TypeLine(Slot &slot, u32 size = PLOG_MAX_LOG_LEN + PLOG_LINE_EXTRA, u32 *status = nullptr)
{
    std::vector<char> out(size, 'z');
    u32 length = 12345;
    u32 ret = StringParseLog(&slot.header(), out.data(), size, &length);
    if (status != nullptr) {
        *status = ret;
    }
    if (ret == 0) {
        EXPECT_EQ(length, std::strlen(out.data()));
    }
    return out.data();
}

TEST(LogNames, LevelsAndTypesWithInvalidValues)
{
    const char *levels[] = {"critical", "error", "warning", "info", "debug"};
    for (u32 i = 0; i < 5; i++) {
        EXPECT_STREQ(LogLevelToStr(i), levels[i]);
        EXPECT_STREQ(g_logStrLevel[i], levels[i]);
    }
    const char *types[] = {"Oper", "System", "Security", "Debug", "Secufunc", "Running", "Except", "Critical"};
    for (u32 i = 0; i < 8; i++) {
        EXPECT_STREQ(LogTypeToStr(i), types[i]);
        EXPECT_STREQ(g_logStrType[i], types[i]);
    }
    EXPECT_STREQ(LogLevelToStr(5), "Invalid level");
    EXPECT_STREQ(LogLevelToStr(0xffffffffu), "Invalid level");
    EXPECT_STREQ(LogTypeToStr(8), "Invalid type");
    EXPECT_STREQ(LogTypeToStr(256), "Invalid type");
}

TEST(LogNames, ModuleNameFallsBackToUnknown)
{
    EXPECT_STREQ(PlogModuleName(g_configId), "config");
    for (u8 id : {u8{0}, u8{200}, u8{255}}) {
        EXPECT_STREQ(PlogModuleName(id), "UNKNOW") << int(id);
    }
}

// ---- written lines ----

TEST(TypeLine, SequenceNumberOnlyForOperAndSystem)
{
    const std::string t = "[2024-03-05 14:30:07.042]";
    struct Case {
        u16 type;
        u8 level;
        std::string expected;
    } cases[] = {
        {1, 3, t + "[info][System][config 1207][5123:5188][cfgmain:88][started]\r\n"},
        {0, 3, t + "[info][Oper][config 1207][5123:5188][cfgmain:88][started]\r\n"},
        {3, 3, t + "[info][Debug][config][5123:5188][cfgmain:88][started]\r\n"},
        {2, 0, t + "[critical][Security][config][5123:5188][cfgmain:88][started]\r\n"},
        {7, 4, t + "[debug][Critical][config][5123:5188][cfgmain:88][started]\r\n"},
        {3, 7, t + "[Invalid level][Debug][config][5123:5188][cfgmain:88][started]\r\n"},
        {9, 1, t + "[error][Invalid type][config][5123:5188][cfgmain:88][started]\r\n"},
    };
    for (const auto &c : cases) {
        Slot slot(c.type, c.level, 1207, "started");
        EXPECT_EQ(TypeLine(slot), c.expected) << "type " << c.type;
    }
}

TEST(TypeLine, TimeTextFollowsEachRecord)
{
    // Consecutive records of different seconds must not share a time text.
    struct Case {
        u32 seconds;
        u32 microseconds;
        const char *prefix;
    } cases[] = {
        {kMarch5, 1000, "[2024-03-05 14:30:07.001]"},
        {kMarch5, 999999, "[2024-03-05 14:30:07.999]"},
        {kMarch5 + 1, 0, "[2024-03-05 14:30:08.000]"},
        {kMarch5, 5000, "[2024-03-05 14:30:07.005]"},
        {0, 7000000, "[1970-01-01 00:00:00.000]"},
        {0xffffffffu, 123456, "[2106-02-07 06:28:15.123]"},
    };
    for (const auto &c : cases) {
        Slot slot(3, 3, 0, "x");
        slot.header().seconds = c.seconds;
        slot.header().microseconds = c.microseconds;
        EXPECT_EQ(TypeLine(slot).substr(0, 25), c.prefix);
    }
}

TEST(TypeLine, LineThatDoesNotFitIsRefused)
{
    Slot slot(1, 3, 1, "started");
    const std::string line = TypeLine(slot);
    u32 status = 0;
    EXPECT_EQ(TypeLine(slot, (u32)line.size() + 1, &status), line);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(TypeLine(slot, (u32)line.size(), &status), "");
    EXPECT_EQ(status, 3u);
}

PlogNamedEntry NamedEntry()
{
    PlogNamedEntry e{};
    e.seconds = kMarch5;
    e.microseconds = 42000;
    e.level = 2;
    e.moduleId = g_configId;
    e.pid = 1;
    e.tid = 2;
    std::strcpy(e.fileName, "a.c");
    e.line = 9;
    std::strcpy(e.text, "hello");
    return e;
}

TEST(NamedLine, FormatWithoutTypeAndSequence)
{
    PlogNamedEntry e = NamedEntry();
    char out[PLOG_NAMED_LINE_LEN];
    u32 length = 0;
    ASSERT_EQ(PlogNamedLogLine(&e, out, sizeof(out), &length), 0u);
    EXPECT_STREQ(out, "[2024-03-05 14:30:07.042][warning][config][1:2][a.c:9][hello]\r\n");
    EXPECT_EQ(length, std::strlen(out));
}

TEST(NamedLine, FullFieldsAreBoundedAndOverlongLineLeavesBufferEmpty)
{
    PlogNamedEntry e = NamedEntry();
    std::memset(e.text, 'x', sizeof(e.text));  // full fields, no terminator
    std::memset(e.fileName, 'f', sizeof(e.fileName));
    char out[PLOG_NAMED_LINE_LEN];
    u32 length = 0;
    ASSERT_EQ(PlogNamedLogLine(&e, out, sizeof(out), &length), 0u);
    EXPECT_EQ(std::string(out), "[2024-03-05 14:30:07.042][warning][config][1:2][" + std::string(32, 'f') + ":9][" +
                                    std::string(400, 'x') + "]\r\n");

    length = 7;
    EXPECT_EQ(PlogNamedLogLine(&e, out, 300, &length), 1u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(length, 0u);
}

// ---- reading lines back ----

TEST(ReadLine, DropsLastCharacterAndSplitsOverlongLines)
{
    nuvi::testing::TempDir dir;
    const std::string path = dir.file("log.dat");
    nuvi::testing::WriteFile(path, "[a]\r\n[bb]\r\n0123456789ABCDE\r\nend");
    FILE *fp = std::fopen(path.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    char buffer[64];
    std::vector<std::string> lines;
    while (PlogReadLine(fp, buffer, sizeof(buffer), 10) != nullptr) {
        lines.emplace_back(buffer);
    }
    std::fclose(fp);
    // 10 characters at most, the line feed included; the last one read is dropped.
    const std::vector<std::string> expected = {"[a]\r", "[bb]\r", "012345678", "ABCDE\r", "en"};
    EXPECT_EQ(lines, expected);
}

TEST(ReadLine, BufferSmallerThanMaximumBoundsTheRead)
{
    nuvi::testing::TempDir dir;
    const std::string path = dir.file("log.dat");
    nuvi::testing::WriteFile(path, "abcdefgh\n");
    FILE *fp = std::fopen(path.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    char buffer[5];
    ASSERT_NE(PlogReadLine(fp, buffer, sizeof(buffer), 100), nullptr);
    EXPECT_STREQ(buffer, "abc");
    std::fclose(fp);
}

// ---- parsers ----

const std::string kTime = "[2024-03-05 14:30:07.042]";

using Parser = std::function<u32(const std::string &)>;

u32 RecordParse(const std::string &line)
{
    u32 level, type, seconds, number, length;
    char module[PLOG_MODULE_NAME_LEN];
    return LogParseStringEx(line.c_str(), &level, &type, &seconds, module, &number, &length);
}

u32 SeqParse(const std::string &line)
{
    u32 level, type, seconds, seq, length;
    char module[PLOG_MODULE_NAME_LEN];
    return LogInitSeqLogParseStringEx(line.c_str(), &level, &type, &seconds, module, &seq, &length);
}

u32 QueryParse(const std::string &line)
{
    u32 level, type, seconds;
    char module[PLOG_MODULE_NAME_LEN];
    return LogParseString(line.c_str(), &level, &type, &seconds, module);
}

TEST(LineParsers, BadTimeOrLevelIsRefusedByEveryParser)
{
    const std::string tail = "[info][System][config 12][1:2][a:1][x]";
    const char *heads[] = {
        "[1899-03-05 14:30:07.042]", "[2024-13-05 14:30:07.042]", "[2024-00-05 14:30:07.042]",
        "[2024-03-32 14:30:07.042]", "[2024-03-00 14:30:07.042]", "[2024-03-05 24:30:07.042]",
        "[2024-03-05 14:60:07.042]", "[2024-03-05 14:30:60.042]", "[2024/03-05 14:30:07.042]",
        "[2024-03-05T14:30:07.042]", "[2024-03-05 14-30:07.042]", "[2024-03-05 14:30:07,042]",
        "2024-03-05 14:30:07.042]]", "[2024-03-05 14:30:07.04x]", "[2o24-03-05 14:30:07.042]",
        "[2024-3-05 14:30:07.042]]",
    };
    const Parser parsers[] = {RecordParse, SeqParse, QueryParse};
    for (const char *head : heads) {
        for (const auto &parse : parsers) {
            EXPECT_NE(parse(head + tail), 0u) << head;
        }
    }
    // Too short to hold the time, with the line ending early at each position.
    const std::string good = kTime + tail;
    for (size_t n = 0; n < 24; n++) {
        for (const auto &parse : parsers) {
            EXPECT_NE(parse(good.substr(0, n)), 0u) << n;
        }
    }
    // Levels: only the first letter counts; "Invalid level" is refused.
    for (const char *level : {"[Invalid level]", "[x]", "[]", "", "info"}) {
        const std::string line = kTime + level + "[System][config 12][1:2][a:1][x]";
        for (const auto &parse : parsers) {
            EXPECT_NE(parse(line), 0u) << level;
        }
    }
    for (const auto &parse : parsers) {
        EXPECT_EQ(parse(good), 0u);
    }
}

TEST(LineParsers, LevelTimeAndTypeLetters)
{
    struct Case {
        const char *type;
        u32 expected;
    } cases[] = {
        {"Oper", 0},     {"System", 1},   {"Security", 2}, {"Debug", 3},   {"Secufunc", 4},      {"Running", 5},
        {"Except", 6},   {"Critical", 7}, {"Sy", 1},       {"Secur", 2},   {"Sec", 0},           {"S", 0},
        {"", 0},         {"xyz", 0},      {"Invalid type", 0},
    };
    for (const auto &c : cases) {
        const std::string line = kTime + "[warning][" + c.type + "][config][1:2][a:1][x]";
        u32 level = 9, type = 9, seconds = 0;
        char module[PLOG_MODULE_NAME_LEN];
        ASSERT_EQ(LogParseString(line.c_str(), &level, &type, &seconds, module), 0u) << c.type;
        EXPECT_EQ(type, c.expected) << c.type;
        EXPECT_EQ(level, 2u);
        EXPECT_EQ(seconds, kMarch5);
    }
    // A line that ends inside the type field: the reader stops at its end.
    u32 level, type, seconds;
    char module[PLOG_MODULE_NAME_LEN];
    EXPECT_NE(LogParseString((kTime + "[debug][Se").c_str(), &level, &type, &seconds, module), 0u);
    EXPECT_NE(LogParseString((kTime + "[debug]").c_str(), &level, &type, &seconds, module), 0u);
}

// Successive lines of the same minute, of the next minute, of another day and of a
// minute met before: each reads as its own time.
TEST(LineParsers, TimesOfSuccessiveLines)
{
    struct Case {
        const char *time;
        u32 expected;
    } cases[] = {
        {"2024-03-05 14:30:07", Utc(2024, 3, 5, 14, 30, 7)},  {"2024-03-05 14:30:59", Utc(2024, 3, 5, 14, 30, 59)},
        {"2024-03-05 14:30:00", Utc(2024, 3, 5, 14, 30, 0)},  {"2024-03-05 14:31:00", Utc(2024, 3, 5, 14, 31, 0)},
        {"2024-03-06 14:31:00", Utc(2024, 3, 6, 14, 31, 0)},  {"2024-03-05 14:30:07", Utc(2024, 3, 5, 14, 30, 7)},
        {"2024-12-31 23:59:59", Utc(2024, 12, 31, 23, 59, 59)}, {"2025-01-01 00:00:00", Utc(2025, 1, 1, 0, 0, 0)},
    };
    for (const auto &c : cases) {
        const std::string line = std::string("[") + c.time + ".000][info][Debug][config][1:2][a:1][x]";
        u32 level = 0, type = 0, seconds = 0;
        char module[PLOG_MODULE_NAME_LEN];
        ASSERT_EQ(LogParseString(line.c_str(), &level, &type, &seconds, module), 0u) << c.time;
        EXPECT_EQ(c.expected, seconds) << c.time;
    }
}

TEST(RecordParser, ModuleFieldAndLength)
{
    struct Case {
        std::string rest;  // after the time
        bool accepted;
        std::string module;
        u32 type;
        u32 number;
    } cases[] = {
        {"[info][Debug][config][1:2][a:1][x]", true, "config", 3, 0},
        {"[info][System][config 1207][5123:5188][cfgmain:88][started]\r", true, "config 1207", 1, 1207},
        {"[info][Invalid type][config][1:2][a:1][x]", true, "config", 0, 0},
        {"[info][Oper][" + std::string(31, 'm') + "][1:2][a:1][x]", true, std::string(31, 'm'), 0, 0},
        {"[info][Oper][" + std::string(32, 'm') + "][1:2][a:1][x]", false, "", 0, 0},
        {"[info][Oper][" + std::string(40, 'm') + "]", false, "", 0, 0},
        {"[info][Oper][config", false, "", 0, 0},
        {"[info][Oper]config]", false, "", 0, 0},
        {"[info][Oper]", false, "", 0, 0},
        {"[Invalid level][Debug][config][1:2][a:1][x]", false, "", 0, 0},
    };
    for (const auto &c : cases) {
        const std::string line = kTime + c.rest;
        u32 level = 0, type = 99, seconds = 0, number = 99, length = 0;
        char module[PLOG_MODULE_NAME_LEN] = "";
        u32 ret = LogParseStringEx(line.c_str(), &level, &type, &seconds, module, &number, &length);
        ASSERT_EQ(ret == 0, c.accepted) << line;
        if (c.accepted) {
            EXPECT_EQ(module, c.module);
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(number, c.number);
            EXPECT_EQ(length, line.find(c.module + "]") + c.module.size() + 1);
        }
    }
}

TEST(SequenceParser, RoundTripOfWrittenLines)
{
    for (u32 seq : {1u, 1207u, 4294967294u}) {
        for (u16 t : {u16{0}, u16{1}}) {
            Slot slot(t, 1, seq, "started");
            const std::string line = TypeLine(slot);
            u32 level = 0, type = 0, seconds = 0, sequence = 0, length = 0;
            char module[PLOG_MODULE_NAME_LEN] = "";
            ASSERT_EQ(LogInitSeqLogParseStringEx(line.c_str(), &level, &type, &seconds, module, &sequence, &length),
                      0u)
                << line;
            EXPECT_EQ(level, 1u);
            EXPECT_EQ(type, t);
            EXPECT_EQ(seconds, kMarch5);
            EXPECT_STREQ(module, "config");
            EXPECT_EQ(sequence, seq);
            EXPECT_EQ(length, line.size() - 2);  // up to the text's ']', before "\r\n"
        }
    }
}

TEST(SequenceParser, RefusedLines)
{
    const std::string longName(32, 'm');
    const char *rests[] = {
        "[info][Debug][config][1:2][a:1][x]",              // no space in the module field
        "[info][Oper][config 12345678901][1:2][a:1][x]",   // 11 digits
        "[info][Oper][config 4294967296][1:2][a:1][x]",    // above u32
        "[info][Oper][config ][1:2][a:1][x]",              // no number
        "[info][Oper][config 12x][1:2][a:1][x]",           // not a number
        "[info][Oper][config 12][1:2][a:1]",               // text missing
        "[info][Oper][config 12][1:2]",                    //
        "[info][Oper][config 12",                          // unterminated
    };
    for (const char *rest : rests) {
        EXPECT_NE(SeqParse(kTime + rest), 0u) << rest;
    }
    EXPECT_NE(SeqParse(kTime + "[info][Oper][" + longName + " 12][1:2][a:1][x]"), 0u);
    EXPECT_EQ(SeqParse(kTime + "[info][Oper][" + std::string(31, 'm') + " 12][1:2][a:1][x]"), 0u);
}

TEST(QueryParser, ModuleEndsAtSpaceOrBracket)
{
    struct Case {
        std::string field;
        bool accepted;
        std::string module;
    } cases[] = {
        {"[config 1207][1:2]", true, "config"},
        {"[config][1:2]", true, "config"},
        {"[][1:2]", true, ""},
        {"[" + std::string(40, 'm') + "][1:2]", true, std::string(31, 'm')},
        {"[" + std::string(40, 'm') + " 12]", true, std::string(31, 'm')},
        {"[config 1207", false, ""},
        {"[config", false, ""},
        {"", false, ""},
    };
    for (const auto &c : cases) {
        const std::string line = kTime + "[info][Oper]" + c.field;
        u32 level, type, seconds;
        char module[PLOG_MODULE_NAME_LEN] = "?";
        ASSERT_EQ(LogParseString(line.c_str(), &level, &type, &seconds, module) == 0, c.accepted) << line;
        if (c.accepted) {
            EXPECT_EQ(module, c.module);
        }
    }
}

TEST(SequenceCut, CutsTheModuleFieldNumberOnly)
{
    struct Case {
        std::string line;
        bool cut;
        std::string after;
        u32 sequence;
    } cases[] = {
        {kTime + "[info][System][config 1207][5123:5188][cfgmain:88][started]\r\n", true,
         kTime + "[info][System][config][5123:5188][cfgmain:88][started]\r\n", 1207},
        {kTime + "[info][Oper][config 4294967295][1:2][a:1][x]", true, kTime + "[info][Oper][config][1:2][a:1][x]",
         4294967295u},
        // A line without a sequence number keeps its text whole.
        {kTime + "[info][Debug][config][1:2][a:1][hello world]\r\n", false, "", 0},
        {kTime + "[info][Oper][config 12345678901][1:2][a:1][x]", false, "", 0},
        {kTime + "[info][Oper][config x][1:2][a:1][x]", false, "", 0},
        {kTime + "[info][Oper][config 12", false, "", 0},
        {"no-spaces", false, "", 0},
        {"one space", false, "", 0},
    };
    for (const auto &c : cases) {
        std::vector<char> buf(c.line.begin(), c.line.end());
        buf.push_back('\0');
        u32 sequence = 77;
        u32 ret = LogParseSeqAndCutString(buf.data(), &sequence);
        if (c.cut) {
            EXPECT_EQ(ret, 0u) << c.line;
            EXPECT_EQ(std::string(buf.data()), c.after);
            EXPECT_EQ(sequence, c.sequence);
        } else {
            EXPECT_NE(ret, 0u) << c.line;
            EXPECT_EQ(std::string(buf.data()), c.line);
        }
    }
}

// ---- query collector ----

class QueryCollector : public ::testing::Test {
protected:
    void TearDown() override { LogQueryClear(); }

    static std::string Line(u32 seq) { return "L" + std::to_string(seq) + "\r\n"; }

    // Collects seqs with maximum max and returns the text from index first.
    static std::string Collect(const std::vector<u32> &seqs, u32 max, u32 first)
    {
        EXPECT_EQ(LogQueryStart(max), 0u);
        for (u32 s : seqs) {
            EXPECT_EQ(LogQueryAdd(s, Line(s).c_str()), 0u);
        }
        EXPECT_EQ(LogQueryStop(), 0u);
        char *text = nullptr;
        u32 length = 0;
        EXPECT_EQ(LogQueryGetBuf(&text, &length, first), 0u);
        std::string result = text != nullptr ? std::string(text) : std::string("<null>");
        EXPECT_EQ(length, result.size());
        PlogFree(text);
        return result;
    }

    // The largest max numbers (unsigned), largest first, from index first.
    static std::string Expected(std::vector<u32> seqs, u32 max, u32 first)
    {
        std::sort(seqs.begin(), seqs.end(), std::greater<u32>());
        std::string out;
        for (u32 i = first; i < seqs.size() && i < max; i++) {
            out += Line(seqs[i]);
        }
        return out;
    }
};

std::vector<u32> Range(u32 from, u32 count)
{
    std::vector<u32> v;
    for (u32 i = 0; i < count; i++) {
        v.push_back(from + i);
    }
    return v;
}

TEST_F(QueryCollector, KeepsTheLargestSequenceNumbers)
{
    std::vector<u32> ascending = Range(1, 25);
    std::vector<u32> descending(ascending.rbegin(), ascending.rend());
    std::vector<u32> shuffled = {13, 2, 25, 7, 19, 1, 24, 8, 16, 11, 3, 22, 5, 20, 9, 14, 4, 23, 18, 6, 12, 21, 10, 17, 15};
    // Numbers wrap: the ones just below 2^32 are the largest.
    std::vector<u32> wrapped = Range(4294967285u, 11);
    for (u32 s : Range(0, 14)) {
        wrapped.push_back(s);
    }
    std::vector<u32> sawtooth;  // many short descending runs
    for (u32 r = 0; r < 5; r++) {
        for (u32 i = 0; i < 5; i++) {
            sawtooth.push_back(100 * r + 50 - i);
        }
    }
    struct Case {
        const char *name;
        std::vector<u32> seqs;
        u32 max;
        u32 first;
    } cases[] = {
        {"ascending", ascending, 10, 0},   {"descending", descending, 10, 0}, {"shuffled", shuffled, 10, 0},
        {"wrapped", wrapped, 10, 0},       {"sawtooth", sawtooth, 10, 0},     {"from index", shuffled, 10, 3},
        {"last index", ascending, 10, 9},  {"past the end", ascending, 10, 10}, {"max 1", shuffled, 1, 0},
        {"fewer than max", shuffled, 100, 0}, {"exactly max", Range(1, 10), 10, 0},
        {"nothing added", {}, 10, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Collect(c.seqs, c.max, c.first), Expected(c.seqs, c.max, c.first)) << c.name;
        LogQueryClear();
    }
    // The query shape: 10 over 25 gives 25..16, largest first.
    std::string top;
    for (u32 s = 25; s > 15; s--) {
        top += Line(s);
    }
    EXPECT_EQ(Collect(shuffled, 10, 0), top);
}

TEST_F(QueryCollector, LinesAreCopied)
{
    ASSERT_EQ(LogQueryStart(4), 0u);
    char line[] = "first\r\n";
    ASSERT_EQ(LogQueryAdd(1, line), 0u);
    std::strcpy(line, "XXXXX\r\n");
    ASSERT_EQ(LogQueryStop(), 0u);
    char *text = nullptr;
    u32 length = 0;
    ASSERT_EQ(LogQueryGetBuf(&text, &length, 0), 0u);
    EXPECT_STREQ(text, "first\r\n");
    PlogFree(text);
}

TEST_F(QueryCollector, RefusesMisuse)
{
    char *text = nullptr;
    u32 length = 0;
    EXPECT_NE(LogQueryStart(0), 0u);
    EXPECT_NE(LogQueryAdd(1, "x"), 0u);  // not started
    EXPECT_NE(LogQueryGetBuf(&text, &length, 0), 0u);
    ASSERT_EQ(LogQueryStart(3), 0u);
    EXPECT_NE(LogQueryAdd(1, nullptr), 0u);
    EXPECT_NE(LogQueryGetBuf(&text, &length, 0), 0u);  // not stopped
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(LogQueryAdd(5, "a"), 0u);
    ASSERT_EQ(LogQueryStop(), 0u);
    EXPECT_NE(LogQueryAdd(6, "b"), 0u);  // stopped
    EXPECT_NE(LogQueryGetBuf(nullptr, &length, 0), 0u);
    LogQueryClear();
    EXPECT_NE(LogQueryGetBuf(&text, &length, 0), 0u);
    // A new start drops what an earlier collection left.
    ASSERT_EQ(LogQueryStart(3), 0u);
    ASSERT_EQ(LogQueryAdd(9, "b"), 0u);
    ASSERT_EQ(LogQueryStart(3), 0u);
    ASSERT_EQ(LogQueryStop(), 0u);
    ASSERT_EQ(LogQueryGetBuf(&text, &length, 0), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(length, 0u);
    PlogFree(text);
}

}  // namespace
