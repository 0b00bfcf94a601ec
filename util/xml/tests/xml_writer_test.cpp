// Text output kept byte for byte: the full, head and tail texts of a fixed set
// of trees (escapes, attributes, prefixes, nesting, empty elements, texts,
// skipped markup, subtrees, large documents across buffer growth) against
// the bytes the writer has always produced. Short texts are kept whole,
// long ones as their length and FNV-1a digest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "jqw_xml.h"

namespace {

// Owns one document for the length of a test case. The destructor releases through root alone, and
// JQW_XML_FreeNode ignores null, so a builder that failed before making a root leaves nothing to
// clean up. top is borrowed from the same tree and must not be freed.
struct Tree {
    JQW_XML_NODE *root = nullptr;
    JQW_XML_NODE *top = nullptr; // node whose subtree is written
    ~Tree() { JQW_XML_FreeNode(root); }
};

// Takes the text by value because the parse call is handed a writable buffer. That copy dies on
// return while the tree lives on. ASSERT_EQ leaves only this function, so after a failed parse top
// stays null and the test's own check on top stops the run.
void FromText(Tree &t, std::string text, bool session)
{
    ASSERT_EQ(session ? JQW_XML_ParseEx(text.data(), &t.root) : JQW_XML_Parse(text.data(), &t.root), JQW_XML_OK)
        << text.substr(0, 200);
    t.top = t.root;
}

// Creates an element in the parent's session, or on the heap when the parent has none, so one
// builder serves both memory modes. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
JQW_XML_NODE *Child(JQW_XML_NODE *parent, const char *prefix, const char *name, const char *value)
{
    JQW_XML_NODE *n = nullptr;
    EXPECT_EQ(JQW_XML_CreateNodeEx(parent->session, JQW_XML_ELEMENT, prefix, name, value, &n), JQW_XML_OK);
    EXPECT_EQ(JQW_XML_AppendChildNode(parent, n), JQW_XML_OK);
    return n;
}

// The configuration-like document of the benchmark, about size bytes.
std::string ConfigDocument(size_t size)
{
    std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- defaults -->\n<config version=\"3\">\n";
    // The length is tested before each module is added, so the result passes size by up to one
    // module plus the closing tag.
    for (int m = 0; d.size() < size; m++) {
        d += "  <module name=\"MODULE_" + std::to_string(m) + "\" enabled=\"true\">\n";
        for (int i = 0; i < 12; i++) {
            // Values differ by module and position: item 5 of module 2 holds 205, and its
            // instances attribute is 5 % 4 + 1 = 2.
            d += "    <item key=\"KEY_" + std::to_string(i) + "\" type=\"int\" min=\"0\" max=\"65535\" instances=\"" +
                 std::to_string(i % 4 + 1) + "\">" + std::to_string(m * 100 + i) + "</item>\n";
        }
        // Puts references into the large document too, so escaping is exercised at many different
        // buffer positions.
        d += "    <text lang=\"en\">Value &amp; text &lt;" + std::to_string(m) + "&gt;</text>\n";
        d += "    <empty/>\n  </module>\n";
    }
    return d + "</config>\n";
}

// A long text with every escaped character and kept reference spread over it.
std::string MixedText(size_t size)
{
    static const char *const bits[] = {"plain run of text ", "<", ">", "\"", "'", "&amp;", "&lt;", "&#65;",
                                         "&#x1F600;", "& ", "&q;", "&#x;", "\xE2\x82\xAC", "&#1114112;"};
    std::string s;
    // size is a lower bound: the last piece and its number may run past it.
    for (size_t i = 0; s.size() < size; i++) {
        s += bits[(i * 7) % (sizeof(bits) / sizeof(bits[0]))];
        s += std::to_string(i);
    }
    return s;
}

using Builder = std::function<void(Tree &, bool session)>;

// One named tree. The same builder runs once for heap records and once for a session, and both
// runs must give the same texts.
struct Case {
    const char *name;
    Builder build;
};

// The list is built on the first call and reused afterwards. Its order is part of the contract
// with kGolden, which is matched by index.
const std::vector<Case> &Cases()
{
    static const std::vector<Case> cases = {
        {"sample", [](Tree &t, bool s) { FromText(t, "<a x=\"1\" y='2'><b>t&amp;x</b><c/></a>", s); }},
        {"lone root", [](Tree &t, bool s) { FromText(t, "<r/>", s); }},
        {"root with text", [](Tree &t, bool s) { FromText(t, "<r>v</r>", s); }},
        {"escaped values",
         [](Tree &t, bool s) {
             // Checks which ampersands the writer keeps. Attribute c parses to a value beginning
             // with &#65; and &#x; where the first is a complete reference and is written as it
             // stands, while the second has no digits and comes out as &amp;#x;. In w, 1114111 is
             // 0x10FFFF, the last valid character, so it is kept; 1114112 gets its ampersand
             // escaped.
             FromText(t,
                      "<r a='&quot;&apos;&lt;&gt;&amp;' b=\"x&#38;amp;y\" c=\"&#38;#65;&#38;#x;&#38;q;\" d=\"\">"
                      "<v>a&lt;b&gt;&quot;c&apos;&amp;amp; &amp;lt; &amp;#65; &amp;#x1F600; &amp;#x; &amp;q; &amp; ;"
                      "</v><w>&amp;#1114112;&amp;#1114111; no semicolon &amp;</w>"
                      "<u><![CDATA[<x>&amp;]]> and &#x20AC;&#233;</u></r>",
                      s);
         }},
        {"prefixes",
         [](Tree &t, bool s) {
             // Prefixes must survive on elements and attributes alike, and single-quoted attribute
             // values are written back with double quotes.
             FromText(t, "<p:a p:x=\"1\" y=\"2\" q:z='3'><p:b/><c><q:d k='v'>t</q:d></c></p:a>", s);
         }},
        {"nesting",
         [](Tree &t, bool s) {
             // Branches of unequal depth show the split between modes: the head text opens
             // containers without closing them, and the tail text closes the last leaf of a branch
             // and the ancestors that end with it.
             FromText(t,
                      "<r><a><b><c><d/></c></b></a><e><f>1</f><g/><h><i><j/><k>2</k></i></h></e>"
                      "<l/><m><n/></m></r>",
                      s);
         }},
        {"empty elements", [](Tree &t, bool s) { FromText(t, "<r><a></a><b/><c x='1'/><d></d></r>", s); }},
        {"white space texts",
         [](Tree &t, bool s) { FromText(t, "<r>\n <a>  </a>\n <b>\n x y </b>\t<c> \t</c><d>a\nb\r\nc</d>\n</r>", s); }},
        {"skipped markup",
         [](Tree &t, bool s) {
             // None of the byte order mark, declaration, comments, DOCTYPE or processing
             // instruction may reach the output; just r and a remain.
             FromText(t,
                      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE r [<!ELEMENT r ANY>]>\n"
                      "<r><?pi x?><!----><a>v</a><!-- x --></r><!-- end -->",
                      s);
         }},
        {"built tree",
         [](Tree &t, bool s) {
             // A root made by JQW_XML_CreateNodeEx begins its own session, so null is the right
             // session argument here. The value "ignored" must not show up, because this root gets
             // children.
             ASSERT_EQ(s ? JQW_XML_CreateNodeEx(nullptr, JQW_XML_ROOT, "ns", "cfg", "ignored", &t.root)
                         : JQW_XML_CreateNode(JQW_XML_ROOT, "ns", "cfg", "ignored", &t.root),
                       JQW_XML_OK);
             t.top = t.root;
             // A null value is still written as an attribute with empty quotes.
             ASSERT_EQ(JQW_XML_AddAttr(t.root, nullptr, "none", nullptr), JQW_XML_OK);
             // The value is raw text, not markup, so all five special characters have to come out
             // escaped.
             ASSERT_EQ(JQW_XML_AddAttr(t.root, "p", "k", "a\"b<c>&d'"), JQW_XML_OK);
             JQW_XML_NODE *a = Child(t.root, nullptr, "a", "1&2");
             ASSERT_EQ(JQW_XML_AddAttr(a, nullptr, "k", ""), JQW_XML_OK);
             // An element with both a value and children is written with its children only.
             JQW_XML_NODE *b = Child(t.root, "p", "b", "value and children");
             Child(b, nullptr, "c", nullptr);
             // The text already holds complete references, which the writer leaves alone rather
             // than escaping their ampersands again.
             Child(b, nullptr, "d", "&lt;kept&gt;");
             Child(t.root, nullptr, "e", nullptr);
         }},
        {"subtree with neighbours",
         [](Tree &t, bool s) {
             FromText(t, "<r><a/><b x='1'><c/><d><e>v</e></d></b><f/></r>", s);
             // top is the middle child, so the output must start at b and stop before its sibling
             // f.
             t.top = t.root->firstChild->next;
         }},
        {"last subtree",
         [](Tree &t, bool s) {
             FromText(t, "<r><a/><b><c><d/></c></b></r>", s);
             // top has no next sibling, so the walk has to end at top itself and not climb on into
             // r.
             t.top = t.root->lastChild;
         }},
        {"leaf subtree",
         [](Tree &t, bool s) {
             FromText(t, "<r><a k='v'/><b/></r>", s);
             // A childless top without a value: the full text is one empty tag, the head leaves it
             // open and the tail has no text at all.
             t.top = t.root->firstChild;
         }},
        {"deep nesting",
         [](Tree &t, bool s) {
             std::string d;
             // Sixty levels plus the bottom element reach depth 61, which stays below the parser's
             // limit of XML_MAX_DEPTH (64).
             for (int i = 0; i < 60; i++) {
                 d += "<level" + std::to_string(i) + " depth=\"" + std::to_string(i) + "\">";
                 // Every third level has a leaf before the next level, so closing a leaf and
                 // opening a deeper sibling alternate on the way down.
                 if (i % 3 == 0) {
                     d += "<leaf" + std::to_string(i) + ">x</leaf" + std::to_string(i) + ">";
                 }
             }
             d += "<bottom/>";
             // Closing tags go in reverse order, from level59 to level0.
             for (int i = 59; i >= 0; i--) {
                 d += "</level" + std::to_string(i) + ">";
             }
             FromText(t, d, s);
         }},
        {"configuration document", [](Tree &t, bool s) { FromText(t, ConfigDocument(1024 * 1024), s); }},
        {"long mixed value",
         [](Tree &t, bool s) {
             ASSERT_EQ(s ? JQW_XML_CreateNodeEx(nullptr, JQW_XML_ROOT, nullptr, "r", nullptr, &t.root)
                         : JQW_XML_CreateNode(JQW_XML_ROOT, nullptr, "r", nullptr, &t.root),
                       JQW_XML_OK);
             t.top = t.root;
             const std::string text = MixedText(300000);
             // The same long text is used as an attribute value and as element text, so both ways
             // of writing are run across many buffer growths.
             ASSERT_EQ(JQW_XML_AddAttr(t.root, nullptr, "big", text.c_str()), JQW_XML_OK);
             Child(t.root, nullptr, "v", text.c_str());
             // Lengths of 1023 and 1025 bytes sit one below and one above 1024, the value of
             // XML_MEMBUF_STEP.
             Child(t.root, nullptr, "w", text.substr(0, 1023).c_str());
             Child(t.root, nullptr, "x", text.substr(0, 1025).c_str());
         }},
        {"many attributes",
         [](Tree &t, bool s) {
             std::string d = "<r";
             for (int i = 0; i < 5000; i++) {
                 // Every tenth value ends in a reference: attr10 is 70 followed by &amp;. The
                 // names are all different, as an element may not carry the same attribute twice.
                 d += " attr" + std::to_string(i) + "=\"" + std::to_string(i * 7) + (i % 10 == 0 ? "&amp;" : "") +
                      "\"";
             }
             FromText(t, d + "><c/></r>", s);
         }},
        {"many siblings",
         [](Tree &t, bool s) {
             std::string d = "<r>";
             for (int i = 0; i < 4000; i++) {
                 const std::string name = "a_rather_long_element_name_" + std::to_string(i);
                 // Odd numbers get text and even ones are empty. The last, 3999, has text, so it
                 // is the name that the tail text closes first.
                 d += "<" + name + (i % 2 ? ">" + std::to_string(i) + "</" + name + ">" : "/>");
             }
             FromText(t, d + "</r>", s);
         }},
    };
    return cases;
}

// With a null text just the length and digest are compared, which keeps large outputs out of the
// source.
struct Expected {
    const char *text; // whole text when short, else null
    size_t length;
    uint64_t digest;
};

uint64_t Fnv1a(const std::string &s)
{
    uint64_t h = 0xcbf29ce484222325ull;
    // Going through unsigned char matters: byte 0xE2 must enter as 226, not as a negative number
    // that would change the upper bits of h. The multiplication wraps modulo 2^64.
    for (unsigned char c : s) {
        h = (h ^ c) * 0x100000001b3ull;
    }
    return h;
}

// Runs one writer and takes over its result. A null text becomes the six-character marker
// "<null>", so it cannot be mistaken for an empty text, and the golden table uses the same marker.
std::string Write(u32 (*fn)(JQW_XML_NODE *, char **), JQW_XML_NODE *top)
{
    char *text = nullptr;
    EXPECT_EQ(fn(top, &text), JQW_XML_OK);
    std::string s = text != nullptr ? text : "<null>";
    // The writer's text belongs to the caller and is given back through the library, after it has
    // been copied into s.
    JQW_XML_FreeMem(text);
    return s;
}

// Full, head and tail text of each case, in the order of Cases().
const struct {
    const char *name;
    // Order is full, head, tail; the modes array of the test must keep the same order.
    Expected out[3];
} kGolden[] = {
    {"sample", {{"<a x=\"1\" y=\"2\">\n<b>t&amp;x</b>\n<c/>\n</a>\n", 41, 0xfa5b646bc0da73e4ull}, {"<a x=\"1\" y=\"2\">\n<b>t&amp;x</b>\n<c>\n", 35, 0x71c6e09f97a7487full}, {"</c>\n</a>\n", 10, 0xff5c1ae9f2fd1737ull}}},
    {"lone root", {{"<r/>\n", 5, 0xe71dbb255be1cad4ull}, {"<r>\n", 4, 0xf27b5219647308bfull}, {"<null>", 6, 0xa98be30d7cc0f340ull}}},
    {"root with text", {{"<r>v</r>\n", 9, 0xa3027f52a980870cull}, {"<r>v</r>\n", 9, 0xa3027f52a980870cull}, {"<null>", 6, 0xa98be30d7cc0f340ull}}},
    {"escaped values", {{"<r a=\"&quot;&apos;&lt;&gt;&amp;\" b=\"x&amp;y\" c=\"&#65;&amp;#x;&amp;q;\" d=\"\">\n<v>a&lt;b&gt;&quot;c&apos;&amp; &lt; &#65; &#x1F600; &amp;#x; &amp;q; &amp; ;</v>\n<w>&amp;#1114112;&#1114111; no semicolon &amp;</w>\n<u>&lt;x&gt;&amp; and \xE2""\x82""\xAC""\xC3""\xA9""</u>\n</r>\n", 246, 0x54777e8bb76a6dc9ull}, {"<r a=\"&quot;&apos;&lt;&gt;&amp;\" b=\"x&amp;y\" c=\"&#65;&amp;#x;&amp;q;\" d=\"\">\n<v>a&lt;b&gt;&quot;c&apos;&amp; &lt; &#65; &#x1F600; &amp;#x; &amp;q; &amp; ;</v>\n<w>&amp;#1114112;&#1114111; no semicolon &amp;</w>\n<u>&lt;x&gt;&amp; and \xE2""\x82""\xAC""\xC3""\xA9""</u>\n", 241, 0x15149897a3e8659cull}, {"</u>\n</r>\n", 10, 0x00e7f388868edd20ull}}},
    {"prefixes", {{"<p:a p:x=\"1\" y=\"2\" q:z=\"3\">\n<p:b/>\n<c>\n<q:d k=\"v\">t</q:d>\n</c>\n</p:a>\n", 70, 0x2cfadc818924369aull}, {"<p:a p:x=\"1\" y=\"2\" q:z=\"3\">\n<p:b/>\n<c>\n<q:d k=\"v\">t</q:d>\n", 58, 0x36a901656dcd69d2ull}, {"</q:d>\n</c>\n</p:a>\n", 19, 0x6adf645d51dbe261ull}}},
    {"nesting", {{"<r>\n<a>\n<b>\n<c>\n<d/>\n</c>\n</b>\n</a>\n<e>\n<f>1</f>\n<g/>\n<h>\n<i>\n<j/>\n<k>2</k>\n</i>\n</h>\n</e>\n<l/>\n<m>\n<n/>\n</m>\n</r>\n", 115, 0x5ab2c18b4a64fab8ull}, {"<r>\n<a>\n<b>\n<c>\n<d>\n<e>\n<f>1</f>\n<g/>\n<h>\n<i>\n<j/>\n<k>2</k>\n<l/>\n<m>\n<n>\n", 73, 0x7df36a4fe98e55e3ull}, {"</d>\n</c>\n</b>\n</a>\n</k>\n</i>\n</h>\n</e>\n</n>\n</m>\n</r>\n", 55, 0xe4a7dc556c5e386eull}}},
    {"empty elements", {{"<r>\n<a/>\n<b/>\n<c x=\"1\"/>\n<d/>\n</r>\n", 35, 0x69261726f084db08ull}, {"<r>\n<a/>\n<b/>\n<c x=\"1\"/>\n<d>\n", 29, 0x82e5a73cbf15b7deull}, {"</d>\n</r>\n", 10, 0x3ba7b810ff4516d5ull}}},
    {"white space texts", {{"<r>\n<a>  </a>\n<b> x y </b>\n<c> \x09""</c>\n<d>a\nb\x0D""\nc</d>\n</r>\n", 56, 0xcd199c743682340full}, {"<r>\n<a>  </a>\n<b> x y </b>\n<c> \x09""</c>\n<d>a\nb\x0D""\nc</d>\n", 51, 0x39744ec0e79a389eull}, {"</d>\n</r>\n", 10, 0x3ba7b810ff4516d5ull}}},
    {"skipped markup", {{"<r>\n<a>v</a>\n</r>\n", 18, 0xbfd4a50d556f5d89ull}, {"<r>\n<a>v</a>\n", 13, 0xfc83784473856f5cull}, {"</a>\n</r>\n", 10, 0xde8d6b7f6b248044ull}}},
    {"built tree", {{"<ns:cfg none=\"\" p:k=\"a&quot;b&lt;c&gt;&amp;d&apos;\">\n<a k=\"\">1&amp;2</a>\n<p:b>\n<c/>\n<d>&lt;kept&gt;</d>\n</p:b>\n<e/>\n</ns:cfg>\n", 126, 0x063f425b2e78ae11ull}, {"<ns:cfg none=\"\" p:k=\"a&quot;b&lt;c&gt;&amp;d&apos;\">\n<a k=\"\">1&amp;2</a>\n<p:b>\n<c/>\n<d>&lt;kept&gt;</d>\n<e>\n", 108, 0x2b7c11cdd22d409dull}, {"</d>\n</p:b>\n</e>\n</ns:cfg>\n", 27, 0x919af4edb038723bull}}},
    {"subtree with neighbours", {{"<b x=\"1\">\n<c/>\n<d>\n<e>v</e>\n</d>\n</b>\n", 38, 0x03b8838822608cf4ull}, {"<b x=\"1\">\n<c/>\n<d>\n<e>v</e>\n", 28, 0x33fbe74868553c38ull}, {"</e>\n</d>\n</b>\n", 15, 0x5c719c542543653bull}}},
    {"last subtree", {{"<b>\n<c>\n<d/>\n</c>\n</b>\n", 23, 0x609bfd46ab393e68ull}, {"<b>\n<c>\n<d>\n", 12, 0x8a31c56d57638f26ull}, {"</d>\n</c>\n</b>\n", 15, 0x48777c0c984e2e2full}}},
    {"leaf subtree", {{"<a k=\"v\"/>\n", 11, 0x58f589bea4f39341ull}, {"<a k=\"v\">\n", 10, 0x19c1ed6af501d108ull}, {"<null>", 6, 0xa98be30d7cc0f340ull}}},
    {"deep nesting", {{nullptr, 2272, 0xa53baec5dfa1f74dull}, {nullptr, 1621, 0x1790d1c6c749f526ull}, {nullptr, 660, 0x66405279f5312741ull}}},
    {"configuration document", {{nullptr, 991578, 0x7e20cc5902c714c3ull}, {nullptr, 980931, 0x80a4178fbe6929feull}, {nullptr, 18383, 0x2a67f21bb35ed295ull}}},
    {"long mixed value", {{nullptr, 602096, 0xb14142f6687cc491ull}, {nullptr, 602091, 0x53bb4a0a8d204834ull}, {"</x>\n</r>\n", 10, 0xb2d46015313f6a91ull}}},
    {"many attributes", {{nullptr, 84815, 0x2921bb9c3a1e31deull}, {nullptr, 84809, 0x8b0752c8262a3488ull}, {"</c>\n</r>\n", 10, 0x7d52a9e9a94dfd86ull}}},
    {"many siblings", {{nullptr, 211789, 0xeeb0e8f4318edf3aull}, {nullptr, 211784, 0x400578d8d3484b6dull}, {"</a_rather_long_element_name_3999>\n</r>\n", 40, 0xceb73cec5c23d45cull}}},
};

TEST(XmlWriter, OutputIsByteForByteTheKnownText)
{
    // Has to come first: the loop below indexes kGolden by the position in Cases().
    ASSERT_EQ(sizeof(kGolden) / sizeof(kGolden[0]), Cases().size());
    u32 (*const modes[3])(JQW_XML_NODE *, char **) = {JQW_XML_Transform, JQW_XML_TransformHead,
                                                       JQW_XML_TransformTail};
    const char *const modeNames[3] = {"full", "head", "tail"};
    // Both memory modes are held to the same golden texts, so where records live must not
    // influence the output.
    for (bool session : {false, true}) {
        for (size_t i = 0; i < Cases().size(); i++) {
            const Case &c = Cases()[i];
            // Catches a case that was inserted or moved in one list but not in the other.
            ASSERT_STREQ(kGolden[i].name, c.name);
            Tree t;
            c.build(t, session);
            // A failed ASSERT inside a builder only leaves the builder, so this check is what ends
            // the test before a null top is written.
            ASSERT_NE(t.top, nullptr) << c.name;
            for (int m = 0; m < 3; m++) {
                const Expected &want = kGolden[i].out[m];
                // All three modes write from one tree, so a writer that changed the tree would
                // spoil the texts of those after it.
                const std::string got = Write(modes[m], t.top);
                SCOPED_TRACE(std::string(c.name) + ", " + modeNames[m] + (session ? ", session" : ", heap"));
                // Short texts are compared whole to give a readable difference on failure; length
                // and digest are then checked in every case.
                if (want.text != nullptr) {
                    EXPECT_EQ(got, want.text);
                }
                EXPECT_EQ(got.size(), want.length);
                EXPECT_EQ(Fnv1a(got), want.digest);
            }
        }
    }
}

// An error found after much text has been produced must still give no text, so the broken element
// is placed at the far end of a large tree.
TEST(XmlWriter, ElementWithoutNameDeepInALargeTreeFailsWithoutText)
{
    Tree t;
    FromText(t, ConfigDocument(256 * 1024), false);
    // The last child of the root is the last module, and its last child is the <empty/> element.
    JQW_XML_NODE *item = t.root->lastChild->lastChild;
    ASSERT_EQ(JQW_XML_SetNode(item, nullptr, "", nullptr), JQW_XML_OK); // clears the name
    for (auto fn : {JQW_XML_Transform, JQW_XML_TransformHead, JQW_XML_TransformTail}) {
        // A non-null start value, never dereferenced, proves that the function itself sets text to
        // null on failure.
        char *text = reinterpret_cast<char *>(1);
        EXPECT_EQ(fn(t.root, &text), JQW_XML_ERR_PARAM);
        EXPECT_EQ(text, nullptr);
    }
}

} // namespace
