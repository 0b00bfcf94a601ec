// Services the facade's tests run against, staged in a test's temporary
// folder: cfg/ (the shipped configuration files), store/, data/, mnt/ and
// logs/, the customisation roots, the message system, a real log server and
// the facade's log module, and the configuration server when asked. The
// log and configuration clients exist once per process, so a test calls
// these in a forked child; the services stay up until that child exits.
#ifndef SDK_TEST_SUPPORT_H
#define SDK_TEST_SUPPORT_H

#include <string>

#include "nuvi_testing.h"

namespace sdk_test {

// Folders and the shipped configuration below tmp (call once per folder).
void StageRoots(const nuvi::testing::TempDir &tmp);
// Roots, message system, log server and the facade's log module, then the
// configuration server when withConfig. Fails the test on a failed step.
void StartServices(const nuvi::testing::TempDir &tmp, bool withConfig);
// Path of "PontivarSdk.log" below tmp's log folder.
std::string SdkLogFile(const nuvi::testing::TempDir &tmp);
// Its text once every line the facade wrote before the call is in it (the
// log client's cache sent, the server's saved); what the file holds when
// the bound passes.
std::string SdkLogText(const nuvi::testing::TempDir &tmp);

}  // namespace sdk_test

#endif  // SDK_TEST_SUPPORT_H
