// The fields of a record, split with libcsv (RFC 4180, strictly).
#pragma once

#include <csv.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/bars/records.h"

namespace velt::host {

class FieldReader {
 public:
  FieldReader(const std::string& path, char separator);
  ~FieldReader();
  FieldReader(const FieldReader&) = delete;
  FieldReader& operator=(const FieldReader&) = delete;

  char separator() const { return separator_; }

  // The fields of a record (valid until the next call); a quote out of
  // place is an InputError with its position.
  std::span<const std::string_view> Split(const Record& record);

  // Whether every field of the last record was blank.
  bool AllBlank() const { return all_blank_; }

  // Where field k of a record begins, as line and column of the file.
  void Where(const Record& record, size_t k, long* line, long* column) const;

  [[noreturn]] void Refuse(const Record& record, size_t offset, const std::string& message) const;

 private:
  static void OnField(void* data, size_t length, void* self);

  std::string path_;
  char separator_;
  csv_parser parser_{};
  // The fields of the last record, one after the other in `text_`.
  std::string text_;
  std::vector<std::pair<size_t, size_t>> ranges_;  // each field's start and length in text_
  std::vector<std::string_view> views_;
  bool all_blank_ = true;
};

// The byte where field `k` of a record begins (the record's end for a
// field it does not have).
size_t FieldStart(std::string_view record, char separator, size_t k);

bool Blank(std::string_view s);

}  // namespace velt::host
