// The records of a bar file, read a block at a time: its text as UTF-8
// whatever the file's encoding, one row after another, so that memory grows
// with neither the file nor a line.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace velt::host {

// One record: the text of a row without its line end (more than one line
// when a quoted field holds a line end), and the line it starts on.
struct Record {
  std::string_view text;
  long line = 1;
};

// The longest record read; a longer one is refused naming its line.
inline constexpr size_t kLongestRecord = 64 * 1024;

// Line and column (1-based; a column counts characters, CR LF and a lone CR
// end a line as LF does) of byte `offset` of a record.
void PositionIn(const Record& record, size_t offset, long* line, long* column);

// Hands out the records of a file one at a time, in UTF-8 (from UTF-8 with
// or without a byte-order mark, or UTF-16 with one). A line ends in LF,
// CR LF or a lone CR; a line end inside quotes belongs to the field. Other
// encodings, bytes that are no UTF-8 and a record longer than
// kLongestRecord are InputErrors with line and column.
class RecordStream {
 public:
  explicit RecordStream(const std::string& path);
  ~RecordStream();
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;

  // The next record, valid until the next call; false at the end.
  bool Next(Record* record);

 private:
  enum class Encoding { Utf8, Utf16Little, Utf16Big };
  // Reads and decodes one more block onto text_; false at the file's end.
  bool Fill();
  void StartEncoding();
  void Decode16(const char* bytes, size_t size);
  void CheckUtf8(const Record& record) const;
  [[noreturn]] void FailAtEnd(const std::string& message) const;

  std::string path_;
  std::FILE* file_ = nullptr;
  Encoding encoding_ = Encoding::Utf8;
  bool started_ = false, at_end_ = false;
  std::string raw_;   // bytes read but not yet decoded (UTF-16)
  std::string text_;  // decoded text from the current record on
  size_t pos_ = 0;    // where the next record starts in text_
  long line_ = 1;     // its line
};

}  // namespace velt::host
