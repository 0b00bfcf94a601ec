// "Video.log" of a log server of the test run's own, for the device
// manager's tests that read what it logged.
#ifndef VDM_VIDEO_LOG_H
#define VDM_VIDEO_LOG_H

#include <string>

#include "nuvi_testing.h"

namespace vdm_test {

// Stages the configuration under roots, starts the log server and the video
// log for client; false (with a line on stderr) when one step failed.
bool StartVideoLog(nuvi::testing::TempDir &roots, const char *client);

// The log's text once a fresh marker reached it; a test failure when not.
std::string VideoLog();

}  // namespace vdm_test

#endif  // VDM_VIDEO_LOG_H
