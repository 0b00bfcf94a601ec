// The endpoint HTTPS session record: one per process, created at client
// start with its HTTPS client, and the certificate decision that every
// HTTPS client of the projection client asks.
#include <new>

#include "pc_cfg.h"
#include "pc_glb.h"
#include "pc_https.h"
#include "pc_log.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "secbnd.h"

namespace {

constexpr u32 kNoResponseExpected = 19;
constexpr u32 kAesModeGcm = 1;
constexpr u32 kVerifyPeer = 1;

ProjectionClientHttpClientGlbMngrT *g_pstHttpClientGlbMngr = nullptr;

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
    mngr->httpsStatus = PC_STATUS_FREE;
    mngr->aesMode = kAesModeGcm;
    mngr->responseType = kNoResponseExpected;
    mngr->client = new (std::nothrow) ProjectionClientHttpsClient();
    if (mngr->client == nullptr) {
        PC_LOG(PC_LOG_ERR, "ctrl httpclient new fail.");
        delete mngr;
        return PROJECTION_E_ERROR;
    }
    ProjectionClientHttpsClient::RegistVerifyCallBack(HttpVerifyIssuerInfo);
    // A client of another module type leaves the network alone.
    ProjectionClientHttpsClient::SetHttpClientModule(ProjectionClientGetModuleType());
    u32 ret = mngr->client->Init();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "init client FAILED[0x%x]", ret);
        delete mngr->client;
        delete mngr;
        return PROJECTION_E_ERROR;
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
    if (verifyMode != kVerifyPeer) {
        PC_LOG(PC_LOG_WARN, " verifyMode %u ", verifyMode);
        return 1;
    }
    (void)ProjectionClientNotifyVerifyCertfileIssuerInfo(&info->issuer);
    return 0;
}
