#include "nuvi_video_eptz.h"

#include <atomic>
#include <cstring>
#include <map>
#include <string>

#include "om_devm_client.h"
#include "jvqv_trace.h"
#include "os_vid_internal.h"
#include "os_vid_vlink_bind.h"

namespace {

constexpr u32 kZoomInWidth = 1280;
constexpr u32 kZoomInHeight = 720;
constexpr u32 kSpecialZoomInWidth = 1037;
constexpr u32 kSpecialZoomInHeight = 583;
constexpr const char kSpecialModel[] = "KMR7";
constexpr u32 kMoveLimit = 8;
constexpr u32 kSpeedLimit = 2;

std::string g_termModel;  // from the device manager, once it answers
std::atomic<u32> g_eptzOpened{0};

const std::map<u32, NuviVideoCamCtrlCmd> &MoveMap()
{
    static const std::map<u32, NuviVideoCamCtrlCmd> map{{0, 3}, {1, 4}, {2, 5}, {3, 6},
                                                        {4, 7}, {5, 8}, {6, 0}, {7, 2}};
    return map;
}

const std::map<u32, int> &SpeedMap()
{
    static const std::map<u32, int> map{{0, 0}, {1, 1}, {2, 2}};
    return map;
}

bool ValidRect(u32 l, u32 t, u32 r, u32 b)
{
    return l < OSV_EPTZ_WIDTH && t < OSV_EPTZ_HEIGHT && r <= OSV_EPTZ_WIDTH && b <= OSV_EPTZ_HEIGHT && l < r && t < b;
}

}  // namespace

extern "C" {

u32 OSV_SetEptzRect(u32 viPort, const OsvEptzRect *rect, u32 force)
{
    if (rect == nullptr) {
        OSV_ERR_TRACE("null param! viPort[%u]", viPort);
        return JVQV_ERR;
    }
    tagNuviVideoRect local;
    std::memset(&local, 0, sizeof(local));
    local.left = static_cast<i32>(rect->left);
    local.top = static_cast<i32>(rect->top);
    local.width = static_cast<i32>(rect->right);   // right
    local.height = static_cast<i32>(rect->bottom);  // bottom
    OSV_TRACE(JVQV_TRACE_DEBUG, "before: viPort[%u]: L-T-R-B[%d-%d-%d-%d] force[%d]", viPort, local.left, local.top,
              local.width, local.height, static_cast<int>(force));
    const int ret = Call<&NuviVideoSetCropRect>(viPort, &local);
    if (ret != 0) {
        OSV_ERR_TRACE("NuviVideoSetCropRect failed! viPort[%u]", viPort);
    }
    return static_cast<u32>(ret);
}

u32 OSV_GetEptzRect(u32 viPort, tagNuviVideoRect *rect)
{
    if (rect == nullptr) {
        OSV_ERR_TRACE("null param! viPort[%u]", viPort);
        return JVQV_ERR;
    }
    tagNuviVideoRect local;
    std::memset(&local, 0, sizeof(local));
    const int ret = Call<&NuviVideoGetCropRect>(viPort, &local);
    if (ret != 0) {
        OSV_ERR_TRACE("NuviVideoGetCropRect failed!");
        return static_cast<u32>(ret);
    }
    *rect = local;
    return JVQV_OK;
}

u32 OSV_GetCurrentLocation(u32 viPort, OsvEptzRect *rect)
{
    if (rect == nullptr) {
        OSV_ERR_TRACE("null param! viPort[%u]", viPort);
        return JVQV_ERR;
    }
    tagNuviVideoRect local;
    std::memset(&local, 0, sizeof(local));
    if (OSV_GetEptzRect(viPort, &local) != JVQV_OK) {
        OSV_ERR_TRACE("GetEptzRect failed! viPort[%u]", viPort);
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("GetEptzRect OK. viPort[%u] rect[%u, %u, %u, %u]", viPort, static_cast<u32>(local.left),
                   static_cast<u32>(local.top), static_cast<u32>(local.width), static_cast<u32>(local.height));
    rect->left = static_cast<u32>(local.left);
    rect->top = static_cast<u32>(local.top);
    rect->right = static_cast<u32>(local.width);
    rect->bottom = static_cast<u32>(local.height);
    return JVQV_OK;
}

u32 OsvEptzBoundaryOf(u32 viPort, const tagNuviVideoRect *rect, const char *model, OsvEptzBoundaryState *state)
{
    if (rect == nullptr || state == nullptr) {
        OSV_ERR_TRACE("null state! viPort[%u]", viPort);
        return JVQV_ERR;
    }
    const bool special = model != nullptr && std::strncmp(model, kSpecialModel, sizeof(kSpecialModel) - 1) == 0;
    const u32 limitW = special ? kSpecialZoomInWidth : kZoomInWidth;
    const u32 limitH = special ? kSpecialZoomInHeight : kZoomInHeight;
    const u32 l = static_cast<u32>(rect->left);
    const u32 t = static_cast<u32>(rect->top);
    const u32 r = static_cast<u32>(rect->width);
    const u32 b = static_cast<u32>(rect->height);
    if (!ValidRect(l, t, r, b)) {
        OSV_ERR_TRACE("viPort[%u], invalid rect: begin(%u, %u), end(%u, %u)", viPort, l, t, r, b);
        return JVQV_ERR;
    }
    std::memset(state, 0, sizeof(*state));
    state->isLeft = l == 0;
    state->isTop = t == 0;
    state->isRight = r == OSV_EPTZ_WIDTH;
    state->isBottom = b == OSV_EPTZ_HEIGHT;
    state->isZoomMax = (r - l <= limitW) && (b - t <= limitH);
    state->isZoomMin = (r - l >= OSV_EPTZ_WIDTH) && (b - t >= OSV_EPTZ_HEIGHT);
    if (special) {
        if (rect->reserved == 0) {
            state->isZoomMax = 0;
        } else if (rect->reserved == 1) {
            state->isZoomMin = 0;
        }
    }
    OSV_INFO_TRACE("viPort[%u]: isLeft[%u], isTop[%u], isRight[%u], isBottom[%u], isZoomMax[%u], isZoomMin[%u]",
                   viPort, state->isLeft, state->isTop, state->isRight, state->isBottom, state->isZoomMax,
                   state->isZoomMin);
    return JVQV_OK;
}

u32 OSV_GetEptzBoundaryState(u32 viPort, OsvEptzBoundaryState *state)
{
    if (state == nullptr) {
        OSV_ERR_TRACE("null state! viPort[%u]", viPort);
        return JVQV_ERR;
    }
    tagNuviVideoRect rect;
    std::memset(&rect, 0, sizeof(rect));
    const u32 ret = OSV_GetEptzRect(viPort, &rect);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("GetEptzRect failed! viPort[%u]", viPort);
        return ret;
    }
    OSV_INFO_TRACE("viPort[%u], Get EPTZ crop rect: begin(%u, %u), end(%u, %u)", viPort, static_cast<u32>(rect.left),
                   static_cast<u32>(rect.top), static_cast<u32>(rect.width), static_cast<u32>(rect.height));
    if (g_termModel.empty()) {
        const char *model = NuviOmDevmGetTermModel(1);
        if (model != nullptr) {
            g_termModel = model;
        }
        JVQV_LOG(JVQV_LOG_INFO, "the terminal model is %s", g_termModel.c_str());
    }
    return OsvEptzBoundaryOf(viPort, &rect, g_termModel.c_str(), state);
}

u32 OSV_SetEptzMove(u32 viPort, u32 move)
{
    if (move > kMoveLimit) {
        OSV_ERR_TRACE("invalid move[%d]! viPort[%u]", static_cast<int>(move), viPort);
        return JVQV_ERR;
    }
    auto it = MoveMap().find(move);
    if (it == MoveMap().end()) {
        return JVQV_ERR;
    }
    const int ret = Call<&NuviVideoSetEptzMove>(viPort, it->second);
    if (ret != 0) {
        OSV_ERR_TRACE("VlinkSetEptzMoveCmdCtrl failed! viPort[%d]", static_cast<int>(viPort));
    }
    return static_cast<u32>(ret);
}

u32 OSV_SetEptzMoveSpeed(u32 viPort, u32 speed)
{
    if (speed > kSpeedLimit) {
        OSV_ERR_TRACE("invalid speed[%d]! viPort[%u].", static_cast<int>(speed), viPort);
        return JVQV_ERR;
    }
    const int ret = Call<&NuviVideoSetEptzMoveSpeed>(viPort, SpeedMap().at(speed));
    if (ret != 0) {
        OSV_ERR_TRACE("VlinkSetEptzMoveSpeed failed! viPort[%u]", viPort);
    }
    return static_cast<u32>(ret);
}

void OSV_SetEptzIsOpened(u32 flag)
{
    g_eptzOpened.store(flag);
}

u32 OsvCheckEptzIsOpened(void)
{
    return g_eptzOpened.load();
}

}  // extern "C"
