// Shared by the benchmarks that run the RTP stack or the stream layer in
// the program: the process as "MediaProcess" with its logs and key store
// in a temporary folder and the key-management server up, the RTP buffer
// pool over a queue map of the program, and the CPU time of a clock.
#ifndef BENCH_MEDIA_H
#define BENCH_MEDIA_H

#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench_cpu.h"
#include "keym_server.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "os_log.h"
#include "os_msg.h"
#include "os_queue.h"
#include "rtp_buffer.h"

namespace bench {

// Makes the folder of the mkdtemp template dir, the process "MediaProcess"
// with its logs and key store there, and starts the key-management server;
// false when a step failed or the server did not answer within 5 s.
inline bool MediaProcessUp(char *dir)
{
    if (mkdtemp(dir) == nullptr) {
        return false;
    }
    const u32 len = static_cast<u32>(strlen(dir));
    if (OsSetLogPath(dir, len) != 0 || OsMsgInit("MediaProcess") != 0 ||
        NuviOmCustUtilSetStoragePath(dir, len + 1) != 0) {
        return false;
    }
    std::thread([] { KeymServerTaskMain(nullptr); }).detach();
    char version[32];
    bool keym = false;
    for (int i = 0; i < 500 && !keym; i++) {
        keym = NuviOmKeymGetVersion(version, sizeof(version)) == 0;
        if (!keym) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return keym;
}

// The RTP buffer pool of buffers over a queue map named after base and
// this process.
inline bool RtpPoolUp(const char *base, u32 buffers)
{
    const std::string name = base + std::to_string(getpid());
    const char *map = OsShmAdvancedQueueServerInit(name.c_str());
    return map != nullptr && RtpApiInitBufferQueue(map) == 0 && RtpApiAddBufferPool(buffers) == 0;
}

// Removes the folder MediaProcessUp made from the template dir, if it did.
inline void RemoveDir(const char *dir, size_t size)
{
    if (dir[size - 2] != 'X') {
        const std::string cmd = std::string("rm -rf '") + dir + "'";
        (void)system(cmd.c_str());
    }
}

}  // namespace bench

#endif  // BENCH_MEDIA_H
