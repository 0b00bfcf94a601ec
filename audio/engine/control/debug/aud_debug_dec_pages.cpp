// The decode-site pages: the overview of the 30 sites, a site's four detail
// texts, the jitter table and detail, the AJB statistics and running
// parameters, the decoder ZovEVE page, and the commands that set a site's
// remote ZovEVE enable and its AJB out-of-order threshold. The pages read
// the decode task's records as they are (snapshots); only the getters'
// records are copies.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "acm_decoder.h"
#include "acm_fjb.h"
#include "aud_debug_cmds.h"
#include "aud_debug_site_cells.h"
#include "aud_debug_util.h"
#include "auds_codec_stream_process.h"
#include "auds_dectask.h"
#include "jvq_jb.h"
#include "jvq_zoveve.h"

using auddbg::Answer;
using auddbg::AreaAppend;
using auddbg::CellD;
using auddbg::CellF;
using auddbg::CellPort;
using auddbg::CellS;
using auddbg::CellU;
using auddbg::CellX;
using auddbg::Fail;
using auddbg::Refuse;
using auddbg::Send;
using auddbg::SendBuff;
using auddbg::Snap;
using auddbg::Text;

namespace {

using SitesLock = auddbg::DecSitesLock;

constexpr i32 kSiteMax = 29;
constexpr u32 kPageSize = 102400;

bool SiteArg(u32 argc, char **argv, i32 *site)
{
    return argc == 1 && argv != nullptr && auddbg::IntArg(argv[0], 0, kSiteMax, site);
}

void OverviewPage(u32 wordA, u32 wordB)
{
    Text text(kPageSize);
    if (!text) {
        return;
    }
    AudStrBuff *t = text.get();
    AudStrBuffAppend(t, "Site bIsUse Protocol FecVer DecRate SampleRate ChnNum MaxTick MinTick volume\r\n");
    for (u32 i = 0; i < AUD_DEC_SITE_NUM; i++) {
        const AudDecSiteInfo *s = AudDecGetSiteInfo(i);
        AudStrBuffAppend(t, "%-4u %-6d %-8d %-6d %-7d %-10u %-6d %-7u %-10u %-10d\r\n", i,
                         static_cast<int>(Snap(s->InUse)), static_cast<int>(Snap(s->DecProtocol)),
                         static_cast<int>(Snap(s->FecVer)), static_cast<int>(Snap(s->DecRate)), Snap(s->DecSampleRate),
                         static_cast<int>(Snap(s->DecChnNum)), Snap(s->MaxTick), Snap(s->MinTick),
                         static_cast<int>(Snap(s->volumeValue)));
    }
    SendBuff(wordA, wordB, t);
}

// The decoder's own status; false when it cannot be read.
bool DecStatus(const AudDecSiteInfo *s, ACM_S_DEC_STATUS *status)
{
    memset(status, 0, sizeof(*status));
    auto *dec = static_cast<ACM_S_DEC_OBJ *>(Snap(s->acmDecHandle));
    return dec != nullptr && AcmDec_Control(dec, ACM_DEC_CMD_GET_STATUS, 0, status, sizeof(*status)) == 0;
}

void BasicPage(const AudDecSiteInfo *s, u32 site, u32 wordA, u32 wordB)
{
    Text text(kPageSize);
    const AudsCodecSiteUser *user = AudsCodecGetSiteUser(site, AUDS_CODEC_DIRECT_DECODE);
    ACM_S_DEC_STATUS status;
    if (!text || user == nullptr || !DecStatus(s, &status)) {
        Send(wordA, wordB, "AcmDec_Control Failed!");
        return;
    }
    AudStrBuff *t = text.get();
    CellU(t, "InUse", Snap(s->InUse));
    CellU(t, "| SiteIndex", Snap(s->SiteIndex));
    CellPort(t, "| CodecPort", Snap(user->CodecPort));
    CellS(t, "DecProtocol", auddbg::ProtocolName(Snap(s->DecProtocol)));
    CellS(t, "| DecSampleRate", auddbg::SampleRateName(Snap(s->DecSampleRate)));
    CellU(t, "| DecRate(kbps)", Snap(s->DecRate), true);
    CellS(t, "DecChnNum", auddbg::ChannelName(Snap(s->DecChnNum)));
    CellU(t, "| holdDec", Snap(s->holdDec));
    CellU(t, "| holdCnt", Snap(s->holdCnt), true);
    CellU(t, "MaxTick", Snap(s->MaxTick));
    CellU(t, "| MinTick", Snap(s->MinTick));
    CellU(t, "| Is1V1A", Snap(s->Is1V1A), true);
    CellU(t, "NeedMix", Snap(s->NeedMix));
    CellU(t, "| inLoop", Snap(s->inLoop));
    CellU(t, "| NeedMix", Snap(s->NeedMix), true);
    CellU(t, "continuousLostCnt", Snap(s->continuousLostCnt));
    CellU(t, "| DecAdapat", Snap(s->DecAdapat));
    CellU(t, "| GetDecInfoCnt", Snap(s->GetDecInfoCnt), true);
    CellU(t, "InConfCnt", Snap(s->confFrameCnt));
    CellU(t, "| DefJittNum", Snap(s->DefJittNum));
    CellD(t, "| volAvg", Snap(s->volAvg), true);
    SendBuff(wordA, wordB, t);
}

void ZovEveCells(AudStrBuff *t, const AudDecSiteInfo *s, u32 site)
{
    const u32 fec3 = Snap(s->FecVer) == 3 ? 1u : 0u;
    AudStrBuffAppend(t, "\n**** ZovEVE Dec Info start ****\r\n");
    CellU(t, "zovEVEEnable", Snap(s->zovEVEEnable));
    CellU(t, "| redPT", Snap(s->redPT));
    CellD(t, "| FEC3.0Enable", static_cast<i32>(fec3), true);
    // The receiver takes no automatic mode of its own.
    CellD(t, "bAutoEnable", 0);
    CellD(t, "| volumeEnable", static_cast<i32>(Snap(s->volumeEnable)));
    CellD(t, "| volumeNum", static_cast<i32>(Snap(s->volumeNum)), true);
    CellD(t, "volumeValue", static_cast<i32>(Snap(s->volumeValue)));
    CellU(t, "| rtcpSendCnt", Snap(s->rtcpSendCnt));
    Fec3DecParams fec = {};
    auto *zov = static_cast<ZovEVEInstance *>(Snap(s->zovEveHandle));
    if (fec3 != 0 && JVQ_ZovEVE_GetFec3DecParams(zov, &fec) == 0) {
        AudStrBuffAppend(t, "\n**** ZovEVE Dec FEC3 start ****\r\n");
        CellU(t, "recvTime", 0);
        CellU(t, "| blockStatStartTime", 0);
        CellU(t, "| stableSendNum", fec.ulFlaggedCount, true);
        CellU(t, "unstableSendNum", fec.ulUnflaggedCount);
        CellU(t, "| ipLossRate", fec.ulChannelLossRate / 10);
        CellU(t, "| dataLossRate", fec.ulMediaLossRate / 10, true);
        CellU(t, "totalDataPackLossNum", fec.ulMediaLost);
        CellU(t, "| ipMaxContinueLossNum", static_cast<u16>(fec.ulMediaBursts));
    }
    (void)AudDecPrintNewestReportInfo(site, t);
}

void VolumePage(const AudDecSiteInfo *s, u32 wordA, u32 wordB)
{
    Text text(kPageSize);
    if (!text) {
        return;
    }
    AudStrBuff *t = text.get();
    auddbg::VolumeLines(t, s->volHistory, Snap(s->volReadPos), Snap(s->volWritePos), s->volInfo);
    AudStrBuffAppend(t, "\n%-20s: %-20u", "LostPktCnt[By AJB]", Snap(s->BadPktCnt));
    CellU(t, "| RcvPktCnt", Snap(s->rcvPktCnt));
    CellU(t, "| RcvRtpCnt", Snap(s->rcvRtpPktCnt), true);
    CellU(t, "RcvFecCnt", Snap(s->rcvFecPktCnt));
    CellU(t, "| FecRecoverPktCnt", Snap(s->fecRecoverCnt));
    CellU(t, "| DropRtpCnt", Snap(s->dropPktCnt), true);
    CellU(t, "ProRtpCnt", Snap(s->GoodPktCnt));
    CellU(t, "| beDriveCnt", Snap(s->outTickCnt));
    CellU(t, "| DecProCnt", Snap(s->decFrameCnt), true);
    CellS(t, "G7221CCodeMode", auddbg::G7221cModeName(Snap(s->g7221cCodeMode)));
    CellU(t, "| MicMute", Snap(s->bMicMute));
    CellU(t, "| PTVal", Snap(s->PTVal), true);
    CellU(t, "enableFec", Snap(s->useFecDec));
    CellU(t, "| FecPTVal", Snap(s->FecDecRtpPt));
    CellU(t, "| FecVer", Snap(s->FecVer), true);
    CellU(t, "EnablePLC", Snap(s->enablePLC));
    CellU(t, "| DecDelay(10ms)", AudDecGetTaskWord(AUD_DEC_TW_JIT_DELAY + Snap(s->SiteIndex)));
    CellU(t, "| FrameLen", Snap(s->ulSendFrameLen), true);
    CellF(t, "packTimeLen", Snap(s->packTimeLen));
    CellU(t, "| Enable Ajb", Snap(s->enableAjb));
    JbRunParams run = {};
    auto *ajb = static_cast<JbInstance *>(Snap(s->acmAjbHandle));
    const u32 mode = ajb != nullptr && JVQ_JB_GetRunParams(ajb, &run) == 0 ? run.usAJBMode : AJB_FIXED_MODE;
    CellS(t, "| AjbWorkMode", auddbg::AjbModeName(mode), true);
    CellX(t, "ssrc", Snap(s->lastSsrc));
    CellU(t, "| lastPeriodLossRate", Snap(s->jittPeriodLostRate));
    CellU(t, "| remainMonoSampNum", Snap(s->pcmCredit), true);
    CellU(t, "unStdRtpTimes", 0);
    CellU(t, "| expectPktSize", Snap(s->expectPktSize));
    CellU(t, "| pktBuffPos", 0, true);
    SendBuff(wordA, wordB, t);
}

void DecInfoPage(const AudDecSiteInfo *s, u32 wordA, u32 wordB)
{
    Text text(kPageSize);
    ACM_S_DEC_STATUS st;
    if (!text || !DecStatus(s, &st)) {
        Send(wordA, wordB, "AcmDec_Control Failed!");
        return;
    }
    AudStrBuff *t = text.get();
    const ACM_S_DEC_INFO &info = st.stDecInfo;
    const ACM_S_DEC_MEM_INFO &mem = st.stMemInfo;
    CellU(t, "rcvAdaptPktCnt", Snap(s->rcvAdaptPktCnt));
    CellU(t, "| decAdaptCnt", Snap(s->decAdaptCnt));
    CellU(t, "| codeLen", Snap(s->codeLen), true);
    CellU(t, "rcvEq", Snap(s->rcvEq));
    CellU(t, "| decOkCnt", Snap(s->decOkCnt));
    AudStrBuffAppend(t, "\n\n****Start: Info From Acm Dec****\r\n");
    CellU(t, "enProtocol", info.enProtocol);
    CellU(t, "| enSampleRate", info.enSampleRate);
    CellU(t, "| enBitrate", info.enBitrate, true);
    CellX(t, "enTrack", info.enTrack);
    CellU(t, "| enablePLC", info.bEnablePlc);
    CellF(t, "| packTimeLen", info.fPackTimeLen, true);
    CellD(t, "lObjMemSize", mem.lObjMemSize);
    CellD(t, "| lPersistMemSize", mem.lPersistMemSize);
    CellD(t, "| lScratchMemSize", mem.lScratchMemSize, true);
    CellD(t, "lLtpPlcMemSize", mem.lReserved);
    CellD(t, "| lPlcBaseMemSize", mem.lPlcBaseMemSize);
    CellD(t, "| lPlcMdctMemSize", mem.lPlcMdctMemSize, true);
    CellD(t, "enAllocMemMode", static_cast<i32>(st.enAllocMemMode));
    CellU(t, "| frameLen", st.ulFrameLen, true);
    AudStrBuffAppend(t, "\r\n*****AAC_LD Begin*****\r\n");
    CellU(t, "AACLDSubFrameNum", Snap(s->subFrameNum));
    CellS(t, "| AACLDPktMode", auddbg::AacldPktName(Snap(s->aacldPktMode)));
    CellS(t, "| AACLDLatmBandMode", auddbg::AacldBandName(Snap(s->aacldLatmBandMode)), true);
    CellS(t, "AACLDBRMode", auddbg::AacldRateModeName(Snap(s->aacldBRMode)));
    CellS(t, "| AACLDWinType", auddbg::AacldWindowName(Snap(s->aacldWinType)));
    CellU(t, "| enLatmBandMode", info.enLatmBandMode, true);
    CellU(t, "enPktMode", info.enPktMode);
    CellU(t, "| enWinType", info.enWinType);
    CellU(t, "| subFrameNum", info.ulSubFrameNum, true);
    AudStrBuffAppend(t, "%-20s: %-20u\n\n", "ulObjectType", info.ulObjectType);
    SendBuff(wordA, wordB, t);
}

void JittTable(u32 wordA, u32 wordB)
{
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return;
    }
    AudStrBuff *t = text.get();
    AudStrBuffAppend(t, "Site PT  TimeDrop TimeWait bFrtPkt NextPktSeq MaxJitVal JitNum NumInLink DropNum EmpNodeNum "
                        "NetLostNum SucGetNum\r\n");
    for (u32 i = 0; i < AUD_DEC_SITE_NUM; i++) {
        const AudDecSiteInfo *s = AudDecGetSiteInfo(i);
        auto *jb = static_cast<AudioJitBuf *>(Snap(s->jittBuffHandle));
        if (Snap(s->InUse) != 1 || jb == nullptr) {
            continue;
        }
        AudioJitBufStatus st = {};
        const u32 ret = AudioJitBufGetStatus(jb, &st);
        if (ret != 0) {
            AudStrBuffAppend(t, "get site [%u] jitStatus failed, ret<%#x>\r\n", i, ret);
            continue;
        }
        AudStrBuffAppend(t, "%-4u %-3u %-8u %-8u %-7u %-10u %-9u %-6u %-9u %-7u %-10u %-10u %-9u\r\n", i, st.udwPtVal,
                         st.udwAdjDropPkt, st.udwAdjWaitPkt, st.udwJustJoin, static_cast<u32>(static_cast<u16>(st.udwNextPktSeq)),
                         st.udwMaxSort, st.udwJitNum, st.udwInSortLink, st.udwDropPacket, st.udwEmptyBuf,
                         st.udwLostPkt, st.udwSendPkt);
    }
    SendBuff(wordA, wordB, t);
}

void AjbStatistics(AudStrBuff *t, const AudDecSiteInfo *s, JbInstance *ajb, const JbStatisticsInfo &stat)
{
    u32 frequency = 0;
    u32 ts = 0;
    u32 packets = 0;
    u32 plc = 0;
    (void)JVQ_JB_GetFrequency(ajb, &frequency);
    (void)JVQ_JB_GetPlayoutTimestamp(ajb, &ts);
    (void)JVQ_JB_GetPackNuminJB(ajb, &packets);
    (void)JVQ_JB_GetPlcType(ajb, &plc);
    AudStrBuffAppend(t, "fJBOutLossRate:      [%0.2f]\r\n", stat.fJBOutLossRate);
    AudStrBuffAppend(t, "fTooLateToLossRate:  [%0.2f]\r\n", stat.fTooLateToLossRate);
    AudStrBuffAppend(t, "fTotalLossRate:      [%0.2f]\r\n", stat.fTotalLossRate);
    AudStrBuffAppend(t, "fBlockRate:          [%0.2f]\r\n", stat.fBlockRate);
    AudStrBuffAppend(t, "BadPktCnt:           [%u]\r\n", Snap(s->BadPktCnt));
    AudStrBuffAppend(t, "GoodPktCnt:          [%u]\r\n", Snap(s->GoodPktCnt));
    AudStrBuffAppend(t, "frequency:           [%d]\r\n", static_cast<int>(frequency));
    AudStrBuffAppend(t, "ts:                  [%u]\r\n", ts);
    AudStrBuffAppend(t, "lPktNumInJitter:     [%d]\r\n", static_cast<int>(packets));
    AudStrBuffAppend(t, "enPlc:               [%u]\r\n", plc);
    // The decode task keeps no AJB log switch: its log is off.
    AudStrBuffAppend(t, "logFlag:             [%d]\r\n", 0);
}

void AjbRunParams(AudStrBuff *t, const JbRunParams &r)
{
    AudStrBuffAppend(t, "usDecOutLen:      [%u, %u]\r\n", r.usDecOutLen[0], r.usDecOutLen[1]);
    AudStrBuffAppend(t, "usPlcOutLen:      [%u, %u]\r\n", r.usPlcOutLen[0], r.usPlcOutLen[1]);
    AudStrBuffAppend(t, "usPlayOutLen:     [%u, %u]\r\n", r.usPlayOutLen[0], r.usPlayOutLen[1]);
    AudStrBuffAppend(t, "usInitDepth:      [%u]\r\n", r.usInitDepth);
    AudStrBuffAppend(t, "usAJBMode:        [%u]\r\n", r.usAJBMode);
    AudStrBuffAppend(t, "ulPlcChnCount[ch0]:       [%u]\r\n", r.ulPlcChnCount[0]);
    AudStrBuffAppend(t, "ulPlcChnCount[ch1]:       [%u]\r\n", r.ulPlcChnCount[1]);
    AudStrBuffAppend(t, "ulTsmChnCount[ch0]:       [%u]\r\n", r.ulTsmChnCount[0]);
    AudStrBuffAppend(t, "ulTsmChnCount[ch1]:       [%u]\r\n", r.ulTsmChnCount[1]);
    AudStrBuffAppend(t, "TSMDataSample[ch0]:       [%u]\r\n", r.TSMDataSample[0]);
    AudStrBuffAppend(t, "TSMDataSample[ch1]:       [%u]\r\n", r.TSMDataSample[1]);
    AudStrBuffAppend(t, "ulJBTotalLostPacketNum:   [%u]\r\n", r.ulJBTotalLostPacketNum);
    AudStrBuffAppend(t, "lPacketsReceivedNum_sum:  [%d]\r\n", static_cast<int>(r.lPacketsReceivedNum_sum));
    AudStrBuffAppend(t, "lPacketsLostNum_sum:      [%d]\r\n", static_cast<int>(r.lPacketsLostNum_sum));
    AudStrBuffAppend(t, "lPacketsReceivedNum:      [%d]\r\n", static_cast<int>(r.lPacketsReceivedNum));
    AudStrBuffAppend(t, "lPacketsLostNum:      [%d]\r\n", static_cast<int>(r.lPacketsLostNum));
    AudStrBuffAppend(t, "lPacketsJBLostNum:    [%d]\r\n", static_cast<int>(r.lPacketsJBLostNum));
    AudStrBuffAppend(t, "ulDataLenBlocked:     [%u]\r\n", r.ulDataLenBlocked);
    AudStrBuffAppend(t, "fAveNetDelay:         [%0.1f]\r\n", r.fAveNetDelay);
    AudStrBuffAppend(t, "fAveJitter:           [%0.1f]\r\n", r.fAveJitter);
    AudStrBuffAppend(t, "lEstTotalDelay:       [%d]\r\n", r.lEstTotalDelay);
    AudStrBuffAppend(t, "lEstTotalDelayPeriod: [%d]\r\n", r.lEstTotalDelayPeriod);
    AudStrBuffAppend(t, "uiCurrentBuffingDelay:    [%u]\r\n", r.uiCurrentBuffingDelay);
    AudStrBuffAppend(t, "iBlock_flog:  [%d]\r\n", r.iBlock_flog);
    AudStrBuffAppend(t, "iCurrentJitter:  [%d]\r\n", r.iCurrentJitter);
    AudStrBuffAppend(t, "iNetOutOfOrder:  [%d]\r\n", static_cast<int>(r.iNetOutOfOrder));
    AudStrBuffAppend(t, "lMaxOutOfOrderInterval:  [%d]\r\n", static_cast<int>(r.lMaxOutOfOrderInterval));
    AudStrBuffAppend(t, "ulOutOfOrderThreshOld:   [%u]\r\n", r.ulOutOfOrderThreshOld);
}

}  // namespace

extern "C" {

// The second detail text of a site: its ZovEVE values and newest report.
NUVI_API void AudDbgDecSiteInfoDetailPage3(const AudDecSiteInfo *site, u32 wordA, u32 wordB)
{
    Text text(kPageSize);
    if (site == nullptr || !text) {
        return;
    }
    ZovEveCells(text.get(), site, Snap(site->SiteIndex));
    SendBuff(wordA, wordB, text.get());
}

i32 AudDbgGetDecSite(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const SitesLock held;
    if (argc == 0) {
        OverviewPage(wordA, wordB);
        return 0;
    }
    if (argc >= 2) {
        return Fail();
    }
    i32 site = 0;
    if (!SiteArg(argc, argv, &site)) {
        return Refuse(wordA, wordB);
    }
    const AudDecSiteInfo *s = AudDecGetSiteInfo(static_cast<u32>(site));
    if (Snap(s->InUse) != 1) {
        return Answer(wordA, wordB, "Dec Site Isn't In Use!!!!", 0);
    }
    BasicPage(s, static_cast<u32>(site), wordA, wordB);
    AudDbgDecSiteInfoDetailPage3(s, wordA, wordB);
    VolumePage(s, wordA, wordB);
    DecInfoPage(s, wordA, wordB);
    return 0;
}

// The jitter detail of one site appended to buffer.
NUVI_API void AudDbgJittInfoSelectDetailPreproc(AudStrBuff *t, u32 site)
{
    const AudDecSiteInfo *s = AudDecGetSiteInfo(site);
    if (t == nullptr || s == nullptr) {
        return;
    }
    auto *jb = static_cast<AudioJitBuf *>(Snap(s->jittBuffHandle));
    if (Snap(s->InUse) != 1) {
        AudStrBuffAppend(t, "Site Isn't In Use");
        return;
    }
    if (jb == nullptr) {
        AudStrBuffAppend(t, "jitbufHandle is NULL");
        return;
    }
    AudioJitBufStatus st = {};
    const u32 ret = AudioJitBufGetStatus(jb, &st);
    if (ret != 0) {
        AudStrBuffAppend(t, "AudioJitBufGetStatus() failed, ret<%#x>\r\n", ret);
        return;
    }
    AudStrBuffAppend(t, "SiteIndex:       %u\r\n", site);
    AudStrBuffAppend(t, "PT Val:          %u\r\n", st.udwPtVal);
    AudStrBuffAppend(t, "MaxSort:         %u\r\n", st.udwMaxSort);
    AudStrBuffAppend(t, "JitNum:          %u\r\n", st.udwJitNum);
    AudStrBuffAppend(t, "InSortLink:      %u\r\n", st.udwInSortLink);
    AudStrBuffAppend(t, "Enable:          %u\r\n", st.udwEnable);
    AudStrBuffAppend(t, "TotalRcv:        %u\r\n", st.udwTotalRcv);
    AudStrBuffAppend(t, "DropPacket:      %u\r\n", st.udwDropPacket);
    AudStrBuffAppend(t, "EmptyBuf:        %u\r\n", st.udwEmptyBuf);
    AudStrBuffAppend(t, "LostPkt:         %u\r\n", st.udwLostPkt);
    AudStrBuffAppend(t, "SendPkt:         %u\r\n", st.udwSendPkt);
    AudStrBuffAppend(t, "ConFailTime:     %u\r\n", st.udwConFailTime);
    AudStrBuffAppend(t, "SyncCount:       %u\r\n", st.udwSyncCount);
    AudStrBuffAppend(t, "AdjDropPkt:      %u\r\n", st.udwAdjDropPkt);
    AudStrBuffAppend(t, "AdjWaitPkt:      %u\r\n", st.udwAdjWaitPkt);
    AudStrBuffAppend(t, "JustJoin:        %u\r\n", st.udwJustJoin);
    AudStrBuffAppend(t, "NeedPkt:         %u\r\n", st.udwNeedPkt);
    AudStrBuffAppend(t, "NextPktSeq:      %u\r\n", st.udwNextPktSeq);
    AudStrBuffAppend(t, "DynJitTime:      %d\r\n", static_cast<int>(st.udwDynJitTime));
    AudStrBuffAppend(t, "MaxDynJitNum:    %u\r\n", st.udwMaxDynJitNum);
    AudStrBuffAppend(t, "CurCntTime:      %d\r\n", static_cast<int>(st.udwCurCntTime));
    AudStrBuffAppend(t, "AdjTime:         %d\r\n", static_cast<int>(st.udwAdjTime));
    AudStrBuffAppend(t, "SampleNumms:     %u\r\n", st.udwSampleNumms);
    AudStrBuffAppend(t, "TimeStampDif:    %u\r\n", st.udwTimeStampDif);
    AudStrBuffAppend(t, "MinJitValue:     %d\r\n", static_cast<int>(st.udwMinJitValue));
    AudStrBuffAppend(t, "MaxJitValue:     %d\r\n", static_cast<int>(st.udwMaxJitValue));
    AudStrBuffAppend(t, "CurJitValue:     %d\r\n", static_cast<int>(st.udwCurJitValue));
    AudStrBuffAppend(t, "JitBufEnableCnt: %u\r\n", st.udwJitBufEnableCnt);
}

i32 AudDbgGetJittInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const SitesLock held;
    if (argc == 0) {
        JittTable(wordA, wordB);
        return 0;
    }
    i32 site = 0;
    if (!SiteArg(argc, argv, &site)) {
        return Refuse(wordA, wordB);
    }
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    AudDbgJittInfoSelectDetailPreproc(text.get(), static_cast<u32>(site));
    SendBuff(wordA, wordB, text.get());
    return 0;
}

i32 AudDbgGetAjbInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const SitesLock held;
    i32 site = 0;
    if (!SiteArg(argc, argv, &site)) {
        return Refuse(wordA, wordB);
    }
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    AudStrBuff *t = text.get();
    const AudDecSiteInfo *s = AudDecGetSiteInfo(static_cast<u32>(site));
    auto *ajb = static_cast<JbInstance *>(Snap(s->acmAjbHandle));
    JbStatisticsInfo stat = {};
    i32 ret = 0;
    if (ajb == nullptr) {
        AudStrBuffAppend(t, "JVQ AJB Not Used  Site Index:[%u]", static_cast<u32>(site));
    } else if ((ret = JVQ_JB_GetStatisticsInfo(ajb, &stat)) != 0) {
        AudStrBuffAppend(t, "JVQ_JB_GetStatisticsInfo Failed, ret:[%d] SiteIndex:[%u]", ret, static_cast<u32>(site));
    } else {
        AjbStatistics(t, s, ajb, stat);
        JbRunParams run = {};
        if (JVQ_JB_GetRunParams(ajb, &run) == 0) {
            AjbRunParams(t, run);
        }
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

i32 AudDbgGetAjbRunParams(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const SitesLock held;
    i32 site = 0;
    if (!SiteArg(argc, argv, &site)) {
        return Refuse(wordA, wordB);
    }
    auto *ajb = static_cast<JbInstance *>(Snap(AudDecGetSiteInfo(static_cast<u32>(site))->acmAjbHandle));
    if (ajb == nullptr) {
        return Answer(wordA, wordB, "JVQ AJB Not Used  Site!!", Fail());
    }
    JbRunParams run = {};
    if (JVQ_JB_GetRunParams(ajb, &run) != 0) {
        return Answer(wordA, wordB, "Get Run Params Failed", Fail());
    }
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    AjbRunParams(text.get(), run);
    SendBuff(wordA, wordB, text.get());
    return 0;
}

i32 AudDbgSetAJBOutOfOrderThreshold(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const SitesLock held;
    i32 site = 0;
    i32 threshold = 0;
    if (argc != 2 || argv == nullptr || !auddbg::IntArg(argv[0], 0, kSiteMax, &site) ||
        !auddbg::IntArg(argv[1], 0, 65535, &threshold)) {
        return Refuse(wordA, wordB);
    }
    auto *ajb = static_cast<JbInstance *>(Snap(AudDecGetSiteInfo(static_cast<u32>(site))->acmAjbHandle));
    char line[160];
    if (ajb == nullptr) {
        (void)snprintf(line, sizeof(line), "JVQ AJB Not Used  Site Index:[%d]\r\n", site);
        return Answer(wordA, wordB, line, Fail());
    }
    const bool ok = JVQ_JB_SetOutOfOrderThreshold(ajb, static_cast<u32>(threshold)) == 0;
    (void)snprintf(line, sizeof(line),
                   ok ? "JVQ_JB_SetOutOfOrderThreshold Success! siteindex:[%d] threshold:[%u].\r\n"
                      : "JVQ_JB_SetOutOfOrderThreshold Failed! siteindex:[%d] threshold:[%u].\r\n",
                   site, static_cast<u32>(threshold));
    return Answer(wordA, wordB, line, 0);
}

// The decoder ZovEVE page of a status (52 words) appended to the area.
NUVI_API u32 AudDbgDecZovEveInfoDetailPart(char *area, const u32 *w, u8 redPt)
{
    const char *fn = "AudDbgDecZovEveInfoDetailPart";
    const size_t n = AUD_DBG_TEXT_SIZE;
    if (area == nullptr || w == nullptr) {
        return AUD_DBG_FAIL;
    }
    bool ok = AreaAppend(area, n, fn, "********* ZovEVE DEC NMI\r\n") &&
              AreaAppend(area, n, fn, "iRecvBW iRecvSeq iRecvTotalNum iRecvLostNum iRecvPT\r\n") &&
              AreaAppend(area, n, fn, "  %-8d %-8d %-13d %-12d %-8d\r\n", static_cast<int>(w[0]),
                         static_cast<int>(w[1]), static_cast<int>(w[2]), static_cast<int>(w[3]),
                         static_cast<int>(w[4])) &&
              AreaAppend(area, n, fn, "********* ZovEVE DEC RED\r\n") &&
              AreaAppend(area, n, fn, "iRedPT iRedDepth iRedDelay iTotalRecoveryNum\r\n") &&
              AreaAppend(area, n, fn, "  %-6u %-8d %-10d %-17d\r\n", static_cast<u32>(redPt), static_cast<int>(w[5]),
                         static_cast<int>(w[6]), static_cast<int>(w[7])) &&
              AreaAppend(area, n, fn, "********* ZovEVE DEC JB+\r\n") &&
              AreaAppend(area, n, fn, "iJBValidRedNum iJBCurListNum\r\n") &&
              AreaAppend(area, n, fn, "  %-14d %-13d\r\n", static_cast<int>(w[8]), static_cast<int>(w[9])) &&
              AreaAppend(area, n, fn, "********* ZovEVE DEC Lost Rate: [%d] iver:[%d]\r\n", static_cast<int>(w[11]),
                         static_cast<int>(w[10]));
    // Words 12..31: ten bad {count, percent} pairs; 32..51: ten good ones.
    for (int i = 0; ok && i < 10; i++) {
        const u32 *bad = &w[12 + 2 * i];
        const u32 *good = &w[32 + 2 * i];
        ok = AreaAppend(area, n, fn, "Good[%d].cnt:%d Good[%d].Percent:[%d] Bad[%d].cnt:%d Bad[%d].Percent:[%d]\r\n", i,
                        static_cast<int>(good[0]), i, static_cast<int>(good[1]), i, static_cast<int>(bad[0]), i,
                        static_cast<int>(bad[1]));
    }
    return ok ? 0 : AUD_DBG_FAIL;
}

i32 AudDbgGetDecZovEVEInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const SitesLock held;
    i32 site = 0;
    if (!SiteArg(argc, argv, &site)) {
        return Refuse(wordA, wordB);
    }
    std::unique_ptr<char[]> area(new (std::nothrow) char[AUD_DBG_TEXT_SIZE]());
    if (area == nullptr) {
        return Answer(wordA, wordB, "Malloc Mem Fail\r\n", Fail());
    }
    const AudDecSiteInfo *s = AudDecGetSiteInfo(static_cast<u32>(site));
    if (Snap(s->InUse) != 1) {
        (void)snprintf(area.get(), AUD_DBG_TEXT_SIZE, "Site [%u] not inUse\n", static_cast<u32>(site));
    } else if (Snap(s->zovEVEEnable) != 1) {
        (void)snprintf(area.get(), AUD_DBG_TEXT_SIZE, "Zoveve Is Not Enabled, Site [%u]", static_cast<u32>(site));
    } else {
        u32 status[JVQ_ZOVEVE_DEC_STATUS_WORDS] = {};
        u8 redPt = 0;
        auto *zov = static_cast<ZovEVEInstance *>(Snap(s->zovEveHandle));
        (void)JVQ_ZovEVE_GetDecStatus(zov, status);
        (void)JVQ_ZovEVE_GetRedPt(zov, &redPt);
        (void)AudDbgDecZovEveInfoDetailPart(area.get(), status, redPt);
    }
    Send(wordA, wordB, area.get());
    return 0;
}

i32 AudDbgSetDecRemoteZovEVEEnable(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const SitesLock held;
    i32 site = 0;
    u32 on = 0;
    if (argc != 2 || argv == nullptr || !auddbg::IntArg(argv[0], 0, kSiteMax, &site) || !auddbg::BoolArg(argv[1], &on)) {
        return Refuse(wordA, wordB);
    }
    AudDecSiteInfo *s = AudDecGetSiteInfo(static_cast<u32>(site));
    __atomic_store_n(&s->zovEVEEnable, on, __ATOMIC_RELAXED);
    return Answer(wordA, wordB, "Set Dec RemoteZovEVEEnable Success!\r\n", 0);
}

}  // extern "C"
