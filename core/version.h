// The version line printed first and recorded in every image.
#pragma once

constexpr const char* VERSION_LINE = "Quendrix VESKAN(tm) V1.09\n";
