#include <gtest/gtest.h>

#include <cstring>

// Every target is built with -fexec-charset=CP1252: literals hold the game's own bytes.
TEST(Build, LiteralsAreWindows1252)
{
    const char* s = "Vermögen";
    ASSERT_EQ(std::strlen(s), 8u);
    EXPECT_EQ(static_cast<unsigned char>(s[4]), 0xF6);
}

TEST(Build, NoFastMath)
{
#ifdef __FAST_MATH__
    FAIL() << "built with fast-math";
#endif
    volatile double a = 1e308, b = 10.0;
    EXPECT_TRUE(__builtin_isinf(a * b));
}
