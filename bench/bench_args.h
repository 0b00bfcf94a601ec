// Numeric options of a bench program's own ("--name=N"), taken out of the
// command line before the benchmark library reads the rest.
#ifndef BENCH_ARGS_H
#define BENCH_ARGS_H

#include <cstdlib>
#include <cstring>

namespace bench {

// The value of the last "prefix N" argument (prefix ends in '='), at least
// least, or fallback when there is none; every such argument is removed.
inline int TakeNumber(int *argc, char **argv, const char *prefix, int fallback, int least)
{
    const size_t n = std::strlen(prefix);
    int value = fallback;
    for (int i = 1; i < *argc;) {
        if (std::strncmp(argv[i], prefix, n) != 0) {
            ++i;
            continue;
        }
        const int v = std::atoi(argv[i] + n);
        value = v < least ? least : v;
        for (int j = i; j + 1 < *argc; ++j) {
            argv[j] = argv[j + 1];
        }
        --*argc;
    }
    return value;
}

}  // namespace bench

#endif  // BENCH_ARGS_H
