// Mirror control and board notices (being built).
#include "pc_mirror.h"

// Answers control requests and board notices with fixed results: no argument is read and no state
// is kept, so the same call gives the same answer at any time and in any order.
u32 MirrorControl(u32, const void *, u32) { return 1; }
u32 MirrorSwitchScreen(u32, const void *, u32) { return 1; }
u32 MirrorRollback(u32, const void *, u32) { return 1; }
u32 MirrorBackHomePage(u32, const void *, u32) { return 1; }
u32 SetRemoteBrightness(u32, const void *, u32) { return 1; }
u32 MirrorAnnotation(u32, const void *, u32) { return 1; }
// Returns 0, unlike the other request handlers here, which return 1.
u32 BeginSyncDoviStatus(u32, const void *, u32) { return 0; }
void RemoteDeviceStatusNotice(const u8 *, u32, u32, u32) {}
void BoardNoticeDevicesStatus(const u8 *, u32, u32, u32) {}
void MirrorCastKeyUpdateNotify(const u8 *, u32, u32, u32) {}
void ProjectionClientAnnotationStates(const u8 *, u32, u32, u32) {}
u32 MirrorKeyUpdateRsp(i32, const char *, u32) { return 1; }
void SyncConferenceStatus(void) {}
void AppSyncDoviStatus(u32) {}
// Returns 1 without writing to the output record, so the caller's earlier contents remain.
u32 ParseDeviceInfoImageControl(const Json::Value &, PontivarRemoteDevCapParse *) { return 1; }
