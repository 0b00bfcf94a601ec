// The manager's access operations on a manager built from a small default
// text: reads, checked writes with their notify lists, the hand-off of item
// copies to the update task, watches, custom checkers answering on the real
// message system, import, and the special keys of start-up and import.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "config_mgr.h"
#include "config_xml.h"
#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "om_config_server_common.h"
#include "om_cust_util.h"
#include "om_log_client.h"
#include "secbnd.h"

namespace {

using nuvi::testing::TempDir;

// Nearly every literal expected below comes from this text. The one value of AUDIO.PARA fills all
// four instances, so an untouched instance reads "1". AUDIO.PARA.X looks like an instance key but
// is an item of its own, and AUDIOX.A shares the letters of AUDIO without being below it, which
// tells name parts from plain prefixes.
const char kDefaults[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ConfigTable version="1.0">
  <cfg name="AUDIO.PARA" count="4" range="[0,100]" notify="audio"><val>1</val></cfg>
  <cfg name="AUDIO.PARA.X"><val>deep</val></cfg>
  <cfg name="AUDIO.MUTE" range="bool" notify="audio|video" group="speaker"><val>false</val></cfg>
  <cfg name="AUDIO.LEVEL" range="[4,6)"><val>4</val></cfg>
  <cfg name="AUDIO.RO" access="ro"><val>x</val></cfg>
  <cfg name="AUDIOX.A"><val>a</val></cfg>
  <cfg name="LIST.TWO" count="2"><val>p</val><val>q</val></cfg>
  <cfg name="NET.HIDDEN" exportable="false"><val>h</val></cfg>
  <cfg name="DEVM.IP.ADDR" range="ipv4"><val>192.168.0.1</val></cfg>
  <cfg name="DEVM.WIFI.AP.SSID"><val>Pontivar</val></cfg>
  <cfg name="DEVM.WIFI.AP.PASSWORD" encrypted="true"><val>secret</val></cfg>
  <cfg name="DEVM.WIFI.AP.ENABLE" range="bool"><val>false</val></cfg>
  <cfg name="DEVM.NET.PORT.BLOCKLIST" count="2"><val>ab</val><val></val></cfg>
  <cfg name="WEB.COMPATIBLE.LOGINSESSIONID" range="[[0,1]]"><val>0</val></cfg>
</ConfigTable>
)xml";

// The test process is "omconfig": checkers and the update task answer in it.
struct MsgSystem {
    // EXPECT is used here because a gtest ASSERT returns from its function and does not compile in
    // a constructor.
    MsgSystem() { EXPECT_EQ(0u, OsMsgInit(CONFIG_SERVER_PROC)); }
};

// A manager on a fresh temporary root, store off unless a test turns it on.
class AccessTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the message system is up before
    // the manager exists. Task loops that a derived fixture or a test body adds start later still
    // and are gone before the manager is.
    MsgSystem msg;
    TempDir tmp;
    nuvi_config_mgr mgr;

    void SetUp() override
    {
        ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), (u32)tmp.path().size()));
        ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath(tmp.path().c_str(), (u32)tmp.path().size()));
        // Both roots point into this test's own directory, so a marker file written by one test
        // cannot be found by the next. The session mode tests depend on that.
        setenv("NUVI_MNT_ROOT", tmp.file("mnt").c_str(), 1);
        setenv("NUVI_DATA_ROOT", tmp.file("data").c_str(), 1);
        std::string version;
        ASSERT_EQ(0u, CConfigXml::GetInstance()->ParseCfgFile(kDefaults, version, mgr.m_items));
        // The parser is handed just the version and the item map, so the fixture derives the set
        // of non-exportable names itself. With the defaults above it holds NET.HIDDEN alone.
        for (const auto &kv : mgr.m_items) {
            if (!kv.second->exportable) {
                mgr.m_nonExportable.insert(kv.first);
            }
        }
        mgr.InitModule();
        NuviOmConfigSetIsUseDb(false);
        nuvi_config_mgr::SetInstance(&mgr);
    }
    void TearDown() override
    {
        // The global instance points at a member of this fixture. It is cleared here, before that
        // member is destroyed, so no dangling pointer is left for the next test.
        nuvi_config_mgr::SetInstance(nullptr);
        NuviOmConfigSetIsUseDb(false);
    }

    // Takes the stored upper-case item name without an instance suffix. An unknown name makes at()
    // throw, which gtest reports as a failure of the running test.
    CConfigInfo &Item(const char *name) { return *mgr.m_items.at(name); }
    // Reads the live value straight from the item and so bypasses the key lookup of GetValue. A
    // test can then check what a write did without trusting the read path.
    std::string Cur(const char *name, size_t i = 0) { return Item(name).values.at(i).value; }
    std::string Get(const std::string &key)
    {
        std::string v;
        EXPECT_EQ(0u, mgr.GetValue(key, v, false)) << key;
        return v;
    }
    u32 Set(const std::string &key, const std::string &value)
    {
        std::vector<std::string> modules;
        return mgr.SetValue(key, value, modules);
    }
    // Snapshot used to prove that a refused operation left nothing behind. Keys are the item name
    // and the position, for example "LIST.TWO#1" gives "q". Current values are compared, not
    // default values, notify lists or pending changes.
    std::map<std::string, std::string> AllValues()
    {
        std::map<std::string, std::string> out;
        for (const auto &kv : mgr.m_items) {
            for (size_t i = 0; i < kv.second->values.size(); i++) {
                out[kv.first + "#" + std::to_string(i)] = kv.second->values[i].value;
            }
        }
        return out;
    }
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// ---- reads ----

TEST_F(AccessTest, SingleReadsResolvePlainAndInstanceKeys)
{
    // Gives instance 2 a current value that differs from its default, so the first two rows show
    // which of the two was read: "7" for the current value, "1" for the default. Valid instances
    // run from 0 to 3; a single-valued item also accepts the suffix 0.
    Item("AUDIO.PARA").values[2].value = "7";
    struct {
        const char *key;
        bool wantDefault;
        u32 rc;
        const char *value;
    } cases[] = {
        { "audio.para.2", false, 0, "7" },
        { "AUDIO.PARA.2", true, 0, "1" },
        { "AUDIO.PARA", false, 0, "1" },
        { "AUDIO.PARA.3", false, 0, "1" },
        { "AUDIO.PARA.4", false, CONFIG_INVALID_KEY, "" },
        { "AUDIO.PARA.9", false, CONFIG_INVALID_KEY, "" },
        { "AUDIO.PARA.-1", false, CONFIG_INVALID_KEY, "" },
        { "AUDIO.PARA.y", false, CONFIG_INVALID_KEY, "" },
        { "AUDIO.MUTE.0", false, 0, "false" },
        { "AUDIO.MUTE.1", false, CONFIG_INVALID_KEY, "" },
        { "NO.SUCH", false, CONFIG_INVALID_KEY, "" },
        { "", false, CONFIG_INVALID_KEY, "" },
    };
    for (const auto &c : cases) {
        std::string v;
        EXPECT_EQ(c.rc, mgr.GetValue(c.key, v, c.wantDefault)) << c.key;
        EXPECT_EQ(c.value, v) << c.key;
    }
}

// The pairs are handled in order and the filled ones are not rolled back: AUDIO.LEVEL already
// holds "4" when NO.SUCH fails, and AUDIO.MUTE is never reached. What the failing pair holds
// afterwards is left open here.
TEST_F(AccessTest, ReadOfSeveralKeysStopsAtTheFirstFailure)
{
    Pairs pairs = { { "AUDIO.LEVEL", "" }, { "NO.SUCH", "keep" }, { "AUDIO.MUTE", "untouched" } };
    EXPECT_EQ(CONFIG_INVALID_KEY, mgr.GetValue(pairs, false));
    EXPECT_EQ("4", pairs[0].second);
    EXPECT_EQ("untouched", pairs[2].second);
    Pairs good = { { "AUDIO.LEVEL", "" }, { "LIST.TWO.1", "" } };
    EXPECT_EQ(0u, mgr.GetValue(good, true));
    EXPECT_EQ((Pairs{ { "AUDIO.LEVEL", "4" }, { "LIST.TWO.1", "q" } }), good);
}

TEST_F(AccessTest, InstanceListNeedsAnItemWithSeveralValues)
{
    Item("AUDIO.PARA").values[1].value = "9";
    // The old entry shows that the list is replaced and not appended to.
    std::vector<std::string> values = { "stale" };
    EXPECT_EQ(0u, mgr.GetValue(std::string("audio.para"), values, false));
    EXPECT_EQ((std::vector<std::string>{ "1", "9", "1", "1" }), values);
    EXPECT_EQ(0u, mgr.GetValue(std::string("AUDIO.PARA"), values, true));
    EXPECT_EQ((std::vector<std::string>{ "1", "1", "1", "1" }), values);
    // A single-valued item, an instance key and an unknown name are refused alike. The list still
    // holds four values before the first of these calls, so finding it empty proves that a failed
    // read clears it.
    for (const char *key : { "AUDIO.MUTE", "AUDIO.PARA.1", "NO.SUCH" }) {
        EXPECT_EQ(CONFIG_INVALID_KEY, mgr.GetValue(std::string(key), values, false)) << key;
        EXPECT_TRUE(values.empty()) << key;
    }
}

TEST_F(AccessTest, SubtreeReadMatchesWholeNameParts)
{
    ConfigInstMap items;
    ASSERT_EQ(0u, mgr.GetValue(std::string("audio"), items, false));
    std::vector<std::string> names;
    for (const auto &kv : items) {
        names.push_back(kv.first);
    }
    // The names are compared in map order, so this also relies on the map being sorted by name.
    // AUDIO.PARA and AUDIO.PARA.X are both listed, and AUDIOX.A must be absent.
    EXPECT_EQ((std::vector<std::string>{ "AUDIO.LEVEL", "AUDIO.MUTE", "AUDIO.PARA", "AUDIO.PARA.X", "AUDIO.RO" }),
              names);
    using List = std::vector<std::pair<signed char, std::string>>;
    // The number in each pair is the instance, and -1 marks an item with a single value. A caller
    // can therefore tell a plain item from instance 0 of a list.
    EXPECT_EQ((List{ { -1, "false" } }), items["AUDIO.MUTE"]);
    EXPECT_EQ((List{ { 0, "1" }, { 1, "1" }, { 2, "1" }, { 3, "1" } }), items["AUDIO.PARA"]);

    EXPECT_EQ(CONFIG_INVALID_KEY, mgr.GetValue(std::string("AUDI"), items, false));
    EXPECT_TRUE(items.empty());
    // AUDIO.LEVEL exists but has nothing below it, so it is no subtree. Its value has to be read
    // through the single-key form.
    EXPECT_EQ(CONFIG_INVALID_KEY, mgr.GetValue(std::string("AUDIO.LEVEL"), items, false));
}

TEST_F(AccessTest, AttributesReportInstancesFlagsAndGroup)
{
    // Only instance 2 differs from its default, yet validCount is expected to be 3: the highest
    // changed position plus one, not the number of changed values. Once it is back to "1" the
    // count falls to 1, not to 0.
    Item("AUDIO.PARA").values[2].value = "50";
    tagNuviOmConfigAttribute attr;
    ASSERT_EQ(0u, mgr.CheckAttribute("audio.para.1", attr));
    EXPECT_EQ(1u, attr.isInstance);
    EXPECT_EQ(0u, attr.encrypted);
    EXPECT_EQ(3u, attr.validCount);

    Item("AUDIO.PARA").values[2].value = "1";
    ASSERT_EQ(0u, mgr.CheckAttribute("AUDIO.PARA", attr));
    EXPECT_EQ(1u, attr.validCount);

    ASSERT_EQ(0u, mgr.CheckAttribute("AUDIO.MUTE", attr));
    EXPECT_EQ(0u, attr.isInstance);
    EXPECT_EQ(1u, attr.validCount);
    EXPECT_STREQ("SPEAKER", attr.group);

    ASSERT_EQ(0u, mgr.CheckAttribute("DEVM.WIFI.AP.PASSWORD", attr));
    EXPECT_EQ(1u, attr.encrypted);
    bool encrypted = false;
    EXPECT_EQ(0u, mgr.GetEncrypted("devm.wifi.ap.password", encrypted));
    EXPECT_TRUE(encrypted);
    EXPECT_EQ(0u, mgr.GetEncrypted("AUDIO.PARA.9", encrypted));  // answers for its item
    EXPECT_FALSE(encrypted);
    EXPECT_EQ(CONFIG_INVALID_KEY, mgr.GetEncrypted("NO.SUCH", encrypted));
    EXPECT_EQ(CONFIG_INVALID_KEY, mgr.CheckAttribute("NO.SUCH", attr));

    // The group must fit its field with the terminating null: 63 characters are accepted, 64 are
    // refused with an error instead of being cut short.
    Item("AUDIO.MUTE").group = std::string(63, 'g');
    EXPECT_EQ(0u, mgr.CheckAttribute("AUDIO.MUTE", attr));
    Item("AUDIO.MUTE").group = std::string(64, 'g');
    EXPECT_EQ(CONFIG_RESOLVE_ERR, mgr.CheckAttribute("AUDIO.MUTE", attr));
}

TEST_F(AccessTest, KeySplitsIntoItemAndInstance)
{
    struct {
        const char *key;
        u32 rc;
        const char *item;
        int index;
    } cases[] = {
        { "audio.para.3", 0, "AUDIO.PARA", 3 },
        { "AUDIO.PARA", 0, "AUDIO.PARA", -1 },
        { "AUDIO.PARA.X", 0, "AUDIO.PARA.X", -1 },
        { "AUDIO.PARA.4", CONFIG_RESOLVE_ERR, "", 99 },
        { "NO.SUCH", CONFIG_RESOLVE_ERR, "", 99 },
    };
    for (const auto &c : cases) {
        std::string item;
        // 99 is a value that no row expects from a successful split, so the failing rows show that
        // the index is left untouched. On success -1 means that the key named no instance, and a
        // name that exists as an item, such as AUDIO.PARA.X, is taken whole.
        int index = 99;
        EXPECT_EQ(c.rc, mgr.Dkey2KeyIndex(c.key, item, index)) << c.key;
        EXPECT_EQ(c.item, item) << c.key;
        EXPECT_EQ(c.index, index) << c.key;
    }
}

TEST_F(AccessTest, StoredKeyGivesItsInstanceNumber)
{
    // Despite the method's name, the result is the instance number at the end of the key. It falls
    // back to 0 when the suffix is no number or when there is no suffix at all.
    CinfoBrief para("AUDIO.PARA", "", mgr.m_items);
    EXPECT_EQ(3, mgr.CalculateInvalidIndex(para, "AUDIO.PARA.3"));
    EXPECT_EQ(0, mgr.CalculateInvalidIndex(para, "AUDIO.PARA.x"));
    CinfoBrief mute("AUDIO.MUTE", "", mgr.m_items);
    EXPECT_EQ(0, mgr.CalculateInvalidIndex(mute, "AUDIO.MUTE"));
}

// ---- writes ----

TEST_F(AccessTest, SingleWriteChecksKeyRangeAndAccess)
{
    // "5.0" lies between 4 and 6 but is still refused, so the range takes whole numbers. Writing
    // "x" to AUDIO.RO repeats its current value and still gives CONFIG_READ_ONLY, so access is
    // judged before the shortcut for equal values.
    struct {
        const char *key;
        const char *value;
        u32 rc;
    } cases[] = {
        { "AUDIO.LEVEL", "6", CONFIG_INVALID_VALUE },  // [4,6) leaves 6 out
        { "AUDIO.LEVEL", "3", CONFIG_INVALID_VALUE },
        { "AUDIO.LEVEL", "5.0", CONFIG_INVALID_VALUE },
        { "AUDIO.RO", "y", CONFIG_READ_ONLY },
        { "AUDIO.RO", "x", CONFIG_READ_ONLY },
        { "AUDIO.PARA.4", "1", CONFIG_INVALID_KEY },
        { "NO.SUCH", "1", CONFIG_INVALID_KEY },
    };
    auto before = AllValues();
    for (const auto &c : cases) {
        EXPECT_EQ(c.rc, Set(c.key, c.value)) << c.key << "=" << c.value;
    }
    EXPECT_EQ(before, AllValues());
    EXPECT_TRUE(mgr.m_changedItems.empty());
}

TEST_F(AccessTest, SingleWriteChangesMemoryAndNamesTheNotifyList)
{
    // The old entry must vanish from the result. NMS is not written in the default text; it is
    // expected on items that have a notify list there, while AUDIO.LEVEL, which has none, ends
    // with an empty list.
    std::vector<std::string> modules = { "stale" };
    ASSERT_EQ(0u, mgr.SetValue("audio.para.2", "42", modules));
    EXPECT_EQ((std::vector<std::string>{ "AUDIO", "NMS" }), modules);
    EXPECT_EQ("42", Get("AUDIO.PARA.2"));
    EXPECT_EQ("1", Cur("AUDIO.PARA", 1));
    // Pending changes are recorded under the item name, not under the instance key "AUDIO.PARA.2"
    // that was written. With the store off the record stays here.
    EXPECT_EQ(1u, mgr.m_changedItems.count("AUDIO.PARA"));
    EXPECT_TRUE(mgr.m_updateQueue.empty());  // store off: nothing handed over

    ASSERT_EQ(0u, mgr.SetValue("AUDIO.LEVEL", "5", modules));
    EXPECT_TRUE(modules.empty());  // no notify list
}

TEST_F(AccessTest, WritingTheSameValueChangesNothing)
{
    // The store is turned on so that the check of the queue means something: with the store off a
    // real change would leave the queue empty as well.
    NuviOmConfigSetIsUseDb(true);
    std::vector<std::string> modules = { "stale" };
    ASSERT_EQ(0u, mgr.SetValue("AUDIO.MUTE", "false", modules));
    EXPECT_TRUE(modules.empty());
    EXPECT_TRUE(mgr.m_changedItems.empty());
    EXPECT_TRUE(mgr.m_updateQueue.empty());
}

TEST_F(AccessTest, StrictBatchIsAllOrNothingWithTheFirstFailingCode)
{
    // The batch is a sorted map, so the first failure is the first in key order, not in the order
    // written here. In the second row AUDIO.LEVEL is judged before AUDIO.RO and its range error
    // wins; in the first row "5" passes and the read-only error shows. AUDIO.MUTE is valid in each
    // row and must still not be applied.
    struct {
        std::map<std::string, std::string> batch;
        u32 rc;
    } cases[] = {
        { { { "AUDIO.MUTE", "true" }, { "AUDIO.RO", "y" }, { "AUDIO.LEVEL", "5" } }, CONFIG_READ_ONLY },
        { { { "AUDIO.MUTE", "true" }, { "AUDIO.RO", "y" }, { "AUDIO.LEVEL", "9" } }, CONFIG_INVALID_VALUE },
        { { { "AUDIO.MUTE", "true" }, { "AUDIO.PARA.7", "1" } }, CONFIG_INVALID_KEY },
    };
    auto before = AllValues();
    for (const auto &c : cases) {
        ConfigNotifyMap notifications;
        EXPECT_EQ(c.rc, mgr.SetValue(c.batch, notifications, false));
        EXPECT_TRUE(notifications.empty());
    }
    EXPECT_EQ(before, AllValues());
    EXPECT_TRUE(mgr.m_changedItems.empty());
}

TEST_F(AccessTest, BatchNotifiesEveryModuleOfTheChangedInstances)
{
    // The entry must be gone afterwards, which shows that the map is rebuilt and not added to.
    ConfigNotifyMap notifications = { { "STALE", {} } };
    // AUDIO.LEVEL=4 and AUDIO.PARA.2=1 repeat the current values, so neither appears in the
    // expected notifications. The lower-case key is reported in upper case.
    std::map<std::string, std::string> batch = {
        { "audio.para.1", "5" }, { "AUDIO.MUTE", "true" }, { "AUDIO.LEVEL", "4" }, { "AUDIO.PARA.2", "1" }
    };
    ASSERT_EQ(0u, mgr.SetValue(batch, notifications, false));
    ConfigNotifyMap expected = {
        { "AUDIO", { { "AUDIO.MUTE", "true" }, { "AUDIO.PARA.1", "5" } } },
        { "NMS", { { "AUDIO.MUTE", "true" }, { "AUDIO.PARA.1", "5" } } },
        { "VIDEO", { { "AUDIO.MUTE", "true" } } },
    };
    EXPECT_EQ(expected, notifications);
    EXPECT_EQ("5", Get("AUDIO.PARA.1"));
    EXPECT_EQ("true", Get("AUDIO.MUTE"));
}

TEST_F(AccessTest, RestoreAppliesTheUserBackupLeniently)
{
    ConfigNotifyMap notifications;
    EXPECT_EQ(0u, mgr.Restore(notifications));  // store off: the file is not read

    NuviOmConfigSetIsUseDb(true);
    EXPECT_EQ(CONFIG_NO_BACKUP, mgr.Restore(notifications));

    // Each line is key, value and a closing comma. The value out of range, the read-only item and
    // the unknown key are skipped without failing the call. The two remaining lines both notify
    // AUDIO, hence the 2 below.
    ASSERT_TRUE(WriteFile(NuviOmConfigGetUserBackupPath(),
                          "AUDIO.LEVEL,9,\nAUDIO.MUTE,true,\nAUDIO.PARA.3,8,\nAUDIO.RO,y,\nNO.SUCH,1,\n"));
    EXPECT_EQ(0u, mgr.Restore(notifications));
    EXPECT_EQ("4", Cur("AUDIO.LEVEL"));
    EXPECT_EQ("true", Cur("AUDIO.MUTE"));
    EXPECT_EQ("8", Cur("AUDIO.PARA", 3));
    EXPECT_EQ("x", Cur("AUDIO.RO"));
    EXPECT_EQ(2u, notifications["AUDIO"].size());
}

// ---- hand-off to the update task ----

std::atomic<int> g_updateWakes{ 0 };

u32 CountUpdateWake(TagMsgBlock *b)
{
    if (b->msgId == 0) {
        g_updateWakes++;
    }
    return 0;
}

TEST_F(AccessTest, UpdateTaskGetsCopiesNotTheLiveItems)
{
    NuviOmConfigSetIsUseDb(true);
    // The counter is global and must be zero before the task starts, or wake-ups counted earlier
    // would satisfy the waits below.
    g_updateWakes = 0;
    nuvi::testing::TaskLoop update(CONFIG_UPDATE_TASK, CountUpdateWake);

    ASSERT_EQ(0u, Set("AUDIO.PARA.1", "5"));
    ASSERT_EQ(1u, mgr.m_updateQueue.size());
    EXPECT_TRUE(mgr.m_changedItems.empty());
    EXPECT_TRUE(nuvi::testing::WaitFor([] { return g_updateWakes.load() == 1; }));

    // Later writes change the live item, not the queued copy.
    ASSERT_EQ(0u, Set("AUDIO.PARA.1", "6"));
    // This bypasses SetValue, so it adds no queue entry. It changes a position that the first copy
    // also holds, and a copy sharing data with the live item would now show "77".
    Item("AUDIO.PARA").values[0].value = "77";
    ASSERT_EQ(2u, mgr.m_updateQueue.size());
    const ConfigItemCopies &first = mgr.m_updateQueue.front();
    ASSERT_EQ(1u, first.count("AUDIO.PARA"));
    EXPECT_EQ("5", first.at("AUDIO.PARA").values[1].value);
    EXPECT_EQ("1", first.at("AUDIO.PARA").values[0].value);
    EXPECT_EQ("6", mgr.m_updateQueue.back().at("AUDIO.PARA").values[1].value);
    EXPECT_TRUE(nuvi::testing::WaitFor([] { return g_updateWakes.load() == 2; }));

    // A batch hands over once, with every changed item.
    ConfigNotifyMap notifications;
    ASSERT_EQ(0u, mgr.SetValue({ { "AUDIO.MUTE", "true" }, { "AUDIO.LEVEL", "5" } }, notifications, false));
    // One entry for the whole batch, with both items inside, lets the update task receive them
    // together.
    ASSERT_EQ(3u, mgr.m_updateQueue.size());
    EXPECT_EQ(2u, mgr.m_updateQueue.back().size());
}

// ---- watches ----

TEST_F(AccessTest, WatchAddsTheModuleToEveryMatchingItem)
{
    EXPECT_EQ(0u, mgr.Watch("audio", "pontivar"));
    for (const char *name : { "AUDIO.PARA", "AUDIO.PARA.X", "AUDIO.MUTE", "AUDIO.LEVEL", "AUDIO.RO" }) {
        EXPECT_EQ(1u, Item(name).notifyModules.count("PONTIVAR")) << name;
    }
    EXPECT_EQ(0u, Item("AUDIOX.A").notifyModules.count("PONTIVAR"));

    // AUDIO.PARA is an item and also has an item below it. The exact item is chosen, so the watch
    // does not spread to AUDIO.PARA.X.
    EXPECT_EQ(0u, mgr.Watch("AUDIO.PARA", "Coop"));
    EXPECT_EQ(1u, Item("AUDIO.PARA").notifyModules.count("COOP"));
    EXPECT_EQ(0u, Item("AUDIO.PARA.X").notifyModules.count("COOP"));

    // Module names are stored in upper case in a set, so the same module in two spellings is kept
    // once and a repeated watch still succeeds.
    EXPECT_EQ(0u, mgr.Watch("AUDIO.LEVEL", "coop"));
    EXPECT_EQ(0u, mgr.Watch("AUDIO.LEVEL", "COOP"));
    EXPECT_EQ((std::set<std::string>{ "COOP", "PONTIVAR" }), Item("AUDIO.LEVEL").notifyModules);

    // Watches work on whole items: neither a partial name such as "AUDI" nor an instance key is
    // accepted. An unknown module gives its own code, so the caller can tell which argument was
    // wrong.
    EXPECT_EQ(CONFIG_INVALID_KEY, mgr.Watch("AUDI", "coop"));
    EXPECT_EQ(CONFIG_INVALID_KEY, mgr.Watch("AUDIO.PARA.1", "coop"));
    EXPECT_EQ(CONFIG_INVALID_MODULE, mgr.Watch("AUDIO", "nosuchmodule"));
    EXPECT_EQ(CONFIG_INVALID_MODULE, mgr.Unwatch("AUDIO", "nosuchmodule"));
    EXPECT_EQ(CONFIG_INVALID_KEY, mgr.Unwatch("AUDI", "coop"));
}

TEST_F(AccessTest, UnwatchRemovesEvenADefaultFileMember)
{
    EXPECT_EQ(0u, mgr.Unwatch("AUDIO.MUTE", "video"));
    EXPECT_EQ(0u, mgr.Unwatch("AUDIO.MUTE", "coop"));  // absent: ignored
    std::vector<std::string> modules;
    ASSERT_EQ(0u, mgr.SetValue("AUDIO.MUTE", "true", modules));
    EXPECT_EQ((std::vector<std::string>{ "AUDIO", "NMS" }), modules);

    EXPECT_EQ(0u, mgr.Watch("LIST.TWO", "web"));
    ConfigNotifyMap notifications;
    ASSERT_EQ(0u, mgr.SetValue({ { "LIST.TWO.1", "z" } }, notifications, false));
    // NMS does not appear here: a watch adds just the module it names, unlike a notify list from
    // the default text. The notification carries the instance key that was written.
    EXPECT_EQ((ConfigNotifyMap{ { "WEB", { { "LIST.TWO.1", "z" } } } }), notifications);
}

// ---- custom checkers ----

struct CheckRequest {
    std::string task;
    u32 length;
    std::string proc;
    std::string key;
    std::string value;
};

// Guards the recorded requests: the checker tasks append to them while a test reads them.
std::mutex g_checkLock;
std::vector<CheckRequest> g_checks;

// Decodes a checker request: 16 bytes of process name, then one NuviOmConfigItem. The record is
// copied out because byte 16 of the data need not be aligned for it, and strnlen keeps an
// unterminated text inside its field. A request of another size is still recorded, with its length
// and empty texts, so a layout change shows up in the tests.
void RecordCheck(TagMsgBlock *b)
{
    CheckRequest r{ b->recvTaskName, b->dataLen, "", "", "" };
    if (b->data != nullptr && b->dataLen == 16 + sizeof(NuviOmConfigItem)) {
        const char *p = static_cast<const char *>(b->data);
        NuviOmConfigItem item;
        std::memcpy(&item, p + 16, sizeof(item));
        r.proc.assign(p, strnlen(p, 16));
        r.key.assign(item.key.name, strnlen(item.key.name, sizeof(item.key.name)));
        r.value.assign(item.value.text, strnlen(item.value.text, sizeof(item.value.text)));
    }
    std::lock_guard<std::mutex> lock(g_checkLock);
    g_checks.push_back(r);
}

// Returns a copy made under the lock, so a test can inspect it while checker tasks are still
// running.
std::vector<CheckRequest> Checks()
{
    std::lock_guard<std::mutex> lock(g_checkLock);
    return g_checks;
}

template <u32 Verdict> u32 AnswerVerdict(TagMsgBlock *b)
{
    // Recording comes before the answer because the answer releases the waiting writer. In the
    // other order a test could call Checks() before its request was in the list.
    RecordCheck(b);
    u32 verdict = Verdict;
    (void)OsMsgSynSendResp(b, &verdict, sizeof(verdict));
    return 0;
}

// Takes the request but never answers it, so the writer has to run into its time-out. AnswerEmpty
// differs in that it does answer, with no verdict inside.
u32 AnswerNothing(TagMsgBlock *b)
{
    RecordCheck(b);
    return 0;
}

u32 AnswerEmpty(TagMsgBlock *b)
{
    RecordCheck(b);
    (void)OsMsgSynSendResp(b, nullptr, 0);
    return 0;
}

class CheckerTest : public AccessTest {
protected:
    nuvi::testing::TaskLoop refuse{ "chk_refuse", AnswerVerdict<5> };
    nuvi::testing::TaskLoop accept{ "chk_accept", AnswerVerdict<0> };
    nuvi::testing::TaskLoop empty{ "chk_empty", AnswerEmpty };

    void SetUp() override
    {
        // The base set-up builds the manager on which Register works. The request list is global
        // and is cleared afterwards, so each test counts its own requests.
        AccessTest::SetUp();
        std::lock_guard<std::mutex> lock(g_checkLock);
        g_checks.clear();
    }
    void Register(const char *key, const char *proc, const char *task)
    {
        // The key is zeroed first, so the bytes behind the copied name are defined. A failed
        // ASSERT leaves this helper but not the calling test.
        tagNuviOmConfigKey k{};
        ASSERT_EQ(0u, strcpy_s(k.name, sizeof(k.name), key));
        EXPECT_EQ(0u, mgr.RegCustomChecker(k, ConfigCheckerMsg{ proc, task }));
    }
};

TEST_F(CheckerTest, RefusalIsTheWriteResultAndChangesNothing)
{
    // Registering the item in lower case guards all its instances: the write to AUDIO.PARA.2 is
    // judged. The request names the item and not the instance, so the checker sees "AUDIO.PARA".
    Register("audio.para", CONFIG_SERVER_PROC, "chk_refuse");
    EXPECT_EQ(5u, Set("AUDIO.PARA.2", "9"));
    EXPECT_EQ("1", Cur("AUDIO.PARA", 2));
    EXPECT_TRUE(mgr.m_changedItems.empty());
    auto checks = Checks();
    ASSERT_EQ(1u, checks.size());
    EXPECT_EQ("chk_refuse", checks[0].task);
    // The 1176 bytes are the 16 of the process name plus 1160 for the item record. A checker in
    // another process relies on this layout, so a change of the record size must fail here.
    EXPECT_EQ(1176u, checks[0].length);
    EXPECT_EQ(CONFIG_SERVER_PROC, checks[0].proc);
    EXPECT_EQ("AUDIO.PARA", checks[0].key);
    EXPECT_EQ("9", checks[0].value);

    ConfigNotifyMap notifications;
    // The same batch runs twice. With false the refusal of AUDIO.PARA also stops AUDIO.MUTE and
    // its verdict 5 is the result; with true the refused key is skipped, the rest is applied and
    // the call returns 0.
    EXPECT_EQ(5u, mgr.SetValue({ { "AUDIO.MUTE", "true" }, { "AUDIO.PARA", "3" } }, notifications, false));
    EXPECT_EQ("false", Cur("AUDIO.MUTE"));
    EXPECT_EQ(0u, mgr.SetValue({ { "AUDIO.MUTE", "true" }, { "AUDIO.PARA", "3" } }, notifications, true));
    EXPECT_EQ("true", Cur("AUDIO.MUTE"));
    EXPECT_EQ("1", Cur("AUDIO.PARA"));
}

TEST_F(CheckerTest, AcceptingCheckerLetsTheWriteThrough)
{
    Register("AUDIO.PARA", CONFIG_SERVER_PROC, "chk_accept");
    // The second registration reports success but has no effect. Had it replaced the first, the
    // write below would return 5.
    Register("Audio.Para", CONFIG_SERVER_PROC, "chk_refuse");  // first registration stays
    ASSERT_EQ(1u, mgr.m_checkers.size());
    EXPECT_EQ(0u, Set("audio.para", "9"));
    EXPECT_EQ("9", Cur("AUDIO.PARA"));
    auto checks = Checks();
    ASSERT_EQ(1u, checks.size());
    EXPECT_EQ("chk_accept", checks[0].task);
}

TEST_F(CheckerTest, OnlyGuardedKeysWithValidValuesAreSent)
{
    Register("AUDIO.PARA", CONFIG_SERVER_PROC, "chk_refuse");
    EXPECT_EQ(0u, Set("AUDIO.LEVEL", "5"));            // no checker
    // The checker comes last, after the key and the range have passed. Had it been asked, it would
    // have answered 5; the empty request list confirms that it was not.
    EXPECT_EQ(CONFIG_INVALID_VALUE, Set("AUDIO.PARA.1", "1000"));  // own range first
    EXPECT_EQ(CONFIG_INVALID_KEY, Set("AUDIO.PARA.7", "1"));
    EXPECT_TRUE(Checks().empty());
}

TEST_F(CheckerTest, UnreachableCheckerRefusesTheGuardedKey)
{
    Register("AUDIO.PARA", CONFIG_SERVER_PROC, "chk_none");             // no such task
    // Both this process name and the task name for LIST.TWO have exactly 16 characters, which
    // leaves no room for the terminating null in a 16-byte name.
    Register("AUDIO.MUTE", "process_name_16c", "chk_accept");           // name too long to address
    Register("AUDIO.LEVEL", CONFIG_SERVER_PROC, "chk_empty");           // answer without a verdict
    Register("LIST.TWO", CONFIG_SERVER_PROC, "task_name_is_16c");
    Register("AUDIO.PARA.X", CONFIG_SERVER_PROC, "chk_accept");
    EXPECT_EQ(CONFIG_CHECKER_UNREACHABLE, Set("AUDIO.PARA.1", "2"));
    EXPECT_EQ(CONFIG_CHECKER_UNREACHABLE, Set("AUDIO.MUTE", "true"));
    EXPECT_EQ(CONFIG_CHECKER_UNREACHABLE, Set("AUDIO.LEVEL", "5"));
    EXPECT_EQ(CONFIG_CHECKER_UNREACHABLE, Set("LIST.TWO.1", "z"));
    // A value too long for the request record cannot be judged either.
    EXPECT_EQ(CONFIG_CHECKER_UNREACHABLE, Set("AUDIO.PARA.X", std::string(1024, 'v')));
    // 1023 characters and the terminating null make 1024, the longest value that still reaches the
    // checker. One more character and it is refused before being sent.
    EXPECT_EQ(0u, Set("AUDIO.PARA.X", std::string(1023, 'v')));
    EXPECT_EQ("1", Cur("AUDIO.PARA", 1));
    EXPECT_EQ("false", Cur("AUDIO.MUTE"));
    EXPECT_EQ("4", Cur("AUDIO.LEVEL"));
    EXPECT_EQ("q", Cur("LIST.TWO", 1));
    auto checks = Checks();
    // Five of the six writes fail, but two requests arrive: the one answered without a verdict and
    // the accepted 1023-character value. The others stopped before any task saw them, as the names
    // could not be reached or the value did not fit.
    ASSERT_EQ(2u, checks.size());
    EXPECT_EQ("chk_empty", checks[0].task);
}

TEST_F(CheckerTest, SilentCheckerTimesOutAndRefuses)
{
    nuvi::testing::TaskLoop silent("chk_silent", AnswerNothing);
    Register("AUDIO.PARA", CONFIG_SERVER_PROC, "chk_silent");
    Register("AUDIO.MUTE", CONFIG_SERVER_PROC, "chk_accept");
    // The request is delivered but left unanswered, so this call blocks until the wait runs out. A
    // time-out gives the same code as a missing task, and the value stays as it was.
    EXPECT_EQ(CONFIG_CHECKER_UNREACHABLE, Set("AUDIO.PARA", "3"));
    EXPECT_EQ("1", Cur("AUDIO.PARA"));
    // The thread can ask again after the time-out.
    EXPECT_EQ(0u, Set("AUDIO.MUTE", "true"));
    EXPECT_EQ("true", Cur("AUDIO.MUTE"));
}

// ---- import ----

class ImportTest : public AccessTest {
protected:
    void SetUp() override
    {
        AccessTest::SetUp();
        // Needed by nearly all import tests: with the store off ImportFile returns 0 and applies
        // nothing.
        NuviOmConfigSetIsUseDb(true);
    }
    u32 Import(const std::string &text, ConfigNotifyMap &notifications)
    {
        return mgr.ImportFile(text.c_str(), notifications);
    }
    static std::string Doc(const std::string &items)
    {
        return "<ConfigTable version=\"2.0\">" + items + "</ConfigTable>";
    }
};

TEST_F(ImportTest, ExportedValuesImportWithoutChange)
{
    // Round trip of the untouched defaults, including the encrypted password and the empty second
    // block list value. As every value equals the live one, nothing is notified and nothing is
    // marked as changed.
    std::string text;
    ASSERT_EQ(0u, CConfigXml::GetInstance()->GenerateXmlFile(text, "1.0", mgr.m_items));
    auto before = AllValues();
    ConfigNotifyMap notifications;
    EXPECT_EQ(0u, Import(text, notifications));
    EXPECT_TRUE(notifications.empty());
    EXPECT_EQ(before, AllValues());
    EXPECT_TRUE(mgr.m_changedItems.empty());
}

TEST_F(ImportTest, ImportAppliesWhatPassesAndSkipsTheRest)
{
    // LIST.TWO holds two values, so the third one, "c", is dropped while the first two are taken.
    // The out-of-range, read-only, non-exportable and unknown items are skipped and the call still
    // returns 0.
    std::string text = Doc(R"(<cfg name="list.two" count="3"><val>a</val><val>b</val><val>c</val></cfg>)"
                           R"(<cfg name="AUDIO.MUTE"><val>true</val></cfg>)"
                           R"(<cfg name="AUDIO.LEVEL"><val>6</val></cfg>)"
                           R"(<cfg name="AUDIO.RO"><val>changed</val></cfg>)"
                           R"(<cfg name="NET.HIDDEN"><val>changed</val></cfg>)"
                           R"(<cfg name="NO.SUCH"><val>1</val></cfg>)");
    ConfigNotifyMap notifications;
    EXPECT_EQ(0u, Import(text, notifications));
    EXPECT_EQ("a", Cur("LIST.TWO", 0));
    EXPECT_EQ("b", Cur("LIST.TWO", 1));
    EXPECT_EQ("true", Cur("AUDIO.MUTE"));
    EXPECT_EQ("4", Cur("AUDIO.LEVEL"));
    EXPECT_EQ("x", Cur("AUDIO.RO"));
    EXPECT_EQ("h", Cur("NET.HIDDEN"));
    EXPECT_EQ((ConfigNotifyMap{ { "AUDIO", { { "AUDIO.MUTE", "true" } } },
                                { "NMS", { { "AUDIO.MUTE", "true" } } },
                                { "VIDEO", { { "AUDIO.MUTE", "true" } } } }),
              notifications);
    ASSERT_EQ(1u, mgr.m_updateQueue.size());
    // The queue entry holds two items although the notifications mention one: LIST.TWO changed
    // too, but no module is on its notify list.
    EXPECT_EQ(2u, mgr.m_updateQueue.front().size());
}

TEST_F(ImportTest, UnreadableTextChangesNothing)
{
    std::string good = Doc(R"(<cfg name="AUDIO.MUTE"><val>true</val></cfg>)");
    std::string many = "<cfg name=\"AUDIO.MUTE\" count=\"501\"><val>true</val></cfg>";
    // Most rows carry AUDIO.MUTE=true, so applying part of a refused text would show in the
    // snapshot. The last row repeats a name in different case, which counts as a duplicate.
    struct {
        std::string text;
        u32 rc;
    } cases[] = {
        { good.substr(0, good.size() / 2), CONFIG_XML_NOT_WELL_FORMED },
        { "", CONFIG_XML_NOT_WELL_FORMED },
        { "<<<>>>", CONFIG_XML_NOT_WELL_FORMED },
        { "<Other version=\"1\"><cfg name=\"AUDIO.MUTE\"><val>true</val></cfg></Other>", CONFIG_XML_NO_ROOT },
        { "<ConfigTable version=\"  \"><cfg name=\"AUDIO.MUTE\"><val>true</val></cfg></ConfigTable>",
          CONFIG_XML_NO_VERSION },
        { Doc("<cfg name=\"AUDIO.MUTE\"></cfg>"), CONFIG_XML_INVALID_ITEM },
        { Doc(many), CONFIG_XML_INVALID_ITEM },  // 501 values: refused by the reader
        { Doc("<cfg name=\"AUDIO.MUTE\"><val>true</val></cfg><cfg name=\"audio.mute\"><val>true</val></cfg>"),
          CONFIG_XML_DUPLICATE },
    };
    auto before = AllValues();
    for (const auto &c : cases) {
        ConfigNotifyMap notifications;
        EXPECT_EQ(c.rc, Import(c.text, notifications)) << c.text;
        EXPECT_TRUE(notifications.empty());
    }
    ConfigNotifyMap notifications;
    // A null text is handled like one that is not well formed and is not dereferenced.
    EXPECT_EQ(CONFIG_XML_NOT_WELL_FORMED, mgr.ImportFile(nullptr, notifications));
    EXPECT_EQ(before, AllValues());
    EXPECT_TRUE(mgr.m_updateQueue.empty());
}

TEST_F(ImportTest, WithoutTheStoreNothingIsImported)
{
    NuviOmConfigSetIsUseDb(false);
    ConfigNotifyMap notifications;
    EXPECT_EQ(0u, Import(Doc(R"(<cfg name="AUDIO.MUTE"><val>true</val></cfg>)"), notifications));
    EXPECT_EQ("false", Cur("AUDIO.MUTE"));
}

TEST_F(ImportTest, BlockListIsJoinedIntoItsFirstValue)
{
    // The mark shows that the second value is not touched. Both imported parts go into value 0,
    // "abc" and "def" giving "abcdef".
    Item("DEVM.NET.PORT.BLOCKLIST").values[1].value = "kept";
    ConfigNotifyMap notifications;
    EXPECT_EQ(0u, Import(Doc(R"(<cfg name="DEVM.NET.PORT.BLOCKLIST" count="2"><val>abc</val><val>def</val></cfg>)"),
                         notifications));
    EXPECT_EQ("abcdef", Cur("DEVM.NET.PORT.BLOCKLIST", 0));
    EXPECT_EQ("kept", Cur("DEVM.NET.PORT.BLOCKLIST", 1));
}

TEST_F(ImportTest, AccessPointSwitchFallsBackWithoutNameOrPassword)
{
    struct {
        const char *ssid;
        const char *livePassword;
        const char *enable;
    } cases[] = {
        { "", "secret", "false" },      // imported name empty: default
        { "Home", "", "false" },        // live password empty: default
        { "Home", "secret", "true" },   // both given: the imported value
    };
    for (const auto &c : cases) {
        Item("DEVM.WIFI.AP.PASSWORD").values[0].value = c.livePassword;
        // The imported switch differs from the live one, so a kept value shows.
        Item("DEVM.WIFI.AP.ENABLE").values[0].value = std::string(c.enable) == "true" ? "false" : "true";
        ConfigNotifyMap notifications;
        // The password is not in the imported text, so the live one set above decides. In the
        // first row the live switch is "true" and the text asks for "true", but the empty name
        // sends it to its default, "false".
        std::string text = Doc(std::string("<cfg name=\"DEVM.WIFI.AP.SSID\"><val>") + c.ssid +
                               "</val></cfg><cfg name=\"DEVM.WIFI.AP.ENABLE\"><val>true</val></cfg>");
        EXPECT_EQ(0u, Import(text, notifications));
        EXPECT_EQ(c.enable, Cur("DEVM.WIFI.AP.ENABLE")) << c.ssid << "/" << c.livePassword;
    }
}

TEST_F(ImportTest, ImportedKeysAreJudgedByTheirCheckers)
{
    nuvi::testing::TaskLoop refuse("imp_refuse", AnswerVerdict<5>);
    tagNuviOmConfigKey k{};
    ASSERT_EQ(0u, strcpy_s(k.name, sizeof(k.name), "AUDIO.MUTE"));
    ASSERT_EQ(0u, mgr.RegCustomChecker(k, ConfigCheckerMsg{ CONFIG_SERVER_PROC, "imp_refuse" }));
    ConfigNotifyMap notifications;
    // An import is lenient about refusals: the verdict 5 for AUDIO.MUTE is not returned, and
    // AUDIO.LEVEL, which has no checker, is still applied.
    EXPECT_EQ(0u, Import(Doc(R"(<cfg name="AUDIO.MUTE"><val>true</val></cfg>)"
                             R"(<cfg name="AUDIO.LEVEL"><val>5</val></cfg>)"),
                         notifications));
    EXPECT_EQ("false", Cur("AUDIO.MUTE"));
    EXPECT_EQ("5", Cur("AUDIO.LEVEL"));
}

// The change lines of an import go to the system log; a secret's value never
// does. Runs as a program of its own that is the log server "omlog".
const char kLogChildEnv[] = "NUVI_ACCESS_LOG_CHILD";
std::mutex g_logLock;
std::vector<std::string> g_systemTexts;

// Plays the log server for the child process. Texts are collected under the lock because the test
// reads them meanwhile. Requests sent synchronously must be answered or the sender would go on
// waiting: a module registration gets a one-byte id, any other request a u32 status of 0.
u32 FakeLogServer(TagMsgBlock *b)
{
    if (b->msgId == PLOG_MSG_RECORD_SYSTEM && b->data != nullptr && b->dataLen >= sizeof(PlogRecord)) {
        PlogRecord r;
        std::memcpy(&r, b->data, sizeof(r));
        std::lock_guard<std::mutex> lock(g_logLock);
        g_systemTexts.emplace_back(r.text, strnlen(r.text, sizeof(r.text)));
    }
    if (b->kind == OS_MSG_KIND_SYN_REQ) {
        if (b->msgId == PLOG_MSG_REG_MODULE_NAME) {
            u8 id = 7;
            (void)OsMsgSynSendResp(b, &id, 1);
        } else {
            u32 status = 0;
            (void)OsMsgSynSendResp(b, &status, sizeof(status));
        }
    }
    return 0;
}

std::vector<std::string> SystemTextsWith(const std::string &part)
{
    std::lock_guard<std::mutex> lock(g_logLock);
    std::vector<std::string> out;
    for (const std::string &t : g_systemTexts) {
        if (t.find(part) != std::string::npos) {
            out.push_back(t);
        }
    }
    return out;
}

TEST(ImportLog, ChangeLineHidesTheValueOfASecret)
{
    // Without the variable this is the parent, which starts the same program again and judges its
    // result. The child finds the variable set and runs the part below, where it can take the log
    // server's process name instead of the one the other tests use.
    if (getenv(kLogChildEnv) == nullptr) {
        char self[PATH_MAX] = { 0 };
        // readlink adds no terminating null. Leaving out the last byte of the zeroed buffer keeps
        // the path terminated.
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
        setenv(kLogChildEnv, "1", 1);
        std::string out;
        bool ok = nuvi::testing::RunProgram({ self, "--gtest_filter=ImportLog.*" }, &out);
        unsetenv(kLogChildEnv);
        EXPECT_TRUE(ok) << out;
        // Success alone is not enough, as a filter that matches no test can also end without a
        // failure. This line proves that the child really ran its one test.
        EXPECT_NE(std::string::npos, out.find("[  PASSED  ] 1 test")) << out;
        return;
    }
    // Ends the child if a wait hangs, so the parent does not wait for it without end.
    alarm(60);
    ASSERT_EQ(0u, OsMsgInit(PLOG_SERVER_PROC_NAME));
    // Both server tasks must be up before the log client is initialised, because its registration
    // requests are answered by them.
    nuvi::testing::TaskLoop task(PLOG_SERVER_TASK_NAME, FakeLogServer);
    nuvi::testing::TaskLoop init(PLOG_SERVER_INIT_TASK_NAME, FakeLogServer);
    ASSERT_EQ(0u, NuviOmLogClientInit(CONFIG_SERVER_PROC, (u32)strlen(CONFIG_SERVER_PROC)));
    TempDir tmp;
    ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), (u32)tmp.path().size()));
    nuvi_config_mgr mgr;
    std::string version;
    ASSERT_EQ(0u, CConfigXml::GetInstance()->ParseCfgFile(kDefaults, version, mgr.m_items));
    nuvi_config_mgr::SetInstance(&mgr);
    NuviOmConfigSetIsUseDb(true);
    ConfigNotifyMap notifications;
    EXPECT_EQ(0u, mgr.ImportFile("<ConfigTable version=\"2\">"
                                 "<cfg name=\"DEVM.WIFI.AP.PASSWORD\"><val>newsecret</val></cfg>"
                                 "<cfg name=\"AUDIO.MUTE\"><val>true</val></cfg></ConfigTable>",
                                 notifications));
    // The live item holds the new password in plain text, so the hidden value below is a matter of
    // the log line and not of a write that failed.
    EXPECT_EQ("newsecret", mgr.m_items.at("DEVM.WIFI.AP.PASSWORD")->values[0].value);
    // Log lines arrive some time after the import returns. Waiting for both makes the comparisons
    // below stable and gives the final search for the secret something to search.
    EXPECT_TRUE(nuvi::testing::WaitFor([] {
        return SystemTextsWith("Configuration has changed, configName:").size() == 2;
    }));
    EXPECT_EQ((std::vector<std::string>{
                  "Configuration has changed, configName:DEVM.WIFI.AP.PASSWORD, configValue:******." }),
              SystemTextsWith("DEVM.WIFI.AP.PASSWORD"));
    EXPECT_EQ((std::vector<std::string>{ "Configuration has changed, configName:AUDIO.MUTE, configValue:true." }),
              SystemTextsWith("AUDIO.MUTE"));
    EXPECT_TRUE(SystemTextsWith("newsecret").empty());
    nuvi_config_mgr::SetInstance(nullptr);
    NuviOmConfigSetIsUseDb(false);
}

// ---- special keys ----

TEST_F(AccessTest, RandomNameHasASuffixBelowAMillion)
{
    // The pattern allows 0 to 999999 without leading zeros: "N_0" and "N_42" match, "N_007" and
    // "N_1000000" do not. A single draw could pass by luck, hence the loop.
    std::regex form("N_(0|[1-9][0-9]{0,5})");
    for (int i = 0; i < 20; i++) {
        std::string out;
        mgr.GenerateRandom("N", out);
        EXPECT_TRUE(std::regex_match(out, form)) << out;
    }
}

TEST_F(AccessTest, AccessPointDefaultNameGetsARandomSuffix)
{
    std::regex form("Pontivar_(0|[1-9][0-9]{0,5})");
    g_configDbFound = false;  // first start: the current name follows
    mgr.InitChangeDefault();
    EXPECT_TRUE(std::regex_match(Cur(CONFIG_KEY_AP_SSID), form)) << Cur(CONFIG_KEY_AP_SSID);
    EXPECT_EQ(Item(CONFIG_KEY_AP_SSID).values[0].defaultValue, Cur(CONFIG_KEY_AP_SSID));

    g_configDbFound = true;
    // The first part already replaced the default name, so value and default are both put back to
    // "Pontivar". The current value is then changed to act as one loaded from the database.
    Item(CONFIG_KEY_AP_SSID).values[0] = VALUES("Pontivar");
    Item(CONFIG_KEY_AP_SSID).values[0].value = "FromDb";
    mgr.InitChangeDefault();
    // With a database found, the user's name must survive and just the default receives the
    // suffix.
    EXPECT_EQ("FromDb", Cur(CONFIG_KEY_AP_SSID));
    EXPECT_TRUE(std::regex_match(Item(CONFIG_KEY_AP_SSID).values[0].defaultValue, form));
}

TEST_F(AccessTest, SavedIpSettingsAreAppliedAndTheFileDeleted)
{
    EXPECT_FALSE(mgr.InitCheckIp());  // no file
    std::string path = NuviOmConfigGetResetSaveIpPath();
    // Two lines are valid, one is out of range and one names no item. The bad ones are skipped and
    // the result is still true, which tells the caller that a file was found.
    ASSERT_TRUE(WriteFile(path, "DEVM.IP.ADDR,10.0.0.2,\nAUDIO.LEVEL,9,\nNO.SUCH,1,\nLIST.TWO.1,z,\n"));
    EXPECT_TRUE(mgr.InitCheckIp());
    EXPECT_EQ("10.0.0.2", Cur("DEVM.IP.ADDR"));
    EXPECT_EQ("4", Cur("AUDIO.LEVEL"));
    EXPECT_EQ("z", Cur("LIST.TWO", 1));
    EXPECT_FALSE(nuvi::testing::FileExists(path));
    EXPECT_TRUE(mgr.m_changedItems.empty());  // reaches the store with the start-up flush
}

TEST_F(AccessTest, SessionModeIsSwitchedOnce)
{
    // The path lies under the mount root that SetUp put into the environment. It is this file, not
    // the item's value, that remembers the switch was made.
    std::string marker = tmp.file("mnt/reserved3/log/web_session_mode.txt");
    EXPECT_EQ(marker, ConfigMntRootPath(CONFIG_WEB_SESSION_MARKER));
    EXPECT_TRUE(mgr.InitCheckWebLoginSession());
    EXPECT_EQ("1", Cur(CONFIG_KEY_WEB_SESSION));
    EXPECT_TRUE(nuvi::testing::FileExists(marker));

    Item(CONFIG_KEY_WEB_SESSION).values[0].value = "0";  // a later client write
    // The marker now exists, so the "0" written since the first call is kept. Without it each
    // start would force the value back to "1".
    EXPECT_TRUE(mgr.InitCheckWebLoginSession());
    EXPECT_EQ("0", Cur(CONFIG_KEY_WEB_SESSION));
}

TEST_F(AccessTest, SessionModeWithoutItsItemDoesNothing)
{
    // The map holds plain pointers, so the item is freed before its entry is erased; after the
    // erase nothing would point to it. The call below still returns true but writes no marker.
    delete mgr.m_items.at(CONFIG_KEY_WEB_SESSION);
    mgr.m_items.erase(CONFIG_KEY_WEB_SESSION);
    EXPECT_TRUE(mgr.InitCheckWebLoginSession());
    EXPECT_FALSE(nuvi::testing::FileExists(tmp.file("mnt/reserved3/log/web_session_mode.txt")));
}

}  // namespace
