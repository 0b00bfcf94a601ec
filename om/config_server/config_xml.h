/*
 * The default-file format ("ConfigTable" of "cfg" items with "val"
 * children) read and written with tinyxml2, and the capability file that
 * switches the store on or off. The same format serves the default file,
 * imports, the export text and the diagnosis copy.
 */
#ifndef CONFIG_XML_H
#define CONFIG_XML_H

#include <map>
#include <mutex>
#include <string>

#include <tinyxml2.h>

#include "config_item.h"
#include "om_config_server_common.h"

/* Result codes of a parse. */
#define CONFIG_XML_OK 0u
#define CONFIG_XML_LOAD_FAILED 1u
#define CONFIG_XML_NOT_WELL_FORMED 2u
#define CONFIG_XML_NO_ROOT 3u
#define CONFIG_XML_NO_VERSION 4u
#define CONFIG_XML_INVALID_ITEM 5u
#define CONFIG_XML_DUPLICATE 6u

/* Results of NuviOmConfigInitCapability. */
#define CONFIG_CAP_OK 0u
#define CONFIG_CAP_UNREADABLE 1u
#define CONFIG_CAP_BAD_ROOT 2u
#define CONFIG_CAP_NO_ROOT 3u
#define CONFIG_CAP_NO_CFG_ROOT 18u

#define CONFIG_CAPABILITY_FILE NUVI_OM_CONFIG_CAPABILITY_FILE

class CConfigXml {
public:
    /* The process-wide reader; null without memory. */
    static CConfigXml *GetInstance();

    /* Each form first deletes what items holds; the map owns its items. */
    u32 ParseCfgFile(const char *text, std::string &version, std::map<std::string, CConfigInfo *> &items);
    u32 ParseCfgFile(std::string path, std::string &version, std::map<std::string, CConfigInfo *> &items);
    u32 ParseCfgFile(tinyxml2::XMLDocument &doc, std::string &version, std::map<std::string, CConfigInfo *> &items);

    /* A new item owned by the caller, or null. */
    CConfigInfo *ConfigParseItem(tinyxml2::XMLElement *cfg);
    void ConfigLoopParseItem(tinyxml2::XMLElement *cfg, const tinyxml2::XMLAttribute *first, CConfigInfo *item);
    bool ParseSingleItem(std::string attrName, std::string attrValue, std::string name, std::string value);
    bool ConfigXmlGetVersion(std::string text, std::string &version);

    tinyxml2::XMLElement *ConfigItem2Node(CConfigInfo *item, tinyxml2::XMLDocument &doc);
    /* The indented document as text; a copy is also saved below the storage
     * root (NuviOmConfigGetExportCopyPath), and none while that root is unset. */
    u32 GenerateXmlFile(std::string &text, std::string version, std::map<std::string, CConfigInfo *> items);
    /* 0, or 12 when the file cannot be written (replaced whole, never half-written). */
    u32 SaveConfigXmlFile(std::string version, std::map<std::string, CConfigInfo *> items, std::string path);

    /* Name of the item whose parse failed last with "invalid nodes"; else empty. */
    std::string FailedItem() const;

private:
    void BuildDocument(tinyxml2::XMLDocument &doc, const std::string &version,
                       const std::map<std::string, CConfigInfo *> &items);

    mutable std::mutex m_lock;
    std::string m_failedItem;  /* guarded by m_lock */
};

/* Deletes every item of the map and empties it. */
void ConfigFreeItems(std::map<std::string, CConfigInfo *> &items);

/* Reads the capability file under the configuration root and sets the
 * use-database flag; 0 or a CONFIG_CAP_ code. */
u32 NuviOmConfigInitCapability();
bool NuviOmConfigGetIsUseDb();
/* For tests and hosts that run the manager without the capability file. */
void NuviOmConfigSetIsUseDb(bool on);

#endif /* CONFIG_XML_H */
