/* The flush period of the log client's named-log cache. */
#ifndef OM_LOG_FLUSH_H
#define OM_LOG_FLUSH_H

/* The period in milliseconds (1 to 3000, the default) in place of the
 * default, read when the flush thread starts. */
#define NUVI_OM_LOG_FLUSH_MS_ENV "NUVI_LOG_FLUSH_MS"

#endif /* OM_LOG_FLUSH_H */
