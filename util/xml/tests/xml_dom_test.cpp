// Main DOM: records, links, name table, attributes, typed values, paths, clones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jqw_xml.h"

namespace {

// Owns one tree for the length of a test. The ASSERT macros return from the test body at once, so
// the release has to sit in a destructor; a root left null by a failed create reaches
// JQW_XML_FreeNode as null.
struct Tree {
    JQW_XML_NODE *root = nullptr;
    ~Tree() { JQW_XML_FreeNode(root); }
};

// Makes a loose heap record that belongs to the caller until it is linked into a tree. It uses
// EXPECT because ASSERT may only stand in a function returning void, so after a failed create the
// caller gets null.
JQW_XML_NODE *Element(const char *name, const char *value = nullptr)
{
    JQW_XML_NODE *n = nullptr;
    EXPECT_EQ(JQW_XML_CreateNode(JQW_XML_ELEMENT, nullptr, name, value, &n), JQW_XML_OK);
    return n;
}

// Prints a node and hands the text back as a std::string, so that a test can compare it in one
// expression. The library's buffer is copied first and then given back through JQW_XML_FreeMem; a
// null text reads as an empty string.
std::string Text(JQW_XML_NODE *node)
{
    char *text = nullptr;
    EXPECT_EQ(JQW_XML_Transform(node, &text), JQW_XML_OK);
    std::string s = text != nullptr ? text : "";
    JQW_XML_FreeMem(text);
    return s;
}

// Root cfg with items of the given names, each with its index as value.
void BuildItems(Tree &t, const std::vector<const char *> &names, bool session)
{
    // With session set, the root is created with a null session argument and brings its own
    // session; otherwise it is a plain heap record whose session stays null. An ASSERT in here
    // ends only this helper, not the calling test.
    ASSERT_EQ(session ? JQW_XML_CreateNodeEx(nullptr, JQW_XML_ROOT, nullptr, "cfg", "", &t.root)
                      : JQW_XML_CreateNode(JQW_XML_ROOT, nullptr, "cfg", "", &t.root),
              JQW_XML_OK);
    int i = 0;
    for (const char *name : names) {
        // Values count from 1, so the names {"a", "b"} give a the value "1" and b the value "2".
        // The expected texts and path results further down rest on this.
        std::string v = std::to_string(++i);
        JQW_XML_NODE *n = nullptr;
        // The item comes from the same memory as the root: for a heap root the session passed here
        // is null. The root itself is not passed, so the name can only move into the root's name
        // table during the append below.
        ASSERT_EQ(JQW_XML_CreateNodeEx(t.root->session, JQW_XML_ELEMENT, nullptr, name, v.c_str(), &n),
                  JQW_XML_OK);
        ASSERT_EQ(JQW_XML_AppendChildNode(t.root, n), JQW_XML_OK);
    }
}

TEST(XmlNode, CreateChecksTypeAndKeepsEmptyValueUnset)
{
    JQW_XML_NODE *n = nullptr;
    // Attribute records cannot be made through this call; they come from JQW_XML_AddAttr.
    EXPECT_EQ(JQW_XML_CreateNode(JQW_XML_ATTRIBUTE, nullptr, "a", nullptr, &n), JQW_XML_ERR_PARAM);
    EXPECT_EQ(JQW_XML_CreateNode(JQW_XML_ELEMENT, nullptr, "a", nullptr, nullptr), JQW_XML_ERR_PARAM);
    Tree t;
    ASSERT_EQ(JQW_XML_CreateNode(JQW_XML_ROOT, nullptr, "cfg", "", &t.root), JQW_XML_OK);
    EXPECT_STREQ(t.root->name, "cfg");
    // The empty string given as value is stored as a null pointer, so code that reads value must
    // expect null instead of "".
    EXPECT_EQ(t.root->value, nullptr);
    EXPECT_EQ(t.root->prefix, nullptr);
    EXPECT_EQ(t.root->isRoot, 1);
    EXPECT_EQ(t.root->session, nullptr);
}

// In JQW_XML_SetNode a null argument means "leave this text as it is" and an empty string means
// "clear it to null". The three texts are handled independently, so clearing the name must not
// disturb the value.
TEST(XmlNode, SetNodeNullLeavesEmptyClears)
{
    Tree t;
    ASSERT_EQ(JQW_XML_CreateNode(JQW_XML_ROOT, "p", "cfg", "v", &t.root), JQW_XML_OK);
    EXPECT_EQ(JQW_XML_SetNode(t.root, nullptr, nullptr, nullptr), JQW_XML_OK);
    EXPECT_STREQ(t.root->prefix, "p");
    EXPECT_STREQ(t.root->name, "cfg");
    EXPECT_STREQ(t.root->value, "v");
    EXPECT_EQ(JQW_XML_SetNode(t.root, nullptr, "", nullptr), JQW_XML_OK);
    EXPECT_EQ(t.root->name, nullptr);
    EXPECT_STREQ(t.root->value, "v");
    EXPECT_EQ(JQW_XML_SetNode(t.root, "", "n", "w"), JQW_XML_OK);
    EXPECT_EQ(t.root->prefix, nullptr);
    EXPECT_STREQ(t.root->name, "n");
    EXPECT_STREQ(t.root->value, "w");
    EXPECT_EQ(JQW_XML_SetNode(nullptr, "a", "b", "c"), JQW_XML_ERR_PARAM);
}

// Adds b and then a at the front, giving the order a, b, and takes them out from the tail.
// Removing b only works if the earlier front insert set b's back link and left the parent's last
// child on b.
TEST(XmlNode, AddFirstChildKeepsChainIntactForLaterRemoval)
{
    Tree t;
    ASSERT_EQ(JQW_XML_CreateNode(JQW_XML_ROOT, nullptr, "r", nullptr, &t.root), JQW_XML_OK);
    JQW_XML_NODE *b = Element("b");
    JQW_XML_NODE *a = Element("a");
    ASSERT_EQ(JQW_XML_AddFirstChildNode(t.root, b), JQW_XML_OK);
    ASSERT_EQ(JQW_XML_AddFirstChildNode(t.root, a), JQW_XML_OK);
    EXPECT_EQ(JQW_XML_GetNodePrevSibling(b), a);
    EXPECT_EQ(JQW_XML_GetNodeLastChild(t.root), b);
    ASSERT_EQ(JQW_XML_RemoveNode(b), JQW_XML_OK);
    // With the tail gone, a must become both the end of the chain and the parent's last child.
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(JQW_XML_GetNodeLastChild(t.root), a);
    ASSERT_EQ(JQW_XML_RemoveNode(a), JQW_XML_OK);
    EXPECT_EQ(JQW_XML_GetNodeFirstChild(t.root), nullptr);
    EXPECT_EQ(JQW_XML_GetNodeLastChild(t.root), nullptr);
    // A removed node no longer hangs on the tree, so the destructor of t cannot reach it and the
    // test has to free it.
    JQW_XML_FreeNode(a);
    JQW_XML_FreeNode(b);
}

// Inserting before the first child or after the last one must also move the parent's firstChild
// and lastChild. Starting from a single child m tests both ends, since m is first and last at
// once.
TEST(XmlNode, SiblingLinksMoveParentEnds)
{
    Tree t;
    BuildItems(t, {"m"}, false);
    JQW_XML_NODE *m = t.root->firstChild;
    JQW_XML_NODE *first = Element("f");
    JQW_XML_NODE *last = Element("l");
    ASSERT_EQ(JQW_XML_AddPrevSiblingNode(m, first), JQW_XML_OK);
    ASSERT_EQ(JQW_XML_AddNextSiblingNode(m, last), JQW_XML_OK);
    EXPECT_EQ(t.root->firstChild, first);
    EXPECT_EQ(t.root->lastChild, last);
    EXPECT_EQ(last->parent, t.root);
    EXPECT_EQ(Text(t.root), "<cfg>\n<f/>\n<m>1</m>\n<l/>\n</cfg>\n");
}

// Goes through the links that must be refused, then prints the tree to show that no refused call
// changed it.
TEST(XmlNode, LinkRefusals)
{
    Tree t;
    BuildItems(t, {"a", "b"}, true);
    JQW_XML_NODE *a = t.root->firstChild;
    // A heap record used as a partner for the refused calls. None of them may take it over, which
    // is why the test frees it at the end.
    JQW_XML_NODE *loose = Element("x");
    Tree other;
    ASSERT_EQ(JQW_XML_CreateNodeEx(nullptr, JQW_XML_ROOT, nullptr, "o", nullptr, &other.root), JQW_XML_OK);
    EXPECT_EQ(JQW_XML_AppendChildNode(nullptr, loose), JQW_XML_ERR_PARAM);
    EXPECT_EQ(JQW_XML_AppendChildNode(a, t.root), JQW_XML_ERR_PARAM);       // own root: a cycle
    EXPECT_EQ(JQW_XML_AppendChildNode(a, other.root), JQW_XML_ERR_PARAM);   // root owning a session
    EXPECT_EQ(JQW_XML_AddNextSiblingNode(a, a), JQW_XML_ERR_PARAM);
    // The root has no parent and may not get siblings through this call.
    EXPECT_EQ(JQW_XML_AddNextSiblingNode(t.root, loose), JQW_XML_ERR_PARAM);
    EXPECT_EQ(JQW_XML_AddNextSiblingNode(a, t.root->lastChild), JQW_XML_ERR_PARAM); // still linked
    EXPECT_EQ(JQW_XML_AppendChildNode(loose, a), JQW_XML_ERR_PARAM);                // still linked
    EXPECT_EQ(JQW_XML_RemoveNode(t.root), JQW_XML_ERR_PARAM);
    ASSERT_EQ(JQW_XML_AddAttr(a, nullptr, "k", "v"), JQW_XML_OK);
    // An attribute hangs on its element's attribute list and not among the children, so
    // JQW_XML_RemoveNode refuses it.
    EXPECT_EQ(JQW_XML_RemoveNode(a->firstAttr), JQW_XML_ERR_PARAM);
    EXPECT_EQ(JQW_XML_GetNodeFirstChild(a->firstAttr), nullptr);
    // Only the attribute added on purpose shows up; a and b keep their order and x appears
    // nowhere.
    EXPECT_EQ(Text(t.root), "<cfg>\n<a k=\"v\">1</a>\n<b>2</b>\n</cfg>\n");
    JQW_XML_FreeNode(loose);
}

// The root keeps a table of ten names that its nodes share. n0 to n9 fill the slots in order of
// linking, n10 finds no slot and keeps a copy of its own, and the second n0 reuses slot 0. The
// root's own name takes no slot, as n0 sits in the first.
TEST(XmlNode, NameTableSharesTenShortNames)
{
    Tree t;
    BuildItems(t, {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10", "n0"}, false);
    JQW_XML_NODE *n = t.root->firstChild;
    for (int i = 0; i < 10; i++, n = n->next) {
        EXPECT_EQ(n->nameOwned, 0) << i;
        // Comparing two char pointers with EXPECT_EQ compares addresses, which is the point here:
        // the node must use the table's entry itself and not an equal copy.
        EXPECT_EQ(n->name, t.root->nameTable[i]);
    }
    EXPECT_EQ(n->nameOwned, 1); // the eleventh name
    EXPECT_EQ(n->next->name, t.root->nameTable[0]);

    // Length limit of a shared name: "eleven_char" has 11 characters and fits, "twelve_chars" has
    // 12 and stays with its node although the table is still empty.
    Tree t2;
    BuildItems(t2, {"twelve_chars", "eleven_char"}, false);
    EXPECT_EQ(t2.root->firstChild->nameOwned, 1);
    EXPECT_EQ(t2.root->lastChild->nameOwned, 0);
}

// A shared name lives in the root's table and would dangle once the root is freed.
// JQW_XML_RemoveNode therefore has to give the node, and its attributes, names of their own before
// it leaves the tree.
TEST(XmlNode, RemovedNodeKeepsItsNamesAfterRootIsFreed)
{
    JQW_XML_NODE *item = nullptr;
    {
        Tree t;
        BuildItems(t, {"item"}, false);
        item = t.root->firstChild;
        ASSERT_EQ(JQW_XML_AddAttr(item, nullptr, "key", "v"), JQW_XML_OK);
        // Makes sure the name really is shared before the removal; with a private copy the checks
        // after the scope would hold anyway.
        ASSERT_EQ(item->nameOwned, 0);
        ASSERT_EQ(JQW_XML_RemoveNode(item), JQW_XML_OK);
    }
    EXPECT_STREQ(item->name, "item");
    EXPECT_STREQ(item->firstAttr->name, "key");
    JQW_XML_FreeNode(item);
}

// Mixes memory of both kinds in one tree: a heap element with a heap attribute is linked under a
// session root and then gets a second attribute from the session. Freeing the root must release
// the heap records one by one as well as the session.
TEST(XmlNode, SessionRootReleasesHeapRecordsLinkedIntoIt)
{
    Tree t;
    BuildItems(t, {"a"}, true);
    JQW_XML_NODE *heap = Element("h", "v");
    // Works on a loose element because a single record without siblings counts as its own root.
    ASSERT_EQ(JQW_XML_AddAttr(heap, nullptr, "k", "1"), JQW_XML_OK);
    ASSERT_EQ(JQW_XML_AppendChildNode(t.root->firstChild, heap), JQW_XML_OK);
    ASSERT_EQ(JQW_XML_AddAttr(heap, nullptr, "k2", "2"), JQW_XML_OK); // from the session
    EXPECT_NE(heap->firstAttr->next->session, nullptr);
    // The sanitizer build reports a leak or a bad free if this goes wrong.
}

TEST(XmlNode, ChildCountIteratorAndValues)
{
    Tree t;
    BuildItems(t, {"a", "b"}, false);
    JQW_XML_NODE *c = Element("c");
    ASSERT_EQ(JQW_XML_AppendChildNode(t.root->firstChild, c), JQW_XML_OK);
    u32 count = 0;
    ASSERT_EQ(JQW_XML_GetNodeChildNum(t.root, &count), JQW_XML_OK);
    // Only direct children count: c lies under a and is left out, so the result is 2 and not 3.
    EXPECT_EQ(count, 2u);
    std::vector<std::string> order;
    // The iterator walks parent first, then the children, then the next sibling. Leaving c it has
    // to climb to a and go on to b, and after the last node it returns null.
    for (JQW_XML_NODE *n = t.root; n != nullptr; n = JQW_XML_Iterator(n)) {
        order.push_back(n->name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"cfg", "a", "c", "b"}));
    // Starts from a value other than the expected 0, so that a call which never writes the type is
    // noticed.
    u32 type = 99;
    char *name = nullptr;
    char *value = nullptr;
    ASSERT_EQ(JQW_XML_GetNodeValue(t.root->lastChild, &type, nullptr, &name, &value), JQW_XML_OK);
    EXPECT_EQ(type, 0u);
    // The caller receives the node's own pointer and not a copy, so it must not free it, and it is
    // good only as long as the node keeps that name.
    EXPECT_EQ(name, t.root->lastChild->name);
    EXPECT_STREQ(value, "2");
    EXPECT_EQ(JQW_XML_GetNodeParent(nullptr), nullptr);
    EXPECT_EQ(JQW_XML_Iterator(nullptr), nullptr);
}

// Attributes are told apart by prefix and name together, so x and p:x live side by side. How an
// empty prefix is read depends on the call, which the steps below pin down.
TEST(XmlAttr, AddFindSetRemove)
{
    Tree t;
    BuildItems(t, {"a"}, false);
    JQW_XML_NODE *a = t.root->firstChild;
    char *v = nullptr;
    ASSERT_EQ(JQW_XML_AddAttr(a, nullptr, "x", "1"), JQW_XML_OK);
    ASSERT_EQ(JQW_XML_AddAttr(a, "p", "x", "2"), JQW_XML_OK);
    EXPECT_EQ(JQW_XML_AddAttr(a, nullptr, "x", "3"), JQW_XML_ERR_EXIST);
    EXPECT_EQ(JQW_XML_AddAttr(a, "", "x", "3"), JQW_XML_ERR_EXIST);
    EXPECT_EQ(JQW_XML_AddAttr(a, nullptr, "", "3"), JQW_XML_ERR_PARAM);
    // For JQW_XML_GetAttr an empty prefix is not the same as null: x exists without prefix, yet ""
    // does not find it. JQW_XML_SetAttr and JQW_XML_RemoveAttr do treat "" as no prefix.
    EXPECT_EQ(JQW_XML_GetAttr(a, "", "x", &v), JQW_XML_ERR_NOT_FOUND);
    ASSERT_EQ(JQW_XML_GetAttr(a, "p", "x", &v), JQW_XML_OK);
    EXPECT_STREQ(v, "2");
    ASSERT_EQ(JQW_XML_SetAttr(a, "", "x", "9"), JQW_XML_OK);
    ASSERT_EQ(JQW_XML_GetAttr(a, nullptr, "x", &v), JQW_XML_OK);
    EXPECT_STREQ(v, "9");
    ASSERT_EQ(JQW_XML_SetAttr(a, "p", "x", ""), JQW_XML_OK);
    ASSERT_EQ(JQW_XML_GetAttr(a, "p", "x", &v), JQW_XML_OK);
    // An empty value clears the text to null but keeps the attribute, which is still printed as
    // p:x="".
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(JQW_XML_SetAttr(a, nullptr, "none", "1"), JQW_XML_ERR_NOT_FOUND);
    EXPECT_EQ(Text(a), "<a x=\"9\" p:x=\"\">1</a>\n");
    ASSERT_EQ(JQW_XML_RemoveAttr(a, "", "x"), JQW_XML_OK);
    EXPECT_EQ(JQW_XML_RemoveAttr(a, nullptr, "x"), JQW_XML_ERR_NOT_FOUND);
    ASSERT_EQ(JQW_XML_RemoveAttr(a, "p", "x"), JQW_XML_OK);
    EXPECT_EQ(a->firstAttr, nullptr);
}

TEST(XmlAttr, WalkAttributes)
{
    Tree t;
    BuildItems(t, {"a"}, true);
    JQW_XML_NODE *a = t.root->firstChild;
    char *p, *n, *v;
    EXPECT_EQ(JQW_XML_GetFirstAttr(a, &p, &n, &v), JQW_XML_ERR_NOT_FOUND);
    for (const char *name : {"x", "y", "z"}) {
        ASSERT_EQ(JQW_XML_AddAttr(a, nullptr, name, name), JQW_XML_OK);
    }
    // Each of the three outputs is needed here, even one the caller has no use for, unlike the
    // prefix output of JQW_XML_GetNodeValue.
    EXPECT_EQ(JQW_XML_GetFirstAttr(a, nullptr, &n, &v), JQW_XML_ERR_PARAM);
    ASSERT_EQ(JQW_XML_GetFirstAttr(a, &p, &n, &v), JQW_XML_OK);
    EXPECT_STREQ(n, "x");
    ASSERT_EQ(JQW_XML_GetNextSiblingAttr(a, nullptr, "x", &p, &n, &v), JQW_XML_OK);
    EXPECT_STREQ(n, "y");
    // The end of the list and an unknown start name, tested next with q, give the same code, so a
    // caller cannot tell them apart by the result.
    EXPECT_EQ(JQW_XML_GetNextSiblingAttr(a, nullptr, "z", &p, &n, &v), JQW_XML_ERR_NOT_FOUND);
    EXPECT_EQ(JQW_XML_GetNextSiblingAttr(a, nullptr, "q", &p, &n, &v), JQW_XML_ERR_NOT_FOUND);
    std::string seen;
    // A null cursor asks for the first attribute. Each successful call moves the cursor on, so the
    // loop needs no names and ends with the first result other than JQW_XML_OK.
    JQW_XML_NODE *cursor = nullptr;
    while (JQW_XML_GetNextSiblingAttrEx(a, &p, &n, &v, &cursor) == JQW_XML_OK) {
        seen += n;
    }
    EXPECT_EQ(seen, "xyz");
    JQW_XML_NODE *foreign = t.root; // not an attribute of a
    EXPECT_EQ(JQW_XML_GetNextSiblingAttrEx(a, &p, &n, &v, &foreign), JQW_XML_ERR_PARAM);
}

// One reading of a text as a typed value. expect is a long long because it has to hold both
// INT32_MIN and 4294967295; it is not looked at when ok is false.
struct ValueCase {
    int kind;
    const char *text;
    bool ok;
    long long expect;
};

TEST(XmlValue, ReadTypedValues)
{
    // The rows sit on the range limits of the kinds, one inside and one outside where it matters:
    // 255 fits U8 and 256 does not. Signed kinds take a leading plus, unsigned ones refuse any
    // sign, and BOOL knows only the lower-case words and digits.
    const ValueCase cases[] = {
        {JQW_XML_KIND_I32, "+12", true, 12},
        {JQW_XML_KIND_I32, "-2147483648", true, INT32_MIN},
        {JQW_XML_KIND_I32, "2147483648", false, 0},
        {JQW_XML_KIND_I32, "12a", false, 0},
        {JQW_XML_KIND_I32, "-", false, 0},
        {JQW_XML_KIND_I32, "007", true, 7},
        {JQW_XML_KIND_U32, "4294967295", true, 4294967295LL},
        {JQW_XML_KIND_U32, "+1", false, 0},
        {JQW_XML_KIND_U32, "99999999999999999999999", false, 0},
        {JQW_XML_KIND_U16, "-1", false, 0},
        {JQW_XML_KIND_U16, "65535", true, 65535},
        {JQW_XML_KIND_I16, "-32769", false, 0},
        {JQW_XML_KIND_I8, "-128", true, -128},
        {JQW_XML_KIND_I8, "128", false, 0},
        {JQW_XML_KIND_U8, "255", true, 255},
        {JQW_XML_KIND_U8, "256", false, 0},
        {JQW_XML_KIND_BOOL, "true", true, 1},
        {JQW_XML_KIND_BOOL, "0", true, 0},
        {JQW_XML_KIND_BOOL, "TRUE", false, 0},
        {JQW_XML_KIND_BOOL, "yes", false, 0},
    };
    for (const ValueCase &c : cases) {
        JQW_XML_NODE *n = Element("v", c.text);
        unsigned char out[8];
        // A known pattern in the whole buffer shows afterwards whether the call wrote past the
        // width of the kind.
        std::memset(out, 0xAA, sizeof(out));
        u32 rc = JQW_XML_GetNodeValueEx(n, c.kind, out);
        EXPECT_EQ(rc, c.ok ? JQW_XML_OK : JQW_XML_ERR_PARAM) << c.text;
        if (c.ok) {
            long long got = 0;
            // The result is read back with the type the kind stands for; a BOOL is written as an
            // i32, so it shares that branch.
            switch (c.kind) {
            case JQW_XML_KIND_BOOL:
            case JQW_XML_KIND_I32: got = *reinterpret_cast<i32 *>(out); break;
            case JQW_XML_KIND_U32: got = *reinterpret_cast<u32 *>(out); break;
            case JQW_XML_KIND_I16: got = *reinterpret_cast<i16 *>(out); break;
            case JQW_XML_KIND_U16: got = *reinterpret_cast<u16 *>(out); break;
            case JQW_XML_KIND_I8: got = *reinterpret_cast<i8 *>(out); break;
            default: got = *reinterpret_cast<u8 *>(out); break;
            }
            EXPECT_EQ(got, c.expect) << c.text;
            // An 8-bit kind may touch byte 0 only, so byte 1 must still hold the pattern. For the
            // wider kinds the first byte past an i32, index 4, is looked at.
            EXPECT_EQ(out[c.kind == JQW_XML_KIND_I8 || c.kind == JQW_XML_KIND_U8 ? 1 : 4], 0xAA) << "width";
        }
        JQW_XML_FreeNode(n);
    }
    JQW_XML_NODE *empty = Element("v");
    i32 out = 0;
    // A node without a value is refused and not read as 0.
    EXPECT_EQ(JQW_XML_GetNodeValueEx(empty, JQW_XML_KIND_I32, &out), JQW_XML_ERR_PARAM);
    EXPECT_EQ(JQW_XML_GetNodeValueEx(empty, 7, &out), JQW_XML_ERR_PARAM);
    JQW_XML_FreeNode(empty);
}

TEST(XmlValue, WriteTypedValuesOfNodesAndAttributes)
{
    Tree t;
    BuildItems(t, {"v"}, false);
    JQW_XML_NODE *v = t.root->firstChild;
    i8 minusOne = -1;
    ASSERT_EQ(JQW_XML_SetNodeValueEx(v, JQW_XML_KIND_I8, &minusOne), JQW_XML_OK);
    EXPECT_STREQ(v->value, "-1");
    i8 back = 0;
    ASSERT_EQ(JQW_XML_GetNodeValueEx(v, JQW_XML_KIND_I8, &back), JQW_XML_OK);
    EXPECT_EQ(back, -1);
    // Any number but 0 counts as true, so 5 is written as the word "true" and not as a digit.
    i32 yes = 5;
    ASSERT_EQ(JQW_XML_SetNodeValueEx(v, JQW_XML_KIND_BOOL, &yes), JQW_XML_OK);
    EXPECT_STREQ(v->value, "true");
    EXPECT_EQ(JQW_XML_SetNodeValueEx(v, 7, &yes), JQW_XML_ERR_PARAM);

    // Lies above INT32_MAX, so only an unsigned kind can carry it.
    u32 big = 4000000000u;
    ASSERT_EQ(JQW_XML_SetAttrValueEx(v, nullptr, "n", JQW_XML_KIND_U32, &big), JQW_XML_OK); // added
    u16 small = 7;
    ASSERT_EQ(JQW_XML_SetAttrValueEx(v, "", "n", JQW_XML_KIND_U16, &small), JQW_XML_OK);    // updated
    // A single attribute is left: the second call, with "" for no prefix, found the first one and
    // changed its value instead of adding another n. JQW_XML_SetAttr, in contrast, never adds.
    EXPECT_EQ(v->firstAttr->next, nullptr);
    u16 got = 0;
    ASSERT_EQ(JQW_XML_GetAttrValueEx(v, nullptr, "n", JQW_XML_KIND_U16, &got), JQW_XML_OK);
    EXPECT_EQ(got, 7);
    EXPECT_EQ(JQW_XML_GetAttrValueEx(v, nullptr, "m", JQW_XML_KIND_U16, &got), JQW_XML_ERR_NOT_FOUND);
}

TEST(XmlPath, LookupByPath)
{
    Tree t;
    BuildItems(t, {"item", "other", "item", "a.b", "item"}, false);
    JQW_XML_NODE *sub = Element("sub", "s");
    // sub goes under the third child, which is the second one named item and has the value "3".
    // The path cfg.item.2.sub relies on that.
    ASSERT_EQ(JQW_XML_AppendChildNode(t.root->firstChild->next->next, sub), JQW_XML_OK);
    JQW_XML_NODE *pre = nullptr;
    ASSERT_EQ(JQW_XML_CreateNode(JQW_XML_ELEMENT, "p", "q", "pq", &pre), JQW_XML_OK);
    ASSERT_EQ(JQW_XML_AppendChildNode(t.root, pre), JQW_XML_OK);
    // A number in a path counts from 1 among the siblings of the name before it: the items hold 1,
    // 3 and 5, so cfg.item.2 gives "3". Without a number the first one is taken. A number with no
    // name before it, a zero or a second number is an index error. A backslash makes the dot part
    // of the name, and a name without prefix also matches a prefixed node.
    struct {
        const char *path;
        u32 rc;
        const char *value;
    } cases[] = {
        {"cfg.item.2", JQW_XML_OK, "3"},
        {"cfg.item.3", JQW_XML_OK, "5"},
        {"cfg.item.1", JQW_XML_OK, "1"},
        {"cfg.item", JQW_XML_OK, "1"},
        {"..cfg.other", JQW_XML_OK, "2"},
        {"cfg.item.2.sub", JQW_XML_OK, "s"},
        {"cfg.a\\.b", JQW_XML_OK, "4"},
        {"cfg.q", JQW_XML_OK, "pq"},
        {"cfg.p:q", JQW_XML_OK, "pq"},
        {"cfg.x:q", JQW_XML_ERR_NOT_FOUND, nullptr},
        {"cfg.item.4", JQW_XML_ERR_NOT_FOUND, nullptr},
        {"cfg.2", JQW_XML_ERR_INDEX, nullptr},
        {"cfg.item.0", JQW_XML_ERR_INDEX, nullptr},
        {"cfg.item.1.1", JQW_XML_ERR_INDEX, nullptr},
        {"cfg.item.0000000001", JQW_XML_ERR_NOT_FOUND, nullptr},
        {"1", JQW_XML_ERR_INDEX, nullptr},
        {"other", JQW_XML_ERR_NOT_FOUND, nullptr},
        {"cfg.missing", JQW_XML_ERR_NOT_FOUND, nullptr},
        {"...", JQW_XML_ERR_NOT_FOUND, nullptr},
        {"", JQW_XML_ERR_PARAM, nullptr},
    };
    for (const auto &c : cases) {
        JQW_XML_NODE *out = nullptr;
        EXPECT_EQ(JQW_XML_GetNodeByUrl(t.root, c.path, &out), c.rc) << c.path;
        if (c.value != nullptr && out != nullptr) {
            EXPECT_STREQ(out->value, c.value) << c.path;
        }
    }
    // 4 + 507 = 511 characters is the longest path that is still looked up, hence not found; one
    // more is refused as a parameter.
    std::string longPath = "cfg." + std::string(507, 'x');
    JQW_XML_NODE *out = nullptr;
    EXPECT_EQ(JQW_XML_GetNodeByUrl(t.root, longPath.c_str(), &out), JQW_XML_ERR_NOT_FOUND); // 511 characters
    longPath += "x";
    EXPECT_EQ(JQW_XML_GetNodeByUrl(t.root, longPath.c_str(), &out), JQW_XML_ERR_PARAM);
}

TEST(XmlClone, CopiesSelfOrSubtreeFromTheRootsMemory)
{
    // The same steps run on a heap tree and on a session tree; the copies must come from wherever
    // the root's memory comes from.
    for (bool session : {false, true}) {
        Tree t;
        BuildItems(t, {"a", "b"}, session);
        JQW_XML_NODE *a = t.root->firstChild;
        ASSERT_EQ(JQW_XML_AddAttr(a, "p", "k", "v&"), JQW_XML_OK);
        // The new element is linked at once, so the tree owns it and nothing here has to free it.
        ASSERT_EQ(JQW_XML_AppendChildNode(a, Element("c", "x")), JQW_XML_OK);
        JQW_XML_NODE *self = nullptr;
        ASSERT_EQ(JQW_XML_CloneNodeSelf(a, &self), JQW_XML_OK);
        EXPECT_EQ(self->session, t.root->session);
        EXPECT_EQ(self->parent, nullptr);
        // The self copy takes the attributes and the value but not the child c.
        EXPECT_EQ(self->firstChild, nullptr);
        EXPECT_EQ(Text(self), "<a p:k=\"v&amp;\">1</a>\n");
        JQW_XML_FreeNode(self);

        JQW_XML_NODE *deep = nullptr;
        ASSERT_EQ(JQW_XML_CloneNode(t.root, &deep), JQW_XML_OK);
        EXPECT_EQ(Text(deep), Text(t.root));
        JQW_XML_FreeNode(deep); // a copy of the root never ends the original's session
        EXPECT_EQ(Text(t.root), "<cfg>\n<a p:k=\"v&amp;\">\n<c>x</c>\n</a>\n<b>2</b>\n</cfg>\n");
    }
    JQW_XML_NODE *loose = Element("x");
    JQW_XML_NODE *sibling = Element("y");
    ASSERT_EQ(JQW_XML_AddNextSiblingNode(loose, sibling), JQW_XML_OK); // the top now has siblings: no root
    JQW_XML_NODE *out = nullptr;
    EXPECT_EQ(JQW_XML_CloneNodeSelf(loose, &out), JQW_XML_ERR_PARAM);
    EXPECT_EQ(JQW_XML_AddAttr(loose, nullptr, "k", "v"), JQW_XML_ERR_PARAM);
    // Each of the two is freed on its own, as freeing one top node does not release its siblings.
    JQW_XML_FreeNode(sibling);
    JQW_XML_FreeNode(loose);
}

// A chain of 50000 nested elements would exhaust the stack if linking, cloning, printing or
// freeing called itself once per level. The nodes are made through the API, where the parser's
// depth limit plays no part.
TEST(XmlNode, DeepTreesNeedNoRecursion)
{
    Tree t;
    ASSERT_EQ(JQW_XML_CreateNodeEx(nullptr, JQW_XML_ROOT, nullptr, "r", nullptr, &t.root), JQW_XML_OK);
    // Built from the leaf upwards, so each link finds its root at once.
    JQW_XML_NODE *top = nullptr;
    for (int i = 0; i < 50000; i++) {
        JQW_XML_NODE *n = nullptr;
        ASSERT_EQ(JQW_XML_CreateNode(JQW_XML_ELEMENT, nullptr, "d", nullptr, &n), JQW_XML_OK);
        if (top != nullptr) {
            ASSERT_EQ(JQW_XML_AppendChildNode(n, top), JQW_XML_OK);
        }
        top = n;
    }
    ASSERT_EQ(JQW_XML_AppendChildNode(t.root, top), JQW_XML_OK);
    JQW_XML_NODE *copy = nullptr;
    ASSERT_EQ(JQW_XML_CloneNode(t.root, &copy), JQW_XML_OK);
    char *text = nullptr;
    ASSERT_EQ(JQW_XML_Transform(copy, &text), JQW_XML_OK);
    const size_t n = 50000;
    // In order: "<r>\n" is 4 characters, 49999 start tags "<d>\n" have 4 each, the leaf "<d/>\n"
    // has 5, 49999 end tags "</d>\n" have 5 each, and "</r>\n" has 5. Together 450005.
    EXPECT_EQ(std::strlen(text), 4 + (n - 1) * 4 + 5 + (n - 1) * 5 + 5);
    JQW_XML_FreeMem(text);
    JQW_XML_FreeNode(copy);
}

TEST(XmlMisc, VersionAndHooks)
{
    // The version text has 13 characters and needs a 14th byte for its end, so a size of 13 is
    // refused and 14 is just enough.
    char buf[14];
    EXPECT_EQ(JQW_XML_GetVersion(buf, 13), JQW_XML_ERR_BUFSIZE);
    EXPECT_EQ(JQW_XML_GetVersion(nullptr, 14), JQW_XML_ERR_PARAM);
    ASSERT_EQ(JQW_XML_GetVersion(buf, 14), JQW_XML_OK);
    EXPECT_STREQ(buf, "JQW XML 2.1.9");
    EXPECT_EQ(JQW_XML_RegMemFunc(), JQW_XML_OK);
    EXPECT_EQ(JQW_XML_RegDebugFunc(), JQW_XML_ERR_NOT_FOUND);
    // The file functions are taken as a full set only: one null among them refuses the
    // registration.
    EXPECT_EQ(JQW_XML_RegFileFunc(fopen, fseek, fclose, fread, nullptr), JQW_XML_ERR_PARAM);
}

} // namespace
