// The write loop under writes that take only part of what they are given, and that a signal
// breaks off.
#include <string>

#include <gtest/gtest.h>

#include "write_loop.h"

namespace {

TEST(WriteFully, ResumesAfterPartialWritesAndBrokenOffOnes)
{
    const std::string data = "columns : 10\r\nrows : 20\r\n";
    std::string written;
    int calls = 0;
    // Three bytes at most a call, and every fourth call broken off before it writes anything.
    const auto write_some = [&](const char* part, std::size_t left) -> long {
        if (++calls % 4 == 0)
            return -1;
        const std::size_t put = left < 3 ? left : 3;
        written.append(part, put);
        return static_cast<long>(put);
    };
    // Once the bytes of a partial write were written again, with exit 0.
    EXPECT_TRUE(write_fully(data.data(), data.size(), write_some, [] { return true; }));
    EXPECT_EQ(written, data);
}

TEST(WriteFully, StopsAtAFailureNotTriedAgain)
{
    std::string written;
    const auto write_some = [&](const char* part, std::size_t) -> long {
        if (!written.empty())
            return -1;
        written.push_back(*part);
        return 1;
    };
    EXPECT_FALSE(write_fully("abc", 3, write_some, [] { return false; }));
    EXPECT_EQ(written, "a");
    // A write that writes nothing would be tried for ever.
    EXPECT_FALSE(write_fully("abc", 3, [](const char*, std::size_t) { return 0L; },
                             [] { return true; }));
}

}  // namespace
