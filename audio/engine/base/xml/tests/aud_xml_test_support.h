// Engine XML tests: a configuration root of the test's own with the engine
// file written into it, the reader's trace lines through the engine's
// logger, and its standard output.
#ifndef AUD_XML_TEST_SUPPORT_H
#define AUD_XML_TEST_SUPPORT_H

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aud_log.h"
#include "aud_xml_cfg.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"

namespace audxmltest {

// Master trace lines of the reader, "level:text", as the engine's logger
// receives them.
inline std::vector<std::string> &Traces()
{
    static std::vector<std::string> lines;
    return lines;
}

// The engine's logger for these tests: keeps the master traces ("[file:line]
// [AUDM]" taken off, the trace level back from the logger's level).
inline void RecordTrace(const char *kind, i32 level, const char *text, void * /*context*/)
{
    const std::string line = text;
    const std::string module = "][" AUD_LOG_MODULE_MASTER "]";
    const size_t at = line.find(module);
    if (std::string(kind) != NAE_LOG_KIND_DEBUG_TRACE || at == std::string::npos) {
        return;
    }
    Traces().push_back(std::to_string(level - 1) + ":" + line.substr(at + module.size()));
}

// Registers RecordTrace; what the logger was handed before is not kept.
inline void RecordTraces()
{
    // The error and warning traces the cases read; the library loads them off.
    for (u32 level : {0u, 1u}) {
        AudmSetTraceOn(level, 1);
        AudsSetTraceOn(level, 1);
    }
    EXPECT_EQ(0, NAESetLogger(RecordTrace, nullptr));
    Traces().clear();
}

inline bool Traced(const std::string &part)
{
    for (const std::string &line : Traces()) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The engine file inside root element "audiocfg".
inline std::string Doc(const std::string &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<audiocfg>\n" + body + "\n</audiocfg>\n";
}

// Runs fn with standard output going to a file; returns what was written.
inline std::string CaptureStdout(const std::string &file, const std::function<void()> &fn)
{
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int fd = open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    EXPECT_GE(fd, 0);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    fn();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return nuvi::testing::ReadFile(file);
}

// A configuration root of the test's own; every case runs in a child
// process, so it starts from the record as the library loads it.
class EngineXmlTest : public ::testing::Test {
protected:
    std::string root() const { return dir_.path(); }
    std::string enginePath() const { return dir_.path() + "/" AUD_XML_FILE_NAME; }

    void WriteEngineFile(const std::string &content)
    {
        mkdir((dir_.path() + "/audio").c_str(), 0700);
        nuvi::testing::WriteFile(enginePath(), content);
    }

    // In the child: sets the root and the trace recorder.
    void UseRoot(const std::string &rootPath)
    {
        ASSERT_EQ(NUVI_OM_CUST_OK, NuviOmCustUtilSetCfgPath(rootPath.c_str(), (u32)rootPath.size()));
        RecordTraces();
    }

    // In the child: reads the file under the test's root; *out gets the
    // standard output of the read.
    u32 Read(std::string *out = nullptr)
    {
        u32 ret = AUD_XML_OK;
        std::string text = CaptureStdout(dir_.path() + "/stdout", [&] { ret = AudmReadXml(); });
        if (out != nullptr) {
            *out = text;
        }
        return ret;
    }

    // Writes Doc(body), reads it in a fresh child and runs check there.
    void ReadBodyThen(const std::string &body, const std::function<void()> &check,
                      const std::function<void()> &before = nullptr)
    {
        WriteEngineFile(Doc(body));
        nuvi::testing::ExpectChildPasses([&] {
            UseRoot(root());
            if (before) {
                before();
            }
            ASSERT_EQ(AUD_XML_OK, Read());
            check();
        });
    }

private:
    nuvi::testing::TempDir dir_;
};

}  // namespace audxmltest

#endif  // AUD_XML_TEST_SUPPORT_H
