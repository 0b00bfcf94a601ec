/*
 * Keeps one cursor image shared by the mice, scales it to three square sizes and has the video
 * link draw or hide it at a given rectangle. OSV_SetMouseMem copies and scales a picture;
 * OSV_SetMouseSfRect then picks the copy that fits the rectangle's size and shows it. Both work
 * under the semaphore made by OSV_InitMouseCfg, so that call has to come first. A second group of
 * functions keeps a parameter record for each local mouse and sends it to the link once the mouse
 * is attached to an input port.
 */
#include "os_vid_mouse.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "os_vid_api.h"
#include "os_vid_internal.h"
#include "os_vid_node_table.h"
#include "os_vid_overlay.h"
#include "os_vid_vlink_bind.h"

namespace {

// Its own sem member guards it. As a static object it starts zeroed, so the frees in the first
// OSV_InitMouseCfg meet null pointers.
OsvMouseCfg g_mouseCfg;
// Held outside g_mouseCfg because the memset in OSV_InitMouseCfg would wipe it. While it is false,
// OSV_SetMouseMem and OSV_SetMouseSfRect refuse to work, as there is no semaphore to take.
bool g_mouseSemMade = false;
std::map<u32, NuviVideoMouseParams> g_localMouse;  // input/output task only

// Edge lengths in pixels, in ascending order: ScaleMouse treats entry 2 as the largest. The
// position here is also the position of the matching buffer in mem.scaled.
constexpr u32 kSizes[OSV_MOUSE_SIZES] = {16, 32, 64};
constexpr u32 kBytesPerPixel = 4;

// Nulls each pointer after freeing it, so it can run repeatedly and on a half-filled set, which
// ScaleMouse relies on when an allocation fails.
void FreeScaled(OsvMouseMem &mem)
{
    std::free(mem.crop);
    mem.crop = nullptr;
    for (u8 *&p : mem.scaled) {
        if (p != nullptr) {
            OSV_INFO_TRACE("OSV_FREE mouseMem->scaleMemAddr");
        }
        std::free(p);
        p = nullptr;
    }
}

void FreeSource(OsvMouseMem &mem)
{
    std::free(mem.src);
    mem.src = nullptr;
}

// Bilinear, each of the 4 bytes alike; neighbours past the last column or
// row use the last one.
void Bilinear(const u8 *src, u32 w, u32 h, u32 stride, u8 *dst, u32 dw, u32 dh)
{
    for (u32 y = 0; y < dh; ++y) {
        // Maps an output row back to a fractional source row: going from 32 to 64 rows, y = 1
        // gives 0.5, half of row 0 and half of row 1. Integer division would lose the fraction
        // that does the blending.
        const double sy = static_cast<double>(y) * h / dh;
        const u32 iy = static_cast<u32>(sy);
        const double fy = sy - iy;
        // At y = 63 of the same scaling sy is 31.5 and row 32 does not exist, so row 31 is blended
        // with itself.
        const u32 iy1 = iy + 1 < h ? iy + 1 : h - 1;
        for (u32 x = 0; x < dw; ++x) {
            const double sx = static_cast<double>(x) * w / dw;
            const u32 ix = static_cast<u32>(sx);
            const double fx = sx - ix;
            const u32 ix1 = ix + 1 < w ? ix + 1 : w - 1;
            const u8 *a = src + static_cast<size_t>(iy) * stride + static_cast<size_t>(ix) * kBytesPerPixel;
            const u8 *b = src + static_cast<size_t>(iy) * stride + static_cast<size_t>(ix1) * kBytesPerPixel;
            const u8 *c = src + static_cast<size_t>(iy1) * stride + static_cast<size_t>(ix) * kBytesPerPixel;
            const u8 *d = src + static_cast<size_t>(iy1) * stride + static_cast<size_t>(ix1) * kBytesPerPixel;
            // Output rows are packed without padding, unlike source rows, which lie stride bytes
            // apart.
            u8 *out = dst + (static_cast<size_t>(y) * dw + x) * kBytesPerPixel;
            for (u32 k = 0; k < kBytesPerPixel; ++k) {
                // The four weights add up to 1, so the result stays within a byte. The cast below
                // cuts the fraction: 255 and 0 blended half and half give 127.
                const double v = a[k] * (1 - fx) * (1 - fy) + b[k] * fx * (1 - fy) + c[k] * (1 - fx) * fy +
                                 d[k] * fx * fy;
                out[k] = static_cast<u8>(v);
            }
        }
    }
}

// With the semaphore held.
u32 ScaleMouse(OsvMouseMem &mem)
{
    mem.cropLen = mem.stride * mem.height;  // checked against the length before
    // The old images go before the new ones exist, so a failure leaves no scaled cursor at all
    // rather than an outdated one.
    FreeScaled(mem);
    mem.crop = static_cast<u8 *>(std::calloc(1, mem.cropLen));
    bool ok = mem.crop != nullptr;
    for (u32 i = 0; i < OSV_MOUSE_SIZES; ++i) {
        // Gives 1024, 4096 and 16384 bytes for the sizes 16, 32 and 64.
        mem.scaledLen[i] = kSizes[i] * kSizes[i] * kBytesPerPixel;
        mem.scaled[i] = static_cast<u8 *>(std::calloc(1, mem.scaledLen[i]));
        // The loop runs on after a failed allocation; the single check below covers them all.
        ok = ok && mem.scaled[i] != nullptr;
    }
    if (!ok) {
        FreeScaled(mem);
        return JVQV_ERR;
    }
    for (u32 row = 0; row < mem.height; ++row) {
        std::memcpy(mem.crop + static_cast<size_t>(row) * mem.stride, mem.src + static_cast<size_t>(row) * mem.stride,
                    mem.stride);
    }
    OSV_TRACE(JVQV_TRACE_DEBUG, "cropMemLen[%d] stride[%d]", static_cast<int>(mem.cropLen), static_cast<int>(mem.stride));
    for (u32 i = 0; i < OSV_MOUSE_SIZES; ++i) {
        Bilinear(mem.crop, mem.width, mem.height, mem.stride, mem.scaled[i], kSizes[i], kSizes[i]);
    }
    // The last two rows of the largest cursor stay transparent.
    const u32 rowBytes = kSizes[2] * kBytesPerPixel;
    // Has to follow the scaling, which writes all 64 rows. It clears 512 bytes from byte 62 x 256
    // = 15872.
    std::memset(mem.scaled[2] + static_cast<size_t>(kSizes[2] - 2) * rowBytes, 0, 2 * rowBytes);
    return JVQV_OK;
}

// The index (1 to 3) and size of a rectangle's cursor.
u32 MouseSize(const OsvMouseRect &rect, u32 &index, u32 &size)
{
    size = rect.words[OSV_MOUSE_RECT_SIZE];
    // Entry 0 holds the current size whichever mouse is being shown. A new size marks the image as
    // changed because another scaled copy has to be sent. The first show after mouse 0 was hidden
    // does so too, as HideMouse sets the entry to 0.
    if (size != g_mouseCfg.outWidth[0] || g_mouseCfg.outWidth[0] != g_mouseCfg.outHeight[0]) {
        OSV_INFO_TRACE("Change mouse Size: mouseSize[%d]-->[%d]", static_cast<int>(g_mouseCfg.outWidth[0]),
                       static_cast<int>(size));
        g_mouseCfg.outWidth[0] = size;
        g_mouseCfg.outHeight[0] = size;
        g_mouseCfg.mem.changed = 1;
    }
    for (u32 i = 0; i < OSV_MOUSE_SIZES; ++i) {
        if (kSizes[i] == size) {
            index = i + 1;
            return JVQV_OK;
        }
    }
    OSV_ERR_TRACE("Wrong mouse Size: mouseSize[%d]", static_cast<int>(size));
    return JVQV_ERR;
}

// Needs the semaphore held, as it hands out the scaled buffers that OSV_SetMouseMem frees and
// replaces.
u32 ShowMouse(u32 mouseId, const OsvMouseRect &rect)
{
    u32 index = 0;
    u32 size = 0;
    if (MouseSize(rect, index, size) != JVQV_OK) {
        OSV_ERR_TRACE("mouseId[%u] get size failed, index[%u] size[%u]", mouseId, index, size);
        return JVQV_ERR;
    }
    NuviVideoMouseRenderParam render;
    std::memset(&render, 0, sizeof(render));
    render.mode = 1;
    render.size = size;
    // The index counts from 1, so size 32 has index 2 and uses scaled[1]. The buffer stays owned
    // here and lasts until the next OSV_SetMouseMem or OSV_InitMouseCfg.
    render.imageAddr = reinterpret_cast<u64>(g_mouseCfg.mem.scaled[index - 1]);
    render.imageLen = g_mouseCfg.mem.scaledLen[index - 1];
    render.value = rect.words[OSV_MOUSE_RECT_VALUE];
    render.left = rect.words[OSV_MOUSE_RECT_X];
    render.top = rect.words[OSV_MOUSE_RECT_Y];
    // Right and bottom lie one past the last pixel: left 100 with size 32 gives 132.
    render.right = render.left + size;
    render.bottom = render.top + size;
    // The flag is used up by one show: this one passes imageChanged = 1, and later ones pass 0
    // until a new picture or size raises it again.
    if (g_mouseCfg.mem.changed != 0) {
        OSV_INFO_TRACE("mouseMem update: mouseId[%d]", static_cast<int>(mouseId));
        g_mouseCfg.mem.changed = 0;
        render.imageChanged = 1;
    }
    const int ret = Call<&NuviVideoShowMouse>(mouseId, &render);
    if (ret != 0) {
        OSV_ERR_TRACE("NuviVideoShowMouse failed!");
        return static_cast<u32>(ret);
    }
    OSV_INFO_TRACE("OSV_ShowMouse success");
    return JVQV_OK;
}

// Runs with the semaphore held. A mouse not marked as shown is a success without a call to the
// link. The state is cleared only after the link has agreed, so a failed hide can be tried again.
u32 HideMouse(u32 mouseId)
{
    if (mouseId >= OSV_MOUSE_NUM) {
        OSV_ERR_TRACE("invalid input. mouseId[%d].", static_cast<int>(mouseId));
        return JVQV_ERR;
    }
    if (g_mouseCfg.shown[mouseId] == 0) {
        return JVQV_OK;
    }
    const int ret = Call<&NuviVideoHideMouse>(mouseId);
    if (ret != 0) {
        OSV_ERR_TRACE("HideMouse failed mouseId[%d]", static_cast<int>(mouseId));
        return static_cast<u32>(ret);
    }
    OSV_INFO_TRACE("OSV_HideMouse success");
    g_mouseCfg.shown[mouseId] = 0;
    g_mouseCfg.outChn[mouseId] = 0;
    g_mouseCfg.scalerWidth[mouseId] = 0;
    g_mouseCfg.scalerHeight[mouseId] = 0;
    g_mouseCfg.outWidth[mouseId] = 0;
    g_mouseCfg.outHeight[mouseId] = 0;
    return JVQV_OK;
}

// Finds or creates the record of a mouse. The reference survives the adding of other mice, since
// std::map does not move its elements, but not the erase in OSV_CloseMouse or the clear in
// OSV_InitMouseCfg.
NuviVideoMouseParams &LocalMouse(u32 mouseId)
{
    auto it = g_localMouse.find(mouseId);
    if (it == g_localMouse.end()) {
        NuviVideoMouseParams fresh;
        std::memset(&fresh, 0, sizeof(fresh));
        // A zeroed field would not do as the marker, because 0 is a real node: input port 0 maps
        // to it.
        fresh.viNodeId = OSV_MOUSE_NOT_ATTACHED;
        fresh.mouseId = mouseId;
        it = g_localMouse.emplace(mouseId, fresh).first;
    }
    return it->second;
}

// Before the mouse is attached a change stays in the record and counts as success;
// OSV_AttachLocalMouse2Vi later sends the whole record with everything set so far.
u32 PushIfAttached(u32 mouseId, const NuviVideoMouseParams &entry)
{
    if (entry.viNodeId == OSV_MOUSE_NOT_ATTACHED) {
        return JVQV_OK;
    }
    const int ret = Call<&NuviVideoMouseSetParam>(mouseId, &entry);
    if (ret != 0) {
        OSV_ERR_TRACE("Mouse[%u] NuviVideoMouseSetParam failed!", mouseId);
    }
    return static_cast<u32>(ret);
}

}  // namespace

extern "C" {

// Can be run again to start afresh. The buffers are freed and the semaphore destroyed before the
// memset, which would otherwise lose the pointers and overwrite a live semaphore. If the new
// semaphore cannot be made, g_mouseSemMade stays false.
u32 OSV_InitMouseCfg(void)
{
    FreeScaled(g_mouseCfg.mem);
    FreeSource(g_mouseCfg.mem);
    if (g_mouseSemMade) {
        (void)OsSemDestroy(&g_mouseCfg.sem);
        g_mouseSemMade = false;
    }
    std::memset(&g_mouseCfg, 0, sizeof(g_mouseCfg));
    if (OsvSmCreate(&g_mouseCfg.sem, 0, 1) != JVQV_OK) {
        OSV_ERR_TRACE("OSV_InitMouseCfg create sem failed!");
        return JVQV_ERR;
    }
    g_mouseSemMade = true;
    g_localMouse.clear();
    OSV_INFO_TRACE("OSV_InitMouseCfg success!");
    return JVQV_OK;
}

// Hands out the live structure and not a copy. Its image buffers may be freed by OSV_SetMouseMem
// at any time the semaphore is not held.
OsvMouseCfg *OSV_GetMouseCfg(void)
{
    return &g_mouseCfg;
}

// The caller keeps its own data, as the picture is copied. The size checks multiply in 64 bits
// because a u32 product could wrap and let a short buffer pass. A 32 x 32 picture needs a stride
// of at least 128 and a length of at least 4096. Nothing is drawn here; the next
// OSV_SetMouseSfRect that shows the mouse does that.
u32 OSV_SetMouseMem(const OsvMouseImage *image)
{
    if (image == nullptr) {
        OSV_ERR_TRACE("input null");
        return JVQV_ERR;
    }
    // The crop reads stride x height bytes, each row holding width pixels.
    if (image->data == nullptr || image->len == 0 || image->len > OSV_MOUSE_MAX_LEN || image->width == 0 ||
        image->height == 0 || static_cast<u64>(image->stride) < static_cast<u64>(image->width) * kBytesPerPixel ||
        static_cast<u64>(image->len) < static_cast<u64>(image->stride) * image->height) {
        OSV_ERR_TRACE("Invalid input. mouseNewAttr->memAddrLen[%d], stride[%d], height[%d].",
                      static_cast<int>(image->len), static_cast<int>(image->stride), static_cast<int>(image->height));
        return JVQV_ERR;
    }
    if (!g_mouseSemMade) {
        OSV_ERR_TRACE("OSV init not ok!");
        return JVQV_ERR;
    }
    OsvMouseMem &mem = g_mouseCfg.mem;
    // Held across copying and scaling so that a show cannot pick up a half-built image; each
    // return below releases it first.
    OsvSmP(&g_mouseCfg.sem);
    // The buffer is kept when length, height and stride are unchanged and no update is asked for.
    // A null src also leads here, so after a failed call memory is allocated again whatever the
    // remembered sizes say.
    if (mem.src == nullptr || mem.len == 0 || image->update == 1 || image->len != mem.len ||
        image->height != mem.height || image->stride != mem.stride) {
        OSV_INFO_TRACE("refresh: updateMem[%d], new mouseNewAttr->memAddrLen[%d], stride[%d], height[%d], old "
                       "memAddrLen[%d], stride[%d], height[%d].",
                       static_cast<int>(image->update), static_cast<int>(image->len), static_cast<int>(image->stride),
                       static_cast<int>(image->height), static_cast<int>(mem.len), static_cast<int>(mem.stride),
                       static_cast<int>(mem.height));
        FreeSource(mem);
        mem.src = static_cast<u8 *>(std::calloc(1, image->len));
        if (mem.src == nullptr) {
            OSV_ERR_TRACE("malloc memAddr failed!");
            OsvSmV(&g_mouseCfg.sem);
            return JVQV_ERR;
        }
        mem.stride = image->stride;
        mem.len = image->len;
        mem.height = image->height;
        // A picture of the same dimensions with update other than 1 is still copied and scaled,
        // but does not raise this flag.
        mem.changed = 1;
    }
    mem.width = image->width;  // a new width alone keeps the copy: its size does not change
    // Fits because src was either allocated just now with this length or kept because its length
    // is the same.
    std::memcpy(mem.src, image->data, image->len);
    OSV_INFO_TRACE("Scale Mouse begin. mouseNewAttr->memAddrLen[%d].", static_cast<int>(image->len));
    const u32 ret = ScaleMouse(mem);
    if (ret != JVQV_OK) {
        // Dropping the copy sends the next call through the refresh path.
        FreeSource(mem);
        OsvSmV(&g_mouseCfg.sem);
        OSV_ERR_TRACE("Scale Mouse end failed! mouseNewAttr->memAddrLen[%d].", static_cast<int>(image->len));
        return JVQV_ERR;
    }
    OsvSmV(&g_mouseCfg.sem);
    OSV_INFO_TRACE("Scale Mouse end ok. mouseNewAttr->memAddrLen[%d].", static_cast<int>(image->len));
    return JVQV_OK;
}

u32 OSV_SetMouseSfRect(u32 mouseId, const OsvMouseRect *rect)
{
    if (rect == nullptr || mouseId >= OSV_MOUSE_NUM) {
        OSV_ERR_TRACE("invalid input. mouseId[%u].", mouseId);
        return JVQV_ERR;
    }
    if (!g_mouseSemMade) {
        OSV_ERR_TRACE("OSV init not ok!");
        return JVQV_ERR;
    }
    OsvSmP(&g_mouseCfg.sem);
    // Only 1 shows the mouse; 0, 2 or any other value hides it.
    if (rect->words[OSV_MOUSE_RECT_SHOW] != 1) {
        const u32 ret = HideMouse(mouseId);
        OsvSmV(&g_mouseCfg.sem);
        return ret;
    }
    g_mouseCfg.rects[mouseId] = *rect;
    if (ShowMouse(mouseId, *rect) != JVQV_OK) {
        OSV_ERR_TRACE("open mouse failed! mouseId[%u].", mouseId);
        OsvSmV(&g_mouseCfg.sem);
        return JVQV_ERR;
    }
    // Set once the link has accepted the show, since HideMouse skips the link for a mouse not
    // marked here.
    g_mouseCfg.shown[mouseId] = 1;
    OsvSmV(&g_mouseCfg.sem);
    return JVQV_OK;
}

// Touches neither the semaphore nor the shared configuration; the link's result goes back as it
// came, 0 for success.
u32 OSV_SetMouseDisplay(u32 mouseId)
{
    const int ret = Call<&NuviVideoSetMouseDisplay>(mouseId);
    if (ret != 0) {
        OSV_ERR_TRACE("NuviVideoSetMouseDisplay failed!");
    } else {
        OSV_INFO_TRACE("OSV_SetMouseDisplay success");
    }
    return static_cast<u32>(ret);
}

u32 OSV_OpenMouse(u32 mouseId)
{
    const int ret = Call<&NuviVideoMouseStart>(mouseId);
    if (ret != 0) {
        OSV_ERR_TRACE("NuviVideoMouseStart failed!");
    } else {
        OSV_INFO_TRACE("OSV_OpenMouse success");
    }
    return static_cast<u32>(ret);
}

// The record goes only after the link has stopped the mouse, so a failed stop keeps the settings.
// After a successful one the mouse needs parameters again before it can be attached.
u32 OSV_CloseMouse(u32 mouseId)
{
    const int ret = Call<&NuviVideoMouseStop>(mouseId);
    if (ret != 0) {
        OSV_ERR_TRACE("NuviVideoMouseStop failed!");
        return static_cast<u32>(ret);
    }
    g_localMouse.erase(mouseId);
    OSV_INFO_TRACE("OSV_CloseMouse success");
    return JVQV_OK;
}

u32 OSV_UploadLocalMouse(u32 a, u32 b)
{
    const int ret = Call<&NuviVideoUploadLocalMouse>(a, b);
    if (ret != 0) {
        OSV_ERR_TRACE("uploadLocalMouse failed!");
    } else {
        OSV_INFO_TRACE("OSV_UploadLocalMouse success");
    }
    return static_cast<u32>(ret);
}

u32 OSV_SetDispParam(u32 a, u32 b, u32 c, u32 d)
{
    const int ret = Call<&NuviVideoSetDispParam>(a, b, c, d);
    if (ret != 0) {
        OSV_ERR_TRACE("NuviVideoSetDispParam failed!");
    } else {
        OSV_INFO_TRACE("OSV_SetDispParam success");
    }
    return static_cast<u32>(ret);
}

// Bypasses g_mouseCfg and leaves the shown flag alone, so a mouse shown only here is hidden with
// enable = 0 and not through OSV_SetMouseSfRect. The render record stays all zero, without image
// or position.
u32 OSV_ShowLocalMouse(u32 mouseId, u32 enable)
{
    if (enable != 0) {
        NuviVideoMouseRenderParam render;
        std::memset(&render, 0, sizeof(render));
        const int ret = Call<&NuviVideoShowMouse>(mouseId, &render);
        if (ret != 0) {
            OSV_ERR_TRACE("NuviVideoShowMouse failed!");
            return static_cast<u32>(ret);
        }
    } else {
        const int ret = Call<&NuviVideoHideMouse>(mouseId);
        if (ret != 0) {
            OSV_ERR_TRACE("NuviVideoHideMouse failed!");
            return static_cast<u32>(ret);
        }
    }
    OSV_INFO_TRACE("OSV_ShowLocalMouse success, enable %d", static_cast<int>(enable));
    return JVQV_OK;
}

// Creates the record if there is none, which is enough for OSV_AttachLocalMouse2Vi to accept the
// mouse. The flag stays in the record even if the link refuses it, so the next push carries it
// again.
u32 OSV_SetLocalMouseIndependent(u32 mouseId, u8 flag)
{
    NuviVideoMouseParams &entry = LocalMouse(mouseId);
    entry.independent = flag;
    const u32 ret = PushIfAttached(mouseId, entry);
    if (ret != JVQV_OK) {
        return ret;
    }
    OSV_INFO_TRACE("OSV_SetLocalMouseIndependent [%u][%d] success", mouseId, static_cast<int>(flag));
    return JVQV_OK;
}

u32 OSV_SetLocalMouseParam(u32 mouseId, const OsvLocalMouseParam *param)
{
    if (param == nullptr) {
        OSV_ERR_TRACE("null param! mouseId[%u]", mouseId);
        return JVQV_ERR;
    }
    NuviVideoMouseParams &entry = LocalMouse(mouseId);
    entry.frameRate = param->frameRate;
    entry.shape = param->shape;
    // The callback is read from the registry at this moment: one registered later gets into the
    // record only through another call here.
    entry.sendMouseInfo = reinterpret_cast<u64>(OsGetSendMouseInfoCb());
    const u32 ret = PushIfAttached(mouseId, entry);
    if (ret != JVQV_OK) {
        return ret;
    }
    OSV_INFO_TRACE("OSV_SetLocalMouseParam [%u] success, fps[%u], shape[%u]", mouseId, param->frameRate, param->shape);
    return JVQV_OK;
}

// Needs a record made by one of the setters above and a port that has a node. A mouse holds one
// attachment at a time, which lasts until its record is erased by OSV_CloseMouse or cleared by
// OSV_InitMouseCfg.
u32 OSV_AttachLocalMouse2Vi(u32 mouseId, u32 viPort)
{
    auto it = g_localMouse.find(mouseId);
    if (it == g_localMouse.end()) {
        OSV_ERR_TRACE("OSV_AttachLocalMouse2Vi failed! mouseId[%u] has not set params", mouseId);
        return JVQV_ERR;
    }
    NuviVideoMouseParams &entry = it->second;
    if (entry.viNodeId != OSV_MOUSE_NOT_ATTACHED) {
        OSV_ERR_TRACE("mouseId[%u] has been attach to inPort[%d]", mouseId, static_cast<int>(viPort));
        return JVQV_ERR;
    }
    u32 node = 0;
    if (OsvGetNodeIdxByVi(viPort, &node) != JVQV_OK) {
        OSV_ERR_TRACE("OSV Attach Mouse[%u] to Vi[%u] failed!", mouseId, viPort);
        return JVQV_ERR;
    }
    // Stored before the call, since the node travels to the link inside this record.
    entry.viNodeId = node;
    const int ret = Call<&NuviVideoMouseSetParam>(mouseId, &entry);
    if (ret != 0) {
        OSV_ERR_TRACE("OSV Attach Mouse[%u] to Vi[%u] failed!", mouseId, viPort);
        return static_cast<u32>(ret);
    }
    OSV_INFO_TRACE("OSV Attach Mouse[%u] to Vi[%u] success", mouseId, viPort);
    return JVQV_OK;
}

}  // extern "C"
