// The master table's commands: the processor table, the heartbeat, the
// system and engine configuration, the master's message records, the trace
// switches, the decoder capabilities and the codec library table; the
// voice-quality switch of a site.
#include <sys/time.h>
#include <time.h>

#include <cstdio>
#include <memory>
#include <new>

#include "aud_debug_cmds.h"
#include "aud_debug_util.h"
#include "aud_dev_cfg.h"
#include "aud_dyn_library.h"
#include "aud_msg_id.h"
#include "audm_ctrl.h"
#include "audm_site.h"
#include "audm_swhtask.h"
#include "aud_vqe.h"
#include "aud_xml_cfg.h"

using auddbg::Send;
using auddbg::SendBuff;
using auddbg::Text;

namespace {

// The source tag that this code passes with its trace lines.
#define AUDM_DBG_FILE "audm_ctrl_debug"
#define AUDM_DBG_ALLOC_FAILED "alloc mem failed\n"
#define AUDM_DBG_MALLOC_FAILED "Malloc Mem Fail\r\n"
#define AUDM_DBG_INVALID "invalid param\r\n"
#define AUDM_DBG_SWH_TEXT_SIZE 13168u
// The thirteen titles must stay in the order of the values printed by AudmDbgGetDecCodecCapInfo.
// It repeats this line at the head of each piece.
#define AUDM_DBG_DEC_CAP_TITLE                                                                                         \
    "Site index NeedMix redPT PTVal UseFecDec FecDecRtpPt Is1V1A Protocol SampleRate FecVer Bitrate zovEVEEnable\r\n"
#define AUDM_DBG_SITE_NUM 30u
#define AUDM_DBG_MOS_SITE_MAX 3

// Rows of GetDecCodecCapInfo since its last piece: one count for every run.
u32 g_decCapRows = 0;

// The first piece of GetXmlCfgInfo: terminal, codec libraries, first cpu.
void XmlBaseLines(AudStrBuff *t, const AudSysXmlInfo &xml)
{
    AudStrBuffAppend(t, "terminalType: %d \n", static_cast<int>(xml.terminal.terminalType));
    AudStrBuffAppend(t, "masterCpu: 0x%x \n", xml.terminal.masterCpu);
    AudStrBuffAppend(t, "codecCpu: 0x%x \n", xml.terminal.codecCpu);
    AudStrBuffAppend(t, "cpuNum: %d \n", static_cast<int>(xml.terminal.cpu));
    AudStrBuffAppend(t, "slaveNum: %d \n", static_cast<int>(xml.terminal.slaveNum));
    AudStrBuffAppend(t, "----CODEC----------------\n");
    // The formats are matched to xml.codec by index alone, so their order must follow that array.
    // If AUD_XML_CODEC_NUM grew without a new string here, the added slots would be null formats.
    static const char *const kCodecFmt[AUD_XML_CODEC_NUM] = {"G711:[%.*s] %d \n",   "G722:[%.*s] %d \n",
                                                              "g7221c:[%.*s] %d \n", "aac_ld:[%.*s] %d \n",
                                                              "opus:[%.*s] %d \n",   "g729a:[%.*s] %d \n",
                                                              "g719:[%.*s] %d \n"};
    for (u32 i = 0; i < AUD_XML_CODEC_NUM; i++) {
        // The precision limits the read to the size of the name array, so a name that fills it
        // without a terminating zero is still printed correctly.
        AudStrBuffAppend(t, kCodecFmt[i], static_cast<int>(sizeof(xml.codec[i].libName)), xml.codec[i].libName,
                         static_cast<int>(xml.codec[i].enable));
    }
    AudStrBuffAppend(t, "--------------------\n");
    // Just the first processor entry is printed, whatever the cpuNum line above says.
    const AudCpuXmlInfo &cpu = xml.cpuInfo[0];
    AudStrBuffAppend(t, "  cpuId: 0x%x \n", cpu.id);
    AudStrBuffAppend(t, "  loadAi: %d \n", static_cast<int>(cpu.ai));
    AudStrBuffAppend(t, "  loadAo: %d \n", static_cast<int>(cpu.ao));
    AudStrBuffAppend(t, "  loadXpu: %d \n", static_cast<int>(cpu.xpu));
    AudStrBuffAppend(t, "  loadDec: %d \n", static_cast<int>(cpu.dec));
    AudStrBuffAppend(t, "  loadSdlocn: %d \n", static_cast<int>(cpu.sdlocn));
    AudStrBuffAppend(t, "  loadMaec: %d \n", static_cast<int>(cpu.maec));
    AudStrBuffAppend(t, "  loadAM: %d \n", static_cast<int>(cpu.am));
    AudStrBuffAppend(t, "  masterCtrl: %d \n", static_cast<int>(cpu.masterctrl));
    AudStrBuffAppend(t, "  slaveCtrl: %d \n", static_cast<int>(cpu.slavectrl));
    AudStrBuffAppend(t, "  isCodecCpu: %d \n", static_cast<int>(cpu.codec));
    AudStrBuffAppend(t, "  is3ACpu: %d \n", static_cast<int>(cpu.preproc));
}

// Prints the indexes of the non-zero flags, not the flags themselves: with entries 0 and 2 set,
// the title is followed by " 0 2". If none is set, the title stands alone on its line.
void MicFlags(AudStrBuff *t, const char *title, const u8 *flags)
{
    AudStrBuffAppend(t, "%s", title);
    for (size_t i = 0; i < AUD_XML_MIC_NUM; i++) {
        if (flags[i] != 0) {
            AudStrBuffAppend(t, " %zu", i);
        }
    }
    AudStrBuffAppend(t, "\n");
}

// The second piece: localisation, beamforming, feature and neural settings.
void XmlFeatureLines(AudStrBuff *t, const AudSysXmlInfo &xml)
{
    const AudSdlocnCfg &sd = xml.sdlocn;
    AudStrBuffAppend(t, "---------------------SDLOCN CONFIG---------------------\n");
    AudStrBuffAppend(t, "  sdlocnEnable: %d \n", static_cast<int>(sd.enable));
    AudStrBuffAppend(t, "  sdlocnMode: %d \n", static_cast<int>(sd.sdmode));
    AudStrBuffAppend(t, "  sdlocnMicCheckNum: %d \n", static_cast<int>(sd.micchecknum));
    AudStrBuffAppend(t, "  sdlocnAllMicNum: %d \n", static_cast<int>(sd.allmicnum));
    AudStrBuffAppend(t, "  sdlocnIncreaseDB: %d \n", static_cast<int>(sd.increasedb));
    AudStrBuffAppend(t, "  sdlocnBackTalkClean: %d \n", static_cast<int>(sd.backtalkclean));
    MicFlags(t, "  sdlocnSelectMic:", sd.selectmic);
    MicFlags(t, "  sdlocnMcseMic:", sd.mcsemic);
    AudStrBuffAppend(t, "---------------------BEAMFORM CONFIG---------------------\n");
    AudStrBuffAppend(t, "  beamFormEnable: %d \n", static_cast<int>(xml.beamForm.enable));
    AudStrBuffAppend(t, "  beamFormDsaMode: %d \n", static_cast<int>(xml.beamForm.dsamode));
    AudStrBuffAppend(t, "---------------------FEATURE CONFIG---------------------\n");
    AudStrBuffAppend(t, "  kalman: %d \n", static_cast<int>(xml.kalman));
    AudStrBuffAppend(t, "  stereoMicSwitch: %d \n", static_cast<int>(xml.stereoMicSwitch));
    // The printed label and the field differ here: iis3Used shows the field called spare.
    AudStrBuffAppend(t, "  iis3Used: %d \n", static_cast<int>(xml.spare));
    AudStrBuffAppend(t, "  bindcore: %d \n", static_cast<int>(xml.bindCore));
    AudStrBuffAppend(t, "---------------------DNN CONFIG---------------------\n");
    AudStrBuffAppend(t, "  dnnRes: %d \n", static_cast<int>(xml.dnn.dnnres));
    AudStrBuffAppend(t, "  dnnDenoise: %d \n", static_cast<int>(xml.dnn.dnndenoise));
    AudStrBuffAppend(t, "  dnnDereverb: %d \n", static_cast<int>(xml.dnn.dnndereverb));
}

// The task a message is addressed to decides which table names its id, so an id has to be read
// together with its task. The fallback keeps rows printable for other tasks.
const char *MsgName(const AudioMsg &msg)
{
    switch (msg.taskId) {
    case AUD_TASK_AUDCTRL:
    case AUD_TASK_MSC:
        return AudGetAudmMsgStr(msg.msgId);
    case AUD_TASK_MCMSG:
    case AUD_TASK_AUDMCTRL:
    case AUD_TASK_CFG:
    case AUD_TASK_API:
        return AudGetAudsMsgStr(msg.msgId);
    default:
        return "UnknowMsg";
    }
}

// "%Y/%m/%d %H:%M:%S:<fraction>"; false when the local time fails.
bool TimeText(const struct timeval &time, long fraction, char *out, size_t size)
{
    // localtime_r fills this local struct rather than a buffer shared by the whole process, so
    // another thread converting a time cannot change it midway.
    struct tm local = {};
    const time_t seconds = time.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) {
        return false;
    }
    char stamp[64];
    // strftime returns 0 when the text does not fit. A four-digit year gives 19 characters, well
    // inside the 64.
    if (strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S", &local) == 0) {
        return false;
    }
    // The caller chooses the unit of the fraction: AudmDbgTraceMsgRec passes milliseconds,
    // AudmDbgTraceAndroidMsgRec microseconds. It is printed without leading zeros, so 7 reads
    // ":7".
    return snprintf(out, size, "%s:%ld", stamp, fraction) > 0;
}

// Commands without arguments refuse any.
bool RefuseArgs(u32 argc, u32 wordA, u32 wordB)
{
    // A true result means the refusal text has already been sent, so the caller should return its
    // failure without sending a second one.
    if (argc == 0) {
        return false;
    }
    Send(wordA, wordB, AUDM_DBG_INVALID);
    return true;
}

// The record count of TraceMsgRec: none, or one of 1..1000.
bool RecordLimit(u32 argc, char **argv, u32 *limit)
{
    *limit = AUDM_MSG_REC_NUM;
    if (argc == 0) {
        return true;
    }
    i32 value = 0;
    // A false result leaves the limit at its full default, so callers must test the result and not
    // the limit.
    if (argc != 1 || argv == nullptr || !auddbg::IntArg(argv[0], 1, static_cast<i32>(AUDM_MSG_REC_NUM), &value)) {
        return false;
    }
    *limit = static_cast<u32>(value);
    return true;
}

// The title widths must match the row formats. In the message column a row prints "[", eight
// digits, "]" and a 30-wide name, which makes 40; each "0x" with eight digits makes 10.
const char kRecTitleFmt[] = "%-6s %-10s %-10s %-40s %-10s %-10s %-10s %s\r\n";
const char kAndroidTitleFmt[] = "%-6s %-40s %-10s %-10s %-10s %-26s %s\r\n";

void RecTitle(AudStrBuff *text)
{
    AudStrBuffAppend(text, kRecTitleFmt, "Index", "SendTask", "RcvTask", "MsgID", "SubMsg", "Param1", "Param2",
                     "SysTime");
}

void AndroidTitle(AudStrBuff *text)
{
    AudStrBuffAppend(text, kAndroidTitleFmt, "Index", "MsgID", "SubMsg", "Param1", "Param2", "SysTime", "Key");
}

// Shared by the input and output sections of AudmDbgGetSysCfgInfo, whose rows have the same four
// columns.
void PortRows(AudStrBuff *text, const char *title)
{
    AudStrBuffAppend(text, "%s", title);
    AudStrBuffAppend(text, "name               portId    DevId   plug \n");
}

}  // namespace

extern "C" {

// Only the filling of the page is done here. The argument count, the reply words, and the text and
// result for a failed allocation are handed to NoArgPage along with the lambda.
i32 AudmDbgGetCpuCfgTable(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    const i32 noBuffer = static_cast<i32>(AUD_DBG_FAIL);
    return auddbg::NoArgPage(argc, wordA, wordB, AUDM_DBG_ALLOC_FAILED, noBuffer, [&](AudStrBuff *page) {
        const AudmCpuResTable *table = AudmGetCpuResTable();
        AudStrBuffAppend(page, "terminalId: %d \n", static_cast<int>(table->terminalType));
        AudStrBuffAppend(page, "totalCpuNum: %d \n", static_cast<int>(table->cpuNum));
        AudStrBuffAppend(page, "startOKCpuNum: %d \n", static_cast<int>(table->initOkNum));
        AudStrBuffAppend(page, "readyCpuNum: %d \n", static_cast<int>(table->cfgOkNum));
        // cpuNum can be set while the record array is still null, so the pointer is tested before
        // a record is read.
        for (u32 i = 0; table->cpu != nullptr && i < table->cpuNum; i++) {
            const AudmCpuResRecord &cpu = table->cpu[i];
            AudStrBuffAppend(page, "--------------------\n");
            AudStrBuffAppend(page, "  cpuID: 0x%x \n", cpu.cpuId);
            AudStrBuffAppend(page, "  isStartOK: %d \n", static_cast<int>(cpu.initOk));
            AudStrBuffAppend(page, "  isReady: %d \n", static_cast<int>(cpu.cfgOk));
            AudStrBuffAppend(page, "  isCodecCpu: %d \n", static_cast<int>(cpu.codec));
            AudStrBuffAppend(page, "  is3ACpu: %d \n", static_cast<int>(cpu.preproc));
        }
        return 0;
    });
}

// Reports the heartbeat state in two parts: the master's sending counters, then one block for each
// slave record that was copied.
i32 AudmDbgGetHeartBeatInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (RefuseArgs(argc, wordA, wordB)) {
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    Text text;
    // The array is sized for AUD_MSG_MAX_CPUS, and the same limit goes to the copy call, so the
    // two must change together. Both buffers free themselves on each return path.
    std::unique_ptr<AudmCepCpuInfo[]> cpus(new (std::nothrow) AudmCepCpuInfo[AUD_MSG_MAX_CPUS]());
    if (!text || cpus == nullptr) {
        Send(wordA, wordB, AUDM_DBG_ALLOC_FAILED);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    // A copy: the live record belongs to the master task.
    AudmSlaveSyncInfo sync = {};
    const u32 copied = AudmCopySlaveSyncInfo(&sync, cpus.get(), AUD_MSG_MAX_CPUS);
    AudStrBuffAppend(text.get(), "enalbe: %d \n", static_cast<int>(sync.state));
    AudStrBuffAppend(text.get(), "isSendOk: %d \n", static_cast<int>(sync.sendEnable));
    AudStrBuffAppend(text.get(), "sendHeartBeats: %d \n", static_cast<int>(sync.sentCount));
    AudStrBuffAppend(text.get(), "sendFailedTimes: %d \n", static_cast<int>(sync.sendFailCount));
    AudStrBuffAppend(text.get(), "timeoutsGate: %d \n", static_cast<int>(sync.timeOutLimit));
    AudStrBuffAppend(text.get(), "slaveNum: %d \n", static_cast<int>(sync.cpuNum));
    // The loop follows the number of records copied, not the slaveNum printed above, so it reads
    // no entry that the copy left unfilled.
    for (u32 i = 0; i < copied; i++) {
        const AudmCepCpuInfo &cpu = cpus[i];
        AudStrBuffAppend(text.get(), "--------------------\n");
        AudStrBuffAppend(text.get(), "  slaveCpuId: 0x%x \n", cpu.cpuId);
        AudStrBuffAppend(text.get(), "  isSyncOk: %d \n", static_cast<int>(cpu.seen));
        AudStrBuffAppend(text.get(), "  isRcvOk: %d \n", static_cast<int>(cpu.seenAgain));
        AudStrBuffAppend(text.get(), "  rcvHeartBeats: %d \n", static_cast<int>(cpu.answers));
        AudStrBuffAppend(text.get(), "  lossRcvTimes: %d \n", static_cast<int>(cpu.missed));
    }
    SendBuff(wordA, wordB, text.get());
    return 0;
}

// Prints the system settings first and then, under the device lock, one row per input and output
// port with its name, port id, device number and plug state.
i32 AudmDbgGetSysCfgInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    const i32 noBuffer = static_cast<i32>(AUD_DBG_FAIL);
    return auddbg::NoArgPage(argc, wordA, wordB, AUDM_DBG_ALLOC_FAILED, noBuffer, [&](AudStrBuff *page) {
        const AudmSysCfgInfo *sys = AudmGetSysCfgInfoPtr();
        AudStrBuffAppend(page, "terminalId: %d \n", static_cast<int>(sys->terminalId));
        AudStrBuffAppend(page, "terminalName: %.*s \n", static_cast<int>(sizeof(sys->terminalName)),
                         sys->terminalName);
        AudStrBuffAppend(page, "localCpuId: 0x%x \n", sys->localCpuId);
        AudStrBuffAppend(page, "MasterCpuId: 0x%x \n", sys->MasterCpuId);
        AudStrBuffAppend(page, "codecCpuId: 0x%x \n", sys->codecCpuId);
        AudStrBuffAppend(page, "slaveNum: %d \n", static_cast<int>(sys->slaveNum));
        // The slave id array may be null, in which case no slave lines are printed, whatever
        // slaveNum says.
        for (u32 i = 0; sys->slaveCpuId != nullptr && i < sys->slaveNum; i++) {
            AudStrBuffAppend(page, "--------------------\n");
            AudStrBuffAppend(page, "slaveCpuId: 0x%x \n", sys->slaveCpuId[i]);
        }
        // Held from the getters to the last row, because the rows follow pointers into the device
        // table. Nothing between here and the unlock returns early; an added return would have to
        // unlock first.
        AudmDevCapLock();
        u32 inCount = 0;
        u32 outCount = 0;
        AudInDeviceCap **ins = AudmGetInDeviceCapacitys(&inCount);
        AudOutDeviceCap **outs = AudmGetOutDeviceCapacitys(&outCount);
        // Both sections hang on one condition: without an input device neither is printed. With
        // inputs but no outputs, the output titles appear with no rows below them.
        if (ins != nullptr && inCount > 0 && outs != nullptr) {
            PortRows(page, "---------- inport status--------------\n");
            for (u32 i = 0; i < inCount; i++) {
                const AudInDeviceCap *d = ins[i];
                AudStrBuffAppend(page, "%-16.*s 0x%-10x %-7u %-8u\n", static_cast<int>(sizeof(d->caps.devName)),
                                 d->caps.devName, d->caps.portId, d->caps.dev, static_cast<u32>(d->state.plug));
            }
            PortRows(page, "---------- outport status--------------\n");
            for (u32 i = 0; i < outCount; i++) {
                const AudOutDeviceCap *d = outs[i];
                AudStrBuffAppend(page, "%-16.*s 0x%-10x %-7u %-8u\n", static_cast<int>(sizeof(d->caps.devName)),
                                 d->caps.devName, d->caps.portId, d->caps.dev, static_cast<u32>(d->state.plug));
            }
        }
        AudmDevCapUnlock();
        return 0;
    });
}

// Copies the message records into a private array, then prints up to the requested number in
// pieces of ten, each with its own title. A bad count is logged and returned as a failure without
// a text.
i32 AudmDbgTraceMsgRec(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    u32 limit = 0;
    if (!RecordLimit(argc, argv, &limit)) {
        AudioLogSshResult("audm TraceMsgRec", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    Text text;
    // The records start zeroed, so any the copy does not fill have valid 0, and that is what ends
    // the loop below.
    std::unique_ptr<AudmMsgRecInfo[]> recs(new (std::nothrow) AudmMsgRecInfo[AUDM_MSG_REC_NUM]());
    if (!text || recs == nullptr) {
        Send(wordA, wordB, "AudStrBuffCreate failed\r\n");
        AudioLogSshResult("audm TraceMsgRec", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    (void)AudmCtrlTskGetMsgRec(recs.get(), AUDM_MSG_REC_NUM);
    RecTitle(text.get());
    u32 listed = 0;
    // Stops at the requested count or at the first record that is not valid, whichever comes
    // first; records after such a gap are not looked at.
    for (u32 i = 0; i < AUDM_MSG_REC_NUM && listed < limit && recs[i].valid != 0; i++) {
        const AudmMsgRecInfo &rec = recs[i];
        char when[128];
        // Microseconds are cut to whole milliseconds: 123456 becomes 123. If the time cannot be
        // converted, the rows gathered since the last piece are dropped and the listing ends,
        // while pieces already sent stand.
        if (!TimeText(rec.time, static_cast<long>(rec.time.tv_usec / 1000), when, sizeof(when))) {
            AudStrBuffReset(text.get());
            break;
        }
        listed++;
        // The precision of eight pads task and message numbers with zeros, so task 5 reads
        // 00000005. The message's own taskId goes under SendTask, and the record's under RcvTask.
        AudStrBuffAppend(text.get(), "%-6d %-10.8d %-10.8d [%-8.8d]%-30s 0x%-8.8x 0x%-8.8x 0x%-8.8x %s\r\n",
                         static_cast<int>(listed), static_cast<int>(rec.msg.taskId), static_cast<int>(rec.taskId),
                         static_cast<int>(rec.msg.msgId), MsgName(rec.msg), static_cast<u32>(rec.msg.uwSubMsgID),
                         static_cast<u32>(rec.msg.sdwParam1), static_cast<u32>(rec.msg.sdwParam2), when);
        // Sending in pieces keeps the buffer small. The reset must follow the send, or the next
        // piece would repeat these rows, and the title must be added again because the reset
        // removed it.
        if (listed % 10 == 0) {
            SendBuff(wordA, wordB, text.get());
            AudStrBuffReset(text.get());
            RecTitle(text.get());
        }
    }
    // Sends the remainder: a listing of 25 goes out as 10, 10 and 5. After a multiple of ten, this
    // last piece holds just the title.
    SendBuff(wordA, wordB, text.get());
    AudioLogSshResult("audm TraceMsgRec", static_cast<i32>(argc), argv, 0);
    Send(wordA, wordB, "TraceMsgRec ok\r\n");
    return 0;
}

// Works like AudmDbgTraceMsgRec but on the Android records, which add a key name and have no task
// columns. Here a bad count is answered with a text, while a failed allocation is only logged.
i32 AudmDbgTraceAndroidMsgRec(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    u32 limit = 0;
    if (!RecordLimit(argc, argv, &limit)) {
        Send(wordA, wordB, "Invalid para\r\n");
        AudioLogSshResult("audm TraceAndroidMsgRec", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    Text text;
    std::unique_ptr<AudmAndroidMsgRecInfo[]> recs(new (std::nothrow) AudmAndroidMsgRecInfo[AUDM_MSG_REC_NUM]());
    if (!text || recs == nullptr) {
        AudioLogSshResult("audm TraceAndroidMsgRec", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    (void)AudmGetAndroidMsgRec(recs.get(), AUDM_MSG_REC_NUM);
    AndroidTitle(text.get());
    u32 listed = 0;
    // The common record is nested, so the valid flag and the time are reached through rec. As
    // above, the first invalid record ends the listing.
    for (u32 i = 0; i < AUDM_MSG_REC_NUM && listed < limit && recs[i].rec.valid != 0; i++) {
        const AudmAndroidMsgRecInfo &rec = recs[i];
        char when[128];
        // The fraction is passed as full microseconds here, which is why this listing's time
        // column is 26 wide: 19 characters of date and time, a colon and up to six digits.
        if (!TimeText(rec.rec.time, static_cast<long>(rec.rec.time.tv_usec), when, sizeof(when))) {
            AudStrBuffReset(text.get());
            break;
        }
        listed++;
        // The key name is bounded by its array size, so it may fill the array without a
        // terminating zero. It stands last, so its length cannot shift another column.
        AudStrBuffAppend(text.get(), "%-6d [%-8.8d]%-30s 0x%-8.8x 0x%-8.8x 0x%-8.8x %-26s %.*s\r\n",
                         static_cast<int>(listed), static_cast<int>(rec.rec.msg.msgId), MsgName(rec.rec.msg),
                         static_cast<u32>(rec.rec.msg.uwSubMsgID), static_cast<u32>(rec.rec.msg.sdwParam1),
                         static_cast<u32>(rec.rec.msg.sdwParam2), when, static_cast<int>(sizeof(rec.keyName)),
                         rec.keyName);
        if (listed % 10 == 0) {
            SendBuff(wordA, wordB, text.get());
            AudStrBuffReset(text.get());
            AndroidTitle(text.get());
        }
    }
    SendBuff(wordA, wordB, text.get());
    AudioLogSshResult("audm TraceAndroidMsgRec", static_cast<i32>(argc), argv, 0);
    return 0;
}

// Arguments are refused before anything is cleared, so a mistyped command leaves the records as
// they were.
i32 AudmDbgResetMsgRec(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    if (RefuseArgs(argc, wordA, wordB)) {
        AudioLogSshResult("audm ResetMsgRec", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    AudmCtrlResetMsgRec();
    Send(wordA, wordB, "reset msg\r\n");
    AudioLogSshResult("audm ResetMsgRec", static_cast<i32>(argc), argv, 0);
    return 0;
}

// Clears the Android records alone; the general message records have their own reset command
// above.
i32 AudmDbgResetAndroidMsgRec(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    if (RefuseArgs(argc, wordA, wordB)) {
        AudioLogSshResult("audm ResetAndroidMsgRec", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    AudmResetAndroidMsgRec();
    Send(wordA, wordB, "reset android msg\r\n");
    AudioLogSshResult("audm ResetAndroidMsgRec", static_cast<i32>(argc), argv, 0);
    return 0;
}

// Takes a level from 0 to 3 and the word on or off. No trace switch is touched until both
// arguments have been accepted.
i32 AudmDbgSetTrace(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    Text text;
    if (!text) {
        Send(wordA, wordB, AUDM_DBG_MALLOC_FAILED);
        AudioLogSshResult("audm SetTrace", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    i32 level = 0;
    if (argc != 2 || argv == nullptr || !auddbg::IntArg(argv[0], 0, 3, &level)) {
        SendBuff(wordA, wordB, text.get());
        AudioLogSshResult("audm SetTrace", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    u32 on = 0;
    if (auddbg::ArgFits(argv[1]) && AudioStrEqualsCase(argv[1], "on")) {
        // Reached when the word is not "on". Anything that does not fit or is not "off" is
        // refused, so a plain "off" passes through with the switch still 0.
        on = 1;
    } else if (!auddbg::ArgFits(argv[1]) || !AudioStrEqualsCase(argv[1], "off")) {
        Send(wordA, wordB, "Error Parameter. on/off?\r\n");
        AudioLogSshResult("audm SetTrace", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    // Level 3 stands for all classes, while 0 to 2 select the class of that number: "1 on"
    // switches class 1 and leaves the others alone.
    for (u32 cls = 0; cls < AUD_TRACE_LEVELS; cls++) {
        if (level == 3 || static_cast<u32>(level) == cls) {
            AudmSetTraceOn(cls, on);
        }
    }
    AudStrBuffAppend(text.get(), "SetTrace: %u succeed.\r\n", static_cast<u32>(level));
    SendBuff(wordA, wordB, text.get());
    AudioLogSshResult("audm SetTrace", static_cast<i32>(argc), argv, 0);
    return 0;
}

// Builds its text with snprintf in a plain block, so that a list too long for the block is noticed
// and reported as a failure rather than sent cut short.
i32 AudmDbgGetDynLibMgrInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (RefuseArgs(argc, wordA, wordB)) {
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    std::unique_ptr<char[]> block(new (std::nothrow) char[AUD_DBG_TEXT_SIZE]());
    if (block == nullptr) {
        Send(wordA, wordB, AUDM_DBG_MALLOC_FAILED);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    const DynLibManage *table = GetDynLibMgrTableHandle();
    // A missing table counts as zero libraries. That also keeps the loop below from reading
    // through the null pointer.
    const i32 count = table != nullptr ? table->count : 0;
    size_t used = 0;
    // Appends at the used offset and returns false when the text does not fit. snprintf returns
    // the length it wanted without the terminating zero, so with 10 bytes left a 10-character text
    // is refused and a 9-character one accepted. The offset moves only on success.
    auto add = [&](const char *format, auto... values) {
        if (used >= AUD_DBG_TEXT_SIZE) {
            return false;
        }
        const int n = snprintf(block.get() + used, AUD_DBG_TEXT_SIZE - used, format, values...);
        if (n < 0 || static_cast<size_t>(n) >= AUD_DBG_TEXT_SIZE - used) {
            return false;
        }
        used += static_cast<size_t>(n);
        return true;
    };
    bool fits = add("************GetDynLibMgrInfo************\r\n") && add("MrgLibNum  :%d\r\n", count);
    // The stored count is printed as it stands, but the loop is also held to DYN_LIB_MAX_NUM, so a
    // larger count cannot lead past the entries. The first entry that does not fit ends the loop.
    for (i32 i = 0; fits && i < count && i < static_cast<i32>(DYN_LIB_MAX_NUM); i++) {
        fits = add("DynlibName   :%.*s\r\n", static_cast<int>(sizeof(table->entry[i].name)), table->entry[i].name);
    }
    // When the text does not fit, nothing goes to the caller but the failure result; the reason is
    // found in the trace.
    if (!fits) {
        AudmTraceInfoPrintf(AUD_TRACE_ERROR, AUDM_DBG_FILE, __LINE__, "[%s]Secure Function Check Failed  !. \r\n",
                            __func__);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    Send(wordA, wordB, block.get());
    return 0;
}

// Lists the forwarding counters in a fixed order: direction first, then rtp before rtcp, then
// channels 0 to 29. At most 2 x 2 x 30 = 120 rows can result.
i32 AudmDbgGetSwhInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (RefuseArgs(argc, wordA, wordB)) {
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    Text text(AUDM_DBG_SWH_TEXT_SIZE);
    if (!text) {
        Send(wordA, wordB, AUDM_DBG_ALLOC_FAILED);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    AudStrBuffAppend(text.get(), "\n%-6s %-7s %-5s %-6s %-8s %-7s %-12s %-10s %-10s %-12s %-12s %-12s\n", "Direct",
                     "Type", "Index", "BufLen", "WritePos", "PktSize", "PutSuccess", "PutFailed", "PutBufFull",
                     "SendSuccess", "SendFailed", "notCompleted");
    // Pairs the stream type number used for the lookup with the name printed for it.
    static const struct {
        u32 type;
        const char *name;
    } kTypes[] = {{1, "rtp"}, {4, "rtcp"}};
    for (u32 direction = 0; direction < 2; direction++) {
        for (const auto &type : kTypes) {
            for (u32 channel = 0; channel < 30; channel++) {
                // The counters as one moment: the server's writer forwards meanwhile.
                AudSwhForwardRecord copy;
                // A non-zero result means there is nothing to show for this combination, and the
                // row is left out. The copy has no initial value, so it must not be read in that
                // case.
                if (AudSwhCopyStreamForwardCounts(direction, type.type, channel, &copy) != 0) {
                    continue;
                }
                const AudSwhForwardRecord *r = &copy;
                AudStrBuffAppend(text.get(), "%-6s %-7s %-5u %-6u %-8u %-7u %-12u %-10u %-10u %-12u %-12u %-12u\n",
                                 direction == 0 ? "in" : "out", type.name, channel, r->BufLen, r->WritePos,
                                 r->PktSize, r->PutSuccess, r->PutFailed, r->PutBufFull, r->SendSuccess,
                                 r->SendFailed, r->notCompleted);
            }
        }
    }
    SendBuff(wordA, wordB, text.get());
    return 0;
}

// The event is raised only when no arguments were given. The reply says that the call was made; no
// outcome of the event is checked.
i32 AudmDbgLogcatPrimaryHalInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    if (RefuseArgs(argc, wordA, wordB)) {
        AudioLogSshResult("Audm LogcatPrimaryHalInfo", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    NAEEvent event = {0, 4, 0, nullptr, 0};
    NAEOnEvent(&event);
    Send(wordA, wordB, "logcatprimaryhalinfo finish\r\n");
    AudioLogSshResult("Audm LogcatPrimaryHalInfo", static_cast<i32>(argc), argv, 0);
    return 0;
}

// Reads the whole XML configuration into one structure and sends it as two texts. If the read
// fails, neither is sent and the failure text goes out instead.
i32 AudmDbgGetXmlCfgInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (RefuseArgs(argc, wordA, wordB)) {
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    Text text;
    std::unique_ptr<AudSysXmlInfo> xml(new (std::nothrow) AudSysXmlInfo());
    if (!text || xml == nullptr) {
        Send(wordA, wordB, AUDM_DBG_MALLOC_FAILED);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    if (AudmGetSysXmlCfg(xml.get()) != 0) {
        Send(wordA, wordB, "Get XML Info Failed\r\n");
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    XmlBaseLines(text.get(), *xml);
    SendBuff(wordA, wordB, text.get());
    // The same buffer serves both pieces, so it has to be emptied after the first send; otherwise
    // the second text would repeat the first.
    AudStrBuffReset(text.get());
    XmlFeatureLines(text.get(), *xml);
    SendBuff(wordA, wordB, text.get());
    return 0;
}

// Walks all capability slots of the 30 sites and prints those in use, in pieces that each begin
// with the title.
i32 AudmDbgGetDecCodecCapInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (RefuseArgs(argc, wordA, wordB)) {
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    Text text;
    if (!text) {
        return 1;
    }
    AudStrBuffAppend(text.get(), "************DecCodecCap Info************\r\n");
    AudStrBuffAppend(text.get(), AUDM_DBG_DEC_CAP_TITLE);
    for (u32 site = 0; site < AUDM_DBG_SITE_NUM; site++) {
        for (u32 index = 0; index < AUDM_DEC_CAP_NUM; index++) {
            const AudmDecCodecCap *cap = GetAudmDecCodecCap(site, index);
            // A slot without a record, or one whose used mark is not exactly 1, is passed over and
            // does not count towards a piece.
            if (cap == nullptr || cap->used != 1) {
                continue;
            }
            const AudmDecCodecDesc &d = cap->desc;
            // The bit rate is multiplied by 1000 for display, so a stored 64 prints as 64000. The
            // NeedMix and Is1V1A columns are fed from zero0 and zero1.
            AudStrBuffAppend(text.get(), "%-4u %-9u %-5u %-6u %-6u %-7u %-12u %-5u %-11u %-8u %-5u %-10u %u\r\n", site,
                             index, d.zero0, d.redPayloadType, d.payloadType, d.fecFlag, d.fecPayloadType, d.zero1,
                             d.protocol, d.sampleRateIndex, d.fecVersion, d.bitRate * 1000u, d.zovEveFlag);
            // The count lives on between runs, so a piece can close early: if one run lists 13
            // rows, 3 are left in the count and the next run's first piece closes after 7.
            if (++g_decCapRows % 10 == 0) {
                SendBuff(wordA, wordB, text.get());
                g_decCapRows = 0;
                AudStrBuffReset(text.get());
                AudStrBuffAppend(text.get(), AUDM_DBG_DEC_CAP_TITLE);
            }
        }
    }
    // Sends what has gathered since the last full piece. If the last row completed a piece, or no
    // slot is in use and the count was not reached, the text still carries a title.
    SendBuff(wordA, wordB, text.get());
    return 0;
}

// Takes a site from 0 to 3 and an on/off switch. It sets the site's own switch first and then
// tells the audio output task about the combined state.
i32 AudDbgSetMosEnable(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 site = 0;
    u32 enable = 0;
    if (argc != 2 || argv == nullptr || !auddbg::IntArg(argv[0], 0, AUDM_DBG_MOS_SITE_MAX, &site) ||
        !auddbg::BoolArg(argv[1], &enable)) {
        Send(wordA, wordB, AUDM_DBG_INVALID);
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    // The voice-quality task owns the record: cleared under its lock.
    (void)AudsSetMosEnable(static_cast<u32>(site), enable);
    // The message carries the answer for all sites together, not the typed value, so switching one
    // site off need not report off while another is on. It is asked after the set so that it
    // includes this change.
    AudioMsg msg = {AUD_TASK_AUDCTRL, MSG_SET_DRIVE_VQE, 0, AudsMosAnyEnabled(), 0};
    // The site's switch has already been set by now, and a failed post does not undo it: the
    // command reports failure with the new setting in place.
    if (AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAO, &msg, 0) != 0) {
        Send(wordA, wordB, "Send Set vqe enable Msg failed.\r\n");
        return static_cast<i32>(AUD_DBG_FAIL);
    }
    char text[96];
    (void)snprintf(text, sizeof(text), "Send mos site [%d] enable [%d] successfully.\r\n", static_cast<int>(site),
                   static_cast<int>(enable));
    Send(wordA, wordB, text);
    return 0;
}

// Answers with a fixed text and reports success, whatever arguments it is given.
i32 AudmDbgGetXmlMaecCfgInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argc;
    (void)argv;
    Send(wordA, wordB, "Not supported\r\n");
    return 0;
}

}  // extern "C"
