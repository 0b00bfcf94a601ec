/*
 * Sets up, inside one test process, the folders and the log and configuration servers that a test
 * works against. PrepareServiceRoots() comes first, since it starts the message system and the
 * timers; the Start functions then run each server's main function on a detached thread and wait
 * until it answers a version request. The remaining functions stage configuration files and read
 * back what was logged. Much of the state is process-wide (working directory, environment,
 * customisation paths), so two set-ups cannot live side by side in one process.
 */
#include "nuvi_testing_services.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "nuvi_om_config.h"
#include "om_config_server.h"
#include "om_cust_util.h"
#include "om_log_client.h"
#include "om_log_flush.h"
#include "om_log_force.h"
#include "om_log_server.h"
#include "os_mem.h"
#include "os_msg.h"
#include "os_timer.h"

namespace nuvi::testing {

namespace {

// Returns false so that a caller can report and leave in one statement; error may be null.
bool Fail(std::string *error, const std::string &why)
{
    if (error != nullptr) {
        *error = why;
    }
    return false;
}

bool MakeDir(const std::string &path)
{
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The log server's task answers a version request.
bool LogServerAnswers()
{
    TagMsgBlock block;
    memset(&block, 0, sizeof(block));
    block.msgId = PLOG_MSG_GET_VERSION;
    memcpy(block.recvProcName, PLOG_SERVER_PROC_NAME, sizeof(PLOG_SERVER_PROC_NAME));
    memcpy(block.recvTaskName, PLOG_SERVER_TASK_NAME, sizeof(PLOG_SERVER_TASK_NAME));
    TagMsgBlock *answer = nullptr;
    const u32 rc = OsMsgSynSend(&block, &answer, 1000);
    // The answer is freed whatever rc says, as WaitFor() may call this many times.
    if (answer != nullptr) {
        (void)OsMsgSynRespFree(answer);
    }
    return rc == 0;
}

}  // namespace

bool PrepareServiceRoots(const TempDir &tmp, const char *procName, ServiceRoots *roots, std::string *error,
                         const std::string &cfgRoot)
{
    // mkdir() makes one level at a time, so "cfg" has to come before "cfg/om".
    for (const char *d : { "cfg", "cfg/om", "store", "data", "mnt", "logs" }) {
        if (!MakeDir(tmp.file(d))) {
            return Fail(error, "cannot make " + tmp.file(d));
        }
    }
    if (chdir(tmp.path().c_str()) != 0) {
        return Fail(error, "cannot change to " + tmp.path());
    }
    setenv("NUVI_DATA_ROOT", tmp.file("data").c_str(), 1);
    setenv("NUVI_MNT_ROOT", tmp.file("mnt").c_str(), 1);
    // Named-log lines are read back from their files: the log client's cache
    // is sent on soon after a line is written, not at the end of its 3 s.
    setenv(NUVI_OM_LOG_FLUSH_MS_ENV, "20", 1);
    // A cfgRoot given by the caller is used as it stands, with no slash added. The lengths passed
    // below count the terminating null.
    const std::string cfg = cfgRoot.empty() ? tmp.file("cfg") + "/" : cfgRoot;
    const std::string store = tmp.file("store") + "/";
    if (NuviOmCustUtilSetCfgPath(cfg.c_str(), static_cast<u32>(cfg.size() + 1)) != 0 ||
        NuviOmCustUtilSetStoragePath(store.c_str(), static_cast<u32>(store.size() + 1)) != 0) {
        return Fail(error, "cannot set the customisation paths");
    }
    if (OsMsgInit(procName) != OS_MSG_OK) {
        return Fail(error, std::string("cannot start the message system as ") + procName);
    }
    NuviOmLogForceProperties props;
    memset(&props, 0, sizeof(props));
    props.logLevel = NUVI_OM_LOG_FORCE_DEFAULT_LEVEL;
    const std::string logs = tmp.file("logs");
    // A path as long as the buffer is refused too, since the copy below includes the terminating
    // null.
    if (logs.size() >= sizeof(props.logDir)) {
        return Fail(error, "log folder path too long: " + logs);
    }
    memcpy(props.logDir, logs.c_str(), logs.size() + 1);
    OsMemFree(OsMemMalloc(16));
    if (NuviOmLogForceSetProperties(&props) != 0) {
        return Fail(error, "cannot point the log output at " + logs);
    }
    if (OsTmrManagerInit(0, 10000, 0) != 0) {
        return Fail(error, "cannot start the timer manager");
    }
    // Filled in only when every step has succeeded; roots may be null.
    if (roots != nullptr) {
        roots->cfg = cfg;
        roots->logs = logs;
    }
    return true;
}

bool StartLogServer()
{
    // Detached, as nothing here joins the server's thread: it may run until the process ends.
    std::thread([] { NuviLogTaskMain(nullptr); }).detach();
    return WaitFor(LogServerAnswers);
}

bool StartConfigServer()
{
    std::thread([] { NuviConfigTaskMain(nullptr); }).detach();
    char version[64];
    return WaitFor([&] { return NuviOmConfigGetVersion(version, sizeof(version)) == 0; });
}

bool EndConfigServerWrites()
{
    // The configuration server's task that writes the store; unregistering
    // a task returns once its loop has left the message it was handling.
    static const char kUpdateTask[] = "UPDATE_TASK";
    return OsMsgUnregTask(nullptr, 0, kUpdateTask) == OS_MSG_OK;
}

// Makes its folders itself, so it can run before PrepareServiceRoots(). The default configuration
// is the caller's text; the other two files are copied from the source tree.
void StageConfigFiles(const TempDir &tmp, const std::string &defaults)
{
    (void)MakeDir(tmp.file("cfg"));
    (void)MakeDir(tmp.file("cfg/om"));
    WriteFile(tmp.file("cfg/om/config_default.xml"), defaults);
    for (const char *f : { "config_capability.xml", "log_config.xml" }) {
        WriteFile(tmp.file("cfg/om/") + f, ReadFile(std::string(NUVI_SOURCE_DIR "/config/om/") + f));
    }
}

// Writes a marker line to the log and waits until it shows up in the file, so that lines logged
// earlier can be expected in *text. The counter gives each call a marker of its own, so one left
// by an earlier call does not end the wait early.
bool LogTextOnceWritten(const std::string &logs, uint16_t logId, const std::string &name, std::string *text)
{
    static unsigned markers = 0;
    const std::string marker = "log marker " + std::to_string(++markers);
    NuviOmLogModuleLogRecord(NUVI_OM_LOG_LEVEL_ERROR, logId, "test", 4, __LINE__, "%s", marker.c_str());
    const std::string path = logs + "/nuvilog/logout/" + name;
    return WaitFor([&] {
        // The file is read only when both calls give 0; otherwise WaitFor() tries again.
        if (GetLogNodeCount() != 0 || NuviOmLogSaveCreateLog(logId) != 0) {
            return false;
        }
        *text = ReadFile(path);
        return text->find(marker) != std::string::npos;
    });
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa", at 0 and 2. An empty needle
// gives 0, as the search would otherwise never move forward.
size_t Count(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    if (needle.empty()) {
        return 0;
    }
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        n++;
    }
    return n;
}

}  // namespace nuvi::testing
