/*
 * The display control: one video output port of the video engine and the
 * views that streams put on it. Each view names a source control (capture
 * input, decoder, video or presentation source, placeholder image) and
 * where and how it is shown; a submission turns the visible views into one
 * multi-picture record for the output engine. SlaveDisplayControl is the
 * variant for an output fed through the slave chip.
 *
 * No lock of its own: everything runs on the media-control server task,
 * which holds DisplayViewParam::Lock around submissions.
 */
#ifndef DISPLAY_CONTROL_H
#define DISPLAY_CONTROL_H

#include <stdint.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "media.h"
#include "media_control.h"
#include "media_module_interfaces.h"
#include "media_stream.h"
#include "nuvi_video.h"
#include "nuvi_base.h"

#define DISPLAY_ENGINE_NONE 0xFFFFFFFFu
#define DISPLAY_FAILED 0xFFFFFFFFu

/* The views of one display control, by view id. */
class NUVI_API DisplayParamGroup {
public:
    typedef std::map<unsigned, std::unique_ptr<DisplayViewParam>> ViewMap;

    DisplayParamGroup() = default;
    DisplayParamGroup(const DisplayParamGroup&) = delete;
    DisplayParamGroup& operator=(const DisplayParamGroup&) = delete;

    /* Stores a default view under a new id; 0xFFFFFFFF when it cannot. */
    unsigned RequestParamId(unsigned base);
    /* base's high 16 bits with the next counter value not in use here. */
    unsigned GenerateParamId(unsigned base);
    bool CheckParamIdValid(unsigned id) const;
    void FreeParamId(unsigned id);
    /* Stores a copy and refreshes the recency counters; unknown ids change nothing. */
    void SetParam(unsigned id, const DisplayViewParam& view);
    void UpdatePriority(unsigned id);
    void ClearDisplayParam();
    ViewMap& GetDisplayParams() { return views_; }
    void SetParamGroupId(unsigned id) { groupId_ = id; }
    unsigned GetParamGroupId() const { return groupId_; }

private:
    ViewMap views_;
    uint32_t groupId_ = 0;
};

class NUVI_API DisplayControl : public DisplayInterface, public MediaControl {
public:
    DisplayControl(Media& owner, unsigned phyPort, DisplayParamGroup* group);
    ~DisplayControl() override;

    /* DisplayInterface */
    unsigned RequestParamId() override;
    bool IsParamIdValid(unsigned id) override;
    unsigned SetParam(unsigned id, const DisplayViewParam& view) override;
    DisplayViewParam GetParam(unsigned id) override;
    void FreeParamId(unsigned id) override;
    unsigned SubmitDisplay() override;
    void FreezeDisplay(bool freeze) override;
    unsigned ClearDisplay() override;
    unsigned ClearDisplay(unsigned sourceType) override;
    void SetFormat(Format& format) override;
    void SetScaleMode(int mode) override;
    unsigned GetCurrentFormat(Format& format) override;
    unsigned GetEngine() override { return engine_; }
    unsigned GetPhyPort() override { return phyPort_; }
    unsigned GetVirtualFormat() override;
    void SetIsSupportMemc(bool support) override { supportMemc_ = support; }
    bool IsSupportMemc() override { return supportMemc_; }
    unsigned EnableHalfScreen(bool enable) override;
    unsigned EnableDoviSr(bool enable) override;

    /* MediaControl */
    void OnStart(MediaStream* stream) override;
    void OnStop(MediaStream* stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    void SetParam(Parameters& parameters) override;
    std::unique_ptr<Parameters> GetParam() override;
    MediaInterface::AsInterface* Interfaces() override;

    virtual bool IsFullScreen(const MediaRect& rect);
    virtual unsigned TriggerSubmit(const NuviVideoOutMultiPic& record);
    /* out = in scaled to the output; out holds in when scaling fails. */
    virtual unsigned CalScaleParam(const DisplayViewParam& in, DisplayViewParam& out);

    void ClearDisplayParam();
    unsigned GetVideoCaptureId(unsigned sourceType, unsigned& captureId);
    Format CalcMaxFormat(std::list<Format> formats);
    void PrintDisplayParams();

    /* Fills the record with the visible views; 0, or 0xFFFFFFFF. */
    unsigned GetUserDisplayParam(NuviVideoOutMultiPic& record);
    bool IsNeedDisplay(unsigned id);

    static bool ComparePriority(const DisplayViewParam& a, const DisplayViewParam& b);
    static bool IsSameView(const DisplayViewParam& a, const DisplayViewParam& b);

protected:
    /* The checks before opening the output. */
    bool CheckStart();
    /* The output parameters from the device port's format and scale setting. */
    void UpdateOutParam(NuviVideoOutPortParam& param);
    unsigned SendRecord(unsigned engine, const NuviVideoOutMultiPic& record);

    const uint32_t phyPort_;
    uint32_t engine_ = DISPLAY_ENGINE_NONE;
    NuviVideoOutPortParam outParam_;
    DisplayParamGroup* const group_; /* not owned; may be null */
    bool supportMemc_ = false;
    bool frozen_ = false;

private:
    ZOrizaControl* GetController(const DisplayViewParam& view);
    unsigned GetVideoViewParam(const DisplayViewParam& view, NuviVideoSubPicParam& sub);
    unsigned GetControlParam(ZOrizaControl& control, NuviVideoSubPicParam& sub, const DisplayViewParam& view);
    unsigned GetVideoCaptureParam(ZOrizaControl& control, NuviVideoSubPicParam& sub);
    unsigned GetVirtualImageParam(ZOrizaControl& control, NuviVideoSubPicParam& sub);
    unsigned GetSourceParam(ZOrizaControl* source, NuviVideoSubPicParam& sub);
    unsigned GetVideoSourceParam(ZOrizaControl& control, NuviVideoSubPicParam& sub);
    unsigned GetPresentationSourceParam(ZOrizaControl& control, NuviVideoSubPicParam& sub);
    unsigned GetVideoDecParam(ZOrizaControl& control, NuviVideoSubPicParam& sub, const DisplayViewParam& view);
    bool IsSurfaceSupportMemc(const MediaRect& rect);
};

/* A display fed through the slave chip: its picture arrives on a virtual
 * input and leaves on the master output of the HDMI-in port that carries it. */
class NUVI_API SlaveDisplayControl : public DisplayControl {
public:
    SlaveDisplayControl(Media& owner, unsigned phyPort, DisplayParamGroup* group);
    ~SlaveDisplayControl() override;

    void OnStart(MediaStream* stream) override;
    void OnStop(MediaStream* stream) override;
    unsigned ClearDisplay() override;
    using DisplayControl::ClearDisplay;
    void SetFormat(Format& format) override;
    void SetScaleMode(int mode) override;
    unsigned EnableHalfScreen(bool enable) override;
    bool IsFullScreen(const MediaRect& rect) override;
    unsigned TriggerSubmit(const NuviVideoOutMultiPic& record) override;
    unsigned CalScaleParam(const DisplayViewParam& in, DisplayViewParam& out) override;

private:
    unsigned HandleVirtualPort();
    unsigned GetVirtualPort();
    unsigned OpenVirtualPort();
    unsigned SubmitSlaveDisplay();
    void CloseSlavePort();
    bool IsSlavePortConnected();

    uint32_t virtualIn_ = 0;
    uint32_t captureHandle_ = 0;
    uint32_t virtualOut_ = 0;
    uint32_t masterEngine_ = 0;
    NuviVideoOutPortParam masterParam_;
};

#endif /* DISPLAY_CONTROL_H */
