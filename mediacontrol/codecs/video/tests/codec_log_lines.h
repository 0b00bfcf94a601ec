// The media logger's lines, kept for the codec tests to look for.
#ifndef CODEC_LOG_LINES_H
#define CODEC_LOG_LINES_H

#include <mutex>
#include <string>
#include <vector>

#include "media_logger.h"

namespace codec_test {

class LogLines {
public:
    // Sends the media logger's lines here, forgetting the earlier ones.
    static void Start()
    {
        Clear();
        MediaLogger::LogInit(Record);
    }
    static void Clear()
    {
        std::lock_guard<std::mutex> guard(Mutex());
        Lines().clear();
    }

    static bool Logged(const std::string& line) { return Any([&](const std::string& l) { return l == line; }); }
    static bool LoggedStartingWith(const std::string& start)
    {
        return Any([&](const std::string& l) { return l.compare(0, start.size(), start) == 0; });
    }

private:
    template <typename Match>
    static bool Any(Match match)
    {
        std::lock_guard<std::mutex> guard(Mutex());
        for (const std::string& l : Lines()) {
            if (match(l)) {
                return true;
            }
        }
        return false;
    }
    static void Record(MediaLogger::Level, const char*, const char*, int, const char* text)
    {
        std::lock_guard<std::mutex> guard(Mutex());
        Lines().push_back(text);
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};

inline bool Logged(const std::string& line) { return LogLines::Logged(line); }

}  // namespace codec_test

#endif  // CODEC_LOG_LINES_H
