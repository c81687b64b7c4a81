#include <gtest/gtest.h>
#include "video/tables.h"
TEST(Tables, Placeholder) { vornikalo::build_lookup_tables(); EXPECT_EQ(vornikalo::SinTable[64], 256); }
