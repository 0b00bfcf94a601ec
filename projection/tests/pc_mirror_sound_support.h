// What the mirror sound tests read: the recording of the default sink's
// monitor looked at (the tone's frequency and level, its dropouts, the
// jumps in its phase) and the audio engine's decode site as its debug
// commands show it. The engine's pages reach the test through the ssh
// client's functions that this program defines (aud_test_ssh.cpp).
#ifndef PC_MIRROR_SOUND_SUPPORT_H
#define PC_MIRROR_SOUND_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mirror_sound {

constexpr uint32_t kRate = 48000;

// A stretch of the recording, in samples.
struct Span {
    size_t at = 0;
    size_t length = 0;
    size_t end() const { return at + length; }
    double ms() const { return static_cast<double>(length) * 1000.0 / kRate; }
};

struct Tone {
    double hz = 0;        // the median of its 200 ms windows' frequencies
    double dbfs = -200;   // the median of their levels, of the sine's peak (rms * sqrt(2))
    size_t windows = 0;
    size_t offWindows = 0;  // windows more than 2 Hz away from the median
};

// The tone in x[from, to), leaving out the windows that touch a span of skip.
Tone MeasureTone(const std::vector<double> &x, size_t from, size_t to, const std::vector<Span> &skip = {});

// The stretches of x[from, to) in which the tone is missing: 1 ms blocks
// whose peak stays below threshold, joined while they follow each other.
std::vector<Span> Dropouts(const std::vector<double> &x, size_t from, size_t to, double threshold);

// The jumps in the phase of a steady sine of hz in x[from, to): its phase
// in each 5 ms window against the recording's own clock, compared with the
// window before; a change above limit radians is a jump. Windows below
// half the tone's amplitude (dropouts) are left out, and so is the window
// after one. worst: the largest change seen.
size_t PhaseJumps(const std::vector<double> &x, size_t from, size_t to, double hz, double amplitude, double limit,
                  double *worst);

// A mono recording as a 16-bit WAV file for a look.
void KeepWav(const std::string &path, const std::vector<double> &x);

// One audio debug command ("GetDecSite", "GetAjbInfo", ...) of the engine
// run as a debug session runs it; its answer code and every text it sent.
// False when this program has no such command.
bool EngineDebug(const std::string &command, const std::vector<std::string> &args, unsigned *result,
                 std::string *text);

// The number behind a cell of a page: "name : value" or "name: [value]";
// def when the page has no such cell.
long Cell(const std::string &page, const std::string &name, long def = -1);

// The jitter buffer's estimate before any packet.
constexpr long kNoEstimate = -2147483647L;

// The decode site of the endpoint's sound as the engine's pages show it.
struct DecodeSite {
    int site = -1;  // -1: no site in use
    long protocol = -1;
    long fecVer = -1;
    long ptVal = -1;
    long redPt = -1;
    long zovEve = -1;    // receiver on
    long fec3 = -1;      // FEC 3.0 on
    long enableAjb = -1;
    long received = 0;   // packets handed to the site
    long accepted = 0;   // media packets it took
    long dropped = 0;
    long decoded = 0;    // frames decoded from a packet
    long concealed = 0;  // frames decoded as lost
    long rtcpSent = 0;
    // The adaptive jitter buffer; ajb false when the site uses none.
    bool ajb = false;
    long ajbReceived = 0;  // packets it stored
    long ajbLost = 0;      // missing from what it stored
    long ajbRefused = 0;   // refused as too late or trimmed
    long bufferDelay = -1;  // ms
    long estimatedDelay = kNoEstimate;  // relative to the first packet's delay, so it may be negative
    long timeScaled = 0;    // compressions of channel 0's play-out
    long ajbConcealed = 0;  // concealments of channel 0
    double jitter = 0;      // ms: its average jitter or its current one, the larger
    long outOfOrder = 0;
    // The ZovEVE receiver's status; zovEveStatus false when it has none.
    bool zovEveStatus = false;
    long channelLost = 0;      // gap losses of what arrived
    long redundantBlocks = 0;  // redundant blocks handed to its arrival buffer
    std::string pages;         // every page read, for a failure's message
};

// The in-use decode site of protocol (the first such of sites 1 to 29).
DecodeSite ReadDecodeSite(long protocol);

}  // namespace mirror_sound

#endif  // PC_MIRROR_SOUND_SUPPORT_H
