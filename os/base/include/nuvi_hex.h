/*
 * The value of one hexadecimal digit, for the parsers and decoders of every
 * library.
 */
#ifndef NUVI_HEX_H
#define NUVI_HEX_H

/* 0..15 for '0'-'9', 'a'-'f' and 'A'-'F'; -1 for any other character. */
static inline int NuviHexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

#endif /* NUVI_HEX_H */
