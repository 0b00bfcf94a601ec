// What the projection benches share: a scratch root and the log server
// running in the bench process with the client's named log configured.
#ifndef PROJECTION_BENCH_ENV_H
#define PROJECTION_BENCH_ENV_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "om_cust_util.h"
#include "om_log_client.h"
#include "om_log_force.h"
#include "om_log_server.h"
#include "os_mem.h"
#include "os_timer.h"
#include "pc_log.h"

namespace projection_bench {

// A fresh folder under /tmp for one bench run; empty when it cannot be made.
inline std::string MakeRoot(const char *tag)
{
    std::string tmpl = std::string("/tmp/nuvi-") + tag + "-XXXXXX";
    const char *dir = mkdtemp(&tmpl[0]);
    return dir != nullptr ? dir : "";
}

// The eight log types and the client's named log.
inline std::string LogConfig()
{
    static const char *const folders[8] = {"/oper",     "/system",  "/security", "/debug",
                                           "/secufunc", "/running", "/except",   "/critical"};
    std::string xml = "<logCnfigData><logBaseInfo>";
    for (const char *folder : folders) {
        xml += std::string("<t><cacheSize>262144</cacheSize><fileSize>1048576</fileSize><fileNum>4</fileNum>") +
               "<folderName>" + folder + "</folderName></t>";
    }
    xml += "</logBaseInfo><modules>";
    xml += std::string("<log><name>") + PC_LOG_FILE_NAME +
           "</name><maxSize>512</maxSize><fileNum>2</fileNum><fileSize>10485760</fileSize></log>";
    return xml + "</modules></logCnfigData>";
}

// Starts the log server below root and waits (bounded) until it answers a
// client registered as module.
inline bool StartLogServer(const std::string &root, const char *module)
{
    // As in the service host, the OS layer has allocated before the server starts.
    OsMemFree(OsMemMalloc(16));
    std::string cfg = root + "/config/";
    std::string logs = root + "/logs";
    mkdir(cfg.c_str(), 0700);
    mkdir((cfg + "om").c_str(), 0700);
    mkdir(logs.c_str(), 0700);
    std::ofstream(cfg + "om/log_config.xml") << LogConfig();
    NuviOmCustUtilSetCfgPath(cfg.c_str(), static_cast<u32>(cfg.size() + 1));
    NuviOmLogForceProperties props{};
    if (logs.size() >= sizeof(props.logDir)) {
        return false;
    }
    std::strcpy(props.logDir, logs.c_str());
    if (NuviOmLogForceSetProperties(&props) != 0 || OsTmrManagerInit(0, 10000, 0) != 0) {
        return false;
    }
    std::thread([] { NuviLogTaskMain(nullptr); }).detach();
    char version[16];
    for (int i = 0; i < 500; ++i) {
        if (NuviOmLogClientInit(module, static_cast<u32>(std::strlen(module))) == 0 &&
            NuviOmLogGetVersion(version, sizeof(version)) == 0) {
            return true;
        }
        usleep(10000);  // the server's task is starting; poll it, bounded by the loop
    }
    return false;
}

}  // namespace projection_bench

#endif  // PROJECTION_BENCH_ENV_H
