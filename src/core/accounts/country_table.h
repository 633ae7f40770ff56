#pragma once
// The countries offered at registration and in the profile editor, in display order; a row's
// identifier is what the server stores.
#include <span>
#include <string_view>

namespace qorsa::accounts {

struct CountryRow {
    int id;
    std::string_view name;
};

std::span<const CountryRow> CountryTable();
// The name of an identifier; empty when the identifier is not in the table.
std::string_view CountryName(int id);

} // namespace qorsa::accounts
