/*
 * Codec debug commands: the codec control's encoder, decoder and UVC
 * records, rate control, timing histories and message ring printed to the
 * ssh client, the codec switches, and the test dots printed by "show 6".
 *
 * The codec tasks and the plug-ins' threads keep writing the records while
 * a command prints them: each printer takes a copy of one record under the
 * record's semaphore (UVC streams have none), reading it word by word with
 * relaxed atomic loads, and prints the copy.
 */
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

/* Before the codec headers: their message-id macros name some of its enumerators. */
#include "vio_interface.h"
#include "jvqv_codec_dec.h"
#include "jvqv_codec_enc.h"
#include "jvqv_codec_uvc.h"
#include "jvqv_ctrl_records.h"
#include "jvqv_debug_cmd.h"
#include "jvqv_base_trace.h"
#include "jvqv_main_ctrl.h"
#include "video_codec_open_dynamic.h"

u32 g_ulJvqvAuxPageDetect = 1;

namespace {

constexpr u32 kDotsPerLine = 5;
constexpr u32 kLinesPerPage = 30;
constexpr u32 kDotPages = 4;
static_assert(kDotsPerLine * kLinesPerPage * kDotPages == JVQV_TEST_DOT_NUM, "four pages of dots");
constexpr u32 kMsgLinesPerSend = 15;
constexpr u32 kPairsPerLine = 4;
constexpr u32 kHistoryRow = 15;
constexpr u32 kMjpegQMin = 75;
constexpr u32 kMjpegQMax = 99;
constexpr u32 kTraceReplyMax = 9215;
constexpr u32 kDotTraceCodecType = 2;
constexpr u32 kUvcRunStreams = 3;

/* A copy of a record the codec threads write, read word by word. */
template <typename T>
void CopyRecord(T *dst, const T &src)
{
    static_assert(sizeof(T) % sizeof(u32) == 0, "a record of whole words");
    const u32 *s = reinterpret_cast<const u32 *>(&src);
    u32 *d = reinterpret_cast<u32 *>(dst);
    for (size_t i = 0; i < sizeof(T) / sizeof(u32); i++) {
        d[i] = __atomic_load_n(s + i, __ATOMIC_RELAXED);
    }
}

/* A copy taken under the record's semaphore; false without either. */
template <typename T>
bool CopyUnder(const T *rec, OsSem *sem, T *out)
{
    if (rec == nullptr || sem == nullptr) {
        return false;
    }
    JVQV_sm_p(sem);
    CopyRecord(out, *rec);
    JVQV_sm_v(sem);
    return true;
}

template <typename T>
T Load(const T &word)
{
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}

/* The printed parts of an encoder record; the plug-in's output thread keeps
 * writing the parameter-set bytes, which are left out. */
bool EncCopy(u32 idx, JVQV_CODEC_ENC_INFO_S *out)
{
    const JVQV_CODEC_ENC_INFO_S *rec = JVQV_CodecGetEncMgntByIdx(idx);
    OsSem *sem = JVQV_CodecGetEncSemByIdx(idx);
    if (rec == nullptr || sem == nullptr) {
        return false;
    }
    JVQV_sm_p(sem);
    out->bIsActive = Load(rec->bIsActive);
    out->bIsReady = Load(rec->bIsReady);
    out->ulEncIdx = Load(rec->ulEncIdx);
    out->udwEncNo = Load(rec->udwEncNo);
    out->ulTimeStapDiff = Load(rec->ulTimeStapDiff);
    CopyRecord(&out->stProcCfgInfo, rec->stProcCfgInfo);
    CopyRecord(&out->stStat, rec->stStat);
    CopyRecord(&out->stRc, rec->stRc);
    CopyRecord(&out->pstEncRunInfo, rec->pstEncRunInfo);
    out->stH264Ps.udwValid = Load(rec->stH264Ps.udwValid);
    out->stH264Ps.udwSpsLen = Load(rec->stH264Ps.udwSpsLen);
    out->stH264Ps.udwPpsLen = Load(rec->stH264Ps.udwPpsLen);
    out->stH265Ps.udwValid = Load(rec->stH265Ps.udwValid);
    out->stH265Ps.udwVpsLen = Load(rec->stH265Ps.udwVpsLen);
    out->stH265Ps.udwSpsLen = Load(rec->stH265Ps.udwSpsLen);
    out->stH265Ps.udwPpsLen = Load(rec->stH265Ps.udwPpsLen);
    JVQV_sm_v(sem);
    return true;
}

bool DecCopy(u32 idx, JVQV_CODEC_DEC_INFO_S *out)
{
    return CopyUnder<JVQV_CODEC_DEC_INFO_S>(JVQV_CodecGetDecMgntByIdx(idx), JVQV_CodecGetDecSemByIdx(idx), out);
}

bool UvcCopy(u32 n, JVQV_CODEC_UVC_INFO_S *out)
{
    const JVQV_CODEC_UVC_INFO_S *rec = JvqvCodecGetUvcMgnt(n);
    if (rec == nullptr) {
        return false;
    }
    CopyRecord(out, *rec);
    return true;
}

/* One print into the shared output buffer, held for the whole print; what
 * is pending goes out at the end. */
class Print {
public:
    Print(u32 connA, u32 connB) : out_{ connA, connB, 0, 0 } { JvqvDbgOutLock(); }
    ~Print()
    {
        Flush();
        JvqvDbgOutUnlock();
    }
    Print(const Print &) = delete;
    Print &operator=(const Print &) = delete;

    template <typename... Args>
    bool operator()(const char *format, Args... args)
    {
        return ok_ && (ok_ = JvqvDbgPrintHelp(&out_, format, args...) == JVQV_OK);
    }
    bool Text(const char *text) { return (*this)("%s", text); }
    void Flush()
    {
        if (out_.len > 0) {
            JvqvDbgSend(&out_, JvqvDbgOutBuffer());
        }
    }
    bool Ok() const { return ok_; }

private:
    JvqvDbgOut out_;
    bool ok_ = true;
};

struct Pair {
    const char *label;
    u32 value;
};

void Title(Print &p, const char *title)
{
    (void)p("\r\n-------------------- %s --------------------\r\n", title);
}

template <size_t N>
void Pairs(Print &p, const Pair (&pairs)[N])
{
    for (size_t i = 0; i < N; i++) {
        (void)p("%-20s = %8u%s", pairs[i].label, pairs[i].value,
                (i + 1) % kPairsPerLine == 0 || i + 1 == N ? "\r\n" : "  ");
    }
}

void PrintEncConfig(Print &p, const JVQV_CODEC_ENC_INFO_S &e)
{
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = e.stProcCfgInfo;
    Title(p, "CONFIG  INFOMATION  START");
    const Pair cfg[] = {
        { "StmNo", c.udwStmNo },
        { "SndStmNo", c.udwSndStmNo },
        { "StmType", c.udwStmType },
        { "DstTaskID", c.udwDstTaskID },
        { "ViFramRate", c.udwViFramRate },
        { "EncProto", c.udwEncProto },
        { "EncFormat", c.udwEncFormat },
        { "EncFrmRate", c.udwEncFrmRate },
        { "EncBitRate", c.udwEncBitRate },
        { "RefFrameNum", c.udwRefFrameNum },
        { "ImgWidth", c.udwImgWidth },
        { "ImgHeight", c.udwImgHeight },
        { "IFrameInterval", c.udwIFrameInterval },
        { "SecCap", c.udwSecCap },
        { "LostRate", c.udwLostRate },
        { "SecEnable", c.udwSecEnable },
        { "RTPPacketMode", c.udwRTPPacketMode },
        { "RtpHeadCC", c.udwRtpHeadCC },
        { "SendBlueFlag", c.udwSendBlueFlag },
        { "IsPlasterIcon", c.udwIsPlasterIcon },
        { "MaxSliceSize", c.udwMaxSliceSize },
        { "ClearOrSmooth", c.udwClearOrSmooth },
        { "MultiSliceMode", c.udwMultiSliceMode },
        { "FlowCtrlMode", c.FlowCtrlMode },
        { "CallBitRate", c.udwCallBitRate },
        { "SuperDecodeMode", c.SuperDecodeMode },
        { "ImgNo", c.udwImgType },
        { "EncLinkNum", c.udwEncLinkNum },
        { "OSFrameRate", c.udwOSFrameRate },
        { "bInnerReCreate", c.bInnerReCreate },
        { "bOmxReCreate", c.bOmxReCreate },
        { "bIsSvc", c.bIsSvc },
        { "eSvcResType", c.eSvcResType },
        { "CodecH263TermType", JVQV_GetH263TermType() },
        { "EncCpuId", c.udwEncCpuId },
        { "encColorDepth", c.encColorDepth },
        { "cfgColorGamut", c.cfgColorGamut },
        { "encColorGamut", c.encColorGamut },
        { "dynamicRange", c.dynamicRange },
        { "bAnnotation", c.bAnnotation },
        { "isAnnoPageSrc", c.isAnnoPageSrc },
        { "isAuxDelay", JVQV_CodecGetIsAuxDelay() },
        { "constLostNum", c.constLostNum },
    };
    Pairs(p, cfg);
    Title(p, "EncCap");
    const Pair cap[] = {
        { "MBTYPE", c.udwMBTYPE },
        { "EnableCABAC", c.udwEnableCABAC },
        { "EnableTrans8x8Mode", c.udwEnableTrans8x8Mode },
        { "H264EncLevel", c.udwH264EncLevel },
        { "H264EncProfile", c.udwH264EncProfile },
        { "H264EncPT", c.udwH264EncPT },
        { "H263EncPT", c.udwH263EncPT },
        { "h265EncProfile", c.h265EncProfile },
    };
    Pairs(p, cap);
}

void PrintEncInfo(Print &p, u32 idx, const JVQV_CODEC_ENC_INFO_S &e)
{
    char title[32];
    (void)std::snprintf(title, sizeof(title), "IDX %2d  ENC %2d", static_cast<int>(idx),
                        static_cast<int>(e.stProcCfgInfo.udwEncNo));
    Title(p, title);
    (void)p("\r\nIsActive = %-8u  IsReady = %-8u timeStampDiff = %-8u  EncFrmRate = %-8u  udwEncNo = %d\r\r\n",
            e.bIsActive, e.bIsReady, e.ulTimeStapDiff, e.stProcCfgInfo.udwEncFrmRate, static_cast<int>(e.udwEncNo));
    if (e.bIsActive != 1) {
        return;
    }
    PrintEncConfig(p, e);
    Title(p, "IQZCODEC_PUBLIC_PARAM");
    Title(p, "VJQV_CODEC_IDR_RECODRD_S");
    (void)p("Valid = %8u        SPSLen = %8u       PPSLen = %8u \r\n\r\n", e.stH264Ps.udwValid, e.stH264Ps.udwSpsLen,
            e.stH264Ps.udwPpsLen);
    Title(p, "VJQV_CODEC_H265_IDR_RECODRD_S");
    (void)p("Valid = %6u  VPSLen = %6u   SPSLen = %6u   PPSLen = %6u \r\n\r\n", e.stH265Ps.udwValid,
            e.stH265Ps.udwVpsLen, e.stH265Ps.udwSpsLen, e.stH265Ps.udwPpsLen);
}

/* 1 without a UVC record, else 0; printed says whether a channel was. */
u32 PrintEncAll(Print &p, bool *printed)
{
    *printed = false;
    for (u32 i = 0; i < JVQV_CODEC_ENC_NUM; i++) {
        JVQV_CODEC_ENC_INFO_S e{};
        if (!EncCopy(i, &e) || e.bIsActive != 1) {
            continue;
        }
        *printed = true;
        (void)p("\r\nIDX  ENC  ACT  Ready   udwEncNo\r\n%3d  %3d  %3d  %5d  0x%d   \r\n", static_cast<int>(i),
                static_cast<int>(e.stProcCfgInfo.udwEncNo), 1, static_cast<int>(e.bIsReady),
                static_cast<int>(e.udwEncNo));
    }
    for (u32 n = 0; n < UVC_MAX_STM_NUM; n++) {
        JVQV_CODEC_UVC_INFO_S u{};
        if (!UvcCopy(n, &u)) {
            JVQV_NULL_REPORT("encMgnt");
            return JVQV_ERR;
        }
        if (u.active == 0) {
            continue;
        }
        *printed = true;
        const NuviVideoCodecPublicParam &pp = u.encParams.encParam.publicParam;
        (void)p("\r\nuvcType mediaType outFR  width  height  bitRate\r\n%3d  %3d  %3d  %3d  %3d  %3d",
                static_cast<int>(n), static_cast<int>(u.uvcMediaType), static_cast<int>(pp.frameRate),
                static_cast<int>(pp.width), static_cast<int>(pp.height), static_cast<int>(pp.bitRate));
    }
    if (!*printed) {
        (void)p.Text("\r\nNo any used enc channel, please check whether encoder have been created.\r\n");
    }
    return JVQV_OK;
}

void PrintDecInfo(Print &p, u32 idx, const JVQV_CODEC_DEC_INFO_S &d)
{
    const tagJVQV_STMPROC_DEC_CONFIG_S &c = d.stProcCfgInfo;
    const JVQV_CODEC_DEC_STAT_S &s = d.stStat;
    char title[32];
    (void)std::snprintf(title, sizeof(title), "IDX %2d  DEC %2d", static_cast<int>(idx), static_cast<int>(d.udwDecNo));
    Title(p, title);
    (void)p("\r\nbIsActive = %-8u  Platform = *  isDecodering = %-8u  isRepeating = %-8u\r\r\n", d.bIsActive,
            d.isDecodering, d.isRepeating);
    if (d.bIsActive != 1) {
        return;
    }
    Title(p, "CONFIG  INFOMATION  START");
    const Pair cfg[] = {
        { "DecNo", c.udwDecNo },
        { "StmType", c.udwStmType },
        { "DstTaskID", c.udwDstTaskID },
        { "SndTaskID", c.udwSendTaskID },
        { "DecProto", c.udwDecProto },
        { "DecFormat", c.udwDecFormat },
        { "DecBitRate", c.udwDecBitRate },
        { "DecViFrmRate", c.udwDecViFrameRate },
        { "DecVoFrmRate", c.udwDecVoFrameRate },
        { "RefFrameNum", c.udwRefFrameNum },
        { "ImgWidth", c.udwDecImgWidth },
        { "ImgHeight", c.udwDecImgHeight },
        { "EnableDecDT", c.udwEnableDecDT },
        { "DTSrcDecNo", c.udwDtSrcDecNo },
        { "SecCap", c.udwSecCap },
        { "SecEnable", c.udwSecEnable },
        { "RTPPacketMode", c.udwRTPPacketMode },
        { "DecTIP", c.udwDecTIP },
        { "FreezeFlag", c.udwFreezeFlag },
        { "Private4CIF", c.udwPrivate4CIF },
        { "FreezeFrame", c.udwFreezeFrame },
        { "FrzStartTime", c.udwFreezeStartTime },
        { "ConfType", c.udwConfType },
        { "PolycomMCU", c.udwPolycomMCUFlag },
        { "udwImageType", c.udwImageType },
        { "bSTG", c.bIsSTG },
        { "DiscardMode", __atomic_load_n(&g_jvqvDecDiscardFrameFlag, __ATOMIC_RELAXED) },
        { "IsRemoteLyncGw", c.bIsRemoteLyncGw },
        { "bIsSvc", c.bIsSvc },
        { "eSvcResType", c.eSvcResType },
        { "OutputMode", c.udwOutputMode },
        { "bAnnotation", JVQV_DEC_CFG_ANNOTATION(c) },
        { "OsDecPort", c.udwOsDecPort },
        { "DecCpuId", c.udwDecCpuId },
    };
    Pairs(p, cfg);
    Title(p, "DecCap");
    const Pair cap[] = {
        { "H264DecProfile", c.udwH264DecProfile }, { "H264DecLevel", c.udwH264DecLevel },
        { "H264DecPT", c.udwH264DecPT },           { "H263DecPT", c.udwH263DecPT },
        { "h265DecProfile", c.h265DecProfile },
    };
    Pairs(p, cap);
    Title(p, "Static");
    const Pair stat[] = {
        { "ulIDRcompleteFlag", s.ulIDRcompleteFlag }, { "ulBufferSizeErrCnt", s.ulBufferSizeErrCnt },
        { "ulReseverFailCnt", s.ulReseverFailCnt },   { "ulTimeStapDiff", s.ulTimeStapDiff },
        { "ulFRByTSDiff", s.ulFRByTSDiff },           { "ulDecTSChangeNum", s.ulDecTSChangeNum },
        { "bFRByTSDiffFlag", s.bFRByTSDiffFlag },     { "ulReportIFrameCnt", s.ulReportIFrameCnt },
        { "colorDepth", s.colorDepth },               { "colorGamut", s.colorGamut },
        { "dynamicRange", s.dynamicRange },
    };
    Pairs(p, stat);
    const JVQV_S_SYSTIME &t = s.stLastUpdateIFTime;
    (void)p("stLastUpdateIFTime = %4d-%02d-%02d %02d:%02d:%02d.%03d\r\n", t.year, t.month, t.day, t.hour, t.minute,
            t.second, t.millisecond);
    Title(p, "IQZCODEC_PARAM");
    const NuviVideoCodecDecParam &dp = d.stDecAdaptInfo.decParam;
    const Pair param[] = {
        { "uiChannelID", dp.uiChannelID }, { "eCodecType", dp.eCodecType }, { "bIsSvc", dp.bIsSvc },
        { "bDecFreeze", dp.bDecFreeze },   { "bAnnotation", dp.bAnnotation },
    };
    Pairs(p, param);
    Title(p, "Dec Frame Error");
    const JVQV_CODEC_DEC_ERR_CNT_S &x = s.stErrCnt;
    const Pair err[] = {
        { "DecSPSErrCnt", x.DecSPSErrCnt },
        { "DecPPSErrCnt", x.DecPPSErrCnt },
        { "DecSliceHdrErrCnt", x.DecSliceHdrErrCnt },
        { "DecMissRefFrCnt", x.DecMissRefFrCnt },
        { "DecVPSErrCnt", x.DecVPSErrCnt },
        { "DecFatalErrCnt", x.DecFatalErrCnt },
        { "DecMBSyntaxErrCnt", x.DecMBSyntaxErrCnt },
        { "DecMissSliceErrCnt", x.DecMissSliceErrCnt },
        { "DecPrevLostErrCnt", x.DecPrevLostErrCnt },
        { "DecRequestIFrame", x.DecRequestIFrame },
        { "DecOtherErrCnt", x.DecOtherErrCnt },
    };
    Pairs(p, err);
    Title(p, "CONFIG  INFOMATION  END");
}

/* The one optional channel argument; false for more than one or a channel above last. */
bool ChannelArg(u32 argc, char **argv, u32 last, bool *all, u32 *channel)
{
    if (argv == nullptr) {
        JVQV_ERR_TRACE("pszArgv is nullptr");
        return false;
    }
    if (argc > 1) {
        return false;
    }
    *all = argc == 0;
    if (*all) {
        return true;
    }
    *channel = argv[0] != nullptr ? JVQV_Char2Uint(argv[0]) : JVQV_DBG_NOT_NUMBER;
    return *channel <= last;
}

u32 PrintEncStaticTable(Print &p)
{
    u32 rows = 0;
    Title(p, "Encoder Static Info Begin");
    (void)p.Text("IDX  ENC  Discard     EncOK  EncERR   Skip  SendStm  IDR  IReq  ISuc  IReal  Pnum    ImgNum  ImgFR  "
                 "EncFR     EncBT    FQ\r\n");
    for (u32 i = 0; i < JVQV_CODEC_ENC_NUM; i++) {
        JVQV_CODEC_ENC_INFO_S e{};
        if (!EncCopy(i, &e) || e.bIsActive != 1) {
            continue;
        }
        const JVQV_CODEC_ENC_STAT_S &s = e.stStat;
        (void)p("%2d  %2d  %7u  %8u  %6u  %4u  %8u  %3u  %4u  %4u  %5u  %4u  %8u  %5u  %5u  %8u  %3u\r\n",
                static_cast<int>(i), static_cast<int>(e.stProcCfgInfo.udwEncNo), s.ulDiscardNum, s.ulEncOkCount,
                s.ulEncErrCount, s.ulSkipNum, s.ulEncSendStmOut, s.ulIDRRealNum, s.ulIFrameReqNum, s.ulIFrameSucNum,
                s.ulIFrameRealNum, s.ulPFrameNum, s.ulImgNum, s.ulVPFramerate, s.ulEncFrameRate, s.ulRealBitRate,
                s.ulEncTime);
        rows++;
    }
    Title(p, "Encoder Static Info End");
    return rows;
}

u32 PrintDecStaticTable(Print &p)
{
    u32 rows = 0;
    Title(p, "Decoder Static Info Begin");
    (void)p.Text("IDX  DEC   DecOK   DecERR  Discard FstI  DecI  NormalI   OkI   ErrI  DecFR StmFr VPOutNum VPFR  W  x  H "
                 " DecFreq LostPK IDR\r\n");
    for (u32 i = 0; i < JVQV_CODEC_DEC_NUM; i++) {
        JVQV_CODEC_DEC_INFO_S d{};
        if (!DecCopy(i, &d) || d.bIsActive != 1) {
            continue;
        }
        const JVQV_CODEC_DEC_STAT_S &s = d.stStat;
        (void)p("%2d  %2d  %8d  %6d  %6d  %3d  %6d  %6d  %6d  %6d  %3d  %3d  %8d  %3d  %4d%1s%4d  %3d  %6d  %2d\r\n",
                static_cast<int>(i), static_cast<int>(d.udwDecNo), static_cast<int>(s.ulDecOkNum),
                static_cast<int>(s.ulDecErrNum), static_cast<int>(s.ulDiscardNum), static_cast<int>(d.bFstIFrm),
                static_cast<int>(s.ulDecINum), static_cast<int>(s.ulNormalINum), static_cast<int>(s.ulOkINum),
                static_cast<int>(s.ulErrINum), static_cast<int>(s.ulDecFR), static_cast<int>(s.ulStmFr),
                static_cast<int>(s.ulVPOutNum), static_cast<int>(s.ulVPFR), static_cast<int>(s.ulWidth), "x",
                static_cast<int>(s.ulHeight), static_cast<int>(s.ulDecFreq), static_cast<int>(s.ulLostPkNum),
                static_cast<int>(s.ulIDRcompleteFlag));
        rows++;
    }
    Title(p, "Decoder Static Info END");
    return rows;
}

const char *MediaTypeName(u32 type)
{
    static const char *const kNames[] = { "YUV", "MJPEG", "H263", "H264", "H265", "UNKNOWN" };
    return type < sizeof(kNames) / sizeof(kNames[0]) ? kNames[type] : "UNKNOWN";
}

u32 PrintUvcStaticTable(Print &p)
{
    u32 rows = 0;
    Title(p, "UVC Static Info Begin");
    (void)p.Text("ENC  StmNo  Media   Discard    EncOK   EncERR   Skip   SendStm    IDR    Pnum   ImgNum  ImgFR  EncFR  "
                 "EncBT  EncFreq  W  x  H\r\n");
    for (u32 n = 0; n < UVC_MAX_STM_NUM; n++) {
        JVQV_CODEC_UVC_INFO_S u{};
        if (!UvcCopy(n, &u)) {
            JVQV_NULL_REPORT("uvcInfo");
            continue;
        }
        if (u.active == 0) {
            continue;
        }
        const JVQV_CODEC_ENC_STAT_S &s = u.stStat;
        const NuviVideoCodecPublicParam &pp = u.encParams.encParam.publicParam;
        (void)p("%2d  %4d  %7s  %6u  %9u  %7u  %5u  %8u  %5u  %6u  %7u  %5u  %3u  %7u  %4u  %7u  %3u\r\n",
                static_cast<int>(u.encParams.encParam.channelId), static_cast<int>(u.uvcStmNo), MediaTypeName(u.uvcMediaType),
                s.ulDiscardNum, s.ulEncOkCount, s.ulEncErrCount, s.ulSkipNum, s.ulEncSendStmOut, s.ulIDRRealNum,
                s.ulPFrameNum, s.ulImgNum, s.ulVPFramerate, s.ulEncFrameRate, s.ulRealBitRate, s.ulEncTime, pp.width,
                pp.height);
        rows++;
    }
    Title(p, "UVC Static Info END");
    return rows;
}

void History(Print &p, const char *title, const u32 (&values)[JVQV_CODEC_RUN_RING])
{
    Title(p, title);
    for (u32 i = 0; i < JVQV_CODEC_RUN_RING; i++) {
        (void)p("%4u ", values[i]);
        if ((i + 1) % kHistoryRow == 0) {
            (void)p.Text("\r\n");
        }
    }
    (void)p.Text("----------------------------------------------------------------------------\r\n");
}

void PrintEncRun(Print &p, u32 idx)
{
    JVQV_CODEC_ENC_INFO_S e{};
    if (!EncCopy(idx, &e)) {
        return;
    }
    (void)p("\r\nIDX %2u  ENC %2u\r\n", idx, e.stProcCfgInfo.udwEncNo);
    History(p, "ENC IMG TRANSFER TIME", e.pstEncRunInfo.stTransfer.audwValue);
    History(p, "ENC IMG TIME DIFF", e.pstEncRunInfo.stImgDiff.audwDiff);
    History(p, "ENC STM TIME DIFF", e.pstEncRunInfo.stStmDiff.audwDiff);
}

void PrintDecRun(Print &p, u32 idx)
{
    JVQV_CODEC_DEC_INFO_S d{};
    if (!DecCopy(idx, &d)) {
        return;
    }
    (void)p("\r\nIDX %2d  DEC %2d\r\n", static_cast<int>(idx), static_cast<int>(d.udwDecNo));
    History(p, "DEC IMG SEND TIME", d.stTiming.audwSendTime);
    History(p, "DEC IMG TIME DIFF", d.stTiming.audwImgTimeDiff);
    History(p, "DEC STM TIME DIFF", d.stTiming.audwStmTimeDiff);
}

bool CodecMsgLine(Print &p, u32 slot, const JVQV_S_MSG_RECORD &e)
{
    u8 b[8] = {};
    if ((e.msg.ulParam1 >> 32) == 0) {
        std::memcpy(b, &e.msg.ulParam1, sizeof(b));
    }
    const JVQV_S_SYSTIME &t = e.time;
    return p("%4u (%3u)%-6s(%3u)%-6s(%5u) %-40s %04x %02x-%02x-%02x-%02x %02x-%02x-%02x-%02x %4u "
             "%4u-%02u-%02u %02u:%02u:%02u.%03u\n",
             slot, e.msg.ulSenderPid, JVQV_GetTaskNameByTaskIndex(e.msg.ulSenderPid), e.recordTask,
             JVQV_GetTaskNameByTaskIndex(e.recordTask), e.msg.usMsgID, JVQV_GetMsgNameByMsgId(e.msg.usMsgID),
             e.msg.usSubMsgID, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], e.content, t.year, t.month, t.day,
             t.hour, t.minute, t.second, t.millisecond);
}

/* The write-queue timing record of a UVC stream, as the codec control keeps it. */
struct UvcWriteQueueTiming {
    u32 start;
    u32 minTimeDiff;
    u32 minPFrame;
    u32 maxTimeDiff;
    u32 maxPFrame;
    u32 pad;
    u64 stmTimeDiff[JVQV_CODEC_RUN_RING];
};
static_assert(sizeof(UvcWriteQueueTiming) <= JVQV_CODEC_UVC_WRITE_QUEUE_LEN, "within the codec's record");

const char kUvcStmInfoUsage[] =
    "example:\r\njvqv getUvcStmInfo <enum>\r\n >> <enum> : [0~7|null], uvcStmNo, print all if empty\r\n";

void UvcRows(Print &p, const char *title, const u32 (&values)[JVQV_CODEC_RUN_RING])
{
    (void)p("%s\r\n", title);
    for (u32 i = 0; i < JVQV_CODEC_RUN_RING; i++) {
        (void)p("%4u ", values[i]);
        if ((i + 1) % kHistoryRow == 0) {
            (void)p.Text("\r\n");
        }
    }
}

u32 PrintUvcStmInfo(Print &p, u32 n)
{
    const u8 *raw = JvqvCodecGetUvcWriteQueueInfo(n);
    if (raw == nullptr) {
        JVQV_ERR_TRACE("JvqvCodecGetUvcWriteQueueInfo failed, stmNo[%u]", n);
        return JVQV_ERR;
    }
    UvcWriteQueueTiming q{};
    std::memcpy(&q, raw, sizeof(q));
    (void)p("stmNo: %u  start: %u  minTimeDiff: %u - PFrame: %u  maxTimeDiff: %u - PFrame: %u\r\n", n, q.start,
            q.minTimeDiff, q.minPFrame, q.maxTimeDiff, q.maxPFrame);
    (void)p.Text("stm timeDiff(ms):\r\n");
    for (u32 i = 0; i < JVQV_CODEC_RUN_RING; i++) {
        (void)p("%6llu ", static_cast<unsigned long long>(q.stmTimeDiff[i]));
        if ((i + 1) % 10 == 0) {
            (void)p.Text("\r\n");
        }
    }
    p.Flush();
    JVQV_CODEC_UVC_INFO_S u{};
    if (!UvcCopy(n, &u)) {
        JVQV_NULL_REPORT("uvcInfo");
        return JVQV_ERR;
    }
    UvcRows(p, "img timeDiff(ms):", u.stRunInfo.stImgDiff.audwDiff);
    UvcRows(p, "img transfer timeDiff(ms):", u.stRunInfo.stTransfer.audwValue);
    (void)p.Text("----------------------------------------------------------------------------\r\n");
    p.Flush();
    return JVQV_OK;
}

/* The codec plug-ins of one direction at the given trace level. */
void SetDlopenTrace(bool enc, u32 level)
{
    NuviVideoDlopen *loader = GetDlHandle();
    if (loader == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "dlhandle");
        return;
    }
    for (u32 type = 0; type < NUVI_VIDEO_CODEC_TYPE_NUM; type++) {
        VideoCodecDynamicFun fun{};
        const u32 got = enc ? loader->UseEncDynamicFunction(type, &fun) : loader->UseDecDynamicFunction(type, &fun);
        if (got != JVQV_OK || fun.setDebugTrace == nullptr) {
            continue;
        }
        if (fun.setDebugTrace(level) == 0) {
            JVQV_INFO_TRACE(enc ? "Set EncTraceLevel success." : "Set DecTraceLevel success.");
        } else {
            JVQV_ERR_TRACE(enc ? "Set EncTraceLevel failed." : "Set DecTraceLevel failed.");
        }
    }
}

}  // namespace

extern "C" {

u32 JvqvDbgShowEncoderParams(u32 argc, char **argv, u32 connA, u32 connB)
{
    bool all = false;
    u32 channel = 0;
    if (!ChannelArg(argc, argv, JVQV_CODEC_ENC_NUM - 1, &all, &channel)) {
        return JVQV_ERR;
    }
    Print p(connA, connB);
    if (all) {
        bool printed = false;
        return PrintEncAll(p, &printed);
    }
    JVQV_CODEC_ENC_INFO_S e{};
    if (!EncCopy(channel, &e)) {
        return JVQV_ERR;
    }
    PrintEncInfo(p, channel, e);
    return JVQV_OK;
}

u32 JvqvDbgShowDecoderParams(u32 argc, char **argv, u32 connA, u32 connB)
{
    bool all = false;
    u32 channel = 0;
    if (!ChannelArg(argc, argv, JVQV_CODEC_DEC_NUM - 1, &all, &channel)) {
        return JVQV_ERR;
    }
    Print p(connA, connB);
    if (!all) {
        JVQV_CODEC_DEC_INFO_S d{};
        if (!DecCopy(channel, &d)) {
            return JVQV_ERR;
        }
        PrintDecInfo(p, channel, d);
        return JVQV_OK;
    }
    bool printed = false;
    for (u32 i = 0; i < JVQV_CODEC_DEC_NUM; i++) {
        JVQV_CODEC_DEC_INFO_S d{};
        if (!DecCopy(i, &d) || d.bIsActive != 1) {
            continue;
        }
        printed = true;
        (void)p("\r\nIDX  DEC  ACT  bFstIFrm\r\n%3d  %3d  %3d  %8d\r\n", static_cast<int>(i),
                static_cast<int>(d.udwDecNo), 1, static_cast<int>(d.bFstIFrm));
    }
    if (!printed) {
        (void)p.Text("\r\nNo any used dec channel, please check whether codecs have been created.\r\n");
    }
    return JVQV_OK;
}

u32 JVQV_DbgShowEncRCInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    (void)argv;
    if (argc != 0) {
        return JVQV_ERR;
    }
    Print p(connA, connB);
    (void)p.Text("\r\n----------Encoder RC Info Begin----------\r\n");
    bool any = false;
    for (u32 i = 0; i < JVQV_CODEC_ENC_NUM; i++) {
        JVQV_CODEC_ENC_INFO_S e{};
        if (!EncCopy(i, &e) || e.bIsActive != 1) {
            continue;
        }
        any = true;
        const JVQV_CODEC_RC_MONITOR_S &r = e.stRc;
        (void)p("ulEncIdx %8u ulEncNo %8u slEncTargetFR %8d slEncTargetBitR %8d\r\n", e.ulEncIdx,
                e.stProcCfgInfo.udwEncNo, r.slEncTargetFR, r.slEncTargetBitR);
        (void)p("slEncMinQpI %8d slEncMaxQpI %8d slEncMinQpP %8d slEncMaxQpP %8d\r\n", r.slEncMinQpI, r.slEncMaxQpI,
                r.slEncMinQpP, r.slEncMaxQpP);
        (void)p("PreFrameBits %8d slCurRateDiff %8d slPreRateDiff %8d CurBuffRateDiff %8d\r\n", r.PreFrameBits,
                r.slCurRateDiff, r.slPreRateDiff, r.CurBuffRateDiff);
        (void)p("PreBuffRateDiff %8d slHisRealBuff %8d slHisRefBuff %8d slPeriodHisBuff %8d\r\n", r.PreBuffRateDiff,
                r.slHisRealBuff, r.slHisRefBuff, r.slPeriodHisBuff);
        (void)p("AttenuationCoeff %8d ulRcPrcTimes %8u ulOverBitsFlag %8u slBitsPeriod %8d\r\n", r.AttenuationCoeff,
                r.ulRcPrcTimes, r.ulOverBitsFlag, r.slBitsPeriod);
        (void)p("slPeriodFrameNum %8d slCurOverTimes %8d ulIFrameDisMs %8u ulRcOutRatio %8u\r\n", r.slPeriodFrameNum,
                r.slCurOverTimes, r.ulIFrameDisMs, r.ulRcOutRatio);
        (void)p("fLastOverRatio %f fMaxOverRatio %f\r\n", static_cast<double>(r.fLastOverRatio),
                static_cast<double>(r.fMaxOverRatio));
    }
    if (!any) {
        (void)p.Text("\r\nNo any used enc channel, please check whether codecs have been created!\r\n\r\n");
        return JVQV_OK;
    }
    (void)p.Text("\r\n-----------------Encoder RC Info END---------------------\r\n\r\n");
    return JVQV_OK;
}

u32 JvqvDbgShowCodecsStaticInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    (void)argv;
    if (argc != 0) {
        JvqvDbgSendText(connA, connB, "example:\njvqv codecinfo : get codec info\n");
        return JVQV_OK;
    }
    Print p(connA, connB);
    const u32 enc = PrintEncStaticTable(p);
    const u32 dec = PrintDecStaticTable(p);
    p.Flush();
    const u32 uvc = PrintUvcStaticTable(p);
    p.Flush();
    if (enc == 0 && dec == 0 && uvc == 0) {
        (void)p.Text("\r\nNo any used enc or dec channel, please check whether codecs have been created!\r\n\r\n");
    }
    return JVQV_OK;
}

u32 JVQV_DbgShowCodecRunInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    const u32 side = argc >= 1 && argc <= 2 && argv != nullptr ? JVQV_Char2Uint(argv[0]) : JVQV_DBG_NOT_NUMBER;
    if (side > 1) {
        JvqvDbgSendText(connA, connB, g_jvqvCodecRunInfoUsage);
        return JVQV_OK;
    }
    const u32 count = side == 0 ? JVQV_CODEC_ENC_NUM : JVQV_CODEC_DEC_NUM;
    u32 first = 0;
    u32 last = count - 1;
    if (argc == 2) {
        first = argv[1] != nullptr ? JVQV_Char2Uint(argv[1]) : JVQV_DBG_NOT_NUMBER;
        if (first >= count) {
            return JVQV_ERR;
        }
        last = first;
    }
    Print p(connA, connB);
    for (u32 i = first; i <= last; i++) {
        side == 0 ? PrintEncRun(p, i) : PrintDecRun(p, i);
    }
    return JVQV_OK;
}

u32 JVQV_DbgSetCodecTimeFlag(u32 argc, char **argv, u32 connA, u32 connB)
{
    const char *word = argc == 1 && argv != nullptr ? argv[0] : nullptr;
    if (word != nullptr && (strcasecmp(word, "on") == 0 || strcasecmp(word, "off") == 0)) {
        const bool on = strcasecmp(word, "on") == 0;
        __atomic_store_n(&g_bCodecRunTime, on ? 1u : 0u, __ATOMIC_RELAXED);
        JvqvDbgSendText(connA, connB, on ? "jvqv codec time on\n" : "jvqv codec time off\n");
        JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv codectime %s", on ? "on" : "off");
        return JVQV_OK;
    }
    JvqvDbgSendText(connA, connB, "example:\njvqv codectime on|off\n");
    JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv codectime");
    return JVQV_OK;
}

u32 JVQV_DbgPrintCodecMsg(u32 argc, char **argv, u32 connA, u32 connB)
{
    if (argc != 1 || argv == nullptr || argv[0] == nullptr) {
        return JVQV_ERR;
    }
    const u32 asked = JVQV_Char2Uint(argv[0]);
    if (asked > JVQV_MSG_RECORD_NUM) {
        return JVQV_ERR;
    }
    u32 next = 0;
    if (JvqvGetCodecMsgRecord(0, nullptr, &next, nullptr) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, "Err: msg record is empty\n");
        return JVQV_OK;
    }
    Print p(connA, connB);
    const std::string dashes(130, '-');
    (void)p("want to get the number is  %u; all the number is  %u \n", asked, next);
    (void)p(" ID | SrcTask | DstTask |      Message ID                              |SubMsg|   Param1    |    Param2 "
            "  |content|      time\n%s\n",
            dashes.c_str());
    p.Flush();
    u32 wrapped = 0;
    (void)JvqvGetCodecMsgRecord(0, nullptr, &next, &wrapped);
    u32 n = 0;
    if (wrapped != 0) {
        n = asked == 0 ? JVQV_MSG_RECORD_NUM : asked;
    } else {
        n = asked == 0 || asked > next ? next : asked;
    }
    u32 slot = next == 0 ? JVQV_MSG_RECORD_NUM - 1 : next - 1;
    for (u32 i = 0; i < n; i++) {
        JVQV_S_MSG_RECORD e{};
        if (JvqvGetCodecMsgRecord(slot, &e, nullptr, nullptr) != JVQV_OK || !CodecMsgLine(p, slot, e)) {
            JVQV_ERR_TRACE("%s is %d.", "tempStrLen", static_cast<int>(i));
            break;
        }
        if ((i + 1) % kMsgLinesPerSend == 0) {
            p.Flush();
        }
        slot = slot == 0 ? JVQV_MSG_RECORD_NUM - 1 : slot - 1;
    }
    return JVQV_OK;
}

u32 JVQV_DbgAuxPageDetect(u32 argc, char **argv, u32 connA, u32 connB)
{
    char reply[64];
    if (argv != nullptr && argc == 1 && argv[0] != nullptr && strcasecmp(argv[0], "get") == 0) {
        (void)std::snprintf(reply, sizeof(reply), "g_ulJvqvAuxPageDetect = %u\n",
                            __atomic_load_n(&g_ulJvqvAuxPageDetect, __ATOMIC_RELAXED));
        JvqvDbgSendText(connA, connB, reply);
        JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv auxpagedetect get");
        return JVQV_OK;
    }
    if (argv != nullptr && argc == 2 && argv[0] != nullptr && strcasecmp(argv[0], "set") == 0) {
        const u32 v = argv[1] != nullptr ? JVQV_Char2Uint(argv[1]) : JVQV_DBG_NOT_NUMBER;
        if (v > 1) {
            JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv auxpagedetect set");
            return JVQV_ERR;
        }
        __atomic_store_n(&g_ulJvqvAuxPageDetect, v, __ATOMIC_RELAXED);
        (void)std::snprintf(reply, sizeof(reply), "set g_ulJvqvAuxPageDetect to %u\n", v);
        JvqvDbgSendText(connA, connB, reply);
        JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv auxpagedetect set %d",
                         static_cast<int>(v));
        return JVQV_OK;
    }
    JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv auxpagedetect");
    return JVQV_ERR;
}

u32 JvqvDbgSetMjpegQfactor(u32 argc, char **argv, u32 connA, u32 connB)
{
    const u32 q = argc == 1 && argv != nullptr && argv[0] != nullptr ? JVQV_Char2Uint(argv[0]) : JVQV_DBG_NOT_NUMBER;
    if (q < kMjpegQMin || q > kMjpegQMax) {
        JvqvDbgSendText(connA, connB, "input error. example:\njvqv setMjpegQfactor <enum>: [75~99], qfactor\r\n");
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv setMjpegQfactor");
        return JVQV_OK;
    }
    JvqvSetMjpegQfactor(q);
    char reply[64];
    (void)std::snprintf(reply, sizeof(reply), "jvqv set next mjpeg qfactor to %u\r\n", q);
    JvqvDbgSendText(connA, connB, reply);
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv setMjpegQfactor %u", q);
    return JVQV_OK;
}

void JVQV_DbgShowCodecTestInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    (void)argv;
    if (argc != 1) {
        JvqvDbgVidPrintShowHelp(connA, connB);
    }
    Print p(connA, connB);
    for (u32 page = 0; page < kDotPages; page++) {
        JVQV_TRACE(JVQV_TRACE_DEBUG, "lConnectionId[%d], lMode[%d]", static_cast<int>(connA),
                   static_cast<int>(connB));
        for (u32 line = 0; line < kLinesPerPage; line++) {
            const u32 i = (page * kLinesPerPage + line) * kDotsPerLine;
            u32 v[kDotsPerLine];
            for (u32 k = 0; k < kDotsPerLine; k++) {
                v[k] = __atomic_load_n(&g_ulJvqvtest[i + k], __ATOMIC_RELAXED);
            }
            if (!p("t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u\r\n", i, v[0], i + 1, v[1], i + 2, v[2],
                   i + 3, v[3], i + 4, v[4])) {
                JVQV_ERR_TRACE("%s is %d.", "tempStrLen", static_cast<int>(i));
                return;
            }
        }
        p.Flush();
    }
}

u32 SetCodecTraceLevel(char *out, char **argv, u32 connA, u32 connB)
{
    if (out == nullptr) {
        JVQV_NULL_REPORT("tmpOutputBuf");
        return JVQV_ERR;
    }
    if (argv == nullptr || argv[0] == nullptr) {
        JVQV_NULL_REPORT("pszArgv");
        return JVQV_ERR;
    }
    struct Level {
        const char *word;
        u32 level;
        const char *reply;
    };
    static const Level kLevels[] = {
        { "ERROR", 1, "jvqv error codectrace on\n" },     { "ERR", 1, "jvqv error codectrace on\n" },
        { "WARNING", 2, "jvqv warning codectrace on\n" }, { "WARN", 2, "jvqv warning codectrace on\n" },
        { "INFO", 3, "jvqv info codectrace on\n" },       { "DEBUG", 4, "jvqv debug codectrace on\n" },
        { "ALL", 3, "jvqv all codectrace on\n" },         { "OFF", 0, "jvqv codectrace OFF\n" },
    };
    for (const Level &l : kLevels) {
        if (std::strcmp(argv[0], l.word) != 0) {
            continue;
        }
        SetEncDlopenTrace(l.level);
        SetDecDlopenTrace(l.level);
        const int n = std::snprintf(out, kTraceReplyMax + 1, "%s", l.reply);
        if (n < 0) {
            JVQV_ERR_TRACE("snprintf_s failed!");
            return JVQV_ERR;
        }
        JvqvDbgSendText(connA, connB, out);
        return JVQV_OK;
    }
    JvqvDbgSendText(connA, connB, "example:\njvqv trace ERROR|WARNING|INFO|DEBUG|ALL|OFF\n");
    return JVQV_OK;
}

u32 JvqvDbugGetUvcStmInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    const u32 n = argc == 1 && argv != nullptr && argv[0] != nullptr ? JVQV_Char2Uint(argv[0]) : 0;
    if (argc > 1 || n >= UVC_MAX_STM_NUM) {
        JvqvDbgSendText(connA, connB, kUvcStmInfoUsage);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv getUvcStmInfo");
        return JVQV_OK;
    }
    Print p(connA, connB);
    (void)p.Text("\r\n---------------------------- uvc stm info ---------------------------------\r\n");
    if (argc == 1) {
        if (PrintUvcStmInfo(p, n) != JVQV_OK) {
            p.Flush();
            JvqvDbgSendText(connA, connB, kUvcStmInfoUsage);
            JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv getUvcStmInfo");
            return JVQV_OK;
        }
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed successfully: jvqv getUvcStmInfo %u", n);
        return JVQV_OK;
    }
    for (u32 i = 0; i < UVC_MAX_STM_NUM; i++) {
        if (PrintUvcStmInfo(p, i) != JVQV_OK) {
            JVQV_ERR_TRACE("JvqvPrintUvcStmInfo failed, stmNo[%u]", i);
        }
    }
    JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed successfully: jvqv getUvcStmInfo");
    return JVQV_OK;
}

void JVQV_DbgShowUvcEncRunInfo(u32 connA, u32 connB)
{
    Print p(connA, connB);
    for (u32 n = 0; n < kUvcRunStreams; n++) {
        JVQV_CODEC_UVC_INFO_S u{};
        if (!UvcCopy(n, &u)) {
            continue;
        }
        (void)p("\r\nUVC %2u  ENC %2u\r\n", n, u.encParams.encParam.channelId);
        History(p, "ENC IMG TRANSFER TIME", u.stRunInfo.stTransfer.audwValue);
        History(p, "ENC IMG TIME DIFF", u.stRunInfo.stImgDiff.audwDiff);
        History(p, "ENC STM TIME DIFF", u.stRunInfo.stStmDiff.audwDiff);
        p.Flush();
    }
}

void SetEncDlopenTrace(u32 level) { SetDlopenTrace(true, level); }
void SetDecDlopenTrace(u32 level) { SetDlopenTrace(false, level); }

void GetDecDotTrace(u32 *buffer, u32 len)
{
    if (buffer == nullptr || len == 0) {
        JVQV_ERR_TRACE("%s is NULL!", buffer == nullptr ? "buffer" : "bufferLen");
        return;
    }
    NuviVideoDlopen *loader = GetDlHandle();
    if (loader == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "dlhandle");
        return;
    }
    VideoCodecDynamicFun fun{};
    if (loader->UseDecDynamicFunction(kDotTraceCodecType, &fun) != JVQV_OK || fun.getDot == nullptr) {
        return;
    }
    i32 n = static_cast<i32>(len);
    if (fun.getDot(buffer, &n) == 0) {
        JVQV_INFO_TRACE("get dottrace success.");
    } else {
        JVQV_ERR_TRACE("get dottrace failed.");
    }
}

}  // extern "C"
