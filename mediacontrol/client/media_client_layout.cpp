/*
 * Layout and view requests of the media-control client, the layout-request
 * builder and the view lookups (see media_client_layout.h).
 *
 * Requests go through the common send paths of media_client_msg.cpp. Their
 * replies are not the common "u32 result, output" form: fixed replies are
 * length-checked exactly, text replies must end with a NUL inside the reply
 * and are read only through GetJsonValue and the layout JSON readers.
 *
 * Builder texts are styled JSON owned by the request (new[]/delete[]); a
 * change is built on a parsed copy and replaces the text only when the whole
 * change succeeded.
 */
#include "media_client_layout.h"

#include <string.h>

#include <initializer_list>
#include <new>
#include <string>

#include "media_client_internal.h"
#include "media_client_tables.h"
#include "media_json.h"
#include "media_utils.h"

#define MEDIA_CLI_SOURCE "media_client_layout"

namespace {

const u32 kFixedReplyLen = 4;        /* SET_VIEW_ATTRIBUTE, HIDE_VIEW, MAXIMIZE_VIEW, OUTPUT_POLICY */
const u32 kCanSwitchReplyLen = 1;
const u32 kViewAttributeLen = 56;    /* u32 stream id, u32 0, the 48-byte features */
const u32 kHideViewLen = 8;          /* u32 view id, u8 hidden, three zero bytes */
const u32 kClearAttrLen = 8;         /* u32 stream id, i32 view type */
const char kPellumarPackage[] = "com.device.sarnovel.pellumar";

/* True for a reply of exactly len bytes; a wrong length is logged. */
bool ReplyHasLength(const MediaCliReply &reply, u32 len)
{
    if (reply.Len() != len) {
        MEDIA_CLI_ERR("dataLen err, len:%u, need:%u, failed!", reply.Len(), len);
        return false;
    }
    return true;
}

/* Synchronous request whose reply is exactly 4 bytes; the value is not used. */
void SendWithFixedReply(u32 msgId, const void *payload, u32 len)
{
    MediaCliReply reply;
    u32 ret = MediaCliSendSync(msgId, payload, len, reply.Out());
    if (ret == NUVI_MEDIA_ERR_SEND) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", ret);
        return;
    }
    if (ret != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("msg data is null!");
        return;
    }
    (void)ReplyHasLength(reply, kFixedReplyLen);
}

/* Synchronous request whose reply is released unread. */
void SendIgnoringReply(u32 msgId, const void *payload, u32 len)
{
    MediaCliReply reply;
    u32 ret = MediaCliSendSync(msgId, payload, len, reply.Out());
    if (ret == NUVI_MEDIA_ERR_SEND) {
        MEDIA_CLI_ERR("OsMsgSynSend failed! %x", ret);
    }
}

/* Asynchronous request; 0 when queued. */
u32 SendAsync(u32 msgId, const void *payload, u32 len)
{
    MediaCliSendStatus status;
    u32 ret = MediaCliSendAsync(msgId, payload, len, &status);
    if (ret != NUVI_MEDIA_OK && !status.noBlock) {
        MEDIA_CLI_ERR("OsMsgAsynSend failed! %x", status.osCode);
    }
    return ret;
}

/* The styled text of a JSON payload, NUL included. */
struct JsonPayload {
    explicit JsonPayload(const MediaJson &json) : text(json.ToStyledString()) {}
    const char *Data() const { return text.c_str(); }
    u32 Length() const { return static_cast<u32>(text.size() + 1); }
    /* The server drops longer texts unseen; an unanswered send must not report them queued. */
    bool FitsServer() const
    {
        if (text.size() + 1 > MEDIA_CLI_SERVER_TEXT_MAX) {
            MEDIA_CLI_ERR("json string lenth[%zu] error!", text.size() + 1);
            return false;
        }
        return true;
    }

    const std::string text;
};

/* ---- builder ---- */

/* The grid row of a mode, or none for a mode that requests do not support. */
const std::pair<u32, u32> *GridOf(int32_t mode)
{
    auto row = MediaCliLayoutGrid.find(static_cast<u32>(mode));
    return row != MediaCliLayoutGrid.end() ? &row->second : nullptr;
}

/* Replaces the request's text by the styled text of json. */
int SetRequestText(NuvzOrizaLayoutRequest &request, const MediaJson &json)
{
    const std::string text = json.ToStyledString();
    char *copy = new (std::nothrow) char[text.size() + 1];
    if (copy == nullptr) {
        MEDIA_CLI_ERR("allocate buffer failed!");
        return -1;
    }
    memcpy(copy, text.c_str(), text.size() + 1);
    delete[] request.layoutInf;
    request.layoutInf = copy;
    return 0;
}

int ParseRequestText(const char *text, MediaJson &json)
{
    if (GetJsonValue(text, json) != 0) {
        MEDIA_CLI_ERR("json parse failed!");
        return -1;
    }
    return 0;
}

/* {"viewInfo": view} */
MediaJson ContentOf(const NuvzOrizaViewInfo &view)
{
    MediaJson content;
    (void)SerializeViewInfo(content["viewInfo"], view);
    return content;
}

/* {"mode": 256, "content": {"viewInfo": view}} */
MediaJson FullNodeOf(const NuvzOrizaViewInfo &view)
{
    MediaJson node;
    node["mode"] = MediaJson(static_cast<int>(NUVZ_ORIZA_LAYOUT_FULL));
    node["content"] = ContentOf(view);
    return node;
}

/* Checks (row, column) against the request text's grid and against the
 * grid of the request's mode, so no text can make the grid larger than the
 * mode allows. */
int CheckGridCell(const NuvzOrizaLayoutRequest &request, const MediaJson &json, int column, int row)
{
    if (!json.IsMember("maxGridRows") || !json.IsMember("maxGridColumns")) {
        MEDIA_CLI_ERR("no member[maxGridRows] [maxGridColumns]!");
        return -1;
    }
    const int maxRows = json["maxGridRows"].AsInt();
    const int maxColumns = json["maxGridColumns"].AsInt();
    const std::pair<u32, u32> *grid = GridOf(request.mode);
    if (grid == nullptr) {
        MEDIA_CLI_ERR("unsupport mode[%d]!", static_cast<int>(request.mode));
        return -1;
    }
    if (column < 0 || column >= maxColumns || row < 0 || row >= maxRows || static_cast<u32>(column) >= grid->second ||
        static_cast<u32>(row) >= grid->first) {
        MEDIA_CLI_ERR("col[%d] row[%d] err!", column, row);
        return -1;
    }
    return 0;
}

/* Modes whose request takes the caller's rows and columns: both at least
 * `least` and at most the mode's maxima. */
bool TakesCallerGrid(int32_t mode, int &least)
{
    switch (mode) {
    case NUVZ_ORIZA_LAYOUT_LR:
    case NUVZ_ORIZA_LAYOUT_GALLERY:
    case NUVZ_ORIZA_LAYOUT_MULTI_SPLIT:
        least = 1;
        return true;
    case NUVZ_ORIZA_LAYOUT_VIP_LBRS:
    case NUVZ_ORIZA_LAYOUT_VIP_UBBS:
    case NUVZ_ORIZA_LAYOUT_VIP_USBB:
        least = 0;
        return true;
    default:
        return false;
    }
}

/* ---- lookups ---- */

/* Calls visit on each set cell numbered below gridNum, row-major, until it
 * gives a result. Rows whose arrays were never allocated are skipped. */
template <typename Result, typename Visit>
Result FirstInGrid(const NuvzOrizaLayout &node, Visit visit)
{
    if (node.gridLayout == nullptr) {
        return nullptr;
    }
    u32 number = 0;
    for (u32 row = 0; row < node.maxGridRow; row++) {
        NuvzOrizaLayout *const *cells = node.gridLayout[row];
        for (u32 column = 0; column < node.maxGridColumn; column++, number++) {
            if (number >= node.gridNum) {
                return nullptr;
            }
            if (cells == nullptr || cells[column] == nullptr) {
                continue;
            }
            Result found = visit(*cells[column]);
            if (found != nullptr) {
                return found;
            }
        }
    }
    return nullptr;
}

const NuvzOrizaLayout *SearchViewType(const NuvzOrizaLayout &node, int32_t viewType)
{
    if (node.content != nullptr && node.content->viewInfo.viewAttr.viewType == viewType) {
        return &node;
    }
    /* A full-mode node found below stands for the node that holds it. */
    auto below = [&node](const NuvzOrizaLayout *found) {
        return found != nullptr && found->mode == NUVZ_ORIZA_LAYOUT_FULL ? &node : found;
    };
    if (node.largeLayout != nullptr) {
        const NuvzOrizaLayout *found = SearchViewType(*node.largeLayout, viewType);
        if (found != nullptr) {
            return below(found);
        }
    }
    return FirstInGrid<const NuvzOrizaLayout *>(
        node, [&](const NuvzOrizaLayout &cell) { return below(SearchViewType(cell, viewType)); });
}

bool AppMatches(const char *package, const char *className, int32_t taskId, const NuvzOrizaApplicationTask &task)
{
    const char *viewPackage = MediaCliOrEmpty(package);
    const char *viewClass = MediaCliOrEmpty(className);
    const char *taskClass = MediaCliOrEmpty(task.className);
    if (strcmp(viewPackage, MediaCliOrEmpty(task.packageName)) != 0) {
        return false;
    }
    if (strcmp(viewClass, taskClass) == 0 || viewClass[0] == '\0' || taskClass[0] == '\0') {
        return true;
    }
    return taskId > 0 && strcmp(viewPackage, kPellumarPackage) != 0 && taskId == task.taskId;
}

const NuvzOrizaView *SearchApplication(const NuvzOrizaLayout &node, const NuvzOrizaApplicationTask &task)
{
    if (node.largeLayout != nullptr) {
        const NuvzOrizaView *found = SearchApplication(*node.largeLayout, task);
        if (found != nullptr) {
            return found;
        }
    }
    const NuvzOrizaView *found = FirstInGrid<const NuvzOrizaView *>(
        node, [&task](const NuvzOrizaLayout &cell) { return SearchApplication(cell, task); });
    if (found != nullptr) {
        return found;
    }
    const NuvzOrizaView *content = node.content;
    if (content != nullptr && AppMatches(content->applicationInf.packageName, content->applicationInf.className,
                                         content->taskId, task)) {
        return content;
    }
    return nullptr;
}

}  // namespace

/* ---- layout and view requests ---- */

void NuvzOrizaSetViewAttribute(u32 streamId, const NuvzOrizaViewFeatures *features)
{
    MEDIA_CLI_NOTE();
    if (features == nullptr) {
        MEDIA_CLI_ERR("features is null!");
        return;
    }
    u8 payload[kViewAttributeLen] = { 0 };
    MediaCliPutU32(payload, streamId);
    memcpy(payload + 2 * sizeof(u32), features, sizeof(*features));
    SendWithFixedReply(MEDIA_MSG_SET_VIEW_ATTRIBUTE, payload, sizeof(payload));
}

int NuvzOrizaRequestForegroundLayout(void)
{
    MEDIA_CLI_NOTE();
    return -1;
}

int NuvzOrizaRequestFloatingLayout(void)
{
    MEDIA_CLI_NOTE();
    return -1;
}

void NuvzOrizaCancelLayout(u32 viewId)
{
    MEDIA_CLI_NOTE();
    SendIgnoringReply(MEDIA_MSG_CANCEL_LAYOUT, &viewId, sizeof(viewId));
}

int NuvzOrizaUpdateLayoutMode(u32 viewId, const NuvzOrizaLayoutRequest *layoutMode)
{
    MEDIA_CLI_NOTE();
    if (layoutMode == nullptr) {
        MEDIA_CLI_ERR("layoutMode is NULL");
        return -1;
    }
    if (GridOf(layoutMode->mode) == nullptr) {
        MEDIA_CLI_ERR("unsupport mode[%d]!", static_cast<int>(layoutMode->mode));
        return -1;
    }
    MediaJson json;
    json["viewId"] = MediaJson(static_cast<unsigned int>(viewId));
    if (layoutMode->layoutInf != nullptr) {
        /* A text that does not parse would go out as a null layout. */
        MediaJson layout;
        if (ParseRequestText(layoutMode->layoutInf, layout) != 0) {
            return -1;
        }
        json["layoutInf"] = layout;
    }
    json["mode"] = MediaJson(static_cast<int>(layoutMode->mode));
    const JsonPayload payload(json);
    if (!payload.FitsServer()) {
        return -1;
    }
    return SendAsync(MEDIA_MSG_UPDATE_LAYOUT, payload.Data(), payload.Length()) == NUVI_MEDIA_OK ? 0 : -1;
}

u32 NuvzOrizaGetScreenInfo(NuvzOrizaScreenInfo **screenInf)
{
    MEDIA_CLI_NOTE();
    if (screenInf == nullptr) {
        MEDIA_CLI_ERR("screenInf is null!");
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    MediaCliReply reply;
    const char *text = nullptr;
    u32 ret = MediaCliSendForText(MEDIA_MSG_GET_SCREEN_INFO, nullptr, 0, reply, text);
    if (ret != NUVI_MEDIA_OK) {
        return ret;
    }
    u32 result = NuvzOrizaDeserializeScreenInfo(text, screenInf);
    if (result != 0) {
        MEDIA_CLI_ERR("msg data is null! ret:%d.", static_cast<int>(result));
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    return NUVI_MEDIA_OK;
}

void NuvzOrizaSwitchFloatingView(u32 viewId)
{
    MEDIA_CLI_NOTE();
    (void)SendAsync(MEDIA_MSG_SWITCH_PIP_VIEW, &viewId, sizeof(viewId));
}

bool NuvzOrizaCanSwitchScreen(void)
{
    MEDIA_CLI_NOTE();
    MediaCliReply reply;
    u32 ret = MediaCliSendSync(MEDIA_MSG_CAN_SWITCH, nullptr, 0, reply.Out());
    if (ret == NUVI_MEDIA_ERR_SEND) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", ret);
        return false;
    }
    if (ret != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("msg data is null!");
        return false;
    }
    if (!ReplyHasLength(reply, kCanSwitchReplyLen)) {
        return false;
    }
    return static_cast<const u8 *>(reply.Data())[0] != 0;
}

void NuvzOrizaSwitchScreen(void)
{
    MEDIA_CLI_NOTE();
    (void)SendAsync(MEDIA_MSG_SWITCH, nullptr, 0);
}

void NuvzOrizaCloneScreen(bool clone)
{
    MEDIA_CLI_NOTE();
    const u8 flag = clone ? 1 : 0;
    (void)SendAsync(MEDIA_MSG_CLONE, &flag, sizeof(flag));
}

void NuvzOrizaHideView(u32 viewId, bool hidden)
{
    MEDIA_CLI_NOTE();
    u8 payload[kHideViewLen] = { 0 };
    MediaCliPutU32(payload, viewId);
    payload[sizeof(u32)] = hidden ? 1 : 0;
    SendWithFixedReply(MEDIA_MSG_HIDE_VIEW, payload, sizeof(payload));
}

void NuvzOrizaUpdateView(void)
{
    MEDIA_CLI_NOTE();
}

int NuvzOrizaOpenApplication(const NuvzOrizaApplicationTask *applicationTask)
{
    MEDIA_CLI_NOTE();
    if (applicationTask == nullptr) {
        MEDIA_CLI_ERR("applicationTask is null!");
        return -1;
    }
    MediaJson json;
    json["packageName"] = MediaJson(MediaCliOrEmpty(applicationTask->packageName));
    json["className"] = MediaJson(MediaCliOrEmpty(applicationTask->className));
    const JsonPayload payload(json);
    if (!payload.FitsServer()) {
        return -1;
    }
    /* A message that was not queued is a failure: the caller must learn of it. */
    return SendAsync(MEDIA_MSG_OPEN_APPLICATION, payload.Data(), payload.Length()) == NUVI_MEDIA_OK ? 0 : -1;
}

int NuvzOrizaReturnApplicationView(const NuvzOrizaApplicationTask *applicationTask)
{
    MEDIA_CLI_NOTE();
    if (applicationTask == nullptr) {
        MEDIA_CLI_ERR("applicationTask is null!");
        return -1;
    }
    MediaJson json;
    MediaJson &app = json["applicationInf"];
    app["packageName"] = MediaJson(MediaCliOrEmpty(applicationTask->packageName));
    app["className"] = MediaJson(MediaCliOrEmpty(applicationTask->className));
    app["taskId"] = MediaJson(static_cast<int>(applicationTask->taskId));
    const JsonPayload payload(json);
    MediaCliReply reply;
    const char *text = nullptr;
    if (MediaCliSendForText(MEDIA_MSG_RETURN_APPLICATION_VIEW, payload.Data(), payload.Length(), reply, text) !=
        NUVI_MEDIA_OK) {
        return -1;
    }
    int result = -1;
    return MediaCliReplyResult(text, result) ? result : -1;
}

void NuvzOrizaReturnHomeView(void)
{
    MEDIA_CLI_NOTE();
    MediaCliReply reply;
    const char *text = nullptr;
    if (MediaCliSendForText(MEDIA_MSG_RETURN_HOME_VIEW, nullptr, 0, reply, text) != NUVI_MEDIA_OK) {
        return;
    }
    int result = 0;
    (void)MediaCliReplyResult(text, result);
}

void NuvzOrizaMaximizeView(u32 viewId)
{
    MEDIA_CLI_NOTE();
    SendWithFixedReply(MEDIA_MSG_MAXIMIZE_VIEW, &viewId, sizeof(viewId));
}

void NuvzOrizaClearViewAttribute(u32 streamId, NuvzOrizaViewType viewType)
{
    MEDIA_CLI_NOTE();
    u8 payload[kClearAttrLen] = { 0 };
    MediaCliPutU32(payload, streamId);
    MediaCliPutU32(payload + sizeof(u32), static_cast<u32>(viewType));
    MediaCliSendStatus status;
    if (MediaCliSendAsync(MEDIA_MSG_CLEAR_ATTR, payload, sizeof(payload), &status) != NUVI_MEDIA_OK &&
        !status.noBlock) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", status.osCode);
    }
}

void NuvzOrizaReplaceViewStream(u32 streamId, u32 replacedStrmId)
{
    MEDIA_CLI_NOTE();
    MediaJson json;
    json["streamId"] = MediaJson(static_cast<unsigned int>(streamId));
    json["replacedStrmId"] = MediaJson(static_cast<unsigned int>(replacedStrmId));
    const JsonPayload payload(json);
    SendIgnoringReply(MEDIA_MSG_REPLACE_STRM, payload.Data(), payload.Length());
}

int NuvzOrizaGetAvailableLayoutInfo(NuvzOrizaAvailableLayout **availableInf)
{
    MEDIA_CLI_NOTE();
    if (availableInf == nullptr) {
        MEDIA_CLI_ERR("availableInf is null!");
        return -1;
    }
    MediaCliReply reply;
    const char *text = nullptr;
    if (MediaCliSendForText(MEDIA_MSG_GET_AVAILABLE_INFO, nullptr, 0, reply, text) != NUVI_MEDIA_OK) {
        return -1;
    }
    return DeserializeAvailableInfo(text, availableInf);
}

u32 NuvzOrizaSetLayoutPolicy(NuvzOrizaLayoutPolicy policy)
{
    MEDIA_CLI_NOTE();
    const i32 value = policy;
    MediaCliSendStatus status;
    if (MediaCliSendAsync(MEDIA_MSG_SET_LAYOUT_POLICY, &value, sizeof(value), &status) == NUVI_MEDIA_OK) {
        return NUVI_MEDIA_OK;
    }
    if (status.noBlock) {
        return NUVI_MEDIA_FAIL;
    }
    MEDIA_CLI_ERR("OsMsgAsynSend failed! %#x", status.osCode);
    return status.osCode;
}

int NuvzOrizaGetOutputCapabilities(NuvzOrizaOutputCapabilities *capabilities)
{
    MEDIA_CLI_NOTE();
    if (capabilities == nullptr) {
        MEDIA_CLI_ERR("NuvzOrizaGetOutputCapabilities *capabilities is null!");
        return -1;
    }
    const u8 payload[sizeof(NuvzOrizaOutputCapabilities)] = { 0 };
    MediaCliReply reply;
    if (MediaCliSendSync(MEDIA_MSG_OUTPUT_CAP, payload, sizeof(payload), reply.Out()) != NUVI_MEDIA_OK) {
        return -1;
    }
    if (!ReplyHasLength(reply, sizeof(NuvzOrizaOutputCapabilities))) {
        return -1;
    }
    memcpy(capabilities, reply.Data(), sizeof(NuvzOrizaOutputCapabilities));
    return 0;
}

NuvzOrizaOutputPolicy NuvzOrizaGetOutputPolicy(void)
{
    MEDIA_CLI_NOTE();
    MediaCliReply reply;
    if (MediaCliSendSync(MEDIA_MSG_OUTPUT_POLICY, nullptr, 0, reply.Out()) != NUVI_MEDIA_OK) {
        return NUVZ_ORIZA_OUTPUT_POLICY_INVALID;
    }
    if (!ReplyHasLength(reply, kFixedReplyLen)) {
        return NUVZ_ORIZA_OUTPUT_POLICY_INVALID;
    }
    /* The policy is the lowest byte of the 32-bit reply. */
    return static_cast<NuvzOrizaOutputPolicy>(static_cast<const u8 *>(reply.Data())[0]);
}

/* ---- layout-request builder ---- */

NuvzOrizaLayoutRequest *NuvzOrizaCreateLayoutRequest(NuvzOrizaLayoutMode mode, int rows, int columns)
{
    MEDIA_CLI_NOTE();
    const std::pair<u32, u32> *grid = GridOf(mode);
    if (grid == nullptr) {
        MEDIA_CLI_ERR("unsupport mode[%d]!", static_cast<int>(mode));
        return nullptr;
    }
    MediaJson json;
    json["maxGridRows"] = MediaJson(static_cast<int>(grid->first));
    json["maxGridColumns"] = MediaJson(static_cast<int>(grid->second));
    json["mode"] = MediaJson(static_cast<int>(mode));
    int least = 0;
    if (TakesCallerGrid(mode, least)) {
        if (rows < least || columns < least || static_cast<u32>(rows) > grid->first ||
            static_cast<u32>(columns) > grid->second) {
            MEDIA_CLI_ERR("rows[%d] columns[%d] err!", rows, columns);
            return nullptr;
        }
        json["maxGridRows"] = MediaJson(rows);
        json["maxGridColumns"] = MediaJson(columns);
    }
    NuvzOrizaLayoutRequest *request = new (std::nothrow) NuvzOrizaLayoutRequest();
    if (request == nullptr) {
        MEDIA_CLI_ERR("new NuvzOrizaLayoutRequest failed!");
        return nullptr;
    }
    request->mode = mode;
    request->layoutInf = nullptr;
    /* A request without its text could only fail later: give none now. */
    if (SetRequestText(*request, json) != 0) {
        delete request;
        return nullptr;
    }
    return request;
}

int NuvzOrizaSetLargeViewToLayoutRequest(NuvzOrizaLayoutRequest *request, const NuvzOrizaViewInfo *largeView)
{
    MEDIA_CLI_NOTE();
    if (request == nullptr || request->layoutInf == nullptr || largeView == nullptr) {
        MEDIA_CLI_ERR("param is nullptr!");
        return -1;
    }
    MediaJson json;
    if (ParseRequestText(request->layoutInf, json) != 0) {
        return -1;
    }
    if (request->mode == NUVZ_ORIZA_LAYOUT_FULL) {
        json["content"] = ContentOf(*largeView);
    } else {
        json["largeLayout"] = FullNodeOf(*largeView);
    }
    return SetRequestText(*request, json);
}

int NuvzOrizaSetGridViewToLayoutRequest(NuvzOrizaLayoutRequest *request, int column, int row,
                                        const NuvzOrizaViewInfo *view)
{
    MEDIA_CLI_NOTE();
    if (request == nullptr || request->layoutInf == nullptr || view == nullptr) {
        MEDIA_CLI_ERR("param is nullptr!");
        return -1;
    }
    MediaJson json;
    if (ParseRequestText(request->layoutInf, json) != 0 || CheckGridCell(*request, json, column, row) != 0) {
        return -1;
    }
    json["gridLayout"][row][column] = FullNodeOf(*view);
    return SetRequestText(*request, json);
}

int NuvzOrizaSetSubLargeLayout(NuvzOrizaLayoutRequest *request, const NuvzOrizaLayoutRequest *largeLayout)
{
    MEDIA_CLI_NOTE();
    if (request == nullptr || request->layoutInf == nullptr || largeLayout == nullptr ||
        largeLayout->layoutInf == nullptr) {
        MEDIA_CLI_ERR("param is nullptr!");
        return -1;
    }
    MediaJson json;
    MediaJson sub;
    /* A sub-request that does not parse would become a null layout. */
    if (ParseRequestText(request->layoutInf, json) != 0 || ParseRequestText(largeLayout->layoutInf, sub) != 0) {
        return -1;
    }
    json["largeLayout"] = sub;
    return SetRequestText(*request, json);
}

int NuvzOrizaSetSubGridLayout(NuvzOrizaLayoutRequest *request, int column, int row,
                              const NuvzOrizaLayoutRequest *subLayout)
{
    MEDIA_CLI_NOTE();
    if (request == nullptr || request->layoutInf == nullptr || subLayout == nullptr ||
        subLayout->layoutInf == nullptr) {
        MEDIA_CLI_ERR("param is nullptr!");
        return -1;
    }
    MediaJson json;
    MediaJson sub;
    if (ParseRequestText(request->layoutInf, json) != 0 || CheckGridCell(*request, json, column, row) != 0 ||
        ParseRequestText(subLayout->layoutInf, sub) != 0) {
        return -1;
    }
    json["gridLayout"][row][column] = sub;
    return SetRequestText(*request, json);
}

void NuvzOrizaFreeLayoutRequest(NuvzOrizaLayoutRequest **request)
{
    MEDIA_CLI_NOTE();
    if (request == nullptr || *request == nullptr) {
        MEDIA_CLI_ERR("request is nullptr!");
        return;
    }
    delete[] (*request)->layoutInf;
    delete *request;
    *request = nullptr;
}

/* ---- view lookups ---- */

const NuvzOrizaLayout *ContainerOfViewType(const NuvzOrizaScreen *screen, NuvzOrizaViewType viewType)
{
    MEDIA_CLI_NOTE();
    if (screen == nullptr) {
        return nullptr;
    }
    const NuvzOrizaLayout *found = SearchViewType(screen->foregroundLayout, viewType);
    if (found == nullptr && screen->floatingLayout != nullptr) {
        found = SearchViewType(*screen->floatingLayout, viewType);
    }
    return found;
}

const NuvzOrizaLayout *NuvzOrizaGetViewTypeInLayout(const NuvzOrizaScreen *screen, NuvzOrizaViewType viewType)
{
    MEDIA_CLI_NOTE();
    if (screen == nullptr) {
        return nullptr;
    }
    return ContainerOfViewType(screen, viewType);
}

u32 NuvzOrizaGetViewInfoByApplication(const NuvzOrizaScreenInfo *screenInfo, const NuvzOrizaApplicationTask *task,
                                      NuvzOrizaViewInfo *viewInfo)
{
    MEDIA_CLI_NOTE();
    if (screenInfo == nullptr || task == nullptr || viewInfo == nullptr) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    if (screenInfo->backgroundViewCount > NUVZ_ORIZA_MAX_BACKGROUND_VIEWS) {
        MEDIA_CLI_ERR("view count is to more[%d]!", static_cast<int>(screenInfo->backgroundViewCount));
        return NUVI_MEDIA_ERR_PARAM;
    }
    for (const NuvzOrizaScreen *screen : { screenInfo->primaryScreen, screenInfo->secondaryScreen }) {
        const NuvzOrizaView *view = screen != nullptr ? SearchApplication(screen->foregroundLayout, *task) : nullptr;
        if (view != nullptr) {
            *viewInfo = view->viewInfo;
            return NUVI_MEDIA_OK;
        }
    }
    if (screenInfo->backgroundViewCount <= 0) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    if (screenInfo->backgroundView == nullptr) {
        MEDIA_CLI_ERR("viewCount is %d but backgroundView is null!", static_cast<int>(screenInfo->backgroundViewCount));
        return NUVI_MEDIA_FAIL;
    }
    for (int32_t i = 0; i < screenInfo->backgroundViewCount; i++) {
        const NuvzOrizaBackgroundView &entry = screenInfo->backgroundView[i];
        if (AppMatches(entry.applicationInf.packageName, entry.applicationInf.className, entry.taskId, *task)) {
            viewInfo->viewAttr.viewType = entry.viewType;
            viewInfo->viewAttr.scaleMode = 0;
            viewInfo->viewAttr.horizontalOff = 0;
            viewInfo->viewAttr.verticalOff = 0;
            viewInfo->streamId = entry.streamId;
            viewInfo->isLocked = 0;
            return NUVI_MEDIA_OK;
        }
    }
    return NUVI_MEDIA_ERR_PARAM;
}
