// Layout JSON of the media-control client: reading and writing a
// screen-information document, beside jsoncpp parsing the same text alone.
#include <benchmark/benchmark.h>

#include <json/json.h>

#include <memory>
#include <string>

#include "bench_main.h"
#include "layout_json.h"

namespace {

// Two screens, a 2 x 2 gallery with content in every cell, eight background views.
std::string ScreenDocument()
{
    std::string cell = "{\"viewId\":1,\"mode\":256,\"content\":{\"scaleSize\":{\"x\":0,\"y\":0,\"width\":960,"
                       "\"height\":540},\"displayAttr\":1,\"renderMode\":0,\"taskId\":3,\"applicationInf\":"
                       "{\"packageName\":\"com.example.app\",\"className\":\"Main\"},\"viewInfo\":{\"streamId\":"
                       "268500992,\"isLocked\":false,\"viewAttr\":{\"viewType\":257,\"scaleMode\":1}}}}";
    std::string grid = "{\"viewId\":0,\"mode\":1536,\"maxGridRow\":2,\"maxGridColumn\":2,\"gridNum\":4,"
                       "\"gridLayout\":[[" + cell + "," + cell + "],[" + cell + "," + cell + "]]}";
    std::string screen = "{\"screenId\":1,\"screenWidth\":1920,\"screenHeight\":1080,\"isEnable\":true,"
                         "\"foregroundLayout\":" + grid + ",\"floatingLayout\":" + cell + "}";
    std::string views;
    for (int i = 0; i < 8; i++) {
        views += std::string(i ? "," : "") + "{\"streamId\":" + std::to_string(i) +
                 ",\"viewType\":512,\"applicationInf\":{\"packageName\":\"p\",\"className\":\"c\"},\"taskId\":1}";
    }
    return "{\"primaryScreen\":" + screen + ",\"secondaryScreen\":" + screen +
           ",\"backgroundViewCount\":8,\"backgroundView\":[" + views + "]}";
}

void BM_DeserializeScreenInfo(benchmark::State& state)
{
    const std::string text = ScreenDocument();
    for (auto _ : state) {
        NuvzOrizaScreenInfo* info = nullptr;
        if (NuvzOrizaDeserializeScreenInfo(text.c_str(), &info) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        NuvzOrizaFreeScreenInfo(&info);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DeserializeScreenInfo);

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
            break;
        }
        NuvzOrizaFreeScreenSerializedInfo(&out);
    }
    NuvzOrizaFreeScreenInfo(&info);
}
BENCHMARK(BM_SerializeScreenInfo);

// Baseline: jsoncpp parsing the same document into its own tree.
void BM_JsoncppParseOnly(benchmark::State& state)
{
    const std::string text = ScreenDocument();
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (auto _ : state) {
        Json::Value root;
        std::string errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JsoncppParseOnly);

} // namespace

NUVI_BENCH_MAIN();
