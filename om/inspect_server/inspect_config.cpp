/*
 * Configuration of the inspection server: the reader of inspect_config.xml
 * (the inspection items offered to clients and the log-collection entries),
 * its attribute converters and the built-in tables that stand in when the
 * file gives nothing. Loaded once on the server task before requests are
 * served; read-only afterwards.
 */
#include <stdlib.h>
#include <string.h>

#include <new>
#include <stdexcept>
#include <string>

#include <tinyxml2.h>

#include "inspect_config_internal.h"
#include "inspect_server_internal.h"
#include "om_cust_util.h"
#include "os_file.h"
#include "secbnd.h"

#define CONFIG_LOG(level, ...) INSPECT_LOG(level, "InspectConfigMgr", __VA_ARGS__)

namespace {

const char kDefaultDataRoot[] = "/data";
const char kSyncAttr[] = "isSync";
const char kTrue[] = "true";

struct FeatureName {
    const char *name;
    InspectItemFeature bit;
};
const FeatureName kFeatureTable[] = {
    { kSyncAttr, INSPECT_FEATURE_IS_SYNC },
};

tagNuviOmInspectionItem MakeItem(const char *name, const char *level, i64 feature)
{
    tagNuviOmInspectionItem item;
    (void)memset_s(&item, sizeof(item), 0, sizeof(item));
    (void)strcpy_s(item.name, sizeof(item.name), name);
    (void)strcpy_s(item.level, sizeof(item.level), level);
    item.feature = feature;
    return item;
}

struct DefaultEntry {
    const char *src;
    const char *dst;
    u32 timeout;
    InspectCopyFunc copy;
};

/* Fills an entry with both paths mapped onto the roots; false when a
   mapped path does not fit its field. */
bool MakeEntry(const char *src, const char *dst, u32 timeout, InspectCopyFunc copy, InspectOneDiagFile *entry)
{
    (void)memset_s(entry, sizeof(*entry), 0, sizeof(*entry));
    entry->timeout = timeout;
    entry->copyFunc = copy;
    const std::string srcPath = InspectResolveCollectPath(src);
    const std::string dstPath = InspectResolveCollectPath(dst);
    if (strcpy_s(entry->srcPath, sizeof(entry->srcPath), srcPath.c_str()) != 0 ||
        strcpy_s(entry->dstPath, sizeof(entry->dstPath), dstPath.c_str()) != 0) {
        CONFIG_LOG(INSPECT_LEVEL_ERROR, "collect path too long, skip [%s]",
                   SafeTool::TransferSafePath(srcPath).c_str());
        return false;
    }
    return true;
}

std::vector<tagNuviOmInspectionItem> BuildSupportInspectList()
{
    return {
        MakeItem("bsp_mainboard_ft", "error", INSPECT_FEATURE_IS_SYNC),
        MakeItem("devm_wired_connect_ft", "error", INSPECT_FEATURE_IS_SYNC),
        MakeItem("devm_connect_ap_ft", "error", INSPECT_FEATURE_IS_SYNC),
        MakeItem("aud_MicHwLink_ft", "error", INSPECT_FEATURE_IS_SYNC),
        MakeItem("mediactrl_inspect_aux_out_ft", "error", INSPECT_FEATURE_IS_SYNC),
        MakeItem("mediactrl_inspect_main_out_ft", "error", INSPECT_FEATURE_IS_SYNC),
        MakeItem("mediactrl_inspect_main_in_ft", "error", INSPECT_FEATURE_IS_SYNC),
        MakeItem("camera_image_inversion_ft", "warn", INSPECT_FEATURE_IS_SYNC),
        MakeItem("camera_awb_mode_ft", "warn", INSPECT_FEATURE_IS_SYNC),
        MakeItem("devm_lan_mode_ft", "warn", INSPECT_FEATURE_IS_SYNC),
        MakeItem("camera_ae_mode_ft", "warn", INSPECT_FEATURE_IS_SYNC),
        MakeItem("camera_pic_mode_ft", "warn", INSPECT_FEATURE_IS_SYNC),
        MakeItem("aud_MicAll_ft", "warn", INSPECT_FEATURE_IS_SYNC),
        MakeItem("aud_SpkQuiet_ft", "error", INSPECT_FEATURE_IS_SYNC),
        MakeItem("aud_aecCaps_ft", "warn", INSPECT_FEATURE_IS_SYNC),
        MakeItem("aud_lineLocal_ft", "warn", INSPECT_FEATURE_IS_SYNC),
        MakeItem("aud_lineRemote_ft", "warn", INSPECT_FEATURE_IS_SYNC),
        MakeItem("conf_dndswitch_ft", "error", INSPECT_FEATURE_IS_SYNC),
        MakeItem("conf_autoanswermute_ft", "warn", INSPECT_FEATURE_IS_SYNC),
        MakeItem("conf_defaultcallband_ft", "warn", INSPECT_FEATURE_IS_SYNC),
        MakeItem("conf_maxcallinband_ft", "warn", INSPECT_FEATURE_IS_SYNC),
        MakeItem("conf_h323_ft", "error", INSPECT_FEATURE_IS_SYNC),
        MakeItem("conf_sip_ft", "error", INSPECT_FEATURE_IS_SYNC),
        MakeItem("conf_conferenceserver_ft", "error", INSPECT_FEATURE_IS_SYNC),
        MakeItem("conf_ldapserver_ft", "error", 0),
    };
}

/* The rows as the system knows them; the paths are mapped onto the roots
   when the table is first used, so the roots of that moment count. */
const DefaultEntry kDefaultLogCollectRows[] = {
    { "/data/nuvilog", "/data/inspect/diag/log/nuvilog", 5, InspectCopyDirFile },
    { "/data/log/tessalogs", "/data/inspect/diag/log/tessalogs", 5, InspectCopyTessalogsFile },
    { "/data/tombstones", "/data/inspect/diag/log/tombstones", 1, InspectCopyDirFile },
    { "/log/reliability/boot_fail/uploading", "/data/inspect/diag/log/uploading", 1, InspectCopyDirFile },
    { "/data/brek_logs", "/data/inspect/diag/log/brek_logs", 5, InspectCopyDirFile },
    { "/data/nuviui_os_dectect_log", "/data/inspect/diag/log/nuviui_os_dectect_log", 1, InspectCopyDirFile },
    { "/data/nuvi_memory", "/data/inspect/diag/log/nuvi_memory", 1, InspectCopyDirFile },
    { "/data/log/dropbox", "/data/inspect/diag/log/dropbox", 25, InspectCopyDirFile },
    { "/data/media/0/Ostrova/data/com.device.sarnovel.pellumar/files/log",
      "/data/inspect/diag/log/com.device.sarnovel.pellumar", 3, InspectCopyDirFile },
    { "/splash2/recovery", "/data/inspect/diag/log/recovery", 2, InspectCopyDirFile },
    { "/data/log/LogService/sys_event_db", "/data/inspect/diag/log/LogService/sys_event_db", 1, InspectCopyDirFile },
    { "/data/log/LogService/tc_db", "/data/inspect/diag/log/LogService/tc_db", 1, InspectCopyDirFile },
    { "/data/log/LogService/0/gavlet_daily_count.db", "/data/inspect/diag/log/LogService/0/gavlet_daily_count.db", 1,
      InspectCopyFile },
    { "/data/log/LogService/0/gavlet_quota.db", "/data/inspect/diag/log/LogService/0/gavlet_quota.db", 1,
      InspectCopyFile },
    { "/data/log/LogService/0/timer_task_record.db", "/data/inspect/diag/log/LogService/0/timer_task_record.db", 1,
      InspectCopyFile },
    { "/data/log/gavlet", "/data/inspect/diag/log/gavlet", 1, InspectCopyDirFile },
    { "/data/log/reliability/resource_leak", "/data/inspect/diag/log/reliability/resource_leak", 1,
      InspectCopyDirFile },
    { "/data/log/reliability/quillet", "/data/inspect/diag/log/reliability/quillet", 1, InspectCopyDirFile },
    { "/data/inspect/signal", "/data/inspect/diag/log/signal", 1, InspectCopyDirFile },
    { "data/log/faultlog", "/data/inspect/diag/log/faultlog", 20, InspectCopyDirFile },
};

/* The log-collection table is filled on its first use; afterwards (moved
   out) it stays empty, so it serves one load as the item table does. */
bool g_defaultLogCollectBuilt = false;

void BuildDefaultLogCollectList()
{
    if (g_defaultLogCollectBuilt) {
        return;
    }
    g_defaultLogCollectBuilt = true;
    for (const DefaultEntry &row : kDefaultLogCollectRows) {
        InspectOneDiagFile entry;
        if (MakeEntry(row.src, row.dst, row.timeout, row.copy, &entry)) {
            InspectDefaultConfig::g_defaultLogCollectList.push_back(entry);
        }
    }
}

/* Appends a built-in table to a list and leaves the table empty. */
template <typename T>
void MoveTable(std::vector<T> &table, std::vector<T> *list)
{
    list->insert(list->end(), table.begin(), table.end());
    std::vector<T>().swap(table);
}

}  // namespace

namespace InspectDefaultConfig {
std::vector<tagNuviOmInspectionItem> g_supportInspectList = BuildSupportInspectList();
std::vector<InspectOneDiagFile> g_defaultLogCollectList;
}  // namespace InspectDefaultConfig

InspectConfigMgr *InspectConfigMgr::m_configMgr = new (std::nothrow) InspectConfigMgr();

/* ---- roots ---- */

std::string InspectDataRoot()
{
    const char *root = getenv("NUVI_DATA_ROOT");
    return (root != nullptr && root[0] != '\0') ? root : kDefaultDataRoot;
}

std::string InspectResolveCollectPath(const char *path)
{
    if (path == nullptr || path[0] == '\0') {
        return "";
    }
    std::string absolute = path[0] == '/' ? std::string(path) : std::string("/") + path;
    const size_t rootLen = sizeof(kDefaultDataRoot) - 1;
    if (absolute.compare(0, rootLen, kDefaultDataRoot) == 0 &&
        (absolute.size() == rootLen || absolute[rootLen] == '/')) {
        return InspectDataRoot() + absolute.substr(rootLen);
    }
    return absolute;
}

std::string InspectConfigFilePath()
{
    const char *root = NuviOmCustUtilGetCfgPath();
    std::string base = (root != nullptr && root[0] != '\0') ? root : INSPECT_CONFIG_DEFAULT_ROOT;
    return base + "/om/" INSPECT_CONFIG_FILE_NAME;
}

/* ---- attribute converters ---- */

void ConfigTransfer::TransStringAttr(const tinyxml2::XMLElement *elem, const char *attr, char *field, u32 size)
{
    const tinyxml2::XMLAttribute *found = (elem != nullptr) ? elem->FindAttribute(attr) : nullptr;
    if (found == nullptr || found->Value() == nullptr) {
        CONFIG_LOG(INSPECT_LEVEL_ERROR, "config file value [%s] get err.", attr);
        return;
    }
    const int ret = strcpy_s(field, size, found->Value());
    if (ret != 0) {
        CONFIG_LOG(INSPECT_LEVEL_ERROR, "config file value [%s] strcpy_s err, ret %d.", attr, ret);
    }
}

bool ConfigTransfer::IsAllNum(const char *text)
{
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    return strspn(text, "0123456789") == strlen(text);
}

void ConfigTransfer::String2Uint32(const char *text, u32 *out)
{
    static const char kFunc[] = "String2Uint32";
    *out = 0;
    if (!IsAllNum(text)) {
        CONFIG_LOG(INSPECT_LEVEL_ERROR, "%s err,[%s] is not digit.", kFunc, text != nullptr ? text : "");
        return;
    }
    try {
        const unsigned long value = std::stoul(text, nullptr, 10);
        if (value > 0xFFFFFFFFul) {
            throw std::out_of_range("u32");
        }
        *out = (u32)value;
    } catch (const std::invalid_argument &) {
        CONFIG_LOG(INSPECT_LEVEL_ERROR, "%s err,[%s] Invalid_argument.", kFunc, text);
    } catch (const std::out_of_range &) {
        CONFIG_LOG(INSPECT_LEVEL_ERROR, "%s err,[%s] Out of range.", kFunc, text);
    } catch (...) {
        CONFIG_LOG(INSPECT_LEVEL_ERROR, "%s err,[%s] unknown error.", kFunc, text);
    }
}

void ConfigTransfer::TransUint32Attr(const tinyxml2::XMLElement *elem, const char *attr, u32 *out)
{
    char text[INSPECT_NUM_TEXT_SIZE] = { 0 };
    TransStringAttr(elem, attr, text, sizeof(text));
    *out = 0;
    if (text[0] == '\0') {
        CONFIG_LOG(INSPECT_LEVEL_ERROR, "TransUint32Attr [%s] parse err.", attr);
        return;
    }
    String2Uint32(text, out);
}

void ConfigTransfer::TransBitAttr(const tinyxml2::XMLElement *elem, const std::vector<std::string> &names, i64 *out)
{
    u32 mask = 0;
    for (const std::string &name : names) {
        const FeatureName *feature = nullptr;
        for (const FeatureName &candidate : kFeatureTable) {
            if (name == candidate.name) {
                feature = &candidate;
                break;
            }
        }
        if (feature == nullptr) {
            CONFIG_LOG(INSPECT_LEVEL_ERROR, "local bit map [%s] get err.", name.c_str());
            continue;
        }
        const char *value = (elem != nullptr) ? elem->Attribute(name.c_str()) : nullptr;
        if (value == nullptr) {
            CONFIG_LOG(INSPECT_LEVEL_ERROR, "config file value [%s] get err.", name.c_str());
            continue;
        }
        if (strcmp(value, kTrue) == 0) {
            mask |= (u32)feature->bit;
        }
    }
    *out = (i64)mask;
}

void ConfigTransfer::TransFolderAttr(const tinyxml2::XMLElement *elem, InspectCopyFunc *out)
{
    char text[INSPECT_FOLDER_TEXT_SIZE] = { 0 };
    TransStringAttr(elem, "isFolder", text, sizeof(text));
    *out = (strcmp(text, kTrue) == 0) ? InspectCopyDirFile : InspectCopyFile;
}

/* ---- manager ---- */

InspectConfigMgr *InspectConfigMgr::GetInstance()
{
    if (m_configMgr == nullptr) {
        m_configMgr = new (std::nothrow) InspectConfigMgr();
        if (m_configMgr == nullptr) {
            CONFIG_LOG(INSPECT_LEVEL_ERROR, "m_configMgr instance creat err !");
        }
    }
    return m_configMgr;
}

void InspectConfigMgr::InitInspectConfig()
{
    const std::string path = InspectConfigFilePath();
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLError err = tinyxml2::XML_ERROR_FILE_READ_ERROR;
    u32 size = 0;
    /* A file too large for any configuration is refused before it is read. */
    if (OsGetFileSize(path.c_str(), &size) != 0 || size <= INSPECT_CONFIG_MAX_FILE_SIZE) {
        err = doc.LoadFile(path.c_str());
    }
    if (err != tinyxml2::XML_SUCCESS) {
        CONFIG_LOG(INSPECT_LEVEL_ERROR, "xml read err, error code : %d. use default config.", (int)err);
        InitInspectItemList(nullptr);
        return;
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        CONFIG_LOG(INSPECT_LEVEL_ERROR, "xmlDocGetRootElement fail");
    }
    InitInspectItemList(root);
    InitLogCollectList(root);
}

void InspectConfigMgr::InitInspectItemList(const tinyxml2::XMLElement *root)
{
    if (root == nullptr) {
        CONFIG_LOG(INSPECT_LEVEL_WARN, "use default config InspectItemList.");
        MoveTable(InspectDefaultConfig::g_supportInspectList, &itemList_);
        return;
    }
    const tinyxml2::XMLElement *list = root->FirstChildElement("DiagnoseList");
    if (list == nullptr) {
        CONFIG_LOG(INSPECT_LEVEL_ERROR, "there is no [DiagnoseList] in config.");
        return;
    }
    const std::vector<std::string> features = { kSyncAttr };
    for (const tinyxml2::XMLElement *elem = list->FirstChildElement("DiagnoseItem"); elem != nullptr;
         elem = elem->NextSiblingElement()) {
        tagNuviOmInspectionItem item;
        (void)memset_s(&item, sizeof(item), 0, sizeof(item));
        ConfigTransfer::TransStringAttr(elem, "name", item.name, sizeof(item.name));
        ConfigTransfer::TransStringAttr(elem, "level", item.level, sizeof(item.level));
        ConfigTransfer::TransBitAttr(elem, features, &item.feature);
        itemList_.push_back(item);
    }
    itemList_.shrink_to_fit();
}

void InspectConfigMgr::InitLogCollectList(const tinyxml2::XMLElement *root)
{
    if (root == nullptr) {
        CONFIG_LOG(INSPECT_LEVEL_WARN, "use default config logCollectList.");
        BuildDefaultLogCollectList();
        MoveTable(InspectDefaultConfig::g_defaultLogCollectList, &logCollectList_);
        return;
    }
    const tinyxml2::XMLElement *list = root->FirstChildElement("LogCollect");
    if (list == nullptr) {
        CONFIG_LOG(INSPECT_LEVEL_ERROR, "there is no [LogCollect] in config.");
        return;
    }
    for (const tinyxml2::XMLElement *elem = list->FirstChildElement("Log"); elem != nullptr;
         elem = elem->NextSiblingElement()) {
        char src[INSPECT_DIAG_PATH_SIZE] = { 0 };
        char dst[INSPECT_DIAG_PATH_SIZE] = { 0 };
        u32 timeout = 0;
        InspectCopyFunc copy = nullptr;
        ConfigTransfer::TransStringAttr(elem, "srcPath", src, sizeof(src));
        ConfigTransfer::TransStringAttr(elem, "dstPath", dst, sizeof(dst));
        ConfigTransfer::TransUint32Attr(elem, "timeout", &timeout);
        if (strcmp(src, INSPECT_TESSALOG_SRC_PATH) == 0) {
            copy = InspectCopyTessalogsFile;
        } else {
            ConfigTransfer::TransFolderAttr(elem, &copy);
        }
        InspectOneDiagFile entry;
        if (MakeEntry(src, dst, timeout, copy, &entry)) {
            logCollectList_.push_back(entry);
        }
    }
    logCollectList_.shrink_to_fit();
}

std::vector<tagNuviOmInspectionItem> InspectConfigMgr::GetInspectItemList() const
{
    return itemList_;
}

std::vector<InspectOneDiagFile> InspectConfigMgr::GetLogCollectList() const
{
    return logCollectList_;
}
