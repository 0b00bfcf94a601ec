/*
 * The server's functions that carry an engine function's name (the engine
 * bridge of aud_engine_bridge.h, the debug forwarders of aud_debug.h) keep
 * that name in the server's code and get a symbol of the server's own,
 * "AudSer" and the name, so that no name is exported by both libraries of
 * one process. A library that stands in for the engine defines
 * AUD_ENGINE_STANDIN before its includes: its definitions are the engine's
 * entries under the engine's names.
 */
#ifndef AUD_SERVER_SYMBOL_H
#define AUD_SERVER_SYMBOL_H

#ifdef AUD_ENGINE_STANDIN
#define AUD_SERVER_SYMBOL(name)
#else
#define AUD_SERVER_SYMBOL(name) __asm__("AudSer" #name)
#endif

#endif /* AUD_SERVER_SYMBOL_H */
