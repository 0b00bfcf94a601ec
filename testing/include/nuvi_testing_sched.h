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

// The FIFO priority of the peers that stand for another machine or a
// device (the test's sound server and recorder, a relay on the road): the
// engine's real-time tasks run at it, so a peer below it waits for the
// program's and for other tests' real-time threads on a loaded machine.
constexpr int kPeerRealTimePriority = 99;

// Runs the calling thread at kPeerRealTimePriority; false when the process
// may not (the peer then runs as it was).
bool AsRealTimePeer();

}  // namespace nuvi::testing

#endif  // NUVI_TESTING_SCHED_H
