// The registry: a file-backed store of keys holding string values (REG_SZ),
// one store for every program of the user (PLAT_REGISTRY names its file,
// else $XDG_CONFIG_HOME/Marbleby/registry, else ~/.config/Marbleby/registry).
//
// A key is named by its path from a root, names separated by '\':
// "HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall".
// The roots are HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT and
// HKEY_USERS. Key and value names compare without regard to ASCII case and
// keep the spelling they were made with.
//
// Layout of the store (a text, so a person can read it):
//   "MBREG 1\n"
//   per key:   "K" <length> ":" <path> "\n"
//   per value: "V" <length> ":" <name> <length> ":" <text> "\n" (of the key before)
//   "E" <number of K and V records> "\n", then nothing.
// Lengths are decimal byte counts, so names and texts may hold any byte but
// NUL. The store is written by other processes and may be cut short or
// edited by hand: it is checked whole when read, and a store that fails any
// check is damaged (PLATERR_BADDB). A damaged store is never taken as empty
// and never written over; a missing one is an empty registry.
//
// Every change reads the store, changes it in memory, writes it whole to a
// file beside it and renames that over it, all under an exclusive lock
// (flock on "<store>.lock"), so two writers lose nothing and a kill leaves
// the old or the new store. Readers take the lock shared. A change that
// leaves no key removes the store and its lock file (under the default
// place, its folder too while empty).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/hostpath.h"

// The store cannot be read as a registry (the Windows code of that failure).
inline constexpr uint32_t PLATERR_BADDB = 1009;
// Longest key name (one part of a path) and value name, as Windows has them.
inline constexpr size_t PLAT_REG_KEYNAME_MAX = 255;
inline constexpr size_t PLAT_REG_VALUENAME_MAX = 16383;

// The store's host path; empty with the reason in *why when it has no place.
std::string PlatRegistryStore(std::string* why = nullptr);

using TPlatRegValues = std::vector<std::pair<std::string, std::string>>;

// Makes the key and every missing key above it, then sets the values (added,
// or replacing the value of that name). One change of the store.
// PLATERR_INVALID_NAME for a malformed path (unknown root, an empty name, a
// name over PLAT_REG_KEYNAME_MAX) or value name (empty names are the key's
// default value and allowed), PLATERR_BADDB for a damaged store, else the
// error of writing it.
uint32_t PlatRegSetValues(const char* key, const TPlatRegValues& values);
uint32_t PlatRegCreateKey(const char* key);

// The text of a value. PLATERR_FILE_NOT_FOUND when the key or value is missing.
uint32_t PlatRegGetValue(const char* key, const char* name, std::string* out);
// Names of the key's values and of its direct subkeys, in store order.
uint32_t PlatRegListValues(const char* key, TPlatRegValues* out);
uint32_t PlatRegListSubkeys(const char* key, std::vector<std::string>* out);

// Deletes the key with all its subkeys and values; with emptyParents, then
// each key above it that is left without values and subkeys, in the same
// change. A root is never deleted (PLATERR_ACCESS_DENIED); a missing key is
// PLATERR_FILE_NOT_FOUND. A store left without keys is removed with its lock
// file (a missing store is an empty registry).
uint32_t PlatRegDeleteKey(const char* key, bool emptyParents = false);
