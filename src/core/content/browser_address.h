#pragma once
// The browser panel's address field beside its fixed "http://": what it shows for the page on
// screen, so that Enter on it loads that page again.
#include <string>
#include <string_view>

namespace qorsa::content {

// The address without its leading "http://" (any case); other addresses whole.
std::string AddressFieldText(std::string_view address);

} // namespace qorsa::content
