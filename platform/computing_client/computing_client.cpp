/*
 * The computing client's queue join: NuviComputingQueueInit records the
 * shared-memory server name it is given. A mutex guards the record.
 */
#include "computing_state.h"

namespace nuvi_computing {

QueueRecord &g_queue = *new QueueRecord;

}  // namespace nuvi_computing

using nuvi_computing::g_queue;

int NuviComputingQueueInit(const char* shmServerName)
{
    if (shmServerName == nullptr || shmServerName[0] == '\0') {
        return 1;
    }
    std::lock_guard<std::mutex> lock(g_queue.lock);
    g_queue.server = shmServerName;
    g_queue.inits++;
    return 0;
}
