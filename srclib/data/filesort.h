// Searching and sorting fixed-size records stored in a file, read and
// written through CFile::ReadAt and CFile::WriteAt: the file twins of
// LinearSearch, BinarySearch, IsSorted and BubbleSort.
//
// Records are dwCount records of dwRecSize bytes from dwOffset on. Work
// buffers of one record each may be given; those not given come from the
// pointer pool (NOTENOUGHMEM when they cannot be had). A read or write error
// stops the operation and is reported through pErr (which may be 0); the
// searches then answer dwCount and FileIsSorted answers FALSE. Records that
// would reach past 4 GB give BADPARAMS.
#pragma once

#include "srclib/data/containers.h"
#include "srclib/files/file.h"

// The index of the first record for which cmp(record, key) is 0, or dwCount.
u32 FileLinearSearch(CFile* pFile, u32 dwOffset, u32 dwRecSize, u32 dwCount, const void* pKey, TCompareFunc cmp,
                     ERR* pErr = nullptr, void* pBuf = nullptr);
// cmp(key, record) over sorted records: the index of a match, or where the
// key would be inserted.
u32 FileBinarySearch(CFile* pFile, u32 dwOffset, u32 dwRecSize, u32 dwCount, const void* pKey, TCompareFunc cmp,
                     ERR* pErr = nullptr, void* pBuf = nullptr);
// TRUE when no neighbour pair compares greater.
BOOL FileIsSorted(CFile* pFile, u32 dwOffset, u32 dwRecSize, u32 dwCount, TCompareFunc cmp, ERR* pErr = nullptr,
                  void* pBuf1 = nullptr, void* pBuf2 = nullptr);
// Sorts the records in place, keeping equal records in their order.
ERR FileBubbleSort(CFile* pFile, u32 dwOffset, u32 dwRecSize, u32 dwCount, TCompareFunc cmp, ERR* pErr = nullptr,
                   void* pBuf1 = nullptr, void* pBuf2 = nullptr);
