/*
 * Seams of the switch parts that are not built yet: the routing handlers, the H.323 packet report, the control
 * messages and the 10 ms receive loop. Each call traces "not built" and
 * fails; nothing is forwarded.
 */
#include "swhv_internal.h"

namespace {

int NotBuilt(const char *what)
{
    SWHV_TRACE(JVQV_TRACE_WARNING, "%s: not built", what);
    return static_cast<int>(SWHV_ERR);
}

}  // namespace

extern "C" {

int SWHV_ProcReportVideoH323Packet(JVQV_S_MESSAGE *) { return NotBuilt(__func__); }
int SWHV_ProcAddVideoChanlMsgFromMain(JVQV_S_MESSAGE *) { return NotBuilt(__func__); }
int SWHV_ProcDelOneVideoChanlMsgFromMain(JVQV_S_MESSAGE *) { return NotBuilt(__func__); }
int SWHV_ProcDelAllVideoChanlMsgFromMain(JVQV_S_MESSAGE *) { return NotBuilt(__func__); }
int SWHV_ProcVideoSwitchMsgFromMain(JVQV_S_MESSAGE *) { return NotBuilt(__func__); }
int SWHV_ProModifySecCap(JVQV_S_MESSAGE *) { return NotBuilt(__func__); }
int SWHV_ProModifyDecVidPT(JVQV_S_MESSAGE *) { return NotBuilt(__func__); }
int SWHV_UpdateFrameRate(JVQV_S_MESSAGE *) { return NotBuilt(__func__); }
int SwhvSendMouseInfo(JVQV_S_MESSAGE *) { return NotBuilt(__func__); }
int Swhv_DestoryOneQueue(JVQV_S_MESSAGE *) { return NotBuilt(__func__); }
int SwhvProcMjpegStream(JVQV_S_MESSAGE *) { return NotBuilt(__func__); }
int SWHV_ProcVideo10msTimerMsg(JVQV_S_MESSAGE *) { return NotBuilt(__func__); }

}  // extern "C"
