/*
 * Stand-in for the codec control adapter's registration lists and its
 * main-control wait (see jvqv_adapter_standin.h). The lists refuse what the
 * adapter refuses; they are written on the switch task at start-up and read
 * by writers afterwards, so a mutex guards them.
 */
#include "jvqv_adapter_standin.h"

#include <mutex>

#include "swhv_internal.h"

namespace {

struct Swh2VidEntry {
    SwhvS2VFreeFunc func;
    u8 index;
};

std::mutex g_listLock;
u32 g_swh2VidCount;                                      /* guarded by g_listLock */
Swh2VidEntry g_swh2VidCallBackFuncList[JVQV_SWH2VID_FUNC_MAX];  /* guarded by g_listLock */
u32 g_vid2SwhCount;                                      /* guarded by g_listLock */
JvqvVid2SwhEntry g_vid2SwhCallBackFuncList[JVQV_VID2SWH_QUEUE_MAX];  /* guarded by g_listLock */

}  // namespace

extern "C" {

u32 JVQV_WaitForVIDCTRLTaskSyn(void) { return 1; }

u32 JVQV_RegistSwitchToVideoFreeFunc(SwhvS2VFreeFunc func, u8 *index)
{
    if (func == nullptr || index == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(g_listLock);
    if (g_swh2VidCount >= JVQV_SWH2VID_FUNC_MAX) {
        return 0;
    }
    const u8 i = static_cast<u8>(g_swh2VidCount++);
    g_swh2VidCallBackFuncList[i] = { func, i };
    *index = i;
    return 1;
}

u32 JVQV_RegistVideoToSwitchQueue(const char *name, u32 stream, u32 taskId, SwhvV2SAllocFunc alloc,
                                  SwhvV2SReturnFunc ret)
{
    if (name == nullptr || alloc == nullptr || ret == nullptr || taskId >= TASKIDX_BUTT || stream < 96 ||
        stream > 107) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(g_listLock);
    if (g_vid2SwhCount >= JVQV_VID2SWH_QUEUE_MAX) {
        return 0;
    }
    JvqvVid2SwhEntry &e = g_vid2SwhCallBackFuncList[g_vid2SwhCount++];
    e.stream = stream;
    e.ret = ret;
    e.alloc = alloc;
    std::memset(e.name, 0, sizeof(e.name));
    std::strncpy(e.name, name, 4);
    e.taskId = taskId;
    return 1;
}

u32 JvqvStandinGetVid2SwhQueue(u32 stream, JvqvVid2SwhEntry *out)
{
    std::lock_guard<std::mutex> hold(g_listLock);
    for (u32 i = 0; out != nullptr && i < g_vid2SwhCount; ++i) {
        if (g_vid2SwhCallBackFuncList[i].stream == stream) {
            *out = g_vid2SwhCallBackFuncList[i];
            return 0;
        }
    }
    return 1;
}

u32 JvqvStandinGetSwh2VidCount(void)
{
    std::lock_guard<std::mutex> hold(g_listLock);
    return g_swh2VidCount;
}

}  // extern "C"
