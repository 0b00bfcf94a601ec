/*
 * Map edits of the playback output matrix and the outputs fed by message:
 * the line input on the main outputs, one out-port's source list, one
 * in-port of one out-port, the audio map and the map test, the decoder
 * in-port switch of the codec stream layer, the loop-back swap of the
 * receive in-ports, the installation's ANS equalizer, the ANS low
 * frequency gain, the UAC output, the slot and soft up-data messages and
 * the receive in-ports' reset. The prompt-tone play status is in
 * auds_aotask_vol.cpp.
 *
 * Every edit reads the current map first and writes it back whole; an
 * in-port or out-port outside the table is refused before the map is
 * touched. Task thread only, except AudAoMatrixInportMapCtrl, which the
 * codec stream layer calls on its caller's thread.
 */
#include <string.h>

#include "acm_queue.h"
#include "ans.h"
#include "aud_dev_cfg.h"
#include "auds_aotask_msg_internal.h"
#include "auds_aotask_vol.h"
#include "auds_queue.h"

namespace {

constexpr u32 kMainOutTwo = 2;
constexpr u32 kMainOutThree = 3;
// One record for each output, enough for a request that reads or writes the whole matrix.
constexpr u32 kMapAllRecords = AUD_AO_OUTPUT_NUM;
constexpr u32 kInstallMax = 2;
constexpr u32 kAioMapLen = 16;
// Two HDMI blocks of 768 bytes and two UAC blocks of 960 bytes: 1536 + 1920 = 3456.
// AudAoRcvOutDataMsg derives its offsets from the same sizes, so the three constants must change
// together.
constexpr u32 kSlotDataLen = 3456;
constexpr u32 kSlotHdmiBytes = 768;
constexpr u32 kSlotUacBytes = 960;
// Two channels of 960 bytes, then a 4-byte sequence number and a 4-byte marker: 1920 + 8 = 1928.
constexpr u32 kSoftDataLen = 1928;
constexpr u32 kSoftFrameBytes = 960;
constexpr u32 kSoftMarker = 0xA1A2A3A4u;
constexpr u32 kUacMeterSamples = 384;
constexpr i32 kUacSilentDbu = -29;
constexpr u32 kUacSilentFrames = 1000;
constexpr u32 kUacCleanNodes = 5;
constexpr u32 kOpsLogEvery = 11250;
constexpr u32 kInPortCount = 158;

/* The AIO map data of MSG_AIO_MAP. */
struct AioMapInfo {
    // Nonzero asks for the default mapping; AudAoProcAioMap then hands the whole record to the
    // HAL-out library and edits no map itself.
    u32 restore;
    u32 input;
    u32 output;
    u8 map;
    u8 reserved[3];
};
static_assert(sizeof(AioMapInfo) == kAioMapLen, "AIO map data");

/* State of this file, task thread only. */
u32 g_uacSilenceCnt;
u32 g_opsCount;
// The sums must be signed 64-bit. CalOpsOutVol divides them by a u32 constant, and a 32-bit signed
// sum would be converted to unsigned there, which would spoil the average of negative levels.
i64 g_opsSumL;
i64 g_opsSumR;

/* The entry of in-port p in a record, or null. */
ACM_S_MATRIX_MAP_PAIR *EntryOf(ACM_S_MATRIX_OUTMAP_ENTRY &rec, u32 inPort)
{
    // The count comes from the record, so it is limited to the array size before it bounds any
    // access.
    const u32 n = rec.ulInPortNum < AO_MAP_ENTRIES ? rec.ulInPortNum : AO_MAP_ENTRIES;
    // In the usual layout in-port p sits at index p and is found at once; the scan below serves
    // records in another order. Callers must handle the null returned for an in-port that has no
    // entry.
    if (inPort < n && rec.astPair[inPort].ulInPortIndex == inPort) {
        return &rec.astPair[inPort];
    }
    for (u32 k = 0; k < n; k++) {
        if (rec.astPair[k].ulInPortIndex == inPort) {
            return &rec.astPair[k];
        }
    }
    return nullptr;
}

// A null list contains nothing, whatever count says.
bool Listed(const u32 *list, u32 count, u32 inPort)
{
    for (u32 i = 0; list != nullptr && i < count; i++) {
        if (list[i] == inPort) {
            return true;
        }
    }
    return false;
}

// Hands one 960-byte channel to the matrix output. failLine is used as a format string and must
// hold exactly one %s, which receives the name of the message handler.
void Uac(u32 output, const u8 *data, const char *failLine)
{
    if (AudAoSetMatrixOutData(output, data, kSoftFrameBytes) != 0) {
        AO_ERR(failLine, "AudAoRcvSoftDataMsg");
    }
}

// Meters the two UAC outputs, counts consecutive silent frames and empties their queues when nodes
// pile up during a long silence. The levels it leaves in outVolInfo are what CalOpsOutVol reads
// next.
void StatisticSilence(const i16 *left, const i16 *right)
{
    if (left == nullptr) {
        AO_NULL("AudAoStatisticSilenceProcess", "uacL");
        return;
    }
    AudAoInfo &ao = g_aoInfo;
    AudAoMeterOutput(AUD_OUTPUT_E_UAC_L, left, kUacMeterSamples);
    // Without right-channel data the right meter is not run, and the silence test uses the level
    // stored earlier.
    if (right != nullptr) {
        AudAoMeterOutput(AUD_OUTPUT_E_UAC_R, right, kUacMeterSamples);
    }
    // Both channels must be below -29; one louder channel restarts the count, so only an unbroken
    // silence adds up.
    if (ao.outVolInfo[AUD_OUTPUT_E_UAC_L].volDbu < kUacSilentDbu &&
        ao.outVolInfo[AUD_OUTPUT_E_UAC_R].volDbu < kUacSilentDbu) {
        g_uacSilenceCnt++;
        // The 1001st silent frame in a row is the first that may clear. Either queue reaching 5
        // nodes clears both, which keeps left and right in step. The count is not restarted by a
        // clearing, so while the silence lasts each further build-up to 5 nodes is dropped as
        // well.
        if (g_uacSilenceCnt > kUacSilentFrames &&
            (AudAoGetQueNode(Q_AO_OUT_UAC_L_F) >= kUacCleanNodes || AudAoGetQueNode(Q_AO_OUT_UAC_R_F) >= kUacCleanNodes)) {
            ao.uacInfo.CleanUacDataCnt++;
            (void)AcmClearQueNodeEx(AudsQueHandlePtr(), Q_AO_OUT_UAC_L_F, __FILE__, __LINE__);
            (void)AcmClearQueNodeEx(AudsQueHandlePtr(), Q_AO_OUT_UAC_R_F, __FILE__, __LINE__);
        }
    } else {
        g_uacSilenceCnt = 0;
    }
}

// Adds up the levels stored by StatisticSilence, so it has to run after it in the same message.
void CalOpsOutVol()
{
    const AudAoInfo &ao = g_aoInfo;
    const i32 l = ao.outVolInfo[AUD_OUTPUT_E_UAC_L].volDbu;
    const i32 r = ao.outVolInfo[AUD_OUTPUT_E_UAC_R].volDbu;
    g_opsSumL += l;
    g_opsSumR += r;
    // The counter runs on while the sums restart, so each line averages exactly the last 11250
    // calls. A sum of -326250 is reported as -29.
    if (++g_opsCount % kOpsLogEvery == 0) {
        AO_DBG(AO_DBG_INFO, "ops out vol:[%d %d, %d %d]", static_cast<int>(l), static_cast<int>(r),
               static_cast<int>(g_opsSumL / kOpsLogEvery), static_cast<int>(g_opsSumR / kOpsLogEvery));
        g_opsSumL = 0;
        g_opsSumR = 0;
    }
}

}  // namespace

/* ---- map requests (auds_aotask_msg_internal.h) ---- */

ACM_S_MATRIX_OUTMAP *AoMapAlloc(u32 count)
{
    // Header and records share one block, so one AoMapFree releases both and the records must not
    // be freed on their own.
    const u32 bytes = static_cast<u32>(sizeof(ACM_S_MATRIX_OUTMAP) + count * sizeof(ACM_S_MATRIX_OUTMAP_ENTRY));
    auto *request = static_cast<ACM_S_MATRIX_OUTMAP *>(AudMallocEx(bytes, __FILE__, __LINE__));
    if (request == nullptr) {
        return nullptr;
    }
    // Zeroing gives every record out-port index 0; callers have to fill in ulOutPortIndex before
    // AoMapGet, or they would all ask for the same out-port.
    memset(request, 0, bytes);
    request->ulOutPortNum = count;
    // The records begin directly behind the header, at request + 1.
    request->pstOutMap = reinterpret_cast<ACM_S_MATRIX_OUTMAP_ENTRY *>(request + 1);
    return request;
}

// Accepts null, and must be called once on every path that follows a successful AoMapAlloc.
void AoMapFree(ACM_S_MATRIX_OUTMAP *request)
{
    if (request != nullptr) {
        AudFreeEx(request, __FILE__, __LINE__);
    }
}

// Fills the request in place for the out-ports named in its first ulOutPortNum records; nonzero
// means failure, and the records must then not be written back.
u32 AoMapGet(ACM_S_MATRIX_OUTMAP *request)
{
    return AcmMatrixControl(AoMatrix(), ACM_MATRIX_CMD_GET_OUTPORT_MAP, request);
}

// Writes the records back as they stand, so entries a caller did not edit must still hold the
// values AoMapGet delivered.
u32 AoMapSet(ACM_S_MATRIX_OUTMAP *request)
{
    return AcmMatrixControl(AoMatrix(), ACM_MATRIX_CMD_SET_MAP_TABLE, request);
}

extern "C" {

// Rebuilds the main outputs' map for the stored line-input flag: read the records, let the library
// change them, write them back. Nothing is written unless both earlier steps were possible.
u32 AudAoReConfigMainOut(void)
{
    AudAoInfo &ao = g_aoInfo;
    if (AoHalCmdFn() == nullptr) {
        AO_NULL(__func__, "g_aoInfo.halAdaptFunc.cmdControlFunc");
        return AUD_AO_ERR_NULL;
    }
    const u32 flag = ao.aostatusCtrlInfo.lineInToMainOut;
    // Starts at 0 because the command's result is ignored: if the library writes no count, the
    // check below refuses the 0.
    u32 n = 0;
    (void)AoHalCmd(AO_HAL_CMD_GET_MAX_MAIN_OUT, &n);
    if (n != kMainOutTwo && n != kMainOutThree) {
        AO_ERR("[%s]maxOutPutNum error %u ", __func__, n);
        return AUD_AO_ERR_PARAM;
    }
    ACM_S_MATRIX_OUTMAP *request = AoMapAlloc(n);
    if (request == nullptr) {
        AO_ERR("[%s]Malloc Err, Set LineInToMainOut Failed!", __func__);
        return AUD_AO_ERR_NO_MEM;
    }
    // The two-output layout has no centre. The order of these lists decides which record the
    // library finds at each position.
    const u32 two[] = {AUD_OUTPUT_E_MAINOUT_L, AUD_OUTPUT_E_MAINOUT_R};
    const u32 three[] = {AUD_OUTPUT_E_MAINOUT_L, AUD_OUTPUT_E_MAINOUT_C, AUD_OUTPUT_E_MAINOUT_R};
    for (u32 i = 0; i < n; i++) {
        request->pstOutMap[i].ulOutPortIndex = n == kMainOutTwo ? two[i] : three[i];
    }
    u32 ret = AoMapGet(request);
    if (ret != 0) {
        AO_ERR("[%s]Get Out Port Map Err, Set LineInToMainOut Failed! ret[0x%x]", __func__, ret);
    } else if (ao.halAdaptFunc.setLineInToMainOutFunc == nullptr) {
        AO_NULL(__func__, "g_aoInfo.halAdaptFunc.setLineInToMainOutFunc");
        ret = AUD_AO_ERR_NULL;
    } else {
        /* The library takes a record that begins with the pointer to the
         * map records (its own definition of the map lists). */
        ao.halAdaptFunc.setLineInToMainOutFunc(&request->pstOutMap, n, flag);
        ret = AoMapSet(request);
        if (ret != 0) {
            AO_ERR("[%s]Set Out Port Map Err, Set LineInToMainOut Failed! ret[0x%x]", __func__, ret);
        }
    }
    // Each outcome after the allocation, good or bad, comes through here, so the request is
    // released exactly once.
    AoMapFree(request);
    return ret;
}

void AudAoSetLineInToMainOut(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    // The flag must be stored first, because AudAoReConfigMainOut takes it from g_aoInfo and not
    // as an argument. It stays stored if the reconfiguration fails, so a later call uses it again.
    g_aoInfo.aostatusCtrlInfo.lineInToMainOut = AoP1(msg);
    AO_INFO("[%s]Ao Change LineIn LocalOut Mode g_aoInfo.aostatusCtrlInfo.lineInToMainOut:[%d]", __func__,
            static_cast<int>(g_aoInfo.aostatusCtrlInfo.lineInToMainOut));
    (void)AudAoReConfigMainOut();
}

// Makes the listed in-ports the only sources of one out-port. With the list {4, 7}, entries 4 and
// 7 are switched on and every other entry off; a null or empty list silences the out-port.
u32 AudAoMuteMatrixOutport(u32 output, const u32 *inPorts, u32 count)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        return AUD_AO_ERR_NULL;
    }
    ACM_S_MATRIX_OUTMAP *request = AoMapAlloc(1);
    if (request == nullptr) {
        return AUD_AO_ERR_NO_MEM;
    }
    ACM_S_MATRIX_OUTMAP_ENTRY &rec = request->pstOutMap[0];
    rec.ulOutPortIndex = output;
    u32 ret = AoMapGet(request);
    if (ret != 0) {
        AO_ERR("[%s]get outport map Failed! ret[0x%x]", __func__, ret);
        AoMapFree(request);
        return ret;
    }
    // The in-port numbers come from the map just read, so the position of an entry does not
    // matter. The changes stay in the private copy until AoMapSet, and the matrix never receives
    // the state in which everything is off.
    for (u32 k = 0; k < AO_MAP_ENTRIES; k++) {
        ACM_S_MATRIX_MAP_PAIR &pair = rec.astPair[k];
        pair.ulValue = 0;
        AO_INFO("[%s]set inport[%u] down for outPort[%d]", __func__, pair.ulInPortIndex, static_cast<int>(output));
        if (inPorts != nullptr && count > 0 && Listed(inPorts, count, pair.ulInPortIndex)) {
            pair.ulValue = ACM_MATRIX_MAP_ON;
            AO_INFO("[%s]set inport[%u] up for outPort[%d]", __func__, pair.ulInPortIndex, static_cast<int>(output));
        }
    }
    ret = AoMapSet(request);
    if (ret != 0) {
        AO_ERR("[%s]set outport map Failed! ret[0x%x]", __func__, ret);
    }
    AoMapFree(request);
    return ret;
}

// Changes a single in-port of one out-port and leaves its other sources as they were. The value of
// enable is stored in the entry unchanged.
u32 AudAoSetMapByInPortID(u32 inputEquip, u32 outputEquip, u32 enable)
{
    if (inputEquip >= kInPortCount || outputEquip >= AUD_AO_OUTPUT_NUM) {
        AO_ERR("[%s]Invalid Port ID, inputEquip[%d] outputEquip[%d]", __func__, static_cast<int>(inputEquip),
               static_cast<int>(outputEquip));
        return AUD_AO_ERR_PARAM;
    }
    ACM_S_MATRIX_OUTMAP *request = AoMapAlloc(kMapAllRecords);
    if (request == nullptr) {
        AO_ERR("[%s]Malloc Err, Set OutPutMatrixSet Failed!", __func__);
        return AUD_AO_ERR_NO_MEM;
    }
    // The allocation has room for all outputs, but this limits both the read and the write to the
    // first record.
    request->ulOutPortNum = 1;
    ACM_S_MATRIX_OUTMAP_ENTRY &rec = request->pstOutMap[0];
    rec.ulOutPortIndex = outputEquip;
    u32 ret = AoMapGet(request);
    if (ret != 0) {
        AO_ERR("[%s]Get Out Port Map Err, Set AIO MAP Failed! ret[0x%x]", __func__, ret);
        AoMapFree(request);
        return ret;
    }
    // Lets EntryOf search the whole array instead of stopping at the count that came with the
    // record.
    rec.ulInPortNum = AO_MAP_ENTRIES;
    ACM_S_MATRIX_MAP_PAIR *pair = EntryOf(rec, inputEquip);
    if (pair != nullptr) {
        pair->ulValue = enable;
    }
    ret = AoMapSet(request);
    AoMapFree(request);
    if (ret != 0) {
        AO_ERR("[%s]Set Out Port Map Err, Set AIO MAP Failed! ret[0x%x]", __func__, ret);
        return ret;
    }
    AO_INFO("[%s]Set Map By InPort ID Success! audioOut[0x%x] outputEquip[0x%x]", __func__, outputEquip, outputEquip);
    return 0;
}

// Parameter 1 is the in-port and parameter 2 the out-port; the on/off value travels in the
// sub-message id.
void AudAoSetAudioMap(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AO_INFO("[%s]AO Task Rcv [AUD_E_MSG_AUDIO_MAP] Msg!", __func__);
    (void)AudAoSetMapByInPortID(AoP1(msg), AoP2(msg), msg->uwSubMsgID);
}

void AudAoProcAioMap(const AudioMsg *msg)
{
    const auto *info = static_cast<const AioMapInfo *>(AudioMsgGetData(msg, kAioMapLen));
    if (info == nullptr) {
        AO_DBG(AO_DBG_INFO, "Ao set aio map info null");
        return;
    }
    // The library gets a pointer it may write through, so it is given a copy and the message data
    // stays untouched.
    AioMapInfo copy = *info;
    if (copy.restore != 0) {
        AO_DBG(AO_DBG_INFO, "restore the default mapping");
        if (AoHalCmdFn() != nullptr) {
            (void)AoHalCmd(AO_HAL_CMD_SET_AO_MATRIX, &copy);
        }
        return;
    }
    AO_DBG(AO_DBG_INFO, "Ao aio map info {input:%u, output:%u, map:%u}", copy.input, copy.output,
           static_cast<u32>(copy.map));
    // The library hears of the map test before the matrix changes. Without a library the map edit
    // below still takes place, whereas a restore request then does nothing.
    if (AoHalCmdFn() != nullptr) {
        u32 on = copy.map;
        (void)AoHalCmd(AO_HAL_CMD_AO_MAP_TEST, &on);
    }
    (void)AudAoSetMapByInPortID(copy.input, copy.output, copy.map);
}

// Switches several in-ports of one out-port together, all or none: the edits are made in a private
// copy, and one refused in-port means that nothing is written, not even the entries already
// changed.
u32 AudAoMatrixInportMapCtrl(u32 output, const u32 *inPorts, u32 count, u32 enable)
{
    if (count < 1 || count >= kInPortCount || inPorts == nullptr || output >= AUD_AO_OUTPUT_NUM) {
        return AUD_AO_ERR_NULL;
    }
    ACM_S_MATRIX_OUTMAP *request = AoMapAlloc(1);
    if (request == nullptr) {
        return AUD_AO_ERR_NO_MEM;
    }
    ACM_S_MATRIX_OUTMAP_ENTRY &rec = request->pstOutMap[0];
    rec.ulOutPortIndex = output;
    u32 ret = AoMapGet(request);
    for (u32 i = 0; ret == 0 && i < count; i++) {
        const u32 p = inPorts[i];
        // The range test has to come first, as p then indexes the array. Unlike EntryOf, this
        // requires in-port p to sit at index p and does not search for it elsewhere.
        if (p >= AO_MAP_ENTRIES || rec.astPair[p].ulInPortIndex != p) {
            ret = AUD_AO_ERR_PARAM;
            break;
        }
        rec.astPair[p].ulValue = enable;
    }
    if (ret == 0) {
        ret = AoMapSet(request);
    }
    AoMapFree(request);
    return ret;
}

// Moves the routes of the receive in-ports to the loop in-ports, or back when setLoop is 0, for
// every out-port. The real error is only logged; callers see AUD_AO_ERR_QUE for a failed read or
// write.
u32 AudAoSetLoopMatrix(u32 setLoop)
{
    ACM_S_MATRIX_OUTMAP *request = AoMapAlloc(kMapAllRecords);
    if (request == nullptr) {
        AO_ERR("[%s]Malloc Err, Set OutPutMatrixSet Failed!", __func__);
        return AUD_AO_ERR_NO_MEM;
    }
    for (u32 i = 0; i < kMapAllRecords; i++) {
        request->pstOutMap[i].ulOutPortIndex = i;
    }
    u32 ret = AoMapGet(request);
    if (ret != 0) {
        AO_ERR("[%s]Get Out Port Map Err, Set AIO MAP Failed! ret[0x%x]", __func__, ret);
        AoMapFree(request);
        return AUD_AO_ERR_QUE;
    }
    const u32 rcv[] = {AUD_INPUT_E_RCV_L, AUD_INPUT_E_RCV_C, AUD_INPUT_E_RCV_R};
    const u32 loop[] = {AUD_INPUT_E_LOOP_L, AUD_INPUT_E_LOOP_C, AUD_INPUT_E_LOOP_R};
    for (u32 r = 0; r < kMapAllRecords; r++) {
        ACM_S_MATRIX_OUTMAP_ENTRY &rec = request->pstOutMap[r];
        for (u32 c = 0; c < 3; c++) {
            ACM_S_MATRIX_MAP_PAIR *from = EntryOf(rec, setLoop != 0 ? rcv[c] : loop[c]);
            ACM_S_MATRIX_MAP_PAIR *to = EntryOf(rec, setLoop != 0 ? loop[c] : rcv[c]);
            // Only an active route is moved, so out-ports that did not play the source stay as
            // they are. With setLoop 1, an out-port with RCV_L on ends with RCV_L off and LOOP_L
            // on. If the target has no entry the source keeps its route.
            if (from != nullptr && from->ulValue != 0 && to != nullptr) {
                from->ulValue = 0;
                to->ulValue = ACM_MATRIX_MAP_ON;
            }
        }
    }
    ret = AoMapSet(request);
    AoMapFree(request);
    if (ret != 0) {
        AO_ERR("[%s]Set Out Port Map Err, Set AIO MAP Failed! ret[0x%x]", __func__, ret);
        return AUD_AO_ERR_QUE;
    }
    AO_INFO("[%s]AO Set Loop Matrix Success!!! bSetLooop[%d]", __func__, static_cast<int>(setLoop));
    return 0;
}

void AudAoProLoopMsg(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AudAoStatusCtrlInfo &st = g_aoInfo.aostatusCtrlInfo;
    const u32 t = AoP1(msg);
    AO_INFO("[%s]AO Task Rcv Set Loop Msg, enLoopType[0x%x]", __func__, t);
    if (t > LOOP_REMOTE_CODE) {
        AO_ERR("[%s]Invalid Loop Type, AO Set Loop Failed! enLoopType[0x%x]", __func__, t);
        return;
    }
    // One loop at a time: a second type is refused until LOOP_NONE has been received. LOOP_NONE
    // itself is accepted at any time, even with no loop active.
    if (t != LOOP_NONE && st.enLoopType != LOOP_NONE) {
        AO_ERR("[%s]AO In Looping, Don't Set New Loop. enLoopType[0x%x], SetLoop[0x%x]", __func__, st.enLoopType, t);
        return;
    }
    st.enLoopType = t;
    // Every loop type leads to the same matrix swap; the type itself is only remembered.
    if (t != LOOP_NONE) {
        const u32 ret = AudAoSetLoopMatrix(1);
        if (ret != 0) {
            AO_ERR("[%s]AO Set Loop Failed! enLoopType[0x%x] ret[0x%x]", __func__, t, ret);
        }
    } else {
        const u32 ret = AudAoSetLoopMatrix(0);
        if (ret != 0) {
            AO_ERR("[%s]AO Cancel Loop Failed! ret[0x%x]", __func__, ret);
        }
    }
}

void AudSetInstallAtion(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    const u32 v = AoP1(msg);
    AO_INFO("[%s]AO Task Rcv Set Install Ation Msg, installAtion[0x%x]", __func__, v);
    // The value picks one of three curves below, so this limit and the length of that array must
    // agree.
    if (v > kInstallMax) {
        AO_DBG(AO_DBG_ERROR, "Invalid Install Ation, AO Set Install Ation Failed! installAtion[0x%x]", v);
        return;
    }
    const AudAoAnsEqParam *eq = AudmGetAoAnsEqParam();
    if (eq == nullptr) {
        AO_NULL(__func__, "ansEqParam");
        return;
    }
    const float *curves[] = {eq->standardGains, eq->wallMountGains, eq->wallEmbedGains};
    // All three curves must be present, even though one is used, so an incomplete configuration is
    // refused for every installation value.
    if (eq->count == 0 || eq->frequencies == nullptr || curves[0] == nullptr || curves[1] == nullptr ||
        curves[2] == nullptr) {
        AO_DBG(AO_DBG_ERROR, "Eq Param is error");
        return;
    }
    // The suppressor keeps the configuration's arrays, which live as long as the engine.
    ANS_CTRL_PARAM_S direct = {};
    // The control structure takes non-const pointers, hence the casts.
    direct.eqGains = const_cast<float *>(curves[v]);
    direct.eqFreqs = const_cast<i32 *>(eq->frequencies);
    direct.eqCount = static_cast<i32>(eq->count);
    if (ANS_Control(g_aoInfo.ansHandle, ANS_CMD_SET_DIRECT_EQ, &direct) != ANS_OK) {
        AO_DBG(AO_DBG_ERROR, "ANS_CMD_SET_DIRECT_EQ Failed! installAtion[0x%x]", v);
        return;
    }
    // Stored only after the suppressor accepted the curve, so the word names the last setting that
    // took effect.
    g_aoInfo.aostatusCtrlInfo.installAtion = v;
    AO_DBG(AO_DBG_INFO, "AO Set Install Ation Success!!! installAtion[%d]", static_cast<int>(v));
}

void AudAoSetAnsLowFreqGain(float gain)
{
    AudAoInfo &ao = g_aoInfo;
    // An unchanged gain ends here, so repeated calls do not reach the suppressor.
    if (gain == ao.lowFreqGain) {
        return;
    }
    __atomic_store(&ao.lowFreqGain, &gain, __ATOMIC_RELAXED);  // read by the playback page
    AO_DBG(AO_DBG_INFO, "ans low gainValue = %f", static_cast<double>(gain));
    ANS_CTRL_PARAM_S lf = {};
    lf.lfGain = gain;
    (void)ANS_Control(ao.ansHandle, ANS_CMD_SET_LF_GAIN, &lf);
}

// Marks the UAC output as used and enables both of its channels, on every call and not just the
// first. The rate is kept as an index, not in Hz.
void AudAoProUacOutCfg(u32 rateIndex, u32 channels)
{
    (void)channels;
    AudAoUacInfo &uac = g_aoInfo.uacInfo;
    uac.uacOutSampleRate = rateIndex;
    AO_DBG(AO_DBG_INFO, "start AudAoProUacOutCfg, sampleRate=%d.", static_cast<int>(rateIndex));
    if (uac.uacOutIsUsed == 0) {
        uac.uacOutIsUsed = 1;
    }
    (void)AudSetOutputEnable(AUD_OUTPUT_E_UAC_L, 1);
    (void)AudSetOutputEnable(AUD_OUTPUT_E_UAC_R, 1);
}

void AudAoProUacOutInsert(u32 insert)
{
    AudAoUacInfo &uac = g_aoInfo.uacInfo;
    uac.uacOutInsert = insert;
    AO_INFO("[%s]Aud Ao Pro Uac Out Insert, bInsert=%u", __func__, insert);
    // Removal ends the use at once, but insertion does not start it; uacOutIsUsed is set in this
    // file only by AudAoProUacOutCfg.
    if (insert == 0) {
        uac.uacOutIsUsed = 0;
    }
}

void AudAoRcvOutDataMsg(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    // Counted before any check, so refused messages are included.
    g_aoInfo.hdmiCheck.ulHdmiDateRcvCount++;
    const auto *data = static_cast<const u8 *>(AudioMsgGetData(msg, kSlotDataLen));
    if (msg->sdwParam2 < 1 || data == nullptr) {
        AO_ERR("[%s]Invalid Hdmi Data!!!", __func__);
        return;
    }
    struct Block {
        u32 output;
        u32 offset;
        u32 bytes;
    };
    // The four blocks lie back to back at offsets 0, 768, 1536 and 2496, and the last one ends at
    // 3456, the length asked for above.
    const Block blocks[] = {{AUD_OUTPUT_E_HDMI1_L, 0, kSlotHdmiBytes},
                            {AUD_OUTPUT_E_HDMI1_R, kSlotHdmiBytes, kSlotHdmiBytes},
                            {AUD_OUTPUT_E_UAC_L, 2 * kSlotHdmiBytes, kSlotUacBytes},
                            {AUD_OUTPUT_E_UAC_R, 2 * kSlotHdmiBytes + kSlotUacBytes, kSlotUacBytes}};
    // A failed block does not stop the others, and the queues are filled once after all four have
    // been tried.
    for (const Block &b : blocks) {
        if (AudAoSetMatrixOutData(b.output, data + b.offset, b.bytes) != 0) {
            if (b.output == AUD_OUTPUT_E_HDMI1_L) {
                AO_ERR("[%s]SetMatrixOutData HDMI1_L Failed", __func__);
            } else {
                AO_ERR("[%s]SetMatrixOutData HDMI1_R Failed", __func__);
            }
        }
    }
    AoFillDataToQue();
}

void AudAoRcvSoftDataMsg(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    AudAoUacInfo &uac = g_aoInfo.uacInfo;
    uac.uacDataRcvCount++;
    const auto *data = static_cast<const u8 *>(AudioMsgGetData(msg, kSoftDataLen));
    if (data == nullptr) {
        AO_ERR("[%s]Invalid Data!!!", __func__);
        uac.rcvDataBadFixedCnt++;
        return;
    }
    u32 seq = 0;
    u32 marker = 0;
    // The trailer lies at bytes 1920 and 1924. Copying the words out avoids any assumption about
    // the alignment of the message data.
    memcpy(&seq, data + 2 * kSoftFrameBytes, sizeof(seq));
    memcpy(&marker, data + 2 * kSoftFrameBytes + sizeof(seq), sizeof(marker));
    // The unsigned difference catches gaps and steps backwards: after 4, 5 gives 1 and passes, 7
    // gives 3 and counts, and 3 wraps to a huge value and counts. Going from 0xFFFFFFFF to 0 gives
    // 1 and passes; a repeated number gives 0 and is not counted.
    if (seq - uac.rcvDataCurContinuity > 1) {
        uac.rcvDataContFailedCnt++;
    }
    uac.rcvDataCurContinuity = seq;
    // A wrong marker is only counted; the samples are still passed on. The counter is shared with
    // messages that carried no usable data.
    if (marker != kSoftMarker) {
        uac.rcvDataBadFixedCnt++;
    }
    Uac(AUD_OUTPUT_E_UAC_L, data, "[%s]SetMatrixOutData uacL Failed");
    Uac(AUD_OUTPUT_E_UAC_R, data + kSoftFrameBytes, "[%s]SetMatrixOutData uacR Failed");
    AoFillDataToQue();
    // The meters read the matrix output data, so this follows the two copies above, and
    // CalOpsOutVol follows it to use the fresh levels.
    StatisticSilence(AudAoGetMatrixOutDataPtr(AUD_OUTPUT_E_UAC_L), AudAoGetMatrixOutDataPtr(AUD_OUTPUT_E_UAC_R));
    CalOpsOutVol();
}

// Drops what the three receive in-ports hold, leaving other in-ports and the map alone.
void AudAoResetRCVWritePos(void)
{
    auto *m = static_cast<ACM_S_MATRIX *>(AoMatrix());
    if (m == nullptr) {
        AO_NULL(__func__, "pMatrixHandle");
        return;
    }
    // The decode task routes a stream and stores the word meanwhile.
    if (__atomic_load_n(&m->ulMapSet, __ATOMIC_RELAXED) == 0) {
        AO_ERR("[%s]Map Table No Set, Can't Fill Data!", __func__);
        return;
    }
    const u32 rcv[] = {AUD_INPUT_E_RCV_L, AUD_INPUT_E_RCV_C, AUD_INPUT_E_RCV_R};
    for (u32 p : rcv) {
        ACM_S_MATRIX_INPORT &in = m->astInPort[p];
        // A slot that does not carry its own number is skipped, and the remaining in-ports are
        // still reset.
        if (in.ulInPortIndex != p) {
            AO_ERR("[%s]Invalid PortIndex[%d] Get Inport Node Failed!", __func__, static_cast<int>(p));
            continue;
        }
        // Position and count are cleared together; a leftover count would announce samples that no
        // longer match the new write position.
        in.ulWritePos = 0;
        in.ulReadableNum = 0;
    }
}

}  // extern "C"
