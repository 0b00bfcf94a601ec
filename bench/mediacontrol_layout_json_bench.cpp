// Layout JSON of the media-control client: reading a screen-information
// document into the layout records (NuvzOrizaDeserializeScreenInfo) beside
// jsoncpp reading the same text and a plain walk of its tree filling the
// same records with the same checks, freed the same way; and writing the
// records back to text, on its own. jsoncpp is the JSON library a C++
// developer on this platform would reach for, and a reader must fill the
// records to be of use, so parse and fill together are the fair peer. The
// peer's records are checked to equal the client's before it is timed.
#include <benchmark/benchmark.h>

#include <json/json.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench_main.h"
#include "layout_json.h"

namespace {

// Two screens, a 2 x 2 gallery with content in every cell, eight background views.
std::string ScreenDocument()
{
    // One cell serves for every filled place in the document. It leaves out optional members such
    // as displayRestriction, horizontalOff and isDisplayReady, so readers also meet absent keys.
    std::string cell = "{\"viewId\":1,\"mode\":256,\"content\":{\"scaleSize\":{\"x\":0,\"y\":0,\"width\":960,"
                       "\"height\":540},\"displayAttr\":1,\"renderMode\":0,\"taskId\":3,\"applicationInf\":"
                       "{\"packageName\":\"com.example.app\",\"className\":\"Main\"},\"viewInfo\":{\"streamId\":"
                       "268500992,\"isLocked\":false,\"viewAttr\":{\"viewType\":257,\"scaleMode\":1}}}}";
    // gridNum equals 2 x 2, so no cell of the grid is left out. The grid has no content or
    // largeLayout of its own.
    std::string grid = "{\"viewId\":0,\"mode\":1536,\"maxGridRow\":2,\"maxGridColumn\":2,\"gridNum\":4,"
                       "\"gridLayout\":[[" + cell + "," + cell + "],[" + cell + "," + cell + "]]}";
    // Each screen holds the cell five times, four in the grid and once as the floating layout,
    // which makes ten for the two screens.
    std::string screen = "{\"screenId\":1,\"screenWidth\":1920,\"screenHeight\":1080,\"isEnable\":true,"
                         "\"foregroundLayout\":" + grid + ",\"floatingLayout\":" + cell + "}";
    std::string views;
    for (int i = 0; i < 8; i++) {
        // The comma goes before every view but the first, which keeps the array valid JSON. Stream
        // ids run from 0 to 7.
        views += std::string(i ? "," : "") + "{\"streamId\":" + std::to_string(i) +
                 ",\"viewType\":512,\"applicationInf\":{\"packageName\":\"p\",\"className\":\"c\"},\"taskId\":1}";
    }
    // The count of 8 is written by hand and has to match the bound of the loop above.
    return "{\"primaryScreen\":" + screen + ",\"secondaryScreen\":" + screen +
           ",\"backgroundViewCount\":8,\"backgroundView\":[" + views + "]}";
}

// Each iteration reads the text into new records and frees them, so the time covers allocation and
// release too, the same span that the jsoncpp peer is timed over.
void BM_DeserializeScreenInfo(benchmark::State& state)
{
    const std::string text = ScreenDocument();
    for (auto _ : state) {
        NuvzOrizaScreenInfo* info = nullptr;
        if (NuvzOrizaDeserializeScreenInfo(text.c_str(), &info) != 0) {
            state.SkipWithError("read failed");
            // Leaving by break rather than return still reaches the byte count below.
            break;
        }
        NuvzOrizaFreeScreenInfo(&info);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DeserializeScreenInfo);

// The records are read once before timing and only read from afterwards; each iteration pays for
// producing one text and freeing it.
void BM_SerializeScreenInfo(benchmark::State& state)
{
    const std::string text = ScreenDocument();
    NuvzOrizaScreenInfo* info = nullptr;
    if (NuvzOrizaDeserializeScreenInfo(text.c_str(), &info) != 0) {
        state.SkipWithError("read failed");
        return;
    }
    for (auto _ : state) {
        char* out = nullptr;
        if (NuvzOrizaSerializeScreenInfo(info, &out) != 0) {
            state.SkipWithError("write failed");
            // A break, not a return, so that the records are still freed after the loop.
            break;
        }
        NuvzOrizaFreeScreenSerializedInfo(&out);
    }
    NuvzOrizaFreeScreenInfo(&info);
}
BENCHMARK(BM_SerializeScreenInfo);

// ---- the peer: jsoncpp's tree read into the same records ----

const Json::Value* Member(const Json::Value& object, const char* key)
{
    // find may only be called on an object or null value, so other types are turned away first and
    // count as having no members. A key whose value is JSON null is still found, and asInt then
    // reads it as 0.
    return object.isObject() ? object.find(key, key + std::strlen(key)) : nullptr;
}

// Allocated as the client allocates, so NuvzOrizaFreeScreenInfo frees it.
char* PeerText(const Json::Value& value)
{
    const std::string text = value.asString();
    // One byte more than the text, for the terminating zero that the copy below takes along from
    // c_str().
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Reads key into field when present; false when the value passes max.
bool PeerBounded(const Json::Value& object, const char* key, int32_t& field, uint32_t max)
{
    if (const Json::Value* v = Member(object, key)) {
        field = v->asInt();
        // The cast lets one comparison check both ends: -1 becomes 4294967295 and fails any
        // smaller max, while UINT32_MAX as max lets every value through. The field is already
        // stored when the check fails.
        return static_cast<uint32_t>(field) <= max;
    }
    return true;
}

// The pointers are overwritten without freeing what they held, so info must come in without texts
// of its own. An absent key leaves its pointer as it was.
void PeerApplication(const Json::Value& object, NuvzOrizaApplicationInfo& info)
{
    if (const Json::Value* v = Member(object, "packageName")) {
        info.packageName = PeerText(*v);
    }
    if (const Json::Value* v = Member(object, "className")) {
        info.className = PeerText(*v);
    }
}

// A type or scale mode out of range ends the reading at once, so the stream id and the flags after
// it stay unset. The offsets are passed with UINT32_MAX and cannot fail.
bool PeerViewInfo(const Json::Value& object, NuvzOrizaViewInfo& info)
{
    if (const Json::Value* attr = Member(object, "viewAttr")) {
        if (!PeerBounded(*attr, "viewType", info.viewAttr.viewType, NUVZ_ORIZA_VIEW_TYPE_MAX) ||
            !PeerBounded(*attr, "scaleMode", info.viewAttr.scaleMode, NUVZ_ORIZA_SCALE_MODE_MAX)) {
            return false;
        }
        (void)PeerBounded(*attr, "horizontalOff", info.viewAttr.horizontalOff, UINT32_MAX);
        (void)PeerBounded(*attr, "verticalOff", info.viewAttr.verticalOff, UINT32_MAX);
    }
    if (const Json::Value* v = Member(object, "streamId")) {
        info.streamId = v->asUInt();
    }
    if (const Json::Value* v = Member(object, "isLocked")) {
        info.isLocked = v->asBool() ? 1u : 0u;
    }
    if (const Json::Value* v = Member(object, "isDisplayReady")) {
        info.isDisplayReady = v->asBool() ? 1u : 0u;
    }
    return true;
}

// Fields are stored in order until a bounded one fails, so a false result leaves the view partly
// filled, with everything before the bad value kept. PeerLayout counts on that when it ignores the
// result.
bool PeerView(const Json::Value& object, NuvzOrizaView& view)
{
    if (const Json::Value* rect = Member(object, "scaleSize")) {
        (void)PeerBounded(*rect, "x", view.scaleSize.x, UINT32_MAX);
        (void)PeerBounded(*rect, "y", view.scaleSize.y, UINT32_MAX);
        (void)PeerBounded(*rect, "width", view.scaleSize.width, UINT32_MAX);
        (void)PeerBounded(*rect, "height", view.scaleSize.height, UINT32_MAX);
    }
    if (!PeerBounded(object, "displayAttr", view.displayAttr, NUVZ_ORIZA_DISPLAY_ATTR_MAX)) {
        return false;
    }
    if (const Json::Value* v = Member(object, "displayRestriction")) {
        // Read as signed and then converted, so a negative number is accepted and wraps: -1 is
        // stored as 4294967295, where asUInt would throw.
        view.displayRestriction = static_cast<uint32_t>(v->asInt());
    }
    if (!PeerBounded(object, "renderMode", view.renderMode, NUVZ_ORIZA_RENDER_MODE_MAX)) {
        return false;
    }
    if (const Json::Value* v = Member(object, "applicationInf")) {
        PeerApplication(*v, view.applicationInf);
    }
    (void)PeerBounded(object, "taskId", view.taskId, UINT32_MAX);
    const Json::Value* info = Member(object, "viewInfo");
    // A view without viewInfo is complete; only a viewInfo that breaks a bound makes this false.
    return info == nullptr || PeerViewInfo(*info, view.viewInfo);
}

// Calls itself for the large layout and for every grid cell, so nesting in the text becomes
// nesting in the records. A bad mode, a bad large layout or a failing layout_helper rejects the
// layout, while failures inside grid cells or the content are ignored and keep what had been read.
bool PeerLayout(const Json::Value& object, NuvzOrizaLayout& layout)
{
    if (const Json::Value* v = Member(object, "viewId")) {
        layout.viewId = v->asUInt();
    }
    if (!PeerBounded(object, "mode", layout.mode, NUVZ_ORIZA_LAYOUT_MODE_MAX)) {
        return false;
    }
    if (const Json::Value* v = Member(object, "largeLayout")) {
        // Attached to its parent before it is filled, so that a failure halfway leaves it within
        // the tree that PeerReadScreenInfo frees.
        layout.largeLayout = new NuvzOrizaLayout();
        if (!PeerLayout(*v, *layout.largeLayout)) {
            return false;
        }
    }
    const Json::Value* rows = Member(object, "maxGridRow");
    const Json::Value* columns = Member(object, "maxGridColumn");
    const Json::Value* cells = Member(object, "gridNum");
    // The grid is read only when all three numbers are present; with one missing, the layout
    // simply has no grid and is still valid.
    if (rows != nullptr && columns != nullptr && cells != nullptr) {
        layout.maxGridRow = static_cast<uint8_t>(rows->asInt());
        layout.maxGridColumn = static_cast<uint8_t>(columns->asInt());
        layout.gridNum = static_cast<uint8_t>(cells->asInt());
        // Has to come after the three sizes are stored, as it takes no arguments, and before the
        // loops that use layout.gridLayout.
        if (layout.layout_helper() != 0) {
            return false;
        }
        // Indexing a const value yields a null value for a missing key or an index past the end,
        // so a grid shorter than its stated size leaves the remaining cells unfilled instead of
        // failing.
        const Json::Value& grid = object["gridLayout"];
        uint32_t number = 0;
        for (uint32_t row = 0; row < layout.maxGridRow; row++) {
            // number counts cells row by row and is not reset between rows. In a 2 x 2 grid with
            // gridNum 3, the cell at row 1, column 1 has number 1 * 2 + 1 = 3 and is not read.
            for (uint32_t column = 0; column < layout.maxGridColumn; column++, number++) {
                NuvzOrizaLayout* cell = layout.gridLayout[row][column];
                if (cell != nullptr && number < layout.gridNum) {
                    (void)PeerLayout(grid[row][column], *cell);
                }
            }
        }
    }
    if (const Json::Value* v = Member(object, "content")) {
        layout.content = new NuvzOrizaView();
        (void)PeerView(*v, *layout.content);
    }
    return true;
}

// An absent key reads as false, so a screen's flags are always written, unlike its numbers, which
// are left alone when missing.
bool PeerFlag(const Json::Value& object, const char* key)
{
    const Json::Value* v = Member(object, key);
    return v != nullptr && v->asBool();
}

bool PeerScreen(const Json::Value& object, NuvzOrizaScreen*& screen)
{
    // Stored through the reference before anything can fail, so the caller's record owns the
    // screen even when this returns false.
    screen = new NuvzOrizaScreen();
    if (const Json::Value* v = Member(object, "screenId")) {
        screen->screenId = v->asUInt();
    }
    if (const Json::Value* v = Member(object, "screenWidth")) {
        screen->screenWidth = v->asUInt();
    }
    if (const Json::Value* v = Member(object, "screenHeight")) {
        screen->screenHeight = v->asUInt();
    }
    screen->isSwitched = PeerFlag(object, "isSwitched") ? 1u : 0u;
    screen->canSwitch = PeerFlag(object, "canSwitch") ? 1u : 0u;
    screen->isCloned = PeerFlag(object, "isCloned") ? 1u : 0u;
    screen->isEnable = PeerFlag(object, "isEnable") ? 1u : 0u;
    screen->isOperable = PeerFlag(object, "isOperable") ? 1u : 0u;
    if (const Json::Value* v = Member(object, "foregroundLayout")) {
        // The foreground layout is part of the screen record and is filled in place; the floating
        // one is a separate allocation, made only when the text has it.
        if (!PeerLayout(*v, screen->foregroundLayout)) {
            return false;
        }
    }
    if (const Json::Value* v = Member(object, "floatingLayout")) {
        screen->floatingLayout = new NuvzOrizaLayout();
        return PeerLayout(*v, *screen->floatingLayout);
    }
    return true;
}

// Null when the text is not JSON or breaks a rule.
NuvzOrizaScreenInfo* PeerReadScreenInfo(Json::CharReader& reader, const std::string& text)
{
    Json::Value root;
    std::string errors;
    if (!reader.parse(text.data(), text.data() + text.size(), &root, &errors)) {
        return nullptr;
    }
    // A root that is valid JSON but not an object gets this far too; Member then finds nothing and
    // the result is a record with nothing filled in.
    NuvzOrizaScreenInfo* info = new NuvzOrizaScreenInfo();
    bool ok = true;
    if (const Json::Value* v = Member(root, "primaryScreen")) {
        ok = PeerScreen(*v, info->primaryScreen);
    }
    if (const Json::Value* v = Member(root, "secondaryScreen")) {
        // Testing ok first means the second screen is not read at all once the first has failed.
        ok = ok && PeerScreen(*v, info->secondaryScreen);
    }
    const Json::Value* views = Member(root, "backgroundView");
    const Json::Value* count = Member(root, "backgroundViewCount");
    // Without either the array or its count there are no background views, which is no error. When
    // both are present the count must lie between 1 and the maximum, so a count of 0 rejects the
    // whole document.
    if (ok && views != nullptr && count != nullptr) {
        const int32_t n = count->asInt();
        ok = n >= 1 && n <= NUVZ_ORIZA_MAX_BACKGROUND_VIEWS;
        if (ok) {
            // Count and array are set together before any entry is filled, so they agree even if
            // the loop stops at a bad view.
            info->backgroundViewCount = n;
            info->backgroundView = new NuvzOrizaBackgroundView[n]();
        }
        for (int32_t i = 0; ok && i < n; i++) {
            // The loop follows the stated count, not the array's length. An index past the end
            // gives a null value, whose members are all absent, so that entry is left as created.
            const Json::Value& object = (*views)[i];
            NuvzOrizaBackgroundView& view = info->backgroundView[i];
            if (const Json::Value* v = Member(object, "streamId")) {
                view.streamId = v->asUInt();
            }
            ok = PeerBounded(object, "viewType", view.viewType, NUVZ_ORIZA_VIEW_TYPE_MAX);
            if (const Json::Value* v = Member(object, "applicationInf")) {
                PeerApplication(*v, view.applicationInf);
                // The task id is taken only along with applicationInf; if taskId itself is
                // missing, the null value reads as 0.
                view.taskId = object["taskId"].asInt();
            }
        }
    }
    if (!ok) {
        // Frees whatever was built up to the failure. The return below relies on the pointer being
        // null after this call.
        NuvzOrizaFreeScreenInfo(&info);
    }
    return info;
}

// The records as the client writes them back; empty on failure.
std::string Written(const NuvzOrizaScreenInfo* info)
{
    char* out = nullptr;
    if (info == nullptr || NuvzOrizaSerializeScreenInfo(info, &out) != 0) {
        return std::string();
    }
    // Copies the text before the client's buffer is released on the next line.
    std::string text = out;
    NuvzOrizaFreeScreenSerializedInfo(&out);
    return text;
}

// The peer: jsoncpp parsing the same document and filling the same records.
void BM_JsoncppReadScreenInfo(benchmark::State& state)
{
    const std::string text = ScreenDocument();
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    NuvzOrizaScreenInfo* ours = nullptr;
    // The reader is built once and reused for every parse, so its setup stays out of the timing.
    NuvzOrizaScreenInfo* peer = PeerReadScreenInfo(*reader, text);
    // Both record trees are compared as text from the same writer, since their pointers would
    // differ even with equal contents. The test for empty is needed because two failed writes
    // would give two empty strings and count as equal.
    const bool same = NuvzOrizaDeserializeScreenInfo(text.c_str(), &ours) == 0 && peer != nullptr &&
                      !Written(ours).empty() && Written(ours) == Written(peer);
    // Both trees are released before the result is looked at, so the early return has nothing left
    // to free.
    NuvzOrizaFreeScreenInfo(&ours);
    NuvzOrizaFreeScreenInfo(&peer);
    if (!same) {
        state.SkipWithError("the peer's records differ from the client's");
        return;
    }
    for (auto _ : state) {
        NuvzOrizaScreenInfo* info = PeerReadScreenInfo(*reader, text);
        if (info == nullptr) {
            state.SkipWithError("read failed");
            break;
        }
        NuvzOrizaFreeScreenInfo(&info);
    }
    // The same formula over the same text as in BM_DeserializeScreenInfo, so the two throughput
    // figures can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JsoncppReadScreenInfo);

} // namespace

NUVI_BENCH_MAIN();
