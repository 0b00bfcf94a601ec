/*
 * The network-resilience libraries as the jitter-buffer and FEC wrappers
 * call them: the adaptive jitter buffer (JVQ_JB_*, jvq_jb.h) and the XOR
 * FEC encoder and decoder (FEC_*, FECENC_*, FECDEC_*, xor_fec.h), both
 * built into the engine.
 */
#ifndef ACM_NR_LIB_H
#define ACM_NR_LIB_H

#include "jvq_jb.h"
#include "nuvi_base.h"
#include "xor_fec.h"

NUVI_EXTERN_C_BEGIN

/* ---- adaptive jitter buffer: jvq_jb.h ---- */
typedef JbInstance JVQ_JB_Obj;

NUVI_EXTERN_C_END

#endif /* ACM_NR_LIB_H */
