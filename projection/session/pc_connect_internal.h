/*
 * What pc_connect.cpp and pc_connect_answers.cpp share; nobody else
 * includes it.
 */
#ifndef PC_CONNECT_INTERNAL_H
#define PC_CONNECT_INTERNAL_H

#include <cstddef>

#include "nuvi_base.h"
#include "pc_session.h"

namespace pc_connect {

/* pc_connect.cpp */
ProjectionClientHttpClientGlbMngrT *Mngr();
/* Asks the client task to close the connection. */
void RequestClose();
/* Frees the timer whose handle this caller takes out of *timer. */
void FreeTimer(void **timer);

/* pc_connect_answers.cpp: a number member ("key":) and a string member
 * ("key":"...") of an answer text; 0 found, 1 not. */
u32 IntField(const char *text, const char *key, u32 *out);
u32 StrField(const char *text, const char *key, char *out, u32 size);

}  // namespace pc_connect

#endif /* PC_CONNECT_INTERNAL_H */
