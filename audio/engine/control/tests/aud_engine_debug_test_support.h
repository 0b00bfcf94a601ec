// What the engine debug command tests share: the pieces a request answered,
// a command run through NAEDebug, a handler no table lists run while a
// request holds the output callback, and the fixture of a ready engine.
#ifndef AUD_ENGINE_DEBUG_TEST_SUPPORT_H
#define AUD_ENGINE_DEBUG_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "aud_engine_test_support.h"
#include "nae_interface.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"

namespace enginedbg {

using enginetest::Engine;
using enginetest::EngineBoot;
using nuvi::testing::WaitFor;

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

// Runs module/name with args; the result and what was answered.
inline i32 RunCmd(Engine &engine, u32 module, const char *name, std::vector<std::string> args, Answer *answer)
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
    return engine.debug(&info);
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
inline i32 RunHeld(Engine &engine, Unlisted &run, Answer *answer)
{
    run.answer = answer;
    NAEDebugInfo info = {};
    info.moduleType = 6;
    info.cmdName = "ver";
    info.output = &Unlisted::Take;
    info.context = &run;
    EXPECT_EQ(0, engine.debug(&info));
    EXPECT_TRUE(run.ran);
    return run.result;
}

inline i32 RunUnlisted(Engine &engine, const char *name, std::vector<std::string> args, Answer *answer)
{
    Unlisted run;
    run.handler = engine.Sym<i32 (*)(u32, char **, u32, u32)>(name);
    if (run.handler == nullptr) {
        ADD_FAILURE() << "no export " << name;
        return -1;
    }
    for (std::string &a : args) {
        run.argv.push_back(&a[0]);
    }
    return RunHeld(engine, run, answer);
}

// An unlisted handler's arguments, its result and its whole answer.
struct UnlistedCase {
    const char *name;
    std::vector<std::string> args;
    i32 result;
    std::string text;
};

inline void ExpectUnlistedCases(Engine &engine, const std::vector<UnlistedCase> &cases)
{
    for (const UnlistedCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " argc " + std::to_string(c.args.size()));
        Answer answer;
        EXPECT_EQ(c.result, RunUnlisted(engine, c.name, c.args, &answer));
        EXPECT_EQ(c.text, answer.Text());
    }
}

class EngineDebug : public EngineBoot {
protected:
    // In the child: a running, ready engine.
    void Start(Engine *engine)
    {
        nuvi::testing::ServiceRoots roots;
        Prepare(EngineFile(), &roots);
        Boot(engine);
        ASSERT_TRUE(WaitFor([&] { return Ready(*engine); }));
    }
};

}  // namespace enginedbg

#endif  // AUD_ENGINE_DEBUG_TEST_SUPPORT_H
