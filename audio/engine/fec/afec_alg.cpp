// The algorithm-object layer: creation and deletion of an instance through
// its kind's function table and memory records, control, activation.
#include <stdlib.h>

#include "afec_internal.h"

// Builds and tears down encoder and decoder instances through the function table each kind
// supplies. Creation asks the kind for its memory records, allocates the counted ones zeroed,
// takes record 0 as the instance, stores the table in it and then runs the kind's init. Deletion
// has the kind list its records again and frees the counted ones. Control and activation just
// forward to the table; the activation pair needs a non-null handle with its table set.
void *AFEC_ALG_allocMemory(u32 size)
{
    return calloc(1, size != 0 ? size : 1u);
}

void AFEC_ALG_freeMemory(void *base)
{
    free(base);
}

void AFEC_ALG_init(void) {}
void AFEC_ALG_exit(void) {}

IALG_Handle AFEC_ALG_create(const IALG_Fxns *fxns, IALG_Handle parent, const void *params, u32 *err)
{
    if (fxns == nullptr) {
        *err = FEC_ERR_NULL;
        return nullptr;
    }
    const i32 n = fxns->algNumAlloc != nullptr ? fxns->algNumAlloc() : AFEC_ENC_RECORDS;
    IALG_MemRec *memTab = static_cast<IALG_MemRec *>(calloc(static_cast<size_t>(n), sizeof(IALG_MemRec)));
    if (memTab == nullptr) {
        *err = FEC_ERR_ALLOC;
        return nullptr;
    }
    IALG_Fxns *parentFxns = nullptr;
    const i32 m = fxns->algAlloc(params, &parentFxns, memTab);
    // algAlloc returns its failure code in place of a count, so a value outside 1..n is taken as
    // failure. Records past m may still carry addresses the kind filled in; they are neither
    // allocated nor freed here.
    if (m < 1 || m > n) {
        free(memTab);
        *err = FEC_ERR_NO_RECORDS;
        return nullptr;
    }
    for (i32 i = 0; i < m; ++i) {
        memTab[i].base = AFEC_ALG_allocMemory(memTab[i].size);
        if (memTab[i].base == nullptr) {
            for (i32 k = 0; k < i; ++k) {
                AFEC_ALG_freeMemory(memTab[k].base);
            }
            free(memTab);
            *err = FEC_ERR_ALLOC;
            return nullptr;
        }
    }
    IALG_Handle alg = static_cast<IALG_Handle>(memTab[0].base);
    alg->fxns = fxns;
    const u32 ret = fxns->algInit(alg, memTab, parent, params);
    if (ret != 0) {
        // What this call allocated goes; the instance was never in use.
        for (i32 k = 0; k < m; ++k) {
            AFEC_ALG_freeMemory(memTab[k].base);
        }
        free(memTab);
        *err = ret;
        return nullptr;
    }
    free(memTab);
    return alg;
}

u32 AFEC_ALG_delete(IALG_Handle handle)
{
    if (handle == nullptr || handle->fxns == nullptr) {
        return FEC_ERR_NULL;
    }
    const IALG_Fxns *fxns = handle->fxns;
    const i32 n = fxns->algNumAlloc != nullptr ? fxns->algNumAlloc() : AFEC_ENC_RECORDS;
    IALG_MemRec *memTab = static_cast<IALG_MemRec *>(calloc(static_cast<size_t>(n), sizeof(IALG_MemRec)));
    if (memTab == nullptr) {
        return FEC_ERR_ALLOC;
    }
    memTab[0].base = handle;
    const i32 m = fxns->algFree(handle, memTab);
    // Record 0 is the instance and goes first, so algFree must have copied every other address
    // into memTab by now. Memory that the caller supplied lies beyond m and stays with the caller.
    for (i32 i = 0; i < m && i < n; ++i) {
        if (memTab[i].base != nullptr) {
            AFEC_ALG_freeMemory(memTab[i].base);
        }
    }
    free(memTab);
    return 0;
}

u32 AFEC_ALG_control(IALG_Handle handle, u32 cmd, void *value)
{
    if (handle == nullptr || handle->fxns == nullptr || handle->fxns->algControl == nullptr) {
        return FEC_FAILED;
    }
    return handle->fxns->algControl(handle, cmd, value);
}

void AFEC_ALG_activate(IALG_Handle handle)
{
    if (handle->fxns->algActivate != nullptr) {
        handle->fxns->algActivate(handle);
    }
}

void AFEC_ALG_deactivate(IALG_Handle handle)
{
    if (handle->fxns->algDeactivate != nullptr) {
        handle->fxns->algDeactivate(handle);
    }
}
