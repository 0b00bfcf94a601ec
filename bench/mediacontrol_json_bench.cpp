// Parse and styled output of media-control JSON documents through MediaJson,
// beside raw jsoncpp on the same texts. Two documents: a screen-information
// layout document of about 27 KB (two screens with 3x3 grid layouts and
// background views), the same with ten times the background views (about
// 119 KiB), and the RTP transmission parameter document.
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "bench_main.h"
#include "media_json.h"

namespace {

// Builds one view whose position, names and ids all follow from n, so that no two views in a
// document are alike. The rectangle walks a 3x3 grid of 640x360 tiles: n = 4 gives x = 4 % 3 * 640
// = 640 and y = 4 / 3 % 3 * 360 = 360, with task 1004.
Json::Value View(unsigned n)
{
    Json::Value v;
    Json::Value& rect = v["scaleSize"];
    rect["x"] = static_cast<int>(n % 3) * 640;
    rect["y"] = static_cast<int>(n / 3 % 3) * 360;
    rect["width"] = 640;
    rect["height"] = 360;
    v["displayAttr"] = 1;
    v["displayRestriction"] = 0u;
    v["renderMode"] = 0;
    v["applicationInf"]["packageName"] = "com.varnok.pontivar.view" + std::to_string(n);
    v["applicationInf"]["className"] = "MainActivity";
    v["taskId"] = static_cast<int>(1000 + n);
    Json::Value& info = v["viewInfo"];
    info["viewAttr"]["viewType"] = 0x101;
    info["viewAttr"]["scaleMode"] = 1;
    info["viewAttr"]["horizontalOff"] = 0;
    info["viewAttr"]["verticalOff"] = 0;
    // Unsigned on purpose: 0x80000000 is 2147483648, one past the largest int32, so a reader has
    // to take this member as unsigned.
    info["streamId"] = 0x80000000u + n;
    info["isLocked"] = false;
    return v;
}

Json::Value Cell(unsigned n)
{
    Json::Value cell;
    cell["viewId"] = n;
    cell["mode"] = 256;  // FULL
    cell["content"] = View(n);
    return cell;
}

// Numbers its views from base: the layout itself takes base, the nine cells base + 1 to base + 9,
// and the large cell base + 20. With base 100 that is 100, 101 to 109, and 120.
Json::Value GridLayout(unsigned base)
{
    Json::Value layout;
    layout["viewId"] = base;
    layout["mode"] = 1536;  // GALLERY
    layout["maxGridRow"] = 3;
    layout["maxGridColumn"] = 3;
    layout["gridNum"] = 9;
    for (unsigned r = 0; r < 3; r++) {
        for (unsigned c = 0; c < 3; c++) {
            // Indexing a null Json::Value with an unsigned number turns it into an array and grows
            // it, so neither the rows nor the cells need creating first.
            layout["gridLayout"][r][c] = Cell(base + 1 + r * 3 + c);
        }
    }
    layout["largeLayout"] = Cell(base + 20);
    return layout;
}

Json::Value Screen(unsigned id)
{
    Json::Value s;
    s["screenId"] = id;
    s["screenWidth"] = 1920u;
    s["screenHeight"] = 1080u;
    s["isSwitched"] = false;
    s["canSwitch"] = true;
    s["isCloned"] = false;
    s["isEnable"] = true;
    s["isOperable"] = true;
    // Steps of 100 per screen keep view ids apart: screen 1 uses 100 to 120 and 150, screen 2 uses
    // 200 to 220 and 250.
    s["foregroundLayout"] = GridLayout(id * 100);
    s["floatingLayout"] = Cell(id * 100 + 50);
    return s;
}

std::string LayoutDocument(int backgroundViews)
{
    Json::Value doc;
    doc["primaryScreen"] = Screen(1);
    doc["secondaryScreen"] = Screen(2);
    // The count is a member of its own beside the array, so it must equal the number of entries
    // the loop appends. With zero views the array member is absent altogether.
    doc["backgroundViewCount"] = backgroundViews;
    for (int i = 0; i < backgroundViews; i++) {
        Json::Value bg;
        bg["streamId"] = 0x90000000u + static_cast<unsigned>(i);
        bg["viewType"] = 0x200;
        bg["applicationInf"]["packageName"] = "com.varnok.background" + std::to_string(i);
        bg["applicationInf"]["className"] = "BackgroundService";
        bg["taskId"] = 2000 + i;
        doc["backgroundView"].append(bg);
    }
    // Styled output is indented, so the document sizes include that white space and the parsers
    // have to skip it.
    return doc.toStyledString();
}

std::string RtpParamDocument()
{
    Json::Value doc;
    doc["maxChannelBandwidth"] = 8192u;
    doc["userContextId"] = 3u;
    doc["localRtp"]["addressStr"] = "192.168.10.25";
    doc["localRtcp"]["addressStr"] = "192.168.10.25";
    doc["localRtp"]["port"] = 50000;
    doc["localRtcp"]["port"] = 50001;
    doc["payload"] = 106;
    doc["remoteRtp"]["addressStr"] = "192.168.10.80";
    doc["remoteRtcp"]["addressStr"] = "192.168.10.80";
    doc["remoteRtp"]["port"] = 6000;
    doc["remoteRtcp"]["port"] = 6001;
    doc["recvMode"] = 1;
    doc["isAutoRemoteAddress"] = false;
    return doc.toStyledString();
}

// The first call builds all three texts, whichever is asked for, and later calls return the same
// strings. The benchmarks therefore call it ahead of their timed loops, and may hold the reference
// for the whole run.
const std::string& Doc(int which)
{
    static const std::string layout = LayoutDocument(54);
    static const std::string rtp = RtpParamDocument();
    static const std::string large = LayoutDocument(536);
    return which == 0 ? layout : which == 1 ? rtp : large;
}

// Call this after the timed loop, because the byte total multiplies the finished iterations by the
// document size. The argument indexes names directly, so it must be 0, 1 or 2.
void Label(benchmark::State& state, int which)
{
    static const char* const names[] = { "layout ", "rtp ", "large layout " };
    state.SetLabel(names[which] + std::to_string(Doc(which).size()) + " B");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Doc(which).size()));
}

// The MediaJson is created and destroyed within the iteration, so the time covers building the
// tree and releasing it as well as reading the text.
void BM_Parse_MediaJson(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    const std::string& text = Doc(which);
    for (auto _ : state) {
        MediaJson j;
        if (GetJsonValue(text, j) != 0) {
            state.SkipWithError("parse failed");
        }
        benchmark::DoNotOptimize(j);
    }
    Label(state, which);
}

void BM_Parse_Jsoncpp(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    const std::string& text = Doc(which);
    for (auto _ : state) {
        // The builder and reader are made anew for each parse, so their setup is part of the
        // measured cost here.
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value v;
        std::string errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &v, &errors)) {
            state.SkipWithError("parse failed");
        }
        benchmark::DoNotOptimize(v);
    }
    Label(state, which);
}

// Parses once outside the loop and then writes the same tree repeatedly. The throughput is based
// on the size of the input document, not on the length of the string written.
void BM_Styled_MediaJson(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    MediaJson j;
    if (GetJsonValue(Doc(which), j) != 0) {
        state.SkipWithError("parse failed");
        return;
    }
    for (auto _ : state) {
        std::string out = j.ToStyledString();
        benchmark::DoNotOptimize(out);
    }
    Label(state, which);
}

void BM_Styled_Jsoncpp(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    const std::string& text = Doc(which);
    if (!reader->parse(text.data(), text.data() + text.size(), &v, &errors)) {
        state.SkipWithError("parse failed");
        return;
    }
    for (auto _ : state) {
        // The returned string is new in each iteration, so its allocation and release are timed
        // along with the formatting.
        std::string out = v.toStyledString();
        benchmark::DoNotOptimize(out);
    }
    Label(state, which);
}

}  // namespace

// Argument 0: the layout document; 1: the RTP parameter document; 2: the
// layout document with 536 background views (about 119 KiB), to show that the
// cost per byte stays flat.
BENCHMARK(BM_Parse_MediaJson)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Parse_Jsoncpp)->Arg(0)->Arg(1)->Arg(2);
// The styled runs take only the first two documents; the large layout is used for parsing alone.
BENCHMARK(BM_Styled_MediaJson)->Arg(0)->Arg(1);
BENCHMARK(BM_Styled_Jsoncpp)->Arg(0)->Arg(1);

NUVI_BENCH_MAIN();
