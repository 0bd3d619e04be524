// Address ranges reserved once and committed in steps.
//
// A reserved range holds no memory: touching it faults until a part of it is
// committed. The range never moves, so addresses inside it stay valid for its
// whole life; this is what lets 32-bit offsets into it stand for addresses.
#pragma once

#include <cstddef>

// Bytes of one page; commits and releases are whole pages.
size_t PlatPageSize();

// Reserves bytes (rounded up to pages) of address space, inaccessible. Null
// when the system cannot give that much address space.
void* PlatReserveRange(size_t bytes);

// Makes pages of a reserved range readable and writable; their content is
// zero the first time. p and bytes are multiples of the page size. False when
// the system has no memory for them (nothing changes then).
bool PlatCommitRange(void* p, size_t bytes);

// Gives the whole reserved range back.
void PlatReleaseRange(void* p, size_t bytes);
