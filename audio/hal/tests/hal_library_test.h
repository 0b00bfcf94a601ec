// A HAL library opened as the engine opens it, for the tests of both HAL
// libraries: by absolute path from the build's library folder, once per
// suite, its entry points resolved by name.
#ifndef HAL_LIBRARY_TEST_H
#define HAL_LIBRARY_TEST_H

#include <dlfcn.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "nuvi_testing.h"

template <const char *File>
class HalLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char real[PATH_MAX];
        ASSERT_NE(nullptr, realpath((nuvi::testing::BuildLibDir() + "/" + File).c_str(), real));
        handle_ = dlopen(real, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle_) << dlerror();
    }
    static void TearDownTestSuite()
    {
        if (handle_ != nullptr) {
            dlclose(handle_);
            handle_ = nullptr;
        }
    }
    template <typename F>
    static F Resolve(const char *name)
    {
        void *address = dlsym(handle_, name);
        EXPECT_NE(nullptr, address) << name;
        return reinterpret_cast<F>(address);
    }
    static void *handle_;
};
template <const char *File>
void *HalLibraryTest<File>::handle_ = nullptr;

// One line a HAL wrote through its log callback.
inline std::string FormatHalLog(const char *format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    return text;
}

#endif  // HAL_LIBRARY_TEST_H
