// The token store: the trust token of each endpoint, by serial number. Each
// token is enciphered by the key-management service under key id "DOVI" and
// held as hex; the whole map is kept in a JSON text that is enciphered again
// and written to "token.dat" in a per-user folder (0700) below the client's
// storage root ("<storage>/pontivar_token/<uid>"), or below $HOME
// ("~/.pontivar/token") when no storage root is set. The file is 0600 and
// replaced by write-then-rename, so a reader never sees part of it. Tokens
// and cipher texts are never logged; buffers that held them are wiped.
// Serials and tokens are byte strings: the file names each serial in hex,
// and a token with a zero byte is enciphered as hex (see pc_token.h), so
// nothing is cut or replaced on the way to the file and back. Files that
// name serials as they are (written before) are still read.
// One lock guards the map and the file: the trust handling and the task
// "process" may use the store at the same time.
#include "pc_token.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include "om_cust_util.h"
#include "nuvi_hex.h"
#include "om_keym_client.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_zir.h"
#include "secbnd.h"

namespace {

const char kDirUnderStorage[] = PC_TOKEN_DIR_NAME;
const char kDirUnderHome[] = ".pontivar";
const char kHomeLeaf[] = "token";
const char kTempSuffix[] = ".tmp.XXXXXX";

// A buffer wiped before it is freed.
class SecretBuf {
public:
    explicit SecretBuf(size_t size) : data_(size, 0) {}
    ~SecretBuf() { Wipe(); }
    SecretBuf(const SecretBuf &) = delete;
    SecretBuf &operator=(const SecretBuf &) = delete;
    u8 *data() { return data_.data(); }
    char *text() { return reinterpret_cast<char *>(data_.data()); }
    u32 size() const { return static_cast<u32>(data_.size()); }
    void Wipe()
    {
        if (!data_.empty()) {
            (void)memset_s(data_.data(), data_.size(), 0, data_.size());
        }
    }

private:
    std::vector<u8> data_;
};

void WipeString(std::string &s)
{
    if (!s.empty()) {
        (void)memset_s(&s[0], s.size(), 0, s.size());
    }
    s.clear();
}

// Key id "DOVI" exists at the key-management service (registered on first
// need); called with the store's lock held.
bool EnsureKey()
{
    static bool known = false;
    if (known) {
        return true;
    }
    u32 ret = NuviOmKeymIsExsit(PC_TOKEN_KEY_ID);
    if (ret == NUVI_OM_KEYM_KEY_NOT_EXIST) {
        ret = NuviOmKeymRegister(PC_TOKEN_KEY_ID) == 0 ? NUVI_OM_KEYM_KEY_EXIST : ret;
    }
    known = ret == NUVI_OM_KEYM_KEY_EXIST;
    return known;
}

// The text from offset from on is the hex of at most PC_TOKEN_BUF_LEN bytes.
bool IsHexText(const std::string &s, size_t from = 0)
{
    const size_t n = s.size() > from ? s.size() - from : 0;
    if (n == 0 || n % 2 != 0 || n > 2u * PC_TOKEN_BUF_LEN) {
        return false;
    }
    for (size_t i = from; i < s.size(); ++i) {
        const char ch = s[i];
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'))) {
            return false;
        }
    }
    return true;
}

const size_t kHexFormPrefixLen = sizeof(PC_TOKEN_HEX_FORM_PREFIX) - 1;

bool IsHexForm(const std::string &entry)
{
    return entry.compare(0, kHexFormPrefixLen, PC_TOKEN_HEX_FORM_PREFIX) == 0;
}

// A map entry this store can have written: the hex of a cipher text, with
// the prefix of the hex form or without.
bool IsTokenEntry(const std::string &entry)
{
    return IsHexText(entry, IsHexForm(entry) ? kHexFormPrefixLen : 0);
}

// The bytes of a non-empty, even-length hex text; false for anything else.
bool DecodeHex(const std::string &text, std::string *out)
{
    if (text.empty() || text.size() % 2 != 0) {
        return false;
    }
    out->clear();
    out->reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = NuviHexDigit(text[i]);
        int lo = NuviHexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out->push_back(static_cast<char>((hi << 4) | lo));
    }
    return true;
}

// The folder exists (made 0700 when missing), is a real folder and is ours.
bool EnsureOwnDir(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        return false;
    }
    return (st.st_mode & 0077) == 0 || chmod(path.c_str(), 0700) == 0;
}

// The per-user folder of the token file; empty when there is no root.
std::string TokenDir()
{
    const char *storage = NuviOmCustUtilGetStoragePath();
    if (storage != nullptr && storage[0] != '\0') {
        return std::string(storage) + "/" + kDirUnderStorage + "/" + std::to_string(geteuid());
    }
    const char *home = getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        struct passwd *pw = getpwuid(geteuid());
        home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') {
        return std::string();
    }
    return std::string(home) + "/" + kDirUnderHome + "/" + kHomeLeaf;
}

// Makes the folders of the token file: the ones above it as needed, the
// file's own folder 0700 and ours.
bool MakeTokenDir(const std::string &dir)
{
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return false;
    }
    std::string parent = dir.substr(0, slash);
    if (!EnsureOwnDir(parent) && access(parent.c_str(), W_OK | X_OK) != 0) {
        return false;
    }
    return EnsureOwnDir(dir);
}

bool WriteAll(int fd, const u8 *data, u32 len)
{
    u32 done = 0;
    while (done < len) {
        ssize_t n = write(fd, data + done, len - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<u32>(n);
    }
    return true;
}

}  // namespace

CTokenAdapter &CTokenAdapter::GetInst()
{
    static CTokenAdapter inst;
    return inst;
}

std::string CTokenAdapter::GetConfigFile()
{
    std::string dir = TokenDir();
    if (dir.empty()) {
        PC_LOG(PC_LOG_ERR, "[DOVI] TK file not found.");
        return std::string();
    }
    PC_LOG(PC_LOG_DEBUG, "[DOVI] TK file found.");
    return dir + "/" + PC_TOKEN_FILE_NAME;
}

std::string CTokenAdapter::GetWindowsConfigFile()
{
    return std::string();
}

std::string CTokenAdapter::BytesToHex(const u8 *data, u32 length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    if (data == nullptr) {
        return out;
    }
    out.reserve(static_cast<size_t>(length) * 2);
    for (u32 i = 0; i < length; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0F]);
    }
    return out;
}

void CTokenAdapter::HexToBytes(const std::string &text, u8 *out, u32 *outLen)
{
    if (out == nullptr || outLen == nullptr) {
        return;
    }
    u32 count = static_cast<u32>(text.size() / 2);
    if (count > *outLen) {
        count = *outLen;  // never past the caller's buffer
    }
    for (u32 i = 0; i < count; ++i) {
        int hi = NuviHexDigit(text[2 * i]);
        int lo = NuviHexDigit(text[2 * i + 1]);
        out[i] = (hi < 0 || lo < 0) ? 0 : static_cast<u8>((hi << 4) | lo);
    }
    *outLen = count;
}

std::string CTokenAdapter::SecurityMask(const std::string &text)
{
    size_t n = text.size();
    if (n == 0) {
        return "(NaN)";
    }
    if (n < 4) {
        return "***";
    }
    size_t keep = n < 8 ? 1 : (n < 16 ? 2 : 3);
    return "***" + text.substr(n - keep);
}

size_t CTokenAdapter::Count() const
{
    PcLockGuard<std::mutex> guard(lock_, PC_LOCK_TOKEN_STORE);
    return tokens_.size();
}

void CTokenAdapter::ResetLoaded()
{
    PcLockGuard<std::mutex> guard(lock_, PC_LOCK_TOKEN_STORE);
    loaded_ = false;
}

void CTokenAdapter::Clear()
{
    PcLockGuard<std::mutex> guard(lock_, PC_LOCK_TOKEN_STORE);
    for (auto &entry : tokens_) {
        WipeString(entry.second);
    }
    tokens_.clear();
}

void CTokenAdapter::Init()
{
    PcLockGuard<std::mutex> guard(lock_, PC_LOCK_TOKEN_STORE);
    InitLocked();
}

void CTokenAdapter::InitLocked()
{
    PC_LOG(PC_LOG_INFO, "[DOVI] CTokenAdapter::Init [In]");
    loaded_ = true;
    std::string path = GetConfigFile();
    if (path.empty()) {
        PC_LOG(PC_LOG_INFO, "[DOVI] CTokenAdapter::Init [Out]");
        return;
    }
    SecretBuf raw(PC_TOKEN_FILE_MAX);
    SecretBuf plain(PC_TOKEN_FILE_MAX);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        PC_LOG(PC_LOG_INFO, "[DOVI] FP open failed !!!");
        PC_LOG(PC_LOG_INFO, "[DOVI] CTokenAdapter::Init [Out]");
        return;
    }
    struct stat st;
    u32 got = 0;
    bool ok = true;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        PC_LOG(PC_LOG_ERR, "[DOVI] FP seek failed !!!");
        ok = false;
    } else if (st.st_size >= static_cast<off_t>(PC_TOKEN_FILE_MAX)) {
        PC_LOG(PC_LOG_ERR, "[DOVI] FP read failed !!!");
        ok = false;
    } else {
        while (got < raw.size()) {
            ssize_t n = read(fd, raw.data() + got, raw.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<u32>(n);
        }
        if (got == 0 || got >= PC_TOKEN_FILE_MAX) {
            PC_LOG(PC_LOG_ERR, "[DOVI] FP read date len [%d]", static_cast<int>(got));
            ok = false;
        }
    }
    (void)close(fd);
    if (ok) {
        u32 plainLen = 0;
        // The key-management client takes at most 32 KiB of cipher text and gives at most 22 KiB of text.
        u32 ret = got > NUVI_OM_KEYM_SECRET_DATA_LEN
                      ? NUVI_OM_KEYM_ERR
                      : NuviOmKeymDecrypt(PC_TOKEN_KEY_ID, raw.data(), got, plain.text(), &plainLen);
        if (ret != 0 || plainLen >= PC_TOKEN_FILE_MAX) {
            PC_LOG(PC_LOG_ERR, "[DOVI] FP decrypt failed [%u] !", ret);
            ok = false;
        } else {
            Json::CharReaderBuilder builder;
            Json::CharReaderBuilder::strictMode(&builder.settings_);
            std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
            Json::Value root;
            std::string errs;
            if (!reader->parse(plain.text(), plain.text() + plainLen, &root, &errs) || !root.isObject() ||
                !root["data"].isObject()) {
                PC_LOG(PC_LOG_ERR, "[DOVI] FP parse failed, file kept unread");
            } else if (root.isMember(PC_TOKEN_SERIAL_ENCODING_KEY) &&
                       root[PC_TOKEN_SERIAL_ENCODING_KEY] != PC_TOKEN_SERIAL_ENCODING_HEX) {
                PC_LOG(PC_LOG_ERR, "[DOVI] FP serial encoding unknown, file kept unread");
            } else {
                const bool hexNames = root.isMember(PC_TOKEN_SERIAL_ENCODING_KEY);
                const Json::Value &data = root["data"];
                for (const std::string &name : data.getMemberNames()) {
                    const Json::Value &v = data[name];
                    std::string serial = name;
                    // Entries this store could not have written are skipped.
                    if ((hexNames && !DecodeHex(name, &serial)) || serial.empty() || serial.size() > maxSerialLen_ ||
                        !v.isString() || !IsTokenEntry(v.asString())) {
                        continue;
                    }
                    tokens_[serial] = v.asString();
                }
                PC_LOG(PC_LOG_INFO, "[DOVI] FP read json item [%d]", static_cast<int>(tokens_.size()));
            }
        }
    }
    PC_LOG(PC_LOG_INFO, "[DOVI] CTokenAdapter::Init [Out]");
}

void CTokenAdapter::Flush()
{
    PcLockGuard<std::mutex> guard(lock_, PC_LOCK_TOKEN_STORE);
    FlushLocked();
}

void CTokenAdapter::FlushLocked()
{
    PC_LOG(PC_LOG_INFO, "[DOVI] CTokenAdapter::Flush [In]");
    Json::Value root(Json::objectValue);
    root["type"] = "0";
    root["version"] = "22.0";
    root[PC_TOKEN_SERIAL_ENCODING_KEY] = PC_TOKEN_SERIAL_ENCODING_HEX;
    Json::Value data(Json::objectValue);
    for (const auto &entry : tokens_) {
        data[BytesToHex(reinterpret_cast<const u8 *>(entry.first.data()), static_cast<u32>(entry.first.size()))] =
            entry.second;
    }
    root["data"] = data;
    Json::StreamWriterBuilder writer;
    std::string text = Json::writeString(writer, root);
    SecretBuf cipher(NUVI_OM_KEYM_SECRET_DATA_LEN);
    u32 cipherLen = 0;
    u32 ret = (text.size() >= NUVI_OM_KEYM_SECRET_TEXT_MAX || !EnsureKey())
                  ? NUVI_OM_KEYM_ERR
                  : NuviOmKeymEncrypt(PC_TOKEN_KEY_ID, text.c_str(), static_cast<u32>(text.size()), cipher.data(),
                                      &cipherLen);
    if (ret != 0 || cipherLen == 0 || cipherLen >= PC_TOKEN_FILE_MAX) {
        PC_LOG(PC_LOG_ERR, "[DOVI] Encrypt failed [%u] %u %u!!!", ret, static_cast<u32>(text.size()), cipherLen);
        WipeString(text);
        PC_LOG(PC_LOG_INFO, "[DOVI] CTokenAdapter::Flush [Out]");
        return;
    }
    WipeString(text);
    std::string path = GetConfigFile();
    size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos || !MakeTokenDir(path.substr(0, slash))) {
        PC_LOG(PC_LOG_ERR, "[DOVI] File folder not usable");
        PC_LOG(PC_LOG_INFO, "[DOVI] CTokenAdapter::Flush [Out]");
        return;
    }
    // A new file beside the old one, renamed over it once complete.
    std::string tmp = path + kTempSuffix;
    int fd = mkostemp(&tmp[0], O_CLOEXEC);
    if (fd < 0) {
        PC_LOG(PC_LOG_ERR, "[DOVI] File open failed, return [%d]", errno);
        PC_LOG(PC_LOG_INFO, "[DOVI] CTokenAdapter::Flush [Out]");
        return;
    }
    bool ok = fchmod(fd, 0600) == 0;
    if (ok && !WriteAll(fd, cipher.data(), cipherLen)) {
        PC_LOG(PC_LOG_ERR, "[DOVI] File fwrite failed, return [%d]", errno);
        ok = false;
    }
    if (ok && fsync(fd) != 0) {
        PC_LOG(PC_LOG_ERR, "[DOVI] File fflush failed, return [%d]", errno);
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        PC_LOG(PC_LOG_ERR, "[DOVI] File fclose failed, return [%d]", errno);
        ok = false;
    }
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        PC_LOG(PC_LOG_ERR, "[DOVI] File rename failed, return [%d]", errno);
        ok = false;
    }
    if (!ok) {
        (void)unlink(tmp.c_str());
    }
    PC_LOG(PC_LOG_INFO, "[DOVI] CTokenAdapter::Flush [Out]");
}

bool CTokenAdapter::Set(const std::string &serial, const u8 *data, u32 length)
{
    if (serial.empty() || serial.size() > maxSerialLen_ || data == nullptr) {
        PC_LOG(PC_LOG_ERR, "[DOVI] TK Set: params invalid.");
        return false;
    }
    PC_LOG(PC_LOG_INFO, "[DOVI] TK Set: SNR begin.");
    PcLockGuard<std::mutex> guard(lock_, PC_LOCK_TOKEN_STORE);
    if (!loaded_) {
        InitLocked();
    }
    // The key-management service enciphers a text, which ends at a zero
    // byte: a token that holds one goes as the hex text of its bytes.
    const bool hexForm = length != 0 && std::memchr(data, 0, length) != nullptr;
    SecretBuf text(2 * PC_TOKEN_BUF_LEN + 1);
    u32 textLen = 0;
    if (length <= PC_TOKEN_BUF_LEN && hexForm) {
        std::string hex = BytesToHex(data, length);
        std::memcpy(text.data(), hex.data(), hex.size());
        textLen = static_cast<u32>(hex.size());
        WipeString(hex);
    } else if (length <= PC_TOKEN_BUF_LEN) {
        std::memcpy(text.data(), data, length);
        textLen = length;
    }
    SecretBuf cipher(NUVI_OM_KEYM_SECRET_DATA_LEN);
    u32 cipherLen = 0;
    u32 ret = NUVI_OM_KEYM_ERR;
    if (textLen != 0 && EnsureKey()) {
        ret = NuviOmKeymEncrypt(PC_TOKEN_KEY_ID, text.text(), textLen, cipher.data(), &cipherLen);
    }
    if (ret != 0 || cipherLen == 0 || cipherLen > PC_TOKEN_BUF_LEN) {
        PC_LOG(PC_LOG_ERR, "[DOVI] TK Set: enc failed [%u] !", ret);
        return false;
    }
    auto found = tokens_.find(serial);
    if (found != tokens_.end()) {
        WipeString(found->second);
    }
    tokens_[serial] = (hexForm ? PC_TOKEN_HEX_FORM_PREFIX : "") + BytesToHex(cipher.data(), cipherLen);
    FlushLocked();
    return true;
}

bool CTokenAdapter::Get(const std::string &serial, u8 *buffer, u32 *length)
{
    if (buffer == nullptr || length == nullptr) {
        PC_LOG(PC_LOG_ERR, "[DOVI] TK Get: params invalid.");
        return false;
    }
    PcLockGuard<std::mutex> guard(lock_, PC_LOCK_TOKEN_STORE);
    if (!loaded_) {
        InitLocked();
    }
    auto found = tokens_.find(serial);
    if (found == tokens_.end() || found->second.empty()) {
        PC_LOG(PC_LOG_INFO, "[DOVI] TK Get: Not found sn.");
        return false;
    }
    if (!IsTokenEntry(found->second)) {
        PC_LOG(PC_LOG_ERR, "[DOVI] TK Get: dec failed [%u] !", NUVI_OM_KEYM_ERR);
        return false;
    }
    const bool hexForm = IsHexForm(found->second);
    SecretBuf cipher(PC_TOKEN_BUF_LEN);
    u32 cipherLen = cipher.size();
    if (hexForm) {
        std::string hex = found->second.substr(kHexFormPrefixLen);
        HexToBytes(hex, cipher.data(), &cipherLen);
        WipeString(hex);
    } else {
        HexToBytes(found->second, cipher.data(), &cipherLen);
    }
    SecretBuf plain(NUVI_OM_KEYM_PLAIN_DATA_LEN);
    u32 plainLen = 0;
    u32 ret = NuviOmKeymDecrypt(PC_TOKEN_KEY_ID, cipher.data(), cipherLen, plain.text(), &plainLen);
    if (ret == 0 && plainLen < plain.size() && hexForm) {
        // The hex text back into the token's bytes, in place.
        u32 tokenLen = plainLen / 2;
        bool ok = plainLen % 2 == 0;
        for (u32 i = 0; ok && i < tokenLen; ++i) {
            int hi = NuviHexDigit(plain.text()[2 * i]);
            int lo = NuviHexDigit(plain.text()[2 * i + 1]);
            ok = hi >= 0 && lo >= 0;
            if (ok) {
                plain.data()[i] = static_cast<u8>((hi << 4) | lo);
            }
        }
        ret = ok ? 0 : NUVI_OM_KEYM_ERR;
        plainLen = tokenLen;
    }
    if (ret != 0 || plainLen > PC_TOKEN_BUF_LEN) {
        PC_LOG(PC_LOG_ERR, "[DOVI] TK Get: dec failed [%u] !", ret);
        return false;
    }
    if (plainLen > *length) {
        PC_LOG(PC_LOG_ERR, "[DOVI] TK memcpy_s failed, err [%d] !", ERANGE);
        return false;
    }
    std::memcpy(buffer, plain.data(), plainLen);
    *length = plainLen;
    PC_LOG(PC_LOG_INFO, "[DOVI] TK Get: flag k [%d] v [%08x].", static_cast<int>(plainLen),
           CheckSumCrc32(reinterpret_cast<const char *>(plain.data()), static_cast<int>(plainLen)));
    return true;
}
