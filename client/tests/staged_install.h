/*
 * An install tree as the program finds it, made by a test or a benchmark in
 * a folder of its own: the shipped configuration files of config/om, a boot
 * file signed with the build's development key, and the build's development
 * endpoint CA in config/ca. The build folder is NUVI_TEST_BINARY_DIR when
 * set, else the one this was built in.
 */
#ifndef STAGED_INSTALL_H
#define STAGED_INSTALL_H

#include <string>

namespace staged_install {

// The build folder.
std::string BuildDir();

// Ed25519 signature of content with the build's boot signing key
// (NUVI_BOOT_SIGNING_KEY when set); empty when the key cannot be used.
std::string SignBootFile(const std::string &content);

// The shipped boot file (every service); empty when it cannot be read.
std::string ShippedBootFile();

// The build's development endpoint CA: certificate and key (PEM).
std::string EndpointCaCert();
std::string EndpointCaKey();

// Writes a server certificate and key (PEM, key mode 0600) for address,
// its common name and IP subject alternative name, issued by the
// development endpoint CA and valid for two days.
bool IssueEndpointCert(const std::string &address, const std::string &certFile, const std::string &keyFile);

// The boot file of the services the facade needs: log, configuration and
// media control.
constexpr const char *kFacadeBootFile =
    "omlog libnuvi_om_log_server NuviLogTaskMain 1 0\n"
    "omconfig libnuvi_om_config_server NuviConfigTaskMain 1 0\n"
    "MediaCtlSrvPro libnuvi_mediacontrol_proc_server NuvzOrizaControlTaskMain 1 0\n";

// The same with the video engine booted before media control, whose screen
// devices then list the X server's monitors as the engine reports them.
constexpr const char *kFacadeEngineBootFile =
    "omlog libnuvi_om_log_server NuviLogTaskMain 1 0\n"
    "omconfig libnuvi_om_config_server NuviConfigTaskMain 1 0\n"
    "VIDEO libnuvi_video_master NuviVideoTaskMain 1 0\n"
    "MediaCtlSrvPro libnuvi_mediacontrol_proc_server NuvzOrizaControlTaskMain 1 0\n";

// Makes install (or completes it) with config/om, config/os (the boot file
// and its signature) and config/ca, the engines' files and the prompt tones
// (config/audio/raw). False with a reason on failure.
bool Stage(const std::string &install, const std::string &bootFile, std::string *error);

}  // namespace staged_install

#endif  // STAGED_INSTALL_H
