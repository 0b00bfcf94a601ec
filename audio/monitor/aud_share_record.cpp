/*
 * Keeps one small text record on disk that says which sink a share altered and what its mute and
 * volume were before. Writing goes to a temporary file that is then renamed over the record, so a
 * reader meets the old text or the new one. Reading takes the text in one bounded piece and parses
 * it strictly; text that breaks a rule is deleted, so the next start does not meet it again. The
 * functions share no state but the path, which is built from the environment on each call.
 */
#include "aud_share_record.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "aud_monitor_internal.h"

namespace {

constexpr size_t kMaxFileBytes = 8192;
constexpr u32 kMaxVolume = 0x7FFFFFFFu;

std::string AudioDir()
{
    const char *root = getenv("NUVI_DATA_ROOT");
    return std::string(root != nullptr && root[0] != '\0' ? root : "/data") + "/audio";
}

bool ParseU32(const std::string &text, u32 max, u32 *out)
{
    // strtoull alone would accept blanks and a sign, so digits are checked first. Ten digits
    // cannot overflow its result; "99999999999" has eleven and is refused here, "4294967295" is
    // left to the max test.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    unsigned long long v = strtoull(text.c_str(), nullptr, 10);
    if (v > max) {
        return false;
    }
    *out = static_cast<u32>(v);
    return true;
}

// The three lines may come in any order and a repeated one overwrites the earlier; blank lines are
// skipped. On false the record may be partly filled.
bool Parse(const std::string &text, AudShareRecord *record)
{
    memset(record, 0, sizeof(*record));
    std::istringstream in(text);
    std::string line;
    bool haveSink = false;
    bool haveMute = false;
    bool haveVolume = false;
    while (std::getline(in, line)) {
        if (line.rfind("sink ", 0) == 0) {
            std::string name = line.substr(5);
            if (name.empty() || name.size() >= sizeof(record->sink)) {
                return false;
            }
            memcpy(record->sink, name.c_str(), name.size() + 1);
            haveSink = true;
        } else if (line.rfind("mute ", 0) == 0) {
            haveMute = ParseU32(line.substr(5), 1, &record->mute);
            if (!haveMute) {
                return false;
            }
        } else if (line.rfind("volume ", 0) == 0) {
            std::istringstream words(line.substr(7));
            std::string word;
            u32 channels = 0;
            if (!(words >> word) || !ParseU32(word, AUD_SHARE_CHANNELS_MAX, &channels) || channels == 0) {
                return false;
            }
            record->channels = static_cast<u8>(channels);
            for (u32 i = 0; i < channels; i++) {
                if (!(words >> word) || !ParseU32(word, kMaxVolume, &record->volume[i])) {
                    return false;
                }
            }
            // A word left over means the channel count and the values disagree: "volume 1 100 200"
            // is refused.
            if (words >> word) {
                return false;
            }
            haveVolume = true;
        } else if (!line.empty()) {
            return false;
        }
    }
    return haveSink && haveMute && haveVolume;
}

}  // namespace

std::string AudShareRecordPath()
{
    return AudioDir() + "/share_sink.txt";
}

bool AudShareRecordWrite(const AudShareRecord &record)
{
    const std::string dir = AudioDir();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        MONIT_LOG("share record: cannot make %s: %s", dir.c_str(), strerror(errno));
        return false;
    }
    const std::string path = AudShareRecordPath();
    const std::string tmp = path + ".tmp";
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(tmp, std::ios::trunc);
        out << "sink " << record.sink << "\nmute " << (record.mute != 0 ? 1 : 0) << "\nvolume "
            << static_cast<u32>(record.channels);
        for (u32 i = 0; i < record.channels && i < AUD_SHARE_CHANNELS_MAX; i++) {
            out << ' ' << record.volume[i];
        }
        out << '\n';
        out.flush();
        if (!out) {
            MONIT_LOG("share record: cannot write %s", tmp.c_str());
            (void)unlink(tmp.c_str());
            return false;
        }
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        MONIT_LOG("share record: cannot rename %s: %s", tmp.c_str(), strerror(errno));
        (void)unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool AudShareRecordRead(AudShareRecord *record)
{
    const std::string path = AudShareRecordPath();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // One byte more than the limit is asked for, so a full buffer of 8193 bytes shows the file is
    // too big without reading the rest.
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    // A NUL would end the sink name early for readers of the char field, so such text is refused
    // whole.
    if (text.size() > kMaxFileBytes || text.find('\0') != std::string::npos || !Parse(text, record)) {
        MONIT_LOG("share record %s is malformed: removed", path.c_str());
        AudShareRecordRemove();
        return false;
    }
    return true;
}

void AudShareRecordRemove()
{
    const std::string path = AudShareRecordPath();
    // A record that is already gone counts as removed and is not logged.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        MONIT_LOG("share record: cannot remove %s: %s", path.c_str(), strerror(errno));
    }
}
