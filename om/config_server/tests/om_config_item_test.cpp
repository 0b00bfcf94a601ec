// Tests of the configuration item model: the check each range text selects
// and what it accepts, ranges that select no check, the notify list, and the
// resolution of plain and instance keys against an item table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config_item.h"
#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "om_config_server_common.h"
#include "om_log_client.h"
#include "os_log.h"
#include "os_msg.h"

namespace {

// ---- ranges and their checks ----

struct CheckCase {
    // Passed to ParseRange as it stands, so rows may carry outer blanks and mixed case.
    const char *range;
    const char *value;
    bool accepted;
};

// The unspecified address is refused in both its short and its long form, so the parsed value
// counts, not the spelling. List entries are upper-cased but the value is not: "[[a,b]]" takes "A"
// and refuses "a". "[[]]" still selects a check, one that refuses the empty value. "{1,2,9}" uses
// its first two numbers, so length 2 passes and 3 fails, whereas "[1,2,3]" in the next test
// selects no check at all.
const CheckCase kChecks[] = {
    // keywords, matched in any case
    { "bool", "TRUE", true },
    { "BOOL", "false", true },
    { "bool", "True", true },
    { "BOOL", "1", false },
    { "BOOL", "", false },
    { "YEAR", "1970", true },
    { "YEAR", "2100", true },
    { "YEAR", "1969", false },
    { "YEAR", "2101", false },
    { "MONTH", "1", true },
    { "MONTH", "12", true },
    { "MONTH", "0", false },
    { "MONTH", "13", false },
    { "HOUR", "0", true },
    { "HOUR", "23", true },
    { "HOUR", "24", false },
    { "MINUTE", "59", true },
    { "MINUTE", "60", false },
    { "SECOND", "59", true },
    { "SECOND", "-1", false },
    { "SECOND", "x", false },
    { "ipv4", "192.168.1.1", true },
    { "IPV4", "0.0.0.0", false },
    { "IPV4", "", false },
    { "IPV4", "256.1.1.1", false },
    { "IPV4", "1.2.3", false },
    { "IPV4", "::1", false },
    { "IPV6", "::1", true },
    { "IPV6", "fe80::1", true },
    { "IPV6", "::", false },
    { "IPV6", "0000:0000:0000:0000:0000:0000:0000:0000", false },
    { "IPV6", "10.0.0.1", false },
    { "IPV6", "", false },
    { "IPV4ORIPV6", "10.0.0.1", true },
    { "IPV4ORIPV6", "fe80::1", true },
    { "IPV4ORIPV6", "", false },
    { "IPV4ORIPV6", "host", false },
    { "IPV4OREMPTY", "", true },
    { "IPV4OREMPTY", "10.0.0.1", true },
    { "IPV4OREMPTY", "fe80::1", false },
    { "IPV6OREMPTY", "", true },
    { "IPV6OREMPTY", "::1", true },
    { "IPV6OREMPTY", "10.0.0.1", false },
    { "IPV4ORIPV6OREMPTY", "", true },
    { "IPV4ORIPV6OREMPTY", "::1", true },
    { "IPV4ORIPV6OREMPTY", "10.0.0.1", true },
    { "IPV4ORIPV6OREMPTY", "0.0.0.0", false },
    // numeric intervals
    { "[5,8]", "5", true },
    { "[5,8]", "8", true },
    { "[5,8]", "4", false },
    { "[5,8]", "9", false },
    { "[4,6)", "4", true },
    { "[4,6)", "5", true },
    { "[4,6)", "6", false },
    { "(2,5]", "2", false },
    { "(2,5]", "3", true },
    { "(2,5]", "5", true },
    { "(3,5)", "4", true },
    { "(3,5)", "3", false },
    { "(3,5)", "5", false },
    { "(1,3)", "2", true },
    { "(1,3)", "2.0", false },
    { "(1,3)", "+2", false },
    { "(1,3)", " 2", false },
    { "(1,3)", "", false },
    { "  [1,9]  ", "9", true },
    { "  [1,9]  ", "10", false },
    { "[-10,-1]", "-5", true },
    { "[-2147483648,2147483647]", "2147483647", true },
    { "[-2147483648,2147483647]", "2147483648", false },
    // discrete lists compare exactly against the upper-cased entries
    { "[[0,1,2]]", "0", true },
    { "[[0,1,2]]", "2", true },
    { "[[0,1,2]]", "3", false },
    { "[[0,1,2]]", "", false },
    { "[[a,b]]", "A", true },
    { "[[a,b]]", "a", false },
    { "[[]]", "", false },
    // length ranges
    { "{2,4}", "ab", true },
    { "{2,4}", "abcd", true },
    { "{2,4}", "a", false },
    { "{2,4}", "abcde", false },
    { "{1,12}", "", false },
    { "{0,3}", "", true },
    { "{1,2,9}", "ab", true },
    { "{1,2,9}", "abc", false },
};

TEST(ConfigItemRangeTest, EachRangeFormAcceptsItsValues)
{
    for (const CheckCase &c : kChecks) {
        CConfigInfo item;
        item.ParseRange(c.range);
        // CheckValue also returns false when there is no check, so without this line a refused
        // value could pass for the wrong reason.
        ASSERT_TRUE(item.HasCheck()) << "range " << c.range;
        EXPECT_EQ(c.accepted, item.CheckValue(c.value)) << "range '" << c.range << "' value '" << c.value << "'";
    }
}

TEST(ConfigItemRangeTest, UnmatchedOrIncompleteRangesSelectNoCheck)
{
    // The bracket forms here lack a bracket, have the wrong number of bounds or have bounds that
    // are not integers. "BOOLEAN" and "ipv4 only" show that a keyword must match the whole text.
    const char *ranges[] = {
        "", "   ", "[1,5", "1,5]", "[1,2,3]", "[1]", "[]", "()", "[a,b]", "[1.5,3]", "(1,x)",
        "{1}", "{a,b}", "{}", "ipv4 only", "BOOLEAN", "text",
    };
    for (const char *r : ranges) {
        CConfigInfo item;
        item.ParseRange(r);
        EXPECT_FALSE(item.HasCheck()) << "range '" << r << "'";
        // An item without a check refuses values; it does not let them through.
        EXPECT_FALSE(item.CheckValue("anything")) << "range '" << r << "'";
    }
}

TEST(ConfigItemRangeTest, RangeTextIsTrimmedAndListEntriesUpperCase)
{
    CConfigInfo item;
    item.ParseRange("  [[a,,b]]  ");
    // The stored text keeps its case and its double comma; only the parsed entries are
    // upper-cased, and the empty one is dropped.
    EXPECT_EQ("[[a,,b]]", item.range);
    EXPECT_EQ((std::vector<std::string>{ "A", "B" }), item.rangeItems);

    item.ParseRange(" [1, 9] ");
    EXPECT_EQ("[1, 9]", item.range);
    EXPECT_FALSE(item.HasCheck()) << "a blank inside the bounds is refused by the conversion";
}

TEST(ConfigItemRangeTest, ParsingAgainReplacesTheCheck)
{
    CConfigInfo item;
    item.ParseRange("[1,5]");
    ASSERT_TRUE(item.HasCheck());
    // This text has the outer shape of an interval but selects no check, so the earlier check for
    // 1 to 5 has to be cleared and not left in force.
    item.ParseRange("[1,2,3]");
    EXPECT_FALSE(item.HasCheck());
    item.ParseRange("");
    EXPECT_FALSE(item.HasCheck());
    EXPECT_TRUE(item.range.empty());
}

TEST(ConfigItemRangeTest, ExplicitIntervalForms)
{
    CConfigInfo item;
    // The two flags include the lower and the upper end. With both bounds at 3, the value 3 passes
    // only if both flags are true.
    EXPECT_TRUE(item.CheckDig("3", 3, 3, true, true));
    EXPECT_FALSE(item.CheckDig("3", 3, 3, false, true));
    EXPECT_FALSE(item.CheckDig("3", 3, 3, true, false));
    EXPECT_TRUE(item.CheckDigOpen("0", -1, 1));
    // "1-2" starts with a number inside the bounds, but the text as a whole has to convert.
    EXPECT_FALSE(item.CheckDigClose("1-2", 0, 100));
    // Without bounds the one-argument forms refuse rather than read past the vector.
    EXPECT_FALSE(item.CheckDigClose(std::string("1")));
    // No range was parsed into this item, so it has no bounds to compare with.
    EXPECT_FALSE(item.CheckLength("a"));
}

TEST(ConfigItemTest, ConstructorUpperCasesTheNameAndParsesTheRange)
{
    CConfigInfo item("audio.mute", " bool ", 2, E_RW_READONLY);
    EXPECT_EQ("AUDIO.MUTE", item.name);
    EXPECT_EQ("bool", item.range);
    EXPECT_EQ(2, item.count);
    EXPECT_EQ("RO", item.GetAccessStr());
    ASSERT_TRUE(item.HasCheck());
    EXPECT_TRUE(item.CheckValue("TRUE"));

    // The defaults describe a writable, exportable item with one instance and its other flags off.
    CConfigInfo plain;
    EXPECT_EQ("RW", plain.GetAccessStr());
    EXPECT_TRUE(plain.exportable);
    EXPECT_FALSE(plain.encrypted || plain.reserved || plain.backup);
    EXPECT_EQ(1, plain.count);
}

TEST(ConfigItemTest, CopiesKeepTheirCheckOnTheirOwnBounds)
{
    CConfigInfo item;
    item.ParseRange("[1,3]");
    CConfigInfo copy = item;
    // The original moves to 10..30 after the copy is made. A check still tied to the original's
    // bounds would refuse "2" and accept "20" on the copy.
    item.ParseRange("[10,30]");
    EXPECT_TRUE(copy.CheckValue("2"));
    EXPECT_FALSE(copy.CheckValue("20"));
    EXPECT_TRUE(item.CheckValue("20"));
}

// ---- notify list ----

struct NotifyCase {
    const char *notify;
    // The set joined with "|" in its sorted order, so neither input order nor duplicates show.
    const char *joined;
};

TEST(ConfigItemNotifyTest, NotifyListIsUpperCaseSortedAndIncludesNms)
{
    const NotifyCase cases[] = {
        { "audio|video", "AUDIO|NMS|VIDEO" },
        { " video|audio|video ", "AUDIO|NMS|VIDEO" },
        { "nms", "NMS" },
        { "a||b|", "A|B|NMS" },
        { "|||", "NMS" },
    };
    for (const NotifyCase &c : cases) {
        CConfigInfo item;
        // An entry from before the call; it must be gone afterwards because a list that is not
        // blank replaces the set. NMS is added even when the list holds nothing but separators, as
        // in "|||".
        item.notifyModules.insert("OLD");
        item.ParseNotify(c.notify);
        EXPECT_EQ(c.joined, item.GetNotifyStr()) << "notify '" << c.notify << "'";
    }
}

TEST(ConfigItemNotifyTest, BlankNotifyLeavesTheSetAsItIs)
{
    CConfigInfo item;
    // A blank text returns without adding NMS, unlike "|||" above.
    item.ParseNotify("");
    EXPECT_TRUE(item.notifyModules.empty());
    EXPECT_EQ("", item.GetNotifyStr());

    item.ParseNotify("ui");
    item.ParseNotify("   ");
    EXPECT_EQ("NMS|UI", item.GetNotifyStr());
}

// ---- key resolution ----

class ConfigBriefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Four instances make 0 to 3 the valid indexes; the second item has one instance and
        // allows only 0.
        para = std::make_unique<CConfigInfo>("AUDIO.PARA", "", 4, E_RW_READWRITE);
        mute = std::make_unique<CConfigInfo>("AUDIO.MUTE", "", 1, E_RW_READWRITE);
        items[para->name] = para.get();
        items[mute->name] = mute.get();
    }

    std::unique_ptr<CConfigInfo> para;
    std::unique_ptr<CConfigInfo> mute;
    // Holds plain pointers to the two items above. As the last member it is destroyed first, so it
    // does not outlive them.
    ConfigItemMap items;
};

struct BriefCase {
    const char *key;
    // The expected key: the item's name when one is found, otherwise the whole key in upper case.
    const char *item;
    const char *fullKey;
    // -1 stands for no valid instance, which includes an unknown item as well as a bad index on a
    // known one.
    int index;
};

TEST_F(ConfigBriefTest, KeysResolveToItemAndInstance)
{
    // "AUDIO.PARA.4" still resolves to AUDIO.PARA, but 4 is not below the count of 4, so the index
    // is -1. An empty, non-numeric, negative or too large last part ends the same way. A name
    // without an index means instance 0, also for an item with several instances.
    const BriefCase cases[] = {
        { "audio.para.3", "AUDIO.PARA", "AUDIO.PARA.3", 3 },
        { "AUDIO.PARA.0", "AUDIO.PARA", "AUDIO.PARA.0", 0 },
        { "AUDIO.PARA", "AUDIO.PARA", "AUDIO.PARA", 0 },
        { "AUDIO.PARA.4", "AUDIO.PARA", "AUDIO.PARA.4", -1 },
        { "AUDIO.PARA.-1", "AUDIO.PARA", "AUDIO.PARA.-1", -1 },
        { "AUDIO.PARA.x", "AUDIO.PARA", "AUDIO.PARA.X", -1 },
        { "AUDIO.PARA.", "AUDIO.PARA", "AUDIO.PARA.", -1 },
        { "AUDIO.PARA.500", "AUDIO.PARA", "AUDIO.PARA.500", -1 },
        { "AUDIO.PARA.99999999999", "AUDIO.PARA", "AUDIO.PARA.99999999999", -1 },
        { "audio.mute", "AUDIO.MUTE", "AUDIO.MUTE", 0 },
        { "AUDIO.MUTE.0", "AUDIO.MUTE", "AUDIO.MUTE.0", 0 },
        { "AUDIO.MUTE.1", "AUDIO.MUTE", "AUDIO.MUTE.1", -1 },
        { "VIDEO.SIZE", "VIDEO.SIZE", "VIDEO.SIZE", -1 },
        { "NODOT", "NODOT", "NODOT", -1 },
        { "", "", "", -1 },
        { "DB_VERSION", "DB_VERSION", "DB_VERSION", -1 },
    };
    for (const BriefCase &c : cases) {
        CinfoBrief brief(c.key, "v", items);
        EXPECT_EQ(c.item, brief.key) << "key '" << c.key << "'";
        EXPECT_EQ(c.fullKey, brief.fullKey) << "key '" << c.key << "'";
        EXPECT_EQ(c.index, brief.index) << "key '" << c.key << "'";
        EXPECT_EQ("v", brief.value);
    }
}

TEST_F(ConfigBriefTest, DefaultBriefIsInvalid)
{
    CinfoBrief brief;
    EXPECT_TRUE(brief.key.empty() && brief.value.empty() && brief.fullKey.empty());
    EXPECT_EQ(-1, brief.index);
}

TEST_F(ConfigBriefTest, InstanceKeysRoundTripThroughTheResolver)
{
    // An item with one instance gets its bare name, without ".0".
    EXPECT_EQ("AUDIO.MUTE", ConfigInstanceKey(*mute, 0));
    for (size_t i = 0; i < 4; i++) {
        std::string key = ConfigInstanceKey(*para, i);
        EXPECT_EQ("AUDIO.PARA." + std::to_string(i), key);
        // Feeding the built key back in ties both directions together: i = 2 gives "AUDIO.PARA.2",
        // which resolves to index 2 again.
        CinfoBrief brief(key, "", items);
        EXPECT_EQ("AUDIO.PARA", brief.key);
        EXPECT_EQ(static_cast<int>(i), brief.index);
    }
}

// ---- the debug log line of an unknown key, against a fake log server ----

std::mutex g_debugLock;
// Filled by the server tasks and read by the test body, so it is accessed under g_debugLock.
std::vector<std::string> g_debugTexts;

u32 FakeLogServer(TagMsgBlock *b)
{
    // The size test keeps the memcpy below from reading past a payload shorter than a record.
    if (b->msgId == PLOG_MSG_RECORD_DEBUG && b->data != nullptr && b->dataLen >= sizeof(PlogRecord)) {
        PlogRecord r;
        std::memcpy(&r, b->data, sizeof(r));
        // Ends the text inside its array, so building the string cannot run beyond the record.
        r.text[sizeof(r.text) - 1] = '\0';
        std::lock_guard<std::mutex> lock(g_debugLock);
        g_debugTexts.push_back(r.text);
    }
    // ConfigLogInit needs these answers to succeed: one byte for the module, two for the log, and
    // status 0 for other requests.
    if (b->kind == OS_MSG_KIND_SYN_REQ) {
        if (b->msgId == PLOG_MSG_REG_MODULE_NAME) {
            u8 id = 7;
            OsMsgSynSendResp(b, &id, 1);
        } else if (b->msgId == PLOG_MSG_CREATE_LOG) {
            u16 logId = 300;
            OsMsgSynSendResp(b, &logId, sizeof(logId));
        } else {
            u32 status = 0;
            OsMsgSynSendResp(b, &status, sizeof(status));
        }
    }
    return 0;
}

std::vector<std::string> DebugTexts()
{
    std::lock_guard<std::mutex> lock(g_debugLock);
    return g_debugTexts;
}

TEST_F(ConfigBriefTest, UnknownKeyLogsOnceAndTheVersionRowNever)
{
    nuvi::testing::TempDir tmp;
    nuvi::testing::ExpectChildPasses([&] {
        alarm(120);
        ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
        ASSERT_EQ(0u, OsMsgInit(PLOG_SERVER_PROC_NAME));
        nuvi::testing::TaskLoop task(PLOG_SERVER_TASK_NAME, FakeLogServer);
        nuvi::testing::TaskLoop init(PLOG_SERVER_INIT_TASK_NAME, FakeLogServer);
        ASSERT_EQ(0u, ConfigLogInit("omconfig"));

        // Asked first, so a line logged for this key would take the place of the expected
        // texts[0].
        EXPECT_EQ(-1, CinfoBrief("DB_VERSION", "", items).index);
        EXPECT_EQ(-1, CinfoBrief("video.size", "", items).index);
        const char src[] = "item_test.cpp";
        // Sent last, the marker shows that the lines before it were delivered. Waiting for two
        // texts and then requiring exactly two catches an extra line that arrived ahead of it.
        ConfigDebugLog(CONFIG_LOG_INFO, src, (u8)(sizeof(src) - 1), __LINE__, "marker");
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return DebugTexts().size() >= 2; }));
        std::vector<std::string> texts = DebugTexts();
        ASSERT_EQ(2u, texts.size());
        // The line names the full key in upper case and then the part before its last dot, the two
        // names looked for in the table.
        EXPECT_EQ("cannot find in defaultconfig: VIDEO.SIZE,VIDEO", texts[0]);
        EXPECT_EQ("marker", texts[1]);
    });
}

}  // namespace
