// The mirror sound tests' readings (pc_mirror_sound_support.h).
#include "pc_mirror_sound_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "aud_test_ssh.h"
#include "nuvi_testing.h"

// The audio server's debug commands (its exports; a forwarder named as an
// engine handler has the server's symbol, "AudSer" and its name).
extern "C" {
// Turns recorded samples and the audio engine's debug pages into figures that the sound tests can
// compare. The recording side works on plain vectors of samples at kRate: it cuts a range into
// fixed windows or blocks, takes a reading from each, and sums them up as medians, spans or
// counts. The engine side runs a debug command with standard output silenced, gathers the text
// sent to its session, and picks numbers out of that text by cell name or column line.
// ReadDecodeSite ties these steps together, finding the site in the overview first, since its
// number is the argument of the later commands.
unsigned AudDbgGetDecSite(unsigned argc, char **argv, unsigned session, unsigned channel)
    __asm__("AudSerAudDbgGetDecSite");
unsigned AudDbgGetAjbInfo(unsigned argc, char **argv, unsigned session, unsigned channel)
    __asm__("AudSerAudDbgGetAjbInfo");
unsigned AudDbgGetDecZovEVEInfo(unsigned argc, char **argv, unsigned session, unsigned channel)
    __asm__("AudSerAudDbgGetDecZovEVEInfo");
unsigned AudDbgGetJittInfo(unsigned argc, char **argv, unsigned session, unsigned channel)
    __asm__("AudSerAudDbgGetJittInfo");
unsigned AudSerDbgGetStreamTaskInfo(unsigned argc, char **argv, unsigned session, unsigned channel);
}

namespace mirror_sound {

namespace {

// Marks the texts that belong to commands run here; EngineDebug passes it to the handler and then
// keeps only texts sent to this session.
constexpr unsigned kSession = 0x50D;
constexpr size_t kToneWindow = kRate / 5;  // 200 ms
constexpr size_t kBlock = kRate / 1000;    // 1 ms
constexpr double kPi = 3.14159265358979323846;

// The frequency of x[from, to) from its rising zero crossings; 0 below two.
double Frequency(const std::vector<double> &x, size_t from, size_t to)
{
    // Negative means no crossing yet; a real position is never negative, as the loop starts at
    // sample 1 or later.
    double first = -1;
    double last = -1;
    long crossings = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            // A straight line between the two samples places the crossing between them: -0.2
            // followed by 0.6 crosses a quarter of a sample after the first. Whole sample
            // positions would make the frequency coarser.
            const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            first = first < 0 ? at : first;
            last = at;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods, so a single crossing gives no frequency.
    return crossings > 1 ? static_cast<double>(crossings - 1) * kRate / (last - first) : 0;
}

// Takes its own copy because nth_element reorders it. With an even count the upper of the two
// middle values is returned: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v)
{
    if (v.empty()) {
        return 0;
    }
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Both ranges are half open, so a span that ends exactly at from, or starts exactly at to, does
// not touch.
bool Touches(size_t from, size_t to, const std::vector<Span> &spans)
{
    for (const Span &s : spans) {
        if (s.at < to && s.end() > from) {
            return true;
        }
    }
    return false;
}

// Runs fn with the process's standard output sent nowhere: the engine's
// pages also go there.
template <typename Fn>
void Quietly(Fn fn)
{
    // Text already buffered must leave before the switch, or it would be lost in /dev/null. The
    // flush after fn does the reverse, so that fn's buffered text does not appear once the output
    // is restored. The descriptor is the whole process's: what other threads print meanwhile is
    // lost too.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) {
        (void)dup2(null, STDOUT_FILENO);
    }
    fn();
    std::fflush(stdout);
    if (saved >= 0 && null >= 0) {
        (void)dup2(saved, STDOUT_FILENO);
    }
    for (int fd : {saved, null}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// The numbers of the line under a table's column line; empty without it.
std::vector<long> RowUnder(const std::string &page, const std::string &header)
{
    std::vector<long> out;
    const size_t at = page.find(header);
    const size_t line = at == std::string::npos ? std::string::npos : page.find('\n', at);
    if (line == std::string::npos) {
        return out;
    }
    // On a last line without a newline the length comes out larger than the page, and substr cuts
    // it to what is there. Reading then stops at the first word that is no number.
    std::istringstream row(page.substr(line + 1, page.find('\n', line + 1) - line - 1));
    for (long v; row >> v;) {
        out.push_back(v);
    }
    return out;
}

}  // namespace

Tone MeasureTone(const std::vector<double> &x, size_t from, size_t to, const std::vector<Span> &skip)
{
    Tone t;
    to = std::min(to, x.size());
    std::vector<double> hz;
    std::vector<double> dbfs;
    // Only whole windows count; a tail shorter than 200 ms is ignored, and a range too short for
    // one window returns the default Tone.
    for (size_t at = from; at + kToneWindow <= to; at += kToneWindow) {
        if (Touches(at, at + kToneWindow, skip)) {
            continue;
        }
        double sum = 0;
        for (size_t i = at; i < at + kToneWindow; ++i) {
            sum += x[i] * x[i];
        }
        hz.push_back(Frequency(x, at, at + kToneWindow));
        // The root of twice the mean square is a sine's peak: a peak of 0.25 has a mean square of
        // 0.03125 and reads as -12.04 dBFS. The floor keeps silence from reaching log10(0) and
        // reads as -180.
        dbfs.push_back(20.0 * std::log10(std::max(std::sqrt(2.0 * sum / kToneWindow), 1e-9)));
    }
    if (hz.empty()) {
        return t;
    }
    t.hz = Median(hz);
    t.dbfs = Median(dbfs);
    t.windows = hz.size();
    for (double f : hz) {
        t.offWindows += std::fabs(f - t.hz) > 2.0 ? 1 : 0;
    }
    return t;
}

// A sine of 660 Hz reaches its peak magnitude every 0.76 ms, so each 1 ms block of an intact tone
// holds one and stays above a threshold well below the peak. Blocks are counted from from, and a
// last partial block is not looked at.
std::vector<Span> Dropouts(const std::vector<double> &x, size_t from, size_t to, double threshold)
{
    std::vector<Span> out;
    to = std::min(to, x.size());
    for (size_t at = from; at + kBlock <= to; at += kBlock) {
        double peak = 0;
        for (size_t i = at; i < at + kBlock; ++i) {
            peak = std::max(peak, std::fabs(x[i]));
        }
        if (peak >= threshold) {
            continue;
        }
        // Extends the previous span only when it ends where this block starts; one loud block
        // between two quiet ones gives two spans.
        if (!out.empty() && out.back().end() == at) {
            out.back().length += kBlock;
        } else {
            out.push_back({at, kBlock});
        }
    }
    return out;
}

size_t PhaseJumps(const std::vector<double> &x, size_t from, size_t to, double hz, double amplitude, double limit,
                  double *worst)
{
    // Whole periods in a window: a tone of 660 Hz at 48 kHz has 11 in 800
    // samples, so the sine and cosine sums do not leak into each other.
    const size_t window = static_cast<size_t>(std::lround(11.0 * kRate / hz));
    const double w = 2.0 * kPi * hz / kRate;
    size_t jumps = 0;
    bool have = false;
    double last = 0;
    *worst = 0;
    to = std::min(to, x.size());
    // Windows overlap by half, so one jump can show in more than one comparison and be counted
    // twice.
    for (size_t at = from; at + window <= to; at += window / 2) {
        double i = 0;
        double q = 0;
        for (size_t n = at; n < at + window; ++n) {
            // The angle uses n, the place in the whole recording, not the place in the window. A
            // steady tone therefore keeps its phase from window to window, while one missing
            // sample at 660 Hz shifts it by 0.086 rad.
            i += x[n] * std::cos(w * static_cast<double>(n));
            q += x[n] * std::sin(w * static_cast<double>(n));
        }
        if (2.0 * std::sqrt(i * i + q * q) / static_cast<double>(window) < amplitude / 2) {
            // Forgets the phase from before the gap, so the next loud window only sets a new
            // reference.
            have = false;
            continue;
        }
        const double phase = std::atan2(q, i);
        if (have) {
            double d = std::fabs(phase - last);
            // Takes the short way round the circle: phases of 3.1 and -3.1 differ by 6.2 as
            // numbers, but by only 0.08 as angles.
            d = d > kPi ? 2 * kPi - d : d;
            *worst = std::max(*worst, d);
            jumps += d > limit ? 1 : 0;
        }
        have = true;
        last = phase;
    }
    return jumps;
}

void KeepWav(const std::string &path, const std::vector<double> &x)
{
    std::string b = "RIFF0000WAVEfmt ";
    // Appends the low n bytes of v, least significant first, as WAV fields need.
    const auto le = [&b](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            b.push_back(static_cast<char>(v >> (8 * i)));
        }
    };
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(kRate, 4);
    le(kRate * 2, 4);
    le(2, 2);
    le(16, 2);
    b += "data";
    le(static_cast<uint32_t>(x.size() * 2), 4);
    for (double v : x) {
        // Clamped before scaling, so a sample beyond full scale stays at 32767 or -32767 instead
        // of wrapping round in 16 bits.
        le(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::max(-1.0, std::min(1.0, v)) * 32767))), 2);
    }
    // The RIFF size leaves out its own eight leading bytes and is known only now; it replaces the
    // four placeholder zeros. One second of sound gives 36 + 96000 = 96036.
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(&b[4], &riff, 4);  // little-endian host
    nuvi::testing::WriteFile(path, b);
}

// An unknown command returns false before result or text is touched. Otherwise text is replaced,
// not appended to, so a caller that needs several pages joins them itself.
bool EngineDebug(const std::string &command, const std::vector<std::string> &args, unsigned *result,
                 std::string *text)
{
    using Handler = unsigned (*)(unsigned, char **, unsigned, unsigned);
    const struct {
        const char *name;
        Handler handler;
    } kCommands[] = {
        {"GetDecSite", AudDbgGetDecSite},
        {"GetAjbInfo", AudDbgGetAjbInfo},
        {"GetDecZovEVEInfo", AudDbgGetDecZovEVEInfo},
        {"GetJittInfo", AudDbgGetJittInfo},
        {"GetStreamTaskInfo", AudSerDbgGetStreamTaskInfo},
    };
    Handler handler = nullptr;
    for (const auto &c : kCommands) {
        handler = command == c.name ? c.handler : handler;
    }
    if (handler == nullptr) {
        return false;
    }
    // Handlers take writable char pointers, so they get copies; words must outlive the call
    // because argv points into it.
    std::vector<std::string> words = args;
    std::vector<char *> argv;
    for (std::string &a : words) {
        argv.push_back(&a[0]);
    }
    // Drops texts left from earlier commands, which would otherwise be mixed into this page.
    aud_test::SshClear();
    Quietly([&] {
        *result = handler(static_cast<unsigned>(argv.size()), argv.empty() ? nullptr : argv.data(), kSession, 0);
    });
    text->clear();
    for (const aud_test::SshSent &s : aud_test::SshTexts()) {
        *text += s.session == kSession ? s.text : "";
    }
    return true;
}

// Tries each place where name occurs until one is followed by optional spaces, a colon and a
// number. A longer name that merely starts with name is passed over, and so is a cell without a
// number. Values are rounded: "[12.6]" gives 13.
long Cell(const std::string &page, const std::string &name, long def)
{
    for (size_t at = page.find(name); at != std::string::npos; at = page.find(name, at + 1)) {
        size_t i = at + name.size();
        while (i < page.size() && page[i] == ' ') {
            ++i;
        }
        if (i >= page.size() || page[i] != ':') {
            continue;
        }
        ++i;
        while (i < page.size() && (page[i] == ' ' || page[i] == '[')) {
            ++i;
        }
        char *end = nullptr;
        const double v = std::strtod(page.c_str() + i, &end);
        if (end != page.c_str() + i) {
            return std::lround(v);
        }
    }
    return def;
}

DecodeSite ReadDecodeSite(long protocol)
{
    DecodeSite d;
    unsigned result = 0;
    std::string overview;
    if (!EngineDebug("GetDecSite", {}, &result, &overview)) {
        return d;
    }
    d.pages = overview;
    std::istringstream rows(overview);
    // Heading lines fail the four-number scan; the loop ends at the first row that matches.
    for (std::string row; d.site < 0 && std::getline(rows, row);) {
        int index = 0;
        int inUse = 0;
        long proto = 0;
        long fec = 0;
        if (std::sscanf(row.c_str(), "%d %d %ld %ld", &index, &inUse, &proto, &fec) == 4 && index >= 1 &&
            inUse == 1 && proto == protocol) {
            d.site = index;
            d.protocol = proto;
            d.fecVer = fec;
        }
    }
    if (d.site < 0) {
        return d;
    }
    const std::string n = std::to_string(d.site);
    std::string page;
    (void)EngineDebug("GetDecSite", {n}, &result, &page);
    d.pages += page;
    d.ptVal = Cell(page, "| PTVal");
    d.redPt = Cell(page, "| redPT");
    d.zovEve = Cell(page, "zovEVEEnable");
    d.fec3 = Cell(page, "| FEC3.0Enable");
    d.enableAjb = Cell(page, "| Enable Ajb");
    // Counters fall back to 0 where settings fall back to -1, which marks a setting the page does
    // not show.
    d.received = Cell(page, "| RcvPktCnt", 0);
    d.accepted = Cell(page, "| RcvRtpCnt", 0);
    d.dropped = Cell(page, "| DropRtpCnt", 0);
    d.decoded = Cell(page, "ProRtpCnt", 0);
    d.concealed = Cell(page, "LostPktCnt[By AJB]", 0);
    d.rtcpSent = Cell(page, "| rtcpSendCnt", 0);
    (void)EngineDebug("GetAjbInfo", {n}, &result, &page);
    d.pages += page;
    // A missing cell gives -1, so a page without the counter also means no adaptive buffer.
    d.ajb = page.find("JVQ AJB Not Used") == std::string::npos && Cell(page, "lPacketsReceivedNum_sum") >= 0;
    if (d.ajb) {
        d.ajbReceived = Cell(page, "lPacketsReceivedNum_sum", 0);
        d.ajbLost = Cell(page, "lPacketsLostNum_sum", 0);
        d.ajbRefused = Cell(page, "ulJBTotalLostPacketNum", 0);
        d.bufferDelay = Cell(page, "uiCurrentBuffingDelay");
        // An estimate of -1 can be real, so a missing cell needs a fallback of its own.
        d.estimatedDelay = Cell(page, "lEstTotalDelay", kNoEstimate);
        d.timeScaled = Cell(page, "ulTsmChnCount[ch0]", 0);
        d.ajbConcealed = Cell(page, "ulPlcChnCount[ch0]", 0);
        d.jitter = static_cast<double>(std::max(Cell(page, "fAveJitter", 0), Cell(page, "iCurrentJitter", 0)));
        d.outOfOrder = Cell(page, "iNetOutOfOrder", 0);
    }
    (void)EngineDebug("GetDecZovEVEInfo", {n}, &result, &page);
    d.pages += page;
    const std::vector<long> nmi = RowUnder(page, "iRecvBW iRecvSeq iRecvTotalNum iRecvLostNum iRecvPT");
    const std::vector<long> red = RowUnder(page, "iRedPT iRedDepth iRedDelay iTotalRecoveryNum");
    // Both rows must reach their fourth number, because index 3 is read from each below.
    d.zovEveStatus = nmi.size() >= 4 && red.size() >= 4;
    if (d.zovEveStatus) {
        d.channelLost = nmi[3];
        d.redundantBlocks = red[3];
    }
    return d;
}

}  // namespace mirror_sound
