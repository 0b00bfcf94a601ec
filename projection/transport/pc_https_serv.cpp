// The endpoint HTTPS session record: one per process, created at client
// start with its HTTPS client, and the certificate decision that every
// HTTPS client of the projection client asks. The client's module type and
// what its events do come from the hooks the start-up registered.
#include <new>

#include "pc_cfg.h"
#include "pc_https.h"
#include "pc_log.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "secbnd.h"

namespace {

constexpr u32 kNoResponseExpected = 19;
constexpr u32 kAesModeGcm = 1;
constexpr u32 kVerifyPeer = 1;
constexpr u32 kVerifyNone = 0;
// The module type without a registered one: not this client's, so the
// network is left alone.
constexpr u32 kModuleNone = 2;

ProjectionClientHttpClientGlbMngrT *g_pstHttpClientGlbMngr = nullptr;
// The hooks of the layers above, set at start-up.
const ProjectionClientHttpsHooks *g_httpsHooks = nullptr;

const ProjectionClientHttpsHooks *HttpsHooks()
{
    return __atomic_load_n(&g_httpsHooks, __ATOMIC_ACQUIRE);
}

}  // namespace

u32 ProjectionClientInitHttps(void)
{
    if (g_pstHttpClientGlbMngr != nullptr) {
        return PROJECTION_E_OK;
    }
    auto *mngr = new (std::nothrow) ProjectionClientHttpClientGlbMngrT();
    if (mngr == nullptr) {
        PC_LOG(PC_LOG_ERR, "malloc fail");
        return PROJECTION_E_ERROR_NO_MEMORY;
    }
    PcWordSet(mngr->httpsStatus, PC_STATUS_FREE);
    mngr->aesMode = kAesModeGcm;
    PcWordSet(mngr->responseType, kNoResponseExpected);
    mngr->remoteSupport = 1;
    mngr->retryCount = PC_HTTPS_RETRY_NONE;
    mngr->portOccupationStreamId = PC_NO_STREAM;
    mngr->client = new (std::nothrow) ProjectionClientHttpsClient();
    if (mngr->client == nullptr) {
        PC_LOG(PC_LOG_ERR, "ctrl httpclient new fail.");
        delete mngr;
        return PROJECTION_E_ERROR;
    }
    ProjectionClientHttpsClient::RegistVerifyCallBack(HttpVerifyIssuerInfo);
    // The endpoint's own certificate may be pinned; the lookup service's never is.
    mngr->client->AcceptPinnedPeers(true);
    // A client of another module type leaves the network alone.
    const ProjectionClientHttpsHooks *hooks = HttpsHooks();
    ProjectionClientHttpsClient::SetHttpClientModule(
        hooks != nullptr && hooks->moduleType != nullptr ? hooks->moduleType() : kModuleNone);
    u32 ret = mngr->client->Init();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "init client FAILED[0x%x]", ret);
        delete mngr->client;
        delete mngr;
        return PROJECTION_E_ERROR;
    }
    const struct {
        u32 id;
        ProjectionCHttpEventCallback callback;
    } kEvents[] = {
        {PC_HTTP_EVENT_SEND_COMPLETE, hooks != nullptr ? hooks->sent : nullptr},
        {PC_HTTP_EVENT_RECEIVE, hooks != nullptr ? hooks->received : nullptr},
        {PC_HTTP_EVENT_INTERRUPT, hooks != nullptr ? hooks->interrupted : nullptr},
    };
    for (const auto &event : kEvents) {
        if (event.callback == nullptr) {
            continue;
        }
        if (mngr->client->SubscribeEvent(event.id, event.callback, mngr) == 0) {
            PC_LOG(PC_LOG_ERR, "SubscribeEvent %u failed", event.id);
        }
    }
    g_pstHttpClientGlbMngr = mngr;
    return PROJECTION_E_OK;
}

void ProjectionClientUninitHttpsClientToProjectionSrv(void)
{
    ProjectionClientHttpClientGlbMngrT *mngr = g_pstHttpClientGlbMngr;
    if (mngr == nullptr) {
        return;
    }
    g_pstHttpClientGlbMngr = nullptr;
    if (mngr->client != nullptr) {
        (void)mngr->client->UnInit();
        delete mngr->client;
    }
    delete mngr;
}

ProjectionClientHttpClientGlbMngrT *ProjectionClientGetHttpsClientGlbMngr(void)
{
    return g_pstHttpClientGlbMngr;
}

void ProjectionClientSetHttpsHooks(const ProjectionClientHttpsHooks *hooks)
{
    __atomic_store_n(&g_httpsHooks, hooks, __ATOMIC_RELEASE);
}

int HttpVerifyIssuerInfo(ProjectionClientCertfileInfo *info)
{
    if (info == nullptr) {
        PC_LOG(PC_LOG_ERR, "certFileIssuerInfo is  null");
        return 0;
    }
    PC_LOG(PC_LOG_INFO, "verify_success %d(0:fail,1:success)", static_cast<int>(info->issuer.verifyResult));
    if (info->issuer.verifyResult != 0) {
        return 1;
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    // Without a configuration nothing has turned verification off.
    u32 verifyMode = kVerifyPeer;
    if (cfg != nullptr) {
        cfg->verifyResult = 0;
        verifyMode = cfg->tlsVerifyMode;
    }
    // Every mode but 0 verifies the endpoint (modes 2 and 3 add flags to the
    // peer check), so each refusal gives the user the certificate to pin.
    if (verifyMode == kVerifyNone) {
        PC_LOG(PC_LOG_WARN, " verifyMode %u ", verifyMode);
        return 1;
    }
    (void)ProjectionClientNotifyVerifyCertfileIssuerInfo(&info->issuer);
    return 0;
}
