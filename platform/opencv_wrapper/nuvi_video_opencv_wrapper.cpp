/*
 * The image wrapper over OpenCV's core, imgproc and imgcodecs. Null handles
 * and OpenCV's exceptions give the entry's failure value (null, 0, false,
 * nothing done): no exception leaves the library.
 */
#include "nuvi_video_opencv_wrapper.h"

#include <cstring>
#include <new>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

// Each handle struct holds one OpenCV value, and the entries check their pointers, then run the
// OpenCV call in a lambda under Guard or GuardVoid. New matrices pass through Wrap, which puts
// them on the heap for the caller to own. A cv::Mat is a counted reference to its pixels, so
// several handles may share one buffer, and destroying a handle drops just its own reference.
struct CMat {
    cv::Mat m;
};
struct CSize {
    cv::Size s;
};
struct CRect {
    cv::Rect r;
};
struct CPoint2f {
    cv::Point2f p;
};
struct CScalar {
    cv::Scalar s;
};

namespace {

// Pointer entries must name R themselves: from a bare nullptr it would be deduced as
// std::nullptr_t, which a CMat * does not convert to.
template <typename R, typename F>
R Guard(R failed, F &&fn)
{
    try {
        return fn();
    } catch (...) {
        return failed;
    }
}

template <typename F>
void GuardVoid(F &&fn)
{
    try {
        fn();
    } catch (...) {
    }
}

// Moves the matrix header, not the pixels. If the handle can't be allocated, m stays with the
// caller's temporary, which releases it.
CMat *Wrap(cv::Mat &&m)
{
    CMat *out = new (std::nothrow) CMat;
    if (out != nullptr) {
        out->m = std::move(m);
    }
    return out;
}

}  // namespace

extern "C" {

// A namespace-scope const has internal linkage in C++; the header's earlier extern declarations
// are what make these visible outside.
const int C_IMREAD_COLOR = cv::IMREAD_COLOR;
const int C_INTER_LINEAR = cv::INTER_LINEAR;
const int C_CV_32FC1 = CV_32FC1;
const int C_CV_32F = CV_32F;
const int C_CV_8UC4 = CV_8UC4;
const int C_CV_8UC3 = CV_8UC3;
const int C_CV_8UC1 = CV_8UC1;

void CFlip(CMat *src, CMat *dst, int code)
{
    if (src != nullptr && dst != nullptr) {
        GuardVoid([&] { cv::flip(src->m, dst->m, code); });
    }
}

void CResize(CMat *src, CMat *dst, CSize *size)
{
    if (src != nullptr && dst != nullptr && size != nullptr) {
        GuardVoid([&] {
            cv::Mat out;
            // Zero scale factors let OpenCV derive them from the size. Assigning out then points
            // dst at new pixels, so handles that shared its old buffer, or caller memory behind
            // it, are not written.
            cv::resize(src->m, out, size->s, 0, 0, cv::INTER_LINEAR);
            dst->m = out;  // src and dst may be one matrix
        });
    }
}

void CGaussianBlur(CMat *src, CMat *dst, CSize *kernel, double sigma)
{
    if (src != nullptr && dst != nullptr && kernel != nullptr) {
        GuardVoid([&] { cv::GaussianBlur(src->m, dst->m, kernel->s, sigma); });
    }
}

CMat *CMatGetRoi(CMat *mat, CRect *rect)
{
    if (mat == nullptr || rect == nullptr) {
        return nullptr;
    }
    // The rectangle must lie inside the matrix, or OpenCV throws and the result is null: x 600
    // with width 50 fails on 640 columns.
    return Guard<CMat *>(nullptr, [&] { return Wrap(mat->m(rect->r)); });
}

int CImwrite(const char *path, CMat *mat)
{
    if (path == nullptr || mat == nullptr) {
        return 0;
    }
    return Guard(0, [&] { return cv::imwrite(path, mat->m) ? 1 : 0; });
}

CMat *CWarpAffine(CMat *src, CMat *transform, int flags)
{
    if (src == nullptr || transform == nullptr) {
        return nullptr;
    }
    return Guard<CMat *>(nullptr, [&] {
        cv::Mat out;
        // The output keeps the source's size, so corners turned beyond it are cut off and
        // uncovered pixels become zero.
        cv::warpAffine(src->m, out, transform->m, src->m.size(), flags);
        return Wrap(std::move(out));
    });
}

CMat *CGetRotationMatrix2d(CPoint2f *centre, double angle, double scale)
{
    if (centre == nullptr) {
        return nullptr;
    }
    return Guard<CMat *>(nullptr, [&] { return Wrap(cv::getRotationMatrix2D(centre->p, angle, scale)); });
}

void CMatCopyData(CMat *mat, unsigned char *out, int size)
{
    // The copy runs over the rows as one block, so a matrix with gaps between rows, such as a
    // narrower region, is refused. Ruling out size <= 0 here keeps the later cast to size_t from
    // turning a negative into a huge length.
    if (mat == nullptr || out == nullptr || size <= 0 || !mat->m.isContinuous()) {
        return;
    }
    const size_t have = mat->m.total() * mat->m.elemSize();
    std::memcpy(out, mat->m.data, have < static_cast<size_t>(size) ? have : static_cast<size_t>(size));
}

void CMatCopy(CMat *src, CMat *dst)
{
    if (src != nullptr && dst != nullptr) {
        GuardVoid([&] { src->m.copyTo(dst->m); });
    }
}

CMat *CMatMultiplyScalar(CMat *mat, double factor)
{
    if (mat == nullptr) {
        return nullptr;
    }
    // The product is a lazy expression; building a cv::Mat evaluates it into pixels of its own.
    // Integer types saturate: 200 times 2 in 8 bits gives 255.
    return Guard<CMat *>(nullptr, [&] { return Wrap(cv::Mat(mat->m * factor)); });
}

CMat *CMatPow(CMat *mat, double power)
{
    if (mat == nullptr) {
        return nullptr;
    }
    return Guard<CMat *>(nullptr, [&] {
        cv::Mat out;
        cv::pow(mat->m, power, out);
        return Wrap(std::move(out));
    });
}

void CMatConvertTo(CMat *src, CMat *dst, int type, double alpha, double beta)
{
    if (src != nullptr && dst != nullptr) {
        GuardVoid([&] { src->m.convertTo(dst->m, type, alpha, beta); });
    }
}

int CMatRows(CMat *mat) { return mat != nullptr ? mat->m.rows : 0; }
int CMatCols(CMat *mat) { return mat != nullptr ? mat->m.cols : 0; }
int CMatChannels(CMat *mat) { return mat != nullptr ? mat->m.channels() : 0; }
unsigned int CMatStep(CMat *mat) { return mat != nullptr ? static_cast<unsigned int>(mat->m.step[0]) : 0u; }
unsigned char *CMatData(CMat *mat) { return mat != nullptr ? mat->m.data : nullptr; }
// Null counts as empty, so one test covers both ways in which CImread can fail.
bool CMatEmpty(CMat *mat) { return mat == nullptr || mat->m.empty(); }

CMat *CImread(const char *path, int flags)
{
    if (path == nullptr) {
        return nullptr;
    }
    // For a file it can't read, imread returns an empty matrix instead of throwing, so the handle
    // may be non-null with no pixels in it.
    return Guard<CMat *>(nullptr, [&] { return Wrap(cv::imread(path, flags)); });
}

void CSizeDestroy(CSize *size) { delete size; }
CSize *CSizeCreate(int width, int height)
{
    CSize *s = new (std::nothrow) CSize;
    if (s != nullptr) {
        s->s = cv::Size(width, height);
    }
    return s;
}

void CRectDestroy(CRect *rect) { delete rect; }
CRect *CRectCreate(int x, int y, int width, int height)
{
    CRect *r = new (std::nothrow) CRect;
    if (r != nullptr) {
        r->r = cv::Rect(x, y, width, height);
    }
    return r;
}

void CPoint2fDestroy(CPoint2f *point) { delete point; }
CPoint2f *CPoint2fCreate(double x, double y)
{
    CPoint2f *p = new (std::nothrow) CPoint2f;
    if (p != nullptr) {
        p->p = cv::Point2f(static_cast<float>(x), static_cast<float>(y));
    }
    return p;
}

void CScalarDestroy(CScalar *scalar) { delete scalar; }
CScalar *CScalarCreate(double v0, double v1, double v2, double v3)
{
    CScalar *s = new (std::nothrow) CScalar;
    if (s != nullptr) {
        s->s = cv::Scalar(v0, v1, v2, v3);
    }
    return s;
}

void CMatDestroy(CMat *mat) { delete mat; }

CMat *CMatCreateFromScalar(int rows, int cols, int type, CScalar *value)
{
    if (value == nullptr) {
        return nullptr;
    }
    return Guard<CMat *>(nullptr, [&] { return Wrap(cv::Mat(rows, cols, type, value->s)); });
}

CMat *CMatCreateFromDataStep(int rows, int cols, int type, void *data, int step)
{
    if (data == nullptr || step < 0) {
        return nullptr;
    }
    // The pixels are neither copied nor freed: data must outlive this handle and others sharing
    // it. A step of 0 is OpenCV's automatic step, meaning rows without padding.
    return Guard<CMat *>(nullptr, [&] { return Wrap(cv::Mat(rows, cols, type, data, static_cast<size_t>(step))); });
}

CMat *CMatCreateFromData(int rows, int cols, int type, void *data)
{
    if (data == nullptr) {
        return nullptr;
    }
    return Guard<CMat *>(nullptr, [&] { return Wrap(cv::Mat(rows, cols, type, data)); });
}

CMat *CMatCreateEmpty(void) { return Wrap(cv::Mat()); }

CMat *CMatCreate(int rows, int cols, int type)
{
    // The elements are left uninitialised; CMatCreateFromScalar is the entry that fills them.
    return Guard<CMat *>(nullptr, [&] { return Wrap(cv::Mat(rows, cols, type)); });
}

}  // extern "C"
