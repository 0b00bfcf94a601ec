// Fuzz target of the video engine's north dispatch: the engine is booted once
// with its main-control task "VCTL" (the recording fakes of the main-control
// tests behind its seams), and each input is a run of requests sent to
// "VIDEO"/"VCTL" as the video client sends them. Each request is
//   u8 id          the north id (ids above 0xa3 too);
//   u8 form        bit 0 synchronous; bit 1 sub-message id and parameters
//                  follow, else they are zero; bit 2 an OS message id of its
//                  own follows (u8); bit 3 the data is cut short of the head;
//                  bit 4 the image path of 0x8e is a real text, else null;
//   [u16 sub, u64 param1, u32 param2]  with bit 1, little-endian;
//   [u8 OS message id]                 with bit 2;
//   u16 length, then that many body bytes (fewer when the input ends).
// Every synchronous request must be answered with at least the 24-byte head:
// nothing may leave a client waiting for its time-out. Exit (0x01), which
// ends the engine, is not sent; the requests the client only posts (0x46,
// 0x74, 0x75) go asynchronously. After each input VCTL must still answer.
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_common.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_mc_fakes.h"
#include "jvqv_trace.h"
#include "om_cust_util.h"
#include "os_msg.h"
#include "os_timer.h"

namespace {

constexpr u32 kAnswerMs = 10000;  // far beyond any answer: only a lost one runs into it
constexpr u16 kExit = 0x01;
constexpr u16 kSetAndroidObj = 0x02;  // answers 0 and changes nothing
constexpr u16 kVerifyImage = 0x8e;

void Check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

bool Stage(const std::string &dir, const char *name, const std::string &text)
{
    return nuvi::fuzz::WriteScratchFile(dir + "/" + name, text.data(), text.size());
}

void Name(char *field, const char *name)
{
    std::memset(field, 0, OS_MSG_NAME_LEN);
    std::strncpy(field, name, OS_MSG_NAME_LEN - 1);
}

// One request through the message system; for a synchronous one, whether an answer of a whole head came.
bool Send(u32 osMsgId, bool sync, std::vector<u8> &payload)
{
    TagMsgBlock block;
    std::memset(&block, 0, sizeof(block));
    block.kind = sync ? OS_MSG_KIND_SYN_REQ : OS_MSG_KIND_ASYN;
    block.msgId = osMsgId;
    Name(block.sendTaskName, "FUZZAPI");
    Name(block.recvProcName, JVQV_PROC_NAME);
    Name(block.recvTaskName, "VCTL");
    block.data = payload.empty() ? nullptr : payload.data();
    block.dataLen = static_cast<u32>(payload.size());
    if (!sync) {
        return OsMsgAsynSend(&block) == OS_MSG_OK;
    }
    TagMsgBlock *response = nullptr;
    const u32 ret = OsMsgSynSend(&block, &response, kAnswerMs);
    const bool answered = ret == OS_MSG_OK && response != nullptr && response->data != nullptr &&
                          response->dataLen >= sizeof(JVQV_S_MESSAGE);
    if (response != nullptr) {
        (void)OsMsgSynRespFree(response);
    }
    return answered;
}

std::vector<u8> HeadAnd(u16 id, u16 sub, u64 param1, u32 param2, const u8 *body, size_t len)
{
    JVQV_S_MESSAGE head;
    std::memset(&head, 0, sizeof(head));
    head.usMsgID = id;
    head.usSubMsgID = sub;
    head.ulParam1 = param1;
    head.ulParam2 = param2;
    std::vector<u8> payload(sizeof(head) + len);
    std::memcpy(payload.data(), &head, sizeof(head));
    if (len != 0) {
        std::memcpy(payload.data() + sizeof(head), body, len);
    }
    return payload;
}

// A reader of the input that checks before every read.
struct Reader {
    const u8 *pos;
    const u8 *end;
    bool Has(size_t n) const { return static_cast<size_t>(end - pos) >= n; }
    template <typename T>
    T Take()
    {
        T v{};
        if (Has(sizeof(T))) {
            std::memcpy(&v, pos, sizeof(T));
            pos += sizeof(T);
        } else {
            pos = end;
        }
        return v;
    }
};

std::string g_imagePath;  // a text 0x8e may point at

// The fakes keep every path and record they were handed: dropped after each input.
void ForgetWhatTheFakesKept()
{
    mctest::Fakes &f = mctest::TheFakes();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.verifiedImages.clear();
    f.wallpapers.clear();
    f.configSets.clear();
    f.cpuModes.clear();
    f.slaveParams.clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    JVQV_SetVideoTracLevel(JVQV_TRACE_OFF);
    const std::string root = nuvi::fuzz::Scratch();
    Check(chdir(root.c_str()) == 0);
    const std::string cfg = nuvi::fuzz::ScratchDir("cfg") + "/";
    const std::string store = nuvi::fuzz::ScratchDir("store") + "/";
    const std::string video = nuvi::fuzz::ScratchDir("cfg/video");
    Check(NuviOmCustUtilSetCfgPath(cfg.c_str(), static_cast<u32>(cfg.size() + 1)) == 0);
    Check(NuviOmCustUtilSetStoragePath(store.c_str(), static_cast<u32>(store.size() + 1)) == 0);
    Check(Stage(video, "nuvi_video_start_tasks.xml",
                "<start_tasks><chip isMaster=\"true\"><tasks><task>VCTL</task></tasks></chip></start_tasks>"));
    Check(Stage(video, "nuvi_video_terminal_info.xml",
                "<terminal terminal=\"10\"><chip isMaster=\"true\">1</chip></terminal>"));
    Check(Stage(video, "nuvi_video_chip_cap.xml",
                "<chip_cap><chip>"
                "<in_port id=\"10\" count=\"6\"><port_name>camera</port_name><support>true</support>"
                "<port_type>1</port_type><camctrl_type>1</camctrl_type></in_port>"
                "<in_port id=\"90\" count=\"2\"><port_name>screen</port_name><support>true</support>"
                "<port_type>5</port_type></in_port>"
                "<out_port id=\"0\" count=\"2\"><port_name>display</port_name><support>true</support>"
                "<port_type>1</port_type></out_port></chip></chip_cap>"));
    Check(Stage(video, "nuvi_video_codec_cap.xml",
                "<codec_cap><enc><maxChannel>12</maxChannel><maxNaluSize>1200</maxNaluSize>"
                "<HardwareCaps>0</HardwareCaps></enc><dec><maxChannel>28</maxChannel></dec></codec_cap>"));
    const std::string queues = nuvi::fuzz::ReadSourceFile(NUVI_SOURCE_DIR "/config/video/nuvi_video_memory_queue.xml");
    Check(!queues.empty() && Stage(video, "nuvi_video_memory_queue.xml", queues));
    g_imagePath = root + "/picture.jpg";
    Check(OsMsgInit(JVQV_PROC_NAME) == OS_MSG_OK);
    Check(OsTmrManagerInit(0, 10000, 0) == 0);
    mctest::InstallFakes();
    std::thread([] { (void)NuviVideoTaskMain(nullptr); }).detach();
    for (int i = 0; i < 10000; i++) {
        u32 status = 0;
        if (NuviVideoGetTaskInitStatus("VCTL", &status) == 0 && status == 1) {
            return 0;
        }
        usleep(1000);
    }
    Check(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    Reader in{ data, data + size };
    while (in.Has(2)) {
        u16 id = in.Take<u8>();
        const u8 form = in.Take<u8>();
        u16 sub = 0;
        u64 param1 = 0;
        u32 param2 = 0;
        if ((form & 0x02u) != 0) {
            sub = in.Take<u16>();
            param1 = in.Take<u64>();
            param2 = in.Take<u32>();
        }
        u32 osMsgId = id;
        if ((form & 0x04u) != 0) {
            osMsgId = in.Take<u8>();
        }
        const size_t want = in.Take<u16>();
        const size_t len = in.Has(want) ? want : static_cast<size_t>(in.end - in.pos);
        const u8 *body = in.pos;
        in.pos += len;
        if (id == kExit) {
            id = kSetAndroidObj;
        }
        if (osMsgId == kExit) {
            osMsgId = kSetAndroidObj;
        }
        // The image path is the client's own pointer: a text of this process or null.
        if (id == kVerifyImage || osMsgId == kVerifyImage) {
            param1 = (form & 0x10u) != 0 ? reinterpret_cast<uintptr_t>(g_imagePath.c_str()) : 0;
        }
        const bool postedOnly = osMsgId == 0x46 || osMsgId == 0x74 || osMsgId == 0x75;
        const bool sync = (form & 0x01u) != 0 && !postedOnly;
        std::vector<u8> payload = HeadAnd(id, sub, param1, param2, body, len);
        if ((form & 0x08u) != 0) {
            payload.resize(len % sizeof(JVQV_S_MESSAGE));
        }
        const bool ok = Send(osMsgId, sync, payload);
        Check(ok || !sync);
    }
    std::vector<u8> drain = HeadAnd(kSetAndroidObj, 0, 0, 0, reinterpret_cast<const u8 *>("d"), 1);
    Check(Send(kSetAndroidObj, true, drain));
    ForgetWhatTheFakesKept();
    return 0;
}
