// Fuzz target of the configuration import: the input is an import document
// (the default-file format). It is read by the XML reader on its own, then
// imported into a fresh manager holding the items of
// nuvi::fuzz::kConfigDefault: every change must name a known key and carry a
// value, and nothing may reach a read-only item.
#include <cstring>
#include <map>
#include <string>

#include "config_server_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::ConfigServerSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    CConfigXml *xml = CConfigXml::GetInstance();
    {
        std::map<std::string, CConfigInfo *> items;
        std::string version;
        u32 rc = xml->ParseCfgFile(text.c_str(), version, items);
        for (const auto &kv : items) {
            if (kv.second == nullptr || kv.second->values.empty() || kv.first != kv.second->name) {
                __builtin_trap();
            }
        }
        if (rc == CONFIG_XML_OK && version.empty()) {
            __builtin_trap();
        }
        ConfigFreeItems(items);
    }
    nuvi::fuzz::ScopedConfigMgr scope;
    nuvi_config_mgr &mgr = *scope.mgr;
    ConfigNotifyMap notifications;
    u32 rc = mgr.ImportFile(text.c_str(), notifications);
    for (const auto &module : notifications) {
        for (const auto &change : module.second) {
            std::string item;
            int index = -1;
            if (mgr.Dkey2KeyIndex(change.first, item, index) != CONFIG_OK) {
                __builtin_trap(); /* a notified change names a key of the table */
            }
        }
    }
    if (rc == CONFIG_OK) {
        std::string value;
        if (mgr.GetValue("AUDIO.RO", value, false) != CONFIG_OK || value != "x") {
            __builtin_trap(); /* a read-only item keeps its value */
        }
    }
    return 0;
}
