/*
 * Video configuration directory and the two files read at start-up: the
 * terminal information (which chip this engine runs on) and the chip port
 * table (which ports exist and what they can do). Both tables are written
 * before any task runs and only read afterwards.
 */
#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "jvqv_internal.h"
#include "om_cust_util.h"
#include "os_file.h"

namespace {

constexpr const char *kTermFile = "nuvi_video_terminal_info.xml";
constexpr const char *kChipFile = "nuvi_video_chip_cap.xml";

std::string g_videoConfigPath;
VideoTermInfo g_termInfo;
bool g_isPreloadHwEncRes = false;
VideoChipPortInfo g_chipPortInfo;

u32 LoadXml(const char *name, tinyxml2::XMLDocument *doc)
{
    char path[JVQV_PATH_LEN];
    if (JVQV_XmlGetFullPath(g_videoConfigPath.c_str(), name, path, sizeof(path)) != JVQV_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "Can not get correct path!");
        return JVQV_ERR;
    }
    FILE *file = OsFopen(path, "rb");
    if (file == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "Failed to open file: %s", path);
        return JVQV_ERR;
    }
    const tinyxml2::XMLError err = doc->LoadFile(file);
    (void)OsFclose(file);
    if (err != tinyxml2::XML_SUCCESS) {
        JVQV_LOG(JVQV_LOG_ERROR, "Load xml failed");
        return JVQV_ERR;
    }
    const tinyxml2::XMLElement *root = doc->RootElement();
    if (root == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "no root element, xml file!");
        return JVQV_ERR;
    }
    if (root->FirstChildElement() == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "empty file, xml file!");
        return JVQV_ERR;
    }
    JVQV_LOG(JVQV_LOG_INFO, "Loaded xml file!");
    return JVQV_OK;
}

// An unsigned text; a text of a wrong form reads as 0.
u32 TextU32(const tinyxml2::XMLElement *e)
{
    unsigned value = 0;
    if (e == nullptr || e->QueryUnsignedText(&value) != tinyxml2::XML_SUCCESS) {
        return 0;
    }
    return value;
}

bool TextBool(const tinyxml2::XMLElement *e)
{
    bool value = false;
    if (e == nullptr) {
        return false;
    }
    if (e->QueryBoolText(&value) == tinyxml2::XML_SUCCESS) {
        return value;
    }
    return false;
}

u32 AttrU32(const tinyxml2::XMLElement *e, const char *name)
{
    unsigned value = 0;
    (void)e->QueryUnsignedAttribute(name, &value);
    return value;
}

// Copies a text into a fixed field; false when it does not fit.
bool CopyText(const tinyxml2::XMLElement *e, char *field, size_t size)
{
    const char *text = e->GetText();
    if (text == nullptr) {
        text = "";
    }
    if (std::strlen(text) >= size) {
        return false;
    }
    std::memcpy(field, text, std::strlen(text) + 1);
    return true;
}

void ParseInChild(const tinyxml2::XMLElement *c, u32 id, VideoInPortCfg *p)
{
    const char *n = c->Name();
    auto is = [n](const char *want) { return std::strcmp(n, want) == 0; };
    if (is("port_name")) {
        if (!CopyText(c, p->portName, sizeof(p->portName))) {
            JVQV_LOG(JVQV_LOG_WARNING, "Invalid port[%u] name!", id);
        }
    } else if (is("group_name")) {
        if (!CopyText(c, p->groupName, sizeof(p->groupName))) {
            JVQV_LOG(JVQV_LOG_ERROR, "Invalid group_name[%u]!", id);
        }
    } else if (is("camctrl_cap")) {
        const u32 index = AttrU32(c, "index");
        if (index >= JVQV_CAMCTRL_CAP_NUM) {
            JVQV_LOG(JVQV_LOG_ERROR, "Invalid camCtrlCap index[%u].", index);
            return;
        }
        VideoCamCtrlCap &cap = p->camCtrlCap[index];
        for (const tinyxml2::XMLElement *g = c->FirstChildElement(); g != nullptr; g = g->NextSiblingElement()) {
            if (std::strcmp(g->Name(), "ctrl_id") == 0) {
                cap.ctrlId = TextU32(g);
            } else if (std::strcmp(g->Name(), "ctrl_type") == 0) {
                cap.ctrlType = TextU32(g);
            } else if (std::strcmp(g->Name(), "port_name") == 0 && !CopyText(g, cap.portName, sizeof(cap.portName))) {
                JVQV_LOG(JVQV_LOG_ERROR, "Invalid portName[%u]!", id);
            }
        }
        if (p->camCtrlCapCount < JVQV_CAMCTRL_CAP_NUM) {
            p->camCtrlCapCount++;
        }
    } else if (is("support")) {
        p->support = TextBool(c);
    } else if (is("port_type")) {
        p->portType = TextU32(c);
    } else if (is("physic")) {
        p->physic = TextBool(c);
    } else if (is("chip_ownership")) {
        p->chipOwnership = TextU32(c);
    } else if (is("is_bind_vo")) {
        p->isBindVo = TextBool(c);
    } else if (is("bind_vo_port")) {
        p->bindVoPort = TextU32(c);
    } else if (is("stream_type")) {
        p->streamType = TextU32(c);
    } else if (is("camctrl_type")) {
        p->camCtrlType = TextU32(c);
    } else if (is("cam_moduleType")) {
        p->camModuleType = TextU32(c);
    } else if (is("camctrl_ptzf_cap")) {
        p->camCtrlPtzfCap = TextU32(c);
    } else if (is("group_id")) {
        p->groupId = TextU32(c);
    } else if (is("support_rotation")) {
        p->supportRotation = TextBool(c);
    } else if (is("support_mirror")) {
        p->supportMirror = TextBool(c);
    } else if (is("support_lowdelay")) {
        p->supportLowDelay = TextBool(c);
    } else if (is("support_openness")) {
        p->supportOpenness = TextBool(c);
    } else if (is("support_disable")) {
        p->supportDisable = TextBool(c);
    } else if (is("support_privacy_cover")) {
        p->supportPrivacyCover = TextBool(c);
    } else if (is("framerate")) {
        p->frameRate = TextU32(c);
    } else if (is("width")) {
        p->width = TextU32(c);
    } else if (is("height")) {
        p->height = TextU32(c);
    } else if (is("encode_location")) {
        p->encodeLocation = TextU32(c);
    } else if (is("edid_capa")) {
        p->edidCapa = TextBool(c);
    } else if (is("device_type")) {
        p->deviceType = TextU32(c);
    }
}

void ParseOutChild(const tinyxml2::XMLElement *c, u32 id, VideoOutPortCfg *p)
{
    const char *n = c->Name();
    auto is = [n](const char *want) { return std::strcmp(n, want) == 0; };
    if (is("port_name")) {
        if (!CopyText(c, p->portName, sizeof(p->portName))) {
            JVQV_LOG(JVQV_LOG_WARNING, "Invalid port[%u] name!", id);
        }
    } else if (is("capability")) {
        const u32 index = AttrU32(c, "index");
        if (index >= JVQV_VO_CAP_NUM) {
            JVQV_LOG(JVQV_LOG_ERROR, "Invalid capability index[%u].", index);
            return;
        }
        VideoOutPortCap &cap = p->capability[index];
        for (const tinyxml2::XMLElement *g = c->FirstChildElement(); g != nullptr; g = g->NextSiblingElement()) {
            if (std::strcmp(g->Name(), "framerate") == 0) {
                cap.frameRate = TextU32(g);
            } else if (std::strcmp(g->Name(), "width") == 0) {
                cap.width = TextU32(g);
            } else if (std::strcmp(g->Name(), "height") == 0) {
                cap.height = TextU32(g);
            } else if (std::strcmp(g->Name(), "isProgressive") == 0) {
                cap.isProgressive = TextU32(g) == 1;
            }
        }
        if (p->capabilityCount < JVQV_VO_CAP_NUM) {
            p->capabilityCount++;
        }
    } else if (is("support")) {
        p->support = TextBool(c);
    } else if (is("port_type")) {
        p->portType = TextU32(c);
    } else if (is("physic")) {
        p->physic = TextBool(c);
    } else if (is("chip_ownership")) {
        p->chipOwnership = TextU32(c);
    } else if (is("stream_type")) {
        p->streamType = TextU32(c);
    } else if (is("is_bind_vi")) {
        p->isBindVi = TextBool(c);
    } else if (is("bind_vi_port")) {
        p->bindViPort = TextU32(c);
    } else if (is("group_id")) {
        p->groupId = TextU32(c);
    } else if (is("supportGUI")) {
        p->supportGui = TextBool(c);
    } else if (is("supportDestroyHWC")) {
        p->supportDestroyHwc = TextBool(c);
    } else if (is("support_disable")) {
        p->supportDisable = TextBool(c);
    } else if (is("default_cap")) {
        p->defaultCap = TextU32(c);
    }
}

// One run of ports: "id" is the first port, "count" the number. The run
// stops at the last port of the table; id plus count is never formed, so it
// cannot wrap.
template <typename Cfg, typename ParseChild>
void StoreRun(const tinyxml2::XMLElement *e, Cfg *table, u32 ports, const char *errText, ParseChild parse)
{
    const u32 id = AttrU32(e, "id");
    const u32 count = AttrU32(e, "count");
    Cfg cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.portId = id;
    for (const tinyxml2::XMLElement *c = e->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
        parse(c, id, &cfg);
    }
    for (u32 i = 0; i < count; i++) {
        if (id >= ports || i >= ports - id) {
            JVQV_LOG(JVQV_LOG_ERROR, errText, static_cast<int>(id >= ports ? id : id + i));
            break;
        }
        table[id + i] = cfg;
        table[id + i].portId = id + i;
    }
}

const tinyxml2::XMLElement *ChipElement(tinyxml2::XMLDocument *doc, u32 *ret)
{
    *ret = LoadXml(kChipFile, doc);
    if (*ret != JVQV_OK) {
        JVQV_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "ret", *ret, 0u);
        return nullptr;
    }
    const tinyxml2::XMLElement *root = doc->RootElement();
    if (root == nullptr) {
        JVQV_NULL_REPORT("root");
        *ret = JVQV_ERR;
        return nullptr;
    }
    const tinyxml2::XMLElement *chip = root->FirstChildElement();
    if (chip == nullptr) {
        JVQV_NULL_REPORT("chipNode");
        *ret = JVQV_ERR;
    }
    return chip;
}

}  // namespace

extern "C" {

u32 InitVideoConfigPath(const char *path)
{
    if (path != nullptr && path[0] != '\0') {
        g_videoConfigPath = path;
        return JVQV_OK;
    }
    if (!g_videoConfigPath.empty()) {
        return JVQV_OK;
    }
    const char *cfg = NuviOmCustUtilGetCfgPath();
    if (cfg == nullptr) {
        JVQV_NULL_REPORT("videoConfigPath");
        return JVQV_ERR;
    }
    std::string base(cfg);
    if (base.empty() || base.size() > JVQV_PATH_LEN - 1) {
        std::printf("Get config path failed, path len[%u]\n", static_cast<unsigned>(base.size()));
        return JVQV_ERR;
    }
    if (base.find_first_of("\r\n") != std::string::npos) {
        JVQV_LOG(JVQV_LOG_INFO, "video config path has invalid char");
        return JVQV_ERR;
    }
    base += base.back() == '/' ? "video" : "/video";
    g_videoConfigPath = base;
    std::printf("Get config path success, path len[%u]\n", static_cast<unsigned>(base.size()));
    return JVQV_OK;
}

u32 GetVideoConfigPath(char *buf, u32 len)
{
    if (buf == nullptr || len == 0 || g_videoConfigPath.size() >= len) {
        return JVQV_ERR;
    }
    std::memcpy(buf, g_videoConfigPath.c_str(), g_videoConfigPath.size() + 1);
    return JVQV_OK;
}

u32 JVQV_XmlGetFullPath(const char *dir, const char *name, char *out, u32 len)
{
    if (dir == nullptr) {
        JVQV_NULL_REPORT("tblPath");
        return JVQV_ERR;
    }
    if (name == nullptr) {
        JVQV_NULL_REPORT("tblName");
        return JVQV_ERR;
    }
    if (out == nullptr) {
        JVQV_NULL_REPORT("fullPath");
        return JVQV_ERR;
    }
    const int n = std::snprintf(out, len, "%s/%s", dir, name);
    if (n < 0 || static_cast<u32>(n) >= len) {
        JVQV_ERR_TRACE("full path totalLen = %u > pathLen = %u or snprintf_s faild",
                       static_cast<u32>(std::strlen(dir) + std::strlen(name) + 1), len);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 ParseTerminalInfoCfg(VideoTermInfo *info)
{
    tinyxml2::XMLDocument doc;
    const u32 ret = LoadXml(kTermFile, &doc);
    if (ret != JVQV_OK) {
        JVQV_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "ret", ret, 0u);
        return JVQV_ERR;
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        JVQV_NULL_REPORT("root");
        return JVQV_ERR;
    }
    info->termType = AttrU32(root, "terminal");
    bool lastIsMaster = false;
    for (const tinyxml2::XMLElement *chip = root->FirstChildElement(); chip != nullptr;
         chip = chip->NextSiblingElement()) {
        bool isMaster = false;
        if (chip->QueryBoolAttribute("isMaster", &isMaster) == tinyxml2::XML_NO_ATTRIBUTE) {
            break;
        }
        if (isMaster) {
            info->masterId = TextU32(chip);
        } else {
            info->slaveId = TextU32(chip);
        }
        lastIsMaster = isMaster;
        info->chipNum++;
    }
    if (info->chipNum > 1) {
        info->isMaster = info->masterId == AttrU32(root, "current_chip");
        return JVQV_OK;
    }
    info->isMaster = lastIsMaster;
    if (const tinyxml2::XMLElement *e = root->FirstChildElement("doviSrCap")) {
        info->doviSrCap = TextU32(e) != 0;
        JVQV_LOG(JVQV_LOG_INFO, "termInfo.doviSrCap:%d", info->doviSrCap ? 1 : 0);
    }
    if (const tinyxml2::XMLElement *e = root->FirstChildElement("preload_hw_encoder_resources")) {
        g_isPreloadHwEncRes = TextU32(e) != 0;
        JVQV_LOG(JVQV_LOG_INFO, "isPreloadHwEncRes:%d", g_isPreloadHwEncRes ? 1 : 0);
    }
    return JVQV_OK;
}

u32 NuviVideoInitTerminalInfo(void)
{
    std::memset(&g_termInfo, 0, sizeof(g_termInfo));
    g_isPreloadHwEncRes = false;
    if (ParseTerminalInfoCfg(&g_termInfo) != JVQV_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "Init terminal info failed.");
        return JVQV_ERR;
    }
    JVQV_LOG(JVQV_LOG_INFO, "isMaster[%d] chipNum[%u] TermType[%u] masterId[%u] slaveId[%u]",
             g_termInfo.isMaster ? 1 : 0, g_termInfo.chipNum, g_termInfo.termType, g_termInfo.masterId,
             g_termInfo.slaveId);
    return JVQV_OK;
}

u32 ParseViPortInfo(VideoChipPortInfo *info)
{
    tinyxml2::XMLDocument doc;
    u32 ret = JVQV_OK;
    const tinyxml2::XMLElement *chip = ChipElement(&doc, &ret);
    if (chip == nullptr) {
        return JVQV_ERR;
    }
    for (const tinyxml2::XMLElement *e = chip->FirstChildElement("in_port"); e != nullptr;
         e = e->NextSiblingElement("in_port")) {
        StoreRun(e, info->inPort, JVQV_VI_PORT_NUM, "Parse vi port[%d] error.", ParseInChild);
    }
    JVQV_LOG(JVQV_LOG_INFO, "Parse vi port cfg[%s] end.", kChipFile);
    return JVQV_OK;
}

u32 ParseVoPortInfo(VideoChipPortInfo *info)
{
    tinyxml2::XMLDocument doc;
    u32 ret = JVQV_OK;
    const tinyxml2::XMLElement *chip = ChipElement(&doc, &ret);
    if (chip == nullptr) {
        return JVQV_ERR;
    }
    for (const tinyxml2::XMLElement *e = chip->FirstChildElement("out_port"); e != nullptr;
         e = e->NextSiblingElement("out_port")) {
        StoreRun(e, info->outPort, JVQV_VO_PORT_NUM, "Parse vo port[%d] error.", ParseOutChild);
    }
    JVQV_LOG(JVQV_LOG_INFO, "Parse vo port cfg[%s] end.", kChipFile);
    return JVQV_OK;
}

u32 NuviVideoInitChipPortInfo(void)
{
    std::memset(&g_chipPortInfo, 0, sizeof(g_chipPortInfo));
    if (ParseViPortInfo(&g_chipPortInfo) != JVQV_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "Init chip vi port info failed.");
        return JVQV_ERR;
    }
    if (ParseVoPortInfo(&g_chipPortInfo) != JVQV_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "Init chip vo port info failed.");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

const VideoChipPortInfo *GetChipPortInfo(void)
{
    return &g_chipPortInfo;
}

const VideoTermInfo *NuviVideoGetTermInfo(void)
{
    return &g_termInfo;
}

bool GetPreloadHwEncRes(void)
{
    return g_isPreloadHwEncRes;
}

}  // extern "C"
