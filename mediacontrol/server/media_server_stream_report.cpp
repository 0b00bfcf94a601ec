/*
 * Diagnostics of the stream side: text reports of the current streams and
 * their controls, a log line about the application behind a 3rd-party input
 * stream, and the request printers that turn a stream request into one
 * short text for the message history (media_server_history.cpp).
 *
 * Nothing here changes state. Everything runs on the server task, where the
 * streams, the type-name table and the creator list live.
 */
#include <string.h>

#include <string>

#include "media_control.h"
#include "media_module_interfaces.h"
#include "media_server_internal.h"
#include "media_stream.h"
#include "secbnd.h"

static const char kSrvSource[] = "media_server_stream_report";

namespace {

const uint32_t kWord = sizeof(uint32_t);
const int kLastReportType = 0x4250000;
const int kReportTypeStep = 0x10000;
/* A type value without a name: a stream that is gone prints "UNKNOWN". */
const uint32_t kNoStreamType = 0x4260001u;
const unsigned kControlRunning = 3;
const size_t kLineBuf = 64;
const size_t kStatusBuf = 128;
const size_t kHexBuf = 16;
const size_t kCmdBuf = 128;
const size_t kPayloadBuf = 6144;

/* Offsets of the requests that the payload printers read. */
const size_t kSetParamTextAt = 3 * kWord;  /* stream id, media type, length, text */
const size_t kControlTextAt = 2 * kWord;   /* stream id, length, text */
const size_t kPreviewDisplayAt = 16;
const size_t kPreviewScreenAt = 24;
const size_t kPreviewXAt = 32;
const size_t kPreviewYAt = 36;
const size_t kPreviewWidthAt = 40;
const size_t kPreviewHeightAt = 44;
const size_t kPreviewScaleAt = 48;

const char kDataNull[] = "data is null";
const char kMsgDataNull[] = "msgData is nullptr!";
const char kStreamFailed[] = "get stream param failed!";
const char kInputFailed[] = "get input param failed!";
const char kDevTypeFailed[] = "get device Type param failed!";
const char kTypeFailed[] = "get stream type failed!";

std::string SectionHeader(const std::string& title)
{
    return "\r\n---------------- [" + title + "] ----------------\r\n";
}

uint32_t WordAt(const unsigned char* data, size_t offset)
{
    uint32_t value = 0;
    memcpy(&value, data + offset, sizeof(value));
    return value;
}

/* The type name of a live stream; "UNKNOWN" when the id resolves to none. */
std::string TypeOfStream(unsigned streamId)
{
    NuvzOrizaStreamType type = static_cast<NuvzOrizaStreamType>(kNoStreamType);
    (void)MediaGetStreamType(streamId, type);
    return PrintfStreamType(static_cast<int>(type));
}

std::string TypeName(uint32_t type) { return PrintfStreamType(static_cast<int>(type)); }

/* The request's first `count` words. The dispatcher records only requests
 * whose handler accepted them, but a short payload still reads nothing. */
enum WordsRead { WORDS_OK, WORDS_NULL, WORDS_SHORT };
WordsRead ReadWords(const TagMsgBlock* msg, uint32_t* words, uint32_t count)
{
    if (msg == nullptr || msg->data == nullptr) {
        return WORDS_NULL;
    }
    if (msg->dataLen < count * kWord) {
        return WORDS_SHORT;
    }
    memcpy(words, msg->data, count * kWord);
    return WORDS_OK;
}

/* The printer of a request about one stream id: "Id:%#x, Type:%s". */
std::string IdTypePrinter(const TagMsgBlock* msg, const char* nullText, const char* failText)
{
    uint32_t streamId = 0;
    WordsRead read = ReadWords(msg, &streamId, 1);
    if (read != WORDS_OK) {
        return read == WORDS_NULL ? nullText : failText;
    }
    char text[kCmdBuf];
    if (sprintf_s(text, sizeof(text), "Id:%#x, Type:%s", streamId, TypeOfStream(streamId).c_str()) < 0) {
        return failText;
    }
    return text;
}

std::string ControlList(ZOrizaStream& stream)
{
    std::string list;
    for (ZOrizaControl* control : stream.GetController()) {
        if (control != nullptr) {
            list += "[" + control->MediaName() + "]";
        }
    }
    return list;
}

std::string StreamControlReport(ZOrizaStream& stream)
{
    std::string report = PrintfStreamType(stream.StreamType()) + ":\r\n";
    for (ZOrizaControl* control : stream.GetController()) {
        if (control == nullptr) {
            continue;
        }
        report += SectionHeader(control->MediaName());
        char line[kStatusBuf];
        bool running = static_cast<unsigned>(control->ControlStatus()) == kControlRunning;
        if (sprintf_s(line, sizeof(line), "Control Status: %s ControlId[%#x]\r\n", running ? "[Y]" : "[N]",
                      control->GetControlId()) < 0) {
            return "get StreamDetailInfo failed!";
        }
        report += line;
        report += control->Print();
        report += "\n";
    }
    return report;
}

}  // namespace

/* ---- reports ---- */

std::string MediaPrintStreamInfo()
{
    std::string report;
    for (int type = 0; type <= kLastReportType; type += kReportTypeStep) {
        for (ZOrizaStream* stream : ZOrizaStream::GetStream(type)) {
            if (stream == nullptr) {
                continue;
            }
            std::string name = PrintfStreamType(stream->StreamType());
            report += SectionHeader(name);
            char line[kLineBuf];
            if (sprintf_s(line, sizeof(line), "%-30s : %#x\r\n", name.c_str(), stream->StreamId()) < 0) {
                report += "get StreamInfo failed!";
            } else {
                report += line;
            }
            report += "creator: " + MediaGetStreamCreator(stream->StreamId()) + "\n";
            report += "Stream Status: " + stream->RunStatusString() + "\r\n" + stream->PrintStream() +
                      "Controller: " + ControlList(*stream);
            report += "\n";
        }
    }
    return report;
}

std::string MediaPrintAllStreamStatusInfo()
{
    std::string report;
    for (const auto& entry : MediaStreamTypeNames()) {
        for (ZOrizaStream* stream : ZOrizaStream::GetStream(entry.first)) {
            if (stream == nullptr) {
                continue;
            }
            char title[kHexBuf];
            if (sprintf_s(title, sizeof(title), "%#x", stream->StreamId()) < 0) {
                report += SectionHeader("get hex string failed!");
            } else {
                report += SectionHeader(title);
            }
            report += StreamControlReport(*stream);
        }
    }
    return report;
}

std::string MediaPrintStreamStatusInfo(unsigned streamId)
{
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        return "";
    }
    return StreamControlReport(*stream);
}

void MediaPrintAppStreamInfo(unsigned streamId)
{
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        return;
    }
    ZOrizaControl* control = stream->GetController(static_cast<int>(DEVICE_3RD_IN));
    if (control == nullptr) {
        return;
    }
    auto* app = MediaInterface::InterfaceCast<AppControlInterface>(control);
    if (app == nullptr) {
        return;
    }
    AppControlInterface::AppInf info = app->GetAppInf();
    MEDIA_SRV_LOG(LEVEL_INFO, "application stream %#x: [%s][%s][%d]", streamId, info.packageName.c_str(),
                  info.className.c_str(), static_cast<int>(info.taskId));
}

/* ---- request printers ---- */

std::string MediaCmdStopStreamParams(const TagMsgBlock* msg)
{
    return IdTypePrinter(msg, kStreamFailed, kStreamFailed);
}

std::string MediaCmdGetSuspendStreamParams(const TagMsgBlock* msg)
{
    return IdTypePrinter(msg, kDataNull, kInputFailed);
}

std::string MediaCmdFreeStreamParams(const TagMsgBlock* msg) { return IdTypePrinter(msg, kDataNull, kStreamFailed); }

std::string MediaCmdCreateStreamParams(const TagMsgBlock* msg)
{
    uint32_t type = 0;
    WordsRead read = ReadWords(msg, &type, 1);
    if (read != WORDS_OK) {
        return read == WORDS_NULL ? kMsgDataNull : kStreamFailed;
    }
    char text[kCmdBuf];
    if (sprintf_s(text, sizeof(text), "Type:%s", TypeName(type).c_str()) < 0) {
        return kStreamFailed;
    }
    return text;
}

std::string MediaCmdCreateStreamFromDevicesId(const TagMsgBlock* msg)
{
    uint32_t words[2] = {0, 0}; /* stream type, device id */
    WordsRead read = ReadWords(msg, words, 2);
    if (read != WORDS_OK) {
        return read == WORDS_NULL ? kMsgDataNull : kStreamFailed;
    }
    char text[kCmdBuf];
    if (sprintf_s(text, sizeof(text), "Type:%s, sourceDeviceId:%#x", TypeName(words[0]).c_str(), words[1]) < 0) {
        return kStreamFailed;
    }
    return text;
}

std::string MediaCmdGetStreamParams(const TagMsgBlock* msg)
{
    uint32_t words[2] = {0, 0}; /* stream id, media type */
    WordsRead read = ReadWords(msg, words, 2);
    if (read != WORDS_OK) {
        return read == WORDS_NULL ? kDataNull : kStreamFailed;
    }
    char text[kCmdBuf];
    if (sprintf_s(text, sizeof(text), "Id:%#x, Type:%s, devType:%#x", words[0], TypeOfStream(words[0]).c_str(),
                  words[1]) < 0) {
        return kStreamFailed;
    }
    return text;
}

std::string MediaCmdGetInputParams(const TagMsgBlock* msg)
{
    /* The start request always carries its id; a missing one is a failure. */
    return IdTypePrinter(msg, kInputFailed, kInputFailed);
}

std::string MediaCmdForkStreamParams(const TagMsgBlock* msg)
{
    uint32_t words[2] = {0, 0}; /* fork type, stream type */
    WordsRead read = ReadWords(msg, words, 2);
    if (read != WORDS_OK) {
        return read == WORDS_NULL ? kDataNull : kStreamFailed;
    }
    char text[kCmdBuf];
    if (sprintf_s(text, sizeof(text), "forkType:%s, Type:%s", TypeName(words[0]).c_str(),
                  TypeName(words[1]).c_str()) < 0) {
        return kStreamFailed;
    }
    return text;
}

std::string MediaCmdCreateStreamForSourceParams(const TagMsgBlock* msg)
{
    uint32_t words[2] = {0, 0}; /* source device type, stream type */
    WordsRead read = ReadWords(msg, words, 2);
    if (read != WORDS_OK) {
        return read == WORDS_NULL ? kDataNull : kStreamFailed;
    }
    char text[kCmdBuf];
    if (sprintf_s(text, sizeof(text), "srcDevType:%#x, streamType:%s", words[0], TypeName(words[1]).c_str()) < 0) {
        return kStreamFailed;
    }
    return text;
}

std::string MediaCmdForkStreamFromStreamIdParams(const TagMsgBlock* msg)
{
    uint32_t words[2] = {0, 0}; /* source stream id, stream type */
    WordsRead read = ReadWords(msg, words, 2);
    if (read != WORDS_OK) {
        return read == WORDS_NULL ? kDataNull : kStreamFailed;
    }
    char text[kCmdBuf];
    if (sprintf_s(text, sizeof(text), "forkType:%s, Type:%s", TypeOfStream(words[0]).c_str(),
                  TypeName(words[1]).c_str()) < 0) {
        return kStreamFailed;
    }
    return text;
}

std::string MediaCmdStreamUpdateSourceParams(const TagMsgBlock* msg)
{
    uint32_t words[2] = {0, 0}; /* stream id, device id */
    WordsRead read = ReadWords(msg, words, 2);
    if (read != WORDS_OK) {
        return read == WORDS_NULL ? kDataNull : kStreamFailed;
    }
    char text[kCmdBuf];
    if (sprintf_s(text, sizeof(text), "streamType:%s, deviceId:%#x", TypeOfStream(words[0]).c_str(), words[1]) <
        0) {
        return kStreamFailed;
    }
    return text;
}

std::string MediaCmdStopStreamPreviewParams(const TagMsgBlock* msg)
{
    return IdTypePrinter(msg, kDataNull, kStreamFailed);
}

std::string MediaCmdGetStreamStateParams(const TagMsgBlock* msg)
{
    return IdTypePrinter(msg, kDataNull, kStreamFailed);
}

std::string MediaCmdGetStreamTypeParams(const TagMsgBlock* msg)
{
    return IdTypePrinter(msg, kDataNull, kStreamFailed);
}

std::string MediaCmdGetStreamDevType(const TagMsgBlock* msg) { return IdTypePrinter(msg, kDataNull, kTypeFailed); }

/* ---- payload printers (the history hands them a NUL-terminated copy) ---- */

std::string MediaCmdSetStreamParams(unsigned char* data)
{
    if (data == nullptr) {
        return kDataNull;
    }
    uint32_t streamId = WordAt(data, 0);
    std::string text(kPayloadBuf, '\0');
    if (sprintf_s(&text[0], text.size(), "Id:%#x\nType:%s\ndevType:%#x\n%s", streamId,
                  TypeOfStream(streamId).c_str(), WordAt(data, kWord),
                  reinterpret_cast<const char*>(data + kSetParamTextAt)) < 0) {
        return kStreamFailed;
    }
    text.resize(strlen(text.c_str()));
    return text;
}

std::string MediaCmdStreamControlParams(unsigned char* data)
{
    if (data == nullptr) {
        return kDataNull;
    }
    uint32_t streamId = WordAt(data, 0);
    std::string text(kPayloadBuf, '\0');
    if (sprintf_s(&text[0], text.size(), "Stream:%#x\nStreamType:%s\n%s", streamId, TypeOfStream(streamId).c_str(),
                  reinterpret_cast<const char*>(data + kControlTextAt)) < 0) {
        return kDevTypeFailed;
    }
    text.resize(strlen(text.c_str()));
    return text;
}

std::string MediaCmdStartStreamPreviewParams(unsigned char* data)
{
    if (data == nullptr) {
        return kDataNull;
    }
    uint32_t streamId = WordAt(data, 0);
    std::string text(kPayloadBuf, '\0');
    if (sprintf_s(&text[0], text.size(),
                  "StreamId:%#x\nStreamType:%s\ndisplayId:%#x\nscale mode:%d\nx:%d\ny:%d\nheight:%d\nwidth:%d\n"
                  "screenId:%#x",
                  streamId, TypeOfStream(streamId).c_str(), WordAt(data, kPreviewDisplayAt),
                  static_cast<int>(WordAt(data, kPreviewScaleAt)), static_cast<int>(WordAt(data, kPreviewXAt)),
                  static_cast<int>(WordAt(data, kPreviewYAt)), static_cast<int>(WordAt(data, kPreviewHeightAt)),
                  static_cast<int>(WordAt(data, kPreviewWidthAt)), WordAt(data, kPreviewScreenAt)) < 0) {
        return kDevTypeFailed;
    }
    text.resize(strlen(text.c_str()));
    return text;
}
