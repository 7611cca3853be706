#include "correction/NameLine.h"

#include <gtest/gtest.h>

namespace {
TEST(NameLine, Smoke) {
    std::string line = std::string(9, ' ') + "Jmith, Sohn" + std::string(60, ' ') ;
    line.replace(27, 3, "123");
    EXPECT_EQ(correction::CorrectNameLine(line, {}, {}).substr(9, 11), "Smith, John");
}
}
