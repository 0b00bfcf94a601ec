/*
 * The remote cursor's state: which sub-pictures carry a mouse (at most
 * four), every cursor update, whether a decoded stream's cursor may be shown
 * yet, the shared screen size and the output that shows the mouse. The
 * mouse semaphore guards the state and every placement pass.
 */
#include <cstring>

#include "jvqv_base.h"
#include "vio_internal.h"
#include "vio_logic.h"
#include "vio_logic_ctrl.h"
#include "vio_logic_dec.h"
#include "vio_logic_mouse.h"

// Zero makes VIO_LogicCtrlJudgeIsMouseIndependent refuse every stream, so the next cursor update
// takes the hiding path. It starts at 1 and VIO_MouseStateChanged changes it without the mouse
// semaphore, which is why it is atomic.
std::atomic<u32> g_mouseState{1};
std::atomic<u32> g_mouseDebugTraceOn{0};

namespace {

VioMouseState s_stVioMouseState;
// The output on which the cursor may appear. Placement passes compare it with each record's
// OutportNo: a mouse on another output is not placed, and VIO_LogicCtrlHideMouse returns early for
// it too.
std::atomic<u32> s_udwMouseDisplayId{0};

constexpr u32 kOutEngines = 8;
constexpr u32 kMainOrAuxMouse = 4;
constexpr u32 kMouseDelayTicks = 60;
constexpr u32 kZirFirst = 52;
constexpr u32 kZirLast = 60;
constexpr u32 kSetHandleFirst = 60;
constexpr u32 kSetHandleLast = 91;
constexpr u32 kMouseDisplayMax = 52;

// ImgID is restored after the wipe because passes walk all four records, also unused ones, and
// hand ImgID to the OS call. Left at zero, a hide for record 2 would address mouse image 0.
void ClearRecords(VioMouseState &s)
{
    std::memset(s.astMouse, 0, sizeof(s.astMouse));
    for (u32 i = 0; i < VIO_MOUSE_NUM; i++) {
        s.astMouse[i].ImgID = i;
    }
}

// Adds the mouse of sub-picture j of output o as record n; false when all four are taken.
bool AddMouse(VioMouseState &s, u32 n, u32 o, u32 j, const VioSubPicSrc &sub)
{
    // n is the next free index, so 0 to 3 are accepted and a fifth mouse is refused. The caller
    // then leaves n as it was, which keeps ImgNum at four or below.
    if (n >= VIO_MOUSE_NUM) {
        VIO_WARN_TRACE("mouse records full: OutEngNo[%u] sub-picture[%u] gets no mouse", o, j);
        return false;
    }
    VioMouseRecord &m = s.astMouse[n];
    m.Enable = 1;
    m.ImgID = n;
    m.OutportNo = o;
    m.DecID = VioGetInEngIdByStmNo(sub.decStmNo);
    m.BackImgIdx = j;
    m.imgLeft = sub.dstX;
    m.imgTop = sub.dstY;
    // Right and bottom are one past the last pixel: dstX 100 with dstW 960 gives 1060, and
    // CalcMouse gets the width 960 back by subtracting imgLeft.
    m.imgRight = sub.dstX + sub.dstW;
    m.imgBottom = sub.dstY + sub.dstH;
    m.imgLayer = sub.dstLayer;
    return true;
}

// Marks the mouse sub-pictures of one output; returns the records in use.
u32 ConfigOutput(VioMouseState &s, u32 o, u32 n, bool *remoteFound)
{
    VioImage *img = VIO_LogicCtrlGetRealOutImage(o);
    if (img == nullptr) {
        VIO_DBG_ERR("pstImgInfo is null, OutEngNo[%u]", o);
        return n;
    }
    VioVoSrcInfo &src = img->VoSrcInfo;
    const u32 subs = src.SubPicNum < VIO_SUBPIC_SLOTS ? src.SubPicNum : VIO_SUBPIC_SLOTS;
    for (u32 j = 0; j < subs; j++) {
        VioSubPicSrc &sub = src.astSubPicSrc[j];
        bool add = false;
        if (sub.MainOrAuxFlag == kMainOrAuxMouse) {
            // The flag is written back into the output's own image, where
            // VIO_LogicCtrlIsPIPSmallPic later reads it to tell the mouse picture from the small
            // one.
            sub.mouseIndepFlag = 1;
            add = true;
        } else if (sub.mouseIndepFlag == 1) {
            add = true;
        }
        if (add && AddMouse(s, n, o, j, sub)) {
            n++;
        }
        // This tests add and not the result of AddMouse: a sub-picture that found the records full
        // still gets its delay and its input handle, and lacks just the record.
        if (add) {
            if (img->setByRemCtrl == 1 && sub.MainOrAuxFlag != kMainOrAuxMouse) {
                VIO_LogicCtrlSetSetVoSrcType(1);
                *remoteFound = true;
            } else {
                sub.mouseDelayTime = kMouseDelayTicks;
            }
        }
        // This must follow the block above, since it overrides the delay chosen there. A source
        // type set to 1 for this sub-picture takes effect at once and also reaches the
        // sub-pictures and outputs scanned after it.
        if (VIO_LogicCtrlGetSetVoSrcType() == 1 || VIO_LogicCtrlGetSetViParamType() == 1) {
            sub.mouseDelayTime = 0;
        }
        const u32 eng = VioGetInEngIdByStmNo(sub.decStmNo);
        // Only engines 60 to 91 are given the flag and delay through this call. A failure is
        // logged and the scan goes on, so one bad engine does not cost the others their setup.
        if (eng >= kSetHandleFirst && eng <= kSetHandleLast &&
            VIO_InEngCtrlSetInputHandle(eng, sub.decStmNo, sub.mouseIndepFlag, sub.mouseDelayTime) != VIO_OK) {
            VIO_WARN_TRACE("Set input handle failed.inEngNo[%u] mouseIndepFlag[%d] mouseDelayTime[%d]", eng,
                           static_cast<int>(sub.mouseIndepFlag), static_cast<int>(sub.mouseDelayTime));
        }
    }
    return n;
}

// Callers hold the mouse semaphore around this where other threads may run passes. While Enable is
// 0, before the first cursor update, the pass returns 0 without sending anything.
u32 HidingPass(VioMouseState &s) { return VIO_LogicCtrlSetMouseCoordinate(0, 0, &s); }

}  // namespace

extern "C" {

VioMouseState *VioGetMouseInfo(void) { return &s_stVioMouseState; }

// Rebuilds the mouse records from the current output images. The whole rebuild runs under one hold
// of the semaphore, so no pass that takes it can meet half-filled records or an ImgNum that does
// not fit them.
u32 VIO_LogicCtrlSetMouseConfig(void)
{
    VioMouseState *s = VioGetMouseInfo();
    if (s == nullptr) {
        VIO_NULL_TRACE("pMouseInfo");
        return 0xFFFFFFFFu;
    }
    VioSemWaitTraced(&s_SemVioMouse);
    s->ImgNum = 0;
    VIO_LogicCtrlSetSetVoSrcType(0);
    ClearRecords(*s);
    bool remoteFound = false;
    u32 n = 0;
    for (u32 o = 0; o < kOutEngines; o++) {
        VIO_TestDotAdd(35);
        n = ConfigOutput(*s, o, n, &remoteFound);
    }
    s->ImgNum = n;
    // The hide comes after the scan because it picks its mice by the OutportNo values just
    // recorded. When a remotely controlled sub-picture was found, the cursor stays as it is.
    if (!remoteFound) {
        (void)HidingPass(*s);
    }
    VioSemPostTraced(&s_SemVioMouse);
    return 0;
}

// Returns 0 when the stream's cursor may be shown and 1 for every refusal. It reads the mouse
// records without taking the semaphore, so the caller has to hold it, as
// VIO_LogicCtrlUpdateMouseInfo does.
u32 VIO_LogicCtrlJudgeIsMouseIndependent(u32 decStmNo)
{
    if (g_mouseState.load() == 0) {
        VIO_ERR_TRACE("mouse state is false, not open decStmNo[%u]!", decStmNo);
        return 1;
    }
    const VioMouseState *s = VioGetMouseInfo();
    if (s == nullptr) {
        VIO_NULL_TRACE("pMouseInfo");
        return 1;
    }
    // One record with a DecID from 52 to 60 is enough to change the test for the asked stream: its
    // engine must then be open, in place of the decoder having reported a good decode. Cleared
    // records hold DecID 0 and do not match.
    bool zir = false;
    for (const VioMouseRecord &m : s->astMouse) {
        zir = zir || (m.DecID >= kZirFirst && m.DecID <= kZirLast);
    }
    const u32 eng = VioGetDecIdByStmNo(decStmNo);
    if (eng >= VIO_E_IN_ENG_INDEX_BUTT) {
        VIO_ERR_TRACE("decStmNo[%u] is not exist, failed!", decStmNo);
        return 1;
    }
    if (zir) {
        const VioViInfo *vi = VIO_LogicCtrlGetViInfoPtr(eng);
        if (vi == nullptr || vi->stInEngInfo.State != 1) {
            VIO_ERR_TRACE("inEngNo[%u] is not open", eng);
            return 1;
        }
    } else if (VIO_LogicCtrlGetDecReportStatusByStmNo(decStmNo) != 1) {
        VIO_ERR_TRACE("decStmNo[%u] not dec ok", decStmNo);
        return 1;
    }
    VioInEngInfo info{};
    if (VioLogicCtrlGetInEngInfo(eng, &info) != VIO_OK) {
        VIO_DBG_ERR("Get engine info fail.[%s]", VIO_ErrPrint(0x40400000007ull));
        VIO_ERR_TRACE("Get engine info fail.");
        return 1;
    }
    if (info.Enable != 1) {
        VIO_ERR_TRACE("Engine %u is unable.", eng);
        return 1;
    }
    const u32 now = VIO_LogicCtrlGetTimeoutCount();
    const u32 elapsed = now >= info.timeoutStamp ? now - info.timeoutStamp : now + (0xFFFFFFFFu - info.timeoutStamp);
    // The limit itself is still refused: with mouseDelay 60, an elapsed count of 60 returns 1 and
    // 61 passes. A mouseDelay of 0 skips the wait.
    if (info.mouseDelay != 0 && elapsed <= info.mouseDelay) {
        VIO_ERR_TRACE("inEngNo[%u] timeDiff[%d] mouseDelayTime[%d]", eng, static_cast<int>(elapsed),
                      static_cast<int>(info.mouseDelay));
        return 1;
    }
    return 0;
}

// Stores the update first and decides on showing afterwards. A refused stream or CursorID 0
// therefore still refreshes the state, then leads to a hiding pass instead of a showing one. The
// update must hold at least a full cursor header.
u32 VIO_LogicCtrlUpdateMouseInfo(u32 decStmNo, const void *update)
{
    VIO_TestDotAdd(177);
    if (update == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return 1;
    }
    // The recorder runs before the stream number is checked, so updates for unknown streams are
    // counted in its listings as well.
    VioLogicCtrlSaveMouse(update);
    if (VioGetDecIdByStmNo(decStmNo) == VIO_E_IN_ENG_INDEX_BUTT) {
        VIO_ERR_TRACE("decStmNo[%u] is not exist, failed!", decStmNo);
        return 1;
    }
    VioMouseState *s = VioGetMouseInfo();
    if (s == nullptr) {
        VIO_NULL_TRACE("pMouseInfo");
        return 1;
    }
    VioRemoteCursorHead h{};
    std::memcpy(&h, update, sizeof(h));
    VioSemWaitTraced(&s_SemVioMouse);
    VIO_TestDotAdd(179);
    u32 type = h.CursorID;
    if (VIO_LogicCtrlJudgeIsMouseIndependent(decStmNo) != 0) {
        // Only the local type is zeroed. The state keeps the received CursorID, so the refusal
        // affects this update's pass and not the stored cursor.
        type = 0;
        VIO_ERR_TRACE("VIO_LogicCtrlJudgeIsMouseIndependent return err! decStmNo[%u]", decStmNo);
    }
    // Until this is set, VIO_LogicCtrlSetMouseCoordinate returns early for hiding and showing
    // alike, so it has to precede both passes below.
    s->Enable = 1;
    s->TypeID = h.CursorID;
    s->Width = h.wCursorWidth;
    s->Height = h.wCursorHeight;
    s->PosInVideoX = h.hotSpotXinVideo;
    s->PosInVideoY = h.hotSpotYinVideo;
    s->PosInCursorX = h.hotSpotXinCursor;
    s->PosInCursorY = h.hotSpotYinCursor;
    s->BitCount = h.bitCount;
    s->Stride = h.stride;
    // The pixels are not copied: this points into the caller's buffer just behind the header.
    // Before that buffer is released, VIO_LogicCtrlDropMousePixels has to be called with the same
    // address.
    s->pixels = static_cast<const u8 *>(update) + VIO_MOUSE_UPDATE_HEADER_LEN;
    // Taken while the semaphore is held, because the traces and the choice of pass below run after
    // it has been released.
    const u32 imgNum = s->ImgNum;
    VioSemPostTraced(&s_SemVioMouse);
    VIO_TestDotAdd(180);
    if (g_mouseDebugTraceOn.load() != 0) {
        VIO_INFO_TRACE("PosXInVideo[%d], PosYinVideo[%d] MouseWidth[%d] MouseHeight[%d] PosXInCursor[%d] "
                       "PosYInCursor[%d]",
                       h.hotSpotXinVideo, h.hotSpotYinVideo, h.wCursorWidth, h.wCursorHeight, h.hotSpotXinCursor, h.hotSpotYinCursor);
        VIO_INFO_TRACE("CursorID[%d] MouseTypeId[%d], MouseImgNum[%d]", static_cast<int>(h.CursorID),
                       static_cast<int>(type), static_cast<int>(imgNum));
    }
    u32 r = 0;
    if (type != 0 && imgNum != 0) {
        VIO_TestDotAdd(186);
        VioSemWaitTraced(&s_SemVioMouse);
        VIO_TestDotAdd(187);
        r = VIO_LogicCtrlSetMouseCoordinate(0, 1, s);
        VioSemPostTraced(&s_SemVioMouse);
        if (r != 0) {
            VIO_TestDotAdd(188);
            VIO_ERR_TRACE("mouseTypeId[%u] update coordinate failed! mouse Num[%u]", type, imgNum);
        }
        VIO_TestDotAdd(189);
        return r;
    }
    VIO_INFO_TRACE("mouseTypeId is [%d]", static_cast<int>(type));
    VIO_TestDotAdd(181);
    VioSemWaitTraced(&s_SemVioMouse);
    r = HidingPass(*s);
    VioSemPostTraced(&s_SemVioMouse);
    if (r != 0) {
        VIO_TestDotAdd(182);
        VIO_ERR_TRACE("hide mouse surface failed");
    }
    VIO_TestDotAdd(183);
    return r;
}

void VIO_LogicCtrlDropMousePixels(const void *update)
{
    if (update == nullptr) {
        return;
    }
    VioSemWaitTraced(&s_SemVioMouse);
    // The pointer is cleared only if it still belongs to this buffer. If a newer update has
    // replaced it, the newer pixels stay in place.
    if (s_stVioMouseState.pixels == static_cast<const u8 *>(update) + VIO_MOUSE_UPDATE_HEADER_LEN) {
        s_stVioMouseState.pixels = nullptr;
    }
    VioSemPostTraced(&s_SemVioMouse);
}

void VIO_LogicCtrlCurrMouseInfoCfg(void)
{
    VioMouseState *s = VioGetMouseInfo();
    if (s == nullptr) {
        VIO_NULL_TRACE("pMouseInfo");
        return;
    }
    // Both flags are read before the second is reset. A parameter change thus spares the cursor
    // from one call; the next one hides it unless the source type is still 1, which
    // VIO_LogicCtrlSetMouseConfig resets.
    const bool keep = VIO_LogicCtrlGetSetVoSrcType() == 1 || VIO_LogicCtrlGetSetViParamType() == 1;
    VIO_LogicCtrlSetSetViParamType(0);
    if (keep) {
        return;
    }
    // Main control's thread runs passes too: this one takes the semaphore as well.
    VioSemWaitTraced(&s_SemVioMouse);
    (void)HidingPass(*s);
    VioSemPostTraced(&s_SemVioMouse);
}

u32 VIO_LogicCtrlSetDataAuxScreenInfo(u32 width, u32 height)
{
    // Zero sizes are kept out because CalcMouse divides cursor positions by the screen size. A new
    // size is just stored here and takes effect with the next showing pass.
    if (width == 0 || height == 0) {
        VIO_DBG_ERR("set screen info failed! W[%u] H[%u]", width, height);
        return 0xFFFFFFFFu;
    }
    VioMouseState *s = VioGetMouseInfo();
    if (s == nullptr) {
        return 0xFFFFFFFFu;
    }
    VioSemWaitTraced(&s_SemVioMouse);
    if (s->screenWidth != width || s->screenHeight != height) {
        JVQV_DebugLog(__func__, __LINE__, "mouse screen size change:[%u x %u]->[%u x %u]", s->screenWidth,
                      s->screenHeight, width, height);
        VIO_ANY_TRACE("mouse screen size change:[%u x %u]->[%u x %u]", s->screenWidth, s->screenHeight, width,
                      height);
        VIO_LOG_INFO("mouse screen size change:[%u x %u]->[%u x %u]", s->screenWidth, s->screenHeight, width,
                     height);
        s->screenWidth = width;
        s->screenHeight = height;
    }
    VioSemPostTraced(&s_SemVioMouse);
    return 0;
}

u32 VioLogicCtrlSetMouseDisplayId(u32 port)
{
    s_udwMouseDisplayId.store(port);
    if (port > kMouseDisplayMax) {
        VIO_ERR_TRACE("mouseDisplayPort[%u] error", port);
        return 1;
    }
    const u32 on = port == 0 ? 0 : 1;
    const u32 r = VioSeamsInUse()->os.osSetMouseDisplay(on);
    if (r != VIO_OK) {
        VIO_DBG_ERR("SetMouseDisplay[%u] fail", on);
    }
    return r;
}

// State and shown flags are read under one hold of the semaphore, so they describe the same
// moment. Both output arguments must be given, otherwise 1 is returned and nothing is written.
u32 VioLogicCtrlCopyMouseInfo(VioMouseState *out, u32 shown[VIO_MOUSE_NUM])
{
    const VioMouseState *s = VioGetMouseInfo();
    if (s == nullptr || out == nullptr || shown == nullptr) {
        return 1;
    }
    VioSemWaitTraced(&s_SemVioMouse);
    *out = *s;
    for (u32 i = 0; i < VIO_MOUSE_NUM; i++) {
        shown[i] = VioLogicCtrlIsMouseShown(i);
    }
    VioSemPostTraced(&s_SemVioMouse);
    // The copy outlives the semaphore, while the pixel buffer belongs to the update's sender and
    // may be released at any time afterwards.
    out->pixels = nullptr;
    return 0;
}

u32 VioLogicCtrlGetMouseDisplayId(void) { return s_udwMouseDisplayId.load(); }

void VIO_MouseStateChanged(u32 state) { g_mouseState.store(state); }

u32 VIO_LogicCtrlIsMouseTraceOn(void) { return g_mouseDebugTraceOn.load(); }

// The hide has to come first, since it needs Enable and the records that the memset wipes. The
// rectangles are cleared last because the hide itself saves new ones. Later passes do nothing
// until another update sets Enable.
u32 VIO_LogicCtrlHideDecMouse(u32)
{
    VioMouseState *s = VioGetMouseInfo();
    const u32 r = HidingPass(*s);
    std::memset(s, 0, sizeof(*s));
    VioLogicCtrlClearMouseRects();
    return r;
}

}  // extern "C"
