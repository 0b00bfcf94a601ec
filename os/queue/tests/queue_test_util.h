// Helpers of the queue tests: per-process names, shared-memory left-overs
// and the OS log, which the test environment keeps in a temporary folder.
#ifndef QUEUE_TEST_UTIL_H
#define QUEUE_TEST_UTIL_H

#include <sched.h>

#include <string>
#include <vector>

namespace qtest {

// Base names carry the pid so parallel test programs never meet.
std::string Base(const char *tag);
// Entries of /dev/shm whose name starts with prefix.
std::vector<std::string> ShmEntries(const std::string &prefix);
// Waits (bounded) until the OS log holds text.
bool LogHas(const std::string &text);
// Writes marker to the OS log and waits (bounded) for it: every line queued
// before it is in the file. The lines of the file that hold text.
std::vector<std::string> LogLinesAfterSync(const std::string &marker, const std::string &text);
// Size of a shared-memory region by its full name; -1 when there is none.
long RegionSize(const std::string &fullName);
// Kernel id of the calling thread.
int ThreadId();
// Waits (bounded) until a thread of this process sleeps, as in a condition wait.
bool WaitUntilSleeping(int tid);
// Pins the calling thread to the first processor it may use (threads it
// starts afterwards inherit the pin); the old mask, for sched_setaffinity.
cpu_set_t PinToOneProcessor();

}  // namespace qtest

#endif  // QUEUE_TEST_UTIL_H
