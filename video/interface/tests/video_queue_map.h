// A shared-memory queue map of this process for one test, as the media
// control's queue server makes it; nothing stays in /dev/shm afterwards.
#ifndef VIDEO_QUEUE_MAP_H
#define VIDEO_QUEUE_MAP_H

#include <string>

#include <gtest/gtest.h>

#include "nuvi_testing.h"
#include "os_queue.h"

namespace video_client_test {

class QueueMap {
public:
    QueueMap() : base_(nuvi::testing::UniqueName("vq"))
    {
        ok_ = OsShmAdvancedQueueServerInit(base_.c_str()) != nullptr;
    }
    ~QueueMap()
    {
        if (ok_) {
            EXPECT_EQ(0, OsShmAdvancedQueueDeinit("test"));
        }
        EXPECT_TRUE(nuvi::testing::ShmEntries(base_ + "_").empty());
    }
    QueueMap(const QueueMap &) = delete;
    QueueMap &operator=(const QueueMap &) = delete;
    bool ok() const { return ok_; }

private:
    std::string base_;
    bool ok_ = false;
};

}  // namespace video_client_test

#endif  // VIDEO_QUEUE_MAP_H
