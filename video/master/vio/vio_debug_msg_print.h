/*
 * The printers of recorded VIO message payloads (vio_debug_msg_print.cpp):
 * per message id, the payload record sent field by field to a debug
 * connection as "name = value" lines. Each printer copies the payload into
 * a record of its own and formats in a buffer of the call, so printers may
 * run on any thread at once; a recorded copy is taken under the message
 * record's lock before it is printed.
 */
#ifndef VIO_DEBUG_MSG_PRINT_H
#define VIO_DEBUG_MSG_PRINT_H

#include "vio_internal.h"

/* The debug commands' output piece: at most 9215 characters and the end. */
#define VIO_DBG_OUT_BUF_LEN 9216u
#define VIO_MSG_PRINTER_NUM 14u

/* The dual-input layout record: the layout, then a pair per sub-picture. */
typedef struct {
    u32 udwCapHandle;
    u32 bBasePicInput;
} VIO_S_DUALVI_SUBPIC;
#define VIO_DUALVI_SUBPIC_NUM 2u
typedef struct {
    u32 udwRectMode;
    u32 udwSubPicMode;
    VIO_S_DUALVI_SUBPIC astSubPic[VIO_DUALVI_SUBPIC_NUM];
} VIO_S_DUALVI_RECT;
NUVI_STATIC_ASSERT(sizeof(VIO_S_DUALVI_RECT) == 24, "VIO_S_DUALVI_RECT is 24 bytes");

/* The local-loop record: four bytes, then five words. */
typedef struct {
    u8 ucLoopEnable;
    u8 ucVidPro;
    u8 ucVidProfile;
    u8 ucFrameRate;
    u32 udwBandwidth;
    u32 udwCapHandle;
    u32 udwVoPort;
    u32 encStrmNo;
    u32 decStrmNo;
} VIO_S_LOOP_UNCONF;
NUVI_STATIC_ASSERT(sizeof(VIO_S_LOOP_UNCONF) == 24, "VIO_S_LOOP_UNCONF is 24 bytes");

typedef void (*VioMsgPrinter)(u32 connA, u32 connB, const void *payload);

extern "C" {
NUVI_API void VIO_PrintInputSetStruct(u32 connA, u32 connB, const void *payload);
NUVI_API void VIO_PrintDualViSetStruct(u32 connA, u32 connB, const void *payload);
NUVI_API void VIO_PrintOutputSetStruct(u32 connA, u32 connB, const void *payload);
NUVI_API void VIO_PrintVoMultipicStruct(u32 connA, u32 connB, const void *payload);
NUVI_API void VIO_PrintConnectStruct(u32 connA, u32 connB, const void *payload);
NUVI_API void VIO_PrintLoopUnconfStruct(u32 connA, u32 connB, const void *payload);
NUVI_API void VIO_PrintDecReportFmt(u32 connA, u32 connB, const void *payload);
NUVI_API void VIO_PrintSetEncFormat(u32 connA, u32 connB, const void *payload);
NUVI_API void VIO_PrintSetDynamicWpStm(u32 connA, u32 connB, const void *payload);
NUVI_API void VioPrintSetUvcParamStruct(u32 connA, u32 connB, const void *payload);
NUVI_API void VioPrintSetUvcExParamStruct(u32 connA, u32 connB, const void *payload);
NUVI_API void VioPrintEncParamStruct(u32 connA, u32 connB, const void *payload);

/* The printer of a message id, or null when the id has none. */
NUVI_API VioMsgPrinter VIO_GetMsgPrinter(u32 msgId);
/* Prints payload through the printer of msgId: 0, or 1 (nothing printed)
 * when the id has no printer. payload holds at least the printer's record. */
NUVI_API u32 VIO_PrintMsgContent(u32 connA, u32 connB, u32 msgId, const void *payload);
/* Prints payload copy index of the message record: 1 when the index is
 * above 999, the record is absent or the copy's id has no printer; else 0. */
NUVI_API u32 VioMsgPrintRecordContent(u32 connA, u32 connB, u32 index);
}

#endif /* VIO_DEBUG_MSG_PRINT_H */
