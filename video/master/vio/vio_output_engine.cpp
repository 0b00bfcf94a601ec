/*
 * Output engines and the picture calculation. The table keeps, for each of
 * the 65 output engines, the picture mode last set on its port and a table
 * of supported modes, behind one lock (the VIO task writes it, the debug
 * command reads it). The picture calculation is pure: the sub-picture count
 * of a layout and the fit of a source picture into a destination rectangle.
 */
#include <cstdio>

#include "os_sem.h"
#include "vio_logic_output.h"

namespace {

constexpr u32 kLastModePort = 6;   // only the physical ports 0..6 carry a mode
constexpr u32 kNoModePort = 5;
constexpr u32 kLineLen = 2048;

OsSem s_semOutEngInfo;
struct {
    u32 numbering;  // used only while the table is numbered
    VIO_S_OUT_ENG_INFO eng[VIO_E_OUT_ENG_INDEX_BUTT];
} s_astOutEngInfo;  // guarded by s_semOutEngInfo

// The sub-picture count of each layout 0..68 (24, the custom layout, has none).
constexpr u8 kSubNum[VIO_E_CB_BUTT] = {
    1, 2, 2, 2, 2, 2, 3, 3, 3, 3,     // 0..9
    4, 4, 3, 3, 3, 4, 5, 3, 5, 6,     // 10..19
    8, 9, 2, 2, 0, 3, 3, 3, 3, 4,     // 20..29
    4, 3, 6, 4, 5, 8, 9, 2, 7, 6,     // 30..39
    5, 4, 3, 2, 7, 6, 5, 4, 3, 2,     // 40..49
    8, 7, 6, 5, 4, 3, 8, 7, 6, 5,     // 50..59
    4, 3, 3, 2, 1, 2, 2, 12, 16,      // 60..68
};

void Lock()
{
    VioSemWaitTraced(&s_semOutEngInfo);
}

void Unlock()
{
    VioSemPostTraced(&s_semOutEngInfo);
}

u32 CheckEngine(u32 outEngNo)
{
    if (outEngNo >= VIO_E_OUT_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("udwOutEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT");
        return VIO_ERR;
    }
    return VIO_OK;
}

bool Send(u32 connA, u32 connB, const char *text, int len)
{
    if (len < 0) {
        VIO_ERR_TRACE("%s is %d.", "strLen", -1);
        return false;
    }
    const int max = static_cast<int>(kLineLen) - 1;
    NuviVideoLogSshSend(connA, connB, text, len < max ? len : max);
    return true;
}

u16 Low16(i64 v)
{
    return static_cast<u16>(static_cast<u64>(v) & 0xFFFFu);
}

}  // namespace

extern "C" {

u32 VIO_OutEngCtrlInit(void)
{
    if (OsSemInit(&s_semOutEngInfo, 0, 1) != 0) {
        VIO_ERR_TRACE("ERROR: Sem Init Err!");
        VIO_ERR_TRACE("Sem init fail.");
        VIO_DBG_ERR("Sem init fail.");
        return VIO_ERR;
    }
    std::memset(&s_astOutEngInfo, 0, sizeof(s_astOutEngInfo));
    for (s_astOutEngInfo.numbering = 0; s_astOutEngInfo.numbering < VIO_E_OUT_ENG_INDEX_BUTT;
         s_astOutEngInfo.numbering++) {
        s_astOutEngInfo.eng[s_astOutEngInfo.numbering].udwOutEngNo = s_astOutEngInfo.numbering;
    }
    return VIO_OK;
}

u32 VIO_OutEngCtrlGetEngineInfo(u32 outEngNo, VIO_S_OUT_ENG_INFO *out)
{
    if (CheckEngine(outEngNo) != VIO_OK) {
        return VIO_ERR;
    }
    if (out == nullptr) {
        VIO_NULL_TRACE("pstEngInfo");
        return VIO_ERR;
    }
    Lock();
    *out = s_astOutEngInfo.eng[outEngNo];
    Unlock();
    return VIO_OK;
}

u32 VIO_OutEngCtrlSetEngineInfo(u32 outEngNo, const VIO_S_OUT_ENG_INFO *in)
{
    if (CheckEngine(outEngNo) != VIO_OK) {
        return VIO_ERR;
    }
    if (in == nullptr) {
        VIO_NULL_TRACE("pstEngInfo");
        return VIO_ERR;
    }
    Lock();
    s_astOutEngInfo.eng[outEngNo] = *in;
    Unlock();
    return VIO_OK;
}

u32 VIO_OutEngCtrlSetParam(u32 outPort, const VioOutEngOutputInfo *info)
{
    if (info == nullptr) {
        VIO_NULL_TRACE("outputInfo");
        return 1;
    }
    VIO_INFO_TRACE("OutPort[%u], %ux%u@%uHz, AdaptMode[%u] colorDepth[%u] colorSpace[%u].", outPort,
                   static_cast<unsigned>(info->width), static_cast<unsigned>(info->height),
                   static_cast<unsigned>(info->frameRate), static_cast<unsigned>(info->adaptMode),
                   static_cast<unsigned>(info->colorDepth), static_cast<unsigned>(info->colorSpace));
    // The record is large: kept off the stack of the VIO task.
    static thread_local VIO_S_OUT_ENG_INFO copy;
    if (VIO_OutEngCtrlGetEngineInfo(outPort, &copy) != VIO_OK) {
        VIO_DBG_ERR("Get engine info fail.");
        return 1;
    }
    if (outPort > kLastModePort) {
        VIO_ERR_TRACE("Out engine %d can't set param.", static_cast<int>(outPort));
        return 1;
    }
    VIO_OutEngCtrlSetHdmiParam(outPort, info, &copy);
    copy.stOutputInfo = *info;
    if (VIO_OutEngCtrlSetEngineInfo(outPort, &copy) != VIO_OK) {
        VIO_DBG_ERR("Set engine info fail.");
        return 1;
    }
    return 0;
}

void VIO_OutEngCtrlSetHdmiParam(u32 outPort, const VioOutEngOutputInfo *info, VIO_S_OUT_ENG_INFO *eng)
{
    if (info == nullptr || eng == nullptr) {
        VIO_NULL_TRACE(info == nullptr ? "outputInfo" : "pstEngInfo");
        return;
    }
    VIO_INFO_TRACE("OutPort[%u], HdmiNo[%u].", outPort, outPort);
    if (outPort == kNoModePort) {
        VIO_INFO_TRACE("outport:[%d] is no need set this mode !", static_cast<int>(outPort));
        return;
    }
    VIO_TestDotAdd(70);
    eng->udwCount = 0;
    eng->astMode[0].width = info->width;
    eng->astMode[0].height = info->height;
    eng->astMode[0].frameRate = info->frameRate;
    eng->astMode[0].unused = 0;
}

void VIO_OutEngCtrlHdmiAdaptMode(const VIO_S_OUT_ENG_INFO *eng, VioOutEngMode *q)
{
    if (eng == nullptr || q == nullptr) {
        VIO_NULL_TRACE(eng == nullptr ? "pstEngInfo" : "pstModeInfo");
        return;
    }
    const u32 n = eng->udwCount < VIO_OUT_ENG_MODE_NUM ? eng->udwCount : VIO_OUT_ENG_MODE_NUM;
    for (u32 i = 0; i < n; i++) {
        const VioOutEngMode &m = eng->astMode[i];
        if (m.width == q->width && m.height == q->height && m.frameRate == q->frameRate) {
            q->adaptA = m.adaptA;
            q->adaptB = m.adaptB;
            return;
        }
    }
    VIO_WARN_TRACE("OutEngNo[%u] adapt mode failed, W[%u], H[%u], Fr[%u].", eng->udwOutEngNo, q->width, q->height,
                   q->frameRate);
    q->adaptA = 0;
    q->adaptB = 0;
}

u32 VIO_OutEngCtrlDebugGetOutEngInfo(u32 connA, u32 connB)
{
    char line[kLineLen];
    int len = snprintf(line, sizeof(line), "%s",
                       "OutEngNum width height Fr Adaptmode colorDepth colorSpace udwCount\r\n"
                       "------------------------------------------------------------------\r\n");
    if (!Send(connA, connB, line, len)) {
        return VIO_ERR;
    }
    static thread_local VIO_S_OUT_ENG_INFO eng;
    for (u32 o = 0; o < VIO_E_OUT_ENG_INDEX_BUTT; o++) {
        if (VIO_OutEngCtrlGetEngineInfo(o, &eng) != VIO_OK) {
            VIO_ERR_TRACE("Get Out eng info fail.");
            return VIO_ERR;
        }
        const VioOutEngOutputInfo &i = eng.stOutputInfo;
        len = snprintf(line, sizeof(line), "%8d %5u %6u %3u %8u %10u %10u %6u\r\n", static_cast<int>(eng.udwOutEngNo),
                       static_cast<unsigned>(i.width), static_cast<unsigned>(i.height),
                       static_cast<unsigned>(i.frameRate), static_cast<unsigned>(i.adaptMode),
                       static_cast<unsigned>(i.colorDepth), static_cast<unsigned>(i.colorSpace), eng.udwCount);
        if (!Send(connA, connB, line, len)) {
            return VIO_ERR;
        }
    }
    return VIO_OK;
}

u32 VIO_PicCalcGetSubNumBySplitMode(u32 splitMode)
{
    if (splitMode >= VIO_E_CB_BUTT) {
        VIO_LIMIT_TRACE("ulSplitMode", splitMode, "VIO_E_CB_BUTT");
        return VIO_SPLIT_MODE_BAD_COUNT;
    }
    return kSubNum[splitMode];
}

void VIO_PicCalcAdjustImageScaleSubPicDest(u32 mode, const VioSubPicRect *dest, const VioSubPicRect *src,
                                           VioSubPicRect *out)
{
    if (dest == nullptr || src == nullptr || out == nullptr) {
        VIO_NULL_TRACE(dest == nullptr ? "pstSubPicDest" : (src == nullptr ? "pstSubPicSrc" : "pstSubPicDestAdapt"));
        return;
    }
    if (dest->uwHeight == 0 || src->uwWidth == 0 || src->uwHeight == 0) {
        VIO_ERR_TRACE("%s (%u) == (%s).", "0", 0u,
                      dest->uwHeight == 0 ? "pstSubPicDest->uwHeight"
                                          : (src->uwWidth == 0 ? "pstSubPicSrc->uwWidth" : "pstSubPicSrc->uwHeight"));
        return;
    }
    const i64 dx = dest->x, dy = dest->y, dw = dest->uwWidth, dh = dest->uwHeight;
    const i64 sw = src->uwWidth, sh = src->uwHeight;
    i64 x = dx, y = dy, w = dw, h = dh;
    if (mode == 0) {
        VIO_INFO_TRACE("Zoom=:BW=%u,BH=%u,Bposx=%u,Bposy=%u", static_cast<unsigned>(dw), static_cast<unsigned>(dh),
                       static_cast<unsigned>(dx), static_cast<unsigned>(dy));
        VIO_INFO_TRACE("Zoom=:AdaptMode=%u,SrcW=%u,SrcH=%u,sdwSum=%d", 0u, static_cast<unsigned>(sw),
                       static_cast<unsigned>(sh), 0);
        const i64 diff = static_cast<i64>(dw * 100.0 / dh - sw * 100.0 / sh);
        if (diff < -10) {
            h = dw * sh / sw;
            y = dy + ((dh - h) >> 1);
        } else if (diff > 10) {
            w = dh * sw / sh;
            x = dx + ((dw - w) >> 1);
        }
    } else if (mode == 4) {
        if (sw < dw && sh < dh) {
            x = dx + (dw - sw) / 2;
            y = dy + (dh - sh) / 2;
            w = sw;
            h = sh;
        }
    } else if (mode == 6) {
        // The source sits in a 1280x720 frame; a larger source gives no margin.
        x = ((1280 - sw) * dw / 2560) & ~1ll;
        y = ((720 - sh) * dh / 1440) & ~1ll;
        x = x < 0 ? 0 : x;
        y = y < 0 ? 0 : y;
        w = (dw - 2 * x) & ~0xFll;
        h = (dh - 2 * y) & ~1ll;
    } else if (sh > sw && dest->kind != 1) {
        h = dh;
        w = (dh * sw / sh) & ~1ll;
        y = dy;
        x = dx + (dw - w) / 2;
    }
    out->x = Low16(x);
    out->y = Low16(y);
    out->uwWidth = Low16(w);
    out->uwHeight = Low16(h);
}

}  // extern "C"
