/*
 * Layout JSON of the media-control client (see layout_json.h): readers that
 * turn the layout module's screen-information and available-layout documents
 * into records, writers for screen information, and the release functions.
 *
 * Readers are handed zero-filled records and store a field only when its key
 * is present. Everything a reader allocates is stored in the record before it
 * is filled, so the top-level functions can release a partly read record
 * with the ordinary release functions. Records and texts are allocated with
 * non-raising new and released with delete.
 */
#include "layout_json.h"

#include <string.h>

#include <new>
#include <string>

#include "media_client_internal.h"
#include "media_json.h"
#include "media_utils.h"

// Turns JSON text into trees of screens, layouts and views, and turns such trees back into text. A
// flat entry point parses the text, allocates the root record and hands it down. Each level's
// reader calls the reader of the next, from screen to layout to view to application names, and
// layouts recurse through their large layout and grid cells. A failing result climbs back to the
// entry point, which frees the tree and leaves the caller's pointer untouched. Writers walk the
// same tree and leave out absent branches. No state is shared between calls, but the counts in a
// record must match its arrays, because the release functions loop by them.
#define MEDIA_CLI_SOURCE "layout_json"

namespace {

// The parentheses after T value-initialise the record, so pointers start as null and counts as
// zero. The readers and the release functions depend on that, since a field whose key is absent is
// not written.
template <typename T>
T* NewZeroed()
{
    return new (std::nothrow) T();
}

// Array form of NewZeroed, to be paired with delete[]. The callers rule out a count of zero first,
// so a null result means that memory ran out.
template <typename T>
T* NewZeroedArray(size_t count)
{
    return new (std::nothrow) T[count]();
}

/* A new NUL-terminated copy of text, or none when memory runs out. */
char* CopyText(const std::string& text)
{
    // One byte more than the text for the terminator, so an empty text still gives a one-byte
    // buffer and null is left to mean failure.
    char* copy = new (std::nothrow) char[text.size() + 1];
    if (copy == nullptr) {
        return nullptr;
    }
    memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// Counterpart of CopyText. The pointer is taken by reference and cleared in its owner, so
// releasing the same record twice does nothing the second time.
void FreeText(char*& text)
{
    delete[] text;
    text = nullptr;
}

/* Releases a layout node with everything it owns. */
void DeleteLayout(NuvzOrizaLayout*& layout)
{
    if (layout != nullptr) {
        // FreeLayout comes back here for the large layout and the grid cells, so a tree is
        // released from its leaves up. The node's members must be released before the node, as its
        // pointers are gone afterwards.
        FreeLayout(*layout);
        delete layout;
        layout = nullptr;
    }
}

// Same pattern as DeleteLayout: contents first, then the screen, then the owner's pointer is
// cleared. A screen that was never allocated is skipped.
void DeleteScreen(NuvzOrizaScreen*& screen)
{
    if (screen != nullptr) {
        FreeScreen(*screen);
        delete screen;
        screen = nullptr;
    }
}

/* Frees every row array (and the cells in them) and the row pointer array. */
void FreeGrid(NuvzOrizaLayout& layout)
{
    // The pointer decides, not the counts: a layout whose grid was refused can still hold non-zero
    // maxGridRow and maxGridColumn without an array behind them.
    if (layout.gridLayout == nullptr) {
        return;
    }
    for (uint32_t row = 0; row < layout.maxGridRow; row++) {
        NuvzOrizaLayout** cells = layout.gridLayout[row];
        // Rows are null from the point where layout_helper ran out of memory, because the row
        // pointer array starts zero-filled.
        if (cells == nullptr) {
            continue;
        }
        // Goes over the full width of the row. Places beyond gridNum hold null, which DeleteLayout
        // ignores.
        for (uint32_t column = 0; column < layout.maxGridColumn; column++) {
            DeleteLayout(cells[column]);
        }
        delete[] cells;
        layout.gridLayout[row] = nullptr;
    }
    delete[] layout.gridLayout;
    layout.gridLayout = nullptr;
}

bool Has(const MediaJson& object, const char* key)
{
    return object.IsMember(key);
}

/* A count from outside must not claim more entries than its array holds:
 * the entries are allocated before they are read. */
bool CountFitsArray(uint32_t count, const MediaJson& array)
{
    // A smaller count is allowed and the surplus entries are ignored: with an array of 5, a count
    // of 2 reads the first two, while a count of 6 is refused.
    return count <= array.Size();
}

// Reads count entries into a new array. After a failure the caller can tell two cases apart by
// modes: still null means that nothing was allocated, non-null means that count entries exist and
// have to be released. The callers handle a count of zero themselves.
int ReadAvailableModes(const MediaJson& array, uint32_t count, NuvzOrizaAvailableMode*& modes, const char* failText)
{
    if (!CountFitsArray(count, array)) {
        MEDIA_CLI_ERR("count[%u] above array size[%u]!", count, array.Size());
        return -1;
    }
    modes = NewZeroedArray<NuvzOrizaAvailableMode>(count);
    if (modes == nullptr) {
        MEDIA_CLI_ERR("memory not enough!");
        return -1;
    }
    for (uint32_t i = 0; i < count; i++) {
        if (DeserializeAvailableModeInfo(array[(int32_t)i], modes[i]) != 0) {
            // failText names the list being read. It is passed as an argument to a fixed format,
            // so a percent sign in it would not be interpreted.
            MEDIA_CLI_ERR("%s", failText);
            return -1;
        }
    }
    return 0;
}

// count must be the length the array was allocated with. Entries that were never reached by a
// failed read are zero-filled, so freeing them does nothing.
void FreeAvailableModes(NuvzOrizaAvailableMode*& modes, uint32_t count)
{
    if (modes == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        FreeAvailableModeInfo(modes[i]);
    }
    delete[] modes;
    modes = nullptr;
}

} /* namespace */

/* ---- grid builder ---- */

int tagNuvzOrizaLayout::layout_helper()
{
    // The grid must have room for gridNum cells: 2 rows of 3 columns take up to 6, and 7 is
    // refused. The factors are widened first so that the product is computed in 32 bits. Nothing
    // is allocated before this check, so a refusal leaves gridLayout as it was.
    if (maxGridColumn == 0 || maxGridRow == 0 || gridNum == 0 ||
        (uint32_t)maxGridRow * (uint32_t)maxGridColumn < (uint32_t)gridNum) {
        return -1;
    }
    gridLayout = NewZeroedArray<NuvzOrizaLayout**>(maxGridRow);
    if (gridLayout == nullptr) {
        return -1;
    }
    uint32_t made = 0;
    for (uint32_t row = 0; row < maxGridRow; row++) {
        // A row array is made for each row, even for one that receives no cell, so after success
        // gridLayout[row] can be indexed without a null check.
        gridLayout[row] = NewZeroedArray<NuvzOrizaLayout*>(maxGridColumn);
        if (gridLayout[row] == nullptr) {
            // FreeGrid copes with the rows and cells not made yet, and resets gridLayout, so a
            // later release of the layout finds no grid.
            FreeGrid(*this);
            return -1;
        }
        // Cells are filled row by row until gridNum are made. With 2 rows, 3 columns and gridNum
        // 4, row 0 gets three cells, row 1 gets one, and the last two places stay null.
        for (uint32_t column = 0; column < maxGridColumn && made < gridNum; column++, made++) {
            gridLayout[row][column] = NewZeroed<NuvzOrizaLayout>();
            if (gridLayout[row][column] == nullptr) {
                FreeGrid(*this);
                return -1;
            }
        }
    }
    return 0;
}

/* ---- readers ---- */

int DeserializeRect(const MediaJson& object, NuvzOrizaRect& rect)
{
    // Any integer is accepted for a rectangle, so this reader has no failing case and its caller
    // ignores the result. Absent keys leave the member at the value it came with.
    if (Has(object, "x")) {
        rect.x = object["x"].AsInt();
    }
    if (Has(object, "y")) {
        rect.y = object["y"].AsInt();
    }
    if (Has(object, "width")) {
        rect.width = object["width"].AsInt();
    }
    if (Has(object, "height")) {
        rect.height = object["height"].AsInt();
    }
    return 0;
}

// Both names become copies owned by info. If the second copy fails, the first stays in the record
// and is released together with it by FreeApplicationInfo.
int DeserializeApplicationInfo(const MediaJson& object, NuvzOrizaApplicationInfo& info)
{
    if (Has(object, "packageName")) {
        info.packageName = CopyText(object["packageName"].AsString());
        if (info.packageName == nullptr) {
            MEDIA_CLI_ERR("allocate buffer failed!");
            return -1;
        }
    }
    if (Has(object, "className")) {
        info.className = CopyText(object["className"].AsString());
        if (info.className == nullptr) {
            MEDIA_CLI_ERR("allocate buffer failed!");
            return -1;
        }
    }
    return 0;
}

int DeserializeViewAttr(const MediaJson& object, NuvzOrizaViewAttr& attr)
{
    if (Has(object, "viewType")) {
        attr.viewType = object["viewType"].AsInt();
        // One unsigned comparison covers both ends of the range: -1 turns into 4294967295 and is
        // refused like a value above the maximum. The other enumeration checks of the readers work
        // the same way.
        if ((uint32_t)attr.viewType > NUVZ_ORIZA_VIEW_TYPE_MAX) {
            return -1;
        }
    }
    if (Has(object, "scaleMode")) {
        attr.scaleMode = object["scaleMode"].AsInt();
        if ((uint32_t)attr.scaleMode > NUVZ_ORIZA_SCALE_MODE_MAX) {
            return -1;
        }
    }
    if (Has(object, "horizontalOff")) {
        attr.horizontalOff = object["horizontalOff"].AsInt();
    }
    if (Has(object, "verticalOff")) {
        attr.verticalOff = object["verticalOff"].AsInt();
    }
    return 0;
}

// The attributes come first, so when they are refused the stream id and the flags are left unread.
int DeserializeViewInfo(const MediaJson& object, NuvzOrizaViewInfo& info)
{
    if (Has(object, "viewAttr") && DeserializeViewAttr(object["viewAttr"], info.viewAttr) != 0) {
        MEDIA_CLI_ERR("DeserializeViewAttr failed!");
        return -1;
    }
    if (Has(object, "streamId")) {
        info.streamId = object["streamId"].AsUInt();
    }
    if (Has(object, "isLocked")) {
        info.isLocked = object["isLocked"].AsBool() ? 1u : 0u;
    }
    if (Has(object, "isDisplayReady")) {
        info.isDisplayReady = object["isDisplayReady"].AsBool() ? 1u : 0u;
    }
    return 0;
}

// Stops at the first value out of range. The order matters because DeserializeLayout keeps a view
// that failed: a bad renderMode, for example, leaves the application names, task id and view
// information at zero, while the size and display attribute read before it remain.
int DeserializeView(const MediaJson& object, NuvzOrizaView& view)
{
    if (Has(object, "scaleSize")) {
        (void)DeserializeRect(object["scaleSize"], view.scaleSize);
    }
    if (Has(object, "displayAttr")) {
        view.displayAttr = object["displayAttr"].AsInt();
        if ((uint32_t)view.displayAttr > NUVZ_ORIZA_DISPLAY_ATTR_MAX) {
            return -1;
        }
    }
    if (Has(object, "displayRestriction")) {
        view.displayRestriction = (uint32_t)object["displayRestriction"].AsInt();
    }
    if (Has(object, "renderMode")) {
        view.renderMode = object["renderMode"].AsInt();
        if ((uint32_t)view.renderMode > NUVZ_ORIZA_RENDER_MODE_MAX) {
            return -1;
        }
    }
    if (Has(object, "applicationInf") && DeserializeApplicationInfo(object["applicationInf"], view.applicationInf) != 0) {
        MEDIA_CLI_ERR("DeserializeApplicationInfo failed!");
        return -1;
    }
    if (Has(object, "taskId")) {
        view.taskId = object["taskId"].AsInt();
    }
    if (Has(object, "viewInfo") && DeserializeViewInfo(object["viewInfo"], view.viewInfo) != 0) {
        MEDIA_CLI_ERR("DeserializeViewInfo failed!");
        return -1;
    }
    return 0;
}

int DeserializeBackgroundView(const MediaJson& object, NuvzOrizaBackgroundView& view)
{
    if (Has(object, "streamId")) {
        view.streamId = object["streamId"].AsUInt();
    }
    if (Has(object, "viewType")) {
        view.viewType = object["viewType"].AsInt();
        if ((uint32_t)view.viewType > NUVZ_ORIZA_VIEW_TYPE_MAX) {
            return -1;
        }
    }
    if (Has(object, "applicationInf")) {
        if (DeserializeApplicationInfo(object["applicationInf"], view.applicationInf) != 0) {
            MEDIA_CLI_ERR("DeserializeApplicationInfo failed!");
            return -1;
        }
        // The task id belongs to the application, so it is read only together with applicationInf.
        // A background view without that key keeps the task id it came with.
        view.taskId = object["taskId"].AsInt();
    }
    return 0;
}

// Recursive reader for one layout node. Failures are treated by branch: a bad mode, large layout
// or grid size fails this node, while a bad cell or bad content does not. A cell or large layout
// is a full layout and may itself hold a grid.
int DeserializeLayout(const MediaJson& object, NuvzOrizaLayout& layout)
{
    if (Has(object, "viewId")) {
        layout.viewId = object["viewId"].AsUInt();
    }
    if (Has(object, "mode")) {
        layout.mode = object["mode"].AsInt();
        // Checked before anything is allocated for this node, so this return has nothing to
        // release.
        if ((uint32_t)layout.mode > NUVZ_ORIZA_LAYOUT_MODE_MAX) {
            return -1;
        }
    }
    if (Has(object, "largeLayout")) {
        layout.largeLayout = NewZeroed<NuvzOrizaLayout>();
        if (layout.largeLayout != nullptr && DeserializeLayout(object["largeLayout"], *layout.largeLayout) != 0) {
            // Releases the partly read large layout at once and clears the pointer, so the release
            // of the whole record by the top-level function does not meet it again.
            DeleteLayout(layout.largeLayout);
            return -1;
        }
    }
    // A grid is described by all three numbers together. If one is absent the layout is taken as
    // having no grid, which is not an error.
    if (Has(object, "maxGridRow") && Has(object, "maxGridColumn") && Has(object, "gridNum")) {
        // The numbers are narrowed to eight bits before they are checked, so a grid has at most
        // 255 rows, 255 columns and 255 cells, and a value of 256 arrives at the checks as 0.
        layout.maxGridRow = (uint8_t)object["maxGridRow"].AsInt();
        layout.maxGridColumn = (uint8_t)object["maxGridColumn"].AsInt();
        layout.gridNum = (uint8_t)object["gridNum"].AsInt();
        if (layout.maxGridColumn == 0) {
            MEDIA_CLI_ERR("layout.maxGridColumn is error %d!", (int)layout.maxGridColumn);
            DeleteLayout(layout.largeLayout);
            return -1;
        }
        // Must run after the three numbers are stored, since it sizes the arrays from them, and
        // before the loop below, which fills the cells it makes.
        if (layout.layout_helper() != 0) {
            DeleteLayout(layout.largeLayout);
            return -1;
        }
        const MediaJson& grid = object["gridLayout"];
        // Position of the cell counted along the rows, in the same order in which layout_helper
        // made the cells. In a grid of 3 columns, row 1 column 0 is number 3, which is read only
        // if gridNum is at least 4.
        uint32_t number = 0;
        for (uint32_t row = 0; row < layout.maxGridRow; row++) {
            for (uint32_t column = 0; column < layout.maxGridColumn; column++, number++) {
                NuvzOrizaLayout* cell = layout.gridLayout[row][column];
                if (cell != nullptr && number < layout.gridNum) {
                    /* A cell that breaks a rule keeps what was read. */
                    (void)DeserializeLayout(grid[(int32_t)row][(int32_t)column], *cell);
                }
            }
        }
    }
    if (Has(object, "content")) {
        layout.content = NewZeroed<NuvzOrizaView>();
        if (layout.content != nullptr) {
            /* Content that breaks a rule keeps what was read. */
            (void)DeserializeView(object["content"], *layout.content);
        }
    }
    return 0;
}

// Takes the screen's object, not the layout's, and looks up the key itself. DeserializeScreen
// calls it only when the key is present, so for that caller the missing key is not an error.
int DeserializeForegroundLayout(const MediaJson& screenObject, NuvzOrizaScreen& screen)
{
    if (!Has(screenObject, "foregroundLayout")) {
        MEDIA_CLI_ERR("no member[foregroundLayout]!");
        return -1;
    }
    if (DeserializeLayout(screenObject["foregroundLayout"], screen.foregroundLayout) != 0) {
        MEDIA_CLI_ERR("DeserializeLayout failed!");
        return -1;
    }
    return 0;
}

// The foreground layout is a member of the screen and is read in place, while the floating layout
// is a node of its own that exists only when its key does. A null floatingLayout therefore means
// that the screen has none.
int DeserializeScreen(const MediaJson& object, NuvzOrizaScreen& screen)
{
    if (Has(object, "screenId")) {
        screen.screenId = object["screenId"].AsUInt();
    }
    if (Has(object, "screenWidth")) {
        screen.screenWidth = object["screenWidth"].AsUInt();
    }
    if (Has(object, "screenHeight")) {
        screen.screenHeight = object["screenHeight"].AsUInt();
    }
    if (Has(object, "isSwitched")) {
        screen.isSwitched = object["isSwitched"].AsBool() ? 1u : 0u;
    }
    if (Has(object, "canSwitch")) {
        screen.canSwitch = object["canSwitch"].AsBool() ? 1u : 0u;
    }
    if (Has(object, "isCloned")) {
        screen.isCloned = object["isCloned"].AsBool() ? 1u : 0u;
    }
    if (Has(object, "isEnable")) {
        screen.isEnable = object["isEnable"].AsBool() ? 1u : 0u;
    }
    if (Has(object, "isOperable")) {
        screen.isOperable = object["isOperable"].AsBool() ? 1u : 0u;
    }
    if (Has(object, "foregroundLayout") && DeserializeForegroundLayout(object, screen) != 0) {
        MEDIA_CLI_ERR("DeserializeForegroundLayout failed!");
        return -1;
    }
    if (Has(object, "floatingLayout")) {
        screen.floatingLayout = NewZeroed<NuvzOrizaLayout>();
        if (screen.floatingLayout == nullptr) {
            MEDIA_CLI_ERR("new NuvzOrizaLayout failed!");
            return -1;
        }
        if (DeserializeLayout(object["floatingLayout"], *screen.floatingLayout) != 0) {
            MEDIA_CLI_ERR("DeserializeLayout failed!");
            return -1;
        }
    }
    return 0;
}

// Allocates and fills one screen. When reading fails, the partly filled screen stays attached to
// the caller's pointer, where FreeScreenInfo finds it.
static int ReadScreen(const MediaJson& object, NuvzOrizaScreen*& screen)
{
    screen = NewZeroed<NuvzOrizaScreen>();
    if (screen == nullptr) {
        MEDIA_CLI_ERR("memory no enough!");
        return -1;
    }
    if (DeserializeScreen(object, *screen) != 0) {
        MEDIA_CLI_ERR("DeserializeScreen failed!");
        return -1;
    }
    return 0;
}

int DeserializeScreenInfo(const MediaJson& object, NuvzOrizaScreenInfo& info)
{
    if (Has(object, "primaryScreen")) {
        if (ReadScreen(object["primaryScreen"], info.primaryScreen) != 0) {
            return -1;
        }
    } else {
        // A document without a primary screen is accepted with a warning, so users of the record
        // must expect primaryScreen to be null. A missing secondary screen is not even logged.
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_WARN, "no member[primaryScreen]!");
    }
    if (Has(object, "secondaryScreen") && ReadScreen(object["secondaryScreen"], info.secondaryScreen) != 0) {
        return -1;
    }
    // Both keys are needed. SerializeScreenInfo writes the count at all times but the array only
    // for a count above zero, so its text for zero views skips this block instead of being refused
    // by the lower bound of 1.
    if (Has(object, "backgroundView") && Has(object, "backgroundViewCount")) {
        int32_t count = object["backgroundViewCount"].AsInt();
        if (count < 1 || count > NUVZ_ORIZA_MAX_BACKGROUND_VIEWS) {
            return -1;
        }
        // Stored before the entries are read, because FreeScreenInfo uses it to release the names
        // of those already filled if a later entry fails.
        info.backgroundViewCount = count;
        info.backgroundView = NewZeroedArray<NuvzOrizaBackgroundView>((size_t)count);
        if (info.backgroundView == nullptr) {
            MEDIA_CLI_ERR("memory no enough!");
            return -1;
        }
        const MediaJson& views = object["backgroundView"];
        for (int32_t i = 0; i < count; i++) {
            if (DeserializeBackgroundView(views[i], info.backgroundView[i]) != 0) {
                MEDIA_CLI_ERR("DeserializeBackgroundView failed!");
                return -1;
            }
        }
    }
    return 0;
}

// Reads one mode with the views it would show. A mode without one of the three keys, or with no
// views, becomes an empty entry and counts as success, so one such entry does not fail the list.
int DeserializeAvailableModeInfo(const MediaJson& object, NuvzOrizaAvailableMode& mode)
{
    if (!Has(object, "viewCount") || !Has(object, "mode") || !Has(object, "contentInfo")) {
        mode.mode = 0;
        mode.viewCount = 0;
        mode.contentInfo = nullptr;
        return 0;
    }
    mode.viewCount = object["viewCount"].AsUInt();
    if (mode.viewCount == 0) {
        // A mode without views is reported as mode 0, whatever mode the document names.
        mode.mode = 0;
        mode.contentInfo = nullptr;
        return 0;
    }
    mode.mode = object["mode"].AsUInt();
    mode.isEnable = object["isEnable"].AsBool();
    const MediaJson& content = object["contentInfo"];
    if (!CountFitsArray(mode.viewCount, content)) {
        MEDIA_CLI_ERR("viewCount[%u] above contentInfo size[%u]!", mode.viewCount, content.Size());
        // Cleared so that the refused record does not claim entries that were never allocated.
        mode.viewCount = 0;
        return -1;
    }
    mode.contentInfo = NewZeroedArray<NuvzOrizaViewInfo>(mode.viewCount);
    if (mode.contentInfo == nullptr) {
        MEDIA_CLI_ERR("memory not enough!");
        return -1;
    }
    for (uint32_t i = 0; i < mode.viewCount; i++) {
        // Each element wraps its data in a "viewInfo" object, hence the extra lookup before the
        // reader is called.
        if (DeserializeViewInfo(content[(int32_t)i]["viewInfo"], mode.contentInfo[i]) != 0) {
            MEDIA_CLI_ERR("deserialize view info failed!");
            return -1;
        }
    }
    return 0;
}

// Reads the modes offered for a screen, then the optional user-defined ones. A document lacking
// one of the three leading keys gives an empty layout and success.
int DeserializeAvailableLayout(const MediaJson& object, NuvzOrizaAvailableLayout& layout)
{
    if (!Has(object, "screenId") || !Has(object, "modeCount") || !Has(object, "availableModeInfo")) {
        layout.screenId = 0;
        layout.modeCount = 0;
        layout.availableModeInfo = nullptr;
        return 0;
    }
    layout.screenId = object["screenId"].AsUInt();
    uint32_t modeCount = object["modeCount"].AsUInt();
    // No offered modes ends the reading here: the screen id is kept, but user-defined layouts are
    // not looked at.
    if (modeCount == 0) {
        layout.modeCount = 0;
        return 0;
    }
    if (ReadAvailableModes(object["availableModeInfo"], modeCount, layout.availableModeInfo,
                           "deserialize available modeInfo failed!") != 0) {
        /* Entries exist only when the array was allocated. */
        layout.modeCount = layout.availableModeInfo != nullptr ? modeCount : 0;
        return -1;
    }
    layout.modeCount = modeCount;
    if (!Has(object, "userDefineLayoutCount") || !Has(object, "userDefineLayout")) {
        layout.userDefineLayoutCount = 0;
        layout.userDefineLayout = nullptr;
        return 0;
    }
    uint32_t userCount = object["userDefineLayoutCount"].AsUInt();
    if (userCount == 0) {
        layout.userDefineLayoutCount = 0;
        MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "userDefineLayoutCount == 0");
        return 0;
    }
    if (ReadAvailableModes(object["userDefineLayout"], userCount, layout.userDefineLayout,
                           "deserialize userDefineLayout failed!") != 0) {
        // The same rule as for the offered modes: the count is set only if the array exists, so
        // the release loop runs over real entries. The offered modes read earlier stay in the
        // record and are released with it.
        layout.userDefineLayoutCount = layout.userDefineLayout != nullptr ? userCount : 0;
        return -1;
    }
    layout.userDefineLayoutCount = userCount;
    MEDIA_CLI_LOG(MEDIA_CLI_LOG_INFO, "deserialize user define layout[%u] succ", userCount);
    return 0;
}

/* ---- writers ---- */

int SerializeRect(MediaJson& node, const NuvzOrizaRect& rect)
{
    node["x"] = MediaJson((int)rect.x);
    node["y"] = MediaJson((int)rect.y);
    node["width"] = MediaJson((int)rect.width);
    node["height"] = MediaJson((int)rect.height);
    return 0;
}

int SerializeApplicationInfo(MediaJson& node, const NuvzOrizaApplicationInfo& info)
{
    // A missing name is written as an empty text, since the pointer may be null. Read back, it
    // becomes an allocated empty string and no longer null.
    node["packageName"] = MediaJson(info.packageName != nullptr ? info.packageName : "");
    node["className"] = MediaJson(info.className != nullptr ? info.className : "");
    return 0;
}

int SerializeViewAttr(MediaJson& node, const NuvzOrizaViewAttr& attr)
{
    node["viewType"] = MediaJson((int)attr.viewType);
    node["scaleMode"] = MediaJson((int)attr.scaleMode);
    node["horizontalOff"] = MediaJson((int)attr.horizontalOff);
    node["verticalOff"] = MediaJson((int)attr.verticalOff);
    return 0;
}

// isDisplayReady is not written, so a record read back from this text has 0 there.
int SerializeViewInfo(MediaJson& node, const NuvzOrizaViewInfo& info)
{
    (void)SerializeViewAttr(node["viewAttr"], info.viewAttr);
    node["streamId"] = MediaJson((unsigned int)info.streamId);
    node["isLocked"] = MediaJson(info.isLocked != 0);
    return 0;
}

int SerializeView(MediaJson& node, const NuvzOrizaView& view)
{
    (void)SerializeRect(node["scaleSize"], view.scaleSize);
    node["displayAttr"] = MediaJson((int)view.displayAttr);
    node["displayRestriction"] = MediaJson((unsigned int)view.displayRestriction);
    node["renderMode"] = MediaJson((int)view.renderMode);
    (void)SerializeApplicationInfo(node["applicationInf"], view.applicationInf);
    node["taskId"] = MediaJson((int)view.taskId);
    (void)SerializeViewInfo(node["viewInfo"], view.viewInfo);
    return 0;
}

// Recursive counterpart of DeserializeLayout. Branches that are null get no key, and the reader
// turns the missing key into null again.
int SerializeLayout(MediaJson& node, const NuvzOrizaLayout& layout)
{
    node["viewId"] = MediaJson((unsigned int)layout.viewId);
    node["mode"] = MediaJson((int)layout.mode);
    if (layout.largeLayout != nullptr) {
        (void)SerializeLayout(node["largeLayout"], *layout.largeLayout);
    }
    // Without cells, all three numbers are left out. Writing them as zeros would make the reader
    // refuse the layout, because it rejects a grid with a zero in it.
    if (layout.gridNum != 0) {
        node["maxGridRow"] = MediaJson((int)layout.maxGridRow);
        node["maxGridColumn"] = MediaJson((int)layout.maxGridColumn);
        node["gridNum"] = MediaJson((int)layout.gridNum);
        uint32_t number = 0;
        for (uint32_t row = 0; row < layout.maxGridRow && layout.gridLayout != nullptr; row++) {
            NuvzOrizaLayout* const* cells = layout.gridLayout[row];
            for (uint32_t column = 0; column < layout.maxGridColumn; column++, number++) {
                // number advances for empty places too, so a cell keeps its row and column in the
                // text. For 2 rows, 3 columns and gridNum 4, the entries written are [0][0] to
                // [0][2] and [1][0].
                if (cells != nullptr && cells[column] != nullptr && number < layout.gridNum) {
                    (void)SerializeLayout(node["gridLayout"][(int32_t)row][(int32_t)column], *cells[column]);
                }
            }
        }
    }
    if (layout.content != nullptr) {
        (void)SerializeView(node["content"], *layout.content);
    }
    return 0;
}

int SerializeScreen(MediaJson& node, const NuvzOrizaScreen& screen)
{
    node["screenId"] = MediaJson((unsigned int)screen.screenId);
    node["screenWidth"] = MediaJson((unsigned int)screen.screenWidth);
    node["screenHeight"] = MediaJson((unsigned int)screen.screenHeight);
    node["isSwitched"] = MediaJson(screen.isSwitched != 0);
    node["canSwitch"] = MediaJson(screen.canSwitch != 0);
    node["isCloned"] = MediaJson(screen.isCloned != 0);
    node["isEnable"] = MediaJson(screen.isEnable != 0);
    node["isOperable"] = MediaJson(screen.isOperable != 0);
    (void)SerializeLayout(node["foregroundLayout"], screen.foregroundLayout);
    // The foreground layout above is part of the screen and is written in any case; this one is
    // optional.
    if (screen.floatingLayout != nullptr) {
        (void)SerializeLayout(node["floatingLayout"], *screen.floatingLayout);
    }
    return 0;
}

// applicationInf is written even when both names are missing, and that also makes the reader pick
// up taskId.
int SerializeBackgroundView(MediaJson& node, const NuvzOrizaBackgroundView& view)
{
    node["streamId"] = MediaJson((unsigned int)view.streamId);
    node["viewType"] = MediaJson((int)view.viewType);
    (void)SerializeApplicationInfo(node["applicationInf"], view.applicationInf);
    node["taskId"] = MediaJson((int)view.taskId);
    return 0;
}

// Either screen may be absent. The one failure is a positive view count without an array; node is
// then partly filled and should be discarded.
int SerializeScreenInfo(MediaJson& node, const NuvzOrizaScreenInfo& info)
{
    if (info.primaryScreen != nullptr) {
        (void)SerializeScreen(node["primaryScreen"], *info.primaryScreen);
    }
    if (info.secondaryScreen != nullptr) {
        (void)SerializeScreen(node["secondaryScreen"], *info.secondaryScreen);
    }
    node["backgroundViewCount"] = MediaJson((int)info.backgroundViewCount);
    if (info.backgroundViewCount > 0) {
        if (info.backgroundView == nullptr) {
            MEDIA_CLI_ERR("backgroundView is nullptr!");
            return -1;
        }
        MediaJson& views = node["backgroundView"];
        for (int32_t i = 0; i < info.backgroundViewCount; i++) {
            MediaJson entry;
            (void)SerializeBackgroundView(entry, info.backgroundView[i]);
            views[i] = entry;
        }
    }
    return 0;
}

/* ---- release ---- */

void FreeApplicationInfo(NuvzOrizaApplicationInfo& info)
{
    FreeText(info.packageName);
    FreeText(info.className);
}

// The two application names are the only memory a view owns. The view itself is released by
// whoever holds it.
void FreeView(NuvzOrizaView& view)
{
    FreeApplicationInfo(view.applicationInf);
}

void FreeBackgroundView(NuvzOrizaBackgroundView& view)
{
    FreeApplicationInfo(view.applicationInf);
}

// Releases what the layout owns but not the layout, because a foreground layout lives inside its
// screen. Each pointer is cleared, so a second call finds nothing to do.
void FreeLayout(NuvzOrizaLayout& layout)
{
    DeleteLayout(layout.largeLayout);
    FreeGrid(layout);
    if (layout.content != nullptr) {
        FreeView(*layout.content);
        delete layout.content;
        layout.content = nullptr;
    }
}

// The embedded foreground layout is only emptied, while the floating layout is emptied and
// deleted.
void FreeScreen(NuvzOrizaScreen& screen)
{
    FreeLayout(screen.foregroundLayout);
    DeleteLayout(screen.floatingLayout);
}

void FreeScreenInfo(NuvzOrizaScreenInfo& info)
{
    DeleteScreen(info.primaryScreen);
    DeleteScreen(info.secondaryScreen);
    // The array is tested before the count is used: when its allocation failed, the count is
    // already set but there are no entries.
    if (info.backgroundView != nullptr) {
        for (int32_t i = 0; i < info.backgroundViewCount; i++) {
            FreeBackgroundView(info.backgroundView[i]);
        }
        delete[] info.backgroundView;
        info.backgroundView = nullptr;
    }
}

void FreeAvailableModeInfo(NuvzOrizaAvailableMode& mode)
{
    // View information holds no pointers that the readers fill, so the array can go without
    // visiting its entries.
    delete[] mode.contentInfo;
    mode.contentInfo = nullptr;
}

// Uses the stored counts as array lengths, so modeCount and userDefineLayoutCount must not be
// changed while their arrays exist.
void FreeAvailableLayout(NuvzOrizaAvailableLayout& layout)
{
    FreeAvailableModes(layout.availableModeInfo, layout.modeCount);
    FreeAvailableModes(layout.userDefineLayout, layout.userDefineLayoutCount);
}

/* ---- flat interface ---- */

uint32_t NuvzOrizaDeserializeScreenInfo(const char* json, NuvzOrizaScreenInfo** screenInf)
{
    MEDIA_CLI_NOTE();
    if (json == nullptr || screenInf == nullptr) {
        MEDIA_CLI_ERR("param is nullptr!");
        return NUVI_MEDIA_ERR_PARAM;
    }
    MediaJson document;
    // Text that does not parse is reported as a parameter error, while text that parses but breaks
    // a layout rule gives NUVI_MEDIA_ERR_RESPONSE further down.
    if (GetJsonValue(json, document) != 0) {
        MEDIA_CLI_ERR("json parse failed!");
        return NUVI_MEDIA_ERR_PARAM;
    }
    NuvzOrizaScreenInfo* info = NewZeroed<NuvzOrizaScreenInfo>();
    if (info == nullptr) {
        MEDIA_CLI_ERR("memory no enough!");
        return NUVI_MEDIA_ERR_PARAM;
    }
    if (DeserializeScreenInfo(document, *info) != 0) {
        MEDIA_CLI_ERR("DeserializeScreenInfo failed!");
        // Frees the members only, so the record itself still needs its own delete. The caller's
        // pointer is set only after full success.
        FreeScreenInfo(*info);
        delete info;
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    *screenInf = info;
    return 0;
}

// Same course as NuvzOrizaDeserializeScreenInfo, but each failure gives -1. On success the caller
// owns the record and returns it through NuvzOrizaFreeAvailableLayoutInfo.
int DeserializeAvailableInfo(const char* json, NuvzOrizaAvailableLayout** availableInf)
{
    MEDIA_CLI_NOTE();
    if (json == nullptr || availableInf == nullptr) {
        MEDIA_CLI_ERR("param is nullptr!");
        return -1;
    }
    MediaJson document;
    if (GetJsonValue(json, document) != 0) {
        MEDIA_CLI_ERR("json parse failed!");
        return -1;
    }
    NuvzOrizaAvailableLayout* layout = NewZeroed<NuvzOrizaAvailableLayout>();
    if (layout == nullptr) {
        MEDIA_CLI_ERR("memory not enough!");
        return -1;
    }
    if (DeserializeAvailableLayout(document, *layout) != 0) {
        MEDIA_CLI_ERR("deserialize available screen failed!");
        FreeAvailableLayout(*layout);
        delete layout;
        return -1;
    }
    *availableInf = layout;
    return 0;
}

// On success the caller owns the text and must give it back through
// NuvzOrizaFreeScreenSerializedInfo, which matches the array allocation made here. On failure the
// caller's pointer is not changed.
int NuvzOrizaSerializeScreenInfo(const NuvzOrizaScreenInfo* info, char** serializedInfo)
{
    MEDIA_CLI_NOTE();
    if (info == nullptr || serializedInfo == nullptr) {
        MEDIA_CLI_ERR("param is nullptr!");
        return -1;
    }
    // The same upper limit as in the reader, so a text written here is not refused later for
    // holding too many views.
    if (info->backgroundViewCount > NUVZ_ORIZA_MAX_BACKGROUND_VIEWS) {
        MEDIA_CLI_ERR("view count is to more[%d]!", info->backgroundViewCount);
        return -1;
    }
    MediaJson document;
    if (SerializeScreenInfo(document, *info) != 0) {
        MEDIA_CLI_ERR("SerializeScreenInfo failed!");
        return -1;
    }
    // The styled string is a temporary that ends with this statement, so its characters are copied
    // into a buffer that outlives the call.
    char* text = CopyText(document.ToStyledString());
    if (text == nullptr) {
        MEDIA_CLI_ERR("memory no enough!");
        return -1;
    }
    *serializedInfo = text;
    return 0;
}

void NuvzOrizaFreeScreenSerializedInfo(char** serializedInfo)
{
    MEDIA_CLI_NOTE();
    if (serializedInfo == nullptr || *serializedInfo == nullptr) {
        MEDIA_CLI_ERR("serializedInfo is nullptr!");
        return;
    }
    // Also clears the caller's pointer, so a repeated call ends at the check above.
    FreeText(*serializedInfo);
}

void NuvzOrizaFreeScreenInfo(NuvzOrizaScreenInfo** screenInf)
{
    MEDIA_CLI_NOTE();
    if (screenInf == nullptr || *screenInf == nullptr) {
        MEDIA_CLI_ERR("screenInf is nullptr!");
        return;
    }
    // Contents first, since they are reached through the record that the next line deletes.
    FreeScreenInfo(**screenInf);
    delete *screenInf;
    *screenInf = nullptr;
}

void NuvzOrizaFreeAvailableLayoutInfo(NuvzOrizaAvailableLayout** availableInf)
{
    MEDIA_CLI_NOTE();
    if (availableInf == nullptr || *availableInf == nullptr) {
        MEDIA_CLI_ERR("availableInf is nullptr!");
        return;
    }
    // Releases both mode lists while the record with their counts still exists.
    FreeAvailableLayout(**availableInf);
    delete *availableInf;
    *availableInf = nullptr;
}

void NuvzOrizaFreeViewList(void)
{
    MEDIA_CLI_NOTE();
}

int NuvzOrizaDeserializeViewList(void)
{
    MEDIA_CLI_NOTE();
    return -1;
}
