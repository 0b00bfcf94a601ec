/*
 * LED configuration: finds the LED wall whose name, manufacturer id and
 * product code match a display's identity, and reads its parameters and
 * resolutions.
 */
#include <tinyxml2.h>

#include <cstdio>
#include <cstring>

#include "jvqv_internal.h"
#include "jvqv_led.h"
#include "jvqv_tables.h"
#include "os_file.h"

std::list<std::list<LedResolution>> g_ledResolutionMap;

namespace {
constexpr const char *kLedFile = "nuvi_video_led_cap.xml";
constexpr LedResolution k4k = { 3840, 2160 };
constexpr LedResolution k1080p = { 1920, 1080 };
}  // namespace

u32 ParseLedXml::LoadConfigFile(const char *path, tinyxml2::XMLDocument &doc)
{
    FILE *file = OsFopen(path, "rb");
    if (file == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "Failed to open file: %s", path);
        return JVQV_ERR;
    }
    const tinyxml2::XMLError err = doc.LoadFile(file);
    (void)OsFclose(file);
    if (err != tinyxml2::XML_SUCCESS) {
        JVQV_LOG(JVQV_LOG_ERROR, "Load xml failed");
        return JVQV_ERR;
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "no root element, xml file!");
        return JVQV_ERR;
    }
    if (root->FirstChildElement() == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "empty file, xml file!");
        return JVQV_ERR;
    }
    JVQV_LOG(JVQV_LOG_INFO, "Loaded xml file success!");
    return JVQV_OK;
}

void ParseLedXml::Uint8ConvertToString(const unsigned char *src, unsigned int count, std::string &out)
{
    if (src == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "src is nullptr!");
        return;
    }
    out.clear();
    for (unsigned int i = 0; i < count && i < 5; i++) {
        char hex[3];
        if (std::snprintf(hex, sizeof(hex), "%02X", src[i]) != 2) {
            JVQV_LOG(JVQV_LOG_ERROR, "snprintf_s failed!");
            return;
        }
        out += hex;
    }
}

const tinyxml2::XMLElement *ParseLedXml::ParseXmlNode(const VideoVoMonitorInfo &monitor,
                                                      const tinyxml2::XMLElement *root)
{
    const std::string name(reinterpret_cast<const char *>(monitor.name), strnlen(reinterpret_cast<const char *>(monitor.name), sizeof(monitor.name)));
    JVQV_LOG(JVQV_LOG_INFO, "ParseXmlNode ledName:%s", name.c_str());
    std::string manufacturer;
    std::string product;
    Uint8ConvertToString(monitor.manufacturer, sizeof(monitor.manufacturer), manufacturer);
    Uint8ConvertToString(monitor.product, sizeof(monitor.product), product);
    for (const tinyxml2::XMLElement *wall = root->FirstChildElement(); wall != nullptr;
         wall = wall->NextSiblingElement()) {
        auto attr = [wall](const char *key) {
            const char *v = wall->Attribute(key);
            return std::string(v != nullptr ? v : "");
        };
        if (attr("name") == name && attr("manufacturerName") == manufacturer && attr("productCode") == product) {
            JVQV_LOG(JVQV_LOG_INFO, "GetLedParam name[%s]", name.c_str());
            return wall;
        }
    }
    return nullptr;
}

void ParseLedXml::ParseLedResolution(std::vector<std::vector<LedResolution>> &res, const tinyxml2::XMLElement *first)
{
    LedResolution entry = k1080p;  // a first entry without a known resolution
    for (const tinyxml2::XMLElement *e = first; e != nullptr; e = e->NextSiblingElement()) {
        const char *r = e->Attribute("resolution");
        if (r != nullptr && std::strcmp(r, g_ledResolution4k) == 0) {
            entry = k4k;
        } else if (r != nullptr && std::strcmp(r, g_ledResolution1080p) == 0) {
            entry = k1080p;
        }
        res.push_back({ entry });
    }
}

bool ParseLedXml::GetLedParam(const VideoVoMonitorInfo &monitor, std::vector<LedParamInfo> &params,
                              std::vector<std::vector<LedResolution>> &res)
{
    char dir[JVQV_PATH_LEN];
    char path[JVQV_PATH_LEN];
    if (GetVideoConfigPath(dir, sizeof(dir)) != JVQV_OK || JVQV_XmlGetFullPath(dir, kLedFile, path, sizeof(path)) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "Can not get correct path!");
        return false;
    }
    tinyxml2::XMLDocument doc;
    const u32 ret = LoadConfigFile(path, doc);
    if (ret != JVQV_OK) {
        JVQV_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "ret", ret, 0u);
        return false;
    }
    const tinyxml2::XMLElement *wall = ParseXmlNode(monitor, doc.RootElement());
    if (wall == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "not found such led device");
        return false;
    }
    res.clear();
    const size_t before = params.size();
    for (const tinyxml2::XMLElement *p = wall->FirstChildElement(); p != nullptr; p = p->NextSiblingElement()) {
        LedParamInfo info;
        if (const char *n = p->Attribute("name")) {
            info.name = n;
        }
        if (const char *o = p->Attribute("option")) {
            info.option = o;
        }
        int value = 0;
        if (p->Attribute("default") != nullptr && p->QueryIntAttribute("default", &value) != tinyxml2::XML_SUCCESS) {
            value = 0;
        }
        info.defaultValue = value;
        if (p->FirstChildElement() != nullptr) {
            ParseLedResolution(res, p->FirstChildElement());
        }
        params.push_back(std::move(info));
    }
    if (params.size() == before) {
        JVQV_LOG(JVQV_LOG_ERROR, "led device, param error");
        return false;
    }
    JVQV_LOG(JVQV_LOG_INFO, "get led device success");
    return true;
}
