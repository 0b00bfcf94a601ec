// The encode-site pages: the overview of the 30 sites, a site's four detail
// texts and its newest network report, the FEC tables of the encode and the
// decode sites and the encoder ZovEVE page. Pages read the sites, their
// encoders and FEC objects with the sites' lock held, which the auto-mixer
// task holds while it handles a message; only the getters' records are
// copies.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "acm_encoder.h"
#include "acm_fec.h"
#include "aud_debug_cmds.h"
#include "aud_debug_site_cells.h"
#include "aud_debug_util.h"
#include "auds_codec_stream_process.h"
#include "auds_dectask.h"
#include "auds_enc_site.h"
#include "auds_sd_locn.h"
#include "jvq_zoveve.h"

using auddbg::Answer;
using auddbg::AreaAppend;
using auddbg::CellD;
using auddbg::CellF;
using auddbg::CellPort;
using auddbg::CellS;
using auddbg::CellU;
using auddbg::Fail;
using auddbg::Refuse;
using auddbg::Send;
using auddbg::SendBuff;
using auddbg::Snap;
using auddbg::Text;

namespace {

constexpr i32 kSiteMax = 29;
constexpr u32 kPageSize = 102400;
constexpr u32 kEncStatusBytes = sizeof(ACM_S_ENC_STATUS);

void OverviewPage(u32 wordA, u32 wordB)
{
    Text text(kPageSize);
    if (!text) {
        return;
    }
    AudStrBuff *t = text.get();
    AudStrBuffAppend(t, "Site bIsUse Protocol FecVer EncRate SampleRate ChnNum MaxTick MinTick VolGainLevel SendVolDb\r\n");
    for (u32 i = 0; i < AUD_ENC_SITE_NUM; i++) {
        const AudEncSiteInfo *s = AudEncGetSiteInfo(i);
        const i32 sendVol = Snap(s->SendVolRing[Snap(s->SendVolIdx) % AUD_ENC_SEND_VOL_SLOTS]);
        AudStrBuffAppend(t, "%-4u %-6u %-8u %-6u %-7u %-10u %-6u %-10u %-5u %-4d %-8.2f %u\r\n", i, Snap(s->InUse),
                         Snap(s->EncProtocol), Snap(s->FecVer), Snap(s->EncRate), Snap(s->EncSampleRate),
                         Snap(s->EncChnNum), Snap(s->MaxTick), Snap(s->MinTick),
                         static_cast<int>(Snap(s->volumeGainLevel)), static_cast<double>(Snap(s->volumeGainDB)),
                         static_cast<u32>(sendVol) & 0xFFu);
    }
    SendBuff(wordA, wordB, t);
}

void BasicPage(const AudEncSiteInfo *s, u32 site, u32 wordA, u32 wordB)
{
    Text text;
    const AudsCodecSiteUser *user = AudsCodecGetSiteUser(site, AUDS_CODEC_DIRECT_ENCODE);
    if (!text || user == nullptr) {
        Send(wordA, wordB, "Malloc Mem Fail\r\n");
        return;
    }
    AudStrBuff *t = text.get();
    CellU(t, "InUse", Snap(s->InUse));
    CellU(t, "| SiteIndex", Snap(s->SiteIndex));
    CellPort(t, "| CodecPort", Snap(user->CodecPort));
    CellS(t, "EncProtocol", auddbg::ProtocolName(Snap(s->EncProtocol)));
    CellS(t, "| EncSampleRate", auddbg::SampleRateName(Snap(s->EncSampleRate)));
    CellU(t, "| EncRate[kbps]", Snap(s->EncRate), true);
    CellS(t, "EncChnNum", auddbg::ChannelName(Snap(s->EncChnNum)));
    CellU(t, "| EncErrChnNumCnt", Snap(s->EncErrChnNumCnt));
    CellU(t, "| MaxTick", Snap(s->MaxTick), true);
    CellU(t, "MinTick", Snap(s->MinTick));
    CellU(t, "| NeedMix", Snap(s->NeedMix));
    CellU(t, "| HoldEnc", Snap(s->HoldEnc), true);
    CellU(t, "HoldTims[*20ms]", Snap(s->HoldTims));
    CellU(t, "| inLoop", Snap(s->inLoop));
    CellU(t, "| loopDstChannel", Snap(s->loopDstChannel), true);
    CellU(t, "getDtmfCodeCnt", Snap(s->getDtmfCodeCnt));
    CellU(t, "| InConfCnt[*20ms]", Snap(s->InConfCnt), true);
    auddbg::VolumeLines(t, s->VolSlotPeak, Snap(s->VolSlotRead), Snap(s->VolSlotWrite), s->volInfo);
    SendBuff(wordA, wordB, t);
}

void SendingPage(const AudEncSiteInfo *s, u32 wordA, u32 wordB)
{
    Text text(kPageSize);
    if (!text) {
        return;
    }
    AudStrBuff *t = text.get();
    AudStrBuffAppend(t, "\n%-20s: %-20u", "SpkMute", Snap(s->SpkMute));
    CellU(t, "| PTVal", Snap(s->PTVal));
    CellU(t, "| bUseFecEnc", Snap(s->bUseFecEnc), true);
    CellU(t, "bEnableFec", Snap(s->bEnableFec));
    CellU(t, "| FecPTVal", Snap(s->FecPTVal));
    CellU(t, "| FecVer", Snap(s->FecVer), true);
    CellU(t, "RtpSeq", Snap(s->RtpSeq));
    CellU(t, "| EncStatus", Snap(s->EncStatus));
    CellU(t, "| NeedSend2833Pkt", Snap(s->NeedSend2833Pkt), true);
    CellU(t, "SendFrameLen", Snap(s->SendFrameLen));
    CellF(t, "| SendTimeLen", Snap(s->SendTimeLen));
    CellU(t, "| TimeStampOffset", Snap(s->TimeStampOffset), true);
    CellU(t, "TimeStamp", Snap(s->TimeStamp));
    CellU(t, "| SndRtpSucTimes", Snap(s->SndRtpSucTimes));
    CellU(t, "| SndRtpFailTimes", Snap(s->SndRtpFailTimes), true);
    CellU(t, "SndFecSucTimes", Snap(s->SndFecSucTimes));
    CellU(t, "| SndFecFailTimes", Snap(s->SndFecFailTimes));
    CellU(t, "| snd2833RtpSucTimes", Snap(s->snd2833RtpSucTimes), true);
    CellU(t, "snd2833RtpFailTimes", Snap(s->snd2833RtpFailTimes));
    CellU(t, "| ulDropPktNum", Snap(s->ulDropPktNum));
    CellU(t, "| WritePos", Snap(s->WritePos), true);
    CellU(t, "InDataBufFull", Snap(s->InDataBufFull));
    CellU(t, "| bRTPEncrypt", Snap(s->bRTPEncrypt));
    CellU(t, "| ulTimeStampExt", Snap(s->ulTimeStampExt), true);
    CellU(t, "uwRtpSeqExt", Snap(s->uwRtpSeqExt));
    CellD(t, "| lVolAvg", Snap(s->lVolAvg));
    auto *fec = static_cast<AcmFecEncObj *>(Snap(s->fecEncHandle));
    if (fec != nullptr) {
        AcmFecEncStatus st = {};
        (void)AcmFec_EncCtrl(fec, 0, &st);
        CellU(t, "| FEC CBB bEnableFec", st.mode, true);
        CellS(t, "FEC CBB enMakeMode", auddbg::FecMakeModeName(st.makeMode));
    }
    SendBuff(wordA, wordB, t);
}

void ZovEvePage(const AudEncSiteInfo *s, u32 wordA, u32 wordB)
{
    Text text(kPageSize);
    if (!text) {
        return;
    }
    AudStrBuff *t = text.get();
    const u32 fec3 = Snap(s->zovEveSetup.fec3Enable);
    AudStrBuffAppend(t, "\n\n**** ZovEVE Enc Info start ****\r\n");
    CellU(t, "ZovEVEEnable", Snap(s->ZovEVEEnable));
    CellD(t, "| AutoEnable", Snap(s->AudEncZovEVEParams.AutoEnable));
    CellD(t, "| FEC3.0Enable", static_cast<i32>(fec3), true);
    CellU(t, "RedPT", Snap(s->RedPT));
    CellD(t, "| REDDepth", Snap(s->AudEncZovEVEParams.REDDepth));
    CellD(t, "| volumeEnable", static_cast<i32>(Snap(s->volumeEnable)), true);
    CellD(t, "volumeGainLevel", static_cast<i32>(Snap(s->volumeGainLevel)));
    AudStrBuffAppend(t, "%-20s: %-20.2f", "| volumeGainDB", static_cast<double>(Snap(s->volumeGainDB)));
    CellD(t, "| volumeGainValue", static_cast<i32>(Snap(s->volumeGainValue)), true);
    CellU(t, "sendDataMask", Snap(s->sendDataMask));
    CellU(t, "| sendVolMask", Snap(s->sendVolMask));
    CellD(t, "| lTimestampFlag", static_cast<i32>(Snap(s->lTimestampFlag)), true);
    CellU(t, "RecvRtcpCnt", Snap(s->RecvRtcpCnt));
    CellU(t, "| ParseErrRtcpCnt", Snap(s->ParseErrRtcpCnt));
    CellU(t, "| RcvDelayPackAPPCnt", Snap(s->RcvDelayPackAPPCnt), true);
    CellU(t, "RecvDelayBitrateCnt", Snap(s->RecvDelayBitrateCnt));
    CellD(t, "| doaEnable", static_cast<i32>(Snap(s->doaEnable)));
    CellD(t, "| sdlocnAngle", static_cast<i16>(Snap(g_sdlocnAngle)), true);
    if (fec3 != 0) {
        Fec3EncParams p = {};
        if (JVQ_ZovEVE_GetFec3EncParams(static_cast<ZovEVEInstance *>(Snap(s->zovEveHandle)), &p) == 0) {
            AudStrBuffAppend(t, "\n\n**** ZovEVE Enc FEC3 start ****\r\n");
            CellU(t, "curRedIdx", p.ulRow);
            AudStrBuffAppend(t, "%-20s: %-2u/%-10u", "| sendPktNum/maxContLossNum", p.ulFrPackets, p.ulLastBurst);
            CellU(t, "| validRtpPktNum", p.ulBlockSize, true);
            CellU(t, "redDepth", p.ulLevel);
            CellU(t, "| redRate", p.ulWords);
            CellU(t, "| preFinishNum", p.ulLastFlagged, true);
            CellU(t, "curFinishNum", 0);
            AudStrBuffAppend(t, "%-20s: %-20.1f", "| noBlockThreshold", p.dBwFactor);
            CellU(t, "| fec3StableSendNum", 0, true);
            AudStrBuffAppend(t, "%-20s: %-20.1f", "fec3BlockRate", p.dLastRatio);
            AudStrBuffAppend(t, "%-20s: %-20.1f", "| fec3HisAvgBlockRate", p.dLastMax);
            CellU(t, "| fec3ShortEMALossRate", static_cast<u32>(p.dFastLoss), true);
            CellU(t, "fec3LongEMALossRate", static_cast<u32>(p.dSlowLoss));
            CellU(t, "| fec3HisAvgLossRate", p.ulLastLoss);
            CellU(t, "| fec3MaxContLossNum", p.ulLastBurst, true);
        }
        CellU(t, "fec3TotalSendSucNum", Snap(s->fec3TotalSendSucNum));
        CellU(t, "| fec3TotalSendFailNum", Snap(s->fec3TotalSendFailNum));
    }
    SendBuff(wordA, wordB, t);
}

void EncInfoPage(const AudEncSiteInfo *s, u32 wordA, u32 wordB)
{
    Text text(kPageSize);
    ACM_S_ENC_STATUS st;
    memset(&st, 0, sizeof(st));
    auto *enc = static_cast<ACM_S_ENC_OBJ *>(Snap(s->encHandle));
    if (!text || enc == nullptr || AcmEnc_Control(enc, ACM_ENC_CMD_GET_STATUS, 0, &st, kEncStatusBytes) != 0) {
        return;
    }
    AudStrBuff *t = text.get();
    const ACM_S_ENC_INFO &info = st.stEncInfo;
    AudStrBuffAppend(t, "\n\n*** Start: Info From Acm Enc ***\r\n");
    CellU(t, "pcol", info.enProtocol);
    CellU(t, "| enSampleRate", info.enSampleRate);
    CellU(t, "| enBitrate", info.enBitrate, true);
    AudStrBuffAppend(t, "%-20s: 0x%-18x", "enTrack", info.enTrack);
    CellU(t, "| EncCnt", st.ulFrameCount);
    CellU(t, "| enG7221CCodeMode", info.enG7221CCodeMode, true);
    CellU(t, "enAllocMemMode", st.enAllocMemMode);
    CellU(t, "| ulFrameLen", st.ulFrameLen);
    AudStrBuffAppend(t, "\n\n******** For AACLD START ********\r\n");
    CellU(t, "enAacldBitrateMode", info.enAacldBitrateMode);
    CellU(t, "| enLatmBandMode", info.enLatmBandMode);
    CellU(t, "| enPktMode", info.enPktMode, true);
    CellU(t, "enWinType", info.enWinType);
    CellU(t, "| ulSubFrameNum", info.ulSubFrameNum);
    CellU(t, "| ulObjectType", info.ulObjectType, true);
    CellD(t, "lObjMemSize", st.stMemInfo.lObjMemSize);
    CellD(t, "| lPersistMemSize", st.stMemInfo.lPersistMemSize);
    CellD(t, "| lScratchMemSize", st.stMemInfo.lScratchMemSize, true);
    CellU(t, "AACLDSubFrameNum", Snap(s->ulSubFrameNum));
    CellS(t, "| AACLDPktMode", auddbg::AacldPktName(Snap(s->enPktMode)));
    CellS(t, "| AACLDLatmBandMode", auddbg::AacldBandName(Snap(s->enLatmBandMode)), true);
    CellS(t, "AACLDBRMode", auddbg::AacldRateModeName(Snap(s->enAacldBitrateMode)));
    CellS(t, "| AACLDWinType", auddbg::AacldWindowName(Snap(s->enWinType)));
    CellS(t, "| G7221CCodeMode", auddbg::G7221cModeName(Snap(s->enG7221CCodeMode)), true);
    SendBuff(wordA, wordB, t);
}

void ReportText(u32 site, u32 wordA, u32 wordB)
{
    std::unique_ptr<char[]> area(new (std::nothrow) char[AUD_DBG_TEXT_SIZE]());
    if (area == nullptr) {
        return;
    }
    const u32 length = AudEncPrintNewestReportInfo(site, area.get(), AUD_DBG_TEXT_SIZE);
    if (length >= 1 && length < AUD_DBG_TEXT_SIZE) {
        area[AUD_DBG_TEXT_SIZE - 1] = '\0';
        Send(wordA, wordB, area.get());
    }
}

}  // namespace

extern "C" {

i32 AudDbgGetEncSite(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const auddbg::EncSitesLock held;
    if (argc == 0) {
        OverviewPage(wordA, wordB);
        return 0;
    }
    if (argc >= 2) {
        return Answer(wordA, wordB, "invalid param\r\n", 0);
    }
    i32 site = 0;
    if (argv == nullptr || !auddbg::IntArg(argv[0], 0, kSiteMax, &site)) {
        return Refuse(wordA, wordB);
    }
    const AudEncSiteInfo *s = AudEncGetSiteInfo(static_cast<u32>(site));
    if (Snap(s->InUse) != 1) {
        Send(wordA, wordB, "Enc Site Isn't In Use!!!!");
    } else {
        BasicPage(s, static_cast<u32>(site), wordA, wordB);
        SendingPage(s, wordA, wordB);
        ZovEvePage(s, wordA, wordB);
        EncInfoPage(s, wordA, wordB);
    }
    ReportText(static_cast<u32>(site), wordA, wordB);
    return 0;
}

u32 AudDbgEncSiteFecStus(char *area)
{
    const char *fn = "AudDbgEncSiteFecStus";
    if (area == nullptr) {
        return AUD_DBG_FAIL;
    }
    area[0] = '\0';
    if (!AreaAppend(area, AUD_DBG_TEXT_SIZE, fn, "EncSite Enable Redundancy\r\n")) {
        return AUD_DBG_FAIL;
    }
    for (u32 i = 0; i < AUD_ENC_SITE_NUM; i++) {
        const AudEncSiteInfo *s = AudEncGetSiteInfo(i);
        auto *fec = static_cast<AcmFecEncObj *>(Snap(s->fecEncHandle));
        if (Snap(s->InUse) != 1 || fec == nullptr) {
            continue;
        }
        AcmFecEncStatus st = {};
        const u32 ret = AcmFec_EncCtrl(fec, 0, &st);
        if (ret != 0) {
            (void)snprintf(area, AUD_DBG_TEXT_SIZE, "AcmFec_EncCtrl() failed, ret<%#x>\r\n", ret);
            return AUD_DBG_FAIL;
        }
        if (!AreaAppend(area, AUD_DBG_TEXT_SIZE, fn, "%-7u %-6u %-10u\r\n", i, st.mode, st.makeMode)) {
            return AUD_DBG_FAIL;
        }
    }
    return 0;
}

u32 AudDbgDecSiteFecStus(char *area)
{
    const char *fn = "AudDbgDecSiteFecStus";
    if (area == nullptr) {
        return AUD_DBG_FAIL;
    }
    area[0] = '\0';
    if (!AreaAppend(area, AUD_DBG_TEXT_SIZE, fn, "DecSite Enable\r\n")) {
        return AUD_DBG_FAIL;
    }
    for (u32 i = 0; i < AUD_DEC_SITE_NUM; i++) {
        const AudDecSiteInfo *s = AudDecGetSiteInfo(i);
        auto *fec = static_cast<AcmFecDecObj *>(Snap(s->acmFecDecHandle));
        if (Snap(s->InUse) != 1 || fec == nullptr) {
            continue;
        }
        u32 enable = 0;
        const u32 ret = AcmFec_DecCtrl(fec, 0, &enable);
        if (ret != 0) {
            (void)snprintf(area, AUD_DBG_TEXT_SIZE, "AcmFec_DecCtrl() failed, ret<%#x>\r\n", ret);
            return AUD_DBG_FAIL;
        }
        if (!AreaAppend(area, AUD_DBG_TEXT_SIZE, fn, "%-7u %-6u\r\n", i, enable)) {
            return AUD_DBG_FAIL;
        }
    }
    return 0;
}

i32 AudDbgGetFecStatus(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const auddbg::EncSitesLock encHeld;
    const auddbg::DecSitesLock decHeld;
    if (argc != 1 || argv == nullptr || !auddbg::ArgFits(argv[0]) ||
        !AudioVerifyIntLimit(argv[0], INT32_MIN, INT32_MAX)) {
        return Fail();
    }
    const i32 side = AudioStrToInt(argv[0], 0);
    if (side != 0 && side != 1) {
        return Answer(wordA, wordB, "Wrong Comand.\r\n", Fail());
    }
    std::unique_ptr<char[]> area(new (std::nothrow) char[AUD_DBG_TEXT_SIZE]());
    if (area == nullptr) {
        return Answer(wordA, wordB, "Malloc Mem Fail\r\n", Fail());
    }
    const u32 ret = side == 1 ? AudDbgDecSiteFecStus(area.get()) : AudDbgEncSiteFecStus(area.get());
    Send(wordA, wordB, area.get());
    return ret == 0 ? 0 : Fail();
}

// The encoder ZovEVE page of a status (11 words) appended to the area.
NUVI_API u32 AudDbgEncZoveveInfoDetail(char *area, const AudEncSiteInfo *s, const u32 *w, u8 redPt)
{
    const char *fn = "AudDbgEncZoveveInfoDetail";
    const size_t n = AUD_DBG_TEXT_SIZE;
    if (area == nullptr || s == nullptr || w == nullptr) {
        return AUD_DBG_FAIL;
    }
    const bool ok =
        AreaAppend(area, n, fn, "iver:             [%d]\r\n", static_cast<int>(w[10])) &&
        AreaAppend(area, n, fn, "iSendBW:          [%d]\r\n", static_cast<int>(w[0])) &&
        AreaAppend(area, n, fn, "iSendSeq:         [%d]\r\n", static_cast<int>(w[1])) &&
        AreaAppend(area, n, fn, "iSendTotalNum:    [%d]\r\n", static_cast<int>(w[2])) &&
        AreaAppend(area, n, fn, "iRedDepth:        [%d]\r\n", static_cast<int>(w[4])) &&
        AreaAppend(area, n, fn, "iRedDelay:        [%d]\r\n", static_cast<int>(w[5])) &&
        AreaAppend(area, n, fn, "iRecvRtcpCnt:     [%d]\r\n", static_cast<int>(w[6])) &&
        AreaAppend(area, n, fn, "iErrRtcpCnt:      [%d]\r\n", static_cast<int>(w[7])) &&
        AreaAppend(area, n, fn, "packAppDelayCnt:  [%u]\r\n", Snap(s->RcvDelayPackAPPCnt)) &&
        AreaAppend(area, n, fn, "bitrateDelayCnt:  [%u]\r\n", Snap(s->RecvDelayBitrateCnt)) &&
        AreaAppend(area, n, fn, "iLostRate:        [%d]\r\n", static_cast<int>(w[8])) &&
        AreaAppend(area, n, fn, "iDelay:           [%d]\r\n", static_cast<int>(w[9])) &&
        AreaAppend(area, n, fn, "enEncRate:        [%uk]\r\n", Snap(s->EncRate)) &&
        AreaAppend(area, n, fn, "RtpInPt:          [%d]\r\n", static_cast<int>(w[3])) &&
        AreaAppend(area, n, fn, "ZovEVERedPt:      [%u]\r\n", static_cast<u32>(redPt));
    return ok ? 0 : AUD_DBG_FAIL;
}

i32 AudDbgGetEncZoveveInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const auddbg::EncSitesLock held;
    i32 site = 0;
    if (argc != 1 || argv == nullptr || !auddbg::IntArg(argv[0], 0, kSiteMax, &site)) {
        return Refuse(wordA, wordB);
    }
    std::unique_ptr<char[]> area(new (std::nothrow) char[AUD_DBG_TEXT_SIZE]());
    if (area == nullptr) {
        return Answer(wordA, wordB, "Malloc Mem Fail\r\n", Fail());
    }
    const AudEncSiteInfo *s = AudEncGetSiteInfo(static_cast<u32>(site));
    if (Snap(s->InUse) != 1) {
        (void)snprintf(area.get(), AUD_DBG_TEXT_SIZE, "Site [%u] not inUse", static_cast<u32>(site));
    } else if (Snap(s->ZovEVEEnable) == 1) {
        u32 status[JVQ_ZOVEVE_ENC_STATUS_WORDS] = {};
        u8 redPt = 0;
        auto *zov = static_cast<ZovEVEInstance *>(Snap(s->zovEveHandle));
        (void)JVQ_ZovEVE_GetEncStatus(zov, status);
        (void)JVQ_ZovEVE_GetRedPt(zov, &redPt);
        (void)AudDbgEncZoveveInfoDetail(area.get(), s, status, redPt);
    } else {
        (void)snprintf(area.get(), AUD_DBG_TEXT_SIZE, "EncZoveve is Not Enabled, Site [%u]", static_cast<u32>(site));
    }
    Send(wordA, wordB, area.get());
    return 0;
}

}  // extern "C"
