// Fuzz target of the inspection server's configuration reader: the input is
// an inspect_config.xml document. It is parsed with tinyxml2 as the server
// loads it, and a fresh configuration manager reads its item list and its
// log-collection list from the root element. Every entry read must fit its
// fields; collection paths are mapped below the scratch folder's data root.
#include <cstring>
#include <string>

#include <tinyxml2.h>

#include "fuzz_common.h"
#include "inspect_config_internal.h"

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
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char *>(data), size) != tinyxml2::XML_SUCCESS) {
        return 0;
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        return 0; /* a missing root takes the built-in tables, once per process */
    }
    InspectConfigMgr mgr;
    mgr.InitInspectItemList(root);
    mgr.InitLogCollectList(root);
    for (const tagNuviOmInspectionItem &item : mgr.GetInspectItemList()) {
        if (strnlen(item.name, sizeof(item.name)) >= sizeof(item.name) ||
            strnlen(item.level, sizeof(item.level)) >= sizeof(item.level) ||
            (item.feature & ~(i64)INSPECT_FEATURE_IS_SYNC) != 0) {
            __builtin_trap();
        }
    }
    for (const InspectOneDiagFile &entry : mgr.GetLogCollectList()) {
        if (strnlen(entry.srcPath, sizeof(entry.srcPath)) >= sizeof(entry.srcPath) ||
            strnlen(entry.dstPath, sizeof(entry.dstPath)) >= sizeof(entry.dstPath) || entry.copyFunc == nullptr) {
            __builtin_trap();
        }
    }
    return 0;
}
