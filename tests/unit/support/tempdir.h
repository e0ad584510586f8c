// Temporary folders for test programs: made under TMPDIR (/tmp when it is
// not set) and removed, with everything in them, when the process ends,
// whether its tests passed or failed.
#pragma once
#include <string>

// A new empty folder named prefix followed by six random characters; "" when
// it cannot be made.
std::string make_temp_dir(const char* prefix);
// make_temp_dir, then made the working directory; false when either fails.
bool enter_temp_dir(const char* prefix);
