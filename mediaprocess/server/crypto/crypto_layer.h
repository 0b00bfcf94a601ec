/*
 * What the folders above reach of the media crypto layer: the session
 * kinds and their calls, and the SRTP records.
 */
#ifndef CRYPTO_LAYER_H
#define CRYPTO_LAYER_H

#include "crypto_rtp.h"
#include "crypto_srtp.h"

#endif /* CRYPTO_LAYER_H */
