/*
 * What "vio show 15" prints of the remote cursor: a copy of the mouse state,
 * its four mouse records and their shown flags, taken under the mouse
 * semaphore.
 */
#include <cstring>

#include "vio_debug_cmd.h"
#include "vio_logic_mouse.h"

static_assert(sizeof(VioMouseDumpCopy::mouse) == sizeof(VioMouseState::astMouse), "four 15-word mouse records");

bool VioMouseCopyForDump(VioMouseDumpCopy *copy)
{
    VioMouseState m{};
    u32 shown[VIO_MOUSE_NUM] = {};
    if (copy == nullptr || VioLogicCtrlCopyMouseInfo(&m, shown) != 0) {
        return false;
    }
    copy->Enable = m.Enable;
    copy->ImgNum = m.ImgNum;
    copy->TypeID = m.TypeID;
    copy->screenWidth = m.screenWidth;
    copy->screenHeight = m.screenHeight;
    copy->Width = m.Width;
    copy->Stride = m.Stride;
    copy->Height = m.Height;
    copy->BitCount = m.BitCount;
    copy->PosInVideoX = m.PosInVideoX;
    copy->PosInVideoY = m.PosInVideoY;
    copy->PosInCursorX = m.PosInCursorX;
    copy->PosInCursorY = m.PosInCursorY;
    std::memcpy(copy->mouse, m.astMouse, sizeof(copy->mouse));
    for (u32 i = 0; i < VIO_DBG_MOUSE_NUM; i++) {
        copy->show[i] = shown[i];
    }
    return true;
}
