// What the endpoint HTTPS client's events do (subscribed by
// ProjectionClientInitHttps through the hooks the start-up registers): a
// request sent starts its verify or authorisation timer, an answer goes to
// the reader of its response type, an interrupt marks the connection lost.
// They run on the HTTPS library's callback thread.
#include "pc_https_events.h"

#include <cstring>
#include <new>

#include "jqw_http_client.h"

#include "pc_connect.h"
#include "pc_https.h"
#include "pc_keepalive.h"
#include "pc_log.h"
#include "pc_session.h"
#include "secbnd.h"

int OnDataHTTPSSend(unsigned, void *, int state)
{
    ProjectionClientHttpClientGlbMngrT *m = ProjectionClientGetHttpsClientGlbMngr();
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
    ProjectionClientHttpClientGlbMngrT *m = ProjectionClientGetHttpsClientGlbMngr();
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
    ProjectionClientHttpClientGlbMngrT *m = ProjectionClientGetHttpsClientGlbMngr();
    if (m != nullptr && state == JQW_HTTP_CLT_CONNECT_INTERRUPT) {
        m->httpConnected = 0;
    }
    return 0;
}
