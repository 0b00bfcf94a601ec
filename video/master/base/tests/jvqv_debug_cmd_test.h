// Running "jvqv" commands as the ssh client would, and what the group's
// registration and trace switches handed to the ssh client library.
#ifndef JVQV_DEBUG_CMD_TEST_H
#define JVQV_DEBUG_CMD_TEST_H

#include <string>
#include <utility>
#include <vector>

#include "jvqv_debug_cmd.h"

namespace jvqvtest {

// The connection words every command here is given.
constexpr u32 kConnA = 7;
constexpr u32 kConnB = 9;

// Runs the table's command of that word with the words after it.
u32 RunCmd(const char *word, std::vector<std::string> args);
// Runs a handler directly with these words.
u32 Call(JvqvDbgHandler fn, std::vector<std::string> args);

struct Registration {
    const void *table;
    std::vector<char> group;  // a copy: the caller frees its record
    u32 count;
    u32 flag;
};
// The registrations of the "jvqv" group so far, oldest first (taken).
std::vector<Registration> TakeRegistrations();
// The trace switches so far as (session, on) (taken).
std::vector<std::pair<u32, u32>> TakeTraceSwitches();

// The device manager's command runner as this program stands in for it:
// what it was asked, and what it answers next.
struct VdmAsked {
    std::string command;
    std::vector<std::string> params;
};
std::vector<VdmAsked> TakeVdmCalls();
void SetVdmAnswer(u32 result, const std::string &answer, const std::string &error);

}  // namespace jvqvtest

#endif  // JVQV_DEBUG_CMD_TEST_H
