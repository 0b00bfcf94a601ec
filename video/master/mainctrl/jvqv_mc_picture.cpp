/*
 * Pictures read from files on a client's behalf: the check of an image file
 * and the dynamic wallpaper stream. Both read only files whose real path
 * lies under the client's allowed folders, and hand the input/output
 * control the resolved path, so what was checked is what it reads.
 * VCTL thread only.
 */
#include <climits>
#include <cstdint>
#include <cstring>

#include "jvqv_base.h"
#include "mc_internal.h"
#include "video_allowed_path.h"

namespace {

constexpr u32 kWallpaperNameLen = 1024;
constexpr size_t kVioWallpaperNameMax = 255;  // the input/output control keeps 256-byte names
constexpr u32 kImageRequirementLen = 28;

// The client's wallpaper record, as the input/output control's call reads it.
struct WallpaperRecord {
    char left[kWallpaperNameLen];
    char right[kWallpaperNameLen];
};
static_assert(sizeof(WallpaperRecord) == 2048, "NuviVideoWallPaperParam is 2048 bytes");

// The resolved name into the record's slot; false when it does not fit.
bool PutName(char *slot, const char *resolved)
{
    const size_t len = std::strlen(resolved);
    if (len > kVioWallpaperNameMax) {
        return false;
    }
    std::memset(slot, 0, kWallpaperNameLen);
    std::memcpy(slot, resolved, len);
    return true;
}

}  // namespace

namespace VideoServer {

u32 NuviVideoSetDynamicWallpapersStm(const WallpaperRecord *wallpaperParam)
{
    if (wallpaperParam == nullptr) {
        MC_NULL_TRACE("wallpaperParam");
        MC_LOG_ERR("%s is NULL!", "wallpaperParam");
        return VIDEO_ERR_PARAM;
    }
    if (wallpaperParam->left[0] == '\0' || wallpaperParam->right[0] == '\0') {
        return VIDEO_ERR_PARAM;
    }
    if (VideoCheckCharArray(wallpaperParam->left, kWallpaperNameLen) != 0 ||
        VideoCheckCharArray(wallpaperParam->right, kWallpaperNameLen) != 0) {
        MC_LOG_INFO("param leftFileName or rightFileName has unsafe character");
        return VIDEO_ERR_PARAM;
    }
    char left[PATH_MAX];
    char right[PATH_MAX];
    if (!nuvi::video::ResolveAllowedPath(wallpaperParam->left, left, sizeof(left)) ||
        !nuvi::video::ResolveAllowedPath(wallpaperParam->right, right, sizeof(right))) {
        MC_ERR_TRACE("wallpaper file is not exists");
        return VIDEO_ERR_PARAM;
    }
    WallpaperRecord record;
    if (!PutName(record.left, left)) {
        MC_ERR_TRACE("memcpy_s leftFileName failed!");
        return VIDEO_ERR;
    }
    if (!PutName(record.right, right)) {
        MC_ERR_TRACE("memcpy_s rightFileName failed!");
        return VIDEO_ERR;
    }
    if (McVio()->setDynamicWallpapersStm(&record) != 0) {
        MC_ERR_TRACE("video VIO_SetDynamicWallpapersStm failed!");
        return VIDEO_ERR;
    }
    MC_INFO_TRACE("video VIO_SetDynamicWallpapersStm success!");
    return VIDEO_OK;
}

// filePath is the client's address of its resolved path, read in this process.
u32 NuviVideoVerifyImage(const char *filePath, const u8 *req)
{
    if (filePath == nullptr || req == nullptr) {
        const char *name = filePath == nullptr ? "filePath" : "req";
        MC_NULL_TRACE(name);
        MC_LOG_ERR("%s is NULL!", name);
        return VIDEO_ERR;
    }
    char path[PATH_MAX];
    const size_t len = strnlen(filePath, sizeof(path));
    if (len == sizeof(path)) {
        MC_ERR_TRACE("image path is not terminated within %zu bytes", sizeof(path));
        return VIDEO_ERR;
    }
    std::memcpy(path, filePath, len + 1);
    char resolved[PATH_MAX];
    if (!nuvi::video::ResolveAllowedPath(path, resolved, sizeof(resolved))) {
        MC_ERR_TRACE("image path is outside the allowed folders");
        MC_LOG_ERR("image path is outside the allowed folders");
        return VIDEO_ERR;
    }
    return McVio()->verifyImage(resolved, req) != 0 ? VIDEO_ERR : VIDEO_OK;
}

}  // namespace VideoServer

void VideoDealSetWallPaperInfo(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    if (data == nullptr) {
        VideoAnswerSync(inMsg, VideoServer::NuviVideoSetDynamicWallpapersStm(nullptr));
        return;
    }
    WallpaperRecord param;
    if (!VideoTakeRecord(data, dataLen, param, "VideoDealSetWallPaperInfo dataLen=%u, requiredLen=%zu", false)) {
        VideoAnswerSync(inMsg, VIDEO_ERR_PARAM);
        return;
    }
    VideoAnswerSync(inMsg, VideoServer::NuviVideoSetDynamicWallpapersStm(&param));
}

void VideoDealVerifyImage(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *data, u32 dataLen)
{
    MC_DEBUG_TRACE("##### start check image");
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    u32 ret = VIDEO_ERR;
    if (data != nullptr && dataLen != kImageRequirementLen) {
        MC_ERR_TRACE("VideoDealVerifyImage dataLen=%u, requiredLen=%u", dataLen, kImageRequirementLen);
    } else {
        const char *path = reinterpret_cast<const char *>(static_cast<uintptr_t>(jvqvMsg->ulParam1));
        ret = VideoServer::NuviVideoVerifyImage(path, data);
    }
    MC_DEBUG_TRACE("##### check image, ret=%d #####", static_cast<int>(ret));
    VideoSyncMsgResult(inMsg, ret, nullptr, 0);
}
