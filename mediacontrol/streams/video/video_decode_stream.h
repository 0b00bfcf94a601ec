/*
 * The video decode stream: an RTP channel in the receive direction feeding
 * a video decoder, shown through display entries on a display control. It
 * turns RUNNING on the decoder's first good status since its start; a
 * preview asked for before that is submitted then. The group refreshes the
 * displays of listed streams 1500 ms after it is asked to.
 */
#ifndef VIDEO_DECODE_STREAM_H
#define VIDEO_DECODE_STREAM_H

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "stream_video_internal.h"
#include "video_decoder_notify.h"

class VideoDecodeStreamGroup : public MediaStreamGroup {
public:
    explicit VideoDecodeStreamGroup(int type);
    ~VideoDecodeStreamGroup() override;

    MediaStream* CreateStream() override;
    MediaStream* CreateStream(int value) override;
    MediaStream* CreateStreamFromSource(int sourceType) override;
    void DestoryStream(unsigned streamId) override;
    void FlushStreamsDisplay(const std::vector<unsigned int>& streamIds) override;

    /* Timer thread: hands UpdatePreview to the server task. */
    void UpdateDisplayModeTimerTimeout();
    /* Server task: UpdatePreview of every listed stream still held. */
    void UpdatePreview();

private:
    MediaTimer timer_;
    std::mutex refreshMutex_;
    std::vector<unsigned> refreshList_; /* guarded by refreshMutex_ */
};

class VideoDecodeStream : public MediaStream, public RtpNotify, public DecoderNotify {
public:
    VideoDecodeStream(MediaStreamGroup& group, unsigned streamId);
    ~VideoDecodeStream() override;

    void Start() override;
    void Stop() override;
    /* Stops the preview and deletes the stream through its group. */
    void Release() override;
    int StartPreview(Parameters& parameters) override;
    int SetDisplayParam(Parameters& parameters) override;
    int EraseDisplayParam(unsigned long surface) override;
    void UpdatePreview() override;
    int StopPreview() override;
    std::string PrintStream() override;

    void RecvFlowIndication(ZOrizaControl& channel, std::vector<RtpParameters::Flow>& flows) override;
    void RecvRateAdjustRequest(ZOrizaControl& channel, unsigned int rate) override;
    void RecvDecoderStatus(ZOrizaControl& decoder, bool ok) override;
    void RecvDecoderframeRequest(ZOrizaControl& decoder) override;

    int CreateController();
    int ConnectRtp2Decoder();
    DisplayInterface* GetDisplayInterface();
    int SetPreviewParam();
    int SubmitPreview();
    void SavePreviewParam(Parameters& parameters);

private:
    typedef std::pair<unsigned, std::unique_ptr<DisplayViewParam>> DisplayEntry;

    unsigned rtp2DecQueue_ = 0;
    /* The flags and the entries are guarded by previewMutex_: decoder
     * events arrive on the codec module's thread. It is never held while a
     * codec or RTP control is called. */
    std::recursive_mutex previewMutex_;
    bool decoderReported_ = false;
    bool previewPending_ = false;
    std::list<DisplayEntry> entries_;
};

#endif /* VIDEO_DECODE_STREAM_H */
