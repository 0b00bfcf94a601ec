// Tests of the default-file reader and writer and of the capability file:
// result codes on small documents, attribute and value rules, the round
// trip through a real file, the atomic save, and the capability codes with
// the configuration root set in a forked child.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "config_mgr.h"
#include "config_xml.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

namespace {

// An item table that frees its items.
struct Items {
    // The table owns the raw pointers in the map, and the destructor hands them to
    // ConfigFreeItems. Pass an Items by reference: a copy would hold the same pointers, and both
    // destructors would then free them.
    std::map<std::string, CConfigInfo *> map;
    ~Items() { ConfigFreeItems(map); }
    // Looks up with find instead of the map's own operator[], which would insert a null entry for
    // a missing name and upset the later checks on map size. Keys are the normalized names, so an
    // item written as name="a" is found under "A".
    CConfigInfo *operator[](const std::string &k) const
    {
        auto it = map.find(k);
        return it == map.end() ? nullptr : it->second;
    }
};

// Wraps the item markup in a declaration and a root element. Both arguments are pasted in without
// escaping, so markup and entities in them reach the parser exactly as the test wrote them. An
// empty item string gives a valid root without children.
std::string Doc(const std::string &items, const std::string &version = "1.0")
{
    return "<?xml version=\"1.0\"?>\n<ConfigTable version=\"" + version + "\">" + items + "</ConfigTable>";
}

// Flattens one side of the value list, keeping its order: the current values if the flag is true,
// the defaults otherwise. Tests can then compare a whole list, including its length, in one
// expectation.
std::vector<std::string> Values(const CConfigInfo &item, bool current)
{
    std::vector<std::string> out;
    for (const VALUES &v : item.values) {
        out.push_back(current ? v.value : v.defaultValue);
    }
    return out;
}


// GoogleTest builds a new fixture object for each test, so version, items and tmp start fresh. The
// parser is a shared instance and outlives the test, and with it the state it keeps between calls,
// such as the failed item name.
class ConfigXmlTest : public ::testing::Test {
protected:
    // Repeated calls in a test fill the same version and table. A parse empties the table first,
    // so look items up again after calling this; a pointer taken before belongs to the previous
    // contents.
    u32 Parse(const std::string &text)
    {
        return xml->ParseCfgFile(text.c_str(), version, items.map);
    }

    CConfigXml *xml = CConfigXml::GetInstance();
    std::string version;
    Items items;
    TempDir tmp;
};

// ---- result codes ----

struct CodeCase {
    const char *what;
    std::string text;
    u32 code;
};

// The codes follow the stages of a parse: text that is not well formed, then no matching root,
// then no usable version, then a bad item or a repeated name. Element and attribute names match in
// either case, and other elements before the root are skipped.
TEST_F(ConfigXmlTest, ParseGivesOneCodePerFault)
{
    const std::string good = "<cfg name=\"a.b\"><val>1</val></cfg>";
    // The "truncated" case cuts this text in half. It is 97 characters long, so 48 are kept, which
    // ends one character before the ">" that closes the root's start tag.
    const std::string full = Doc(good);
    const CodeCase cases[] = {
        { "one item", full, CONFIG_XML_OK },
        { "no items", Doc(""), CONFIG_XML_OK },
        { "lower-case names", "<configtable VERSION=\"2\"><CFG name=\"x\"><VAL>1</VAL></CFG></configtable>",
          CONFIG_XML_OK },
        { "root after another element", "<other/><ConfigTable version=\"1\"/>", CONFIG_XML_OK },
        { "empty text", "", CONFIG_XML_NOT_WELL_FORMED },
        { "not xml", "version=1", CONFIG_XML_NOT_WELL_FORMED },
        { "unclosed root", "<ConfigTable version=\"1\"><cfg name=\"a\"><val>1</val></cfg>",
          CONFIG_XML_NOT_WELL_FORMED },
        { "truncated", full.substr(0, full.size() / 2), CONFIG_XML_NOT_WELL_FORMED },
        { "mismatched tag", Doc("<cfg name=\"a\"><val>1</cfg></val>"), CONFIG_XML_NOT_WELL_FORMED },
        { "unquoted attribute", Doc("<cfg name=a><val>1</val></cfg>"), CONFIG_XML_NOT_WELL_FORMED },
        { "declaration only", "<?xml version=\"1.0\"?>", CONFIG_XML_NO_ROOT },
        { "comment only", "<!-- nothing -->", CONFIG_XML_NO_ROOT },
        { "wrong root", "<Table version=\"1\">" + good + "</Table>", CONFIG_XML_NO_ROOT },
        { "no attributes", "<ConfigTable>" + good + "</ConfigTable>", CONFIG_XML_NO_VERSION },
        { "no version", "<ConfigTable release=\"1\">" + good + "</ConfigTable>", CONFIG_XML_NO_VERSION },
        { "blank version", Doc(good, "   "), CONFIG_XML_NO_VERSION },
        { "empty version", Doc(good, ""), CONFIG_XML_NO_VERSION },
        { "item without val", Doc("<cfg name=\"a\"/>"), CONFIG_XML_INVALID_ITEM },
        { "child not cfg", Doc("<item name=\"a\"><val>1</val></item>"), CONFIG_XML_INVALID_ITEM },
        { "count 501", Doc("<cfg name=\"a\" count=\"501\"><val>1</val></cfg>"), CONFIG_XML_INVALID_ITEM },
        { "count -1", Doc("<cfg name=\"a\" count=\"-1\"><val>1</val></cfg>"), CONFIG_XML_INVALID_ITEM },
        { "count 0", Doc("<cfg name=\"a\" count=\"0\"><val>1</val></cfg>"), CONFIG_XML_INVALID_ITEM },
        { "val holding an element", Doc("<cfg name=\"a\"><val><b/></val></cfg>"), CONFIG_XML_INVALID_ITEM },
        { "only other children", Doc("<cfg name=\"a\"><value>1</value></cfg>"), CONFIG_XML_INVALID_ITEM },
        { "duplicate", Doc(good + good), CONFIG_XML_DUPLICATE },
        { "duplicate by case", Doc(good + "<cfg name=\" A.B \"><val>2</val></cfg>"), CONFIG_XML_DUPLICATE },
    };
    // The cases share one version and one table, so a case also runs on whatever the one before it
    // left there. A valid document is not reported as a duplicate of an earlier case because the
    // table is emptied between them.
    for (const CodeCase &c : cases) {
        EXPECT_EQ(c.code, Parse(c.text)) << c.what;
    }
    // The cast spells out that the text form is meant; the form taking a std::string expects a
    // path. Null text gives the same code as empty text.
    EXPECT_EQ(CONFIG_XML_NOT_WELL_FORMED, xml->ParseCfgFile(static_cast<const char *>(nullptr), version, items.map));
}

TEST_F(ConfigXmlTest, VersionIsTrimmedAndEveryParseStartsFromAnEmptyTable)
{
    // Blanks around the version are removed but its case is kept, unlike item names, which are
    // turned to upper case.
    ASSERT_EQ(CONFIG_XML_OK, Parse(Doc("<cfg name=\"a\"><val>1</val></cfg>", "  V2.1 ")));
    EXPECT_EQ("V2.1", version);
    ASSERT_EQ(1u, items.map.size());

    // The failing parse follows a successful one on purpose: both outputs hold data at this point,
    // and a document refused at its root must still clear them, so that a caller cannot mistake
    // old items for new ones.
    ASSERT_EQ(CONFIG_XML_NO_ROOT, Parse("<x/>"));
    EXPECT_TRUE(version.empty());
    EXPECT_TRUE(items.map.empty());
}

TEST_F(ConfigXmlTest, ItemsBeforeAFailureStayInTheTable)
{
    // Item b has no val, so the parse stops there. Item a was already stored and stays, while c is
    // not reached although it is valid, which leaves one entry. A caller must therefore go by the
    // code and not by whether the table has content.
    EXPECT_EQ(CONFIG_XML_INVALID_ITEM,
              Parse(Doc("<cfg name=\"a\"><val>1</val></cfg><cfg name=\"b\"/><cfg name=\"c\"><val>1</val></cfg>")));
    ASSERT_EQ(1u, items.map.size());
    EXPECT_NE(nullptr, items["A"]);

    // The second item named a is refused, not merged: the first one keeps its place and its value
    // "1".
    EXPECT_EQ(CONFIG_XML_DUPLICATE, Parse(Doc("<cfg name=\"a\"><val>1</val></cfg><cfg name=\"a\"><val>2</val></cfg>")));
    ASSERT_EQ(1u, items.map.size());
    EXPECT_EQ("1", items["A"]->values[0].value);
}

TEST_F(ConfigXmlTest, FailedItemNameIsSetOnlyForInvalidNodes)
{
    // An item refused for its count or for an element inside val leaves its name behind, in the
    // normalized upper-case form.
    EXPECT_EQ(CONFIG_XML_INVALID_ITEM, Parse(Doc("<cfg name=\"big\" count=\"501\"><val>1</val></cfg>")));
    EXPECT_EQ("BIG", xml->FailedItem());
    EXPECT_EQ(CONFIG_XML_INVALID_ITEM, Parse(Doc("<cfg name=\"nest\"><val>1<x/></val></cfg>")));
    EXPECT_EQ("NEST", xml->FailedItem());

    // An item without a val gives the same code but no name. The previous parse left "NEST", so
    // the empty result also shows that a new parse resets the name.
    EXPECT_EQ(CONFIG_XML_INVALID_ITEM, Parse(Doc("<cfg name=\"empty\"/>")));
    EXPECT_EQ("", xml->FailedItem());
    // Sets the name to "BIG" once more, so that the successful parse after it has something to
    // clear.
    EXPECT_EQ(CONFIG_XML_INVALID_ITEM, Parse(Doc("<cfg name=\"big\" count=\"501\"><val>1</val></cfg>")));
    EXPECT_EQ(CONFIG_XML_OK, Parse(Doc("<cfg name=\"ok\"><val>1</val></cfg>")));
    EXPECT_EQ("", xml->FailedItem());
}

// ---- attributes ----

TEST_F(ConfigXmlTest, AttributesIgnoreCaseAndBlanks)
{
    // The first item gives its attributes in mixed case and with padding; the unknown colour
    // attribute is ignored. The second shows the defaults: "yes" does not turn encrypted on, "no"
    // does not turn exportable off, and an empty count means 1.
    ASSERT_EQ(CONFIG_XML_OK,
              Parse(Doc("<cfg name=\" audio.mute \" Access=\" RO \" ENCRYPTED=\"True\" reserved=\"TRUE\" "
                        "backup=\"true\" exportable=\" False \" range=\" bool \" group=\" media \" "
                        "notify=\"ui|audio\" count=\" 2 \" colour=\"red\"><val>true</val></cfg>"
                        "<cfg name=\"plain\" access=\"rw\" encrypted=\"yes\" exportable=\"no\" count=\"\" "
                        "notify=\" \"><val>x</val></cfg>")));
    CConfigInfo *a = items["AUDIO.MUTE"];
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(E_RW_READONLY, a->access);
    EXPECT_TRUE(a->encrypted);
    EXPECT_TRUE(a->reserved);
    EXPECT_TRUE(a->backup);
    EXPECT_FALSE(a->exportable);
    EXPECT_EQ("BOOL", a->range);
    EXPECT_TRUE(a->HasCheck());
    EXPECT_EQ("MEDIA", a->group);
    // The list comes back in upper case and sorted, with NMS added to the modules the file named:
    // "ui|audio" becomes AUDIO|NMS|UI. A blank notify stays empty and gets no NMS, as the second
    // item shows.
    EXPECT_EQ("AUDIO|NMS|UI", a->GetNotifyStr());
    EXPECT_EQ(2, a->count);

    const CConfigInfo *p = items["PLAIN"];
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(E_RW_READWRITE, p->access);
    EXPECT_FALSE(p->encrypted);
    EXPECT_TRUE(p->exportable);
    EXPECT_FALSE(p->HasCheck());
    EXPECT_TRUE(p->notifyModules.empty());
    EXPECT_EQ(1, p->count);
}

TEST_F(ConfigXmlTest, BadCountFallsBackToOne)
{
    // Text that is not a plain number in range of the integer type falls back to 1, and the item
    // is kept. This differs from 0, -1 and 501, which are read as numbers and make the item
    // invalid. With a count of 1 the second val is dropped, hence the size check.
    for (const char *count : { "x", "2.5", "+3", "99999999999", "1-2" }) {
        std::string cfg = std::string("<cfg name=\"a\" count=\"") + count + "\"><val>1</val><val>2</val></cfg>";
        ASSERT_EQ(CONFIG_XML_OK, Parse(Doc(cfg))) << count;
        EXPECT_EQ(1, items["A"]->count) << count;
        EXPECT_EQ(1u, items["A"]->values.size()) << count;
    }
}

TEST_F(ConfigXmlTest, ParseSingleItemAndVersionHelpers)
{
    // The first argument is compared with the third and the second with the fourth, both without
    // regard to case, and both pairs must match. The second call differs in the value and the
    // third call in the name.
    EXPECT_TRUE(xml->ParseSingleItem("ACCESS", "ro", "access", "RO"));
    EXPECT_FALSE(xml->ParseSingleItem("ACCESS", "rw", "access", "ro"));
    EXPECT_FALSE(xml->ParseSingleItem("RANGE", "ro", "access", "ro"));
    // Starts from a known text to show that a blank version returns false and leaves the output as
    // it was. The clearing seen after a failed parse is therefore not done by this helper.
    std::string v = "old";
    EXPECT_FALSE(xml->ConfigXmlGetVersion("  ", v));
    EXPECT_EQ("old", v);
    EXPECT_TRUE(xml->ConfigXmlGetVersion(" 3 ", v));
    EXPECT_EQ("3", v);
}

// ---- values ----

struct ValueCase {
    const char *what;
    std::string cfg;
    std::vector<std::string> values;
};

TEST_F(ConfigXmlTest, ValuesFollowTheCount)
{
    // The count decides the length of the list: a short list is filled up with its last value and
    // a long one is cut. Reading stops at the count, so the element inside the second val of the
    // "past the count" case does no harm, while the same content in a val that is read makes the
    // item invalid.
    const ValueCase cases[] = {
        { "short list repeats its last value", "<cfg name=\"a\" count=\"3\"><val>5</val></cfg>", { "5", "5", "5" } },
        { "long list is cut", "<cfg name=\"a\" count=\"2\"><val>1</val><val>2</val><val>3</val></cfg>", { "1", "2" } },
        { "text kept as it is", "<cfg name=\"a\"><val> Mixed Case &amp; blanks </val></cfg>",
          { " Mixed Case & blanks " } },
        { "empty val", "<cfg name=\"a\" count=\"2\"><val/><val>b</val></cfg>", { "", "b" } },
        { "other children skipped", "<cfg name=\"a\" count=\"2\"><note>n</note><val>1</val><!--c--><val>2</val></cfg>",
          { "1", "2" } },
        { "id ignored, order counts", "<cfg name=\"a\" count=\"2\"><val id=\"1\">x</val><val id=\"0\">y</val></cfg>",
          { "x", "y" } },
        { "children past the count not read", "<cfg name=\"a\"><val>1</val><val><bad/></val></cfg>", { "1" } },
        { "count 500", "<cfg name=\"a\" count=\"500\"><val>z</val></cfg>", std::vector<std::string>(500, "z") },
    };
    for (const ValueCase &c : cases) {
        ASSERT_EQ(CONFIG_XML_OK, Parse(Doc(c.cfg))) << c.what;
        const CConfigInfo *a = items["A"];
        ASSERT_NE(nullptr, a) << c.what;
        // A freshly parsed item has equal default and current values, so the same expected list is
        // checked on both sides.
        EXPECT_EQ(c.values, Values(*a, false)) << c.what;
        EXPECT_EQ(c.values, Values(*a, true)) << c.what;
    }
}

TEST_F(ConfigXmlTest, LargeDocumentParses)
{
    std::string body;
    const int n = 3000;
    for (int i = 0; i < n; i++) {
        // The running number keeps the 3000 names distinct; a repeated one would end the parse
        // with the duplicate code.
        body += "<cfg name=\"k." + std::to_string(i) + "\" range=\"[0,9]\"><val>" + std::string(200, 'v') + "</val></cfg>";
    }
    ASSERT_EQ(CONFIG_XML_OK, Parse(Doc(body)));
    EXPECT_EQ(static_cast<size_t>(n), items.map.size());

    // Nesting far deeper than any default file is refused, not recursed into.
    std::string deep;
    for (int i = 0; i < 100000; i++) {
        deep += "<x>";
    }
    // The closing tags balance the opening ones, so the depth is the sole reason for the refusal.
    // The expected code is the one for malformed text, not the invalid-item code that a shallow
    // element inside val gives.
    for (int i = 0; i < 100000; i++) {
        deep += "</x>";
    }
    EXPECT_EQ(CONFIG_XML_NOT_WELL_FORMED, Parse(Doc("<cfg name=\"a\"><val>" + deep + "</val></cfg>")));
}

// ---- files ----

TEST_F(ConfigXmlTest, FileFormDistinguishesMissingFromMalformed)
{
    // The argument type selects the form: a std::string is a path to open, a const char pointer is
    // the document itself. Passing the path through c_str() would parse the path as XML and give
    // the not-well-formed code instead of the load failure.
    EXPECT_EQ(CONFIG_XML_LOAD_FAILED, xml->ParseCfgFile(tmp.file("missing.xml"), version, items.map));
    nuvi::testing::WriteFile(tmp.file("bad.xml"), "<ConfigTable version=\"1\"><cfg");
    EXPECT_EQ(CONFIG_XML_NOT_WELL_FORMED, xml->ParseCfgFile(tmp.file("bad.xml"), version, items.map));
    nuvi::testing::WriteFile(tmp.file("good.xml"), Doc("<cfg name=\"a\"><val>1</val></cfg>"));
    EXPECT_EQ(CONFIG_XML_OK, xml->ParseCfgFile(tmp.file("good.xml"), version, items.map));
    EXPECT_EQ(1u, items.map.size());
}

// Items as the manager holds them after writes.
void FillItems(Items &src)
{
    // The constructor turns the name to upper case, so the table is keyed by multi->name and not
    // by the literal. The table takes ownership, and the Items passed in frees the item.
    CConfigInfo *multi = new CConfigInfo("audio.para", "[[A,B,C]]", 2, E_RW_READONLY);
    // Defaults and current values differ here on purpose, so that a test can tell which of the two
    // a save writes.
    multi->values = { VALUES("d0"), VALUES("d1") };
    multi->values[0].value = "a";
    multi->values[1].value = "b";
    multi->group = "G1";
    multi->ParseNotify("UI");
    multi->encrypted = true;
    multi->reserved = true;
    multi->backup = true;
    multi->exportable = false;
    src.map[multi->name] = multi;

    CConfigInfo *single = new CConfigInfo("net.name", "", 1, E_RW_READWRITE);
    // Leading and trailing blanks and the characters special to XML come back unchanged only if
    // the writer escapes them and the reader keeps the blanks.
    single->values = { VALUES(" <tag> & \"quote\" ") };
    src.map[single->name] = single;

    CConfigInfo *empty = new CConfigInfo("net.empty", "{0,4}", 1, E_RW_READWRITE);
    empty->values = { VALUES("") };
    src.map[empty->name] = empty;
}

TEST_F(ConfigXmlTest, SavedFileReadsBackAsTheSameItems)
{
    Items src;
    FillItems(src);
    const std::string path = tmp.file("config.xml");
    ASSERT_EQ(CONFIG_OK, xml->SaveConfigXmlFile("7.3", src.map, path));

    const std::string text = nuvi::testing::ReadFile(path);
    EXPECT_EQ(0u, text.find("<?xml"));
    // An item with a count above 1 gets numbered val elements. The ids are for the human reader:
    // parsing goes by order and ignores them.
    EXPECT_NE(std::string::npos, text.find("<val id=\"0\">a</val>"));
    EXPECT_NE(std::string::npos, text.find("<val id=\"1\">b</val>"));
    // Items are written in the key order of the map, not in the order they were added; NET.EMPTY
    // was added last but comes before NET.NAME.
    EXPECT_LT(text.find("AUDIO.PARA"), text.find("NET.EMPTY"));
    EXPECT_LT(text.find("NET.EMPTY"), text.find("NET.NAME"));

    ASSERT_EQ(CONFIG_XML_OK, xml->ParseCfgFile(path, version, items.map));
    EXPECT_EQ("7.3", version);
    ASSERT_EQ(3u, items.map.size());
    CConfigInfo *m = items["AUDIO.PARA"];
    ASSERT_NE(nullptr, m);
    // The current values were saved, so "a" and "b" come back as defaults too, and the former
    // defaults "d0" and "d1" are gone. Saving and reading back is therefore not a full copy of an
    // item whose values were changed.
    EXPECT_EQ((std::vector<std::string>{ "a", "b" }), Values(*m, false));
    EXPECT_EQ((std::vector<std::string>{ "a", "b" }), Values(*m, true));
    EXPECT_EQ(E_RW_READONLY, m->access);
    EXPECT_TRUE(m->encrypted && m->reserved && m->backup);
    EXPECT_FALSE(m->exportable);
    EXPECT_EQ("[[A,B,C]]", m->range);
    // Goes beyond comparing the range text: the item read back must also have a working check
    // built from it.
    EXPECT_TRUE(m->CheckValue("B"));
    EXPECT_EQ("G1", m->group);
    EXPECT_EQ("NMS|UI", m->GetNotifyStr());
    EXPECT_EQ(2, m->count);

    ASSERT_NE(nullptr, items["NET.NAME"]);
    EXPECT_EQ(" <tag> & \"quote\" ", items["NET.NAME"]->values[0].value);
    EXPECT_EQ(E_RW_READWRITE, items["NET.NAME"]->access);
    EXPECT_TRUE(items["NET.NAME"]->exportable);
    ASSERT_NE(nullptr, items["NET.EMPTY"]);
    EXPECT_EQ("", items["NET.EMPTY"]->values[0].value);
    EXPECT_TRUE(items["NET.EMPTY"]->CheckValue("abcd"));
}

TEST_F(ConfigXmlTest, ItemNodeWritesEveryAttributeInOrder)
{
    // An item with a count of 1 writes its val without an id, and one with a count of 0 writes no
    // val at all and so becomes a self-closing element. Flags that are off and empty texts are
    // still written out as attributes.
    CConfigInfo single("a", "", 1, E_RW_READWRITE);
    single.values = { VALUES("v") };
    CConfigInfo none("b", "", 0, E_RW_READWRITE);
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *e = xml->ConfigItem2Node(&single, doc);
    // A tinyxml2 element belongs to the document that created it and can be inserted only there,
    // which is why both nodes are made from the same doc that prints them.
    ASSERT_NE(nullptr, e);
    doc.InsertEndChild(e);
    doc.InsertEndChild(xml->ConfigItem2Node(&none, doc));
    // Compact mode leaves out line breaks and indentation, so the output can be compared as one
    // exact string.
    tinyxml2::XMLPrinter p(nullptr, true);
    doc.Print(&p);
    EXPECT_EQ(std::string("<cfg name=\"A\" access=\"RW\" encrypted=\"FALSE\" reserved=\"FALSE\" backup=\"FALSE\" "
                          "exportable=\"TRUE\" range=\"\" group=\"\" notify=\"\" count=\"1\"><val>v</val></cfg>"
                          "<cfg name=\"B\" access=\"RW\" encrypted=\"FALSE\" reserved=\"FALSE\" backup=\"FALSE\" "
                          "exportable=\"TRUE\" range=\"\" group=\"\" notify=\"\" count=\"0\"/>"),
              p.CStr());
}

TEST_F(ConfigXmlTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    Items src;
    FillItems(src);
    const std::string path = tmp.file("config.xml");
    // The old content is not XML, so the successful parse below also shows that none of it remains
    // in the file.
    nuvi::testing::WriteFile(path, "old content that is much longer than nothing");
    Items none;
    ASSERT_EQ(CONFIG_OK, xml->SaveConfigXmlFile("2", none.map, path));
    // Comparing the whole folder listing catches a temporary file under whatever name it has, as
    // long as it was made in this folder.
    EXPECT_EQ((std::set<std::string>{ "config.xml" }), nuvi::testing::DirEntries(tmp.path()));
    ASSERT_EQ(CONFIG_XML_OK, xml->ParseCfgFile(path, version, items.map));
    EXPECT_EQ("2", version);
    EXPECT_TRUE(items.map.empty());
}

TEST_F(ConfigXmlTest, SaveThatCannotWriteGives12AndKeepsTheTarget)
{
    Items src;
    FillItems(src);
    // Missing parent folders are not created by a save; it fails with the file error instead.
    EXPECT_EQ(CONFIG_FILE_ERR, xml->SaveConfigXmlFile("1", src.map, tmp.file("no/such/dir/config.xml")));

    // A folder in the target's place cannot be replaced by a file.
    const std::string dir = tmp.file("taken");
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    // The file inside keeps the folder from being empty, and reading it afterwards shows that the
    // failed save did not clear the folder away to make room.
    nuvi::testing::WriteFile(dir + "/inside", "kept");
    EXPECT_EQ(CONFIG_FILE_ERR, xml->SaveConfigXmlFile("1", src.map, dir));
    EXPECT_EQ("kept", nuvi::testing::ReadFile(dir + "/inside"));
    // Covers both failed saves: no temporary file stays beside the target, and the first save did
    // not create the folder "no".
    EXPECT_EQ((std::set<std::string>{ "taken" }), nuvi::testing::DirEntries(tmp.path()));
}

// The side copy of an export goes below the storage root, and nowhere while
// that root is unset; the working directory never gets a file. The roots are
// process-wide, so each case runs in a child.
TEST_F(ConfigXmlTest, GenerateReturnsTheIndentedTextAndKeepsItsCopyBelowTheStorageRoot)
{
    for (bool withRoot : { false, true }) {
        SCOPED_TRACE(withRoot ? "storage root set" : "no storage root");
        // The child has its own copy of the fixture, so the items it parses and its change of
        // working directory are gone when it ends. The files it makes do remain, because the
        // temporary folder is shared.
        nuvi::testing::ExpectChildPasses([&] {
            // Folder names differ per case because both runs use the same tmp; a second mkdir of
            // the same name would fail.
            const std::string work = tmp.file(withRoot ? "work-root" : "work-none");
            const std::string store = tmp.file(withRoot ? "store-root" : "store-none");
            ASSERT_EQ(0, mkdir(work.c_str(), 0700));
            ASSERT_EQ(0, mkdir(store.c_str(), 0700));
            if (withRoot) {
                ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(store.c_str(), static_cast<u32>(store.size())));
            }
            // Moves into an empty folder, so that a file written to a relative path would land
            // there and be found by the check on its entries.
            ASSERT_EQ(0, chdir(work.c_str()));
            Items src;
            FillItems(src);
            std::string text;
            EXPECT_EQ(CONFIG_OK, xml->GenerateXmlFile(text, "9", src.map));

            EXPECT_EQ(0u, text.find("<?xml"));
            EXPECT_NE(std::string::npos, text.find("\n    <cfg name=\"AUDIO.PARA\""));
            ASSERT_EQ(CONFIG_XML_OK, Parse(text));
            EXPECT_EQ("9", version);
            EXPECT_EQ(3u, items.map.size());
            // Checked in both cases: with or without a storage root, the export leaves the working
            // directory empty. A missing root does not make the export fail either, it just skips
            // the copy and reports an empty path.
            EXPECT_TRUE(nuvi::testing::DirEntries(work).empty());
            // The store folder was created empty, so with a root set the data/db folders below it
            // are made by the export itself.
            const std::string copy = store + "/data/db/GenerateXmlFile.xml";
            if (withRoot) {
                EXPECT_EQ(copy, NuviOmConfigGetExportCopyPath());
                EXPECT_EQ(text, nuvi::testing::ReadFile(copy));
            } else {
                EXPECT_STREQ("", NuviOmConfigGetExportCopyPath());
                EXPECT_TRUE(nuvi::testing::DirEntries(store).empty());
            }
        });
    }
}

// ---- capability file ----

struct CapCase {
    const char *what;
    const char *content;  // null: no file
    u32 code;
    bool useDb;
};

TEST(ConfigCapabilityTest, CodesAndTheUseDbFlag)
{
    // Matching is stricter here than for the default file: element names must have the exact case,
    // and the flag is on for the exact text "true", without blanks or capitals. A missing UseDB
    // gives the same code as a wrong root, while an empty one is accepted and means off.
    const CapCase cases[] = {
        { "store on", "<ConfigCapability><UseDB>true</UseDB><InnerModel>M1</InnerModel></ConfigCapability>",
          CONFIG_CAP_OK, true },
        { "store off", "<ConfigCapability><UseDB>false</UseDB></ConfigCapability>", CONFIG_CAP_OK, false },
        { "True is not true", "<ConfigCapability><UseDB>True</UseDB></ConfigCapability>", CONFIG_CAP_OK, false },
        { "padded true", "<ConfigCapability><UseDB> true </UseDB></ConfigCapability>", CONFIG_CAP_OK, false },
        { "empty UseDB", "<ConfigCapability><UseDB/><InnerModel/></ConfigCapability>", CONFIG_CAP_OK, false },
        { "no UseDB", "<ConfigCapability><InnerModel>M1</InnerModel></ConfigCapability>", CONFIG_CAP_BAD_ROOT,
          false },
        { "UseDB in other case", "<ConfigCapability><usedb>true</usedb></ConfigCapability>", CONFIG_CAP_BAD_ROOT,
          false },
        { "wrong root", "<configcapability><UseDB>true</UseDB></configcapability>", CONFIG_CAP_BAD_ROOT, false },
        { "no root", "<?xml version=\"1.0\"?><!-- none -->", CONFIG_CAP_NO_ROOT, false },
        { "malformed", "<ConfigCapability><UseDB>true</UseDB>", CONFIG_CAP_UNREADABLE, false },
        { "truncated", "<ConfigCapability><Use", CONFIG_CAP_UNREADABLE, false },
        { "empty file", "", CONFIG_CAP_UNREADABLE, false },
        { "no file", nullptr, CONFIG_CAP_UNREADABLE, false },
    };
    for (const CapCase &c : cases) {
        // A new folder per case keeps the file of one case from being found by the next, which
        // matters for the case without a file.
        TempDir tmp;
        ASSERT_EQ(0, mkdir(tmp.file("om").c_str(), 0700));
        if (c.content != nullptr) {
            nuvi::testing::WriteFile(tmp.file(CONFIG_CAPABILITY_FILE), c.content);
        }
        // The configuration root and the flag are process-wide, so the calls run in a child and
        // the parent keeps both unset for the next case.
        ExpectChildPasses([&] {
            ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
            EXPECT_FALSE(NuviOmConfigGetIsUseDb());
            EXPECT_EQ(c.code, NuviOmConfigInitCapability()) << c.what;
            // The flag is checked after failures as well: whatever the code, a file that could not
            // be used leaves it off.
            EXPECT_EQ(c.useDb, NuviOmConfigGetIsUseDb()) << c.what;
        });
    }
}

TEST(ConfigCapabilityTest, UnreadableFileAndMissingRootFolder)
{
    TempDir tmp;
    // A folder where the file should be cannot be read as one.
    ASSERT_EQ(0, mkdir(tmp.file("om").c_str(), 0700));
    // With a folder of that name the path exists but has no content to read, and the result is the
    // same code as for a missing file.
    ASSERT_EQ(0, mkdir(tmp.file(CONFIG_CAPABILITY_FILE).c_str(), 0700));
    ExpectChildPasses([&] {
        ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
        EXPECT_EQ(CONFIG_CAP_UNREADABLE, NuviOmConfigInitCapability());
        EXPECT_FALSE(NuviOmConfigGetIsUseDb());
    });
    // This child never sets a root and relies on the parent not having one. A test that set the
    // root outside a child would break this expectation.
    ExpectChildPasses([] {
        EXPECT_EQ(CONFIG_CAP_NO_CFG_ROOT, NuviOmConfigInitCapability());
        EXPECT_FALSE(NuviOmConfigGetIsUseDb());
    });
}

TEST(ConfigCapabilityTest, StoreOnAndTheTestSetter)
{
    TempDir tmp;
    ASSERT_EQ(0, mkdir(tmp.file("om").c_str(), 0700));
    nuvi::testing::WriteFile(tmp.file(CONFIG_CAPABILITY_FILE),
                             "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>");
    ExpectChildPasses([&] {
        // The root is given with a trailing slash here, unlike in the other tests, and the file
        // must still be found below it.
        std::string root = tmp.path() + "/";
        ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath(root.c_str(), static_cast<u32>(root.size())));
        EXPECT_EQ(CONFIG_CAP_OK, NuviOmConfigInitCapability());
        EXPECT_TRUE(NuviOmConfigGetIsUseDb());
        // The setter overrides what the file said without reading it again: the file still holds
        // true, yet the flag now reads false.
        NuviOmConfigSetIsUseDb(false);
        EXPECT_FALSE(NuviOmConfigGetIsUseDb());
    });
}

}  // namespace
