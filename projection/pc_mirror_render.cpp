// Mirror stream supervision and rendering (being built).
#include "pc_mirror.h"

// Gives fixed answers for render binding, stream requests and the frame timer, with no shared
// state and no required call order.
u32 BindRender(u32, const void *, u32) { return 1; }
u32 UnBindRender(u32, const void *, u32) { return 1; }
// The callback is not stored, so NotifyMirrorStatus has nothing to call.
void ProjectionMirrorRegitsterStatus(void (*)(u32)) {}
void NotifyMirrorStatus(u32) {}
void ProjectionClientUninitMirrorRecvThread(void) {}
void ProjectionMirrorRequestIFrame(void) {}
void ProjectionMirrorRequestResetMilticast(void) {}
void ProjectionMirrorRequestSyncServerAbility(void) {}
void MirrorCastResetMulticat(void) {}
u32 StartTimerforRealTimeDecFrame(void) { return 1; }
void StopTimerforRealTimeDecFrame(void) {}
void RealDecFrameTimerProc(void) {}
