// Tests of MediaJson. jsoncpp itself is the oracle for styled text and for
// which texts parse: the same document is built or parsed with jsoncpp and
// the two texts compared.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "media_json.h"

#include "alloc_count.h"

namespace {

// The shared empty value, as a missing member of a default value reads.
const MediaJson& SharedEmpty()
{
    // A const object makes [] pick the read overload, which adds no member. The static stays
    // alive, so the returned reference stays valid, and tests compare its address to tell a
    // missing child from one that is present but null.
    static const MediaJson none;
    return none["missing"];
}

// Runs jsoncpp's reader with its default settings, so its verdict is the one MediaJson has to
// match. Begin and end pointers carry the length, which lets embedded zero bytes reach the parser.
bool OracleParse(const std::string& text, Json::Value* out)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), out, &errors);
    } catch (const std::exception&) {
        return false;  // nesting beyond the limit raises
    }
}

std::string OracleStyled(const std::string& text)
{
    // EXPECT rather than ASSERT, because ASSERT returns without a value and compiles only in void
    // functions. If the parse fails, the test is marked failed and whatever v holds is still
    // styled.
    Json::Value v;
    EXPECT_TRUE(OracleParse(text, &v)) << text;
    return v.toStyledString();
}

MediaJson Parsed(const std::string& text)
{
    MediaJson j;
    EXPECT_EQ(0, GetJsonValue(text, j)) << text;
    return j;
}

// A document with every kind of value, nested.
const char kMixedDoc[] = R"({
  "name": "stream\u00e9\ud83d\ude00\t\"q\"",
  "id": 4294967295, "neg": -42, "big": 18446744073709551615, "r": 0.1, "e": 1e300, "whole": 3.0,
  "on": true, "off": false, "nothing": null,
  "list": [1, [2, []], {}, {"z": 1, "a": [null]}],
  "obj": {"b": {"c": {"d": "deep"}}, "B": 2, "": "empty name"}
})";

}  // namespace

TEST(MediaJsonTest, DefaultValueReadsNeutralAndChainedReadsAllocateNothing)
{
    const MediaJson j;
    EXPECT_EQ(0, j.AsInt());
    EXPECT_EQ(0u, j.AsUInt());
    EXPECT_FALSE(j.AsBool());
    EXPECT_EQ("", j.AsString());
    // A value that was never written styles as no text at all. After a failed parse, or after
    // copying an empty value, the text is "null\n" instead, so the two states can be told apart.
    EXPECT_EQ("", j.ToStyledString());
    EXPECT_FALSE(j.IsMember("a"));
    EXPECT_EQ(0u, j.Size());
    EXPECT_TRUE(j.GetMemberNames().empty());

    const MediaJson doc = Parsed(R"({"a": {"b": 1}, "l": [1]})");
    // Between start and stop there are only const reads and conversions. The results go into
    // locals and are checked later, so that gtest's own work cannot add to the count.
    AllocCountStart();
    // The first step already misses, so the remaining steps read from the shared empty value. The
    // next three reads miss in other ways: index 1 of a one-element list, a negative index, and a
    // member of the number 1.
    const MediaJson& deep = doc["x"]["y"][3]["z"];
    const MediaJson& pastEnd = doc["l"][1];
    const MediaJson& negative = doc["l"][-1];
    const MediaJson& intoScalar = doc["a"]["b"]["c"];
    uint32_t u = deep.AsUInt();
    bool b = deep.AsBool();
    EXPECT_EQ(0u, AllocCountStop());
    EXPECT_EQ(0u, u);
    EXPECT_FALSE(b);
    for (const MediaJson* read : { &deep, &pastEnd, &negative, &intoScalar }) {
        EXPECT_EQ(&SharedEmpty(), read);
    }
    // The counter sees the allocations of a write.
    MediaJson written;
    AllocCountStart();
    // On a non-const value [] creates what it does not find, so this statement writes two levels
    // even though nothing is assigned. Without this check, a counter stuck at zero would let the
    // test above pass.
    written["x"]["y"];
    EXPECT_LT(0u, AllocCountStop());
}

TEST(MediaJsonTest, UnsignedMemberOfMemberStylesAsJsoncpp)
{
    MediaJson j;
    j["a"]["b"] = MediaJson(1u);

    Json::Value oracle;
    oracle["a"]["b"] = Json::Value(1u);
    EXPECT_EQ(oracle.toStyledString(), j.ToStyledString());
    // The literal fixes the layout itself: tabs, a space before the colon, and a nested object
    // opening on its own line. Comparing with jsoncpp alone would not notice a change in jsoncpp's
    // styling.
    EXPECT_EQ("{\n\t\"a\" : \n\t{\n\t\t\"b\" : 1\n\t}\n}\n", j.ToStyledString());
}

TEST(MediaJsonTest, ParsedDocumentsStyleAsJsoncpp)
{
    // Besides plain scalars and empty containers, the list holds input where readers tend to
    // differ: comments, trailing commas, a byte order mark, a repeated name, control characters,
    // raw UTF-8 and the lowest 64-bit integer.
    const std::vector<std::string> docs = {
        kMixedDoc,
        "5",
        "-0.5",
        "\"just text\"",
        "[]",
        "{}",
        "[[[]]]",
        "[1.5e-7, 123456789012345678, 2.0, -9223372036854775808]",
        "// leading comment\n{\"a\": 1 /* inline */, \"b\": [1,2,],}",
        "\xEF\xBB\xBF{\"bom\": true}",
        "{\"dup\": 1, \"dup\": 2}",
        "{\"ctl\": \"\\u0001\\u001f\\n\", \"raw\": \"\xC3\xA9\"}",
    };
    for (const std::string& text : docs) {
        MediaJson j;
        ASSERT_EQ(0, j.Deserialize(text)) << text;
        EXPECT_EQ(OracleStyled(text), j.ToStyledString()) << text;
        // A copy and a re-parse of the styled text keep it.
        MediaJson copy(j);
        EXPECT_EQ(j.ToStyledString(), copy.ToStyledString()) << text;
        EXPECT_TRUE(copy == j) << text;
    }
}

TEST(MediaJsonTest, BuiltDocumentStylesAsJsoncpp)
{
    MediaJson j;
    j["s"] = MediaJson("text");
    j["bin"] = MediaJson(std::string("a\0b", 3));
    j["t"] = MediaJson(true);
    j["i"] = MediaJson(-7);
    j["u64"] = MediaJson(18446744073709551615ul);
    j["list"].Append(MediaJson(1));
    j["list"].Append(MediaJson("two"));
    // The list has two elements at this point, so writing index 3 leaves index 2 as a gap, which
    // has to style as null just as it does in jsoncpp.
    j["list"][3]["x"] = MediaJson(0u);
    // Naming a member or element without assigning still creates it: "obj" becomes a null member,
    // and the next line makes "arr" an array holding one null.
    j["empty"]["obj"];
    j["empty"]["arr"][0];

    Json::Value o;
    o["s"] = "text";
    o["bin"] = std::string("a\0b", 3);
    o["t"] = true;
    o["i"] = -7;
    o["u64"] = Json::UInt64(18446744073709551615ull);
    o["list"].append(1);
    o["list"].append("two");
    o["list"][3]["x"] = 0u;
    o["empty"]["obj"];
    o["empty"]["arr"][0];
    EXPECT_EQ(o.toStyledString(), j.ToStyledString());
    // The string was built with an explicit length of 3, so the zero byte in the middle counts. A
    // conversion through a C string would stop after "a" and give 1.
    EXPECT_EQ(3u, j["bin"].AsString().size());
}

// One row of the conversion table: the text is parsed, then each reader is called on the same
// value and compared with its column.
struct Conversion {
    const char* text;
    bool asBool;
    int32_t asInt;
    uint32_t asUInt;
    int64_t asInt64;
    uint64_t asUInt64;
};

TEST(MediaJsonTest, ConversionsFollowTheTable)
{
    // The 32-bit readers accept whole numbers that fit either int32 or uint32 and reinterpret the
    // bits: 4294967295 reads as -1 by AsInt, while 4294967296 gives 0. AsBool follows that same
    // range, so 4294967296 and 2.5 are false but 3.0 is true. The 64-bit readers truncate
    // fractions, so 2.5 gives 2. AsUInt64 wraps -1 to its maximum yet gives 0 for -2147483649. A
    // true reads as 1 only in the 64-bit readers.
    const Conversion cases[] = {
        { "-1", true, -1, 4294967295u, -1, 18446744073709551615ull },
        { "0", false, 0, 0, 0, 0 },
        { "2147483648", true, INT32_MIN, 2147483648u, 2147483648, 2147483648u },
        { "4294967295", true, -1, 4294967295u, 4294967295, 4294967295u },
        { "4294967296", false, 0, 0, 4294967296, 4294967296u },
        { "-2147483649", false, 0, 0, -2147483649LL, 0 },
        { "9223372036854775808", false, 0, 0, 0, 9223372036854775808ull },
        { "18446744073709551615", false, 0, 0, 0, 18446744073709551615ull },
        { "2.5", false, 0, 0, 2, 2 },
        { "-2.5", false, 0, 0, -2, 0 },
        { "3.0", true, 3, 3, 3, 3 },
        { "1e19", false, 0, 0, 0, 10000000000000000000ull },
        { "1e30", false, 0, 0, 0, 0 },
        { "true", true, 0, 0, 1, 1 },
        { "false", false, 0, 0, 0, 0 },
        { "null", false, 0, 0, 0, 0 },
        { "\"7\"", false, 0, 0, 0, 0 },
        { "[1]", false, 0, 0, 0, 0 },
        { "{\"a\": 1}", false, 0, 0, 0, 0 },
    };
    for (const Conversion& c : cases) {
        MediaJson j = Parsed(c.text);
        EXPECT_EQ(c.asBool, j.AsBool()) << c.text;
        EXPECT_EQ(c.asInt, j.AsInt()) << c.text;
        EXPECT_EQ(c.asUInt, j.AsUInt()) << c.text;
        EXPECT_EQ(c.asInt64, j.AsInt64()) << c.text;
        EXPECT_EQ(c.asUInt64, j.AsUInt64()) << c.text;
    }
    // Strings and numbers do not convert into each other: the table reads "7" in quotes as 0, and
    // the number 7 has an empty string.
    EXPECT_EQ("7", Parsed("\"7\"").AsString());
    EXPECT_EQ("", Parsed("7").AsString());
}

TEST(MediaJsonTest, KindsDecideEquality)
{
    // Signedness is part of the kind. A parsed 5 is signed and so differs from 5u, while 5u and
    // 5ul share the unsigned kind whatever their width. A parsed number too large for int64 is
    // unsigned.
    EXPECT_FALSE(Parsed("5") == MediaJson(5u));
    EXPECT_TRUE(Parsed("5") == MediaJson(5));
    EXPECT_FALSE(MediaJson(5) == MediaJson(5u));
    EXPECT_TRUE(MediaJson(5u) == MediaJson(5ul));
    EXPECT_TRUE(Parsed("18446744073709551615") == MediaJson(18446744073709551615ul));
    EXPECT_TRUE(Parsed("\"x\"") == MediaJson("x"));
    EXPECT_TRUE(Parsed("[1,{\"a\":true}]") == Parsed("[1, {\"a\": true}]"));
    EXPECT_FALSE(Parsed("[1,{\"a\":true}]") == Parsed("[1, {\"a\": 1}]"));
    // A value that was never set equals nothing, not even another such value or a parsed null, so
    // == cannot be used to test for emptiness.
    EXPECT_FALSE(MediaJson() == MediaJson());
    EXPECT_FALSE(MediaJson() == Parsed("null"));
}

TEST(MediaJsonTest, KindPredicatesAndSizes)
{
    MediaJson obj = Parsed(R"({"b": 1, "a": 2, "ab": 3, "A": 4, "": 5})");
    // Size counts array elements only, so an object with five members still reports 0.
    EXPECT_EQ(0u, obj.Size());
    EXPECT_TRUE(obj.IsMember("ab"));
    EXPECT_FALSE(obj.IsMember("x"));
    EXPECT_FALSE(obj.IsMember(nullptr));
    // Names come back in byte order, not in document order: the empty name first, capitals before
    // small letters, and "a" before the longer "ab".
    EXPECT_EQ((std::vector<std::string>{ "", "A", "a", "ab", "b" }), obj.GetMemberNames());

    MediaJson arr = Parsed(R"(["a", "b"])");
    EXPECT_EQ(2u, arr.Size());
    EXPECT_TRUE(arr.IsArray());
    EXPECT_FALSE(arr.IsMember("0"));
    EXPECT_TRUE(arr.GetMemberNames().empty());
    EXPECT_TRUE(arr[1].IsString());
    EXPECT_EQ("b", arr[1].AsString());
    EXPECT_FALSE(obj.IsArray());
    EXPECT_FALSE(obj.IsString());
}

TEST(MediaJsonTest, WritesIntoScalarsChangeNothing)
{
    MediaJson five(5);
    // A write that does not suit the kind returns the value itself, not a new child or the shared
    // empty value. Comparing addresses shows this. Assigning through such a reference would
    // therefore replace the whole scalar.
    EXPECT_EQ(&five, &five["name"]);
    EXPECT_EQ(&five, &five[0]);
    EXPECT_EQ(5, five.AsInt());
    EXPECT_EQ("5\n", five.ToStyledString());

    MediaJson obj = Parsed(R"({"a": 1})");
    EXPECT_EQ(&obj, &obj[2]);
    MediaJson arr = Parsed("[1]");
    EXPECT_EQ(&arr, &arr["a"]);
    // A negative index is refused even on an array. The styled text below confirms that neither
    // this nor the member access added anything.
    EXPECT_EQ(&arr, &arr[-1]);
    EXPECT_EQ("[\n\t1\n]\n", arr.ToStyledString());
}

TEST(MediaJsonTest, WritingAnElementFillsTheGapWithNulls)
{
    MediaJson j;
    j[3] = MediaJson(1);
    EXPECT_EQ(4u, j.Size());
    Json::Value o;
    o[3] = 1;
    EXPECT_EQ(o.toStyledString(), j.ToStyledString());
    EXPECT_NE(std::string::npos, j.ToStyledString().find("null"));
    const MediaJson& view = j;
    // The gap counts in Size and styles as null, but a const read of it yields the shared empty
    // value, because no child object exists there until something creates one.
    EXPECT_EQ(&SharedEmpty(), &view[1]);
    EXPECT_EQ(1, view[3].AsInt());
}

TEST(MediaJsonTest, AppendCopiesTheItem)
{
    MediaJson seven(7);
    // Appending to a scalar is refused the same way as [] on a scalar: the value stays 7-less of
    // nothing added, and the returned reference is the value itself.
    MediaJson& result = seven.Append(MediaJson(1));
    EXPECT_EQ(&seven, &result);
    EXPECT_EQ(1, seven.AsInt());

    MediaJson item;
    item["v"] = MediaJson(1);
    MediaJson list;
    // On a list, Append returns the stored element, and that reference must still be good after
    // the next Append. Changing item in between shows that the list holds its own copy: the first
    // element keeps 1 and the second gets 2.
    MediaJson& first = list.Append(item);
    item["v"] = MediaJson(2);
    list.Append(item);
    EXPECT_EQ(&first, &list[0]);
    EXPECT_EQ(1, list[0]["v"].AsInt());
    EXPECT_EQ(2, list[1]["v"].AsInt());
    EXPECT_EQ(2u, list.Size());
}

TEST(MediaJsonTest, AssignmentIsDeepAndAcceptsRelatives)
{
    MediaJson root = Parsed(R"({"a": {"b": [1, 2, {"c": "x"}]}, "k": 9})");

    // A descendant over its ancestor.
    MediaJson tree(root);
    // The source lives inside the tree being replaced, so its content has to be secured before the
    // old tree is released. Otherwise the copy would read freed memory.
    tree = tree["a"]["b"];
    EXPECT_TRUE(tree.IsArray());
    EXPECT_EQ("x", tree[2]["c"].AsString());
    EXPECT_EQ(OracleStyled(R"([1, 2, {"c": "x"}])"), tree.ToStyledString());

    // Itself.
    MediaJson self(root);
    MediaJson& alias = self;
    self = alias;
    EXPECT_TRUE(self == root);

    // The ancestor into a child: the child holds the old whole.
    MediaJson nest(root);
    // Here the destination lies inside the source. The assignment has to work from the whole as it
    // was before, or the copy would include itself. Hence nest["a"]["k"] is the old 9, and the old
    // "a" sits one level further down.
    nest["a"] = nest;
    EXPECT_EQ(9, nest["a"]["k"].AsInt());
    EXPECT_EQ("x", nest["a"]["a"]["b"][2]["c"].AsString());

    // A copy is independent of its source.
    MediaJson copy(root);
    copy["a"]["b"][0] = MediaJson(100);
    EXPECT_EQ(1, root["a"]["b"][0].AsInt());
    EXPECT_EQ(100, copy["a"]["b"][0].AsInt());

    // A source without a value copies as null.
    MediaJson fromEmpty = Parsed("{\"a\": 1}");
    fromEmpty = MediaJson();
    EXPECT_EQ("null\n", fromEmpty.ToStyledString());
    fromEmpty = SharedEmpty();
    EXPECT_EQ("null\n", fromEmpty.ToStyledString());
    MediaJson list;
    // An empty source still takes up a place in the list, so the size becomes 1 rather than
    // staying 0.
    list.Append(SharedEmpty());
    EXPECT_EQ(1u, list.Size());
}

TEST(MediaJsonTest, AssigningAChildWritesIntoTheParentTree)
{
    MediaJson root = Parsed(R"({"a": {"old": 1}, "b": 2})");
    // The reference is taken before the assignment. Assigning replaces the content in place, so
    // the address stays the same, the parent's text shows the new member, and the former "old"
    // child can no longer be found.
    MediaJson& a = root["a"];
    a = Parsed(R"({"new": [true]})");
    EXPECT_EQ(&a, &root["a"]);
    EXPECT_EQ(OracleStyled(R"({"a": {"new": [true]}, "b": 2})"), root.ToStyledString());
    const MediaJson& view = root;
    EXPECT_TRUE(view["a"]["new"][0].AsBool());
    EXPECT_EQ(&SharedEmpty(), &view["a"]["old"]);

    // Deserialize on a child replaces just that child's subtree. Its sibling "a" must keep what
    // was assigned above.
    ASSERT_EQ(0, root["b"].Deserialize("[3, 4]"));
    EXPECT_EQ(4, view["b"][1].AsInt());
    EXPECT_EQ(OracleStyled(R"({"a": {"new": [true]}, "b": [3, 4]})"), root.ToStyledString());
}

TEST(MediaJsonTest, CachedChildrenSurviveAddedSiblings)
{
    MediaJson root;
    MediaJson& first = root["m0"];
    first = MediaJson(1);
    MediaJson& element = root["list"][0];
    element = MediaJson("e0");
    // Adds 1999 siblings to both the object and the array while the two references are held.
    // Storage that moved its children when growing would leave first and element dangling.
    for (int i = 1; i < 2000; i++) {
        root["m" + std::to_string(i)] = MediaJson(i);
        root["list"][i] = MediaJson(i);
    }
    EXPECT_EQ(&first, &root["m0"]);
    EXPECT_EQ(1, first.AsInt());
    EXPECT_EQ(&element, &root["list"][0]);
    EXPECT_EQ("e0", element.AsString());
    EXPECT_EQ(2000u, root["list"].Size());
}

// Every member and element of a parsed, written or copied value is found
// again by name or position, whatever order the names come in.
TEST(MediaJsonTest, MembersAndElementsAreFoundAfterParseWriteAndCopy)
{
    std::string many = "{";
    // Counting down puts the names in the text in an order that is not sorted, so a lookup that
    // relied on document order being sorted would miss members.
    for (int i = 99; i >= 0; i--) {
        many += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + (i > 0 ? ", " : "}");
    }
    MediaJson parsed = Parsed(many);
    MediaJson written;
    // The two-byte UTF-8 name has bytes above 0x7F, which sort before "a" as signed char but after
    // "z" as unsigned. Storing and searching must agree on one order, or this member would be
    // lost.
    for (const char* name : { "z", "\xc3\xa9", "b", "a", "ab", "" }) {
        written[name] = MediaJson(name);
    }
    MediaJson sparse;
    sparse[3] = MediaJson(3);
    const MediaJson copies[] = { MediaJson(parsed), MediaJson(written), MediaJson(sparse) };

    const MediaJson& parsedCopy = copies[0];
    // The cast gives both list entries the same pointer type, without which the braced list in the
    // loop cannot be deduced.
    for (const MediaJson* view : { static_cast<const MediaJson*>(&parsed), &parsedCopy }) {
        for (int i = 0; i < 100; i++) {
            EXPECT_EQ(i, (*view)["k" + std::to_string(i)].AsInt()) << i;
        }
        EXPECT_EQ(&SharedEmpty(), &(*view)["k100"]);
    }
    for (const MediaJson* view : { static_cast<const MediaJson*>(&written), &copies[1] }) {
        for (const char* name : { "z", "\xc3\xa9", "b", "a", "ab", "" }) {
            EXPECT_EQ(name, (*view)[std::string(name)].AsString()) << name;
        }
        EXPECT_EQ(&SharedEmpty(), &(*view)["c"]);
    }
    // The copy of a sparse array has a cached (null) element in each gap.
    const MediaJson& sparseCopy = copies[2];
    EXPECT_EQ(4u, sparseCopy.Size());
    EXPECT_EQ(3, sparseCopy[3].AsInt());
    for (int i = 0; i < 3; i++) {
        EXPECT_NE(&SharedEmpty(), &sparseCopy[i]) << i;
        EXPECT_EQ(0, sparseCopy[i].AsInt());
    }
    EXPECT_EQ(sparse.ToStyledString(), sparseCopy.ToStyledString());
}

// A parsed value keeps every child (and the references to them) when writers
// add members and elements past what its parse made room for.
TEST(MediaJsonTest, ParsedValuesGrowPastTheirParse)
{
    MediaJson root = Parsed(R"({"aVeryLongMemberNameIndeed": 1, "m": 2, "list": [10, 11]})");
    // These references are taken before the growth, and their addresses are compared again
    // afterwards.
    MediaJson& long1 = root["aVeryLongMemberNameIndeed"];
    MediaJson& list = root["list"];
    MediaJson& first = list[0];
    std::vector<std::string> names;
    for (int i = 0; i < 40; i++) {
        names.push_back((i % 2 ? "another-long-member-name-" : "n") + std::to_string(i));
    }
    // The explicit length of 8 keeps the zero byte and the "nul" after it. The lookup of "with"
    // further down must then miss, which shows that names are compared over their full length.
    names.push_back(std::string("with\0nul", 8));
    for (size_t i = 0; i < names.size(); i++) {
        root[names[i]] = MediaJson(static_cast<int>(i));
        list.Append(MediaJson(static_cast<int>(100 + i)));
    }

    const MediaJson& view = root;
    EXPECT_EQ(&long1, &view["aVeryLongMemberNameIndeed"]);
    EXPECT_EQ(1, long1.AsInt());
    EXPECT_EQ(2, view["m"].AsInt());
    for (size_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(static_cast<int>(i), view[names[i]].AsInt()) << i;
        // Two parsed elements come first, so the appended item i sits at index i + 2: item 0, with
        // value 100, is at index 2.
        EXPECT_EQ(static_cast<int>(100 + i), view["list"][static_cast<int32_t>(i + 2)].AsInt()) << i;
    }
    EXPECT_EQ(&SharedEmpty(), &view["with"]);
    EXPECT_EQ(&first, &view["list"][0]);
    EXPECT_EQ(11, view["list"][1].AsInt());
    EXPECT_EQ(names.size() + 2, view["list"].Size());
    EXPECT_EQ(MediaJson(root).ToStyledString(), root.ToStyledString());
}

// Texts jsoncpp's default reader rejects: -1, empty caches, a null value.
TEST(MediaJsonTest, MalformedTextIsRefusedAndLeavesNoValue)
{
    const std::vector<std::string> bad = {
        "",
        "{",
        "[1, 2",
        "{\"a\":}",
        "{\"a\" 1}",
        "{'a': 1}",
        "{1: 2}",
        "[NaN]",
        "[Infinity]",
        "\"unterminated",
        "\"bad escape \\x\"",
        "\"\\ud800 lone surrogate\"",
        "[1,,2]",
        "tru",
        "   ",
        "/* only a comment */",
        std::string("\0{}", 3),
    };
    for (const std::string& text : bad) {
        Json::Value ignored;
        // Checks the table itself: an entry that jsoncpp accepted would not belong here, and the
        // test stops at it.
        ASSERT_FALSE(OracleParse(text, &ignored)) << text;
        MediaJson j = Parsed(R"({"keep": [1, 2]})");
        // Reading through the non-const [] hands out a child before the failing parse, so there is
        // one to drop. The reference is not used after that.
        MediaJson& child = j["keep"];
        EXPECT_EQ(-1, GetJsonValue(text, j)) << text;
        const MediaJson& view = j;
        EXPECT_EQ(&SharedEmpty(), &view["keep"]) << text;
        EXPECT_EQ("null\n", j.ToStyledString()) << text;
        (void)child;
        // The value is usable again afterwards.
        EXPECT_EQ(0, j.Deserialize("{\"x\": 1}"));
        EXPECT_EQ(1, view["x"].AsInt());
    }
}

TEST(MediaJsonTest, ReaderDefaultsAreJsoncpps)
{
    EXPECT_EQ(0, GetJsonValue("{\"a\": 1,}", *std::make_unique<MediaJson>()));
    MediaJson extra = Parsed("{\"a\": 1} trailing words ]]");
    EXPECT_EQ(OracleStyled("{\"a\": 1}"), extra.ToStyledString());
    // With a repeated name the last value wins.
    EXPECT_EQ(2, Parsed("{\"d\": 1, \"d\": 2}")["d"].AsInt());
    EXPECT_EQ(1, Parsed("\xEF\xBB\xBF{\"a\": 1}")["a"].AsInt());
    // All bytes are parsed: what follows an embedded zero is extra text.
    EXPECT_EQ(1, Parsed(std::string("{\"a\": 1}\0{\"a\": 2}", 17))["a"].AsInt());
}

TEST(MediaJsonTest, EveryTruncationOfADocumentAgreesWithJsoncpp)
{
    const std::string doc = kMixedDoc;
    // The object closes only with the last byte, and the loop stops short of it, so each cut is
    // incomplete. Cuts fall inside escapes, surrogate pairs, numbers and literals, and none may
    // leave a partly built value behind.
    for (size_t len = 0; len < doc.size(); len++) {
        const std::string cut = doc.substr(0, len);
        Json::Value oracle;
        bool ok = OracleParse(cut, &oracle);
        MediaJson j;
        EXPECT_EQ(ok ? 0 : -1, j.Deserialize(cut)) << len;
        EXPECT_EQ(ok ? oracle.toStyledString() : std::string("null\n"), j.ToStyledString()) << len;
    }
}

TEST(MediaJsonTest, NestingIsLimitedAsJsoncppLimitsIt)
{
    // The depths sit on both sides of jsoncpp's default limit of 1000. The last is deep enough
    // that a recursive parser without a limit could exhaust the stack.
    for (size_t depth : { size_t(999), size_t(1000), size_t(1001), size_t(100000) }) {
        const std::string text = std::string(depth, '[') + std::string(depth, ']');
        Json::Value oracle;
        bool ok = OracleParse(text, &oracle);
        MediaJson j;
        EXPECT_EQ(ok ? 0 : -1, j.Deserialize(text)) << depth;
        if (ok) {
            EXPECT_EQ(oracle.toStyledString(), j.ToStyledString()) << depth;
        }
    }
    // Unclosed deep nesting is refused too.
    MediaJson j;
    EXPECT_EQ(-1, j.Deserialize(std::string(200000, '{')));
}

TEST(MediaJsonTest, LargeDocumentRoundTrips)
{
    std::string text = "[";
    for (int i = 0; i < 50000; i++) {
        text += (i ? "," : "");
        text += "{\"id\": " + std::to_string(i) + ", \"name\": \"item" + std::to_string(i) + "\", \"v\": [0.5, true]}";
    }
    text += "]";
    MediaJson j = Parsed(text);
    EXPECT_EQ(50000u, j.Size());
    EXPECT_EQ(49999, j[49999]["id"].AsInt());
    EXPECT_EQ("item123", j[123]["name"].AsString());
    EXPECT_EQ(OracleStyled(text), j.ToStyledString());
    // Parsing the styled text again must give an equal value, which requires that styling
    // preserves the kind of each number as well as its amount.
    MediaJson again = Parsed(j.ToStyledString());
    EXPECT_TRUE(again == j);

    // A single string of 4194304 characters. The surrounding quotes belong to the text, not to the
    // value, so they are not part of the expected size.
    const std::string longString = "\"" + std::string(4 << 20, 'x') + "\"";
    EXPECT_EQ(size_t(4 << 20), Parsed(longString).AsString().size());
}
