/*
 * Main control's decoder functions: fill a receive stream's decoder port,
 * start the remote-stream forwarding, and send create, update and pause to
 * VSPC on every CPU that decodes the port, and delete to the local CPU's.
 * They run on VCTL and take no lock; each request buffer belongs to VSPC
 * from the send on, and goes back to its pool when the send fails.
 */
#include <cstring>

#include "jvqv_codec_format.h"
#include "jvqv_ctrl_adp_dec.h"
#include "jvqv_m_internal.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_mc_dec.h"
#include "jvqv_stmproc.h"
#include "secbnd.h"
#include "swhv.h"

// The arguments are expanded twice, once for the trace and once for the log, so they must have no
// side effects. The do-while wrapper lets the macro stand as one statement in an if-else.
#define MDEC_ERR(...)                             \
    do {                                          \
        ADP_ERR(__VA_ARGS__);                     \
        JVQV_LOG(JVQV_LOG_ERROR, __VA_ARGS__);    \
    } while (0)
#define MDEC_INFO(...)                            \
    do {                                          \
        ADP_INFO(__VA_ARGS__);                    \
        JVQV_LOG(JVQV_LOG_INFO, __VA_ARGS__);     \
    } while (0)

namespace {

// Exclusive bound: CPU ids 0 to 6 are accepted as receivers.
constexpr u32 kCpuIdButt = 7;
constexpr u32 kDecCfgLen = sizeof(tagJVQV_STMPROC_DEC_CONFIG_S);
constexpr u32 kDecAckLen = sizeof(JVQV_DEC_ACK_PARAMS_S);
// The structure goes to VSPC as raw bytes, so its size and offsets are a contract between both
// sides. These checks stop the build when a field is added or moved.
static_assert(kDecCfgLen == JVQV_DEC_CFG_LEN, "the create and update payload is 216 bytes");
static_assert(JVQV_DEC_CFG_QWORD_AT + sizeof(u64) == JVQV_DEC_CFG_LEN, "ulCfgQword ends the payload");
// Words 38 and 39 are bytes 152 to 159: udwRsv6 carries the low half of the address and udwRsv7
// the high half.
static_assert(offsetof(tagJVQV_STMPROC_DEC_CONFIG_S, udwRsv6) == JVQV_DEC_CFG_STM_NO_ADDR * 4,
              "the stream-number address in words 38-39");
static_assert(offsetof(tagJVQV_STMPROC_DEC_CONFIG_S, isReCreate) == 200, "bIsReCreate at byte 200");

/* Sends a buffer of type 1 holding len bytes of payload from VCTL to VSPC on cpu; the send's result. The buffer
 * is returned when the send fails. */
u32 SendToVspc(u16 msgId, u32 cpu, const void *payload, u32 len)
{
    void *buf = JVQV_GetBuffer(JVQV_BUFFER_MSG, len);
    if (buf == nullptr) {
        ADP_NULL("pCmBuffer");
        return JVQV_ERR;
    }
    // A heap-backed type bounds the copy by its heap size; a pool-backed one (heap size 0) by the buffer asked for.
    const u32 heap = JVQV_GetHeapSizeByBuffType(JVQV_BUFFER_MSG);
    // The copy is refused when len exceeds the bound. The buffer has not been handed to anyone at
    // that point, so it is given back here.
    if (memcpy_s(buf, heap != 0 ? heap : len, payload, len) != 0) {
        MDEC_ERR("memcpy_sp Err. heapSize[%u]", heap);
        (void)JVQV_ReturnBuffer(buf, len, JVQV_BUFFER_MSG);
        return JVQV_ERR;
    }
    // The message carries the buffer's address and length, not the payload itself; routeWord names
    // the buffer type. The caller's payload is already copied, so it may live on the caller's
    // stack and be reused after the return.
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_BUFFER_MSG;
    m.usMsgID = msgId;
    m.usSubMsgID = 0;
    m.ulParam1 = reinterpret_cast<u64>(buf);
    m.ulParam2 = len;
    const u32 ret = JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VCTL, cpu, TASKIDX_VSPC, &m);
    if (ret != JVQV_OK) {
        (void)JVQV_ReturnBuffer(buf, len, JVQV_BUFFER_MSG);
    }
    return ret;
}

// Builds the short payload that delete and pause share. Words other than the port number and the
// recreate word stay 0.
JVQV_DEC_ACK_PARAMS_S AckPayload(u32 decPortNo, u32 recreateWord)
{
    JVQV_DEC_ACK_PARAMS_S ack{};
    ack.word[JVQV_DEC_ACK_DEC_NO] = decPortNo;
    ack.word[JVQV_DEC_ACK_RECREATE] = recreateWord;
    return ack;
}

/* Withdraws a create fanned out over the CPUs: a delete to each of the first `told` CPUs. */
void WithdrawCreate(u32 decPortNo, const CpuIdArrMgr &cpus, u32 told)
{
    const JVQV_DEC_ACK_PARAMS_S ack = AckPayload(decPortNo, 0);
    // `told` is the list position of the CPU that failed, so that CPU gets no delete. With CPUs
    // {0, 2, 5} and a failure at position 2, deletes go to 0 and 2. A failed delete is logged and
    // the loop goes on, so each told CPU gets its attempt.
    for (u32 i = 0; i < told; ++i) {
        const u32 cpu = cpus.cpuId[i];
        const u32 ret = SendToVspc(MSG_APP_STMPROC_M3_DELETE_DEC, cpu, &ack, kDecAckLen);
        if (ret != JVQV_OK) {
            MDEC_ERR("fail to withdraw cre dec[%u] from CPU[%u], lRet[0x%x].", decPortNo, cpu, ret);
        } else {
            MDEC_INFO("withdrew cre dec[%u] from CPU[%u].", decPortNo, cpu);
        }
    }
}

/* The create or update request to every decoding CPU of the port, in list order; 0 when every CPU got it. A
 * create whose later send fails withdraws what it sent. */
u32 SendDecCfgToCpus(u32 decPortNo, bool create, u8 bIsReCreate)
{
    if (decPortNo >= JVQV_DEC_PORT_BUTT) {
        ADP_LIMIT("decPortNo", decPortNo, "JVQV_DEC_PORT_BUTT", JVQV_DEC_PORT_BUTT);
        return JVQV_ERR;
    }
    // Left uninitialised on purpose of the next call, which overwrites the whole structure when it
    // succeeds; on failure cfg is not read.
    tagJVQV_STMPROC_DEC_CONFIG_S cfg;
    if (JVQV_McCodec_SetSPDecCfgInfo(&cfg, decPortNo) != JVQV_OK) {
        MDEC_ERR("Set SP Dec Cfg Info Fail! decPortNo[%u]", decPortNo);
        return JVQV_ERR;
    }
    // An update leaves this field at the 0 that JVQV_McCodec_SetSPDecCfgInfo put there.
    if (create) {
        cfg.isReCreate = bIsReCreate;
    }
    VIDEO_S_DEC_PORT_INFO *port = JVQV_Dec_GetPortInfoPtr(decPortNo);
    if (port == nullptr) {
        ADP_NULL("pstDecPortInfo");
        return JVQV_ERR;
    }
    const CpuIdArrMgr &cpus = port->stDecCpuIdArr;
    // actualIndex is a count, so a full list of JVQV_CPU_LIST_MAX entries is allowed. The check
    // must come before the loop, which trusts the count when it indexes cpuId.
    if (cpus.actualIndex > JVQV_CPU_LIST_MAX) {
        ADP_LIMIT("actualIndex", cpus.actualIndex, "(16) + 1", JVQV_CPU_LIST_MAX + 1);
        return JVQV_ERR;
    }
    // A new decoder starts with a cleared work area, and the clearing comes before the first CPU
    // is told. An update must not do this, since the decoder is already in use.
    if (create) {
        (void)memset_s(port->workArea, sizeof(port->workArea), 0, sizeof(port->workArea));
        MDEC_INFO("dec[%u] CPUID SIZE[%u]", decPortNo, cpus.actualIndex);
    }
    const u16 msgId = create ? MSG_APP_STMPROC_M3_CREATE_DEC : MSG_APP_STMPROC_M3_UPDATE_DEC;
    // With an empty list nothing is sent and the function still answers JVQV_OK.
    for (u32 i = 0; i < cpus.actualIndex; ++i) {
        const u32 cpu = cpus.cpuId[i];
        // Starting from an error sends a bad CPU id down the same path as a failed send, so a
        // create also withdraws what it sent before the bad entry.
        u32 ret = JVQV_ERR;
        if (cpu >= kCpuIdButt) {
            ADP_LIMIT("receiverCpuId", cpu, "JVQV_CPU_ID_BUTT", kCpuIdButt);
        } else {
            // One configuration serves the whole list and only the receiver's id changes. That
            // works because SendToVspc copies it into a new buffer for each CPU.
            cfg.udwDecCpuId = cpu;
            ret = SendToVspc(msgId, cpu, &cfg, kDecCfgLen);
        }
        if (ret == JVQV_OK) {
            if (create) {
                MDEC_INFO("succeed to send cre dec[%u] msg to CPU[%u].", decPortNo, cpu);
            }
            continue;
        }
        // The first failure ends the loop for both kinds of request. Only a create is taken back;
        // for an update, the CPUs earlier in the list have already been sent the new configuration
        // and the later ones are not contacted.
        if (create) {
            MDEC_ERR("fail to send cre dec[%u] msg to CPU[%u], lRet[0x%x].", decPortNo, cpu, ret);
            WithdrawCreate(decPortNo, cpus, i);
        } else {
            MDEC_ERR("Send MSG_APP_STMPROC_M3_UPDATE_DEC Fail!");
        }
        return JVQV_ERR;
    }
    if (!create) {
        MDEC_INFO("succeed to send update dec %u msg to VSCTL.", decPortNo);
    }
    return JVQV_OK;
}

/* Stream, enable and configuration checks shared by delete and pause; 0 when the stream may go on. */
u32 CheckDecStream(u32 decStmNo)
{
    if (decStmNo >= VIDEO_REM_STREAM_BUTT) {
        ADP_LIMIT("ulDecStmNo", decStmNo, "VIDEO_REM_STREAM_BUTT", VIDEO_REM_STREAM_BUTT);
        return JVQV_ERR_DEC_DELETE_STM;
    }
    if (JVQV_Stm_IsEnabled(decStmNo) == 0) {
        MDEC_ERR("DecStm %u is not enabled.", decStmNo);
        return JVQV_ERR_DEC_DELETE_DISABLED;
    }
    if (JVQV_StmDec_GetStmCfgInfoPtr(decStmNo) == nullptr) {
        ADP_NULL("stmDecCfgInfo");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

/* The port of a checked stream that must be ready; 0 and the port, or the error. */
u32 ReadyPortOf(u32 decStmNo, u32 *portNo)
{
    const u32 port = JVQV_StmDec_GetPortNo(decStmNo);
    if (port >= JVQV_DEC_PORT_BUTT) {
        return JVQV_ERR;
    }
    if (!JVQV_Dec_IsReady(port)) {
        MDEC_ERR("DecPort %u is not ready.", port);
        return JVQV_ERR_DEC_DELETE_NOT_READY;
    }
    *portNo = port;
    return JVQV_OK;
}

/* Closes and stops the conference local loop of a scalable-coding conference; failures only logged. */
void CloseSvcLocLoop(u32 decStmNo, const char *closeText, const char *stopText)
{
    if (JVQV_IsSvcConf() != 1 || JVQV_StmDec_IsLocLoopInConf(decStmNo) == 0) {
        return;
    }
    u32 ret = JVQV_McCloseLocLoopInSvcConf();
    if (ret != JVQV_OK) {
        MDEC_ERR(closeText, ret, decStmNo);
        return;
    }
    ret = JVQV_McDealStoplocLoopInConf();
    if (ret != JVQV_OK) {
        MDEC_ERR(stopText, ret, decStmNo);
    }
}

}  // namespace

extern "C" {

// Copies the stream's record into the record of its port. The create and update requests are built
// from the port record alone, so a change to the stream reaches a decoder only after this function
// has run.
u32 JVQV_SetDecPortInfo(u32 decStmNo)
{
    if (decStmNo >= VIDEO_REM_STREAM_BUTT) {
        ADP_LIMIT("ulDecStreamNo", decStmNo, "VIDEO_REM_STREAM_BUTT", VIDEO_REM_STREAM_BUTT);
        return JVQV_ERR_DEC_PORT_STM;
    }
    const u32 portNo = JVQV_StmDec_GetPortNo(decStmNo);
    if (portNo >= JVQV_DEC_PORT_BUTT) {
        ADP_LIMIT("ulDecPortNo", portNo, "JVQV_DEC_PORT_BUTT", JVQV_DEC_PORT_BUTT);
        return JVQV_ERR_DEC_PORT_PORT;
    }
    const VIDEO_S_STM_DEC_INFO *s = JVQV_StmDec_GetStmInfoPtr(decStmNo);
    if (s == nullptr) {
        ADP_NULL("pstDecParamInfo");
        return JVQV_ERR_DEC_PORT_STM_RECORD;
    }
    // Runs before any field is copied. A failure is logged and the copy goes on with the record as
    // it stands.
    const u32 adapt = JVQV_StmDec_GetDecStmInfoAdapt(decStmNo);
    if (adapt != JVQV_OK) {
        MDEC_ERR("Dec Stm info Adapt Fail!lRet[%u]", adapt);
    }
    VIDEO_S_DEC_PORT_INFO *p = JVQV_Dec_GetPortInfoPtr(portNo);
    if (p == nullptr) {
        ADP_NULL("pstDecPortInfo");
        return JVQV_ERR_DEC_PORT_RECORD;
    }
    p->ulStreamNo = s->ulStreamNo;
    p->StreamType = s->StreamType;
    p->ChannelNo = s->ChannelNo;
    p->clientCodecType = s->clientCodecType;
    p->Protocol = s->Protocol;
    p->RfcNum = s->RfcNum;
    p->SecMode = s->SecMode;
    p->SetPktChk = s->SetPktChk;
    p->H265Profile = s->H265Profile;
    p->H264Level = s->H264Level;
    p->H264Profile = s->H264Profile;
    p->H264PT = s->H264PT;
    p->H263PT = s->H263PT;
    // A count of 0 is raised to 1, so the port asks for at least one reference frame.
    p->DecRefFrmCnt = s->DecRefFrmCnt != 0 ? s->DecRefFrmCnt : 1;
    p->FrameRate = s->FrameRate;
    // FormatBySize is worked out from the maximum width and height, separately from the stream's
    // own Format, which is copied below. The decoder's picture size is later chosen by
    // FormatBySize.
    p->FormatBySize = JVQV_CodecGetFormatByWH(s->decParams.uiMaxWidth, s->decParams.uiMaxHeight);
    p->IsDecField = s->IsDecField;
    p->MaxWidth = s->decParams.uiMaxWidth;
    p->MaxHeight = s->decParams.uiMaxHeight;
    p->Format = s->Format;
    p->TIPCommFlag = s->TIPCommFlag;
    p->AddExtraByte = s->AddExtraByte;
    p->cfgCarryWord = s->cfgCarryWord;
    p->ImageType = JVQV_StmDec_GetImageType(decStmNo);
    // This keeps a pointer to the stream number, not a copy; the create and update payload passes
    // the address on to VSPC.
    p->pstStmNo = JVQV_StmDec_GetStmNoPtr(decStmNo);
    p->pCallbackFunc = s->pCallbackFunc;
    p->bSTG = s->bSTG;
    p->bRemoteGw = s->bRemoteGw;
    p->bIsSvc = s->bIsSvc;
    p->bScc = s->bSccFlag;
    p->bAnnotation = s->bAnnotation;
    p->eSvcResType = s->eSvcResType;
    p->ulOsDecPort = s->ulOsDecPort;
    p->cfgCarryByte = s->cfgCarryByte;
    p->decParamsEx = s->decParamsEx;
    // The count is checked before it is stored. On this return the fields above already hold the
    // stream's new values, while the port's CPU list is still the previous one.
    if (s->udwCpuCount > JVQV_CPU_LIST_MAX) {
        MDEC_ERR("invalid actualIndex [%d]", static_cast<int>(s->udwCpuCount));
        return JVQV_ERR_DEC_PORT_CPUS;
    }
    p->stDecCpuIdArr.actualIndex = s->udwCpuCount;
    // All entries are copied, also those past the count; readers must stop at actualIndex. The
    // trace below prints the first two entries whatever the count is.
    for (u32 i = 0; i < JVQV_CPU_LIST_MAX; ++i) {
        p->stDecCpuIdArr.cpuId[i] = s->udwDecCpuId[i];
    }
    MDEC_INFO("DecStreamNo[%u] DecPortNo[%u] StreamType[%u] DecProto[%u] DecCpuId[%u, %u].", decStmNo, portNo,
              p->StreamType, p->Protocol, p->stDecCpuIdArr.cpuId[0], p->stDecCpuIdArr.cpuId[1]);
    return JVQV_OK;
}

// Translates a port record into the request payload. The caller must provide room for the full 216
// bytes. The result is built in a local structure and copied out at the end, so a failure leaves
// the payload untouched.
u32 JVQV_McCodec_SetSPDecCfgInfo(void *payload, u32 decPortNo)
{
    const VIDEO_S_DEC_PORT_INFO *p = JVQV_Dec_GetPortInfoPtr(decPortNo);
    if (p == nullptr || payload == nullptr) {
        ADP_NULL(p == nullptr ? "pstDecPortInfo" : "payload");
        return JVQV_ERR;
    }
    tagJVQV_STMPROC_DEC_CONFIG_S c;
    // Fields not set below go out as 0. Two of them, isReCreate and udwDecCpuId, are filled in
    // afterwards by SendDecCfgToCpus.
    std::memset(&c, 0, sizeof(c));
    c.udwDecNo = decPortNo;
    c.udwRsv0 = p->ulStreamNo;  // udwStmNo
    c.udwStmType = p->StreamType;
    c.udwDstTaskID = TASKIDX_VSPC;
    c.udwSendTaskID = TASKIDX_VSPC;
    c.h265DecProfile = p->H265Profile;
    c.udwH264DecLevel = p->H264Level;
    c.udwH264DecProfile = p->H264Profile;
    c.udwH264DecPT = p->H264PT;
    c.udwH263DecPT = p->H263PT;
    c.udwRsv1 = p->clientCodecType;  // codecType
    c.udwDecProto = p->Protocol;
    c.udwRsv2 = p->bScc;
    c.bIsSvc = p->bIsSvc;
    c.eSvcResType = p->eSvcResType;
    c.udwDecFormat = p->FormatBySize;
    // JVQV_SetDecPortInfo does not write udwBitRate, nor udwFreeze and udwOutputMode used further
    // down; these three go out as the port record already holds them.
    c.udwDecBitRate = p->udwBitRate;
    c.udwDecViFrameRate = p->FrameRate;
    c.udwDecVoFrameRate = 0;
    c.udwRefFrameNum = p->DecRefFrmCnt;
    // A custom format takes its size from the stream's maximum. Any other format takes the table's
    // size, which need not equal MaxWidth and MaxHeight.
    if (p->FormatBySize == VIDEO_CUSTOM_FMT) {
        c.udwDecImgWidth = p->MaxWidth;
        c.udwDecImgHeight = p->MaxHeight;
    } else {
        c.udwDecImgWidth = JVQV_CodecGetWidthByFormatTable(p->FormatBySize);
        c.udwDecImgHeight = JVQV_CodecGetHeightByFormatTable(p->FormatBySize);
    }
    c.udwSecCap = p->SecMode;
    c.udwSecEnable = 1;
    c.udwRTPPacketMode = p->RfcNum;
    c.udwDecTIP = p->TIPCommFlag;
    c.udwFreezeFlag = p->udwFreeze;
    c.udwConfType = JVQV_GetConfType();
    // The 64-bit word is split into its low and high halves: 0x0000000200000005 gives 5 in udwRsv3
    // and 2 in udwRsv4.
    c.udwRsv3 = static_cast<u32>(p->cfgCarryWord);
    c.udwRsv4 = static_cast<u32>(p->cfgCarryWord >> 32);
    c.udwImageType = p->ImageType;
    const u64 stmNoAddr = reinterpret_cast<u64>(p->pstStmNo);
    c.udwRsv6 = static_cast<u32>(stmNoAddr);
    c.udwRsv7 = static_cast<u32>(stmNoAddr >> 32);
    c.bIsSTG = p->bSTG;
    c.bIsRemoteLyncGw = p->bRemoteGw;
    c.udwOutputMode = p->udwOutputMode;
    c.udwOsDecPort = p->ulOsDecPort;
    c.udwRsv9 = p->bAnnotation;
    c.udwRsv10 = JVQV_GetDecIFrameInterval();  // udwIFrameReqInterval
    c.udwRsv11 = p->cfgCarryByte;              // udwCfgFlag
    // Fills the last eight bytes of the payload, 208 to 215. Copying bytes avoids any demand on
    // the alignment or type of that place.
    std::memcpy(reinterpret_cast<u8 *>(&c) + JVQV_DEC_CFG_QWORD_AT, &p->decParamsEx, sizeof(u64));
    std::memcpy(payload, &c, sizeof(c));
    return JVQV_OK;
}

// Starts the stream's forwarding first, then the extra path of a ZIR_AUX stream, then sends the
// create, and marks the port ready last. Each failing step has its own error code and ends the
// function with the port still not ready.
u32 JVQV_MC_CreateOneDec(u32 decPortNo, u8 bIsReCreate)
{
    if (decPortNo >= JVQV_DEC_PORT_BUTT) {
        ADP_LIMIT("decPortNo", decPortNo, "JVQV_DEC_PORT_BUTT", JVQV_DEC_PORT_BUTT);
        return JVQV_ERR_DEC_CREATE_PORT;
    }
    const VIDEO_S_DEC_PORT_INFO *p = JVQV_Dec_GetPortInfoPtr(decPortNo);
    if (p == nullptr) {
        ADP_NULL("pstDecPortInfo");
        return JVQV_ERR_DEC_CREATE_RECORD;
    }
    // A second create for a live port becomes an update, so the decoder is not created twice.
    // bIsReCreate has no effect on this path.
    if (JVQV_Dec_IsReady(decPortNo)) {
        MDEC_INFO("DecPortNo %u is ready yet!", decPortNo);
        return JvqvMcCodecUpdateDec(decPortNo) != JVQV_OK ? JVQV_ERR_DEC_CREATE_UPDATE : JVQV_OK;
    }
    u32 ret = JvqvSendRmStm(p->ChannelNo, p->ulStreamNo, decPortNo);
    if (ret != JVQV_OK) {
        MDEC_ERR("Failed(%u) to SendRmStm! decPortNo[%u]", ret, decPortNo);
        return JVQV_ERR_DEC_CREATE_RM_STM;
    }
    if (p->StreamType == JVQV_STM_TYPE_ZIR_AUX) {
        ret = JvqvSendZirAuxDecStm(p->ChannelNo, p->ulStreamNo, decPortNo, p->Protocol);
        if (ret != JVQV_OK) {
            MDEC_ERR("Failed(%u) to SendZirAuxDecStm! decPortNo[%u]", ret, decPortNo);
            return JVQV_ERR_DEC_CREATE_ZIR_AUX;
        }
    }
    if (JVQV_McCodec_CreateDec(decPortNo, bIsReCreate) != JVQV_OK) {
        MDEC_ERR("Create Dec Fail!decPortNo[%u]", decPortNo);
        return JVQV_ERR_DEC_CREATE_DEC;
    }
    // Ready means that the create was sent to each listed CPU; no answer from VSPC is awaited
    // here. Delete, pause and recreate refuse a port without this mark.
    JVQV_Dec_SetReady(decPortNo, 1);
    MDEC_INFO("---------- JVQV_MC_CreateOneDec decPortNo %u ----------", decPortNo);
    return JVQV_OK;
}

u32 JVQV_McCodec_CreateDec(u32 decPortNo, u8 bIsReCreate) { return SendDecCfgToCpus(decPortNo, true, bIsReCreate); }

u32 JvqvMcCodecUpdateDec(u32 decPortNo) { return SendDecCfgToCpus(decPortNo, false, 0); }

u32 JVQV_McCodec_DeleteDec(u32 decPortNo, u8 bReCreateFlag)
{
    if (decPortNo >= JVQV_DEC_PORT_BUTT || JVQV_Dec_GetPortInfoPtr(decPortNo) == nullptr) {
        ADP_NULL("decPortInfo");
        return JVQV_ERR;
    }
    // The port must still be marked ready here, so a caller may clear the mark only after this
    // call.
    if (!JVQV_Dec_IsReady(decPortNo)) {
        MDEC_ERR("DecPotNo(%u) is not ready.", decPortNo);
        return JVQV_ERR;
    }
    const u32 cpu = JVQV_GetLocalCpuId();
    if (cpu >= kCpuIdButt) {
        ADP_LIMIT("localCpuId", cpu, "JVQV_CPU_ID_BUTT", kCpuIdButt);
        return JVQV_ERR;
    }
    // The recreate flag travels to VSPC in the payload, so the receiver can tell a delete that
    // precedes a new create from a final one.
    const JVQV_DEC_ACK_PARAMS_S ack = AckPayload(decPortNo, bReCreateFlag);
    const u32 ret = SendToVspc(MSG_APP_STMPROC_M3_DELETE_DEC, cpu, &ack, kDecAckLen);
    if (ret == JVQV_OK) {
        MDEC_INFO("succeed to send del dec[%u] msg to CPU[%u].", decPortNo, cpu);
    }
    return ret;
}

// Stops what feeds the decoder before deleting the decoder itself. Every step runs even when an
// earlier one failed; failures are logged and the caller is not told of them.
void JVQV_MC_StopSendStream(u32 decStmNo, u32 decPortNo, u8 bReCreateFlag)
{
    const u32 channel = JVQV_StmDec_GetChannelNo(decStmNo);
    if (JVQV_StmDec_IsRemLoop(decStmNo) != 0) {
        MDEC_INFO("remote loop: to stop rem-loop, ChannelNo(%u).", channel);
        (void)JvqvStopLoopRmStm(channel);
    }
    MDEC_INFO("to stop SendRmStm, ChannelNo(%u).", channel);
    u32 ret = JvqvStopSendRmStm(channel);
    if (ret != JVQV_OK) {
        MDEC_ERR("failed(%u) to StopSendRmStm.", ret);
    }
    if (JVQV_IsStmZirAux(decStmNo)) {
        MDEC_INFO("to stop Rcv Airaux Dec stm, ChannelNo(%u).", channel);
        (void)JvqvStopZirAuxDecStm(channel);
    }
    MDEC_INFO("to delete DecPort %u.", decPortNo);
    ret = JVQV_McCodec_DeleteDec(decPortNo, bReCreateFlag);
    if (ret != JVQV_OK) {
        MDEC_ERR("failed(%u) to delete decoder[%u].", ret, decPortNo);
    }
}

// Takes a decoder down. With bReCreateFlag set, the route and the stream and port records are
// kept, because JVQV_McDealDecReCreate creates the same stream again straight afterwards.
u32 JVQV_MC_DeleteDec(u32 decStmNo, u8 bReCreateFlag)
{
    u32 ret = CheckDecStream(decStmNo);
    if (ret != JVQV_OK) {
        return ret;
    }
    CloseSvcLocLoop(decStmNo, "Close Loc-loop Conf Fail!Err[0x%08x], stmNo[%u]",
                    "Stop Loc-loop Conf Fail!Err[0x%08x], stmNo[%u]");
    MDEC_INFO("delete decode stream(%u), bReCreateFlag(%u).", decStmNo, static_cast<u32>(bReCreateFlag));
    // Counted before the port is looked up, so a delete refused for a port that is not ready is
    // counted as well.
    JVQV_StmDec_IncDeleteNum(decStmNo);
    u32 port = JVQV_DEC_PORT_BUTT;
    ret = ReadyPortOf(decStmNo, &port);
    if (ret != JVQV_OK) {
        return ret;
    }
    MDEC_INFO("DecPortNo: %u.", port);
    JVQV_MC_StopSendStream(decStmNo, port, bReCreateFlag);
    if (JVQV_StmDec_GetStmNoPtr(decStmNo) == nullptr) {
        ADP_NULL("pudwStmNo");
        return JVQV_ERR;
    }
    if (bReCreateFlag == 0) {
        (void)JVQV_McDelSwhvRoute(static_cast<u8>(decStmNo), 1, 0);
    }
    // Must follow JVQV_MC_StopSendStream: JVQV_McCodec_DeleteDec sends nothing for a port that is
    // no longer ready.
    JVQV_Dec_SetReady(port, 0);
    MDEC_INFO("---------- after JVQV_Dec_SetReady decPortNo %u----------", port);
    // The records are reset last, since the steps above still read the stream's channel and the
    // port's ready mark.
    if (bReCreateFlag == 0) {
        JVQV_StmDec_Initial(decStmNo);
        JVQV_Dec_Initial(port);
    }
    return JVQV_OK;
}

// Sends the pause to each CPU of the port's list and leaves the ready mark set, so the port can
// still be updated or deleted.
u32 JVQV_MC_PauseDec(u32 decStmNo)
{
    u32 ret = CheckDecStream(decStmNo);
    if (ret != JVQV_OK) {
        return ret;
    }
    u32 port = JVQV_DEC_PORT_BUTT;
    ret = ReadyPortOf(decStmNo, &port);
    if (ret != JVQV_OK) {
        return ret;
    }
    const VIDEO_S_DEC_PORT_INFO *p = JVQV_Dec_GetPortInfoPtr(port);
    if (p == nullptr || !JVQV_Dec_IsReady(port) || p->stDecCpuIdArr.actualIndex > JVQV_CPU_LIST_MAX) {
        MDEC_ERR("DecPotNo(%u) is not ready.", port);
        return JVQV_ERR;
    }
    const JVQV_DEC_ACK_PARAMS_S ack = AckPayload(port, 0);
    for (u32 i = 0; i < p->stDecCpuIdArr.actualIndex; ++i) {
        const u32 cpu = p->stDecCpuIdArr.cpuId[i];
        // A bad CPU id or a failed send ends the loop at once; CPUs earlier in the list have
        // already been sent their pause, and it is not taken back.
        if (cpu >= kCpuIdButt) {
            ADP_LIMIT("receiverCpuId", cpu, "JVQV_CPU_ID_BUTT", kCpuIdButt);
            return JVQV_ERR;
        }
        ret = SendToVspc(MSG_APP_STMPROC_M3_PAUSE_DEC, cpu, &ack, kDecAckLen);
        if (ret != JVQV_OK) {
            MDEC_ERR("fail to send dec %u msg to VSCTL, lRet[%u].", port, ret);
            return JVQV_ERR;
        }
    }
    MDEC_INFO("succeed to send pause dec %u msg to VSCTL.", port);
    return JVQV_OK;
}

u32 JVQV_McDealUpdateDec(u32 decStmNo)
{
    if (decStmNo >= VIDEO_REM_STREAM_BUTT) {
        ADP_LIMIT("ulDecStmNo", decStmNo, "VIDEO_REM_STREAM_BUTT", VIDEO_REM_STREAM_BUTT);
        return JVQV_ERR_DEC_UPDATE_STM;
    }
    if (JVQV_StmDec_GetStmCfgInfoPtr(decStmNo) == nullptr) {
        ADP_NULL("stmDecCfgInfo");
        return JVQV_ERR;
    }
    CloseSvcLocLoop(decStmNo, "Close Loc-loop Conf Fail !Err[0x%08x], stmNo[%u]",
                    "Stop Loc-loop Conf Fail !Err[0x%08x], stmNo[%u]");
    if (JVQV_StmDec_GetStmInfoPtr(decStmNo) == nullptr) {
        ADP_NULL("pstDecParamInfo");
        return JVQV_ERR_DEC_UPDATE_STM_RECORD;
    }
    const u32 port = JVQV_StmDec_GetPortNo(decStmNo);
    if (port >= JVQV_DEC_PORT_BUTT) {
        return JVQV_ERR_DEC_UPDATE_PORT;
    }
    // The port record has to be refilled before the update is sent, because JvqvMcCodecUpdateDec
    // builds its payload from that record and not from the stream's.
    u32 ret = JVQV_SetDecPortInfo(decStmNo);
    if (ret != JVQV_OK) {
        MDEC_ERR("Err[0x%08x] to Set Dec Port Info.stmNo[%u] ulPortNo[%u]", ret, decStmNo, port);
        return JVQV_ERR_DEC_UPDATE_PORT_INFO;
    }
    // SWHV is told the protocol as well. A failure here is only logged, and the decoder still gets
    // its update.
    ret = JVQV_McConfSetSwhvDecProto(decStmNo, port);
    if (ret != JVQV_OK) {
        MDEC_ERR("JVQV_McConfSetSwhvDecProto Failed. EncNo[%u], lRet[%u]", decStmNo, ret);
    }
    ret = JvqvMcCodecUpdateDec(port);
    if (ret != JVQV_OK) {
        MDEC_ERR("Err[0x%08x] to Update Dec.stmNo[%u] ulPortNo[%u]", ret, decStmNo, port);
        return JVQV_ERR_DEC_UPDATE_SEND;
    }
    return JVQV_OK;
}

// With bDelete 0 the running decoder only gets its new configuration. Otherwise it is deleted and
// created again. Either way the port must be ready beforehand.
u32 JVQV_McDealDecReCreate(u32 decStmNo, u8 bDelete)
{
    MDEC_INFO("Recreate decoder. StmNo[%d]!", static_cast<int>(decStmNo));
    if (decStmNo >= VIDEO_REM_STREAM_BUTT) {
        ADP_LIMIT("ulDecStmNo", decStmNo, "VIDEO_REM_STREAM_BUTT", VIDEO_REM_STREAM_BUTT);
        return JVQV_ERR_DEC_RECREATE_STM;
    }
    const u32 port = JVQV_StmDec_GetPortNo(decStmNo);
    if (port == JVQV_DEC_PORT_BUTT) {
        MDEC_ERR("Dec[%u] get port No failed!", decStmNo);
        return JVQV_ERR_DEC_RECREATE_PORT;
    }
    if (!JVQV_Dec_IsReady(port)) {
        MDEC_ERR("Dec port[%u] is not ready, can't recreate.", port);
        return JVQV_ERR_DEC_RECREATE_NOT_READY;
    }
    u32 ret = JVQV_OK;
    if (bDelete == 0) {
        ret = JVQV_McDealUpdateDec(decStmNo);
        if (ret != JVQV_OK) {
            MDEC_ERR("Failed to Update DecStm[%u]! Ret[0x%08x]", decStmNo, ret);
            return JVQV_ERR_DEC_RECREATE_UPDATE;
        }
        return JVQV_OK;
    }
    // Flag 1 keeps the stream and port records, which the create that follows needs. If that
    // create fails, the old decoder has already been deleted.
    ret = JVQV_MC_DeleteDec(decStmNo, 1);
    if (ret != JVQV_OK) {
        MDEC_ERR("Failed to delete DecStm[%u]! Ret[0x%08x]", decStmNo, ret);
        return JVQV_ERR_DEC_RECREATE_DELETE;
    }
    ret = JVQV_McDealDecOneStm(decStmNo, 1, 0);
    if (ret != JVQV_OK) {
        MDEC_ERR("ulDecStreamNo[%u] Recreate Fail! Ret[0x%x]", decStmNo, ret);
        return JVQV_ERR_DEC_RECREATE_CREATE;
    }
    return JVQV_OK;
}

u32 JVQV_McConfSetSwhvDecProto(u32 decStmNo, u32 decPortNo)
{
    (void)decPortNo;
    if (decStmNo >= VIDEO_STREAM_NO_BUTT) {
        ADP_LIMIT("decStmNo", decStmNo, "VIDEO_STREAM_NO_BUTT", VIDEO_STREAM_NO_BUTT);
        return JVQV_ERR;
    }
    const VIDEO_S_STM_DEC_INFO *s = JVQV_StmDec_GetStmInfoPtr(decStmNo);
    if (s == nullptr) {
        ADP_NULL("pstDecStmInfo");
        return JVQV_ERR;
    }
    // Only the low byte of the protocol fits the message: 0x160 would go out as 0x60.
    const u8 proto = static_cast<u8>(s->Protocol & 0xFFu);
    if (JVQV_McConfDoModifySwhvDecVidPT(decStmNo, 1, 0, proto) != JVQV_OK) {
        MDEC_ERR("Do modify dec vid proto Fail! decStmNo[%u] isLocOrRem[%u] coderId[%u] udwProto[%u]", decStmNo, 1u,
                 0u, static_cast<u32>(proto));
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQV_McConfDoModifySwhvDecVidPT(u32 strmNo, u8 isLocOrRem, u8 coderId, u8 vidPT)
{
    JvqvSendRec rec{};
    rec.senderTaskId = TASKIDX_VCTL;
    rec.receiverTaskId = TASKIDX_SWHV;
    rec.usMsgID = SWITCH_MSG_MODIFY_DEC_VID_PT;
    rec.usSubMsgID = static_cast<u16>(strmNo);
    // Three bytes are packed into one word: isLocOrRem in bits 0 to 7, coderId in 8 to 15, vidPT
    // in 16 to 23. Values 1, 0 and 96 give 1 + 0 + 96 * 65536 = 6291457, or 0x600001. The stream
    // number travels in the 16-bit sub-message id instead.
    rec.ulParam1 = static_cast<u64>(isLocOrRem) + static_cast<u64>(coderId) * 256u + static_cast<u64>(vidPT) * 65536u;
    rec.ulParam2 = 0;
    rec.routeWord = JVQV_ROUTE_PLAIN;
    const u32 ret = JVQV_SendMessage(&rec);
    if (ret == JVQV_OK) {
        MDEC_INFO("Send SWITCH_MSG_MODIFY_DEC_VID_PT success! isLocOrRem = %u, strmNo = %u, coderId = %u, vidPT = %u",
                  static_cast<u32>(isLocOrRem), strmNo, static_cast<u32>(coderId), static_cast<u32>(vidPT));
    } else {
        MDEC_ERR("Send SWITCH_MSG_MODIFY_DEC_VID_PT Fail! isLocOrRem = %u, strmNo = %u, coderId = %u, vidPT = %u",
                 static_cast<u32>(isLocOrRem), strmNo, static_cast<u32>(coderId), static_cast<u32>(vidPT));
    }
    return ret;
}

}  // extern "C"
