/*
 * Log collection: the recursive folder copy that a watchdog thread stops at
 * its time-out, the single-file copy, the per-entry copy with the file's
 * times, folder creation and tree removal, and the path masking used by
 * every log line that names a path. The copies run on the caller's thread.
 *
 * A collection never leaves the tree it was asked to copy: a symbolic link
 * inside it is followed only when its target lies within the top-level
 * source, so a link to "/" or to another tree is skipped.
 */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "inspect_config_internal.h"
#include "inspect_server_internal.h"
#include "os_file.h"
#include "secbnd.h"

#define COLLECT_LOG(level, ...) INSPECT_LOG(level, "InspectFile", __VA_ARGS__)

namespace {

const char kDangerChars[] = "|;&$><`\n!";

/* Canonical top-level source of the collection running on this thread;
   empty outside a collection. */
thread_local std::string t_collectRoot;

/* Sets the collection root for the outermost copy on this thread and
   clears it again when that copy ends. */
class CollectRootScope {
public:
    explicit CollectRootScope(const char *src)
    {
        if (!t_collectRoot.empty() || src == nullptr) {
            return;
        }
        char resolved[PATH_MAX];
        if (realpath(src, resolved) == nullptr) {
            return;
        }
        t_collectRoot = resolved;
        owner_ = true;
    }
    ~CollectRootScope()
    {
        if (owner_) {
            t_collectRoot.clear();
        }
    }
    CollectRootScope(const CollectRootScope &) = delete;
    CollectRootScope &operator=(const CollectRootScope &) = delete;

private:
    bool owner_ = false;
};

/* True when path is a symbolic link whose target is not inside the tree
   being collected (a dangling link counts as outside). */
bool LeavesCollectTree(const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) {
        return false;
    }
    char resolved[PATH_MAX];
    if (t_collectRoot.empty() || realpath(path, resolved) == nullptr) {
        return true;
    }
    const std::string target(resolved);
    const std::string &root = t_collectRoot;
    if (root == "/") {
        return false;
    }
    return !(target == root || (target.size() > root.size() && target.compare(0, root.size(), root) == 0 &&
                                target[root.size()] == '/'));
}

bool PathExists(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

}  // namespace

/* ---- path safety ---- */

std::string SafeTool::TransferSafePath(const std::string &path)
{
    if (path.size() <= INSPECT_MASK_TAIL_LEN) {
        return INSPECT_MASK_PREFIX;
    }
    return INSPECT_MASK_PREFIX + path.substr(path.size() - INSPECT_MASK_TAIL_LEN);
}

bool SafeTool::IsContainDangerChar(const std::string &text)
{
    return text.find_first_of(kDangerChars) != std::string::npos;
}

/* ---- folders and files ---- */

bool InspectIsDir(const char *path)
{
    OsFileStat st;
    if (path == nullptr || OsGetStat(path, &st) != 0) {
        return false;
    }
    return S_ISDIR(st.mode);
}

int InspectMkdirMulti(const char *path)
{
    if (path == nullptr) {
        COLLECT_LOG(INSPECT_LEVEL_ERROR, "null path!");
        return 1;
    }
    if (PathExists(path)) {
        return 0;
    }
    const char *slash = strrchr(path, '/');
    if (slash != nullptr) {
        const std::string parent(path, (size_t)(slash - path));
        if (InspectMkdirMulti(parent.c_str()) == 0 && PathExists(path)) {
            return 0;
        }
    }
    return OsMkDir(path, INSPECT_COLLECT_DIR_MODE);
}

int InspectRemoveDirFile(const char *path)
{
    if (path == nullptr || !PathExists(path)) {
        COLLECT_LOG(INSPECT_LEVEL_ERROR, "null path!");
        return 1;
    }
    struct stat st;
    if (lstat(path, &st) != 0) {
        COLLECT_LOG(INSPECT_LEVEL_ERROR, "get dir stat error!");
        return 1;
    }
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
        return OsRemove(path);
    }
    if (!S_ISDIR(st.st_mode)) {
        COLLECT_LOG(INSPECT_LEVEL_ERROR, "unknow file type!");
        return 1;
    }
    DIR *dir = OsOpenDir(path);
    if (dir != nullptr) {
        struct dirent *entry;
        while ((entry = OsReadDir(dir)) != nullptr) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) {
                continue;
            }
            char child[INSPECT_COLLECT_PATH_SIZE];
            if (sprintf_s(child, sizeof(child), "%s/%s", path, entry->d_name) < 0) {
                break;
            }
            (void)InspectRemoveDirFile(child);
        }
        (void)OsCloseDir(dir);
    }
    return OsRmDir(path);
}

int InspectChangeFileTime(const char *src, const char *dst)
{
    if (src == nullptr || dst == nullptr || SafeTool::IsContainDangerChar(src) ||
        SafeTool::IsContainDangerChar(dst)) {
        COLLECT_LOG(INSPECT_LEVEL_ERROR, "file path contains danger char, skip!");
        return 1;
    }
    if (!PathExists(dst)) {
        return 0;
    }
    struct stat st;
    if (stat(src, &st) != 0) {
        return 1;
    }
    const struct timespec times[2] = { st.st_atim, st.st_mtim };
    return utimensat(AT_FDCWD, dst, times, 0) == 0 ? 0 : 1;
}

/* ---- copies ---- */

void CollectTimer(CollectConfig *config)
{
    if (config == nullptr) {
        return;
    }
    const u32 n = config->timeout < INSPECT_COLLECT_MAX_WAIT_S ? config->timeout : INSPECT_COLLECT_MAX_WAIT_S;
    for (u32 i = 0; i < n && config->running.load(); i++) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    config->running.store(false);
}

void InspectDealCopy(const char *src, const char *dst, CollectConfig *config)
{
    if (src == nullptr || dst == nullptr || config == nullptr) {
        return;
    }
    CollectRootScope scope(src);
    if (LeavesCollectTree(src)) {
        COLLECT_LOG(INSPECT_LEVEL_ERROR, "link leaves the collected tree, skip [%s]",
                    SafeTool::TransferSafePath(src).c_str());
        return;
    }
    if (InspectIsDir(src)) {
        InspectCopyDirFile(src, dst, config);
        return;
    }
    const std::string maskedSrc = SafeTool::TransferSafePath(src);
    const std::string maskedDst = SafeTool::TransferSafePath(dst);
    if (OsCopyFile(src, dst) != 0) {
        COLLECT_LOG(INSPECT_LEVEL_ERROR, "copy file [%s]->[%s] fail!", maskedSrc.c_str(), maskedDst.c_str());
    }
    if (InspectChangeFileTime(src, dst) == 1) {
        COLLECT_LOG(INSPECT_LEVEL_ERROR, "change file [%s]->[%s] time fail", maskedSrc.c_str(), maskedDst.c_str());
    }
}

void InspectCopyDirFile(const char *src, const char *dst, CollectConfig *config)
{
    if (src == nullptr || dst == nullptr || config == nullptr) {
        return;
    }
    CollectRootScope scope(src);
    if (PathExists(dst) && InspectRemoveDirFile(dst) != 0) {
        COLLECT_LOG(INSPECT_LEVEL_ERROR, "Remove dir fail");
    }
    if (InspectMkdirMulti(dst) != 0) {
        COLLECT_LOG(INSPECT_LEVEL_ERROR, "Mkdir fail!");
        return;
    }
    DIR *dir = OsOpenDir(src);
    if (dir == nullptr) {
        COLLECT_LOG(INSPECT_LEVEL_ERROR, "open dir fail!");
        return;
    }
    std::thread watchdog;
    if (config->startWatchdog.exchange(false)) {
        try {
            watchdog = std::thread(CollectTimer, config);
        } catch (const std::system_error &e) {
            COLLECT_LOG(INSPECT_LEVEL_ERROR, "start watchdog fail: %d", e.code().value());
        }
    }
    struct dirent *entry;
    while ((entry = OsReadDir(dir)) != nullptr) {
        if (!config->running.load()) {
            COLLECT_LOG(INSPECT_LEVEL_ERROR, "collection stopped by timer, [%s]->[%s] timeout.",
                        SafeTool::TransferSafePath(src).c_str(), SafeTool::TransferSafePath(dst).c_str());
            break;
        }
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        char srcPath[INSPECT_COLLECT_PATH_SIZE];
        char dstPath[INSPECT_COLLECT_PATH_SIZE];
        if (sprintf_s(srcPath, sizeof(srcPath), "%s/%s", src, entry->d_name) < 0 ||
            sprintf_s(dstPath, sizeof(dstPath), "%s/%s", dst, entry->d_name) < 0) {
            break;
        }
        InspectDealCopy(srcPath, dstPath, config);
    }
    if (watchdog.joinable()) {
        config->running.store(false);
        watchdog.join();
    }
    (void)OsCloseDir(dir);
}

void InspectCopyFile(const char *src, const char *dst, CollectConfig *config)
{
    if (src == nullptr || dst == nullptr || config == nullptr) {
        return;
    }
    const char *slash = strrchr(dst, '/');
    if (slash == nullptr) {
        COLLECT_LOG(INSPECT_LEVEL_ERROR, "strrchr fail!");
        return;
    }
    const std::string parent(dst, (size_t)(slash - dst));
    const int ret = InspectMkdirMulti(parent.c_str());
    if (ret != 0) {
        COLLECT_LOG(INSPECT_LEVEL_ERROR, "InspectMkdirMulti ret = %d!", ret);
    }
    InspectDealCopy(src, dst, config);
}

int InspectCollectVendorLog(void)
{
    return 0;
}
