#ifndef COMMEN_METHOD_H
#define COMMEN_METHOD_H
#endif
