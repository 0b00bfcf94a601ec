// Main DOM parser and text output: documents, errors, escaping, files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "jqw_xml.h"
#include "nuvi_testing.h"

namespace {

// Small document shared by the string and the file tests. It mixes both quote styles, a reference
// and an empty element, so its printed form differs from the source.
const char kSample[] = "<a x=\"1\" y='2'><b>t&amp;x</b><c/></a>";

// Runs each test with both parsers: the parameter false takes the heap functions and true the
// session functions. root_ holds the tree parsed last and is released by the next Parse or by the
// destructor.
class XmlParse : public ::testing::TestWithParam<bool> {
protected:
    // Drops the tree of the call before, so a test may parse in a loop without cleaning up. The
    // parser takes a char pointer it could write through, so it gets a copy, which is then
    // compared with the original.
    u32 Parse(const std::string &text)
    {
        Free();
        std::string copy = text;
        u32 rc = GetParam() ? JQW_XML_ParseEx(copy.data(), &root_) : JQW_XML_Parse(copy.data(), &root_);
        EXPECT_EQ(copy, text) << "the caller's text changed";
        if (rc != JQW_XML_OK) {
            // A failed parse must leave no half-built tree behind; Free has set root_ to null
            // beforehand.
            EXPECT_EQ(root_, nullptr);
        }
        return rc;
    }
    // Takes the transform function as an argument, so the full, head and tail outputs share the
    // same handling. The word "<null>" marks a call that succeeded without giving any text, which
    // an empty string could not show.
    std::string Out(u32 (*fn)(JQW_XML_NODE *, char **), JQW_XML_NODE *node = nullptr)
    {
        char *text = nullptr;
        EXPECT_EQ(fn(node != nullptr ? node : root_, &text), JQW_XML_OK);
        std::string s = text != nullptr ? text : "<null>";
        JQW_XML_FreeMem(text);
        return s;
    }
    void Free()
    {
        JQW_XML_FreeNode(root_);
        // The reset lets Free run again, from a later Parse or from the destructor, without
        // freeing the same tree twice.
        root_ = nullptr;
    }
    ~XmlParse() override { Free(); }
    JQW_XML_NODE *root_ = nullptr;
};

TEST_P(XmlParse, SampleParsesAndPrintsBack)
{
    ASSERT_EQ(Parse(kSample), JQW_XML_OK);
    EXPECT_EQ(root_->type, JQW_XML_ROOT);
    EXPECT_STREQ(root_->name, "a");
    EXPECT_EQ(root_->session != nullptr, GetParam());
    char *v = nullptr;
    ASSERT_EQ(JQW_XML_GetAttr(root_, nullptr, "x", &v), JQW_XML_OK);
    EXPECT_STREQ(v, "1");
    ASSERT_EQ(JQW_XML_GetAttr(root_, nullptr, "y", &v), JQW_XML_OK);
    EXPECT_STREQ(v, "2");
    // The value is stored decoded, as t&x, and the ampersand is escaped again only when the tree
    // is printed.
    EXPECT_STREQ(root_->firstChild->value, "t&x");
    EXPECT_STREQ(root_->lastChild->name, "c");
    EXPECT_EQ(root_->lastChild->value, nullptr);
    EXPECT_EQ(Out(JQW_XML_Transform), "<a x=\"1\" y=\"2\">\n<b>t&amp;x</b>\n<c/>\n</a>\n");
}

TEST_P(XmlParse, AcceptedDocuments)
{
    // Byte order mark, declaration, comments, DOCTYPE and processing instructions are accepted but
    // do not come back in the output. Blanks are kept when they are the element's whole text and
    // dropped in front of a child; a line break that opens a text goes, the blank after it stays.
    // A CDATA section is joined to the text around it, and &#x20AC; becomes three bytes of UTF-8.
    struct {
        const char *text;
        const char *out;
    } cases[] = {
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE a [<!ELEMENT a ANY>]>\n<a/>\n", "<a/>\n"},
        {"<!DOCTYPE a SYSTEM \"a.dtd\"><a>t</a>", "<a>t</a>\n"},
        {"<?pi x?><!----><a><?pi?><b>v</b><!-- x --></a><!-- end -->", "<a>\n<b>v</b>\n</a>\n"},
        {"<a>  </a>", "<a>  </a>\n"},
        {"<a></a>", "<a/>\n"},
        {"<a> <![CDATA[<x>&]]></a>", "<a> &lt;x&gt;&amp;</a>\n"},
        {"<a>&#x41;&#66;&lt;&gt;&apos;&quot;&#x20AC;</a>", "<a>AB&lt;&gt;&apos;&quot;\xE2\x82\xAC</a>\n"},
        {"<a>\n  <b>1</b>\n  <c k='&quot;'/>\n</a>", "<a>\n<b>1</b>\n<c k=\"&quot;\"/>\n</a>\n"},
        {"<p:a p:x=\"1\"><p:b/></p:a>", "<p:a p:x=\"1\">\n<p:b/>\n</p:a>\n"},
        {"<a>\n x y </a>", "<a> x y </a>\n"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(Parse(c.text), JQW_XML_OK) << c.text;
        EXPECT_EQ(Out(JQW_XML_Transform), c.out) << c.text;
    }
    ASSERT_EQ(Parse("<p:a p:x=\"1\"/>"), JQW_XML_OK);
    EXPECT_STREQ(root_->prefix, "p");
    EXPECT_STREQ(root_->name, "a");
    EXPECT_STREQ(root_->firstAttr->prefix, "p");
    EXPECT_STREQ(root_->firstAttr->name, "x");
}

// A parsed element keeps its names, values and attributes in its own block:
// replacing, removing and moving them later frees only what was allocated
// apart (a CDATA text is one of those).
TEST_P(XmlParse, ParsedTextsCanBeReplacedRemovedAndMoved)
{
    ASSERT_EQ(Parse("<r><p:e q:k=\"a&amp;b\" n=\"\" m='x>y'>t</p:e><f k=\"1\"/><g:h/>"
                    "<c v=\"1\"><![CDATA[x<y]]>&amp;z</c></r>"),
              JQW_XML_OK);
    char *m = nullptr;
    // A bare > is allowed inside an attribute value and does not end the tag.
    ASSERT_EQ(JQW_XML_GetAttr(root_->firstChild, nullptr, "m", &m), JQW_XML_OK);
    EXPECT_STREQ(m, "x>y");
    JQW_XML_NODE *c = root_->lastChild;
    EXPECT_STREQ(c->value, "x<y&z");
    // The old value was joined from a CDATA section and a reference, so this replaces a text
    // allocated apart from the element.
    ASSERT_EQ(JQW_XML_SetNode(c, nullptr, nullptr, "new"), JQW_XML_OK);
    ASSERT_EQ(JQW_XML_RemoveAttr(c, nullptr, "v"), JQW_XML_OK);
    EXPECT_EQ(Out(JQW_XML_Transform, c), "<c>new</c>\n");
    ASSERT_EQ(JQW_XML_RemoveNode(c), JQW_XML_OK);
    JQW_XML_FreeNode(c);
    JQW_XML_NODE *e = root_->firstChild;
    EXPECT_STREQ(e->prefix, "p");
    EXPECT_STREQ(e->name, "e");
    EXPECT_STREQ(e->value, "t");
    JQW_XML_NODE *k = e->firstAttr;
    EXPECT_STREQ(k->prefix, "q");
    EXPECT_STREQ(k->name, "k");
    EXPECT_STREQ(k->value, "a&b");
    EXPECT_STREQ(k->next->name, "n");
    // An empty attribute value is stored as null, just as in a tree built through the API.
    EXPECT_EQ(k->next->value, nullptr);
    EXPECT_STREQ(root_->lastChild->prefix, "g");
    EXPECT_STREQ(root_->lastChild->name, "h");
    EXPECT_STREQ(root_->lastChild->prev->name, "f");

    ASSERT_EQ(JQW_XML_SetNode(e, "", "renamed", "text"), JQW_XML_OK);
    ASSERT_EQ(JQW_XML_SetAttr(e, "q", "k", "changed"), JQW_XML_OK);
    ASSERT_EQ(JQW_XML_RemoveAttr(e, nullptr, "m"), JQW_XML_OK);
    // An attribute is a node record too, so JQW_XML_SetNode can rename it; the null prefix
    // argument leaves the prefix alone.
    ASSERT_EQ(JQW_XML_SetNode(k->next, nullptr, "n2", "v"), JQW_XML_OK);
    EXPECT_EQ(Out(JQW_XML_Transform, e), "<renamed q:k=\"changed\" n2=\"v\">text</renamed>\n");

    JQW_XML_NODE *f = e->next;
    ASSERT_EQ(JQW_XML_RemoveNode(f), JQW_XML_OK);
    JQW_XML_NODE *other = nullptr;
    ASSERT_EQ(JQW_XML_CreateNode(JQW_XML_ROOT, nullptr, "o", nullptr, &other), JQW_XML_OK);
    // A heap record may outlive its first tree and is moved to another root. A session record
    // cannot, so it is freed while its session still exists.
    if (GetParam()) {
        JQW_XML_FreeNode(f); // a session record stays with its session
    } else {
        ASSERT_EQ(JQW_XML_AppendChildNode(other, f), JQW_XML_OK);
    }
    // The first tree goes before the other one is printed, so the moved f must not point into
    // anything the old root owned.
    Free();
    EXPECT_EQ(Out(JQW_XML_Transform, other), GetParam() ? "<o/>\n" : "<o>\n<f k=\"1\"/>\n</o>\n");
    JQW_XML_FreeNode(other);
    // The sanitizer build reports a bad or missing free.
}

TEST_P(XmlParse, RejectedDocuments)
{
    const char *cases[] = {
        "<a>",                          // never closed
        "<a><b/>",                      // root left open after a child
        "<a></b>",                      // wrong end tag
        "<ab></a>",                     // end tag only the start of the name
        "<a>t<b/></a>",                 // text followed by a child
        "<a><b/>t</a>",                 // text after a child
        "<a x='1' x='2'/>",             // duplicate attribute
        "<a x='1'y='2'/>",              // no blank before an attribute
        "<a x=1/>",                     // unquoted value
        "<a x='1/>",                    // unterminated value
        "<a>&nbsp;</a>",                // unknown entity
        "<a>&#0;</a>",                  // not a character of XML
        "<a>&#x110000;</a>",
        "<a>&#;</a>",
        "<a>&#X41;</a>",                // upper-case x
        "<a>& b</a>",
        "<a><![CDATA[x</a>",            // unterminated CDATA
        "<a><!-- x --->",               // hyphen before the end marker
        "<!--><a/>",                    // end marker overlapping the start
        "<a/><b/>",                     // second top element
        "<a/></a>",
        "</a>",
        "<!-- only a comment -->",
        "   ",
        "<:a/>",
        "<a:/>",
        "<a x:='1'/>",
        "<a",
        "<a x",
        "<a x=",
        "<!DOCTYPE a [<a/>",
        "<?xml version='1.0'",
    };
    for (const char *text : cases) {
        // Whatever the reason, the parser reports one and the same code; Parse also checks that no
        // root came back and that the text is unchanged.
        EXPECT_EQ(Parse(text), JQW_XML_ERR_SYNTAX) << text;
    }
    JQW_XML_NODE *r = nullptr;
    // An empty string is refused as a parameter before any parsing, while a text of blanks only,
    // as in the list above, counts as a syntax error.
    char empty[] = "";
    EXPECT_EQ(JQW_XML_Parse(empty, &r), JQW_XML_ERR_PARAM);
    EXPECT_EQ(JQW_XML_ParseEx(nullptr, &r), JQW_XML_ERR_PARAM);
}

TEST_P(XmlParse, EveryTruncationOfADocumentFailsCleanly)
{
    const std::string doc =
        "<?xml version=\"1.0\"?><!-- c --><cfg a=\"1\" b='&amp;'><item>x&#x41;</item>"
        "<item><![CDATA[y]]></item><n:e n:k=\"v\"/></cfg>";
    // The whole document has to parse first, or the failures below would say nothing about the
    // cut.
    ASSERT_EQ(Parse(doc), JQW_XML_OK);
    // Starts at 1 because an empty text gives JQW_XML_ERR_PARAM instead. The last cut lacks only
    // the final > character.
    for (size_t len = 1; len < doc.size(); len++) {
        EXPECT_EQ(Parse(doc.substr(0, len)), JQW_XML_ERR_SYNTAX) << len;
    }
}

TEST_P(XmlParse, NestingIsCappedAtSixtyFourLevels)
{
    // Wraps one leaf in depth elements, so the document has depth + 1 levels.
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; i++) {
            s += "<e>";
        }
        s += "<leaf/>";
        for (int i = 0; i < depth; i++) {
            s += "</e>";
        }
        return s;
    };
    // 63 elements and the leaf make 64 levels and pass; 64 and the leaf make 65 and fail. The huge
    // depth must end in the same plain refusal.
    EXPECT_EQ(Parse(nested(63)), JQW_XML_OK);
    EXPECT_EQ(Parse(nested(64)), JQW_XML_ERR_SYNTAX);
    EXPECT_EQ(Parse(nested(100000)), JQW_XML_ERR_SYNTAX);
}

TEST_P(XmlParse, TextsLargerThanASessionChunk)
{
    const std::string big(100000, 'v');
    ASSERT_EQ(Parse("<a k=\"" + big + "\"><b>" + big + "</b></a>"), JQW_XML_OK);
    // Comparing a char pointer with a std::string compares the characters, so the full length is
    // checked and not an address.
    EXPECT_EQ(root_->firstAttr->value, big);
    EXPECT_EQ(root_->firstChild->value, big);
}

TEST_P(XmlParse, HeadAndTailTransforms)
{
    ASSERT_EQ(Parse("<r/>"), JQW_XML_OK);
    // The head leaves its start tags open for content to follow, so even a childless root is
    // written as "<r>" and not as "<r/>". With no child there is nothing for the tail to close,
    // and it gives a null text.
    EXPECT_EQ(Out(JQW_XML_TransformHead), "<r>\n");
    EXPECT_EQ(Out(JQW_XML_TransformTail), "<null>");
    ASSERT_EQ(Parse("<r><a/><b><c/></b></r>"), JQW_XML_OK);
    // The head goes down the chain of last children: a is written complete, b and c stay open. The
    // tail closes that same chain from the inside out: c, b, r.
    EXPECT_EQ(Out(JQW_XML_TransformHead), "<r>\n<a/>\n<b>\n<c>\n");
    EXPECT_EQ(Out(JQW_XML_TransformTail), "</c>\n</b>\n</r>\n");
    // A subtree is written without its parent and siblings, which stay linked.
    JQW_XML_NODE *b = root_->lastChild;
    EXPECT_EQ(Out(JQW_XML_Transform, b), "<b>\n<c/>\n</b>\n");
    EXPECT_EQ(b->prev, root_->firstChild);
    EXPECT_EQ(b->parent, root_);
}

TEST_P(XmlParse, ValuesAreEscapedOnOutput)
{
    ASSERT_EQ(Parse("<r/>"), JQW_XML_OK);
    // A well-formed reference in a value is passed through unchanged, while an ampersand that
    // starts none is escaped: &#x; has no digits and q is no known entity. 1114112 is 0x110000,
    // one past the highest code point, so it is no reference either.
    struct {
        const char *value;
        const char *out;
    } cases[] = {
        {"a<b>\"c'", "a&lt;b&gt;&quot;c&apos;"},
        {"&amp; &lt; &#65; &#x1F600; &#x; &q; & ;", "&amp; &lt; &#65; &#x1F600; &amp;#x; &amp;q; &amp; ;"},
        {"&#1114112;", "&amp;#1114112;"},
        {"no semicolon &", "no semicolon &amp;"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(JQW_XML_SetNode(root_, nullptr, nullptr, c.value), JQW_XML_OK);
        EXPECT_EQ(Out(JQW_XML_Transform), std::string("<r>") + c.out + "</r>\n") << c.value;
    }
    ASSERT_EQ(JQW_XML_SetNode(root_, nullptr, "", nullptr), JQW_XML_OK);
    // Starts as a pointer that is not null and not valid, to show that the failing call itself
    // sets the output to null. It must never reach JQW_XML_FreeMem.
    char *text = reinterpret_cast<char *>(1);
    EXPECT_EQ(JQW_XML_Transform(root_, &text), JQW_XML_ERR_PARAM); // no name
    EXPECT_EQ(text, nullptr);
}

// Start tag with count attributes a0="v0" ... and the given extra ones at its end.
std::string ManyAttributes(int count, const std::string &extra = "")
{
    // For count 2 and the extra " k='1'" the result is <r a0="v0" a1="v1" k='1'><c/></r>. The
    // extra text has to bring its own leading blank.
    std::string d = "<r";
    for (int i = 0; i < count; i++) {
        d += " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
    }
    return d + extra + "><c/></r>";
}

TEST_P(XmlParse, ManyAttributesKeepTheirOrder)
{
    // The counts lie on both sides of 16 and go far beyond it; order, links and lookups must come
    // out the same for all of them.
    for (int count : {1, 15, 16, 17, 40000}) {
        ASSERT_EQ(Parse(ManyAttributes(count, " p:a0='x' q:a0='y'")), JQW_XML_OK) << count;
        int i = 0;
        for (const JQW_XML_NODE *a = root_->firstAttr; a != nullptr; a = a->next, i++) {
            // The two added attributes stand at the positions count and count + 1. They share the
            // name a0 with the first one, but their prefixes make them different attributes.
            const bool extra = i >= count;
            ASSERT_STREQ(a->prefix, extra ? (i == count ? "p" : "q") : nullptr) << i;
            ASSERT_EQ(a->name, extra ? "a0" : "a" + std::to_string(i));
            ASSERT_EQ(a->value, extra ? (i == count ? "x" : "y") : "v" + std::to_string(i));
            ASSERT_EQ(a->parent, root_);
        }
        ASSERT_EQ(i, count + 2) << count;
        char *v = nullptr;
        ASSERT_EQ(JQW_XML_GetAttr(root_, "q", "a0", &v), JQW_XML_OK);
        EXPECT_STREQ(v, "y");
        // With count 1 this asks for a0 without prefix and must get "v0", not the value of p:a0 or
        // q:a0.
        ASSERT_EQ(JQW_XML_GetAttr(root_, nullptr, ("a" + std::to_string(count - 1)).c_str(), &v), JQW_XML_OK);
        EXPECT_EQ(v, "v" + std::to_string(count - 1));
        EXPECT_STREQ(root_->firstChild->name, "c");
    }
}

TEST_P(XmlParse, DuplicateAmongManyAttributesIsRefused)
{
    // The names run from a0 to a<count - 1>, so a40000 is new after 40000 attributes while a39999
    // repeats the last. The accepted rows hold near misses: the same name under other prefixes,
    // and names that only begin like a0.
    struct {
        int count;
        const char *extra; // attributes after a0 ... a<count - 1>
        u32 rc;
    } cases[] = {
        {1, " a0='again'", JQW_XML_ERR_SYNTAX},
        {15, " a0='again'", JQW_XML_ERR_SYNTAX},
        {16, " a0='again'", JQW_XML_ERR_SYNTAX},
        {16, " a15='again'", JQW_XML_ERR_SYNTAX},
        {17, " a16='again'", JQW_XML_ERR_SYNTAX},
        {40000, " a0='again'", JQW_XML_ERR_SYNTAX},         // the far end repeats the first
        {40000, " a39999='again'", JQW_XML_ERR_SYNTAX},     // ... and the one before it
        {40000, " a20000='again'", JQW_XML_ERR_SYNTAX},
        {40000, " a&#x32;0000='again'", JQW_XML_ERR_SYNTAX}, // equal once decoded
        {40000, " p:k='1' p:k='2'", JQW_XML_ERR_SYNTAX},
        {40000, " p:k='1' k='2' q:k='3' p:a0='4' a40000='5'", JQW_XML_OK},
        {40000, " a0a='1' a='2' a00='3'", JQW_XML_OK},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Parse(ManyAttributes(c.count, c.extra)), c.rc) << c.count << c.extra;
        // The same start tag as an empty-element tag, below the root.
        std::string empty = ManyAttributes(c.count, c.extra);
        // Cuts off the child and the end tag and closes the start tag itself, so the check also
        // runs where an element ends with its own tag and is not the root.
        empty.replace(empty.find("><c/></r>"), std::string::npos, "/>");
        EXPECT_EQ(Parse("<top><x/>" + empty + "</top>"), c.rc) << c.count << c.extra;
    }
    // The same attributes on different elements are no duplicates.
    const std::string element = ManyAttributes(100);
    ASSERT_EQ(Parse("<top>" + element + element + "<r a0='1'/></top>"), JQW_XML_OK);
    u32 children = 0;
    ASSERT_EQ(JQW_XML_GetNodeChildNum(root_, &children), JQW_XML_OK);
    EXPECT_EQ(children, 3u);
}

TEST_P(XmlParse, ManyChildrenKeepTheirOrder)
{
    std::string d = "<r>";
    for (int i = 0; i < 40000; i++) {
        // Even numbers get a text and an end tag, odd ones are empty elements, so both ways of
        // closing an element feed the same child list.
        d += "<e" + std::to_string(i) + (i % 2 ? "/>" : ">t</e" + std::to_string(i) + ">");
    }
    ASSERT_EQ(Parse(d + "</r>"), JQW_XML_OK);
    int i = 0;
    const JQW_XML_NODE *prev = nullptr;
    // prev trails one step behind, which checks each back link on the way; when the loop ends it
    // holds the last element, which must be the root's lastChild.
    for (const JQW_XML_NODE *e = root_->firstChild; e != nullptr; prev = e, e = e->next, i++) {
        ASSERT_EQ(e->name, "e" + std::to_string(i));
        ASSERT_EQ(e->prev, prev);
        ASSERT_EQ(e->parent, root_);
    }
    EXPECT_EQ(i, 40000);
    EXPECT_EQ(root_->lastChild, prev);
}

TEST_P(XmlParse, FilesInAndOut)
{
    nuvi::testing::TempDir dir;
    // File counterpart of Parse: frees the old tree, then picks the heap or the session function
    // by the parameter.
    auto parseFile = [&](const std::string &path) {
        Free();
        return GetParam() ? JQW_XML_ParseFileEx(path.c_str(), &root_) : JQW_XML_ParseFile(path.c_str(), &root_);
    };
    nuvi::testing::WriteFile(dir.file("empty.xml"), "");
    // An empty file is a syntax error, while an empty string handed to JQW_XML_Parse is a
    // parameter error.
    EXPECT_EQ(parseFile(dir.file("empty.xml")), JQW_XML_ERR_SYNTAX);
    EXPECT_EQ(parseFile(dir.file("missing.xml")), JQW_XML_ERR_OPEN);
    // The length 9 is given so that the string keeps the zero byte and what follows it. The parse
    // succeeds because reading stops at that byte; otherwise <b/> would be a second top element
    // and an error.
    nuvi::testing::WriteFile(dir.file("nul.xml"), std::string("<a/>\0<b/>", 9));
    EXPECT_EQ(parseFile(dir.file("nul.xml")), JQW_XML_OK);
    nuvi::testing::WriteFile(dir.file("in.xml"), kSample);
    ASSERT_EQ(parseFile(dir.file("in.xml")), JQW_XML_OK);
    ASSERT_EQ(JQW_XML_TransformFile(root_, dir.file("out.xml").c_str()), JQW_XML_OK);
    EXPECT_EQ(nuvi::testing::ReadFile(dir.file("out.xml")), "<a x=\"1\" y=\"2\">\n<b>t&amp;x</b>\n<c/>\n</a>\n");
    ASSERT_EQ(JQW_XML_TransformFile(root_, dir.file("out.xml").c_str()), JQW_XML_OK); // replaced, not appended
    // sizeof counts the closing zero of the literal, hence the minus one. An appended file would
    // be twice this size.
    EXPECT_EQ(nuvi::testing::ReadFile(dir.file("out.xml")).size(), sizeof("<a x=\"1\" y=\"2\">\n<b>t&amp;x</b>\n<c/>\n</a>\n") - 1);
    EXPECT_EQ(JQW_XML_TransformFile(root_, dir.file("no/such/dir/out.xml").c_str()), JQW_XML_ERR_OPEN);
    EXPECT_EQ(JQW_XML_TransformFile(root_, dir.path().c_str()), JQW_XML_ERR_OPEN); // a folder
    // A path of 4097 characters is refused as a parameter, before any attempt to open it could
    // give JQW_XML_ERR_OPEN.
    std::string tooLong(4097, 'a');
    EXPECT_EQ(JQW_XML_TransformFile(root_, tooLong.c_str()), JQW_XML_ERR_PARAM);
}

// Bool supplies false and true, so each TEST_P above runs once per parser.
INSTANTIATE_TEST_SUITE_P(HeapAndSession, XmlParse, ::testing::Bool());

// Registered file functions: reads go through them, and a short read is an error.
int g_opens = 0;
// Switches MaybeShortRead from a normal read to one that falls short.
bool g_shortRead = false;
FILE *CountingOpen(const char *path, const char *mode)
{
    g_opens++;
    return fopen(path, mode);
}
// Has the signature of fread, as the registration needs it. With the switch on it asks for one
// item fewer than the caller did, so the count returned is too small, as with a file that ends
// early.
size_t MaybeShortRead(void *buf, size_t size, size_t count, FILE *f)
{
    return fread(buf, size, g_shortRead ? count - 1 : count, f);
}

TEST(XmlFileFunc, ParserReadsThroughRegisteredFunctions)
{
    nuvi::testing::TempDir dir;
    nuvi::testing::WriteFile(dir.file("in.xml"), kSample);
    ASSERT_EQ(JQW_XML_RegFileFunc(CountingOpen, fseek, fclose, MaybeShortRead, ftell), JQW_XML_OK);
    JQW_XML_NODE *root = nullptr;
    EXPECT_EQ(JQW_XML_ParseFile(dir.file("in.xml").c_str(), &root), JQW_XML_OK);
    JQW_XML_FreeNode(root);
    root = nullptr;
    // The same file and functions as in the successful parse, so the short read is the only thing
    // that can cause the error.
    g_shortRead = true;
    EXPECT_EQ(JQW_XML_ParseFileEx(dir.file("in.xml").c_str(), &root), JQW_XML_ERR_READ);
    EXPECT_EQ(root, nullptr);
    // One open for each of the two parse calls, which shows that the registered function was used
    // by the heap and the session parser alike.
    EXPECT_EQ(g_opens, 2);
    // The registration outlives the test, so the standard functions are put back for whatever
    // parses a file next.
    ASSERT_EQ(JQW_XML_RegFileFunc(fopen, fseek, fclose, fread, ftell), JQW_XML_OK);
}

// The log function is a plain function pointer and cannot carry an object along, so the lines are
// gathered in a global.
std::vector<std::string> g_log;
void Collect(const char *text)
{
    // Stores a copy of the text, so nothing depends on how long the parser keeps its buffer.
    g_log.push_back(text);
}

TEST(XmlLog, ParseLogsItsStepsToTheRegisteredFunction)
{
    NUVI_XmlRegisterLog(Collect);
    char bad[] = "<a>";
    JQW_XML_NODE *root = nullptr;
    EXPECT_EQ(JQW_XML_Parse(bad, &root), JQW_XML_ERR_SYNTAX);
    // Taken off again before the check, so later parses do not add to g_log.
    NUVI_XmlRegisterLog(nullptr);
    // The whole sequence is compared, text and line ends included, so a change to the wording of
    // these messages or an extra one breaks this test.
    EXPECT_EQ(g_log, (std::vector<std::string>{"Parser_parseDocument begin\n", "ulRet = 0, other flag = 0 \n",
                                               "error in Parser_parseDocument2\n"}));
}

} // namespace
