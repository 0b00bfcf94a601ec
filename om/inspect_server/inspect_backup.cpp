/*
 * Rolling backup of the system log's capture files into the diagnosis
 * area, at most 150 of them: a first step on a thread of its own, then one
 * step per expiry of a periodic timer, and a forced step when the system-log
 * entry of a log collection runs. One lock serialises every step, the list
 * of backed-up names and the timer. Whether the backup runs at all is the
 * platform hook's decision; on this platform it does not, and the
 * system-log entry is copied like any folder.
 */
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "inspect_config_internal.h"
#include "inspect_server_internal.h"
#include "os_file.h"
#include "os_timer.h"

#define BACKUP_LOG(level, ...) INSPECT_LOG(level, "InspectFile", __VA_ARGS__)

namespace {

std::recursive_mutex g_backupLock;
std::vector<std::string> g_tessalogBackupList;
void *g_backupTimer = nullptr;
std::atomic<bool> g_needBackupForTest{ false };

bool IsCaptureFile(const std::string &name)
{
    static const size_t kLen = sizeof(INSPECT_TESSALOG_CAPTURE_PREFIX) - 1;
    return name.compare(0, kLen, INSPECT_TESSALOG_CAPTURE_PREFIX) == 0;
}

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

/* Size and modification time; 0 and 0 when the status cannot be read. */
OsFileStat StatOf(const std::string &path)
{
    OsFileStat st;
    if (OsGetStat(path.c_str(), &st) != 0) {
        (void)memset(&st, 0, sizeof(st));
    }
    return st;
}

void TimerThunk(OsTmrInfo *info)
{
    (void)info;
    (void)InspectBackupTessalogTimerCallback();
}

}  // namespace

bool InspectPrepareTessalogBackupDir(bool loadList)
{
    std::lock_guard<std::recursive_mutex> guard(g_backupLock);
    const std::string backup = InspectTessalogBackupDir();
    if (InspectIsDir(backup.c_str())) {
        if (loadList) {
            std::vector<std::string> names = InspectListTessalogFiles(backup, true);
            InspectSortByModifyTime(names, backup);
            g_tessalogBackupList = std::move(names);
        }
        return true;
    }
    if (InspectMkdirMulti(backup.c_str()) != 0) {
        BACKUP_LOG(INSPECT_LEVEL_ERROR, "Fail to create dir: %s\n", backup.c_str());
        return false;
    }
    return true;
}

std::string InspectTessalogSrcDir()
{
    return InspectDataRoot() + "/log/tessalogs";
}

std::string InspectTessalogBackupDir()
{
    return InspectDataRoot() + "/inspect/diag/log/tessalogs";
}

bool InspectIsNeedBackupTessalog(void)
{
    return g_needBackupForTest.load();
}

void InspectSetNeedBackupTessalogForTest(bool need)
{
    g_needBackupForTest.store(need);
}

std::vector<std::string> InspectListTessalogFiles(const std::string &folder, bool capture)
{
    std::vector<std::string> names;
    DIR *dir = OsOpenDir(folder.c_str());
    if (dir == nullptr) {
        BACKUP_LOG(INSPECT_LEVEL_ERROR, "Failed to open destination directory: %s", folder.c_str());
        return names;
    }
    struct dirent *entry;
    while ((entry = OsReadDir(dir)) != nullptr) {
        const std::string name(entry->d_name);
        if (IsCaptureFile(name) == capture) {
            names.push_back(name);
        }
    }
    (void)OsCloseDir(dir);
    return names;
}

void InspectSortByModifyTime(std::vector<std::string> &names, const std::string &folder)
{
    if (names.size() < 2) {
        return;
    }
    std::vector<std::pair<i64, std::string>> timed;
    timed.reserve(names.size());
    for (std::string &name : names) {
        timed.emplace_back(StatOf(folder + "/" + name).modifyTime, std::move(name));
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 0; i < timed.size(); i++) {
        names[i] = std::move(timed[i].second);
    }
}

void InspectBackupTessalogFiles(const std::string &src, const std::string &dst, bool forced)
{
    std::lock_guard<std::recursive_mutex> guard(g_backupLock);
    std::vector<std::string> candidates;
    for (const std::string &name : InspectListTessalogFiles(src, true)) {
        const std::string to = dst + "/" + name;
        if (!Exists(to)) {
            candidates.push_back(name);
            continue;
        }
        if (StatOf(src + "/" + name).size != StatOf(to).size) {
            (void)OsRemove(to.c_str());
            g_tessalogBackupList.erase(std::remove(g_tessalogBackupList.begin(), g_tessalogBackupList.end(), name),
                                       g_tessalogBackupList.end());
            BACKUP_LOG(INSPECT_LEVEL_INFO, "Remove updated file [%s]", name.c_str());
            candidates.push_back(name);
        }
    }
    if (candidates.empty() || (!forced && candidates.size() <= INSPECT_TESSALOG_KEEP_NEWEST)) {
        return;
    }
    InspectSortByModifyTime(candidates, src);
    if (!forced) {
        candidates.resize(candidates.size() - INSPECT_TESSALOG_KEEP_NEWEST);
    }
    for (const std::string &name : candidates) {
        const std::string from = src + "/" + name;
        const std::string to = dst + "/" + name;
        if (OsCopyFile(from.c_str(), to.c_str()) != 0) {
            BACKUP_LOG(INSPECT_LEVEL_ERROR, "Copy file %s fail", name.c_str());
            continue;
        }
        BACKUP_LOG(INSPECT_LEVEL_INFO, "Copy file [%s] success", name.c_str());
        (void)InspectChangeFileTime(from.c_str(), to.c_str());
        g_tessalogBackupList.push_back(name);
    }
    if (g_tessalogBackupList.size() > INSPECT_TESSALOG_MAX_BACKUP) {
        const size_t excess = g_tessalogBackupList.size() - INSPECT_TESSALOG_MAX_BACKUP;
        for (size_t i = 0; i < excess; i++) {
            const std::string path = dst + "/" + g_tessalogBackupList[i];
            (void)OsRemove(path.c_str());
            BACKUP_LOG(INSPECT_LEVEL_INFO, "Del file [%s]", SafeTool::TransferSafePath(path).c_str());
        }
        g_tessalogBackupList.erase(g_tessalogBackupList.begin(),
                                   g_tessalogBackupList.begin() + (std::ptrdiff_t)excess);
    }
}

void InspectSyncTessalogOtherFiles(const std::string &src, const std::string &dst)
{
    std::lock_guard<std::recursive_mutex> guard(g_backupLock);
    for (const std::string &name : InspectListTessalogFiles(dst, false)) {
        /* remove() never empties a folder, and fails for "." and "..". */
        (void)OsRemove((dst + "/" + name).c_str());
    }
    for (const std::string &name : InspectListTessalogFiles(src, false)) {
        if (name == "." || name == "..") {
            continue;
        }
        const std::string from = src + "/" + name;
        const std::string to = dst + "/" + name;
        if (OsCopyFile(from.c_str(), to.c_str()) != 0) {
            BACKUP_LOG(INSPECT_LEVEL_ERROR, "Copy file %s fail", name.c_str());
            continue;
        }
        BACKUP_LOG(INSPECT_LEVEL_INFO, "Copy file [%s] success", name.c_str());
        if (InspectChangeFileTime(from.c_str(), to.c_str()) != 0) {
            BACKUP_LOG(INSPECT_LEVEL_ERROR, "Change file [%s] stat fail", name.c_str());
        }
    }
}

void InspectDeleteBackupTessalogTimer(void)
{
    std::lock_guard<std::recursive_mutex> guard(g_backupLock);
    if (g_backupTimer != nullptr) {
        (void)OsTmrDelete(g_backupTimer);
        g_backupTimer = nullptr;
    }
}

void InspectCreateBackupTessalogTimer(void)
{
    std::lock_guard<std::recursive_mutex> guard(g_backupLock);
    InspectDeleteBackupTessalogTimer();
    OsTmrInfo info;
    (void)memset(&info, 0, sizeof(info));
    info.reserved[0] = 1;
    info.paraNum = 0;
    info.interval10Ms = INSPECT_TESSALOG_TIMER_INTERVAL;
    info.tmrType = OS_TMR_PERIODIC;
    info.callback = TimerThunk;
    void *handle = nullptr;
    const i32 ret = OsTmrCreate(&info, &handle);
    if (ret != 0) {
        BACKUP_LOG(INSPECT_LEVEL_ERROR, "OsTmrCreate fail:%d", ret);
        return;
    }
    g_backupTimer = handle;
    BACKUP_LOG(INSPECT_LEVEL_INFO, "create BackupTessalogTimer succ");
}

u32 InspectBackupTessalogTimerCallback(void)
{
    InspectBackupTessalogFiles(InspectTessalogSrcDir(), InspectTessalogBackupDir(), false);
    return 0;
}

void InspectBackupTessalogThread(void)
{
    std::this_thread::sleep_for(std::chrono::seconds(INSPECT_TESSALOG_FIRST_DELAY_S));
    if (!InspectIsNeedBackupTessalog()) {
        BACKUP_LOG(INSPECT_LEVEL_INFO, "Debug version no need to backup tessalog");
        return;
    }
    BACKUP_LOG(INSPECT_LEVEL_INFO, "Start init backup tessalog");
    if (!InspectPrepareTessalogBackupDir(true)) {
        return;
    }
    InspectBackupTessalogFiles(InspectTessalogSrcDir(), InspectTessalogBackupDir(), false);
    InspectCreateBackupTessalogTimer();
}

void InspectBackupTessalogInit(void)
{
    try {
        std::thread(InspectBackupTessalogThread).detach();
    } catch (const std::system_error &e) {
        BACKUP_LOG(INSPECT_LEVEL_ERROR, "start backup thread fail: %d", e.code().value());
    }
}

void InspectCopyTessalogsFile(const char *src, const char *dst, CollectConfig *config)
{
    BACKUP_LOG(INSPECT_LEVEL_INFO, "InspectCopyTessalogsFile start");
    if (!InspectIsNeedBackupTessalog()) {
        InspectCopyDirFile(src, dst, config);
        return;
    }
    if (src == nullptr || dst == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(g_backupLock);
    InspectDeleteBackupTessalogTimer();
    if (!InspectPrepareTessalogBackupDir(false)) {
        return;
    }
    InspectBackupTessalogFiles(src, dst, true);
    InspectSyncTessalogOtherFiles(src, dst);
    InspectCreateBackupTessalogTimer();
    BACKUP_LOG(INSPECT_LEVEL_INFO, "InspectCopyTessalogsFile end");
}

std::vector<std::string> InspectTessalogBackupListForTest()
{
    std::lock_guard<std::recursive_mutex> guard(g_backupLock);
    return g_tessalogBackupList;
}

void InspectSetTessalogBackupListForTest(const std::vector<std::string> &names)
{
    std::lock_guard<std::recursive_mutex> guard(g_backupLock);
    g_tessalogBackupList = names;
}

bool InspectTessalogTimerExistsForTest()
{
    std::lock_guard<std::recursive_mutex> guard(g_backupLock);
    return g_backupTimer != nullptr;
}
