#include "core/common/text_fields.h"

#include <climits>
#include <utility>

namespace qorsa::common {

FieldSplit SplitField(std::string_view text, char sep) {
    const auto pos = text.find(sep);
    if (pos == std::string_view::npos) {
        return {std::string(text), {}};
    }
    return {std::string(text.substr(0, pos)), std::string(text.substr(pos + 1))};
}

FieldSplitView SplitFieldView(std::string_view text, char sep) {
    const auto pos = text.find(sep);
    if (pos == std::string_view::npos) {
        return {text, {}};
    }
    return {text.substr(0, pos), text.substr(pos + 1)};
}

int AtoI(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping at each digit keeps the next multiplication in range. The limit is INT_MAX + 1,
        // 2147483648 for a 32-bit int, so that "-2147483648" still negates to exactly INT_MIN; a
        // positive value is cut to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}

std::vector<std::string_view> SplitRecords(std::string_view text, char sep) {
    std::vector<std::string_view> records;
    size_t start = 0;
    while (start < text.size()) {
        const auto pos = text.find(sep, start);
        if (pos == std::string_view::npos) {
            records.push_back(text.substr(start));
            break;
        }
        // Two separators in a row give an empty record here, so "a;;b" yields three.
        records.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    return records;
}

std::string ToUpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        // Branch-free so the loop vectorises: clears bit 5 of a-z only.
        const auto byte = static_cast<unsigned char>(c);
        // For 'a' (97) the difference is 0, so 32 is flipped and 'A' (65) results. Bytes below 'a'
        // wrap round to large values in the unsigned cast and fail the same single comparison.
        c = static_cast<char>(byte ^ ((static_cast<unsigned char>(byte - 'a') < 26) << 5));
    }
    return upper;
}

std::string ToLowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        const auto byte = static_cast<unsigned char>(c);
        c = static_cast<char>(byte | ((static_cast<unsigned char>(byte - 'A') < 26) << 5));
    }
    return lower;
}

std::string FlattenControls(std::string_view text) {
    std::string flat(text);
    for (char& c : flat) {
        const auto byte = static_cast<unsigned char>(c);
        const bool c1 =
            byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
        if (byte < 0x20 || byte == 0x7F || c1) {
            c = ' ';
        }
    }
    return flat;
}

bool PassesSeparatorTest(std::string_view text) {
    return text.find_first_of(",;:") == std::string_view::npos;
}

std::string_view RecordReader::Field() {
    const auto split = SplitFieldView(m_rest, m_sep);
    m_rest = split.rest;
    return split.field;
}

std::string_view RecordReader::RestView() {
    return std::exchange(m_rest, {});
}

RecordWriter& RecordWriter::Text(std::string_view text) {
    if (!m_first) {
        m_text += m_sep;
    }
    m_first = false;
    m_text += text;
    return *this;
}

RecordWriter& RecordWriter::Int(long long value) {
    return Text(std::to_string(value));
}

} // namespace qorsa::common
