#include "core/content/browser_address.h"

#include <gtest/gtest.h>

namespace {

TEST(AddressFieldText, ThePageOnScreenWithoutTheSchemeTheFieldPutsInFront) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://partner/forum/index.php?c=9", "partner/forum/index.php?c=9"},
        {"HTTP://Partner/", "Partner/"},
        {"https://example.org/", "https://example.org/"},
        {"http:/", "http:/"},
        {"", ""},
    };
    for (const auto& [address, shown] : cases) {
        EXPECT_EQ(qorsa::content::AddressFieldText(address), shown) << address;
    }
}

} // namespace
