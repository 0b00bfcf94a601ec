/*
 * The server's two histories and their inspection texts.
 *
 * Message history: the dispatcher (media_server_msg.cpp) enters each
 * state-changing request whose handler succeeded into a ring of 200 records;
 * requests whose parameters are worth keeping whole also leave their
 * rendered payload in a detail ring of 200. It is kept only in
 * multi-process mode, so in this system the rings stay empty and the texts
 * show the dispatch counters alone.
 *
 * Notification history: every broadcast event (media_server_notify.cpp) of
 * a recorded kind goes into a ring of 200 with a one-line summary of its
 * JSON payload, and events worth keeping whole also into a detail ring.
 *
 * The rings live from library load to unload and are never cleared. Each
 * history has its own mutex, held while a record is written or a text is
 * built; the two are never nested.
 */
#include <string.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "media_json.h"
#include "media_server_internal.h"
#include "media_utils.h"
#include "secbnd.h"

static const char kSrvSource[] = "media_server_history";

namespace {

const uint32_t kRingSize = 200;
const char kInvalidNumber[] = "invalid msg number!";

/* ================= message history ================= */

const uint32_t kEmptyMsgId = 0x700056u; /* one past the last request id */
const uint32_t kDetailPayloadMax = 6144; /* payloads this long or longer are not rendered */
/* The payload printers read fixed offsets; their copy is at least this long. */
const size_t kPrinterViewMin = 64;
const uint32_t kPlaceholderStreamType = 0x4260001u;
const size_t kMsgLineBuf = 256;
const size_t kMsgDetailBuf = 128;
const size_t kPrintfDataBuf = 6144;

struct MsgRecord {
    uint32_t number = 0;
    std::string time;
    uint32_t msgId = kEmptyMsgId;
    std::string name;
    std::string caller;
    std::string params;
};

struct MsgDetail {
    uint32_t msgId = kEmptyMsgId;
    std::string text;
    std::string time;
};

/* A detail printer reads the request's payload; the ones that take the
 * bare bytes get a bounded copy (PayloadPrinter). */
typedef std::function<std::string(const TagMsgBlock* msg)> DetailPrinter;
typedef std::string (*PayloadPrinter)(unsigned char* data);
DetailPrinter PayloadPrinterOf(PayloadPrinter printer);

struct MsgHistory {
    std::mutex lock;
    std::vector<MsgRecord> records = std::vector<MsgRecord>(kRingSize); /* guarded by lock */
    uint32_t index = 0;                                                 /* guarded by lock */
    std::vector<MsgDetail> details = std::vector<MsgDetail>(kRingSize); /* guarded by lock */
    uint32_t detailIndex = 0;                                           /* guarded by lock */
    std::unordered_map<uint32_t, DetailPrinter> detailTable;            /* built once */
};

MsgHistory& Messages()
{
    static MsgHistory* history = [] {
        auto* h = new MsgHistory;
        const DetailPrinter printf = PayloadPrinterOf(MediaCmdPrintfMsgData);
        h->detailTable = {
            {MEDIA_MSG_DEVICE_CONTROL, PayloadPrinterOf(MediaCmdDeviceControlParams)},
            {MEDIA_MSG_STREAM_SET_PARAM, PayloadPrinterOf(MediaCmdSetStreamParams)},
            {MEDIA_MSG_STREAM_CONTROL, PayloadPrinterOf(MediaCmdStreamControlParams)},
            {MEDIA_MSG_START_STREAM_PREVIEW, PayloadPrinterOf(MediaCmdStartStreamPreviewParams)},
            {MEDIA_MSG_SET_SURFACE_VIEW_INFO, printf},
            {MEDIA_MSG_ACTIVITY_STATUS, printf},
            {MEDIA_MSG_RETURN_APPLICATION_VIEW, printf},
            {MEDIA_MSG_REQUEST_LAYOUT, printf},
            {MEDIA_MSG_REPLACE_STRM, printf},
            {MEDIA_MSG_UPDATE_LAYOUT, printf},
            {MEDIA_MSG_UPDATE_VIEW, printf},
            {MEDIA_MSG_CLONE, printf},
            {MEDIA_MSG_SET_VIEW_ATTRIBUTE, MediaCmdLayoutSetViewAttributeParams},
            {MEDIA_MSG_STREAM_SET_PARAMETERS, MediaCmdSetStreamParametersParams},
        };
        return h;
    }();
    return *history;
}

/* Built at load, before any server thread exists. */
const MsgHistory& g_msgHistoryAtLoad = Messages();

uint32_t PrevSlot(uint32_t slot) { return slot == 0 ? kRingSize - 1 : slot - 1; }

std::string SenderName(const TagMsgBlock* msg)
{
    return std::string(msg->sendProcName, strnlen(msg->sendProcName, sizeof(msg->sendProcName)));
}

/* A NUL-terminated copy of the payload, zero-padded so that a printer's
 * fixed offsets stay inside it whatever the payload's length. */
DetailPrinter PayloadPrinterOf(PayloadPrinter printer)
{
    return [printer](const TagMsgBlock* msg) -> std::string {
        if (msg->data == nullptr) {
            return printer(nullptr);
        }
        size_t length = msg->dataLen;
        std::vector<unsigned char> copy(std::max(length, kPrinterViewMin) + 1, 0);
        memcpy(copy.data(), msg->data, length);
        return printer(copy.data());
    };
}

std::string MsgSummaryLine()
{
    return "msgNum: " + std::to_string(MediaSrvMsgCount()) + " lastMsgId: " + std::to_string(MediaSrvLastMsgId()) +
           "\n";
}

const char* MsgName(uint32_t msgId)
{
    const auto& table = MediaSrvMsgTable();
    auto it = table.find(msgId);
    return it == table.end() ? "" : it->second.name;
}

/* ================= notification history ================= */

const uint32_t kEmptyEvent = 39;
const size_t kEventLineBuf = 256;
const size_t kEventDetailBuf = 128;
const size_t kPieceBuf = 32;
const size_t kWidePieceBuf = 64;
const int kViewTypeLimit = 0x503;
const uint32_t kCellTypeLimit = 0x502;
const int kViewTypeApp = 0x200;
const uint32_t kViewTypeRemoteVideo = 0x101;
/* Grid walks stop here, whatever sizes a payload claims. */
const uint32_t kGridSideMax = 64;

typedef std::string (*EventPrinter)(const char* data, unsigned int len);

struct NotifyEventInfo {
    bool record = false;
    std::string name;
    EventPrinter brief = nullptr;
    EventPrinter detail = nullptr;
};

struct NotifyHistoryEntry {
    uint32_t first;
    uint32_t second;
    std::string time;
    std::string param;
};

struct NotifyHistory {
    std::mutex lock;
    std::unordered_map<uint32_t, NotifyEventInfo> events; /* guarded by lock (look-ups add entries) */
    std::vector<NotifyHistoryEntry> entries;              /* guarded by lock */
    uint32_t counter = 0;                                 /* guarded by lock */
    std::vector<NotifyHistoryEntry> details;              /* guarded by lock */
    uint32_t detailCounter = 0;                           /* guarded by lock */
};

NotifyHistory& Notifications()
{
    static NotifyHistory* history = [] {
        auto* h = new NotifyHistory;
        h->events = {
            {0, {false, "STREAM_FIR", nullptr, nullptr}},
            {1, {false, "STREAM_FLOW_IND", nullptr, nullptr}},
            {2, {false, "STREAM_FLOW_REQ", nullptr, nullptr}},
            {3, {true, "STREAM_RATE_LIMIT", PrintRateLimitParams, nullptr}},
            {4, {true, "STREAM_RUN_STATUS", PrintRunStatusParams, nullptr}},
            {5, {true, "LAYOUT_CHANGE", PrintLayoutChangeParams, PrintEventData}},
            {27, {true, "CONTENT_UPDATE", PrintContentUpdateParams, PrintEventData}},
            {6, {true, "LAYOUT_SURFACE_DISPLAY", nullptr, PrintEventData}},
            {7, {false, "LAYOUT_VIEW_UPDATE", nullptr, nullptr}},
            {8, {true, "LAYOUT_FROZEN", nullptr, PrintEventData}},
            {9, {true, "MOUSE_DISPLAY", nullptr, nullptr}},
            {10, {true, "PORT_PLUG_STATE", PrintPortParams, nullptr}},
            {11, {true, "PORT_RESOLUTION", PrintPortParams, nullptr}},
            {12, {true, "SCREENSHOT_STATUS", nullptr, nullptr}},
            {13, {true, "SERVICE_STATUS", nullptr, nullptr}},
            {14, {false, "SPEAKER_VOLUME", nullptr, nullptr}},
            {15, {false, "MIC_VOLUME", nullptr, nullptr}},
            {16, {true, "CAMERA_ACCESS_FORBIDDEN", nullptr, nullptr}},
            {21, {true, "AVAILABLE_LAYOUT", nullptr, nullptr}},
            {19, {true, "DEVICE_MUTED", nullptr, nullptr}},
            {22, {true, "PREVIEW", nullptr, nullptr}},
            {26, {false, "AUDIO_BUSINESS", nullptr, nullptr}},
            {36, {false, "VIDEO_BUSINESS", nullptr, nullptr}},
            {25, {true, "DOVI_REQUEST", PrintDoviRequestParams, nullptr}},
            {29, {true, "OPEN_APPLICATION", nullptr, PrintEventData}},
            {30, {true, "CHECK_FILE_RESULT", nullptr, nullptr}},
            {24, {true, "CREATE_AND_HOLD_STREAM", PrintCreateAndHoldStreamParams, PrintEventData}},
        };
        h->entries.assign(kRingSize, NotifyHistoryEntry{0, kEmptyEvent, "", ""});
        h->details.assign(kRingSize, NotifyHistoryEntry{kEmptyEvent, kEmptyEvent, "", ""});
        return h;
    }();
    return *history;
}

const NotifyHistory& g_notifyHistoryAtLoad = Notifications();

/* ---- name tables of the printers ---- */

const std::unordered_map<int, const char*> kStreamStates = {
    {0, "INVAILD"}, {1, "CREATE"}, {2, "READY"}, {3, "STOP"}, {4, "SUSPEND"}, {5, "RUNNING"}, {6, "DESTORY"},
};

const std::unordered_map<int, const char*> kLayoutModes = {
    {0, "INVAILD"},
    {256, "FULL"},
    {512, "PIP_LT"},
    {513, "PIP_RT"},
    {514, "PIP_LB"},
    {515, "PIP_RB"},
    {768, "LR"},
    {769, "POP2_UBBS"},
    {770, "POP2_LBRS"},
    {771, "POP2_LERE"},
    {1024, "POP3_LB1RS2"},
    {1025, "POP3_US2BB1"},
    {1026, "POP3_UB1BS2"},
    {1280, "VIP_LBRS"},
    {1281, "VIP_UBBS"},
    {1282, "VIP_USBB"},
    {1536, "GALLERY"},
    {1537, "MULTI_SPLIT"},
    {1792, "FLEX"},
    {2048, "EXTEND_US1BS2"},
    {2049, "EXTEND_LTB_RSBS"},
    {2050, "EXTEND_LTB_RTB_LBB_RBS4"},
    {2051, "EXTEND_LTB_RTB_LBS4_RBS4"},
    {2052, "EXTEND_MTB_LTS2_RTS2_BS8"},
    {3840, "USERDEFINE"},
};

const std::unordered_map<int, const char*> kViewTypes = {
    {0, "invalid"},      {0x100, "loc_vid"}, {0x101, "rmt_vid"},   {0x102, "Loc_aux"},   {0x103, "rmt_aux"},
    {0x200, "app"},      {0x300, "wb"},      {0x301, "annot"},     {0x302, "wirless"},   {0x303, "wired"},
    {0x304, "remote_wb"}, {0x400, "home"},   {0x500, "preview"},   {0x501, "color_test"}, {0x502, "loc_loop"},
};

const char* NameOf(const std::unordered_map<int, const char*>& table, int value)
{
    auto it = table.find(value);
    return it == table.end() ? nullptr : it->second;
}

/* Appends one formatted piece; false (nothing appended) when it does not fit. */
template <typename... Args>
bool AppendPiece(std::string& out, size_t room, const char* format, Args... args)
{
    char piece[kWidePieceBuf];
    if (room > sizeof(piece) || sprintf_s(piece, room, format, args...) < 0) {
        return false;
    }
    out += piece;
    return true;
}

bool ParsePayload(const char* data, MediaJson& json) { return data != nullptr && GetJsonValue(data, json) == 0; }

const MediaJson& Cell(const MediaJson& layout, int row, int column)
{
    return layout["gridLayout"][row][column];
}

int ViewTypeOf(const MediaJson& view) { return view["content"]["viewInfo"]["viewAttr"]["viewType"].AsInt(); }

std::string PrintViewInfo(const MediaJson& view, bool verbose)
{
    if (!view.IsMember("content")) {
        return "";
    }
    int type = ViewTypeOf(view);
    if (type >= kViewTypeLimit) {
        type = 0;
    }
    const char* name = NameOf(kViewTypes, type);
    std::string out;
    if (verbose) {
        unsigned streamId = view["content"]["viewInfo"]["streamId"].AsUInt();
        (void)AppendPiece(out, kPieceBuf, "%s:%#x", name != nullptr ? name : "", streamId);
        if (type == kViewTypeApp) {
            MediaPrintAppStreamInfo(streamId);
        }
    } else {
        (void)AppendPiece(out, kPieceBuf, "viewId:%#x %s", view["viewId"].AsUInt(), name != nullptr ? name : "");
    }
    return out;
}

std::string PrintGridCell(const MediaJson& cell)
{
    if (!cell.IsMember("content")) {
        return "";
    }
    uint32_t type = cell["content"]["viewInfo"]["viewAttr"]["viewType"].AsUInt();
    if (type > kCellTypeLimit) {
        return "invalid";
    }
    if (type == kViewTypeRemoteVideo) {
        std::string out;
        if (!AppendPiece(out, kPieceBuf, "RM:%#x", cell["content"]["viewInfo"]["streamId"].AsUInt())) {
            return "RM";
        }
        return out;
    }
    if (type == 0) {
        return "INV";
    }
    return PrintViewInfo(cell, true);
}

std::string PrintGridLayout(const MediaJson& layout)
{
    if (!layout.IsMember("gridNum") || !layout.IsMember("maxGridColumn") || !layout.IsMember("maxGridRow")) {
        return "";
    }
    uint32_t rows = std::min(layout["maxGridRow"].AsUInt(), kGridSideMax);
    uint32_t columns = std::min(layout["maxGridColumn"].AsUInt(), kGridSideMax);
    std::string out;
    for (uint32_t r = 1; r <= rows; r++) {
        for (uint32_t c = 1; c <= columns; c++) {
            out += "[" + std::to_string(r) + "," + std::to_string(c) + "]";
            out += PrintGridCell(Cell(layout, static_cast<int>(r - 1), static_cast<int>(c - 1)));
        }
    }
    return out;
}

std::string PrintLayoutByMode(const MediaJson& layout, bool verbose)
{
    int mode = layout["mode"].AsInt();
    std::string out;
    const char* name = NameOf(kLayoutModes, mode);
    if (name != nullptr) {
        out += name;
    }
    if (mode == 256) {
        out += " " + PrintViewInfo(layout, verbose);
    } else if (mode >= 512 && mode <= 515) {
        out += " " + PrintLayoutByMode(layout["largeLayout"], verbose);
        out += " " + PrintLayoutByMode(Cell(layout, 0, 0), verbose);
    } else if (mode == 768 || mode == 770 || mode == 771 || mode == 1025 || mode == 1026) {
        out += " " + PrintLayoutByMode(Cell(layout, 0, 0), verbose);
        out += " " + PrintLayoutByMode(Cell(layout, 0, 1), verbose);
    } else if (mode == 769 || mode == 1024) {
        out += " " + PrintViewInfo(Cell(layout, 0, 0), verbose);
        out += " " + PrintViewInfo(Cell(layout, 1, 0), verbose);
    } else if (mode >= 1280 && mode <= 1282) {
        if (verbose) {
            out += " large:" + PrintViewInfo(layout["largeLayout"], true);
            out += " grid:" + PrintGridLayout(layout);
        }
    } else if (mode == 1536 || mode == 1537) {
        if (verbose) {
            out += " grid:" + PrintGridLayout(layout);
        }
    } else if (mode == 1792) {
        uint32_t cells = std::min(layout["gridNum"].AsUInt(), kGridSideMax * kGridSideMax);
        for (uint32_t i = 0; i < cells; i++) {
            out += " " + PrintViewInfo(Cell(layout, 0, static_cast<int>(i)), verbose);
        }
        if (verbose) {
            out += " large:" + PrintViewInfo(layout["largeLayout"], true);
            out += " grid:" + PrintGridLayout(layout);
        }
    }
    return out;
}

std::string PrintLayoutInfo(const MediaJson& screen, bool verbose)
{
    std::string out;
    if (screen.IsMember("foregroundLayout") && screen["foregroundLayout"].IsMember("mode")) {
        out += PrintLayoutByMode(screen["foregroundLayout"], verbose);
    }
    if (verbose && screen.IsMember("floatingLayout")) {
        out += " FLOAT " + PrintViewInfo(screen["floatingLayout"], true);
    }
    return out;
}

/* The short text of a layout object with primary and secondary screens;
 * the long one is logged. remote: the content update's top-level object,
 * whose "config_remote" is shown; null for a layout change. */
std::string PrintScreens(const MediaJson& layout, const MediaJson* remote)
{
    std::string brief;
    std::string verbose;
    if (layout.IsMember("primaryScreen")) {
        brief += "[P]" + PrintLayoutInfo(layout["primaryScreen"], false);
        verbose += "[P]" + PrintLayoutInfo(layout["primaryScreen"], true);
    }
    if (layout.IsMember("secondaryScreen")) {
        brief += " [S]" + PrintLayoutInfo(layout["secondaryScreen"], false);
        verbose += "[S]" + PrintLayoutInfo(layout["secondaryScreen"], true);
        if (remote != nullptr && remote->IsMember("config_remote")) {
            brief += " cfg_rmt:" + (*remote)["config_remote"].ToStyledString();
        }
    }
    if (remote == nullptr) {
        MEDIA_SRV_LOG(LEVEL_INFO, "layoutChange: %s", verbose.c_str());
    } else {
        MEDIA_SRV_LOG(LEVEL_INFO, "contentUpdate: %s", verbose.c_str());
    }
    return brief;
}

}  // namespace

/* ================= message history ================= */

void MediaSrvRecordMsg(const TagMsgBlock* msg)
{
    if (msg == nullptr) {
        return;
    }
    const auto& table = MediaSrvMsgTable();
    auto row = table.find(msg->msgId);
    if (row == table.end() || !row->second.record) {
        return;
    }
    if (msg->msgId == MEDIA_MSG_STREAM_SET_PARAM && !MediaCmdIsRecordStreamSetParam(*msg)) {
        return;
    }
    if (msg->msgId == MEDIA_MSG_DEVICE_CONTROL && !MediaCmdIsRecordDeviceControl(*msg)) {
        return;
    }
    MsgHistory& history = Messages();
    /* Rendered before taking the lock: the printers look streams up. */
    std::string rowText;
    if (row->second.printer) {
        rowText = row->second.printer(msg);
    }
    std::string detailText;
    bool detail = false;
    auto printer = history.detailTable.find(msg->msgId);
    if (printer != history.detailTable.end() && !row->second.printer && msg->dataLen < kDetailPayloadMax) {
        detail = true;
        detailText = printer->second(msg);
    }
    std::string streamTypeText;
    if (detail && msg->msgId == MEDIA_MSG_STREAM_SET_PARAM && msg->data != nullptr && msg->dataLen >= sizeof(uint32_t)) {
        uint32_t streamId = 0;
        memcpy(&streamId, msg->data, sizeof(streamId));
        NuvzOrizaStreamType type = static_cast<NuvzOrizaStreamType>(kPlaceholderStreamType);
        (void)MediaGetStreamType(streamId, type);
        streamTypeText = " " + PrintfStreamType(static_cast<int>(type));
    }
    std::string now = MediaSystemTime::GetLocalString();

    std::lock_guard<std::mutex> lock(history.lock);
    history.index = history.index == kRingSize - 1 ? 0 : history.index + 1;
    std::string params = "NULL";
    if (detail) {
        history.detailIndex = (history.detailIndex + 1) % kRingSize;
        MsgDetail& record = history.details[history.detailIndex];
        record.text = detailText;
        record.msgId = msg->msgId;
        record.time = now;
        params = std::to_string(history.detailIndex) + streamTypeText;
    }
    MsgRecord& record = history.records[history.index];
    record.number = history.index;
    record.time = now;
    record.msgId = msg->msgId;
    record.name = row->second.name;
    record.caller = SenderName(msg);
    record.params = row->second.printer ? rowText : params;
}

std::string MediaSrvPrintMsg(int count)
{
    std::string text = MsgSummaryLine();
    if (count < 1 || count > static_cast<int>(kRingSize)) {
        return text + kInvalidNumber;
    }
    text += " No |      Time         |            Message Type           |         Caller       |          Params       \n";
    MsgHistory& history = Messages();
    std::lock_guard<std::mutex> lock(history.lock);
    uint32_t slot = history.index;
    for (int i = 0; i < count; i++, slot = PrevSlot(slot)) {
        const MsgRecord& record = history.records[slot];
        if (record.msgId == kEmptyMsgId) {
            break;
        }
        char line[kMsgLineBuf];
        if (sprintf_s(line, sizeof(line), "%4u %20s %35s %20s %30s\n", record.number, record.time.c_str(),
                      record.name.c_str(), record.caller.c_str(), record.params.c_str()) < 0) {
            break;
        }
        text += line;
    }
    return text;
}

std::string MediaSrvPrintDetailMsg(int index)
{
    if (static_cast<uint32_t>(index) >= kRingSize) {
        return kInvalidNumber;
    }
    MsgHistory& history = Messages();
    std::lock_guard<std::mutex> lock(history.lock);
    return history.details[static_cast<uint32_t>(index)].text;
}

std::string MediaSrvPrintAllDetailMsg()
{
    std::string text;
    MsgHistory& history = Messages();
    std::lock_guard<std::mutex> lock(history.lock);
    uint32_t slot = history.detailIndex;
    for (uint32_t i = 0; i < kRingSize; i++, slot = PrevSlot(slot)) {
        const MsgDetail& record = history.details[slot];
        if (record.msgId == kEmptyMsgId) {
            break;
        }
        char line[kMsgDetailBuf];
        if (sprintf_s(line, sizeof(line), "MediaMsgDetail: %4u %20s %35s\n", slot, record.time.c_str(),
                      MsgName(record.msgId)) < 0) {
            break;
        }
        text += line;
        text += record.text;
    }
    return text;
}

std::string MediaCmdPrintfMsgData(unsigned char* data)
{
    if (data == nullptr) {
        return "data is null";
    }
    std::string text(kPrintfDataBuf, '\0');
    if (sprintf_s(&text[0], text.size(), "%s", reinterpret_cast<const char*>(data)) < 0) {
        return "get device Type param failed!";
    }
    text.resize(strlen(text.c_str()));
    return text;
}

/* ================= notification history ================= */

void RecordNotifyEvent(NuvzOrizaEvent event, const void* data, unsigned int len)
{
    /* The payload as a bounded text: the printers read up to its first NUL. */
    const char* text = nullptr;
    std::string copy;
    if (data != nullptr) {
        copy.assign(static_cast<const char*>(data), len);
        text = copy.c_str();
    }
    NotifyHistory& history = Notifications();
    NotifyEventInfo info;
    {
        std::lock_guard<std::mutex> lock(history.lock);
        info = history.events[static_cast<uint32_t>(event)];
    }
    if (!info.record) {
        return;
    }
    /* Printers run without the lock: the layout ones log and look streams up. */
    std::string detailText;
    if (info.detail != nullptr && text != nullptr) {
        detailText = info.detail(text, len);
    }
    std::string brief;
    if (info.brief != nullptr && text != nullptr) {
        brief = info.brief(text, len);
    }
    std::string now = MediaSystemTime::GetLocalString();

    std::lock_guard<std::mutex> lock(history.lock);
    history.counter = (history.counter + 1) % kRingSize;
    NotifyHistoryEntry& entry = history.entries[history.counter];
    entry.first = history.counter;
    entry.second = static_cast<uint32_t>(event);
    entry.time = now;
    entry.param.clear();
    if (info.detail != nullptr) {
        if (text == nullptr) {
            return;
        }
        history.detailCounter = (history.detailCounter + 1) % kRingSize;
        NotifyHistoryEntry& slot = history.details[history.detailCounter];
        slot.first = static_cast<uint32_t>(event);
        slot.time = now;
        slot.param = detailText;
        entry.param += std::to_string(history.detailCounter) + " ";
        if (info.brief == nullptr) {
            return;
        }
    } else if (text == nullptr || info.brief == nullptr) {
        return;
    }
    entry.param += brief;
}

std::string MediaSrvPrintNotifyEvent(int count)
{
    if (count < 1 || count > static_cast<int>(kRingSize)) {
        return kInvalidNumber;
    }
    std::string text = " No |        Time        |        Event Type        |                 Params                 \n";
    NotifyHistory& history = Notifications();
    std::lock_guard<std::mutex> lock(history.lock);
    uint32_t slot = history.counter;
    for (int i = 0; i < count; i++, slot = PrevSlot(slot)) {
        const NotifyHistoryEntry& entry = history.entries[slot];
        if (entry.second == kEmptyEvent) {
            break;
        }
        char line[kEventLineBuf];
        if (sprintf_s(line, sizeof(line), "%4u %20s %25s %40s\n", entry.first, entry.time.c_str(),
                      history.events[entry.second].name.c_str(), entry.param.c_str()) < 0) {
            break;
        }
        text += line;
    }
    return text;
}

std::string MediaSrvPrintAllEventDetail()
{
    std::string text;
    NotifyHistory& history = Notifications();
    std::lock_guard<std::mutex> lock(history.lock);
    uint32_t slot = history.detailCounter;
    for (uint32_t i = 0; i < kRingSize; i++, slot = PrevSlot(slot)) {
        const NotifyHistoryEntry& entry = history.details[slot];
        if (entry.first == kEmptyEvent) {
            break;
        }
        char line[kEventDetailBuf];
        if (sprintf_s(line, sizeof(line), "MediaNotifyDetail: %4u %20s %35s\n", slot, entry.time.c_str(),
                      history.events[entry.first].name.c_str()) < 0) {
            break;
        }
        text += line;
        text += entry.param;
    }
    return text;
}

std::string MediaSrvPrintEventDetail(int slot)
{
    if (static_cast<uint32_t>(slot) >= kRingSize) {
        return kInvalidNumber;
    }
    NotifyHistory& history = Notifications();
    std::lock_guard<std::mutex> lock(history.lock);
    return history.details[static_cast<uint32_t>(slot)].param;
}

/* ---- event printers ---- */

std::string PrintEventData(const char* data, unsigned int)
{
    return data != nullptr ? std::string(data) : std::string();
}

std::string PrintRateLimitParams(const char* data, unsigned int)
{
    MediaJson json;
    if (!ParsePayload(data, json)) {
        return "";
    }
    std::string out;
    if (json.IsMember("streamId") && !AppendPiece(out, kPieceBuf, "strmId:%#x", json["streamId"].AsUInt())) {
        return out;
    }
    if (json.IsMember("recvTotalBandwidth")) {
        out += " rate:" + std::to_string(json["recvTotalBandwidth"].AsUInt());
    }
    return out;
}

std::string PrintRunStatusParams(const char* data, unsigned int)
{
    MediaJson json;
    if (!ParsePayload(data, json)) {
        return "";
    }
    std::string out;
    if (json.IsMember("streamId") && !AppendPiece(out, kPieceBuf, "strmId:%#x", json["streamId"].AsUInt())) {
        return out;
    }
    if (json.IsMember("status")) {
        int status = json["status"].AsInt();
        const char* name = NameOf(kStreamStates, status);
        if (name != nullptr) {
            out += std::string(" ") + name;
        } else {
            (void)AppendPiece(out, kPieceBuf, " UNKNOWN(%d)", status);
        }
    }
    return out;
}

std::string PrintPortParams(const char* data, unsigned int)
{
    MediaJson json;
    if (!ParsePayload(data, json)) {
        return "";
    }
    std::string out;
    if (json.IsMember("deviceId") && !AppendPiece(out, kPieceBuf, "devId:%#x", json["deviceId"].AsUInt())) {
        return out;
    }
    if (json.IsMember("deviceName")) {
        out += " " + json["deviceName"].AsString();
    }
    if (json.IsMember("plugStatus")) {
        out += json["plugStatus"].AsInt() != 0 ? " IN" : " OUT";
    }
    if (json.IsMember("mainAuxType") && !AppendPiece(out, kPieceBuf, " type:%d", json["mainAuxType"].AsInt())) {
        return out;
    }
    if (json.IsMember("format")) {
        const MediaJson& format = json["format"];
        if (!AppendPiece(out, kPieceBuf, " w:%d", format["width"].AsInt()) ||
            !AppendPiece(out, kPieceBuf, " h:%d", format["height"].AsInt()) ||
            !AppendPiece(out, kPieceBuf, " fps:%d", format["fps"].AsInt())) {
            return out;
        }
    }
    return out;
}

std::string PrintDoviRequestParams(const char* data, unsigned int)
{
    MediaJson json;
    if (!ParsePayload(data, json)) {
        return "";
    }
    std::string out;
    if (json.IsMember("deviceId") && json.IsMember("type") && json.IsMember("data")) {
        (void)AppendPiece(out, kWidePieceBuf, "devId:%#x   type:%u   data:%u", json["deviceId"].AsUInt(),
                          json["type"].AsUInt(), json["data"].AsUInt());
    }
    return out;
}

std::string PrintCreateAndHoldStreamParams(const char* data, unsigned int)
{
    MediaJson json;
    if (!ParsePayload(data, json)) {
        return "";
    }
    std::string out;
    if (json.IsMember("type") && json.IsMember("state") && json.IsMember("deviceId")) {
        (void)AppendPiece(out, kWidePieceBuf, "type:%#x state:%u deviceId:%#x", json["type"].AsUInt(),
                          json["state"].AsUInt(), json["deviceId"].AsUInt());
    }
    return out;
}

std::string PrintLayoutChangeParams(const char* data, unsigned int)
{
    MediaJson json;
    if (!ParsePayload(data, json)) {
        return "";
    }
    return PrintScreens(json, nullptr);
}

std::string PrintContentUpdateParams(const char* data, unsigned int)
{
    MediaJson json;
    if (!ParsePayload(data, json) || !json.IsMember("layoutInfo")) {
        return "";
    }
    return PrintScreens(json["layoutInfo"], &json);
}
