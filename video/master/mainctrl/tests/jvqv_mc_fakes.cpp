/*
 * Stands in for what main control calls outside itself, so that tests can run it without devices:
 * each function counts its call or keeps its arguments, and many answer with a result the test has
 * chosen. All of this lives in the one object behind TheFakes(). InstallFakes() sorts the
 * functions into four tables (codec and conference, input/output control, device manager,
 * configuration) and hands them over. A test sets the results before it causes a call and reads
 * the counts afterwards. Calls may come from the engine's tasks, so records and lists are copied
 * under the object's mutex.
 */
#include "jvqv_mc_fakes.h"

#include <algorithm>
#include <cstring>

#include "jvqv_m_adapter.h"

namespace mctest {

namespace {

// The call is counted whatever the result, so a test that scripts a failure can still see that the
// start was tried.
u32 ConfStart(u32) { TheFakes().confStarts++; return TheFakes().confStartResult.load(); }
u32 ConfEnd(void) { TheFakes().confEnds++; return 0; }
u32 SwhvSetCallback(const NuviVideoCallback *) { TheFakes().swhvCallbacks++; return 0; }
u32 MouseDelete(u32 kind, u32) { TheFakes().mouseDeletes++; TheFakes().lastMouseKind = kind; return 0; }
void CopyStop(void) { TheFakes().copyStops++; }
// Keeps the whole source record as well as the queue handle at its byte 48. The record must be at
// least VIDEO_VIO_MULTI_PIC_LEN bytes long. The count goes up last, so whoever sees the new count
// also finds the new record.
u32 VioSetVoSrc(u32, const u8 *vio)
{
    u32 handle = 0;
    // The record comes as plain bytes with no promise of alignment, so the word is copied out and
    // not read through a cast pointer.
    std::memcpy(&handle, vio + 48, sizeof(handle));
    TheFakes().lastOutQueHandle = handle;
    {
        // The lock covers just the vector. Assigning to it can move its storage, which must not
        // happen while a test reads it.
        std::lock_guard<std::mutex> lock(TheFakes().mutex);
        TheFakes().lastVoSrc.assign(vio, vio + VIDEO_VIO_MULTI_PIC_LEN);
    }
    TheFakes().voSetSrcs++;
    return 0;
}
u32 DiscardMode(u32 mode) { TheFakes().lastDiscardMode = mode; return 0; }
u32 MainSrc(u32) { return TheFakes().mainSrcResult.load(); }
u32 UvcClose(void) { TheFakes().uvcCloses++; return 0; }
u32 UvcDeinit(void) { TheFakes().uvcDeinits++; return 0; }
u32 VioOpen(u32) { TheFakes().vioOpens++; return TheFakes().vioOpenResult.load(); }
u32 VioClose(u32) { TheFakes().vioCloses++; return 0; }
// Keeps a copy of the settings, because the caller's structure need not outlive the call. The
// pointer must not be null.
u32 VioSetViParam(u32, const VioInputSet *set)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().lastViParam = *set;
    TheFakes().vioSetViParams++;
    return 0;
}
u32 VioSetCallback(u32, const void *) { TheFakes().vioCallbacks++; return 0; }
u32 VioSetAppParam(u32, const u32 *) { TheFakes().vioAppParams++; return 0; }
// The handle is whatever the test has scripted, the same for each port, and the call itself
// succeeds.
u32 VioGetQueHandle(u32, u32 *handle) { *handle = TheFakes().vioQueHandle.load(); return 0; }
// Maps each id to itself, so the index that main control goes on to use equals the port's id:
// input 11 stays 11.
u32 VioInputIndex(u32 id) { return id; }
u32 VioSetVoParam(u32, const VioOutputSet *set)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().lastVoParam = *set;
    TheFakes().vioVoParams++;
    return 0;
}
// Engine and window are stored before the count rises, so a test that waits for the count reads
// the pair that belongs to it.
u32 VioWindowDestroyed(u32 eng, u64 window)
{
    TheFakes().lastWindowEngine = eng;
    TheFakes().lastWindow = window;
    TheFakes().windowsDestroyed++;
    return 0;
}
u32 VioDefaultImage(u32, u64, const char *) { TheFakes().defaultImages++; return 0; }
u32 VioDisplayMode(u32, u8 fps) { TheFakes().displayModes++; TheFakes().lastDisplayFps = fps; return 0; }
// The stream type is kept in the same field that StmIn writes, so it shows the later of the two
// calls. A scripted failure is counted like a success.
u32 CapConnect(u32, u32, u8 type)
{
    TheFakes().capConnects++;
    TheFakes().lastStreamType = type;
    return TheFakes().capConnectResult.load();
}
u32 CapDisconnect(u32, u32, u8) { TheFakes().capDisconnects++; return 0; }
u32 StmIn(u32, u32, u8 type) { TheFakes().stmIns++; TheFakes().lastStreamType = type; return 0; }
u32 VioStart(u32) { TheFakes().vioStarts++; return 0; }
u32 VioStop(u32) { TheFakes().vioStops++; return 0; }
// Of the list just its length is kept. The pointer is not followed, so a null one does no harm
// here.
u32 Freeze(u32, bool, const void *, u32 count) { TheFakes().freezes++; TheFakes().lastFreezeCount = count; return 0; }
u32 SrEnable(bool enable) { TheFakes().lastSrEnable = enable ? 1 : 0; return 0; }
// Serves both adding and deleting filter windows. The count is the sum of the two, and the last
// length may come from either.
u32 Windows(u32, u32 count, const u64 *) { TheFakes().windowCalls++; TheFakes().lastWindowCount = count; return 0; }
u32 StmIsEnabled(u32) { return TheFakes().stmEnabled.load(); }
// Answers with the same record, stream 96 of type 2, whichever stream is asked for, or with null
// when the test says there is none. The record is static because the caller gets a pointer to it,
// which has to stay valid after the return.
const u8 *EncStmInfo(u32)
{
    static VIDEO_S_STM_ENC_INFO info = [] {
        VIDEO_S_STM_ENC_INFO r{};
        r.ulStreamNo = 96;
        r.udwStreamType = 2;
        return r;
    }();
    return TheFakes().stmInfoThere.load() ? reinterpret_cast<const u8 *>(&info) : nullptr;
}
// With a scripted record the caller's buffer is overwritten in full and must be large enough for
// it. Otherwise just byte 32 is set and the rest keeps what the caller had there. The buffer is
// filled even if the scripted result is a failure.
u32 EncoderGetParam(u32, u8 *param)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    if (TheFakes().encParamScripted) {
        std::memcpy(param, &TheFakes().encParam, sizeof(TheFakes().encParam));
    } else {
        param[32] = 1;  // stream type 1
    }
    return TheFakes().encoderGetParamResult.load();
}

// Shared by the four statistics calls below. The scripted figures come in by reference, so the
// copy is made here, under the lock, and not while the argument is passed.
template <typename T>
u32 ReadStat(const T &scripted, T *out)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().statReads++;
    *out = scripted;
    return TheFakes().statResult.load();
}
// The stream number is ignored: each stream gets the same figures. All four kinds raise the one
// read count, so it tells how many reads there were but not of which kind.
u32 EncStat(u32, JVQ_V_ENC_STATISTICS *out) { return ReadStat(TheFakes().encStat, out); }
u32 EncChr(u32, JVQ_V_ENC_CHR_STATISTICS *out) { return ReadStat(TheFakes().encChr, out); }
u32 DecStat(u32, JVQ_V_DEC_RECV_STATISTICS *out) { return ReadStat(TheFakes().decStat, out); }
u32 DecChr(u32, JVQ_V_DEC_CHR_STATISTICS *out) { return ReadStat(TheFakes().decChr, out); }

// Copies a key's list as raw 32-bit words, although the buffer is typed as characters. An unknown
// key leaves the buffer as it was and still gives the scripted result, so a caller that ignores
// its own preset would see it here.
u32 ConfigList(const std::map<std::string, std::array<u32, VIDEO_DISPLAY_INST_NUM>> &lists, const char *key,
               char *buf, u32 size, u32 result)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    auto it = lists.find(key);
    if (it != lists.end()) {
        // The smaller of the two sizes wins: a buffer of 8 bytes gets the first two words, and a
        // larger one keeps its tail unchanged.
        std::memcpy(buf, it->second.data(), std::min<size_t>(size, sizeof(it->second)));
    }
    return result;
}
// Current values and defaults have separate lists and results. A test can therefore let this read
// fail and see main control turn to ConfigDefault.
u32 ConfigGet(const char *key, char *buf, u32 size)
{
    return ConfigList(TheFakes().configCurrent, key, buf, size, TheFakes().configGetResult.load());
}
u32 ConfigDefault(const char *key, char *buf, u32 size)
{
    return ConfigList(TheFakes().configDefaults, key, buf, size, TheFakes().configDefaultResult.load());
}
// Each attempt is recorded in order, also when the scripted result refuses it.
u32 ConfigSet(const char *key, const char *value)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().configSets.emplace_back(key, value);
    return TheFakes().configSetResult.load();
}
u32 MonitorParam(u32, u32 *values)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().monitorReads++;
    // Writes the complete scripted set, so the caller's array must have room for all of it.
    std::memcpy(values, TheFakes().monitorParam.data(), sizeof(TheFakes().monitorParam));
    return 0;
}
// Records the call first and then decides by its position. With failingSlaveCall at 2, the third
// call makes the list three long, 3 - 1 equals 2, and it answers 1. The failed call stays in the
// list, so a test sees what was tried.
u32 SlaveDisplay(u32 slave, const VioSlaveDisplayParam *param)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().slaveParams.push_back({ slave, param->paramType, param->setValue, param->reserved });
    return TheFakes().slaveParams.size() - 1 == TheFakes().failingSlaveCall.load() ? 1 : 0;
}

u32 VioEncStart(u32) { TheFakes().encStarts++; return TheFakes().encStartResult.load(); }
void RecordEncParam(u32, const void *) { TheFakes().recordedEncParams++; }
u32 DecPortOpen(u32) { TheFakes().decPortOpens++; return 1; }  // not looked at
u32 DecPortClose(u32) { TheFakes().decPortCloses++; return 1; }
// The record's first word is taken as the port. The rest of it is not read.
u32 DecMoveState(const void *record, u8 moveState)
{
    u32 port = 0;
    std::memcpy(&port, record, sizeof(port));
    TheFakes().lastMovePort = port;
    TheFakes().lastMoveState = moveState;
    return TheFakes().moveStateResult.load();
}

// The input/output control's cursor side: counted, answering mouseVioResult.
u32 MouseVio1(u32) { TheFakes().mouseVioCalls++; return TheFakes().mouseVioResult.load(); }
u32 MouseVio2(u32, u32) { TheFakes().mouseVioCalls++; return TheFakes().mouseVioResult.load(); }
u32 MouseVioU8(u32, u8) { TheFakes().mouseVioCalls++; return TheFakes().mouseVioResult.load(); }
// Besides joining the common count of cursor calls, it keeps the frame rate, the one field of the
// parameters that is looked at.
u32 MouseVioParam(u32, const NuviVideoMouseParam *p)
{
    TheFakes().mouseVioCalls++;
    TheFakes().lastMouseFps = p->fps;
    return TheFakes().mouseVioResult.load();
}

// Camera tracking: the cut-out handed on (its first 4 + 56 bytes kept), the moves counted.
u32 SetCutout(u32, const void *cutOut)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    const u8 *p = static_cast<const u8 *>(cutOut);
    // Takes 4 + 15 * 56 = 844 bytes, so the caller's record must be at least that long.
    TheFakes().lastCutout.assign(p, p + 4 + 15 * 56);
    return TheFakes().cutoutResult.load();
}
// Gives back what SetCutout stored last, which lets a test follow a cut-out through a set and a
// later get. Before the first set the caller's buffer is left untouched, and the scripted result
// is returned all the same.
u32 GetCutout(u32, void *cutOut)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    if (!TheFakes().lastCutout.empty()) {
        std::memcpy(cutOut, TheFakes().lastCutout.data(), TheFakes().lastCutout.size());
    }
    return TheFakes().cutoutResult.load();
}
u32 SetPtzf(u32, const void *) { TheFakes().ptzfMoves++; return TheFakes().ptzfResult.load(); }
u32 SetFocus(u32, const void *) { TheFakes().focusSends++; return 0; }

// Camera control: the camera status and speed counted, the states and PTZF records as scripted.
u32 CamStatus(u32, u32 open) { TheFakes().lastCamStatus = open; return TheFakes().camResult.load(); }
// Fills six words even when the scripted result is a failure, so a caller has to go by the result
// and not by the contents.
u32 EptzCutState(u32, u32 state[6])
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    std::memcpy(state, TheFakes().eptzState.data(), 6 * sizeof(u32));
    return TheFakes().camResult.load();
}
u32 EptzMoveSpeed(u32, u32 speed) { TheFakes().lastMoveSpeed = speed; return 0; }
u32 GetPtzf(u32, void *param)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    std::memcpy(param, TheFakes().ptzfCurrent.data(), 7 * sizeof(u32));
    return TheFakes().camResult.load();
}
// Fourteen words, twice the seven that GetPtzf gives. This call has no scripted failure.
u32 GetPtzfLimits(u32, void *minMax)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    std::memcpy(minMax, TheFakes().ptzfLimits.data(), 14 * sizeof(u32));
    return 0;
}
// Both running checks answer from the same flag, so a test cannot have one moving and the other at
// rest.
u32 PtRunning(u32, bool *running) { *running = TheFakes().running.load(); return TheFakes().camResult.load(); }
u32 AfRunning(u32, bool *running) { *running = TheFakes().running.load(); return TheFakes().camResult.load(); }

u32 CloseLocLoop(u32, u32) { TheFakes().locLoopCloses++; return TheFakes().locLoopCloseResult.load(); }

// Overlay channels: the queue of channel n is 1000 + n; every call answers overlayResult.
u32 OverlayCreate(u32, u32 channelId, u32 *queueId, u32)
{
    *queueId = 1000 + channelId;
    // The queue id has been written by now, whatever the result: channel 3 gets queue 1003 even
    // when creation is scripted to fail.
    return TheFakes().overlayResult.load();
}
u32 OverlayDestroy(u32) { return TheFakes().overlayResult.load(); }
u32 OverlayEnable(u32, u8) { return TheFakes().overlayResult.load(); }
u32 OverlaySetParam(u32, const void *) { TheFakes().overlayParams++; return TheFakes().overlayResult.load(); }

// Shares its result with the overlay calls and the snapshot, so scripting a failure for one
// scripts it for them all.
u32 Annotation(u32 port, u32, u32) { TheFakes().lastAnnotationPort = port; return TheFakes().overlayResult.load(); }

// Folds three arguments into one number that a test can compare at once. A non-zero application
// with shared memory type 2 and word 7 gives 1000000 + 2000 + 7 = 1002007. The parts stay apart as
// long as type and word are below 1000.
u32 Snapshot(u32 application, void *, u32 shmType, u32 word)
{
    TheFakes().lastSnapshot = (application != 0 ? 1000000u : 0u) + shmType * 1000u + word;
    return TheFakes().overlayResult.load();
}

// Keeps the first 28 bytes of the requirement next to the path, in call order. The requirement
// must point to at least that many bytes.
u32 VerifyImage(const char *path, const void *requirement)
{
    const u8 *req = static_cast<const u8 *>(requirement);
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().verifiedImages.push_back({ path, Bytes(req, req + 28) });
    return TheFakes().pictureResult.load();
}
// The record begins with two names of 1024 bytes each, one after the other. Each is read up to its
// null or, if it has none, to the end of its field, so the first name cannot run into the second.
u32 Wallpaper(const void *record)
{
    const char *names = static_cast<const char *>(record);
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().wallpapers.push_back({ std::string(names, strnlen(names, 1024)),
                                      std::string(names + 1024, strnlen(names + 1024, 1024)) });
    return TheFakes().pictureResult.load();
}

// Appends each call instead of keeping the last, so a test can check the order in which the CPUs
// were switched.
void CpuMode(u32 mode, u32 cpu, u32 value)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().cpuModes.push_back({ mode, cpu, value });
}
u32 AuxDelay(void) { return 1; }
u32 DisplayParamInit(void) { TheFakes().displayParamInits++; return TheFakes().displayParamResult.load(); }
void MasterDec(u32 stm) { TheFakes().masterDecStm = stm; }
// Both stream numbers are stored before the count goes up, so a count that has risen comes with
// the matching pair.
u32 LocLoop(u32 enc, u32 dec)
{
    TheFakes().lastLoopEnc = enc;
    TheFakes().lastLoopDec = dec;
    TheFakes().locLoops++;
    return 0;
}
u32 PrivacyReady(void) { TheFakes().privacyReadies++; return 0; }
u32 StopLoop(void) { TheFakes().loopStops++; return 0; }
// Fails for the one stream the test has named and succeeds for the others. Failed deletes are
// counted too, so the total equals the streams tried, not the streams removed.
u32 DeleteEnc(u32 stm, u32) { TheFakes().encDeletes++; return stm == TheFakes().failingEncStm.load() ? 1 : 0; }
u32 DeleteDec(u32, u32) { TheFakes().decDeletes++; return 0; }
void EncInitial(u32) { TheFakes().encInitials++; }
void DecInitial(u32) { TheFakes().decInitials++; }
u32 DelRoutes(void) { TheFakes().routeDeletes++; return 0; }

}  // namespace

// The object is made on the first call, which the language keeps to a single construction even
// with several threads. Counts and scripted results then last as long as the process, so a test
// that shares the process with another starts from what that one left.
Fakes &TheFakes()
{
    static Fakes fakes;
    return fakes;
}

// Puts the functions above in place of the real ones and has to run before main control makes its
// first call to them. The initialisers name their members, which must follow the order of the
// structure's declaration. A new member needs a line here, as one left out gets no function from
// these tables.
void InstallFakes()
{
    const JvqvMcSeams seams = {
        .confStart = ConfStart,
        .confEnd = ConfEnd,
        .swhvSetCallback = SwhvSetCallback,
        .closeAllUvcPort = UvcClose,
        .uvcDeinit = UvcDeinit,
        .adpStmIsEnabled = StmIsEnabled,
        .adpEncStmInfo = EncStmInfo,
        .encoderGetParam = EncoderGetParam,
        .setDecodeDiscardMode = DiscardMode,
        .setSubSysCpuMode = CpuMode,
        .getIsAuxDelay = AuxDelay,
        .voDisplayParamInit = DisplayParamInit,
        .setMasterDecoderMainStm = MasterDec,
        .openLocLoopInConf = LocLoop,
        .stopLoop = StopLoop,
        .deleteEnc = DeleteEnc,
        .deleteDec = DeleteDec,
        .stmEncInitial = EncInitial,
        .stmDecInitial = DecInitial,
        .delAllSwhvRoute = DelRoutes,
        .adpEncGetStatistics = EncStat,
        .adpEncGetChrStatistics = EncChr,
        .adpDecGetRecvStatistics = DecStat,
        .adpDecGetChrStatistics = DecChr,
        .closeLocLoopInConf = CloseLocLoop,
};
    JvqvMcSetSeams(&seams);
    // Several entries share a function. MouseVio1 fills three, MouseVio2 five and MouseVioU8 two,
    // so the cursor count shows that a call was made but not which one. A test that must tell them
    // apart needs a function of its own in the entry.
    const JvqvMcVio vio = {
        .deleteMouseQueHandle = MouseDelete,
        .stopCopyRemoteMousePosition = CopyStop,
        .openViPort = VioOpen,
        .closeViPort = VioClose,
        .setViParam = VioSetViParam,
        .setCallback = VioSetCallback,
        .setAppParam = VioSetAppParam,
        .getQueHandle = VioGetQueHandle,
        .getInputIndexByVideo = VioInputIndex,
        .setVoParam = VioSetVoParam,
        .voNotifyWindowDestroyed = VioWindowDestroyed,
        .voSetDefaultImage = VioDefaultImage,
        .setOutputDisplayMode = VioDisplayMode,
        .setCaptureConnect = CapConnect,
        .setCaptureDisconnect = CapDisconnect,
        .setStmIn = StmIn,
        .startViPort = VioStart,
        .stopViPort = VioStop,
        .viFreeze = Freeze,
        .setSrEnable = SrEnable,
        .addFilterWindow = Windows,
        .deleteFilterWindow = Windows,
        .setVoSrc = VioSetVoSrc,
        .notifyPrivacyCoverReady = PrivacyReady,
        .setSlaveDisplayParam = SlaveDisplay,
        .setEncStart = VioEncStart,
        .recordEncParam = RecordEncParam,
        .openDecPort = DecPortOpen,
        .closeDecPort = DecPortClose,
        .setDecMoveState = DecMoveState,
        .setMouseState = MouseVio1,
        .setDataAuxShareScreenInfo = MouseVio2,
        .localMouseStart = MouseVio1,
        .localMouseStop = MouseVio1,
        .localMouseShowEnable = MouseVioU8,
        .localMouseSetIndependent = MouseVioU8,
        .localMouseSetParam = MouseVioParam,
        .localMouseAttach = MouseVio2,
        .setLocalMouseQueHandle = MouseVio2,
        .remoteMouseConnect = MouseVio2,
        .remoteMouseDisconnectFromVi = MouseVio2,
        .setViPortCutoutParams = SetCutout,
        .getViPortCurCutoutParams = GetCutout,
        .changeCamStatus = CamStatus,
        .getCurrentEptzCutState = EptzCutState,
        .setEptzMoveSpeed = EptzMoveSpeed,
        .overlayChannelCreate = OverlayCreate,
        .overlayChannelDestroy = OverlayDestroy,
        .overlayChannelEnable = OverlayEnable,
        .overlayChannelSetParam = OverlaySetParam,
        .setAnnotationStatus = Annotation,
        .getLabelCaptureImg = Snapshot,
        .verifyImage = VerifyImage,
        .setDynamicWallpapersStm = Wallpaper,
    };
    JvqvMcSetVio(&vio);
    // The limits and the current position come from different entries, so a test that moves the
    // camera should script both to agree with each other.
    const JvqvMcDeviceManager vdm = {
        .setViMainStreamSrc = MainSrc,
        .setPtzfCtrlParam = SetPtzf,
        .setFocusInfo = SetFocus,
        .getPtzfCtrlParam = GetPtzf,
        .getPtzfLimitParam = GetPtzfLimits,
        .judgePtRunning = PtRunning,
        .judgeAfRunning = AfRunning,
    };
    JvqvMcSetDeviceManager(&vdm);
    // The read of current values and the read of defaults must not be swapped here: their
    // signatures are the same, so the compiler would accept it.
    const JvqvMcConfig config = {
        .stringGet = ConfigGet,
        .stringGetDefault = ConfigDefault,
        .stringSet = ConfigSet,
        .getVoMonitorParam = MonitorParam,
    };
    JvqvMcSetConfig(&config);
}

}  // namespace mctest
