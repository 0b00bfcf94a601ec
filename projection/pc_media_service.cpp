// The media service: the media control block and the DOVI block.
#include "pc_media.h"

#include "os_mem.h"
#include "pc_log.h"

namespace {

// Hands out process-wide media blocks through out-parameters. ProjectionClientInitMedia allocates
// the media block once, and the getters copy the stored pointer, not the block, so every caller
// shares the same memory. The pointer is null until that allocation succeeds, so callers must
// check what they receive.
ProjectionClientMediaBasic *g_mediaBlock = nullptr; // the media control block
ProjectionClientMediaBasic *g_doviBlock = nullptr;  // the DOVI block

} // namespace

void ProjectionClientInitMedia(void)
{
    ProjectionClientLogPrint(PC_LOG_INFO, PC_MEDIA_LOG_SOURCE, __LINE__, "ProjectionClientInitMedia in");
    if (g_mediaBlock != nullptr) {
        // A repeat call keeps the existing block, so pointers already handed out stay valid.
        return;
    }
    g_mediaBlock = static_cast<ProjectionClientMediaBasic *>(
        OsMemMallocSetCharMon(sizeof(ProjectionClientMediaBasic), 0, 0, 0, __LINE__, __FILE__));
    // After a failed allocation the pointer stays null, so a later call tries again; the void
    // return leaves the log line and a null from the getters as the only signs.
    if (g_mediaBlock == nullptr) {
        ProjectionClientLogPrint(PC_LOG_ERR, PC_MEDIA_LOG_SOURCE, __LINE__, "malloc failed");
    }
}

void ProjectionClientGetGlbCtlBlockTmp(ProjectionClientMediaBasic **out)
{
    if (out != nullptr) {
        *out = g_mediaBlock;
    }
}

void ProjectionClientGetGlbCtlBlock(ProjectionClientMediaBasic **out)
{
    if (out != nullptr) {
        *out = g_mediaBlock;
    }
}

void ProjectionClientGetDoviBlock(ProjectionClientMediaBasic **out)
{
    // A null out is ignored; otherwise the stored pointer is written even when it is null.
    if (out != nullptr) {
        *out = g_doviBlock;
    }
}
