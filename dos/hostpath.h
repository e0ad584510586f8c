// DOS file names on the host: a drive prefix ("C:") is dropped and
// backslashes become slashes. Names of existing files match regardless of
// case, as on DOS, when no file has the exact name.
#pragma once
#include <string>

namespace dos {
std::string host_path(const char* dosname);
// The existing file whose name equals path apart from case, or path itself.
std::string existing_path(const std::string& path);
}  // namespace dos
