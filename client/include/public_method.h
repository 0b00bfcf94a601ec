#ifndef PUBLIC_METHOD_H
#define PUBLIC_METHOD_H
#endif
