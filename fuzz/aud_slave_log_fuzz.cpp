// Fuzz target of the slave log line (MSG_SLAVE_LOG): a form byte; even: the
// rest is the message's data as the master control's handler takes it (a
// line record when exactly its 1104 bytes, refused at any other length);
// odd: a level byte, a 16-bit line number, a name length byte, the source
// file name and the text, written by the slave's debug log into a record,
// which then goes to the master's handler as the message's data.
//
// Checked: a record of another length writes no line; a line the master
// writes is terminated within its 1024 bytes, names the record's file and
// line and ends with the record's text; the slave refuses a file name too
// long for its field and a text too long for the line, and otherwise posts
// a record whose fields are terminated and carry the name's last part and
// "[cpu:N]" followed by the text, which the master writes back.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "aud_log.h"
#include "aud_msg.h"
#include "audm_ctrl_internal.h"
#include "fuzz_common.h"
#include "os_msg.h"

namespace {

std::vector<std::string> g_lines;  // what the master wrote from the record
std::vector<AudSlaveTraceInfo> g_posted;

void Logger(const char *kind, i32, const char *text, void *)
{
    if (std::strcmp(kind, NAE_LOG_KIND_DEBUG_LOG) != 0) {
        return;
    }
    const void *end = std::memchr(text, '\0', AUD_LOG_LINE_MAX + 1);
    if (end == nullptr) {
        __builtin_trap();  // not terminated within the line
    }
    if (std::strstr(text, "AudmCtrlProSlaveLogMsg") == nullptr) {
        g_lines.emplace_back(text);
    }
}

u32 Post(const AudSlaveTraceInfo *info)
{
    g_posted.push_back(*info);
    return 0;
}

// Hands data to the master's handler as the message's data, in a buffer of
// its own length.
void ToMaster(const u8 *data, size_t size)
{
    std::vector<u8> own(data, data + size);
    TagMsgBlock block;
    std::memset(&block, 0, sizeof(block));
    AudioMsg msg = {AUD_TASK_AUDCTRL, MSG_SLAVE_LOG, 0, static_cast<u64>(reinterpret_cast<uintptr_t>(own.data())),
                    static_cast<u64>(own.size())};
    AudioMsgToOsMsg(&msg, &block, own.empty() ? 0u : 1u);
    AudioMsg parsed;
    (void)AudioParseOsMsgBlock(&block, &parsed);
    g_lines.clear();
    AudmCtrlProSlaveLogMsg(&parsed);
}

bool EndsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The master's lines for a record: none when the line cannot hold it,
// otherwise one naming its file and line and ending with its text.
void CheckWritten(const AudSlaveTraceInfo &record)
{
    if (g_lines.size() > 1) {
        __builtin_trap();
    }
    if (g_lines.empty()) {
        return;
    }
    const std::string file(record.file, strnlen(record.file, sizeof(record.file) - 1));
    const std::string text(record.text, strnlen(record.text, sizeof(record.text) - 1));
    const std::string &line = g_lines[0];
    const char *base = AudLogGetFileName(file.c_str());
    if (base[0] != '\0' && line.rfind("[" + std::string(base) + ":" + std::to_string(record.line) + "]", 0) != 0) {
        __builtin_trap();
    }
    if (!EndsWith(line, text)) {
        __builtin_trap();
    }
}

void Reader(const u8 *data, size_t size)
{
    ToMaster(data, size);
    if (size != AUD_SLAVE_LOG_LEN) {
        if (!g_lines.empty()) {
            __builtin_trap();  // a record of another length was taken
        }
        return;
    }
    AudSlaveTraceInfo record;
    std::memcpy(&record, data, sizeof(record));
    CheckWritten(record);
}

void Writer(nuvi::fuzz::Input &in)
{
    const u32 level = in.Byte();
    const u32 lineNo = in.Le16();
    const size_t nameLen = std::min<size_t>(in.Byte(), in.Left());
    std::string name(reinterpret_cast<const char *>(in.Rest()), nameLen);
    in.Skip(nameLen);
    std::string text(reinterpret_cast<const char *>(in.Rest()), in.Left());
    // C strings: each ends at its first zero byte.
    name.resize(strnlen(name.c_str(), name.size()));
    text.resize(strnlen(text.c_str(), text.size()));

    g_posted.clear();
    const u32 ret = AudsDebugLog(level, name.c_str(), lineNo, "%s", text.c_str());
    const std::string base = AudLogGetFileName(name.c_str());
    // "[cpu:N]" in front: N is the slave's processor id, of up to ten digits.
    const bool nameFits = base.size() < AUD_SLAVE_LOG_FILE_LEN;
    const bool textFits = text.size() + 7 < AUD_SLAVE_LOG_TEXT_LEN;
    const bool textMayFit = text.size() + 16 < AUD_SLAVE_LOG_TEXT_LEN;
    const bool posted = ret == 0;
    if (posted != (g_posted.size() == 1) || g_posted.size() > 1 || (posted && (!nameFits || !textFits)) ||
        (!posted && nameFits && textMayFit)) {
        __builtin_trap();
    }
    if (!posted) {
        return;
    }
    const AudSlaveTraceInfo &record = g_posted[0];
    const std::string written(record.text, strnlen(record.text, sizeof(record.text)));
    if (record.level != level || record.line != lineNo ||
        strnlen(record.file, sizeof(record.file)) == sizeof(record.file) || base != record.file ||
        written.size() == sizeof(record.text) || written.rfind("[cpu:", 0) != 0 || !EndsWith(written, "]" + text)) {
        __builtin_trap();
    }
    ToMaster(reinterpret_cast<const u8 *>(&record), sizeof(record));
    CheckWritten(record);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    (void)NAESetLogger(Logger, nullptr);
    AudsSetSlaveLogPost(Post);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    nuvi::fuzz::Input in(data, size);
    if ((in.Byte() & 1u) == 0) {
        Reader(in.Rest(), in.Left());
    } else {
        Writer(in);
    }
    return 0;
}
