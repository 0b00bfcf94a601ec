/*
 * Network-management client: turns calls into OS messages to the outside
 * network-management service (process "omnms", task "omRestTask") and the
 * service's events into calls of registered callbacks, on the client's own
 * task "nms_client_task".
 */
#ifndef OM_NMS_CLIENT_H
#define OM_NMS_CLIENT_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

typedef struct TagMsgBlock TagMsgBlock;

#ifdef __cplusplus
#define NUVI_NMS_ANY_ARGS ...
#else
#define NUVI_NMS_ANY_ARGS
#endif

/* Status codes */
#define NUVI_NMS_OK 0u
#define NUVI_NMS_ERR 1u
#define NUVI_NMS_ERR_PARAM 2u
#define NUVI_NMS_ERR_NO_FILE 9u
#define NUVI_NMS_ERR_NOT_ZIP 10u
#define NUVI_NMS_ERR_SIZE 20u

#define NMS_CLIENT_TASK_NAME "nms_client_task"
#define NMS_CLIENT_TASK_DEPTH 5000u
#define NMS_SERVER_PROC_NAME "omnms"
#define NMS_SERVER_TASK_NAME "omRestTask"
#define NMS_SYN_TIMEOUT_MS 10000u
#define NMS_CALLBACK_MAX 64u
#define NMS_LOG_MAX_SIZE 104857600u
#define NMS_LOG_PATH_MAX 255u

/* Requests */
#define NMS_MSG_SET_TLS_VERIFY_MODE 0x2211116u
#define NMS_MSG_GET_CERT_VERSION 0x2211117u
#define NMS_MSG_UPDATE_CERT 0x2211118u
#define NMS_MSG_UPLOAD_LOG 0x221111au
#define NMS_MSG_GET_UPGRADE_INFO 0x221111bu
#define NMS_MSG_WS_STARTUP 0x221111cu
#define NMS_MSG_WS_DESTROY 0x221111du
#define NMS_MSG_WS_SUBSCRIBE 0x221111eu
#define NMS_MSG_WS_UNSUBSCRIBE 0x221111fu
#define NMS_MSG_WS_SEND_DATA 0x2211120u

#define NMS_CERT_VERSION_REQ_SIZE 133u
#define NMS_UPDATE_CERT_REQ_SIZE 645u
#define NMS_UPLOAD_LOG_REQ_SIZE 1536u
#define NMS_UPGRADE_INFO_REQ_SIZE 264u
#define NMS_WS_LINK_SIZE 1368u
#define NMS_WS_LINK_SERVER_ADDR_OFFSET 265u
#define NMS_WS_RECORD_SIZE 5132u

/* Events */
#define NMS_EVT_CERT_VERSION 22u
#define NMS_EVT_CERT_DOWNLOAD 23u
#define NMS_EVT_LOG_UPLOAD 25u
#define NMS_EVT_UPGRADE_INFO 26u
#define NMS_EVT_ALLOWLIST_UPDATE 27u
#define NMS_EVT_WS_CONNECTED 28u
#define NMS_EVT_WS_CLOSED 29u
#define NMS_EVT_WS_RECV 30u

#define NMS_EVT_CERT_VERSION_SIZE 64u
#define NMS_EVT_CERT_DOWNLOAD_SIZE 4868u
#define NMS_EVT_LOG_UPLOAD_SIZE 4u
#define NMS_EVT_UPGRADE_INFO_SIZE 1428u
#define NMS_EVT_ALLOWLIST_UPDATE_SIZE 516u

typedef void (*NuviNmsNotifyCallback)(u32 eventId, u32 param1, u32 param2, void *data);

NUVI_API u32 NuviOmNmsInit(void);
NUVI_API void *NmsClientTaskMain(void *arg);
NUVI_API u32 NuviOmNmsRegisterEvent(u32 eventId);
NUVI_API void NuviOmNmsNotifyCallback(NuviNmsNotifyCallback cb);
NUVI_API void NuviOmNmsWebsocketNotifyCallback(NuviNmsNotifyCallback cb);
NUVI_API u32 NuviOmNmsSetHttpsTlsVerifyMode(u32 mode);
/* The requests are the caller's records of the sizes above. */
NUVI_API u32 NuviOmNmsGetCertificateVersion(void *request);
NUVI_API u32 NuviOmNmsUpdateCertificate(void *request);
NUVI_API u32 NuviOmNmsGetUpgradeInfo(void *request);
/* request: 1536 bytes beginning with the path of a ".zip" file. */
NUVI_API u32 NuviOmNmsUploadLog(const char *request);
NUVI_API u32 NuviOmNmsWebsocketStartUp(const void *link, u32 *linkId);
NUVI_API u32 NuviOmNmsWebsocketDestory(u32 linkId);
NUVI_API u32 NuviOmNmsWebsocketSubscribe(const u32 *record);
NUVI_API u32 NuviOmNmsWebsocketUnsubscribe(const u32 *record);
NUVI_API u32 NuviOmNmsWebsocketSendData(const u32 *record);
NUVI_API u32 NmsClientMsgHandler(TagMsgBlock *msg);

/* Operations that do nothing on this platform and return 0. */
#define NUVI_NMS_NOOP(X) \
    X(NuviOmNmsUnInit) X(NuviOmNmsActiveSnmp) X(NuviOmNmsGetVersion) X(NuviOmNmsReportAlarm) \
    X(NuviOmNmsGetAcsParam) X(NuviOmNmsGetSrvConnStatus) X(NuviOmNmsClearConfig) X(NuviOmNmsSetToken) \
    X(NuviOmNmsReportResult) X(NuviOmNmsNotifySnmpActiveState) X(NuviOmNmsRegisterConfigChecker) \
    X(NuviOmNmsRegisterConfigProcessor) X(NuviOmNmsNotifyOnlineDiagResult) X(NuviOmNmsGetDiagTaskInfo) \
    X(NuviOmNmsLocalDiagReport) X(NuviOmNmsSetSigningInfo) X(NuviOmNmsGetCommonCap)
#define NUVI_NMS_DECL(name) NUVI_API u32 name(NUVI_NMS_ANY_ARGS);
NUVI_NMS_NOOP(NUVI_NMS_DECL)

NUVI_EXTERN_C_END

#endif /* OM_NMS_CLIENT_H */
