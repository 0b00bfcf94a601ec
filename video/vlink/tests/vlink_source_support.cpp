/*
 * The helpers of vlink_source_support.h.
 */
#include "vlink_source_support.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "om_cust_util.h"
#include "vlink_test_support.h"

CollectNode::CollectNode(unsigned id) : VideoVlinkNode(id, OS_E_MPP_DEV_PREVIEW)
{
    m_nodeName = "COLLECT_" + std::to_string(id);
}

int CollectNode::StartProcess()
{
    SetRunning(true);
    return 0;
}

int CollectNode::StopProcess()
{
    SetRunning(false);
    return VideoVlinkNode::StopProcess();
}

int CollectNode::HandleBuffer(OsvGraphicBuffer *buffer)
{
    CollectedFrame frame;
    frame.at = std::chrono::steady_clock::now();
    frame.imgNo = buffer->GetSrcImgNo();
    frame.width = buffer->GetWidth();
    frame.height = buffer->GetHeight();
    frame.buffer = buffer;
    if (copyPixels.load()) {
        const size_t luma = static_cast<size_t>(frame.width) * frame.height;
        const size_t chroma = luma / 4;
        frame.i420.resize(luma + 2 * chroma);
        for (u32 row = 0; row < frame.height; ++row) {
            std::memcpy(&frame.i420[row * frame.width], buffer->GetPlaneAddr(0) + row * buffer->GetStride(0),
                        frame.width);
        }
        for (u32 p = 1; p <= 2; ++p) {
            u8 *out = &frame.i420[luma + (p - 1) * chroma];
            for (u32 row = 0; row < frame.height / 2; ++row) {
                std::memcpy(out + row * (frame.width / 2), buffer->GetPlaneAddr(p) + row * buffer->GetStride(p),
                            frame.width / 2);
            }
        }
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_frames.push_back(std::move(frame));
    if (hold.load()) {
        m_held.push_back(buffer);
    } else {
        buffer->DecreaseRef();
    }
    return 0;
}

size_t CollectNode::Count()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frames.size();
}

std::vector<CollectedFrame> CollectNode::Frames()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frames;
}

bool CollectNode::WaitFrames(size_t n)
{
    return WaitUntil([&] { return Count() >= n; });
}

void CollectNode::ReleaseHeld()
{
    std::vector<OsvGraphicBuffer *> held;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        held.swap(m_held);
    }
    for (OsvGraphicBuffer *buffer : held) {
        buffer->DecreaseRef();
    }
}

PictureRoots::PictureRoots()
{
    for (const char *dir : {"/files", "/files/config", "/files/config/picture", "/files/share", "/files/share/resource",
                            "/data", "/data/media"}) {
        ::mkdir((m_dir.path() + dir).c_str(), 0700);
    }
    const std::string cfg = m_dir.path() + "/files/config";
    NuviOmCustUtilSetCfgPath(cfg.c_str(), static_cast<u32>(cfg.size() + 1));
    setenv("NUVI_DATA_ROOT", (m_dir.path() + "/data").c_str(), 1);
}

PictureRoots::~PictureRoots()
{
    unsetenv("NUVI_DATA_ROOT");
}

std::string BmpBytes(u32 width, u32 height, u8 b, u8 g, u8 r)
{
    const u32 pitch = (width * 3 + 3) / 4 * 4;
    const u32 pixels = pitch * height;
    std::string f(54 + pixels, '\0');
    auto le32 = [&](size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) {
            f[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    f[0] = 'B';
    f[1] = 'M';
    le32(2, static_cast<u32>(f.size()));
    le32(10, 54);
    le32(14, 40);
    le32(18, width);
    le32(22, height);
    f[26] = 1;
    f[28] = 24;
    le32(34, pixels);
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const size_t at = 54 + static_cast<size_t>(y) * pitch + x * 3;
            f[at] = static_cast<char>(b);
            f[at + 1] = static_cast<char>(g);
            f[at + 2] = static_cast<char>(r);
        }
    }
    return f;
}

void WriteBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}
