#include <gtest/gtest.h>
TEST(IGraphicsX11, Placeholder) { GTEST_SKIP(); }
