/*
 * Audio device tables: lookups over the device capability records, the
 * plug and in-use flags with their change reports to the master control
 * task, the equipment lists by sub-device number, and equipment listings
 * for the debug commands.
 *
 * A record pointer that a lookup returns is used while holding the device
 * capability lock (AudmDevCapGuard, aud_dev_cfg.h); the updates take it
 * themselves and send their report after releasing it.
 */
#ifndef AUD_DEV_TABLE_H
#define AUD_DEV_TABLE_H

#include <stdbool.h>
#include <wchar.h>

#include "aud_common.h"
#include "aud_dev_cfg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_EQUIP_LIST_NUM 120u

typedef struct {
    u32 equipId;
    const char *name; /* the sub-device name */
} AudEquipEntry;

typedef struct {
    AudEquipEntry entries[AUD_EQUIP_LIST_NUM];
    u32 count;
} AudEquipList;

/* ---- lookups: null (or the end value) when nothing matches ---- */
/* The first record with that port id. */
AudInDeviceCap *AudioGetDeviceInPort(u32 portId);
AudOutDeviceCap *AudioGetDeviceOutPort(u32 portId);
/* The first record whose adaptId is that port value. */
AudInDeviceCap *AudioGetInCapacityByInPort(u32 port);
AudOutDeviceCap *AudioGetOutPortCap(u32 port);
/* The first record whose device id equals id; null for a null id. */
AudInDeviceCap *AudioGetInCapByDeviceId(const wchar_t *id);
AudOutDeviceCap *AudioGetOutCapByDeviceId(const wchar_t *id);
/* The first input record with a sub-device of that input equipment. */
AudInDeviceCap *AudioGetInCapacityByEquip(u32 equip);
/* The plug flag of the first record with that adaptId; 0 when none. */
u8 AudioGetInPortPlug(u32 port);
u8 AudioGetOutPortPlug(u32 port);
/* The equipment of a sub-device number; AUD_INPUT_EQUIP_NUM /
 * AUD_OUTPUT_EQUIP_NUM above the list or when not registered. */
u32 AudioGetDeviceInputEquip(u32 subDev);
u32 AudioGetDeviceOutputEquip(u32 subDev);

/* ---- updates ---- */
/* Store the flag of the first record with that adaptId when it differs,
 * log it and report it to the master (for a port id other than 0).
 * Output ports above 54 are ignored. */
void AudioUpdateInPortPlug(u32 port, u32 plugged);
void AudioUpdateInPortUse(u32 port, u32 inUse);
void AudioUpdateOutPortPlug(u32 port, u32 plugged);
void AudioUpdateOutPortUse(u32 port, u32 inUse);
/* Build the equipment list once. */
void AudioLoadInputEquipList(void);
void AudioLoadOutputEquipList(void);

/* ---- listing and printing ---- */
/* Appends one entry per sub-device of every valid record (at most
 * AUD_EQUIP_LIST_NUM in all), skipping built-in microphones when asked.
 * The names point into the records. */
void AudioLoadInputLists(AudEquipList *list, bool skipInnerMics);
void AudioLoadOutputLists(AudEquipList *list);
bool AudioCheckEquipId(const AudEquipList *list, u32 equip);
void AudioPrintEquipLists(const AudEquipList *list, AudStrBuff *buffer, const char *title);

NUVI_EXTERN_C_END

#endif /* AUD_DEV_TABLE_H */
