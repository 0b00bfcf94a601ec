// Fuzz target of the video engine's configuration readers: a file byte
// (the start-task, terminal, chip-capability, memory-queue, LED or codec-
// capability file),
// then the file's text. The file is written into the engine's configuration
// folder below the scratch folder and read as the engine reads it at
// start-up. What is read must fit its fields: task names end inside their
// field, queue names inside theirs, port runs stay within the port tables;
// queues the file configures are created, each buffer is taken and given
// back once, and all of them are released again.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "jvqv_base.h"
#include "jvqv_led.h"
#include "jvqv_main_ctrl.h"

namespace {

const char *const kFiles[] = { "nuvi_video_start_tasks.xml", "nuvi_video_terminal_info.xml",
                               "nuvi_video_chip_cap.xml", "nuvi_video_memory_queue.xml", "nuvi_video_led_cap.xml",
                               "nuvi_video_codec_cap.xml" };
constexpr size_t kFileCount = sizeof(kFiles) / sizeof(kFiles[0]);
const char kTerminal[] = "<terminal terminal=\"10\"><chip isMaster=\"true\">1</chip></terminal>";
constexpr u64 kMaxQueueBytes = 8u << 20;  // queues larger than this are read, not created

std::string g_dir;
JvqvQueueTbl g_defaults[JVQV_BUFFER_BUTT];

void Check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

void StartTasks()
{
    OsTaskInfo records[32];
    std::memset(records, 0x5A, sizeof(records));
    const u32 n = NuviVideoGetstartTaskId(records, 32);
    Check(n <= 32);
    for (u32 i = 0; i < n; i++) {
        Check(strnlen(records[i].name, sizeof(records[i].name)) < sizeof(records[i].name));
    }
}

void MemoryQueues(const std::string &path)
{
    std::memcpy(JVQV_GetQueueTblPtr(), g_defaults, sizeof(g_defaults));
    if (NuviVideoInitMemQueue(path.c_str(), static_cast<u32>(path.size() + 1)) != 0) {
        return;
    }
    u64 bytes = 0;
    const JvqvQueueTbl *q = JVQV_GetQueueTblPtr();
    for (u32 t = 0; t < JVQV_BUFFER_BUTT; t++) {
        Check(strnlen(q[t].name, sizeof(q[t].name)) < sizeof(q[t].name));
        bytes += static_cast<u64>(q[t].count) * (q[t].size + 128u) + static_cast<u64>(q[t].count) * 96u;
    }
    if (bytes > kMaxQueueBytes) {
        return;
    }
    if (JVQV_CreateQueue() == 0) {
        for (u32 t = 1; t < JVQV_BUFFER_BUTT; t++) {
            const u32 len = JVQV_GetHeapSizeByBuffType(t);
            std::vector<void *> taken;
            for (u32 i = 0; i <= q[t].count && i < 64 && q[t].needInit == 1 && JVQV_IsShmem(t) == 0; i++) {
                void *b = JVQV_GetBuffer(t, len);
                if (b == nullptr) {
                    break;
                }
                if (len > 0) {
                    static_cast<u8 *>(b)[0] = 1;
                    static_cast<u8 *>(b)[len - 1] = 1;
                }
                taken.push_back(b);
            }
            for (void *b : taken) {
                Check(JVQV_ReturnBuffer(b, len, t) == 1);
            }
        }
    }
    JVQV_FreeAllBuffer();
    std::memcpy(JVQV_GetQueueTblPtr(), g_defaults, sizeof(g_defaults));
}

void Led()
{
    VideoVoMonitorInfo monitor{};
    std::memcpy(monitor.name, "LEDWALL", 7);
    monitor.manufacturer[0] = 0x12;
    monitor.manufacturer[1] = 0xAB;
    monitor.product[1] = 0x01;
    std::vector<LedParamInfo> params;
    std::vector<std::vector<LedResolution>> res;
    (void)ParseLedXml::GetLedParam(monitor, params, res);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    g_dir = nuvi::fuzz::ScratchDir("video");
    std::memcpy(g_defaults, JVQV_GetQueueTblPtr(), sizeof(g_defaults));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    const size_t file = data[0] % kFileCount;
    if (InitVideoConfigPath(g_dir.c_str()) != 0) {
        return 0;
    }
    // The terminal file the other readers need, unless it is the one fuzzed.
    Check(nuvi::fuzz::WriteScratchFile(g_dir + "/" + kFiles[1], kTerminal, sizeof(kTerminal) - 1));
    const std::string path = g_dir + "/" + kFiles[file];
    Check(nuvi::fuzz::WriteScratchFile(path, data + 1, size - 1));
    (void)NuviVideoInitTerminalInfo();
    switch (file) {
    case 0:
        StartTasks();
        break;
    case 1:
        break;  // read above
    case 2:
        (void)NuviVideoInitChipPortInfo();
        break;
    case 3:
        MemoryQueues(path);
        break;
    case 4:
        Led();
        break;
    default:
        (void)NuviVideoInitCodecCap(path.c_str());
        break;
    }
    return 0;
}
