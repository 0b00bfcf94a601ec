/*
 * C entries over OpenCV for the video link's virtual-background stage,
 * which loads this library by name and resolves each entry on first use.
 * The handle types are opaque; each is made and freed by its own entries.
 */
#ifndef NUVI_VIDEO_OPENCV_WRAPPER_H
#define NUVI_VIDEO_OPENCV_WRAPPER_H

#include <stdbool.h>

#include "nuvi_base.h"

/* C callers see images, sizes, rectangles, points and scalars only as pointers to incomplete
   types, so they make them with a Create entry and free them with the matching Destroy. Entries
   that return CMat * give a new handle, which the caller passes to CMatDestroy. Entries with a dst
   write into a handle that must already exist, for which CMatCreateEmpty is enough. */
NUVI_EXTERN_C_BEGIN

typedef struct CMat CMat;
typedef struct CSize CSize;
typedef struct CRect CRect;
typedef struct CPoint2f CPoint2f;
typedef struct CScalar CScalar;

/* These are data objects, not macros: a lookup by name yields an address, and the int must be read
   through it. */
NUVI_API extern const int C_IMREAD_COLOR;
NUVI_API extern const int C_INTER_LINEAR;
NUVI_API extern const int C_CV_32FC1;
NUVI_API extern const int C_CV_32F;
NUVI_API extern const int C_CV_8UC4;
NUVI_API extern const int C_CV_8UC3;
NUVI_API extern const int C_CV_8UC1;

NUVI_API void CFlip(CMat *src, CMat *dst, int code);
NUVI_API void CResize(CMat *src, CMat *dst, CSize *size);
NUVI_API void CGaussianBlur(CMat *src, CMat *dst, CSize *kernel, double sigma);
/* The result shares its pixels with mat, so a write through one shows in the other, yet it needs
   its own CMatDestroy. */
NUVI_API CMat *CMatGetRoi(CMat *mat, CRect *rect);
NUVI_API int CImwrite(const char *path, CMat *mat);
NUVI_API CMat *CWarpAffine(CMat *src, CMat *transform, int flags);
NUVI_API CMat *CGetRotationMatrix2d(CPoint2f *centre, double angle, double scale);
NUVI_API void CMatCopyData(CMat *mat, unsigned char *out, int size);
NUVI_API void CMatCopy(CMat *src, CMat *dst);
NUVI_API CMat *CMatMultiplyScalar(CMat *mat, double factor);
NUVI_API CMat *CMatPow(CMat *mat, double power);
NUVI_API void CMatConvertTo(CMat *src, CMat *dst, int type, double alpha, double beta);
NUVI_API int CMatRows(CMat *mat);
NUVI_API int CMatCols(CMat *mat);
NUVI_API int CMatChannels(CMat *mat);
NUVI_API unsigned int CMatStep(CMat *mat);
NUVI_API unsigned char *CMatData(CMat *mat);
NUVI_API bool CMatEmpty(CMat *mat);
NUVI_API CMat *CImread(const char *path, int flags);
NUVI_API void CSizeDestroy(CSize *size);
NUVI_API CSize *CSizeCreate(int width, int height);
NUVI_API void CRectDestroy(CRect *rect);
NUVI_API CRect *CRectCreate(int x, int y, int width, int height);
NUVI_API void CPoint2fDestroy(CPoint2f *point);
NUVI_API CPoint2f *CPoint2fCreate(double x, double y);
NUVI_API void CScalarDestroy(CScalar *scalar);
NUVI_API CScalar *CScalarCreate(double v0, double v1, double v2, double v3);
NUVI_API void CMatDestroy(CMat *mat);
NUVI_API CMat *CMatCreateFromScalar(int rows, int cols, int type, CScalar *value);
/* step counts bytes from one row's start to the next, padding included: 100 pixels of C_CV_8UC4
   need at least 400. */
NUVI_API CMat *CMatCreateFromDataStep(int rows, int cols, int type, void *data, int step);
NUVI_API CMat *CMatCreateFromData(int rows, int cols, int type, void *data);
NUVI_API CMat *CMatCreateEmpty(void);
NUVI_API CMat *CMatCreate(int rows, int cols, int type);

NUVI_EXTERN_C_END

#endif /* NUVI_VIDEO_OPENCV_WRAPPER_H */
