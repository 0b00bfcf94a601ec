// The media logger's lines, kept in order for the tests to look for (whole,
// by their start or by count) and dumped when a check fails.
#ifndef CODEC_LOG_LINES_H
#define CODEC_LOG_LINES_H

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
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
    // Start, and print the lines kept so far on stderr at each failed check.
    static void StartDumpingOnFailure()
    {
        Start();
        ::testing::UnitTest::GetInstance()->listeners().Append(new Dumper);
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
    class Dumper : public ::testing::EmptyTestEventListener {
        void OnTestPartResult(const ::testing::TestPartResult& result) override
        {
            if (!result.failed()) {
                return;
            }
            std::lock_guard<std::mutex> guard(Mutex());
            for (const std::string& l : Lines()) {
                fprintf(stderr, "  log: %s\n", l.c_str());
            }
            Lines().clear();
        }
    };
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
