/* The lock order of the projection client library: every lock the library
 * holds, with its rank. A thread takes locks in rising rank only: while it
 * holds a lock it may take only locks of a higher rank (a recursive lock may
 * also take itself again). Locks of one rank are never held together.
 *
 * Debug builds check this at every lock (os_lock_rank.h): taking one out of
 * rank order stops at an assert naming both ranks. Release builds compile
 * the checks away.
 *
 * Ranks follow the calls, not the folders: a callback that runs under a
 * lower layer's lock (the HTTPS dispatch lock, say) takes its own locks
 * inside it, so those rank above it.
 *
 * Rank  Lock (file)                                   Taken inside it today
 *  10   g_startLock (pc_glb.cpp)                      11 12 44 47 50 53 67 70 75 76 91
 *  11   g_mainThreadinitAndUinitMutex (pc_glb.cpp)    12 44 62 66 67 75 76 92
 *  12   the main task's start outcome (pc_glb.cpp)    none
 *  20   g_instanceLock (pc_keyapp_api.cpp)            none
 *  21   the key-app task's start (pc_keyapp.cpp)      none
 *  22   g_hidLock (pc_keyapp.cpp)                     none
 *  23   m_remoteDeviceCapLock (pc_keyapp.cpp)         none
 *  30   g_closeLock (pc_mirror_session.cpp)           31 32 33 91
 *  31   the mirror lock (pc_mirror_session.cpp, pc_mirror_control.cpp)  none
 *  32   g_taskLock (pc_mirror_render.cpp)             91
 *  33   g_timerLock (pc_mirror_render.cpp)            none
 *  40   g_requestLock (pc_trust.cpp)                  41 42 63 80 82 90
 *  41   g_tokenLock (pc_trust.cpp)                    42
 *  42   a token store's lock (pc_token.cpp)           none
 *  43   g_listLock (pc_castlist.cpp)                  none
 *  44   g_codeMatchLock (pc_zwu.cpp), recursive       75 76
 *  45   g_camLock (pc_dovi.cpp), recursive            none
 *  47   a diagnosis store's lock (pc_diagnosis.cpp)   none
 *  50   the reverse control's life lock (pc_reverse_ctrl.cpp)  51 52 53 54
 *  51   its check lock                                52 53 68 90 92
 *  52   its send lock                                 53
 *  53   its state lock                                none
 *  54   its timer lock                                none
 *  60   the device manager's lock (pc_media_vdev.cpp) none
 *  61   g_mediaLock (pc_media_channel.cpp)            none
 *  62   the monitor lock (pc_media_events.cpp)        92
 *  63   the terminal screen lock (pc_media_terminal.cpp)  92
 *  65   g_iframeLock (pc_media_rate.cpp)              none
 *  66   g_screenLock (pc_media_rate.cpp)              none
 *  67   a rate-timer stop's lock (pc_media_rate.cpp)  none
 *  68   the X connection lock (pc_util.cpp)           none
 *  70   g_ctrlMutex (pc_app_channel.cpp)              71
 *  71   g_startLock (pc_app_channel.cpp)              none
 *  72   g_recvLock (pc_app_channel.cpp)               none
 *  73   an app link's io lock (pc_app_channel.cpp)    none
 *  75   the HTTPS client registry (pc_https.cpp), recursive  76
 *  76   an HTTPS client's dispatch lock (pc_https.cpp), recursive  77 79 80 81 82
 *  77   an HTTPS client's close lock (pc_https.cpp)   none
 *  78   g_cipherLock (pc_https.cpp)                   none
 *  79   the control channel's receive-thread lock, g_recvLock (pc_tcp.cpp)  80
 *  80   the control channel's TLS lock, g_tlsLock (pc_tcp.cpp)  none
 *  81   g_pinLock (pc_pin.cpp)                        none
 *  82   g_devCapLock (pc_devices.cpp)                 none
 *  90   g_cfgMutex (pc_media_terminal.cpp)            92
 *  91   g_zirLock (pc_zir.cpp)                        none
 *  92   the monitor list's lock (pc_media_terminal.cpp)   none
 *  94   the media worker's start (pc_media_worker.cpp) none
 *  95   the media worker's queue (pc_media_worker.cpp) none
 */
#ifndef PC_LOCK_ORDER_H
#define PC_LOCK_ORDER_H

#ifdef __cplusplus

#include "nuvi_base.h"
#include "os_lock_rank.h"

enum PcLockRank : u8 {
    PC_LOCK_GLB_START = 10,
    PC_LOCK_GLB_MAIN_INIT = 11,
    PC_LOCK_GLB_MAIN_OUTCOME = 12,
    PC_LOCK_KEYAPP_INSTANCE = 20,
    PC_LOCK_KEYAPP_TASK_START = 21,
    PC_LOCK_KEYAPP_HID = 22,
    PC_LOCK_KEYAPP_DEVICE_CAP = 23,
    PC_LOCK_MIRROR_CLOSE = 30,
    PC_LOCK_MIRROR = 31,
    PC_LOCK_MIRROR_TASK = 32,
    PC_LOCK_MIRROR_TIMER = 33,
    PC_LOCK_TRUST_REQUEST = 40,
    PC_LOCK_TRUST_TOKEN = 41,
    PC_LOCK_TOKEN_STORE = 42,
    PC_LOCK_CAST_LIST = 43,
    PC_LOCK_CODE_MATCH = 44,
    PC_LOCK_DOVI_CAMERA = 45,
    PC_LOCK_DIAGNOSIS = 47,
    PC_LOCK_REVERSE_LIFE = 50,
    PC_LOCK_REVERSE_CHECK = 51,
    PC_LOCK_REVERSE_SEND = 52,
    PC_LOCK_REVERSE_STATE = 53,
    PC_LOCK_REVERSE_TIMER = 54,
    PC_LOCK_MEDIA_VDEV = 60,
    PC_LOCK_MEDIA_CHANNEL = 61,
    PC_LOCK_MEDIA_MONITOR = 62,
    PC_LOCK_MEDIA_TERMINAL_SCREEN = 63,
    PC_LOCK_MEDIA_IFRAME = 65,
    PC_LOCK_MEDIA_SCREEN = 66,
    PC_LOCK_MEDIA_RATE_STOP = 67,
    PC_LOCK_X_CONNECTION = 68,
    PC_LOCK_APP_CTRL = 70,
    PC_LOCK_APP_START = 71,
    PC_LOCK_APP_RECV = 72,
    PC_LOCK_APP_IO = 73,
    PC_LOCK_HTTPS_REGISTRY = 75,
    PC_LOCK_HTTPS_DISPATCH = 76,
    PC_LOCK_HTTPS_CLOSE = 77,
    PC_LOCK_HTTPS_CIPHER = 78,
    PC_LOCK_TCP_RECV = 79,
    PC_LOCK_TCP_TLS = 80,
    PC_LOCK_PIN = 81,
    PC_LOCK_DEVICE_CAP = 82,
    PC_LOCK_CFG = 90,
    PC_LOCK_ZIR = 91,
    PC_LOCK_MEDIA_MONITOR_LIST = 92,
    PC_LOCK_MEDIA_WORKER_CREATE = 94,
    PC_LOCK_MEDIA_WORKER = 95,
};

/* The checker of os_lock_rank.h over these ranks. */
inline void PcLockTake(PcLockRank rank, const void *lock, bool recursive = false)
{
    OsLockRankTake(rank, lock, recursive);
}
inline void PcLockGive(PcLockRank rank, const void *lock) { OsLockRankGive(rank, lock); }
using PcLockHeld = OsLockRankHeld<PcLockRank>;
template <typename Mutex>
using PcLockGuard = OsLockRankGuard<Mutex, PcLockRank>;

#endif /* __cplusplus */

#endif /* PC_LOCK_ORDER_H */
