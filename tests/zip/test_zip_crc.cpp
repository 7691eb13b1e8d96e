// The engine's CRC-32 gives zlib's value for every length and alignment,
// in one piece or in several.
#include <gtest/gtest.h>

#include <zlib.h>

#include <vector>

#include "zip/zip_crc.h"

// Holds zip_crc32 to zlib's crc32, first in single calls from 16 start offsets, then over 1 MiB
// fed in pieces, where the value returned for one piece seeds the next. The input comes from fixed
// arithmetic, so a failure repeats with the same bytes.
TEST(ZipCrc, MatchesZlibForEveryLengthAndAlignment) {
    std::vector<uint8_t> data(4096 + 64);
    uint32_t seed = 1;
    for (uint8_t& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = (uint8_t)(seed >> 16);
    }
    for (size_t offset = 0; offset < 16; offset++) {
        for (size_t size = 0; size <= 1100; size += (size < 200 ? 1 : 37)) {
            const uint8_t* p = data.data() + offset;
            ASSERT_EQ(zip_crc32(0, p, size), (uint32_t)crc32(0, p, (uInt)size))
                << "offset " << offset << ", size " << size;
        }
    }
}

TEST(ZipCrc, PiecesChainLikeZlib) {
    std::vector<uint8_t> data(1 << 20);
    for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 31 + (i >> 9));
    uint32_t whole = (uint32_t)crc32(0, data.data(), (uInt)data.size());
    // Neighbouring cuts bound one piece: 1 to 63 gives 62 bytes. They must ascend, as the length
    // is an unsigned difference, and run from 0 to data.size() to cover what whole covers.
    const size_t cuts[] = {0, 1, 63, 64, 65, 1000, 4096, 70000, 500001, data.size()};
    uint32_t crc = 0;
    for (size_t i = 1; i < sizeof cuts / sizeof cuts[0]; i++)
        crc = zip_crc32(crc, data.data() + cuts[i - 1], cuts[i] - cuts[i - 1]);
    EXPECT_EQ(crc, whole);
    // The check value of the CRC-32 catalogue.
    EXPECT_EQ(zip_crc32(0, (const uint8_t*)"123456789", 9), 0xCBF43926u);
    std::vector<uint8_t> zeros(1000, 0);
    EXPECT_EQ(zip_crc32(0, zeros.data(), zeros.size()), (uint32_t)crc32(0, zeros.data(), 1000));
}
