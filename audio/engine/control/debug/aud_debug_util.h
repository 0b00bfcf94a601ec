// Helpers the debug command handlers share: the reply buffer, argument
// checks and sending.
#ifndef AUD_DEBUG_UTIL_H
#define AUD_DEBUG_UTIL_H

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "aud_common.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "nae_ctrl.h"

#define AUD_DBG_FAIL 0xFFFFFFFFu
#define AUD_DBG_TEXT_SIZE 6072u
/* Longest argument a command takes: the 20-character argument field. */
#define AUD_DBG_ARG_MAX 19u

namespace auddbg {

// A task's lock taken for the length of a command: the task holds it while
// it handles a message, so what the command reads is one moment of it.
template <void (*Lock)(void), void (*Unlock)(void)> struct Held {
    Held() { Lock(); }
    ~Held() { Unlock(); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
};

inline void Send(u32 wordA, u32 wordB, const char *text)
{
    AudioDebugSend(wordA, wordB, text, static_cast<u32>(strlen(text)));
}

inline void SendBuff(u32 wordA, u32 wordB, const AudStrBuff *buffer)
{
    Send(wordA, wordB, AudStrBufStr(buffer));
}

// An argument is taken only when it fits its field.
inline bool ArgFits(const char *text)
{
    return text != nullptr && strnlen(text, AUD_DBG_ARG_MAX + 1) <= AUD_DBG_ARG_MAX;
}

inline bool IntArg(const char *text, i32 min, i32 max, i32 *value)
{
    if (!ArgFits(text) || !AudioVerifyIntLimit(text, min, max)) {
        return false;
    }
    *value = AudioStrToInt(text, min);
    return true;
}

inline bool BoolArg(const char *text, u32 *value)
{
    if (!ArgFits(text) || !AudioIsBoolValue(text)) {
        return false;
    }
    *value = text[0] == '1' ? 1u : 0u;
    return true;
}

// Buffer owned for one handler call.
class Text {
public:
    explicit Text(u32 capacity = AUD_DBG_TEXT_SIZE) : buffer_(AudStrBuffCreate(capacity)) {}
    ~Text() { AudStrBuffDestroy(buffer_); }
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    AudStrBuff *get() const { return buffer_; }
    explicit operator bool() const { return buffer_ != nullptr; }

private:
    AudStrBuff *buffer_;
};

inline i32 Fail()
{
    return static_cast<i32>(AUD_DBG_FAIL);
}

// Posts a message without data; field is its source task id word.
inline u32 Post(u32 src, u32 dst, u32 field, u32 msgId, u64 p1, u64 p2)
{
    AudioMsg msg = {field, static_cast<u16>(msgId), 0, p1, p2};
    return AudsTransferMsg(src, dst, &msg, 0);
}

// One message switch: its post, its texts and its argument range.
struct Switch {
    const char *label; // null: not logged
    u32 src;
    u32 dst;
    u32 field;
    u32 msgId;
    i32 min;
    i32 max;
    const char *success;
    const char *failure;
    const char *refusal;
    const char *noArgs = nullptr; // answer to a missing argument list; null: the refusal
    bool switchText = false;      // the value is "0" or "1" exactly
};

// Posts the one integer argument; a failed post keeps its text and fails.
inline i32 RunSwitch(const Switch &sw, u32 argc, char **argv, u32 wordA, u32 wordB)
{
    auto log = [&](u32 result) {
        if (sw.label != nullptr) {
            AudioLogSshResult(sw.label, static_cast<i32>(argc), argv, result);
        }
    };
    std::unique_ptr<char[]> text(new (std::nothrow) char[AUD_DBG_TEXT_SIZE]());
    if (text == nullptr || (argv == nullptr && sw.noArgs != nullptr)) {
        Send(wordA, wordB, text == nullptr ? "Malloc Mem Fail\r\n" : sw.noArgs);
        log(AUD_DBG_FAIL);
        return Fail();
    }
    i32 value = 0;
    u32 on = 0;
    const bool valid = argc == 1 && argv != nullptr &&
                       (sw.switchText ? BoolArg(argv[0], &on) : IntArg(argv[0], sw.min, sw.max, &value));
    if (sw.switchText) {
        value = static_cast<i32>(on);
    }
    if (!valid) {
        Send(wordA, wordB, sw.refusal);
        log(AUD_DBG_FAIL);
        return Fail();
    }
    const u32 ret = Post(sw.src, sw.dst, sw.field, sw.msgId, static_cast<u64>(value), 0);
    (void)snprintf(text.get(), AUD_DBG_TEXT_SIZE, ret == 0 ? sw.success : sw.failure, static_cast<u32>(value));
    Send(wordA, wordB, text.get());
    log(ret == 0 ? 0 : AUD_DBG_FAIL);
    return ret == 0 ? 0 : Fail();
}

// A device-port command: a usage page (">> <portId>" and the sub-device
// list) without arguments, else the sub-device and its value posted from
// AUDMCTRL; the posting result is the command's.
struct SubDevCmd {
    const char *label;
    u32 dst;
    u32 msgId;
    i32 subDevMax;
    i32 valueMin;
    i32 valueMax;
    bool switchValue;  // the value is "0" or "1" exactly
    void (*usage)(AudStrBuff *buffer);
    u32 (*equip)(u32 subDev);
    u32 equipNone;     // equip's answer for a sub-device no configured device has
    const char *invalid;
    const char *success;
    const char *failure;
    const char *noBuffer;
};

inline i32 RunSubDevCmd(const SubDevCmd &cmd, u32 argc, char **argv, u32 wordA, u32 wordB)
{
    Text text;
    if (!text) {
        Send(wordA, wordB, cmd.noBuffer);
        AudioLogSshResult(cmd.label, static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    u32 result = 0;
    i32 subDev = 0;
    i32 value = 0;
    u32 on = 0;
    if (argc == 0) {
        AudStrBuffAppend(text.get(), ">> <portId>\r\n");
        cmd.usage(text.get());
    } else if (argc != 2 || argv == nullptr || !IntArg(argv[0], 0, cmd.subDevMax, &subDev) ||
               !(cmd.switchValue ? BoolArg(argv[1], &on) : IntArg(argv[1], cmd.valueMin, cmd.valueMax, &value)) ||
               cmd.equip(static_cast<u32>(subDev)) >= cmd.equipNone) {
        AudStrBuffAppend(text.get(), "%s", cmd.invalid);
        result = AUD_DBG_FAIL;
    } else {
        const u64 p2 = cmd.switchValue ? on : static_cast<u64>(static_cast<u32>(value));
        result = Post(AUD_TASK_AUDMCTRL, cmd.dst, AUD_TASK_AUDMCTRL, cmd.msgId, static_cast<u64>(static_cast<i64>(subDev)),
                      p2);
        AudStrBuffAppend(text.get(), "%s", result == 0 ? cmd.success : cmd.failure);
    }
    SendBuff(wordA, wordB, text.get());
    AudioLogSshResult(cmd.label, static_cast<i32>(argc), argv, result);
    return static_cast<i32>(result);
}

// Sends text and gives result.
inline i32 Answer(u32 wordA, u32 wordB, const char *text, i32 result)
{
    Send(wordA, wordB, text);
    return result;
}

inline i32 Refuse(u32 wordA, u32 wordB)
{
    return Answer(wordA, wordB, "invalid param\r\n", Fail());
}

// A page that takes no argument: false, "invalid param" sent, for any.
inline bool NoArgs(u32 argc, u32 wordA, u32 wordB)
{
    if (argc == 0) {
        return true;
    }
    Send(wordA, wordB, "invalid param\r\n");
    return false;
}

// Whether the reply buffer was had; "Malloc Mem Fail" sent when not.
inline bool Have(const Text &text, u32 wordA, u32 wordB)
{
    if (text) {
        return true;
    }
    Send(wordA, wordB, "Malloc Mem Fail\r\n");
    return false;
}

// A page that takes no argument: any argument is refused ("invalid param",
// 0xFFFFFFFF); without a buffer noBuffer is sent and noBufferResult given;
// else fill(buffer) builds the page (it may send pieces itself) and its
// result is the command's, the rest of the buffer sent when it is 0.
template <typename Fill>
i32 NoArgPage(u32 argc, u32 wordA, u32 wordB, const char *noBuffer, i32 noBufferResult, Fill fill)
{
    if (!NoArgs(argc, wordA, wordB)) {
        return Fail();
    }
    Text text;
    if (!text) {
        Send(wordA, wordB, noBuffer);
        return noBufferResult;
    }
    const i32 result = fill(text.get());
    if (result == 0) {
        SendBuff(wordA, wordB, text.get());
    }
    return result;
}

// The input equipment's name without its "AUD_INPUT_E_" prefix ("MIC1" for
// equipment 0); "NA" for an id without a name.
#define AUD_DBG_INPUT_EQUIP_NONE 158u
inline const char *EquipShortName(u32 equip)
{
    const char *name = equip < AUD_DBG_INPUT_EQUIP_NONE ? AudsGetInputEquipEnumName(equip) : nullptr;
    if (name == nullptr || strncmp(name, "AUD_INPUT_E_", 12) != 0) {
        return "NA";
    }
    return name + 12;
}

// A value's row of a name table of 64-character rows; the last row for any
// value beyond the named ones.
template <size_t Rows> const char *Row(const char (&table)[Rows][64], u32 value)
{
    return table[value < Rows ? value : Rows - 1];
}

}  // namespace auddbg

#endif  // AUD_DEBUG_UTIL_H
