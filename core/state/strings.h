// State of the string builtins kept in the static-data record: GENSTRING's
// prefix and counter, so that an image carries them.
#pragma once
#include <cstdint>

constexpr int GENPREFIX_BYTES = 80;

struct GenState {
  char prefix[GENPREFIX_BYTES];  // "G" at start-up
  int32_t counter;               // 0 at start-up
};
