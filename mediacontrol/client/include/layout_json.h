/*
 * Layout records of the media-control client and their JSON form.
 *
 * The layout module behind the media-control server describes its screens,
 * their layout trees and the layout modes it offers as JSON text. The
 * readers here turn that text into plain records for the caller; the writers
 * turn a screen description back into text (MediaJson::ToStyledString).
 *
 * Ownership: every pointer in a record owns what it points to (except in
 * NuvzOrizaApplicationTask, which the caller always owns). A record returned
 * by a top-level reader belongs to the caller, who releases it with the
 * matching NuvzOrizaFree* function. A record that the caller builds for a
 * writer stays the caller's; the writer only reads it.
 *
 * The functions keep no state and may run on any thread on distinct records.
 */
#ifndef LAYOUT_JSON_H
#define LAYOUT_JSON_H

#include <stdint.h>

#include "nuvi_base.h"

class MediaJson;

/* Media-control result codes returned by the flat interface. */
#ifndef NUVI_MEDIA_ERR_PARAM
#define NUVI_MEDIA_ERR_PARAM 16010004u
#endif
#ifndef NUVI_MEDIA_ERR_RESPONSE
#define NUVI_MEDIA_ERR_RESPONSE 16010006u
#endif

/* Most background views a screen-information document may carry. */
#define NUVZ_ORIZA_MAX_BACKGROUND_VIEWS 1000

typedef enum {
    NUVZ_ORIZA_LAYOUT_INVAILD = 0,
    NUVZ_ORIZA_LAYOUT_FULL = 256,
    NUVZ_ORIZA_LAYOUT_PIP_LT = 512,
    NUVZ_ORIZA_LAYOUT_PIP_RT = 513,
    NUVZ_ORIZA_LAYOUT_PIP_LB = 514,
    NUVZ_ORIZA_LAYOUT_PIP_RB = 515,
    NUVZ_ORIZA_LAYOUT_LR = 768,
    NUVZ_ORIZA_LAYOUT_POP2_UBBS = 769,
    NUVZ_ORIZA_LAYOUT_POP2_LBRS = 770,
    NUVZ_ORIZA_LAYOUT_POP2_LERE = 771,
    NUVZ_ORIZA_LAYOUT_POP3_LB1RS2 = 1024,
    NUVZ_ORIZA_LAYOUT_POP3_US2BB1 = 1025,
    NUVZ_ORIZA_LAYOUT_POP3_UB1BS2 = 1026,
    NUVZ_ORIZA_LAYOUT_VIP_LBRS = 1280,
    NUVZ_ORIZA_LAYOUT_VIP_UBBS = 1281,
    NUVZ_ORIZA_LAYOUT_VIP_USBB = 1282,
    NUVZ_ORIZA_LAYOUT_GALLERY = 1536,
    NUVZ_ORIZA_LAYOUT_MULTI_SPLIT = 1537,
    NUVZ_ORIZA_LAYOUT_FLEX = 1792,
    NUVZ_ORIZA_LAYOUT_EXTEND_US1BS2 = 2048,
    NUVZ_ORIZA_LAYOUT_EXTEND_LTB_RSBS = 2049,
    NUVZ_ORIZA_LAYOUT_EXTEND_LTB_RTB_LBB_RBS4 = 2050,
    NUVZ_ORIZA_LAYOUT_EXTEND_LTB_RTB_LBS4_RBS4 = 2051,
    NUVZ_ORIZA_LAYOUT_EXTEND_MTB_LTS2_RTS2_BS8 = 2052,
    NUVZ_ORIZA_LAYOUT_USERDEFINE = 3840,
} NuvzOrizaLayoutMode;

typedef enum {
    NUVZ_ORIZA_VIEW_INVALID = 0,
    NUVZ_ORIZA_VIEW_LOC_VID = 0x100,
    NUVZ_ORIZA_VIEW_RMT_VID = 0x101,
    NUVZ_ORIZA_VIEW_LOC_AUX = 0x102,
    NUVZ_ORIZA_VIEW_RMT_AUX = 0x103,
    NUVZ_ORIZA_VIEW_APP = 0x200,
    NUVZ_ORIZA_VIEW_WB = 0x300,
    NUVZ_ORIZA_VIEW_ANNOT = 0x301,
    NUVZ_ORIZA_VIEW_WIRLESS = 0x302,
    NUVZ_ORIZA_VIEW_WIRED = 0x303,
    NUVZ_ORIZA_VIEW_REMOTE_WB = 0x304,
    NUVZ_ORIZA_VIEW_HOME = 0x400,
    NUVZ_ORIZA_VIEW_PREVIEW = 0x500,
    NUVZ_ORIZA_VIEW_COLOR_TEST = 0x501,
    NUVZ_ORIZA_VIEW_LOC_LOOP = 0x502,
} NuvzOrizaViewType;

/* Largest values the readers accept. */
#define NUVZ_ORIZA_LAYOUT_MODE_MAX 3840u
#define NUVZ_ORIZA_VIEW_TYPE_MAX 0x502u
#define NUVZ_ORIZA_SCALE_MODE_MAX 3u
#define NUVZ_ORIZA_DISPLAY_ATTR_MAX 3u
#define NUVZ_ORIZA_RENDER_MODE_MAX 1u

typedef int32_t NuvzOrizaDisplayAttr;

typedef struct {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} NuvzOrizaRect;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaRect) == 16, "a rect is four 32-bit values");

typedef struct {
    char* packageName; /* owned text, or none */
    char* className;   /* owned text, or none */
} NuvzOrizaApplicationInfo;

/* Given by callers; never owned by the library. */
typedef struct {
    const char* packageName;
    const char* className;
    int32_t taskId;
} NuvzOrizaApplicationTask;

typedef struct {
    int32_t viewType; /* NuvzOrizaViewType */
    int32_t scaleMode;
    int32_t horizontalOff;
    int32_t verticalOff;
} NuvzOrizaViewAttr;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaViewAttr) == 16, "view attributes are four 32-bit values");

typedef struct {
    NuvzOrizaViewAttr viewAttr;
    uint32_t streamId;
    uint32_t isLocked : 1;
    uint32_t isDisplayReady : 1;
} NuvzOrizaViewInfo;
NUVI_STATIC_ASSERT(sizeof(NuvzOrizaViewInfo) == 24, "view information is 24 bytes");

typedef struct {
    NuvzOrizaRect scaleSize;
    NuvzOrizaDisplayAttr displayAttr;
    uint32_t displayRestriction;
    int32_t renderMode;
    NuvzOrizaApplicationInfo applicationInf;
    int32_t taskId;
    NuvzOrizaViewInfo viewInfo;
} NuvzOrizaView;

/* One node of a layout tree. */
typedef struct tagNuvzOrizaLayout {
    uint32_t viewId;
    int32_t mode; /* NuvzOrizaLayoutMode */
    struct tagNuvzOrizaLayout* largeLayout; /* owned, or none */
    uint8_t maxGridRow;
    uint8_t maxGridColumn;
    uint8_t gridNum; /* cells in use, counted row-major */
    /* None, or maxGridRow row arrays of maxGridColumn cell pointers; a cell
     * may be none. The node owns rows, row arrays and cells. */
    struct tagNuvzOrizaLayout*** gridLayout;
    NuvzOrizaView* content; /* owned, or none */

    /* Builds the grid of a node whose counts are set: row arrays for every
     * row and zero-filled cells for the first gridNum positions. 0, or -1
     * when a count is 0, the grid is smaller than gridNum or memory runs out
     * (then nothing stays allocated and gridLayout is none). */
    NUVI_API int layout_helper();
} NuvzOrizaLayout;

typedef struct {
    uint32_t screenId;
    uint32_t screenWidth;
    uint32_t screenHeight;
    uint32_t isSwitched : 1;
    uint32_t isCloned : 1;
    uint32_t isEnable : 1;
    uint32_t isOperable : 1;
    uint32_t canSwitch : 1;
    NuvzOrizaLayout foregroundLayout;
    NuvzOrizaLayout* floatingLayout; /* owned, or none */
} NuvzOrizaScreen;

typedef struct {
    uint32_t streamId;
    int32_t viewType; /* NuvzOrizaViewType */
    NuvzOrizaApplicationInfo applicationInf;
    int32_t taskId;
} NuvzOrizaBackgroundView;

typedef struct {
    NuvzOrizaScreen* primaryScreen;   /* owned, or none */
    NuvzOrizaScreen* secondaryScreen; /* owned, or none */
    int32_t backgroundViewCount;
    NuvzOrizaBackgroundView* backgroundView; /* owned array, or none */
} NuvzOrizaScreenInfo;

typedef struct {
    uint32_t mode; /* NuvzOrizaLayoutMode value */
    bool isEnable;
    uint32_t viewCount;
    NuvzOrizaViewInfo* contentInfo; /* owned array of viewCount, or none */
} NuvzOrizaAvailableMode;

typedef struct {
    uint32_t screenId;
    uint32_t modeCount;
    NuvzOrizaAvailableMode* availableModeInfo; /* owned array, or none */
    uint32_t userDefineLayoutCount;
    NuvzOrizaAvailableMode* userDefineLayout; /* owned array, or none */
} NuvzOrizaAvailableLayout;

NUVI_EXTERN_C_BEGIN

/* Reads a screen-information document. 0: *screenInf holds a new record
 * that the caller frees with NuvzOrizaFreeScreenInfo. NUVI_MEDIA_ERR_PARAM:
 * an argument is missing, the text does not parse or memory runs out.
 * NUVI_MEDIA_ERR_RESPONSE: the document breaks a rule. On failure
 * *screenInf is left unchanged. */
NUVI_API uint32_t NuvzOrizaDeserializeScreenInfo(const char* json, NuvzOrizaScreenInfo** screenInf);

/* Writes the screen-information document of a caller's record. 0: the
 * caller frees *serializedInfo with NuvzOrizaFreeScreenSerializedInfo;
 * otherwise -1 and *serializedInfo is untouched. */
NUVI_API int NuvzOrizaSerializeScreenInfo(const NuvzOrizaScreenInfo* info, char** serializedInfo);

/* Each frees what the matching call returned and sets the pointer to none. */
NUVI_API void NuvzOrizaFreeScreenSerializedInfo(char** serializedInfo);
NUVI_API void NuvzOrizaFreeScreenInfo(NuvzOrizaScreenInfo** screenInf);
NUVI_API void NuvzOrizaFreeAvailableLayoutInfo(NuvzOrizaAvailableLayout** availableInf);

/* Reserved: the first does nothing, the second does nothing and gives -1. */
NUVI_API void NuvzOrizaFreeViewList(void);
NUVI_API int NuvzOrizaDeserializeViewList(void);

NUVI_EXTERN_C_END

/* Reads an available-layout document. 0: *availableInf holds a new record
 * that the caller frees with NuvzOrizaFreeAvailableLayoutInfo; -1 otherwise
 * (*availableInf untouched). */
NUVI_API int DeserializeAvailableInfo(const char* json, NuvzOrizaAvailableLayout** availableInf);

/* Readers: fill a zero-filled record from an object; a key that is absent
 * leaves its field as it is. 0, or -1 when a rule fails. */
NUVI_API int DeserializeRect(const MediaJson& object, NuvzOrizaRect& rect);
NUVI_API int DeserializeApplicationInfo(const MediaJson& object, NuvzOrizaApplicationInfo& info);
NUVI_API int DeserializeViewAttr(const MediaJson& object, NuvzOrizaViewAttr& attr);
NUVI_API int DeserializeViewInfo(const MediaJson& object, NuvzOrizaViewInfo& info);
NUVI_API int DeserializeView(const MediaJson& object, NuvzOrizaView& view);
NUVI_API int DeserializeBackgroundView(const MediaJson& object, NuvzOrizaBackgroundView& view);
NUVI_API int DeserializeAvailableModeInfo(const MediaJson& object, NuvzOrizaAvailableMode& mode);
NUVI_API int DeserializeAvailableLayout(const MediaJson& object, NuvzOrizaAvailableLayout& layout);
NUVI_API int DeserializeLayout(const MediaJson& object, NuvzOrizaLayout& layout);
NUVI_API int DeserializeForegroundLayout(const MediaJson& screenObject, NuvzOrizaScreen& screen);
NUVI_API int DeserializeScreen(const MediaJson& object, NuvzOrizaScreen& screen);
NUVI_API int DeserializeScreenInfo(const MediaJson& object, NuvzOrizaScreenInfo& info);

/* Writers: add the record's keys as members of node. 0; SerializeScreenInfo
 * gives -1 when background views are counted but the array is missing. */
NUVI_API int SerializeRect(MediaJson& node, const NuvzOrizaRect& rect);
NUVI_API int SerializeApplicationInfo(MediaJson& node, const NuvzOrizaApplicationInfo& info);
NUVI_API int SerializeViewAttr(MediaJson& node, const NuvzOrizaViewAttr& attr);
NUVI_API int SerializeViewInfo(MediaJson& node, const NuvzOrizaViewInfo& info);
NUVI_API int SerializeView(MediaJson& node, const NuvzOrizaView& view);
NUVI_API int SerializeLayout(MediaJson& node, const NuvzOrizaLayout& layout);
NUVI_API int SerializeScreen(MediaJson& node, const NuvzOrizaScreen& screen);
NUVI_API int SerializeBackgroundView(MediaJson& node, const NuvzOrizaBackgroundView& view);
NUVI_API int SerializeScreenInfo(MediaJson& node, const NuvzOrizaScreenInfo& info);

/* Release what a record owns (not the record itself); every freed pointer
 * becomes none and counts stay as they are. */
NUVI_API void FreeApplicationInfo(NuvzOrizaApplicationInfo& info);
NUVI_API void FreeView(NuvzOrizaView& view);
NUVI_API void FreeBackgroundView(NuvzOrizaBackgroundView& view);
NUVI_API void FreeLayout(NuvzOrizaLayout& layout);
NUVI_API void FreeScreen(NuvzOrizaScreen& screen);
NUVI_API void FreeScreenInfo(NuvzOrizaScreenInfo& info);
NUVI_API void FreeAvailableModeInfo(NuvzOrizaAvailableMode& mode);
NUVI_API void FreeAvailableLayout(NuvzOrizaAvailableLayout& layout);

#endif /* LAYOUT_JSON_H */
