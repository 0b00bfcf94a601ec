/*
 * Stand-in of the computing client: NuviComputingQueueInit records the
 * shared-memory server name it is given. A mutex guards the record.
 */
#include "nuvi_computing_client.h"

#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
std::string g_server; /* guarded by g_mutex */
u32 g_inits = 0;      /* guarded by g_mutex */

} // namespace

int NuviComputingQueueInit(const char* shmServerName)
{
    if (shmServerName == nullptr || shmServerName[0] == '\0') {
        return 1;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_server = shmServerName;
    g_inits++;
    return 0;
}

const char* NuviComputingStandinQueueServer(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_server.c_str();
}

u32 NuviComputingStandinInitCount(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_inits;
}
