// Parsing a 1 MB configuration-like document: libnuvi_xml (heap and session
// trees) beside tinyxml2 on the same text.
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <string>

#include "jqw_xml.h"

namespace {

struct Document {
    std::string text;
    long elements = 0;
};

const Document &ConfigDocument()
{
    static const Document doc = [] {
        Document d;
        d.text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- defaults -->\n<config version=\"3\">\n";
        d.elements = 1;
        for (int m = 0; d.text.size() < 1024 * 1024; m++) {
            d.text += "  <module name=\"MODULE_" + std::to_string(m) + "\" enabled=\"true\">\n";
            d.elements++;
            for (int i = 0; i < 12; i++) {
                d.text += "    <item key=\"KEY_" + std::to_string(i) + "\" type=\"int\" min=\"0\" max=\"65535\" "
                          "instances=\"" + std::to_string(i % 4 + 1) + "\">" + std::to_string(m * 100 + i) +
                          "</item>\n";
                d.elements++;
            }
            d.text += "    <text lang=\"en\">Value &amp; text &lt;" + std::to_string(m) + "&gt;</text>\n";
            d.text += "    <empty/>\n  </module>\n";
            d.elements += 2;
        }
        d.text += "</config>\n";
        return d;
    }();
    return doc;
}

void Report(benchmark::State &state, const Document &doc)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.text.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * doc.elements);
}

void BM_NuviXmlParse(benchmark::State &state)
{
    const Document &doc = ConfigDocument();
    std::string text = doc.text;
    for (auto _ : state) {
        JQW_XML_NODE *root = nullptr;
        if (JQW_XML_Parse(text.data(), &root) != JQW_XML_OK) {
            state.SkipWithError("parse failed");
            break;
        }
        JQW_XML_FreeNode(root);
    }
    Report(state, doc);
}
BENCHMARK(BM_NuviXmlParse)->Unit(benchmark::kMillisecond);

void BM_NuviXmlParseEx(benchmark::State &state)
{
    const Document &doc = ConfigDocument();
    std::string text = doc.text;
    for (auto _ : state) {
        JQW_XML_NODE *root = nullptr;
        if (JQW_XML_ParseEx(text.data(), &root) != JQW_XML_OK) {
            state.SkipWithError("parse failed");
            break;
        }
        JQW_XML_FreeNode(root);
    }
    Report(state, doc);
}
BENCHMARK(BM_NuviXmlParseEx)->Unit(benchmark::kMillisecond);

void BM_Tinyxml2Parse(benchmark::State &state)
{
    const Document &doc = ConfigDocument();
    for (auto _ : state) {
        tinyxml2::XMLDocument xml;
        if (xml.Parse(doc.text.data(), doc.text.size()) != tinyxml2::XML_SUCCESS) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(xml.RootElement());
    }
    Report(state, doc);
}
BENCHMARK(BM_Tinyxml2Parse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
