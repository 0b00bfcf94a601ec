/*
 * Builds the picture path that the image tests run on and gives them the messages and frames to
 * drive it. Rig::Start writes the configuration files and brings up buffers, queue map, codec pool
 * and the VIMG task in that order, stopping at the first step that fails. The Post functions then
 * send VIMG what the other tasks would send, and WaitConnected polls the shared connection table
 * until the task has acted on it. The destructor ends the task and joins its thread.
 */
#include "jvqv_img_rig.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "jvqv_codec_ctrl.h"
#include "jvqv_internal.h"
#include "os_msg.h"

namespace jvqvimg {

namespace {

// Used both to configure the header buffers and to look up their size, so the two must stay the
// same type.
constexpr u32 kHeaderType = 9;
constexpr auto kWaitBound = std::chrono::seconds(10);

bool Write(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fputs(text.c_str(), f) >= 0;
    // fclose stands first so that the file is closed even after a failed write; an error while
    // flushing on close counts as a failure too.
    return std::fclose(f) == 0 && ok;
}

// Item("QMSG", 1, 64, 1024) puts type 1 in b, 64 buffers in c and 1024 bytes in d.
std::string Item(const char *name, u32 type, u32 count, u32 size)
{
    return std::string("<item name=\"") + name + "\"><a>1</a><b>" + std::to_string(type) + "</b><c>" +
           std::to_string(count) + "</c><d>" + std::to_string(size) + "</d><e>0</e></item>";
}

}  // namespace

std::vector<u8> Picture(u32 width, u32 height, u32 seed)
{
    // The cast makes the product size_t before it can overflow 32 bits; a 4 x 2 picture gives 12
    // bytes.
    std::vector<u8> bytes(static_cast<size_t>(width) * height * 3 / 2);
    u32 x = seed * 2654435761u + 1;
    for (u8 &b : bytes) {
        x = x * 1103515245u + 12345u;
        // The same seed gives the same bytes. They are taken from bit 16 upwards because the low
        // bits of such a generator repeat after short periods.
        b = static_cast<u8>(x >> 16);
    }
    return bytes;
}

// Only the pointer is kept, so the buffer must outlive the frame.
Frame::Frame(OsVideoBuffer *buffer)
{
    info.nodeType = kNodeAiOut;
    info.pBuffer = buffer;
}

// The predicate is tested before the clock, so a condition that already holds returns at once. A
// steady clock keeps the bound independent of changes to the system time.
bool WaitUntilFn(bool (*pred)(const void *), const void *arg)
{
    const auto until = std::chrono::steady_clock::now() + kWaitBound;
    while (!pred(arg)) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Rig::~Rig()
{
    // Without a successful Start there is no thread to join. Unregistering comes first because it
    // ends the routine that join waits for.
    if (started_) {
        (void)OsMsgUnregTask(nullptr, 0, "VIMG");
        vimg_.join();
    }
}

// dir must already exist, since fopen creates no directories. On failure why names the stage that
// stopped.
bool Rig::Start(const std::string &dir, const char *tag, std::string *why, const std::string &extraItems)
{
    const std::string mq = dir + "/nuvi_video_memory_queue.xml";
    if (!Write(dir + "/nuvi_video_terminal_info.xml",
               "<terminal terminal=\"10\">\n  <chip isMaster=\"true\">1</chip>\n</terminal>\n") ||
        !Write(mq, "<video_memmory_queue terminal=\"10\"><platform chip=\"1\">" + Item("QMSG", 1, 64, 1024) +
                       Item("QIHEE", kHeaderType, 16, 1024) + extraItems + "</platform></video_memmory_queue>")) {
        *why = "configuration files";
        return false;
    }
    if (InitVideoConfigPath(dir.c_str()) != 0 || NuviVideoInitTerminalInfo() != 0 ||
        NuviVideoInitMemQueue(mq.c_str(), static_cast<u32>(mq.size() + 1)) != 0 || JVQV_CreateQueue() != 0) {
        *why = "engine buffers";
        return false;
    }
    // The process id in the name keeps test processes that run side by side from sharing one map.
    if (OsShmAdvancedQueueServerInit((std::string(tag) + std::to_string(getpid())).c_str()) == nullptr) {
        *why = "queue map";
        return false;
    }
    // The codec start makes its worker pool before it looks for plug-ins (there are none here).
    JVQV_S_MESSAGE start{};
    (void)JVQV_CodecStartMediaResource(&start);
    // The result of the codec start is ignored, so the pool itself is checked.
    if (Jvqv_GetCodecThreadPool() == nullptr) {
        *why = "codec thread pool";
        return false;
    }
    JVQV_InitialLogRecord();
    (void)JVQV_IMG_Init();
    if (OsMsgRegTask("VIMG", 0, JVQV_IMGHandler) != 0) {
        *why = "VIMG task";
        return false;
    }
    vimg_ = std::thread([] { (void)OsMsgTaskRoutineByName("VIMG"); });
    started_ = true;
    return true;
}

u32 Rig::MakeQueue(u32 count, u32 bytes)
{
    u32 type = 0;
    // Takes the first size type that holds the payload plus the head room. If none does, type ends
    // at OS_SHM_SIZE_TYPE_NUM and the check below returns 0 before creating a queue.
    while (type < OS_SHM_SIZE_TYPE_NUM && OsShmAdvancedBytes(type) < bytes + OS_SHM_BUFF_HEAD_ROOM) {
        ++type;
    }
    OsShmQueAttr attr{};
    attr.sizeType = type;
    attr.buffNum = count;
    u32 id = 0;
    if (type == OS_SHM_SIZE_TYPE_NUM || OsShmAdvancedBuffCreateQueue(&attr, &id) != 0 ||
        OsShmAdvancedInitQueue(id, "VIDEO") != 0 || OsShmAdvancedActivateQueue(id, 1) != 0) {
        return 0;
    }
    return id;
}

bool Rig::PostConnect(u8 connect, u32 outEngNo, u32 queueId, u32 imgNo, u32 inEngNo)
{
    auto *rec = static_cast<JvqvImgAiConnect *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, sizeof(JvqvImgAiConnect)));
    if (rec == nullptr) {
        return false;
    }
    std::memset(rec, 0, sizeof(*rec));
    rec->connect = connect;
    rec->imgNo = imgNo;
    rec->inEngNo = inEngNo;
    rec->outEngNo = outEngNo;
    rec->outQueueId = queueId;
    TagJvqvSmsg msg{};
    msg.kind = 1;
    msg.routeWord = JVQV_BUFFER_MSG;
    msg.usMsgID = JVQV_IMG_SET_AI_PORT_CONNECT_STATE;
    msg.ulParam1 = reinterpret_cast<uintptr_t>(rec);
    msg.ulParam2 = sizeof(*rec);
    // A sent record belongs to VIMG, which gives it back. After a failed send it is still ours and
    // must be returned here.
    if (JVQV_SendMsg(1, TASKIDX_VIO, 1, TASKIDX_VIMG, &msg) != JVQV_OK) {
        (void)JVQV_ReturnBuffer(rec, sizeof(*rec), JVQV_BUFFER_MSG);
        return false;
    }
    return true;
}

// The queue id travels in the parameter itself, so there is no buffer to give back when the send
// fails.
bool Rig::PostDestroy(u32 outEngNo, u32 queueId)
{
    TagJvqvSmsg msg{};
    msg.routeWord = JVQV_ROUTE_PLAIN;
    msg.usMsgID = JVQV_IMG_DESTROY_QUEUE_HANDLE;
    msg.usSubMsgID = static_cast<u16>(outEngNo);
    msg.ulParam1 = queueId;
    return JVQV_SendMsg(1, TASKIDX_VCTL, 1, TASKIDX_VIMG, &msg) == JVQV_OK;
}

bool Rig::WaitConnected(u32 outEngNo, bool connected)
{
    VideoAiPortConnectInfo *info = &g_aiPortConnectInfo[outEngNo];
    // The lock is taken anew for each poll, so the image task can get it in between. Both the flag
    // and the return task must match, which rules out a half-finished change.
    return WaitUntil([info, connected] {
        std::lock_guard<std::mutex> lock(info->lock);
        return info->connected == connected && (info->returnTask != nullptr) == connected;
    });
}

void *Rig::Header(u32 outputIndex, u32 width, u32 height, Frame *frame, u32 colorDepth)
{
    const u32 size = JVQV_GetHeapSizeByBuffType(kHeaderType);
    auto *hdr = static_cast<JvqvOsImgHeader *>(JVQV_IMG_OsImgHeaderMalloc(size));
    if (hdr == nullptr) {
        return nullptr;
    }
    std::memset(hdr, 0, size);
    hdr->width = static_cast<u16>(width);
    hdr->height = static_cast<u16>(height);
    hdr->imgType = 150;
    hdr->outputIndex = outputIndex;
    // The header points into the frame, which must stay in place while the header is in use. A
    // null frame makes a header without a buffer handle, for the refusal test.
    hdr->bufferHandle = frame != nullptr ? &frame->info : nullptr;
    hdr->colorDepth = colorDepth;
    return hdr;
}

}  // namespace jvqvimg
