// libnuvi_xml beside tinyxml2 in one run: parsing a 1 MiB configuration-like
// document (heap and session trees), writing it back to text, and parsing one
// element with 40 000 attributes. After the runs a table gives each of our
// times over tinyxml2's on the same work (CPU time per iteration; the median
// with --benchmark_repetitions).
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_main.h"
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

// One element with 40 000 attributes (about 0.6 MiB).
const Document &ManyAttributesDocument()
{
    static const Document doc = [] {
        Document d;
        d.text = "<element";
        for (int i = 0; i < 40000; i++) {
            d.text += " attribute" + std::to_string(i) + "=\"value " + std::to_string(i) + "\"";
        }
        d.text += "/>";
        d.elements = 40000; // attributes
        return d;
    }();
    return doc;
}

void Report(benchmark::State &state, const Document &doc)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.text.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * doc.elements);
}

template <bool Session>
void NuviParse(benchmark::State &state, const Document &doc)
{
    std::string text = doc.text;
    for (auto _ : state) {
        JQW_XML_NODE *root = nullptr;
        if ((Session ? JQW_XML_ParseEx(text.data(), &root) : JQW_XML_Parse(text.data(), &root)) != JQW_XML_OK) {
            state.SkipWithError("parse failed");
            break;
        }
        JQW_XML_FreeNode(root);
    }
    Report(state, doc);
}

void Tinyxml2Parse(benchmark::State &state, const Document &doc)
{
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

void BM_NuviXmlParse(benchmark::State &state)
{
    NuviParse<false>(state, ConfigDocument());
}
BENCHMARK(BM_NuviXmlParse)->Unit(benchmark::kMillisecond);

void BM_NuviXmlParseEx(benchmark::State &state)
{
    NuviParse<true>(state, ConfigDocument());
}
BENCHMARK(BM_NuviXmlParseEx)->Unit(benchmark::kMillisecond);

void BM_Tinyxml2Parse(benchmark::State &state)
{
    Tinyxml2Parse(state, ConfigDocument());
}
BENCHMARK(BM_Tinyxml2Parse)->Unit(benchmark::kMillisecond);

// Writing the parsed 1 MiB document back to text in memory.
void BM_NuviXmlWrite(benchmark::State &state)
{
    std::string text = ConfigDocument().text;
    JQW_XML_NODE *root = nullptr;
    if (JQW_XML_ParseEx(text.data(), &root) != JQW_XML_OK) {
        state.SkipWithError("parse failed");
        return;
    }
    size_t written = 0;
    for (auto _ : state) {
        char *out = nullptr;
        if (JQW_XML_Transform(root, &out) != JQW_XML_OK || out == nullptr) {
            state.SkipWithError("transform failed");
            break;
        }
        benchmark::DoNotOptimize(out);
        written = strlen(out);
        JQW_XML_FreeMem(out);
    }
    JQW_XML_FreeNode(root);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(written));
}
BENCHMARK(BM_NuviXmlWrite)->Unit(benchmark::kMillisecond);

template <bool Compact>
void Tinyxml2Write(benchmark::State &state)
{
    tinyxml2::XMLDocument xml;
    if (xml.Parse(ConfigDocument().text.data(), ConfigDocument().text.size()) != tinyxml2::XML_SUCCESS) {
        state.SkipWithError("parse failed");
        return;
    }
    size_t written = 0;
    for (auto _ : state) {
        tinyxml2::XMLPrinter printer(nullptr, Compact);
        xml.Print(&printer);
        benchmark::DoNotOptimize(printer.CStr());
        written = static_cast<size_t>(printer.CStrSize()) - 1;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(written));
}

// tinyxml2's printer as it is usually used: indented, one element a line.
void BM_Tinyxml2Write(benchmark::State &state)
{
    Tinyxml2Write<false>(state);
}
BENCHMARK(BM_Tinyxml2Write)->Unit(benchmark::kMillisecond);

// Without indentation and line feeds: fewer bytes than either of the above.
void BM_Tinyxml2WriteCompact(benchmark::State &state)
{
    Tinyxml2Write<true>(state);
}
BENCHMARK(BM_Tinyxml2WriteCompact)->Unit(benchmark::kMillisecond);

void BM_NuviXmlParseManyAttributes(benchmark::State &state)
{
    NuviParse<false>(state, ManyAttributesDocument());
}
BENCHMARK(BM_NuviXmlParseManyAttributes)->Unit(benchmark::kMillisecond);

void BM_NuviXmlParseExManyAttributes(benchmark::State &state)
{
    NuviParse<true>(state, ManyAttributesDocument());
}
BENCHMARK(BM_NuviXmlParseExManyAttributes)->Unit(benchmark::kMillisecond);

void BM_Tinyxml2ParseManyAttributes(benchmark::State &state)
{
    Tinyxml2Parse(state, ManyAttributesDocument());
}
BENCHMARK(BM_Tinyxml2ParseManyAttributes)->Unit(benchmark::kMillisecond);

// Console output as usual, and the CPU time of every plain run kept by name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // With repetitions the median stands for the benchmark.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && (run.run_type == Run::RT_Iteration || median)) {
                cpu_[run.run_name.str()] = run.GetAdjustedCPUTime();
                unit_[run.run_name.str()] = benchmark::GetTimeUnitString(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        static const struct {
            const char *ours;
            const char *theirs;
            const char *target;
        } pairs[] = {
            {"BM_NuviXmlParse", "BM_Tinyxml2Parse", "1.3"},
            {"BM_NuviXmlParseEx", "BM_Tinyxml2Parse", "1.3"},
            {"BM_NuviXmlWrite", "BM_Tinyxml2Write", "1.5"},
            {"BM_NuviXmlWrite", "BM_Tinyxml2WriteCompact", "1.5"},
            {"BM_NuviXmlParseManyAttributes", "BM_Tinyxml2ParseManyAttributes", ""},
            {"BM_NuviXmlParseExManyAttributes", "BM_Tinyxml2ParseManyAttributes", ""},
        };
        std::printf("\n%-32s %12s   %-32s %12s %7s %7s\n", "libnuvi_xml", "CPU", "tinyxml2", "CPU", "ratio",
                    "target");
        for (const auto &p : pairs) {
            auto ours = cpu_.find(p.ours);
            auto theirs = cpu_.find(p.theirs);
            if (ours == cpu_.end() || theirs == cpu_.end() || theirs->second <= 0) {
                continue; // filtered out or failed
            }
            std::printf("%-32s %9.3f %-2s   %-32s %9.3f %-2s %7.3g %7s\n", p.ours, ours->second,
                        unit_.at(p.ours).c_str(), p.theirs, theirs->second, unit_.at(p.theirs).c_str(),
                        ours->second / theirs->second, p.target);
        }
    }

private:
    std::map<std::string, double> cpu_;
    std::map<std::string, std::string> unit_;
};

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter;
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    reporter.PrintRatios();
    return result;
}
