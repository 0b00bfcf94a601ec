// The answer of an engine debug request and the requests themselves, run
// through a debug entry (the engine's NAEDebug, in process or opened).
#ifndef AUD_DEBUG_ANSWER_H
#define AUD_DEBUG_ANSWER_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nae_interface.h"

namespace enginedbg {

using DebugEntry = i32 (*)(NAEDebugInfo *);

// The pieces one request handed its output callback.
struct Answer {
    std::vector<std::string> pieces;
    std::string Text() const
    {
        std::string all;
        for (const std::string &p : pieces) {
            all += p;
        }
        return all;
    }
    static void Take(const char *text, u32 flag, void *context)
    {
        EXPECT_EQ(1u, flag);
        static_cast<Answer *>(context)->pieces.emplace_back(text);
    }
};

// Runs module/name with args through debug; the result and what was answered.
inline i32 RunCmdVia(DebugEntry debug, u32 module, const char *name, std::vector<std::string> args, Answer *answer)
{
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    NAEDebugInfo info = {};
    info.moduleType = module;
    info.cmdName = name;
    info.argc = static_cast<u32>(argv.size());
    info.argv = argv.empty() ? nullptr : argv.data();
    info.output = &Answer::Take;
    info.context = answer;
    return debug(&info);
}

// A handler no table lists, called through its export while a running
// request holds its output callback on this thread, as the dispatcher holds
// it for a table's handler: the first piece of "Audio ver" runs it, and what
// it sends reaches the same callback.
struct Unlisted {
    i32 (*handler)(u32, char **, u32, u32) = nullptr;
    std::function<i32()> call;  // in place of handler: an export of another shape
    std::vector<char *> argv;
    Answer *answer = nullptr;
    bool ran = false;
    i32 result = 0;
    static void Take(const char *text, u32 flag, void *context)
    {
        auto *self = static_cast<Unlisted *>(context);
        if (self->ran) {
            Answer::Take(text, flag, self->answer);
            return;
        }
        self->ran = true;  // the ver page itself is not the answer
        if (self->call) {
            self->result = self->call();
            return;
        }
        self->result = self->handler(static_cast<u32>(self->argv.size()), self->argv.empty() ? nullptr : self->argv.data(),
                                     0, 0);
    }
};

// Runs run (a handler, or call) while a request holds the output callback.
inline i32 RunHeldVia(DebugEntry debug, Unlisted &run, Answer *answer)
{
    run.answer = answer;
    NAEDebugInfo info = {};
    info.moduleType = 6;
    info.cmdName = "ver";
    info.output = &Unlisted::Take;
    info.context = &run;
    EXPECT_EQ(0, debug(&info));
    EXPECT_TRUE(run.ran);
    return run.result;
}

}  // namespace enginedbg

#endif /* AUD_DEBUG_ANSWER_H */
