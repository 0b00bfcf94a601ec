// Reader of a weak-password list file: root "weakpswlist" with "weakpsw"
// children of 1 to 32 characters each. Any bad child empties the list.
#include <cerrno>
#include <cstring>

#include <tinyxml2.h>

#include "encrypt_internal.h"
#include "nuvi_encrypt.h"
#include "nuvi_pwdcheck.h"
#include "os_mem.h"
#include "secbnd.h"

namespace {

constexpr const char *kRoot = "weakpswlist";
constexpr const char *kChild = "weakpsw";
constexpr const char *kTag = "nuvi_om_pwdcheck_interface.c";

u32 Fail(NuviWeakPswList *list)
{
    NuviWeakPswListClear(list);
    EncryptBlankPrint("Parse weak psw xml fail.");
    EncryptBlankPrint("Get weak psw list fail.");
    return 1;
}

}  // namespace

extern "C" void NuviWeakPswListClear(NuviWeakPswList *list)
{
    if (list->entries != nullptr) {
        (void)OSMemTypeFreeMon(list->entries, 0, 0, __LINE__, kTag);
    }
    list->entries = nullptr;
    list->count = 0;
}

extern "C" u32 NuviWeakPswListRead(const char *path, NuviWeakPswList *list)
{
    NuviWeakPswListClear(list);
    tinyxml2::XMLDocument doc;
    errno = 0;
    if (path == nullptr || doc.LoadFile(path) != tinyxml2::XML_SUCCESS) {
        EncryptBlankPrint("xmlParseFile fail, errno:%d, xmlerr:%d", errno, static_cast<int>(doc.ErrorID()));
        return Fail(list);
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        EncryptBlankPrint("xmlDocGetRootElement fail");
        return Fail(list);
    }
    if (std::strcmp(root->Name(), kRoot) != 0) {
        EncryptBlankPrint("err root node:%s", root->Name());
        return Fail(list);
    }
    u32 count = 0;
    for (const tinyxml2::XMLElement *e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        count++;
    }
    EncryptBlankPrint("GetNodeChildNum, Num =%d", static_cast<int>(count));
    if (count == 0) {
        EncryptBlankPrint("GetNodeChildNum childnum = 0, return.");
        return 0;
    }
    if (count > 0x7fffffffu / NUVI_WEAK_PSW_ENTRY_SIZE) {
        return Fail(list);
    }
    auto *entries = static_cast<char(*)[NUVI_WEAK_PSW_ENTRY_SIZE]>(
        OsMemMallocSetCharMon(count * NUVI_WEAK_PSW_ENTRY_SIZE, 0, 0, 0, __LINE__, kTag));
    if (entries == nullptr) {
        EncryptBlankPrint("Malloc pstCloudcertInfo fail.");
        return Fail(list);
    }
    list->entries = entries;
    list->count = count;
    u32 i = 0;
    for (const tinyxml2::XMLElement *e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement(), i++) {
        if (std::strcmp(e->Name(), kChild) != 0) {
            EncryptBlankPrint("cmp %s is not weakpsw", e->Name());
            return Fail(list);
        }
        const char *text = e->GetText();
        size_t len = text == nullptr ? 0 : std::strlen(text);
        if (len == 0 || len > NUVI_WEAK_PSW_MAX_LEN) {
            EncryptBlankPrint("weakpsw[%u] too long or is 0", i);
            return Fail(list);
        }
        errno_t err = memcpy_s(entries[i], NUVI_WEAK_PSW_ENTRY_SIZE, text, len + 1);
        if (err != 0) {
            EncryptBlankPrint("mc secure func failed, err = %d!\n", err);
            return Fail(list);
        }
    }
    EncryptBlankPrint("Get weak psw list scc.");
    return 0;
}
