// The root registry: every reference slot the collector marks from and an
// image restore translates, written down once. MARK and the translation of
// the roots both walk it, so a root added here is marked and translated
// alike. A slot is named by a reference to the place where it lies (in the
// static data, the stack region or the held slots); visitors read and
// write it with rd32/wr32.
#pragma once
#include "core/layout.h"

// Which walk: the collector's, or a restore's, which also visits the slots
// that hold no object to mark (stack pointers, frame links and marks, the
// free-list heads, the stream table, the capture buffer, the loop state).
enum RootWalk : uint8_t { ROOTS_MARK, ROOTS_TRANSLATE };
typedef void (*RootVisitor)(Ref slot, void* ctx);

// Every root, in the collector's order: the environment frames, the
// argument stack, the held slots, the values carried by THROW and by RETURN and GO, the
// system roots, the reader's lexical levels; then, when translating, the
// further slots of the static data. Cells carrying the active bit are
// roots too; the collector finds those itself.
void visit_roots(RootVisitor fn, void* ctx, RootWalk walk);

// The parts of the walk, for the owners that mark or translate their own.
// Environment frames, newest first: objects and labels (and, when
// translating, argument marks, binding tops and links). Marking reports a
// record without the frame tag and stops at an implausible link;
// translating ends the program on a record without the frame tag.
void visit_frames(RootVisitor fn, void* ctx, RootWalk walk);
// The argument stack up to argtop (and, when translating, argbase).
void visit_args(RootVisitor fn, void* ctx, RootWalk walk);
// The held slots in use (core/stack.h).
void visit_held(RootVisitor fn, void* ctx, RootWalk walk);
// Directories, system variables and symbols, the multiple-value register;
// when translating also the keyword directory, the constant marker and
// both stack tops.
void visit_sysroots(RootVisitor fn, void* ctx, RootWalk walk);
// The reader's lexical-level table, entries 1 to the current level.
void visit_lexlevels(RootVisitor fn, void* ctx, RootWalk walk);

// Reference slots a host program keeps outside the arena (the unit tests'
// harness keeps its values in one): every walk of all roots visits them
// last, each through the free word at argtop, so that the collector marks
// what they hold and a drill or a restore translates it. Up to
// HOST_ROOT_SLOTS; the interpreter itself keeps none.
constexpr int HOST_ROOT_SLOTS = 16;
void add_host_root(RefWord* slot);
void remove_host_root(RefWord* slot);

// Translates every slot that walk visits with xtlt, a restore's pointer
// translation (which must map references outside the moved segments to
// themselves). translate_roots(visit_roots, xtlt) is the translation of
// all roots.
void translate_roots(void (*walk)(RootVisitor, void*, RootWalk), Ref (*xtlt)(Ref));
