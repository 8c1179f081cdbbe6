#pragma once

// clang-format off
#include <cstdio>
#include <jpeglib.h>  // needs FILE and size_t declared first
// clang-format on

#include <csetjmp>

namespace imbrix {

// libjpeg (and jpegli, over libjpeg's structs) reports a fatal error by calling error_exit,
// which must not return. We leave through longjmp, so each function that calls setjmp holds
// only plain C data: a longjmp past a C++ object with a destructor is undefined behaviour. The
// library's objects live in the caller's frame, as in libjpeg's example: a local of the
// function that calls setjmp, changed before the longjmp, is indeterminate afterwards.
// Failures are thrown by the callers once those functions have returned.
struct JpegErrorState {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The library's standard error manager (standardError: jpeg_std_error or jpegli_std_error) in
// state, changed to leave through state's jump with the message in state, to count warnings
// and to print nothing.
jpeg_error_mgr* LeaveThroughJump(JpegErrorState* state,
                                 jpeg_error_mgr* (*standardError)(jpeg_error_mgr*));

}  // namespace imbrix
