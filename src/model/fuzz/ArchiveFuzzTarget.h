// The archive readers' fuzz target: one input, read as far as it goes, everything read deleted.
#pragma once

#include <cstddef>
#include <cstdint>

void RegisterArchiveFuzzClasses();
int FuzzArchiveOne(const uint8_t* pData, size_t nSize);
