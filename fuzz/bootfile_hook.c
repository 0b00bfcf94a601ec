/*
 * The service boot's source compiled into its fuzz target. The boot file's
 * signature check and the dynamic loader are replaced here, so that the
 * fuzzer reaches the parser with any content and no library is ever
 * loaded: the only library the boot "finds" is libfuzzsvc.so with its one
 * task main FuzzServiceMain. Every other name fails as a missing library
 * does. The parsed entries are dropped after each file.
 */
#include "../os/sysctrl_boot/os_sysctrl_boot.c"

#define FUZZ_LIBRARY "/libfuzzsvc.so"
#define FUZZ_SYMBOL "FuzzServiceMain"

static int g_fuzzHandle;
static const char *g_fuzzDlError = "";

static void *FuzzServiceMain(void *arg)
{
    return arg;
}

u32 OsVerifySignatureInit(const char *cfgRoot, u32 cfgRootLen)
{
    (void)cfgRoot;
    (void)cfgRootLen;
    return 0;
}

/* Accepts every file whose arguments are as the verifier receives them. */
u32 OsVerifySignature(const char *path, u32 pathLen, const char *content, u32 size)
{
    if (path == NULL || content == NULL || pathLen != strlen(path) + 1 || content[size] != '\0') {
        __builtin_trap();
    }
    return 0;
}

void *OsDLibraryOpen(const char *path)
{
    size_t n = path != NULL ? strlen(path) : 0;
    size_t want = sizeof(FUZZ_LIBRARY) - 1;
    if (n > want && strcmp(path + n - want, FUZZ_LIBRARY) == 0) {
        g_fuzzDlError = "";
        return &g_fuzzHandle;
    }
    g_fuzzDlError = "cannot open shared object file";
    return NULL;
}

void *OsDLibrarySym(void *handle, const char *name)
{
    if (handle != &g_fuzzHandle || name == NULL || strcmp(name, FUZZ_SYMBOL) != 0) {
        return NULL;
    }
    void *address = NULL;
    OsThreadEntry entry = FuzzServiceMain;
    (void)memcpy(&address, &entry, sizeof(address));
    return address;
}

int OsDLibraryClose(void *handle)
{
    return handle == &g_fuzzHandle ? 0 : -1;
}

char *OsDLibraryError(void)
{
    return (char *)g_fuzzDlError;
}

/* Reads, checks and parses the boot file at path; the entries it added are
 * counted into *entries and dropped. */
u32 FuzzBootParse(const char *path, u32 *entries)
{
    u32 ret = SysctrParseBootFile(path);
    u32 n = 0;
    if (g_bootListReady) {
        for (PQX_ListNode *it = PQX_ListIterBegin(&g_bootList); it != PQX_ListIterEnd(&g_bootList);
             it = PQX_ListIterNext(&g_bootList, it)) {
            const OsTaskInfo *task = (const OsTaskInfo *)PQX_ListIterData(it);
            if (task == NULL || task->entry != FuzzServiceMain || strnlen(task->name, sizeof(task->name)) == 0 ||
                strnlen(task->name, sizeof(task->name)) >= OS_SYSCTRL_NAME_LEN) {
                __builtin_trap();
            }
            n++;
        }
        while (!PQX_ListEmpty(&g_bootList)) {
            PQX_ListPopFront(&g_bootList);
        }
    }
    *entries = n;
    return ret;
}
