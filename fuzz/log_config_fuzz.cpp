// Fuzz target of the log server's configuration reader: the input is the
// content of om/log_config.xml below a configuration root in the scratch
// folder; GetLogCfgFromXml reads it. A record it accepts must hold only
// values inside the file's ranges; a refused one must be wiped.
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "om_cust_util.h"
#include "om_log_force.h"
#include "om_log_server.h"

namespace {

// Both paths are set once at start-up and only read afterwards: each run rewrites the file at
// g_file, and CheckAccepted measures folder paths against g_logRoot.
std::string g_file;
std::string g_logRoot;

bool InRange(u32 v, u32 lo, u32 hi)
{
    return v >= lo && v <= hi;
}

void CheckAccepted(const PlogLogConfig &cfg)
{
    for (u32 i = 0; i < PLOG_LOG_TYPE_NUM; i++) {
        const PlogTypeConfig &t = cfg.types[i];
        if (t.folderPath[0] == '\0') {
            continue; /* fewer than eight type elements */
        }
        // What follows the log root must be one path component: a slash and 3 to 30 characters, so
        // "/abc" (length 4) passes and "/a/b" traps on its second slash.
        const char *folder = t.folderPath + g_logRoot.size();
        size_t len = std::strlen(folder);
        if (std::strncmp(t.folderPath, g_logRoot.c_str(), g_logRoot.size()) != 0 || len < 4 || len > 31 ||
            folder[0] != '/' || std::strchr(folder + 1, '/') != nullptr || !InRange(t.ulCacheSize, 131072, 1048576) ||
            !InRange(t.ulFileSize, 262144, 10485760) || t.totalSize % t.ulFileSize != 0 ||
            !InRange(t.totalSize / t.ulFileSize, 2, 9)) {
            __builtin_trap();
        }
    }
    for (u32 i = 0; i < PLOG_NAMED_LOG_MAX; i++) {
        const PlogNamedLogConfig &l = cfg.namedLogs[i];
        size_t len = strnlen(l.logName, sizeof(l.logName));
        if (len == 0) {
            continue;
        }
        if (len > 31 || !InRange(l.maxRecordLength, 128, 512) || !InRange(l.fileNum, 2, 9) ||
            !InRange(l.fileSize, 524288, 10485760)) {
            __builtin_trap();
        }
    }
    // These three hold the same values whatever the input says.
    if (cfg.ulMaxLogLen != PLOG_MAX_LOG_LEN || cfg.mode != 0 || cfg.scratchBufferNum != PLOG_SCRATCH_BUFFERS) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string root = nuvi::fuzz::ScratchDir("cfg");
    (void)nuvi::fuzz::ScratchDir("cfg/om");
    (void)nuvi::fuzz::ScratchDir("log");
    g_file = root + "/om/" PLOG_CFG_FILE_NAME;
    nuvi::fuzz::QuietStdout();
    if (NuviOmCustUtilSetCfgPath(root.c_str(), (u32)root.size()) != 0) {
        __builtin_trap();
    }
    NuviOmLogForceProperties props{};
    props.logLevel = 4;
    const std::string logDir = nuvi::fuzz::Scratch() + "/log";
    // A length equal to the array size is refused too, which leaves room for the terminator strcpy
    // writes.
    if (logDir.size() >= sizeof(props.logDir)) {
        __builtin_trap();
    }
    std::strcpy(props.logDir, logDir.c_str());
    if (NuviOmLogForceSetProperties(&props) != 0) {
        __builtin_trap();
    }
    // No trailing slash, because CheckAccepted expects the remainder of a folder path to begin
    // with one.
    g_logRoot = logDir + "/" PLOG_LOG_ROOT_NAME;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    // Going on after a failed write could test the previous input's file again.
    if (!nuvi::fuzz::WriteScratchFile(g_file, data, size)) {
        __builtin_trap();
    }
    static PlogLogConfig cfg;
    // The record is static, so the fill hides what the last run left. A number the reader forgets
    // to set becomes 0x5a5a5a5a, above every upper limit checked, and a refusal that skips the
    // wipe fails the comparison with zero.
    std::memset(&cfg, 0x5a, sizeof(cfg));
    u32 ret = GetLogCfgFromXml(&cfg);
    if (ret == 0) {
        CheckAccepted(cfg);
    } else {
        static const PlogLogConfig zero{};
        if (std::memcmp(&cfg, &zero, sizeof(cfg)) != 0) {
            __builtin_trap(); /* a refused file leaves the record wiped */
        }
    }
    return 0;
}
