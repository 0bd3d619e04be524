// Writes pictures as PNG files (8-bit RGB, stored without compression), so
// that what a scripted run showed can be looked at with any viewer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// pixels: width x height values 0x00RRGGBB, rows from the top. Written beside
// the target and renamed when whole. False when the file cannot be written.
bool PlatWritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels);
