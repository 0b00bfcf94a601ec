// Fuzz target of the XML library's main DOM: the input is an XML text. It is
// parsed as a text into a heap tree and into a session tree, and as a file
// through the registered file functions (an in-memory stream, nothing on
// disk). Every tree is walked, looked up by path, cloned, written back out
// with the three transforms, and the full transform is parsed again: what
// the parser accepted and the writer wrote must parse (unless a name or a
// character reference cannot be written back, see Exercise).
#include <stdio.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "jqw_xml.h"

namespace {

const char kMemPath[] = "fuzz:input";
const uint8_t *g_data = nullptr;
size_t g_size = 0;

FILE *MemOpen(const char *path, const char *mode)
{
    if (std::strcmp(path, kMemPath) != 0 || g_size == 0) {
        return nullptr; /* the target never opens a real file */
    }
    return fmemopen(const_cast<uint8_t *>(g_data), g_size, mode);
}

// A name the writer can write as it is: it holds none of the characters
// that end a name or start markup (names are written unescaped).
bool PlainName(const char *name)
{
    if (name == nullptr) {
        return true;
    }
    for (const char *c = name; *c != '\0'; c++) {
        if (std::strchr("<>&\"'=/ \t\r\n[]!?", *c) != nullptr) {
            return false;
        }
    }
    return true;
}

// Walks the tree; false when some name is not plain.
bool Walk(JQW_XML_NODE *root)
{
    bool plain = true;
    size_t seen = 0;
    std::string path;
    for (JQW_XML_NODE *n = root; n != nullptr && seen < 100000; n = JQW_XML_Iterator(n), seen++) {
        u32 type = 0;
        char *prefix = nullptr;
        char *name = nullptr;
        char *value = nullptr;
        if (JQW_XML_GetNodeValue(n, &type, &prefix, &name, &value) != JQW_XML_OK) {
            __builtin_trap();
        }
        plain = plain && PlainName(prefix) && PlainName(name);
        u32 count = 0;
        (void)JQW_XML_GetNodeChildNum(n, &count);
        i32 number = 0;
        (void)JQW_XML_GetNodeValueEx(n, JQW_XML_KIND_I32, &number);
        JQW_XML_NODE *cursor = nullptr;
        char *ap = nullptr;
        char *an = nullptr;
        char *av = nullptr;
        for (int i = 0; i < 64 && JQW_XML_GetNextSiblingAttrEx(n, &ap, &an, &av, &cursor) == JQW_XML_OK; i++) {
            char *found = nullptr;
            (void)JQW_XML_GetAttr(n, ap, an, &found);
            plain = plain && PlainName(ap) && PlainName(an);
            u32 u = 0;
            (void)JQW_XML_GetAttrValueEx(n, ap, an, JQW_XML_KIND_U32, &u);
        }
        if (seen < 4 && name != nullptr) {
            /* a dotted path down the first elements, as configuration readers use */
            if (!path.empty()) {
                path += ".";
            }
            path += name;
            JQW_XML_NODE *hit = nullptr;
            (void)JQW_XML_GetNodeByUrl(root, path.c_str(), &hit);
            (void)JQW_XML_GetNodeByUrl(root, (path + ".2").c_str(), &hit);
        }
    }
    return plain;
}

std::string TransformText(JQW_XML_NODE *node, u32 (*transform)(JQW_XML_NODE *, char **))
{
    char *text = nullptr;
    u32 rc = transform(node, &text);
    std::string out = rc == JQW_XML_OK && text != nullptr ? std::string(text) : std::string();
    JQW_XML_FreeMem(text);
    return out;
}

void Exercise(JQW_XML_NODE *root)
{
    bool plain = Walk(root);
    JQW_XML_NODE *clone = nullptr;
    if (JQW_XML_CloneNode(root, &clone) == JQW_XML_OK) {
        JQW_XML_FreeNode(clone);
    }
    std::string full = TransformText(root, JQW_XML_Transform);
    (void)TransformText(root, JQW_XML_TransformHead);
    (void)TransformText(root, JQW_XML_TransformTail);
    if (full.empty()) {
        return;
    }
    JQW_XML_NODE *again = nullptr;
    u32 rc = JQW_XML_Parse(&full[0], &again);
    // The writer writes names as they are and keeps an ampersand that
    // begins any character reference up to 0x10FFFF, also one
    // the parser refuses (a character XML does not allow, taken from a CDATA
    // section): a text with plain names and no character reference must
    // parse again.
    if (rc != JQW_XML_OK && plain && full.find("&#") == std::string::npos) {
        std::fprintf(stderr, "xml_fuzz: the writer's text does not parse (0x%x):\n%s\n", rc, full.c_str());
        __builtin_trap();
    }
    JQW_XML_FreeNode(again);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    (void)JQW_XML_RegFileFunc(MemOpen, fseek, fclose, fread, ftell);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const std::vector<char> original = text;
    for (auto parse : { JQW_XML_Parse, JQW_XML_ParseEx }) {
        JQW_XML_NODE *root = nullptr;
        if (parse(text.data(), &root) == JQW_XML_OK) {
            Exercise(root);
            JQW_XML_FreeNode(root);
        }
        if (text != original) {
            std::fprintf(stderr, "xml_fuzz: the parser changed the caller's text\n");
            __builtin_trap();
        }
    }
    g_data = data;
    g_size = size;
    for (auto parse : { JQW_XML_ParseFile, JQW_XML_ParseFileEx }) {
        JQW_XML_NODE *root = nullptr;
        if (parse(kMemPath, &root) == JQW_XML_OK) {
            (void)Walk(root);
            JQW_XML_FreeNode(root);
        }
    }
    g_data = nullptr;
    g_size = 0;
    return 0;
}
