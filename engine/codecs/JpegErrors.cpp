/*
 * Swaps the library's standard error handlers so that a fatal error formats its message into the
 * state's buffer and longjmps to the caller's setjmp, warnings only raise the count, and nothing
 * is printed.
 */
#include "engine/codecs/JpegErrors.h"

namespace imbrix {
namespace {

extern "C" void ExitWithMessage(j_common_ptr cinfo) {
  // The cast holds because err points at the state's first member, the manager that
  // LeaveThroughJump set up.
  auto* state = reinterpret_cast<JpegErrorState*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, state->message);
  std::longjmp(state->jump, 1);
}

// Warnings are counted but never printed; trace messages are dropped.
extern "C" void CountWarning(j_common_ptr cinfo, int level) {
  if (level < 0) ++cinfo->err->num_warnings;
}

extern "C" void DropMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* LeaveThroughJump(JpegErrorState* state,
                                 jpeg_error_mgr* (*standardError)(jpeg_error_mgr*)) {
  jpeg_error_mgr* manager = standardError(&state->manager);
  manager->error_exit = ExitWithMessage;
  manager->emit_message = CountWarning;
  manager->output_message = DropMessage;
  state->message[0] = '\0';
  return manager;
}

}  // namespace imbrix
