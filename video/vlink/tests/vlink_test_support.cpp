/*
 * The shared helpers of vlink_test_support.h.
 */
#include "vlink_test_support.h"

#include <cstdarg>
#include <cstdlib>
#include <cstdio>

#include "nuvi_testing_x11.h"
#include "nuvi_video_vlink_api.h"
#include "nuvi_video_vlink_tables.h"

namespace {

// Never destroyed: a pool thread may still trace while the program's
// statics go at exit.
std::mutex &g_traceLock = *new std::mutex;
std::vector<std::string> &g_traceLines = *new std::vector<std::string>;  // guarded by g_traceLock

// Formats into a local buffer before taking the lock, so tracing threads only wait for each other
// during the append. A line is cut after 1023 characters, and VlinkTraced cannot find text beyond
// that.
void CaptureTrace(const char *format, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> hold(g_traceLock);
    g_traceLines.emplace_back(text);
}

}  // namespace

std::atomic<int> RecordingNode::s_alive{0};

void VlinkTraceCapture()
{
    NuviVideoRegisterTraceCallBack(NUVI_VIDEO_LOG_TYPE_0, reinterpret_cast<void *>(&CaptureTrace));
    NuviVideoSetTraceLevel(4);
    std::lock_guard<std::mutex> hold(g_traceLock);
    // Cleared after the registration, so nothing traced up to this point can satisfy a later
    // VlinkTraced.
    g_traceLines.clear();
}

std::vector<std::string> VlinkTraceLines()
{
    std::lock_guard<std::mutex> hold(g_traceLock);
    return g_traceLines;
}

bool VlinkTraced(const std::string &text)
{
    // Searches a copy of the lines, so other threads can go on tracing meanwhile. A line that
    // arrives during the search is not seen; poll with WaitUntil when the trace comes from another
    // thread.
    for (const std::string &line : VlinkTraceLines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool VlinkTestDisplay()
{
    static nuvi::testing::Xvfb *display = new nuvi::testing::Xvfb("1920x1080");  // lives to the end
    if (!display->up()) {
        return false;
    }
    // The last argument makes this replace a DISPLAY inherited from the environment.
    setenv("DISPLAY", display->display().c_str(), 1);
    return true;
}

bool WaitUntil(const std::function<bool()> &done)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            // Asks once more after the deadline, so a condition that came true during the last
            // sleep still counts.
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Gate::Open()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Never set back to false: once opened, the gate lets every later Wait through at once.
    m_open = true;
    m_opened.notify_all();
}

void Gate::Wait()
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_opened.wait(hold, [this] { return m_open; });
}

// Taking the buffer drops the reference and returns 0. Refusing returns 1 and leaves the reference
// with the caller.
int RecordingNode::HandleBuffer(OsvGraphicBuffer *buffer)
{
    {
        // The lock is released before onHandle runs, so a callback that blocks does not keep a
        // test from reading the thread list.
        std::lock_guard<std::mutex> hold(lock);
        threads.push_back(std::this_thread::get_id());
    }
    countSeen.store(buffer->GetRefCount());
    if (onHandle) {
        onHandle();
    }
    if (refuse.load()) {
        handled.fetch_add(1);
        return 1;
    }
    buffer->DecreaseRef();
    // Counted after the reference is dropped, so a test that sees the new count can rely on the
    // drop having happened.
    handled.fetch_add(1);
    return 0;
}

void RecordingNode::ReleaseFrame(OsvGraphicBuffer *)
{
    released.fetch_add(1);
}

void VlinkFill(u32 node, std::initializer_list<std::pair<const char *, JvqvAny>> values)
{
    // For node 5 the name is "Node[5]PresentParam". Clearing the map first keeps values of an
    // earlier fill from leaking into this one.
    auto *container = reinterpret_cast<DataContainer *>(
        NuviVideoGetDataContainer(("Node[" + std::to_string(node) + "]PresentParam").c_str()));
    container->Access([&](DataContainer::Map &map) {
        map.clear();
        for (const auto &v : values) {
            map[v.first] = v.second;
        }
        return 0;
    });
}

namespace {

// The return type follows the table's own function pointer, so one search serves the create,
// destroy and update tables. The first matching entry wins, and null means the type has none.
template <typename E>
auto EntryOf(E *table, int count, u32 type) -> decltype(table->func)
{
    for (int i = 0; i < count; i++) {
        if (table[i].nodeType == type) {
            return table[i].func;
        }
    }
    return nullptr;
}

}  // namespace

int VlinkCreate(u32 type, u32 node, void *record)
{
    tagNuviVideoCreateNodeFun *table = nullptr;
    int count = 0;
    NuviVideoGetCreateNodeFuncMap(&table, &count);
    auto fn = EntryOf(table, count, type);
    return fn != nullptr ? fn(node, record) : -1;
}

int VlinkDestroy(u32 type, u32 node)
{
    tagNuviVideoDestroyNodeFun *table = nullptr;
    int count = 0;
    NuviVideoGetDestroyNodeFuncMap(&table, &count);
    auto fn = EntryOf(table, count, type);
    return fn != nullptr ? fn(node) : -1;
}

int VlinkUpdate(u32 type, u32 node, void *record)
{
    tagNuviVideoUpdateNodeFun *table = nullptr;
    int count = 0;
    NuviVideoGetUpdateNodeFuncMap(&table, &count);
    auto fn = EntryOf(table, count, type);
    return fn != nullptr ? fn(node, record) : -1;
}

int VlinkBind(bool bind, u32 childType, u32 parentType, u32 child, u32 parent)
{
    tagNuviVideoBindNodeFun *table = nullptr;
    int count = 0;
    (bind ? NuviVideoGetBindNodeFuncMap : NuviVideoGetUnBindNodeFuncMap)(&table, &count);
    for (int i = 0; i < count; i++) {
        // Both types must match, since an entry belongs to a pair. The function takes the child
        // before the parent, like this helper.
        if (table[i].childType == childType && table[i].parentType == parentType) {
            return table[i].func(child, parent);
        }
    }
    return -1;
}
