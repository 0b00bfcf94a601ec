// Real-time scheduling rights of a test process.
#ifndef NUVI_TESTING_SCHED_H
#define NUVI_TESTING_SCHED_H

namespace nuvi::testing {

// Takes real-time scheduling away from the calling process for good (no
// CAP_SYS_NICE, RLIMIT_RTPRIO 0), so that asking for it is refused even
// as root; for a forked child. True when it could.
bool DropRealTimeRight();

// True when a thread of this process may run at FIFO priority prio.
bool HasRealTimeRight(int prio);

}  // namespace nuvi::testing

#endif  // NUVI_TESTING_SCHED_H
