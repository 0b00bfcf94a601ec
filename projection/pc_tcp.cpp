// The control-connection record: one per process, created at start-up and
// read by the control channel, the message handlers and the media side. The
// channel's opening, receiving and sending live beside it as they are built.
#include <cstring>

#include "os_mem.h"
#include "pc_log.h"
#include "pc_session.h"
#include "secbnd.h"

namespace {

// g_pstConnGlbMngr: written at start-up and shut-down, read from every thread.
tagProjectionCConnectCGlbMngrT *g_pstConnGlbMngr = nullptr;

const char *const kStatusNames[PC_STATUS_BUTT + 1] = {
    "free", "connecting", "verifying", "verify", "connect", "send", "mirroring", "disconnecting", "butt",
};

tagProjectionCConnectCGlbMngrT *LoadRecord()
{
    return __atomic_load_n(&g_pstConnGlbMngr, __ATOMIC_ACQUIRE);
}

}  // namespace

u32 ProjectionClientTcpInit(void)
{
    if (LoadRecord() != nullptr) {
        return 0;
    }
    auto *record = static_cast<tagProjectionCConnectCGlbMngrT *>(OsMemMalloc(sizeof(tagProjectionCConnectCGlbMngrT)));
    if (record == nullptr) {
        PC_LOG(PC_LOG_ERR, "tcp malloc failed");
        return 1;
    }
    (void)memset_s(record, sizeof(*record), 0, sizeof(*record));
    record->mirrorType = 1;
    record->deviceTrustStatus = 1;
    record->mirrorTrustStatus = 1;
    __atomic_store_n(&g_pstConnGlbMngr, record, __ATOMIC_RELEASE);
    return 0;
}

void ProjectionClientTcpUninit(void)
{
    tagProjectionCConnectCGlbMngrT *record = __atomic_exchange_n(&g_pstConnGlbMngr, nullptr, __ATOMIC_ACQ_REL);
    if (record != nullptr) {
        // The record carries the transmission id of the session.
        (void)memset_s(record, sizeof(*record), 0, sizeof(*record));
        OsMemFree(record);
    }
}

tagProjectionCConnectCGlbMngrT *ProjectionClientGetTcpClientGlbMngr(void)
{
    return LoadRecord();
}

const char *GetZirStatusName(u32 status)
{
    return status <= PC_STATUS_BUTT ? kStatusNames[status] : "???";
}

u32 GetZirStatus(void)
{
    tagProjectionCConnectCGlbMngrT *record = LoadRecord();
    if (record == nullptr) {
        PC_LOG(PC_LOG_ERR, "get tcp param failed");
        return PC_STATUS_FREE;
    }
    return __atomic_load_n(&record->sessionStatus, __ATOMIC_RELAXED);
}

void SetZirStatus(u32 status)
{
    tagProjectionCConnectCGlbMngrT *record = LoadRecord();
    if (record == nullptr) {
        PC_LOG(PC_LOG_ERR, "get tcp param failed");
        return;
    }
    u32 old = __atomic_load_n(&record->sessionStatus, __ATOMIC_RELAXED);
    if (old == status) {
        return;
    }
    PC_LOG(PC_LOG_INFO, "ZirStatus [%s] -> [%s]", GetZirStatusName(old), GetZirStatusName(status));
    __atomic_store_n(&record->sessionStatus, status, __ATOMIC_RELAXED);
}

u32 GetServStatus(i32 *out)
{
    if (out == nullptr) {
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    u32 status = GetZirStatus();
    *out = status == PC_STATUS_FREE ? 3 : (status == PC_STATUS_SEND ? 1 : 0);
    return 0;
}
