// Start-up of the interpreter: the banner, the reset of every subsystem in
// its fixed order, the image named on the command line or the
// initialisation file, and the top-level read-eval-print loop.
#include "toplevel/startup.h"
#include <cstring>
#include <initializer_list>
#include "dos/dos.h"
#include "eval/control.h"
#include "eval/eval.h"
#include "eval/frames.h"
#include "memory/cells.h"
#include "memory/relocate.h"
#include "memory/ressyms.h"
#include "printer/printer.h"
#include "reader/console.h"
#include "reader/load.h"
#include "reader/reader.h"
#include "streams/streams.h"
#include "symbols/directories.h"
#include "symbols/lists.h"
#include "symbols/strings.h"
#include "symbols/sysatoms.h"
#include "core/upcalls.h"
#include "core/attention.h"
#include "core/staticdata.h"

namespace {

constexpr int NAME_BYTES = 128;

// Ctrl-Break: only raise the flag; eval polls it.
void ctrlbreak() {
  SD.sys.kbdflag = 1;
  raise_eval_attention();
}

// Console input that ends (a pipe or a file does) while a break loop is
// active ends the program with 2, so that a script whose forms failed does
// not report success; at the top level it ends with 0.
constexpr uint8_t ENDED_IN_BREAK_LOOP = 2;
uint8_t end_of_input_status() {
  Ref f = SD.ev.topframe;
  for (uint32_t n = 0; f != NULLREF && n < SD.ev.framecount; n++, f = frame::link(f))
    if (frame::frametype(f) == frame::BREAK) return ENDED_IN_BREAK_LOOP;
  return 0;
}

// First argument of the command tail at PSP:80h into out; 0 when none.
int image_argument(char* out, int size) {
  Ref tail = mkref(dos::psp(), 0x80);
  int n = rd8(tail, 0), i = 1;
  while (i <= n && (rd8(tail, i) == ' ' || rd8(tail, i) == '\t')) i++;
  int k = 0;
  while (i <= n && k < size - 1) {
    uint8_t c = rd8(tail, i++);
    if (c == ' ' || c == '\t' || c == '\r') break;
    out[k++] = char(c);
  }
  out[k] = 0;
  return k > 0;
}

}  // namespace

void startup() {
  // The program's static data arrives cleared; the system variables get
  // their start values at once, so that a diagnostic issued during the
  // steps below finds no hook and prints to the console.
  INITGLOB();
  for (const char* p = VERSION_LINE; *p; p++) conout(uint8_t(*p));
  INITPRNT();
  init_ressyms();
  INITSTOR();
  streaminit();
  INITESTK();
  SD.ev.throwval = NIL;
  SD.ev.transval = NIL;
  SD.ev.resume_code = 0;
  SD.sym.root = mkroot();
  INITGLOB();
  SD.sys.old_int23 = dos::get_vector(0x23);
  dos::set_vector(0x23, ctrlbreak);
  dos::set_end_of_input_status(end_of_input_status);
  drill_setup();
}

int read_init_file() {
  printstr("\nreading initialization files...\n");
  // The current directory first, then beside the executable (a build
  // folder), then the share folder of an installation beside its bin.
  char path[NAME_BYTES];
  const char* name = "vkinit.l";
  if (!fexists(name)) {
    for (const char* place : {"vkinit.l", "../share/veskan/vkinit.l"})
      if (dos::beside_executable(place, path, sizeof path) && fexists(path)) {
        name = path;
        break;
      }
  }
  char quoted[NAME_BYTES + 2];
  quoted[0] = '"';
  std::strcpy(quoted + 1, name);
  std::strcat(quoted, "\"");
  if (loadfile(textstr(quoted), 0) == NIL) {
    printstr("***> INITIALIZER: unable to read the file 'vkinit.l'\n");
    return 0;
  }
  return 1;
}

namespace {

// The frame the form read will be evaluated in: the next below the loop's.
void form_evaluating() {
  const Ref loop_frame = SD.sys.loop_topframe;
  uint16_t below = loop_frame != NULLREF ? refoff(loop_frame) : uint16_t(STACK_BYTES);
  SD.sys.form_frame = uint16_t(below - frame::SIZE);
  SD.sys.form_serial = SD.ev.framecount;
}

// The turn's end once the form gave value. The print hook may evaluate:
// the form is read from its slot after the value is printed.
void form_evaluated(Ref value, const Held& form) {
  SD.sys.form_frame = 0;
  PRINT(value);
  DEACTIVE(form.get());
}

[[noreturn]] void loop() {
  NativeCtx ctx;
  SD.sys.loop_ctx = &ctx;
  (void)CTX_RECORD(&ctx);  // back_to_toplevel() resumes here
  for (;;) {
    SD.ev.topframe = SD.sys.loop_topframe;
    SD.ev.argtop = SD.sys.loop_argtop;
    SD.ev.heldtop = SD.sys.loop_heldtop;
    deactive_left_active = false;  // no value of an abandoned form waits
    Ref hook = SD.sys.status[ST_TOPLEVEL_HOOK];
    if (hook != NIL) {
      DEACTIVE(drill_at_hook(eval(CONS(hook, NIL))));
      continue;
    }
    prnt_console();
    printstr("\n->");
    initstrm(0, "CONSOLE");
    SD.sys.status[ST_EVAL_HOOK] = NIL;
    Held x(readconsole());
    form_evaluating();
    Ref value = eval(x.get());
    form_evaluated(value, x);
  }
}

}  // namespace

void toplevel() {
  SD.sys.loop_topframe = SD.ev.topframe;
  SD.sys.loop_argtop = SD.ev.argtop;
  SD.sys.loop_heldtop = SD.ev.heldtop;
  loop();
}

int called_at_toplevel() {
  Ref f = SD.ev.topframe;
  return SD.sys.form_frame != 0 && f == mkref(SS_PARA, SD.sys.form_frame) &&
         frame::frametype(f) == frame::EVAL && frame::serial(f) == SD.sys.form_serial &&
         frame::link(f) == Ref(SD.sys.loop_topframe) && SD.sys.breaklevel == 0 &&
         Ref(SD.sys.status[ST_TOPLEVEL_HOOK]) == NIL;
}

void toplevel_after_save() {
  {
    const Held form(frame::object(SD.ev.topframe));
    Ref value = eval_frame_done(T);
    form_evaluated(value, form);
  }
  loop();
}

int veskan_main() {
  startup();
  char name[NAME_BYTES];
  // A restored image does not come back here: its saved run goes on. An
  // image that cannot be opened leaves the interpreter bare.
  if (image_argument(name, sizeof name))
    RESTORE(name, 0);
  else
    read_init_file();
  toplevel();
}
