#ifndef QZ_DIALOG_H
#define QZ_DIALOG_H
#endif
