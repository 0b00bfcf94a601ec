/*
 * Input engines: each video input's enable, open and start flags, its source
 * handle, decoder stream and mouse settings, kept in the input-engine record
 * of g_stVioState, and the checks that tell whether new capture parameters,
 * a new port type or a new adapt mode differ from what the capture adapter
 * runs. Everything runs on the VIO task except the stream lookup, which
 * holds the module semaphore.
 */
#include "os_sem.h"
#include "vio_logic.h"

namespace {

// Marks an engine without a decoder stream. The stream lookup compares it like any other number,
// so it must stay outside the real stream numbers.
constexpr u32 kNoDecStm = 28;
constexpr u32 kNoCameraIndex = 0xFFFFFFFFu;
// Engines 0 to 60 have capture settings in the adapter. Above that, close sends no capture
// configuration, the port type and adapt mode checks answer "not changed", and setting the adapt
// mode does nothing.
constexpr u32 kLastCaptureEng = 60;
// These five codes go into traces through VIO_ErrPrint. Callers do not receive them; they get
// VIO_ERR, VIO_OK or a 0/1 answer.
constexpr u64 kErrInfoUnreadable = 0x40400000007ull;
constexpr u64 kErrNotEnabled = 0x40400000010ull;
constexpr u64 kErrOpenUnreadable = 0x40400000024ull;
constexpr u64 kErrAlreadyOpen = 0x40400000027ull;
constexpr u64 kErrClosed = 0x40400000029ull;

OsSem s_semInEng;
u32 s_cameraCount = 0;  // head of the module table, VIO task only

// The camera index of an input engine, or none.
u32 CameraIndexOf(u32 inEng)
{
    // Engine numbers have gaps that camera indexes do not follow, so each range has its own
    // offset. Engine 25 gives 25, 27 gives 26, 43 gives 42, 52 gives 44, 60 gives 52, 62 gives 53
    // and 89 gives 80. Engines 26, 44 to 51, 61 and those from 90 up have no camera. A change in
    // the engine numbering must be carried into these ranges.
    if (inEng <= 25) {
        return inEng;
    }
    if (inEng >= 27 && inEng <= 43) {
        return inEng - 1;
    }
    if (inEng >= 52 && inEng <= 60) {
        return inEng - 8;
    }
    if (inEng >= 62 && inEng <= 89) {
        return inEng - 9;
    }
    return kNoCameraIndex;
}

// Fills the camera field of the engine records from the adapter. A failed camera count ends the
// pass with VIO_ERR and so fails the module init, while trouble with a single engine skips that
// engine and the loop goes on.
u32 ReadCameras()
{
    u32 count = 0;
    const u32 ret = VioSeamsInUse()->adapter.captureGetCameraCount(&count);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Get camera count fail.(%d)", static_cast<int>(ret));
        VIO_ERR_TRACE("Get camera info fail.");
        return VIO_ERR;
    }
    s_cameraCount = count;
    VIO_INFO_TRACE("Input count %u.", count);
    for (u32 e = 0; e < VIO_E_IN_ENG_INDEX_BUTT; e++) {
        VioInEngInfo info{};
        if (VioLogicCtrlGetInEngInfo(e, &info) != JVQV_OK) {
            continue;
        }
        // A record that is already enabled keeps the camera data it has. During init this does not
        // trigger on freshly reset records, because their Enable is 0.
        if (info.Enable == 1) {
            VIO_DebugLog(__func__, __LINE__, "WARNING: InEngine[%u] has been used, get info failed!", e);
            continue;
        }
        const u32 index = CameraIndexOf(e);
        if (index == kNoCameraIndex) {
            continue;
        }
        // The adapter writes into the local copy. If it fails, the copy is dropped and the stored
        // record stays as it was, so a missing input costs no more than a trace.
        const u32 r = VioSeamsInUse()->adapter.captureEnumCamera(index, &info.camera);
        if (r != JVQV_OK) {
            VIO_ERR_TRACE("Get camera(%d) enum fail.(%d)", static_cast<int>(index), static_cast<int>(r));
            VIO_DebugLog(__func__, __LINE__, "WARNING: Get camera(%d) enum fail, it may be ok if there is no aux in.(%d)",
                         static_cast<int>(index), static_cast<int>(r));
            continue;
        }
        // Both texts are fixed-size arrays that are later printed with %s here and in the debug
        // listing. Ending them by force keeps those prints inside the array even when the adapter
        // filled it completely.
        info.camera.name[sizeof(info.camera.name) - 1] = '\0';
        info.camera.identifier[sizeof(info.camera.identifier) - 1] = '\0';
        (void)VioLogicCtrlSetInEngInfo(e, &info);
        // The ID is the first identifier byte shown as a number. The cast to u8 keeps a byte such
        // as 0xFF at 255 instead of letting it print as a negative value.
        VIO_INFO_TRACE("Camera[%u] name[%s] ID[%d]", e, info.camera.name,
                       static_cast<int>(static_cast<u8>(info.camera.identifier[0])));
    }
    return VIO_OK;
}

// The record of an enabled engine; false after the trace of why not.
bool EnabledInfo(u32 inEng, VioInEngInfo *info)
{
    // Fills the caller's record and then tests it, so a false result can still leave the record of
    // a disabled engine behind. Callers stop on false and do not use it.
    if (VioLogicCtrlGetInEngInfo(inEng, info) != JVQV_OK) {
        VIO_ERR_TRACE("Get engine info fail.[%s]", VIO_ErrPrint(kErrInfoUnreadable));
        return false;
    }
    if (info->Enable != 1) {
        VIO_ERR_TRACE("Engine %u is unable.[%s]", inEng, VIO_ErrPrint(kErrNotEnabled));
        return false;
    }
    return true;
}

// The class of a port type: 0, 7 and every other value.
u32 PortTypeClass(u32 type)
{
    // Gives 0 for type 0, 1 for type 7 and 2 for the rest. The numbers have no meaning beyond
    // being compared with each other.
    if (type == 0) {
        return 0;
    }
    return type == 7 ? 1 : 2;
}

// Compares the picture settings alone. The port type is left out because it has its own check, the
// CPU list because the caller compares it element by element, and kept because setting the
// parameters takes it over from the adapter. A new capture field that should trigger a
// reconfiguration must be added here.
bool SameInputParams(const VioCaptureParams &a, const VioCaptureParams &b)
{
    return a.uiWidth == b.uiWidth && a.uiHeight == b.uiHeight && a.uiFrameRate == b.uiFrameRate &&
           a.uiActualFrameRate == b.uiActualFrameRate && a.eRotationType == b.eRotationType && a.cap == b.cap &&
           a.bm == b.bm && a.fl == b.fl && a.interleave == b.interleave && a.st == b.st && a.mirror == b.mirror &&
           a.colorDepth == b.colorDepth && a.colorGamut == b.colorGamut && a.dynamicRange == b.dynamicRange;
}

}  // namespace

// Must run before the other functions here are used. It sets up the semaphore for the stream
// lookup, resets the engine records and then reads the cameras. The reset has to come before the
// camera pass, which reads each record back and adds the camera to it.
u32 VIO_InEngCtrlInit(void)
{
    if (OsSemInit(&s_semInEng, 0, 1) != 0) {
        VIO_ERR_TRACE("ERROR: Sem Init Err!");
        VIO_ERR_TRACE("Sem init fail.");
        return VIO_ERR;
    }
    for (u32 e = 0; e < VIO_E_IN_ENG_INDEX_BUTT; e++) {
        // The value-initialised record starts disabled, closed and not started. Just the fields
        // that need something other than zero are set afterwards.
        VioInEngInfo info{};
        info.reserved = 1;
        info.InEngNum = e;
        info.decStmNo = kNoDecStm;
        (void)VioLogicCtrlSetInEngInfo(e, &info);
    }
    if (ReadCameras() != VIO_OK) {
        return VIO_ERR;
    }
    VIO_INFO_TRACE("szCameraName = %s", g_stVioState.astViInfo[0].stInEngInfo.camera.name);
    return VIO_OK;
}

// Opening marks the record as open but not started. It needs an enabled engine, so
// VIO_InEngCtrlSetEnable has to come first. A second open is traced as an error yet returns VIO_OK
// and leaves State and Start untouched.
u32 VIO_InEngCtrlOpen(u32 inEngNo)
{
    VioInEngInfo info{};
    if (VioLogicCtrlGetInEngInfo(inEngNo, &info) != JVQV_OK) {
        VIO_ERR_TRACE("Get engine info fail.[%s]", VIO_ErrPrint(kErrOpenUnreadable));
        return VIO_ERR;
    }
    if (info.Enable != 1) {
        VIO_ERR_TRACE("Engine %u is unable.[%s]", inEngNo, VIO_ErrPrint(kErrNotEnabled));
        return VIO_ERR;
    }
    if (info.State != 0) {
        VIO_ERR_TRACE("Engine %u is already open.[%s]", inEngNo, VIO_ErrPrint(kErrAlreadyOpen));
        return VIO_OK;
    }
    info.State = 1;
    info.Start = 0;
    if (VioLogicCtrlSetInEngInfo(inEngNo, &info) != JVQV_OK) {
        VIO_ERR_TRACE("Set engine info fail.");
        return VIO_ERR;
    }
    return VIO_OK;
}

// Sends a capture configuration for each listed CPU and then marks the engine closed. The CPU list
// is checked first, so a null or too long list fails even for an engine that is already closed.
// Closing a closed engine returns VIO_OK without touching the capture side.
u32 VIO_InEngCtrlClose(u32 inEngNo, u32 imgNo, const CpuIdArrMgr *cpus)
{
    if (cpus == nullptr) {
        VIO_NULL_TRACE("pstCpuIdArr");
        return VIO_ERR;
    }
    // Bounds the loop over cpuId below; 16 entries pass and 17 are refused.
    if (cpus->actualIndex > 16) {
        VIO_LIMIT_TRACE("pstCpuIdArr->actualIndex", cpus->actualIndex, "(16) + 1");
        return VIO_ERR;
    }
    VioInEngInfo info{};
    if (!EnabledInfo(inEngNo, &info)) {
        return VIO_ERR;
    }
    if (info.State != 1) {
        VIO_ERR_TRACE("Engine %u is already close.", inEngNo);
        return VIO_OK;
    }
    if (inEngNo <= kLastCaptureEng) {
        for (u32 i = 0; i < cpus->actualIndex; i++) {
            VIO_S_VI_CFG cfg;
            // Apart from the image number and the CPU, the configuration goes out as zeros.
            // Clearing it by memset also covers padding bytes.
            std::memset(&cfg, 0, sizeof(cfg));
            cfg.ulImgNo = imgNo;
            cfg.udwCpuId = cpus->cpuId[i];
            // A failure here returns before the record is written, so State stays 1 and a later
            // close runs the whole CPU list again, including the CPUs already done.
            if (VIO_SetViConfig(inEngNo, &cfg) != JVQV_OK) {
                VIO_ERR_TRACE("VIO_InEngCtrlClose ERROR! [input Port:%d]!", static_cast<int>(inEngNo));
                return VIO_ERR;
            }
        }
    }
    info.State = 0;
    info.Start = 0;
    if (VioLogicCtrlSetInEngInfo(inEngNo, &info) != JVQV_OK) {
        VIO_ERR_TRACE("Set engine info fail.");
        return VIO_ERR;
    }
    return VIO_OK;
}

// On failure the caller's state variable is left unwritten, so the return value must be tested
// before it is read.
u32 VIO_InEngCtrlGetState(u32 inEngNo, u32 *state)
{
    if (state == nullptr) {
        VIO_NULL_TRACE("pudwState");
        return VIO_ERR;
    }
    VioInEngInfo info{};
    if (VioLogicCtrlGetInEngInfo(inEngNo, &info) != JVQV_OK) {
        VIO_ERR_TRACE("Get engine %u info fail.", inEngNo);
        return VIO_ERR;
    }
    if (info.Enable != 1) {
        VIO_ERR_TRACE("Engine %u is unable.", inEngNo);
        return VIO_ERR;
    }
    *state = info.State;
    return VIO_OK;
}

// Answers 1 when the new parameters differ from those the adapter holds. A null pointer, a
// disabled engine or an unreadable adapter gives 0, the same answer as "no change", so a caller
// cannot tell these apart from the result.
u32 VIO_InEngCtrlCheckIsParamsChanged(u32 inEngNo, const VioCaptureParams *next)
{
    if (next == nullptr) {
        VIO_NULL_TRACE("pstInCapParams");
        return 0;
    }
    VioInEngInfo info{};
    if (!EnabledInfo(inEngNo, &info)) {
        return 0;
    }
    VioCaptureParams old{};
    if (VioSeamsInUse()->adapter.captureGetParams(inEngNo, &old) != JVQV_OK) {
        VIO_ERR_TRACE("Get Capture param fail.");
        return 0;
    }
    // Different counts settle the matter without reading any CPU number. With equal counts a
    // single range check covers both lists, since the loop uses the same bound for each. Two empty
    // lists count as equal.
    bool cpuChanged = old.cpu.actualIndex != next->cpu.actualIndex;
    if (!cpuChanged) {
        if (old.cpu.actualIndex > 16) {
            VIO_ERR_TRACE("actualIndex out of range.");
            return 0;
        }
        for (u32 i = 0; i < old.cpu.actualIndex; i++) {
            cpuChanged = cpuChanged || old.cpu.cpuId[i] != next->cpu.cpuId[i];
        }
    }
    if (!cpuChanged && SameInputParams(old, *next)) {
        VIO_INFO_TRACE("Input Param is same, no need to change!");
        return 0;
    }
    // Old and new values are traced with the same arguments in the same order. The port type
    // appears although it is not compared, and just the first CPU is shown, so a change in a later
    // CPU can leave both lines looking alike.
    const VioCaptureParams *both[2] = { &old, next };
    const char *label[2] = { "params changed. \n\t\t\t old[%u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u]",
                             "\n\t\t\t new[%u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u]" };
    for (u32 k = 0; k < 2; k++) {
        const VioCaptureParams &p = *both[k];
        VIO_INFO_TRACE(label[k], p.uiWidth, p.uiHeight, p.uiFrameRate, p.uiActualFrameRate, p.eRotationType, p.cap,
                       p.bm, p.fl, p.interleave, p.st, p.portType, p.mirror, p.colorDepth, p.colorGamut,
                       p.dynamicRange, p.cpu.cpuId[0]);
    }
    return 1;
}

// Compares classes rather than raw types. A step from 0 to 7 or from 7 to 3 counts as a change,
// while 3 to 5 does not, because both fall in the last class. Failures and engines above 60 give
// 0.
u32 VIO_InEngCtrlCheckIsPortTypeChanged(u32 inEngNo, const VioCaptureParams *next)
{
    if (next == nullptr) {
        VIO_NULL_TRACE("pstInCapParams");
        return 0;
    }
    VioInEngInfo info{};
    if (!EnabledInfo(inEngNo, &info) || inEngNo > kLastCaptureEng) {
        return 0;
    }
    VioCaptureParams old{};
    if (VioSeamsInUse()->adapter.captureGetParams(inEngNo, &old) != JVQV_OK) {
        VIO_ERR_TRACE("Get Capture param fail.");
        return 0;
    }
    VIO_INFO_TRACE("udwInEngNo :%u old type:%u new type:%u", inEngNo, old.portType, next->portType);
    return PortTypeClass(old.portType) != PortTypeClass(next->portType) ? 1 : 0;
}

// Asks the adapter for the extended parameters and compares the adapt mode alone. As in the other
// two checks, a failure reads as "not changed".
u32 VIO_InEngCtrlCheckIsAdaptModeChanged(u32 inEngNo, u32 mode)
{
    VioInEngInfo info{};
    if (!EnabledInfo(inEngNo, &info) || inEngNo > kLastCaptureEng) {
        return 0;
    }
    VioCaptureParamsEx ex{};
    if (VioSeamsInUse()->adapter.captureGetParamsEx(inEngNo, &ex) != JVQV_OK) {
        VIO_ERR_TRACE("Get vi param fail.");
        return 0;
    }
    return ex.eAdaptMode != mode ? 1 : 0;
}

// Writes new capture parameters for an engine that is enabled and open. It does not look for a
// difference first; a caller that wants to avoid a needless write has to ask the change check
// before this.
u32 VIO_InEngCtrlSetParams(u32 inEngNo, const VioCaptureParams *params)
{
    if (params == nullptr) {
        return VIO_ERR;
    }
    VioInEngInfo info{};
    if (VioLogicCtrlGetInEngInfo(inEngNo, &info) != JVQV_OK) {
        VIO_ERR_TRACE("Get engine[%d] info fail.[%s]", static_cast<int>(inEngNo), VIO_ErrPrint(kErrInfoUnreadable));
        return VIO_ERR;
    }
    if (info.Enable != 1) {
        VIO_ERR_TRACE("Engine %u is unable.[%s]", inEngNo, VIO_ErrPrint(kErrNotEnabled));
        return VIO_ERR;
    }
    if (info.State != 1) {
        VIO_ERR_TRACE("Engine %u closed, can't set params![%s]", inEngNo, VIO_ErrPrint(kErrClosed));
        return VIO_ERR;
    }
    VioCaptureParams old{};
    if (VioSeamsInUse()->adapter.captureGetParams(inEngNo, &old) != JVQV_OK) {
        VIO_ERR_TRACE("Get Capture param fail.");
        return VIO_ERR;
    }
    // Works on a copy because the caller's record is const and the kept field must be replaced
    // before the write.
    VioCaptureParams next = *params;
    const VioCaptureParams *both[2] = { &old, &next };
    const char *label[2] = { "[W, H, Fr, Rota, Cap, BM, Fl, Inter, CS, ST, Mi, CD, CG]: old[%u, %u, %u, %u, %u, %d, %u, "
                             "%u, %u, %u, %u, %u, %u, %u].",
                             "[W, H, Fr, Rota, Cap, BM, Fl, Inter, CS, ST, Mi, CD, CG]: new[%u, %u, %u, %u, %u, %d, %u, "
                             "%u, %u, %u, %u, %u, %u, %u]." };
    for (u32 k = 0; k < 2; k++) {
        const VioCaptureParams &p = *both[k];
        VIO_INFO_TRACE(label[k], p.uiWidth, p.uiHeight, p.uiFrameRate, p.eRotationType, p.cap, static_cast<int>(p.bm),
                       p.fl, p.interleave, p.st, p.portType, p.mirror, p.colorDepth, p.colorGamut, p.dynamicRange);
    }
    // This field belongs to what the adapter already runs, so whatever the caller put there is
    // overwritten with the current value. Without the read above, a write would replace it with
    // the caller's content.
    next.kept = old.kept;
    if (VioSeamsInUse()->adapter.captureSetParams(inEngNo, &next) != JVQV_OK) {
        VIO_ERR_TRACE("Set Capture param fail.");
        return VIO_ERR;
    }
    return VIO_OK;
}

// The enabled and open test comes before the range test. An open engine 70 therefore gets VIO_OK
// with nothing done, while a closed engine 70 gets VIO_ERR.
u32 VIO_InEngCtrlSetAdaptMode(u32 inEngNo, u32 mode)
{
    VioInEngInfo info{};
    if (VioLogicCtrlGetInEngInfo(inEngNo, &info) != JVQV_OK) {
        VIO_ERR_TRACE("Get in engine info fail.");
        return VIO_ERR;
    }
    if (info.Enable != 1 || info.State != 1) {
        VIO_ERR_TRACE("Input engine %u is unable or close, Eable[%d], State[%d].", inEngNo,
                      static_cast<int>(info.Enable), static_cast<int>(info.State));
        return VIO_ERR;
    }
    if (inEngNo > kLastCaptureEng) {
        VIO_ERR_TRACE("Input engine %u can't or needn't set param.", inEngNo);
        return VIO_OK;
    }
    VioCaptureParamsEx ex{};
    if (VioSeamsInUse()->adapter.captureGetParamsEx(inEngNo, &ex) != JVQV_OK) {
        VIO_ERR_TRACE("Get vi param fail.");
        return VIO_ERR;
    }
    // Changing one field of the record just read keeps the other extended parameters as they are.
    // An equal mode skips the write altogether.
    if (ex.eAdaptMode != mode) {
        VIO_INFO_TRACE("adaptMode: old[%u], new[%u].", ex.eAdaptMode, mode);
        ex.eAdaptMode = mode;
        if (VioSeamsInUse()->adapter.captureSetParamsEx(inEngNo, &ex) != JVQV_OK) {
            VIO_ERR_TRACE("Set vi param fail.");
            return VIO_ERR;
        }
    }
    return VIO_OK;
}

u32 VIO_InEngCtrlGetInputHandle(u32 inEngNo, u64 *handle)
{
    if (handle == nullptr) {
        VIO_NULL_TRACE("phInputHandle");
        return VIO_ERR;
    }
    VioInEngInfo info{};
    if (VioLogicCtrlGetInEngInfo(inEngNo, &info) != JVQV_OK) {
        VIO_ERR_TRACE("Get engine info fail.");
        return VIO_ERR;
    }
    if (info.Enable != 1) {
        VIO_ERR_TRACE("Engine %u is unable.", inEngNo);
        return VIO_ERR;
    }
    *handle = info.InputHandle;
    return VIO_OK;
}

// Stores the decoder stream and the mouse settings of an engine; InputHandle itself is not changed
// here. Failures return the literal 1.
u32 VIO_InEngCtrlSetInputHandle(u32 inEngNo, u32 decStmNo, u32 mouseIndepFlag, u32 mouseDelayMs)
{
    VioInEngInfo info{};
    if (VioLogicCtrlGetInEngInfo(inEngNo, &info) != JVQV_OK) {
        VIO_ERR_TRACE("Get engine info fail.[%s]", VIO_ErrPrint(kErrInfoUnreadable));
        return 1;
    }
    VIO_INFO_TRACE("EngineNum = %u, decStmNo = %d, mouseIndepFlag[%d]", inEngNo, static_cast<int>(decStmNo),
                   static_cast<int>(mouseIndepFlag));
    if (info.Enable != 1) {
        VIO_TestDotAdd(129);
        VIO_ERR_TRACE("Engine[%u] is unable", inEngNo);
    }
    info.mouseIndepFlag = mouseIndepFlag;
    info.cfgMouseIndepFlag = mouseIndepFlag;
    // The delay is kept in units of ten milliseconds and the division drops the rest: 25 ms
    // becomes 2 and anything under 10 ms becomes 0.
    info.mouseDelay = mouseDelayMs / 10;
    info.timeoutStamp = VIO_LogicCtrlGetTimeoutCount();
    info.decStmNo = decStmNo;
    if (VioLogicCtrlSetInEngInfo(inEngNo, &info) != JVQV_OK) {
        VIO_ERR_TRACE("Set engine[%u] info fail.", inEngNo);
        return 1;
    }
    return VIO_OK;
}

// Returns 0 for an unreadable record as well as for a disabled engine.
u8 VIO_InEngCtrlGetEnable(u32 inEngNo)
{
    VioInEngInfo info{};
    if (VioLogicCtrlGetInEngInfo(inEngNo, &info) != JVQV_OK) {
        VIO_ERR_TRACE("Get engine info fail.");
        return 0;
    }
    VIO_INFO_TRACE("EngineNum = %u, Enable = %d", inEngNo, static_cast<int>(info.Enable));
    return info.Enable;
}

// Changes Enable and leaves State and Start alone. The value is stored as given, but the checks in
// this module compare with 1, so any other non-zero value still counts as disabled. Failures show
// up in the trace alone.
void VIO_InEngCtrlSetEnable(u32 inEngNo, u8 enable)
{
    VioInEngInfo info{};
    if (VioLogicCtrlGetInEngInfo(inEngNo, &info) != JVQV_OK) {
        VIO_ERR_TRACE("Get engine info fail.");
        return;
    }
    VIO_INFO_TRACE("EngineNum = %u, Enable = %u", inEngNo, static_cast<unsigned>(enable));
    info.Enable = enable;
    if (VioLogicCtrlSetInEngInfo(inEngNo, &info) != JVQV_OK) {
        VIO_ERR_TRACE("Set engine info fail.");
    }
}

// The first matching engine wins. Without a match the result is VIO_E_IN_ENG_INDEX_BUTT, which is
// one past the last index and must be tested before it is used on a table.
u32 VIO_InEngCtrlGetEngineNoByImgType(u32 imgType)
{
    for (u32 e = 0; e < VIO_E_IN_ENG_INDEX_BUTT; e++) {
        if (g_stVioState.astInEngMap[e].ImgType == imgType) {
            return e;
        }
    }
    return VIO_E_IN_ENG_INDEX_BUTT;
}

u32 VIO_InEngCtrlGetEngNoByStmNo(u32 stmNo)
{
    if (OsSemWait(&s_semInEng) != 0) {
        VIO_ERR_TRACE("ERROR: Sem Wait Err!");
    }
    u32 found = VIO_E_IN_ENG_INDEX_BUTT;
    // The loop does not stop at a match, so the highest engine wins: if engines 3 and 7 both hold
    // stream 5, the answer is 7. Adding a break would turn that into 3.
    for (u32 e = 0; e < VIO_E_IN_ENG_INDEX_BUTT; e++) {
        if (g_stVioState.astViInfo[e].stInEngInfo.decStmNo == stmNo) {
            found = e;
        }
    }
    if (OsSemPost(&s_semInEng) != 0) {
        VIO_ERR_TRACE("ERROR: Sem Post Err!");
    }
    return found;
}

// Sends a table of the engine records over the given connection, one line at a time. An unreadable
// record ends the listing with VIO_ERR after the earlier rows have already gone out.
u32 VIO_InEngCtrlDebugGetInEngInfo(u32 connA, u32 connB)
{
    char line[2048];
    const char head[] = "InEngNum InputHandle Enable State Start OpenResult CameraID CameraName\r\n"
                        "-------------------------\r\n";
    NuviVideoLogSshSend(connA, connB, head, static_cast<i32>(sizeof(head) - 1));
    for (u32 e = 0; e < VIO_E_IN_ENG_INDEX_BUTT; e++) {
        VioInEngInfo info{};
        if (VioLogicCtrlGetInEngInfo(e, &info) != JVQV_OK) {
            VIO_ERR_TRACE("Get In eng info fail.");
            return VIO_ERR;
        }
        const int len = snprintf(line, sizeof(line), "%8u %6u %5u %5u %13u %7s %s\r\n", info.InEngNum,
                                 static_cast<unsigned>(info.Enable), static_cast<unsigned>(info.State),
                                 static_cast<unsigned>(info.Start), info.OpenResult, info.camera.identifier,
                                 info.camera.name);
        if (len < 0) {
            VIO_ERR_TRACE("%s is %d.", "strLen", -1);
            return VIO_ERR;
        }
        // snprintf reports the length the full text would have had. A result of 3000 is cut to
        // 2047, the characters that really fit in the buffer before its terminator.
        NuviVideoLogSshSend(connA, connB, line, len < static_cast<int>(sizeof(line)) ? len : sizeof(line) - 1);
    }
    return VIO_OK;
}
