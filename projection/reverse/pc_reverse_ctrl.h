/*
 * Reverse control, the sending side: the input agent child process, the
 * socket to it, the rescaling of the endpoint's input records and the
 * once-a-second full-screen check while sharing.
 *
 * One supervisor thread, started by ProjectionClientReverseCtrlInit and
 * ended by ProjectionClientReverseCtrlUninit, starts the agent, connects
 * to it, reaps it and restarts it. Restart n after the last connection
 * comes PC_RVRS_RESTART_BASE_MS << (n - 1) after the previous start, at
 * most PC_RVRS_RESTART_CAP_STEPS base intervals; the application is told
 * once (error PONTIVAR_REVERSE_CTRL_UNAVAILABLE) when an agent does not
 * come up. Records are written on the caller's thread; while no agent is
 * connected they are dropped. The check runs on the OS tick thread.
 */
#ifndef PC_REVERSE_CTRL_H
#define PC_REVERSE_CTRL_H

#include "nuvi_base.h"
#include "pontivar_types.h"

NUVI_EXTERN_C_BEGIN

/* The agent program, relative to the folder of this library. */
#define PC_RVRS_AGENT_FROM_LIB_DIR "/../bin/PontivarRvrsCtl"
/* Socket folder below $XDG_RUNTIME_DIR, or a fresh one per agent start below $TMPDIR (/tmp). */
#define PC_RVRS_SOCKET_DIR_NAME "pontivar"
#define PC_RVRS_TEMP_DIR_TEMPLATE "pontivar-rvrs-XXXXXX"
/* Candidate socket names inside the folder: the prefix and 0 to 99. */
#define PC_RVRS_SOCKET_PREFIX ".pontivar_socket"
#define PC_RVRS_SOCKET_NUMBERS 100u
#define PC_RVRS_CHECK_PERIOD_MS 1000u
#define PC_RVRS_RESTART_BASE_MS 1000u
#define PC_RVRS_RESTART_CAP_STEPS 60u
/* Base interval in milliseconds (1 to PC_RVRS_RESTART_BASE_MS) in place of
 * the default, read at each initialisation. */
#define PC_RVRS_RESTART_BASE_ENV "PONTIVAR_RVRS_RESTART_BASE_MS"
/* Result of a record written whole. */
#define PC_RVRS_SENT ((i32)PONTIVAR_RVRS_EVENT_LEN)
#define PC_RVRS_NOT_SENT (-1)

/* Called with 1 when a presentation runs full screen on the shared monitor, else 0. */
typedef void (*ProjectionSlideShowCallback)(i32 fullScreen);

/* Desktop geometry of the last full-screen check, in pixels; zero at start. */
typedef struct {
    i32 originX;       /* shared monitor's origin */
    i32 originY;
    i32 desktopWidth;  /* largest right edge over all monitors */
    i32 desktopHeight; /* largest bottom edge over all monitors */
    i32 touchOffsetX;  /* shared monitor's origin minus the primary's */
    i32 touchOffsetY;
    i32 primaryWidth;
    i32 primaryHeight;
} ReverseCtrlScreenGeometry;

/* Starts the supervisor and an agent, keeps the callback. */
NUVI_API void ProjectionClientReverseCtrlInit(ProjectionSlideShowCallback callback);
/* Frees the check timer, forgets the callback, ends the agent and the
 * supervisor. */
NUVI_API void ProjectionClientReverseCtrlUninit(void);
/* Sharing starts: the periodic check. */
NUVI_API void ProjectionClientReverseCtrlStart(void);
/* Sharing stops: the check ends, and an agent that still has input of the
 * share to replay is replaced by a fresh one. */
NUVI_API void ProjectionClientReverseCtrlStop(void);
/* Handler side of control message 36102 and of the key app: one input record. */
NUVI_API void ProjectionClientReverseCtrlNotify(const void *data, u32 length);
/* Builds one record from at most PONTIVAR_RVRS_EVENT_LEN bytes (the rest
 * zero) and sends it; longer bodies, and wheel records of more than
 * PONTIVAR_RVRS_WHEEL_COUNT_MAX steps, are dropped. */
NUVI_API void ProjectionClientReverseCtrl(const void *data, u32 length);
/* Monitors, desktop geometry, the mouse-and-touch flag and the focused
 * window; calls onFullScreen (when given) with 1 or 0. */
NUVI_API void ProjectionClientCheckPptFullScreen(ProjectionSlideShowCallback onFullScreen);
NUVI_API u32 ProjectionClientCheckPenType(void);

/* Asks the supervisor for a new agent; returns at once. */
void ReverseCtlForkProcess(void);
/* Nothing is left to free: each agent start removes its socket (and a
 * temporary socket folder) once connected; 0. */
u32 ReverseCtlFreeResource(void);
/* Nothing to do on this platform; 0. */
u32 ReverseCtrlCheckPenType(void);
u32 ReverseCtrlMoveMouseToPpt(void);
u32 ReverseCtrlFastAnnoteInit(void);
u32 ReverseCtrlFastAnnoteUnInit(void);
u32 ReverseCtrlSetFastAnnote(void *param);
void ReverseCtrlCheckAppStart(void);
void ReverseCtrlCheckAppStop(void);

#ifdef __cplusplus
/* Rescales event in place and writes it to the agent: PC_RVRS_SENT, or
 * PC_RVRS_NOT_SENT when no agent is connected or the write failed (the
 * connection is then closed and a new agent asked for). */
NUVI_API i32 ProjectionClientRvrsCtlEventSend(PontivarReverseCtrlEvent &event);
#endif

NUVI_EXTERN_C_END

#endif /* PC_REVERSE_CTRL_H */
