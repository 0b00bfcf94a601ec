/*
 * The computing client's state, shared by its sources and by the test
 * hooks of the test build (testing/). Never destroyed: the answer thread
 * waits on it until the process ends.
 */
#ifndef COMPUTING_STATE_H
#define COMPUTING_STATE_H

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_computing_client.h"

namespace nuvi_computing {

struct QueueRecord {
    std::mutex lock;
    std::string server;  // the last accepted name; guarded by lock
    u32 inits = 0;       // accepted calls; guarded by lock
};
extern QueueRecord &g_queue;

struct Task {
    u32 width = 0;
    u32 height = 0;
    bool started = false;
    std::vector<u8> input;  // what GetBuffer hands out
    std::vector<u8> mask;   // the answer being delivered
};

struct Job {
    u32 taskId;
    NuviComputingCallback callback;
    std::vector<u8> picture;
};

struct TaskState {
    std::mutex lock;
    std::condition_variable changed;
    bool clientReady = false;                    // guarded by lock
    u32 nextId = 1;                              // guarded by lock
    std::map<u32, std::shared_ptr<Task>> tasks;  // guarded by lock
    std::deque<Job> jobs;                        // guarded by lock
    u32 answering = 0;                           // task of the answer in progress, 0 none; guarded by lock
    int alpha = -1;                              // guarded by lock
    bool hold = false;                           // guarded by lock
    bool failStop = false;                       // guarded by lock
    u32 answered = 0;                            // guarded by lock
    bool threadStarted = false;                  // guarded by lock
    std::thread::id answerThread;                // guarded by lock
};
extern TaskState &g;

}  // namespace nuvi_computing

#endif /* COMPUTING_STATE_H */
