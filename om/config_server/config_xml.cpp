/*
 * The default-file format read into an item table and written back from
 * one, on tinyxml2, and the capability file that switches the store on or
 * off. The manager reads its default file and imports through CConfigXml and
 * writes the export text and the diagnosis copy with it.
 */
#include "config_xml.h"

#include <string.h>

#include <atomic>
#include <new>

#include "config_mgr.h"
#include "om_config_server_common.h"
#include "om_cust_util.h"
#include "os_mem.h"

namespace {

const char kFile[] = "config_xml.cpp";

// These are macros so that __LINE__ gives the line of the caller. The length passed is that of the
// file name without its terminating zero, cast to u8, so the name must stay below 256 characters.
#define XML_ERR(...) ConfigModuleLog(CONFIG_LOG_ERROR, kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)
#define XML_INFO(...) ConfigModuleLog(CONFIG_LOG_INFO, kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)

const char kRootName[] = "ConfigTable";
const char kVersionAttr[] = "version";
const char kItemName[] = "cfg";
const char kValueName[] = "val";
const char kIdAttr[] = "id";

// These names are matched with exact case, unlike the names of the item format above, which go
// through SameName.
const char kCapRoot[] = "ConfigCapability";
const char kCapUseDb[] = "UseDB";
const char kCapInnerModel[] = "InnerModel";
const char kCapTrue[] = "true";

// False until the capability file or NuviOmConfigSetIsUseDb sets it; atomic, so threads can read
// it without a lock.
std::atomic<bool> g_isUseDb{ false };

bool SameName(const char *a, const char *b)
{
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

// Trimmed and upper-cased, as every attribute is compared and used.
std::string AttrText(const char *s)
{
    // Upper-casing covers values as well as names, so an item's name and group are stored in upper
    // case whatever the file holds.
    return s == nullptr ? std::string() : GetUpper(RmConfigSpace(s));
}

// Parse errors are the text's fault; the rest means the file could not be read.
bool IsFileError(tinyxml2::XMLError e)
{
    return e == tinyxml2::XML_ERROR_FILE_NOT_FOUND || e == tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED ||
           e == tinyxml2::XML_ERROR_FILE_READ_ERROR;
}

}  // namespace

CConfigXml *CConfigXml::GetInstance()
{
    // Built once, on the first call, even when several threads arrive together. If that allocation
    // fails, the null is kept and later calls return it too.
    static CConfigXml *instance = new (std::nothrow) CConfigXml();
    return instance;
}

std::string CConfigXml::FailedItem() const
{
    // Returns a copy made under the lock, so a parse on another thread cannot change the text
    // while the caller reads it.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failedItem;
}

// ---- reading ----

u32 CConfigXml::ParseCfgFile(const char *text, std::string &version, std::map<std::string, CConfigInfo *> &items)
{
    version.clear();
    ConfigFreeItems(items);
    // Entities are decoded, so &amp; arrives as a plain ampersand, and spaces inside a val text
    // are kept because they belong to the value.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // A null text is treated as an empty document and so ends as CONFIG_XML_NOT_WELL_FORMED,
    // without reaching the parser.
    tinyxml2::XMLError e = text == nullptr ? tinyxml2::XML_ERROR_EMPTY_DOCUMENT : doc.Parse(text);
    if (e != tinyxml2::XML_SUCCESS) {
        XML_ERR("Parse failed : %d", static_cast<int>(e));
        return CONFIG_XML_NOT_WELL_FORMED;
    }
    return ParseCfgFile(doc, version, items);
}

u32 CConfigXml::ParseCfgFile(std::string path, std::string &version, std::map<std::string, CConfigInfo *> &items)
{
    version.clear();
    ConfigFreeItems(items);
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLError e = doc.LoadFile(path.c_str());
    if (e != tinyxml2::XML_SUCCESS) {
        XML_ERR("LoadFile failed : %d", static_cast<int>(e));
        // A missing file gives 1, while a file that was read but is empty or malformed gives 2.
        return IsFileError(e) ? CONFIG_XML_LOAD_FAILED : CONFIG_XML_NOT_WELL_FORMED;
    }
    return ParseCfgFile(doc, version, items);
}

u32 CConfigXml::ParseCfgFile(tinyxml2::XMLDocument &doc, std::string &version,
                             std::map<std::string, CConfigInfo *> &items)
{
    // The empty-version test further down relies on this clearing, since an old version left in
    // the argument would hide a missing attribute. When a later item fails, version and the items
    // read before it stay in the outputs, and the map still owns those items.
    version.clear();
    ConfigFreeItems(items);
    tinyxml2::XMLElement *root = doc.FirstChildElement();
    // Other top-level elements are passed over, and case does not matter: "configtable" is
    // accepted.
    while (root != nullptr && !SameName(root->Name(), kRootName)) {
        root = root->NextSiblingElement();
    }
    if (root == nullptr) {
        return CONFIG_XML_NO_ROOT;
    }
    const tinyxml2::XMLAttribute *attr = root->FirstAttribute();
    if (attr == nullptr) {
        return CONFIG_XML_NO_VERSION;
    }
    for (; attr != nullptr; attr = attr->Next()) {
        if (attr->Name() != nullptr && attr->Value() != nullptr && SameName(attr->Name(), kVersionAttr)) {
            if (!ConfigXmlGetVersion(attr->Value(), version)) {
                return CONFIG_XML_NO_VERSION;
            }
            break;
        }
    }
    // Reached with an empty version when the root has attributes but none of them is the version.
    if (version.empty()) {
        return CONFIG_XML_NO_VERSION;
    }
    // Comments and text between items are skipped because only elements are visited. An element
    // other than cfg makes ConfigParseItem return null, which ends the whole parse.
    for (tinyxml2::XMLElement *cfg = root->FirstChildElement(); cfg != nullptr; cfg = cfg->NextSiblingElement()) {
        CConfigInfo *item = ConfigParseItem(cfg);
        if (item == nullptr) {
            return CONFIG_XML_INVALID_ITEM;
        }
        // Names are upper-cased by now, so "abc" and "ABC" collide. The test must come before the
        // insertion: assigning over an existing entry would leak the earlier item. The rejected
        // item is not in the map yet, so it is deleted here.
        if (items.count(item->name) != 0) {
            XML_ERR("Find duplicateconfiguration [%s]", item->name.c_str());
            delete item;
            return CONFIG_XML_DUPLICATE;
        }
        items[item->name] = item;
    }
    return CONFIG_XML_OK;
}

CConfigInfo *CConfigXml::ConfigParseItem(tinyxml2::XMLElement *cfg)
{
    {
        // Forgets the name left by the previous parse. The inner block releases the mutex early,
        // because the failure branch below locks it again and a std::mutex cannot be taken twice
        // by one thread.
        std::lock_guard<std::mutex> guard(m_lock);
        m_failedItem.clear();
    }
    if (cfg == nullptr || !SameName(cfg->Name(), kItemName)) {
        XML_ERR("NodeName is %s", cfg != nullptr && cfg->Name() != nullptr ? cfg->Name() : "nullptr");
        return nullptr;
    }
    CConfigInfo *item = new (std::nothrow) CConfigInfo();
    if (item == nullptr) {
        return nullptr;
    }
    // The attributes must be read first, since the value loop below is bounded by the count they
    // set.
    ConfigLoopParseItem(cfg, cfg->FirstAttribute(), item);

    // Values beyond the count are ignored: a count of 2 with three val elements keeps the first
    // two. With a count of 0 the body never runs. A negative count turns into a huge unsigned
    // number (-1 becomes 4294967295) and is rejected by the maximum check inside.
    for (tinyxml2::XMLElement *val = cfg->FirstChildElement();
         val != nullptr && item->values.size() < static_cast<u32>(item->count); val = val->NextSiblingElement()) {
        if (!SameName(val->Name(), kValueName)) {
            XML_ERR("Error, file illegal: node name is not 'cfg', %s", val->Name() != nullptr ? val->Name() : "");
            continue;
        }
        // A val must hold plain text only. The count check here also protects the filling loop
        // below: an oversized count either fails at its first val or, without one, at the
        // empty-values exit.
        if (val->FirstChildElement() != nullptr || static_cast<u32>(item->count) > CONFIG_MAX_COUNT) {
            XML_ERR("Config import failed, invalid nodes exist in config file:%s", item->name.c_str());
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // The only exit that records a name; after the other failures FailedItem stays
                // empty.
                m_failedItem = item->name;
            }
            delete item;
            return nullptr;
        }
        // An element without text, such as an empty val, still counts as a value, the empty
        // string.
        const char *text = val->GetText();
        item->values.emplace_back(text != nullptr ? text : "");
    }
    if (item->values.empty()) {
        XML_ERR("No default value %s", cfg->Name());
        delete item;
        return nullptr;
    }
    // A shorter list repeats its last value up to the count.
    while (item->values.size() < static_cast<u32>(item->count)) {
        // With a count of 4 and the values a and b, the item ends up with a, b, b, b. The list is
        // not empty here, so back() is valid.
        VALUES last = item->values.back();
        item->values.push_back(last);
    }
    return item;
}

void CConfigXml::ConfigLoopParseItem(tinyxml2::XMLElement *cfg, const tinyxml2::XMLAttribute *first,
                                     CConfigInfo *item)
{
    (void)cfg;
    if (item == nullptr) {
        return;
    }
    for (const tinyxml2::XMLAttribute *attr = first; attr != nullptr; attr = attr->Next()) {
        std::string name = AttrText(attr->Name());
        std::string value = AttrText(attr->Value());
        // A blank attribute counts as absent, and the item keeps the setting it was constructed
        // with.
        if (name.empty() || value.empty()) {
            continue;
        }
        if (name == "NAME") {
            item->name = value;
        } else if (ParseSingleItem(name, value, "access", "ro")) {
            // This attribute and the flags below act on one value only; any other text, such as
            // encrypted="false", matches no branch and leaves the constructed setting.
            item->access = E_RW_READONLY;
        } else if (ParseSingleItem(name, value, "encrypted", "true")) {
            item->encrypted = true;
        } else if (ParseSingleItem(name, value, "backup", "true")) {
            item->backup = true;
        } else if (ParseSingleItem(name, value, "reserved", "true")) {
            item->reserved = true;
        } else if (name == "RANGE") {
            item->ParseRange(value);
        } else if (ParseSingleItem(name, value, "exportable", "false")) {
            item->exportable = false;
        } else if (name == "COUNT") {
            int cnt = 0;
            // Only the number format is checked here, so -1 or a very large count passes and is
            // dealt with in ConfigParseItem. Text such as "abc" falls back to 1.
            if (String2Int(value, cnt)) {
                item->count = cnt;
            } else {
                XML_ERR("Error: invalid cnt: %d", cnt);
                item->count = 1;
            }
        } else if (name == "NOTIFY") {
            item->ParseNotify(value);
        } else if (name == "GROUP") {
            item->group = value;
        }
    }
}

bool CConfigXml::ParseSingleItem(std::string attrName, std::string attrValue, std::string name, std::string value)
{
    return GetUpper(attrName) == GetUpper(name) && GetUpper(attrValue) == GetUpper(value);
}

bool CConfigXml::ConfigXmlGetVersion(std::string text, std::string &version)
{
    // The version is trimmed but keeps its case, and the output is left untouched when the text is
    // blank.
    std::string trimmed = RmConfigSpace(text);
    if (trimmed.empty()) {
        return false;
    }
    version = trimmed;
    return true;
}

// ---- writing ----

tinyxml2::XMLElement *CConfigXml::ConfigItem2Node(CConfigInfo *item, tinyxml2::XMLDocument &doc)
{
    if (item == nullptr) {
        return nullptr;
    }
    // The node is allocated by doc and lives no longer than doc. It is returned unlinked, and the
    // caller inserts it.
    tinyxml2::XMLElement *cfg = doc.NewElement(kItemName);
    cfg->SetAttribute("name", item->name.c_str());
    cfg->SetAttribute("access", item->GetAccessStr().c_str());
    cfg->SetAttribute("encrypted", GetboolStr(item->encrypted).c_str());
    cfg->SetAttribute("reserved", GetboolStr(item->reserved).c_str());
    cfg->SetAttribute("backup", GetboolStr(item->backup).c_str());
    cfg->SetAttribute("exportable", GetboolStr(item->exportable).c_str());
    cfg->SetAttribute("range", item->range.c_str());
    cfg->SetAttribute("group", item->group.c_str());
    cfg->SetAttribute("notify", item->GetNotifyStr().c_str());
    cfg->SetAttribute("count", item->count);
    // A negative count is taken as 0, so the conversion to an unsigned size cannot wrap.
    size_t n = item->count > 0 ? static_cast<size_t>(item->count) : 0;
    for (size_t i = 0; i < n && i < item->values.size(); i++) {
        tinyxml2::XMLElement *val = doc.NewElement(kValueName);
        // The id is written only for lists. ConfigParseItem does not read it back; the order of
        // the val elements alone gives each value its position.
        if (item->count > 1) {
            val->SetAttribute(kIdAttr, static_cast<int>(i));
        }
        val->SetText(item->values[i].value.c_str());
        cfg->InsertEndChild(val);
    }
    return cfg;
}

void CConfigXml::BuildDocument(tinyxml2::XMLDocument &doc, const std::string &version,
                               const std::map<std::string, CConfigInfo *> &items)
{
    doc.InsertFirstChild(doc.NewDeclaration());
    tinyxml2::XMLElement *root = doc.NewElement(kRootName);
    root->SetAttribute(kVersionAttr, version.c_str());
    doc.InsertEndChild(root);
    // The map is ordered by key, so the same items produce the same text on each run.
    for (const auto &entry : items) {
        tinyxml2::XMLElement *cfg = ConfigItem2Node(entry.second, doc);
        if (cfg != nullptr) {
            root->InsertEndChild(cfg);
        }
    }
}

u32 CConfigXml::GenerateXmlFile(std::string &text, std::string version, std::map<std::string, CConfigInfo *> items)
{
    // The map parameter copies pointers only; the items remain the caller's and are not freed
    // here.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    BuildDocument(doc, version, items);
    // Without a file the printer collects the text in memory, and false selects the indented form.
    // The text is copied out because the buffer goes away with the printer.
    tinyxml2::XMLPrinter printer(nullptr, false);
    doc.Print(&printer);
    text = printer.CStr();
    // The side copy is best effort, and never lands in the working directory.
    const std::string copy = NuviOmConfigGetExportCopyPath();
    if (!copy.empty() && !WriteFile(copy, text)) {
        XML_ERR("export copy not saved");
    }
    return CONFIG_OK;
}

u32 CConfigXml::SaveConfigXmlFile(std::string version, std::map<std::string, CConfigInfo *> items, std::string path)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    BuildDocument(doc, version, items);
    tinyxml2::XMLPrinter printer(nullptr, false);
    doc.Print(&printer);
    return ReplaceFileText(path, printer.CStr()) ? CONFIG_OK : CONFIG_FILE_ERR;
}

void ConfigFreeItems(std::map<std::string, CConfigInfo *> &items)
{
    // Emptying the map afterwards leaves no dangling pointers, so a repeated call, as between the
    // ParseCfgFile forms, does nothing.
    for (auto &entry : items) {
        delete entry.second;
    }
    items.clear();
}

// ---- capability file ----

u32 NuviOmConfigInitCapability()
{
    // Checked before the path is built, because with the root unset the path function returns a
    // bare relative name, which would be looked up in the working directory.
    const char *cfgRoot = NuviOmCustUtilGetCfgPath();
    if (cfgRoot == nullptr || cfgRoot[0] == '\0') {
        return CONFIG_CAP_NO_CFG_ROOT;
    }
    char *bytes = ReadFileAllBytes(NuviOmConfigGetCapabilityPath());
    if (bytes == nullptr) {
        return CONFIG_CAP_UNREADABLE;
    }
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLError e = doc.Parse(bytes);
    // The document keeps its own copy of the text, so the buffer can go before the result is
    // examined, covering success and failure with one release.
    OSMemTypeFreeMon(bytes, 0, 0, __LINE__, kFile);
    if (e != tinyxml2::XML_SUCCESS) {
        XML_ERR("Parse failed : %d", static_cast<int>(e));
        return CONFIG_CAP_UNREADABLE;
    }
    tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        return CONFIG_CAP_NO_ROOT;
    }
    tinyxml2::XMLElement *useDb = root->FirstChildElement(kCapUseDb);
    // A root of another name and a missing UseDB element share one code. Up to this point every
    // failure leaves the flag as it was.
    if (root->Name() == nullptr || strcmp(root->Name(), kCapRoot) != 0 || useDb == nullptr) {
        return CONFIG_CAP_BAD_ROOT;
    }
    const char *useText = useDb->GetText();
    // Only the exact text "true" turns the store on; "TRUE", surrounding spaces or an empty
    // element turn it off, and the result is still CONFIG_CAP_OK.
    g_isUseDb = useText != nullptr && strcmp(useText, kCapTrue) == 0;
    tinyxml2::XMLElement *model = root->FirstChildElement(kCapInnerModel);
    // This element is optional and is only logged.
    if (model != nullptr) {
        XML_INFO("product version is %s", model->GetText() != nullptr ? model->GetText() : "");
    }
    return CONFIG_CAP_OK;
}

bool NuviOmConfigGetIsUseDb()
{
    return g_isUseDb;
}

void NuviOmConfigSetIsUseDb(bool on)
{
    g_isUseDb = on;
}
