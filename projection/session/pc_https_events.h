/* What the endpoint HTTPS client's events do (pc_https_events.cpp). */
#ifndef PC_HTTPS_EVENTS_H
#define PC_HTTPS_EVENTS_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Events of the endpoint HTTPS client, subscribed by ProjectionClientInitHttps;
 * they run on the HTTPS library's callback thread. */
NUVI_API int OnDataHTTPSSend(unsigned handle, void *user, int state);
NUVI_API int OnDataHTTPSRecv(unsigned handle, void *user, int state);
NUVI_API int OnDataHTTPInterRupt(unsigned handle, void *user, int state);

NUVI_EXTERN_C_END

#endif /* PC_HTTPS_EVENTS_H */
