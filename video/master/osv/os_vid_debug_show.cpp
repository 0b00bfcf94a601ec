/*
 * The "osv show" and "osv dump" commands (os_vid_debug_cmd.h): the link
 * tables of the open input nodes, the port tables, the open nodes, the test
 * counters, the old and new port records and their sub-images. Everything
 * printed is first copied under the configuration lock, so a pass never
 * changes a record while it is printed.
 */
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "os_vid_config.h"
#include "os_vid_config_pass.h"
#include "os_vid_debug.h"
#include "os_vid_debug_cmd.h"
#include "os_vid_graph.h"
#include "os_vid_internal.h"
#include "os_vid_overlay.h"

namespace {

#define OSV_TEST_CNT_NUM 200u
#define OSV_STACK_NUM 400u
#define OSV_LINK_TABLE_LEN 7680u
#define OSV_LINK_HEAD_LEN 128u
#define OSV_LINK_DEPTH_MAX 15u
#define OSV_LINK_CHILD_MAX 30u
#define OSV_DUMP_LEN 3699u
#define OSV_VI_NO_TABLE 16u
#define OSV_VO_NO_TABLE 7u
#define OSV_SURFACE_FIRST_A 869u
#define OSV_SURFACE_LAST_A 893u
#define OSV_SURFACE_FIRST_B 934u
#define OSV_SURFACE_LAST_B 958u

std::atomic<u32> g_ulOsvtest[OSV_TEST_CNT_NUM];

struct StackEntry {
    u32 depth;
    u32 node;
};
StackEntry g_stack[OSV_STACK_NUM];
std::atomic_flag g_stackUsed = ATOMIC_FLAG_INIT;

const char kShowHelp[] =
    "example:\nshow 1|2 ..\nshow 1 :  show link info \nshow 2 :  show vio info \nshow 4 :  show die where \nshow 5 :  "
    "show vivo old info \nshow 6 :  show vivo new info \nshow 7 :  show vo old sub img \nshow 8 :  show vo new sub "
    "img \nshow 9 :  show surface \n";
}  // namespace

const char g_osvDumpHelp[] =
    "example:\n         osv dump 0: dump all open node\n         osv dump 1 <enum> : dump node\n            >> <enum> "
    ": [0~958], node id\n";

namespace {

// What a command prints, copied under the configuration lock.
struct Snapshot {
    std::vector<tagOS_S_NODE_PROP> nodes;
    std::vector<tagOS_S_VI_PARAM> viOld, viNew;
    std::vector<tagOS_S_VO_PARAM> voOld, voNew;

    Snapshot() : nodes(OS_NODE_NUM), viOld(OS_VI_PORT_NUM), viNew(OS_VI_PORT_NUM), voOld(OS_VO_PORT_NUM),
                 voNew(OS_VO_PORT_NUM)
    {
        std::lock_guard<std::mutex> hold(OsvGetConfigLock());
        for (u32 i = 0; i < OS_NODE_NUM; i++) {
            nodes[i] = *OsGetNodePropByIdx(i);
        }
        PortConfig &store = PortConfig::Instance();
        for (u32 p = 0; p < OS_VI_PORT_NUM; p++) {
            viOld[p] = *store.GetViOldParamByPort(p);
            viNew[p] = *store.GetViNewParamByPort(p);
        }
        for (u32 p = 0; p < OS_VO_PORT_NUM; p++) {
            voOld[p] = *store.GetVoOldParamByPort(p);
            voNew[p] = *store.GetVoNewParamByPort(p);
        }
    }

    const tagOS_S_NODE_PROP *Node(u32 node) const { return node < OS_NODE_NUM ? &nodes[node] : nullptr; }
};

// The children of node in the snapshot, at most max.
u32 Children(const tagOS_S_NODE_PROP &prop, u32 *out, u32 max)
{
    u32 n = 0;
    for (u32 i = 0; i < OS_NODE_LINK_MAX && n < max; i++) {
        if (prop.children[i].valid != 0) {
            out[n++] = prop.children[i].node;
        }
    }
    return n;
}

void AppendLine(std::string &table, u32 depth, u32 node, const char *name, bool magenta)
{
    if (depth > OSV_LINK_DEPTH_MAX) {
        OSV_ERR_TRACE("depth[%d] is to max!", static_cast<int>(depth));
        return;
    }
    char line[OSV_LINK_HEAD_LEN + OS_NODE_NAME_LEN + 32];
    int n = std::snprintf(line, sizeof(line), "%*s|-->%03u (\x1b[%sm%s\x1b[0m)\r\n", static_cast<int>(8 * depth), "",
                          node, magenta ? "1;35" : "1;32", name);
    if (n < 0) {
        OSV_DEBUG_LOG("os secure func failed, err = %d!\n", n);
        return;
    }
    table += line;
}

class OutBuf {
public:
    OutBuf(u32 client, u32 channel) : m_out(new (std::nothrow) OsvDbgOut())
    {
        if (m_out != nullptr) {
            m_out->client = client;
            m_out->channel = channel;
        } else {
            OSV_ERR_TRACE("malloc failed!");
        }
    }
    ~OutBuf()
    {
        if (m_out != nullptr) {
            OSV_DbgFlush(m_out.get());
        }
    }
    OutBuf(const OutBuf &) = delete;
    OutBuf &operator=(const OutBuf &) = delete;
    bool Ok() const { return m_out != nullptr; }
    OsvDbgOut *Get() { return m_out.get(); }

private:
    std::unique_ptr<OsvDbgOut> m_out;
};

#define OUT(...) (void)OSV_DbgPrintHelp(out, __VA_ARGS__)

void ShowLink(OsvDbgOut *out, const Snapshot &s)
{
    std::string text = "\n--------------------------------- Show Link begin --------------------------------------\n";
    std::vector<char> table(OSV_LINK_TABLE_LEN);
    for (u32 port = 0; port < OS_VI_PORT_NUM; port++) {
        u32 node = 0;
        if (OsvGetNodeIdxByVi(port, &node) != JVQV_OK || s.nodes[node].bOpen == 0) {
            continue;
        }
        if (OSV_MakeLinkTable(s.nodes.data(), node, table.data(), static_cast<u32>(table.size())) == JVQV_OK) {
            text += table.data();
        } else {
            text += "Query entity link error.\r\n";
        }
    }
    if (text.size() > OSV_DBG_BUF_LEN) {
        text.resize(OSV_DBG_BUF_LEN);
    }
    OSV_DbgFlush(out);
    OSV_DebugSendToClient(out->client, out->channel, text.c_str(), static_cast<i32>(text.size()));
}

void ShowPorts(OsvDbgOut *out, const Snapshot &s)
{
    OUT("Vi Node ImgNo CamId  fmt bOpen Pixel Mode Width Height I fps Sfps RectL RectT RectR RectB Name\n");
    for (u32 port = 0; port < OS_VI_PORT_NUM; port++) {
        u32 node = 0;
        const tagOS_S_PORT_ENTRY *e = OsGetViTableByPort(port);
        if (port == OSV_VI_NO_TABLE || e == nullptr || OsvGetNodeIdxByVi(port, &node) != JVQV_OK) {
            continue;
        }
        const tagOS_S_NODE_PROP &p = s.nodes[node];
        const tagOS_S_NODE_PIC_INFO &i = p.inInfo;
        OUT("%3u %4u %5u %5u %4u %5u %5u %4u %5u %6u %1u %3u %4u %5u %5u %5u %5u %s\n", port, node, p.ImgNo, p.camId,
            e->fmt, p.bOpen, i.pixelFormat, i.mode, i.width, i.height, i.interlaced, i.frameRate, i.srcFrameRate,
            i.dstLeft, i.dstTop, i.dstRight, i.dstBottom, p.szName);
    }
    OUT("Vo Node ImgNo Layerstack fmt bOpen Pixel Mode Width Height fps RectL RectT RectR RectB Name\n");
    for (u32 port = 0; port < OS_VO_PORT_NUM; port++) {
        u32 node = 0;
        const tagOS_S_PORT_ENTRY *e = OsGetVoTableByPort(port);
        if (port == OSV_VO_NO_TABLE || e == nullptr || OsvGetNodeIdxByVo(port, &node) != JVQV_OK) {
            continue;
        }
        const tagOS_S_NODE_PROP &p = s.nodes[node];
        const tagOS_S_NODE_PIC_INFO &o = p.outInfo;
        OUT("%2u %4u %5u %10u %3u %5u %5u %4u %5u %6u %3u %5u %5u %5u %5u %s\n", port, node, p.ImgNo, e->layerStack,
            e->fmt, p.bOpen, o.pixelFormat, o.mode, o.width, o.height, o.frameRate, o.dstLeft, o.dstTop, o.dstRight,
            o.dstBottom, p.szName);
    }
    OUT("\n------------------------------ Show Opened Node ------------------------------\n");
    OUT("Id enNode  Open Update  Bind UnBind beBind beUnBind Close Type Link pNum cNum    W    H fps  F SCfgCnt Name\n");
    u32 k = 0;
    for (u32 node = 0; node < OS_NODE_NUM; node++) {
        const tagOS_S_NODE_PROP &p = s.nodes[node];
        if (p.bOpen == 0) {
            continue;
        }
        const tagOS_S_NODE_PIC_INFO &o = p.outInfo;
        OUT("%2u %6u %5u %6u %5u %6u %6u %8u %5u %4u %4u %4u %4u %4u %4u %3u %2u %7u %s\n", k++, node, p.openCnt,
            p.updateCnt, p.bindCnt, p.unbindCnt, p.bindParentCnt, p.unbindParentCnt, p.closeCnt, p.enNodeType, p.bLink,
            p.parentNum, p.childNum, o.width, o.height, o.frameRate, o.fmt, p.slaveCfgCnt, p.szName);
    }
}

void ShowCounters(OsvDbgOut *out)
{
    for (u32 i = 0; i < OSV_TEST_CNT_NUM; i += 5) {
        OUT("t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u\r\n", i, g_ulOsvtest[i].load(), i + 1,
            g_ulOsvtest[i + 1].load(), i + 2, g_ulOsvtest[i + 2].load(), i + 3, g_ulOsvtest[i + 3].load(), i + 4,
            g_ulOsvtest[i + 4].load());
    }
}

const char *NodeName(const Snapshot &s, bool vi, u32 port)
{
    u32 node = 0;
    bool found = vi ? OsvGetNodeIdxByVi(port, &node) == JVQV_OK : OsvGetNodeIdxByVo(port, &node) == JVQV_OK;
    return found && node < OS_NODE_NUM ? s.nodes[node].szName : "-";
}

void ShowViParams(OsvDbgOut *out, const Snapshot &s, const std::vector<tagOS_S_VI_PARAM> &recs, bool skip16)
{
    OUT("Vi Node ImgNo Enable Type Width Height I fps Pixel Mirror Flip Mode Format mipiLane Cpu Name\n");
    for (u32 port = 0; port < OS_VI_PORT_NUM; port++) {
        if (skip16 && port == OSV_VI_NO_TABLE) {
            continue;
        }
        u32 node = OS_NODE_NONE;
        (void)OsvGetNodeIdxByVi(port, &node);
        const tagOS_S_VI_PARAM &r = recs[port];
        const BVM_VideoPixel &px = r.format.stPixel;
        OUT("%3u %4u %5u %6u %4u %5u %6u %1u %3u %5u %6u %4u %4u %6u %8u %3u %s\n", port, node, r.ImgNo, r.bEnable,
            r.enViPortType, px.width, px.height, px.interlaced ? 1u : 0u, px.frameRate, px.pixelFormat, r.bMirror,
            r.flip, r.format.mode, r.format.imgFormat, r.format.mipiLaneNum, r.ulCpuId, NodeName(s, true, port));
    }
}

void ShowVoParams(OsvDbgOut *out, const Snapshot &s, const std::vector<tagOS_S_VO_PARAM> &recs)
{
    OUT("Vo Node ImgNo Enable Type Width Height fps Pixel Mode Full UpEnc Magic Stack Gallery OnTop Cpu Plug Name\n");
    for (u32 port = 0; port < OS_VO_PORT_NUM; port++) {
        u32 node = OS_NODE_NONE;
        (void)OsvGetNodeIdxByVo(port, &node);
        const tagOS_S_VO_PARAM &r = recs[port];
        const BVM_VideoPixel &px = r.format.stPixel;
        OUT("%2u %4u %5u %6u %4u %5u %6u %3u %5u %4u %4u %5u %5u %5d %7u %5u %3u %4u %s\n", port, node, r.ImgNo,
            r.bEnable, r.enVoPortType, px.width, px.height, px.frameRate, px.pixelFormat, r.format.mode, r.bFull,
            r.bUpdateEnc, r.MagicNum, r.layerStack, r.follow, r.videoOnTop, r.ulCpuId, r.format.status,
            NodeName(s, false, port));
    }
}

void ShowNewExtras(OsvDbgOut *out)
{
    OUT("Idx Vi Enable RfData RfPara Width Height RectL RectT RectR RectB OverlayCfgCnt    configTime\n");
    char when[OSV_OVERLAY_TIME_LEN] = {};
    OSV_GetOverlayCfgTime(when, sizeof(when));
    for (u32 i = 0; i < OSV_OVERLAY_NUM; i++) {
        const OsvOverlayParam *o = OsvGetOverlayParamByIdx(i);
        if (o == nullptr) {
            continue;
        }
        OUT("%3u %2u %6u %6u %6u %5u %6u %5u %5u %5u %5u %13u %s\n", i, OsvGetOverlayVi(), o->enable, o->refreshData,
            o->refreshParam, o->width, o->height, o->left, o->top, o->right, o->bottom, OSV_GetOverlayCfgCnt(), when);
    }
    OUT("Idx MovType MovSpeed\n");
    for (u32 i = 0; i < OSV_CAP_MOV_NUM; i++) {
        const OsvCapMovParam *m = OsvGetCapMovParamByIdx(i);
        if (m != nullptr) {
            OUT("%3u %7u %8u\n", i, m->movType, m->movSpeed);
        }
    }
    const OsvCapMovParam *roll = OsvGetRollMidCapParam();
    if (roll != nullptr) {
        OUT("roll %7u %8u\n", roll->movType, roll->movSpeed);
    }
}

void ShowSubImgs(OsvDbgOut *out, const Snapshot &s, const std::vector<tagOS_S_VO_PARAM> &recs, bool withFreeze)
{
    OUT("viPort viName SrcImg SrcL SrcT SrcR SrcB Full DstL DstT DstR DstB Jitter Layer%s voPort subIdx W H fps Stack "
        "voImg OnTop Plug voName\n",
        withFreeze ? " Freeze" : "");
    for (u32 port = 0; port < OS_VO_PORT_NUM; port++) {
        const tagOS_S_VO_PARAM &r = recs[port];
        u32 n = r.ulSubPicNum < OS_VO_SUB_IMG_MAX ? r.ulSubPicNum : OS_VO_SUB_IMG_MAX;
        for (u32 i = 0; i < n; i++) {
            const tagOS_S_SUB_IMG &u = r.aSubImg[i];
            char freeze[16] = "";
            if (withFreeze) {
                std::snprintf(freeze, sizeof(freeze), " %6u", u.freeze);
            }
            OUT("%6u %s %6u %4d %4d %4d %4d %4u %4d %4d %4d %4d %6u %5u%s %6u %6u %u %u %u %5d %5u %5u %4u %s\n",
                u.viPort, NodeName(s, true, u.viPort), u.SrcImg, u.srcLeft, u.srcTop, u.srcRight, u.srcBottom,
                u.fullScreen, u.dstLeft, u.dstTop, u.dstRight, u.dstBottom, u.jitter, u.layer, freeze, port, i,
                r.format.stPixel.width, r.format.stPixel.height, r.format.stPixel.frameRate, r.layerStack, r.ImgNo,
                r.videoOnTop, r.format.status, NodeName(s, false, port));
        }
    }
}

void ShowSurfaces(OsvDbgOut *out, const Snapshot &s)
{
    OUT("Idx Node DstL DstT DstR DstB Width Height Vi       ViName SrcImg Vo Idx SfLayer Open Link Name\n");
    u32 k = 0;
    for (u32 node = OSV_SURFACE_FIRST_A; node <= OSV_SURFACE_LAST_B; node++) {
        if (node > OSV_SURFACE_LAST_A && node < OSV_SURFACE_FIRST_B) {
            continue;
        }
        const tagOS_S_NODE_PROP &p = s.nodes[node];
        if (p.bOpen == 0) {
            continue;
        }
        const tagOS_S_NODE_PIC_INFO &o = p.outInfo;
        OUT("%3u %4u %4u %4u %4u %4u %5u %6u %2u %12s %6u %2u %3u %7u %4u %4u %s\n", k++, node, o.dstLeft, o.dstTop,
            o.dstRight, o.dstBottom, o.width, o.height, o.viPort, NodeName(s, true, o.viPort), o.srcImg, o.voPort,
            o.layer, o.layerStack, p.bOpen, p.bLink, p.szName);
    }
}

#undef OUT

typedef void (*ShowFn)(OsvDbgOut *out, const Snapshot &s);

struct ShowRow {
    u32 id;
    ShowFn fn;
};

const ShowRow g_osvShowFunc[] = {
    {1, ShowLink},
    {2, ShowPorts},
    {4, [](OsvDbgOut *out, const Snapshot &) { ShowCounters(out); }},
    {5,
     [](OsvDbgOut *out, const Snapshot &s) {
         ShowViParams(out, s, s.viOld, false);
         ShowVoParams(out, s, s.voOld);
     }},
    {6,
     [](OsvDbgOut *out, const Snapshot &s) {
         ShowViParams(out, s, s.viNew, true);
         ShowNewExtras(out);
         ShowVoParams(out, s, s.voNew);
     }},
    {7, [](OsvDbgOut *out, const Snapshot &s) { ShowSubImgs(out, s, s.voOld, false); }},
    {8, [](OsvDbgOut *out, const Snapshot &s) { ShowSubImgs(out, s, s.voNew, true); }},
    {9, ShowSurfaces},
};

// One node's dump into out; 0, or 1 when the link could not dump it.
u32 DumpOne(OsvDbgOut *out, const tagOS_S_NODE_PROP &prop, u32 node)
{
    std::unique_ptr<char[]> buf(new (std::nothrow) char[OSV_DUMP_LEN + 1]());
    if (buf == nullptr) {
        OSV_ERR_TRACE("malloc failed!");
        return JVQV_ERR;
    }
    if (NuviVideoDumpNode(node, prop.enNodeType, buf.get(), OSV_DUMP_LEN) != JVQV_OK) {
        return JVQV_ERR;
    }
    buf[OSV_DUMP_LEN] = '\0';
    OSV_DbgFlush(out);
    OSV_DebugSendToClient(out->client, out->channel, buf.get(), static_cast<i32>(std::strlen(buf.get())));
    return JVQV_OK;
}

}  // namespace

extern "C" {

void OSV_RecTest(u32 i)
{
    if (i < OSV_TEST_CNT_NUM) {
        g_ulOsvtest[i].fetch_add(1);
    }
}

void OSV_RecSet(u32 i, u32 value)
{
    if (i < OSV_TEST_CNT_NUM) {
        g_ulOsvtest[i].store(value);
    }
}

u32 OSV_GetRecTest(u32 i)
{
    return i < OSV_TEST_CNT_NUM ? g_ulOsvtest[i].load() : 0;
}

u32 OSV_MakeLinkTable(const tagOS_S_NODE_PROP *nodes, u32 root, char *buffer, u32 size)
{
    if (nodes == nullptr || buffer == nullptr || size == 0 || root >= OS_NODE_NUM) {
        return JVQV_ERR;
    }
    if (g_stackUsed.test_and_set()) {
        OSV_ERR_TRACE("OSV InitStack: Stack using error.");
        return JVQV_ERR;
    }
    std::string table = "\r\n";
    char line[OS_NODE_NAME_LEN + 32];
    std::snprintf(line, sizeof(line), "%03u (\x1b[1;32m%s\x1b[0m)\r\n", root, nodes[root].szName);
    table += line;
    u32 top = 0;
    u32 current = root;
    u32 depth = 1;
    bool magenta = true;
    u32 ret = JVQV_OK;
    for (;;) {
        u32 kids[OSV_LINK_CHILD_MAX];
        u32 n = Children(nodes[current], kids, OSV_LINK_CHILD_MAX);
        if (n > 0) {
            AppendLine(table, depth, kids[0], nodes[kids[0]].szName, magenta);
            magenta = !magenta;
            for (u32 i = n; i-- > 1;) {
                if (top < OSV_STACK_NUM) {
                    g_stack[top++] = {depth, kids[i]};
                }
            }
            current = kids[0];
            depth++;
            continue;
        }
        if (top == 0) {
            break;
        }
        StackEntry next = g_stack[--top];
        if (next.node >= OS_NODE_NUM) {
            ret = JVQV_ERR;  // a node without property
            break;
        }
        AppendLine(table, next.depth, next.node, nodes[next.node].szName, magenta);
        magenta = !magenta;
        current = next.node;
        depth = next.depth + 1;
    }
    g_stackUsed.clear();
    if (ret != JVQV_OK) {
        return ret;
    }
    const char *text = table.size() < size ? table.c_str() : "Over lenght.\r\n";
    std::snprintf(buffer, size, "%s", text);
    return JVQV_OK;
}

u32 OSV_DbgShow(i32 argc, char **argv, u32 client, u32 channel)
{
    OutBuf out(client, channel);
    if (!out.Ok()) {
        return JVQV_ERR;
    }
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) {
        (void)OSV_DbgPrintHelp(out.Get(), "%s", kShowHelp);
        return JVQV_OK;
    }
    u32 id = OSV_Char2Uint(argv[0]);
    if (id == OSV_CHAR2UINT_FAIL) {
        OSV_ERR_TRACE("osv debug show, Char2Uint failed!");
        return JVQV_ERR;
    }
    for (const ShowRow &row : g_osvShowFunc) {
        if (row.id == id && argc == 1) {
            std::unique_ptr<Snapshot> s(new (std::nothrow) Snapshot());
            if (s == nullptr) {
                OSV_ERR_TRACE("malloc failed!");
                return JVQV_ERR;
            }
            row.fn(out.Get(), *s);
            return JVQV_OK;
        }
    }
    (void)OSV_DbgPrintHelp(out.Get(), "%s", kShowHelp);
    return JVQV_OK;
}

u32 OSV_DbgDump(i32 argc, char **argv, u32 client, u32 channel)
{
    OutBuf out(client, channel);
    if (!out.Ok()) {
        return JVQV_ERR;
    }
    u32 sub = argc >= 1 && argv != nullptr ? OSV_Char2Uint(argv[0]) : OSV_CHAR2UINT_FAIL;
    if (sub == 0 && argc == 1) {
        std::unique_ptr<Snapshot> s(new (std::nothrow) Snapshot());
        if (s == nullptr) {
            OSV_ERR_TRACE("malloc failed!");
            return JVQV_ERR;
        }
        (void)OSV_DbgPrintHelp(out.Get(), "------------------------------- Dump Node Info "
                                          "Start-------------------------------\n");
        for (u32 node = 0; node < OS_NODE_NUM; node++) {
            if (s->nodes[node].bOpen != 0) {
                (void)DumpOne(out.Get(), s->nodes[node], node);
            }
        }
        (void)OSV_DbgPrintHelp(out.Get(), "------------------------------ Dump Node Info End "
                                          "-------------------------------\n");
        return JVQV_OK;
    }
    u32 node = argc == 2 && argv[1] != nullptr ? OSV_Char2Uint(argv[1]) : OSV_CHAR2UINT_FAIL;
    if (sub == 1 && argc == 2 && node < OS_NODE_NUM) {
        tagOS_S_NODE_PROP prop;
        {
            std::lock_guard<std::mutex> hold(OsvGetConfigLock());
            prop = *OsGetNodePropByIdx(node);
        }
        (void)OSV_DbgPrintHelp(out.Get(), "--------------------------------- Dump Node info "
                                          "----------------------------------\n");
        if (prop.bOpen == 0) {
            (void)OSV_DbgPrintHelp(out.Get(), "Node[%d] is not open \n", static_cast<int>(node));
        } else if (DumpOne(out.Get(), prop, node) != JVQV_OK) {
            (void)OSV_DbgPrintHelp(out.Get(), "OSV_DumpNode Node[%d] fail \n", static_cast<int>(node));
        }
        return JVQV_OK;
    }
    (void)OSV_DbgPrintHelp(out.Get(), "%s", g_osvDumpHelp);
    return JVQV_OK;
}

}  // extern "C"
