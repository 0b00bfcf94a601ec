/*
 * Seams for codec work that is not built yet: each traces "not built"; a
 * handler whose message carries an engine buffer gives it back.
 */
#include "jvqv_codec_later_parts.h"

#include "jvqv_trace.h"

namespace {

// Answers the wallpaper messages and callbacks with a warning trace and, where a result is
// expected, JVQV_ERR, all through one helper. Apart from that it holds a small table of decoder
// record pointers, which the Set form fills and the Get form reads; as static storage the table
// starts out null.
NuviVideoDecAdaptInfo *g_wallpaperRecords[JVQV_CODEC_WALLPAPER_DEC_NUM];

u32 NotBuilt(const char *what, JVQV_S_MESSAGE *msg, u32 bufferType)
{
    JVQV_TRACE(JVQV_TRACE_WARNING, "%s: not built", what);
    // A bufferType of 0 says that the message carries no engine buffer, so its parameters are left
    // alone.
    if (msg != nullptr && bufferType != 0 && msg->ulParam1 != 0) {
        (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, bufferType);
    }
    return JVQV_ERR;
}

}  // namespace

extern "C" {
u32 JVQV_CodecDealSetWallpaperMsg(JVQV_S_MESSAGE *msg) { return NotBuilt(__func__, msg, 0u); }
u32 JVQV_CodecDealCreateWallpaperMsg(JVQV_S_MESSAGE *msg) { return NotBuilt(__func__, msg, 0u); }
u32 JVQV_CodecDealDeleteWallpaperMsg(JVQV_S_MESSAGE *msg) { return NotBuilt(__func__, msg, 0u); }
u32 JVQV_CodecDealDecOneFrameWPStmMsg(JVQV_S_MESSAGE *msg) { return NotBuilt(__func__, msg, 0u); }
u32 VJQV_CodecDealZirEnc100MsTimer(JVQV_S_MESSAGE *msg) { return NotBuilt(__func__, msg, 0u); }
void JVQV_CodecInitWallpaperInfo(void) { (void)NotBuilt(__func__, nullptr, 0u); }
NuviVideoDecAdaptInfo *JVQV_GetWallpaperDecMnt(u32 wpNo)
{
    return wpNo < JVQV_CODEC_WALLPAPER_DEC_NUM ? g_wallpaperRecords[wpNo] : nullptr;
}
void JVQV_SetWallpaperDecMnt(u32 wpNo, NuviVideoDecAdaptInfo *record)
{
    // A number past the table is ignored. The pointer itself is kept, so the record must outlive
    // its stay here.
    if (wpNo < JVQV_CODEC_WALLPAPER_DEC_NUM) {
        g_wallpaperRecords[wpNo] = record;
    }
}
u32 JVQV_CodecWallpaperDecOutput(u32, NuviVideoDecOutArgs *) { return NotBuilt(__func__, nullptr, 0u); }
void JVQV_WallpaperDecNotifyError(u32, u32) { (void)NotBuilt(__func__, nullptr, 0u); }
}  // extern "C"
