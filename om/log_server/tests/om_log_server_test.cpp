// Tests of the log configuration file and the module list.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "om_log_force.h"
#include "om_log_server.h"

namespace {

// Values are kept as text so that a test can also write numbers that do not parse. The three
// numeric defaults are the lowest accepted values; the empty folder is not accepted, so it must be
// filled in before use.
struct TypeEntry {
    std::string cacheSize = "131072";
    std::string fileSize = "262144";
    std::string fileNum = "2";
    std::string folder;
};

// The defaults form a valid entry: the largest record length with the smallest file count and file
// size. A test changes only the field it is about.
struct LogEntry {
    std::string name = "a.log";
    std::string maxSize = "512";
    std::string fileNum = "2";
    std::string fileSize = "524288";
};

// The order of the children is part of the format: MalformedFileRefused expects status 57 when two
// of them are swapped or one is absent.
std::string TypeXml(const TypeEntry &t)
{
    return "<t><cacheSize>" + t.cacheSize + "</cacheSize><fileSize>" + t.fileSize + "</fileSize><fileNum>" +
           t.fileNum + "</fileNum><folderName>" + t.folder + "</folderName></t>";
}

std::string LogXml(const LogEntry &l)
{
    return "<log><name>" + l.name + "</name><maxSize>" + l.maxSize + "</maxSize><fileNum>" + l.fileNum +
           "</fileNum><fileSize>" + l.fileSize + "</fileSize></log>";
}

// Fills all the type slots that the parser reads, with folders "/type0" to "/type7", each valid
// and distinct.
std::vector<TypeEntry> EightTypes()
{
    std::vector<TypeEntry> types(8);
    for (size_t i = 0; i < types.size(); i++) {
        types[i].folder = "/type" + std::to_string(i);
    }
    return types;
}

std::string ConfigXml(const std::vector<TypeEntry> &types, const std::vector<LogEntry> &logs)
{
    // The XML comment and the line breaks between elements are there in every generated file, so
    // each accepted file also shows that the parser passes over them.
    std::string xml = "<?xml version=\"1.0\"?>\n<logCnfigData>\n<!-- limits -->\n<logBaseInfo>";
    for (const auto &t : types) {
        xml += TypeXml(t);
    }
    xml += "</logBaseInfo>\n<modules>";
    for (const auto &l : logs) {
        xml += LogXml(l);
    }
    return xml + "</modules></logCnfigData>\n";
}

// One configuration root and forced log directory for the whole program: both are set once per process.
class LogConfigTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root_ = new nuvi::testing::TempDir();
        // WriteFile needs the om folder to exist, because Write() puts log_config.xml inside it.
        ASSERT_EQ(mkdir(root_->file("om").c_str(), 0700), 0);
        ASSERT_EQ(NuviOmCustUtilSetCfgPath(root_->path().c_str(), (u32)root_->path().size()), 0u);
        NuviOmLogForceProperties props{};
        props.logLevel = 4;
        ASSERT_LT(root_->path().size(), sizeof(props.logDir));
        std::strcpy(props.logDir, root_->path().c_str());
        ASSERT_EQ(NuviOmLogForceSetProperties(&props), 0u);
    }
    static void TearDownTestSuite()
    {
        delete root_;
        root_ = nullptr;
    }
    // Replaces the file for the next Read(). The root is shared by the suite, so a file stays
    // there for later tests until it is overwritten or removed.
    static void Write(const std::string &content) { nuvi::testing::WriteFile(root_->file("om/log_config.xml"), content); }
    static std::string LogRoot() { return root_->path() + "/nuvilog"; }

    u32 Read() { return GetLogCfgFromXml(&cfg_); }
    // A refused file must leave the whole record zero, with no values from the entries that were
    // read before the bad one. The comparison covers every byte of the struct.
    bool Wiped() const
    {
        static const PlogLogConfig zero{};
        return std::memcmp(&cfg_, &zero, sizeof(cfg_)) == 0;
    }

    static nuvi::testing::TempDir *root_;
    PlogLogConfig cfg_{};
};
nuvi::testing::TempDir *LogConfigTest::root_ = nullptr;

TEST_F(LogConfigTest, ValidFileFillsRecordAndServerValues)
{
    auto types = EightTypes();
    // Slot 3 gets values at or near the upper limits, so that a mix-up between slots would show
    // against the defaults in the others.
    types[3] = {"1048576", "04194304", "9", "/debug"};
    Write(ConfigXml(types, {{"inspect.log", "128", "9", "10485760"}, {"b.log", "512", "2", "524288"}}));
    ASSERT_EQ(Read(), 0u);
    EXPECT_EQ(cfg_.ulMaxLogLen, 512u);
    // The mode, the save shares and the scratch buffer count have no element in the XML;
    // GetLogCfgFromXml must set them itself.
    EXPECT_EQ(cfg_.mode, 0u);
    EXPECT_FLOAT_EQ(cfg_.saveThreshold, 0.8f);
    EXPECT_FLOAT_EQ(cfg_.saveShare, 0.2f);
    EXPECT_FLOAT_EQ(cfg_.timerSaveShare, 1.0f);
    EXPECT_EQ(cfg_.scratchBufferNum, 128u);
    EXPECT_EQ(cfg_.types[0].ulCacheSize, 131072u);
    // The total is file size times file count: 262144 * 2 = 524288 here, and 4194304 * 9 =
    // 37748736 for slot 3.
    EXPECT_EQ(cfg_.types[0].totalSize, 262144u * 2);
    // The folder from the file is appended to the forced log directory plus "/nuvilog", which is
    // why it has to begin with a slash.
    EXPECT_EQ(std::string(cfg_.types[0].folderPath), LogRoot() + "/type0");
    EXPECT_EQ(cfg_.types[3].ulCacheSize, 1048576u);
    EXPECT_EQ(cfg_.types[3].ulFileSize, 4194304u); // leading zero
    EXPECT_EQ(cfg_.types[3].totalSize, 4194304u * 9);
    EXPECT_EQ(std::string(cfg_.types[3].folderPath), LogRoot() + "/debug");
    EXPECT_STREQ(cfg_.namedLogs[0].logName, "inspect.log");
    EXPECT_EQ(cfg_.namedLogs[0].maxRecordLength, 128u);
    EXPECT_EQ(cfg_.namedLogs[0].fileNum, 9u);
    EXPECT_EQ(cfg_.namedLogs[0].fileSize, 10485760u);
    EXPECT_STREQ(cfg_.namedLogs[1].logName, "b.log");
    // The slots after the last configured log have an empty name.
    EXPECT_EQ(cfg_.namedLogs[2].logName[0], '\0');
}

TEST_F(LogConfigTest, ExtraTypesAndLogsAreIgnored)
{
    auto types = EightTypes();
    // Every value of this entry is out of range, so reading it at all would refuse the file.
    types.push_back({"1", "1", "1", "bad"}); // ninth type: never read
    std::vector<LogEntry> logs(65);
    for (size_t i = 0; i < logs.size(); i++) {
        logs[i].name = "log" + std::to_string(i);
    }
    // A length of 1 would be refused with status 25 if the entry were read. Index 63 is the last
    // one stored.
    logs[64].maxSize = "1"; // 65th log: never read
    Write(ConfigXml(types, logs));
    ASSERT_EQ(Read(), 0u);
    EXPECT_STREQ(cfg_.namedLogs[63].logName, "log63");
}

TEST_F(LogConfigTest, FewerTypesLeaveTheRestEmpty)
{
    auto types = EightTypes();
    types.resize(5);
    Write(ConfigXml(types, {}));
    ASSERT_EQ(Read(), 0u);
    // The five given types fill slots 0 to 4. Slots 5 to 7 stay zero and the file is still
    // accepted.
    EXPECT_EQ(cfg_.types[5].ulCacheSize, 0u);
    EXPECT_EQ(cfg_.types[7].folderPath[0], '\0');
}

struct BadTypeCase {
    const char *what;
    TypeEntry type;
    u32 status;
};

TEST_F(LogConfigTest, TypeValueOutOfRangeRefusesFile)
{
    // Each row breaks one field and leaves the others valid. Numbers give status 1 and folders
    // status 2. "00000131072" is in range as a value but has eleven digits, more than the ten that
    // a u32 can need. Folder lengths of 3 and 32 are just outside the accepted 4 to 31.
    const BadTypeCase cases[] = {
        {"cache below", {"131071", "262144", "2", "/abc"}, 1},
        {"cache above", {"1048577", "262144", "2", "/abc"}, 1},
        {"file size below", {"131072", "262143", "2", "/abc"}, 1},
        {"file size above", {"131072", "10485761", "2", "/abc"}, 1},
        {"file num 1", {"131072", "262144", "1", "/abc"}, 1},
        {"file num 10", {"131072", "262144", "10", "/abc"}, 1},
        {"negative", {"-131072", "262144", "2", "/abc"}, 1},
        {"not digits", {"13107x", "262144", "2", "/abc"}, 1},
        {"empty number", {"", "262144", "2", "/abc"}, 1},
        {"11 digits", {"00000131072", "262144", "2", "/abc"}, 1},
        {"above u32", {"4294967296", "262144", "2", "/abc"}, 1},
        {"folder 3 chars", {"131072", "262144", "2", "/ab"}, 2},
        {"folder inner slash", {"131072", "262144", "2", "/a/b"}, 2},
        {"folder no slash", {"131072", "262144", "2", "abcd"}, 2},
        {"folder 32 chars", {"131072", "262144", "2", "/" + std::string(31, 'a')}, 2},
        {"folder empty", {"131072", "262144", "2", ""}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto types = EightTypes();
        // The bad entry comes after six good ones, so Wiped() also covers values that were valid
        // when they were read.
        types[6] = c.type;
        Write(ConfigXml(types, {{}}));
        EXPECT_EQ(Read(), c.status);
        EXPECT_TRUE(Wiped());
    }
}

TEST_F(LogConfigTest, TypeBoundsAreAccepted)
{
    auto types = EightTypes();
    types[0] = {"131072", "262144", "2", "/abc"};
    // The upper limits together: 10485760 * 9 = 94371840 still fits in 32 bits, and the folder has
    // 31 characters with its slash.
    types[1] = {"1048576", "10485760", "9", "/" + std::string(30, 'z')};
    Write(ConfigXml(types, {}));
    ASSERT_EQ(Read(), 0u);
    EXPECT_EQ(cfg_.types[1].totalSize, 10485760u * 9);
}

struct BadLogCase {
    const char *what;
    LogEntry log;
    u32 status;
};

TEST_F(LogConfigTest, LogValueOutOfRangeRefusesFile)
{
    // The status tells which field failed: 25 for the record length, 1 for file count or file
    // size, 2 for the name.
    const BadLogCase cases[] = {
        {"max size 100", {"a.log", "100", "2", "524288"}, 25},
        {"max size 513", {"a.log", "513", "2", "524288"}, 25},
        {"max size text", {"a.log", "big", "2", "524288"}, 25},
        {"file num 1", {"a.log", "512", "1", "524288"}, 1},
        {"file num 10", {"a.log", "512", "10", "524288"}, 1},
        {"file size below", {"a.log", "512", "2", "524287"}, 1},
        {"file size above", {"a.log", "512", "2", "10485761"}, 1},
        {"empty name", {"", "512", "2", "524288"}, 2},
        {"name 32 chars", {std::string(32, 'n'), "512", "2", "524288"}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The default entry comes first, so the bad log is the second one and a good log has to be
        // wiped with it.
        Write(ConfigXml(EightTypes(), {{}, c.log}));
        EXPECT_EQ(Read(), c.status);
        EXPECT_TRUE(Wiped());
    }
}

struct BadFileCase {
    const char *what;
    std::string content;
    u32 status;
};

TEST_F(LogConfigTest, MalformedFileRefused)
{
    const std::string t = TypeXml({"131072", "262144", "2", "/abc"});
    const std::string l = LogXml({});
    // Three kinds of refusal: 56 for an empty file, 1 for text that cannot be read as XML or is
    // too large, and 57 for well-formed XML whose elements are not the expected ones in the
    // expected order. The root must be spelled logCnfigData. The huge row has no logBaseInfo
    // either, but expects 1 and not 57, so the size is refused before the structure is looked at.
    const BadFileCase cases[] = {
        {"empty", "", 56},
        {"not xml", "cacheSize=131072\n", 1},
        {"unclosed", "<logCnfigData><logBaseInfo>", 1},
        {"wrong root", "<logConfigData><logBaseInfo/><modules/></logConfigData>", 57},
        {"no base info", "<logCnfigData/>", 57},
        {"modules first", "<logCnfigData><modules/><logBaseInfo/></logCnfigData>", 57},
        {"no modules", "<logCnfigData><logBaseInfo>" + t + "</logBaseInfo></logCnfigData>", 57},
        {"type children out of order",
         "<logCnfigData><logBaseInfo><t><fileSize>262144</fileSize><cacheSize>131072</cacheSize><fileNum>2</fileNum>"
         "<folderName>/abc</folderName></t></logBaseInfo><modules/></logCnfigData>",
         57},
        {"type child missing",
         "<logCnfigData><logBaseInfo><t><cacheSize>131072</cacheSize><fileSize>262144</fileSize><fileNum>2</fileNum>"
         "</t></logBaseInfo><modules/></logCnfigData>",
         57},
        {"log children out of order",
         "<logCnfigData><logBaseInfo>" + t +
             "</logBaseInfo><modules><log><maxSize>512</maxSize><name>a</name><fileNum>2</fileNum>"
             "<fileSize>524288</fileSize></log></modules></logCnfigData>",
         57},
        {"log child missing",
         "<logCnfigData><logBaseInfo>" + t +
             "</logBaseInfo><modules><log><name>a</name><maxSize>512</maxSize><fileNum>2</fileNum></log></modules>"
             "</logCnfigData>",
         57},
        {"huge", "<logCnfigData>" + std::string(2 * 1024 * 1024, ' ') + "</logCnfigData>", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.content);
        EXPECT_EQ(Read(), c.status);
        EXPECT_TRUE(Wiped());
    }
}

TEST_F(LogConfigTest, MissingFileRefused)
{
    // An earlier test may have left its file in the shared root. The result is ignored because the
    // file may also be absent already.
    std::remove(root_->file("om/log_config.xml").c_str());
    EXPECT_EQ(Read(), 1u);
    EXPECT_TRUE(Wiped());
    // A null record has its own status, 2, different from the 1 for a file that cannot be read.
    EXPECT_EQ(GetLogCfgFromXml(nullptr), 2u);
}

TEST_F(LogConfigTest, ShippedFileParses)
{
    // The shipped file is copied into the test root and read by the same path as the others. It
    // must fill every type slot and begin with these three logs in this order, so editing it can
    // require a change here.
    Write(nuvi::testing::ReadFile(NUVI_SHIPPED_LOG_CONFIG));
    ASSERT_EQ(Read(), 0u);
    for (u32 i = 0; i < PLOG_LOG_TYPE_NUM; i++) {
        EXPECT_NE(cfg_.types[i].ulCacheSize, 0u) << i;
        EXPECT_NE(cfg_.types[i].folderPath[0], '\0') << i;
    }
    EXPECT_STREQ(cfg_.namedLogs[0].logName, "DataProjectionClient.log");
    EXPECT_STREQ(cfg_.namedLogs[1].logName, "inspect.log");
    EXPECT_STREQ(cfg_.namedLogs[2].logName, "OmConfig.log");
}

TEST(StrToUint32Test, ReadsDecimalText)
{
    struct Case {
        const char *text;
        u32 ret;
        u32 value;
    };
    // Only digits are accepted, with no space, sign or trailing letter. 4294967295 is the largest
    // u32; 4294967296 would wrap to 0 and has to be refused. Leading zeros do not switch to octal.
    const Case cases[] = {
        {"0", 0, 0},           {"04194304", 0, 4194304}, {"4294967295", 0, 4294967295u},
        {"4294967296", 1, 0},  {"12345678901", 1, 0},    {"", 1, 0},
        {" 1", 1, 0},          {"1a", 1, 0},             {"+1", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        u32 value = 0;
        EXPECT_EQ(StrToUint32(c.text, &value), c.ret);
        EXPECT_EQ(value, c.value);
    }
    u32 value = 0;
    EXPECT_EQ(StrToUint32(nullptr, &value), 1u);
}

// The module list is one global object and a second ModuleListInit is refused, so each test must
// remove the list for the next one to start with ids from 1.
class ModuleListTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ModuleListInit(), 0u); }
    void TearDown() override { ModuleListUnInit(); }
    static u8 Reg(const std::string &name)
    {
        u8 id = 0;
        // The length includes the terminator, as RegModuleName expects it: "beta" is passed with
        // 5.
        EXPECT_EQ(RegModuleName(name.c_str(), (u32)name.size() + 1, &id), 0u) << name;
        return id;
    }
};

TEST_F(ModuleListTest, IdsInRegistrationOrderAndReregistrationKeepsId)
{
    EXPECT_EQ(Reg("alpha"), 1);
    EXPECT_EQ(Reg("beta"), 2);
    EXPECT_EQ(Reg("gamma"), 3);
    EXPECT_EQ(Reg("alpha"), 1);
    EXPECT_EQ(FindModuleName("beta", 5), 2);
    // 0 means not found, so it is never given out as an id; numbering starts at 1.
    EXPECT_EQ(FindModuleName("delta", 6), 0);
    EXPECT_STREQ(ModuleIdToName(3), "gamma");
    // 255 is answered with a fixed name without being registered, while an unused id such as 4
    // gives null.
    EXPECT_STREQ(ModuleIdToName(255), "UNKNOW");
    EXPECT_EQ(ModuleIdToName(4), nullptr);
    EXPECT_EQ(ModuleIdToName(0), nullptr);
}

TEST_F(ModuleListTest, SecondInitRefused)
{
    EXPECT_EQ(ModuleListInit(), 1u);
}

TEST_F(ModuleListTest, BadNamesRefused)
{
    u8 id = 77;
    const std::string longest(31, 'm');
    EXPECT_EQ(RegModuleName(longest.c_str(), 32, &id), 0u); // 31 characters and NUL fill the 32 bytes
    const char noNul[32] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
                            'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // The successful registration above overwrote id, so it is set again. The check at the end
    // then covers the refused calls only.
    id = 77;
    // The length of 32 is the same as in the accepted call above, so only the missing terminator
    // can cause the refusal.
    EXPECT_EQ(RegModuleName(noNul, sizeof(noNul), &id), 1u);
    const std::string tooLong(40, 'y');
    EXPECT_EQ(RegModuleName(tooLong.c_str(), 41, &id), 1u);
    EXPECT_EQ(RegModuleName("", 1, &id), 1u);
    EXPECT_EQ(RegModuleName(nullptr, 4, &id), 1u);
    EXPECT_EQ(RegModuleName("abc", 4, nullptr), 1u);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(FindModuleName(tooLong.c_str(), 41), 0);
}

TEST_F(ModuleListTest, ListFullAfter254Modules)
{
    // Ids are one byte: 0 means not found and 255 is the unknown module, which leaves 1 to 254.
    for (int i = 1; i <= 254; i++) {
        ASSERT_EQ(Reg("m" + std::to_string(i)), i);
    }
    u8 id = 0;
    EXPECT_EQ(RegModuleName("m255", 5, &id), 1u);
    EXPECT_EQ(Reg("m7"), 7); // known names still answer
}

TEST_F(ModuleListTest, ModuleListAnswerLayout)
{
    PlogModuleList list;
    // The pattern makes leftover bytes visible: the zeros checked below must have been written by
    // GetModulesList.
    std::memset(&list, 0xAB, sizeof(list));
    ASSERT_EQ(GetModulesList(&list), 0u);
    EXPECT_EQ(list.count, 0u);
    for (int i = 1; i <= 70; i++) {
        Reg("mod" + std::to_string(i));
    }
    ASSERT_EQ(GetModulesList(&list), 0u);
    // The answer is read as raw bytes to fix its layout: a 4-byte count, then slots of 32 bytes.
    // Slot 63 starts at 4 + 63 * 32 = 2020. Of the 70 registered modules only the first 64 are
    // returned, and the count says 64, not 70.
    const auto *bytes = reinterpret_cast<const unsigned char *>(&list);
    u32 count = 0;
    std::memcpy(&count, bytes, 4);
    EXPECT_EQ(count, 64u);
    EXPECT_STREQ(reinterpret_cast<const char *>(bytes + 4), "mod1");
    EXPECT_STREQ(reinterpret_cast<const char *>(bytes + 4 + 63 * 32), "mod64");
    // "mod1" takes bytes 4 to 7, so the rest of the first slot is bytes 8 to 35.
    for (size_t i = 4 + 4; i < 4 + 32; i++) {
        EXPECT_EQ(bytes[i], 0) << i; // slots are zero-filled after the name
    }
    EXPECT_EQ(GetModulesList(nullptr), 2u);
}

// Uses no fixture, so no list exists during the test. Registering and looking up fail, but
// GetModulesList still succeeds and reports an empty list.
TEST(ModuleListNoInitTest, LookupsWithoutListFail)
{
    u8 id = 0;
    EXPECT_EQ(RegModuleName("a", 2, &id), 1u);
    EXPECT_EQ(FindModuleName("a", 2), 0);
    EXPECT_EQ(ModuleIdToName(1), nullptr);
    PlogModuleList list;
    ASSERT_EQ(GetModulesList(&list), 0u);
    EXPECT_EQ(list.count, 0u);
    ModuleListUnInit(); // no list: harmless
}

} // namespace
