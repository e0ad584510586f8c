// Builtin entries of the virtual image, in the order they enter the catalogue.
#include <cstring>

#include "core/catalogue.h"
#include "core/upcalls.h"
#include "core/staticdata.h"
#include "image/image.h"
#include "symbols/lists.h"
#include "symbols/strings.h"

namespace {

constexpr int NAME_BYTES = 80;

// The file name of a builtin's argument, without its double quotes: 1; 0
// after the warning when the argument is not a string, and 2 when the name
// does not fit the 80-byte buffer (cut, it would name another file).
int file_name(Ref args, char* buf, const char* warning_text) {
  Ref s = first(args);
  if (tag(s) != TAG_STRING) {
    warning(warning_text);
    return 0;
  }
  ArenaPtr<const char> text = str::chars(s);
  if (std::strlen(host_ptr(text)) > NAME_BYTES - 1) return 2;
  std::strcpy(buf, host_ptr(text));
  stripch(buf, '"', NAME_BYTES);
  return 1;
}

// (SAVE name): T when the image was written, and again when a restore of
// it resumes here; NIL when it could not be written.
Ref SAVE_entry(Ref args) {
  char name[NAME_BYTES];
  int got = file_name(args, name, "***> SAVE: arg must be a string.\n");
  if (got == 2) {
    printstr("***> SAVE: unable to create the file ");
    printstr(host_ptr(str::chars(first(args))));
    printstr("\n");
  }
  if (got != 1) return NIL;
  return SAVE(name) == 2 ? NIL : T;
}

// (RESTORE name): does not return when the image is restored.
Ref RESTORE_entry(Ref args) {
  char name[NAME_BYTES];
  int got = file_name(args, name, "***> RESTORE: arg must be a string.\n");
  if (got == 2) return warning("***> RESTORE: cannot open file.\n"), NIL;
  if (got != 1) return NIL;
  return RESTORE(name, 1);
}

}  // namespace

BUILTIN_TABLE(image_builtins,
              {"SAVE", RS_CSUBR, SAVE_entry},
              {"RESTORE", RS_CSUBR, RESTORE_entry});
