// Resumption contexts for non-local transfers (POPUP, a reader's recovery
// point, the "!" escape, SAVE/RESTORE). GCC's builtin setjmp keeps only the
// frame pointer, the resume address and the stack pointer, unmangled, so a
// context recorded before an image was written is still valid after the
// image is restored into a new process (same build, same fixed stack).
#pragma once

struct NativeCtx {
  void* buf[5];
};

// Records the context; yields 0 now and 1 when resumed. Must be expanded in
// the activation that is to be resumed, which must still be live then.
#define CTX_RECORD(ctx) __builtin_setjmp((ctx)->buf)

[[noreturn]] inline void ctx_resume(NativeCtx* ctx) { __builtin_longjmp(ctx->buf, 1); }
