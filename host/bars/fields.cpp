/*
 * Splits a record into fields and finds where a field or a fault lies, for error messages. Split
 * feeds the record to libcsv, whose callback OnField gathers the fields' text in one buffer, then
 * returns views into it. That text has lost its quotes and separators, so FieldStart scans the raw
 * record again for a position.
 */
#include "host/bars/fields.h"

#include <algorithm>

#include "host/core/error.h"

namespace velt::host {

namespace {

// The quote that opens the field left open at the end of a record.
size_t OpeningQuote(std::string_view record) {
  bool quoted = false;
  size_t opened = 0;
  for (size_t i = 0; i < record.size(); ++i) {
    if (record[i] != '"') continue;
    if (!quoted) opened = i;
    quoted = !quoted;
  }
  return opened;
}

}  // namespace

bool Blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

size_t FieldStart(std::string_view record, char separator, size_t k) {
  bool quoted = false;
  size_t field = 0;
  for (size_t i = 0; i < record.size(); ++i) {
    if (field == k) return i;
    // A doubled quote flips this twice and changes nothing. In a,"b,c",d field 2 begins at byte 8:
    // the comma at 4 is quoted, those at 1 and 7 count.
    if (record[i] == '"') quoted = !quoted;
    if (record[i] == separator && !quoted) ++field;
  }
  return record.size();
}

FieldReader::FieldReader(const std::string& path, char separator)
    : path_(path), separator_(separator) {
  // Without CSV_STRICT_FINI, csv_fini would accept a quoted field left open.
  csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI);
  csv_set_delim(&parser_, static_cast<unsigned char>(separator));
  // A record comes without its line end (a line end inside quotes is part
  // of its field), so libcsv's own line ends and blanks are the right ones.
}

FieldReader::~FieldReader() { csv_free(&parser_); }

std::span<const std::string_view> FieldReader::Split(const Record& record) {
  text_.clear();
  ranges_.clear();
  all_blank_ = true;
  const size_t done =
      csv_parse(&parser_, record.text.data(), record.text.size(), &OnField, nullptr, this);
  if (done < record.text.size() || csv_error(&parser_) != CSV_SUCCESS) {
    const size_t at = done < record.text.size() ? done : record.text.size();
    csv_fini(&parser_, nullptr, nullptr, nullptr);
    if (csv_error(&parser_) == CSV_ENOMEM) Fail(path_ + ": out of memory");
    Refuse(record, at,
           "a quote inside a field that is not quoted, or after its closing quote "
           "(a quote in a field is written twice, inside quotes)");
  }
  // With no line end in the record, the last field reaches OnField only here; this also readies
  // the parser for the next record.
  if (csv_fini(&parser_, &OnField, nullptr, this) != 0 || csv_error(&parser_) != CSV_SUCCESS) {
    Refuse(record, OpeningQuote(record.text), "a quoted field is not closed");
  }
  views_.resize(ranges_.size());
  // Views wait until every field is in, since an append may move the buffer of text_.
  for (size_t k = 0; k < ranges_.size(); ++k) {
    views_[k] = std::string_view(text_.data() + ranges_[k].first, ranges_[k].second);
  }
  return views_;
}

void FieldReader::OnField(void* data, size_t length, void* self) {
  auto* reader = static_cast<FieldReader*>(self);
  const std::string_view field(static_cast<const char*>(data), length);
  reader->all_blank_ = reader->all_blank_ && Blank(field);
  // Goes before the append, while the size of text_ is still this field's start: a,"b,c" gives (0,
  // 1) and (1, 3) in ab,c.
  reader->ranges_.emplace_back(reader->text_.size(), length);
  reader->text_.append(field);
}

void FieldReader::Where(const Record& record, size_t k, long* line, long* column) const {
  PositionIn(record, FieldStart(record.text, separator_, k), line, column);
}

void FieldReader::Refuse(const Record& record, size_t offset, const std::string& message) const {
  long line, column;
  PositionIn(record, offset, &line, &column);
  FailAt(path_, line, column, message);
}

}  // namespace velt::host
