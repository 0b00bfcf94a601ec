/*
 * The port and node tables: the kind of each input and output port, the
 * node types with their node ranges and video link types, the property
 * record the engine keeps for each of its 959 nodes, and the small rules the
 * configuration applies to ports (format check, layer priority, work type,
 * node-to-channel numbers). Records change only inside a configuration pass.
 */
#ifndef OS_VID_NODE_TABLE_H
#define OS_VID_NODE_TABLE_H

#include "os_vid_param.h"

#define OS_NODE_NUM 959u
#define OS_NODE_NONE 959u          /* "no node" in link entries and maps */
#define OS_NODE_TYPE_NONE 36u      /* the kind of a node no range names */
#define OS_VLINK_TYPE_NONE 31u     /* a video link type no table holds */
#define OS_NODE_LINK_MAX 40u
#define OS_NODE_NAME_LEN 32u

/* Engine node types (TagOsENodeType). */
enum TagOsENodeType : u32 {
    OS_E_NODE_VI = 0,
    OS_E_NODE_ZIR_AUX_IN = 1,
    OS_E_NODE_TEST = 2,
    OS_E_NODE_DEC = 3,
    OS_E_NODE_DATA_AUX_IN = 4,
    OS_E_NODE_SCREEN_IN = 5,
    OS_E_NODE_ESHARE_IN = 6,
    OS_E_NODE_VIRTUAL_IN = 7,
    OS_E_NODE_CAST_IN = 9,
    OS_E_NODE_ENC = 12,
    OS_E_NODE_UVC = 13,
    OS_E_NODE_LOCAL_OUT = 14,
    OS_E_NODE_MSC_OUT = 15,
    OS_E_NODE_VO_CHN = 16,
    OS_E_NODE_DATA_AUX_OUT = 17,
    OS_E_NODE_WEB_CAP = 20,
    OS_E_NODE_AI_OUT = 21,
    OS_E_NODE_EQUIP_OUT = 22,
    OS_E_NODE_VIRTUAL_OUT = 23,
    OS_E_NODE_VIRTUAL_CAM = 24,
    OS_E_NODE_VGS = 33,
    OS_E_NODE_VPSS_GRP = 34,
    OS_E_NODE_VPSS_CHN = 35,
    OS_E_NODE_BUTT = 36,
};

typedef struct {
    u32 node;  /* OS_NODE_NONE: none */
    u32 subImg;
    u32 valid; /* 1: in use */
} tagOS_S_NODE_LINK;

typedef struct {
    u32 interlaced;
    u32 mode;
    u32 pixelFormat;
    u32 width;
    u32 height;
    u32 frameRate;
    u32 srcFrameRate;
    u32 reserved0;
    u32 srcImg;
    u32 viPort;
    u32 voPort;
    u32 layerStack;
    u32 layer;
    u32 reserved1;
    u32 dstLeft;
    u32 dstTop;
    u32 dstRight;
    u32 dstBottom;
    u32 fmt;
    u32 freeze;
    u32 option;
    u32 gpu;
    u32 memc;
    u32 windowByte;
    u32 colorDepth;
    u32 colorSpace;
    u32 colorGamut;
    u32 dynamicRange;
} tagOS_S_NODE_PIC_INFO;
NUVI_STATIC_ASSERT(sizeof(tagOS_S_NODE_PIC_INFO) == 28 * 4, "picture information is 28 words");

typedef struct {
    u32 bOpen;
    u32 openCnt;
    u32 closeCnt;
    u32 updateCnt;
    u32 bindCnt;
    u32 unbindCnt;
    u32 bindParentCnt;
    u32 unbindParentCnt;
    u32 bLink;
    u32 parentNum;
    u32 childNum;
    tagOS_S_NODE_LINK parents[OS_NODE_LINK_MAX];
    tagOS_S_NODE_LINK children[OS_NODE_LINK_MAX];
    u32 enNodeType;
    char szName[OS_NODE_NAME_LEN];
    tagOS_S_NODE_PIC_INFO inInfo;
    tagOS_S_NODE_PIC_INFO outInfo;
    u32 ImgNo;
    tagOS_S_TEST_PIC_PARAM testPic;
    u32 camId;
    u32 slaveCfgCnt;
    u32 reserved[3];
} tagOS_S_NODE_PROP;

/* A port table entry: the port, its kind (a node type, or the port-only
 * kinds 8, 11, 31, 32), its layer stack and pixel format code. */
typedef struct {
    u32 port;
    u32 kind;
    u32 layerStack;
    u32 fmt;
} tagOS_S_PORT_ENTRY;

extern "C" {
/* Zeroes and names the node table; once per process. */
NUVI_API void OsvInitNodeTable(void);
NUVI_API tagOS_S_NODE_PROP *OsGetNodePropByIdx(u32 node);
NUVI_API const tagOS_S_PORT_ENTRY *OsGetViTableByPort(u32 port);
NUVI_API const tagOS_S_PORT_ENTRY *OsGetVoTableByPort(u32 port);
NUVI_API u32 OsvGetVoWorkTypeByVoPort(u32 voPort, u32 *workType);
NUVI_API u32 NuviVideoGetInputPortByNode(u32 node, u32 *channel);
NUVI_API u32 NuviVideoGetOutputPortByNode(u32 node, u32 *channel);
NUVI_API u32 OsvCheckFmt(const BVM_VideoFormat *format);
NUVI_API u32 OsvConvertVoLayer2Pri(u32 layer, u32 *priority);
/* The port-to-node maps (input 101 and output 58 included) and their
 * reverse: 0, or 1 for a number outside the map or a null out-pointer. */
NUVI_API u32 OsvGetNodeIdxByVi(u32 viPort, u32 *node);
NUVI_API u32 OsvGetNodeIdxByVo(u32 voPort, u32 *node);
NUVI_API u32 OsvGetViPortByNode(u32 node, u32 *viPort);
NUVI_API u32 OsvGetVoByNodeIdx(u32 node, u32 *voPort);
/* The video link type of an engine node type; OS_VLINK_TYPE_NONE for none. */
NUVI_API u32 OsvNodeTypeToVlinkType(u32 nodeType);
}

#endif /* OS_VID_NODE_TABLE_H */
