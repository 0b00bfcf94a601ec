// The log and configuration services in this process, as the service boot
// starts them, on roots inside a test's own folder.
#ifndef NUVI_TESTING_SERVICES_H
#define NUVI_TESTING_SERVICES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "nuvi_testing.h"

namespace nuvi::testing {

struct ServiceRoots {
    std::string cfg;  // configuration root, ending in '/'
    std::string logs; // log output folder
};

// Makes the folders cfg/om, store, data, mnt and logs in tmp (those not there
// yet), changes to tmp, points the customisation paths, NUVI_DATA_ROOT,
// NUVI_MNT_ROOT and the log output at them, initialises the message system
// as procName and starts the timer manager. cfgRoot, when given, is the
// configuration root instead of tmp/cfg. False with a reason on failure.
bool PrepareServiceRoots(const TempDir &tmp, const char *procName, ServiceRoots *roots, std::string *error,
                         const std::string &cfgRoot = std::string());

// Starts the log server on a thread of its own and waits (bounded) until its
// task answers; the log client is left untouched.
bool StartLogServer();

// Starts the configuration server on a thread of its own and waits (bounded)
// until it answers a version request.
bool StartConfigServer();

// Ends the configuration server's store writer (its update task) once the
// write under way is done, so that the program does not end, nor its folders
// go, while the server writes; changes not yet written are dropped. An
// environment calls it before its last steps. False when the task did not
// end.
bool EndConfigServerWrites();

// cfg/om of tmp with the given config_default.xml text and the shipped
// capability and log configuration.
void StageConfigFiles(const TempDir &tmp, const std::string &defaults);

// The text of the log file name in logs/nuvilog/logout once a fresh marker
// record written to logId has reached it (bounded wait); false when it never
// does, with *text as last read.
bool LogTextOnceWritten(const std::string &logs, uint16_t logId, const std::string &name, std::string *text);

// Occurrences of needle in text, not overlapping.
size_t Count(const std::string &text, const std::string &needle);

}  // namespace nuvi::testing

#endif  // NUVI_TESTING_SERVICES_H
