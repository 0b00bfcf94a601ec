/*
 * "vio show 15": the remote cursor's state and its four mouse records as
 * text to the debug connection, then the mouse detail recorder's position
 * listing. The state is copied under the mouse semaphore and printed from
 * the copy, piece by piece, through a buffer of this call.
 */
#include "vio_debug_cmd.h"
#include "vio_internal.h"
#include "vio_logic_mouse.h"
#include "vio_logic_mouse_queue.h"

namespace {

const VioIdName kMouseTypeToStr[] = {
    { 0, "NULL" }, { 252, "IOS_ARROW" }, { 253, "WIN_ARROW" }, { 255, "RED_LASER" }, { 256, "UNKNOWN" },
};

const char *MouseTypeName(u32 id)
{
    for (const VioIdName &row : kMouseTypeToStr) {
        if (row.id == id) {
            return row.name;
        }
    }
    return "UNKNOWN";
}

}  // namespace

extern "C" u32 VIO_LogicCtrlDebugShowMouseInfo(u32 connA, u32 connB)
{
    VioMouseState m{};
    u32 shown[VIO_MOUSE_NUM] = {};
    if (VioLogicCtrlCopyMouseInfo(&m, shown) != 0) {
        VIO_NULL_TRACE("pMouseInfo");
        return 1;
    }
    VioDbgWriter<VIO_DUMP_OUT_BUF_LEN> out(connA, connB);
    if (!out.Send("len", "mouse config info:\r\n") ||
        !out.Send("len",
                  "Enable  ImgNum  TypeID[Type]  Screen[W x H]  Width  Stride  Height  BitCount  PosInVideo[X  Y]  "
                  "PosInCursor[X  Y]\r\n%3u %8u %4u[%9s] %5u %6u %6u %7u %7u %7u %10d %7d %9u %7u\r\n",
                  m.Enable, m.ImgNum, m.TypeID, MouseTypeName(m.TypeID), m.screenWidth, m.screenHeight,
                  static_cast<u32>(m.Width), static_cast<u32>(m.Stride), static_cast<u32>(m.Height),
                  static_cast<u32>(m.BitCount), static_cast<int>(m.PosInVideoX), static_cast<int>(m.PosInVideoY),
                  static_cast<u32>(m.PosInCursorX), static_cast<u32>(m.PosInCursorY)) ||
        !out.Send("len",
                  "------------------------------------------------all mouse info------------------------------------"
                  "---------------------\r\nIndex  Enable  ImgID  OutportNo  DecID  BackImgIdx  ImgRect[L  T  R  B  "
                  "Z]  MouseRect[L  T  R  B  Z]  Size  Statu\r\n")) {
        return 1;
    }
    for (u32 i = 0; i < VIO_MOUSE_NUM; i++) {
        const VioMouseRecord &r = m.astMouse[i];
        if (!out.Send("len", "%3u %6u %7u %9u %7u %8u %8u %4u %4u %4u %4u %4d %4d %4d %4d %4u %5d %7s\r\n", i,
                      r.Enable, r.ImgID, r.OutportNo, r.DecID, r.BackImgIdx, r.imgLeft, r.imgTop, r.imgRight,
                      r.imgBottom, r.imgLayer, static_cast<int>(r.mouseLeft), static_cast<int>(r.mouseTop),
                      static_cast<int>(r.mouseRight), static_cast<int>(r.mouseBottom), r.mouseLayer,
                      static_cast<int>(r.mouseRight - r.mouseLeft), shown[i] == 1 ? "Show" : "Hide")) {
            return 1;
        }
    }
    VioLogicCtrlPrintMousePosition(connA, connB);
    return 0;
}
