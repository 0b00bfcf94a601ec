/*
 * Test hooks of the computing client, built only into its test copy
 * (build/computing_client_testing/), never into the shipped module.
 */
#include "computing_client_hooks.h"

#include "computing_state.h"

using nuvi_computing::g;
using nuvi_computing::g_queue;

const char *NuviComputingStandinQueueServer(void)
{
    std::lock_guard<std::mutex> lock(g_queue.lock);
    return g_queue.server.c_str();
}

u32 NuviComputingStandinInitCount(void)
{
    std::lock_guard<std::mutex> lock(g_queue.lock);
    return g_queue.inits;
}

void NuviComputingStandinSetAlpha(int alpha)
{
    std::lock_guard<std::mutex> hold(g.lock);
    g.alpha = alpha < 0 ? -1 : (alpha > 255 ? 255 : alpha);
}

void NuviComputingStandinHoldAnswers(int hold)
{
    std::lock_guard<std::mutex> lock(g.lock);
    g.hold = hold != 0;
    g.changed.notify_all();
}

void NuviComputingStandinFailStop(int fail)
{
    std::lock_guard<std::mutex> hold(g.lock);
    g.failStop = fail != 0;
}

u32 NuviComputingStandinAnswered(void)
{
    std::lock_guard<std::mutex> hold(g.lock);
    return g.answered;
}
