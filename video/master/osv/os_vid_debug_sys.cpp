/*
 * Debug functions for other debug front-ends (os_vid_debug_cmd.h): system
 * status files and the output of two system programs, sent to the
 * debug-shell client in bounded chunks. Programs run with fixed arguments
 * through posix_spawn, never through a shell.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_vid_debug_cmd.h"
#include "os_vid_internal.h"

extern char **environ;

namespace {

#define OSV_CHUNK_LEN 3600u
#define OSV_CATPROC_CHUNKS 40u
#define OSV_PROGRAM_CHUNKS 4u

struct StatusFile {
    const char *module;
    const char *path;
};

// The status files of this platform's kernel that the video engine relies on.
const StatusFile kStatusFiles[] = {
    {"meminfo", "/proc/meminfo"},
    {"cpuinfo", "/proc/cpuinfo"},
    {"loadavg", "/proc/loadavg"},
    {"uptime", "/proc/uptime"},
};

const char kCatprocHelp[] = "example:\nosv catproc meminfo|cpuinfo|loadavg|uptime\n";

// Sends what fd yields in chunks of OSV_CHUNK_LEN, at most maxChunks; true
// when the end was reached.
bool SendChunks(int fd, u32 client, u32 channel, u32 maxChunks)
{
    char chunk[OSV_CHUNK_LEN];
    for (u32 n = 0; n < maxChunks; n++) {
        ssize_t got = read(fd, chunk, sizeof(chunk));
        if (got <= 0) {
            return true;
        }
        OSV_DebugSendToClient(client, channel, chunk, static_cast<i32>(got));
    }
    return false;
}

// Runs program with its fixed arguments and sends its output.
void SendProgramOutput(const char *const argv[], u32 client, u32 channel)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0) {
        OSV_ERR_TRACE("pipe failed for %s", argv[0]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFd[1]);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFd[1]);
    if (rc != 0) {
        OSV_ERR_TRACE("posix_spawn %s failed, err = %d", argv[0], rc);
        close(pipeFd[0]);
        return;
    }
    if (!SendChunks(pipeFd[0], client, channel, OSV_PROGRAM_CHUNKS)) {
        const char text[] = "Read too many times, force to quit loop!";
        OSV_DebugSendToClient(client, channel, text, static_cast<i32>(sizeof(text) - 1));
        (void)kill(pid, SIGTERM);
    }
    close(pipeFd[0]);
    int status = 0;
    (void)waitpid(pid, &status, 0);
}

void Send(u32 client, u32 channel, const char *text)
{
    OSV_DebugSendToClient(client, channel, text, static_cast<i32>(std::strlen(text)));
}

}  // namespace

extern "C" {

u32 OSV_DbgCatproc(i32 argc, char **argv, u32 client, u32 channel)
{
    if (argc != 1 || argv == nullptr || argv[0] == nullptr) {
        Send(client, channel, kCatprocHelp);
        return JVQV_ERR;
    }
    std::string module(argv[0]);
    for (char &c : module) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const StatusFile *found = nullptr;
    for (const StatusFile &f : kStatusFiles) {
        if (module == f.module) {
            found = &f;
        }
    }
    if (found == nullptr) {
        OSV_ERR_TRACE("Invalid module name[%s]", module.c_str());
        Send(client, channel, kCatprocHelp);
        return JVQV_ERR;
    }
    char real[PATH_MAX];
    if (realpath(found->path, real) == nullptr) {
        OSV_ERR_TRACE("Failed to resolve path");
        return JVQV_ERR;
    }
    int fd = open(real, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        OSV_ERR_TRACE("open %s failed", real);
        return JVQV_ERR;
    }
    (void)SendChunks(fd, client, channel, OSV_CATPROC_CHUNKS);
    close(fd);
    return JVQV_OK;
}

u32 OSV_CatSystemInfo(i32 argc, char **argv, u32 client, u32 channel)
{
    (void)argv;
    if (argc != 0) {
        Send(client, channel, "example:\nosv systemInfo\n");
        return JVQV_ERR;
    }
    OsvDbgOut out = {};
    out.client = client;
    out.channel = channel;
    (void)OSV_DbgPrintHelp(&out, "\nSystem Uptime :  %d%s, %02d:%02d:%02d\r\nCurrent  Time : ", 0, " days", 0, 0, 0);
    OSV_DbgFlush(&out);
    static const char *const kDate[] = {"/bin/date", nullptr};
    static const char *const kTop[] = {"/usr/bin/top", "-n", "1", "-b", nullptr};
    SendProgramOutput(kDate, client, channel);
    SendProgramOutput(kTop, client, channel);
    return JVQV_OK;
}

void OsvPrintNullFileNotice(u32 client, u32 channel)
{
    Send(client, channel, "there is no any tombstone exist\n");
}

}  // extern "C"
