/*
 * Access check that compares resolved paths as text. Resolve runs OsRelPath on the caller's path
 * and hands the result to one of two predicates, which both end in UnderFolders and differ only in
 * the subfolder added to the configuration root. UnderFolders works out its folders anew on each
 * call, and Below resolves each before comparing, so links in the folder names do not matter.
 */
#include "video_allowed_path.h"

#include <climits>
#include <cstdlib>

#include "om_cust_util.h"
#include "os_file.h"

namespace nuvi {
namespace video {

namespace {

constexpr const char kInstallImageDir[] = "/share/resource";
constexpr const char kDataRootEnv[] = "NUVI_DATA_ROOT";
constexpr const char kDefaultDataRoot[] = "/data";
constexpr const char kDataImageDir[] = "/media";
constexpr const char kCfgPictureDir[] = "/picture";

// True when real (a resolved path) lies strictly below folder.
bool Below(const std::string &real, const std::string &folder)
{
    if (folder.empty()) {
        return false;
    }
    char resolved[PATH_MAX];
    if (OsRelPath(folder.c_str(), resolved, sizeof(resolved)) != 0) {
        return false;
    }
    std::string root(resolved);
    // The closing slash makes the prefix end at a name boundary: with root "/data/media/",
    // "/data/media2/a.png" does not match.
    if (root.back() != '/') {
        root += '/';
    }
    return real.size() > root.size() && real.compare(0, root.size(), root) == 0;
}

// The three folders, the configuration root's part narrowed to cfgSub.
bool UnderFolders(const std::string &real, const char *cfgSub)
{
    const char *cfg = NuviOmCustUtilGetCfgPath();
    std::string cfgRoot(cfg != nullptr ? cfg : "");
    if (!cfgRoot.empty() && Below(real, cfgRoot + cfgSub)) {
        return true;
    }
    // Trailing slashes go first, or the parent would be cut wrongly: "/opt/app/cfg/" has to give
    // "/opt/app", then "/opt/app/share/resource".
    while (!cfgRoot.empty() && cfgRoot.back() == '/') {
        cfgRoot.pop_back();
    }
    const size_t slash = cfgRoot.rfind('/');
    if (slash != std::string::npos && slash > 0 && Below(real, cfgRoot.substr(0, slash) + kInstallImageDir)) {
        return true;
    }
    const char *data = getenv(kDataRootEnv);
    const std::string dataRoot(data != nullptr && data[0] != '\0' ? data : kDefaultDataRoot);
    return Below(real, dataRoot + kDataImageDir);
}

bool Resolve(const char *path, char *resolved, size_t size, bool (*allowed)(const std::string &))
{
    if (path == nullptr || resolved == nullptr || size == 0 || size > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    if (OsRelPath(path, resolved, static_cast<int>(size)) != 0) {
        // A refusal leaves an empty string, so the caller never finds a rejected path in the
        // buffer.
        resolved[0] = '\0';
        return false;
    }
    if (!allowed(resolved)) {
        resolved[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace

bool UnderAllowedFolder(const std::string &real)
{
    return UnderFolders(real, "");
}

bool UnderPictureFolder(const std::string &real)
{
    return UnderFolders(real, kCfgPictureDir);
}

bool ResolveAllowedPath(const char *path, char *resolved, size_t size)
{
    return Resolve(path, resolved, size, &UnderAllowedFolder);
}

bool ResolvePicturePath(const char *path, char *resolved, size_t size)
{
    return Resolve(path, resolved, size, &UnderPictureFolder);
}

}  // namespace video
}  // namespace nuvi
