// Debug-shell commands of the 3A path.
#include "aud_apa_dbg.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include "apa_lib.h"
#include "aud_apa.h"
#include "aud_apa_chn.h"
#include "aud_apa_chn_internal.h"
#include "aud_audio_cap.h"
#include "aud_common.h"
#include "aud_dev_cfg.h"
#include "aud_fence.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "aud_task_table.h"
#include "auds_queue.h"
#include "auds_sf.h"
#include "aud_xml_cfg.h"
#include "nae_ctrl.h"

namespace {

// Turns shell commands with text arguments into changes of the 3A path's settings, and prints its
// state as text reports. A setting command checks its arguments, then writes the shared status
// record, messages the control task or calls the 3A library, and several commands do no more than
// reply. Where a changed record has to be picked up, the record is written first and a message
// without a value follows. Report builders fill a caller's buffer and return the text length, with
// 0 for nothing to send; the two info commands and the status command run them in turn and send
// what they produce. Failing commands return -1.
constexpr i32 kFailed = -1;

// A reply of at most 6072 characters.
class Text {
public:
    // Appends formatted text behind what is already there. Once the buffer is full, further calls
    // are dropped without a sign to the caller, so a long reply loses its end and not its start.
    void Add(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        // The last byte is kept for the terminator. Stopping here also keeps the remaining size
        // passed to vsnprintf above 1.
        if (len_ >= sizeof(buf_) - 1) {
            return;
        }
        va_list ap;
        va_start(ap, format);
        const int n = vsnprintf(buf_ + len_, sizeof(buf_) - len_, format, ap);
        va_end(ap);
        if (n > 0) {
            // vsnprintf returns the length the whole text would have had, not what fitted, so the
            // sum has to be clamped. With a 10-byte buffer, len_ 7 and n 5, the sum 12 is not
            // below 10 and len_ becomes 9, the two characters that fitted. A negative n is an
            // encoding error and leaves len_ as it was.
            len_ = len_ + static_cast<size_t>(n) < sizeof(buf_) ? len_ + static_cast<size_t>(n) : sizeof(buf_) - 1;
        }
    }
    // An empty text sends nothing, so a command that added no line stays silent.
    void Send(u32 wordA, u32 wordB) const
    {
        if (len_ != 0) {
            AudioDebugSend(wordA, wordB, buf_, static_cast<u32>(len_));
        }
    }

private:
    char buf_[AUD_APA_DBG_TEXT_MAX] = {};
    // Characters held, without the terminator; stays at or below sizeof(buf_) - 1.
    size_t len_ = 0;
};

// Sends a fixed text whose length is taken with strlen, so text must not be null and the
// terminator is not counted.
void Reply(u32 wordA, u32 wordB, const char *text)
{
    AudioDebugSend(wordA, wordB, text, static_cast<u32>(strlen(text)));
}

// "SSH COMMAND success:" / "failed:" with the command and up to 21
// arguments, into the operation log.
void LogSshResult(const char *command, u32 argc, char **argv, i32 result)
{
    if (command == nullptr) {
        return;
    }
    // Only result 0 counts as success; it also selects the log level further down.
    std::string line = result == 0 ? "SSH COMMAND  success:" : "SSH COMMAND  failed:";
    line += " ";
    line += command;
    // A null argv logs the command alone, and a null entry leaves just its blank, so the positions
    // of the later arguments can still be told apart.
    for (u32 i = 0; argv != nullptr && i < argc && i < 21; i++) {
        line += " ";
        line += argv[i] != nullptr ? argv[i] : "";
    }
    // The line holds text typed by the user, so it is passed as data for "%s". Used as the format
    // itself, a percent sign in an argument would be read as a conversion.
    AudioOperLog(result == 0 ? AUD_LOG_INFO : AUD_LOG_ERROR, __FILE__, __LINE__, "%s", line.c_str());
}

// Hands result back unchanged, so a command can log and return in one statement on each of its
// exits.
i32 Audit(const char *name, u32 argc, char **argv, i32 result)
{
    LogSshResult(name, argc, argv, result);
    return result;
}

// From AUDMCTRL to AUDCTRL, which routes it on.
u32 SendToCtrl(u32 msgId, u64 p1, u32 sourceWord = AUD_TASK_AUDCTRL)
{
    // Zeroing the message first gives the fields not set here a defined value.
    AudioMsg msg = {};
    msg.taskId = sourceWord;
    // The id field is 16 bits wide; a larger msgId would lose its upper bits here.
    msg.msgId = static_cast<u16>(msgId);
    msg.sdwParam1 = p1;
    // Callers take 0 as sent. That covers handing over the message, not what the receiver makes of
    // it.
    return AudsTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &msg, 0);
}

// Announces a changed status record. The message carries 0 and no setting, so the caller has to
// write the record before calling this.
u32 SendAllParam()
{
    return SendToCtrl(MSG_DNN_DEREVERB_SET2, 0);
}

// Reads argument index as an integer limited by min and max. On false, *out is left as it was, so
// callers can't tell from *out what was wrong.
bool IntArg(u32 argc, char **argv, u32 index, i32 min, i32 max, i32 *out)
{
    // The order matters: the array, the index and the entry are checked before the text is looked
    // at, and the text is verified before it is converted.
    if (argv == nullptr || index >= argc || argv[index] == nullptr || !AudioVerifyIntLimit(argv[index], min, max)) {
        return false;
    }
    *out = AudioStrToInt(argv[index], min);
    return true;
}

// Reads argument index as 0 or 1, with the same checks in the same order as IntArg; *out stays
// untouched on false.
bool BoolArg(u32 argc, char **argv, u32 index, u32 *out)
{
    if (argv == nullptr || index >= argc || argv[index] == nullptr || !AudioIsBoolValue(argv[index])) {
        return false;
    }
    *out = argv[index][0] == '1' ? 1 : 0;
    return true;
}

// Replies and returns -1, so a command without an audit entry can end with it directly. Audited
// commands drop the value and pass kFailed to Audit themselves.
i32 Invalid(u32 wordA, u32 wordB, const char *text = "invalid param\r\n")
{
    Reply(wordA, wordB, text);
    return kFailed;
}

// One 0/1 value sent as a message; reply by the send's result.
i32 SendValue(u32 argc, char **argv, u32 wordA, u32 wordB, u32 msgId, const char *ok, const char *fail)
{
    // The argument count has to be exactly one; surplus arguments are refused, not ignored.
    u32 v = 0;
    if (argc != 1 || !BoolArg(argc, argv, 0, &v)) {
        return Invalid(wordA, wordB);
    }
    const u32 ret = SendToCtrl(msgId, v);
    Reply(wordA, wordB, ret == 0 ? ok : fail);
    return ret == 0 ? 0 : kFailed;
}

// ---- switches of SwitchMaec ----
enum SwitchKind : u8 { kField, kMessage, kReplyOnly, kNothing, kEq, kSf };

// One row of the switch table. The texts are printf formats that are given the switch value as
// their one argument, so a new text may hold a single %u and no other conversion.
struct Switch {
    SwitchKind kind;
    // Pointer to the u8 member to set. For kField a null sends RunSwitch to SetSwitchWord, which
    // picks the word by row index; kEq uses it without a test and needs it set.
    u8 ApaStatusInfo::*field;  // kField
    u32 msgId;                 // kMessage
    const char *ok;
    const char *ok2;  // a second success line, or null
    const char *fail;
};

// The row position is the first argument of the SwitchMaec command, so rows can't be moved or
// inserted without changing the command, and SetSwitchWord relies on positions 0, 7, 12 and 21. A
// row missing at the end would be zero-filled, which reads as kField with null texts. Adding a row
// needs AUD_APA_DBG_SWITCHES raised with it.
const Switch kSwitches[AUD_APA_DBG_SWITCHES] = {
    {kField, nullptr, 0, "Switch Enhance Noise Process Success! ChnID1 switch[%u]\r\n", nullptr,
     "Switch Enhance Noise Process fail! ChnID1 switch[%u]\r\n"},
    {kEq, &ApaStatusInfo::eqSwitch, 0, "Switch Maec Eq Success! ChnID1 enable[%u]\r\n", nullptr, nullptr},
    {kField, &ApaStatusInfo::adaptSwitch, 0, "Switch Maec ADAPT Success! ChnID1 bSwitch[%u]\r\n", nullptr,
     "Switch Maec ADAPT Fail! ChnID1 bSwitch[%u]\r\n"},
    {kMessage, nullptr, MSG_ANS_SET, "Switch Maec ANS Success! bSwitch[%u]\r\n", nullptr,
     "Switch Maec ANS Fail!, bSwitch[%u]\r\n"},
    {kNothing, nullptr, 0, nullptr, nullptr, nullptr},
    {kReplyOnly, nullptr, 0, "Switch Maec ANS CTRANCE1 Success! ChnID1 bSwitch[%u]\r\n", nullptr, nullptr},
    {kField, &ApaStatusInfo::nlpSwitch, 0, "Switch NLP Success! ChnID1 bSwitch[%u]\r\n", nullptr,
     "Switch NLP Fail! ChnID1 bSwitch[%u]\r\n"},
    {kField, nullptr, 0, "Maec SWITCH_RES Success! ChnID1 bSwitch[%u]\r\n", "Switch Res Success! ChnID1 bSwitch[%u]\r\n",
     "Switch Res Fail! ChnID1 bSwitch[%u]\r\n"},
    {kField, &ApaStatusInfo::hpSwitch, 0, "Switch Hp Success! ChnID1 bSwitch[%u]\r\n", nullptr,
     "Switch Hp Fail! ChnID1 bSwitch[%u]\r\n"},
    {kReplyOnly, nullptr, 0, "Maec SWITCH_ANS_FAN_SF Success! ChnID1 bSwitch[%u]\r\n", nullptr, nullptr},
    {kField, &ApaStatusInfo::motorAns, 0, "Switch Motor Ans Success! bSwitch[%u]\r\n", nullptr,
     "Switch Motor Ans Fail! bSwitch[%u]\r\n"},
    {kField, &ApaStatusInfo::cngSwitch, 0, "Switch addNoise Success! ChnID1 bSwitch[%u]\r\n", nullptr,
     "Switch addNoise Fail! ChnID1 bSwitch[%u]\r\n"},
    {kField, nullptr, 0, "Maec SWITCH_ANS_DYN_GAIN Success! ChnID1 bSwitch[%u]\r\n",
     "Switch ANS dynGain Success! ChnID1 bSwitch[%u]\r\n", "Switch ANS dynGain Fail! ChnID1 bSwitch[%u]\r\n"},
    {kReplyOnly, nullptr, 0, "Switch Fan process Success! ChnID1 bSwitch[%u]\r\n", nullptr, nullptr},
    {kField, &ApaStatusInfo::delayEstSwitch, 0, "Switch DelayEstimator Success! ChnID1 bSwitch[%u]\r\n", nullptr,
     "Switch DelayEstimator Fail! ChnID1 bSwitch[%u]\r\n"},
    {kField, &ApaStatusInfo::eqDeEsser, 0, "Switch Eq DeEsser Success! bSwitch[%u]\r\n", nullptr,
     "Switch Eq DeEsser Fail! bSwitch[%u]\r\n"},
    {kMessage, nullptr, MSG_DNN_DEREVERB_SET, "Switch DNN Dereverb Success! bSwitch[%u]\r\n", nullptr,
     "Switch DNN Dereverb Fail! bSwitch[%u]\r\n"},
    {kMessage, nullptr, MSG_BURST_DENOISE_LEVEL, "Switch DNN Denoise Success! bSwitch[%u]\r\n", nullptr,
     "Switch DNN Denoise Fail! bSwitch[%u]\r\n"},
    {kMessage, nullptr, MSG_DNN_RES_SET, "Switch DNN RES Success! bSwitch[%u]\r\n", nullptr,
     "Switch DNN RES Fail! bSwitch[%u]\r\n"},
    {kSf, nullptr, 0, "Switch Sf Enable bSwitch[%u]\r\n", nullptr, nullptr},
    {kField, &ApaStatusInfo::aeqSwitch, 0, "Switch Aeq Success! ChnID1 bSwitch[%u]\r\n", nullptr,
     "Switch Aeq Fail! ChnID1 bSwitch[%u]\r\n"},
    {kField, nullptr, 0, "Switch Compute Success! bSwitch[%u]\r\n", nullptr, "Switch Compute Fail! bSwitch[%u]\r\n"},
};

// The fields of the switches whose record word is not a u8 of its own.
void SetSwitchWord(u32 index, u32 v)
{
    ApaStatusInfo &st = *AudsGetApaStatus();
    switch (index) {
        case 0:
            // This is the flag of noise group 1, the same byte that AudDbgSetMaecAnsEnhance writes
            // for group 1.
            st.enhanceNoise[0] = static_cast<u8>(v);
            break;
        case 7:
            st.classicRes = v;
            break;
        case 12:
            st.dynGain = v;
            break;
        case 21:
            st.compute = v;
            break;
        default:
            break;
    }
}

// One switch; 0 or -1.
i32 RunSwitch(u32 index, u32 v, u32 wordA, u32 wordB)
{
    const Switch &sw = kSwitches[index];
    Text text;
    i32 result = 0;
    switch (sw.kind) {
        case kNothing:
            // Leaves before the send at the end: the switch is accepted and logged as a success
            // without a reply.
            return 0;
        case kReplyOnly:
            text.Add(sw.ok, v);
            break;
        case kSf:
            SetSfEnable(v != 0 ? 1 : 0, 1);
            text.Add(sw.ok, v);
            break;
        case kEq: {
            // The handle is fetched before the record is touched, so without a handle the record
            // keeps its old switch value.
            void *handle = apa::Load(AudsGetApaChnManage()->apaHandle);
            if (handle == nullptr) {
                text.Add("ApaChnInfo is NULL\r\n");
                result = kFailed;
                break;
            }
            // The member pointer is applied to the live record, which has to hold the new value
            // before the next line passes it to the library.
            AudsGetApaStatus()->*sw.field = static_cast<u8>(v != 0 ? 1 : 0);
            result = ApaPreControl(handle, APA_CMD_EQ_SWITCH, AudsGetApaStatus()) == 0 ? 0 : kFailed;
            text.Add(sw.ok, v);
            break;
        }
        case kMessage: {
            // Here the value travels in the message; the status record is not written by this
            // path.
            const bool sent = SendToCtrl(sw.msgId, v) == 0;
            text.Add(sent ? sw.ok : sw.fail, v);
            result = sent ? 0 : kFailed;
            break;
        }
        case kField: {
            if (sw.field != nullptr) {
                // Writes through the row's member pointer. For row 2 with value 1 this sets
                // adaptSwitch to 1.
                AudsGetApaStatus()->*sw.field = static_cast<u8>(v != 0 ? 1 : 0);
            } else {
                SetSwitchWord(index, v != 0 ? 1 : 0);
            }
            // Has to follow the write above, since the message says only that the record changed.
            const bool sent = SendAllParam() == 0;
            if (sent) {
                text.Add(sw.ok, v);
                // Some switches answer with two success lines, collected into one reply.
                if (sw.ok2 != nullptr) {
                    text.Add(sw.ok2, v);
                }
            } else {
                text.Add(sw.fail, v);
            }
            break;
        }
    }
    text.Send(wordA, wordB);
    return result;
}

// Returns a loaded copy of a word that other threads may change. A report that needs the same
// value twice keeps it in a local, since two calls may give two values.
template <typename T> T Get(const T &word)
{
    return apa::Load(word);
}

// Copies s into buf, cut to size - 1 characters plus a terminator, and returns the length without
// the terminator. size must not be 0, or size - 1 would wrap around; the builders rule that out
// with BadSize.
u32 Finish(char *buf, u32 size, const std::string &s)
{
    // With size 8, a text of 7 characters is kept whole, while one of 8 is not below 8 and is cut
    // to 7.
    const size_t n = s.size() < size ? s.size() : size - 1;
    memcpy(buf, s.data(), n);
    buf[n] = '\0';
    return static_cast<u32>(n);
}

// Declared ahead of its definition to carry the format attribute, which lets the compiler check
// the arguments against the format.
std::string Fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char *format, ...)
{
    // One call yields at most 511 characters; a longer result is cut. Long reports are therefore
    // built from several calls, and fixed headings can be added to the string without passing
    // through here.
    char line[512];
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    return line;
}

// Refuses a buffer a builder must not write to. A size above AUD_APA_DBG_REPORT_MAX is refused as
// well, so a larger buffer gives an empty report, not a longer one.
bool BadSize(char *buf, u32 size)
{
    return buf == nullptr || size == 0 || size > AUD_APA_DBG_REPORT_MAX;
}

// A name of a table, or its last entry (the "BUTT" name) beyond it.
template <size_t N> const char *NameOf(const char *const (&names)[N], u32 value)
{
    // The last entry stands for anything out of range. For the four work mode names, 0 to 2 give
    // their own name, while 3 and 7 both give "WORK_MODE_BUTT".
    return value < N - 1 ? names[value] : names[N - 1];
}

// In these tables the position is the value. A new name goes before the last entry, which NameOf
// uses as its fallback.
const char *const kWorkModeNames[] = {"MONO_WORK_MODE", "STEREO_WORK_MODE", "TREBLE_WORK_MODE", "WORK_MODE_BUTT"};
const char *const kMicTypeNames[] = {"AUDIO_E_MIC_TYPE_ARRAY", "AUDIO_E_MIC_TYPE_XLR", "AUDIO_E_MIC_TYPE_BUTT"};
const char *const kRateNames[] = {"SAMPLE_RATE_8k",   "SAMPLE_RATE_16k", "SAMPLE_RATE_2205k", "SAMPLE_RATE_32k",
                                  "SAMPLE_RATE_441k", "SAMPLE_RATE_48K", "SAMPLE_RATE_BUTT"};
const char *const kNoiseNames[] = {"NOISE_NORMAL", "NOISE_HIGHER", "NOISE_BUTT"};
// Here the fallback name comes first, not last, so this table is read through RefTrackName and not
// NameOf.
const char *const kRefTrackNames[] = {"CHN_BUTT", "SINGLE", "DOUBLE", "TREBLE", "FOURFOLD", "FIVEFOLD", "SIXFOLD"};

const char *RefTrackName(u32 v)
{
    // 1 to 6 have names; 0, 7 and anything above give "CHN_BUTT".
    return v >= 1 && v <= 6 ? kRefTrackNames[v] : kRefTrackNames[0];
}

}  // namespace

extern "C" {

// Stores a minimum gain from 0 to 5 and announces the record. A refused argument or a failed send
// shows up in the log and in the return value; there is no reply in these cases.
i32 AudDbgSetMaecAnsMinGain(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    static const char kAudit[] = "audio SetMaecAnsMinGain";
    i32 v = 0;
    if (argc != 1 || !IntArg(argc, argv, 0, 0, 5, &v)) {
        return Audit(kAudit, argc, argv, kFailed);
    }
    // Written before the announcement, which does not carry the value.
    AudsGetApaStatus()->ansMinGain = v;
    if (SendAllParam() != 0) {
        return Audit(kAudit, argc, argv, kFailed);
    }
    Text text;
    text.Add("Switch Maec Ans Min Gain Success! lAnsMinGain[%d]\r\n", v);
    text.Add("Switch Maec Ans Min Gain Success! ChnID1 lAnsMinGain[%d]\r\n", v);
    text.Send(wordA, wordB);
    return Audit(kAudit, argc, argv, 0);
}

i32 AudDbgSetMaecSampleRate(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 v = 0;
    if (argc != 1 || !IntArg(argc, argv, 0, 0, 1, &v)) {
        return Invalid(wordA, wordB, "invalid params\r\n");
    }
    // The argument is a choice, not the value sent: 0 sends 1, and 1 sends 5.
    const u32 ret = SendToCtrl(MSG_UPDATE_MAEC_SR, v == 0 ? 1u : 5u);
    Reply(wordA, wordB, ret == 0 ? "Send Maec Sample Rate Msg ok.\r\n" : "Send Maec Sample Rate Msg failed.\r\n");
    return ret == 0 ? 0 : kFailed;
}

i32 AudDbgSetNoiseMode(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    static const char kAudit[] = "audio SetNoiseMode";
    u32 v = 0;
    if (argc != 1 || !BoolArg(argc, argv, 0, &v)) {
        (void)Invalid(wordA, wordB);
        return Audit(kAudit, argc, argv, kFailed);
    }
    // Source word 0 replaces the default AUD_TASK_AUDCTRL for this message.
    const u32 ret = SendToCtrl(MSG_NOISE_MODE, v, 0);
    Text text;
    // %#x prints 0 without a prefix, so the reply shows 0 or 0x1.
    text.Add("set noise mode(%#x) success!!!!", v);
    text.Send(wordA, wordB);
    return Audit(kAudit, argc, argv, ret == 0 ? 0 : kFailed);
}

i32 AudDbgSwitchMaecChn(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argc;
    (void)argv;
    Reply(wordA, wordB, "Switch Maec successfully\r\n");
    return 0;
}

// Sets the noise enhancement flag of one group. Arguments are the group number, counted from 1,
// and 0 or 1.
i32 AudDbgSetMaecAnsEnhance(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    static const char kAudit[] = "audio SetMaecAnsEnhance";
    i32 group = 0;
    u32 v = 0;
    if (argc != 2 || !IntArg(argc, argv, 0, 1, 14, &group) || !BoolArg(argc, argv, 1, &v)) {
        (void)Invalid(wordA, wordB);
        return Audit(kAudit, argc, argv, kFailed);
    }
    ApaStatusInfo &st = *AudsGetApaStatus();
    // The parser admits 1 to 14, but the groups in use may be fewer. With ansGroupNum 2, group 3
    // ends here before anything is written. The cast is sound since group is at least 1.
    if (static_cast<u32>(group) > st.ansGroupNum) {
        // A group that does not exist is a failure.
        Reply(wordA, wordB, "Channel not Create!\r\n");
        return Audit(kAudit, argc, argv, kFailed);
    }
    // Groups count from 1 and the array from 0, so group 2 sets enhanceNoise[1].
    st.enhanceNoise[group - 1] = static_cast<u8>(v);
    if (SendAllParam() != 0) {
        return Audit(kAudit, argc, argv, kFailed);
    }
    Reply(wordA, wordB, "set Maec ans enhance successfully\r\n");
    return Audit(kAudit, argc, argv, 0);
}

i32 AudDbgResetMaec(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    static const char kAudit[] = "audio ResetMaec";
    i32 v = 0;
    if (argc != 1 || !IntArg(argc, argv, 0, 0, 25, &v)) {
        Reply(wordA, wordB, "Error ChId\r\n");
        return Audit(kAudit, argc, argv, kFailed);
    }
    // Of the accepted values 0 to 25, only 25 sends the reset message. For the others the first
    // test ends the condition, and they go on to the common reply.
    if (v == 25 && SendToCtrl(MSG_RESET_MAEC, 0) != 0) {
        // A reset that was not sent is a failure.
        Reply(wordA, wordB, "Send Reset Maec Msg failed.\n");
        return Audit(kAudit, argc, argv, kFailed);
    }
    Reply(wordA, wordB, "Send Reset Maec Msg successfully.\r\n");
    return Audit(kAudit, argc, argv, 0);
}

i32 AudDbgSetResOddEven(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    u32 v = 0;
    if (argc != 1 || !BoolArg(argc, argv, 0, &v)) {
        return Invalid(wordA, wordB);
    }
    return 0;
}

i32 AudDbgRemoveHF(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argc;
    (void)argv;
    Reply(wordA, wordB, "Not supported\r\n");
    return 0;
}

i32 AudDbgSetAEC(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    // SendValue is an argument of Audit, so it has run and replied before the log entry is
    // written. Refused arguments are logged too, because SendValue returns -1 for them.
    return Audit("audio SetAEC", argc, argv,
                 SendValue(argc, argv, wordA, wordB, MSG_AEC_SET, "Send Set AEC Msg successfully.\r\n",
                           "Send Set AEC Msg failed.\r\n"));
}

i32 AudDbgSetAGC(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    static const char kAudit[] = "audio SetAGC";
    i32 v = 0;
    // Takes levels 0 to 3, which is why it doesn't use SendValue, whose argument can be 0 or 1
    // only.
    if (argc != 1 || !IntArg(argc, argv, 0, 0, 3, &v)) {
        (void)Invalid(wordA, wordB);
        return Audit(kAudit, argc, argv, kFailed);
    }
    const u32 ret = SendToCtrl(MSG_AGC_SET, static_cast<u32>(v));
    Reply(wordA, wordB, ret == 0 ? "Send Set AGC Msg successfully.\r\n" : "Send Set AGC Msg failed.\r\n");
    return Audit(kAudit, argc, argv, ret == 0 ? 0 : kFailed);
}

i32 AudDbgSetAmVE(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return Audit("audio SetAmVE", argc, argv,
                 SendValue(argc, argv, wordA, wordB, MSG_AM_VE_SET, "Send Set AM VE Msg successfully.\r\n",
                           "Send Set AM VE Msg failed.\r\n"));
}

i32 AudDbgSetMaecEq(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 v = 0;
    if (argc != 1 || !IntArg(argc, argv, 0, 0, 17, &v)) {
        return Invalid(wordA, wordB, "Bad Param\r\n");
    }
    Reply(wordA, wordB, "Set Maec Eq Success!\r\n");
    return 0;
}

i32 AudDbgSetAnsExpectNoiseLevel(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    static const char kAudit[] = "audio SetAnsExpectNoise";
    i32 v = 0;
    // Accepts 50 to 90. The value goes into the reply; no record is written and no message is
    // sent.
    if (argc != 1 || !IntArg(argc, argv, 0, 50, 90, &v)) {
        (void)Invalid(wordA, wordB);
        return Audit(kAudit, argc, argv, kFailed);
    }
    Text text;
    text.Add("Set Ans Expect Noise Level Success! ChnID1 ulValue[%u]\r\n", static_cast<u32>(v));
    text.Send(wordA, wordB);
    return Audit(kAudit, argc, argv, 0);
}

i32 AudDbgSetMaecResStep(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    // The length test comes before the character test, so "01" or "1x" is refused although its
    // first character would pass.
    if (argc != 1 || argv == nullptr || argv[0] == nullptr || strlen(argv[0]) != 1 ||
        (argv[0][0] != '0' && argv[0][0] != '1')) {
        return Invalid(wordA, wordB);
    }
    Text text;
    // Subtracting '0' turns the digit into its number: '1' gives 1.
    text.Add("Set Maec RES Step Success! ChnID1 bSwitch[%d]\r\n", argv[0][0] - '0');
    text.Send(wordA, wordB);
    return 0;
}

i32 AudDbgSwitchMaec(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    static const char kAudit[] = "audio SwitchMaec";
    i32 index = 0;
    u32 v = 0;
    // The upper limit follows the table size and is what keeps RunSwitch inside kSwitches. IntArg
    // runs before BoolArg, and either failure leads to the same reply.
    if (argc != 2 || !IntArg(argc, argv, 0, 0, static_cast<i32>(AUD_APA_DBG_SWITCHES) - 1, &index) ||
        !BoolArg(argc, argv, 1, &v)) {
        (void)Invalid(wordA, wordB);
        return Audit(kAudit, argc, argv, kFailed);
    }
    return Audit(kAudit, argc, argv, RunSwitch(static_cast<u32>(index), v, wordA, wordB));
}

u32 AudDbgMaecWorkModeInfo(char *buf, u32 size)
{
    if (BadSize(buf, size)) {
        return 0;
    }
    // The reference points at the live record, not at a copy. Rows are loaded one after another,
    // so they need not show the same instant.
    const AudApaInfo &info = *AudsGetApaInfo();
    const AudApaHowlInfo &howl = info.howl;
    std::string s;
    // Pads the name to 13 characters to line up the colons; longer names would push their colon to
    // the right.
    const auto row = [&s](const char *name, u32 v) { s += Fmt("%-13s: %u\r\n", name, v); };
    row("bSupportDnn", Get(info.bSupportDnn));
    row("LocalMicMute", Get(info.LocalMicMute));
    // This row comes from the audio capability record, not from the 3A record like its neighbours.
    row("McseCap", Get(AudAMGetAudioCap()->slot[AUD_CAP_MCSE]));
    row("MusicMode", Get(info.MusicMode));
    row("AECEnable", Get(info.AECEnable));
    row("DnnResEnable", Get(info.DnnResEnable));
    row("ANSEnable", Get(info.ANSEnable));
    row("aidnsEnable", Get(info.aidnsEnable));
    row("bScoEnable", Get(info.bScoEnable));
    s += Fmt("%-13s: %u (%f)\r\n", "aidrbEnable", static_cast<u32>(Get(info.aidrbEnable)),
             static_cast<double>(Get(info.drbStrength)));
    row("rt60Enable", Get(info.rt60Enable));
    row("LineIn3A", Get(info.LineIn3A));
    row("bInerSpk", Get(info.bInerSpk));
    row("PanMotorRun", Get(info.PanMotorRun));
    row("TiltMotorRun", Get(info.TiltMotorRun));
    row("MicRunMute", Get(info.MicRunMute));
    row("ProRunMuteCnt", Get(info.ProRunMuteCnt));
    row("AECKLEnable", Get(info.AECKLEnable));
    row("used32ms", Get(info.used32ms));
    row("HowldtEnable", Get(howl.HowldtEnable));
    row("HowlCnt", Get(howl.HowlCnt));
    row("HowlNotified", Get(howl.HowlNotified));
    row("HowlReportCnt", Get(howl.HowlReportCnt));
    return Finish(buf, size, s);
}

namespace {

// Shared by the mix strategy and the channel condition reports, so both show the same columns.
const char kMaecColumns[] = "id  isAnd  workMode  micArrNumEq  micArrNumLe  micArrNumGe  linkMicArrId  trs3A  "
                            "acousticFence  aiRCA  aiTRS  aiMic  usbMicId\n";

}  // namespace

u32 AudmGetMaecMixStrate(char *buf, u32 size)
{
    if (BadSize(buf, size)) {
        return 0;
    }
    return Finish(buf, size, std::string("-------Mix mixStrategy info:\r\n") + kMaecColumns);
}

u32 AudmGetMaecChnlCondition(char *buf, u32 size)
{
    if (BadSize(buf, size)) {
        return 0;
    }
    return Finish(buf, size, std::string("\n-------Maec Chnl Condition------\n") + kMaecColumns);
}

u32 AudmGetMaecXmlChnl(char *buf, u32 size)
{
    if (BadSize(buf, size)) {
        return 0;
    }
    const AudApaChnManage &chn = *AudsGetApaChnManage();
    // Starts at 0 so that the count has a defined value even if the call, whose result is dropped,
    // doesn't set it.
    u32 count = 0;
    (void)AudApaGetChnCfg(&count);
    std::string s = "-------Maec Chnl info------\n";
    s += Fmt("chnCnt: %u \n", count);
    s += "chnId MaecSampRate SampRate noiseMode refNum echoNum echoBit  maecMode                enEchoBitsMode\n";
    // One channel-management record; the 3A path runs at 48 kHz.
    s += Fmt("%-5u %-12u %-8u %-9u %-6u %-7u %-7u  %-23u %u\n", 0u, 48000u, 48000u,
             Get(AudsGetApaStatus()->noiseMode), Get(chn.refNum), Get(chn.echoNum), Get(chn.enEchoTrack),
             static_cast<u32>(Get(chn.EnableMaec)), Get(chn.enEchoBitsMode));
    // Finish cuts the condition text to this buffer. Its size also has to stay within
    // AUD_APA_DBG_REPORT_MAX, or BadSize would refuse it and the section would be left out.
    char condition[512];
    if (AudmGetMaecChnlCondition(condition, sizeof(condition)) != 0) {
        s += condition;
    }
    return Finish(buf, size, s);
}

// Prints the equaliser bands of a status copy. With the equaliser switched off it returns 0, so
// the caller sends nothing for it.
u32 AudDbgGetCurEqGainMap(const ApaStatusInfo *status, char *buf, u32 size)
{
    if (BadSize(buf, size) || status == nullptr || status->eqSwitch == 0) {
        return 0;
    }
    std::string s = "\r\n***************EQ info***************";
    // Writes one row of frequencies and one of gains, n entries each. A null array leaves its
    // heading without values and doesn't stop the other row.
    const auto values = [&s](const char *freqHead, const char *gainHead, u32 n, const i32 *freq, const float *gain) {
        s += freqHead;
        for (u32 k = 0; freq != nullptr && k < n; k++) {
            s += Fmt("%-7d", static_cast<int>(freq[k]));
        }
        s += gainHead;
        for (u32 k = 0; gain != nullptr && k < n; k++) {
            s += Fmt("%-7.1f", static_cast<double>(gain[k]));
        }
    };
    values("\r\nPostEq freg info: ", "\r\nPostEq gain info: ", status->eqBandNum,
           reinterpret_cast<const i32 *>(status->eqFreq), status->eqGain);
    // At most two channels are shown: with chnNum 4, channels 0 and 1 are printed.
    const u32 channels = status->chnNum < 2 ? status->chnNum : 2;
    for (u32 c = 0; c < channels; c++) {
        const ApaEqGainMap &map = status->eqMap[c];
        // The heading strings are temporaries that live until the end of this statement, so their
        // c_str() pointers hold for the call and must not be kept by the lambda.
        values(Fmt("\r\nChan[%u] freg info: ", c).c_str(), Fmt("\r\nChan[%u] gain info: ", c).c_str(), map.count,
               map.frequencies, map.gains);
    }
    return Finish(buf, size, s);
}

i32 AudDbgGetMaecXmlInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argc;
    (void)argv;
    // Static to keep the large buffer off the stack. It is shared between calls, so two runs of
    // this command must not overlap.
    static char buf[AUD_APA_DBG_REPORT_MAX];
    u32 n = AudmGetMaecMixStrate(buf, sizeof(buf));
    if (n != 0) {
        AudioDebugSend(wordA, wordB, buf, n);
    } else {
        Reply(wordA, wordB, "AudmGetMaecMixStrate ERROR \n");
    }
    // Reuses the buffer, so the first report has to be sent before this call.
    n = AudmGetMaecXmlChnl(buf, sizeof(buf));
    if (n != 0) {
        AudioDebugSend(wordA, wordB, buf, n);
    } else {
        Reply(wordA, wordB, "AudmGetMaecXmlChnl ERROR \n");
    }
    return 0;
}

u32 AudDbgMaecCntInfo(char *buf, u32 size)
{
    if (BadSize(buf, size)) {
        return 0;
    }
    const AudApaInfo &info = *AudsGetApaInfo();
    const AudApaChnManage &chn = *AudsGetApaChnManage();
    std::string s;
    const auto row = [&s](const char *name, u32 v) { s += Fmt("%-21s: %u\r\n", name, v); };
    row("XlrMix", Get(info.XlrMix));
    row("ul8MSEchoBlockLeftNum", Get(info.ul8MSEchoBlockLeftNum));
    row("MicArrNum", Get(info.MicArrNum));
    u32 err = 0;
    // Asks the reference data queue for its node count; the value is not kept in the 3A record.
    // The error word is required by the call and not read here.
    row("RefNodeNum", AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_REF_DATA_3A_F, &err));
    row("ulSampleNum", Get(info.ulSampleNum));
    row("bEnableDelayEstimtor", Get(info.bEnableDelayEstimtor));
    row("ClearQueCnt", Get(info.ClearQueCnt));
    row("MaecProCnt", static_cast<u32>(Get(info.MaecProCnt)));
    row("driveAmCnt", Get(info.driveAmCnt));
    row("ulMdfUpdatThrd[0]", Get(info.ulMdfUpdatThrd[0]));
    row("ulMdfUpdatThrd[1]", Get(info.ulMdfUpdatThrd[1]));
    row("aecPostProcessCnt", Get(info.aecPostProcessCnt));
    row("apaProcessFailCnt", Get(info.apaProcessFailCnt));
    (void)chn;
    return Finish(buf, size, s);
}

u32 AudDbgMaecRefProInfo(char *buf, u32 size)
{
    if (BadSize(buf, size)) {
        return 0;
    }
    const AudApaInfo &info = *AudsGetApaInfo();
    std::string s;
    s += Fmt("InitRefDelayNum     : %d(32ms)\r\n", static_cast<int>(Get(info.InitRefDelayNum)));
    s += Fmt("RefDelayNum         : %d(32ms)\r\n", static_cast<int>(Get(info.RefDelayNum)));
    s += Fmt("ActiveRefDelay      : %d(32ms)\r\n", static_cast<int>(Get(info.ActiveRefDelay)));
    // A 64-bit value, so it is widened for %lld and can't use the u32 row helper below.
    s += Fmt("MaxMaecProTime      : %lld\r\n", static_cast<long long>(Get(info.MaxMaecProTime)));
    const auto row = [&s](const char *name, u32 v) { s += Fmt("%-20s: %u\r\n", name, v); };
    row("MaecProTimeOut", Get(info.MaecProTimeOut));
    row("GetRefDataFailed", Get(info.GetRefDataFailed));
    row("GetRefDataSuccess", Get(info.GetRefDataSuccess));
    row("ulLeakThd", Get(info.ulLeakThd));
    row("ulLeakLevel", Get(info.ulLeakLevel));
    return Finish(buf, size, s);
}

u32 AudMakeMaecFenceInfo(char *buf, u32 size)
{
    if (BadSize(buf, size)) {
        return 0;
    }
    const AudApaInfo &info = *AudsGetApaInfo();
    std::string s;
    s += Fmt("inFence             : %u\r\n", static_cast<u32>(Get(info.inFence)));
    s += Fmt("EchoLeftSampleNum   : %u\r\n", Get(info.EchoLeftSampleNum));
    s += Fmt("FillRefDataSuccess  : %u\r\n", Get(info.FillRefDataSuccess));
    s += Fmt("FillRefDataFailed  : %u\r\n", Get(info.FillRefDataFailed));
    s += Fmt("emptyRefTimes  : %u\r\n", Get(info.emptyRefTimes));
    return Finish(buf, size, s);
}

u32 AudDbgMaecTerminalInfo(char *buf, u32 size)
{
    if (BadSize(buf, size)) {
        return 0;
    }
    const AudApaInfo &info = *AudsGetApaInfo();
    // These four are loaded once into locals, so the number and the name printed for a setting
    // belong to the same value.
    const u32 mode = Get(info.WorkMode);
    const u32 micType = Get(info.MicType);
    const u32 rate = Get(info.MaecWorkSR);
    const u32 noise = Get(info.NoiseMode);
    std::string s = "************Apa_Info_start*************\r\n\n";
    s += Fmt("enAIInputDev      : [%#x] \r\n", Get(info.enAIInputDev));
    s += Fmt("WorkMode          : [%#x] %s\r\n", mode, NameOf(kWorkModeNames, mode));
    s += Fmt("MicType           : [%#x] %s\r\n", micType, NameOf(kMicTypeNames, micType));
    s += Fmt("MaecWorkSR        : [%#x] %s\r\n", rate, NameOf(kRateNames, rate));
    s += Fmt("NoiseMode         : %s[0x%x]\r\n", NameOf(kNoiseNames, noise), noise);
    s += Fmt("getRefDataFailed  : %u\r\n", Get(info.GetRefDataFailed));
    s += Fmt("ulSinLowThrd      : %u\r\n", Get(info.ulSinLowThrd));
    s += Fmt("bDynGainSwitch    : %u\r\n", static_cast<u32>(Get(info.bDynGainSwitch)));
    return Finish(buf, size, s);
}

u32 AudDbgMaecAlgParmInfo(char *buf, u32 size)
{
    if (BadSize(buf, size)) {
        return 0;
    }
    const AudApaInfo &info = *AudsGetApaInfo();
    std::string s;
    const auto row = [&s](const char *name, u32 v) { s += Fmt("%-20s: %u\r\n", name, v); };
    // name, then four blanks (two for the short names).
    const auto flag = [&s](const char *name, u32 v) { s += Fmt("%s    : %u\r\n", name, v); };
    const auto shortFlag = [&s](const char *name, u32 v) { s += Fmt("%s  : %u\r\n", name, v); };
    row("lNlpThrd", static_cast<u32>(Get(info.lNlpThrd)));
    row("ulBlockMode", Get(info.ulBlockMode[0]));
    row("ulResFactor", Get(info.ulResFactor));
    row("ulMakeRateThrd", Get(info.ulMakeRateThrd));
    row("ulRes1Thrd", Get(info.ulRes1Thrd));
    row("ulRes2Thrd", Get(info.ulRes2Thrd));
    s += Fmt("MicArrLink [%u, %u, %u]\r\n", static_cast<u32>(Get(info.MicArrLink[0])),
             static_cast<u32>(Get(info.MicArrLink[1])), static_cast<u32>(Get(info.MicArrLink[2])));
    flag("usbSpkEnable", Get(info.usbSpkEnable));
    flag("usbMicNum", Get(info.usbMicNum));
    flag("usbSpkCardId", Get(info.usbSpkCardId));
    flag("opsInsertStatus", Get(info.opsInsertStatus));
    flag("uacOutStreamState", Get(info.uacOutStreamState));
    flag("androidRecordStatus", Get(info.androidRecordStatus));
    flag("autoMicUsed", Get(info.autoMicUsed));
    shortFlag("isEncoding", Get(info.isEncoding));
    shortFlag("inLoop", Get(info.inLoop));
    // The formats below print exactly six entries by index. AUD_APA_USB_MIC_NUM must be at least
    // 6, or they would read past these arrays; entries beyond six would not be shown.
    u32 link[AUD_APA_USB_MIC_NUM];
    u32 card[AUD_APA_USB_MIC_NUM];
    for (u32 i = 0; i < AUD_APA_USB_MIC_NUM; i++) {
        link[i] = Get(info.usbMicLink[i]);
        card[i] = Get(info.usbMicCardId[i]);
    }
    s += Fmt("usbMicLink [%u, %u, %u, %u, %u, %u]\r\n", link[0], link[1], link[2], link[3], link[4], link[5]);
    s += Fmt("usbMicCardId [%u, %u, %u, %u, %u, %u]\r\n", card[0], card[1], card[2], card[3], card[4], card[5]);
    flag("usbMicSpking", Get(info.usbMicSpking));
    flag("bScoEnable", Get(info.bScoEnable));
    flag("apaProcessCnt", Get(info.apaProcessCnt));
    flag("apaCallBackCnt", Get(info.apaCallBackCnt));
    // The line is printed only if the configuration can be read. It shows the configured gain,
    // then the gain in use in brackets.
    AudBeamFormCfg bf = {};
    if (AudmGetBeamFormCfg(&bf) == 0) {
        s += Fmt("beamGain    : %u[%.4f]\r\n", bf.beamGain, static_cast<double>(Get(info.beamGain)));
    }
    return Finish(buf, size, s);
}

// Joins five reports into one text, in the order of the list.
u32 AudMakeMaecMainInfo(char *buf, u32 size)
{
    if (BadSize(buf, size)) {
        return 0;
    }
    // A buffer of its own, because buf receives the joined text at the end. Being static, it is
    // shared between calls, which must not overlap.
    static char part[AUD_APA_DBG_REPORT_MAX];
    std::string s;
    for (u32 (*report)(char *, u32) :
         {AudDbgMaecTerminalInfo, AudDbgMaecWorkModeInfo, AudDbgMaecCntInfo, AudDbgMaecAlgParmInfo,
          AudDbgMaecRefProInfo}) {
        if (report(part, sizeof(part)) != 0) {
            s += part;
        }
    }
    // Each part can be up to the report limit, but so can the joined text. If it grows too long,
    // the end is cut, so the last reports of the list are lost first.
    return Finish(buf, size, s);
}

u32 AudDbgMaecRefInfo(char *buf, u32 size)
{
    if (BadSize(buf, size)) {
        return 0;
    }
    const AudApaChnManage &chn = *AudsGetApaChnManage();
    // Kept in a local because the row prints it twice, as a number and as a name.
    const u32 track = Get(chn.enRefTrack);
    std::string s = "--------Maec_Ref_Info:\r\n";
    s += "        GetFailed TotalRefNode NextRefSN bGetRef enRefTrack    MaxTick  MinTick  CurTick  bTimeSync CoefLen "
         "coefSaveFlag CoefFlg\r\n";
    s += Fmt("chn1: %-9u", Get(chn.refGetFailed));
    s += Fmt(" %-12u", Get(chn.refNodeTotal));
    s += Fmt(" %-9u", Get(chn.refNextSn));
    s += Fmt(" %-7u", static_cast<u32>(Get(chn.bGetRef)));
    s += Fmt(" [0x%x]%-8s", track, RefTrackName(track));
    return Finish(buf, size, s);
}

u32 AudMakeMaecNpuCallInfo(char *buf, u32 size)
{
    if (BadSize(buf, size)) {
        return 0;
    }
    const AudApaInfo &info = *AudsGetApaInfo();
    // The large status values the 48 kHz block kept, with their time.
    u32 recorded = 0;
    for (u32 i = 0; i < AUD_APA_LARGE_NUM; i++) {
        // A slot counts as used when its time is not 0.
        recorded += Get(info.largeValueTime[i]) != 0 ? 1 : 0;
    }
    std::string s = "************NPU_call_timeout*************\r\n";
    s += Fmt("npuTimeOutCnt:%u \r\n", recorded);
    for (u32 i = 0; i < AUD_APA_LARGE_NUM; i++) {
        const time_t at = static_cast<time_t>(Get(info.largeValueTime[i]));
        struct tm local = {};
        char when[64];
        // The list ends at the first slot without a time, and does not skip it. With times in
        // slots 0 and 1 and none after, the count is 2 and rows 1 and 2 are printed. A time that
        // can't be converted ends the list too. localtime_r writes to the local struct, not to
        // storage shared by threads.
        if (at == 0 || localtime_r(&at, &local) == nullptr ||
            strftime(when, sizeof(when), "%Y/%m/%d %H:%M:%S", &local) == 0) {
            break;
        }
        // The time is kept in whole seconds.
        s += Fmt("%2u  %d   %s:%d \r\n", i + 1, static_cast<int>(Get(info.largeValue[i])), when, 0);
    }
    s += "process run time \r\n";
    const ApaStatusInfo &st = *AudsGetApaStatus();
    // Printed in slot order; the ring has to hold at least these 16 values.
    for (u32 i = 0; i < 16; i++) {
        s += Fmt("%u ", Get(st.valueRing[i]));
    }
    return Finish(buf, size, s);
}

namespace {

// A text of the record another thread may be writing, read a byte at a time.
std::string SfText(const char *text, size_t size)
{
    std::string out;
    for (size_t i = 0; i < size; i++) {
        const char c = __atomic_load_n(&text[i], __ATOMIC_RELAXED);
        if (c == '\0') {
            break;
        }
        out += c;
    }
    return out;
}

}  // namespace

u32 AudMakeMaecSfInfo(char *buf, u32 size)
{
    if (BadSize(buf, size)) {
        return 0;
    }
    const SfData &sf = *GetSfData();
    std::string s = "************sf_data*************\r\n";
    // The labels differ from the member names: result prints status, and retData prints reason.
    s += Fmt("curType: %s, lastType: %s, mode: %d, result: %s, retData: %s\r\n", GetSFTypeName(Get(sf.state)),
             GetSFTypeName(Get(sf.prevState)), static_cast<int>(Get(sf.mode)),
             SfText(sf.status, sizeof(sf.status)).c_str(), SfText(sf.reason, sizeof(sf.reason)).c_str());
    // Here tmpFreq is detectFreq, idx is selectMic, noise is floorDb and echoDb is loudDb.
    s += Fmt("stop: %u, enable: %u, diffFreq: %.3f, tmpFreq: %.3f, idx: %d, noise: %.3f, echoDb: %.3f\r\n",
             static_cast<u32>(Get(sf.stop)), static_cast<u32>(Get(sf.enable)), static_cast<double>(Get(sf.diffFreq)),
             static_cast<double>(Get(sf.detectFreq)), static_cast<int>(Get(sf.selectMic)),
             static_cast<double>(Get(sf.floorDb)), static_cast<double>(Get(sf.loudDb)));
    s += Fmt("testTmie: %u, cnt: %d, lossCnt: %d\r\n", Get(sf.durationMs), static_cast<int>(Get(sf.frameCnt)),
             static_cast<int>(Get(sf.refLoss)));
    s += "eng: ";
    for (u32 i = 0; i < SF_MIC_TRACKS; i++) {
        s += Fmt("%.3f, ", static_cast<double>(Get(sf.micSum[i])));
    }
    s += "\r\nfreq: ";
    for (u32 i = 0; i < SF_ESTIMATES; i++) {
        s += Fmt("%.3f|%.3f, ", static_cast<double>(Get(sf.estimate[i])), static_cast<double>(Get(sf.confidence[i])));
    }
    // Zeroed first because the result of the call is dropped; values it doesn't set are printed as
    // 0.
    float snr[3] = {};
    (void)GetSnrPercent(&snr[0], &snr[1], &snr[2]);
    s += Fmt("\r\n---------snr--------- %f %f %f\r\n", static_cast<double>(snr[0]), static_cast<double>(snr[1]),
             static_cast<double>(snr[2]));
    // One row for each check record. snr3, snr6 and snr12 are the above counters, engl3 and engl5
    // the riseBelow counters, engm5 is riseFrom5 and flg is gain.
    for (const SfCheck &c : sf.check) {
        s += Fmt("cnt:%d, snr3:%d, snr6:%d, snr12:%d, engCnt:%d, engl3:%d, engl5:%d, engm5:%d, flg:%d\r\n",
                 static_cast<int>(Get(c.frames)), static_cast<int>(Get(c.above3)), static_cast<int>(Get(c.above6)),
                 static_cast<int>(Get(c.above12)), static_cast<int>(Get(c.groups)),
                 static_cast<int>(Get(c.riseBelow3)), static_cast<int>(Get(c.riseBelow5)),
                 static_cast<int>(Get(c.riseFrom5)), static_cast<int>(Get(c.gain)));
    }
    return Finish(buf, size, s);
}

i32 AudDbgGetMaecInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return Invalid(wordA, wordB);
    }
    // Holds one report at a time. Separate from the static buffer inside AudMakeMaecMainInfo,
    // which is in use while this one waits for the joined text.
    static char buf[AUD_APA_DBG_REPORT_MAX];
    for (u32 (*report)(char *, u32) :
         {AudMakeMaecMainInfo, AudMakeMaecFenceInfo, AudDbgMaecRefInfo, AudMakeMaecNpuCallInfo, AudMakeMaecSfInfo}) {
        const u32 n = report(buf, sizeof(buf));
        // A length of 0 means a report had nothing to say or refused the buffer; the remaining
        // reports still run.
        if (n != 0) {
            AudioDebugSend(wordA, wordB, buf, n);
        }
    }
    return 0;
}

// ---- reports of a status copy ----
// The 3A library answers its status queries with the per-microphone echo
// counters and, in the status block the 48 kHz block keeps, its frame count
// and the smoothed echo reduction; the filter, VAD and DNN internals below
// are not part of its answers and show as 0.

namespace {

// Reads the frame count from the first 8 bytes of the library's status block. The bytes are loaded
// one by one and joined with memcpy, since a byte array need not be aligned for a u64.
u64 LibFrames()
{
    const AudApaInfo &info = *AudsGetApaInfo();
    u8 block[sizeof(u64)];
    for (u32 i = 0; i < sizeof(block); i++) {
        block[i] = Get(info.aecStatus[i]);
    }
    u64 frames = 0;
    memcpy(&frames, block, sizeof(frames));
    return frames;
}

float LibEchoGainDb()
{
    const AudApaInfo &info = *AudsGetApaInfo();
    u8 block[sizeof(float)];
    for (u32 i = 0; i < sizeof(block); i++) {
        // The float follows the frame count directly, at bytes 8 to 11. This offset and the one in
        // LibFrames have to match the layout the block is written in.
        block[i] = Get(info.aecStatus[sizeof(u64) + i]);
    }
    float db = 0.0f;
    memcpy(&db, block, sizeof(db));
    return db;
}

// The common entry check of the reports that work on a status copy.
bool BadStatus(const ApaStatusInfo *status, char *buf, u32 size)
{
    return status == nullptr || BadSize(buf, size);
}

}  // namespace

u32 AudDbgGetLFilterSt(const ApaStatusInfo *status, u32 echo, u32 ref, char *buf, u32 size)
{
    // echo and ref are positions, so a value equal to the limit is already out of range and gives
    // an empty report.
    if (BadStatus(status, buf, size) || echo >= AUD_APA_INST_MAX || ref >= AUD_APA_FIR_REFS) {
        return 0;
    }
    return Finish(buf, size,
                  Fmt("LF:*** \r\nStoFCnt: %d, FtoSCnt: %d, Adapted: %d, Screwed_Up: %d, ResetCnt: %d, RecoverCnt: "
                      "%d, Leak :%f\r\n",
                      0, 0, 0, 0, 0, 0, 0.0));
}

u32 AudDbgGetHFilterSt(const ApaStatusInfo *status, u32 echo, u32 ref, char *buf, u32 size)
{
    if (BadStatus(status, buf, size) || echo >= AUD_APA_INST_MAX || ref >= AUD_APA_FIR_REFS) {
        return 0;
    }
    return Finish(buf, size,
                  Fmt("\r\nHF:*** \r\n StoFCnt: %d, FtoSCnt: %d, Adapted: %d, Screwed_Up: %d, ResetCnt: %d, "
                      "RecoverCnt: %d, Leak :%f\r\n",
                      0, 0, 0, 0, 0, 0, 0.0));
}

u32 AudDbgGetAecOther(const ApaStatusInfo *status, u32 echo, char *buf, u32 size)
{
    if (BadStatus(status, buf, size) || echo >= AUD_APA_INST_MAX) {
        return 0;
    }
    return Finish(buf, size, Fmt("\r\nfStoE :%f, fFtoE:%f\r\n", 0.0, 0.0));
}

u32 AudDbgGetAecAllInfo(const ApaStatusInfo *status, char *buf, u32 size)
{
    if (BadStatus(status, buf, size)) {
        return 0;
    }
    const ApaStatusInfo &copy = *status;
    std::string s = "*************** Switch Info **************:\r\n";
    s += "Adapt Ans Ansm AiRes Nlp Noise Eq Echo Ref MinGain AiDns DelaySwitch AnsDynGain AiDrb Hp DeEsser AecM Res "
         "MusicMode AecKl Used32ms Compute\r\n";
    // The values have to stay in the order of the 22 headings above. Echo and Ref show the channel
    // counts chnNum and refNum, AecM and AecKl both show kalman, and MinGain is the one signed
    // value, hence its %d.
    s += Fmt("%u %u %u %u %u %u %u %u %u %d %u %u %u %u %u %u %u %u %u %u %u %u\r\n", copy.adaptSwitch, copy.ans,
             copy.motorAns, copy.aires, copy.nlpSwitch, copy.noiseMode, copy.eqSwitch, copy.chnNum, copy.refNum,
             copy.ansMinGain, copy.aidns, copy.delayEstSwitch, copy.dynGain, copy.aidrb, copy.hpSwitch, copy.eqDeEsser,
             copy.kalman, copy.classicRes, copy.musicMode, copy.kalman, copy.used32ms, copy.compute);
    return Finish(buf, size, s);
}

// Combines two sources: mute and gain come from the status copy, while name, mode and delay come
// from the live channel list. Index c has to mean the same channel in both.
u32 AudDbgGetAecAllChnEnable(const ApaStatusInfo *status, char *buf, u32 size)
{
    // A chnNum of 0 or above AUD_APA_PLANES is refused as a whole; a number in between is later
    // limited to AUD_APA_INST_MAX rows.
    if (BadStatus(status, buf, size) || status->chnNum == 0 || status->chnNum > AUD_APA_PLANES) {
        return 0;
    }
    const AudApaChnManage &chn = *AudsGetApaChnManage();
    std::string s = "*******************ChnEnable Info*******************\r\n";
    s += Fmt("fence:%u, mcse:%u, sdlon: %u ", Get(chn.fenceOn), Get(chn.mcseOn), Get(chn.sdlocnOn));
    s += Fmt("[%u %.4f]", Get(GetMcseStatus()->existBeam), static_cast<double>(Get(chn.mcseGain)));
    const u32 n = status->chnNum < AUD_APA_INST_MAX ? status->chnNum : AUD_APA_INST_MAX;
    // The filter delay changes with the filters.
    std::lock_guard<std::recursive_mutex> lock(apa::FirMutex());
    AudApaChnCfg *const *list = Get(chn.curList);
    for (u32 c = 0; c < n; c++) {
        // The list or an entry may be null. The row is still printed, with AUD_APA_CAP_SLOTS as
        // the source and 0 for mode and delay.
        const AudApaChnCfg *cfg = list != nullptr ? Get(list[c]) : nullptr;
        const u32 source = cfg != nullptr ? cfg->word[AUD_APA_W_SOURCE] : AUD_APA_CAP_SLOTS;
        const u32 mode = cfg != nullptr ? cfg->word[AUD_APA_W_WORK_MODE] : 0;
        const i32 delay = cfg != nullptr ? static_cast<i32>(cfg->firDelay) : 0;
        // The library's smoothed echo reduction is that of the first channel.
        const double smooth = c == 0 ? static_cast<double>(LibEchoGainDb()) : 0.0;
        s += Fmt("ChnId Active Status: [%u], gain: [%.2f], id: [%s], mode : [%u], dely : [%d], smootdB : [%f]\r\n",
                 status->micDisable[c] == 0 ? 1u : 0u, static_cast<double>(status->micGain[c]),
                 MaecGetDataName(source), mode, static_cast<int>(delay), smooth);
    }
    return Finish(buf, size, s);
}

u32 AudDbgGetAecStatusInfo(const ApaStatusInfo *status, char *buf, u32 size)
{
    if (BadStatus(status, buf, size)) {
        return 0;
    }
    const AudApaInfo &info = *AudsGetApaInfo();
    std::string s = "*********************Delay Info*********************\r\n";
    s += Fmt("AdjustDelay: [%d], EstDelayBlock: [%d] SaturateCnt[%u]\r\n", static_cast<int>(Get(info.ActiveRefDelay)),
             0, 0u);
    s += "*********************VAD Info*********************\r\n";
    s += Fmt("SIN_VAD :[%u], RIN_VAD[%u] \r\n", 0u, 0u);
    s += "*********************Mdf Info*********************\r\n";
    // The library counts in 64 bits; the cast fits the count to the %d of this row.
    s += Fmt("iUpdateFlag :[%d], ConvergedFlg:[%u], iFrameCnt:[%d]\r\n", 0, 0u, static_cast<int>(LibFrames()));
    s += "*********************Thrd Info*********************\r\n";
    s += Fmt("fMdfUpdateThrd:[%f], SinLowTld:[%f], FanProcess:[%d]\r\n",
             static_cast<double>(Get(info.ulMdfUpdatThrd[0])), static_cast<double>(Get(info.ulSinLowThrd)), 0);
    s += Fmt("switchChan1:[%d], switchChan2:[%d]\r\n", static_cast<int>(status->selChn[0]),
             static_cast<int>(status->selChn[1]));
    s += Fmt("writeNode:[%u], readNode:[%u], nodeFullCnt:[%u]\r\ninCnt:[%llu], outCnt:[%llu], ansErrCnt:[%u]\r\n", 0u,
             0u, 0u, static_cast<unsigned long long>(Get(info.apaProcessCnt)),
             static_cast<unsigned long long>(Get(info.apaOutCnt)), 0u);
    return Finish(buf, size, s);
}

u32 AudDbgGetDnnStatusInfo(const ApaStatusInfo *status, char *buf, u32 size)
{
    if (BadStatus(status, buf, size)) {
        return 0;
    }
    const float strength = status->drbStrength;
    // Compares with a tolerance of 0.01, since a strength such as 0.1 has no exact float value.
    // 0.255 is 0.005 away from 0.25 and counts as "middle".
    const auto near = [strength](float v) { return fabsf(strength - v) <= 0.01f; };
    const char *level = "";
    // The switch is tested before the strength, so a leftover strength doesn't name a level while
    // the function is off. The smaller the strength value, the higher the level named. A strength
    // near none of the three, such as 0.3, leaves the level empty.
    if (status->aidrb == 0) {
        level = "off";
    } else if (near(0.1f)) {
        level = "high";
    } else if (near(0.25f)) {
        level = "middle";
    } else if (near(0.4f)) {
        level = "low";
    }
    std::string s = "*********************Dnn  Info*********************\r\n";
    s += Fmt("proCnt: aiRes[%d] aiDns[%d] aiDrb[%d]   maskThreshold: aiDns[%f] aiDrb[%f][%s%s]\r\nswitchDrbRt60:[%u], "
             "rt60Result:[%f]\r\n",
             0, 0, 0, static_cast<double>(status->dnsRate), static_cast<double>(strength),
             status->rt60 != 0 ? "auto-" : "", level, status->rt60, 0.0);
    return Finish(buf, size, s);
}

u32 AudDbgGetMotorStatus(const ApaStatusInfo *status, char *buf, u32 size)
{
    if (BadStatus(status, buf, size)) {
        return 0;
    }
    const ApaStatusInfo &copy = *status;
    const AudApaInfo &info = *AudsGetApaInfo();
    std::string s = "*******************Motor Status*******************\r\n";
    s += Fmt("pan[%d]  tilt[%d] zoom[%d] focus[%d]\r\n", static_cast<int>(Get(info.PanMotorRun)),
             static_cast<int>(Get(info.TiltMotorRun)), 0, 0);
    s += Fmt("deEsserWeight[%f] sharpness[%f]\r\n", 0.0, 0.0);
    // Shows the group count and the first four group entries; the enhanceNoise row below is
    // limited to four as well, even if more groups are in use.
    s += Fmt("ansGroupCnt : %u | ansGroup [%u, %u, %u, %u]\r\n", copy.ansGroupNum, copy.ansGroupChn[0],
             copy.ansGroupChn[1], copy.ansGroupChn[2], copy.ansGroupChn[3]);
    s += Fmt("enhanceNoise [%u, %u, %u, %u]\r\n", copy.enhanceNoise[0], copy.enhanceNoise[1], copy.enhanceNoise[2],
             copy.enhanceNoise[3]);
    return Finish(buf, size, s);
}

u32 AudDbgGetAdjustDelayInfo(const ApaStatusInfo *status, char *buf, u32 size)
{
    // No delay adjustment is recorded: nothing to report.
    (void)status;
    (void)buf;
    (void)size;
    // Makes AudDbgGetMaecStatus skip the send. The parameters are there so that the function fits
    // that command's list of reports.
    return 0;
}

// Takes one copy of the status, lets the library fill it in and prints the reports from it: first
// a text for each echo channel, then the general reports.
i32 AudDbgGetMaecStatus(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return Invalid(wordA, wordB, "Bad Param\r\n");
    }
    // Without a library handle there is nothing to query. The reply says so, and the command still
    // returns 0.
    void *handle = apa::Load(AudsGetApaChnManage()->apaHandle);
    if (handle == nullptr) {
        Reply(wordA, wordB, "ApaChnInfo is NULL\r\n");
        return 0;
    }
    // Command 25 fills a parameter buffer of APA_PARAM_BUF_BYTES.
    static_assert(sizeof(ApaStatusInfo) <= APA_PARAM_BUF_BYTES, "the status copy fits the parameter buffer");
    // Sized for the library's parameter buffer and not for the struct, because the command may
    // fill more than sizeof(ApaStatusInfo). Handing it the struct itself could write past its end.
    alignas(ApaStatusInfo) static u8 raw[APA_PARAM_BUF_BYTES];
    // Filling in the record first gives members that the library doesn't answer their current
    // setting.
    memcpy(raw, AudsGetApaStatus(), sizeof(ApaStatusInfo));
    (void)ApaPreControl(handle, APA_CMD_PARAM_BUF, raw);
    static ApaStatusInfo copy;
    // The reports take an ApaStatusInfo, so the front of the buffer is copied into a real one.
    // Later changes of the live record no longer affect it.
    memcpy(&copy, raw, sizeof(copy));
    static char buf[AUD_APA_DBG_REPORT_MAX];
    // Limits the channel number from the copy to the instances that the filter reports accept.
    const u32 echoes = copy.chnNum < AUD_APA_INST_MAX ? copy.chnNum : AUD_APA_INST_MAX;
    for (u32 e = 0; e < echoes; e++) {
        std::string text = Fmt("\r\n***************Echo Chan[%u] info***************\r\n", e);
        for (u32 r = 0; r < copy.refNum && r < AUD_APA_FIR_REFS; r++) {
            text += Fmt("\r\nRef Chan[%u] info: \r\n", r);
            // buf is scratch space here: each piece is appended to text before the next call
            // writes over it.
            if (AudDbgGetLFilterSt(&copy, e, r, buf, sizeof(buf)) != 0) {
                text += buf;
            }
            if (AudDbgGetHFilterSt(&copy, e, r, buf, sizeof(buf)) != 0) {
                text += buf;
            }
        }
        if (AudDbgGetAecOther(&copy, e, buf, sizeof(buf)) != 0) {
            text += buf;
        }
        // The collected text is a separate string, so it can be written back to buf, cut to its
        // size if needed, and sent as one message per echo channel.
        const u32 n = Finish(buf, sizeof(buf), text);
        AudioDebugSend(wordA, wordB, buf, n);
    }
    // The list order is the order of output. An entry that returns 0, such as the equaliser report
    // with the switch off, is left out and the next one runs.
    for (u32 (*report)(const ApaStatusInfo *, char *, u32) :
         {AudDbgGetCurEqGainMap, AudDbgGetAecAllInfo, AudDbgGetAecAllChnEnable, AudDbgGetAecStatusInfo,
          AudDbgGetDnnStatusInfo, AudDbgGetMotorStatus, AudDbgGetAdjustDelayInfo}) {
        const u32 n = report(&copy, buf, sizeof(buf));
        if (n != 0) {
            AudioDebugSend(wordA, wordB, buf, n);
        }
    }
    return 0;
}

}  // extern "C"
