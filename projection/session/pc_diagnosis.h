/*
 * The projection client's diagnosis item: whether the endpoint's multicast
 * stream reaches this computer. The item asks the endpoint for its group
 * (control message 20017), the answer (21017) either settles the verdict or
 * starts a probe that joins the group on the session's local address and
 * waits 5 s for a datagram; the verdict goes to the inspection service.
 *
 * The item handler runs on the inspection client's task, the answer handler
 * on the control channel's receive thread, each probe on a detached thread
 * of its own with its own copy of the group, port and local address.
 */
#ifndef PC_DIAGNOSIS_H
#define PC_DIAGNOSIS_H

#include "nuvi_base.h"
#include "om_inspect_protocol.h"

#ifdef __cplusplus
#include <mutex>
#endif

NUVI_EXTERN_C_BEGIN

/* Inspection client name and the item. */
#define DIAGNOSIS_NAME "Dp_Client_inspect"
#define PC_DIAG_MULTICAST_ITEM "dp_client_multicast_detect_ft"
/* Passed on with the registration: how long the service waits for the verdict. */
#define PC_DIAG_MULTICAST_TIMEOUT_MS 6000u
/* How long a probe waits for a datagram. */
#define PC_DIAG_PROBE_WAIT_S 5
#define PC_DIAG_PROBE_BUF_LEN 1023u
/* Longest "multiIp" taken from the answer. */
#define PC_DIAG_MULTI_IP_MAX 45u
#define PC_DIAG_PORT_MAX 65535u

/* Verdicts; any other value reads "other". */
typedef enum {
    DETECT_RESULT_SUPPORTED = 0,
    DETECT_RESULT_NOT_CONNECTED = 1,
    DETECT_RESULT_MIRROR_CONTROL_ERR = 2,
    DETECT_RESULT_MULTICAST_DETECT_ERR = 3,
    DETECT_RESULT_UNICAST_ERR = 4,
    DETECT_RESULT_PROJ_NETWORK_ERR = 5,
    DETECT_RESULT_NETWORK_ERR = 6,
    DETECT_RESULT_NO_ABNORMAL = 7,
    DETECT_RESULT_OTHER = 8
} DetectResult;

/* The endpoint's "errCode" when it does not offer multicast; others read as 1. */
typedef enum {
    TERMINAL_MULTICAST_ABI_OK = 0,
    TERMINAL_MULTICAST_ABI_UNICAST_ERR = 1,
    TERMINAL_MULTICAST_ABI_NETWORK_ERR = 2
} TerminalMulticastAbiErr;

/* Registers the diagnosis items with the inspection client; 0 or its error. */
NUVI_API u32 ProjectionClientRegisterDiagnosisItems(void);
/* The item handler (an inspection handler); the input is not used. Answers
 * at once when no probe can run, else "running" with the verdict sent later. */
NUVI_API u32 ProjectionClientMulticastDetect(const char *input, u32 length, tagNuviOmInspectionResult *result);
/* Handler of control message 21017, the endpoint's multicast answer. */
NUVI_API void ProjectionClientMulticastInspectResult(const u8 *body, u32 length, u32 param1, u32 param2);

NUVI_EXTERN_C_END

#ifdef __cplusplus
// Registers the items once per process.
class NUVI_API DiagnosisManager {
public:
    static DiagnosisManager *GetInstance();
    // 0; 1 when already registered; else the inspection client's error.
    u32 RegisterDiagnosisItem();
    // 0; 1 when not registered; else the inspection client's error.
    u32 UnregisterDiagnosisItem();

    DiagnosisManager(const DiagnosisManager &) = delete;
    DiagnosisManager &operator=(const DiagnosisManager &) = delete;

private:
    DiagnosisManager() = default;

    std::mutex lock_;
    bool registered_ = false;  // guarded by lock_
};
#endif

#endif /* PC_DIAGNOSIS_H */
