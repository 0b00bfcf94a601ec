/*
 * Storing port records on the master (os_vid_config_pass.h). A test input's
 * picture file is taken only from the data root's colour bar, the
 * configuration root's picture/ folder or the install's share/resource/.
 */
#include "os_vid_config_pass.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "om_cust_util.h"
#include "os_dlibrary.h"
#include "os_vid_api.h"
#include "os_vid_config.h"
#include "os_vid_debug.h"
#include "os_vid_graph.h"
#include "os_vid_overlay.h"
#include "os_vid_internal.h"

namespace {

#define OSV_BAR_COLOR_1 6u
#define OSV_BAR_COLOR_2 13u
#define OSV_BAR_FILE 14u
#define OSV_COLOR_BAR_FILE "/slave_data/picture/colorbar_1080p.yuv.dat"

int g_anchor;
std::atomic<u32> g_cfgTimeOutCnt{0};

#define OSV_CFG_TIMEOUT_S 3.0

std::string DataRoot()
{
    const char *root = std::getenv("NUVI_DATA_ROOT");
    return root != nullptr && root[0] != '\0' ? std::string(root) : std::string("/data");
}

// The resolved folder, with a trailing slash; empty when it does not exist.
std::string RealFolder(const std::string &folder)
{
    char real[PATH_MAX];
    if (folder.empty() || realpath(folder.c_str(), real) == nullptr) {
        return std::string();
    }
    std::string out(real);
    return out.back() == '/' ? out : out + "/";
}

// True when the file exists below one of the folders a test picture may come from.
bool PictureAllowed(const char *file)
{
    char real[PATH_MAX];
    if (realpath(file, real) == nullptr) {
        return false;
    }
    std::string path(real);
    std::string folders[2];
    const char *cfg = NuviOmCustUtilGetCfgPath();
    if (cfg != nullptr && cfg[0] != '\0') {
        folders[0] = RealFolder(std::string(cfg) + "/picture");
    }
    char lib[PATH_MAX];
    if (OsDLibraryFolderOf(static_cast<const void *>(&g_anchor), lib, sizeof(lib)) == 0) {
        folders[1] = RealFolder(std::string(lib) + "/../share/resource");
    }
    for (const std::string &folder : folders) {
        if (!folder.empty() && path.compare(0, folder.size(), folder) == 0 && path.size() > folder.size()) {
            return true;
        }
    }
    return false;
}

u32 OsvSetViConfigProc(u32 viPort, tagOS_S_VI_PARAM *rec)
{
    if (rec->bEnable != 0) {
        rec->format.stPixel.colorDepth = 2;
        if (!(OsvGetTermType() == 5 && viPort <= 16)) {
            rec->format.stPixel.colorSpace = 2;
        }
        rec->format.stPixel.colorGamut = 1;
    }
    return PortConfig::Instance().SetViConfig(viPort, rec);
}

u32 OsvSetVoConfigProc(u32 voPort, tagOS_S_VO_PARAM *rec)
{
    if (voPort == 0 && rec->bEnable != 0) {
        OSV_INFO_TRACE("voPort[%u] enable, fisrt ulSubPicNum[%u].", voPort, rec->ulSubPicNum);
        if (rec->ulSubPicNum > OSV_VO0_MAX_SUB_IMG) {
            OSV_ERR_TRACE("voPort[%u], param->ulSubPicNum[%u] > maxSupportSubImgNum[%u]!", voPort, rec->ulSubPicNum,
                          OSV_VO0_MAX_SUB_IMG);
            return JVQV_ERR;
        }
    }
    if (rec->bEnable != 0) {
        rec->format.stPixel.colorDepth = 2;
        rec->format.stPixel.colorSpace = 2;
        rec->format.stPixel.colorGamut = 1;
        rec->format.stPixel.dynamicRange = 0;
    }
    return PortConfig::Instance().SetVoConfig(voPort, rec);
}

}  // namespace

std::mutex &OsvGetConfigLock()
{
    static std::mutex lock;
    return lock;
}

extern "C" {

u32 OsvCheckTestImgIsVaild(u32 viPort, tagOS_S_VI_PARAM *rec)
{
    if (rec == nullptr) {
        OSV_ERR_TRACE("null param!, viPort[%u].", viPort);
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("test viport[%u] enable, enBarID[%d].", viPort, static_cast<int>(rec->enBarID));
    char *name = rec->testPic.picFileName;
    if (rec->enBarID == OSV_BAR_COLOR_1 || rec->enBarID == OSV_BAR_COLOR_2) {
        std::string bar = DataRoot() + OSV_COLOR_BAR_FILE;
        if (bar.size() >= sizeof(rec->testPic.picFileName)) {
            OSV_ERR_TRACE("picFileName copy failed!");
            return JVQV_ERR;
        }
        std::memset(name, 0, sizeof(rec->testPic.picFileName));
        std::memcpy(name, bar.c_str(), bar.size());
    } else if (rec->enBarID == OSV_BAR_FILE) {
        OSV_INFO_TRACE("test viport[%u] enable, normal mode.", viPort);
    } else {
        OSV_ERR_TRACE("test viport[%u] enable, but invalid enBarID[%d]!", viPort, static_cast<int>(rec->enBarID));
        return JVQV_ERR;
    }
    u32 len = static_cast<u32>(strnlen(name, sizeof(rec->testPic.picFileName)));
    if (len == 0 || len >= sizeof(rec->testPic.picFileName)) {
        OSV_ERR_TRACE("test viport[%u] enable, enBarID[%d], but fileName is inValid! fileLen[%u]", viPort,
                      static_cast<int>(rec->enBarID), len);
        return JVQV_ERR;
    }
    // A named file must lie in a picture folder of this install.
    if (rec->enBarID == OSV_BAR_FILE && !PictureAllowed(name)) {
        OSV_ERR_TRACE("test viport[%u] enable, enBarID[%d], but fileName is outside the picture folders!", viPort,
                      static_cast<int>(rec->enBarID));
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 OSV_SetViConfig(u32 viPort, tagOS_S_VI_PARAM *rec)
{
    if (viPort >= OS_VI_PORT_NUM || rec == nullptr) {
        OSV_TRACE(JVQV_TRACE_DEBUG, "invalid Vi[%u] or null param.", viPort);
        return JVQV_ERR;
    }
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok!");
        return JVQV_ERR;
    }
    if (viPort >= OSV_TEST_VI_FIRST && viPort <= OSV_TEST_VI_LAST) {
        if (rec->bEnable == 1) {
            if (OsvCheckTestImgIsVaild(viPort, rec) != JVQV_OK) {
                OSV_ERR_TRACE("testImg is invalid! viPort[%u].", viPort);
                return JVQV_ERR;
            }
        } else {
            OSV_INFO_TRACE("test viport[%u] disbale.", viPort);
        }
    }
    std::lock_guard<std::mutex> hold(OsvGetConfigLock());
    u32 ret = OsvSetViConfigProc(viPort, rec);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("SetViConfigProc failed! Vi[%u].", viPort);
    }
    return ret;
}

u32 OSV_SetVoConfig(u32 voPort, tagOS_S_VO_PARAM *rec)
{
    if (voPort >= OS_VO_PORT_NUM || rec == nullptr) {
        OSV_TRACE(JVQV_TRACE_DEBUG, "invalid Vo[%u] or null param.", voPort);
        return JVQV_ERR;
    }
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok!");
        return JVQV_ERR;
    }
    std::lock_guard<std::mutex> hold(OsvGetConfigLock());
    u32 ret = OsvSetVoConfigProc(voPort, rec);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("SetVoConfigProc failed! Vo[%u].", voPort);
    }
    return ret;
}

u32 OSV_SetOutputDisplayMode(u32 mode, u32 frame)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok! displayMode[%d], frame[%d].", static_cast<int>(mode), static_cast<int>(frame));
        return JVQV_ERR;
    }
    u32 ret = OSV_SetOutputDisplayModeProc(mode, frame);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("SetOutputDisplayModeProc failed! displayMode[%d], frame[%d].", static_cast<int>(mode),
                      static_cast<int>(frame));
        return ret;
    }
    OSV_INFO_TRACE("SetOutputDisplayModeProc ok. displayMode[%d], frame[%d].", static_cast<int>(mode),
                   static_cast<int>(frame));
    OSV_DEBUG_LOG("SetOutputDisplayModeProc ok. displayMode[%d], frame[%d].", static_cast<int>(mode),
                  static_cast<int>(frame));
    JVQV_LOG(JVQV_LOG_INFO, "SetOutputDisplayModeProc ok. displayMode[%d], frame[%d].", static_cast<int>(mode),
             static_cast<int>(frame));
    return JVQV_OK;
}

u32 OsvEnableConfigProc(void)
{
    OSV_INFO_TRACE("OSV EnableConfigProc in.");
    if (OsvDelOldLink() != JVQV_OK) {
        OSV_ERR_TRACE("OSV DelOldLink failed!");
        return JVQV_ERR;
    }
    if (OsvCfgAllNode() != JVQV_OK) {
        OSV_ERR_TRACE("OSV CfgAllNode failed!");
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("OSV LinkAllNode begin");
    if (OsvLinkAllNode() != JVQV_OK) {
        OSV_ERR_TRACE("OSV LinkAllNode end fail ");
        return JVQV_ERR;
    }
    (void)OsvDelUnSuccessLink();
    OSV_INFO_TRACE("OSV EnableConfigProc out.");
    return JVQV_OK;
}

u32 OsvEnableConfig(void)
{
    PortConfig &store = PortConfig::Instance();
    u32 cnt = store.GetCount();
    store.SetLockConfig(true);
    store.SetNew(OsvIsInOutPortNewConfig() != 0);
    if (!store.IsNew()) {
        OSV_INFO_TRACE("------ same cfg [%d] ------", static_cast<int>(cnt));
        return JVQV_OK;
    }
    OSV_INFO_TRACE("------ cfg begin [%d] ------", static_cast<int>(cnt));
    if (OsvCheckVoParam() != JVQV_OK) {
        OSV_ERR_TRACE("OsvCheckVoParam fail ");
        OSV_ERR_TRACE("------ cfg end [%d] fail------", static_cast<int>(cnt));
        return JVQV_ERR;
    }
    if (OsvEnableConfigProc() != JVQV_OK) {
        OSV_ERR_TRACE("OSV EnableConfigProc err ");
        OSV_ERR_TRACE("------ cfg end [%d] err------", static_cast<int>(cnt));
        return JVQV_ERR;
    }
    store.UpdateParam();
    store.SetLockConfig(false);
    OSV_INFO_TRACE("------ cfg end [%d] ok------", static_cast<int>(cnt));
    OSV_DEBUG_LOG("------ cfg end [%d] ok------", static_cast<int>(cnt));
    return JVQV_OK;
}

u32 OS_EnableViVoConfig(void)
{
    OSV_INFO_TRACE("IN.");
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok!");
        return JVQV_ERR;
    }
    // Both durations come from the monotonic clock: a wall-clock step must
    // neither hide nor invent a slow pass.
    u64 beginUs = OsvGetTimestampUs();
    u32 ret;
    u32 cnt;
    double diff;
    {
        std::lock_guard<std::mutex> hold(OsvGetConfigLock());
        u64 lockedUs = OsvGetTimestampUs();
        PortConfig::Instance().AddCount();
        cnt = PortConfig::Instance().GetCount();
        OSV_INFO_TRACE("EnableConfig begin: cfgCnt[%u].", cnt);
        ret = OsvEnableConfig();
        OSV_INFO_TRACE("EnableConfig end: ret[%d], ulCfgCnt[%u].", static_cast<int>(ret), cnt);
        diff = static_cast<double>(OsvGetTimestampUs() - lockedUs) / 1e6;
        OSV_INFO_TRACE("difftime[%f].", diff);
    }
    if (diff >= OSV_CFG_TIMEOUT_S) {
        u32 times = g_cfgTimeOutCnt.fetch_add(1) + 1;
        OSV_ERR_TRACE("CfgCnt[%d] difftime[%f] timeOutTimes[%d]", static_cast<int>(cnt), diff,
                      static_cast<int>(times));
    }
    OSV_INFO_TRACE("finished: ret[%d], cfgCnt[%u], diffTimeUs[%llu].", static_cast<int>(ret), cnt,
                   static_cast<unsigned long long>(OsvGetTimestampUs() - beginUs));
    return ret;
}

u32 OsvGetCfgTimeOutCnt(void)
{
    return g_cfgTimeOutCnt.load();
}

}  // extern "C"
