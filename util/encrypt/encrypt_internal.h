/*
 * What the sources of libnuvi_encrypt share and nobody else may use.
 */
#ifndef NUVI_ENCRYPT_INTERNAL_H
#define NUVI_ENCRYPT_INTERNAL_H

#include "nuvi_base.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NUVI_WEAK_PSW_ENTRY_SIZE 33u

/* A weak-password list: count entries of up to 32 characters and a zero. */
typedef struct {
    u32 count;
    char (*entries)[NUVI_WEAK_PSW_ENTRY_SIZE];
} NuviWeakPswList;

/* Empties list, then fills it from the XML file at path; 0 on success. */
u32 NuviWeakPswListRead(const char *path, NuviWeakPswList *list);
void NuviWeakPswListClear(NuviWeakPswList *list);

#ifdef __cplusplus
}
#endif

#endif /* NUVI_ENCRYPT_INTERNAL_H */
