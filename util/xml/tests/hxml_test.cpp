// Compact DOM: loading, literal texts, errors and the tree operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hxml.h"
#include "nuvi_testing.h"

namespace {

// Owns one parsed tree for the length of a test. The constructor parses text and keeps the code in
// rc, and the destructor hands root to hxmlNode_free, also when a failed parse left it null. Nodes
// taken from root must not be used after the Doc goes out of scope.
struct Doc {
    hxmlNode *root = nullptr;
    int rc = -1;
    explicit Doc(const char *text) { rc = hxmlParseBufferEx(text, &root); }
    ~Doc() { hxmlNode_free(root); }
    // HXML_OK and HXML_END both mean a complete parse, so tests that don't care about the end of
    // the input use this instead of comparing rc.
    bool ok() const { return (rc == HXML_OK || rc == HXML_END) && root != nullptr; }
};

TEST(Hxml, KeepsTextsLiterally)
{
    Doc d("<?xml version=\"1.0\"?>\n<a k=\"x &amp; y\"><b>x &amp; y  </b><p:c/></a>");
    ASSERT_TRUE(d.ok()) << d.rc;
    EXPECT_STREQ(d.root->name, "a");
    EXPECT_STREQ(d.root->firstAttr->value, "x &amp; y");
    hxmlNode *b = nullptr;
    ASSERT_EQ(hxmlNode_GetChildNodeByName(d.root, "b", &b), HXML_OK);
    // The entity stays undecoded and the two blanks before the end tag are kept.
    EXPECT_STREQ(hxmlNode_getValue(b), "x &amp; y  ");
    EXPECT_STREQ(b->next->name, "p:c");
    // Matching starts after the first ':' of the stored name, so "p:c" is found as "c". The full
    // "p:c" fails because it is compared with "c".
    EXPECT_TRUE(hxmlNode_matchByName(&b->next->name, "c"));
    EXPECT_FALSE(hxmlNode_matchByName(&b->next->name, "p:c"));
    EXPECT_EQ(hxmlNode_GetNumOfChildNode(d.root), 2);
}

TEST(Hxml, EndOfInputCodes)
{
    Doc exact("<a><b/></a>");
    EXPECT_EQ(exact.rc, HXML_OK);
    Doc trailing("<a><b/></a>\n");
    // The newline after the root's end tag is all that turns HXML_OK into HXML_END.
    EXPECT_EQ(trailing.rc, HXML_END);
    Doc open("<a><b>t</b>");
    EXPECT_TRUE(open.ok()); // an open root is accepted with what it has
    EXPECT_EQ(hxmlNode_GetNumOfChildNode(open.root), 1);
}

TEST(Hxml, ManyAttributesAndChildrenKeepTheirOrder)
{
    std::string d = "<r";
    for (int i = 0; i < 40000; i++) {
        d += " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
    }
    // This is attribute number 40000, counted from 0. The loop below expects its name through
    // 40000 % 40000 = 0, hence "a0", and its value as "again", which brings the total to 40001.
    d += " a0='again'>"; // kept as it stands: this DOM does not look for duplicates
    for (int i = 0; i < 40000; i++) {
        d += "<e" + std::to_string(i) + "/>";
    }
    // The joined string is a temporary that is gone after this statement, so the checks below also
    // need the tree to hold its own copies of names and values.
    Doc doc((d + "</r>").c_str());
    ASSERT_TRUE(doc.ok()) << doc.rc;
    int i = 0;
    for (const hxmlAttribute *a = doc.root->firstAttr; a != nullptr; a = a->next, i++) {
        ASSERT_EQ(a->name, "a" + std::to_string(i % 40000));
        ASSERT_EQ(a->value, i < 40000 ? "v" + std::to_string(i) : std::string("again"));
        ASSERT_EQ(a->owner, doc.root);
    }
    EXPECT_EQ(i, 40001);
    i = 0;
    for (const hxmlNode *e = doc.root->firstChild; e != nullptr; e = e->next, i++) {
        ASSERT_EQ(e->name, "e" + std::to_string(i));
    }
    EXPECT_EQ(i, 40000);
    EXPECT_EQ(hxmlNode_GetNumOfChildNode(doc.root), 40000);
}

TEST(Hxml, RejectedDocuments)
{
    // Errors before the root element give HXML_ERR_SYNTAX, while those from its start tag onwards,
    // a surplus end tag included, give HXML_ERR_BODY. "<a>t" fails because the input ends inside a
    // text, whereas an open root whose last child is closed is accepted in EndOfInputCodes.
    struct {
        const char *text;
        int rc;
    } cases[] = {
        {"<!----><a/>", HXML_ERR_SYNTAX},               // the empty comment
        {"<!-- c --><?xml version='1'?><a/>", HXML_ERR_SYNTAX},
        {"<!-- c --><?XML?><a/>", HXML_ERR_SYNTAX},
        {"<!-- x ---><a/>", HXML_ERR_SYNTAX},
        {"<!-- c -->", HXML_ERR_SYNTAX},                // no element
        {"<abc>t</ab>", HXML_ERR_BODY},                 // end tag only the start of the name
        {"<abc><d/></ab>", HXML_ERR_BODY},
        {"<a x='1' y=2/>", HXML_ERR_BODY},              // error in the second attribute
        {"<a x='1' <b/>", HXML_ERR_BODY},
        {"<a x='1", HXML_ERR_BODY},
        {"<a>t", HXML_ERR_BODY},
        {"<a></a></a>", HXML_ERR_BODY},
        {"<a><b/>t</a>", HXML_ERR_BODY},
    };
    for (const auto &c : cases) {
        Doc d(c.text);
        EXPECT_EQ(d.rc, c.rc) << c.text;
        // A failed parse hands out no partial tree, so the caller has nothing to free.
        EXPECT_EQ(d.root, nullptr) << c.text;
    }
    hxmlNode *root = nullptr;
    // An empty text counts as a bad argument, like null, and not as a syntax error.
    EXPECT_EQ(hxmlParseBufferEx("", &root), HXML_ERR_PARAM);
    EXPECT_EQ(hxmlParseBufferEx(nullptr, &root), HXML_ERR_PARAM);
    EXPECT_EQ(hxmlParseBuffer("<a"), nullptr);
}

TEST(Hxml, NestingIsCapped)
{
    std::string ok;
    std::string deep;
    // 64 open elements are exactly HXML_MAX_DEPTH. Neither text has end tags, but that alone is
    // accepted, so the second one is refused for its depth. Change this count together with the
    // limit.
    for (int i = 0; i < 64; i++) {
        ok += "<e>";
    }
    for (int i = 0; i < 100000; i++) {
        deep += "<e>";
    }
    Doc a(ok.c_str());
    EXPECT_TRUE(a.ok());
    Doc b(deep.c_str());
    EXPECT_EQ(b.rc, HXML_ERR_BODY);
}

TEST(Hxml, ParseInPlaceLeavesTheTextAlone)
{
    char text[] = "  <a><b>v</b></a>";
    const std::string before = text;
    hxmlNode *root = hxmlParseBufferWithNoCopy(text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(before, text);
    // The root's name must lie outside the array, which shows that it was copied and does not
    // point into the parsed text.
    EXPECT_TRUE(root->name < text || root->name >= text + sizeof(text));
    hxmlNode_free(root);
    // Leading white space is accepted, as in the text above, but another character before the
    // first tag is not.
    char notXml[] = " \n x<a/>";
    EXPECT_EQ(hxmlParseBufferWithNoCopy(notXml), nullptr);
    char noClose[] = "<a";
    EXPECT_EQ(hxmlParseBufferWithNoCopy(noClose), nullptr);
}

TEST(Hxml, LoadsFiles)
{
    nuvi::testing::TempDir dir;
    nuvi::testing::WriteFile(dir.file("a.xml"), "<!DOCTYPE a SYSTEM \"a.dtd\"><a><b>1</b></a>");
    nuvi::testing::WriteFile(dir.file("empty.xml"), "");
    hxmlNode *root = nullptr;
    // The DTD named in the DOCTYPE is never created in the directory, and loading still succeeds.
    // Nothing follows the end tag, so the code is HXML_OK and not HXML_END.
    EXPECT_EQ(hxmlLoadDocumentEx(dir.file("a.xml").c_str(), &root), HXML_OK);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->firstChild->value, "1");
    hxmlNode_free(root);
    // An empty file gives HXML_ERR_SYNTAX, unlike an empty text, which gives HXML_ERR_PARAM.
    EXPECT_EQ(hxmlLoadDocumentEx(dir.file("empty.xml").c_str(), &root), HXML_ERR_SYNTAX);
    EXPECT_EQ(hxmlLoadDocumentEx(dir.file("missing.xml").c_str(), &root), HXML_ERR_OPEN);
    EXPECT_EQ(hxmlLoadDocument(dir.file("missing.xml").c_str()), nullptr);
    EXPECT_EQ(hxmlLoadDocumentEx(nullptr, &root), HXML_ERR_PARAM);
}

TEST(Hxml, ValuesAndNames)
{
    hxmlNode *n = nullptr;
    ASSERT_EQ(hxmlNode_createNode(&n), HXML_OK);
    ASSERT_EQ(hxmlNode_SetName(&n->name, "n"), HXML_OK);
    ASSERT_EQ(hxmlNode_initValue(n, "abc"), HXML_OK);
    // Remembers the address of the three-character value. "xyz" fits into that storage and must
    // keep the address; "longer" has six characters, so only its content is checked.
    char *storage = n->value;
    ASSERT_EQ(hxmlNode_changeValue(n, "xyz"), HXML_OK); // same length: in place
    EXPECT_EQ(n->value, storage);
    EXPECT_STREQ(n->value, "xyz");
    ASSERT_EQ(hxmlNode_changeValue(n, "longer"), HXML_OK);
    EXPECT_STREQ(n->value, "longer");
    ASSERT_EQ(hxmlNode_changeValue(n, nullptr), HXML_OK);
    EXPECT_EQ(n->value, nullptr);
    ASSERT_EQ(hxmlNode_SetName(&n->name, nullptr), HXML_OK);
    EXPECT_EQ(n->name, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(hxmlNode_changeValue(nullptr, "x"), HXML_ERR_PARAM);
    // rfind with position 0 can match only at the start, so this tests a prefix. The rest of the
    // message, beginning with the file path, is left open.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("ASSERT: \"node != NULL\" File: \"", 0), 0u);
    // Captured only to keep the assertion message out of the test output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(hxmlNode_SetName(nullptr, "x"), HXML_ERR_PARAM);
    (void)testing::internal::GetCapturedStdout();
    hxmlNode_free(n);
    char *s = hxmlCloneDOMString("t");
    EXPECT_STREQ(s, "t");
    hxmlFreeDOMString(s);
    EXPECT_EQ(hxmlCloneDOMString(nullptr), nullptr);
}

TEST(Hxml, TreeOperations)
{
    Doc d("<r><a/><b/><c/></r>");
    ASSERT_TRUE(d.ok());
    hxmlNode *r = d.root;
    hxmlNode *b = r->firstChild->next;
    hxmlNode *removed = nullptr;
    // The first child of r is not a child of b, so the call must fail and leave the tree as it is
    // for the next line.
    EXPECT_EQ(hxmlNode_removeChild(b, r->firstChild, &removed), HXML_ERR_NOT_FOUND);
    // The removed record stays alive outside the tree until it is linked in again below; from then
    // on the Doc frees it with the rest.
    ASSERT_EQ(hxmlNode_removeChild(r, r->firstChild, &removed), HXML_OK);
    EXPECT_STREQ(r->firstChild->name, "b");
    EXPECT_EQ(removed->parent, nullptr);
    EXPECT_EQ(r->firstChild->prev, nullptr);
    // A new first child keeps the children the parent has.
    ASSERT_EQ(hxmlNode_AppendFirstChild(removed, r), HXML_OK);
    EXPECT_EQ(hxmlNode_GetNumOfChildNode(r), 3);
    EXPECT_EQ(b->prev, removed);
    hxmlNode *x = nullptr;
    ASSERT_EQ(hxmlNode_createNode(&x), HXML_OK);
    ASSERT_EQ(hxmlNode_SetName(&x->name, "x"), HXML_OK);
    ASSERT_EQ(hxmlNode_AppendNextSibling(x, b), HXML_OK); // inserted between b and c
    EXPECT_STREQ(x->next->name, "c");
    EXPECT_EQ(x->next->prev, x);
    EXPECT_EQ(x->parent, r);
    std::string order;
    // The walk visits a parent before its children and siblings in order, so r, a, b, x, c gives
    // "rabxc". It ends when node_iterator returns null.
    for (hxmlNode *n = r; n != nullptr; n = node_iterator(n)) {
        order += n->name;
    }
    EXPECT_EQ(order, "rabxc");
    hxmlAttribute *attr = nullptr;
    ASSERT_EQ(hxmlAttribute_CreateAttr(&attr), HXML_OK);
    ASSERT_EQ(hxmlAttribute_SetName(&attr->name, "k"), HXML_OK);
    ASSERT_EQ(hxmlNode_AppendAttr(attr, b), HXML_OK);
    hxmlAttribute *found = nullptr;
    ASSERT_EQ(hxmlNode_GetAttributeByName(b, "k", &found), HXML_OK);
    EXPECT_EQ(found, attr);
    hxmlNode_removeSingleAttr(attr);
    EXPECT_EQ(hxmlNode_GetAttributeByName(b, "k", &found), HXML_ERR_NOT_FOUND);
    // A failed lookup also resets the result, which still held attr from the search before.
    EXPECT_EQ(found, nullptr);
    ASSERT_EQ(hxmlNode_removeSingleNode(b), HXML_OK);
    // Four children less b leaves a, x and c. The next two checks make sure that a and x are
    // linked to each other in both directions.
    EXPECT_EQ(hxmlNode_GetNumOfChildNode(r), 3);
    EXPECT_EQ(r->firstChild->next, x);
    EXPECT_EQ(x->prev, r->firstChild);
    EXPECT_FALSE(hxmlNode_hasChild(x));
    EXPECT_EQ(hxmlNode_getChild(nullptr), nullptr);
    EXPECT_EQ(hxmlNode_removeSingleNode(nullptr), HXML_ERR_PARAM);
}

} // namespace
