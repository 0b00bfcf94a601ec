// Bounded copies, fills, formats, scans and the tokenizer.
#include <gtest/gtest.h>

#include <stdarg.h>

#include <cstring>
#include <string>
#include <vector>

#include "secbnd.h"

namespace {

// Checks the bounded memory, string, format, scan and token functions declared in secbnd.h, mostly
// with tables of rows that each test loops over. Most calls write into a Guarded buffer, and the
// test then compares the status, the text left behind and the canary bytes. The shared contract is
// that a failing call on a usable destination leaves it emptied, while a null, zero or oversized
// destMax is refused with the bytes untouched. The tests share no state, so they can run in any
// order.
constexpr char kFill = 'x';

// A destination of `size` bytes followed by canary bytes that no call may touch.
class Guarded {
public:
    explicit Guarded(size_t size) : size_(size), bytes_(size + kCanary, kFill) {}
    char *data() { return bytes_.data(); }
    size_t size() const { return size_; }
    // strnlen stops at size_, so a destination left without a terminator yields its size_
    // characters instead of running on into the canary. The "%3c" scan row relies on this: three
    // characters fill a size of 3 and no terminator follows.
    std::string str() const { return std::string(bytes_.data(), strnlen(bytes_.data(), size_)); }
    bool CanaryIntact() const
    {
        for (size_t i = size_; i < bytes_.size(); ++i) {
            if (bytes_[i] != kFill) {
                return false;
            }
        }
        return true;
    }
    bool AllZero() const
    {
        for (size_t i = 0; i < size_; ++i) {
            if (bytes_[i] != 0) {
                return false;
            }
        }
        return true;
    }

private:
    static constexpr size_t kCanary = 16;
    size_t size_;
    std::vector<char> bytes_;
};

// ---- memory functions ----

struct MemCase {
    const char *name;
    size_t destMax;
    bool nullSrc;
    size_t count;
    errno_t expected;
};

// Runs the same rows through memcpy_s and memmove_s, since the two differ only when the ranges
// overlap. A count equal to destMax fits, because raw memory needs no terminator: 8 bytes into 8
// is EOK, 5 into 4 is ERANGE.
TEST(SecbndMem, CopyResultsAndClearing)
{
    const MemCase cases[] = {
        {"fits", 8, false, 8, EOK},
        {"zero count", 8, false, 0, EOK},
        {"count above destMax", 4, false, 5, ERANGE},
        {"null source", 8, true, 4, EINVAL},
        {"destMax zero", 0, false, 0, EINVAL},
        {"destMax absurd", SECBND_MAX_LEN + 1, false, 1, EINVAL},
    };
    const char src[16] = "abcdefghijklmno";
    using Fn = errno_t (*)(void *, size_t, const void *, size_t);
    // The Fn casts give both list elements one type, which the braced list needs for deduction.
    for (Fn fn : {Fn(memcpy_s), Fn(memmove_s)}) {
        for (const MemCase &c : cases) {
            SCOPED_TRACE(c.name);
            // The rows with a zero or oversized destMax still get 8 real bytes, so the check that
            // nothing was touched has something valid to read.
            Guarded dest(c.destMax != 0 && c.destMax <= 8 ? c.destMax : 8);
            EXPECT_EQ(c.expected, fn(dest.data(), c.destMax, c.nullSrc ? nullptr : src, c.count));
            EXPECT_TRUE(dest.CanaryIntact());
            if (c.expected == EOK) {
                EXPECT_EQ(0, std::memcmp(dest.data(), src, c.count));
            } else if (c.destMax != 0 && c.destMax <= SECBND_MAX_LEN) {
                // A null source or too large a count zeroes all destMax bytes, not just the first,
                // so no stale data passes for a result.
                EXPECT_TRUE(dest.AllZero());
            } else {
                EXPECT_EQ(kFill, dest.data()[0]);  // not a usable destination: untouched
            }
        }
        EXPECT_EQ(EINVAL, fn(nullptr, 8, src, 1));
    }
}

TEST(SecbndMem, MemcpyRefusesOverlapAndMemmoveHandlesIt)
{
    char buf[16] = "0123456789";
    // The source covers bytes 0 to 3 and the target bytes 2 to 5, so they share 2 and 3. The
    // refusal clears the full destMax of 8 from buf + 2, not just the 4 bytes asked for.
    EXPECT_EQ(SECBND_EOVERLAP, memcpy_s(buf + 2, 8, buf, 4));
    EXPECT_EQ(std::string(8, '\0'), std::string(buf + 2, 8));

    char moved[16] = "0123456789";
    // "0123" lands on positions 2 to 5 as if copied through a temporary: "01" + "0123" + "6789". A
    // plain forward copy would reread bytes it had already overwritten.
    EXPECT_EQ(EOK, memmove_s(moved + 2, 8, moved, 4));
    EXPECT_EQ("0101236789", std::string(moved));

    char same[8] = "abc";
    // Copying a range onto itself counts as overlap too, although the bytes would not change.
    EXPECT_EQ(SECBND_EOVERLAP, memcpy_s(same, sizeof(same), same, 3));

    char adjacent[8] = "abcdefg";
    // Ranges that merely touch are no overlap: the target ends at byte 4, where the source begins.
    // Only 3 bytes are copied, so the 'd' at index 3 survives.
    EXPECT_EQ(EOK, memcpy_s(adjacent, 4, adjacent + 4, 3));
    EXPECT_EQ("efgd", std::string(adjacent, 4));
}

TEST(SecbndMem, MemsetFillsOrClears)
{
    Guarded dest(8);
    EXPECT_EQ(EOK, memset_s(dest.data(), dest.size(), 'a', 5));
    EXPECT_EQ("aaaaa", std::string(dest.data(), 5));
    // Success writes exactly count bytes; the rest of the destination keeps its content.
    EXPECT_EQ(kFill, dest.data()[5]);

    EXPECT_EQ(ERANGE, memset_s(dest.data(), dest.size(), 'a', 9));
    EXPECT_TRUE(dest.AllZero());
    EXPECT_TRUE(dest.CanaryIntact());

    EXPECT_EQ(EINVAL, memset_s(nullptr, 8, 0, 1));
    // A zero destMax is an error even when the count is zero as well.
    EXPECT_EQ(EINVAL, memset_s(dest.data(), 0, 0, 0));
}

// ---- string functions ----

struct StrCase {
    const char *name;
    const char *initial;  // dest before the call (for the cat family)
    size_t destMax;
    const char *src;
    size_t count;  // for the n variants
    errno_t expected;
    const char *result;
};

// Both functions must agree here because a count of 8 exceeds every source length and so never
// cuts. The terminator counts against destMax: "abc" needs 4 bytes, so 4 succeeds and 3 gives
// ERANGE with an empty string.
TEST(SecbndStr, CopyFamily)
{
    const StrCase cases[] = {
        {"fits", "", 8, "abc", 8, EOK, "abc"},
        {"exactly fills with terminator", "", 4, "abc", 8, EOK, "abc"},
        {"one too long", "", 3, "abc", 8, ERANGE, ""},
        {"empty source", "", 4, "", 8, EOK, ""},
        {"null source", "", 4, nullptr, 8, EINVAL, ""},
    };
    for (const StrCase &c : cases) {
        SCOPED_TRACE(c.name);
        Guarded a(8);
        EXPECT_EQ(c.expected, strcpy_s(a.data(), c.destMax, c.src));
        EXPECT_EQ(c.result, a.str());
        EXPECT_TRUE(a.CanaryIntact());
        Guarded b(8);
        EXPECT_EQ(c.expected, strncpy_s(b.data(), c.destMax, c.src, c.count));
        EXPECT_EQ(c.result, b.str());
        EXPECT_TRUE(b.CanaryIntact());
    }
    EXPECT_EQ(EINVAL, strcpy_s(nullptr, 8, "a"));
    char dest[4] = "zz";
    EXPECT_EQ(EINVAL, strcpy_s(dest, 0, "a"));
    EXPECT_EQ("zz", std::string(dest));
}

// What must fit is the smaller of count and the source length, plus the terminator. With destMax
// 4, "abcdefgh" cut at 3 needs 4 bytes and fits, "ab" with count 100 needs 3 and fits, but "abcd"
// with count 4 needs 5 and fails. A zero count still writes the terminator.
TEST(SecbndStr, StrncpyCopiesAtMostCount)
{
    const StrCase cases[] = {
        {"count cuts a long source", "", 4, "abcdefgh", 3, EOK, "abc"},
        {"count equal to destMax with short source", "", 4, "ab", 4, EOK, "ab"},
        {"count above destMax with short source", "", 4, "ab", 100, EOK, "ab"},
        {"count fills the whole buffer", "", 4, "abcd", 4, ERANGE, ""},
        {"zero count", "", 4, "abc", 0, EOK, ""},
        {"absurd count", "", 4, "abc", SECBND_MAX_LEN + 1, EINVAL, ""},
    };
    for (const StrCase &c : cases) {
        SCOPED_TRACE(c.name);
        Guarded d(4);
        EXPECT_EQ(c.expected, strncpy_s(d.data(), c.destMax, c.src, c.count));
        EXPECT_EQ(c.result, d.str());
        EXPECT_TRUE(d.CanaryIntact());
    }
}

// Old text, added text and terminator must fit together: 4 + 3 + 1 fills 8 exactly, while 4 + 4 +
// 1 fails. Failure empties the destination, so the text that was there before the call is lost as
// well.
TEST(SecbndStr, CatFamily)
{
    const StrCase cases[] = {
        {"append", "ab", 8, "cd", 8, EOK, "abcd"},
        {"append to fill", "abcd", 8, "efg", 8, EOK, "abcdefg"},
        {"no room for the terminator", "abcd", 8, "efgh", 8, ERANGE, ""},
        {"to empty", "", 8, "abc", 8, EOK, "abc"},
        {"null source", "ab", 8, nullptr, 8, EINVAL, ""},
    };
    for (const StrCase &c : cases) {
        SCOPED_TRACE(c.name);
        Guarded a(8);
        // Appending needs a terminated string to start from, and a fresh Guarded holds none.
        std::strcpy(a.data(), c.initial);
        EXPECT_EQ(c.expected, strcat_s(a.data(), c.destMax, c.src));
        EXPECT_EQ(c.result, a.str());
        EXPECT_TRUE(a.CanaryIntact());
        Guarded b(8);
        std::strcpy(b.data(), c.initial);
        EXPECT_EQ(c.expected, strncat_s(b.data(), c.destMax, c.src, c.count));
        EXPECT_EQ(c.result, b.str());
        EXPECT_TRUE(b.CanaryIntact());
    }

    Guarded unterminated(8);  // filled with 'x', no terminator within destMax
    EXPECT_EQ(ERANGE, strcat_s(unterminated.data(), 8, "a"));
    EXPECT_EQ("", unterminated.str());

    Guarded n(8);
    std::strcpy(n.data(), "ab");
    EXPECT_EQ(EOK, strncat_s(n.data(), 8, "cdefghij", 3));
    EXPECT_EQ("abcde", n.str());
    // The destination now holds 5 characters; 3 more plus the terminator make 9, over the 8
    // available. The count limits what is added but does not shrink it to fit.
    EXPECT_EQ(ERANGE, strncat_s(n.data(), 8, "fghij", 3));
    EXPECT_EQ("", n.str());
}

TEST(SecbndStr, OverlapIsRefused)
{
    char buf[16] = "abcdef";
    EXPECT_EQ(SECBND_EOVERLAP, strcpy_s(buf + 1, 15, buf));
    EXPECT_EQ('\0', buf[1]);

    char cat[16] = "abc";
    // Appending a string to itself would overwrite the terminator that ends the source.
    EXPECT_EQ(SECBND_EOVERLAP, strcat_s(cat, sizeof(cat), cat));
    EXPECT_EQ('\0', cat[0]);

    char ncpy[16] = "abcdef";
    // The copy would read bytes 2 to 4 and write bytes 0 to 3, terminator included, so a source
    // lying ahead of the target is refused too.
    EXPECT_EQ(SECBND_EOVERLAP, strncpy_s(ncpy, sizeof(ncpy), ncpy + 2, 3));
}

// ---- formatters ----

int CallVsnprintf(char *dest, size_t destMax, size_t count, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf_s(dest, destMax, count, fmt, ap);
    va_end(ap);
    return n;
}

int CallVsprintf(char *dest, size_t destMax, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vsprintf_s(dest, destMax, fmt, ap);
    va_end(ap);
    return n;
}

struct FormatCase {
    const char *name;
    size_t destMax;
    size_t count;
    size_t textLen;
    int expected;
    size_t resultLen;  // the result is the first resultLen characters of the text
};

// A count below destMax asks for a cut: 1000 characters with count 399 of 400 give 399 characters
// and the return value 399, not the full length that standard snprintf reports. Once count reaches
// destMax no cut is allowed, so 9 characters into 8 bytes return -1 and leave an empty string.
TEST(SecbndFormat, CountCutsAndDestMaxFails)
{
    const FormatCase cases[] = {
        {"count below destMax cuts a long text", 400, 399, 1000, 399, 399},
        {"count 511 of 512 cuts", 512, 511, 2000, 511, 511},
        {"count well below destMax cuts", 64, 10, 20, 10, 10},
        {"short text under count", 400, 399, 20, 20, 20},
        {"text exactly count", 400, 399, 399, 399, 399},
        {"count equal to destMax, too long", 8, 8, 9, -1, 0},
        {"count above destMax, too long", 8, 100, 9, -1, 0},
        {"count equal to destMax, fits", 8, 8, 7, 7, 7},
        {"zero count", 8, 0, 5, 0, 0},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string t;
        for (size_t i = 0; i < c.textLen; ++i) {
            // Cycling through the alphabet makes neighbouring characters differ, so a shifted
            // result fails the comparison.
            t += char('a' + i % 26);
        }
        Guarded a(c.destMax);
        EXPECT_EQ(c.expected, CallVsnprintf(a.data(), c.destMax, c.count, "%s", t.c_str()));
        EXPECT_EQ(t.substr(0, c.resultLen), a.str());
        EXPECT_TRUE(a.CanaryIntact());
        Guarded b(c.destMax);
        EXPECT_EQ(c.expected, snprintf_s(b.data(), c.destMax, c.count, "%s", t.c_str()));
        EXPECT_EQ(t.substr(0, c.resultLen), b.str());
        EXPECT_TRUE(b.CanaryIntact());
    }
}

// There is no count here, so text that does not fit is always an error. Eight characters need 9
// bytes, which is why "12345678" and "%08d" fail where the 7 characters of "123-abc" pass.
TEST(SecbndFormat, SprintfNeedsRoomForAll)
{
    Guarded d(8);
    EXPECT_EQ(-1, sprintf_s(d.data(), d.size(), "%s", "123456789"));
    EXPECT_EQ("", d.str());
    EXPECT_EQ(-1, sprintf_s(d.data(), d.size(), "%s", "12345678"));
    EXPECT_EQ("", d.str());
    EXPECT_EQ(7, sprintf_s(d.data(), d.size(), "%d-%s", 123, "abc"));
    EXPECT_EQ("123-abc", d.str());
    EXPECT_EQ(3, CallVsprintf(d.data(), d.size(), "%c%c%c", 'x', 'y', 'z'));
    EXPECT_EQ("xyz", d.str());
    EXPECT_EQ(-1, CallVsprintf(d.data(), d.size(), "%08d", 1));
    EXPECT_EQ("", d.str());
    EXPECT_TRUE(d.CanaryIntact());
}

TEST(SecbndFormat, BadArgumentsGiveMinusOne)
{
    char buf[8] = "keep";
    EXPECT_EQ(-1, sprintf_s(nullptr, 8, "%d", 1));
    EXPECT_EQ(-1, sprintf_s(buf, 0, "%d", 1));
    EXPECT_EQ("keep", std::string(buf));
    EXPECT_EQ(-1, snprintf_s(buf, SECBND_MAX_LEN + 1, 4, "%d", 1));
    EXPECT_EQ("keep", std::string(buf));
    const char *noFormat = nullptr;
    // A null format comes with a usable buffer, so unlike the calls above it empties buf.
    EXPECT_EQ(-1, CallVsprintf(buf, sizeof(buf), noFormat));
    EXPECT_EQ("", std::string(buf));
}

// ---- scanner ----

TEST(SecbndScan, NumberConversions)
{
    int d = 0, i = 0, n = 0;
    unsigned u = 0, x = 0, o = 0;
    long ld = 0;
    unsigned long lu = 0;
    long long lld = 0;
    unsigned long long llu = 0;
    unsigned short hu = 0;
    unsigned char hhu = 0;
    short hd = 0;
    size_t zu = 0;
    float f = 0;
    double lf = 0;
    const char *in = "-12 0x1f 42 ff 17 -5 6 -7 8 9 200 -3 77 1.5 2.25";
    // There are 15 converted fields but 16 pointers, because %n stores the characters consumed so
    // far without being counted. %i takes its base from the prefix (0x1f is 31), and %o reads 17
    // as 15.
    EXPECT_EQ(15, sscanf_s(in, "%d %i %u %x %o %ld %lu %lld %llu %hu %hhu %hd %zu %f %lf%n", &d, &i, &u, &x,
                           &o, &ld, &lu, &lld, &llu, &hu, &hhu, &hd, &zu, &f, &lf, &n));
    EXPECT_EQ(-12, d);
    EXPECT_EQ(31, i);
    EXPECT_EQ(42u, u);
    EXPECT_EQ(0xffu, x);
    EXPECT_EQ(15u, o);
    EXPECT_EQ(-5, ld);
    EXPECT_EQ(6u, lu);
    EXPECT_EQ(-7, lld);
    EXPECT_EQ(8u, llu);
    EXPECT_EQ(9, hu);
    EXPECT_EQ(200, hhu);
    EXPECT_EQ(-3, hd);
    EXPECT_EQ(77u, zu);
    EXPECT_FLOAT_EQ(1.5f, f);
    EXPECT_DOUBLE_EQ(2.25, lf);
    EXPECT_EQ(int(std::strlen(in)), n);
}

struct ScanIntCase {
    const char *name;
    const char *input;
    const char *fmt;  // up to two int fields
    int expected;
    int a, b;
};

// EOF means the input ran out before any field was stored; a mismatch returns the number stored so
// far, possibly 0. Suppressed fields do not count, so "1" with "%*d %d" gives EOF. The -1 preset
// shows which variables were left alone.
TEST(SecbndScan, ResultCountsLikeSscanf)
{
    const ScanIntCase cases[] = {
        {"two fields", "12,34", "%d,%d", 2, 12, 34},
        {"literal mismatch", "12;34", "%d,%d", 1, 12, -1},
        {"first field mismatch", "abc", "%d", 0, -1, -1},
        {"empty input", "", "%d", EOF, -1, -1},
        {"only blanks", "   ", "%d", EOF, -1, -1},
        {"input ends after one", "12", "%d %d", 1, 12, -1},
        {"input ends in a literal", "", "key=%d", EOF, -1, -1},
        {"blanks in format match any run", "7 \t\n 8", "%d %d", 2, 7, 8},
        {"percent literal", "50%", "%d%%", 1, 50, -1},
        {"suppressed field", "1 2", "%*d %d", 1, 2, -1},
        {"suppressed then end", "1", "%*d %d", EOF, -1, -1},
        {"widths", "12345", "%3d%d", 2, 123, 45},
        {"cpu cores line", "cpu cores\t: 4", "cpu cores\t: %d", 1, 4, -1},
        {"unknown conversion stops", "5", "%y%d", 0, -1, -1},
        {"zero width stops", "5", "%0d", 0, -1, -1},
    };
    for (const ScanIntCase &c : cases) {
        SCOPED_TRACE(c.name);
        int a = -1, b = -1;
        EXPECT_EQ(c.expected, sscanf_s(c.input, c.fmt, &a, &b));
        EXPECT_EQ(c.a, a);
        EXPECT_EQ(c.b, b);
    }
    int a = 0;
    EXPECT_EQ(EOF, sscanf_s(nullptr, "%d", &a));
    EXPECT_EQ(EOF, sscanf_s("1", nullptr, &a));
}

struct ScanTextCase {
    const char *name;
    const char *input;
    const char *fmt;  // one text field (buffer, size), then maybe an int
    size_t size;
    int expected;
    const char *text;
};

// Each text field takes a buffer and its size. For %s and sets the size includes the terminator,
// so "hello" needs 6; %c adds none, so "%3c" needs only 3. A width above the size is no error by
// itself: "%10s" into 4 bytes accepts "hi" and refuses "hello". A refused field stops the scan and
// leaves its buffer empty.
TEST(SecbndScan, TextFieldsNeverOverflow)
{
    const ScanTextCase cases[] = {
        {"word fits", "hello", "%s", 6, 1, "hello"},
        {"word one too long", "hello", "%s", 5, 0, ""},
        {"long word", "abcdefghijklmnopqrstuvwxyz", "%s", 8, 0, ""},
        {"word then number", "hello 5", "%s %d", 8, 2, "hello"},
        {"leading blanks skipped", "  hi", "%s", 3, 1, "hi"},
        {"width within size", "hello", "%3s", 8, 1, "hel"},
        {"width equal to room", "hello", "%4s", 5, 1, "hell"},
        {"width above size, word fits", "hi there", "%10s", 4, 1, "hi"},
        {"width above size, word too long", "hello", "%10s", 4, 0, ""},
        {"size one holds no word", "a", "%s", 1, 0, ""},
        {"set up to comma", "name,5", "%[^,],%d", 8, 2, "name"},
        {"set too long", "toolongname,5", "%[^,],%d", 4, 0, ""},
        {"set exactly fits", "abc123", "%[a-z]", 4, 1, "abc"},
        {"set one too long", "abcd123", "%[a-z]", 4, 0, ""},
        {"set with bracket first", "]]x", "%[]]", 4, 1, "]]"},
        {"set mismatch", "123", "%[a-z]", 4, 0, ""},
        {"query value", "tmpKey=c2VjcmV0&next=1", "tmpKey=%[^&]", 32, 1, "c2VjcmV0"},
        {"char", "xyz", "%c", 1, 1, "x"},
        {"chars", "xyz", "%3c", 3, 1, "xyz"},
        {"chars too many", "xyz", "%3c", 2, 0, ""},
        {"text at end of input", "", "%s", 8, EOF, ""},
        {"zero size", "abc", "%s", 0, 0, "guard"},
    };
    for (const ScanTextCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A zero size gives the scanner no byte it may write, not even a terminator, so that row
        // gets 8 real bytes and preset text that must survive.
        Guarded buf(c.size == 0 ? 8 : c.size);
        if (c.size == 0) {
            std::strcpy(buf.data(), "guard");
        }
        int number = -1;
        EXPECT_EQ(c.expected, sscanf_s(c.input, c.fmt, buf.data(), c.size, &number));
        EXPECT_EQ(c.text, buf.str());
        EXPECT_TRUE(buf.CanaryIntact());
    }
}

// "ab" needs 3 of 4 bytes and is kept; "toolong" needs 8, so the scan stops at a count of 1 and
// the old text in the second buffer is gone.
TEST(SecbndScan, FailingFieldKeepsEarlierOnesAndEmptiesItsBuffer)
{
    Guarded first(4), second(4);
    std::strcpy(second.data(), "old");
    EXPECT_EQ(1, sscanf_s("ab toolong", "%s %s", first.data(), first.size(), second.data(), second.size()));
    EXPECT_EQ("ab", first.str());
    EXPECT_EQ("", second.str());
    EXPECT_TRUE(second.CanaryIntact());
}

TEST(SecbndScan, SuppressedTextTakesNoArguments)
{
    char word[8] = "";
    int n = 0, m = 0;
    EXPECT_EQ(1, sscanf_s("skip it keep", "%*s %*[a-z] %s%n", word, sizeof(word), &n));
    EXPECT_EQ("keep", std::string(word));
    EXPECT_EQ(12, n);
    // n is written twice, first 2 after "12" and then 5 at the end. If the suppressed %*d took a
    // pointer, the last %n would have none left.
    EXPECT_EQ(1, sscanf_s("12 34", "%d%n %*d%n", &m, &n, &n));
    EXPECT_EQ(12, m);
    EXPECT_EQ(5, n);
}

TEST(SecbndScan, VsscanfTakesAList)
{
    auto scan = [](const char *in, const char *fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        int r = vsscanf_s(in, fmt, ap);
        va_end(ap);
        return r;
    };
    char name[8];
    int v = 0;
    EXPECT_EQ(2, scan("k=v9 7", "k=%s %d", name, sizeof(name), &v));
    EXPECT_EQ("v9", std::string(name));
    EXPECT_EQ(7, v);
}

// ---- tokenizer ----

TEST(SecbndTok, WalksTokensAndStaysAtTheEnd)
{
    // The text is a writable array, as the tokenizer ends tokens inside it. Runs of delimiters
    // count as one and those at either end are skipped, so no empty tokens appear.
    char text[] = "  a,b;;c  ";
    char *ctx = nullptr;
    std::vector<std::string> tokens;
    for (char *t = strtok_s(text, " ,;", &ctx); t != nullptr; t = strtok_s(nullptr, " ,;", &ctx)) {
        tokens.emplace_back(t);
    }
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), tokens);
    EXPECT_EQ(nullptr, strtok_s(nullptr, " ,;", &ctx));

    char blanks[] = ",,,";
    EXPECT_EQ(nullptr, strtok_s(blanks, ",", &ctx));
}

// Each walk keeps its position in its own context pointer, so interleaved calls each resume in
// their own text. Standard strtok, with one hidden position, would lose the first walk.
TEST(SecbndTok, TwoWalksDoNotDisturbEachOther)
{
    char left[] = "1 2 3";
    char right[] = "x:y";
    char *l = nullptr, *r = nullptr;
    EXPECT_STREQ("1", strtok_s(left, " ", &l));
    EXPECT_STREQ("x", strtok_s(right, ":", &r));
    EXPECT_STREQ("2", strtok_s(nullptr, " ", &l));
    EXPECT_STREQ("y", strtok_s(nullptr, ":", &r));
    EXPECT_STREQ("3", strtok_s(nullptr, " ", &l));
    EXPECT_EQ(nullptr, strtok_s(nullptr, ":", &r));
}

TEST(SecbndTok, NullArguments)
{
    char text[] = "a b";
    char *ctx = nullptr;
    EXPECT_EQ(nullptr, strtok_s(text, nullptr, &ctx));
    EXPECT_EQ(nullptr, strtok_s(text, " ", nullptr));
    // No earlier call here began a walk, so continuing from ctx finds no text and returns null.
    EXPECT_EQ(nullptr, strtok_s(nullptr, " ", &ctx));
}

}  // namespace
