// CRC-32 of ZIP members (the polynomial of zlib's crc32), with the same
// contract as zlib's crc32(crc, data, size): start from 0, pass the result
// of one piece into the next. On x86 processors with carry-less multiply
// (PCLMULQDQ) it folds 64 bytes a step, several times faster than zlib's
// table method, which extraction would otherwise spend a tenth of its time
// in; elsewhere it is zlib's crc32. Any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t zip_crc32(uint32_t crc, const uint8_t* data, size_t size);
