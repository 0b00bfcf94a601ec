/*
 * LED walls known by the identity their display reports: the adjustable
 * parameters and resolutions of the wall from "nuvi_video_led_cap.xml".
 */
#ifndef JVQV_LED_H
#define JVQV_LED_H

#include <list>
#include <string>
#include <vector>

#include "nuvi_base.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

// The display identity: its name, manufacturer id and product code.
struct VideoVoMonitorInfo {
    u8 name[15];
    u8 manufacturer[2];
    u8 product[2];
};

struct LedResolution {
    u32 width;
    u32 height;
};

struct NUVI_API LedParamInfo {
    LedParamInfo() = default;
    LedParamInfo(const LedParamInfo &) = default;
    LedParamInfo(LedParamInfo &&) = default;
    LedParamInfo &operator=(const LedParamInfo &) = default;
    ~LedParamInfo() = default;
    std::string name;
    std::string option;
    i32 defaultValue = 0;
    std::vector<std::vector<LedResolution>> resolutions;  // left empty by the reader
};

// The resolution lists of the LED wall found last; the index is the layout mode.
NUVI_API extern std::list<std::list<LedResolution>> g_ledResolutionMap;

class NUVI_API ParseLedXml {
public:
    // Appends the wall's parameters and refills res; true when the wall was
    // found and has at least one parameter.
    static bool GetLedParam(const VideoVoMonitorInfo &monitor, std::vector<LedParamInfo> &params,
                            std::vector<std::vector<LedResolution>> &res);
    static u32 LoadConfigFile(const char *path, tinyxml2::XMLDocument &doc);
    static const tinyxml2::XMLElement *ParseXmlNode(const VideoVoMonitorInfo &monitor,
                                                    const tinyxml2::XMLElement *root);
    static void ParseLedResolution(std::vector<std::vector<LedResolution>> &res, const tinyxml2::XMLElement *first);
    static void Uint8ConvertToString(const unsigned char *src, unsigned int count, std::string &out);
};

#endif /* JVQV_LED_H */
