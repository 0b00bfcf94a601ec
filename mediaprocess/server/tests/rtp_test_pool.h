// Shared by the RTP stack's test programs: the stack's own buffer pool
// ("RtpPool" of rtp_buffer.cpp) over a queue map of this process, for the
// life of the object, with the count of its free buffers for the leak checks.
#ifndef RTP_TEST_POOL_H
#define RTP_TEST_POOL_H

#include <string>

#include "nuvi_testing.h"
#include "os_queue.h"
#include "rtp_buffer.h"

namespace rtp_test {

class Pool {
public:
    explicit Pool(u32 buffers)
    {
        const char *name = OsShmAdvancedQueueServerInit(base_.c_str());
        if (name == nullptr) {
            return;
        }
        map_ = name;
        attached_ = RtpApiInitBufferQueue(map_.c_str()) == 0;
        ok_ = attached_ && RtpApiAddBufferPool(buffers) == 0 && RtpApiGetBufferPool() != 0;
    }
    ~Pool()
    {
        if (attached_) {
            (void)RtpApiDeInitBufferQueue();   // drops the pool and the map
        }
    }
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    bool ok() const { return ok_; }

    // Buffers in the pool's free ring, 0 when there is no pool.
    static u32 Free()
    {
        OsShmQueInfo info{};
        if (OSShmAdvancedGetQueinfoByID(RtpApiGetBufferPool(), &info) != 0 || info.pool == nullptr) {
            return 0;
        }
        return __atomic_load_n(&info.pool->freeQue.buffNum, __ATOMIC_ACQUIRE);
    }

private:
    const std::string base_ = nuvi::testing::UniqueName("rtq");
    std::string map_;
    bool attached_ = false;
    bool ok_ = false;
};

}  // namespace rtp_test

#endif /* RTP_TEST_POOL_H */
