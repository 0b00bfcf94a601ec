// Helpers for the media side's tests against the in-process media-control
// server: a record of the server's log lines, and the settings of its
// device test module.
#ifndef PC_MEDIA_TEST_SUPPORT_H
#define PC_MEDIA_TEST_SUPPORT_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pc_test {

// Routes the server's log lines into a record from now on.
void RecordServerLog();
void ClearServerLog();
// The recorded lines that begin with prefix, prefix removed.
std::vector<std::string> ServerLogLines(const std::string &prefix);
bool ServerLogHas(const std::string &text);
bool WaitServerLog(const std::string &text, std::chrono::milliseconds bound = std::chrono::seconds(10));
// Every recorded line, one a line, for a failure's message.
std::string ServerLogText();
// A setting of the loaded device test module ("mic.named", ...); false
// when the module is not loaded.
bool SetDeviceTestSetting(const char *name, unsigned value);

// The log server (and the media-control service StartLogServer brings up),
// then the client's log, configuration, control-connection and HTTPS
// records, as the client's start-up makes them. False at the first failing
// step, with a test failure.
bool InitSessionRecords();

// The share and mirror key sets as a session's grant and the mirror key
// update leave them (index 0, a 32-byte key and an IV), for cases that make
// streams without a session.
void GiveSessionKey();

// A 92-byte codec information record of a 1080p H.264 share.
std::vector<uint8_t> ShareCodecInfo();

class EndpointSession;
// Play, the token granted, the codec information answered and the start
// acknowledged: true once the client is sending; else a failure naming the
// step, with the server's log. In the programs that link the endpoint
// stand-in.
bool PlayToSend(EndpointSession &session, std::chrono::milliseconds bound);

}  // namespace pc_test

#endif  // PC_MEDIA_TEST_SUPPORT_H
