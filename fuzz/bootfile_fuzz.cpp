// Fuzz target of the service boot's boot-file reader: the input is the
// content of os/bootfile. It is written to the scratch folder and read,
// checked and parsed by SysctrParseBootFile, with the signature check and
// the loader replaced (bootfile_hook.c): any content reaches the parser, and
// a line naming library "libfuzzsvc" with task main "FuzzServiceMain"
// resolves without loading anything.
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "nuvi_base.h"
#include "os_log.h"

extern "C" u32 FuzzBootParse(const char *path, u32 *entries);

namespace {
std::string g_bootFile;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_bootFile = nuvi::fuzz::ScratchDir("cfg/os") + "/bootfile";
    nuvi::fuzz::QuietStdout();
    // Every log line is formatted, and then dropped instead of queued for a
    // writer thread and a file.
    (void)OsSetLogLevel(OS_LOG_LEVEL_DEBUG);
    OsLogRecordSwitch(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024) {
        return 0;
    }
    if (!nuvi::fuzz::WriteScratchFile(g_bootFile, data, size)) {
        __builtin_trap();
    }
    u32 entries = 0;
    u32 ret = FuzzBootParse(g_bootFile.c_str(), &entries);
    if (size == 0 && ret == 0) {
        __builtin_trap(); /* an empty boot file cannot be read */
    }
    return 0;
}
