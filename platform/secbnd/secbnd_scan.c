/*
 * The bounded scanner. The format is walked one directive at a time:
 * blanks and literals are matched here, each conversion is handed to the C
 * library's sscanf on its own with a width that fits the caller's buffer
 * and a trailing %n that tells how much input it took. Text conversions
 * whose input would not fit are refused before anything overflows.
 */
#define _POSIX_C_SOURCE 200809L
#include "secbnd.h"

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* One conversion as written in the format. */
typedef struct {
    int suppress;
    size_t width; /* 0: none given */
    char length[3];
    char conv;
    const char *set; /* %[: from the first character after '[' */
    size_t setLen;   /* up to and including the closing ']' */
} Spec;

enum { SCAN_OK, SCAN_MATCH_FAIL, SCAN_INPUT_FAIL };

/* Parses the conversion after '%'; returns the format position after it or null. */
static const char *ParseSpec(const char *f, Spec *spec)
{
    memset(spec, 0, sizeof(*spec));
    if (*f == '*') {
        spec->suppress = 1;
        f++;
    }
    const char *digits = f;
    while (isdigit((unsigned char)*f)) {
        spec->width = spec->width * 10 + (size_t)(*f - '0');
        if (spec->width > SECBND_MAX_LEN) {
            return NULL;
        }
        f++;
    }
    if (f != digits && spec->width == 0) {
        return NULL;
    }
    if ((f[0] == 'h' && f[1] == 'h') || (f[0] == 'l' && f[1] == 'l')) {
        spec->length[0] = f[0];
        spec->length[1] = f[1];
        f += 2;
    } else if (*f != '\0' && strchr("hljztLq", *f) != NULL) {
        spec->length[0] = *f++;
    }
    spec->conv = *f;
    if (spec->conv == '\0' || strchr("diouxXeEfFgGaAscp[n%", spec->conv) == NULL) {
        return NULL;
    }
    f++;
    if (spec->conv == '[') {
        const char *s = f;
        if (*s == '^') {
            s++;
        }
        if (*s == ']') {
            s++;
        }
        s = strchr(s, ']');
        if (s == NULL) {
            return NULL;
        }
        spec->set = f;
        spec->setLen = (size_t)(s - f) + 1;
        f = s + 1;
    }
    /* Wide text is not supported. */
    if (spec->length[0] != '\0' && strchr("sc[", spec->conv) != NULL) {
        return NULL;
    }
    return f;
}

/*
 * Runs one conversion of the C library at in: "%[*]<width><length><conv>%n".
 * width 0 leaves it out. *used gets the characters taken.
 */
static int RunOne(const char *in, const Spec *spec, size_t width, void *target, size_t *used)
{
    char local[64];
    size_t need = spec->setLen + 48;
    char *sub = need <= sizeof(local) ? local : malloc(need);
    if (sub == NULL) {
        return SCAN_MATCH_FAIL;
    }
    int len = snprintf(sub, need, "%%%s", target == NULL ? "*" : "");
    if (width != 0) {
        len += snprintf(sub + len, need - (size_t)len, "%zu", width);
    }
    len += snprintf(sub + len, need - (size_t)len, "%s%c", spec->length, spec->conv);
    if (spec->conv == '[') {
        memcpy(sub + len, spec->set, spec->setLen);
        len += (int)spec->setLen;
    }
    memcpy(sub + len, "%n", 3);

    int n = -1;
    int r = target == NULL ? sscanf(in, sub, &n) : sscanf(in, sub, target, &n);
    if (sub != local) {
        free(sub);
    }
    if (r == EOF) {
        return SCAN_INPUT_FAIL;
    }
    if (n < 0) {
        return SCAN_MATCH_FAIL;
    }
    *used = (size_t)n;
    return SCAN_OK;
}

/* True when the text of a %s or %[ conversion would go on at in. */
static int TextContinues(const char *in, const Spec *spec)
{
    if (*in == '\0') {
        return 0;
    }
    if (spec->conv == 's') {
        return !isspace((unsigned char)*in);
    }
    char probe[2];
    size_t used = 0;
    return RunOne(in, spec, 1, probe, &used) == SCAN_OK;
}

/* %s, %c and %[ into a buffer of size characters. */
static int ScanTextInto(const char *in, const Spec *spec, char *dest, size_t size, size_t *used)
{
    if (spec->conv == 'c') {
        size_t width = spec->width != 0 ? spec->width : 1;
        if (width > size) {
            return *in == '\0' ? SCAN_INPUT_FAIL : SCAN_MATCH_FAIL;
        }
        return RunOne(in, spec, width, dest, used);
    }
    size_t skipped = 0;
    if (spec->conv == 's') {
        while (isspace((unsigned char)in[skipped])) {
            skipped++;
        }
    }
    if (in[skipped] == '\0') {
        return SCAN_INPUT_FAIL;
    }
    size_t fits = size - 1;
    if (fits == 0) {
        return SCAN_MATCH_FAIL;
    }
    int limited = spec->width == 0 || spec->width > fits;
    size_t width = limited ? fits : spec->width;
    size_t took = 0;
    int r = RunOne(in + skipped, spec, width, dest, &took);
    if (r != SCAN_OK) {
        return r;
    }
    if (limited && took == width && TextContinues(in + skipped + took, spec)) {
        return SCAN_MATCH_FAIL;
    }
    *used = skipped + took;
    return SCAN_OK;
}

/* A text field that fails leaves an empty string in its buffer. */
static int ScanText(const char *in, const Spec *spec, char *dest, size_t size, size_t *used)
{
    if (dest == NULL || size == 0 || size > SECBND_MAX_LEN) {
        return SCAN_MATCH_FAIL;
    }
    int r = ScanTextInto(in, spec, dest, size, used);
    if (r != SCAN_OK) {
        dest[0] = '\0';
    }
    return r;
}

/* Stores the characters read so far for %n, in the size its length names. */
static void StoreCount(const Spec *spec, void *target, size_t count)
{
    const char *l = spec->length;
    if (strcmp(l, "hh") == 0) {
        *(signed char *)target = (signed char)count;
    } else if (strcmp(l, "h") == 0) {
        *(short *)target = (short)count;
    } else if (strcmp(l, "l") == 0) {
        *(long *)target = (long)count;
    } else if (strcmp(l, "ll") == 0 || strcmp(l, "q") == 0 || strcmp(l, "L") == 0) {
        *(long long *)target = (long long)count;
    } else if (strcmp(l, "j") == 0) {
        *(intmax_t *)target = (intmax_t)count;
    } else if (strcmp(l, "z") == 0) {
        *(size_t *)target = count;
    } else if (strcmp(l, "t") == 0) {
        *(ptrdiff_t *)target = (ptrdiff_t)count;
    } else {
        *(int *)target = (int)count;
    }
}

int vsscanf_s(const char *buf, const char *fmt, va_list ap)
{
    if (buf == NULL || fmt == NULL) {
        return EOF;
    }
    const char *in = buf;
    const char *f = fmt;
    int assigned = 0;
    int status = SCAN_OK;

    while (*f != '\0' && status == SCAN_OK) {
        if (isspace((unsigned char)*f)) {
            while (isspace((unsigned char)*f)) {
                f++;
            }
            while (isspace((unsigned char)*in)) {
                in++;
            }
            continue;
        }
        if (*f != '%') {
            if (*in == '\0') {
                status = SCAN_INPUT_FAIL;
            } else if (*in != *f) {
                status = SCAN_MATCH_FAIL;
            } else {
                in++;
                f++;
            }
            continue;
        }
        Spec spec;
        const char *next = ParseSpec(f + 1, &spec);
        if (next == NULL) {
            status = SCAN_MATCH_FAIL;
            break;
        }
        f = next;
        size_t used = 0;
        if (spec.conv == '%') {
            while (isspace((unsigned char)*in)) {
                in++;
            }
            status = *in == '\0' ? SCAN_INPUT_FAIL : *in == '%' ? SCAN_OK : SCAN_MATCH_FAIL;
            used = 1;
        } else if (spec.conv == 'n') {
            if (!spec.suppress) {
                StoreCount(&spec, va_arg(ap, void *), (size_t)(in - buf));
            }
        } else if (strchr("sc[", spec.conv) != NULL) {
            if (spec.suppress) {
                status = RunOne(in, &spec, spec.width, NULL, &used);
            } else {
                char *dest = va_arg(ap, char *);
                size_t size = va_arg(ap, size_t);
                status = ScanText(in, &spec, dest, size, &used);
                assigned += status == SCAN_OK;
            }
        } else {
            void *target = spec.suppress ? NULL : va_arg(ap, void *);
            status = RunOne(in, &spec, spec.width, target, &used);
            assigned += status == SCAN_OK && target != NULL;
        }
        if (status == SCAN_OK) {
            in += used;
        }
    }
    if (status == SCAN_INPUT_FAIL && assigned == 0) {
        return EOF;
    }
    return assigned;
}

int sscanf_s(const char *buf, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vsscanf_s(buf, fmt, ap);
    va_end(ap);
    return n;
}
