// Tests of the configuration client: record helpers and number parsing, the
// payload wrapping both ends share, and the client calls against a fake
// server task in a forked child.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "fake_config_server.h"
#include "nuvi_om_config.h"
#include "nuvi_testing.h"

using config_test::AnswerBytes;
using config_test::AnswerEmpty;
using config_test::AnswerStatus;
using config_test::FakeServer;
using config_test::InChild;
using config_test::Seen;
using config_test::WithNul;

namespace {

// The record and number helpers answer a refusal with this code; the client calls tell causes
// apart with codes of their own, so their tests name those directly.
const u32 kErr = NUVI_OM_CONFIG_HELPER_ERR;

// The record starts out zeroed because the tests handle it as raw bytes, and whatever follows the
// texts must be predictable. The key has to be 1 to 127 characters long, while the value may be
// empty; a text that does not fit fails the calling test but the item is still returned.
NuviOmConfigItem Item(const char *key, const char *value = "")
{
    NuviOmConfigItem item{};
    EXPECT_EQ(0u, NuviOmConfigcopyStr2Key(&item.key, key));
    EXPECT_EQ(0u, NuviOmConfigcopyStr2Val(&item.value, value));
    return item;
}

// Builds a bare key for the calls that take no value; the same limits on the key text apply as in
// Item.
NuviOmConfigKey Key(const char *key)
{
    NuviOmConfigKey k{};
    EXPECT_EQ(0u, NuviOmConfigcopyStr2Key(&k, key));
    return k;
}

// Copies the object as it lies in memory, padding included, so T must be a plain record without
// pointers or owning members, and it should be zeroed before it is filled.
template <typename T> std::string Bytes(const T &v)
{
    return std::string(reinterpret_cast<const char *>(&v), sizeof(v));
}

// One fixed-size value record in the form of a server answer. Joining several with + yields the
// array that multi-value queries expect. The text must stay below 1024 characters.
std::string ValRecord(const char *text)
{
    NuviOmConfigVal v{};
    NuviOmConfigcopyStr2Val(&v, text);
    return Bytes(v);
}

// One record of a grouped answer or a notification: the item followed by its instance index.
// Records with the same key and different indexes are what the client gathers into one collection.
std::string ItemWithIndex(const char *key, const char *value, u32 index)
{
    NuviOmConfigItemWithIndex r{};
    r.item = Item(key, value);
    r.index = index;
    return Bytes(r);
}

// The fixed-width module name that precedes the records in messages to the client task. Replacing
// as many characters as are inserted keeps the string at NUVI_OM_CONFIG_NAME_SIZE; a name longer
// than the field would lengthen it and shift every record behind it.
std::string ModuleField(const char *name)
{
    std::string f(NUVI_OM_CONFIG_NAME_SIZE, '\0');
    f.replace(0, std::strlen(name), name);
    return f;
}

// Sends a message to this process's client task once that task is up.
bool SendToClient(u32 msgId, const std::string &payload)
{
    // Repeats until the send is accepted, since the task may not be registered yet, and builds the
    // message anew on each attempt. A false result means the wait ran out, so callers wrap the
    // call in ASSERT_TRUE. Acceptance only says the message was sent, not that it was handled.
    return nuvi::testing::WaitFor([&] {
        TagMsgBlock m{};
        m.msgId = msgId;
        // The forked child owns the server's process name, so the client task inside it is reached
        // under that name too.
        std::strcpy(m.recvProcName, NUVI_OM_CONFIG_SERVER_PROC);
        std::strcpy(m.recvTaskName, NUVI_OM_CONFIG_CLIENT_TASK);
        ConvertMsgData(&m, const_cast<char *>(payload.data()), static_cast<u32>(payload.size()));
        return OsMsgAsynSend(&m) == 0;
    });
}

} // namespace

// ---------------------------------------------------------------- helpers

TEST(ConfigRecords, KeyAndValueTextsMustFitTheirFields)
{
    // The key lengths sit on both sides of each limit: 127 characters plus the NUL fill 128 bytes,
    // 128 no longer fit, and an empty key is refused.
    struct Case {
        size_t keyLen;
        u32 want;
    } keys[] = { { 0, kErr }, { 1, 0 }, { 127, 0 }, { 128, kErr } };
    for (const Case &c : keys) {
        NuviOmConfigKey k{};
        std::string text(c.keyLen, 'k');
        EXPECT_EQ(c.want, NuviOmConfigcopyStr2Key(&k, text.c_str())) << c.keyLen;
        // After a refusal only the return code is checked; nothing here relies on what the record
        // then holds.
        if (c.want == 0) {
            EXPECT_EQ(c.keyLen, k.length);
            EXPECT_EQ(text, k.name);
        }
    }
    // Unlike a key, a value may be empty. Its upper limit follows the same pattern: 1023
    // characters plus the NUL are accepted, 1024 are not.
    struct Case vals[] = { { 0, 0 }, { 1023, 0 }, { 1024, kErr } };
    for (const Case &c : vals) {
        NuviOmConfigVal v{};
        std::string text(c.keyLen, 'v');
        EXPECT_EQ(c.want, NuviOmConfigcopyStr2Val(&v, text.c_str())) << c.keyLen;
        if (c.want == 0) {
            EXPECT_EQ(c.keyLen, v.length);
        }
    }
    NuviOmConfigVal v{};
    EXPECT_EQ(kErr, NuviOmConfigcopyStr2Key(nullptr, "a"));
    EXPECT_EQ(kErr, NuviOmConfigcopyStr2Val(&v, nullptr));
    EXPECT_EQ(0u, NuviOmConfigsetIntValue(&v, -42));
    EXPECT_STREQ("-42", v.text);
    // This is 2^64 - 1, the longest unsigned text with 20 digits. Formatting it through a signed
    // type would give "-1" instead.
    EXPECT_EQ(0u, NuviOmConfigsetUintValue(&v, 18446744073709551615ull));
    EXPECT_STREQ("18446744073709551615", v.text);
    EXPECT_EQ(20u, v.length);
}

TEST(ConfigRecords, CopyValNeverReadsPastTheSourceText)
{
    // A value from the wire: text without NUL and a length word far too big.
    NuviOmConfigVal src;
    // Filling the whole field leaves no NUL to stop at, and the length 0xFFFFFFFF wraps to 0 when
    // 1 is added in 32 bits, so a bound check written as length + 1 would let it through.
    std::memset(src.text, 'x', sizeof(src.text));
    src.length = 0xFFFFFFFFu;
    NuviOmConfigVal dst{};
    // The refusal must also leave the destination an empty text, not a partial copy.
    EXPECT_NE(0u, NuviOmConfigcopyVal(&dst, &src));
    EXPECT_STREQ("", dst.text);

    // Here the length word is smaller than the text, and it decides: 3 out of "abcdef" gives
    // "abc", with a NUL placed after it.
    NuviOmConfigVal shortSrc{};
    std::strcpy(shortSrc.text, "abcdef");
    shortSrc.length = 3;
    EXPECT_EQ(0u, NuviOmConfigcopyVal(&dst, &shortSrc));
    EXPECT_STREQ("abc", dst.text);
    EXPECT_EQ(3u, dst.length);
}

TEST(ConfigRecords, CopyItemsAndCollections)
{
    NuviOmConfigItem src = Item("VIDEO.MIRROR_MODE", "1");
    NuviOmConfigItem dst{};
    EXPECT_EQ(0u, NuviOmConfigcopyItem(&dst, &src));
    EXPECT_STREQ("VIDEO.MIRROR_MODE", dst.key.name);
    EXPECT_EQ(src.key.length, dst.key.length);
    EXPECT_STREQ("1", dst.value.text);

    // The indexes 0 and 7 leave a gap on purpose. The copy has to carry each index along rather
    // than number the values by position, which would turn the 7 into 1.
    NuviOmConfigValWithIndex vals[2]{};
    NuviOmConfigcopyStr2Val(&vals[0].value, "a");
    vals[0].index = 0;
    NuviOmConfigcopyStr2Val(&vals[1].value, "b");
    vals[1].index = 7;
    NuviOmConfigCollection from{};
    std::strcpy(from.name, "K");
    from.length = 1;
    from.valueCount = 2;
    from.values = vals;
    // The copy goes into storage the caller provides: to.values must already point to room for all
    // the source values, here two, and the set must point to enough entries. The set's count
    // starts at 0 and is written by the call.
    NuviOmConfigValWithIndex outVals[2]{};
    NuviOmConfigCollection to{};
    to.values = outVals;
    NuviOmConfigCollections set{ 0, &to };
    EXPECT_EQ(0u, NuviOmConfigcopyCollections(&set, 1, &from));
    EXPECT_EQ(1u, set.count);
    EXPECT_STREQ("K", to.name);
    EXPECT_EQ(2u, to.valueCount);
    EXPECT_STREQ("b", outVals[1].value.text);
    EXPECT_EQ(7u, outVals[1].index);
    // A copy of zero collections is an error, not an empty success.
    EXPECT_EQ(kErr, NuviOmConfigcopyCollections(&set, 0, &from));
    // Without a values array there is nowhere to put the two source values, so the copy is
    // refused.
    NuviOmConfigCollection noValues{};
    EXPECT_EQ(kErr, NuviOmConfigcopyCollection(&noValues, &from));
}

TEST(ConfigNumbers, ParsesDecimalTextsKeepingTheLowBits)
{
    u8 u8v = 0;
    u32 u32v = 0;
    i32 i32v = 0;
    u64 u64v = 0;
    i64 i64v = 0;
    // Values too big for the narrow type are cut, not refused: 300 is 256 + 44, so 44 remains in
    // eight bits.
    EXPECT_EQ(0u, NuviOmConfigstr2U8Value(&u8v, "300"));
    EXPECT_EQ(44u, u8v);
    // 4294967297 is 2^32 + 1, which leaves 1 in the low 32 bits.
    EXPECT_EQ(0u, NuviOmConfigstr2U32Value(&u32v, "4294967297"));
    EXPECT_EQ(1u, u32v);
    EXPECT_EQ(0u, NuviOmConfigstr2I32Value(&i32v, "-5"));
    EXPECT_EQ(-5, i32v);
    // A leading plus is accepted, and this is the largest value the signed parser takes.
    EXPECT_EQ(0u, NuviOmConfigstr2I64Value(&i64v, "+9223372036854775807"));
    EXPECT_EQ(INT64_MAX, i64v);
    // The unsigned 64-bit parser stops at the signed maximum as well; the next higher number is
    // refused further down.
    EXPECT_EQ(0u, NuviOmConfigstr2U64Value(&u64v, "9223372036854775807"));

    // The sign flag picks the parser: true for the signed 64-bit one, false for the unsigned
    // 32-bit one, which must reject even a valid negative number. The other texts have no digits,
    // a stray letter, a leading blank, or lie one step beyond either end of the signed 64-bit
    // range.
    struct Case {
        const char *text;
        bool sign;
    } refused[] = { { "-5", false }, { "", true }, { "+", true }, { "12a", true }, { " 1", true },
                    { "9223372036854775808", true }, { "-9223372036854775809", true } };
    for (const Case &c : refused) {
        if (c.sign) {
            EXPECT_EQ(kErr, NuviOmConfigstr2I64Value(&i64v, c.text)) << c.text;
        } else {
            EXPECT_EQ(kErr, NuviOmConfigstr2U32Value(&u32v, c.text)) << c.text;
        }
    }
    EXPECT_EQ(kErr, NuviOmConfigstr2U64Value(&u64v, "9223372036854775808"));
    EXPECT_EQ(kErr, NuviOmConfigstr2U8Value(nullptr, "1"));
    // A lone sign passes this character check although the signed parser above refuses "+". A
    // result of 0 from IsDig therefore does not yet mean that the text is a number.
    EXPECT_EQ(0u, IsDig("+", true));
    EXPECT_EQ(kErr, IsDig("+", false));
    EXPECT_EQ(kErr, IsDig(nullptr, true));

    // This parser is more lenient than the ones above: it skips leading blanks and stores a
    // negative number as its two's complement bits, so -12 appears as 2^64 - 12.
    u64 raw = 0;
    EXPECT_EQ(0u, NuviConfigStrToIntValue("  -12", &raw));
    EXPECT_EQ(static_cast<u64>(-12), raw);
    // On overflow it reports the error and still writes the largest signed value, so a caller must
    // look at the return code before using the result.
    EXPECT_EQ(kErr, NuviConfigStrToIntValue("99999999999999999999", &raw));
    EXPECT_EQ(static_cast<u64>(INT64_MAX), raw);
    EXPECT_EQ(kErr, NuviConfigStrToIntValue(nullptr, &raw));
}

// ------------------------------------------------------- payload wrapping

class ConfigPayload : public ::testing::Test {
protected:
    // Blocks are named after the process name. A unique one for each test lets ShmEntries find
    // this test's blocks and no others.
    void SetUp() override
    {
        base_ = nuvi::testing::UniqueName("cfgp");
        SetProcName(base_.c_str());
    }
    // Each test must have released its blocks by now; one left behind fails here. The process name
    // is cleared afterwards so that later tests do not inherit it.
    void TearDown() override
    {
        EXPECT_TRUE(nuvi::testing::ShmEntries(base_).empty());
        SetProcName(nullptr);
    }
    // Process name in use during the test and also the prefix by which its blocks are found.
    std::string base_;
};

TEST_F(ConfigPayload, LongerThanTheInlineLimitTravelsAsABlockName)
{
    // Covers the last length that still travels inline and the first that does not.
    for (u32 len : { NUVI_OM_CONFIG_INLINE_MAX, NUVI_OM_CONFIG_INLINE_MAX + 1 }) {
        std::string payload(len, 'p');
        // A different last byte shows that the full length arrives; a copy one byte short would
        // lose the 'z'.
        payload[len - 1] = 'z';
        TagMsgBlock msg{};
        // A leftover value, to show that ConvertMsgData sets the flag itself in both cases.
        msg.flag = 7;
        EXPECT_EQ(0u, ConvertMsgData(&msg, payload.data(), len));
        bool shared = len > NUVI_OM_CONFIG_INLINE_MAX;
        EXPECT_EQ(shared ? NUVI_OM_CONFIG_FLAG_SHARED : NUVI_OM_CONFIG_FLAG_INLINE, msg.flag) << len;
        if (!shared) {
            // An inline payload is not copied: the message points into the caller's buffer, which
            // must therefore outlive the message.
            EXPECT_EQ(payload.data(), msg.data);
            EXPECT_EQ(len, msg.dataLen);
        } else {
            // For a shared payload the message carries only the block's name, and dataLen counts
            // its closing NUL.
            std::string name(static_cast<const char *>(msg.data));
            // With a start position of 0, rfind can match only at the beginning, so this asks
            // whether the name starts with the process name and the mark.
            EXPECT_EQ(0u, name.rfind(base_ + OS_SHAREMEM_NAME_MARK, 0)) << name;
            EXPECT_EQ(name.size() + 1, msg.dataLen);
        }
        OsShmInfo info{};
        // Stops the test on failure, since the address is read through just below.
        ASSERT_EQ(0u, GetMsgData(&msg, &info));
        ASSERT_EQ(len, info.size);
        const char *p = static_cast<const char *>(info.address);
        EXPECT_EQ('p', p[0]);
        EXPECT_EQ('z', p[len - 1]);
        // The receiver makes this call for either form; after the shared round it is what removes
        // the block, as TearDown then confirms.
        EXPECT_EQ(0u, FreeMsgData(&info));
    }
}

TEST_F(ConfigPayload, ReceiverRefusesBlockNamesOfAnotherForm)
{
    // A real small region of this test, which a forged message names.
    OsSharememReq req{};
    std::strcpy(req.name, base_.c_str());
    // The region has to be real and correctly named, yet no larger than the inline limit, so that
    // the last case fails for its size alone.
    req.size = 4096;
    OsShmInfo small{};
    ASSERT_EQ(0, OsSharememCreate(&req, &small));
    std::string smallName = small.name;

    // Each name below breaks one part of the form base, mark, number: the mark is absent, a slash
    // appears in the number, the base is empty, or the whole is too long.
    std::string noMark = base_ + "_region";
    std::string withSlash = base_ + OS_SHAREMEM_NAME_MARK + "1/../x";
    std::string noBase = std::string(OS_SHAREMEM_NAME_MARK) + "1";
    std::string tooLong(OS_SHAREMEM_FULL_NAME_LEN + 4, 'a');
    // The payload is sent exactly as stored, so WithNul decides whether the terminator counts
    // towards dataLen. The two cases around it use the existing region's name, once without the
    // NUL and once with a byte after it.
    struct Case {
        std::string payload;
        const char *why;
    } cases[] = {
        { WithNul(noMark), "no mark" },
        { WithNul(withSlash), "path" },
        { WithNul(noBase), "empty base" },
        { WithNul(tooLong), "too long" },
        { smallName, "no NUL" },
        { WithNul(smallName) + "x", "length beyond the NUL" },
        { WithNul(smallName), "region no larger than the inline limit" },
    };
    for (Case &c : cases) {
        TagMsgBlock msg{};
        msg.flag = NUVI_OM_CONFIG_FLAG_SHARED;
        msg.data = c.payload.data();
        msg.dataLen = static_cast<u32>(c.payload.size());
        OsShmInfo info{};
        // A refusal must leave the info empty as well, so that a later FreeMsgData has nothing to
        // act on.
        EXPECT_NE(0u, GetMsgData(&msg, &info)) << c.why;
        EXPECT_EQ(nullptr, info.address) << c.why;
    }
    // The forged message did not release the region it named.
    EXPECT_EQ(1u, nuvi::testing::ShmEntries(base_).size());
    // The region belongs to the test, which must free it before TearDown looks for leftovers.
    EXPECT_EQ(0, OsSharememFree(&small));
}

TEST_F(ConfigPayload, InlinePayloadOfTheLargestMessageIsNotReleased)
{
    // FreeMsgData gets only the info, not the message or its flag. A large size alone must
    // therefore not make it treat the caller's own buffer as a shared block.
    std::vector<char> big(OS_MSG_MAX_DATA_LEN, 'i');
    TagMsgBlock msg{};
    msg.data = big.data();
    msg.dataLen = OS_MSG_MAX_DATA_LEN;
    OsShmInfo info{};
    ASSERT_EQ(0u, GetMsgData(&msg, &info));
    EXPECT_EQ(0u, FreeMsgData(&info));
    // If the memory had been unmapped, this write would crash the test.
    big[0] = 'j'; // still ours and mapped
    EXPECT_EQ('j', big[0]);
}

// ------------------------------------------------------------ client calls

TEST(ConfigClient, StringGetSendsTheItemAndCopiesTheAnswer)
{
    InChild([](FakeServer &server) {
        // The answer has 7 bytes, six letters and the NUL. The client checks the NUL and leaves it
        // out of the stored length, hence the 6 below.
        server.Respond([](TagMsgBlock *b, const Seen &) { AnswerBytes(b, WithNul("mirror")); });
        NuviOmConfigItem item = Item("VIDEO.MIRROR_MODE");
        ASSERT_EQ(0u, NuviOmConfigStringGet(&item));
        EXPECT_STREQ("mirror", item.value.text);
        EXPECT_EQ(6u, item.value.length);
        // The default is asked for with a message id of its own, so the two calls are counted
        // separately.
        ASSERT_EQ(0u, NuviOmConfigStringGetDefault(&item));

        std::vector<Seen> get = server.WithId(NUVI_OM_CONFIG_STRINGGET);
        ASSERT_EQ(1u, get.size());
        EXPECT_EQ(OS_MSG_KIND_SYN_REQ, get[0].kind);
        EXPECT_EQ(NUVI_OM_CONFIG_SERVER_PROC, get[0].recvProc);
        EXPECT_EQ(NUVI_OM_CONFIG_SERVER_TASK, get[0].recvTask);
        // The whole item is sent, not just its key. Its size is asserted first because the next
        // check reads the raw bytes as text, which works since the key's name comes first in the
        // record.
        ASSERT_EQ(sizeof(NuviOmConfigItem), get[0].data.size());
        EXPECT_STREQ("VIDEO.MIRROR_MODE", get[0].data.c_str());
        EXPECT_EQ(1u, server.WithId(NUVI_OM_CONFIG_STRINGGETDEFAULT).size());
    });
}

TEST(ConfigClient, ValueQueriesReportRefusedAndInconsistentAnswers)
{
    InChild([](FakeServer &server) {
        struct Case {
            // The 6 passed for the third answer keeps the bytes after the embedded NUL, where the
            // plain literal would end at "ab". That text has 2 characters but the length implies
            // 5. The last answer has 1024 characters, one more than a value can hold.
            std::string answer; // "-" for an empty answer
            u32 want;
        } cases[] = {
            { "-", NUVI_OM_CONFIG_NO_ANSWER },
            { "abc", NUVI_OM_CONFIG_INVALID_LEN },                      // no NUL
            { std::string("ab\0cd\0", 6), NUVI_OM_CONFIG_INVALID_LEN }, // text shorter than the length
            { WithNul(std::string(1024, 'v')), NUVI_OM_CONFIG_INVALID_LEN },
        };
        for (const Case &c : cases) {
            // Capturing c by reference works because the get below is synchronous and the
            // responder is replaced on the next round.
            server.Respond([&](TagMsgBlock *b, const Seen &) {
                if (c.answer == "-") {
                    AnswerEmpty(b);
                } else {
                    AnswerBytes(b, c.answer);
                }
            });
            NuviOmConfigItem item = Item("A.B");
            EXPECT_EQ(c.want, NuviOmConfigStringGet(&item)) << c.answer.size();
        }
        EXPECT_EQ(NUVI_OM_CONFIG_NULL_PTR, NuviOmConfigStringGet(nullptr));
    });
}

TEST(ConfigClient, MgetChecksTheCountAndFillsOnlyAnsweredItems)
{
    InChild([](FakeServer &server) {
        // Two records for three requested items: the client has to accept a shorter answer and
        // match records to items by position.
        server.Respond([](TagMsgBlock *b, const Seen &) { AnswerBytes(b, ValRecord("one") + ValRecord("two")); });
        NuviOmConfigItem items[3] = { Item("K.A"), Item("K.B"), Item("K.C", "keep") };
        // The array holds just three items, so a count of 501 must be refused before any item is
        // read.
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_PARAM, NuviOmConfigStringMget(items, 0));
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_PARAM, NuviOmConfigStringMget(items, 501));
        ASSERT_EQ(0u, NuviOmConfigStringMget(items, 3));
        EXPECT_STREQ("one", items[0].value.text);
        EXPECT_STREQ("two", items[1].value.text);
        // An item beyond the end of the answer keeps the value the caller put there.
        EXPECT_STREQ("keep", items[2].value.text);
        std::vector<Seen> sent = server.WithId(NUVI_OM_CONFIG_STRINGMGET);
        ASSERT_EQ(1u, sent.size());
        // Only the keys go out, packed one after another, so the third starts at twice the key
        // size.
        ASSERT_EQ(3 * sizeof(NuviOmConfigKey), sent[0].data.size());
        EXPECT_STREQ("K.C", sent[0].data.c_str() + 2 * sizeof(NuviOmConfigKey));

        // "K.B" has 3 characters, not 9. One bad key refuses the whole call before anything is
        // sent, which is why the request count stays at 1.
        items[1].key.length = 9; // does not match its text
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_PARAM, NuviOmConfigStringMget(items, 3));
        EXPECT_EQ(1u, server.WithId(NUVI_OM_CONFIG_STRINGMGET).size());
    });
}

TEST(ConfigClient, GetGroupsInstancesAndInstGetCopiesValues)
{
    InChild([](FakeServer &server) {
        // One responder serves three different calls, chosen by message id; the last branch
        // answers the default query with 5 bytes, which is no whole number of records.
        server.Respond([](TagMsgBlock *b, const Seen &s) {
            if (s.msgId == NUVI_OM_CONFIG_GET) {
                AnswerBytes(b, ItemWithIndex("AUDIO.PARA", "x", 0) + ItemWithIndex("AUDIO.PARA", "y", 1) +
                                   ItemWithIndex("AUDIO.PARA", "z", 2));
            } else if (s.msgId == NUVI_OM_CONFIG_STRINGINSGET) {
                AnswerBytes(b, ValRecord("p") + ValRecord("q"));
            } else {
                AnswerBytes(b, "short");
            }
        });
        NuviOmConfigKey key = Key("AUDIO.PARA");
        NuviOmConfigCollections *set = nullptr;
        ASSERT_EQ(0u, NuviOmConfigGet(&key, &set));
        ASSERT_NE(nullptr, set);
        // Three records with the same key become one collection with three values, each keeping
        // its index.
        ASSERT_EQ(1u, set->count);
        EXPECT_STREQ("AUDIO.PARA", set->entries[0].name);
        ASSERT_EQ(3u, set->entries[0].valueCount);
        EXPECT_STREQ("z", set->entries[0].values[2].value.text);
        EXPECT_EQ(2u, set->entries[0].values[2].index);
        // The client allocates the set as a whole, and only this function may release it; the
        // value array further down is a single allocation that plain free releases.
        NuviOmConfigFreeCollections(set);

        NuviOmConfigVal *vals = nullptr;
        u32 count = 0;
        ASSERT_EQ(0u, NuviOmConfigStringInstGet(&key, &vals, &count));
        // The count comes from the answer's size: two value records give 2.
        ASSERT_EQ(2u, count);
        EXPECT_STREQ("q", vals[1].text);
        free(vals);
        // This query sends the key as text with its NUL, not as a fixed-size key record.
        EXPECT_EQ(WithNul("AUDIO.PARA"), server.WithId(NUVI_OM_CONFIG_STRINGINSGET)[0].data);

        // Cleared because the earlier set is already freed; otherwise the release at the end could
        // hit it a second time.
        set = nullptr;
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_LEN, NuviOmConfigGetDefault(&key, &set)); // not whole records
        NuviOmConfigFreeCollections(set);
    });
}

TEST(ConfigClient, StatusOperationsReturnTheServersStatus)
{
    InChild([](FakeServer &server) {
        // These calls take no arguments and differ only in the message id, so one table drives the
        // same three checks for all of them.
        struct Case {
            u32 id;
            u32 (*call)();
        } ops[] = { { NUVI_OM_CONFIG_RESET, NuviOmConfigReset },
                    { NUVI_OM_CONFIG_BACKUP, NuviOmConfigBackup },
                    { NUVI_OM_CONFIG_RESTORE, NuviOmConfigRestore },
                    { NUVI_OM_CONFIG_RECOVERABLE, NuviOmConfigRecoverable } };
        for (const Case &op : ops) {
            // The status is derived from the request id, so the call must pass on what the server
            // sent instead of a fixed result of its own.
            server.Respond([&](TagMsgBlock *b, const Seen &) { AnswerStatus(b, op.id & 0xff); });
            EXPECT_EQ(op.id & 0xff, op.call()) << std::hex << op.id;
            // An empty answer counts as a failed send here, whereas the string query reports
            // NUVI_OM_CONFIG_NO_ANSWER for it.
            server.Respond([](TagMsgBlock *b, const Seen &) { AnswerEmpty(b); });
            EXPECT_EQ(NUVI_OM_CONFIG_SEND_FAIL, op.call()) << std::hex << op.id;
            // Two bytes cannot hold the four-byte status.
            server.Respond([](TagMsgBlock *b, const Seen &) { AnswerBytes(b, "ab"); });
            EXPECT_EQ(NUVI_OM_CONFIG_INVALID_LEN, op.call()) << std::hex << op.id;
            // Three calls, three requests: a bad or empty answer does not lead to a retry.
            EXPECT_EQ(3u, server.WithId(op.id).size());
        }
    });
}

TEST(ConfigClient, StringSetValidatesAndAlwaysWipesTheItem)
{
    InChild([](FakeServer &server) {
        server.Respond([](TagMsgBlock *b, const Seen &) { AnswerStatus(b, 0); });
        // Reference for the byte comparisons, which cover the entire record including any padding.
        const NuviOmConfigItem zero{};
        NuviOmConfigItem item = Item("SHARE.LANGUAGE", "en");
        ASSERT_EQ(0u, NuviOmConfigStringSet(&item));
        // The item is wiped even after success, so a caller who needs the value again must keep a
        // copy.
        EXPECT_EQ(0, std::memcmp(&zero, &item, sizeof(item)));
        std::vector<Seen> sent = server.WithId(NUVI_OM_CONFIG_STRINGSET);
        ASSERT_EQ(1u, sent.size());
        ASSERT_EQ(sizeof(NuviOmConfigItem), sent[0].data.size());
        // The value's text comes first in its record, so the offset of the value is also where the
        // text begins.
        EXPECT_STREQ("en", sent[0].data.c_str() + offsetof(NuviOmConfigItem, value));

        NuviOmConfigItem bad = Item("SHARE.LANGUAGE", "en");
        // The key has 14 characters, so a length of 3 contradicts it. The item is wiped on this
        // path too, and no second request reaches the server.
        bad.key.length = 3;
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_PARAM, NuviOmConfigStringSet(&bad));
        EXPECT_EQ(0, std::memcmp(&zero, &bad, sizeof(bad)));
        EXPECT_EQ(1u, server.WithId(NUVI_OM_CONFIG_STRINGSET).size());
    });
}

TEST(ConfigClient, InstanceAndCollectionSetsExpandInstanceKeys)
{
    InChild([](FakeServer &server) {
        server.Respond([](TagMsgBlock *b, const Seen &) { AnswerStatus(b, 0); });
        NuviOmConfigKey key = Key("AUDIO.PARA");
        NuviOmConfigVal vals[2]{};
        NuviOmConfigcopyStr2Val(&vals[0], "a");
        NuviOmConfigcopyStr2Val(&vals[1], "b");
        // The values have no index of their own here; their position supplies it, which produces
        // the keys ending in .0 and .1 checked below.
        ASSERT_EQ(0u, NuviOmConfigStringInstSet(&key, vals, 2));
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_PARAM, NuviOmConfigStringInstSet(&key, vals, 0));

        NuviOmConfigValWithIndex wi[1]{};
        NuviOmConfigcopyStr2Val(&wi[0].value, "c");
        // For a collection the stored index is used instead: the only value sits at position 0 but
        // must go out as "AUDIO.PARA.4".
        wi[0].index = 4;
        NuviOmConfigCollection entry{};
        std::strcpy(entry.name, "AUDIO.PARA");
        // Must equal the length of the name: "AUDIO.PARA" has 10 characters.
        entry.length = 10;
        entry.valueCount = 1;
        entry.values = wi;
        NuviOmConfigCollections set{ 1, &entry };
        ASSERT_EQ(0u, NuviOmConfigSetCollections(&set));
        // One value is announced but no array is given; the call is refused without a request, so
        // the server still counts one collection message.
        entry.values = nullptr;
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_PARAM, NuviOmConfigSetCollections(&set));

        // An instance set goes out as an ordinary multi-item set, under that message id, once the
        // keys are expanded.
        std::vector<Seen> inst = server.WithId(NUVI_OM_CONFIG_STRINGMSET);
        ASSERT_EQ(1u, inst.size());
        ASSERT_EQ(2 * sizeof(NuviOmConfigItem), inst[0].data.size());
        EXPECT_STREQ("AUDIO.PARA.0", inst[0].data.c_str());
        EXPECT_STREQ("AUDIO.PARA.1", inst[0].data.c_str() + sizeof(NuviOmConfigItem));
        std::vector<Seen> coll = server.WithId(NUVI_OM_CONFIG_SETCOLLECTIONS);
        ASSERT_EQ(1u, coll.size());
        EXPECT_STREQ("AUDIO.PARA.4", coll[0].data.c_str());
    });
}

TEST(ConfigClient, LargePayloadsTravelThroughABlockBothWays)
{
    InChild([](FakeServer &server) {
        // Blocks made from here on carry this unique name, so the leftover check below sees only
        // those of this test. Both ends live in the same child and share the name.
        std::string base = nuvi::testing::UniqueName("cfgc");
        SetProcName(base.c_str());
        // The export text with its NUL is one byte over the inline limit.
        std::string exportText(NUVI_OM_CONFIG_INLINE_MAX, 'e');
        server.Respond([&](TagMsgBlock *b, const Seen &s) {
            if (s.msgId == NUVI_OM_CONFIG_EXPORT) {
                AnswerBytes(b, WithNul(exportText));
            } else {
                AnswerStatus(b, 0);
            }
        });
        char *data = nullptr;
        u32 len = 0;
        ASSERT_EQ(0u, NuviOmConfigExport(&data, &len));
        // The reported length includes the NUL. The buffer belongs to the caller, who releases it
        // with free.
        EXPECT_EQ(NUVI_OM_CONFIG_INLINE_MAX + 1, len);
        EXPECT_EQ(exportText, std::string(data));
        free(data);
        std::vector<Seen> exp = server.WithId(NUVI_OM_CONFIG_EXPORT);
        ASSERT_EQ(1u, exp.size());

        // The client adds the NUL before choosing the form: a text one below the limit then fills
        // it exactly and stays inline, while a text at the limit becomes one byte too long and
        // moves to a block.
        for (u32 textLen : { NUVI_OM_CONFIG_INLINE_MAX - 1, NUVI_OM_CONFIG_INLINE_MAX }) {
            std::string xml(textLen, 'x');
            ASSERT_EQ(0u, NuviOmConfigImport(xml.c_str(), textLen));
        }
        std::vector<Seen> imp = server.WithId(NUVI_OM_CONFIG_IMPORT);
        ASSERT_EQ(2u, imp.size());
        EXPECT_EQ(NUVI_OM_CONFIG_FLAG_INLINE, imp[0].flag);
        EXPECT_EQ(NUVI_OM_CONFIG_FLAG_SHARED, imp[1].flag);
        EXPECT_EQ(WithNul(std::string(NUVI_OM_CONFIG_INLINE_MAX, 'x')), imp[1].data);
        // Every block was released by its receiver.
        EXPECT_TRUE(nuvi::testing::ShmEntries(base).empty());
        // The length must agree with the text: "abc" has 3 characters, not 2.
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_PARAM, NuviOmConfigImport("abc", 2));
        // Without a process name no block can be made: a payload over the
        // message limit stays inline and the send is refused.
        SetProcName(nullptr);
        // With the added NUL this payload is one byte over the message limit.
        std::string xml(OS_MSG_MAX_DATA_LEN, 'x');
        EXPECT_EQ(NUVI_OM_CONFIG_SEND_FAIL, NuviOmConfigImport(xml.c_str(), OS_MSG_MAX_DATA_LEN));
        EXPECT_EQ(2u, server.WithId(NUVI_OM_CONFIG_IMPORT).size());
    });
}

TEST(ConfigClient, TextAnswersOfWholeStoreQueries)
{
    InChild([](FakeServer &server) {
        server.Respond([](TagMsgBlock *b, const Seen &s) {
            AnswerBytes(b, WithNul(s.msgId == NUVI_OM_CONFIG_GETVERSION ? NUVI_OM_CONFIG_VERSION : "line 3 bad"));
        });
        char version[64];
        // A buffer of 63 bytes is refused before anything is sent, as the empty list on the next
        // line shows, while the full 64 are accepted.
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_LEN, NuviOmConfigGetVersion(version, 63));
        EXPECT_TRUE(server.WithId(NUVI_OM_CONFIG_GETVERSION).empty());
        ASSERT_EQ(0u, NuviOmConfigGetVersion(version, sizeof(version)));
        // The expected text is spelled out rather than taken from the constant the fake answers
        // with, so a changed version constant fails here.
        EXPECT_STREQ("4.1.0.1", version);

        char buf[128];
        NuviOmConfigImportErrBuf err{ buf, sizeof(buf) };
        ASSERT_EQ(0u, NuviOmConfigGetImportErr(&err));
        EXPECT_STREQ("line 3 bad", buf);
        // One byte less than the size accepted above; the size passed in counts, not the real size
        // of buf.
        NuviOmConfigImportErrBuf small{ buf, 127 };
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_LEN, NuviOmConfigGetImportErr(&small));
        EXPECT_EQ(NUVI_OM_CONFIG_NULL_PTR, NuviOmConfigGetImportErr(nullptr));

        // From here the server answers without data, which the version and export calls both
        // report as a failed send.
        server.Respond([](TagMsgBlock *b, const Seen &) { AnswerEmpty(b); });
        EXPECT_EQ(NUVI_OM_CONFIG_SEND_FAIL, NuviOmConfigGetVersion(version, sizeof(version)));
        char *data = nullptr;
        u32 len = 0;
        EXPECT_EQ(NUVI_OM_CONFIG_SEND_FAIL, NuviOmConfigExport(&data, &len));
        EXPECT_EQ(NUVI_OM_CONFIG_NULL_PTR, NuviOmConfigExport(nullptr, &len));
    });
}

// ----------------------------------------------- modules and client task

namespace {
// Raised after the list is extended, so a test that sees the count finds the entry. Tests using
// these globals run in a forked child, so their changes never reach the parent process.
std::atomic<int> g_calls{ 0 };
std::vector<std::vector<std::string>> g_seen; // per call: entry name + value texts
std::mutex g_seenLock;

// Flattens each collection to its name and value texts joined by colons, for example "A:1:2". The
// texts are copied, so nothing recorded depends on the set after the callback returns.
void RecordNotify(u32 msgId, u32, u32, void *data)
{
    EXPECT_EQ(NUVI_OM_CONFIG_NOTIFY, msgId);
    auto *set = static_cast<NuviOmConfigCollections *>(data);
    std::vector<std::string> out;
    for (u32 i = 0; i < set->count; i++) {
        std::string e = set->entries[i].name;
        for (u32 j = 0; j < set->entries[i].valueCount; j++) {
            e += ":" + std::string(set->entries[i].values[j].value.text);
        }
        out.push_back(e);
    }
    std::lock_guard<std::mutex> lock(g_seenLock);
    g_seen.push_back(out);
    g_calls++;
}

// Objects with 5 to exactly one case, a single value "no" for A.KEY, and accepts everything else
// with 0. The 5 is merely a nonzero verdict that must reach the asker unchanged.
u32 RefuseNo(const NuviOmConfigKey *key, const NuviOmConfigVal *values, u32 count)
{
    return (std::strcmp(key->name, "A.KEY") == 0 && count == 1 && std::strcmp(values[0].text, "no") == 0) ? 5 : 0;
}
} // namespace

TEST(ConfigClient, InitAnnouncesEachModuleAndReusesItsSlot)
{
    InChild([](FakeServer &server) {
        // Three calls but two modules: names are compared in upper case, so "audio" and "Audio"
        // are the same one. Each call is still announced to the server.
        ASSERT_EQ(0u, NuviOmConfigInit(0, "AUDIO_MAIN", "audio"));
        ASSERT_EQ(0u, NuviOmConfigInit(0, "AUDIO_MAIN", "mixer"));
        ASSERT_EQ(0u, NuviOmConfigInit(0, "AUDIO_MAIN", "Audio"));
        // The announcements are asynchronous, so they may arrive after the calls have returned.
        ASSERT_TRUE(server.WaitCount(NUVI_OM_CONFIG_INIT, 3));
        std::vector<Seen> init = server.WithId(NUVI_OM_CONFIG_INIT);
        ModuleInfo m{};
        ASSERT_EQ(sizeof(ModuleInfo), init[1].data.size());
        // Copied into a real ModuleInfo because the string's bytes need not be aligned for one.
        // Entry 1 is "mixer", as the fake keeps requests in order of arrival.
        std::memcpy(&m, init[1].data.data(), sizeof(m));
        EXPECT_STREQ("MIXER", m.name);
        EXPECT_STREQ("AUDIO_MAIN", m.procName);
        EXPECT_STREQ("ConfigClient", m.taskName);
        EXPECT_STREQ("", m.taskNameAlias);
        EXPECT_EQ(OS_MSG_KIND_ASYN, init[1].kind);

        // The name has 16 characters, which is too long. Init reports this with the same code as a
        // null argument, whereas UnInit has a separate code for it.
        EXPECT_EQ(NUVI_OM_CONFIG_NULL_PTR, NuviOmConfigInit(0, "AUDIO_MAIN", "sixteen_chars_xx"));
        EXPECT_EQ(NUVI_OM_CONFIG_NULL_PTR, NuviOmConfigInit(0, nullptr, "x"));
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_PARAM, NuviOmConfigUnInit("sixteen_chars_xx"));
        EXPECT_EQ(NUVI_OM_CONFIG_NOT_FOUND, NuviOmConfigUnInit("nobody"));

        // The re-registered "audio" used one slot: two uninits empty the table.
        EXPECT_EQ(0u, NuviOmConfigUnInit("AUDIO"));
        ASSERT_TRUE(SendToClient(0x7777, "x")); // task still runs
        EXPECT_EQ(0u, NuviOmConfigUnInit("mixer"));
        // Sent directly, not through SendToClient, which would keep retrying. The last uninit has
        // to have removed the task by the time it returns, so the first send must already fail.
        TagMsgBlock m2{};
        m2.msgId = 0x7777;
        std::strcpy(m2.recvProcName, NUVI_OM_CONFIG_SERVER_PROC);
        std::strcpy(m2.recvTaskName, NUVI_OM_CONFIG_CLIENT_TASK);
        EXPECT_NE(0u, OsMsgAsynSend(&m2));
    });
}

TEST(ConfigClient, TheClientTaskIsUpWhenInitReturns)
{
    // A change notified right after init must find the task.
    InChild([](FakeServer &) {
        ASSERT_EQ(0u, NuviOmConfigInit(0, "MediaCtlSrvPro", "video"));
        // A single attempt without retries, because SendToClient would wait for a late task and
        // hide the delay this test looks for.
        TagMsgBlock m{};
        m.msgId = 0x7777;
        std::strcpy(m.recvProcName, NUVI_OM_CONFIG_SERVER_PROC);
        std::strcpy(m.recvTaskName, NUVI_OM_CONFIG_CLIENT_TASK);
        EXPECT_EQ(0u, OsMsgAsynSend(&m));
    });
}

TEST(ConfigClient, NotificationsReachTheCallbackGroupedByKey)
{
    InChild([](FakeServer &) {
        ASSERT_EQ(0u, NuviOmConfigInit(0, "MediaCtlSrvPro", "video"));
        // Registered as "Video" yet expected to receive messages for "VIDEO": the callback's
        // module name is matched regardless of case.
        NuviOmConfigNotifyCallback(RecordNotify, "Video");

        // With 501 records this exceeds the 500 a message may carry, so the whole notification
        // must be dropped rather than cut short.
        std::string tooMany = ModuleField("VIDEO");
        for (int i = 0; i < 501; i++) {
            tooMany += ItemWithIndex("A", "v", static_cast<u32>(i));
        }
        ASSERT_TRUE(SendToClient(NUVI_OM_CONFIG_NOTIFY, tooMany));
        // Well formed, but addressed to a module that was not registered in this process, so no
        // callback may run.
        ASSERT_TRUE(SendToClient(NUVI_OM_CONFIG_NOTIFY, ModuleField("OTHER") + ItemWithIndex("A", "1", 0)));
        ASSERT_TRUE(SendToClient(NUVI_OM_CONFIG_NOTIFY, ModuleField("VIDEO") + ItemWithIndex("A", "1", 0) +
                                                             ItemWithIndex("A", "2", 1) +
                                                             ItemWithIndex("B", "3", NUVI_OM_CONFIG_NO_INDEX)));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return g_calls.load() >= 1; }));
        // Messages are handled in order: the refused ones came first.
        std::lock_guard<std::mutex> lock(g_seenLock);
        ASSERT_EQ(1u, g_seen.size());
        // Both "A" records end up in one entry in their order of arrival, and "B", which has no
        // index, forms an entry of its own.
        EXPECT_EQ((std::vector<std::string>{ "A:1:2", "B:3" }), g_seen[0]);
    });
}

TEST(ConfigClient, WatchSendsTheRequestAndCheckersAnswerCustomChecks)
{
    InChild([](FakeServer &server) {
        server.Respond([](TagMsgBlock *b, const Seen &) { AnswerStatus(b, 0); });
        ASSERT_EQ(0u, NuviOmConfigInit(0, "DEVM", "devm"));
        EXPECT_EQ(0u, NuviOmConfigWatch("A.KEY", 5, "devm"));
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_PARAM, NuviOmConfigWatch("A.KEY", 4, "devm"));
        // 261 keeps only 5 in its lowest byte, so a length narrowed to eight bits before the
        // comparison would wrongly match the five-letter key.
        EXPECT_EQ(NUVI_OM_CONFIG_INVALID_PARAM, NuviOmConfigWatch("A.KEY", 256 + 5, "devm"));
        EXPECT_EQ(NUVI_OM_CONFIG_NOT_FOUND, NuviOmConfigUnwatch("A.KEY", 5, "other"));
        EXPECT_EQ(NUVI_OM_CONFIG_NULL_PTR, NuviOmConfigWatch("A.KEY", 5, nullptr));
        std::vector<Seen> w = server.WithId(NUVI_OM_CONFIG_WATCH);
        // Only the first call got as far as the server; the refused watches sent nothing.
        ASSERT_EQ(1u, w.size());
        NuviOmConfigWatchReq req{};
        ASSERT_EQ(sizeof(req), w[0].data.size());
        std::memcpy(&req, w[0].data.data(), sizeof(req));
        EXPECT_STREQ("A.KEY", req.key);
        EXPECT_EQ(5u, req.keyLength);
        // The module goes out in upper case although the caller wrote "devm".
        EXPECT_STREQ("DEVM", req.moduleName);
        EXPECT_EQ(4u, req.moduleNameLength);

        NuviOmConfigKey keys[1] = { Key("A.KEY") };
        EXPECT_EQ(NUVI_OM_CONFIG_NO_MODULE, NuviOmConfigRegisterChecker(keys, 1, RefuseNo, "other"));
        EXPECT_EQ(NUVI_OM_CONFIG_NULL_PTR, NuviOmConfigRegisterChecker(keys, 0, RefuseNo, "devm"));
        ASSERT_EQ(0u, NuviOmConfigRegisterChecker(keys, 1, RefuseNo, "devm"));
        ASSERT_TRUE(server.WaitCount(NUVI_OM_CONFIG_REGCHECKER, 1));
        Seen reg = server.WithId(NUVI_OM_CONFIG_REGCHECKER)[0];
        // The registration is sent in the name of the client task, the same task that receives the
        // check requests below.
        EXPECT_EQ("ConfigClient", reg.sendTask);
        // The first key record holds the module name and the keys follow, so one key makes two
        // records.
        ASSERT_EQ(2 * sizeof(NuviOmConfigKey), reg.data.size());
        EXPECT_STREQ("DEVM", reg.data.c_str());
        EXPECT_STREQ("A.KEY", reg.data.c_str() + sizeof(NuviOmConfigKey));

        // The server asks the client task synchronously.
        ASSERT_TRUE(SendToClient(0x7777, "up"));
        // Plays the server's part in a check and returns the verdict. The start value 0xdead
        // remains if no four-byte answer comes, and it matches neither expected result.
        auto check = [](const char *proc, const char *value) {
            // The length words stay zero, so the checker has to be found through the key's text
            // alone.
            NuviOmConfigItem it{};
            std::strcpy(it.key.name, "A.KEY");
            std::strcpy(it.value.text, value);
            std::string payload = ModuleField(proc) + Bytes(it);
            TagMsgBlock m{};
            m.msgId = NUVI_OM_CONFIG_CUSTOMCHECK;
            std::strcpy(m.recvProcName, NUVI_OM_CONFIG_SERVER_PROC);
            std::strcpy(m.recvTaskName, NUVI_OM_CONFIG_CLIENT_TASK);
            // The message points into the local payload, which stays alive until the synchronous
            // send has returned.
            m.data = payload.data();
            m.dataLen = static_cast<u32>(payload.size());
            TagMsgBlock *resp = nullptr;
            EXPECT_EQ(0u, OsMsgSynSend(&m, &resp, NUVI_OM_CONFIG_CHECK_TIMEOUT_MS));
            u32 verdict = 0xdead;
            // The verdict is copied out before the response is freed, since its data goes with it.
            if (resp != nullptr && resp->data != nullptr && resp->dataLen == 4) {
                std::memcpy(&verdict, resp->data, 4);
            }
            OsMsgSynRespFree(resp);
            return verdict;
        };
        EXPECT_EQ(5u, check("DEVM", "no"));
        EXPECT_EQ(0u, check("DEVM", "yes"));
        // For a module without a checker the client answers 0, so the change is not held up, even
        // with the value that DEVM refuses.
        EXPECT_EQ(0u, check("NOBODY", "no"));
    });
}
