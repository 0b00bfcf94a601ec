/*
 * The block descriptor the sec7 matrix encoder and decoder take their
 * packets in: block i of an array is row i of a frame.
 */
#ifndef JVQ_SEC7_BLOCK_H
#define JVQ_SEC7_BLOCK_H

#include "nuvi_base.h"

struct JvqvSec7Block {
    u8 *data;      /* the block's bytes */
    u8 blockNo;    /* block number; the encoder leaves it 0 */
    u8 reserved[7];
};
static_assert(sizeof(JvqvSec7Block) == 16, "16-byte block descriptor");

#endif
