// Screen clips for the encoder comparison: see screen_clip.cpp.
#ifndef PICTURE_GEN_SCREEN_CLIP_H
#define PICTURE_GEN_SCREEN_CLIP_H

#include <QStringList>

// Runs "picture-gen --clip ..." with the arguments after --clip; 0 on success.
int ScreenClipMain(const QStringList &args);

#endif
