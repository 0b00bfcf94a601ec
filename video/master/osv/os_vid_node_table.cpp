/*
 * The constant port tables and the node property table (os_vid_node_table.h).
 */
#include "os_vid_node_table.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "os_vid_internal.h"

namespace {

// A run of nodes of one type, with first and last both included. The number in a node's name
// counts from first, so node 30 is DEC_3.
struct NodeRange {
    u32 type;
    const char *name;
    u32 first;
    u32 last;
};

// In the order the table is named.
const NodeRange kRanges[] = {
    {OS_E_NODE_VI, "VI", 0, 15},
    {OS_E_NODE_TEST, "TEST", 17, 25},
    {OS_E_NODE_TEST, "MOUSE", 60, 60},
    {OS_E_NODE_DEC, "DEC", 27, 58},
    {OS_E_NODE_DATA_AUX_IN, "DATA_AUX_IN", 62, 64},
    {OS_E_NODE_SCREEN_IN, "SCREEN_IN", 66, 69},
    {OS_E_NODE_ESHARE_IN, "ESHARE_IN", 71, 71},
    {OS_E_NODE_VIRTUAL_IN, "VIRTUAL_IN", 94, 104},
    {OS_E_NODE_CAST_IN, "CAST_IN", 105, 106},
    {OS_E_NODE_ZIR_AUX_IN, "ZIR_AUX_IN", 85, 93},
    {OS_E_NODE_VGS, "VGS", 176, 185},
    {OS_E_NODE_VPSS_GRP, "VPSS_GRP", 187, 314},
    {OS_E_NODE_VPSS_CHN, "VPSS_CHN", 316, 827},
    {OS_E_NODE_LOCAL_OUT, "LOCAL_OUT", 109, 114},
    {OS_E_NODE_MSC_OUT, "MSC_OUT", 116, 116},
    {OS_E_NODE_ENC, "ENC", 118, 133},
    {OS_E_NODE_UVC, "UVC", 135, 144},
    {OS_E_NODE_DATA_AUX_OUT, "DATA_AUX_OUT", 146, 147},
    {OS_E_NODE_WEB_CAP, "WEB_CAP", 149, 150},
    {OS_E_NODE_AI_OUT, "AI_OUT", 152, 156},
    {OS_E_NODE_EQUIP_OUT, "EQUIP_OUT", 158, 160},
    {OS_E_NODE_VO_CHN, "VO_0_CHN", 829, 892},
    {OS_E_NODE_VO_CHN, "VO_1_CHN", 894, 957},
    {OS_E_NODE_VIRTUAL_OUT, "VIRTUAL_OUT", 162, 172},
    {OS_E_NODE_VIRTUAL_CAM, "VIRTUAL_CAM", 174, 174},
};

// Two node types may share a link type, as DATA_AUX_IN and ESHARE_IN share 4, so the pairing
// cannot be reversed.
struct VlinkTypeOf {
    u32 nodeType;
    u32 vlinkType;
};

const VlinkTypeOf kVlinkTypes[] = {
    {OS_E_NODE_VI, 0},           {OS_E_NODE_ZIR_AUX_IN, 1},   {OS_E_NODE_TEST, 2},        {OS_E_NODE_DEC, 3},
    {OS_E_NODE_DATA_AUX_IN, 4},  {OS_E_NODE_SCREEN_IN, 5},    {OS_E_NODE_ESHARE_IN, 4},   {OS_E_NODE_VIRTUAL_IN, 27},
    {OS_E_NODE_CAST_IN, 7},      {OS_E_NODE_ENC, 10},         {OS_E_NODE_UVC, 11},        {OS_E_NODE_MSC_OUT, 18},
    {OS_E_NODE_VO_CHN, 13},      {OS_E_NODE_WEB_CAP, 16},     {OS_E_NODE_AI_OUT, 17},     {OS_E_NODE_VIRTUAL_OUT, 28},
    {OS_E_NODE_VIRTUAL_CAM, 29}, {OS_E_NODE_VGS, 24},         {OS_E_NODE_VPSS_GRP, 25},   {OS_E_NODE_VPSS_CHN, 26},
};

// Ports first to last, both included, with the same properties; PortTable expands a row into one
// entry for each port.
struct PortRow {
    u32 first;
    u32 last;
    u32 kind;
    u32 layerStack;
    u32 fmt;
};

// Ports 72 to 77 are left out, so from port 78 on an entry's index is lower than its port number;
// FindPort allows for that.
const PortRow kViRows[] = {
    {0, 0, 1, 0, 4},   {1, 4, 1, 1, 4},   {5, 5, 1, 0, 4},   {6, 15, 1, 1, 4},  {16, 16, 36, 9, 4},
    {17, 25, 2, 9, 3}, {26, 57, 3, 9, 3}, {58, 58, 8, 9, 9}, {59, 61, 4, 9, 3}, {62, 65, 5, 9, 3},
    {66, 66, 6, 9, 3}, {67, 67, 31, 9, 4}, {68, 71, 31, 9, 3}, {78, 78, 32, 9, 3}, {79, 87, 1, 9, 3},
    {88, 88, 7, 9, 4}, {89, 100, 7, 9, 3},
};

// Runs from 0 to 57 without a gap, so index and port number agree here.
const PortRow kVoRows[] = {
    {0, 0, 14, 0, 4},   {1, 1, 14, 2, 4},   {2, 3, 14, 1, 4},   {4, 4, 14, 9, 4},   {5, 5, 11, 9, 4},
    {6, 6, 15, 9, 3},   {7, 7, 36, 9, 4},   {8, 23, 12, 9, 3},  {24, 33, 13, 9, 3}, {34, 35, 17, 9, 3},
    {36, 37, 20, 9, 3}, {38, 42, 21, 9, 3}, {43, 45, 22, 9, 3}, {46, 46, 23, 9, 4}, {47, 56, 23, 9, 3},
    {57, 57, 24, 9, 3},
};

struct WorkRow {
    u32 first;
    u32 last;
    u32 workType;
};

// Port 7 has no row; OsvGetVoWorkTypeByVoPort turns it away before searching.
const WorkRow kWorkRows[] = {
    {0, 6, 2}, {8, 23, 0}, {24, 33, 1}, {34, 35, 5}, {36, 37, 3}, {38, 42, 4}, {43, 45, 6}, {46, 56, 7}, {57, 57, 8},
};

// Expands the rows once, at construction. Slots left over stay zero and so carry port 0, but the
// real port 0 sits in slot 0 and is found first.
template <size_t N>
struct PortTable {
    tagOS_S_PORT_ENTRY entries[N] = {};
    template <size_t R>
    explicit PortTable(const PortRow (&rows)[R])
    {
        size_t at = 0;
        for (const PortRow &row : rows) {
            // The bound on the index keeps rows that hold more than N ports from writing past the
            // array.
            for (u32 port = row.first; port <= row.last && at < N; port++) {
                entries[at++] = {port, row.kind, row.layerStack, row.fmt};
            }
        }
    }
};

const PortTable<OS_VI_PORT_NUM> g_viTable(kViRows);
const PortTable<OS_VO_PORT_NUM> g_voTable(kVoRows);

// Port to node; OS_NODE_NONE where a port has no node.
struct PortMaps {
    u32 vi[OS_VI_PORT_NUM + 1];
    u32 vo[OS_VO_PORT_NUM + 1];
    PortMaps()
    {
        // Filled first so that ports the steps below skip, such as 72 to 77, are reported as
        // having no node.
        for (u32 p = 0; p <= OS_VI_PORT_NUM; p++) {
            vi[p] = OS_NODE_NONE;
        }
        for (u32 p = 0; p <= 25; p++) {
            vi[p] = p;
        }
        // The 32 ports 26 to 57 land on nodes 27 to 58, the DEC range; node 26 belongs to no
        // range, hence the shift by one.
        for (u32 p = 26; p <= 57; p++) {
            vi[p] = p + 1;
        }
        // Ports 58 to 67 follow no single offset and are listed one by one: port 58 gives node 60,
        // port 66 gives node 71.
        const u32 mid[] = {60, 62, 63, 64, 66, 67, 68, 69, 71, 73};
        for (u32 i = 0; i < 10; i++) {
            vi[58 + i] = mid[i];
        }
        for (u32 p = 68; p <= 71; p++) {
            vi[p] = p + 6;
        }
        // Port 79 gives 85, the first ZIR_AUX_IN node, and port 88 gives 94, the first VIRTUAL_IN
        // node.
        for (u32 p = 78; p <= 100; p++) {
            vi[p] = p + 6;
        }
        vi[101] = 108;
        const struct {
            u32 first, last, node;
        } vo_rows[] = {{0, 5, 109},    {6, 6, 116},    {7, 7, 115},    {8, 23, 118},   {24, 33, 135}, {34, 35, 146},
                       {36, 37, 149}, {38, 42, 152}, {43, 45, 158}, {46, 56, 162}, {57, 58, 174}};
        // The rows cover ports 0 to 58 without a gap. Port 10 falls in the row starting at 8 and
        // gives 118 + 2 = 120.
        for (const auto &r : vo_rows) {
            for (u32 p = r.first; p <= r.last; p++) {
                vo[p] = r.node + (p - r.first);
            }
        }
    }
};

const PortMaps g_maps;

tagOS_S_NODE_PROP g_nodes[OS_NODE_NUM];
std::once_flag g_nodesNamed;

template <size_t N>
const tagOS_S_PORT_ENTRY *FindPort(const tagOS_S_PORT_ENTRY (&entries)[N], u32 port)
{
    if (port >= N) {
        return nullptr;
    }
    // Direct hit where index and port agree, which in the input table holds up to port 71. Port 80
    // sits at index 74 while slot 80 holds port 86, so it takes the scan below.
    if (entries[port].port == port) {
        return &entries[port];
    }
    for (const tagOS_S_PORT_ENTRY &entry : entries) {
        if (entry.port == port) {
            return &entry;
        }
    }
    return nullptr;
}

void NameNodes()
{
    std::memset(g_nodes, 0, sizeof(g_nodes));
    for (tagOS_S_NODE_PROP &node : g_nodes) {
        // Nodes in the gaps between ranges, such as 16 and 26, keep this type, so the switch and
        // searches by type find no match for them.
        node.enNodeType = OS_E_NODE_BUTT;
    }
    for (const NodeRange &range : kRanges) {
        for (u32 node = range.first; node <= range.last; node++) {
            u32 at = node - range.first;
            tagOS_S_NODE_PROP &prop = g_nodes[node];
            // Four channel nodes make up one group: node 321 has at = 5 and is named
            // VPSS_GRP_1_VPSS_CHN_1.
            int n = range.type == OS_E_NODE_VPSS_CHN
                        ? std::snprintf(prop.szName, sizeof(prop.szName), "VPSS_GRP_%u_%s_%u", at / 4, range.name, at % 4)
                        : std::snprintf(prop.szName, sizeof(prop.szName), "%s_%u", range.name, at);
            // A name that is too long is cut and still terminated by snprintf, so it is only
            // logged and the type is set all the same.
            if (n < 0 || static_cast<size_t>(n) >= sizeof(prop.szName)) {
                OSV_ERR_TRACE("snprintf_s failed.");
            }
            prop.enNodeType = range.type;
        }
    }
}

}  // namespace

extern "C" {

// Because of call_once a second start-up leaves the table alone, and whatever was written into the
// node properties since the first one survives.
void OsvInitNodeTable(void)
{
    std::call_once(g_nodesNamed, NameNodes);
}

// Returns a pointer into the shared table itself, so a change made through it is seen by all
// users, or null for an index past the end. Until OsvInitNodeTable has run the entries are all
// zero.
tagOS_S_NODE_PROP *OsGetNodePropByIdx(u32 node)
{
    return node < OS_NODE_NUM ? &g_nodes[node] : nullptr;
}

const tagOS_S_PORT_ENTRY *OsGetViTableByPort(u32 port)
{
    return FindPort(g_viTable.entries, port);
}

const tagOS_S_PORT_ENTRY *OsGetVoTableByPort(u32 port)
{
    return FindPort(g_voTable.entries, port);
}

// Looks the port up in kWorkRows: port 30 lies in {24, 33, 1} and gives 1. On an error workType is
// not written.
u32 OsvGetVoWorkTypeByVoPort(u32 voPort, u32 *workType)
{
    if (workType == nullptr || voPort == 7 || voPort >= OS_VO_PORT_NUM) {
        OSV_INFO_TRACE("invalid param! voPort = %u.", voPort);
        return JVQV_ERR;
    }
    for (const WorkRow &row : kWorkRows) {
        if (voPort >= row.first && voPort <= row.last) {
            *workType = row.workType;
            return JVQV_OK;
        }
    }
    OSV_ERR_TRACE("GetVoWorkTypeByVoPort found none! voPort = %u.", voPort);
    return JVQV_ERR;
}

// The type read from the node table chooses the base to subtract, so the table has to be filled
// first. SCREEN_IN and ESHARE_IN count on from the 62 of DATA_AUX_IN, and CAST_IN from the 94 of
// VIRTUAL_IN: node 66 gives 4 and node 105 gives 11.
u32 NuviVideoGetInputPortByNode(u32 node, u32 *channel)
{
    if (channel == nullptr) {
        OSV_ERR_TRACE("null videoPort!");
        return JVQV_ERR;
    }
    const tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_ERR_TRACE("null nodeProp!");
        return JVQV_ERR;
    }
    switch (prop->enNodeType) {
        case OS_E_NODE_VI:
        case OS_E_NODE_ZIR_AUX_IN:
            *channel = node;
            return JVQV_OK;
        case OS_E_NODE_TEST:
            *channel = node - 17;
            return JVQV_OK;
        case OS_E_NODE_DEC:
            *channel = node - 27;
            return JVQV_OK;
        case OS_E_NODE_DATA_AUX_IN:
        case OS_E_NODE_SCREEN_IN:
        case OS_E_NODE_ESHARE_IN:
            *channel = node - 62;
            return JVQV_OK;
        case OS_E_NODE_VIRTUAL_IN:
        case OS_E_NODE_CAST_IN:
            *channel = node - 94;
            return JVQV_OK;
        default:
            OSV_ERR_TRACE("no match nodeType! nodeType is [%d].", static_cast<int>(prop->enNodeType));
            return JVQV_ERR;
    }
}

u32 NuviVideoGetOutputPortByNode(u32 node, u32 *channel)
{
    if (channel == nullptr) {
        OSV_ERR_TRACE("null videoPort!");
        return JVQV_ERR;
    }
    const tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_ERR_TRACE("null nodeProp!");
        return JVQV_ERR;
    }
    // A base need not be the first node of its type. UVC begins at node 135 but counts from 119,
    // so its first channel is 16, right after the encoder's 0 to 15. In the same way AI_OUT node
    // 152 gives 2, after the 0 and 1 of WEB_CAP.
    static const struct {
        u32 type;
        u32 base;
    } kBases[] = {{OS_E_NODE_ENC, 118},     {OS_E_NODE_UVC, 119},         {OS_E_NODE_VO_CHN, 109},
                  {OS_E_NODE_WEB_CAP, 149}, {OS_E_NODE_AI_OUT, 150},      {OS_E_NODE_VIRTUAL_OUT, 162},
                  {OS_E_NODE_VIRTUAL_CAM, 174}};
    for (const auto &b : kBases) {
        if (prop->enNodeType == b.type) {
            *channel = node - b.base;
            return JVQV_OK;
        }
    }
    return JVQV_ERR;
}

u32 OsvCheckFmt(const BVM_VideoFormat *format)
{
    if (format == nullptr) {
        return JVQV_ERR;
    }
    u32 w = format->stPixel.width;
    u32 h = format->stPixel.height;
    u32 f = format->stPixel.frameRate;
    // Comparing the longer and the shorter side treats portrait and landscape alike: 1080 x 1920
    // at 60 passes just as 1920 x 1080 does, while 100 x 100 fails because its longer side is
    // under 128.
    u32 longSide = w > h ? w : h;
    u32 shortSide = w > h ? h : w;
    if (longSide >= 128 && longSide <= 5500 && shortSide >= 90 && shortSide <= 3500 && f >= 1 && f <= 200) {
        return JVQV_OK;
    }
    OSV_ERR_TRACE("W-H-F [%u-%u-%d] ERR ", w, h, static_cast<int>(f));
    return JVQV_ERR;
}

// Layers 0 to 10 give 33 to 43, 199999 to 200010 give 43 to 54, and 269999 to 270007 give 55 to
// 63; the one special layer gives 0. For any other layer the output is left untouched.
u32 OsvConvertVoLayer2Pri(u32 layer, u32 *priority)
{
    if (priority == nullptr) {
        OSV_ERR_TRACE("ConvertVoLayer2Pri input null, layer[%u].", layer);
        return JVQV_ERR;
    }
    if (layer == 999666) {
        *priority = 0;
        OSV_INFO_TRACE("special proc: layer[%u] *priority[%d].", layer, 0);
        return JVQV_OK;
    }
    if (layer <= 10) {
        *priority = layer + 33;
    } else if (layer >= 199999 && layer <= 200010) {
        *priority = layer - 199956;
    } else if (layer >= 269999 && layer <= 270007) {
        *priority = layer - 269944;
    } else {
        OSV_ERR_TRACE("ConvertVoLayer2Pri fail, layer[%u].", layer);
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("ConvertVoLayer2Pri ok, layer[%u] *priority[%u].", layer, *priority);
    return JVQV_OK;
}

u32 OsvGetNodeIdxByVi(u32 viPort, u32 *node)
{
    // The test is "greater than" because the map has one slot more than OS_VI_PORT_NUM.
    if (node == nullptr || viPort > OS_VI_PORT_NUM || g_maps.vi[viPort] == OS_NODE_NONE) {
        return JVQV_ERR;
    }
    *node = g_maps.vi[viPort];
    return JVQV_OK;
}

u32 OsvGetNodeIdxByVo(u32 voPort, u32 *node)
{
    if (node == nullptr || voPort > OS_VO_PORT_NUM) {
        return JVQV_ERR;
    }
    *node = g_maps.vo[voPort];
    return JVQV_OK;
}

// Searches the forward map, so the two directions cannot disagree: node 27 leads back to port 26.
u32 OsvGetViPortByNode(u32 node, u32 *viPort)
{
    if (viPort == nullptr) {
        return JVQV_ERR;
    }
    for (u32 p = 0; p <= OS_VI_PORT_NUM; p++) {
        // Without the second test a caller passing OS_NODE_NONE would get the first port that has
        // no node.
        if (g_maps.vi[p] == node && node != OS_NODE_NONE) {
            *viPort = p;
            return JVQV_OK;
        }
    }
    return JVQV_ERR;
}

// Nodes that no output port maps to, such as the VPSS ones, end in an error and leave voPort
// unwritten.
u32 OsvGetVoByNodeIdx(u32 node, u32 *voPort)
{
    if (voPort == nullptr) {
        return JVQV_ERR;
    }
    for (u32 p = 0; p <= OS_VO_PORT_NUM; p++) {
        if (g_maps.vo[p] == node) {
            *voPort = p;
            return JVQV_OK;
        }
    }
    return JVQV_ERR;
}

// Types without a row, LOCAL_OUT and EQUIP_OUT among them, give OS_VLINK_TYPE_NONE, so a caller
// has to be ready for that value.
u32 OsvNodeTypeToVlinkType(u32 nodeType)
{
    for (const VlinkTypeOf &t : kVlinkTypes) {
        if (t.nodeType == nodeType) {
            return t.vlinkType;
        }
    }
    return OS_VLINK_TYPE_NONE;
}

}  // extern "C"
