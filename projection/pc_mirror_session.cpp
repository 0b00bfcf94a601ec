// The mirror session (being built).
#include "pc_mirror.h"

#include "pc_log.h"

// Answers the mirror session calls with constants and holds no session state, so no call changes
// what a later one returns. Capability, request and start calls return 1, while closing, deleting
// and stopping return 0.
void InitMirrorCastCapabilities(void) {}
void MirrorCastCapabilities(const JsonPontivarMediaCapabilitys *) {}
void SyncMirrorCaps31005(void) {}
u32 SetMirrorCastCommonCaps(void) { return 1; }
void SyncMirrorCaps40004(void) {}
u32 ProjectionMirrorCreateSession(void) { return 1; }
u32 MirrorCastRequest(u32) { return 1; }
// Returns 8 rather than the 1 used by its neighbours, so a caller comparing with 1 alone would
// miss it.
u32 OpenMirrorChannel(void) { return 8; }
u32 CloseMirrorSession(void) { return 0; }
u32 DeleteMirrorSession(void) { return 0; }
u32 MirrorCastMultiplexStop(void) { return 0; }
// Always false, whatever capabilities were passed in before.
bool IsSupportMirror(void) { return false; }
u32 ProjectionNotifyMirrorCastErrorReason(u32) { return 1; }
u32 ProjectionStartMirrorCastErrorReason(u32 reason)
{
    // The reason appears only in this warning; the return value is 1 for every reason.
    PC_LOG(PC_LOG_WARN, "media: mirror cast error reason %u, no mirror cast here", reason);
    return 1;
}
u32 StartMirrorControl(u32, const void *, u32) { return 1; }
u32 StopMirrorControl(u32, const void *, u32) { return 1; }
void MirrorCastResultNotify(const u8 *, u32, u32, u32) {}
void MirrorCastReleaseNotify(const u8 *, u32, u32, u32) {}
void ProjectionBoardNoticeImageCtlNeedClickTrust(const u8 *, u32, u32, u32) {}
void MirrorCaps31005(const u8 *, u32, u32, u32) {}
void MirrorCaps40004(const u8 *, u32, u32, u32) {}
void MirrorStartChannel(void) {}
// Leaves the output record untouched, so the caller must have initialised it before reading it.
void ParseMediaCapabilitiesMirrorCastInfo(const Json::Value &, JsonPontivarMediaCapabilitys *) {}
u32 MirrorCastInstallKeyTexts(const char *, const char *, const char *) { return 1; }
