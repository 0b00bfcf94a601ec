/*
 * Media control's view of the configuration service: one module
 * registration, text reads and writes, integer reads checked against a
 * built-in table of ranges and defaults, a cache of the keys somebody
 * listens to, and ConfigListener objects told on the media-control server
 * task (through SyncCallback) when those keys change.
 *
 * One recursive lock guards the listener table and the value cache; it is
 * held while listeners run, so a listener may read values and add listeners.
 */
#ifndef MEDIA_CONFIG_H
#define MEDIA_CONFIG_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "nuvi_base.h"

#define MEDIA_CONFIG_WATCH_MODULE "Mediactrl"
#define MEDIA_CONFIG_NOTIFY_MSG 0x10000u

class NUVI_API ConfigListener {
public:
    ConfigListener();
    virtual void OnValueChange(std::string key, std::string value);
    virtual void OnMultiValueChange(std::vector<std::pair<std::string, std::string>> pairs);
    /* Leaves every key it listens to. */
    virtual ~ConfigListener();

    ConfigListener(const ConfigListener&) = delete;
    ConfigListener& operator=(const ConfigListener&) = delete;

protected:
    /* Per-port keys are prefix + decimal port + suffix. */
    const std::string voPortPrefix_;
    const std::string voExtendMode_;
    const std::string voWidth_;
    const std::string voHeight_;
    const std::string voFrameRate_;
    const std::string voIsProgressive_;
    const std::string viPortPrefix_;
    const std::string viCamSpeed_;
    const std::string viAdaptMode_;
    const std::string viResetPrePos_;
    const std::string viIsMirror_;
};

/* Registers the module and its change callback; the log module id is kept
 * in every case. 0 on success, else the client's status. */
NUVI_API uint32_t MediaConfigInit(const char* procName, const char* moduleName, uint16_t logId);
/* Cached text, else the service's; empty on failure. */
NUVI_API std::string MediaConfigGetValue(const std::string& key);
/* atoi of the text; a table key out of range (or overflowing) gives its default. */
NUVI_API int32_t MediaConfigGetIntValue(const std::string& key);
/* The service's default, range-checked like MediaConfigGetIntValue; -1 on failure. */
NUVI_API int32_t MediaConfigGetDefaultValue(const std::string& key);
/* The service's status; the cache follows a successful write. */
NUVI_API uint32_t MediaConfigSetValue(const std::string& key, const std::string& value);
NUVI_API void MediaConfigAddValueListener(std::string key, ConfigListener& listener);
NUVI_API void MediaConfigRemoveListener(ConfigListener& listener);
/* Watches every listened key again, after the service restarted. */
NUVI_API void MediaConfigReWatchValue();

#endif /* MEDIA_CONFIG_H */
