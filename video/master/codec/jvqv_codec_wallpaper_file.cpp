/*
 * Wallpaper clip files: the size of a file, its size-checked read and its
 * cutting into frames with the stored H.265 stream reader, and the release
 * of a loaded clip. Files open only when their canonical path lies under
 * the picture folders (the configuration root's picture/ or the install's
 * share/resource/). Shared with the adapter's wallpaper stream sender,
 * which loads its own count-only copies.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cerrno>
#include <climits>

#include "jvqv_codec_dec_internal.h"
#include "jvqv_codec_h265_stm.h"
#include "jvqv_codec_wallpaper.h"
#include "video_allowed_path.h"

using namespace jvqvdec;

namespace {

// Loads an H.265 clip whole into one heap buffer and records its frames as pointers into that
// buffer, so a frame is valid no longer than the buffer. The frame loader takes the file's length
// from its caller, reads through the size-checked read, then lets the stream reader advance
// through the bytes. A failed read leaves the clip record as it was. A kept buffer belongs to the
// record until the release frees it or the next kept load replaces it.
constexpr u32 kReadPathMax = 512;
constexpr u32 kSecondReadAttempts = 19;

/* The part of a resolved path from its last '/' on, for the traces. */
const char *FileName(const char *resolved)
{
    const char *slash = strrchr(resolved, '/');
    // The slash stays in the result, so /a/b.bin gives /b.bin. Without a slash the result is an
    // empty string, not null, which keeps it valid for the %s of the traces.
    return slash != nullptr ? slash : "";
}

/* Resolved under the picture folders; false otherwise. */
bool Resolve(const char *path, char *resolved, size_t size) { return nuvi::video::ResolvePicturePath(path, resolved, size); }

/* The second read: the file measured, then up to 19 attempts for the bytes still missing. */
u32 ReadSecond(const char *resolved, const char *name, u8 *buffer, u32 length)
{
    FILE *f = fopen(resolved, "rb");
    if (f == nullptr) {
        DEC_ERR_TRACE("open %s second failed!", name);
        return JVQV_ERR;
    }
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) {
        size = ftell(f);
    }
    // The whole file must match the caller's length, so a file of 900 bytes is refused for a
    // length of 1000. The seek back to the start is needed because measuring left the position at
    // the end.
    if (size != static_cast<long>(length) || fseek(f, 0, SEEK_SET) != 0) {
        DEC_ERR_TRACE("fileSize[%d] not equal wait len[%d], path[%s].", static_cast<int>(size),
                      static_cast<int>(length), name);
        fclose(f);
        return JVQV_ERR;
    }
    DEC_INFO_TRACE("read [%s] second begin, len[%u].", name, length);
    u32 done = 0;
    for (u32 timeCnt = 1; timeCnt <= kSecondReadAttempts; timeCnt++) {
        const size_t want = length - done;
        const size_t got = fread(buffer + done, 1, want, f);
        // A read of nothing means end of file or an error and ends the loop at once; attempts
        // repeat only while bytes arrive. For a length of 1000, reads of 600 and 400 finish in
        // attempt 2.
        if (got == 0 || got > want) {
            DEC_ERR_TRACE("read %s failed! len[%u], count[%d], countTmp[%d], timeCnt[%d].", name, length,
                          static_cast<int>(done), static_cast<int>(got), static_cast<int>(timeCnt));
            fclose(f);
            return JVQV_ERR;
        }
        done += static_cast<u32>(got);
        if (done == length) {
            DEC_INFO_TRACE("read [%s] second ok, len[%u], countTmp[%d], timeCnt[%d].", name, length,
                           static_cast<int>(got), static_cast<int>(timeCnt));
            fclose(f);
            return JVQV_OK;
        }
        DEC_INFO_TRACE("read [%s] continue, len[%u], timeCnt[%d], countTmp[%d].", name, length,
                       static_cast<int>(timeCnt), static_cast<int>(got));
    }
    fclose(f);
    DEC_ERR_TRACE("read [%s] max time failed! len[%u]", name, length);
    return JVQV_ERR;
}

void ClearNodes(JVQV_WALLPAPER_STM_INFO_S *record) { memset(record->node, 0, sizeof(record->node)); }

}  // namespace

extern "C" {

// Returns 0 for every failure and also for an empty file, so a caller cannot tell these apart
// without the trace.
u32 JvqvGetFileSize(const char *path, u32 maxLen)
{
    if (path == nullptr || maxLen == 0) {
        DEC_ERR_TRACE("input fileName is nullptr!");
        return 0;
    }
    /* The path must end within its maxLen bytes. */
    char resolved[PATH_MAX];
    // The terminator is looked for first because Resolve gets no length for its input. The trace
    // below limits its print to maxLen for the same reason.
    if (memchr(path, 0, maxLen) == nullptr || !Resolve(path, resolved, sizeof(resolved))) {
        DEC_ERR_TRACE("fileName invalid, fileName[%.*s]", static_cast<int>(maxLen), path);
        return 0;
    }
    FILE *f = fopen(resolved, "r");
    if (f == nullptr) {
        DEC_ERR_TRACE("errno=%d", errno);
        return 0;
    }
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) {
        size = ftell(f);
    }
    fclose(f);
    if (size < 0) {
        DEC_ERR_TRACE("errno=%ld", static_cast<long>(errno));
        return 0;
    }
    return size > static_cast<long>(UINT32_MAX) ? 0 : static_cast<u32>(size);
}

// Fills the buffer with exactly length bytes or returns an error; after an error the buffer may
// hold part of the file. It must have room for length bytes.
u32 JVQV_CodecReadFileSafety(const char *path, void *buffer, u32 length)
{
    if (path == nullptr || buffer == nullptr || length == 0) {
        DEC_ERR_TRACE("input null.");
        return JVQV_ERR;
    }
    char resolved[PATH_MAX];
    // A path of 512 characters passes, as its terminator is the 513th byte; one of 513 characters
    // is refused.
    if (memchr(path, 0, kReadPathMax + 1) == nullptr || !Resolve(path, resolved, sizeof(resolved))) {
        DEC_ERR_TRACE("realpath fail.");
        return JVQV_ERR;
    }
    const char *name = FileName(resolved);
    FILE *f = fopen(resolved, "rb");
    if (f == nullptr) {
        DEC_ERR_TRACE("open %s once failed! len[%u].", name, length);
        return JVQV_ERR;
    }
    DEC_INFO_TRACE("read [%s] once begin, len[%u].", name, length);
    const size_t got = fread(buffer, 1, length, f);
    fclose(f);
    if (got == length) {
        DEC_INFO_TRACE("read [%s] once ok! len[%u].", name, length);
        return JVQV_OK;
    }
    DEC_ERR_TRACE("read %s once failed! count[%d], len[%u].", name, static_cast<int>(got), length);
    // The second read opens the file again and starts at byte 0, overwriting what the first one
    // stored.
    return ReadSecond(resolved, name, static_cast<u8 *>(buffer), length);
}

// With keep set, the record takes the buffer and its frame nodes; with keep 0 it gets the frame
// count alone. The LOADS counter rises before anything can fail and LOADED only at the end, so
// their difference is the number of loads that failed.
u32 JVQV_CodecReadStmToBuffByFrame(const char *path, u32 length, JVQV_WALLPAPER_STM_INFO_S *record, u32 *stat,
                                   u32 keep)
{
    if (path == nullptr || record == nullptr || stat == nullptr) {
        DEC_ERR_TRACE("%s is NULL!", path == nullptr ? "fileName" : record == nullptr ? "wallpaperStmInfo" : "stat");
        return JVQV_ERR;
    }
    (void)Add(stat[JVQV_CODEC_WP_STAT_LOADS], 1u);
    // One byte is asked for when length is 0, as malloc(0) may return null. The read then refuses
    // the zero length, and the buffer is freed there.
    u8 *buffer = static_cast<u8 *>(malloc(length != 0 ? length : 1));
    if (buffer == nullptr) {
        DEC_ERR_TRACE("malloc wallpaper buff error! fileLength:%u", length);
        return JVQV_ERR;
    }
    DEC_INFO_TRACE("load main wallpaper stm fileLength:%u begin!", length);
    const u32 ret = JVQV_CodecReadFileSafety(path, buffer, length);
    if (ret != JVQV_OK) {
        DEC_ERR_TRACE("read file safety err! ret[0x%x]", ret);
        free(buffer);
        return ret;
    }
    // Zeroed first, so usedBytes starts at 0 and the first frame begins at the start of the
    // buffer.
    JVQV_CODEC_RAW_STM_INFO_S cut = {};
    cut.mode = JVQV_RAW_STM_MODE_CUT;
    cut.encIdx = record->wallpaperLoc;
    cut.proto = JVQV_RAW_STM_PROTO_H265;
    cut.stmBuf = buffer;
    cut.stmLength = length;
    u32 frames = 0;
    /* Every call takes at least one byte, so the loop ends at the file's end. */
    while (cut.usedBytes < length) {
        const u32 start = cut.usedBytes;
        JVQV_CodecReadH265Stm(&cut);
        // Checked before the node is stored, so frames - 1 stays inside the table.
        if (++frames > JVQV_CODEC_WP_FRAME_MAX) {
            DEC_ERR_TRACE("read wallpaper stm error! frameNo:%d", static_cast<int>(frames));
            free(buffer);
            ClearNodes(record);
            return JVQV_ERR;
        }
        if (keep != 0) {
            // If usedBytes goes from 0 to 120 to 300, the nodes are offset 0 with 120 bytes,
            // number 1, and offset 120 with 180 bytes, number 2. Frame numbers start at 1, table
            // indexes at 0.
            record->node[frames - 1] = {buffer + start, cut.usedBytes - start, frames};
        }
    }
    St(record->isInited, 1u);
    St(record->frameNum, frames);
    St(record->curNodeIdx, 0u);
    if (keep != 0) {
        // The earlier clip's buffer is freed only now, after the new one has been read and cut.
        free(record->buffer);
        record->buffer = buffer;
    } else {
        free(buffer);
        ClearNodes(record);
    }
    (void)Add(stat[JVQV_CODEC_WP_STAT_LOADED], 1u);
    return JVQV_OK;
}

u32 JVQV_CodecUnInitWallPaperBuff(JVQV_WALLPAPER_STM_INFO_S *record, u32 *stat)
{
    if (record == nullptr || stat == nullptr) {
        DEC_ERR_REPORT("%s is NULL!", record == nullptr ? "wallpaperStmInfo" : "wallpaperStat");
        return JVQV_ERR;
    }
    free(record->buffer);
    (void)Add(stat[JVQV_CODEC_WP_STAT_UNLOADS], 1u);
    // Both flags outlive the release: they are saved as 0 or 1, the record is zeroed, and they are
    // put back. The zeroing also drops the freed buffer pointer, so a second release frees null,
    // which does nothing.
    const u32 isStart = Ld(record->isStart) != 0 ? 1u : 0u;
    const u32 isDecOk = Ld(record->isDecOk) != 0 ? 1u : 0u;
    memset(record, 0, sizeof(*record));
    St(record->isStart, isStart);
    St(record->isDecOk, isDecOk);
    return JVQV_OK;
}

}  // extern "C"
