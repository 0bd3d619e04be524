// Resources of the program: icons and binary blocks that the program
// registers at start-up under a name, as a Windows program would carry them
// in its executable. Names are found without regard to ASCII case; a name of
// the form "#123" is the number 123. Menus are registered in menu.h.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatModule;
struct PlatIcon;

// Registers (or replaces) a block of a type ("Binary", ...). The data is
// copied.
void PlatRegisterResource(const char* type, const char* name, const void* data, size_t size);
// The block's bytes and size, null when there is none. The bytes stay valid
// until the block is replaced.
const void* PlatFindResource(PlatModule* module, const char* type, const char* name, size_t* size);

// Registers an icon: width x height pixels, 0xAARRGGBB, rows from the top.
void PlatRegisterIcon(const char* name, int width, int height, const uint32_t* pixels);
// The icon; null when the module has none of that name. Icons live as long
// as the program.
PlatIcon* PlatLoadIcon(PlatModule* module, const char* name);
// The name of numbered resources ("#128" for 128).
const char* PlatResourceNumber(uint32_t number, char buffer[16]);
