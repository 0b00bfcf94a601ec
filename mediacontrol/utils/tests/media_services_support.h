// The services these tests run against, as the boot starts them in one
// process: message system "sysctrl", the real log server and the real
// configuration server on a configuration root staged in a temporary
// folder. The process-wide states of the units under test are one-way, so
// every test runs in a forked child (nuvi::testing::ExpectChildPasses): the
// parent stages the folder and removes it, the child starts the services.
#ifndef MEDIA_SERVICES_SUPPORT_H
#define MEDIA_SERVICES_SUPPORT_H

#include <stdint.h>

#include <string>

#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "server_task_standin.h"

namespace mc_test {

// The named log the tests hand to the init functions, as the init module does.
extern const char kLogName[];

// cfg/om with the given defaults text (the shipped config_default.xml when
// empty) and the shipped capability and log configuration, and the store,
// data, mount and log folders.
void StageRoot(const nuvi::testing::TempDir &tmp, const std::string &defaults = std::string());

// In the child: roots of tmp, the log server, the configuration server when
// withConfig, a server task stand-in installed as executor for the child's
// whole life; the named log's module id.
uint16_t StartServices(const nuvi::testing::TempDir &tmp, bool withConfig);

// The server task stand-in of StartServices.
ServerTask &Server();

// The named log's text once every record written before the call has
// reached its file.
std::string LogText(const nuvi::testing::TempDir &tmp, uint16_t logId);

using nuvi::testing::Count;

}  // namespace mc_test

#endif  // MEDIA_SERVICES_SUPPORT_H
