// Fixed paragraphs of the simulated PC's memory map: where the communication
// area, the interpreter's block, its static data and its stack region lie.
// Images hold absolute references into the static data and the stack region,
// so these never move within a build.
#pragma once
#include <cstdint>

constexpr uint16_t COMM_PARA = 0x17F0;       // communication area (24 bytes)
constexpr uint16_t LOADER_END_PARA = 0x1800; // end of the loader's block
constexpr uint16_t INTERP_MCB_PARA = 0x1800; // interpreter's memory control block
constexpr uint16_t INTERP_PSP_PARA = 0x1801; // interpreter's PSP
constexpr uint16_t CODE_BASE_PARA = INTERP_PSP_PARA + 16;
constexpr uint16_t LOADER_PSP_MAX = 0x1500;  // highest loader PSP accepted
constexpr uint16_t MIN_TOP_PARA = 0x5000;    // 320 KB
constexpr uint16_t LOADER_OWN_PARAS = 1024;  // loader's own 16 KB above its PSP

constexpr uint16_t DS_PARA = 0x2800;         // static-data record at DS:0
constexpr uint32_t STATIC_BYTES = 24736;     // D: static data up to the stack region
constexpr uint16_t SS_PARA = DS_PARA + STATIC_BYTES / 16;
constexpr uint32_t STACK_BYTES = 0xF800;     // S: argument stack and frames
constexpr uint16_t STACK_END_PARA = SS_PARA + STACK_BYTES / 16;  // E
constexpr uint16_t TOP_RESERVE_PARAS = 110;  // left free below top of memory

// The held slots (references C++ routines keep across an evaluation,
// core/stack.h): a stack of their own at the top of the nominal code area,
// just below the static data. Images carry the slots in use.
constexpr uint32_t HELD_BYTES = 0xC000;
constexpr uint16_t HELD_PARA = DS_PARA - HELD_BYTES / 16;
constexpr uint32_t HELD_SLOTS = HELD_BYTES / 4;
static_assert(HELD_PARA >= CODE_BASE_PARA, "held slots must lie in the code area");

constexpr uint32_t SEG_BYTES = 4096;
constexpr uint16_t SEG_PARAS = 256;
constexpr int MAX_SEGS = 128;

static_assert(512 + STATIC_BYTES < 0x7000, "static data must fit below the stack image");
static_assert(STATIC_BYTES % 16 == 0);
