// A queue service hosted by the test process, joined by the server's layer.
#ifndef AUD_QUEUE_FIXTURE_H
#define AUD_QUEUE_FIXTURE_H

#include <string>

#include <gtest/gtest.h>

#include "aud_queue.h"
#include "nuvi_testing.h"
#include "os_queue.h"

// Hosts a queue map under a unique name and joins the server's layer to it for the object's
// lifetime. A failed step only leaves ok_ false, so a test asserts ok() before it opens queues.
// The destructor leaves the layer, deinitialises the map and expects no shared memory entry under
// the base name.
class AudQueueService {
public:
    AudQueueService() : base_(nuvi::testing::UniqueName("aq"))
    {
        const char *full = OsShmAdvancedQueueServerInit(base_.c_str());
        if (full != nullptr) {
            name_ = full;
            ok_ = AudOsStreamServiceClientInit(name_.c_str(), (u32)name_.size()) == 0;
        }
    }
    ~AudQueueService()
    {
        AudDeinitService();
        if (!name_.empty()) {
            EXPECT_EQ(0, OsShmAdvancedQueueDeinit("test"));
        }
        AudOsStreamDeInit();
        EXPECT_TRUE(nuvi::testing::ShmEntries(base_ + "_").empty());
    }
    bool ok() const { return ok_; }
    const std::string &name() const { return name_; }

private:
    std::string base_;
    std::string name_;
    bool ok_ = false;
};

#endif /* AUD_QUEUE_FIXTURE_H */
