// Service host: prepares the staged tree and the OS layer, starts the timer
// manager, boots the services that the install's boot file lists, then stays
// up until interrupted. The services run as threads to the end of the
// process, so once a thread of the OS layer runs the host ends as the
// window program does (EndProcess), never by returning from main.
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "om_cust_util.h"
#include "om_log_force.h"
#include "os_log.h"
#include "os_sysctrl_boot.h"
#include "os_thread.h"
#include "os_timer.h"
#include "os_tombstone.h"

namespace {

constexpr char kAudioServer[] = "AUDIO_MAIN";
constexpr u32 kAudioServerEndMs = 3000;

void Usage()
{
    fprintf(stderr, "usage: pontivar_host [--stage DIR]\n");
}

bool MakeDir(const std::string &path)
{
    return mkdir(path.c_str(), 0750) == 0 || errno == EEXIST;
}

// The install folder: the parent of the folder that holds this program.
std::string InstallDir()
{
    char exe[PATH_MAX];
    if (realpath("/proc/self/exe", exe) == nullptr) {
        return "";
    }
    std::string path(exe);
    for (int up = 0; up < 2; ++up) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            return "";
        }
        path.erase(slash);
    }
    return path.empty() ? "/" : path;
}

// Ends the process with code: the audio server is ended, the OS log's recording is switched off as the
// client's shutdown does, the standard streams are flushed and, under
// AddressSanitizer, the leak check runs; then it leaves without the
// globals' destructors, which would destroy the services' state (their
// tables, locks and the logger) under their running threads.
[[noreturn]] void EndProcess(int code)
{
    // The audio server's end gives the user's sound back; bounded, as an
    // exit never hangs.
    if (OsSysctrlStopService(kAudioServer, kAudioServerEndMs) != 0) {
        fprintf(stderr, "pontivar_host: the audio server did not end within %u ms, exiting anyway\n",
                kAudioServerEndMs);
    }
    (void)OsSysctrlSystemUninit();
    fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    _exit(code);
}

}  // namespace

int main(int argc, char **argv)
{
    std::string stage;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--stage") == 0 && i + 1 < argc) {
            stage = argv[++i];
        } else {
            Usage();
            return 2;
        }
    }

    // SIGINT and SIGTERM are taken by sigwait below; block them before any thread starts.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    if (!stage.empty()) {
        std::string data = stage + "/data";
        if (!MakeDir(data) || !MakeDir(data + "/nuviui_os_dectect_log")) {
            fprintf(stderr, "pontivar_host: cannot create %s: %s\n", data.c_str(), strerror(errno));
            return 1;
        }
        setenv("NUVI_DATA_ROOT", data.c_str(), 1);
        // The mount root of the services' markers, staged too.
        std::string mnt = stage + "/mnt";
        if (!MakeDir(mnt)) {
            fprintf(stderr, "pontivar_host: cannot create %s: %s\n", mnt.c_str(), strerror(errno));
            return 1;
        }
        setenv("NUVI_MNT_ROOT", mnt.c_str(), 1);
        if (OsSetTombstonePath(data.c_str(), static_cast<u32>(data.size() + 1)) != 0) {
            return 1;
        }
    }
    OsRegisterSignalHandle();
    OsLogPrintf(OS_LOG_LEVEL_INFO, "OS_SYSCTRL", "[%s][%d]:service host up, pid %d", __func__, __LINE__, OsGetPId());

    // The timer manager comes first; the services' later initialisations change nothing.
    if (OsTmrManagerInit(0, 10000, 0) != 0) {
        fprintf(stderr, "pontivar_host: cannot start the timer manager\n");
        EndProcess(1);
    }
    std::string install = InstallDir();
    if (install.empty()) {
        fprintf(stderr, "pontivar_host: cannot find the install folder\n");
        EndProcess(1);
    }
    std::string configRoot = (install == "/" ? "" : install) + "/config";
    // The roots every service builds its paths from, set before the boot as the
    // share-service controller does; the storage root is the staged data folder.
    std::string cfgWithSlash = configRoot + "/";
    NuviOmCustUtilSetCfgPath(cfgWithSlash.c_str(), static_cast<u32>(cfgWithSlash.size() + 1));
    if (!stage.empty()) {
        std::string storage = stage + "/data/";
        NuviOmCustUtilSetStoragePath(storage.c_str(), static_cast<u32>(storage.size() + 1));
    }
    // Service logs go below the data root's "log" folder, at the debug level.
    const char *dataRoot = getenv("NUVI_DATA_ROOT");
    std::string logDir = std::string(dataRoot != nullptr && dataRoot[0] != '\0' ? dataRoot : "/data") + "/log";
    NuviOmLogForceProperties logProps{};
    logProps.logLevel = NUVI_OM_LOG_FORCE_DEFAULT_LEVEL;
    if (!MakeDir(logDir) || logDir.size() >= sizeof(logProps.logDir)) {
        fprintf(stderr, "pontivar_host: cannot use the log folder %s\n", logDir.c_str());
        EndProcess(1);
    }
    memcpy(logProps.logDir, logDir.c_str(), logDir.size() + 1);
    if (NuviOmLogForceSetProperties(&logProps) != 0) {
        fprintf(stderr, "pontivar_host: cannot set the log folder %s\n", logDir.c_str());
        EndProcess(1);
    }
    u32 booted = OsSysctrlSystemBoot(configRoot.c_str(), static_cast<u32>(configRoot.size()));
    if (booted != 0) {
        fprintf(stderr, "pontivar_host: service boot from %s failed (0x%x)\n", configRoot.c_str(), booted);
        EndProcess(1);
    }

    printf("pontivar_host: running (pid %d); Ctrl-C stops it\n", OsGetPId());
    fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    printf("pontivar_host: stopping on signal %d\n", sig);
    OsLogPrintf(OS_LOG_LEVEL_INFO, "OS_SYSCTRL", "[%s][%d]:service host stopping on signal %d", __func__, __LINE__, sig);
    EndProcess(0);
}
