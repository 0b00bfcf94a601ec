/*
 * The share-service controller singleton and its start-up. Create sets the
 * customisation roots, boots the in-process services and starts the
 * projection client with the facade's notify callback; each step runs only
 * when the one before it succeeded. The requests live in
 * share_service_requests.cpp, the notify path in share_event_dispatch.cpp.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "om_cust_util.h"
#include "os_sysctrl_boot.h"
#include "pontivar_client.h"
#include "pontivar_sdk_log.h"
#include "secbnd.h"
#include "share_notify_gate.h"
#include "share_service_controller.h"

namespace device {
namespace nuvi {

namespace {

constexpr size_t kAppIdMax = 127;
constexpr size_t kAppParamMax = 128;

/* The install folder: PONTIVAR_INSTALL_ROOT_ENV when set and not empty. */
std::string InstallRoot()
{
    const char *root = std::getenv(PONTIVAR_INSTALL_ROOT_ENV);
    return (root != nullptr && root[0] != '\0') ? std::string(root) : std::string(PONTIVAR_DEFAULT_INSTALL_ROOT);
}

/* "$HOME/.log/<application id>/"; an unset HOME counts as empty. */
std::string StorageRoot()
{
    const char *home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.log/" + PONTIVAR_APPLICATION_ID + "/";
}

/* A start-up step failed before the facade's log exists (its log line is
 * dropped until the log service runs): say so on standard error too. */
int StartFailed(const char *step, u32 ret)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "%s failed, ret = %u", step, ret);
    std::fprintf(stderr, "pontivar wrapper: %s failed, ret = %u\n", step, ret);
    return SHARE_RESULT_REFUSED;
}

}  // namespace

ShareServiceController *ShareServiceController::GetInstance()
{
    ShareServiceController *instance = mControllerInstance.load();
    if (instance == nullptr) {
        instance = new ShareServiceController();
        mControllerInstance.store(instance);
    }
    return instance;
}

ShareServiceController::~ShareServiceController()
{
    /* No notification may reach this object once it starts to go. */
    detail::CloseNotifyPath(this);
}

int ShareServiceController::Create(const AppInfo &info, IEventHandler *handler)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "init pontivar wrapper sdk....");
    const size_t idLen = info.appId.size();
    const size_t paramLen = info.appParam.size();
    if (mControllerInstance.load() == nullptr) {
        return SHARE_RESULT_INVALID;
    }
    if (handler == nullptr) {
        mEventHandler.store(nullptr);
        return SHARE_RESULT_INVALID;
    }
    IShareEventHandler *shareHandler = dynamic_cast<IShareEventHandler *>(handler);
    mEventHandler.store(shareHandler);
    if (shareHandler == nullptr) {
        return SHARE_RESULT_INVALID;
    }
    if (paramLen < 1 || paramLen > kAppParamMax || idLen < 1 || idLen > kAppIdMax) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "app info err:%u %u", static_cast<unsigned>(idLen),
                         static_cast<unsigned>(paramLen));
        return SHARE_RESULT_LENGTH;
    }
    NuviAppInfo appInfo;
    std::memset(&appInfo, 0, sizeof(appInfo));
    if (strcpy_s(appInfo.appName, kAppIdMax + 1, info.appId.c_str()) != EOK) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "strcpy_s fail");
        return SHARE_RESULT_INVALID;
    }

    /* Each step needs the one before it: no boot without roots, no client
     * without a boot. */
    const std::string cfgRoot = InstallRoot() + "/config/";
    u32 ret = NuviOmCustUtilSetCfgPath(cfgRoot.c_str(), static_cast<u32>(cfgRoot.size() + 1));
    if (ret != 0) {
        return StartFailed("NuviOmCustUtilSetCfgPath", ret);
    }
    const std::string storage = StorageRoot();
    ret = NuviOmCustUtilSetStoragePath(storage.c_str(), static_cast<u32>(storage.size()));
    if (ret != 0) {
        return StartFailed("NuviOmCustUtilSetStoragePath", ret);
    }
    ret = OsSysctrlSystemBoot(cfgRoot.c_str(), static_cast<u32>(cfgRoot.size() + 1));
    if (ret != 0) {
        return StartFailed("OsSysctrlSystemBoot", ret);
    }
    ret = PontivarInitialize(&appInfo, &ProcessNotifyCallback);
    PontivarLogStart();
    return ret == 0 ? SHARE_RESULT_OK : SHARE_RESULT_REFUSED;
}

int ShareServiceController::Destory()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "unit pontivar wrapper sdk....");
    return SHARE_RESULT_OK;
}

}  // namespace nuvi
}  // namespace device
