// Layout and view requests of the media-control client against the
// recording server task over the real message system, the layout-request
// builder, and the view lookups over records read by the layout JSON readers.
#include "media_client_layout.h"

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "media_client_fixture.h"
#include "media_json.h"
#include "media_server_task.h"

namespace {

using mctest::Answer;
using mctest::CallCase;
using mctest::ExpectNothingSent;
using mctest::Marker;
using mctest::Parsed;
using mctest::PayloadJson;
using mctest::ReplyCase;
using mctest::Request;
using mctest::ResultCase;
using mctest::RunCallCases;
using mctest::ServerTask;
using mctest::Text;
using mctest::Words;

// ---- helpers ----

std::string Bytes(std::initializer_list<int> bytes)
{
    // Each value keeps its low eight bits, so 0xFF and -1 give the same byte. The size comes from
    // the list and no NUL is added, so Bytes({ 0 }) is a string of one zero byte, not an empty
    // one.
    std::string out;
    for (int b : bytes) {
        out.push_back(static_cast<char>(b));
    }
    return out;
}

// The request's text as JSON.
MediaJson RequestJson(const NuvzOrizaLayoutRequest *request)
{
    EXPECT_NE(nullptr, request);
    EXPECT_NE(nullptr, request->layoutInf);
    return Parsed(request != nullptr && request->layoutInf != nullptr ? request->layoutInf : "");
}

// Owns a request for the length of a test.
struct RequestHolder {
    // May be null, because the builder returns null for a mode or grid size it refuses. The member
    // is public so that tests can pass it on, edit it, or hand its address to the free function.
    // Keep one holder for each request: a copied holder would free the same request again.
    NuvzOrizaLayoutRequest *request;
    explicit RequestHolder(NuvzOrizaLayoutRequest *r) : request(r) {}
    ~RequestHolder()
    {
        // The free function also clears the pointer, so a test that has already freed
        // holder.request leaves nothing for this destructor to free.
        if (request != nullptr) {
            NuvzOrizaFreeLayoutRequest(&request);
        }
    }
    // Replaces the text as a caller could, with a buffer the request frees.
    void SetText(const std::string &text)
    {
        // The old text goes before the new one is allocated, so text must not point into it;
        // callers here pass strings of their own. The buffer has to come from new[], the form this
        // delete[] expects, and size() + 1 takes the NUL along. The request's mode field is left
        // alone, so a test can make the mode and the text disagree.
        delete[] request->layoutInf;
        request->layoutInf = new char[text.size() + 1];
        memcpy(request->layoutInf, text.c_str(), text.size() + 1);
    }
};

// The view is zeroed first, so the offsets are 0 and isDisplayReady is unset. The nonzero
// scaleMode 2 and isLocked 1 then show up in a request text, as "scaleMode":2 and "isLocked":true,
// and can be told from fields that were never written.
NuvzOrizaViewInfo View(u32 streamId, int32_t viewType = NUVZ_ORIZA_VIEW_RMT_VID)
{
    NuvzOrizaViewInfo view;
    memset(&view, 0, sizeof(view));
    view.viewAttr.viewType = viewType;
    view.viewAttr.scaleMode = 2;
    view.streamId = streamId;
    view.isLocked = 1;
    return view;
}

// A screen-information record read from text; released on scope exit.
struct ScreenDoc {
    // Stays null when the text is refused. The constructor's EXPECT records that failure but
    // cannot stop the test, so tests assert that info is set before they follow it. Pointers found
    // in the record end with this object.
    NuvzOrizaScreenInfo *info = nullptr;
    explicit ScreenDoc(const std::string &text)
    {
        EXPECT_EQ(0u, NuvzOrizaDeserializeScreenInfo(text.c_str(), &info)) << text;
    }
    ~ScreenDoc()
    {
        if (info != nullptr) {
            NuvzOrizaFreeScreenInfo(&info);
        }
    }
};

// Layout object text whose content shows viewType with stream id streamId.
std::string Node(int mode, int viewType, u32 streamId, const std::string &more = "")
{
    // Builds the object by joining text. Node(256, 0x101, 10) gives
    // {"mode":256,"viewId":10,"content":{"viewInfo":{"streamId":10,"viewAttr":{"viewType":257}}}}.
    // The view id and the stream id are the same number. Whatever is passed as more lands after
    // the content, still inside the layout object, so it has to start with a comma.
    return "{\"mode\":" + std::to_string(mode) + ",\"viewId\":" + std::to_string(streamId) +
           ",\"content\":{\"viewInfo\":{\"streamId\":" + std::to_string(streamId) +
           ",\"viewAttr\":{\"viewType\":" + std::to_string(viewType) + "}}}" + more + "}";
}

// Content that names an application.
std::string AppNode(const std::string &package, const std::string &className, int taskId, u32 streamId,
                    const std::string &more = "")
{
    // The mode is 256, a FULL layout. The task id sits in the content beside applicationInf, not
    // inside it, unlike in the return-to-application request. Names are pasted in without
    // escaping, so they may not hold quotes or backslashes. As in Node, more must start with a
    // comma.
    return "{\"mode\":256,\"content\":{\"applicationInf\":{\"packageName\":\"" + package + "\",\"className\":\"" +
           className + "\"},\"taskId\":" + std::to_string(taskId) + ",\"viewInfo\":{\"streamId\":" +
           std::to_string(streamId) + "}}" + more + "}";
}

// Screen object text with screen id 1. With an empty floating text the key is left out altogether,
// so the reader sees a screen without a floating layout rather than one with an empty layout.
std::string Screen(const std::string &foreground, const std::string &floating = "")
{
    std::string text = "{\"screenId\":1,\"foregroundLayout\":" + foreground;
    if (!floating.empty()) {
        text += ",\"floatingLayout\":" + floating;
    }
    return text + "}";
}

// ---- layout-request builder ----

TEST(MediaClientLayoutRequest, ModesWithoutAGridRowGiveNoRequest)
{
    // 1792 (FLEX) and 3840 (USERDEFINE) are layout modes, but requests do not support them.
    for (int mode : { 1792, 3840, 0, 257, -1 }) {
        // 257 lies just above FULL (256), so a mode must match a supported value exactly and is
        // not rounded down to its family. Nothing is made here, so there is nothing to free.
        EXPECT_EQ(nullptr, NuvzOrizaCreateLayoutRequest(static_cast<NuvzOrizaLayoutMode>(mode), 1, 1)) << mode;
    }
}

// Some modes take the caller's size within a limit and others bring their own. Mode 1536 takes 5 x
// 5 but refuses a sixth row or column, and also refuses a zero. Mode 1280 does accept 0 x 0, and 6
// x 1 but not 7 x 1. Mode 768 takes 1 x 2 and refuses 1 x 3. Mode 512 called with 9 and -4 still
// gives 1 x 1, and mode 2052 called with 0 and 0 gives 1 x 13.
TEST(MediaClientLayoutRequest, GridSizeComesFromTheTableOrTheCallerAsTheModeSays)
{
    const struct {
        int mode;
        int rows;
        int columns;
        bool made;
        int maxRows;
        int maxColumns;
    } cases[] = {
        { 1536, 5, 5, true, 5, 5 },   { 1536, 2, 3, true, 2, 3 },  { 1536, 6, 5, false, 0, 0 },
        { 1536, 5, 6, false, 0, 0 },  { 1536, 0, 0, false, 0, 0 }, { 1536, 1, 0, false, 0, 0 },
        { 768, 1, 2, true, 1, 2 },    { 768, 1, 3, false, 0, 0 },  { 1537, 1, 9, true, 1, 9 },
        { 1537, -1, 9, false, 0, 0 }, { 1280, 0, 0, true, 0, 0 },  { 1280, 6, 1, true, 6, 1 },
        { 1280, 7, 1, false, 0, 0 },  { 1282, 0, -1, false, 0, 0 }, { 1281, 1, 6, true, 1, 6 },
        // Other modes ignore the caller's rows and columns.
        { 512, 9, -4, true, 1, 1 },   { 256, 3, 3, true, 0, 0 },   { 2052, 0, 0, true, 1, 13 },
        { 1024, 7, 7, true, 2, 1 },
    };
    for (const auto &c : cases) {
        RequestHolder holder(NuvzOrizaCreateLayoutRequest(static_cast<NuvzOrizaLayoutMode>(c.mode), c.rows, c.columns));
        const std::string what = std::to_string(c.mode) + " " + std::to_string(c.rows) + "x" + std::to_string(c.columns);
        ASSERT_EQ(c.made, holder.request != nullptr) << what;
        // A refused size leaves the holder empty, so there is no mode or text to look at.
        if (!c.made) {
            continue;
        }
        EXPECT_EQ(c.mode, holder.request->mode) << what;
        MediaJson json = RequestJson(holder.request);
        EXPECT_EQ(c.maxRows, json["maxGridRows"].AsInt()) << what;
        EXPECT_EQ(c.maxColumns, json["maxGridColumns"].AsInt()) << what;
        EXPECT_EQ(c.mode, json["mode"].AsInt()) << what;
        // A new request has exactly these three keys. The content, large layout and grid keys
        // appear when a setter runs, which is why later tests can take a missing key as proof that
        // a setter wrote elsewhere.
        EXPECT_EQ((std::vector<std::string>{ "maxGridColumns", "maxGridRows", "mode" }), json.GetMemberNames()) << what;
    }
}

// The same setter writes to one of two places, depending on the request's mode. A FULL request
// shows one view, so the view becomes its own content. Any other mode tried here gets a nested
// largeLayout of mode 256 that holds the view as content.
TEST(MediaClientLayoutRequest, LargeViewIsContentOfAFullRequestElseAFullLargeLayout)
{
    const NuvzOrizaViewInfo view = View(42, NUVZ_ORIZA_VIEW_APP);
    RequestHolder full(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_FULL, 0, 0));
    ASSERT_EQ(0, NuvzOrizaSetLargeViewToLayoutRequest(full.request, &view));
    // The text is parsed anew after each setter, because layoutInf is the state of the request and
    // a copy read earlier would not show the change.
    MediaJson fullJson = RequestJson(full.request);
    EXPECT_FALSE(fullJson.IsMember("largeLayout"));
    EXPECT_EQ(Parsed("{\"viewInfo\":{\"viewAttr\":{\"viewType\":512,\"scaleMode\":2,\"horizontalOff\":0,"
                    "\"verticalOff\":0},\"streamId\":42,\"isLocked\":true}}"),
              fullJson["content"]);

    RequestHolder split(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_LR, 1, 2));
    ASSERT_EQ(0, NuvzOrizaSetLargeViewToLayoutRequest(split.request, &view));
    MediaJson splitJson = RequestJson(split.request);
    // The key that was not chosen must stay absent. A text with both content and largeLayout would
    // describe two views for one call.
    EXPECT_FALSE(splitJson.IsMember("content"));
    EXPECT_EQ(256, splitJson["largeLayout"]["mode"].AsInt());
    // Comparing with the FULL request's content shows that the view is written in the same form in
    // both places, so the long expected text above need not be repeated.
    EXPECT_EQ(fullJson["content"], splitJson["largeLayout"]["content"]);
    // A second view replaces the first.
    const NuvzOrizaViewInfo other = View(43);
    ASSERT_EQ(0, NuvzOrizaSetLargeViewToLayoutRequest(split.request, &other));
    EXPECT_EQ(43u, RequestJson(split.request)["largeLayout"]["content"]["viewInfo"]["streamId"].AsUInt());
}

// The setter takes the column first, while the text is indexed by row first. Column 2, row 0 of
// this 2 x 3 grid ends up at gridLayout[0][2], and column 0, row 1 at gridLayout[1][0]. The cells
// are not symmetric, so exchanged indices would fail.
TEST(MediaClientLayoutRequest, GridViewGoesToElementColumnOfElementRow)
{
    RequestHolder holder(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_GALLERY, 2, 3));
    const struct {
        int column;
        int row;
        u32 streamId;
    } cells[] = { { 2, 0, 10 }, { 0, 1, 11 }, { 2, 1, 12 } };
    for (const auto &c : cells) {
        const NuvzOrizaViewInfo view = View(c.streamId);
        ASSERT_EQ(0, NuvzOrizaSetGridViewToLayoutRequest(holder.request, c.column, c.row, &view));
    }
    MediaJson grid = RequestJson(holder.request)["gridLayout"];
    ASSERT_EQ(2u, grid.Size());
    ASSERT_EQ(3u, grid[0].Size());
    // Cells that were never set are written as null, which keeps the set cells at their own index
    // in the row.
    EXPECT_EQ(Parsed("null"), grid[0][0]);
    EXPECT_EQ(Parsed("null"), grid[0][1]);
    for (const auto &c : cells) {
        const MediaJson &cell = grid[c.row][c.column];
        // A view in a cell is wrapped in a layout of mode 256, just as a large view is in a
        // request that is not FULL.
        EXPECT_EQ(256, cell["mode"].AsInt());
        EXPECT_EQ(c.streamId, cell["content"]["viewInfo"]["streamId"].AsUInt());
    }
}

// For 2 rows and 3 columns the valid columns are 0 to 2 and the valid rows 0 to 1. Column 0, row 2
// is the telling case: read the wrong way round it would be column 2, row 0, which exists. Both
// setters that take a cell must apply the same limits.
TEST(MediaClientLayoutRequest, CellsOutsideTheGridAreRefusedAndKeepTheText)
{
    RequestHolder holder(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_GALLERY, 2, 3));
    RequestHolder sub(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_PIP_LT, 0, 0));
    // A copy, not the pointer, because a setter may replace the buffer behind layoutInf. Comparing
    // the characters shows that a refused call left the request as it was.
    const std::string before = holder.request->layoutInf;
    const NuvzOrizaViewInfo view = View(1);
    const struct {
        int column;
        int row;
    } cases[] = { { 3, 0 }, { 0, 2 }, { -1, 0 }, { 0, -1 }, { 3, 2 } };
    for (const auto &c : cases) {
        EXPECT_EQ(-1, NuvzOrizaSetGridViewToLayoutRequest(holder.request, c.column, c.row, &view)) << c.column << c.row;
        EXPECT_EQ(-1, NuvzOrizaSetSubGridLayout(holder.request, c.column, c.row, sub.request)) << c.column << c.row;
        EXPECT_EQ(before, holder.request->layoutInf);
    }
    // A full request has no grid at all.
    RequestHolder full(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_FULL, 0, 0));
    // The builder gives FULL a grid of 0 x 0, so even cell (0, 0) is outside it.
    EXPECT_EQ(-1, NuvzOrizaSetGridViewToLayoutRequest(full.request, 0, 0, &view));
}

// The usable grid is bounded twice, by the sizes in the text and by those of the request's mode.
// With 100 x 100 in the text and 5 x 5 for the mode, the smaller bound counts: cell (4, 4) is the
// last one accepted and (50000, 50000) is refused. A text that lacks either size key has no grid.
TEST(MediaClientLayoutRequest, GridCellsNeedTheGridKeysAndStayInsideTheModesGrid)
{
    const NuvzOrizaViewInfo view = View(1);
    const struct {
        const char *what;
        const char *text;
        int column;
        int row;
        int result;
    } cases[] = {
        { "no grid keys", "{\"mode\":1536}", 0, 0, -1 },
        { "rows only", "{\"mode\":1536,\"maxGridRows\":2}", 0, 0, -1 },
        // A text may not claim more than the mode's 5 x 5: no huge arrays.
        { "text larger than the mode", "{\"mode\":1536,\"maxGridRows\":100000000,\"maxGridColumns\":100000000}", 50000,
          50000, -1 },
        { "last cell of the mode", "{\"mode\":1536,\"maxGridRows\":100,\"maxGridColumns\":100}", 4, 4, 0 },
        { "text that does not parse", "{\"mode\":", 0, 0, -1 },
    };
    for (const auto &c : cases) {
        RequestHolder holder(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_GALLERY, 5, 5));
        // The text is replaced but the request's mode field remains GALLERY, so the outcome
        // depends on the text alone.
        holder.SetText(c.text);
        EXPECT_EQ(c.result, NuvzOrizaSetGridViewToLayoutRequest(holder.request, c.column, c.row, &view)) << c.what;
        if (c.result != 0) {
            // A refused call may not even reformat the text, hence the comparison character by
            // character rather than as parsed JSON. This also covers the text that cannot be
            // parsed.
            EXPECT_STREQ(c.text, holder.request->layoutInf) << c.what;
        }
    }
    // A request whose mode was changed to one without a grid row.
    RequestHolder holder(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_GALLERY, 5, 5));
    // The text still says mode 1536 with a 5 x 5 grid, so the refusal shows that the mode field,
    // not the mode in the text, selects the limits.
    holder.request->mode = NUVZ_ORIZA_LAYOUT_FLEX;
    EXPECT_EQ(-1, NuvzOrizaSetGridViewToLayoutRequest(holder.request, 0, 0, &view));
}

// A sub-request is nested by placing its whole JSON object into the parent's text. The parent
// takes no ownership: the same sub-request is used for the large layout and for a cell, is read
// again afterwards, and is still freed by its own holder.
TEST(MediaClientLayoutRequest, SubRequestsNestWholeAndBadSubTextsAreRefused)
{
    RequestHolder top(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_PIP_RB, 0, 0));
    RequestHolder sub(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_LR, 1, 2));
    const NuvzOrizaViewInfo view = View(7);
    // The view has to be set before nesting. The parent holds a copy of the text, so later changes
    // to the sub-request would not reach it.
    ASSERT_EQ(0, NuvzOrizaSetGridViewToLayoutRequest(sub.request, 1, 0, &view));
    ASSERT_EQ(0, NuvzOrizaSetSubLargeLayout(top.request, sub.request));
    ASSERT_EQ(0, NuvzOrizaSetSubGridLayout(top.request, 0, 0, sub.request));
    MediaJson json = RequestJson(top.request);
    EXPECT_EQ(RequestJson(sub.request), json["largeLayout"]);
    EXPECT_EQ(RequestJson(sub.request), json["gridLayout"][0][0]);
    // Nesting a layout of mode 768 twice leaves the parent's own mode in place.
    EXPECT_EQ(515, json["mode"].AsInt());

    // A sub-request text that does not parse would become a null layout.
    const std::string before = top.request->layoutInf;
    sub.SetText("{\"mode\":768,");
    EXPECT_EQ(-1, NuvzOrizaSetSubLargeLayout(top.request, sub.request));
    EXPECT_EQ(-1, NuvzOrizaSetSubGridLayout(top.request, 0, 0, sub.request));
    EXPECT_EQ(before, top.request->layoutInf);
}

// Passes null for the request, its text, the view and the sub-request in turn, with the other
// arguments valid, so each -1 comes from the one missing piece. noText lives on the stack and is
// never handed to the free function.
TEST(MediaClientLayoutRequest, MissingArgumentsAreRefused)
{
    RequestHolder holder(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_GALLERY, 2, 2));
    NuvzOrizaLayoutRequest noText = { NUVZ_ORIZA_LAYOUT_GALLERY, nullptr };
    const NuvzOrizaViewInfo view = View(1);
    EXPECT_EQ(-1, NuvzOrizaSetLargeViewToLayoutRequest(nullptr, &view));
    EXPECT_EQ(-1, NuvzOrizaSetLargeViewToLayoutRequest(&noText, &view));
    EXPECT_EQ(-1, NuvzOrizaSetLargeViewToLayoutRequest(holder.request, nullptr));
    EXPECT_EQ(-1, NuvzOrizaSetGridViewToLayoutRequest(nullptr, 0, 0, &view));
    EXPECT_EQ(-1, NuvzOrizaSetGridViewToLayoutRequest(&noText, 0, 0, &view));
    EXPECT_EQ(-1, NuvzOrizaSetGridViewToLayoutRequest(holder.request, 0, 0, nullptr));
    EXPECT_EQ(-1, NuvzOrizaSetSubLargeLayout(nullptr, holder.request));
    EXPECT_EQ(-1, NuvzOrizaSetSubLargeLayout(holder.request, nullptr));
    EXPECT_EQ(-1, NuvzOrizaSetSubLargeLayout(holder.request, &noText));
    EXPECT_EQ(-1, NuvzOrizaSetSubGridLayout(&noText, 0, 0, holder.request));
    EXPECT_EQ(-1, NuvzOrizaSetSubGridLayout(holder.request, 0, 0, &noText));
    NuvzOrizaLayoutRequest *none = nullptr;
    // Freeing accepts a pointer to a null request as well as a null pointer itself, so cleanup
    // code needs no check of its own.
    NuvzOrizaFreeLayoutRequest(&none);
    NuvzOrizaFreeLayoutRequest(nullptr);
    // Freeing by hand must also clear the caller's pointer. The holder's destructor relies on
    // that, as it would otherwise free the request a second time.
    NuvzOrizaFreeLayoutRequest(&holder.request);
    EXPECT_EQ(nullptr, holder.request);
}

// ---- view lookups ----

TEST(MediaClientLayoutLookup, ViewTypeNodeIsTheHolderOrTheNodeAboveAFullNode)
{
    // Root (LR, content color_test): large layout FULL showing rmt_vid;
    // grid 1 x 2 with a PIP node (loc_vid in its content, its own large FULL
    // layout showing wb) and a FULL cell showing app. Floating layout: home.
    const std::string pip = Node(512, 0x100, 20, ",\"largeLayout\":" + Node(256, 0x300, 21));
    // Screen texts name their grid keys maxGridRow, maxGridColumn and gridNum, while request texts
    // use maxGridRows and maxGridColumns. With the wrong set of names the grid would not be
    // described to the reader at all. The content's view type 1281 is 0x501, looked up in the
    // first case below.
    const std::string root = "{\"mode\":768,\"viewId\":1,\"largeLayout\":" + Node(256, 0x101, 10) +
                             ",\"maxGridRow\":1,\"maxGridColumn\":2,\"gridNum\":2,\"gridLayout\":[[" + pip + "," +
                             Node(256, 0x200, 30) + "]],\"content\":{\"viewInfo\":{\"viewAttr\":{\"viewType\":1281}}}}";
    ScreenDoc doc("{\"primaryScreen\":" + Screen(root, Node(768, 0x400, 40)) + "}");
    ASSERT_NE(nullptr, doc.info);
    const NuvzOrizaScreen *screen = doc.info->primaryScreen;
    // A reference into the record, not a copy: the lookups return the address of a node, and the
    // cases compare addresses. These pointers stay valid as long as doc does.
    const NuvzOrizaLayout &fg = screen->foregroundLayout;
    const NuvzOrizaLayout *pipNode = fg.gridLayout[0][0];
    const struct {
        const char *what;
        int viewType;
        const NuvzOrizaLayout *expected;
    } cases[] = {
        { "the root's own content", 0x501, &fg },
        { "a FULL large layout stands for the root", 0x101, &fg },
        { "content of a grid cell that is not FULL", 0x100, pipNode },
        { "a FULL layout below a cell stands for the cell", 0x300, pipNode },
        { "a FULL cell stands for the root", 0x200, &fg },
        { "only in the floating layout", 0x400, screen->floatingLayout },
        { "nowhere", 0x502, nullptr },
    };
    // Both lookups have to return the same node for each case, so a change to the search rule in
    // one of them shows here. Example: 0x300 sits in a FULL layout below the PIP cell, so the
    // answer is the cell, not the FULL layout and not the root.
    for (const auto &c : cases) {
        EXPECT_EQ(c.expected, ContainerOfViewType(screen, static_cast<NuvzOrizaViewType>(c.viewType))) << c.what;
        EXPECT_EQ(c.expected, NuvzOrizaGetViewTypeInLayout(screen, static_cast<NuvzOrizaViewType>(c.viewType)))
            << c.what;
    }
    EXPECT_EQ(nullptr, NuvzOrizaGetViewTypeInLayout(nullptr, NUVZ_ORIZA_VIEW_APP));
    EXPECT_EQ(nullptr, ContainerOfViewType(nullptr, NUVZ_ORIZA_VIEW_APP));
}

TEST(MediaClientLayoutLookup, ThreeCellsOfATwoByTwoGridAreSearchedAndTheFourthIsNot)
{
    // gridNum 3 on 2 x 2: cells (0,0), (0,1) and (1,0); (1,1) is never read.
    const std::string root = "{\"mode\":1536,\"maxGridRow\":2,\"maxGridColumn\":2,\"gridNum\":3,\"gridLayout\":[[" +
                             Node(1024, 0x100, 1) + "," + Node(1024, 0x101, 2) + "],[" + Node(1024, 0x102, 3) + "," +
                             Node(1024, 0x103, 4) + "]]}";
    // The cells have mode 1024 so that each stands for itself. If they were FULL, the lookups
    // would return the foreground layout for each of them and could not tell the cells apart.
    ScreenDoc doc("{\"primaryScreen\":" + Screen(root) + "}");
    ASSERT_NE(nullptr, doc.info);
    const NuvzOrizaScreen *screen = doc.info->primaryScreen;
    NuvzOrizaLayout *const *const *grid = screen->foregroundLayout.gridLayout;
    // gridNum counts cells along the rows. With 2 columns, cell number 2, counted from 0, is row
    // 1, column 0, and the count of 3 ends there. The view type of the fourth cell is in the text
    // but must not be found.
    EXPECT_EQ(grid[0][0], ContainerOfViewType(screen, NUVZ_ORIZA_VIEW_LOC_VID));
    EXPECT_EQ(grid[0][1], ContainerOfViewType(screen, NUVZ_ORIZA_VIEW_RMT_VID));
    EXPECT_EQ(grid[1][0], ContainerOfViewType(screen, NUVZ_ORIZA_VIEW_LOC_AUX));
    EXPECT_EQ(nullptr, ContainerOfViewType(screen, NUVZ_ORIZA_VIEW_RMT_AUX));
}

TEST(MediaClientLayoutLookup, CallerBuiltGridsAreReadOnlyWithinTheirCounts)
{
    // A node built by hand: 2 x 2 with gridNum 3, a fourth cell set anyway
    // and the second row array missing. Nothing past the counts is read.
    NuvzOrizaLayout node;
    // Counts and pointers have to be zero before the fields are set, because the helper below
    // works on this record and the final free follows its pointers.
    memset(&node, 0, sizeof(node));
    node.mode = NUVZ_ORIZA_LAYOUT_GALLERY;
    node.maxGridRow = 2;
    node.maxGridColumn = 2;
    node.gridNum = 3;
    // Builds the grid from the three counts above, so it has to run after they are set. The code
    // below relies on both row arrays being there and on cell (0, 1) having a layout.
    ASSERT_EQ(0, node.layout_helper());
    NuvzOrizaView *past = new NuvzOrizaView();
    // Allocated with new[] like the other parts of the node, because the tree is handed to
    // FreeLayout at the end. A string literal would not do here.
    past->viewInfo.viewAttr.viewType = NUVZ_ORIZA_VIEW_WB;
    past->applicationInf.packageName = new char[2]{ 'p', '\0' };
    // Row 1, column 1 is the fourth cell, one past gridNum 3. It gets a view type and a package
    // name of its own, so a search that went too far would return a result instead of nothing.
    node.gridLayout[1][1] = new NuvzOrizaLayout();
    node.gridLayout[1][1]->content = past;
    NuvzOrizaView *first = new NuvzOrizaView();
    first->viewInfo.viewAttr.viewType = NUVZ_ORIZA_VIEW_ANNOT;
    first->viewInfo.streamId = 5;
    first->applicationInf.packageName = new char[2]{ 'q', '\0' };
    node.gridLayout[0][1]->content = first;

    NuvzOrizaScreen screen;
    memset(&screen, 0, sizeof(screen));
    // The copy shares the grid pointers with node. That is why a result found through screen can
    // be compared with node.gridLayout below, and why the tree is freed once, through screen, and
    // not through node as well.
    screen.foregroundLayout = node;
    NuvzOrizaScreenInfo info;
    memset(&info, 0, sizeof(info));
    info.primaryScreen = &screen;
    const NuvzOrizaApplicationTask pastTask = { "p", "", 0 };
    const NuvzOrizaApplicationTask firstTask = { "q", "", 0 };
    NuvzOrizaViewInfo out;
    memset(&out, 0, sizeof(out));

    // The view-type lookup and the application lookup walk the grid for themselves, so both are
    // tried. "p" and the WB view exist only in the uncounted cell and must not be found, while "q"
    // and the ANNOT view sit in counted cell (0, 1) and must be.
    EXPECT_EQ(nullptr, ContainerOfViewType(&screen, NUVZ_ORIZA_VIEW_WB));
    EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaGetViewInfoByApplication(&info, &pastTask, &out));
    EXPECT_EQ(node.gridLayout[0][1], ContainerOfViewType(&screen, NUVZ_ORIZA_VIEW_ANNOT));
    EXPECT_EQ(0u, NuvzOrizaGetViewInfoByApplication(&info, &firstTask, &out));
    EXPECT_EQ(5u, out.streamId);

    // Without the second row array the lookups still stop inside the counts.
    NuvzOrizaLayout **secondRow = screen.foregroundLayout.gridLayout[1];
    screen.foregroundLayout.gridLayout[1] = nullptr;
    EXPECT_EQ(nullptr, ContainerOfViewType(&screen, NUVZ_ORIZA_VIEW_WB));
    EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaGetViewInfoByApplication(&info, &pastTask, &out));
    // Restored before the free, which can reach the second row only through this pointer.
    screen.foregroundLayout.gridLayout[1] = secondRow;
    FreeLayout(screen.foregroundLayout);
}

// Packages must be equal. After that, equal class names or an empty one on either side are enough.
// If both classes are named and differ, the task ids decide: they must be equal and above 0, so 4
// and 4 match while 0 and 0 or -2 and -2 do not. For the excluded package the task ids do not
// help, but equal classes still match, even with ids 4 and 1.
TEST(MediaClientLayoutLookup, ApplicationMatchingRule)
{
    const struct {
        const char *what;
        const char *viewPackage;
        const char *viewClass;
        int viewTaskId;
        const char *taskPackage;
        const char *taskClass;
        int taskId;
        bool match;
    } cases[] = {
        { "different packages", "com.a", "Main", 3, "com.b", "Main", 3, false },
        { "equal class names", "com.a", "Main", 0, "com.a", "Main", 9, true },
        { "empty view class", "com.a", "", 0, "com.a", "Other", 9, true },
        { "empty task class", "com.a", "Main", 0, "com.a", "", 9, true },
        { "missing task names count as empty", "", "", 0, nullptr, nullptr, 0, true },
        { "missing task package against a named view", "com.a", "Main", 0, nullptr, "Main", 0, false },
        { "other classes, equal positive task ids", "com.a", "Main", 4, "com.a", "Other", 4, true },
        { "other classes, different task ids", "com.a", "Main", 4, "com.a", "Other", 5, false },
        { "other classes, view task id 0", "com.a", "Main", 0, "com.a", "Other", 0, false },
        { "other classes, negative task ids", "com.a", "Main", -2, "com.a", "Other", -2, false },
        { "the excluded package", "com.device.sarnovel.pellumar", "Main", 4, "com.device.sarnovel.pellumar", "Other",
          4, false },
        { "the excluded package, equal classes", "com.device.sarnovel.pellumar", "Main", 4,
          "com.device.sarnovel.pellumar", "Main", 1, true },
    };
    for (const auto &c : cases) {
        // One FULL foreground layout with stream id 77 is the only candidate, so the result
        // depends on the matching rule and not on the search order.
        ScreenDoc doc("{\"primaryScreen\":" + Screen(AppNode(c.viewPackage, c.viewClass, c.viewTaskId, 77)) + "}");
        ASSERT_NE(nullptr, doc.info) << c.what;
        const NuvzOrizaApplicationTask task = { c.taskPackage, c.taskClass, c.taskId };
        NuvzOrizaViewInfo out;
        memset(&out, 0, sizeof(out));
        u32 result = NuvzOrizaGetViewInfoByApplication(doc.info, &task, &out);
        EXPECT_EQ(c.match ? 0u : NUVI_MEDIA_ERR_PARAM, result) << c.what;
        // The record was zeroed, so 0 after a refusal shows that no stream id was written to it.
        EXPECT_EQ(c.match ? 77u : 0u, out.streamId) << c.what;
    }
}

TEST(MediaClientLayoutLookup, ApplicationSearchOrderAndScope)
{
    // The same task matches several nodes of a document. The nodes differ in their stream ids, so
    // the id copied out tells which one was reached first.
    const NuvzOrizaApplicationTask task = { "com.a", "Main", 1 };
    // Large layout before the grid, the grid before the node's own content,
    // primary before secondary; floating layouts are not searched.
    const std::string grid = ",\"maxGridRow\":1,\"maxGridColumn\":1,\"gridNum\":1,\"gridLayout\":[[" +
                             AppNode("com.a", "Main", 1, 2) + "]]";
    // In the first case the node itself has stream 3, its grid cell 2 and its large layout 1, and
    // 1 is expected. Without the large layout the cell's 2 wins over the node's own 3. A missing
    // primary screen does not end the search, and the last case matches only in the floating
    // layout and so fails.
    const struct {
        const char *what;
        std::string doc;
        u32 result;
        u32 streamId;
    } cases[] = {
        { "large layout first",
          "{\"primaryScreen\":" + Screen(AppNode("com.a", "Main", 1, 3, ",\"largeLayout\":" +
                                                                            AppNode("com.a", "Main", 1, 1) + grid)) +
              "}",
          0, 1 },
        { "grid before own content", "{\"primaryScreen\":" + Screen(AppNode("com.a", "Main", 1, 3, grid)) + "}", 0, 2 },
        { "primary before secondary",
          "{\"primaryScreen\":" + Screen(AppNode("com.a", "Main", 1, 4)) +
              ",\"secondaryScreen\":" + Screen(AppNode("com.a", "Main", 1, 5)) + "}",
          0, 4 },
        { "secondary when the primary lacks it",
          "{\"primaryScreen\":" + Screen(AppNode("com.b", "Main", 1, 4)) +
              ",\"secondaryScreen\":" + Screen(AppNode("com.a", "Main", 1, 5)) + "}",
          0, 5 },
        { "no primary screen", "{\"secondaryScreen\":" + Screen(AppNode("com.a", "Main", 1, 6)) + "}", 0, 6 },
        { "floating layout is not searched",
          "{\"primaryScreen\":" + Screen(AppNode("com.b", "X", 1, 4), AppNode("com.a", "Main", 1, 8)) + "}",
          NUVI_MEDIA_ERR_PARAM, 0 },
    };
    for (const auto &c : cases) {
        ScreenDoc doc(c.doc);
        ASSERT_NE(nullptr, doc.info) << c.what;
        NuvzOrizaViewInfo out;
        memset(&out, 0, sizeof(out));
        EXPECT_EQ(c.result, NuvzOrizaGetViewInfoByApplication(doc.info, &task, &out)) << c.what;
        EXPECT_EQ(c.streamId, out.streamId) << c.what;
    }
}

TEST(MediaClientLayoutLookup, LayoutMatchCopiesTheWholeViewInfo)
{
    ScreenDoc doc("{\"primaryScreen\":" +
                  Screen("{\"mode\":256,\"content\":{\"applicationInf\":{\"packageName\":\"com.a\"},\"viewInfo\":"
                         "{\"viewAttr\":{\"viewType\":512,\"scaleMode\":3,\"horizontalOff\":-4,\"verticalOff\":9},"
                         "\"streamId\":12,\"isLocked\":true,\"isDisplayReady\":true}}}") +
                  "}");
    ASSERT_NE(nullptr, doc.info);
    // The view has no class name and the task passes null, so the package alone makes the match
    // and the task ids do not matter.
    const NuvzOrizaApplicationTask task = { "com.a", nullptr, 0 };
    NuvzOrizaViewInfo out;
    // Filled with 0xFF so that a field the call did not write would differ from the source. The
    // comparison of the whole record below also covers fields added to it later.
    memset(&out, 0xFF, sizeof(out));
    ASSERT_EQ(0u, NuvzOrizaGetViewInfoByApplication(doc.info, &task, &out));
    EXPECT_EQ(0, memcmp(&doc.info->primaryScreen->foregroundLayout.content->viewInfo, &out, sizeof(out)));
}

TEST(MediaClientLayoutLookup, BackgroundViewsAreTriedAfterTheLayouts)
{
    ScreenDoc doc("{\"primaryScreen\":" + Screen(AppNode("com.x", "Main", 1, 4)) +
                  ",\"backgroundViewCount\":2,\"backgroundView\":["
                  "{\"streamId\":50,\"viewType\":256,\"applicationInf\":{\"packageName\":\"com.b\"},\"taskId\":1},"
                  "{\"streamId\":60,\"viewType\":512,\"applicationInf\":{\"packageName\":\"com.a\",\"className\":"
                  "\"Main\"},\"taskId\":2}]}");
    ASSERT_NE(nullptr, doc.info);
    // Task id 9 differs from the entry's 2, but the classes are equal, so the second entry
    // matches. The first entry has another package and must be passed over.
    const NuvzOrizaApplicationTask task = { "com.a", "Main", 9 };
    NuvzOrizaViewInfo out;
    memset(&out, 0, sizeof(out));
    // Set to nonzero values on purpose. A background entry has no scale mode, offsets or lock, so
    // the call must reset those fields rather than leave what the caller had in them.
    out.viewAttr.scaleMode = 3;
    out.viewAttr.horizontalOff = 11;
    out.viewAttr.verticalOff = -11;
    out.isLocked = 1;
    out.isDisplayReady = 1;
    ASSERT_EQ(0u, NuvzOrizaGetViewInfoByApplication(doc.info, &task, &out));
    EXPECT_EQ(512, out.viewAttr.viewType);
    EXPECT_EQ(0, out.viewAttr.scaleMode);
    EXPECT_EQ(0, out.viewAttr.horizontalOff);
    EXPECT_EQ(0, out.viewAttr.verticalOff);
    EXPECT_EQ(60u, out.streamId);
    EXPECT_EQ(0u, out.isLocked);
    EXPECT_EQ(1u, out.isDisplayReady);  // kept from the caller

    // Neither the layouts nor the background entries name this package, so the failure comes after
    // the whole search, not from a bad argument.
    const NuvzOrizaApplicationTask absent = { "com.c", "Main", 9 };
    EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaGetViewInfoByApplication(doc.info, &absent, &out));
}

// The record has no screens, so the result depends on the background views alone. With a count of
// 1001 but one real entry, the limit must be checked before the array is read. A zeroed entry has
// no names and the task's names are empty, so the last case matches. A missing array behind a
// positive count has an error code of its own.
TEST(MediaClientLayoutLookup, BadScreenInformationIsRefused)
{
    NuvzOrizaBackgroundView entry;
    memset(&entry, 0, sizeof(entry));
    NuvzOrizaScreenInfo info;
    memset(&info, 0, sizeof(info));
    const NuvzOrizaApplicationTask task = { "", "", 0 };
    NuvzOrizaViewInfo out;
    const struct {
        const char *what;
        int32_t count;
        NuvzOrizaBackgroundView *views;
        u32 result;
    } cases[] = {
        { "more than 1000 views", 1001, &entry, NUVI_MEDIA_ERR_PARAM },
        { "counted but missing", 1, nullptr, NUVI_MEDIA_FAIL },
        { "negative count", -5, nullptr, NUVI_MEDIA_ERR_PARAM },
        { "one view that matches", 1, &entry, 0 },
    };
    for (const auto &c : cases) {
        info.backgroundViewCount = c.count;
        info.backgroundView = c.views;
        EXPECT_EQ(c.result, NuvzOrizaGetViewInfoByApplication(&info, &task, &out)) << c.what;
    }
    // The record still holds the last case, which matches, so each refusal here is due to the null
    // argument.
    EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaGetViewInfoByApplication(nullptr, &task, &out));
    EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaGetViewInfoByApplication(&info, nullptr, &out));
    EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaGetViewInfoByApplication(&info, &task, nullptr));
}

// ---- requests against the server task ----

class MediaClientLayoutCalls : public mctest::ChildTest {};

// Sent after a refused call: answered "can switch", it proves the call queued nothing.
const Marker kMarker = { MEDIA_MSG_CAN_SWITCH, "", Bytes({ 1 }), [] { return NuvzOrizaCanSwitchScreen(); } };

// Runs one table of calls against a recording server and checks what was sent and what the caller
// got back. The records the calls use are declared before the table, since its lambdas hold
// references to them and run later, inside RunCallCases.
TEST_F(MediaClientLayoutCalls, RequestsCarryTheirPayloadsAndReadTheirReplies)
{
    InChild([&] {
        ServerTask server;
        NuvzOrizaViewFeatures features;
        for (size_t i = 0; i < sizeof(features); ++i) {
            // Gives the bytes 1, 4, 7 and so on. Neighbours differ, so a record sent with a byte
            // missing or shifted would not compare equal.
            reinterpret_cast<u8 *>(&features)[i] = static_cast<u8>(i * 3 + 1);
        }
        const std::string featureBytes(reinterpret_cast<const char *>(&features), sizeof(features));
        const NuvzOrizaApplicationTask app = { "com.a", "Main", 3 };
        const NuvzOrizaApplicationTask unnamed = { nullptr, nullptr, -1 };
        const NuvzOrizaLayoutRequest noText = { NUVZ_ORIZA_LAYOUT_FULL, nullptr };
        // Must be finished before the table is built, because one expected text copies layoutInf
        // at that moment. The view is in column 1, row 0, so the request carries a grid and not
        // just the three basic keys.
        RequestHolder built(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_LR, 1, 2));
        const NuvzOrizaViewInfo view = View(21);
        ASSERT_EQ(0, NuvzOrizaSetGridViewToLayoutRequest(built.request, 1, 0, &view));
        NuvzOrizaOutputCapabilities caps;
        // The call has to overwrite these bytes. The request itself is expected to carry five zero
        // bytes, so the caller's old contents are not sent either.
        memset(&caps, 0xEE, sizeof(caps));

        // Numbers travel with the low byte first: 0x01020304 is sent as 4, 3, 2, 1. The hide flag
        // takes a whole word, the clone flag one byte, and policy -2 goes out as 0xFFFFFFFE. Of
        // the output policy reply just the lowest byte counts, so 0x102 reads as 2, and a
        // can-switch byte of 2 counts as true. Calls without a result return 0 here, so for them
        // the check is the request. Null names are sent as empty strings.
        const std::vector<CallCase> cases = {
            { "view attribute", [&] { NuvzOrizaSetViewAttribute(9, &features); return 0LL; },
              MEDIA_MSG_SET_VIEW_ATTRIBUTE, true, Words({ 9, 0 }) + featureBytes, "", Words({ 0 }), 0 },
            { "hide", [] { NuvzOrizaHideView(7, true); return 0LL; }, MEDIA_MSG_HIDE_VIEW, true,
              Bytes({ 7, 0, 0, 0, 1, 0, 0, 0 }), "", Words({ 0 }), 0 },
            { "show", [] { NuvzOrizaHideView(7, false); return 0LL; }, MEDIA_MSG_HIDE_VIEW, true,
              Bytes({ 7, 0, 0, 0, 0, 0, 0, 0 }), "", Words({ 1 }), 0 },
            { "maximize", [] { NuvzOrizaMaximizeView(0x01020304); return 0LL; }, MEDIA_MSG_MAXIMIZE_VIEW, true,
              Bytes({ 4, 3, 2, 1 }), "", Words({ 0 }), 0 },
            { "cancel", [] { NuvzOrizaCancelLayout(4); return 0LL; }, MEDIA_MSG_CANCEL_LAYOUT, true, Words({ 4 }), "",
              "anything", 0 },
            { "floating view", [] { NuvzOrizaSwitchFloatingView(5); return 0LL; }, MEDIA_MSG_SWITCH_PIP_VIEW, false,
              Words({ 5 }), "", "", 0 },
            { "clear attribute", [] { NuvzOrizaClearViewAttribute(6, NUVZ_ORIZA_VIEW_APP); return 0LL; },
              MEDIA_MSG_CLEAR_ATTR, false, Words({ 6, 0x200 }), "", "", 0 },
            { "clone", [] { NuvzOrizaCloneScreen(true); return 0LL; }, MEDIA_MSG_CLONE, false, Bytes({ 1 }), "", "", 0 },
            { "no clone", [] { NuvzOrizaCloneScreen(false); return 0LL; }, MEDIA_MSG_CLONE, false, Bytes({ 0 }), "", "",
              0 },
            { "switch", [] { NuvzOrizaSwitchScreen(); return 0LL; }, MEDIA_MSG_SWITCH, false, "", "", "", 0 },
            { "policy", [] { return static_cast<long long>(NuvzOrizaSetLayoutPolicy(-2)); },
              MEDIA_MSG_SET_LAYOUT_POLICY, false, Words({ 0xFFFFFFFE }), "", "", 0 },
            { "home", [] { NuvzOrizaReturnHomeView(); return 0LL; }, MEDIA_MSG_RETURN_HOME_VIEW, true, "", "",
              Text("{\"result\":3}"), 0 },
            { "can switch", [] { return static_cast<long long>(NuvzOrizaCanSwitchScreen()); }, MEDIA_MSG_CAN_SWITCH,
              true, "", "", Bytes({ 2 }), 1 },
            { "cannot switch", [] { return static_cast<long long>(NuvzOrizaCanSwitchScreen()); },
              MEDIA_MSG_CAN_SWITCH, true, "", "", Bytes({ 0 }), 0 },
            { "output policy", [] { return static_cast<long long>(NuvzOrizaGetOutputPolicy()); },
              MEDIA_MSG_OUTPUT_POLICY, true, "", "", Words({ 3 }), 3 },
            { "output policy is the lowest byte", [] { return static_cast<long long>(NuvzOrizaGetOutputPolicy()); },
              MEDIA_MSG_OUTPUT_POLICY, true, "", "", Words({ 0x102 }), 2 },
            { "output capabilities", [&] { return static_cast<long long>(NuvzOrizaGetOutputCapabilities(&caps)); },
              MEDIA_MSG_OUTPUT_CAP, true, std::string(5, '\0'), "", Bytes({ 1, 0, 1, 0, 1 }), 0 },
            { "replace stream", [] { NuvzOrizaReplaceViewStream(1, 2); return 0LL; }, MEDIA_MSG_REPLACE_STRM, true,
              "", "{\"streamId\":1,\"replacedStrmId\":2}", Words({ 0 }), 0 },
            { "update without text", [&] { return static_cast<long long>(NuvzOrizaUpdateLayoutMode(8, &noText)); },
              MEDIA_MSG_UPDATE_LAYOUT, false, "", "{\"viewId\":8,\"mode\":256}", "", 0 },
            { "update with a built request",
              [&] { return static_cast<long long>(NuvzOrizaUpdateLayoutMode(8, built.request)); },
              MEDIA_MSG_UPDATE_LAYOUT, false, "",
              std::string("{\"viewId\":8,\"mode\":768,\"layoutInf\":") + built.request->layoutInf + "}", "", 0 },
            { "open", [&] { return static_cast<long long>(NuvzOrizaOpenApplication(&app)); },
              MEDIA_MSG_OPEN_APPLICATION, false, "", "{\"packageName\":\"com.a\",\"className\":\"Main\"}", "", 0 },
            { "open without names", [&] { return static_cast<long long>(NuvzOrizaOpenApplication(&unnamed)); },
              MEDIA_MSG_OPEN_APPLICATION, false, "", "{\"packageName\":\"\",\"className\":\"\"}", "", 0 },
            { "return to application",
              [&] { return static_cast<long long>(NuvzOrizaReturnApplicationView(&app)); },
              MEDIA_MSG_RETURN_APPLICATION_VIEW, true, "",
              "{\"applicationInf\":{\"packageName\":\"com.a\",\"className\":\"Main\",\"taskId\":3}}",
              Text("{\"result\":5}"), 5 },
            { "return to application, negative result",
              [&] { return static_cast<long long>(NuvzOrizaReturnApplicationView(&unnamed)); },
              MEDIA_MSG_RETURN_APPLICATION_VIEW, true, "",
              "{\"applicationInf\":{\"packageName\":\"\",\"className\":\"\",\"taskId\":-1}}",
              Text("{\"result\":-3}"), -3 },
            { "return to application, result beyond the client codes",
              [&] { return static_cast<long long>(NuvzOrizaReturnApplicationView(&app)); },
              MEDIA_MSG_RETURN_APPLICATION_VIEW, true, "",
              "{\"applicationInf\":{\"packageName\":\"com.a\",\"className\":\"Main\",\"taskId\":3}}",
              Text("{\"result\":16010043}"), 16010043 },
        };
        RunCallCases(server, cases);
        // Checked after the table has run, since the capabilities case fills caps during it. The
        // reply's five bytes must arrive unchanged and in order.
        EXPECT_EQ(0, memcmp(Bytes({ 1, 0, 1, 0, 1 }).data(), &caps, sizeof(caps)));
    });
}

// The replies are JSON texts with their NUL, which the client turns into records that the caller
// owns. Each kind of record has its own free function, called once the fields have been checked.
TEST_F(MediaClientLayoutCalls, ScreenAndAvailableLayoutRepliesBecomeRecords)
{
    InChild([&] {
        ServerTask server;
        // The answer has to be in place before the call, because the call waits for its reply.
        server.SetAnswer(MEDIA_MSG_GET_SCREEN_INFO,
                         Answer{ Text("{\"primaryScreen\":" + Screen(Node(256, 0x101, 33)) +
                                      ",\"secondaryScreen\":{\"screenId\":2,\"foregroundLayout\":{\"mode\":768}}}"),
                                 0 });
        NuvzOrizaScreenInfo *info = nullptr;
        ASSERT_EQ(0u, NuvzOrizaGetScreenInfo(&info));
        ASSERT_NE(nullptr, info);
        ASSERT_NE(nullptr, info->primaryScreen);
        ASSERT_NE(nullptr, info->secondaryScreen);
        EXPECT_EQ(33u, info->primaryScreen->foregroundLayout.content->viewInfo.streamId);
        EXPECT_EQ(2u, info->secondaryScreen->screenId);
        NuvzOrizaFreeScreenInfo(&info);

        server.SetAnswer(MEDIA_MSG_GET_AVAILABLE_INFO,
                         Answer{ Text("{\"screenId\":2,\"modeCount\":1,\"availableModeInfo\":[{\"viewCount\":1,"
                                      "\"mode\":768,\"isEnable\":true,\"contentInfo\":[{\"viewInfo\":{\"streamId\":5}}]}]}"),
                                 0 });
        NuvzOrizaAvailableLayout *available = nullptr;
        ASSERT_EQ(0, NuvzOrizaGetAvailableLayoutInfo(&available));
        ASSERT_NE(nullptr, available);
        EXPECT_EQ(2u, available->screenId);
        // An assertion rather than an expectation, because the lines below index the first mode
        // and its first content entry.
        ASSERT_EQ(1u, available->modeCount);
        EXPECT_EQ(768u, available->availableModeInfo[0].mode);
        EXPECT_TRUE(available->availableModeInfo[0].isEnable);
        // In the reply the stream id is nested in a viewInfo object, while the record gives it
        // directly in the content entry.
        EXPECT_EQ(5u, available->availableModeInfo[0].contentInfo[0].streamId);
        NuvzOrizaFreeAvailableLayoutInfo(&available);

        // Both calls waited for a reply, so their requests are already recorded and the list can
        // be read without waiting. Neither request carries data.
        std::vector<Request> requests = server.Requests();
        ASSERT_EQ(2u, requests.size());
        EXPECT_EQ(static_cast<u32>(MEDIA_MSG_GET_SCREEN_INFO), requests[0].msgId);
        EXPECT_EQ("", requests[0].payload);
        EXPECT_EQ(static_cast<u32>(MEDIA_MSG_GET_AVAILABLE_INFO), requests[1].msgId);
        EXPECT_EQ("", requests[1].payload);
    });
}

TEST_F(MediaClientLayoutCalls, BadRepliesAreRefusedAndLeaveTheCallersRecords)
{
    InChild([&] {
        ServerTask server;
        // Marker addresses that are never followed. A call that failed but stored something in the
        // caller's pointer, even null, would change the marker and be noticed.
        NuvzOrizaScreenInfo *const screenMark = reinterpret_cast<NuvzOrizaScreenInfo *>(0x10);
        NuvzOrizaAvailableLayout *const availableMark = reinterpret_cast<NuvzOrizaAvailableLayout *>(0x20);
        NuvzOrizaScreenInfo *screen = screenMark;
        NuvzOrizaAvailableLayout *available = availableMark;
        NuvzOrizaOutputCapabilities caps;
        memset(&caps, 0xEE, sizeof(caps));
        const NuvzOrizaApplicationTask app = { "com.a", "Main", 3 };
        // Valid JSON with result 0, so it is refused for the missing NUL alone. A reader that
        // accepted it would return 0 instead of -1.
        const std::string noNul = "{\"result\":0}";
        const std::string badForeground = Text("{\"primaryScreen\":" + Screen("{\"mode\":4000}") + "}");

        auto screenCall = [&] { return static_cast<long long>(NuvzOrizaGetScreenInfo(&screen)); };
        auto availableCall = [&] { return static_cast<long long>(NuvzOrizaGetAvailableLayoutInfo(&available)); };
        auto appCall = [&] { return static_cast<long long>(NuvzOrizaReturnApplicationView(&app)); };
        auto capsCall = [&] { return static_cast<long long>(NuvzOrizaGetOutputCapabilities(&caps)); };
        auto policyCall = [] { return static_cast<long long>(NuvzOrizaGetOutputPolicy()); };
        auto switchCall = [] { return static_cast<long long>(NuvzOrizaCanSwitchScreen()); };
        const long long response = NUVI_MEDIA_ERR_RESPONSE;
        // Failures look different from call to call: screen information gives
        // NUVI_MEDIA_ERR_RESPONSE, the output policy its INVALID value, can-switch false, and the
        // others -1. Lengths must fit exactly. Capabilities of 4 or 6 bytes are refused where 5
        // are needed, a policy needs four bytes and a can-switch answer one. A modeCount of 3 over
        // an array of one entry is refused as well.
        const ReplyCase cases[] = {
            { "screen info without data", screenCall, MEDIA_MSG_GET_SCREEN_INFO, "", response },
            { "screen info without its NUL", screenCall, MEDIA_MSG_GET_SCREEN_INFO, "{}", response },
            { "screen info that does not parse", screenCall, MEDIA_MSG_GET_SCREEN_INFO, Text("{\"primary"), response },
            { "screen info with mode 4000", screenCall, MEDIA_MSG_GET_SCREEN_INFO, badForeground, response },
            { "available layout without data", availableCall, MEDIA_MSG_GET_AVAILABLE_INFO, "", -1 },
            { "available layout without its NUL", availableCall, MEDIA_MSG_GET_AVAILABLE_INFO, "{}", -1 },
            { "available layout that does not parse", availableCall, MEDIA_MSG_GET_AVAILABLE_INFO, Text("[{"), -1 },
            { "available count beyond its array", availableCall, MEDIA_MSG_GET_AVAILABLE_INFO,
              Text("{\"screenId\":1,\"modeCount\":3,\"availableModeInfo\":[{}]}"), -1 },
            { "application view without data", appCall, MEDIA_MSG_RETURN_APPLICATION_VIEW, "", -1 },
            { "application view without its NUL", appCall, MEDIA_MSG_RETURN_APPLICATION_VIEW, noNul, -1 },
            { "application view that does not parse", appCall, MEDIA_MSG_RETURN_APPLICATION_VIEW, Text("resu"), -1 },
            { "application view without a result", appCall, MEDIA_MSG_RETURN_APPLICATION_VIEW, Text("{}"), -1 },
            { "application view that is no object", appCall, MEDIA_MSG_RETURN_APPLICATION_VIEW, Text("[0]"), -1 },
            { "capabilities without data", capsCall, MEDIA_MSG_OUTPUT_CAP, "", -1 },
            { "capabilities too short", capsCall, MEDIA_MSG_OUTPUT_CAP, Bytes({ 1, 1, 1, 1 }), -1 },
            { "capabilities too long", capsCall, MEDIA_MSG_OUTPUT_CAP, Bytes({ 1, 1, 1, 1, 1, 1 }), -1 },
            { "policy without data", policyCall, MEDIA_MSG_OUTPUT_POLICY, "", NUVZ_ORIZA_OUTPUT_POLICY_INVALID },
            { "policy of one byte", policyCall, MEDIA_MSG_OUTPUT_POLICY, Bytes({ 2 }), NUVZ_ORIZA_OUTPUT_POLICY_INVALID },
            { "can switch without data", switchCall, MEDIA_MSG_CAN_SWITCH, "", 0 },
            { "can switch of four bytes", switchCall, MEDIA_MSG_CAN_SWITCH, Words({ 1 }), 0 },
        };
        for (const auto &c : cases) {
            server.SetAnswer(c.msgId, Answer{ c.reply, 0 });
            EXPECT_EQ(c.result, c.call()) << c.what;
            // The pointers and the capabilities record are checked after each case, not once at
            // the end, so a failure names the reply that caused it.
            EXPECT_EQ(screenMark, screen) << c.what;
            EXPECT_EQ(availableMark, available) << c.what;
            EXPECT_EQ(0, memcmp(std::string(sizeof(caps), '\xEE').data(), &caps, sizeof(caps))) << c.what;
        }
        // One request for each case: a bad reply is not answered by asking again.
        EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), server.Requests().size());
        // Replies of the right length whose value is not read: nothing to see but no harm.
        for (const std::string &reply : { std::string(), Bytes({ 1 }), Words({ 0, 0 }) }) {
            // These two calls return nothing, so there is no value to compare. The loop shows that
            // replies of 0, 1 and 8 bytes do not end the child process.
            server.SetAnswer(MEDIA_MSG_HIDE_VIEW, Answer{ reply, 0 });
            NuvzOrizaHideView(1, true);
            server.SetAnswer(MEDIA_MSG_RETURN_HOME_VIEW, Answer{ reply, 0 });
            NuvzOrizaReturnHomeView();
        }
    });
}

// Covers calls the client must turn down by itself, before anything is queued. Arguments that
// would do no harm to the client are included when the server could not use them.
TEST_F(MediaClientLayoutCalls, RefusedCallsSendNothing)
{
    InChild([&] {
        ServerTask server;
        const NuvzOrizaLayoutRequest flex = { NUVZ_ORIZA_LAYOUT_FLEX, nullptr };
        const NuvzOrizaLayoutRequest userDefine = { NUVZ_ORIZA_LAYOUT_USERDEFINE, nullptr };
        RequestHolder broken(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_LR, 1, 2));
        // The request keeps a supported mode, so the text that ends after its first key is the
        // reason for the refusal.
        broken.SetText("{\"viewId\":");
        RequestHolder flexText(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_LR, 1, 2));
        // The text still says 768. As with the grid setters, the mode field is the one that is
        // checked.
        flexText.request->mode = NUVZ_ORIZA_LAYOUT_FLEX;
        // Texts the server would drop unseen: over 10240 bytes with their NUL.
        RequestHolder oversized(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_LR, 1, 2));
        // This is valid JSON with a supported mode, and its padding alone is longer than the
        // limit, so the size is the only reason to refuse it.
        oversized.SetText("{\"viewId\":1,\"pad\":\"" + std::string(10300, 'p') + "\"}");
        const std::string longClass(10300, 'c');
        // Holds a pointer into longClass, which therefore has to live as long as the cases run.
        const NuvzOrizaApplicationTask longApp = { "com.a", longClass.c_str(), 1 };
        // For calls without a result the expected 0 comes from the lambda itself and proves
        // nothing. What counts for them is the check that no request was sent.
        const ResultCase cases[] = {
            { "update with a text over the server's limit",
              [&] { return static_cast<long long>(NuvzOrizaUpdateLayoutMode(1, oversized.request)); }, -1 },
            { "open application over the server's limit",
              [&] { return static_cast<long long>(NuvzOrizaOpenApplication(&longApp)); }, -1 },
            { "mode 1792 has no request", [] {
                 return static_cast<long long>(NuvzOrizaCreateLayoutRequest(NUVZ_ORIZA_LAYOUT_FLEX, 1, 1) != nullptr);
             }, 0 },
            { "update of mode 1792", [&] { return static_cast<long long>(NuvzOrizaUpdateLayoutMode(1, &flex)); }, -1 },
            { "update of a built request switched to 1792",
              [&] { return static_cast<long long>(NuvzOrizaUpdateLayoutMode(1, flexText.request)); }, -1 },
            { "update of mode 3840", [&] { return static_cast<long long>(NuvzOrizaUpdateLayoutMode(1, &userDefine)); },
              -1 },
            { "update with a text that does not parse",
              [&] { return static_cast<long long>(NuvzOrizaUpdateLayoutMode(1, broken.request)); }, -1 },
            { "update without a request", [] { return static_cast<long long>(NuvzOrizaUpdateLayoutMode(1, nullptr)); },
              -1 },
            { "foreground layout", [] { return static_cast<long long>(NuvzOrizaRequestForegroundLayout()); }, -1 },
            { "floating layout", [] { return static_cast<long long>(NuvzOrizaRequestFloatingLayout()); }, -1 },
            { "update view", [] { NuvzOrizaUpdateView(); return 0LL; }, 0 },
            { "view attribute without features", [] { NuvzOrizaSetViewAttribute(1, nullptr); return 0LL; }, 0 },
            { "screen info without a pointer",
              [] { return static_cast<long long>(NuvzOrizaGetScreenInfo(nullptr)); }, NUVI_MEDIA_ERR_RESPONSE },
            { "available layout without a pointer",
              [] { return static_cast<long long>(NuvzOrizaGetAvailableLayoutInfo(nullptr)); }, -1 },
            { "capabilities without a record",
              [] { return static_cast<long long>(NuvzOrizaGetOutputCapabilities(nullptr)); }, -1 },
            { "open without a task", [] { return static_cast<long long>(NuvzOrizaOpenApplication(nullptr)); }, -1 },
            { "return without a task",
              [] { return static_cast<long long>(NuvzOrizaReturnApplicationView(nullptr)); }, -1 },
        };
        for (const auto &c : cases) {
            // The call runs first, then the marker request is sent and waited for. Requests arrive
            // in order, so if the refused call had sent one, the server would hold two new
            // requests instead of one. Each marker adds a request, which is why the count is taken
            // afresh for each case.
            ExpectNothingSent(server, kMarker, c.what, [&] { EXPECT_EQ(c.result, c.call()) << c.what; });
        }
    });
}

// The arguments are all valid and the message system is set up, so the failures come from sending.
// Together with the bad-reply test this keeps the two kinds of failure apart: screen information
// gives NUVI_MEDIA_ERR_SEND here but NUVI_MEDIA_ERR_RESPONSE there.
TEST_F(MediaClientLayoutCalls, UnreachableServerGivesEachCallsFailure)
{
    InChild([&] {
        // No server task: every send fails at once.
        const NuvzOrizaApplicationTask app = { "com.a", "Main", 3 };
        // An update with a null text is allowed for this mode, so the -1 below is not a refusal of
        // the argument.
        const NuvzOrizaLayoutRequest full = { NUVZ_ORIZA_LAYOUT_FULL, nullptr };
        NuvzOrizaViewFeatures features;
        memset(&features, 0, sizeof(features));
        NuvzOrizaScreenInfo *screen = nullptr;
        NuvzOrizaAvailableLayout *available = nullptr;
        NuvzOrizaOutputCapabilities caps;
        // The calls at the end have no way to report a failure. They are listed because they must
        // still return, without waiting for a reply that cannot come.
        const ResultCase cases[] = {
            { "output policy", [] { return static_cast<long long>(NuvzOrizaGetOutputPolicy()); },
              NUVZ_ORIZA_OUTPUT_POLICY_INVALID },
            { "can switch", [] { return static_cast<long long>(NuvzOrizaCanSwitchScreen()); }, 0 },
            { "screen info", [&] { return static_cast<long long>(NuvzOrizaGetScreenInfo(&screen)); },
              NUVI_MEDIA_ERR_SEND },
            { "available layout", [&] { return static_cast<long long>(NuvzOrizaGetAvailableLayoutInfo(&available)); },
              -1 },
            { "capabilities", [&] { return static_cast<long long>(NuvzOrizaGetOutputCapabilities(&caps)); }, -1 },
            { "return to application",
              [&] { return static_cast<long long>(NuvzOrizaReturnApplicationView(&app)); }, -1 },
            { "update", [&] { return static_cast<long long>(NuvzOrizaUpdateLayoutMode(1, &full)); }, -1 },
            // Not queued is a failure, also for opening an application.
            { "open", [&] { return static_cast<long long>(NuvzOrizaOpenApplication(&app)); }, -1 },
            // The message system's own code, not -1.
            { "policy", [] { return static_cast<long long>(NuvzOrizaSetLayoutPolicy(1)); }, OS_MSG_ERR_NO_TASK },
            { "view attribute", [&] { NuvzOrizaSetViewAttribute(1, &features); return 0LL; }, 0 },
            { "hide", [] { NuvzOrizaHideView(1, true); return 0LL; }, 0 },
            { "home", [] { NuvzOrizaReturnHomeView(); return 0LL; }, 0 },
            { "cancel", [] { NuvzOrizaCancelLayout(1); return 0LL; }, 0 },
            { "clone", [] { NuvzOrizaCloneScreen(true); return 0LL; }, 0 },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(c.result, c.call()) << c.what;
        }
        // Both pointers were null before the calls, so a failed send has not left a half-made
        // record for the caller to free.
        EXPECT_EQ(nullptr, screen);
        EXPECT_EQ(nullptr, available);
    });
}

}  // namespace
