/*
 * Encoder formats: the target format the codec side reports for a connected
 * encoder stream becomes the encoder's image (one sub-picture, the source
 * fitted into the region) and its output engine, applied and committed, and
 * the encoder is started. A format for a running encoder is applied as an
 * update, kept until the running update is done, or kept until the encoder
 * was deleted and is then applied to a fresh start.
 *
 * The decision words of each encoder image are written on the codec
 * callback's thread and on the VIO task: they live here under one mutex,
 * which is never held while s_SemVioEngine is taken.
 */
#include <mutex>

#include "vio_logic_output.h"

namespace {

// The bounds are inclusive, so 206 to 217 gives s_enc twelve records. An image type has to lie
// inside them before StateOf may turn it into an index.
constexpr u32 kEncImgFirst = 206;
constexpr u32 kEncImgLast = 217;
// Link numbers run from 0 to 9999: after 9999 comes (9999 + 1) % 10000 = 0. The counter starts at
// 0 and is raised before use, so the first format gets 1.
constexpr u32 kLinkModulo = 10000;
constexpr u32 kDataAux0 = 28;
// Inclusive range of input engines for which the encoder's CPU is set a second time just before
// the start, and there a failure ends the request.
constexpr u32 kZirAuxFirst = 52;
constexpr u32 kZirAuxLast = 60;
constexpr u32 kFormatOutOfTable = 135;
constexpr u32 kNoStream = 255;
constexpr u32 kSubPicLayer = 2;
// The two error codes only select the text VIO_ErrPrint puts in the log; callers get plain
// VIO_ERR.
constexpr u64 kErrBadHandle = 0x40400000001ull;
constexpr u64 kErrNoImgType = 0x40400000021ull;

// What is known of one encoder image between formats. bUpdateEnc 1 with IsUpdated 0 means an
// update is still running. bNeedUpdateEnc 1 means a further format waits for that update to end,
// and bNeedReCreateEnc 1 means one waits for the encoder's deletion. Both kinds of waiting share
// the single stEncFormat and hCapHandle, so at most one format waits per image and a newer one
// replaces it.
struct EncState {
    u32 bNeedReCreateEnc;
    u64 hCapHandle;  // 0: nothing pending
    u32 inEngNo;
    // Held by value, because a waiting format is replayed long after the caller's pointer was
    // handed in.
    VIO_S_ENC_FORMAT stEncFormat;
    u32 bUpdateEnc;
    u32 IsUpdated;
    u32 bNeedUpdateEnc;
    // Words handed out by VioEncOutWordsOf. Its updateEnc is filled from bUpdateEnc at that
    // moment, not from here.
    VioEncOutWords out;
};

std::mutex s_encMutex;
EncState s_enc[kEncImgLast - kEncImgFirst + 1];  // guarded by s_encMutex
u32 s_encLinkNum = 0;                             // guarded by s_encMutex

// The caller must hold s_encMutex and have checked the range. There is no test here: 205 - 206
// wraps in unsigned arithmetic and would index far outside the table.
EncState &StateOf(u32 imgType)
{
    return s_enc[imgType - kEncImgFirst];
}

// A handle is the address of a 32-bit word holding the stream or engine number. Zero has to be
// refused before the call, since it would be read as an address.
u32 Deref(u64 ref)
{
    return *reinterpret_cast<const u32 *>(static_cast<uintptr_t>(ref));
}

// Argument for the callbacks run under the engine semaphore. img may stay null for
// ApplyEncoderEngine, but DisableAndApply writes through it.
struct OutEngineArg {
    u32 outEng;
    VioImage *img;
};

void ApplyEncoderEngine(void *arg)
{
    VIO_LogicCtrlSetOutEngine(1, static_cast<OutEngineArg *>(arg)->outEng);
}

// Clearing Enable and setting the engine happen in one hold of the semaphore, so no other holder
// sees the image off with its engine not yet set. With Enable at 0, the next format takes the
// fresh-start branch of Decide.
void DisableAndApply(void *arg)
{
    OutEngineArg *a = static_cast<OutEngineArg *>(arg);
    a->img->Enable = 0;
    VIO_LogicCtrlSetOutEngine(1, a->outEng);
}

void Commit(void *)
{
    VIO_LogicCtrlEnableLogicCfg();
}

// Setting and committing take the semaphore one after the other, so it is free for a moment in
// between. The image record must be complete before this is called.
void ApplyAndCommit(u32 outEng)
{
    OutEngineArg arg{ outEng, nullptr };
    VioWithEngineSem(ApplyEncoderEngine, &arg);
    VIO_TestDotAdd(7);
    VioWithEngineSem(Commit, nullptr);
    VIO_TestDotAdd(8);
}

// The encoder image of a stream, or null after the trace.
VioImage *EncoderImage(u32 encStm, u32 *imgType)
{
    *imgType = VioSeamsInUse()->adapter.stmEncGetImageType(encStm);
    // This check also protects the state table: callers use imgType with StateOf only after a
    // non-null return. On failure *imgType still holds the rejected value.
    if (*imgType >= VIO_E_IMAGE_TYPE_BUTT || *imgType < kEncImgFirst || *imgType > kEncImgLast) {
        VIO_LIMIT_TRACE("udwOutImgType", *imgType, "VIO_E_IMAGE_TYPE_BUTT");
        return nullptr;
    }
    VioImage *img = VIO_LogicCtrlGetImage(*imgType);
    if (img == nullptr) {
        VIO_NULL_TRACE("pstOutEncImgInfo");
    }
    return img;
}

// One argument shared by two callbacks. ReadEnable needs img alone and writes enabled back;
// FillImage needs the other fields, which VIO_LogicCtrlSetEncFormat gathers step by step in
// between.
struct ImageFill {
    VioImage *img;
    u32 enabled;
    // Borrowed from the caller, so the format must stay in place until FillImage has returned.
    const VIO_S_ENC_FORMAT *format;
    u32 formatNo;
    // Order is x, y, width, height. The same four words go into the sub-picture and to
    // encoderSetEncRegion, so image and encoder agree on the region.
    u32 region[4];
    u32 srcType, srcW, srcH;
    u32 outCpu, capCpu;
};

// The value is a snapshot: the semaphore is released before Decide uses it, which keeps the engine
// semaphore and s_encMutex from being held together.
void ReadEnable(void *arg)
{
    ImageFill *fill = static_cast<ImageFill *>(arg);
    fill->enabled = fill->img->Enable;
}

// The encoder image: the format's picture with the source as its one sub-picture.
void FillImage(void *arg)
{
    const ImageFill &fill = *static_cast<const ImageFill *>(arg);
    VioImage *img = fill.img;
    const VIO_S_ENC_FORMAT *f = fill.format;
    // From here on the image counts as running, and a later format is treated as an update or as a
    // wait for re-creation.
    img->Enable = 1;
    // Only the low 16 bits count: 67456 (65536 + 1920) becomes 1920. VIO_LogicCtrlSetEncFormat
    // masks the same way for the fit and the format lookup, and the masks have to stay alike.
    img->width = f->udwWidth & 0xFFFFu;
    img->height = f->udwHeight & 0xFFFFu;
    img->frameRate = f->udwFrameRate;
    img->colorDepth = f->colorDepth;
    // A fixed value, not taken from the format; the sub-picture copies it below, so it must be set
    // first.
    img->colorSpace = 3;
    img->colorGamut = f->colorGamut;
    img->dynamicRange = f->dynamicRange;
    img->Format = fill.formatNo;
    img->VoSrcInfo.SubPicNum = 1;
    VioSubPicSrc &sub = img->VoSrcInfo.astSubPicSrc[0];
    // Resets the whole record so that nothing of the previous format's sub-picture survives in
    // fields not assigned below.
    sub = VioSubPicSrc{};
    sub.srcImgType = fill.srcType;
    sub.oriImgType = VIO_E_IMAGE_TYPE_BUTT;
    sub.word = 1;
    sub.srcW = fill.srcW;
    sub.srcH = fill.srcH;
    sub.dstX = fill.region[0];
    sub.dstY = fill.region[1];
    sub.dstW = fill.region[2];
    sub.dstH = fill.region[3];
    sub.dstLayer = kSubPicLayer;
    sub.capCpuId = fill.capCpu;
    sub.ColorSpace = img->colorSpace;
    img->OutCpuId = fill.outCpu;
}

// kStoreOnly is no failure: the format has been kept for a later event and the caller is told
// VIO_OK.
enum class Decision { kStoreOnly, kApply };

// Steps 8 and 9: what to do with a format for this encoder image.
Decision Decide(u32 encStm, u32 imgType, u32 enabled, u64 capHandle, u32 inEng, const VIO_S_ENC_FORMAT &f)
{
    // Held through test and write, so an "update done" event cannot set IsUpdated between the look
    // at the state and the storing of a format. Otherwise a format could be left waiting for an
    // event that has already passed.
    std::lock_guard<std::mutex> lock(s_encMutex);
    EncState &st = StateOf(imgType);
    // The image is off, so this is a fresh start and old waiting or update marks no longer apply.
    // Clearing bUpdateEnc makes encoderStart get 0. The format's own bUpdateEnc is not looked at
    // here.
    if (enabled != 1) {
        st.bNeedReCreateEnc = 0;
        st.bUpdateEnc = 0;
        st.IsUpdated = 0;
        st.bNeedUpdateEnc = 0;
        VIO_INFO_TRACE("StreamNo:%u, ImgType:%u, bNeedReCreateEnc[%u].", encStm, imgType, 0u);
        VIO_LOG_INFO("StmNo:%u ImgType:%u bNeReCrtEnc[%u]", encStm, imgType, 0u);
        return Decision::kApply;
    }
    // The encoder runs but the format is not an update, so it needs a new encoder. It waits for
    // VIO_LogicCtrlDisconnectEncEngine, and any update that was waiting is dropped with its marks.
    if (f.bUpdateEnc != 1) {
        VIO_TestDotAdd(3);
        st.bNeedReCreateEnc = 1;
        st.hCapHandle = capHandle;
        st.inEngNo = inEng;
        // Published at once, so a reader sees the coming codec type while the old encoder is still
        // there.
        st.out.codecType = f.CT;
        st.bUpdateEnc = 0;
        st.IsUpdated = 0;
        st.bNeedUpdateEnc = 0;
        st.stEncFormat = f;
        VIO_DebugLog(__func__, __LINE__, "WARNING: Stm:[%u] Img:[%u] bEnable[%u], set bNeedReCreate:%u", encStm,
                     imgType, enabled, 1u);
        VIO_LOG_INFO("Stm:[%u] Img:[%u] bEnable[%u], set bNeedReCreate:%u", encStm, imgType, enabled, 1u);
        return Decision::kStoreOnly;
    }
    // A re-creation is already waiting, so an update merely replaces the stored format. Handle and
    // engine stay those of the earlier request, and the new encoder will start with the newest
    // picture format.
    if (st.bNeedReCreateEnc == 1) {
        st.stEncFormat = f;
        VIO_ERR_TRACE("StreamNo:%u, ImgType:%u, is bEnable[%u], bNeedReCreateEnc[%u] already, can not update!", encStm,
                      imgType, enabled, 1u);
        return Decision::kStoreOnly;
    }
    VIO_TestDotAdd(97);
    // An update is still running, so this one waits for VIO_LogicCtrlDealEncIsUpdate. With updates
    // A, B and C in quick succession, A is applied, B is stored and C overwrites B; when A is
    // done, only C is applied.
    if (st.bUpdateEnc == 1 && st.IsUpdated == 0) {
        VIO_TestDotAdd(98);
        st.bNeedReCreateEnc = 0;
        st.hCapHandle = capHandle;
        st.inEngNo = inEng;
        st.bUpdateEnc = 1;
        st.IsUpdated = 0;
        st.bNeedUpdateEnc = 1;
        st.stEncFormat = f;
        VIO_DebugLog(__func__, __LINE__,
                     "WARNING: Stm:[%u] Img:[%u] bEnable[%u] bUpdate[%u] IsUpdated[%u], set bNeedUpdate[%u]", encStm,
                     imgType, enabled, 1u, 0u, 1u);
        VIO_LOG_INFO("Stm:[%u] Img:[%u] bEnable[%u] bUpdate[%u] IsUpdated[%u], set bNeedUpdate[%u]", encStm, imgType,
                     enabled, 1u, 0u, 1u);
        return Decision::kStoreOnly;
    }
    // No update is running, so this one goes ahead. IsUpdated 0 marks it as running until the
    // codec reports it done; without that mark the next update would not wait.
    st.bNeedReCreateEnc = 0;
    st.hCapHandle = capHandle;
    st.inEngNo = inEng;
    st.bUpdateEnc = 1;
    st.IsUpdated = 0;
    st.bNeedUpdateEnc = 0;
    st.stEncFormat = f;
    VIO_ERR_TRACE("StreamNo:%u, ImgType:%u, is bEnable[%u] already, set bUpdateEnc[%u]!", encStm, imgType, enabled,
                  1u);
    return Decision::kApply;
}

}  // namespace

bool VioEncOutWordsOf(u32 imgType, VioEncOutWords *out)
{
    // Outside the range *out is left untouched, so the caller must look at the result before using
    // it.
    if (imgType < kEncImgFirst || imgType > kEncImgLast) {
        return false;
    }
    std::lock_guard<std::mutex> lock(s_encMutex);
    *out = StateOf(imgType).out;
    // Taken from the live decision word in the same lock hold, so it belongs to the other words
    // copied with it.
    out->updateEnc = StateOf(imgType).bUpdateEnc;
    return true;
}

extern "C" {

// Runs in phases: look everything up, let Decide apply or store, fill the image and commit it,
// then set up and start the encoder. The two event functions below call it again with a stored
// format. The caller must not hold s_encMutex, because it is locked here several times and a
// std::mutex cannot be locked twice by one thread.
u32 VIO_LogicCtrlSetEncFormat(u64 encHandle, u64 capHandle, const VIO_S_ENC_FORMAT *f)
{
    VIO_TestDotAdd(0);
    if (f == nullptr) {
        VIO_NULL_TRACE("pstEncInfo");
        return VIO_ERR;
    }
    VIO_INFO_TRACE("Set enc format, w[%d], h[%d], EncNo[%d], FR[%u], bUpdate[%u], colorD[%u], colorG[%u], DR[%u].",
                   static_cast<int>(f->udwWidth), static_cast<int>(f->udwHeight), static_cast<int>(f->udwEncPortNo),
                   f->udwFrameRate, f->bUpdateEnc, f->colorDepth, f->colorGamut, f->dynamicRange);
    // Has to come before Deref, which reads through both handles.
    if (encHandle == 0 || capHandle == 0) {
        VIO_DBG_ERR("hEncHandle or hCapHandle is invalid[%s].", VIO_ErrPrint(kErrBadHandle));
        return VIO_ERR;
    }
    const u32 encStm = Deref(encHandle);
    const u32 inEng = Deref(capHandle);
    VIO_TRACE(JVQV_TRACE_DEBUG, "Set encode link encStmNo[%d] inEngNo[%u]", static_cast<int>(encStm), inEng);
    VIO_LOG_INFO("EngNo[%u] EncNo[%d] stmNo[%u], Set enc format, w[%d], h[%d], FR[%u], bUpdate[%u], colorD[%u], "
                 "colorG[%u], DR[%u] CT[%d]",
                 inEng, static_cast<int>(f->udwEncPortNo), encStm, static_cast<int>(f->udwWidth),
                 static_cast<int>(f->udwHeight), f->udwFrameRate, f->bUpdateEnc, f->colorDepth, f->colorGamut,
                 f->dynamicRange, static_cast<int>(f->CT));
    const VioViInfo *vi = VIO_LogicCtrlGetViInfoPtr(inEng);
    if (vi == nullptr) {
        VIO_NULL_TRACE("viInfoPtr");
        return VIO_ERR;
    }
    u32 srcType = VIO_LogicCtrlInEngGetImgType(static_cast<i32>(inEng));
    const VioImage *portImg = VIO_LogicCtrlGetImage(srcType);
    // A port image fed by a decoder stream is not the source itself: the image of that decoder
    // stream takes its place. Number 255 means no stream, and then the port's own image stays the
    // source.
    if (portImg != nullptr && portImg->stInput.decFed != 0 && portImg->stInput.decStmNo != kNoStream) {
        srcType = VioSeamsInUse()->adapter.stmDecGetImageType(portImg->stInput.decStmNo);
        VIO_INFO_TRACE("udwImgType=%d", static_cast<int>(srcType));
    }
    if (srcType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_DBG_ERR("VIO_LogicCtrlViGetImgType failed. InEngNo[%u][%s]", inEng, VIO_ErrPrint(kErrNoImgType));
        return VIO_ERR;
    }
    const VioImage *src = VIO_LogicCtrlGetImage(srcType);
    if (src == nullptr) {
        VIO_DBG_ERR("Get ImgInfo failed. imgType[%u].", srcType);
        return VIO_ERR;
    }
    const u32 stmType = VioSeamsInUse()->adapter.stmEncGetStreamType(encStm);
    u32 imgType = 0;
    VioImage *img = EncoderImage(encStm, &imgType);
    if (img == nullptr) {
        return VIO_ERR;
    }
    u32 outCpu = JVQV_INVALID_U32;
    u32 special = 0;
    if (JVQV_GetOutCpuIdWithInCpuId(&src->cpu, img->udwEngIdx, 0, &outCpu, &special) != JVQV_OK) {
        VIO_DBG_ERR("Get cpu id fail, InEngNo[%u] cpuList: %s, OutEngNo[%u].", inEng, JVQV_CpuIdToStr(&src->cpu),
                    img->udwEngIdx);
        return VIO_ERR;
    }
    const u32 isZirAuxEnc = stmType == 2 ? 1 : 0;
    VIO_INFO_TRACE("InEngNo[%u] OutEngNo[%u] isZirAuxEnc[%u] OutCpuId[%u] bOutSpecialOutput[%u].", inEng,
                   img->udwEngIdx, isZirAuxEnc, outCpu, special);
    // Until this point a refused format has changed neither the link counter nor a decision word.
    VIO_TestDotAdd(1);
    u32 linkNum = 0;
    {
        std::lock_guard<std::mutex> lock(s_encMutex);
        // Counted before the decision, so stored formats use up numbers too. If one is stored
        // under 2 and then replayed, the replay goes out under 3.
        s_encLinkNum = (s_encLinkNum + 1) % kLinkModulo;
        linkNum = s_encLinkNum;
    }
    // The image record is read and written by the VIO task's executions
    // under the engine semaphore: so it is here, on the codec thread.
    ImageFill fill{};
    fill.img = img;
    VioWithEngineSem(ReadEnable, &fill);
    if (Decide(encStm, imgType, fill.enabled, capHandle, inEng, *f) == Decision::kStoreOnly) {
        return VIO_OK;
    }
    VIO_TestDotAdd(4);
    const u32 w = f->udwWidth & 0xFFFFu;
    const u32 h = f->udwHeight & 0xFFFFu;
    const VioSubPicRect dest{ 0, 0, 0, static_cast<u16>(w), static_cast<u16>(h) };
    const VioSubPicRect srcRect{ 0, 0, 0, static_cast<u16>(src->width), static_cast<u16>(src->height) };
    // Only a stream with protocol 1 follows the source image's adaptMode; others use mode 1.
    const u32 mode = VioSeamsInUse()->adapter.stmEncGetProtocol(encStm) == 1 ? src->adaptMode : 1;
    // Preset to the whole encoder picture, and then handed to the fit as its result.
    VioSubPicRect fit = dest;
    VIO_PicCalcAdjustImageScaleSubPicDest(mode, &dest, &srcRect, &fit);
    u32 *region = fill.region;
    region[0] = fit.x;
    region[1] = fit.y;
    region[2] = fit.uwWidth;
    region[3] = fit.uwHeight;
    VIO_ERR_TRACE("Format after processed ! [W:%u] [H:%u] [X:%u] [Y:%u] enclinkNum:%u", region[2], region[3],
                  region[0], region[1], linkNum);
    VIO_INFO_TRACE("Format after processed ! [W:%u] [H:%u] [X:%u] [Y:%u] enclinkNum:%u", region[2], region[3],
                   region[0], region[1], linkNum);
    VIO_INFO_TRACE("udwStreamNo[%d] udwOutImgType[%u]", static_cast<int>(encStm), imgType);
    {
        std::lock_guard<std::mutex> lock(s_encMutex);
        EncState &st = StateOf(imgType);
        // The format is being applied, so nothing waits any more. bUpdateEnc is left alone because
        // it is needed for encoderStart below.
        st.bNeedReCreateEnc = 0;
        st.hCapHandle = 0;
        st.bNeedUpdateEnc = 0;
        st.out.linkNum = linkNum;
        // Called with s_encMutex held, so this function must not lock that mutex itself.
        st.out.portType = VIO_LogicCtrlGetPortTypeByStmNo(encStm);
        st.out.carried[0] = f->carried[0];
        st.out.carried[1] = f->carried[1];
        st.out.carried[2] = f->carried[2];
        st.out.codecType = f->CT;
    }
    // A failure here is logged and the format goes on. For input engines 52 to 60 the call is
    // repeated later, and there it decides.
    if (VioSeamsInUse()->adapter.encoderSetCpuId(encStm, outCpu) != JVQV_OK) {
        VIO_DBG_ERR("JVQ_V_Encoder_SetCpuId fail. OutCpuId[%d], encStmNo[%u]. ", static_cast<int>(outCpu), encStm);
    }
    VIO_TestDotAdd(5);
    u32 format = 0;
    if (VIO_GetFormatByWH(static_cast<u16>(w), static_cast<u16>(h), &format) == VIO_OK) {
        VIO_INFO_TRACE("StreamNo:%u, Width[%u], Height[%u], get Format[%u]", encStm, w, h, format);
    } else {
        // A size missing from the table is no error: the image gets 135 and its real width and
        // height.
        format = kFormatOutOfTable;
        VIO_WARN_TRACE("StreamNo:%u, Width[%u], Height[%u], set Format[%u]", encStm, w, h, format);
    }
    VIO_DebugLog(__func__, __LINE__, "WARNING: Stm:[%u] Img:[%u] W[%u] H[%u] EncLinkNum[%u]", encStm, imgType, w, h,
                 linkNum);
    VIO_LOG_INFO("StmNo:%u ImgType:%u W[%u] H[%u] EncLinkNum[%u]", encStm, imgType, w, h, linkNum);
    // The output's CPU and the capturing CPU of its one sub-picture.
    if (QueryCpuIdByPort(false, img->udwEngIdx, &fill.outCpu) != JVQV_OK) {
        VIO_DBG_ERR("VIO_LogicCtrlSetOutPutCpuId return err, EncPortNo[%d]", static_cast<int>(f->udwEncPortNo));
        return VIO_ERR;
    }
    // Derived from fill.outCpu, the CPU found for the output port. The local outCpu is a separate
    // result and goes to the encoder alone.
    fill.capCpu = JVQV_GetInCpuIdWithOutCpuId(&src->cpu, fill.outCpu, JVQV_GetLocalCpuId());
    fill.format = f;
    fill.formatNo = format;
    fill.srcType = srcType;
    fill.srcW = src->width;
    fill.srcH = src->height;
    // Every field of fill must be set by now, as the callback copies them without checks.
    VioWithEngineSem(FillImage, &fill);
    VIO_TestDotAdd(6);
    ApplyAndCommit(img->udwEngIdx);
    // Written for each applied format, so a stream moved from engine 28 to another one gets its
    // flag back to 0.
    if (VioSeamsInUse()->adapter.encoderSetAnnoPageSrcFlag(encStm, inEng == kDataAux0 ? 1 : 0) != JVQV_OK) {
        VIO_DBG_ERR("Encoder set enc src save flag failed. udwStreamNo[%u], inEngNo[%u], imgType[%u].", encStm, inEng,
                    imgType);
        return VIO_ERR;
    }
    // Carries the link number already published in the state's out words, which lets the two be
    // matched.
    if (VioSeamsInUse()->adapter.encoderSetEncRegion(encStm, fill.region, linkNum) != JVQV_OK) {
        VIO_TestDotAdd(9);
        VIO_DBG_ERR("Encoder set enc Region failed. encStmNo[%u], inEngNo[%u], imgType[%u].", encStm, inEng, imgType);
        return VIO_ERR;
    }
    VIO_TestDotAdd(10);
    // The range tests come first, so for other engines the CPU call is not made again.
    if (inEng >= kZirAuxFirst && inEng <= kZirAuxLast && VioSeamsInUse()->adapter.encoderSetCpuId(encStm, outCpu) != JVQV_OK) {
        VIO_DBG_ERR("JVQ_V_Encoder_SetCpuId fail. OutCpuId[%d], encStmNo[%u]. ", static_cast<int>(outCpu), encStm);
        return VIO_ERR;
    }
    VIO_TestDotAdd(11);
    u32 update = 0;
    {
        std::lock_guard<std::mutex> lock(s_encMutex);
        // 0 for a fresh start, 1 for an update, read again under the mutex.
        update = StateOf(imgType).bUpdateEnc;
    }
    if (VioSeamsInUse()->adapter.encoderStart(encStm, update) != JVQV_OK) {
        VIO_TestDotAdd(12);
        VIO_DBG_ERR("Encoder Start failed. inEngNo[%u], encStmNo[%u]. ", inEng, encStm);
        return VIO_ERR;
    }
    VIO_TestDotAdd(13);
    return VIO_OK;
}

// Ends the running update and, if another format waited for it, applies that one through
// VIO_LogicCtrlSetEncFormat.
u32 VIO_LogicCtrlDealEncIsUpdate(u64 encHandle)
{
    VIO_TestDotAdd(92);
    VIO_INFO_TRACE("Enc is updated");
    VIO_LOG_INFO("Enc is updated");
    if (encHandle == 0) {
        VIO_NULL_TRACE("hEncHandle");
        return VIO_ERR;
    }
    const u32 encStm = Deref(encHandle);
    u32 imgType = 0;
    if (EncoderImage(encStm, &imgType) == nullptr) {
        return VIO_ERR;
    }
    const bool live = VioSeamsInUse()->adapter.stmIsEnabled(encStm) == 1 && VioSeamsInUse()->adapter.stmEncIsConnected(encStm) == 1;
    u64 cap = 0;
    VIO_S_ENC_FORMAT waiting{};
    {
        std::lock_guard<std::mutex> lock(s_encMutex);
        EncState &st = StateOf(imgType);
        // Set even when the stream is no longer live, otherwise later updates would wait for ever.
        // It must also precede the replay, which Decide would store again while IsUpdated is 0.
        st.IsUpdated = 1;
        // A waiting re-creation has precedence: its format must stay stored until the encoder is
        // deleted.
        if (live && st.bNeedReCreateEnc != 1 && st.bNeedUpdateEnc == 1 && st.hCapHandle != 0) {
            cap = st.hCapHandle;
            st.stEncFormat.bUpdateEnc = 1;
            waiting = st.stEncFormat;
        }
    }
    // The replay runs outside the lock because it takes s_encMutex itself. A non-zero cap doubles
    // as the sign that a format was waiting, and waiting is a private copy that another thread
    // cannot change.
    if (cap != 0) {
        VIO_TestDotAdd(93);
        VIO_INFO_TRACE("StreamNo:%u, ImgType:%u, bNeedReCreateEnc[%u], bNeedUpdateEnc[%u], update it now!", encStm,
                       imgType, 0u, 1u);
        const u32 r = VIO_LogicCtrlSetEncFormat(encHandle, cap, &waiting);
        if (r != VIO_OK) {
            VIO_TestDotAdd(94);
            VIO_DBG_ERR("VIO_LogicCtrlSetEncFormat failed(sdwRet = %u).", r);
            return VIO_ERR;
        }
        VIO_TestDotAdd(95);
    }
    VIO_TestDotAdd(96);
    return VIO_OK;
}

// Switches the encoder's image off and, if a format was waiting for the deletion, builds the
// encoder anew from it.
u32 VIO_LogicCtrlDisconnectEncEngine(u64 encHandle)
{
    VIO_TestDotAdd(57);
    VIO_INFO_TRACE("Delete enc, need to disconnect EncEngine");
    if (encHandle == 0) {
        VIO_NULL_TRACE("hEncHandle");
        return VIO_ERR;
    }
    const u32 encStm = Deref(encHandle);
    VIO_LOG_INFO("strmNO[%u] Delete enc, need to disconnect EncEngine", encStm);
    u32 imgType = 0;
    VioImage *img = EncoderImage(encStm, &imgType);
    if (img == nullptr) {
        return VIO_ERR;
    }
    VIO_TestDotAdd(58);
    // The image goes off and is committed before the replay. While Enable was still 1, Decide
    // would store the non-update format again instead of applying it.
    OutEngineArg arg{ img->udwEngIdx, img };
    VioWithEngineSem(DisableAndApply, &arg);
    VIO_TestDotAdd(59);
    VioWithEngineSem(Commit, nullptr);
    VIO_TestDotAdd(60);
    const u32 enabled = VioSeamsInUse()->adapter.stmIsEnabled(encStm);
    const u32 connected = VioSeamsInUse()->adapter.stmEncIsConnected(encStm);
    u64 cap = 0;
    VIO_S_ENC_FORMAT waiting{};
    u32 reCreate = 0;
    {
        std::lock_guard<std::mutex> lock(s_encMutex);
        EncState &st = StateOf(imgType);
        reCreate = st.bNeedReCreateEnc;
        if (enabled == 1 && connected == 1 && st.bNeedReCreateEnc == 1 && st.hCapHandle != 0) {
            cap = st.hCapHandle;
            // The stored format may have come from an update that replaced the first one, so the
            // flag is put back to a fresh start.
            st.stEncFormat.bUpdateEnc = 0;
            waiting = st.stEncFormat;
        }
    }
    JVQV_TRACE(JVQV_TRACE_INFO, "Encoder disconnect!encStmNo[%u] enable[%u] connect[%u] reCreate[%u]", encStm, enabled,
               connected, reCreate);
    // No format waiting, or a stream that is not enabled and connected, is a normal end of the
    // deletion.
    if (cap == 0) {
        VIO_TestDotAdd(64);
        return VIO_OK;
    }
    VIO_TestDotAdd(61);
    VIO_INFO_TRACE("StreamNo:%u, ImgType:%u, bNeedReCreateEnc[%u], create it now!", encStm, imgType, 1u);
    const u32 r = VIO_LogicCtrlSetEncFormat(encHandle, cap, &waiting);
    if (r != VIO_OK) {
        VIO_TestDotAdd(62);
        VIO_DBG_ERR("VIO_LogicCtrlSetEncFormat failed(sdwRet = %u).", r);
        return VIO_ERR;
    }
    // The replay has already called encoderStart; this further start's result is what the caller
    // gets.
    const u32 started = VIO_SetEncStart(encStm);
    VIO_INFO_TRACE("Encoder restart ret[%d], encStmNo[%d]", static_cast<int>(started), static_cast<int>(encStm));
    VIO_LOG_INFO("Encoder restart ret[%d], encStmNo[%d]", static_cast<int>(started), static_cast<int>(encStm));
    VIO_TestDotAdd(63);
    return started;
}

// Type 0 gives 1, types 1 and 3 give 2, and the rest, such as 2, give 0.
u32 VIO_LogicCtrlGetPortTypeByStmNo(u32 encStm)
{
    const u32 stmType = VioSeamsInUse()->adapter.stmEncGetStreamType(encStm);
    if (stmType == 0) {
        return 1;
    }
    return stmType == 1 || stmType == 3 ? 2 : 0;
}

}  // extern "C"
