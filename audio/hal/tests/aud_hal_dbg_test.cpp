// The output sink and the history printer both HAL libraries' debug commands
// use, on a device context of the test's own: the pieces a history goes out
// in and what each piece carries.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "aud_hal_dbg.h"
#include "hal_dbg_collector.h"

namespace {

using hal_dbg_test::Collector;
using hal_dbg_test::Piece;

// Every value of a history text, titles and line breaks left out.
std::vector<std::string> Values(const std::string &text, const std::string &title)
{
    std::string body = text;
    size_t at = body.find(title);
    if (at != std::string::npos) {
        body.erase(at, title.size());
    }
    std::istringstream words(body);
    std::vector<std::string> values;
    for (std::string word; words >> word;) {
        values.push_back(word);
    }
    return values;
}

TEST(AudHalDbgSend, CopiesTheTextWithItsTerminatorOrSendsNothing)
{
    Collector::Get().Clear();
    AudHalDbgSend(Collector::Send, 3, 4, "abc\r\n");
    AudHalDbgSend(Collector::Send, 3, 4, "");
    AudHalDbgSend(Collector::Send, 3, 4, nullptr);
    AudHalDbgSend(nullptr, 3, 4, "lost");
    std::vector<Piece> pieces = Collector::Get().Pieces();
    ASSERT_EQ(1u, pieces.size());
    EXPECT_EQ("abc\r\n", pieces[0].text);
    EXPECT_EQ(6u, pieces[0].length);
    EXPECT_EQ(3u, pieces[0].a);
    EXPECT_EQ(4u, pieces[0].b);
}

TEST(AudHalDbgSendHistory, SendsEveryValueWholeInPiecesOfAtMost2k)
{
    struct Case {
        const char *name;
        u32 zeros;   // leading values of 0
        u32 value;   // every further value
        u32 pieces;  // pieces the history goes out in
    };
    // Wide values can leave a piece short of 2038 bytes without room for
    // the next one: it goes out early rather than cut the value.
    const Case cases[] = {
        {"zeros", 1000, 0, 2},
        {"one period", 0, 8000, 3},
        {"widest", 0, 0xFFFFFFFFu, 6},
        {"widest after nine zeros", 9, 0xFFFFFFFFu, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto dev = std::make_unique<AudPcmDevInfo>();
        for (u32 i = 0; i < AUD_PCM_HISTORY_LEN; i++) {
            dev->intervalHistory[i] = i < c.zeros ? 0 : c.value;
        }
        Collector::Get().Clear();
        AudHalDbgSendHistory(Collector::Send, 1, 2, dev.get(), "Dev", AUD_HAL_DBG_CALL_INTERVAL);
        std::vector<Piece> pieces = Collector::Get().Pieces();
        EXPECT_EQ(c.pieces, pieces.size());
        for (const Piece &piece : pieces) {
            EXPECT_LE(piece.length, 2048u);
        }
        std::string text = Collector::Get().Text();
        const std::string title = "\r\n*****Dev Call Interval****: \r\n";
        ASSERT_EQ(0u, text.find(title));
        EXPECT_EQ(50u, hal_dbg_test::Count(text.substr(title.size()), " \r\n")) << "50 lines of 20";
        std::vector<std::string> values = Values(text, title);
        ASSERT_EQ(AUD_PCM_HISTORY_LEN, values.size());
        for (u32 i = 0; i < AUD_PCM_HISTORY_LEN; i++) {
            ASSERT_EQ(std::to_string(i < c.zeros ? 0 : c.value), values[i]) << i;
        }
    }

    // The block history: its own title, the values in their order.
    auto dev = std::make_unique<AudPcmDevInfo>();
    for (u32 i = 0; i < AUD_PCM_HISTORY_LEN; i++) {
        dev->blockHistory[i] = i;
    }
    Collector::Get().Clear();
    AudHalDbgSendHistory(Collector::Send, 1, 2, dev.get(), "Dev", AUD_HAL_DBG_BLOCK_INTERVAL);
    const std::string title = "\r\n*****Dev Block Interval****: \r\n";
    std::string text = Collector::Get().Text();
    ASSERT_EQ(0u, text.find(title));
    std::vector<std::string> values = Values(text, title);
    ASSERT_EQ(AUD_PCM_HISTORY_LEN, values.size());
    for (u32 i = 0; i < AUD_PCM_HISTORY_LEN; i++) {
        ASSERT_EQ(std::to_string(i), values[i]);
    }
}

}  // namespace
