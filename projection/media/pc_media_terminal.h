/*
 * The endpoint's terminal: device capabilities derived from its terminal
 * type before its own capability message arrives, the capability report to
 * the application, the OPS test and the terminal version; and the list of
 * this computer's monitors as the media-control server's screen source
 * reports them, with the screen-size record the capture side asks for.
 */
#ifndef PC_MEDIA_TERMINAL_H
#define PC_MEDIA_TERMINAL_H

#include "nuvi_base.h"
#include "pc_media_face.h"
#include "pc_media.h"
#include "pontivar_types.h"

#ifdef __cplusplus
#include <mutex>
#include <string>
#include <vector>
#endif

NUVI_EXTERN_C_BEGIN

#define PC_TERMINAL_MAX_VOLUME 21u
#define PC_TERMINAL_NO_DEVICES 0xEEEEEEu
#define PC_TERMINAL_OPS_FIRST 0xEEEEECu
#define PC_TERMINAL_OPS_LAST 0xEEEEEEu
#define PC_MONITOR_SCREEN_IN 0x1170000u /* DEVICE_SCREEN_IN */
#define PC_MONITOR_INFO_LEN 2048u
#define PC_MONITOR_MAX 64u              /* most monitors a screen source may report */

/* Sets the capability copy from the terminal type and reports it (event 24);
 * 0, or 1 without the control connection's record. */
NUVI_API u32 DealCapabilityByTerminalType(u32 terminalType);
/* Reports the 92-byte record as event 24: the notify send's status. */
NUVI_API u32 DealCapabilityByTcpMsg(const PontivarRemoteDeviceCapabilitys *record);
/* True when the session's terminal type is an OPS type. */
NUVI_API bool IsOPS(void);
/* 0 with the session's terminal version in version, else 1. */
NUVI_API u32 GetTerminalVer(char *version, u32 size);
/* Fills info (null is ignored) with the screen to share and the primary monitor. */
NUVI_API void CaptureScreenInfoCallback(ZirScreenInfoS *info);

NUVI_EXTERN_C_END

#ifdef __cplusplus
/* One local monitor as the screen source reports it. */
struct MonitorInfo {
    u32 deviceId;
    i32 linkState; /* 1 linked */
    u32 x;
    u32 y;
    i32 width;
    i32 height;
    i32 fps;
    bool primary;  /* "screenId" 0 */
    bool cursorCaptureSupported;
    u32 videoCapability; /* sixth word of the media-control video capability */
};

/* The monitor list. The list has a lock of its own, so a rebuild on the
 * notification task never runs under a reader; readers get copies. */
class NUVI_API ProjectionClientMonitor {
public:
    static ProjectionClientMonitor *GetInstance();
    ProjectionClientMonitor(const ProjectionClientMonitor &) = delete;
    ProjectionClientMonitor &operator=(const ProjectionClientMonitor &) = delete;

    void UpdateMonitorInfo();
    std::vector<MonitorInfo> GetAllMonitors();
    std::vector<MonitorInfo> GetLinkedMonitors();
    /* The primary monitor for screen type 0, else the first other one; zeroed when none. */
    MonitorInfo GetMntInfo(u32 screenType);

    /* Reads a screen-source information text into *out (videoCapability in
     * every entry); false (logged, *out untouched) when the text is not JSON
     * or its "deviceNum" or "deviceInfo" is missing, wrong or out of range. */
    static bool ParseMonitorInfo(const std::string &text, u32 videoCapability, std::vector<MonitorInfo> *out);

private:
    ProjectionClientMonitor();

    std::mutex lock_;
    std::vector<MonitorInfo> monitors_; /* guarded by lock_ */
};
#endif

#endif /* PC_MEDIA_TERMINAL_H */
