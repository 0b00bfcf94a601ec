/*
 * Resolving a codec library's functions by name on the handle that the
 * video adaptation library gives: the first name that does not resolve is
 * kept, so a create can fail naming it and nothing is called through null.
 */
#ifndef SW_LIBRARY_H
#define SW_LIBRARY_H

#include "os_dlibrary.h"
#include "os_file.h"

template <typename F>
void SwResolve(void *handle, const char *name, F *fn, const char **missing)
{
    void *address = handle != nullptr ? OsDLibrarySym(handle, name) : nullptr;
    if (address == nullptr) {
        if (*missing == nullptr) {
            *missing = name;
        }
        return;
    }
    *fn = OsDLibraryFunction<F>(address);
}

#endif /* SW_LIBRARY_H */
