// The folders whose files the video client and the engine read on a
// caller's behalf (images to verify, wallpapers): the configuration root,
// the install's shipped pictures beside it ("<root's parent>/share/resource")
// and the data root's pictures ($NUVI_DATA_ROOT, else "/data", then "/media").
#ifndef VIDEO_ALLOWED_PATH_H
#define VIDEO_ALLOWED_PATH_H

#include <cstddef>
#include <string>

namespace nuvi {
namespace video {

// True when real, an already resolved path, lies strictly below one of the folders.
bool UnderAllowedFolder(const std::string &real);

// Resolves path (links and "..") into resolved and answers true when it
// names something that exists under one of the folders; resolved is then what a
// reader opens, so what was checked is what is read.
bool ResolveAllowedPath(const char *path, char *resolved, size_t size);

// The same with the configuration root narrowed to its "picture" folder:
// where the pictures a video source shows (test pictures, backgrounds) lie.
bool UnderPictureFolder(const std::string &real);
bool ResolvePicturePath(const char *path, char *resolved, size_t size);

}  // namespace video
}  // namespace nuvi

#endif
