/*
 * What the files of the APA and device capability configuration share:
 * the trace and the reset of every table, which the tests use between cases.
 */
#ifndef AUD_DEV_CFG_INTERNAL_H
#define AUD_DEV_CFG_INTERNAL_H

#include <stddef.h>

#include "aud_dev_cfg.h"
#include "aud_log.h"

#define AUD_DEVCFG_TRACE(...) AudmTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define AUD_DEVCFG_NULL_TRACE(function, name) \
    AUD_DEVCFG_TRACE("[%s]Check pointer Failed ! %s is NULL ~!", (function), (name))

/* Copies text into a field of size bytes: false for null or a text that
 * does not fit (the field left empty). */
bool AudDevCfgCopyText(char *field, size_t size, const char *text);

/* Empties the APA, mixing-strategy and EQ tables and the playback ANS EQ. */
void AudDevCfgResetApa(void);
/* Empties the device capability records, the port-type list and the
 * equipment lists. */
void AudDevCfgResetDevices(void);
/* aud_dev_table.cpp: forgets the equipment lists. */
void AudDevTableResetEquipLists(void);

#endif /* AUD_DEV_CFG_INTERNAL_H */
