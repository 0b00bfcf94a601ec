/*
 * Handlers of the VIO task for decoder ports and the decoders' reports:
 * open, close and pause on main control's request, and the format, frame
 * and move-state reports. Each turns its message into logic-control calls,
 * reports a failure and releases the record its message carries, also
 * after a failure. A failed opening goes back to main control.
 */
#include <cstddef>

#include "vio_logic_dec.h"

namespace {

static_assert(sizeof(NuviVideoInPortInfo) == VIO_DEC_MOVE_STATE_LEN, "the move-state record is an input-port copy");
constexpr size_t kMoveStatePortAt = offsetof(NuviVideoInPortInfo, videoPort);
constexpr size_t kMoveStateStmAt = offsetof(NuviVideoInPortInfo, stmNo);

void FreeHeapRecord(u64 p1)
{
    VIO_McMntMemFreeMem(__func__, __LINE__, VioPayload(p1));
}

u32 WordAt(const void *rec, size_t at)
{
    u32 w = 0;
    std::memcpy(&w, static_cast<const u8 *>(rec) + at, sizeof(w));
    return w;
}

// The loop of an SVC conference and the content stream hear of the new size too.
void PassFormatOn(const VIO_S_DEC_REPORT_FMT &f)
{
    const VioSeams *seams = VioSeamsInUse();
    if (seams->mainCtrl.isSvcConf() == 1 && seams->adapter.stmDecIsLocLoopInConf(f.udwStreamNo) == 1 &&
        seams->mainCtrl.mcDealDecReportLoopFmt(f.udwStreamNo, f.udwWidth, f.udwHeight) != JVQV_OK) {
        VIO_DBG_ERR("JVQV_McDealDecReportLoopFmt ERR, udwStreamNo:%u", f.udwStreamNo);
    }
    if (seams->adapter.stmDecIsDataAux(f.udwStreamNo) == 1 &&
        VIO_LogicCtrlDecReportFormatToCp(f.decHandle, f.udwWidth, f.udwHeight, f.udwFrameRate) != VIO_OK) {
        VIO_DBG_ERR("VIO_LogicCtrlDecReportFormatToCp ERR, udwStreamNo:%u", f.udwStreamNo);
    }
}

}  // namespace

void VIO_m_OpenDecPort(u16, u64 p1, u32)
{
    const u32 decStmNo = static_cast<u32>(p1);
    const u32 r = VIO_LogicCtrlOpenDecPort(decStmNo);
    if (r != VIO_OK) {
        VIO_ERR_TRACE("Open Dec port failed. decStmNo[%u]", decStmNo);
        VioReportRequestFailed(VIO_E_MSG_OPEN_DEC_PORT, decStmNo, r);
    }
}

void VIO_m_CloseDecPort(u16, u64 p1, u32)
{
    const u32 decStmNo = static_cast<u32>(p1);
    if (VIO_LogicCtrlCloseDecPort(decStmNo) != VIO_OK) {
        VIO_ERR_TRACE("VIO_LogicCtrlCloseDecPort fail. decStmNo[%u].", decStmNo);
    }
}

void VIO_m_PauseDecPort(u16, u64 p1, u32)
{
    const u32 decStmNo = static_cast<u32>(p1);
    if (VIO_LogicCtrlPauseDecPort(decStmNo) != VIO_OK) {
        VIO_ERR_TRACE("VIO_LogicCtrlPauseDecPort fail. decStmNo[%d].", static_cast<int>(decStmNo));
    }
}

void VIO_m_DecReportFrame(u16, u64 p1, u32 p2)
{
    if (VIO_LogicCtrlDecReportFrame(p1, p2) != VIO_OK) {
        VIO_ERR_TRACE("VIO_LogicCtrlDecReportFrame fail.");
    }
}

void VIOMDecReportMoveState(u16, u64 p1, u32 p2)
{
    const void *rec = VioPayload(p1);
    if (rec == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return;
    }
    const u32 decStmNo = WordAt(rec, kMoveStateStmAt);
    if (VIO_LogicCtrlDecReportMoveState(decStmNo, WordAt(rec, kMoveStatePortAt), p2) != VIO_OK) {
        VIO_ERR_TRACE("report move state of decStmNo[%u] failed.", decStmNo);
    }
    FreeHeapRecord(p1);
}

void VIO_m_DecReportFormat(u16, u64 p1, u32 p2)
{
    const VIO_S_DEC_REPORT_FMT *rec = static_cast<const VIO_S_DEC_REPORT_FMT *>(VioPayload(p1));
    if (rec == nullptr) {
        VIO_ERR_TRACE("PQX_NULL == pstDecFormatInfo!");
        return;
    }
    if (p2 != sizeof(VIO_S_DEC_REPORT_FMT)) {
        VIO_ERR_TRACE("dec format record length[%u] is invalid.", p2);
        FreeHeapRecord(p1);
        return;
    }
    VIO_INFO_TRACE("hDecHandle report dec format.");
    if (VIO_LogicCtrlDecReportFormat(rec) != VIO_OK) {
        VIO_ERR_TRACE("VIO_LogicCtrlDecReportFormat fail.");
    }
    PassFormatOn(*rec);
    FreeHeapRecord(p1);
}
