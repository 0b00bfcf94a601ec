/*
 * The application shell opens the client log below HOME during its static
 * initialisation, before any test code runs. TEST_HOME_PREINIT() (written
 * once in a test program) points HOME at a fresh temporary folder from the
 * program's .preinit_array, which runs before any shared library's
 * initialisers, so the real home folder is never written.
 *
 * The C library resets its environment to the process's initial array when
 * it initialises, so the HOME entry of that array is replaced in place
 * (setenv would be lost). A program without HOME in its environment stops.
 * The folder is removed when the process that made it exits.
 *
 * A program started with TEST_HOME_ENV set (a child run through
 * gui_test::RunSelf) uses that folder as HOME instead and leaves it in place.
 */
#ifndef TEST_HOME_H
#define TEST_HOME_H

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define TEST_HOME_ENV "NUVI_TEST_HOME"

namespace test_home {

inline char g_entry[4096];  // "HOME=<folder>", pointed at from the environment
inline pid_t g_owner = -1;  // the process that made the folder

inline const char *Home()
{
    return g_entry + 5;
}

inline int RemoveEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

inline void RemoveHome()
{
    if (g_owner == getpid()) {
        nftw(Home(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

[[noreturn]] inline void Stop(const char *why)
{
    static const char kText[] = "test_home: cannot set a temporary HOME: ";
    (void)!write(STDERR_FILENO, kText, sizeof(kText) - 1);
    (void)!write(STDERR_FILENO, why, strlen(why));
    (void)!write(STDERR_FILENO, "\n", 1);
    _exit(1);
}

inline void SetHome(int, char **, char **envp)
{
    char **home = nullptr;
    const char *given = nullptr;
    for (char **e = envp; e != nullptr && *e != nullptr; ++e) {
        if (strncmp(*e, "HOME=", 5) == 0) {
            home = e;
        } else if (strncmp(*e, TEST_HOME_ENV "=", sizeof(TEST_HOME_ENV)) == 0) {
            given = *e + sizeof(TEST_HOME_ENV);
        }
    }
    if (home == nullptr) {
        Stop("no HOME in the environment");
    }
    if (given != nullptr && given[0] != '\0') {
        if (snprintf(g_entry, sizeof(g_entry), "HOME=%s", given) >= static_cast<int>(sizeof(g_entry))) {
            Stop("folder name too long");
        }
    } else {
        const char *tmp = nullptr;
        for (char **e = envp; *e != nullptr; ++e) {
            if (strncmp(*e, "TMPDIR=", 7) == 0 && (*e)[7] != '\0') {
                tmp = *e + 7;
            }
        }
        if (snprintf(g_entry, sizeof(g_entry), "HOME=%s/nuvi-home-XXXXXX", tmp != nullptr ? tmp : "/tmp") >=
                static_cast<int>(sizeof(g_entry)) ||
            mkdtemp(g_entry + 5) == nullptr) {
            Stop("no temporary folder");
        }
        g_owner = getpid();
    }
    *home = g_entry;
}

// Removal at exit is registered once the C library is up.
struct Cleanup {
    Cleanup()
    {
        if (g_owner == getpid()) {
            atexit(RemoveHome);
        }
    }
};

}  // namespace test_home

#define TEST_HOME_PREINIT()                                                                     \
    __attribute__((section(".preinit_array"), used)) static void (*const test_home_preinit)(     \
        int, char **, char **) = test_home::SetHome;                                            \
    static const test_home::Cleanup test_home_cleanup

#endif  // TEST_HOME_H
