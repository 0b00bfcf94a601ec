/*
 * The log line of the video channel sources: the log client's
 * storm-suppressed debug record under the module tag "vidproc", so that a
 * fault repeated on every packet cannot flood the log. Every text starts
 * with the function name and the source line ("[%s][%d]:").
 *
 * Internal to the server library.
 */
#ifndef VID_LOG_H
#define VID_LOG_H

#include "om_log_client.h"

#define VID_LOG_MODULE "vidproc"
#define VID_LOG_ERR NUVI_OM_LOG_LEVEL_ERROR
#define VID_LOG_WARN NUVI_OM_LOG_LEVEL_WARNING
#define VID_LOG_INFO NUVI_OM_LOG_LEVEL_INFO

#define VID_LOG(level, fmt, ...)                                                                                       \
    NuviOmLogStormLogRecord((u8)(level), NUVI_OM_LOG_TYPE_DEBUG, VID_LOG_MODULE, (u8)(sizeof(VID_LOG_MODULE) - 1),     \
                            __LINE__, "[%s][%d]:" fmt, __func__, __LINE__, ##__VA_ARGS__)

/* A missing argument, by its name. */
#define VID_LOG_NULL(name) VID_LOG(VID_LOG_ERR, "%s is NULL!", name)

#endif /* VID_LOG_H */
