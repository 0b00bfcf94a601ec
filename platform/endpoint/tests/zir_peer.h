// The client's side of the zir cipher for the sink's tests, from Python's
// cryptography: each RTP packet keeps its header in the clear with the
// session's payload type written into it; its payload is AES-GCM (key, IV,
// aad; tag appended) or AES-CBC with PKCS#7 padding (key, IV).
#ifndef ZIR_PEER_H
#define ZIR_PEER_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zir_peer {

using Bytes = std::vector<uint8_t>;

inline std::string Hex(const Bytes &b)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline Bytes FromHex(const std::string &s)
{
    Bytes out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// The packets protected (header length 12: no CSRCs, no extension); empty
// when python3 with cryptography could not run. gcm picks the algorithm.
inline std::vector<Bytes> Protect(bool gcm, const Bytes &key, const Bytes &iv, const Bytes &aad, uint8_t pt,
                                  const std::vector<Bytes> &packets)
{
    static const char script[] =
        "import sys\n"
        "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
        "from cryptography.hazmat.primitives import padding\n"
        "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
        "gcm, k, iv, aad, pt = sys.argv[1] == 'gcm', *(bytes.fromhex(x) for x in sys.argv[2:5]), int(sys.argv[5])\n"
        "for h in sys.argv[6:]:\n"
        "    p = bytes.fromhex(h)\n"
        "    head = bytearray(p[:12]); head[1] = (head[1] & 0x80) | (pt & 0x7f)\n"
        "    if gcm:\n"
        "        body = AESGCM(k).encrypt(iv, p[12:], aad or None)\n"
        "    else:\n"
        "        pad = padding.PKCS7(128).padder(); d = pad.update(p[12:]) + pad.finalize()\n"
        "        e = Cipher(algorithms.AES(k), modes.CBC(iv)).encryptor(); body = e.update(d) + e.finalize()\n"
        "    print((bytes(head) + body).hex())\n";
    std::vector<std::string> args = {"python3", "-c", script, gcm ? "gcm" : "cbc", Hex(key), Hex(iv), Hex(aad),
                                      std::to_string(pt)};
    for (const Bytes &p : packets) {
        args.push_back(Hex(p));
    }
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(&a[0]);
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof(buf))) > 0) {
        text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {};
    }
    std::vector<Bytes> protectedPackets;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        protectedPackets.push_back(FromHex(text.substr(at, nl - at)));
    }
    return protectedPackets.size() == packets.size() ? protectedPackets : std::vector<Bytes>{};
}

}  // namespace zir_peer

#endif  // ZIR_PEER_H
