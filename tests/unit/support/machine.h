// A fresh simulated PC for unit tests, left exactly as vkload leaves it for
// veskan: the arena with its leftover bytes, the MCB chain, the loader's
// block shrunk to end at 0x1800, the communication area with its checksum,
// veskan's PSP (0x1801) as the current program, and its static-data record
// cleared as program loading leaves it. Nothing of the
// interpreter is initialised: call init_ressyms(), INITSTOR() or PRSTMEM()
// yourself, or use boot_preset() for the reserved symbols and the preset.
//
//   TEST(Segments, Default) {
//     ASSERT_TRUE(boot_machine());          // 640 KB, loader at 0x1000 (L = 3)
//     ASSERT_EQ(PRSTMEM(), 1);
//   }
//   ASSERT_TRUE(boot_machine({0x5000, 0x1500}));  // small machine, no low area
//
// Each test runs in a process of its own (gtest_discover_tests), but a
// test may boot several machines one after the other; each boot starts
// from fresh memory. Console output can be captured and keys fed with
// dos/testhooks.h.
#pragma once
#include <cstdint>

struct MachineProfile {
  uint16_t top = 0xA000;         // top-of-memory paragraph
  uint16_t loader_psp = 0x1000;  // where DOS loaded vkload
};

// Boots the machine; tail is veskan's command tail as vkload passes it
// (" IMAGE" for one argument, "" for none). Returns false, with a line on
// stderr, when vkload would have refused the profile: ASSERT_TRUE it.
bool boot_machine(MachineProfile p = {}, const char* tail = "");
// boot_machine, then the reserved symbols and PRSTMEM.
bool boot_preset(MachineProfile p = {}, const char* tail = "");
