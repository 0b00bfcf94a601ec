// What the tests of both HAL XML readers share: the HAL log captured with
// its source file, a HAL file written below a temporary configuration root,
// and a document around a body.
#ifndef HAL_CONFIG_TEST_SUPPORT_H
#define HAL_CONFIG_TEST_SUPPORT_H

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "nuvi_base.h"
#include "nuvi_testing.h"

namespace hal_config_test {

struct LogLine {
    std::string file;
    std::string text;
};
inline std::vector<LogLine> g_log;

inline void CaptureLog(u32, const char *file, u32, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_log.push_back({file != nullptr ? file : "", text});
}

// The first line with that text came from source.
inline bool LoggedFrom(const std::string &text, const char *source)
{
    for (const LogLine &l : g_log) {
        if (l.text == text) {
            return l.file == source;
        }
    }
    return false;
}

// The HAL file `name` below the configuration root dir.
inline void WriteHalFile(const nuvi::testing::TempDir &dir, const char *name, const std::string &content)
{
    mkdir(dir.file("audio").c_str(), 0700);
    nuvi::testing::WriteFile(dir.file(std::string("audio/") + name), content);
}

inline std::string Doc(const std::string &body, const char *root = "audioconfig")
{
    return std::string("<?xml version=\"1.0\"?>\n<") + root + ">\n" + body + "\n</" + root + ">\n";
}

}  // namespace hal_config_test

#endif  // HAL_CONFIG_TEST_SUPPORT_H
