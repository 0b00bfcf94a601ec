// libnuvi_xml beside tinyxml2 in one run: parsing a 1 MiB configuration-like
// document (heap and session trees), writing it back to text, and parsing one
// element with 40 000 attributes. Each of our cases is interleaved with
// tinyxml2's on the same work repetition by repetition (bench_pair.h); the
// ratio is our CPU time per operation over tinyxml2's (targets: parse 1.3,
// write 1.5). Every parse is checked by counting the tree's elements (or the
// attributes) against the document's, every write by parsing its text again.
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <time.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_pair.h"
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

constexpr int kOpsPerRepetition = 8;
// tinyxml2 takes seconds over the 40 000 attributes (its look for a repeated
// name is quadratic): one parse a repetition there, and fewer repetitions.
constexpr int kManyAttributesRepetitions = 3;

double ThreadCpuSeconds()
{
    struct timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// ops runs of op (false: failed, *error set), then check on the last one's
// result, off the clock; CPU milliseconds per run.
bool Repetition(const std::function<bool(std::string *)> &op, const std::function<bool(std::string *)> &check,
                bench::Figures *figures, std::string *error, int ops = kOpsPerRepetition)
{
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < ops; ++i) {
        if (!op(error)) {
            return false;
        }
    }
    const double seconds = ThreadCpuSeconds() - start;
    if (!check(error)) {
        return false;
    }
    (*figures)["cpu_ms_per_op"] = seconds * 1e3 / ops;
    return true;
}

// What a parse must give: the elements of the document, or the attributes of
// its one element.
enum class Count { Elements, Attributes };

long CountNuvi(const JQW_XML_NODE *node, Count what)
{
    long n = 0;
    for (; node != nullptr; node = node->next) {
        if (what == Count::Elements) {
            ++n;
        } else {
            for (const JQW_XML_NODE *attr = node->firstAttr; attr != nullptr; attr = attr->next) {
                ++n;
            }
        }
        n += CountNuvi(node->firstChild, what);
    }
    return n;
}

long CountTinyxml2(const tinyxml2::XMLElement *element, Count what)
{
    long n = 0;
    for (; element != nullptr; element = element->NextSiblingElement()) {
        if (what == Count::Elements) {
            ++n;
        } else {
            for (const tinyxml2::XMLAttribute *attr = element->FirstAttribute(); attr != nullptr; attr = attr->Next()) {
                ++n;
            }
        }
        n += CountTinyxml2(element->FirstChildElement(), what);
    }
    return n;
}

int OpsFor(Count what)
{
    return what == Count::Attributes ? 1 : kOpsPerRepetition;
}

bool CountIs(long got, const Document &doc, const char *what, std::string *error)
{
    if (got != doc.elements) {
        *error = std::string(what) + " gave " + std::to_string(got) + " of " + std::to_string(doc.elements);
        return false;
    }
    return true;
}

// Text parsed again by tinyxml2 (a writer's check).
bool TextHolds(const char *text, size_t length, const Document &doc, std::string *error)
{
    tinyxml2::XMLDocument xml;
    if (xml.Parse(text, length) != tinyxml2::XML_SUCCESS) {
        *error = "the written text does not parse";
        return false;
    }
    return CountIs(CountTinyxml2(xml.RootElement(), Count::Elements), doc, "the written text", error);
}

// One parse with libnuvi_xml into a heap tree or a session tree.
bench::Side NuviParse(bool session, const Document &doc, Count what)
{
    return [session, &doc, what](bench::Figures *figures, std::string *error) {
        std::string text;
        JQW_XML_NODE *root = nullptr;
        const auto op = [&](std::string *why) {
            if (root != nullptr) {
                JQW_XML_FreeNode(root);
                root = nullptr;
            }
            text = doc.text;  // the parser works in place
            if ((session ? JQW_XML_ParseEx(text.data(), &root) : JQW_XML_Parse(text.data(), &root)) != JQW_XML_OK) {
                *why = "parse failed";
                return false;
            }
            return true;
        };
        const auto check = [&](std::string *why) { return CountIs(CountNuvi(root, what), doc, "the parse", why); };
        const bool ok = Repetition(op, check, figures, error, OpsFor(what));
        if (root != nullptr) {
            JQW_XML_FreeNode(root);
        }
        return ok;
    };
}

bench::Side Tinyxml2Parse(const Document &doc, Count what)
{
    return [&doc, what](bench::Figures *figures, std::string *error) {
        std::unique_ptr<tinyxml2::XMLDocument> xml;
        const auto op = [&](std::string *why) {
            xml.reset();
            xml = std::make_unique<tinyxml2::XMLDocument>();
            if (xml->Parse(doc.text.data(), doc.text.size()) != tinyxml2::XML_SUCCESS) {
                *why = "parse failed";
                return false;
            }
            return true;
        };
        const auto check = [&](std::string *why) {
            return CountIs(CountTinyxml2(xml->RootElement(), what), doc, "the parse", why);
        };
        return Repetition(op, check, figures, error, OpsFor(what));
    };
}

// Runs ours (A) against tinyxml2 (B) on one work.
void RunAgainstTinyxml2(benchmark::State &state, const bench::Side &ours, const bench::Side &theirs,
                        int repetitions = bench::Pair().repetitions)
{
    bench::Pair pair;
    pair.repetitions = repetitions;
    pair.nameA = "nuvi";
    pair.a = ours;
    pair.nameB = "tinyxml2";
    pair.b = theirs;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}

void BM_NuviXmlParseVsTinyxml2(benchmark::State &state)
{
    const Document &doc = ConfigDocument();
    RunAgainstTinyxml2(state, NuviParse(false, doc, Count::Elements), Tinyxml2Parse(doc, Count::Elements));
}
BENCHMARK(BM_NuviXmlParseVsTinyxml2)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NuviXmlParseExVsTinyxml2(benchmark::State &state)
{
    const Document &doc = ConfigDocument();
    RunAgainstTinyxml2(state, NuviParse(true, doc, Count::Elements), Tinyxml2Parse(doc, Count::Elements));
}
BENCHMARK(BM_NuviXmlParseExVsTinyxml2)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NuviXmlParseManyAttributesVsTinyxml2(benchmark::State &state)
{
    const Document &doc = ManyAttributesDocument();
    RunAgainstTinyxml2(state, NuviParse(false, doc, Count::Attributes), Tinyxml2Parse(doc, Count::Attributes),
                       kManyAttributesRepetitions);
}
BENCHMARK(BM_NuviXmlParseManyAttributesVsTinyxml2)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NuviXmlParseExManyAttributesVsTinyxml2(benchmark::State &state)
{
    const Document &doc = ManyAttributesDocument();
    RunAgainstTinyxml2(state, NuviParse(true, doc, Count::Attributes), Tinyxml2Parse(doc, Count::Attributes),
                       kManyAttributesRepetitions);
}
BENCHMARK(BM_NuviXmlParseExManyAttributesVsTinyxml2)->Iterations(1)->Unit(benchmark::kMillisecond);

// Writing the parsed 1 MiB document back to text in memory, against
// tinyxml2's printer indented (one element a line, as it is usually used;
// range 0) and compact (fewer bytes than either; range 1).
void BM_NuviXmlWriteVsTinyxml2(benchmark::State &state)
{
    const bool compact = state.range(0) != 0;
    const Document &doc = ConfigDocument();
    std::string text = doc.text;
    JQW_XML_NODE *root = nullptr;
    tinyxml2::XMLDocument xml;
    if (JQW_XML_ParseEx(text.data(), &root) != JQW_XML_OK ||
        xml.Parse(doc.text.data(), doc.text.size()) != tinyxml2::XML_SUCCESS) {
        state.SkipWithError("parse failed");
        JQW_XML_FreeNode(root);
        return;
    }
    const bench::Side ours = [&](bench::Figures *figures, std::string *error) {
        char *out = nullptr;
        const auto op = [&](std::string *why) {
            JQW_XML_FreeMem(out);
            out = nullptr;
            if (JQW_XML_Transform(root, &out) != JQW_XML_OK || out == nullptr) {
                *why = "transform failed";
                return false;
            }
            return true;
        };
        const auto check = [&](std::string *why) { return TextHolds(out, strlen(out), doc, why); };
        const bool ok = Repetition(op, check, figures, error);
        JQW_XML_FreeMem(out);
        return ok;
    };
    const bench::Side theirs = [&](bench::Figures *figures, std::string *error) {
        std::unique_ptr<tinyxml2::XMLPrinter> printer;
        const auto op = [&](std::string *) {
            printer.reset();
            printer = std::make_unique<tinyxml2::XMLPrinter>(nullptr, compact);
            xml.Print(printer.get());
            return true;
        };
        const auto check = [&](std::string *why) {
            return TextHolds(printer->CStr(), static_cast<size_t>(printer->CStrSize()) - 1, doc, why);
        };
        return Repetition(op, check, figures, error);
    };
    RunAgainstTinyxml2(state, ours, theirs);
    JQW_XML_FreeNode(root);
}
BENCHMARK(BM_NuviXmlWriteVsTinyxml2)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
