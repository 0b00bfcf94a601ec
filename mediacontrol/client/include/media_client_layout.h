/*
 * Media-control client: layout and view requests, the layout-request
 * builder and the view lookups over layout records.
 *
 * The requests attach streams to views, hide, maximise or cancel views,
 * switch, clone or query screens, open or return to applications, set the
 * layout policy and read the output capabilities and policy; each is one
 * message to the server task (request ids in media_client.h). The builder
 * makes the JSON text of a layout request that NuvzOrizaUpdateLayoutMode
 * sends as "layoutInf"; the lookups only read records of layout_json.h.
 *
 * Ownership: a layout request belongs to the caller from
 * NuvzOrizaCreateLayoutRequest to NuvzOrizaFreeLayoutRequest; records that
 * the reading calls return belong to the caller (layout_json.h). Requests
 * hold no locks: one caller uses a request at a time.
 */
#ifndef MEDIA_CLIENT_LAYOUT_H
#define MEDIA_CLIENT_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

#include "media_client.h"
#include "layout_json.h"

/* A view's placement as SET_VIEW_ATTRIBUTE carries it (48 bytes). */
typedef struct {
    int32_t viewType;      /* NuvzOrizaViewType */
    uint32_t viewParam;    /* handed to the layout module with the view type */
    uint8_t reserved[32];  /* sent unchanged, read nowhere */
    uint8_t isSelectScreen;
    uint8_t pad[3];
    uint32_t screenId;
} NuvzOrizaViewFeatures;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaViewFeatures) == 48, "view features are 48 bytes");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaViewFeatures, viewParam) == 4, "viewParam at 4");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaViewFeatures, isSelectScreen) == 40, "isSelectScreen at 40");
NUVI_STATIC_ASSERT(offsetof(NuvzOrizaViewFeatures, screenId) == 44, "screenId at 44");

/* Passed to the layout module unchanged. */
typedef int32_t NuvzOrizaLayoutPolicy;

typedef enum {
    NUVZ_ORIZA_OUTPUT_POLICY_FIXED = 0,        /* "output_policy_fixed" */
    NUVZ_ORIZA_OUTPUT_POLICY_LARGE_SMALL = 1,  /* "output_policy_large_small" */
    NUVZ_ORIZA_OUTPUT_POLICY_CLONE = 2,        /* "output_policy_clone" */
    NUVZ_ORIZA_OUTPUT_POLICY_SINGLE = 3,       /* "output_policy_single" */
    NUVZ_ORIZA_OUTPUT_POLICY_AUX_PRIORITY = 4, /* "output_policy_aux_priority" */
    NUVZ_ORIZA_OUTPUT_POLICY_INVALID = 5,      /* the query failed */
} NuvzOrizaOutputPolicy;
#define NUVZ_ORIZA_OUTPUT_POLICY_COUNT 5u

/* One flag per output policy (indexed by its value): 1 when the server
 * supports it. All 0 when the server refuses the query. */
typedef struct {
    uint8_t supported[NUVZ_ORIZA_OUTPUT_POLICY_COUNT];
} NuvzOrizaOutputCapabilities;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaOutputCapabilities) == 5, "output capabilities are five bytes");

/* A layout request: its mode and its JSON text (owned, NUL-terminated,
 * none until text is set). Only the builder below writes the text. */
typedef struct {
    NuvzOrizaLayoutMode mode;
    char *layoutInf;
} NuvzOrizaLayoutRequest;

NUVI_EXTERN_C_BEGIN

/* ---- layout and view requests ---- */
/* A missing features record is refused (nothing is sent). */
NUVI_API void NuvzOrizaSetViewAttribute(u32 streamId, const NuvzOrizaViewFeatures *features);
/* Not available: -1, nothing is sent. */
NUVI_API int NuvzOrizaRequestForegroundLayout(void);
NUVI_API int NuvzOrizaRequestFloatingLayout(void);
NUVI_API void NuvzOrizaCancelLayout(u32 viewId);
/* 0 when queued; -1 for a missing request, a mode without a grid row, a
 * request text that does not parse, or a failed send. */
NUVI_API int NuvzOrizaUpdateLayoutMode(u32 viewId, const NuvzOrizaLayoutRequest *layoutMode);
/* 0: *screenInf holds a new record (NuvzOrizaFreeScreenInfo). A missing
 * pointer or a bad reply: NUVI_MEDIA_ERR_RESPONSE; else the send's code.
 * *screenInf is unchanged on failure. */
NUVI_API u32 NuvzOrizaGetScreenInfo(NuvzOrizaScreenInfo **screenInf);
NUVI_API void NuvzOrizaSwitchFloatingView(u32 viewId);
/* False when the server cannot be asked or its reply is not one byte. */
NUVI_API bool NuvzOrizaCanSwitchScreen(void);
NUVI_API void NuvzOrizaSwitchScreen(void);
NUVI_API void NuvzOrizaCloneScreen(bool clone);
NUVI_API void NuvzOrizaHideView(u32 viewId, bool hidden);
/* Does nothing. */
NUVI_API void NuvzOrizaUpdateView(void);
/* 0 when queued, else -1. Missing names are sent as "". */
NUVI_API int NuvzOrizaOpenApplication(const NuvzOrizaApplicationTask *applicationTask);
/* The server's "result" unchanged, or -1. */
NUVI_API int NuvzOrizaReturnApplicationView(const NuvzOrizaApplicationTask *applicationTask);
NUVI_API void NuvzOrizaReturnHomeView(void);
NUVI_API void NuvzOrizaMaximizeView(u32 viewId);
NUVI_API void NuvzOrizaClearViewAttribute(u32 streamId, NuvzOrizaViewType viewType);
NUVI_API void NuvzOrizaReplaceViewStream(u32 streamId, u32 replacedStrmId);
/* 0: *availableInf holds a new record (NuvzOrizaFreeAvailableLayoutInfo); -1 otherwise. */
NUVI_API int NuvzOrizaGetAvailableLayoutInfo(NuvzOrizaAvailableLayout **availableInf);
/* 0 when queued, else -1. */
NUVI_API u32 NuvzOrizaSetLayoutPolicy(NuvzOrizaLayoutPolicy policy);
/* 0 and the five flags; -1 (record untouched) on any failure. */
NUVI_API int NuvzOrizaGetOutputCapabilities(NuvzOrizaOutputCapabilities *capabilities);
/* The server's policy, or NUVZ_ORIZA_OUTPUT_POLICY_INVALID. */
NUVI_API NuvzOrizaOutputPolicy NuvzOrizaGetOutputPolicy(void);

/* ---- layout-request builder ---- */
/* A new request, or none for a mode without a row in MediaCliLayoutGrid or
 * rows and columns outside the mode's grid. */
NUVI_API NuvzOrizaLayoutRequest *NuvzOrizaCreateLayoutRequest(NuvzOrizaLayoutMode mode, int rows, int columns);
/* Each gives 0 or -1; on -1 the request's text is as it was. */
NUVI_API int NuvzOrizaSetLargeViewToLayoutRequest(NuvzOrizaLayoutRequest *request, const NuvzOrizaViewInfo *largeView);
NUVI_API int NuvzOrizaSetGridViewToLayoutRequest(NuvzOrizaLayoutRequest *request, int column, int row,
                                                 const NuvzOrizaViewInfo *view);
NUVI_API int NuvzOrizaSetSubLargeLayout(NuvzOrizaLayoutRequest *request, const NuvzOrizaLayoutRequest *largeLayout);
NUVI_API int NuvzOrizaSetSubGridLayout(NuvzOrizaLayoutRequest *request, int column, int row,
                                       const NuvzOrizaLayoutRequest *subLayout);
/* Frees the text and the request and sets *request to none. */
NUVI_API void NuvzOrizaFreeLayoutRequest(NuvzOrizaLayoutRequest **request);

/* ---- view lookups ---- */
/* The node that holds content of viewType (ContainerOfViewType), or none. */
NUVI_API const NuvzOrizaLayout *NuvzOrizaGetViewTypeInLayout(const NuvzOrizaScreen *screen,
                                                            NuvzOrizaViewType viewType);
/* 0 and *viewInfo filled when the application's view is found in a
 * foreground layout or among the background views; NUVI_MEDIA_ERR_PARAM
 * when it is not (or for bad arguments); -1 when background views are
 * counted but missing. */
NUVI_API u32 NuvzOrizaGetViewInfoByApplication(const NuvzOrizaScreenInfo *screenInfo,
                                               const NuvzOrizaApplicationTask *task, NuvzOrizaViewInfo *viewInfo);

NUVI_EXTERN_C_END

/* Searches the foreground layout, then the floating one. A node holding the
 * type is the result; a hit inside a large layout or a grid cell is that
 * node, unless the node found is a full-mode node: then the node searched. */
NUVI_API const NuvzOrizaLayout *ContainerOfViewType(const NuvzOrizaScreen *screen, NuvzOrizaViewType viewType);

#endif /* MEDIA_CLIENT_LAYOUT_H */
