// Streams: the 20-slot table of file control blocks, making, preparing and
// closing streams.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"
#include "core/staticdata.h"

VK_MAY_EVAL void streaminit();
VK_MAY_EVAL int makestrm(const char* name);           // stream number, or 0 when none could be made
void initstrm(int n, const char* name);   // prepares the fcb for a new read
void closestrm(int n);
// Before a restore replaces this run: the DOS files its streams hold are
// closed (the streams themselves go with the rest of memory).
void release_file_handles();
// After a restore: the DOS handles of the file streams belong to the run
// that saved the image. Each file stream of the table is marked closed
// (dos::NO_HANDLE), so that it reads as at its end and never reaches a file
// of this run; the console's streams stay, and stream 0 is the console.
void close_stale_streams();
// Gives stream n to the newest frame: unwinding that frame releases the
// stream (closes it; a temporary file is deleted too). With no frame the
// stream stays its maker's alone.
void own_stream(int n, int temporary);
// Releases the streams the frame f owns (f is being unwound).
void release_streams(Ref f);
int fexists(const char* name);
void seekend(int n);
int isstream(Ref r);

// The fcb of stream n, or null for a free slot or a number out of range.
Ref streamref(int n);
// The text that names the console stream.
constexpr const char* CONSOLE_NAME = "CONSOLE";

// The number of the stream whose fcb is s, or -1 when s is in no slot.
int stream_number(Ref s);

// A stream a routine still needs after a call that can evaluate (a read
// macro, "#."): kept by its slot in the stream table, which a restore
// translates, and read back from there. (A stream is no collector root, so
// it has no argument-stack slot.) A stream in no slot, or one closed
// meanwhile, is given back as it was.
class HeldStream {
 public:
  explicit HeldStream(Ref s) : n_(int16_t(stream_number(s))), raw_(s) {}
  Ref get() const {
    Ref s = n_ >= 0 ? SD.st.table[n_] : NULLREF;
    return s != NULLREF ? s : raw_;
  }

 private:
  int16_t n_;
  Ref raw_;
};
