#pragma once
// Field-level helpers shared by the lobby protocol and the catalogue tables:
// every wire message and table row is cut with the same splitter.
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::common {

struct FieldSplit {
    std::string field;
    std::string rest;
};

// Splits at the first `sep`. Without a separator the whole text is the field and the rest is
// empty, so the last field of a record takes whatever remains, separators included.
FieldSplit SplitField(std::string_view text, char sep);

struct FieldSplitView {
    std::string_view field;
    std::string_view rest;
};

// The same split without copies, for walking long lists (a full drivers or teams list) in
// linear time; the views point into `text`.
FieldSplitView SplitFieldView(std::string_view text, char sep);

// Reads an integer the way C's atoi does (leading blanks, optional sign, digits up to the first
// non-digit, 0 when there are none), but saturates instead of overflowing.
int AtoI(std::string_view text);

// Cuts a table text into records at `sep`. Text after the last separator, if any, forms one more
// record (a line break after the final ";" is such a record); an empty text yields none.
std::vector<std::string_view> SplitRecords(std::string_view text, char sep = ';');

// Upper case the way C's toupper does in the "C" locale: only a-z change, byte by byte.
std::string ToUpperAscii(std::string_view text);
// Lower case the same way: only A-Z change.
std::string ToLowerAscii(std::string_view text);

// A flag is true only when it is exactly "Y".
inline bool IsFlag(std::string_view text) {
    return text == "Y";
}
inline const char* FlagText(bool flag) {
    return flag ? "Y" : "N";
}

// The text with every control character (the bytes below 32, DEL, and the five Windows-1252
// positions that stand for C1 controls) turned into a space: a chat text is drawn on one line,
// so a line end or a page break in it can never start a line that looks like another's.
std::string FlattenControls(std::string_view text);

// True when the text holds no comma, semicolon or colon, so it can travel as one field.
bool PassesSeparatorTest(std::string_view text);

// Reads comma-separated record fields in order; reading past the end yields empty fields. The
// reader views the text it is given, so that text must outlive it; nothing is copied but the
// fields asked for as strings.
class RecordReader {
public:
    explicit RecordReader(std::string_view text, char sep = ',') : m_rest(text), m_sep(sep) {}
    // A temporary would be gone before the first field is read.
    explicit RecordReader(std::string&& text, char sep = ',') = delete;
    // The next field as a view into the text.
    std::string_view Field();
    std::string Text() { return std::string(Field()); }
    int Int() { return AtoI(Field()); }
    bool Flag() { return IsFlag(Field()); }
    // Everything not yet read, separators included.
    std::string Rest() { return std::string(RestView()); }
    std::string_view RestView();
    bool AtEnd() const { return m_rest.empty(); }

private:
    std::string_view m_rest;
    char m_sep;
};

// Joins fields with `sep` with no separator after the last one.
class RecordWriter {
public:
    explicit RecordWriter(char sep = ',') : m_sep(sep) {}
    RecordWriter& Text(std::string_view text);
    RecordWriter& Int(long long value);
    RecordWriter& Flag(bool flag) { return Text(FlagText(flag)); }
    const std::string& Str() const { return m_text; }

private:
    std::string m_text;
    char m_sep;
    bool m_first = true;
};

} // namespace qorsa::common
