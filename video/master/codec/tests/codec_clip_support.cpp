// Clip making and ffmpeg's readings of them, for the stream-reader tests.
#include "codec_clip_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

using nuvi::testing::RunProgram;
using nuvi::testing::TempDir;

namespace codectest {

namespace {

/* Runs argv (found on PATH, no shell) with its standard error written to errPath. */
bool RunCapturingStderr(const std::vector<std::string> &argv, const std::string &errPath)
{
    // The pointers refer into argv's own strings, which outlive the call. execvp takes non-const
    // char pointers and finds the end of the list by the null entry.
    std::vector<char *> args;
    for (const std::string &a : argv) {
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        // Opened in the child, so the test process's own descriptors stay as they are. O_TRUNC
        // drops what an earlier run left at errPath.
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_RDWR);
        if (err < 0 || null < 0) {
            // _exit skips the exit handlers and the stdio buffers copied from the test process,
            // which would otherwise run or be written twice. The parent reads 126 and 127 alike as
            // failure.
            _exit(126);
        }
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return false;
    }
    // A program ended by a signal has no exit code and counts as failed too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Size(unsigned width, unsigned height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

std::string MakeX264Clip(const TempDir &dir, const std::string &name, unsigned width, unsigned height,
                         unsigned frames, const std::vector<std::string> &options)
{
    const std::string yuv = dir.file(name + ".yuv");
    const std::string out = dir.file(name + ".264");
    // EXPECT_TRUE records a failed step but does not stop, so the caller gets the path back even
    // when no clip was made.
    EXPECT_TRUE(RunProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                            "testsrc2=size=" + Size(width, height) + ":rate=30", "-frames:v",
                            std::to_string(frames), "-pix_fmt", "yuv420p", "-f", "rawvideo", "-y", yuv}));
    // Raw frames carry no header, so x264 must be told the same size and rate that ffmpeg
    // generated.
    std::vector<std::string> args = {"x264", "--quiet", "--no-progress", "--demuxer", "raw", "--input-res", Size(width, height),
                                     "--fps", "30", "--frames", std::to_string(frames), "--bframes", "0",
                                     "--weightp", "0", "--preset", "veryfast"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-o", out, yuv});
    EXPECT_TRUE(RunProgram(args));
    unlink(yuv.c_str());
    return out;
}

std::string MakeX265Clip(const TempDir &dir, const std::string &name, unsigned width, unsigned height,
                         unsigned frames, const std::string &x265Params)
{
    const std::string mp4 = dir.file(name + ".mp4");
    const std::string out = dir.file(name + ".265");
    // The parameters are joined with colons: "keyint=10" is passed as "keyint=10:log-level=error".
    EXPECT_TRUE(RunProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                            "testsrc2=size=" + Size(width, height) + ":rate=30", "-frames:v",
                            std::to_string(frames), "-pix_fmt", "yuv420p", "-c:v", "libx265", "-preset",
                            "ultrafast", "-x265-params", x265Params + ":log-level=error", "-y", mp4}));
    // MP4 stores NAL units behind length fields. The filter puts start codes there instead, and
    // "-c copy" keeps the coded pictures as libx265 made them.
    EXPECT_TRUE(RunProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", mp4, "-c", "copy", "-bsf:v",
                            "hevc_mp4toannexb", "-f", "hevc", "-y", out}));
    unlink(mp4.c_str());
    return out;
}

std::vector<TracedUnit> TraceHeaders(const TempDir &dir, const std::string &clip)
{
    const std::string log = dir.file("trace.log");
    std::vector<TracedUnit> units;
    // No "-v error" here: the trace is printed at ffmpeg's default log level, on standard error.
    if (!RunCapturingStderr({"ffmpeg", "-hide_banner", "-nostdin", "-i", clip, "-c", "copy", "-bsf:v",
                             "trace_headers", "-f", "null", "-"},
                            log)) {
        ADD_FAILURE() << "ffmpeg trace_headers failed on " << clip;
        return units;
    }
    std::istringstream in(nuvi::testing::ReadFile(log));
    std::string line;
    while (std::getline(in, line)) {
        // ffmpeg's other messages share the log; only lines with the filter's tag and an " = " can
        // hold an element.
        const size_t tag = line.find("[trace_headers @ ");
        const size_t eq = line.rfind(" = ");
        if (tag == std::string::npos || eq == std::string::npos) {
            continue;
        }
        // After the tag come position, name, bits, "=" and value: "1 nal_unit_type 00111 = 7"
        // gives the bits 00111 and the value 7. A line of another shape is skipped.
        std::istringstream fields(line.substr(line.find(']', tag) + 1));
        std::string pos, name, bits, equals;
        int64_t value = 0;
        if (!(fields >> pos >> name >> bits >> equals >> value) || equals != "=") {
            continue;
        }
        // This element opens a new record; elements seen before the first one have no record to go
        // to and are dropped.
        if (name == "nal_unit_type") {
            units.emplace_back();
            units.back().type = value;
            continue;
        }
        // A name can repeat within a unit, in loops for instance; the first reading stays.
        if (!units.empty() && units.back().elements.count(name) == 0) {
            units.back().elements[name] = TracedElement{bits, value};
        }
    }
    return units;
}

std::vector<size_t> PacketSizes(const std::string &clip)
{
    std::string out;
    std::vector<size_t> sizes;
    // "csv=p=0" leaves out the section name, so the output is bare numbers: "812" and "95" on two
    // lines become {812, 95}.
    if (!RunProgram({"ffprobe", "-v", "error", "-show_entries", "packet=size", "-of", "csv=p=0", clip}, &out)) {
        ADD_FAILURE() << "ffprobe failed on " << clip;
        return sizes;
    }
    std::istringstream in(out);
    size_t size = 0;
    while (in >> size) {
        sizes.push_back(size);
    }
    return sizes;
}

}  // namespace codectest
