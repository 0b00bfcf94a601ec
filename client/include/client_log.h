#ifndef CLIENT_LOG_H
#define CLIENT_LOG_H
#endif
