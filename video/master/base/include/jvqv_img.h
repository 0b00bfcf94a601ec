/*
 * The image task's records of the AI outputs: one connection record per
 * output engine, built zeroed when the library loads.
 */
#ifndef JVQV_IMG_H
#define JVQV_IMG_H

#include <mutex>
#include <unordered_map>

#include "nuvi_base.h"

// Output engine numbers 0..52 have a record; only 0..16 can be connected and
// the AI outputs use 12..16.
constexpr u32 JVQV_AI_PORT_CONNECT_NUM = 53;

struct VideoAiPortConnectInfo {
    bool connected = false;
    u32 imgNo = 0;       // the input image number ("inImgType")
    u32 inEngNo = 0;     // the EPTZ input engine
    u32 spare = 0;       // copied from the connection record
    u32 outEngNo = 0;    // the record's own index
    u32 outQueueId = 0;  // the consumer's sharing queue
    // Shared-memory buffer to image buffer handle, one entry per picture
    // out at the consumer; guarded by lock.
    std::unordered_map<void *, void *> pictureMap;
    std::mutex lock;              // guards the fields and the map
    void *returnTask = nullptr;   // the return thread's task, null when none
};

NUVI_API extern VideoAiPortConnectInfo g_aiPortConnectInfo[JVQV_AI_PORT_CONNECT_NUM];

#endif /* JVQV_IMG_H */
