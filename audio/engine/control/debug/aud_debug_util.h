// Helpers the debug command handlers share: the reply buffer, argument
// checks and sending.
#ifndef AUD_DEBUG_UTIL_H
#define AUD_DEBUG_UTIL_H

#include <cstring>

#include "aud_common.h"
#include "aud_log.h"
#include "nae_ctrl.h"

#define AUD_DBG_FAIL 0xFFFFFFFFu
#define AUD_DBG_TEXT_SIZE 6072u
/* Longest argument a command takes: the 20-character argument field. */
#define AUD_DBG_ARG_MAX 19u

namespace auddbg {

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

}  // namespace auddbg

#endif  // AUD_DEBUG_UTIL_H
