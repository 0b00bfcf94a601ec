#include "vio_uvc_support.h"

#include <gtest/gtest.h>

#include "os_msg.h"

namespace viotest {

namespace {

std::mutex g_mutex;
std::vector<CodecGot> g_got;  // guarded by g_mutex

}  // namespace

u32 CodecTask::Handler(TagMsgBlock *block)
{
    jvqvtest::Inbox one;
    one.Take(block);
    CodecGot got{};
    got.got = one.All().at(0);
    const JVQV_S_MESSAGE &m = got.got.msg;
    if (m.usMsgID == VIDEO_START_UVC || m.usMsgID == VIDEO_MODIFY_UVC_PARAMS) {
        void *buf = reinterpret_cast<void *>(static_cast<uintptr_t>(m.ulParam1));
        if (buf != nullptr && m.ulParam2 == sizeof(VIO_S_UVC_PARAM)) {
            std::memcpy(&got.record, buf, sizeof(got.record));
            got.hasRecord = true;
        }
        if (buf != nullptr) {
            (void)JVQV_ReturnBuffer(buf, m.ulParam2, JVQV_BUFFER_MSG);
        }
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_got.push_back(got);
    return 0;
}

CodecTask::CodecTask()
{
    EXPECT_EQ(0u, OsMsgRegTask("VCODEC", 0, Handler));
    thread_ = std::thread([] { (void)OsMsgTaskRoutineByName("VCODEC"); });
}

CodecTask::~CodecTask()
{
    (void)OsMsgUnregTask(nullptr, 0, "VCODEC");
    thread_.join();
}

std::vector<CodecGot> CodecTask::All()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_got;
}

std::vector<CodecGot> CodecTask::Of(u16 msgId)
{
    std::vector<CodecGot> out;
    for (const CodecGot &g : All()) {
        if (g.got.msg.usMsgID == msgId) {
            out.push_back(g);
        }
    }
    return out;
}

size_t CodecTask::Count(u16 msgId)
{
    return Of(msgId).size();
}

bool CodecTask::WaitCount(u16 msgId, size_t n)
{
    return nuvi::testing::WaitFor([&] { return Count(msgId) >= n; });
}

bool CodecTask::WaitTotal(size_t n)
{
    return nuvi::testing::WaitFor([&] { return All().size() >= n; });
}

VioUvcNorthParam UvcParam(u32 inEng, u32 w, u32 h, u32 fps, u32 bitrate)
{
    VioUvcNorthParam p{};
    p.uvcPortType = 0;
    p.uvcMediaType = 3;
    p.inEngNo = inEng;
    p.framerate = fps;
    p.width = w;
    p.height = h;
    p.bitrate = bitrate;
    p.keyFramerate = 60;
    p.minPQP = 20;
    p.maxPQP = 40;
    p.protoInfo[3] = 1;
    return p;
}

}  // namespace viotest
