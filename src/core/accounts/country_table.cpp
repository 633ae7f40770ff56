/*
 * Turns a fixed list of country names into numbered rows and looks a name up by its number. The
 * rows are built at compile time, each identifier being the name's place in the list counted from
 * 1, so a lookup indexes the table directly instead of searching it. Both functions hand out views
 * of static data, which stay valid for the whole run.
 */
#include "core/accounts/country_table.h"

#include <array>

namespace qorsa::accounts {
namespace {

// The order fixes the identifiers: a name added or removed before the end renumbers the countries
// after it, and stored identifiers would then give other names. "South Africa" stands last, after
// "---" (104), and so gets 105.
constexpr std::array<std::string_view, 105> kNames = {
    "Algeria",        "Antigua",       "Argentina",     "Armenia",
    "Aruba",          "Australia",     "Austria",       "Bahamas",
    "Barbados",       "Belarus",       "Belgium",       "Belize",
    "Bolivia",        "Bosni",         "Brazil",        "Bulgaria",
    "Canada",         "Cayman",        "Chile",         "China",
    "Colombia",       "Cook",          "Costa",         "Croatia",
    "Cuba",           "Cyprus",        "Czech",         "Denmark",
    "Dominican",      "Ecuador",       "Egypt",         "El",
    "Estonia",        "Faroes",        "Finland",       "France",
    "Georgia",        "Germany",       "Greece",        "Guatemala",
    "Honduras",       "Hong",          "Hungary",       "Iceland",
    "India",          "Indonesia",     "Iran",          "Iraq",
    "Ireland",        "Israel",        "Italy",         "Jamaica",
    "Japan",          "Jordan",        "Kazakhstan",    "Korea",
    "Kuwait",         "Latvia",        "Liechtenstein", "Lithuania",
    "Luxembourg",     "Macedonia",     "Malaysia",      "Martinique",
    "Mexico",         "Moldova",       "Monaco",        "Montserrat",
    "Netherlands",    "New",           "Norway",        "Pakistan",
    "Panama",         "Paraguay",      "Peru",          "Philippines",
    "Poland",         "Portugal",      "Puerto",        "Qatar",
    "Romania",        "Russia",        "San Marino",    "Saudi Arabia",
    "Scotland",       "Singapore",     "Slovakia",      "Slovenia",
    "Spain",          "Sweden",        "Switzerland",   "Taiwan",
    "Thailand",       "Trinida",       "Turkey",        "Ukraine",
    "United Kingdom", "United States", "Uruguay",       "Venezuela",
    "Wales",          "Yugoslavia",    "Other",         "---",
    "South Africa",
};

constexpr auto MakeTable() {
    std::array<CountryRow, kNames.size()> rows{};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        rows[i] = {static_cast<int>(i) + 1, kNames[i]};
    }
    return rows;
}

constexpr auto kTable = MakeTable();

} // namespace

std::span<const CountryRow> CountryTable() {
    return kTable;
}

std::string_view CountryName(int id) {
    // The range test comes before the cast, since a negative identifier would become a huge index.
    // 1 gives "Algeria" and 105 "South Africa"; 0 and 106 give an empty name.
    if (id < 1 || id > static_cast<int>(kTable.size())) {
        return {};
    }
    return kTable[static_cast<std::size_t>(id) - 1].name;
}

} // namespace qorsa::accounts
