// The display road through the video link's C functions.
#include "vdm_display_road.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nuvi_video_codec_plugin.h"
#include "nuvi_video_component_param.h"
#include "nuvi_video_data_container.h"
#include "nuvi_video_vdm_render.h"
#include "nuvi_video_vlink_api.h"
#include "osv_graphic_buffer.h"

namespace vdm_road {

namespace {

// Release gets no context argument, so it finds its road here. Open sets it and the destructor
// clears it.
std::atomic<DisplayRoad *> g_road{nullptr};  // the road whose pictures are out; one at a time

// The engine's present-parameter container of a node.
void Present(u32 node, u32 imgNo, u32 port)
{
    auto *c = reinterpret_cast<DataContainer *>(
        NuviVideoGetDataContainer(("Node[" + std::to_string(node) + "]PresentParam").c_str()));
    // The entries tie the node to its image number and port; Open writes them before it creates
    // the nodes.
    c->Access([&](DataContainer::Map &map) {
        map["imgNo"] = JvqvAny(imgNo);
        map["portId"] = JvqvAny(port);
        return 0;
    });
}

// Null when no row has this type, also for an empty table.
template <typename Row>
Row *Find(Row *table, int count, u32 type)
{
    for (int i = 0; i < count; i++) {
        if (table[i].nodeType == type) {
            return &table[i];
        }
    }
    return nullptr;
}

int Create(u32 type, u32 node, tagNuviVideoComponentParam &rec)
{
    tagNuviVideoCreateNodeFun *table = nullptr;
    int count = 0;
    NuviVideoGetCreateNodeFuncMap(&table, &count);
    tagNuviVideoCreateNodeFun *row = Find(table, count, type);
    // The table comes from the video link at run time; a type without a creator gives -1, which
    // Open treats like a failed creation.
    return row != nullptr ? row->func(node, &rec) : -1;
}

int Destroy(u32 type, u32 node)
{
    tagNuviVideoDestroyNodeFun *table = nullptr;
    int count = 0;
    NuviVideoGetDestroyNodeFuncMap(&table, &count);
    tagNuviVideoDestroyNodeFun *row = Find(table, count, type);
    return row != nullptr ? row->func(node) : -1;
}

int Link(bool bind, u32 child, u32 parent)
{
    tagNuviVideoBindNodeFun *table = nullptr;
    int count = 0;
    (bind ? NuviVideoGetBindNodeFuncMap : NuviVideoGetUnBindNodeFuncMap)(&table, &count);
    for (int i = 0; i < count; i++) {
        // Both types must match, as the table holds rows for pairs of nodes. The child is the
        // preview channel and comes first in the call.
        if (table[i].childType == 13 && table[i].parentType == 3) {
            return table[i].func(child, parent);
        }
    }
    return -1;
}

}  // namespace

DisplayRoad::~DisplayRoad()
{
    // The nodes go before the pictures, since they may still hold some. Entries the node has freed
    // are null by now, and deleting null does nothing.
    Close();
    for (OS_S_VIDEO_CODEC_IMG_INFO *image : m_images) {
        delete image;
    }
    for (OsvGraphicBuffer *b : m_buffers) {
        delete b;
    }
    DisplayRoad *self = this;
    // Clears the pointer only if it still names this road, so destroying an older road leaves a
    // newer one registered. The local copy is needed because a failed exchange overwrites it.
    g_road.compare_exchange_strong(self, nullptr);
}

bool DisplayRoad::Open(u64 window)
{
    // Set before the nodes exist, so that the first picture released already finds its road.
    g_road.store(this);
    Present(kDecNode, kDecImgNo, kDecPort);
    Present(kVoNode, kVoImgNo, kVoPort);
    tagNuviVideoComponentParam dec;
    std::memset(&dec, 0, sizeof dec);
    dec.dec.ImgNo = kDecImgNo;
    dec.dec.viPort = kDecPort;
    dec.dec.kind = 3;
    dec.dec.releaseBuffer = reinterpret_cast<void *>(&DisplayRoad::Release);
    tagNuviVideoComponentParam vo;
    std::memset(&vo, 0, sizeof vo);
    vo.voChn.voPort = kVoPort;
    vo.voChn.subNum = 1;
    // Port and image number repeat those of the decoder above; they name the decoder's picture as
    // the source of this channel.
    vo.voChn.sub[0].viPort = kDecPort;
    vo.voChn.sub[0].SrcImg = kDecImgNo;
    vo.voChn.sub[0].surfaceId = window;
    // What the engine's preview-channel creator puts there.
    vo.voChn.chnWord = reinterpret_cast<u64>(&VdmRenderDrawPicture);
    if (Create(3, kDecNode, dec) != 0 || Create(13, kVoNode, vo) != 0) {
        return false;
    }
    m_open = Link(true, kVoNode, kDecNode) == 0;
    return m_open;
}

void DisplayRoad::Close()
{
    // Makes a second call harmless: the tests close the road and the destructor does so again. The
    // steps undo Open in reverse, unbinding first.
    if (!m_open) {
        return;
    }
    (void)Link(false, kVoNode, kDecNode);
    (void)Destroy(13, kVoNode);
    (void)Destroy(3, kDecNode);
    m_open = false;
}

bool DisplayRoad::MakePictures(u32 count, u32 width, u32 height)
{
    for (u32 i = 0; i < count; ++i) {
        auto *b = new OsvGraphicBuffer(width, height, OSV_BUFFER_FORMAT_I420, false, false);
        if (!b->IsValid()) {
            delete b;
            return false;
        }
        auto *image = new OS_S_VIDEO_CODEC_IMG_INFO{};
        image->graphicBuffer = b;
        // Stays -1 unless a defreeze strategy is delivered with the picture, which is how the test
        // tells the two apart.
        image->defreezeWord = -1;
        std::lock_guard<std::mutex> hold(m_lock);
        // The three lists grow together, so one index names the same picture in each. If a later
        // buffer fails, the earlier pictures stay listed and the destructor frees them.
        m_buffers.push_back(b);
        m_images.push_back(image);
        m_returns.push_back(0);
    }
    return true;
}

OsvGraphicBuffer *DisplayRoad::Buffer(u32 index) const
{
    // Null once the node has freed the picture. The index is not checked.
    std::lock_guard<std::mutex> hold(m_lock);
    return m_buffers[index];
}

const OS_S_VIDEO_CODEC_IMG_INFO *DisplayRoad::Record(u32 index) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_images[index];
}

u32 DisplayRoad::ReturnsOf(u32 index) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_returns[index];
}

void DisplayRoad::RefuseReturns(bool refuse)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_refuse = refuse;
}

int DisplayRoad::Send(u32 index)
{
    OS_S_VIDEO_CODEC_IMG_INFO *image = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Counted before the picture is handed over, because it may come back before the call
        // below returns. The lock is dropped for that call, as TakeBack takes the same mutex and
        // would block if it ran on this thread.
        ++m_sent;
        image = m_images[index];
    }
    const int ret = NuviVideoReceiveVDecFrame(0, kDecImgNo, image);
    if (ret != 0) {
        std::lock_guard<std::mutex> hold(m_lock);
        --m_sent;  // refused: still ours
    }
    return ret;
}

bool DisplayRoad::WaitReturned(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // True at once when nothing is out, false when the time runs out first.
    return m_back.wait_for(hold, bound, [this] { return m_returned == m_sent; });
}

u32 DisplayRoad::Sent() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_sent;
}

u32 DisplayRoad::Returned() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_returned;
}

unsigned DisplayRoad::TakeBack(const OS_S_VIDEO_CODEC_IMG_INFO *image)
{
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_returned;
    // The waiter cannot go on until this lock is released, so it also sees the per-picture count
    // and the cleared entries set below.
    m_back.notify_all();
    for (size_t i = 0; i < m_images.size(); ++i) {
        if (m_images[i] == image) {
            ++m_returns[i];
            // Ownership passes to the node with the answer 0, so the road must drop both pointers
            // or its destructor would free them a second time.
            if (m_refuse) {
                m_images[i] = nullptr;  // the node frees it and its buffer
                m_buffers[i] = nullptr;
            }
        }
    }
    return m_refuse ? 0 : 1;  // 1: the decoder has it back
}

unsigned DisplayRoad::Release(unsigned, OS_S_VIDEO_CODEC_IMG_INFO *image)
{
    DisplayRoad *road = g_road.load();
    // Without a road the answer is 0, which leaves the picture to the node to free.
    return road != nullptr ? road->TakeBack(image) : 0;
}

}  // namespace vdm_road
