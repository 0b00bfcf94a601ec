/*
 * The decoder bridge: decoded images of the engine enter the graph here.
 * Each image's own graphic buffer goes to the next nodes; when its last
 * holder lets it go, the image record goes back to the engine's decoder
 * through the release function of the node's parameters. The node also
 * carries the engine's freeze strategy to the next image, passes its
 * watermark on to the preview nodes behind it and meters the frame rate.
 */
#ifndef NUVI_VIDEO_VLINK_DECODER_NODE_H
#define NUVI_VIDEO_VLINK_DECODER_NODE_H

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "nuvi_video_codec_plugin.h"
#include "nuvi_video_component_param.h"
#include "nuvi_video_vlink_frame_rate_recorder.h"
#include "nuvi_video_vlink_node.h"

/* The decoder's release function: non-zero when the decoder took the image back. */
typedef unsigned (*VlinkDecReleaseFunc)(unsigned nodeId, OS_S_VIDEO_CODEC_IMG_INFO *image);

class VirtualDecoderNode : public VideoVlinkNode {
public:
    static constexpr u32 VDEC_MIN_IMGNO = 0;
    static constexpr u32 VDEC_MAX_IMGNO = 225;
    static constexpr int VDEC_MAX_DEC_ID = 31;

    explicit VirtualDecoderNode(unsigned id);
    ~VirtualDecoderNode() override;
    int StartProcess() override;
    int StopProcess() override;
    void ReleaseFrame(OsvGraphicBuffer *buffer) override;
    virtual int SetParam(const tagNuviVideoVDecParam &param);
    virtual int CheckParam(const tagNuviVideoVDecParam &param);
    int UpdateParam(const tagNuviVideoVDecParam &param);
    tagNuviVideoVDecParam GetParam();
    /* 0: the image went on and comes back through the release function;
     * 1: refused, the engine keeps it. */
    int ReceiveVdecFrame(int vdecId, unsigned imgNo, OS_S_VIDEO_CODEC_IMG_INFO *image);
    void SetLinkedVoWaterMarkParam();
    /* The first strategy goes with the next image; an empty list changes nothing. */
    void SetDecFreeze(std::vector<NuviVideoDefreezeStrategy> &strategies);
    /* The strategy the next image takes: true while one waits. */
    bool GetDecFreeze(NuviVideoDefreezeStrategy &out);
    /* Images handed on and not yet back. */
    size_t InFlight();

private:
    void CalcFrameRate();

    std::unique_ptr<FrameRateRecorder> m_frameRate;                        // arrival thread only
    u32 m_receivedCount = 0;                                               // arrival thread only
    u64 m_lastStatUs = 0;                                                  // arrival thread only
    tagNuviVideoVDecParam m_param{};                                       // guarded by m_nodeLock
    std::map<OS_S_VIDEO_CODEC_IMG_INFO *, OsvGraphicBuffer *> m_inFlight;  // guarded by m_nodeLock
    std::atomic<bool> m_closing{false};
    NuviVideoDefreezeStrategy m_pendingStrategy{3, 0, {0, 0, 0}};  // guarded by m_nodeLock
    std::atomic<bool> m_strategyDelivered{true};
};

#endif /* NUVI_VIDEO_VLINK_DECODER_NODE_H */
