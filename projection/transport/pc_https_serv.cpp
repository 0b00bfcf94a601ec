// The endpoint HTTPS session record: one per process, created at client
// start with its HTTPS client, and the certificate decision that every
// HTTPS client of the projection client asks.
#include <cstring>
#include <new>

#include "jqw_http_client.h"

#include "pc_cfg.h"
#include "pc_connect.h"
#include "pc_glb.h"
#include "pc_https.h"
#include "pc_log.h"
#include "pc_notify.h"
#include "pc_keepalive.h"
#include "pc_session.h"
#include "secbnd.h"

namespace {

constexpr u32 kNoResponseExpected = 19;
constexpr u32 kAesModeGcm = 1;
constexpr u32 kVerifyPeer = 1;
constexpr u32 kVerifyNone = 0;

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
    ProjectionClientHttpsClient::SetHttpClientModule(ProjectionClientGetModuleType());
    u32 ret = mngr->client->Init();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "init client FAILED[0x%x]", ret);
        delete mngr->client;
        delete mngr;
        return PROJECTION_E_ERROR;
    }
    static const struct {
        u32 id;
        ProjectionCHttpEventCallback callback;
    } kEvents[] = {
        {PC_HTTP_EVENT_SEND_COMPLETE, OnDataHTTPSSend},
        {PC_HTTP_EVENT_RECEIVE, OnDataHTTPSRecv},
        {PC_HTTP_EVENT_INTERRUPT, OnDataHTTPInterRupt},
    };
    for (const auto &event : kEvents) {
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

// ---- events of the endpoint HTTPS client (subscribed by ProjectionClientInitHttps) ----

int OnDataHTTPSSend(unsigned, void *, int state)
{
    ProjectionClientHttpClientGlbMngrT *m = g_pstHttpClientGlbMngr;
    if (m == nullptr) {
        return 0;
    }
    if (state != JQW_HTTP_CLT_SEND_SUCCESS) {
        PC_LOG(PC_LOG_ERR, "Send data not completed!\n");
    }
    switch (PcWordGet(m->responseType)) {
        case PROJECTION_HTTPS_RESPONSE_SESSIONID:
            PC_LOG(PC_LOG_INFO, "The packet of request seessionID send success");
            break;
        case PROJECTION_HTTPS_RESPONSE_CERTIFICATE:
            PC_LOG(PC_LOG_INFO, "The packet of certificate send success");
            if (ProjectionClientStartVerifyTimer() != 0) {
                PC_LOG(PC_LOG_ERR, "Create verify timer failed, close connect. ");
                ProjectionClientNotifyCloseConnection();
            }
            break;
        case PROJECTION_HTTPS_RESPONSE_NOPASSWORD:
        case PROJECTION_HTTPS_RESPONSE_AUTHRESULT:
            PC_LOG(PC_LOG_INFO,
                   PcWordGet(m->responseType) == PROJECTION_HTTPS_RESPONSE_NOPASSWORD
                                    ? "The packet of noparam send success"
                                    : "The packet of request auth result send success");
            if (ProjectionClientStartAuthTimer() != 0) {
                PC_LOG(PC_LOG_ERR, "Create authresult timer failed, close connect. ");
                ProjectionClientNotifyCloseConnection();
            }
            break;
        default:
            PC_LOG(PC_LOG_ERR, "Error HttpsResponseType : %d",
                   static_cast<int>(PcWordGet(m->responseType)));
            break;
    }
    return 0;
}

int OnDataHTTPSRecv(unsigned, void *, int state)
{
    ProjectionClientHttpClientGlbMngrT *m = g_pstHttpClientGlbMngr;
    if (m == nullptr || m->client == nullptr) {
        return 0;
    }
    PcWordSet(m->responseStatus, 1);
    if (state == JQW_HTTP_CLT_RECV_FAIL) {
        PC_LOG(PC_LOG_ERR, "Receive the wrong response!");
        PcWordSet(m->responseType, PROJECTION_HTTPS_RESPONSE_NONE);
        return 0;
    }
    char *buffer = new (std::nothrow) char[PC_HTTPS_BODY_LEN];
    if (buffer == nullptr) {
        PcWordSet(m->responseType, PROJECTION_HTTPS_RESPONSE_NONE);
        return 0;
    }
    (void)memset_s(buffer, PC_HTTPS_BODY_LEN, 0, PC_HTTPS_BODY_LEN);
    // One byte more than the client hands over: a whole 4096-byte body has no NUL and is refused.
    i32 got = m->client->Recv(buffer, PC_HTTPS_BODY_LEN);
    u32 type = PcWordGet(m->responseType);
    if (got <= 0) {
        PC_LOG(PC_LOG_ERR, "Receive the wrong response");
        PcWordSet(m->responseType, PROJECTION_HTTPS_RESPONSE_NONE);
    } else if (static_cast<u32>(got) >= PC_HTTPS_BODY_MAX || memchr(buffer, '\0', PC_HTTPS_BODY_MAX) == nullptr) {
        PC_LOG(PC_LOG_ERR, "pReceiveBuffer check failed");
        PcWordSet(m->responseType, PROJECTION_HTTPS_RESPONSE_NONE);
    } else {
        PC_LOG(PC_LOG_INFO, "[HTTP][SRV]--->[CLIENT]: Recv HTTP response, httpRspType:%d, nRecvLen:%u",
               static_cast<int>(type), static_cast<u32>(got));
        switch (type) {
            case PROJECTION_HTTPS_RESPONSE_SESSIONID:
                (void)ProjectionClientParseSessionIdRsp(buffer, PC_HTTPS_BODY_LEN);
                break;
            case PROJECTION_HTTPS_RESPONSE_CERTIFICATE:
                (void)ProjectionClientParseCertificateRsp(buffer, PC_HTTPS_BODY_LEN);
                break;
            case PROJECTION_HTTPS_RESPONSE_AUTHRESULT:
                (void)ProjectionClientParseAuthResultRsp(buffer, PC_HTTPS_BODY_LEN);
                break;
            default:
                if (std::strncmp(buffer, "{\"success\":0,\"exception\":{\"id\":0", 33) == 0) {
                    PC_LOG(PC_LOG_ERR, "Receive the server exception message, errcode: 0x%x", PC_HTTPS_ERR_DENIED);
                }
                break;
        }
    }
    (void)memset_s(buffer, PC_HTTPS_BODY_LEN, 0, PC_HTTPS_BODY_LEN);
    delete[] buffer;
    PC_LOG(PC_LOG_INFO, "Https receive leave,response type : %d, response status : %d",
           static_cast<int>(PcWordGet(m->responseType)), static_cast<int>(PcWordGet(m->responseStatus)));
    return 0;
}

int OnDataHTTPInterRupt(unsigned, void *, int state)
{
    ProjectionClientHttpClientGlbMngrT *m = g_pstHttpClientGlbMngr;
    if (m != nullptr && state == JQW_HTTP_CLT_CONNECT_INTERRUPT) {
        m->httpConnected = 0;
    }
    return 0;
}
