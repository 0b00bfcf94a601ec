/*
 * What the folders above reach of the stream layer: the calls the server
 * task makes, and the addressing and data path the video channels use.
 */
#ifndef MP_STREAM_LAYER_H
#define MP_STREAM_LAYER_H

#include "mp_server_calls.h"
#include "mp_stream_addr.h"
#include "mp_stream_path.h"

#endif /* MP_STREAM_LAYER_H */
