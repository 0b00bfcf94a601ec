/*
 * The overlay configuration record, semaphore wrappers and time stamps
 * (os_vid_overlay.h).
 */
#include "os_vid_overlay.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "os_time.h"
#include "os_vid_internal.h"

namespace {

OsvViblendCfg g_viblend;

}  // namespace

extern "C" {

u32 OsvInitViblendCfg(void)
{
    std::memset(&g_viblend, 0, sizeof(g_viblend));
    u32 ret = JVQV_OK;
    for (OsSem &sem : g_viblend.sems) {
        ret |= OsvSmCreate(&sem, 0, 1);
    }
    return ret != JVQV_OK ? JVQV_ERR : JVQV_OK;
}

OsvOverlayParam *OsvGetOverlayParamByIdx(u32 index)
{
    return index < OSV_OVERLAY_NUM ? &g_viblend.overlays[index] : nullptr;
}

u32 OsvGetOverlayVi(void)
{
    return g_viblend.overlayVi;
}

u32 OSV_GetOverlayCfgCnt(void)
{
    return g_viblend.overlayCfgCnt;
}

void VlinkAddOverlayCfgCnt(void)
{
    g_viblend.overlayCfgCnt++;
}

void OSV_UpdateOverlayCfgTime(void)
{
    std::memset(g_viblend.cfgTime, 0, sizeof(g_viblend.cfgTime));
    OsTimeEx now = {};
    OsGetTimeEx(&now);
    int n = std::snprintf(g_viblend.cfgTime, sizeof(g_viblend.cfgTime), " %02d-%02d %02d:%02d:%02d.%03d",
                          now.month + 1, now.day, now.hour, now.minute, now.second, now.millisecond);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(g_viblend.cfgTime)) {
        OSV_ERR_TRACE("snprintf_s err");
        g_viblend.cfgTime[0] = '\0';
    }
}

void OSV_GetOverlayCfgTime(char *buffer, u32 length)
{
    if (buffer == nullptr || length == 0) {
        OSV_ERR_TRACE("input param err");
        return;
    }
    std::memset(buffer, 0, length);
    u32 n = length < OSV_OVERLAY_TIME_LEN ? length : OSV_OVERLAY_TIME_LEN;
    std::memcpy(buffer, g_viblend.cfgTime, n);
    buffer[length - 1] = '\0';
}

OsvCapMovParam *OsvGetCapMovParamByIdx(u32 index)
{
    return index < OSV_CAP_MOV_NUM ? &g_viblend.capMov[index] : nullptr;
}

OsvCapMovParam *OsvGetRollMidCapParam(void)
{
    return &g_viblend.rollMidCap;
}

u32 OsvSmCreate(OsSem *sem, int shared, u32 initial)
{
    if (sem == nullptr) {
        return JVQV_ERR;
    }
    if (OsSemInit(sem, shared, initial) != 0) {
        OSV_ERR_TRACE("PLOV SemInit failed!");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

void OsvSmP(OsSem *sem)
{
    if (sem != nullptr && OsSemWait(sem) != 0) {
        OSV_ERR_TRACE("PLOV SemWait failed!");
    }
}

void OsvSmV(OsSem *sem)
{
    if (sem != nullptr && OsSemPost(sem) != 0) {
        OSV_ERR_TRACE("PLOV SemPost failed!");
    }
}

u64 OsvGetTimestampUs(void)
{
    struct timespec ts = {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000u + static_cast<u64>(ts.tv_nsec) / 1000u;
}

u32 OsvGetTimestampMs(void)
{
    struct timespec ts = {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u32>(ts.tv_sec) * 1000u + static_cast<u32>(ts.tv_nsec / 1000000);
}

}  // extern "C"
