// The layout an image is written in: every field's offset and size in the
// static-data record and its state records, and every object layout
// constant, as lines (the golden list tests/golden/layout.txt holds them)
// and as one digest kept in the image header. Another build may read an
// image only when its digest is the same.
#pragma once
#include <cstdint>

// Emits one line per record, field and constant, in header order:
//   record NAME SIZE ALIGN
//   field RECORD.NAME OFFSET SIZE
//   constant NAME VALUE
void layout_lines(void (*emit)(const char* line, void* ctx), void* ctx);
// FNV-1a over the lines, each ended by a newline.
uint64_t layout_digest();
