/*
 * Placement passes: where each mouse's cursor lies in the output picture
 * that carries it, its displayed size, hiding in the small picture of a
 * picture-in-picture layout, and throttled hides. The passes run with the
 * mouse semaphore held by their callers.
 */
#include <cmath>
#include <cstring>

#include "vio_internal.h"
#include "vio_logic_ctrl.h"
#include "vio_logic_mouse.h"

namespace {

// The last rectangle saved for each mouse, whether shown or hidden.
// VIO_LogicCtrlJudgeIfReConfigMouseRect compares new hides with it.
VIO_S_MOUSE_RECT s_astMouseRect[VIO_MOUSE_NUM];
// Counts repeated hides of each mouse. A successful show sets it back to 0, so the first hide
// after a show is sent.
u32 s_audwMouseHideCnt[VIO_MOUSE_NUM];
u32 s_audwMouseShow[VIO_MOUSE_NUM];

constexpr u32 kHideSendLimit = 5;

u32 SetOsRect(u32 imgId, const VIO_S_MOUSE_RECT &rect)
{
    // The rectangle goes to the OS call as plain words, so its field order is part of that
    // interface. Copying with memcpy avoids reading the struct through a pointer of another type.
    u32 words[VIO_MOUSE_RECT_WORDS];
    std::memcpy(words, &rect, sizeof(words));
    return VIO_SetOsMouseRect(imgId, words);
}

// The visible part along one axis; false when nothing of the cursor is left.
bool VisiblePart(i32 pos, i32 hot, i32 extent, i32 screen, u32 *offset, u32 *visible)
{
    if (pos < hot) {
        *offset = static_cast<u32>(hot - pos);
        *visible = static_cast<u32>(extent);
        return true;
    }
    *offset = 0;
    if (pos < screen) {
        *visible = static_cast<u32>(extent);
        return true;
    }
    const i32 left = extent - (pos - screen);
    if (left < 0) {
        return false;
    }
    *visible = static_cast<u32>(left);
    return true;
}

// Fills rect; *outside is set when the cursor lies wholly past the screen.
u32 CalcMouse(const VioMouseState *state, u32 id, VIO_S_MOUSE_RECT *rect, bool *outside)
{
    *outside = false;
    if (state == nullptr || rect == nullptr) {
        VIO_NULL_TRACE(state == nullptr ? "pMouseInfo" : "stMouseInfo");
        return 1;
    }
    // Positions are rounded down to even values: 101 becomes 100 and 1 becomes 0. A position of -1
    // becomes -2, so it is still caught by the negative test.
    const i32 x = state->PosInVideoX & ~1;
    const i32 y = state->PosInVideoY & ~1;
    if (x < 0 || y < 0) {
        VIO_TestDotAdd(196);
        VIO_ERR_TRACE("mouse posx[%u] posy[%u] in video error!", static_cast<u32>(x), static_cast<u32>(y));
        return 1;
    }
    if (state->screenWidth == 0 || state->screenHeight == 0 || state->ImgNum == 0 || state->Width == 0 ||
        state->Height == 0) {
        VIO_TestDotAdd(195);
        VIO_ERR_TRACE("mouse image not init W:%u H:%u MouseNum:%u!", state->screenWidth, state->screenHeight,
                      state->ImgNum);
        return 0;
    }
    const i32 sw = static_cast<i16>(state->screenWidth);
    const i32 sh = static_cast<i16>(state->screenHeight);
    const i32 hx = state->PosInCursorX;
    const i32 hy = state->PosInCursorY;
    const i32 w = state->Width;
    const i32 h = state->Height;
    if (!VisiblePart(x, hx, w, sw, &rect->offsetX, &rect->visWidth) ||
        !VisiblePart(y, hy, h, sh, &rect->offsetY, &rect->visHeight)) {
        *outside = true;
        return 0;
    }
    const VioMouseRecord &m = state->astMouse[id];
    const u32 pw = m.imgRight - m.imgLeft;
    const u32 ph = m.imgBottom - m.imgTop;
    u32 size = 0;
    // The cursor's size follows the width of the picture that carries it, not the remote cursor's
    // own size, and is used for both axes, so the placed cursor is square.
    if (GetMouseSize(pw, &size) != 0) {
        VIO_ERR_TRACE("Get mouse size err!");
        return 1;
    }
    if (sw <= 0 || sh <= 0) {
        // A width past 32767 reads negative here: no picture maps onto it.
        *outside = true;
        return 0;
    }
    // Maps the remote position into the picture. On a 1920 wide screen shown 960 wide, x 960 gives
    // sx 480. The double factor comes first, so the product cannot overflow an integer.
    const double sx = static_cast<double>(x) * pw / sw;
    const double sy = static_cast<double>(y) * ph / sh;
    const double s = size;
    // One layer above the picture, so the cursor is not covered by the picture it belongs to.
    rect->layer = m.imgLayer + 1;
    rect->size = size;
    // Relative to the picture, with the hot spot scaled like the picture. With sx 480, pw 960, sw
    // 1920 and hx 4, the hot spot takes 2 off and relLeft is 478.
    rect->relLeft = static_cast<i32>(std::trunc(sx - static_cast<double>(pw) * hx / sw));
    rect->relTop = static_cast<i32>(std::trunc(sy - static_cast<double>(ph) * hy / sh));
    rect->relRight = rect->relLeft + static_cast<i32>(size);
    rect->relBottom = rect->relTop + static_cast<i32>(size);
    // Relative to the whole output, with the hot spot scaled by the displayed size instead. For
    // imgLeft 100, sx 480, hx 4, size 16 and w 32, this is 580 - 2 = 578, and right becomes 594.
    rect->left = static_cast<i32>(std::trunc(std::trunc(m.imgLeft + sx) - hx * s / w));
    rect->top = static_cast<i32>(std::trunc(m.imgTop + sy - hy * s / h));
    rect->right = rect->left + static_cast<i32>(size);
    rect->bottom = rect->top + static_cast<i32>(size);
    return 0;
}

// One mouse of a showing pass.
void ShowOne(u32 id, VioMouseState *state)
{
    VioMouseRecord &m = state->astMouse[id];
    if (m.Enable == 0 || m.OutportNo != VioLogicCtrlGetMouseDisplayId()) {
        VIO_TestDotAdd(197);
        (void)VIO_LogicCtrlHideMouse(id, state);
        return;
    }
    VIO_S_MOUSE_RECT rect{};
    bool outside = false;
    if (CalcMouse(state, id, &rect, &outside) != 0) {
        VIO_ERR_TRACE("VIO_LogicCtrlCalcMouseCoordinate return err!");
        return;
    }
    if (outside) {
        (void)VIO_LogicCtrlHideMouse(id, state);
        return;
    }
    // CalcMouse fills only the geometry, so the identifying fields are added here. They matter for
    // the saved copy too: a later hide is compared with its show, OutportNo and backImgIdx.
    rect.show = 1;
    rect.backImgIdx = m.BackImgIdx;
    rect.DecID = m.DecID;
    rect.OutportNo = m.OutportNo;
    rect.TypeID = state->TypeID;
    // The record takes the calculated place before the picture-in-picture test, so it is updated
    // even for a mouse that is then hidden.
    m.mouseLeft = static_cast<u32>(rect.left);
    m.mouseTop = static_cast<u32>(rect.top);
    m.mouseRight = static_cast<u32>(rect.right);
    m.mouseBottom = static_cast<u32>(rect.bottom);
    m.mouseLayer = rect.layer;
    // Each mouse is judged on its own: one hidden in the small picture
    // does not hide those after it.
    u32 show = 1;
    if (VIO_LogicCtrlCheckIsNeedToHideMouse(state, id, &rect, &show, rect.size) != 0) {
        VIO_ERR_TRACE("VIO_LogicCtrlCheckIsNeedToHideMouse return err!");
        return;
    }
    if (show == 0) {
        (void)VIO_LogicCtrlHideMouse(id, state);
        return;
    }
    if (SetOsRect(m.ImgID, rect) != VIO_OK) {
        VIO_TestDotAdd(198);
        VIO_ERR_TRACE("set os mouse rect ! mouseID[%d] l[%d] r[%d] t[%d] b[%d]", static_cast<int>(m.ImgID),
                      rect.left, rect.right, rect.top, rect.bottom);
        return;
    }
    // Changed only once the OS has accepted the rectangle. Resetting the count lets the next hides
    // through again, and saving the rectangle gives them something to be compared with.
    s_audwMouseHideCnt[id] = 0;
    s_audwMouseShow[id] = 1;
    if (VIO_LogicCtrlSaveMouseRectInfo(id, &rect) != 0) {
        VIO_ERR_TRACE("SaveMouseRectInfo return err!");
    }
}

}  // namespace

extern "C" {

// Picks the displayed size in steps: 960 gives 16, 961 and 2880 give 32, and 2881 gives 64. On
// failure *size is left untouched.
u32 GetMouseSize(u32 pictureWidth, u32 *size)
{
    if (pictureWidth == 0 || size == nullptr) {
        VIO_DBG_ERR("input param is wrong! BW[%u]", pictureWidth);
        return 1;
    }
    *size = pictureWidth <= 960 ? 16 : pictureWidth <= 2880 ? 32 : 64;
    return 0;
}

u32 VIO_LogicCtrlCalcMouseCoordinate(const VioMouseState *state, u32 mouseId, VIO_S_MOUSE_RECT *rect)
{
    if (mouseId >= VIO_MOUSE_NUM) {
        VIO_LIMIT_TRACE("mouseId", mouseId, "(4)");
        return 1;
    }
    bool outside = false;
    const u32 r = CalcMouse(state, mouseId, rect, &outside);
    // A cursor past the screen is reported as success with an empty visible area, since this
    // interface has no outside flag. A null rect has already made CalcMouse return 1, so it is not
    // dereferenced here.
    if (r == 0 && outside) {
        rect->visWidth = 0;
        rect->visHeight = 0;
    }
    return r;
}

// Returns 0 when a small picture was found and 1 for everything else, including a layout that is
// not picture-in-picture. rect also serves as working space: after a 1 it may hold the mouse
// picture's bounds, so use it only after a 0.
u32 VIO_LogicCtrlIsPIPSmallPic(u32 outEngNo, u32 rect[4])
{
    if (rect == nullptr) {
        VIO_NULL_TRACE("PIPsRect");
        return 1;
    }
    if (outEngNo >= VIO_E_OUT_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("outEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT");
        return 1;
    }
    const VioImage *img = VIO_LogicCtrlGetRealOutImage(outEngNo);
    if (img == nullptr) {
        VIO_NULL_TRACE("pstImgInfo");
        return 1;
    }
    const VioVoSrcInfo &src = img->VoSrcInfo;
    if (src.MPicMode != 1 || src.SubPicNum == 0) {
        return 1;
    }
    const u32 n = src.SubPicNum < VIO_SUBPIC_SLOTS ? src.SubPicNum : VIO_SUBPIC_SLOTS;
    // First puts the bounds of the mouse picture into rect; with several, the last one counts. If
    // there is none, the caller's values remain, and with the zeros passed by
    // VIO_LogicCtrlCheckIsNeedToHideMouse no width is smaller, so the result is 1.
    for (u32 j = 0; j < n; j++) {
        const VioSubPicSrc &s = src.astSubPicSrc[j];
        if (s.mouseIndepFlag == 1) {
            rect[0] = s.dstX;
            rect[1] = s.dstY;
            rect[2] = s.dstX + s.dstW;
            rect[3] = s.dstY + s.dstH;
        }
    }
    for (u32 j = 0; j < n; j++) {
        const VioSubPicSrc &s = src.astSubPicSrc[j];
        if (s.mouseIndepFlag == 1) {
            continue;
        }
        const bool bg = s.used == 1;
        const u32 x = bg ? s.bgX : s.dstX;
        const u32 y = bg ? s.bgY : s.dstY;
        const u32 w = bg ? s.bgW : s.dstW;
        const u32 h = bg ? s.bgH : s.dstH;
        // The first sub-picture narrower than the mouse picture wins, in slot order. Against a
        // mouse picture from 0 to 1920, one of width 480 is taken and one of width 1920 is passed
        // over.
        if (w < rect[2] - rect[0]) {
            rect[0] = x;
            rect[1] = y;
            rect[2] = x + w;
            rect[3] = y + h;
            return 0;
        }
    }
    return 1;
}

// *show is written only to clear it, so the caller must set it to 1 beforehand. Without a small
// picture the result is 0 and *show keeps the caller's value.
u32 VIO_LogicCtrlCheckIsNeedToHideMouse(const VioMouseState *state, u32 mouseId, const VIO_S_MOUSE_RECT *rect,
                                        u32 *show, u32 size)
{
    if (state == nullptr || show == nullptr || rect == nullptr || mouseId >= VIO_MOUSE_NUM) {
        VIO_NULL_TRACE(state == nullptr ? "pMouseInfo" : "bShow");
        return 1;
    }
    if (state->Width == 0 || state->Height == 0) {
        VIO_LOG_ERR("error mouseWidth=%u mouseHeight=%u", state->Width, state->Height);
        return 1;
    }
    u32 small[4] = {};
    if (VIO_LogicCtrlIsPIPSmallPic(state->astMouse[mouseId].OutportNo, small) != 0) {
        return 0;
    }
    // Adds the scaled hot spot back to the cursor's corner, so the tested point is where the
    // cursor points. With PosInCursorX 8, size 32, Width 64 and left 100 it is 104. The signed
    // 64-bit type keeps a negative corner negative in the comparison with the unsigned bounds.
    const i64 hotX = static_cast<i64>(state->PosInCursorX) * size / state->Width + rect->left;
    const i64 hotY = static_cast<i64>(state->PosInCursorY) * size / state->Height + rect->top;
    if (hotX >= small[0] && hotX <= small[2] && hotY >= small[1] && hotY <= small[3]) {
        *show = 0;
        VIO_INFO_TRACE("IsNeedToHideMouse");
    }
    return 0;
}

const VIO_S_MOUSE_RECT *VIO_LogicCtrlGetMouseRectInfo(u32 mouseIndex)
{
    if (mouseIndex >= VIO_MOUSE_NUM) {
        VIO_LIMIT_TRACE("mouseIndex", mouseIndex, "(4)");
        return nullptr;
    }
    return &s_astMouseRect[mouseIndex];
}

u32 VIO_LogicCtrlSaveMouseRectInfo(u32 mouseId, const VIO_S_MOUSE_RECT *rect)
{
    if (mouseId >= VIO_MOUSE_NUM) {
        VIO_LIMIT_TRACE("mouseId", mouseId, "(4)");
        return 1;
    }
    if (rect == nullptr) {
        VIO_NULL_TRACE("mouseRectInfo");
        return 1;
    }
    s_astMouseRect[mouseId] = *rect;
    return 0;
}

// Returns 1 when the request counts as a repeat of what is saved. A show must match in every byte.
// A hide already counts as one if the mouse is hidden, or if the saved output or background index
// is the same.
u32 VIO_LogicCtrlJudgeIfReConfigMouseRect(u32 mouseId, const VIO_S_MOUSE_RECT *rect)
{
    if (mouseId >= VIO_MOUSE_NUM) {
        VIO_LIMIT_TRACE("mouseId", mouseId, "(4)");
        return 0;
    }
    if (rect == nullptr) {
        VIO_NULL_TRACE("mouseRectInfo");
        return 0;
    }
    const VIO_S_MOUSE_RECT &saved = s_astMouseRect[mouseId];
    if (rect->show != 0) {
        return std::memcmp(&saved, rect, sizeof(saved)) == 0 ? 1 : 0;
    }
    if (saved.show == 0 || saved.OutportNo == rect->OutportNo) {
        return 1;
    }
    return saved.backImgIdx == rect->backImgIdx ? 1 : 0;
}

u32 VIO_LogicCtrlHideMouse(u32 mouseId, const VioMouseState *state)
{
    if (state == nullptr) {
        VIO_NULL_TRACE("pMouseInfo");
        return 1;
    }
    if (mouseId >= VIO_MOUSE_NUM) {
        VIO_LIMIT_TRACE("mouseId", mouseId, "(4)");
        return 1;
    }
    const VioMouseRecord &m = state->astMouse[mouseId];
    const u32 display = VioLogicCtrlGetMouseDisplayId();
    // A mouse of another output is skipped with success: no rectangle is sent and its saved state
    // is not touched.
    if (m.OutportNo != display) {
        return 0;
    }
    VIO_S_MOUSE_RECT rect{};
    rect.backImgIdx = m.BackImgIdx;
    rect.OutportNo = display;
    // Repeated hides are sent up to five times and dropped from the sixth on, so continuous hiding
    // passes do not load the OS call. A hide right after a show brings the count from 0 to 1 and
    // is sent.
    if (VIO_LogicCtrlJudgeIfReConfigMouseRect(mouseId, &rect) == 1) {
        s_audwMouseHideCnt[mouseId]++;
        if (s_audwMouseHideCnt[mouseId] > kHideSendLimit) {
            return 0;
        }
    } else {
        s_audwMouseHideCnt[mouseId] = 0;
    }
    if (SetOsRect(m.ImgID, rect) != VIO_OK) {
        VIO_TestDotAdd(192);
        VIO_ERR_TRACE("set mouse coordinate error ! bshow[%u] mouseId[%u] ", rect.show, mouseId);
    }
    if (VIO_LogicCtrlSaveMouseRectInfo(mouseId, &rect) != 0) {
        return 1;
    }
    s_audwMouseShow[mouseId] = 0;
    return 0;
}

// The first argument is unused. Both passes visit all four records, not just the first ImgNum, and
// trouble with one mouse is logged without stopping the others, so the result is 0 for any
// non-null state.
u32 VIO_LogicCtrlSetMouseCoordinate(u32, u32 show, VioMouseState *state)
{
    if (state == nullptr) {
        VIO_NULL_TRACE("pMouseInfo");
        return 1;
    }
    if (state->Enable == 0) {
        VIO_TestDotAdd(166);
        return 0;
    }
    if (show == 0) {
        VIO_TestDotAdd(190);
        for (u32 id = 0; id < VIO_MOUSE_NUM; id++) {
            VIO_TestDotAdd(191);
            if (VIO_LogicCtrlHideMouse(id, state) != 0) {
                VIO_ERR_TRACE("VIO_LogicCtrlHideMouse failed!");
            }
        }
        VIO_TestDotAdd(193);
        return 0;
    }
    VIO_TestDotAdd(194);
    for (u32 id = 0; id < VIO_MOUSE_NUM; id++) {
        ShowOne(id, state);
    }
    VIO_TestDotAdd(199);
    return 0;
}

u32 VioLogicCtrlIsMouseShown(u32 mouseId)
{
    return mouseId < VIO_MOUSE_NUM ? s_audwMouseShow[mouseId] : 0;
}

// The three tables are cleared together so that they agree: each mouse reads as hidden, with no
// hides counted, and the next five hides are sent again.
void VioLogicCtrlClearMouseRects(void)
{
    std::memset(s_astMouseRect, 0, sizeof(s_astMouseRect));
    std::memset(s_audwMouseHideCnt, 0, sizeof(s_audwMouseHideCnt));
    std::memset(s_audwMouseShow, 0, sizeof(s_audwMouseShow));
}

}  // extern "C"
