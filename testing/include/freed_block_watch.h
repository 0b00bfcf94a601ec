// Counts heap blocks freed while they still hold a given text: the check
// that a secret was wiped before its memory went back. A program that uses
// it compiles testing/freed_block_watch.cpp, which replaces the
// single-object operator new and delete forms (the array forms stay the
// library's) for the whole program.
#ifndef FREED_BLOCK_WATCH_H
#define FREED_BLOCK_WATCH_H

#include <functional>

namespace nuvi {
namespace testing {

// Runs fn and answers how many blocks freed meanwhile held text (text must
// outlive the call; one watch at a time).
int FreedBlocksHolding(const char *text, const std::function<void()> &fn);

}  // namespace testing
}  // namespace nuvi

#endif  // FREED_BLOCK_WATCH_H
