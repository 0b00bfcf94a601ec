// Layout JSON: readers of the layout module's documents, the screen writer
// and the release functions. Every record a test gets from a reader is
// released with the matching free function (the sanitizer build checks for
// leaks).
#include "layout_json.h"

#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "media_json.h"

namespace {

const uint32_t kErrParam = 16010004u;
const uint32_t kErrResponse = 16010006u;

// Reads a screen-information document; the result is released on scope exit.
struct ScreenDoc {
    NuvzOrizaScreenInfo* info = nullptr;
    uint32_t result = 0;
    explicit ScreenDoc(const std::string& text) { result = NuvzOrizaDeserializeScreenInfo(text.c_str(), &info); }
    ~ScreenDoc()
    {
        if (info != nullptr) {
            NuvzOrizaFreeScreenInfo(&info);
        }
    }
};

struct AvailableDoc {
    NuvzOrizaAvailableLayout* layout = nullptr;
    int result = 0;
    explicit AvailableDoc(const std::string& text) { result = DeserializeAvailableInfo(text.c_str(), &layout); }
    ~AvailableDoc()
    {
        if (layout != nullptr) {
            NuvzOrizaFreeAvailableLayoutInfo(&layout);
        }
    }
};

// A screen-information document whose primary foreground layout is the text.
std::string WithForeground(const std::string& layout)
{
    return "{\"primaryScreen\":{\"screenId\":1,\"foregroundLayout\":" + layout + "}}";
}

// Reads a layout object on its own; the node is released by the caller.
int ReadLayout(const std::string& text, NuvzOrizaLayout& layout)
{
    MediaJson json;
    EXPECT_EQ(0, GetJsonValue(text, json));
    memset(&layout, 0, sizeof(layout));
    return DeserializeLayout(json, layout);
}

char* Dup(const char* text)
{
    char* copy = new char[strlen(text) + 1];
    strcpy(copy, text);
    return copy;
}

} // namespace

TEST(LayoutJson, GridOfThreeCellsOnTwoByTwoUsesFirstThreePositionsRowMajor)
{
    ScreenDoc doc(WithForeground(
        "{\"mode\":1536,\"maxGridRow\":2,\"maxGridColumn\":2,\"gridNum\":3,\"gridLayout\":"
        "[[{\"viewId\":10},{\"viewId\":11}],[{\"viewId\":12},{\"viewId\":13}]]}"));
    ASSERT_EQ(0u, doc.result);
    const NuvzOrizaLayout& fg = doc.info->primaryScreen->foregroundLayout;
    EXPECT_EQ(1536, fg.mode);
    EXPECT_EQ(2, fg.maxGridRow);
    EXPECT_EQ(2, fg.maxGridColumn);
    EXPECT_EQ(3, fg.gridNum);
    ASSERT_NE(nullptr, fg.gridLayout);
    ASSERT_NE(nullptr, fg.gridLayout[0][0]);
    ASSERT_NE(nullptr, fg.gridLayout[0][1]);
    ASSERT_NE(nullptr, fg.gridLayout[1][0]);
    EXPECT_EQ(nullptr, fg.gridLayout[1][1]); // the object at (1,1) is ignored
    EXPECT_EQ(10u, fg.gridLayout[0][0]->viewId);
    EXPECT_EQ(11u, fg.gridLayout[0][1]->viewId);
    EXPECT_EQ(12u, fg.gridLayout[1][0]->viewId);
}

TEST(LayoutJson, GridCountsThatDoNotDescribeAGridFailTheLayoutAndTheDocument)
{
    struct Case {
        const char* grid;
    } cases[] = {
        { "\"maxGridRow\":2,\"maxGridColumn\":2,\"gridNum\":5" }, // more cells than positions
        { "\"maxGridRow\":2,\"maxGridColumn\":0,\"gridNum\":1" },
        { "\"maxGridRow\":0,\"maxGridColumn\":2,\"gridNum\":1" },
        { "\"maxGridRow\":2,\"maxGridColumn\":2,\"gridNum\":0" },
        { "\"maxGridRow\":2,\"maxGridColumn\":2,\"gridNum\":256" }, // stored in 8 bits: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        // A large layout read before the grid is released with the failure.
        std::string layout = std::string("{\"largeLayout\":{\"mode\":256,\"content\":{\"applicationInf\":"
                                         "{\"packageName\":\"p\"}}},") + c.grid + "}";
        NuvzOrizaLayout node;
        EXPECT_EQ(-1, ReadLayout(layout, node));
        EXPECT_EQ(nullptr, node.largeLayout);
        EXPECT_EQ(nullptr, node.gridLayout);
        FreeLayout(node);

        NuvzOrizaScreenInfo* sentinel = reinterpret_cast<NuvzOrizaScreenInfo*>(0x1);
        NuvzOrizaScreenInfo* out = sentinel;
        EXPECT_EQ(kErrResponse, NuvzOrizaDeserializeScreenInfo(WithForeground(layout).c_str(), &out));
        EXPECT_EQ(sentinel, out);
    }
}

TEST(LayoutJson, GridKeysAreReadOnlyWhenAllThreeArePresent)
{
    NuvzOrizaLayout node;
    ASSERT_EQ(0, ReadLayout("{\"maxGridRow\":2,\"gridNum\":3,\"gridLayout\":[[{}]]}", node));
    EXPECT_EQ(0, node.maxGridRow);
    EXPECT_EQ(0, node.gridNum);
    EXPECT_EQ(nullptr, node.gridLayout);
    FreeLayout(node);
}

TEST(LayoutJson, LayoutModeRangeIsZeroTo3840)
{
    struct Case {
        const char* mode;
        int result;
    } cases[] = {
        { "0", 0 }, { "256", 0 }, { "1792", 0 }, { "3840", 0 }, { "3841", -1 }, { "-1", -1 }, { "4000", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        NuvzOrizaLayout node;
        EXPECT_EQ(c.result, ReadLayout(std::string("{\"mode\":") + c.mode + "}", node));
        FreeLayout(node);
        ScreenDoc doc(WithForeground(std::string("{\"mode\":") + c.mode + "}"));
        EXPECT_EQ(c.result == 0 ? 0u : kErrResponse, doc.result);
    }
}

TEST(LayoutJson, FailuresInsideCellsAndContentKeepWhatWasRead)
{
    ScreenDoc doc(WithForeground(
        "{\"maxGridRow\":1,\"maxGridColumn\":2,\"gridNum\":2,\"gridLayout\":[["
        "{\"viewId\":7,\"content\":{\"displayAttr\":4,\"taskId\":9}},"
        "{\"viewId\":8,\"mode\":5000}]],"
        "\"content\":{\"taskId\":3,\"viewInfo\":{\"streamId\":4,\"viewAttr\":{\"viewType\":1283}}}}"));
    ASSERT_EQ(0u, doc.result);
    const NuvzOrizaLayout& fg = doc.info->primaryScreen->foregroundLayout;
    ASSERT_NE(nullptr, fg.gridLayout[0][0]->content);
    EXPECT_EQ(7u, fg.gridLayout[0][0]->viewId);
    EXPECT_EQ(4, fg.gridLayout[0][0]->content->displayAttr);
    EXPECT_EQ(0, fg.gridLayout[0][0]->content->taskId); // reading stopped at displayAttr
    EXPECT_EQ(8u, fg.gridLayout[0][1]->viewId);
    ASSERT_NE(nullptr, fg.content);
    EXPECT_EQ(3, fg.content->taskId);
    EXPECT_EQ(0u, fg.content->viewInfo.streamId); // stopped at the view type 0x503
}

TEST(LayoutJson, RangeRulesOfViewsAndBackgroundViews)
{
    struct Case {
        const char* object;
        int result;
    } viewAttrs[] = {
        { "{\"viewType\":1282}", 0 },   // 0x502
        { "{\"viewType\":1283}", -1 },  // 0x503
        { "{\"viewType\":-1}", -1 },
        { "{\"scaleMode\":3}", 0 },
        { "{\"scaleMode\":4}", -1 },
    };
    for (const Case& c : viewAttrs) {
        SCOPED_TRACE(c.object);
        MediaJson json;
        ASSERT_EQ(0, GetJsonValue(c.object, json));
        NuvzOrizaViewAttr attr = {};
        EXPECT_EQ(c.result, DeserializeViewAttr(json, attr));
    }
    Case views[] = {
        { "{\"displayAttr\":3,\"renderMode\":1}", 0 },
        { "{\"displayAttr\":-2}", -1 },
        { "{\"renderMode\":2}", -1 },
        { "{\"viewInfo\":{\"viewAttr\":{\"scaleMode\":9}}}", -1 },
        { "{\"displayRestriction\":-1}", 0 },
    };
    for (const Case& c : views) {
        SCOPED_TRACE(c.object);
        MediaJson json;
        ASSERT_EQ(0, GetJsonValue(c.object, json));
        NuvzOrizaView view = {};
        EXPECT_EQ(c.result, DeserializeView(json, view));
        FreeView(view);
    }
    ScreenDoc bad("{\"backgroundViewCount\":1,\"backgroundView\":[{\"viewType\":1283}]}");
    EXPECT_EQ(kErrResponse, bad.result);
    EXPECT_EQ(nullptr, bad.info);
}

TEST(LayoutJson, BackgroundViewsNeedArrayAndCountInRange)
{
    struct Case {
        std::string doc;
        uint32_t result;
        int32_t count;
    } cases[] = {
        { "{\"backgroundViewCount\":0,\"backgroundView\":[{}]}", kErrResponse, 0 },
        { "{\"backgroundViewCount\":1001,\"backgroundView\":[{}]}", kErrResponse, 0 },
        { "{\"backgroundViewCount\":-5,\"backgroundView\":[{}]}", kErrResponse, 0 },
        { "{\"backgroundViewCount\":7}", 0, 0 }, // no array: count stays 0
        { "{\"backgroundViewCount\":2,\"backgroundView\":[{\"streamId\":5}]}", 0, 2 }, // missing entry reads as zeros
        { "{\"backgroundViewCount\":1000,\"backgroundView\":[{}]}", 0, 1000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        ScreenDoc doc(c.doc);
        EXPECT_EQ(c.result, doc.result);
        if (doc.result == 0) {
            EXPECT_EQ(nullptr, doc.info->primaryScreen); // absence is not a failure
            EXPECT_EQ(c.count, doc.info->backgroundViewCount);
        }
    }
}

TEST(LayoutJson, BackgroundTaskIdIsReadOnlyWithApplication)
{
    ScreenDoc doc("{\"backgroundViewCount\":2,\"backgroundView\":["
                  "{\"streamId\":5,\"viewType\":512,\"taskId\":4},"
                  "{\"applicationInf\":{\"packageName\":\"pkg\",\"className\":\"cls\"},\"taskId\":6}]}");
    ASSERT_EQ(0u, doc.result);
    const NuvzOrizaBackgroundView* views = doc.info->backgroundView;
    EXPECT_EQ(5u, views[0].streamId);
    EXPECT_EQ(0x200, views[0].viewType);
    EXPECT_EQ(0, views[0].taskId);
    EXPECT_EQ(nullptr, views[0].applicationInf.packageName);
    EXPECT_STREQ("pkg", views[1].applicationInf.packageName);
    EXPECT_STREQ("cls", views[1].applicationInf.className);
    EXPECT_EQ(6, views[1].taskId);
}

TEST(LayoutJson, ScreenLayoutsFailTheDocument)
{
    struct Case {
        const char* doc;
        uint32_t result;
    } cases[] = {
        { "{\"primaryScreen\":{\"floatingLayout\":{\"mode\":3841}}}", kErrResponse },
        { "{\"secondaryScreen\":{\"foregroundLayout\":{\"mode\":3841}}}", kErrResponse },
        { "{\"primaryScreen\":{\"foregroundLayout\":{\"largeLayout\":{\"mode\":-3}}}}", kErrResponse },
        { "{\"primaryScreen\":{\"isEnable\":true},\"secondaryScreen\":{\"floatingLayout\":{\"viewId\":2}}}", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        ScreenDoc doc(c.doc);
        EXPECT_EQ(c.result, doc.result);
    }
}

TEST(LayoutJson, ScreenInfoRoundTripsThroughTheWriter)
{
    NuvzOrizaView* content = new NuvzOrizaView();
    content->scaleSize = { 1, -2, 1920, 1080 };
    content->displayAttr = 2;
    content->displayRestriction = 0xFFFFFFF0u;
    content->renderMode = 1;
    content->applicationInf.packageName = Dup("com.example.app");
    content->taskId = -7;
    content->viewInfo.viewAttr = { 0x200, 3, -10, 20 };
    content->viewInfo.streamId = 0x90000001u;
    content->viewInfo.isLocked = 1;
    content->viewInfo.isDisplayReady = 1;

    NuvzOrizaScreen* primary = new NuvzOrizaScreen();
    primary->screenId = 1;
    primary->screenWidth = 3840;
    primary->screenHeight = 2160;
    primary->isEnable = 1;
    primary->canSwitch = 1;
    NuvzOrizaLayout& fg = primary->foregroundLayout;
    fg.viewId = 100;
    fg.mode = NUVZ_ORIZA_LAYOUT_GALLERY;
    fg.maxGridRow = 2;
    fg.maxGridColumn = 2;
    fg.gridNum = 3;
    ASSERT_EQ(0, fg.layout_helper());
    fg.gridLayout[0][1]->viewId = 101;
    fg.gridLayout[1][0]->content = content;
    fg.largeLayout = new NuvzOrizaLayout();
    fg.largeLayout->mode = NUVZ_ORIZA_LAYOUT_FULL;
    primary->floatingLayout = new NuvzOrizaLayout();
    primary->floatingLayout->viewId = 200;

    NuvzOrizaScreenInfo* info = new NuvzOrizaScreenInfo();
    info->primaryScreen = primary;
    info->backgroundViewCount = 1;
    info->backgroundView = new NuvzOrizaBackgroundView[1]();
    info->backgroundView[0].streamId = 77;
    info->backgroundView[0].viewType = NUVZ_ORIZA_VIEW_HOME;
    info->backgroundView[0].taskId = 12;

    char* text = nullptr;
    ASSERT_EQ(0, NuvzOrizaSerializeScreenInfo(info, &text));
    ASSERT_NE(nullptr, text);
    MediaJson written;
    ASSERT_EQ(0, GetJsonValue(text, written));
    EXPECT_FALSE(written.IsMember("secondaryScreen"));
    const MediaJson& app = written["primaryScreen"]["foregroundLayout"]["gridLayout"][1][0]["content"]["applicationInf"];
    EXPECT_EQ("", app["className"].AsString());       // missing name written as ""
    EXPECT_FALSE(written["primaryScreen"]["foregroundLayout"]["gridLayout"][1][0]["content"]["viewInfo"].IsMember(
        "isDisplayReady"));

    ScreenDoc doc(text);
    NuvzOrizaFreeScreenSerializedInfo(&text);
    EXPECT_EQ(nullptr, text);
    ASSERT_EQ(0u, doc.result);
    const NuvzOrizaScreen* back = doc.info->primaryScreen;
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(nullptr, doc.info->secondaryScreen);
    EXPECT_EQ(3840u, back->screenWidth);
    EXPECT_EQ(2160u, back->screenHeight);
    EXPECT_EQ(1u, back->isEnable);
    EXPECT_EQ(1u, back->canSwitch);
    EXPECT_EQ(0u, back->isCloned);
    EXPECT_EQ(100u, back->foregroundLayout.viewId);
    EXPECT_EQ(3, back->foregroundLayout.gridNum);
    ASSERT_NE(nullptr, back->foregroundLayout.largeLayout);
    EXPECT_EQ(256, back->foregroundLayout.largeLayout->mode);
    EXPECT_EQ(101u, back->foregroundLayout.gridLayout[0][1]->viewId);
    EXPECT_EQ(nullptr, back->foregroundLayout.gridLayout[1][1]);
    const NuvzOrizaView* view = back->foregroundLayout.gridLayout[1][0]->content;
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(-2, view->scaleSize.y);
    EXPECT_EQ(1920, view->scaleSize.width);
    EXPECT_EQ(2, view->displayAttr);
    EXPECT_EQ(0xFFFFFFF0u, view->displayRestriction);
    EXPECT_EQ(1, view->renderMode);
    EXPECT_STREQ("com.example.app", view->applicationInf.packageName);
    EXPECT_STREQ("", view->applicationInf.className);
    EXPECT_EQ(-7, view->taskId);
    EXPECT_EQ(0x200, view->viewInfo.viewAttr.viewType);
    EXPECT_EQ(-10, view->viewInfo.viewAttr.horizontalOff);
    EXPECT_EQ(0x90000001u, view->viewInfo.streamId);
    EXPECT_EQ(1u, view->viewInfo.isLocked);
    EXPECT_EQ(0u, view->viewInfo.isDisplayReady); // never written
    ASSERT_NE(nullptr, back->floatingLayout);
    EXPECT_EQ(200u, back->floatingLayout->viewId);
    ASSERT_EQ(1, doc.info->backgroundViewCount);
    EXPECT_EQ(77u, doc.info->backgroundView[0].streamId);
    EXPECT_EQ(0x400, doc.info->backgroundView[0].viewType);
    EXPECT_EQ(12, doc.info->backgroundView[0].taskId);

    NuvzOrizaFreeScreenInfo(&info); // the caller's record frees like a read one
    EXPECT_EQ(nullptr, info);
}

TEST(LayoutJson, LayoutWithoutGridWritesNoGridKeys)
{
    NuvzOrizaLayout layout = {};
    layout.maxGridRow = 3; // counts without gridNum are not written
    layout.maxGridColumn = 3;
    MediaJson node;
    EXPECT_EQ(0, SerializeLayout(node, layout));
    EXPECT_TRUE(node.IsMember("viewId"));
    EXPECT_TRUE(node.IsMember("mode"));
    for (const char* key : { "maxGridRow", "maxGridColumn", "gridNum", "gridLayout", "largeLayout", "content" }) {
        EXPECT_FALSE(node.IsMember(key)) << key;
    }
    NuvzOrizaLayout back;
    ASSERT_EQ(0, ReadLayout(node.ToStyledString(), back));
    EXPECT_EQ(nullptr, back.gridLayout);
    FreeLayout(back);
}

TEST(LayoutJson, WriterSkipsGridRowsThatWereNotAllocated)
{
    NuvzOrizaLayout layout = {};
    layout.maxGridRow = 2;
    layout.maxGridColumn = 1;
    layout.gridNum = 2; // counts set by the caller, no grid built
    MediaJson node;
    EXPECT_EQ(0, SerializeLayout(node, layout));
    EXPECT_FALSE(node.IsMember("gridLayout"));
    EXPECT_EQ(2, node["gridNum"].AsInt());
}

TEST(LayoutJson, SerializeRefusesBadRecords)
{
    char* untouched = reinterpret_cast<char*>(0x1);
    char* text = untouched;
    NuvzOrizaScreenInfo info = {};
    info.backgroundViewCount = 1; // counted but no array
    EXPECT_EQ(-1, NuvzOrizaSerializeScreenInfo(&info, &text));
    info.backgroundViewCount = 1001;
    std::vector<NuvzOrizaBackgroundView> views(1001);
    info.backgroundView = views.data();
    EXPECT_EQ(-1, NuvzOrizaSerializeScreenInfo(&info, &text));
    EXPECT_EQ(untouched, text);
    EXPECT_EQ(-1, NuvzOrizaSerializeScreenInfo(nullptr, &text));
    EXPECT_EQ(-1, NuvzOrizaSerializeScreenInfo(&info, nullptr));

    info.backgroundViewCount = 0;
    info.backgroundView = nullptr;
    text = nullptr;
    ASSERT_EQ(0, NuvzOrizaSerializeScreenInfo(&info, &text));
    MediaJson json;
    ASSERT_EQ(0, GetJsonValue(text, json));
    EXPECT_EQ(0, json["backgroundViewCount"].AsInt());
    EXPECT_FALSE(json.IsMember("backgroundView"));
    NuvzOrizaFreeScreenSerializedInfo(&text);
}

TEST(LayoutJson, FreeFunctionsToleratePointersToNone)
{
    NuvzOrizaScreenInfo* info = nullptr;
    NuvzOrizaFreeScreenInfo(&info);
    NuvzOrizaFreeScreenInfo(nullptr);
    NuvzOrizaAvailableLayout* layout = nullptr;
    NuvzOrizaFreeAvailableLayoutInfo(&layout);
    NuvzOrizaFreeAvailableLayoutInfo(nullptr);
    char* text = nullptr;
    NuvzOrizaFreeScreenSerializedInfo(&text);
    NuvzOrizaFreeScreenSerializedInfo(nullptr);
    NuvzOrizaFreeViewList();
    EXPECT_EQ(-1, NuvzOrizaDeserializeViewList());
}

TEST(LayoutJson, LayoutHelperBuildsExactlyGridNumCells)
{
    struct Case {
        uint8_t rows, columns, cells;
        int result;
    } cases[] = {
        { 2, 2, 3, 0 }, { 2, 2, 4, 0 }, { 1, 1, 1, 0 }, { 2, 2, 5, -1 }, { 0, 2, 1, -1 }, { 2, 0, 1, -1 },
        { 2, 2, 0, -1 },
        { 200, 1, 200, 0 }, // 128 rows and more are built in full
        { 255, 255, 255, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.rows) << "x" << int(c.columns) << " n=" << int(c.cells));
        NuvzOrizaLayout layout = {};
        layout.maxGridRow = c.rows;
        layout.maxGridColumn = c.columns;
        layout.gridNum = c.cells;
        ASSERT_EQ(c.result, layout.layout_helper());
        if (c.result != 0) {
            EXPECT_EQ(nullptr, layout.gridLayout);
            continue;
        }
        uint32_t made = 0;
        for (uint32_t r = 0; r < c.rows; r++) {
            ASSERT_NE(nullptr, layout.gridLayout[r]);
            for (uint32_t col = 0; col < c.columns; col++) {
                bool used = r * c.columns + col < c.cells;
                EXPECT_EQ(used, layout.gridLayout[r][col] != nullptr);
                made += layout.gridLayout[r][col] != nullptr;
            }
        }
        EXPECT_EQ(c.cells, made);
        FreeLayout(layout);
        EXPECT_EQ(nullptr, layout.gridLayout);
    }
}

TEST(LayoutJson, MalformedAndTruncatedScreenDocumentsAreRefused)
{
    NuvzOrizaScreenInfo* sentinel = reinterpret_cast<NuvzOrizaScreenInfo*>(0x1);
    NuvzOrizaScreenInfo* out = sentinel;
    EXPECT_EQ(kErrParam, NuvzOrizaDeserializeScreenInfo(nullptr, &out));
    EXPECT_EQ(kErrParam, NuvzOrizaDeserializeScreenInfo("{}", nullptr));
    for (const char* text : { "", "{", "{\"primaryScreen\":", "{'a':1}", "\x01\x02", "{\"a\":NaN}" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(kErrParam, NuvzOrizaDeserializeScreenInfo(text, &out));
        EXPECT_EQ(sentinel, out);
    }
    // Every proper prefix of a full document fails to parse; none crashes.
    std::string full = WithForeground("{\"maxGridRow\":1,\"maxGridColumn\":2,\"gridNum\":2,\"gridLayout\":"
                                      "[[{\"viewId\":1},{\"content\":{\"applicationInf\":{\"packageName\":\"x\"}}}]]}");
    for (size_t length = 0; length < full.size(); length++) {
        EXPECT_EQ(kErrParam, NuvzOrizaDeserializeScreenInfo(full.substr(0, length).c_str(), &out)) << length;
        EXPECT_EQ(sentinel, out);
    }
    // Values of the wrong kind convert instead of failing.
    ScreenDoc kinds(WithForeground("{\"viewId\":\"12\",\"mode\":true,\"content\":{\"applicationInf\":"
                                   "{\"packageName\":5,\"className\":[1]}}}"));
    ASSERT_EQ(0u, kinds.result);
    const NuvzOrizaLayout& fg = kinds.info->primaryScreen->foregroundLayout;
    EXPECT_EQ(0u, fg.viewId);
    EXPECT_EQ(0, fg.mode);
    EXPECT_STREQ("", fg.content->applicationInf.packageName);
    EXPECT_STREQ("", fg.content->applicationInf.className);
    // A document that is not an object reads as an empty screen information.
    ScreenDoc array("[1,2]");
    ASSERT_EQ(0u, array.result);
    EXPECT_EQ(nullptr, array.info->primaryScreen);
}

TEST(LayoutJson, DeeplyNestedLayoutsReadUpToTheParserLimit)
{
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; i++) {
            text += "{\"mode\":256,\"largeLayout\":";
        }
        text += "{\"viewId\":9}";
        text += std::string(depth, '}');
        return text;
    };
    ScreenDoc deep(WithForeground(nested(900)));
    ASSERT_EQ(0u, deep.result);
    const NuvzOrizaLayout* node = &deep.info->primaryScreen->foregroundLayout;
    int depth = 0;
    while (node->largeLayout != nullptr) {
        node = node->largeLayout;
        depth++;
    }
    EXPECT_EQ(900, depth);
    EXPECT_EQ(9u, node->viewId);

    ScreenDoc tooDeep(WithForeground(nested(1200)));
    EXPECT_EQ(kErrParam, tooDeep.result);
    EXPECT_EQ(nullptr, tooDeep.info);
}

TEST(LayoutJson, AvailableLayoutReadsModesAndUserDefinedLayouts)
{
    AvailableDoc doc(
        "{\"screenId\":3,\"modeCount\":2,\"availableModeInfo\":["
        "{\"mode\":768,\"isEnable\":true,\"viewCount\":2,\"contentInfo\":["
        "{\"viewInfo\":{\"streamId\":21,\"isLocked\":true,\"viewAttr\":{\"viewType\":257}}},{\"viewInfo\":{\"streamId\":22}}]},"
        "{\"mode\":512,\"isEnable\":true,\"viewCount\":0,\"contentInfo\":[]}],"
        "\"userDefineLayoutCount\":1,\"userDefineLayout\":[{\"mode\":3840,\"viewCount\":1,\"contentInfo\":[{}]}]}");
    ASSERT_EQ(0, doc.result);
    const NuvzOrizaAvailableLayout& l = *doc.layout;
    EXPECT_EQ(3u, l.screenId);
    ASSERT_EQ(2u, l.modeCount);
    EXPECT_EQ(768u, l.availableModeInfo[0].mode);
    EXPECT_TRUE(l.availableModeInfo[0].isEnable);
    ASSERT_EQ(2u, l.availableModeInfo[0].viewCount);
    EXPECT_EQ(21u, l.availableModeInfo[0].contentInfo[0].streamId);
    EXPECT_EQ(1u, l.availableModeInfo[0].contentInfo[0].isLocked);
    EXPECT_EQ(0x101, l.availableModeInfo[0].contentInfo[0].viewAttr.viewType);
    EXPECT_EQ(22u, l.availableModeInfo[0].contentInfo[1].streamId);
    // viewCount 0 reads as mode 0 whatever "mode" says
    EXPECT_EQ(0u, l.availableModeInfo[1].mode);
    EXPECT_FALSE(l.availableModeInfo[1].isEnable);
    EXPECT_EQ(nullptr, l.availableModeInfo[1].contentInfo);
    ASSERT_EQ(1u, l.userDefineLayoutCount);
    EXPECT_EQ(3840u, l.userDefineLayout[0].mode);
    EXPECT_FALSE(l.userDefineLayout[0].isEnable);
}

TEST(LayoutJson, AvailableLayoutPresenceRules)
{
    struct Case {
        const char* doc;
        uint32_t screenId, modeCount, userCount;
    } cases[] = {
        { "{\"screenId\":3,\"modeCount\":1}", 0, 0, 0 },  // no availableModeInfo
        { "{\"screenId\":3,\"modeCount\":0,\"availableModeInfo\":[],\"userDefineLayoutCount\":1,"
          "\"userDefineLayout\":[{}]}", 3, 0, 0 },         // modeCount 0 ignores the user part
        { "{\"screenId\":3,\"modeCount\":1,\"availableModeInfo\":[{\"mode\":256}],\"userDefineLayoutCount\":1}",
          3, 1, 0 },                                       // user count without array
        { "{\"screenId\":3,\"modeCount\":1,\"availableModeInfo\":[{}],\"userDefineLayoutCount\":0,"
          "\"userDefineLayout\":[{}]}", 3, 1, 0 },
        { "[]", 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        AvailableDoc doc(c.doc);
        ASSERT_EQ(0, doc.result);
        EXPECT_EQ(c.screenId, doc.layout->screenId);
        EXPECT_EQ(c.modeCount, doc.layout->modeCount);
        EXPECT_EQ(c.userCount, doc.layout->userDefineLayoutCount);
        EXPECT_EQ(nullptr, doc.layout->userDefineLayout);
        if (c.modeCount == 1) {
            EXPECT_EQ(0u, doc.layout->availableModeInfo[0].mode); // entries without all keys
        }
    }
}

TEST(LayoutJson, AvailableLayoutFailuresAreRefusedWhole)
{
    const char* cases[] = {
        // a view information that breaks a rule
        "{\"screenId\":1,\"modeCount\":1,\"availableModeInfo\":[{\"mode\":256,\"viewCount\":1,"
        "\"contentInfo\":[{\"viewInfo\":{\"viewAttr\":{\"scaleMode\":7}}}]}]}",
        "{\"screenId\":1,\"modeCount\":1,\"availableModeInfo\":[{}],\"userDefineLayoutCount\":1,"
        "\"userDefineLayout\":[{\"mode\":1,\"viewCount\":1,\"contentInfo\":[{\"viewInfo\":{\"viewAttr\":"
        "{\"viewType\":-1}}}]}]}",
        // counts far beyond their arrays are refused before anything is allocated
        "{\"screenId\":1,\"modeCount\":4294967295,\"availableModeInfo\":[{}]}",
        "{\"screenId\":1,\"modeCount\":1,\"availableModeInfo\":[{\"mode\":1,\"viewCount\":4000000000,"
        "\"contentInfo\":[{}]}]}",
        "{\"screenId\":1,\"modeCount\":1,\"availableModeInfo\":[{}],\"userDefineLayoutCount\":-1,"
        "\"userDefineLayout\":[]}",
        "{\"screenId\":1,\"modeCount\":3,\"availableModeInfo\":[{},{}]}",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        NuvzOrizaAvailableLayout* sentinel = reinterpret_cast<NuvzOrizaAvailableLayout*>(0x1);
        NuvzOrizaAvailableLayout* out = sentinel;
        EXPECT_EQ(-1, DeserializeAvailableInfo(text, &out));
        EXPECT_EQ(sentinel, out);
    }
}

TEST(LayoutJson, MalformedAndTruncatedAvailableDocumentsAreRefused)
{
    NuvzOrizaAvailableLayout* sentinel = reinterpret_cast<NuvzOrizaAvailableLayout*>(0x1);
    NuvzOrizaAvailableLayout* out = sentinel;
    EXPECT_EQ(-1, DeserializeAvailableInfo(nullptr, &out));
    EXPECT_EQ(-1, DeserializeAvailableInfo("{}", nullptr));
    std::string full = "{\"screenId\":1,\"modeCount\":1,\"availableModeInfo\":[{\"mode\":256,\"viewCount\":1,"
                       "\"contentInfo\":[{\"viewInfo\":{\"streamId\":3}}]}]}";
    for (size_t length = 0; length < full.size(); length++) {
        EXPECT_EQ(-1, DeserializeAvailableInfo(full.substr(0, length).c_str(), &out)) << length;
        EXPECT_EQ(sentinel, out);
    }
    for (const char* text : { "{,}", "{\"screenId\":}", "nul" }) {
        EXPECT_EQ(-1, DeserializeAvailableInfo(text, &out)) << text;
    }
    EXPECT_EQ(sentinel, out);
}

TEST(LayoutJson, ReadersRunConcurrentlyOnDistinctRecords)
{
    std::string text = WithForeground("{\"maxGridRow\":2,\"maxGridColumn\":2,\"gridNum\":4,\"content\":"
                                      "{\"applicationInf\":{\"packageName\":\"p\",\"className\":\"c\"}}}");
    std::vector<std::thread> threads;
    std::atomic<int> failures{ 0 };
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; i++) {
                NuvzOrizaScreenInfo* info = nullptr;
                char* out = nullptr;
                if (NuvzOrizaDeserializeScreenInfo(text.c_str(), &info) != 0 ||
                    NuvzOrizaSerializeScreenInfo(info, &out) != 0) {
                    failures++;
                }
                NuvzOrizaFreeScreenSerializedInfo(&out);
                NuvzOrizaFreeScreenInfo(&info);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, failures.load());
}
