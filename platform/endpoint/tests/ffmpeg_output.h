// What the media tests read of ffmpeg's output.
#ifndef FFMPEG_OUTPUT_H
#define FFMPEG_OUTPUT_H

#include <string>
#include <vector>

// The hash column of a framemd5 text: one entry a frame.
inline std::vector<std::string> Md5Column(const std::string &framemd5)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t nl; (nl = framemd5.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = framemd5.substr(at, nl - at);
        if (!line.empty() && line[0] != '#') {
            out.push_back(line.substr(line.rfind(',') + 1));
        }
    }
    return out;
}

#endif  // FFMPEG_OUTPUT_H
