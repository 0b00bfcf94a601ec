// A message task for tests: registered with its handler, its loop on a
// thread of its own, unregistered and joined when the object goes.
#ifndef NUVI_TESTING_MSG_H
#define NUVI_TESTING_MSG_H

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "os_msg.h"

namespace nuvi {
namespace testing {

class TaskLoop {
public:
    TaskLoop(const char *name, OsMsgHandler handler, u32 depth = 0) : name_(name)
    {
        EXPECT_EQ(0u, OsMsgRegTask(name, depth, handler)) << name;
        thread_ = std::thread([this] { (void)OsMsgTaskRoutineByName(name_.c_str()); });
    }
    ~TaskLoop()
    {
        (void)OsMsgUnregTask(nullptr, 0, name_.c_str());
        thread_.join();
    }
    TaskLoop(const TaskLoop &) = delete;
    TaskLoop &operator=(const TaskLoop &) = delete;

private:
    std::string name_;
    std::thread thread_;
};

}  // namespace testing
}  // namespace nuvi

#endif  // NUVI_TESTING_MSG_H
