/*
 * Password rules and the two weak-password lists. The product list is read
 * from the configuration root, the imported list from the storage root;
 * both are re-read on every weak-list check, under one write lock, so a
 * check always sees the files as they are.
 */
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <sys/stat.h>

#include "encrypt_internal.h"
#include "nuvi_encrypt.h"
#include "nuvi_pwdcheck.h"
#include "om_cust_util.h"
#include "os_file.h"
#include "os_lock.h"
#include "os_sem.h"
#include "secbnd.h"

#define NORMAL_MIN_LEN 8u
#define NORMAL_MAX_LEN 64u
#define USER_MIN_LEN 8u
#define USER_MAX_LEN 32u
#define PATH_SIZE 512u

#define PRODUCT_LIST_REL "om/weakpsw.xml"
#define IMPORT_DIR_REL "data/weakpsw"
#define IMPORT_LIST_REL "data/weakpsw/weakpsw.xml"
#define IMPORT_TMP_REL "data/weakpsw/weakpsw_bak.xml"

static NuviWeakPswList g_productList;
static NuviWeakPswList g_importList;
static OsRwLock g_listLock = PTHREAD_RWLOCK_INITIALIZER;

static OsSem g_semWeakPsw;
static int g_semResult = -1;
static pthread_once_t g_semOnce = PTHREAD_ONCE_INIT;

/* root + "/" + rel, or rel alone while the root is unset; 0 on success. */
static int RootPath(const char *root, const char *rel, char *out, u32 size)
{
    int n = (root == NULL || root[0] == '\0') ? sprintf_s(out, size, "%s", rel)
                                              : sprintf_s(out, size, "%s/%s", root, rel);
    return n < 0 ? 1 : 0;
}

static int CfgPath(const char *rel, char *out, u32 size)
{
    return RootPath(NuviOmCustUtilGetCfgPath(), rel, out, size);
}

static int StoragePath(const char *rel, char *out, u32 size)
{
    return RootPath(NuviOmCustUtilGetStoragePath(), rel, out, size);
}

/* ---- password rules ---- */

typedef struct {
    int digit;
    int upper;
    int lower;
    int special;
} CharClasses;

static u32 CountClasses(const char *pwd, size_t len, int log)
{
    CharClasses c = { 0, 0, 0, 0 };
    for (size_t i = 0; i < len; i++) {
        unsigned char ch = (unsigned char)pwd[i];
        if (ch >= '0' && ch <= '9') {
            c.digit = 1;
        } else if (ch >= 'A' && ch <= 'Z') {
            c.upper = 1;
        } else if (ch >= 'a' && ch <= 'z') {
            c.lower = 1;
        } else {
            c.special = 1;
        }
    }
    u32 count = (u32)(c.digit + c.upper + c.lower + c.special);
    if (log) {
        EncryptBlankPrint(c.digit ? "Number included. \n" : "Number Not included. \n");
        EncryptBlankPrint(c.upper ? "Upper Letter included. \n" : "Upper Letter Not included. \n");
        EncryptBlankPrint(c.lower ? "Lower Letter included. \n" : "Lower Letter Not included. \n");
        EncryptBlankPrint(c.special ? "Special Char included. \n" : "Special Char Not included. \n");
        EncryptBlankPrint("Check Cnt[%d] OK \n", (int)count);
    }
    return count;
}

NUVI_API u32 NuviNormalPwdCheck(const char *pwd)
{
    if (pwd == NULL) {
        return 1;
    }
    size_t len = strnlen(pwd, NORMAL_MAX_LEN + 1);
    if (len < NORMAL_MIN_LEN || len > NORMAL_MAX_LEN) {
        EncryptBlankPrint("PassWord Len Invalid. \n");
        return 1;
    }
    if (CountClasses(pwd, len, 0) < 2) {
        EncryptBlankPrint("PassWord Char Invalid. \n");
        return 1;
    }
    return 0;
}

static int HasTriple(const char *pwd, size_t len)
{
    for (size_t i = 2; i < len; i++) {
        if (pwd[i] == pwd[i - 1] && pwd[i] == pwd[i - 2]) {
            return 1;
        }
    }
    return 0;
}

static int IsReverseOf(const char *pwd, size_t len, const char *user)
{
    if (strnlen(user, len + 1) != len) {
        return 0;
    }
    for (size_t i = 0; i < len; i++) {
        if (pwd[i] != user[len - 1 - i]) {
            return 0;
        }
    }
    return 1;
}

NUVI_API u32 NuviUserPwdCheck(const char *pwd, const char *user, u32 n, u32 *reason)
{
    if (pwd == NULL || user == NULL || n >= NUVI_PWD_USER_CHECK_N_LIMIT || reason == NULL) {
        return 1;
    }
    size_t len = strnlen(pwd, USER_MAX_LEN + 1);
    if (len < USER_MIN_LEN) {
        *reason = NUVI_PWD_REASON_TOO_SHORT;
        return 1;
    }
    if (len > USER_MAX_LEN) {
        *reason = NUVI_PWD_REASON_TOO_LONG;
        return 1;
    }
    if (CountClasses(pwd, len, 1) < 3) {
        *reason = NUVI_PWD_REASON_FEW_CLASSES;
        return 1;
    }
    if (strcmp(pwd, user) == 0) {
        *reason = NUVI_PWD_REASON_USER_NAME;
        return 1;
    }
    if (IsReverseOf(pwd, len, user)) {
        EncryptBlankPrint("The Pwd is the same to the UserName'reverse. \n");
        *reason = NUVI_PWD_REASON_USER_NAME_REVERSED;
        return 1;
    }
    if (HasTriple(pwd, len)) {
        *reason = NUVI_PWD_REASON_REPEATED;
        return 1;
    }
    EncryptBlankPrint("the NewPwd is OK. \n");
    return 0;
}

/* ---- weak lists ---- */

NUVI_API u32 NuviInitWeakPswList(const char *path)
{
    EncryptBlankPrint("Begin init weak psw list.");
    char def[PATH_SIZE];
    if (path == NULL) {
        if (CfgPath(PRODUCT_LIST_REL, def, sizeof(def)) != 0) {
            EncryptBlankPrint("Parse origin weak psw list fail.");
            return 1;
        }
        path = def;
    }
    (void)OsRwLockWrLock(&g_listLock);
    u32 ret = NuviWeakPswListRead(path, &g_productList);
    (void)OsRwLockUnLock(&g_listLock);
    if (ret != 0) {
        EncryptBlankPrint("Parse origin weak psw list fail.");
        return 1;
    }
    return 0;
}

static void InitSem(void)
{
    g_semResult = OsSemInit(&g_semWeakPsw, 0, 1);
}

/* mkdir of the storage root's "data" and "data/weakpsw", mode 0700. */
static int MakeImportDir(void)
{
    char dir[PATH_SIZE];
    if (StoragePath("data", dir, sizeof(dir)) != 0) {
        return 1;
    }
    (void)OsMkDir(dir, 0700);
    if (StoragePath(IMPORT_DIR_REL, dir, sizeof(dir)) != 0) {
        return 1;
    }
    return OsMkDir(dir, 0700) == 0 || OsAccess(dir, F_OK) == 0 ? 0 : 1;
}

static int WriteAll(int fd, const char *data, u32 len)
{
    while (len > 0) {
        ssize_t n = OsWrite(fd, data, len);
        if (n <= 0) {
            return 1;
        }
        data += n;
        len -= (u32)n;
    }
    return 0;
}

/* Writes the text to the temporary file; 0 on success. */
static u32 WriteTemp(const char *tmp, const char *data, u32 len)
{
    int fd = OsOpen(tmp, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        if (MakeImportDir() != 0) {
            EncryptBlankPrint("PLOV_MkDir error!");
            return 1;
        }
        fd = OsOpen(tmp, O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            EncryptBlankPrint("Open file error!");
            return 1;
        }
    }
    if (WriteAll(fd, data, len) != 0) {
        (void)OsClose(fd);
        EncryptBlankPrint("Write file error!");
        return 1;
    }
    if (OsClose(fd) != 0) {
        EncryptBlankPrint("Close file error!");
        return 1;
    }
    return 0;
}

NUVI_API u32 NuviPwdCheckImportWeakPswFile(const char *data, u32 len)
{
    if (data == NULL) {
        return 1;
    }
    (void)pthread_once(&g_semOnce, InitSem);
    if (g_semResult != 0) {
        EncryptBlankPrint("Init g_semWeakPsw result = %d", g_semResult);
        return 1;
    }
    char tmp[PATH_SIZE];
    char dst[PATH_SIZE];
    if (StoragePath(IMPORT_TMP_REL, tmp, sizeof(tmp)) != 0 || StoragePath(IMPORT_LIST_REL, dst, sizeof(dst)) != 0) {
        return 1;
    }
    (void)OsSemWait(&g_semWeakPsw);
    u32 ret = WriteTemp(tmp, data, len);
    if (ret == 0) {
        (void)OsRwLockWrLock(&g_listLock);
        ret = NuviWeakPswListRead(tmp, &g_importList);
        /* The list counts as imported only once its file is in place. */
        if (ret == 0 && OsCopyFile(tmp, dst) != 0) {
            NuviWeakPswListClear(&g_importList);
            ret = 1;
        }
        (void)OsRwLockUnLock(&g_listLock);
        (void)OsRemove(tmp);
        if (ret == 0) {
            int rc = chmod(dst, 0744);
            EncryptBlankPrint("import weak psw success, %d, %d", rc, rc == 0 ? 0 : errno);
        } else {
            EncryptBlankPrint("import weak psw fail");
        }
    }
    (void)OsSemPost(&g_semWeakPsw);
    return ret;
}

static int InList(const NuviWeakPswList *list, const char *pwd)
{
    for (u32 i = 0; i < list->count; i++) {
        if (strcmp(list->entries[i], pwd) == 0) {
            return 1;
        }
    }
    return 0;
}

NUVI_API u32 NuviWeakListPwdCheck(const char *pwd, u32 *reason)
{
    char imported[PATH_SIZE];
    char product[PATH_SIZE];
    if (pwd == NULL || reason == NULL || StoragePath(IMPORT_LIST_REL, imported, sizeof(imported)) != 0 ||
        CfgPath(PRODUCT_LIST_REL, product, sizeof(product)) != 0) {
        return 1;
    }
    (void)OsRwLockWrLock(&g_listLock);
    u32 r = NuviWeakPswListRead(imported, &g_importList);
    if (r != 0) {
        EncryptBlankPrint("parse weak psw failed, udwRet=%u", r);
    }
    r = NuviWeakPswListRead(product, &g_productList);
    if (r != 0) {
        EncryptBlankPrint("parse weak psw failed, udwRet=%u", r);
    }
    int ori = InList(&g_productList, pwd);
    int imp = InList(&g_importList, pwd);
    (void)OsRwLockUnLock(&g_listLock);
    EncryptBlankPrint("udwOriRet = %d, udwImpRet = %d", ori, imp);
    if (ori || imp) {
        EncryptBlankPrint("The input psw is in the weak psw list.");
        EncryptBlankPrint("The Input pwd is in the weak pwd list, do not change pwd.");
        *reason = NUVI_PWD_REASON_WEAK_LIST;
        return 1;
    }
    return 0;
}
