// What the audio server handed the ssh debug client in this test program:
// the program defines the client's functions, so the server's calls land here.
#ifndef AUD_TEST_SSH_H
#define AUD_TEST_SSH_H

#include <cstdint>
#include <string>
#include <vector>

namespace aud_test {

struct SshSent {
    uint32_t session;
    uint32_t channel;
    std::string text;
};

struct SshRegistration {
    std::string module;
    std::string service;
    std::string help;
    const void *table;
    uint32_t count;
    uint32_t flag;
};

// Trace lines since the last Clear.
std::vector<std::string> TraceLines();
// Texts sent to debug sessions since the last Clear, one per send call.
std::vector<SshSent> SshTexts();
std::vector<SshRegistration> SshRegistrations();
std::string SshInitName();
void SshClear();

}  // namespace aud_test

#endif  // AUD_TEST_SSH_H
