// The media logger's lines for the stream module tests: kept in order,
// looked up whole or by their start, and dumped when a check fails.
#ifndef STREAM_TEST_LOG_H
#define STREAM_TEST_LOG_H

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "media_logger.h"

namespace stream_test {

class Log {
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
    static size_t Count(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(Mutex());
        return static_cast<size_t>(std::count(Lines().begin(), Lines().end(), line));
    }
    static bool Logged(const std::string& line) { return Count(line) > 0; }
    static bool LoggedStartingWith(const std::string& start)
    {
        std::lock_guard<std::mutex> guard(Mutex());
        return std::any_of(Lines().begin(), Lines().end(),
                           [&](const std::string& l) { return l.compare(0, start.size(), start) == 0; });
    }
    static std::string Dump()
    {
        std::lock_guard<std::mutex> guard(Mutex());
        std::string all = "\nlog:\n";
        for (const std::string& l : Lines()) {
            all += "  " + l + "\n";
        }
        return all;
    }

private:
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

}  // namespace stream_test

#endif  // STREAM_TEST_LOG_H
