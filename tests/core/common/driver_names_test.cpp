#include "core/common/driver_names.h"

#include <gtest/gtest.h>

using namespace qorsa::common;

// Each name beside whether it may be registered and what it shows as.
TEST(DriverNames, PlainNamesKeyAsThemselvesAndLookAlikesAsWhatTheyShow) {
    struct Case {
        std::string name;
        bool plain;
        std::string key;
    } cases[] = {
        {"alice", true, "ALICE"},
        {"Red Bull", true, "RED BULL"},
        {"J\xFCrgen", true, "J\xFCRGEN"},
        {"ali\xAD"
         "ce",
         false, "ALICE"},
        {"alice\xA0", false, "ALICE"},
        {"\xA0 alice", false, "ALICE"},
        {"alice  ", false, "ALICE"},
        {" alice", false, "ALICE"},
        {"a\x81l\x8Di\x8F"
         "c\x90"
         "e\x9D",
         false, "ALICE"},
        {"ali\tce\x7F", false, "ALICE"},
        {std::string("al\0ice", 6), false, "ALICE"},
        // A blank inside a name shows and stays; the bytes that draw nothing go from anywhere.
        {"ali ce", true, "ALI CE"},
        {"ali \xA0"
         "ce",
         false, "ALI CE"},
        {"\xA0\xAD", false, ""},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlainName(c.name), c.plain) << c.name;
        EXPECT_EQ(LookAlikeKey(c.name), c.key) << c.name;
    }
}
