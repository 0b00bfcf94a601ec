/*
 * The stand-in video link library: every export of the library's C
 * interface, answering as the library's stubs do, with the calls recorded.
 */
#include "vlink_standin.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>

#include "nuvi_video_data_container.h"
#include "nuvi_video_vlink_api.h"

namespace {

struct State {
    std::mutex lock;
    std::vector<VlinkStandinCall> calls;       // guarded by lock
    std::map<std::string, int> failures;       // guarded by lock
    std::set<std::pair<u32, u32>> binds;       // guarded by lock
    std::map<u32, size_t> recordSizes;         // guarded by lock
    std::function<int(NuviVideoDisplayWinInfo &)> winReport;  // guarded by lock
};

State &TheState()
{
    static State *state = new State;  // lives to the end, past other statics
    return *state;
}

std::vector<u8> Bytes(const void *p, size_t n)
{
    if (p == nullptr || n == 0) {
        return {};
    }
    const u8 *b = static_cast<const u8 *>(p);
    return std::vector<u8>(b, b + n);
}

template <typename T>
u64 Word(T v)
{
    return static_cast<u64>(v);
}
template <typename T>
u64 Word(T *p)
{
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}

// Records the call; its answer is the named failure, else ok.
int Record(VlinkStandinCall call, int ok)
{
    State &s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    auto failed = s.failures.find(call.name);
    call.result = failed != s.failures.end() ? failed->second : ok;
    int result = call.result;
    s.calls.push_back(std::move(call));
    return result;
}

int Rec(const char *name, std::initializer_list<u64> args, int ok = 0, std::vector<u8> bytes = {})
{
    VlinkStandinCall call;
    call.name = name;
    call.args = args;
    call.bytes = std::move(bytes);
    return Record(std::move(call), ok);
}

size_t RecordSize(u32 linkType)
{
    State &s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.recordSizes.find(linkType);
    return it != s.recordSizes.end() ? it->second : 0;
}

template <u32 T>
int CreateNode(u32 nodeId, void *compParam)
{
    VlinkStandinCall call;
    call.name = "Create";
    call.linkType = T;
    call.args = {nodeId};
    call.bytes = Bytes(compParam, RecordSize(T));
    return Record(std::move(call), compParam != nullptr ? 0 : 1);
}

template <u32 T>
int UpdateNode(u32 nodeId, void *compParam)
{
    VlinkStandinCall call;
    call.name = "Update";
    call.linkType = T;
    call.args = {nodeId};
    call.bytes = Bytes(compParam, RecordSize(T));
    return Record(std::move(call), compParam != nullptr ? 0 : 1);
}

template <u32 T>
int DestroyNode(u32 nodeId)
{
    VlinkStandinCall call;
    call.name = "Destroy";
    call.linkType = T;
    call.args = {nodeId};
    return Record(std::move(call), 0);
}

template <u32 Child, u32 Parent, bool Bind>
int LinkNode(u32 child, u32 parent)
{
    VlinkStandinCall call;
    call.name = Bind ? "Bind" : "Unbind";
    call.linkType = Child;
    call.parentType = Parent;
    call.args = {child, parent};
    State &s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    auto failed = s.failures.find(call.name);
    call.result = failed != s.failures.end() ? failed->second : 0;
    if (call.result == 0) {
        if (Bind) {
            s.binds.insert({child, parent});
        } else {
            s.binds.erase({child, parent});
        }
    }
    int result = call.result;
    s.calls.push_back(std::move(call));
    return result;
}

template <u32 T>
int DumpNode(u32 videoPort, void *buffer, u32 size)
{
    VlinkStandinCall call;
    call.name = "Dump";
    call.linkType = T;
    call.args = {videoPort, Word(buffer), size};
    return Record(std::move(call), 0);
}

tagNuviVideoCreateNodeFun g_create[] = {
    {10, CreateNode<10>}, {29, CreateNode<29>}, {0, CreateNode<0>}, {3, CreateNode<3>},
    {2, CreateNode<2>},   {7, CreateNode<7>},   {13, CreateNode<13>},
};
tagNuviVideoDestroyNodeFun g_destroy[] = {
    {10, DestroyNode<10>}, {29, DestroyNode<29>}, {0, DestroyNode<0>}, {3, DestroyNode<3>},
    {2, DestroyNode<2>},   {13, DestroyNode<13>}, {7, DestroyNode<7>},
};
#define STANDIN_LINKS(B)                                                                                       \
    {                                                                                                          \
        {10, 0, LinkNode<10, 0, B>}, {13, 0, LinkNode<13, 0, B>}, {29, 3, LinkNode<29, 3, B>},                 \
            {29, 2, LinkNode<29, 2, B>}, {10, 2, LinkNode<10, 2, B>}, {13, 2, LinkNode<13, 2, B>},             \
            {10, 7, LinkNode<10, 7, B>}, {13, 3, LinkNode<13, 3, B>}, {10, 4, LinkNode<10, 4, B>},             \
            {13, 4, LinkNode<13, 4, B>},                                                                       \
    }
tagNuviVideoBindNodeFun g_bind[] = STANDIN_LINKS(true);
tagNuviVideoUnBindNodeFun g_unbind[] = STANDIN_LINKS(false);
#undef STANDIN_LINKS
tagNuviVideoUpdateNodeFun g_update[] = {{10, UpdateNode<10>}, {3, UpdateNode<3>}, {13, UpdateNode<13>}, {0, UpdateNode<0>}};
tagNuviVideoDumpNodeFun g_dump[] = {{10, DumpNode<10>}, {3, DumpNode<3>}};

template <typename E, size_t N>
int GetTable(const char *name, E **table, int *count, E (&entries)[N])
{
    int result = Rec(name, {Word(table), Word(count)}, table != nullptr && count != nullptr ? 0 : 1);
    if (result == 0) {
        *table = entries;
        *count = static_cast<int>(N);
    }
    return result;
}

struct Containers {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<DataContainer>> table;  // guarded by lock
};

Containers &TheContainers()
{
    static Containers *containers = new Containers;
    return *containers;
}

}  // namespace

std::shared_ptr<DataContainer> DataContainer::GetInstance(const std::string &name)
{
    Containers &c = TheContainers();
    std::lock_guard<std::mutex> hold(c.lock);
    std::shared_ptr<DataContainer> &slot = c.table[name];
    if (slot == nullptr) {
        slot = std::make_shared<DataContainer>();
    }
    return slot;
}

int DataContainer::ReleaseInstance(const std::string &name)
{
    Containers &c = TheContainers();
    std::lock_guard<std::mutex> hold(c.lock);
    return c.table.erase(name) == 1 ? 0 : 1;
}

std::vector<VlinkStandinCall> VlinkStandinCalls()
{
    State &s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.calls;
}

std::vector<VlinkStandinCall> VlinkStandinCallsOf(const std::string &name)
{
    std::vector<VlinkStandinCall> out;
    for (VlinkStandinCall &call : VlinkStandinCalls()) {
        if (call.name == name) {
            out.push_back(std::move(call));
        }
    }
    return out;
}

void VlinkStandinReset()
{
    State &s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    s.calls.clear();
    s.failures.clear();
    s.binds.clear();
    s.recordSizes.clear();
}

void VlinkStandinFail(const std::string &name, int result)
{
    State &s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    s.failures[name] = result != 0 ? result : 1;
}

void VlinkStandinUnfail(const std::string &name)
{
    State &s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    s.failures.erase(name);
}

std::set<std::pair<u32, u32>> VlinkStandinBinds()
{
    State &s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.binds;
}

void VlinkStandinSetRecordSize(u32 linkType, size_t bytes)
{
    State &s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    s.recordSizes[linkType] = bytes;
}

namespace {

// The last cut-out set per port, read back by the getter.
std::map<u32, tagNuviVideoRect> &CropRects()
{
    static auto *rects = new std::map<u32, tagNuviVideoRect>;
    return *rects;
}

}  // namespace

extern "C" {

int NuviVideoVlinkInit(unsigned int a, unsigned int b, std::function<void()> &ready)
{
    return Rec(__func__, {a, b, Word(static_cast<bool>(ready))});
}
int NuviVideoInitTermType(unsigned int type) { return Rec(__func__, {type}); }
int NuviVideoSetTraceLevel(unsigned char level) { return Rec(__func__, {level}, level <= 4 ? 0 : -1); }
int NuviVideoRegisterTraceCallBack(TagNuviVideoLogType type, void *fn)
{
    return Rec(__func__, {type, Word(fn)}, type <= 2 && fn != nullptr ? 0 : -1);
}
int NuviVideoRegisterTimerHandler(void *fn) { return Rec(__func__, {Word(fn)}); }
int NuviVideoVlinkGetQueHandle(unsigned int node, unsigned int &handle) { return Rec(__func__, {node, Word(&handle)}); }
int NuviVideoVlinkFreezeLastFrame(unsigned int imgNo, bool freeze, std::vector<NuviVideoDefreezeStrategy> &strategies)
{
    return Rec(__func__, {imgNo, Word(freeze), strategies.size()}, 0,
               Bytes(strategies.data(), strategies.size() * sizeof(NuviVideoDefreezeStrategy)));
}
int NuviVideoVlinkAddFilterWindow(unsigned int node, unsigned int count, unsigned long *windows)
{
    return Rec(__func__, {node, count}, 0, Bytes(windows, count * sizeof(unsigned long)));
}
int NuviVideoVlinkDeleteFilterWindow(unsigned int node, unsigned int count, unsigned long *windows)
{
    return Rec(__func__, {node, count}, 0, Bytes(windows, count * sizeof(unsigned long)));
}
int NuviVideoVlinkSetAnnotationStatus(unsigned int node, int id, bool on) { return Rec(__func__, {node, Word(id), on}); }
int NuviVideoVlinkOverlayParamCreate(unsigned int a, unsigned int b, unsigned int &channel, AdaptOverlayType type)
{
    return Rec(__func__, {a, b, Word(&channel), type});
}
int NuviVideoVlinkOverlayParamDestroy(unsigned int channel) { return Rec(__func__, {channel}); }
int NuviVideoVlinkOverlayParamEnable(unsigned int channel, bool on) { return Rec(__func__, {channel, on}); }
int NuviVideoVlinkOverlayParamSet(unsigned int channel, NuviVideoOverlayHeader const *header)
{
    return Rec(__func__, {channel, Word(header)});
}
int NuviVideoVlinkVoSetDefaultImage(unsigned int node, unsigned long window, char const *file)
{
    return Rec(__func__, {node, window}, 0, Bytes(file, file != nullptr ? std::strlen(file) : 0));
}
int NuviVideoVlinkVoStopRender(unsigned int node, unsigned long window) { return Rec(__func__, {node, window}); }
int NuviVideoVlinkSnapShot(unsigned int port, TagNuviVideoSnapshotStorage &storage, unsigned int flag)
{
    return Rec(__func__, {port, Word(&storage), flag});
}
unsigned long NuviVideoGetDataContainer(char const *name)
{
    if (name == nullptr) {
        Rec(__func__, {0});
        return 0;
    }
    if (Rec(__func__, {}, 0, Bytes(name, std::strlen(name))) != 0) {
        return 0;
    }
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(DataContainer::GetInstance(name).get()));
}
int NuviVideoReleaseDataContainer(char const *name)
{
    int result = Rec(__func__, {}, 0, Bytes(name, name != nullptr ? std::strlen(name) : 0));
    return result != 0 || name == nullptr ? 1 : DataContainer::ReleaseInstance(name);
}
int NuviVideoGetCreateNodeFuncMap(tagNuviVideoCreateNodeFun **t, int *n) { return GetTable(__func__, t, n, g_create); }
int NuviVideoGetBindNodeFuncMap(tagNuviVideoBindNodeFun **t, int *n) { return GetTable(__func__, t, n, g_bind); }
int NuviVideoGetUnBindNodeFuncMap(tagNuviVideoUnBindNodeFun **t, int *n) { return GetTable(__func__, t, n, g_unbind); }
int NuviVideoGetDestroyNodeFuncMap(tagNuviVideoDestroyNodeFun **t, int *n) { return GetTable(__func__, t, n, g_destroy); }
int NuviVideoGetUpdateNodeFuncMap(tagNuviVideoUpdateNodeFun **t, int *n) { return GetTable(__func__, t, n, g_update); }
int NuviVideoGetDumpNodeFuncMap(tagNuviVideoDumpNodeFun **t, int *n) { return GetTable(__func__, t, n, g_dump); }
int NuviVideoGetSnapshotFuncMap(tagNuviVideoSnapshotNodeFun **t, int *n)
{
    int result = Rec(__func__, {Word(t), Word(n)}, t != nullptr && n != nullptr ? 0 : 1);
    if (result == 0) {
        *t = nullptr;
        *n = 0;
    }
    return result;
}
int NuviVideoReceiveVDecFrame(unsigned int decId, unsigned int imgNo, void *frame)
{
    return Rec(__func__, {decId, imgNo, Word(frame)}, frame != nullptr ? 0 : 1);
}
int NuviVideoReleaseVEncFrame(void *frame)
{
    int result = Rec(__func__, {Word(frame)}, frame != nullptr ? 0 : 1);
    std::free(frame);
    return result;
}
int NuviVideoReplaceViPort(unsigned int a, unsigned int b) { return Rec(__func__, {a, b}); }
int NuviVideoSetDecAntiJitterStatus(unsigned int a, unsigned int b) { return Rec(__func__, {a, b}); }
int NuviVideoReportEncError(unsigned int node, int error) { return Rec(__func__, {node, Word(error)}); }
int NuviVideoSetCapResolution(unsigned int a, unsigned int b, unsigned int c) { return Rec(__func__, {a, b, c}); }
int NuviVideoSetVoDisplayMode(NuviVideoDisplayMode mode, unsigned int frame) { return Rec(__func__, {mode, frame}); }
int NuviVideoSetSrEnableInAdapt(bool on) { return Rec(__func__, {on}); }
int NuviVideoRegistVlinkOverlayCallBack(void *fn) { return Rec(__func__, {Word(fn)}); }
int NuviVideoOverlayCfgProc(unsigned int a, tagNuviVideoVlinkOverlayCfg *cfg) { return Rec(__func__, {a, Word(cfg)}); }
int NuviVideoPrintOverlayCacheInfo(std::string &text) { return Rec(__func__, {text.size()}); }
int NuviVideoKeepWindow(unsigned int node, tagNuviVideoComponentParam *param) { return Rec(__func__, {node, Word(param)}); }
int NuviVideoSetWinReportCb(std::function<int(NuviVideoDisplayWinInfo &)> &cb)
{
    const int ret = Rec(__func__, {Word(static_cast<bool>(cb))}, cb ? 0 : 1);
    if (ret == 0) {
        State &s = TheState();
        std::lock_guard<std::mutex> hold(s.lock);
        s.winReport = cb;
    }
    return ret;
}
int NuviVideoMouseStart(unsigned int id) { return Rec(__func__, {id}); }
int NuviVideoMouseStop(unsigned int id) { return Rec(__func__, {id}); }
int NuviVideoMouseSetParam(unsigned int id, NuviVideoMouseParams const *p)
{
    return Rec(__func__, {id, Word(p)}, 0, Bytes(p, sizeof(NuviVideoMouseParams)));
}
int NuviVideoSetMouseDisplay(unsigned int id) { return Rec(__func__, {id}); }
int NuviVideoShowMouse(unsigned int id, NuviVideoMouseRenderParam *p)
{
    return Rec(__func__, {id, Word(p)}, 0, Bytes(p, sizeof(NuviVideoMouseRenderParam)));
}
int NuviVideoHideMouse(unsigned int id) { return Rec(__func__, {id}); }
int NuviVideoUploadLocalMouse(unsigned int a, unsigned int b) { return Rec(__func__, {a, b}); }
int NuviVideoSetDispParam(unsigned int a, unsigned int b, unsigned int c, unsigned int d)
{
    return Rec(__func__, {a, b, c, d});
}
int NuviVideoSetCropRect(unsigned int port, tagNuviVideoRect *rect)
{
    const int ret = Rec(__func__, {port}, 0, Bytes(rect, sizeof(tagNuviVideoRect)));
    if (ret == 0 && rect != nullptr) {
        std::lock_guard<std::mutex> hold(TheState().lock);
        CropRects()[port] = *rect;
    }
    return ret;
}
int NuviVideoGetCropRect(unsigned int port, tagNuviVideoRect *rect)
{
    const int ret = Rec(__func__, {port, Word(rect)});
    if (ret == 0 && rect != nullptr) {
        std::lock_guard<std::mutex> hold(TheState().lock);
        auto it = CropRects().find(port);
        if (it != CropRects().end()) {
            *rect = it->second;
        }
    }
    return ret;
}
int NuviVideoSetEptzMove(unsigned int port, NuviVideoCamCtrlCmd cmd) { return Rec(__func__, {port, cmd}); }
int NuviVideoSetEptzMoveSpeed(unsigned int port, int speed) { return Rec(__func__, {port, Word(speed)}); }
int NuviVideoEnableVoDev(unsigned int dev, tagNuviVideoVoDevLayerParam *p) { return Rec(__func__, {dev, Word(p)}); }
int NuviVideoFindFreeVoChnId(unsigned int dev, unsigned int *chn) { return Rec(__func__, {dev, Word(chn)}, 1); }

}  // extern "C"

int VlinkStandinReportWindow(NuviVideoDisplayWinInfo &info)
{
    std::function<int(NuviVideoDisplayWinInfo &)> report;
    {
        State &s = TheState();
        std::lock_guard<std::mutex> hold(s.lock);
        report = s.winReport;
    }
    return report ? report(info) : 1;
}
