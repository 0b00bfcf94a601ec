// Fuzz target of the XML library's compact DOM: the input is an XML text,
// parsed through a copy (hxmlParseBufferEx) and in place
// (hxmlParseBufferWithNoCopy); each tree is walked with the node and
// attribute lookups, a child is removed and the rest freed.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "hxml.h"

namespace {

void Exercise(hxmlNode *root)
{
    size_t seen = 0;
    for (hxmlNode *n = root; n != nullptr && seen < 100000; n = node_iterator(n), seen++) {
        (void)hxmlNode_GetNumOfChildNode(n);
        (void)hxmlNode_getValue(n);
        if (n->name != nullptr) {
            (void)hxmlNode_matchByName(&n->name, "cfg");
        }
        hxmlNode *child = nullptr;
        if (hxmlNode_hasChild(n) && n->firstChild->name != nullptr) {
            (void)hxmlNode_GetChildNodeByName(n, n->firstChild->name, &child);
        }
        for (hxmlAttribute *a = n->firstAttr; a != nullptr; a = a->next) {
            hxmlAttribute *found = nullptr;
            if (a->name != nullptr) {
                (void)hxmlNode_GetAttributeByName(n, a->name, &found);
            }
        }
        if (n->value != nullptr && seen < 8) {
            /* a value of the same length goes into the value's own storage */
            std::vector<char> same(std::strlen(n->value) + 1, 'x');
            same.back() = '\0';
            (void)hxmlNode_changeValue(n, same.data());
        }
    }
    if (root->firstChild != nullptr) {
        hxmlNode *removed = nullptr;
        if (hxmlNode_removeChild(root, root->firstChild, &removed) == HXML_OK && removed != nullptr) {
            hxmlNode_free(removed);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    hxmlNode *root = nullptr;
    int rc = hxmlParseBufferEx(text.data(), &root);
    if ((rc == HXML_OK || rc == HXML_END) && root != nullptr) {
        Exercise(root);
        hxmlNode_free(root);
    } else if (root != nullptr) {
        __builtin_trap(); /* a failed parse hands out nothing */
    }
    const std::vector<char> original = text;
    hxmlNode *inPlace = hxmlParseBufferWithNoCopy(text.data());
    if (text != original) {
        __builtin_trap(); /* the text is parsed where it lies, unchanged */
    }
    if (inPlace != nullptr) {
        Exercise(inPlace);
        hxmlNode_free(inPlace);
    }
    return 0;
}
