/*
 * Logic-control state of the input/output task: g_stVioState with its
 * numbering of input engines, output engines and images, its start-up and
 * reset, the accessors to single records, the default images and the size
 * refresh, and the lookups between engine, port, image and decoder-stream
 * numbers. Lookups of the engine maps take the image-map semaphore.
 */
#include "vio_logic_ctrl.h"

#include <mutex>

#include "vio_internal.h"
#include "vio_logic_uvc.h"

extern "C" {
VioState g_stVioState;
}

OsSem s_SemVioImgMap;
OsSem s_SemVioMouse;
OsSem s_SemVioEngine;

void VioSemWaitTraced(OsSem *sem)
{
    if (OsSemWait(sem) != 0) {
        VIO_ERR_TRACE("ERROR: Sem Wait Err!");
    }
}

void VioSemPostTraced(OsSem *sem)
{
    if (OsSemPost(sem) != 0) {
        VIO_ERR_TRACE("ERROR: Sem Post Err!");
    }
}

namespace {

constexpr u32 kDecEngFirst = 62;
constexpr u32 kDecEngLast = 89;
constexpr u32 kDecImgOffset = 88;
constexpr u32 kOutImgBase = 93;
constexpr u32 kEncOutFirst = 53;
constexpr u32 kEncImgOffset = 153;
constexpr u32 kZirAuxFirst = 52;
constexpr u32 kZirAuxLast = 60;
constexpr u32 kNoCpu = 0xFFFFFFFFu;
constexpr u32 kStmTypeNone = 9;
constexpr u32 kTestBarNone = 19;
constexpr u32 kMaxColorDepth = 6;

bool s_semsMade = false;  // VIO task only, at start-up

u32 s_outPutPortMap[VIO_OUTPUT_PORT_INFO_NUM];
struct { u32 port; u32 state; } g_OutPutPortInfo[VIO_OUTPUT_PORT_INFO_NUM];
VioImage s_defaultTemplate;
VioImage s_astDefaultImage[VIO_DEFAULT_IMAGES];
std::once_flag s_templateOnce;

struct EngClass {
    u32 start;
    u32 end;
    u32 base;
};
const EngClass kEngClasses[] = {
    { 0, 92, 0 },     { 222, 224, 42 }, { 150, 178, 62 }, { 179, 181, 90 },
    { 93, 146, 0 },   { 206, 218, 53 }, { 147, 149, 10 }, { 219, 221, 17 },
};

void MapWait()
{
    VioSemWaitTraced(&s_SemVioImgMap);
}

void MapPost()
{
    VioSemPostTraced(&s_SemVioImgMap);
}

u32 InEngImgType(u32 e)
{
    return e >= kDecEngFirst && e <= kDecEngLast ? e + kDecImgOffset : e;
}

u32 OutEngImgType(u32 o)
{
    return o < kEncOutFirst ? kOutImgBase + o : o + kEncImgOffset;
}

void InitImages()
{
    for (u32 t = 0; t < VIO_E_IMAGE_TYPE_BUTT; t++) {
        VioImage &img = g_stVioState.astImage[t];
        img.ImgType = t;
        for (u32 &id : img.cpu.cpuId) {
            id = kNoCpu;
        }
        img.cpu.actualIndex = 0;
        img.OutCpuId = kNoCpu;
        img.reserved3 = 0;
    }
    for (const EngClass &row : kEngClasses) {
        for (u32 t = row.start; t <= row.end; t++) {
            g_stVioState.astImage[t].udwEngIdx = t - row.start + row.base;
        }
    }
    std::memcpy(g_stVioState.astBackupImage, g_stVioState.astImage, sizeof(g_stVioState.astImage));
}

u32 MakeSems()
{
    if (s_semsMade) {
        return VIO_OK;
    }
    if (OsSemInit(&s_SemVioImgMap, 0, 1) != 0 || OsSemInit(&s_SemVioMouse, 0, 1) != 0 ||
        OsSemInit(&s_SemVioEngine, 0, 1) != 0) {
        VIO_ERR_TRACE("Sem init fail.");
        VIO_LOG_ERR("Sem init fail.");
        return VIO_ERR;
    }
    s_semsMade = true;
    return VIO_OK;
}

void RefreshOne(u32 t)
{
    VioImage &img = g_stVioState.astImage[t];
    VioVoSrcInfo &src = img.VoSrcInfo;
    src.backWidth = img.width;
    src.backHeight = img.height;
    const u32 n = src.SubPicNum < VIO_SUBPIC_SLOTS ? src.SubPicNum : VIO_SUBPIC_SLOTS;
    for (u32 i = 0; i < n; i++) {
        VioSubPicSrc &sub = src.astSubPicSrc[i];
        if (sub.srcImgType < VIO_E_IMAGE_TYPE_BUTT) {
            sub.srcW = g_stVioState.astImage[sub.srcImgType].width;
            sub.srcH = g_stVioState.astImage[sub.srcImgType].height;
        }
    }
}

}  // namespace

extern "C" {

u32 ResetGloState(void)
{
    // The tables are large: cleared in place, not through a temporary.
    const auto callback = g_stVioState.stCallback;
    std::memset(static_cast<void *>(&g_stVioState), 0, sizeof(g_stVioState));
    g_stVioState.stCallback = callback;
    return VIO_OK;
}

u8 VioLogicCtrlGetInitState(void)
{
    return g_stVioState.InitState;
}

u32 VioLogicCtrlInit(void)
{
    VIO_InitialLogRecord();
    if (VIO_RecordMsgInit() != VIO_OK) {
        VIO_ERR_TRACE("Record msg init fail.");
        VIO_LOG_ERR("Record msg init fail.");
        return VIO_ERR;
    }
    (void)ResetGloState();
    g_stVioState.LogicDo = 0;
    g_stVioState.LogicEnable = 1;
    g_stVioState.DoubleScreen = 0;
    g_stVioState.LogicTMR = 0;
    if (MakeSems() != VIO_OK) {
        return VIO_ERR;
    }
    InitImages();
    for (u32 e = 0; e < VIO_E_IN_ENG_INDEX_BUTT; e++) {
        g_stVioState.astViInfo[e].ImgType = InEngImgType(e);
        g_stVioState.astViInfo[e].engNumWord = VIO_E_IN_ENG_INDEX_BUTT;
    }
    for (u32 o = 0; o < VIO_E_OUTPUT_INDEX_BUTT; o++) {
        g_stVioState.astVoInfo[o].ImgType = kOutImgBase + o;
    }
    for (u32 i = 0; i < VIO_ENC_SLOTS; i++) {
        g_stVioState.astEncInfo[i] = VioEncInfo{ 0, kEncOutFirst + kEncImgOffset + i, VIO_STREAM_NO_BUTT, 0 };
    }
    for (u32 i = 0; i < VIO_DEC_SLOTS; i++) {
        VioDecInfo &dec = g_stVioState.astDecInfo[i];
        dec.Enable = 0;
        dec.ImgType = kDecEngFirst + kDecImgOffset + i;
        dec.DecHandle = 0;
    }
    UVCInfoInit();
    for (u32 e = 0; e < VIO_E_IN_ENG_INDEX_BUTT; e++) {
        g_stVioState.astInEngMap[e] = VioEngMap{ InEngImgType(e), e };
    }
    for (u32 o = 0; o < VIO_E_OUT_ENG_INDEX_BUTT; o++) {
        g_stVioState.astOutEngMap[o] = VioEngMap{ OutEngImgType(o), o };
    }
    for (VioStmInMap &m : g_stVioState.astStmInMap) {
        m.eStmType = kStmTypeNone;
    }
    g_stVioState.colorDepthInfo.inited = 0;
    g_stVioState.colorDepthInfo.maxColorDepth = kMaxColorDepth;
    g_stVioState.opsInfo = {};
    for (u32 i = 0; i < VIO_OUTPUT_PORT_INFO_NUM; i++) {
        s_outPutPortMap[i] = 27 + i;
        g_OutPutPortInfo[i].port = s_outPutPortMap[i];
        g_OutPutPortInfo[i].state = 0;
    }
    g_stVioState.InitState = 1;
    VIO_INFO_TRACE("----------After VioLogicCtrlInit Init------------\n");
    return VIO_OK;
}


VioViInfo *VIO_LogicCtrlGetViInfoPtr(u32 udwViIndex)
{
    if (udwViIndex >= VIO_E_INPUT_INDEX_BUTT) {
        VIO_LIMIT_TRACE("udwViIndex", udwViIndex, "VIO_E_INPUT_INDEX_BUTT");
        return nullptr;
    }
    return &g_stVioState.astViInfo[udwViIndex];
}

VioVoInfo *VIO_LogicCtrlGetVoInfoPtr(u32 udwVoIndex)
{
    if (udwVoIndex >= VIO_E_OUTPUT_INDEX_BUTT) {
        VIO_LIMIT_TRACE("udwVoIndex", udwVoIndex, "VIO_E_OUTPUT_INDEX_BUTT");
        return nullptr;
    }
    return &g_stVioState.astVoInfo[udwVoIndex];
}

VioImage *VIO_LogicCtrlGetImage(u32 enImgType)
{
    if (enImgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_LIMIT_TRACE("enImgType", enImgType, "VIO_E_IMAGE_TYPE_BUTT");
        return nullptr;
    }
    return &g_stVioState.astImage[enImgType];
}

VioImage *VIO_LogicCtrlGetBackupImage(u32 imgType)
{
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_LIMIT_TRACE("imgType", imgType, "VIO_E_IMAGE_TYPE_BUTT");
        return nullptr;
    }
    return &g_stVioState.astBackupImage[imgType];
}

VioImage *VIO_LogicCtrlGetRealOutImage(u32 outEngNo)
{
    if (outEngNo >= VIO_E_OUT_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("outEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT");
        return nullptr;
    }
    return &g_stVioState.astRealOutImage[outEngNo];
}

u32 VioLogicCtrlGetInEngInfo(u32 inEngNo, VioInEngInfo *out)
{
    if (inEngNo >= VIO_E_IN_ENG_INDEX_BUTT || out == nullptr) {
        VIO_LIMIT_TRACE("inEngNo", inEngNo, "VIO_E_IN_ENG_INDEX_BUTT");
        return JVQV_ERR;
    }
    *out = g_stVioState.astViInfo[inEngNo].stInEngInfo;
    return JVQV_OK;
}

u32 VioLogicCtrlSetInEngInfo(u32 inEngNo, const VioInEngInfo *in)
{
    if (inEngNo >= VIO_E_IN_ENG_INDEX_BUTT || in == nullptr) {
        VIO_LIMIT_TRACE("inEngNo", inEngNo, "VIO_E_IN_ENG_INDEX_BUTT");
        return JVQV_ERR;
    }
    g_stVioState.astViInfo[inEngNo].stInEngInfo = *in;
    return JVQV_OK;
}

void VioLogicCtrlResetDefaultImage(void)
{
    VioImage &t = s_defaultTemplate;
    t.ImgType = VIO_E_IMAGE_TYPE_BUTT;
    t.Format = VIO_RESOL_FORMAT_NONE;
    t.frameRate = 30;
    t.VideoPixel = VIO_RESOL_FORMAT_NONE;
    t.adaptMode = 0;
    t.colorDepth = 6;
    t.colorSpace = 4;
    t.colorGamut = 3;
    t.dynamicRange = 2;
    t.stInput.stmType = kStmTypeNone;
    t.stInput.stmWord = VIO_RESOL_FORMAT_NONE;
    t.stInput.testBarId = kTestBarNone;
    t.stInput.inputWord = 0;
    t.VoSrcInfo.MPicMode = 0;
    t.OutCpuId = kNoCpu;
    t.adaptedDynamicRange = 2;
    t.displayWord64 = 0;
    t.displayWord = 31;
    std::call_once(s_templateOnce, [] {
        for (VioSubPicSrc &sub : s_defaultTemplate.VoSrcInfo.astSubPicSrc) {
            sub.srcImgType = VIO_E_IMAGE_TYPE_BUTT;
            sub.word = 0;
        }
        for (u32 &id : s_defaultTemplate.cpu.cpuId) {
            id = kNoCpu;
        }
    });
    for (VioImage &img : s_astDefaultImage) {
        img = s_defaultTemplate;
    }
}

const VioImage *VioLogicCtrlDefaultImages(void)
{
    return s_astDefaultImage;
}

void VioLogicCtrlRefreshSize(void)
{
    static const EngClass kRanges[] = { { 0, 92, 0 },    { 150, 178, 0 }, { 206, 218, 0 }, { 182, 205, 0 },
                                        { 93, 146, 0 },  { 147, 149, 0 }, { 219, 221, 0 } };
    for (const EngClass &r : kRanges) {
        for (u32 t = r.start; t <= r.end; t++) {
            RefreshOne(t);
        }
    }
}

// ---- lookups ----

u32 VIO_LogicCtrlInEngGetImgType(i32 engNum)
{
    if (engNum < 0 || static_cast<u32>(engNum) >= VIO_E_IN_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("sdwEngNum", engNum, "VIO_E_IN_ENG_INDEX_BUTT");
        return VIO_E_IMAGE_TYPE_BUTT;
    }
    MapWait();
    const u32 t = g_stVioState.astInEngMap[engNum].ImgType;
    MapPost();
    return t;
}

u32 VIO_LogicCtrlGetInEngNoByImgType(i32 imgType)
{
    if (imgType < 0 || static_cast<u32>(imgType) >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_LIMIT_TRACE("udwImgType", imgType, "VIO_E_IMAGE_TYPE_BUTT");
        return VIO_E_IN_ENG_INDEX_BUTT;
    }
    u32 found = VIO_E_IN_ENG_INDEX_BUTT;
    MapWait();
    for (u32 e = 0; e < VIO_E_IN_ENG_INDEX_BUTT; e++) {
        if (g_stVioState.astInEngMap[e].ImgType == static_cast<u32>(imgType)) {
            found = e;
            break;
        }
    }
    MapPost();
    return found;
}

u32 VIO_LogicCtrlOutEngGetImgType(u32 outEngNo)
{
    if (outEngNo >= VIO_E_OUT_ENG_INDEX_BUTT) {
        VIO_LIMIT_TRACE("udwOutEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT");
        return VIO_E_IMAGE_TYPE_BUTT;
    }
    MapWait();
    const u32 t = g_stVioState.astOutEngMap[outEngNo].ImgType;
    MapPost();
    return t;
}

u32 VIO_LogicCtrlViGetImgType(u32 viIndex)
{
    if (viIndex >= VIO_E_INPUT_INDEX_BUTT) {
        VIO_LIMIT_TRACE("udwViIndex", viIndex, "VIO_E_INPUT_INDEX_BUTT");
        return VIO_E_IMAGE_TYPE_BUTT;
    }
    MapWait();
    const u32 t = g_stVioState.astViInfo[viIndex].ImgType;
    MapPost();
    return t;
}

u32 VIO_LogicCtrlVoGetImgType(u32 voIndex)
{
    if (voIndex >= VIO_E_OUTPUT_INDEX_BUTT) {
        VIO_LIMIT_TRACE("voIndex", voIndex, "VIO_E_OUTPUT_INDEX_BUTT");
        return VIO_E_IMAGE_TYPE_BUTT;
    }
    MapWait();
    const u32 t = g_stVioState.astVoInfo[voIndex].ImgType;
    MapPost();
    return t;
}

u32 VIO_LogicCtrlGetEngNum(i32 imgType)
{
    if (imgType < 0 || static_cast<u32>(imgType) >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_ERR_TRACE("Input err, ulImgType = %u", static_cast<unsigned>(imgType));
        return JVQV_INVALID_U32;
    }
    MapWait();
    const u32 e = g_stVioState.astImage[imgType].udwEngIdx;
    MapPost();
    return e;
}

u32 VIO_LogicCtrlViGetDoubleScreen(void)
{
    MapWait();
    const u32 d = g_stVioState.DoubleScreen;
    MapPost();
    return d;
}

u32 VIO_LogicCtrlGetDecStmNo(u32 imgType)
{
    for (VioDecInfo &dec : g_stVioState.astDecInfo) {
        if (dec.ImgType == imgType) {
            dec.Enable = 1;
            return dec.udwDecStmNo;
        }
    }
    return 0;
}

u32 VIO_LogicCtrlCheckDecHandleExist(u64 decHandle)
{
    if (decHandle == 0) {
        VIO_ERR_TRACE("%s == (%s).", "udwDecHandle", "(0)");
        return VIO_E_IMAGE_TYPE_BUTT;
    }
    for (const VioDecInfo &dec : g_stVioState.astDecInfo) {
        if (dec.DecHandle == decHandle) {
            return dec.ImgType;
        }
    }
    return VIO_E_IMAGE_TYPE_BUTT;
}

u32 VioGetImgTypeByDecStmNo(u32 decStmNo)
{
    for (const VioDecInfo &dec : g_stVioState.astDecInfo) {
        if (dec.udwDecStmNo == decStmNo) {
            return dec.ImgType;
        }
    }
    return VIO_E_IMAGE_TYPE_BUTT;
}

u32 VioGetDecIdByStmNo(u32 decStmNo)
{
    const u32 imgType = VioGetImgTypeByDecStmNo(decStmNo);
    if (imgType == VIO_E_IMAGE_TYPE_BUTT) {
        VIO_ERR_TRACE("decStmNo[%u] is not exist, failed!", decStmNo);
        return VIO_E_IN_ENG_INDEX_BUTT;
    }
    return VIO_LogicCtrlGetInEngNoByImgType(static_cast<i32>(imgType));
}

u32 VioGetInEngIdByStmNo(u32 stmNo)
{
    if (stmNo >= kZirAuxFirst && stmNo <= kZirAuxLast) {
        return stmNo;
    }
    return VioGetDecIdByStmNo(stmNo);
}

u32 VIO_LogicCtrlInEngGetPortTypeByStmType(u32 stmType)
{
    if (stmType == 0 || stmType == 7) {
        return 1;
    }
    return stmType == 1 ? 2 : 0;
}

}  // extern "C"
