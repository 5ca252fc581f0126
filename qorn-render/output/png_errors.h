// How libpng reports to the PNG reader and writer: an error's text goes into the
// std::string given as the error pointer and libpng jumps back to the caller's setjmp;
// warnings are dropped.
#ifndef QORN_RENDER_PNG_ERRORS_H
#define QORN_RENDER_PNG_ERRORS_H

#include <png.h>

#include <string>

namespace qorn::render {

inline void png_fail(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}
inline void png_ignore_warning(png_structp, png_const_charp) {}

}  // namespace qorn::render

#endif
