/*
 * Stands in for the OS video layer and for the VIMG task, so that a test can see what the VIO
 * sends to them. The fakes turn their arguments into words, append them to one shared log under a
 * mutex and return the result the test has set. Seams puts the fakes into the VIO's table of
 * entries. Direct starts the engine with that table on the test thread, while Install puts it in
 * place for an engine whose tasks already run. The log and the list of links only grow, so a test
 * compares sizes or looks at the last entry.
 */
#include "vio_request_support.h"

#include <gtest/gtest.h>

#include "jvqv_main_ctrl.h"
#include "os_msg.h"
#include "vio_logic.h"

namespace viorequest {

// Built at first use and kept until the program ends, so a fake can reach it from whichever thread
// calls it.
OsFakes &TheOs()
{
    static OsFakes fakes;
    return fakes;
}

// Returns a copy made under the lock, so the caller can walk through it while further calls are
// being recorded.
std::vector<OsCall> Calls()
{
    std::lock_guard<std::mutex> lock(TheOs().mutex);
    return TheOs().calls;
}

// The value applies to every fake from now on, until it is set again. A test that needs a later
// success has to set it back to 0.
void SetOsResult(u32 result)
{
    std::lock_guard<std::mutex> lock(TheOs().mutex);
    TheOs().result = result;
}

namespace {

// The call is logged before the result is returned, so a request that the OS answers with an error
// is found in the log too. hasRecord keeps a null record apart from one full of zeros.
u32 Record(const char *what, u32 port, std::vector<u32> words, bool hasRecord = true)
{
    std::lock_guard<std::mutex> lock(TheOs().mutex);
    TheOs().calls.push_back(OsCall{ what, port, std::move(words), hasRecord });
    return TheOs().result;
}

// len is in bytes and must be a multiple of 4, because the vector holds len / 4 words while len
// bytes are copied. A null record gives the same number of words, all 0.
std::vector<u32> Words(const void *rec, size_t len)
{
    std::vector<u32> w(len / 4);
    if (rec != nullptr) {
        std::memcpy(w.data(), rec, len);
    }
    return w;
}

u32 EptzMove(u32 osIn, const void *rect, u32 move)
{
    std::vector<u32> w = Words(rect, sizeof(TagOsSMoveEptz));
    // The move goes behind the rectangle's five words, so tests find it at index 5 whether or not
    // there was a rectangle.
    w.push_back(move);
    return Record("move", osIn, w, rect != nullptr);
}
u32 Cutout(u32 osIn, const void *c) { return Record("cutout", osIn, Words(c, sizeof(tagOS_S_CUTOUT_PARAM))); }
u32 Location(u32 osIn, void *c)
{
    // Record takes the mutex itself, and std::mutex cannot be locked twice by one thread, so the
    // lock below may only be taken after it has returned. The output is filled even when the
    // result is an error.
    const u32 r = Record("location", osIn, {});
    std::lock_guard<std::mutex> lock(TheOs().mutex);
    std::memcpy(c, &TheOs().location, sizeof(TheOs().location));
    return r;
}
u32 Speed(u32 osIn, u32 speed) { return Record("speed", osIn, { speed }); }
u32 PanTilt(u32 osIn, u32 v) { return Record("pantilt", osIn, { v }); }
u32 Zoom(u32 osIn, u32 v) { return Record("zoom", osIn, { v }); }
u32 State(u32 osIn, void *s)
{
    // Follows the same order as Location: record first, then lock and copy the prepared state.
    const u32 r = Record("state", osIn, {});
    std::lock_guard<std::mutex> lock(TheOs().mutex);
    std::memcpy(s, TheOs().state, sizeof(TheOs().state));
    return r;
}
u32 Camera(u32 osIn, u32 open) { return Record("camera", osIn, { open }); }
u32 MouseRect(u32 id, const void *r) { return Record("mouse", id, Words(r, VIO_OS_MOUSE_RECT_WORDS * 4)); }
u32 DisplayMode(u32 mode, u32 frame) { return Record("display", mode, { frame }); }
// The signed error is stored as an unsigned word, so -5 appears as 4294967291 and a test has to
// cast its expected value the same way.
u32 EncError(u32 osOut, i32 e) { return Record("encerror", osOut, { static_cast<u32>(e) }); }
u32 OverlayCreate(u32 node, u32 channel, u32 *, u32 type) { return Record("ovcreate", node, { channel, type }); }
u32 OverlayDestroy(u32 channel) { return Record("ovdestroy", channel, {}); }
u32 OverlayEnable(u32 channel, u8 enable) { return Record("ovenable", channel, { enable }); }
u32 OverlayUpdate(u32 channel, const void *) { return Record("ovupdate", channel, {}); }



}  // namespace

// An entry covers count ports starting at id: 28 with count 7 is 28 to 34, 62 with count 28 is 62
// to 89, and output 53 with count 12 is 53 to 64.
const char *const kChipCap =
    "<chip_cap>\n <chip>\n"
    "  <in_port id=\"0\" count=\"8\"><port_name>camera</port_name><support>true</support>"
    "<port_type>1</port_type></in_port>\n"
    "  <in_port id=\"28\" count=\"7\"><port_name>screen</port_name><support>true</support>"
    "<port_type>5</port_type></in_port>\n"
    "  <in_port id=\"62\" count=\"28\"><port_name>decoder</port_name><support>true</support>"
    "<port_type>4</port_type></in_port>\n"
    "  <out_port id=\"0\" count=\"17\"><port_name>display</port_name><support>true</support>"
    "<port_type>1</port_type></out_port>\n"
    "  <out_port id=\"53\" count=\"12\"><port_name>encoder</port_name><support>true</support>"
    "<port_type>2</port_type></out_port>\n"
    " </chip>\n</chip_cap>\n";

VioSeams Seams(bool withOs)
{
    VioSeams seams = viotest::FakeSeamsFor(true);
    // With no fake in these two rows, encoder errors and display modes run through the VIO's own
    // code down to the OS entries replaced below.
    seams.logic.reportEncError = nullptr;
    seams.logic.logicCtrlSetOutputDisplayMode = nullptr;
    if (withOs) {
        seams.os.osSetEptzMove = EptzMove;
        seams.os.osSetCutoutSrcRect = Cutout;
        seams.os.osGetCurrentLocation = Location;
        seams.os.osSetEptzMoveSpeed = Speed;
        seams.os.osSetEptzPanTiltParam = PanTilt;
        seams.os.osSetEptzZoomParam = Zoom;
        seams.os.osGetEptzBoundaryState = State;
        seams.os.osChangeCameraStatus = Camera;
        seams.os.osSetMouseSfRect = MouseRect;
        seams.os.osSetOutputDisplayMode = DisplayMode;
        seams.os.osReportEncError = EncError;
        seams.os.overlayCreate = OverlayCreate;
        seams.os.overlayDestroy = OverlayDestroy;
        seams.os.overlayEnable = OverlayEnable;
        seams.os.overlayUpdate = OverlayUpdate;
    }
    return seams;
}

void Install(bool withOs)
{
    const VioSeams seams = Seams(withOs);
    VioSetSeams(&seams);
}

// tmp is a member, so the directory with the staged files lasts as long as this object.
Direct::Direct(bool withOs)
{
    viotest::StartDirect(tmp, kChipCap, Seams(withOs));
}

void Direct::Tick()
{
    // A tick is one timeout message handled directly on the calling thread, which lets a test step
    // through time without waiting.
    Handle(VIO_E_MSG_SET_LOGIC_TIMEOUT);
}

void Direct::Handle(u16 id, u16 sub, u64 p1, u32 p2)
{
    viotest::HandleAsVio(id, sub, p1, p2);
}

namespace {

std::mutex g_vimgMutex;
std::vector<AiLink> g_links;  // guarded by g_vimgMutex

// A plain function without a context argument, which is why the links are kept at namespace scope.
// A block that cannot be parsed is dropped. A message of another length is still listed, but its
// rec stays zero.
u32 VimgHandler(TagMsgBlock *block)
{
    JVQV_S_MESSAGE head{};
    if (ParseSimpleMsg(block, &head) != 0) {
        return 0;
    }
    AiLink link{ head.usMsgID, head.ulParam2, {} };
    void *buf = reinterpret_cast<void *>(static_cast<uintptr_t>(head.ulParam1));
    // The record is copied before the buffer is given back below, since its contents may not be
    // read after that.
    if (buf != nullptr && head.ulParam2 == sizeof(VIO_S_AI_CONNECT)) {
        std::memcpy(&link.rec, buf, sizeof(link.rec));
    }
    if (buf != nullptr) {
        (void)JVQV_ReturnBuffer(buf, head.ulParam2, JVQV_BUFFER_MSG);
    }
    std::lock_guard<std::mutex> lock(g_vimgMutex);
    g_links.push_back(link);
    return 0;
}

}  // namespace

Vimg::Vimg()
{
    // The task is registered before its thread starts, because the routine looks it up by name.
    EXPECT_EQ(0u, OsMsgRegTask("VIMG", 0, VimgHandler));
    thread_ = std::thread([] { (void)OsMsgTaskRoutineByName("VIMG"); });
}

Vimg::~Vimg()
{
    (void)OsMsgUnregTask(nullptr, 0, "VIMG");
    // The join waits for the routine to return, so the task has to be unregistered first. Without
    // the join, destroying a running std::thread would end the program.
    thread_.join();
}

std::vector<AiLink> Vimg::Links()
{
    std::lock_guard<std::mutex> lock(g_vimgMutex);
    return g_links;
}

bool Vimg::WaitCount(size_t n)
{
    // True as soon as there are n links or more. A test that needs an exact number also has to
    // check the size.
    return nuvi::testing::WaitFor([this, n] { return Links().size() >= n; });
}

}  // namespace viorequest
