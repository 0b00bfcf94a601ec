/*
 * The token store: one trust token per endpoint serial number, each token
 * enciphered by the key-management service (key id "DOVI") and kept as
 * lower-case hex, in memory and in an enciphered JSON file in a per-user
 * folder. The trust handling (receive thread) and the client's task
 * "process" both use it, so every operation holds the store's lock.
 */
#ifndef PC_TOKEN_H
#define PC_TOKEN_H

#include <map>
#include <mutex>
#include <string>

#include "nuvi_base.h"

#define PC_TOKEN_KEY_ID "DOVI"
#define PC_TOKEN_SERIAL_MAX 64u
#define PC_TOKEN_BUF_LEN 1024u            /* enciphered and plain token */
#define PC_TOKEN_FILE_MAX (1024u * 1024u) /* token file and its plain text */
#define PC_TOKEN_FILE_NAME "token.dat"
#define PC_TOKEN_DIR_NAME "pontivar_token"
/* Root member of the token file that says how "data" names its serials:
 * "hex" (two lower-case digits per byte, so every byte survives the JSON
 * text); a file without it names them as they are. */
#define PC_TOKEN_SERIAL_ENCODING_KEY "serialEncoding"
#define PC_TOKEN_SERIAL_ENCODING_HEX "hex"
/* A token holding a zero byte is enciphered as the hex text of its bytes
 * (the key-management service takes a text); its entry is this prefix and
 * the hex of the cipher text. Other entries are the hex of the cipher of
 * the token itself. */
#define PC_TOKEN_HEX_FORM_PREFIX "hex:"

class CTokenAdapter {
public:
    static CTokenAdapter &GetInst();

    CTokenAdapter(const CTokenAdapter &) = delete;
    CTokenAdapter &operator=(const CTokenAdapter &) = delete;

    // Loads the token file into the map, over what is there.
    void Init();
    // True when stored (the flush may still fail to write the file). Every
    // byte of the serial and of the token is kept, zero bytes included.
    bool Set(const std::string &serial, const u8 *data, u32 length);
    // True when found and deciphered; *length is the buffer size in and the
    // token length out (unchanged on failure).
    bool Get(const std::string &serial, u8 *buffer, u32 *length);
    // Writes the whole map to the token file (write, then rename).
    void Flush();
    // Empties the map in memory only.
    void Clear();

    static std::string BytesToHex(const u8 *data, u32 length);
    // Pairs of hex digits into out (at most *outLen bytes in; the byte count out).
    static void HexToBytes(const std::string &text, u8 *out, u32 *outLen);
    static std::string SecurityMask(const std::string &text);

    // The token file: "token.dat" in the per-user folder below the client's
    // data root; empty when no root can be found.
    std::string GetConfigFile();
    std::string GetWindowsConfigFile();

    // For tests: the number of tokens held.
    size_t Count() const;
    // For tests: forget the loaded state, so the next use loads the file again.
    void ResetLoaded();

private:
    CTokenAdapter() = default;
    void InitLocked();   // lock_ held
    void FlushLocked();  // lock_ held

    const u32 maxSerialLen_ = PC_TOKEN_SERIAL_MAX;
    mutable std::mutex lock_;
    bool loaded_ = false;                         // guarded by lock_
    std::map<std::string, std::string> tokens_;   // guarded by lock_
};

#endif /* PC_TOKEN_H */
