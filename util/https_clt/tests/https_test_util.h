// Peers and certificates shared by the HTTP(S) client test programs: child
// programs run with fixed arguments (no shell), per-run keys and
// certificates from the openssl CLI, and `openssl s_server` on loopback.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace nuvi::https_test {

// Starts args[0] (found on PATH) in cwd (when not empty) with stdin from
// /dev/null and stdout and stderr into out (/dev/null when empty).
pid_t Spawn(const std::vector<std::string> &args, const std::string &cwd = "", const std::string &out = "");

// Runs a program to its end; true when it exits 0.
bool Run(const std::vector<std::string> &args, const std::string &cwd = "", const std::string &out = "");

// A child process killed and reaped at scope end.
class Child {
public:
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() { Stop(); }

    void Start(const std::vector<std::string> &args, const std::string &cwd, const std::string &out)
    {
        Stop();
        pid_ = Spawn(args, cwd, out);
    }
    void Stop();

private:
    pid_t pid_ = -1;
};

// A self-signed EC P-256 CA in dir: <name>.pem and <name>.key.
bool MakeCa(const std::string &dir, const std::string &name, const std::string &subject);

// A leaf certificate <name>.pem with key <name>.key in dir, signed by the CA
// <ca>.pem/<ca>.key there; ext (when not empty) holds its extensions, pass
// (when not empty) encrypts the key.
bool MakeLeaf(const std::string &dir, const std::string &name, const std::string &subject, const std::string &ext,
              const std::string &pass, const std::string &serial, const std::string &ca = "ca");

// `openssl s_server -accept 127.0.0.1:0` with extra arguments, run in cwd and
// stopped at scope end; port() is 0 when it did not come up.
class SServer {
public:
    SServer(const std::string &cwd, const std::vector<std::string> &extra);
    SServer(const SServer &) = delete;
    SServer &operator=(const SServer &) = delete;

    int port() const { return port_; }

private:
    Child child_;
    int port_ = 0;
};

}  // namespace nuvi::https_test
