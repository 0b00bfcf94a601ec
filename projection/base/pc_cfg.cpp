// The client configuration block: its life, defaults and the setters the
// public interface calls. The session's own files read and write their
// fields directly through ProjectionClientGetGlbCfg; this file is the only
// one that allocates, fills or frees the block.
#include "pc_cfg.h"

#include <cstdint>
#include <cstring>

#include "os_mem.h"
#include "pc_cfg_links.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_session.h"
#include "secbnd.h"

namespace {

// Also the answer whenever fewer than two screens are known.
constexpr u32 kMainScreen = 0;
constexpr u32 kDefaultScreenCount = 1;
constexpr u32 kDefaultShareQuality = 1;
constexpr u32 kDefaultTlsVerifyMode = 1;

struct DeviceTypeName {
    u32 type;
    const char *name;
};

// Searched from the front by DeviceTypeText. Types with no entry, such as 2 or 5, get the default
// text instead.
constexpr DeviceTypeName kDeviceTypes[] = {
    {0, "Windows"}, {1, "Android Phone"}, {3, "Mac"}, {4, "iPhone"},
    {6, "Windows"}, {8, "Win_AerolumeKey"}, {10, "Win_AerolumeKey"},
};

// Null before init and after uninit; the functions below test for that before touching a field.
// Init and uninit change the pointer without a lock here, so they must not run alongside the other
// calls.
ProjectionClientGlbCfg *g_pstClientGlbCfg = nullptr;

// The result is a literal that lives as long as the program, so callers need not copy or free it.
const char *DeviceTypeText(u32 type)
{
    for (const DeviceTypeName &entry : kDeviceTypes) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    return PC_CFG_DEFAULT_DEVICE_TYPE;
}

// True when a text ends inside its field of fieldSize bytes.
bool EndsInField(const char *text, size_t fieldSize)
{
    // strnlen stops at fieldSize when it meets no terminator, so a field of 8 bytes with 8
    // characters gives 8 < 8 and is refused. It never reads past the field.
    return strnlen(text, fieldSize) < fieldSize;
}

// Copies a text that ends inside its field into a field at least as large.
void CopyText(char *dest, size_t destMax, const char *src, size_t srcMax)
{
    // The measured length is passed as the count, so strncpy_s adds the terminator itself. A
    // failure is only logged; a caller that has to refuse a text must check it beforehand, as the
    // TLS setter does.
    errno_t ret = strncpy_s(dest, destMax, src, strnlen(src, srcMax));
    if (ret != EOK) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", ret);
    }
}

void CopyLiteral(char *dest, size_t destMax, const char *src)
{
    // strcpy_s refuses a text that does not fit instead of cutting it. The caller is not told, so
    // a default that is too long shows up in the log only.
    errno_t ret = strcpy_s(dest, destMax, src);
    if (ret != EOK) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", ret);
    }
}

}  // namespace

// Builds the block completely through a local pointer and publishes it only near the end, so a
// failed allocation leaves the global null and init can be called again.
u32 ProjectionClientCfgInit(void)
{
    PC_LOG(PC_LOG_INFO, "begin  ProjectionClientCfgInit");
    if (g_pstClientGlbCfg != nullptr) {
        return PROJECTION_E_OK;  // a second start keeps the block it has
    }
    auto *cfg = static_cast<ProjectionClientGlbCfg *>(OsMemMallocSetNull(sizeof(ProjectionClientGlbCfg)));
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "global param malloc fail");
        return PROJECTION_E_ERROR_NO_MEMORY;
    }
    CopyLiteral(cfg->zirCltName, sizeof(cfg->zirCltName), PC_CFG_DEFAULT_CLIENT_NAME);
    CopyLiteral(cfg->zirCltVersion, sizeof(cfg->zirCltVersion), PC_CFG_DEFAULT_CLIENT_VERSION);
    CopyLiteral(cfg->deviceType, sizeof(cfg->deviceType), DeviceTypeText(ProjectionClientGetDeviceType()));
    CopyLiteral(cfg->deviceTypeExt, sizeof(cfg->deviceTypeExt), PC_CFG_DEFAULT_DEVICE_TYPE_EXT);
    cfg->tlsVerifyMode = kDefaultTlsVerifyMode;
    cfg->tlsSecondValue = 0;
    PC_LOG(PC_LOG_INFO, "ac ZirCltName:[%s],acZirCltVersion: [ %s],acDeviceType[%s], acDeviceTypeExt[%s]",
           cfg->zirCltName, cfg->zirCltVersion, cfg->deviceType, cfg->deviceTypeExt);
    cfg->connectWait = PC_CFG_CONNECT_WAIT_MS;
    PcWordSet(cfg->encCapValid, 0);
    CopyLiteral(cfg->protocolHttps, sizeof(cfg->protocolHttps), "https");
    CopyLiteral(cfg->protocolTcp, sizeof(cfg->protocolTcp), "tcp");
    // Has to come before the next call, which finds the block through this pointer and would
    // return without setting anything if it were still null.
    g_pstClientGlbCfg = cfg;
    ProjectionClientInitScreenParam();
    return PROJECTION_E_OK;
}

void ProjectionClientCfgUninit(void)
{
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    if (cfg == nullptr) {
        return;
    }
    // Taken away first, so later calls find no block rather than one being wiped. memset_s is used
    // for the wiping because a plain memset just before a free may be optimised away. A second
    // uninit stops at the null check above.
    g_pstClientGlbCfg = nullptr;
    (void)memset_s(cfg, sizeof(*cfg), 0, sizeof(*cfg));
    (void)OsMemFree(cfg);
}

u32 ProjectionClientGetDeviceType(void)
{
    return PC_TERMINAL_LOCAL_DEVICE_TYPE;
}

ProjectionClientGlbCfg *ProjectionClientGetGlbCfg(void)
{
    // Null outside init and uninit. The block stays owned by this module: callers must not free it
    // or keep the pointer beyond uninit.
    return g_pstClientGlbCfg;
}

void ProjectionClientInitScreenParam(void)
{
    // Puts back only the sharing quality, the third policy word and the two screen fields; the
    // share type, window and audio setting keep their values. No update is sent to the session
    // from here.
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    if (cfg == nullptr) {
        return;
    }
    cfg->shareQuality = kDefaultShareQuality;
    cfg->policyThird = 0;
    cfg->displayScreen = kMainScreen;
    cfg->screenCount = kDefaultScreenCount;
}

// length is an upper bound, so the name may end earlier or have no terminator within it. Since
// nothing is returned, a missing block or name is ignored silently.
void ProjectionClientSetZirCltName(const char *name, u32 length)
{
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    if (cfg == nullptr || name == nullptr || length == 0) {
        return;
    }
    // Checked before the copy, so a name that does not fit keeps the old one.
    size_t len = strnlen(name, length);
    // The comparison keeps one byte for the terminator: a field of n bytes takes at most n - 1
    // characters. It comes first, so strncpy_s never runs with a name that is too long.
    if (len >= sizeof(cfg->zirCltName) || strncpy_s(cfg->zirCltName, sizeof(cfg->zirCltName), name, len) != EOK) {
        PC_LOG(PC_LOG_ERR, "cp client name fail");
    }
}

u32 ProjectionClientShareSetPolicyCfg(const PontivarPolicy *policy)
{
    if (policy == nullptr) {
        PC_LOG(PC_LOG_ERR, "PROJECTION_E_ERROR_PARAM_ERROR!");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    // A missing block gives the general error here, while the capability setters below return
    // PROJECTION_E_ERROR_NO_CONFIG for it.
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "config is null");
        return PROJECTION_E_ERROR;
    }
    cfg->shareQuality = policy->shareQuality;
    cfg->shareAudio = policy->shareAudio;
    // isCompatibility ends up in policyThird, which ProjectionClientInitScreenParam sets back to 0
    // together with the quality.
    cfg->policyThird = policy->isCompatibility;
    return PROJECTION_E_OK;
}

u32 ProjectionClientShareGetPolicyCfg(PontivarPolicy *)
{
    return PROJECTION_E_OK;
}

u32 ProjectionClientSetAudioCapabilityCfg(const PontivarAudioCapability *cap)
{
    if (cap == nullptr) {
        PC_LOG(PC_LOG_ERR, "PROJECTION_E_ERROR_PARAM_ERROR!");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "config is null");
        return PROJECTION_E_ERROR_NO_CONFIG;
    }
    // Checked while compiling, so the copy below, sized by the destination, can neither overrun
    // the block nor read past the record.
    static_assert(sizeof(cfg->audioCapability) == sizeof(cap->value), "four words each");
    std::memcpy(cfg->audioCapability, cap->value, sizeof(cfg->audioCapability));
    return PROJECTION_E_OK;
}

u32 ProjectionClientSetVideoCapabilityCfg(const PontivarVideoCapability *cap)
{
    if (cap == nullptr) {
        PC_LOG(PC_LOG_ERR, "PROJECTION_E_ERROR_PARAM_ERROR!");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "config is null");
        return PROJECTION_E_ERROR_NO_CONFIG;
    }
    // As with the audio words: if either array changes its size, the build stops instead of the
    // copy going wrong.
    static_assert(sizeof(cfg->videoCapability) == sizeof(cap->value), "four words each");
    std::memcpy(cfg->videoCapability, cap->value, sizeof(cfg->videoCapability));
    return PROJECTION_E_OK;
}

u32 ProjectionClientSetTransWindowCfg(i32 windowId, u64 windowHandle)
{
    if (windowHandle == 0) {
        PC_LOG(PC_LOG_ERR, "PROJECTION_E_ERROR_PARAM_ERROR!");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "config is null");
        return PROJECTION_E_ERROR_NO_CONFIG;
    }
    // The block keeps the id as an unsigned word, so -1 would be stored as 4294967295. The handle
    // is only tested for 0 and not stored.
    cfg->transparentWindow = static_cast<u32>(windowId);
    return PROJECTION_E_OK;
}

// The app channel takes the new CA folder and verify mode at its next link open.
u32 ProjectionClientShareSetTlsCfg(const PontivarTlsInfo *tls)
{
    // All four texts are checked before the first one is copied, so a refused record leaves the
    // earlier settings whole and not half replaced.
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    if (tls == nullptr || cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "PROJECTION_E_ERROR_PARAM_ERROR!");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    // A text without its terminator would be cut or lost: the whole record is refused.
    if (!EndsInField(tls->caPath, sizeof(tls->caPath)) || !EndsInField(tls->clientCertPath, sizeof(tls->clientCertPath)) ||
        !EndsInField(tls->thirdPath, sizeof(tls->thirdPath)) || !EndsInField(tls->extraText, sizeof(tls->extraText))) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", ERANGE);
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    // Covers the CA path and the short text. The two other paths depend on strncpy_s, which is
    // given the size of each destination and will not write beyond it.
    static_assert(sizeof(cfg->tlsCaPath) == sizeof(tls->caPath) && sizeof(cfg->tlsShortText) == sizeof(tls->extraText),
                  "the block's TLS fields are as large as the record's");
    CopyText(cfg->tlsCaPath, sizeof(cfg->tlsCaPath), tls->caPath, sizeof(tls->caPath));
    CopyText(cfg->tlsClientCertPath, sizeof(cfg->tlsClientCertPath), tls->clientCertPath,
             sizeof(tls->clientCertPath));
    CopyText(cfg->tlsThirdPath, sizeof(cfg->tlsThirdPath), tls->thirdPath, sizeof(tls->thirdPath));
    CopyText(cfg->tlsShortText, sizeof(cfg->tlsShortText), tls->extraText, sizeof(tls->extraText));
    // Both settings are stored before PcCfgUpdateCa is called with the block's own values. The
    // length passed there counts the terminator, so a path of 9 characters is given as 10. The
    // result of that call does not affect what this function returns.
    cfg->tlsVerifyMode = tls->verifyMode;
    cfg->tlsSecondValue = tls->secondSetting;
    (void)PcCfgUpdateCa(cfg->tlsVerifyMode, cfg->tlsCaPath,
                        static_cast<u32>(strnlen(cfg->tlsCaPath, sizeof(cfg->tlsCaPath))) + 1);
    return PROJECTION_E_OK;
}

u32 ProjectionClientSetDisplayScreenCfg(u32 screenId)
{
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "PROJECTION_E_ERROR_PARAM_ERROR!");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    // Stores the new id and fetches the old one in a single step, so a thread that sets the same
    // id at the same time sees no change and sends no second update.
    if (__atomic_exchange_n(&cfg->displayScreen, screenId, __ATOMIC_RELAXED) == screenId) {
        return PROJECTION_E_OK;
    }
    // Reached only when the id changed; its result becomes the result of this setter.
    u32 ret = PcCfgUpdateDisplayScreen();
    if (ret != PROJECTION_E_OK) {
        PC_LOG(PC_LOG_ERR, "update display screen %u fail, ret %u", screenId, ret);
    }
    return ret;
}

u32 ProjectionClientSetStartShaingInfoCfg(const PontivarStartSharingInfo *info)
{
    if (info == nullptr) {
        PC_LOG(PC_LOG_ERR, "PROJECTION_E_ERROR_PARAM_ERROR!");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "config is null");
        return PROJECTION_E_ERROR_NO_CONFIG;
    }
    // Any type other than 0 shares a window: the handle and type are stored, and the display
    // screen keeps its earlier value.
    if (info->shareType != 0) {
        // Goes through uintptr_t because the record holds the window as an integer, which is
        // brought to the width of a pointer before the cast.
        cfg->shareAppHandle = reinterpret_cast<void *>(static_cast<uintptr_t>(info->appWindow));
        cfg->shareType = info->shareType;
        return PROJECTION_E_OK;
    }
    // Sharing a screen clears the window of an earlier share, so no old handle remains beside type
    // 0. monitorType then serves as the screen id, and the result is that of the display screen
    // setter.
    cfg->shareAppHandle = nullptr;
    cfg->shareType = 0;
    return ProjectionClientSetDisplayScreenCfg(info->monitorType);
}

u32 ProjectionClientGetSdkVersionCfg(char *buffer, u32 size)
{
    if (buffer == nullptr) {
        PC_LOG(PC_LOG_ERR, "PROJECTION_E_ERROR_PARAM_ERROR!");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    // Needs room for the terminator too: a version of n characters is refused unless size is at
    // least n + 1.
    errno_t ret = strcpy_s(buffer, size, PC_CFG_SDK_VERSION);
    if (ret != EOK) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", ret);
        return PROJECTION_E_ERROR_PARAM_ERROR;  // the buffer is left empty, not half filled
    }
    PC_LOG(PC_LOG_INFO, "pVersion[%s]", buffer);
    return PROJECTION_E_OK;
}

// Returns a new text made of the XML header followed by text. The buffer comes from OsMemMalloc,
// so the caller has to release it with OsMemFree. On failure out is left unwritten.
u32 ProjectionClientAddxmlVersionInfo(const char *text, char **out)
{
    if (text == nullptr || text[0] == '\0' || out == nullptr) {
        PC_LOG(PC_LOG_ERR, "PROJECTION_E_ERROR_PARAM_ERROR!");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    // sizeof counts the literal's terminator, which must not end up between the header and the
    // text.
    constexpr size_t kHeaderLen = sizeof(PC_CFG_XML_HEADER) - 1;
    size_t textLen = std::strlen(text);
    // The allocator takes a 32-bit size. Subtracting on the constant side avoids an overflow in
    // the check itself, and afterwards text, header and terminator together are sure to fit in a
    // u32.
    if (textLen > UINT32_MAX - kHeaderLen - 1) {
        PC_LOG(PC_LOG_ERR, "PROJECTION_E_ERROR_PARAM_ERROR!");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    size_t size = textLen + kHeaderLen + 1;
    auto *buffer = static_cast<char *>(OsMemMalloc(static_cast<u32>(size)));
    if (buffer == nullptr) {
        PC_LOG(PC_LOG_ERR, "CAST_MALLOC faile!");
        return PROJECTION_E_ERROR;
    }
    std::memcpy(buffer, PC_CFG_XML_HEADER, kHeaderLen);
    // The extra byte copies the terminator of text, which ends the joined text as well.
    std::memcpy(buffer + kHeaderLen, text, textLen + 1);
    *out = buffer;
    return PROJECTION_E_OK;
}

u32 ProjectionClientGetScreenType(void)
{
    // With one screen or none the main screen is the answer, whatever displayScreen holds. Relaxed
    // loads are enough, because each value is used by itself and orders no other data.
    const ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    /* read on the screen-size timer while the window sets them */
    if (cfg == nullptr || __atomic_load_n(&cfg->screenCount, __ATOMIC_RELAXED) <= 1) {
        return kMainScreen;
    }
    return __atomic_load_n(&cfg->displayScreen, __ATOMIC_RELAXED);
}

void ProjectionClientSetScreenNum(u32 count)
{
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    // Set by the window's screen queries and by the screen-size timer.
    if (cfg == nullptr || __atomic_exchange_n(&cfg->screenCount, count, __ATOMIC_RELAXED) == count) {
        return;
    }
    // Going from 2 screens to 1 while screen 1 is shown passes 0, which changes the id and sends
    // an update. Going from 1 to 2 passes the current id again, so the setter below finds no
    // change and returns early.
    u32 screenId = count < 2 ? kMainScreen : __atomic_load_n(&cfg->displayScreen, __ATOMIC_RELAXED);
    (void)ProjectionClientSetDisplayScreenCfg(screenId);
    PC_LOG(PC_LOG_INFO, "set screen num,num(%u), screenId(%d)", count, static_cast<i32>(screenId));
}

u32 ProjectionClientSetScreenInfoCfg(const PontivarScreenInfo *screen, const PontivarScreenInfo *realScreen)
{
    if (screen == nullptr || realScreen == nullptr) {
        PC_LOG(PC_LOG_ERR, "PROJECTION_E_ERROR_PARAM_ERROR!");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "config is null");
        return PROJECTION_E_ERROR;
    }
    static_assert(sizeof(cfg->screenInfo) == sizeof(screen->value), "three words each");
    std::memcpy(cfg->screenInfo, screen->value, sizeof(cfg->screenInfo));
    // Both sizes are stored before the check for zero, so they are kept even when the scale falls
    // back to its defaults.
    std::memcpy(cfg->realScreenSize, realScreen->value, sizeof(cfg->realScreenSize));
    u32 first = realScreen->value[0];
    u32 second = realScreen->value[1];
    // A zero side would make the divisions below give infinity. It is not treated as an error: the
    // default scales are set and the call succeeds.
    if (first == 0 || second == 0) {
        PC_LOG(PC_LOG_WARN, "RealScreen width invalid or height invalid!");
        cfg->screenScale[0] = PC_CFG_SCALE_DEFAULT_0;
        cfg->screenScale[1] = PC_CFG_SCALE_DEFAULT_1;
        return PROJECTION_E_OK;
    }
    // The sides are used crosswise: for a real screen of 1920 by 1080, entry 0 is the base divided
    // by 1080 and entry 1 the base divided by 1920.
    cfg->screenScale[0] = PC_CFG_SCALE_BASE / static_cast<float>(second);
    cfg->screenScale[1] = PC_CFG_SCALE_BASE / static_cast<float>(first);
    return PROJECTION_E_OK;
}

void ProjectionClientSetPresenceModule(u32 value)
{
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    // With no result to return, a call before init is dropped without a trace in the log.
    if (cfg == nullptr) {
        return;
    }
    cfg->presenceModule = value;
}

u32 ProjectionClientAdpterSetDevOSType(u32 osType)
{
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg failure!");
        return PROJECTION_E_ERROR;
    }
    cfg->devOSType = osType;
    return PROJECTION_E_OK;
}

u32 ProjectionClientSetVideoCallback(PontivarVideoCallback callback)
{
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "config is null");
        return PROJECTION_E_ERROR;
    }
    // Stored without a check, and it replaces the earlier callback. It lives in the block, so it
    // has to be set again after an uninit and a new init.
    cfg->videoCallback = callback;
    return PROJECTION_E_OK;
}

u32 ProjectionClientSetAudioCallback(PontivarAudioCallback callback)
{
    // A callback cannot be registered before init: there is no block to hold it, and the caller
    // gets an error instead of a delayed registration.
    ProjectionClientGlbCfg *cfg = g_pstClientGlbCfg;
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "config is null");
        return PROJECTION_E_ERROR;
    }
    cfg->audioCallback = callback;
    return PROJECTION_E_OK;
}
