/*
 * Capabilities: named integer switches of this installation, from built-in
 * defaults, "mediacontrol/capability/capability.xml" under the configuration
 * root, and run-time overrides of the settable names.
 *
 * The map is filled during the service's start, before the modules that
 * read it load; afterwards it is read without a lock.
 */
#ifndef MEDIA_CAPABILITY_H
#define MEDIA_CAPABILITY_H

#include <stdint.h>

#include <string>

#include "nuvi_base.h"

#define MEDIA_CAPABILITY_FILE "mediacontrol/capability/capability.xml"

/* Loads the file once (configuration kind 0, then 1); true when this call loaded it. */
NUVI_API bool MediaCapabilityInit(uint16_t logId);
/* 0 for a name that is not known. */
NUVI_API int32_t MediaGetCapability(const std::string& name);
/* Only settable names change; others are ignored. */
NUVI_API void MediaSetCapability(const std::string& name, int32_t value);

#endif /* MEDIA_CAPABILITY_H */
