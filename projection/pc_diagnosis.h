/*
 * The projection client's diagnosis item: whether the endpoint's multicast
 * stream reaches this computer.
 */
#ifndef PC_DIAGNOSIS_H
#define PC_DIAGNOSIS_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Registers the diagnosis items with the inspection client; 0 or its error. */
NUVI_API u32 ProjectionClientRegisterDiagnosisItems(void);
/* Handler of control message 21017, the endpoint's multicast answer. */
NUVI_API void ProjectionClientMulticastInspectResult(const u8 *body, u32 length, u32 param1, u32 param2);

NUVI_EXTERN_C_END

#endif /* PC_DIAGNOSIS_H */
