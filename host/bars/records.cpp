// Invariant: text_ holds the decoded text from the record being read to the
// last byte decoded, never more than a block past the longest record. The
// records of "a,b\r\n\"x\ny\",2\rz" are `a,b` (line 1), `"x\ny",2` (line 2,
// two lines long) and `z` (line 4).
#include "host/bars/records.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/bars/thread_own.h"
#include "host/core/error.h"
#include "host/core/system.h"
#include "host/core/text.h"

namespace velt::host {

namespace {

constexpr size_t kBlock = 256 * 1024;

// The caller must pass no surrogate; Decode16 joins or refuses them first. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Counts from the start of the text, so both results are 1-based. Columns count characters, as
// UTF-8 continuation bytes are skipped. A CR before an LF counts for nothing, so CR LF is one line
// end, while a lone CR is one by itself.
void PositionOf(std::string_view text, size_t offset, long* line, long* column) {
  *line = 1;
  *column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++*line;
      *column = 1;
    } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++*column;
    }
  }
}

}  // namespace

void PositionIn(const Record& record, size_t offset, long* line, long* column) {
  PositionOf(record.text, std::min(offset, record.text.size()), line, column);
  *line += record.line - 1;
}

// The text buffer is the thread's, kept from file to file: a screen reads
// thousands of files, and a fresh buffer's pages cost more than its text.
struct TextBuffer {
  std::string text;
};

RecordStream::RecordStream(const std::string& path) : path_(path) {
  file_ = OpenFile(path, "rb");
  if (file_ == nullptr) Fail(path + ": cannot open the bar file: " + std::strerror(errno));
  // The swap borrows the thread's buffer and the destructor swaps it back; clear() drops the old
  // text, not the memory.
  text_.swap(ThreadOwn<TextBuffer>().text);
  text_.clear();
}

RecordStream::~RecordStream() {
  if (file_ != nullptr) std::fclose(file_);
  // A buffer that grew past this size is freed with the stream instead of staying with the thread.
  if (text_.capacity() <= 2 * kBlock + kLongestRecord) text_.swap(ThreadOwn<TextBuffer>().text);
}

// Treats everything from pos_ to the end of text_ as one record, so the position is just past the
// last character decoded. Decode16 relies on this by appending each character to text_ before it
// looks at the next.
void RecordStream::FailAtEnd(const std::string& message) const {
  Record rest{std::string_view(text_).substr(pos_), line_};
  long line, column;
  PositionIn(rest, rest.text.size(), &line, &column);
  FailAt(path_, line, column, message);
}

// The encoding from the first bytes: a byte-order mark, or refusals for
// what looks like UTF-16 without one or UTF-32.
void RecordStream::StartEncoding() {
  started_ = true;
  const std::string_view b = raw_;
  // Must come before the UTF-16 test, because FF FE 00 00 also starts with the UTF-16 mark FF FE.
  if (b.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
      b.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) {
    FailAt(path_, 1, 1, "the file is UTF-32 text; save it as UTF-8 (or UTF-16)");
  }
  size_t skip = 0;
  if (b.substr(0, 2) == "\xFF\xFE") {
    encoding_ = Encoding::Utf16Little;
    skip = 2;
  } else if (b.substr(0, 2) == "\xFE\xFF") {
    encoding_ = Encoding::Utf16Big;
    skip = 2;
  } else if (b.size() >= 4 && ((b[0] != 0 && b[1] == 0 && b[2] != 0 && b[3] == 0) ||
                               (b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] != 0))) {
    FailAt(path_, 1, 1,
           "the file looks like UTF-16 text without a byte-order mark; save it as "
           "UTF-8 or as UTF-16 with one");
  } else if (b.substr(0, 3) == "\xEF\xBB\xBF") {
    skip = 3;
  }
  // The mark must not reach text_, where it would become part of the first field. The view `b` is
  // not valid after this.
  raw_.erase(0, skip);
}

// Appends the whole characters in `bytes` to text_ and leaves the undecoded tail, at most three
// bytes, in raw_ for the next Fill.
void RecordStream::Decode16(const char* bytes, size_t size) {
  const bool big = encoding_ == Encoding::Utf16Big;
  auto unit = [&](size_t k) {
    const auto a = static_cast<unsigned char>(bytes[k]),
               b = static_cast<unsigned char>(bytes[k + 1]);
    return static_cast<uint32_t>(big ? (a << 8 | b) : (b << 8 | a));
  };
  size_t k = 0;
  for (; k + 1 < size; k += 2) {
    uint32_t c = unit(k);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (k + 3 >= size) break;  // its pair comes with the next block
      const uint32_t low = unit(k + 2);
      if (low < 0xDC00 || low > 0xDFFF) {
        FailAtEnd("the UTF-16 text has a broken surrogate pair here");
      }
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      k += 2;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      FailAtEnd("the UTF-16 text has a broken surrogate pair here");
    }
    AppendUtf8(&text_, c);
  }
  raw_.assign(bytes + k, size - k);
}

// Adds the next block to text_ and moves the current record to its front. Offsets into text_ must
// be rebased by the old pos_, and views into it are no longer valid.
bool RecordStream::Fill() {
  if (at_end_) return false;
  // What is before the current record is done with.
  if (pos_ > 0) {
    text_.erase(0, pos_);
    pos_ = 0;
  }
  char block[16384];
  std::string incoming;
  size_t got = 0;
  if (encoding_ == Encoding::Utf8 && started_) {
    const size_t old = text_.size();
    text_.resize(old + kBlock);
    got = std::fread(text_.data() + old, 1, kBlock, file_);
    // Cuts off what fread did not fill, so text_ ends at the last byte read.
    text_.resize(old + got);
  } else {
    incoming = raw_;
    while (incoming.size() < kBlock) {
      const size_t n = std::fread(block, 1, sizeof block, file_);
      if (n == 0) break;
      incoming.append(block, n);
      got += n;
      // Four bytes are enough to tell the encoding; a shorter file runs to its end instead.
      if (!started_ && incoming.size() >= 4) break;
    }
    raw_ = std::move(incoming);
    if (!started_) {
      StartEncoding();
      if (encoding_ == Encoding::Utf8) {
        text_ += raw_;
        raw_.clear();
      }
    }
    if (encoding_ != Encoding::Utf8) {
      // Decode16 writes its tail to raw_, so it must read from a separate string.
      const std::string bytes = std::move(raw_);
      raw_.clear();
      Decode16(bytes.data(), bytes.size());
    }
  }
  // Tested before `got`, since a failed read can also return nothing and would pass for the end of
  // the file.
  if (std::ferror(file_)) Fail(path_ + ": cannot read the bar file: " + std::strerror(errno));
  if (got == 0) {
    at_end_ = true;
    // The mark and every decoded unit take an even number of bytes, so an odd tail means an odd
    // file. An even tail is a high surrogate whose pair never came.
    if (raw_.size() % 2 != 0) {
      FailAt(path_, 1, 1,
             "the file is UTF-16 (it starts with the byte-order mark) but has an odd "
             "number of bytes");
    }
    if (!raw_.empty()) FailAtEnd("the UTF-16 text has a broken surrogate pair here");
  }
  return got > 0 || !text_.empty();
}

// Works on a whole record, not a block, because a block may end in the middle of a character.
void RecordStream::CheckUtf8(const Record& record) const {
  const std::string_view text = record.text;
  for (size_t i = 0; i < text.size();) {
    // Plain ASCII eight bytes at a time.
    if (i + 8 <= text.size()) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      // The mask picks the top bit of each byte, which is clear in ASCII, so byte order does not
      // matter.
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const size_t length = Utf8Length(text, i);
    if (length == 0) {
      static const char kHex[] = "0123456789ABCDEF";
      const auto c = static_cast<unsigned char>(text[i]);
      long line, column;
      PositionIn(record, i, &line, &column);
      FailAt(path_, line, column,
             std::string("the file is not UTF-8: byte 0x") + kHex[c >> 4] + kHex[c & 15] +
                 " is no UTF-8 character (Latin-1, Windows-1252 or another 8-bit code page?); "
                 "save it as UTF-8");
    }
    i += length;
  }
}

// Hands out the next record without its line end, or false at the end of the file. The text is a
// view into text_, good only until the next call or the end of the stream.
bool RecordStream::Next(Record* record) {
  if (!started_) Fill();
  size_t scan = pos_;   // the start of the line not yet looked at
  bool quoted = false;  // inside quotes at `scan`
  long lines = 0;       // lines of the record before `scan`
  while (true) {
    if (pos_ >= text_.size()) {
      // At the start of a record with nothing left in hand.
      if (at_end_ || !Fill()) return false;
      scan = pos_;
      continue;
    }
    const char* const data = text_.data();
    const char* from = data + scan;
    const size_t rest = text_.size() - scan;
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', rest));
    const size_t span = lf != nullptr ? static_cast<size_t>(lf - from) : rest;
    const char* cr = static_cast<const char*>(std::memchr(from, '\r', span));
    const size_t end = scan + (cr != nullptr ? static_cast<size_t>(cr - from) : span);
    // A CR as the last byte in hand stays open: if its LF came with the next block, that LF would
    // read as an empty line.
    const bool open_end = end >= text_.size() || (data[end] == '\r' && end + 1 >= text_.size());
    if (open_end && !at_end_) {
      // The line goes on in the next block (or a CR there may be a CR LF).
      if (text_.size() - pos_ > kLongestRecord) {
        Record long_one{std::string_view(text_).substr(pos_, 240), line_};
        long line, column;
        PositionIn(long_one, 0, &line, &column);
        FailAt(
            path_, line, column,
            std::string(quoted ? "a quoted field here runs on past " : "the line is longer than ") +
                "64 KB, far more than a row of bars (" +
                (quoted ? "is its closing quote missing?" : "is this a bar file?") +
                "); it starts " + Found(long_one.text));
      }
      // Fill sets pos_ to 0, so the old value is kept to shift `scan`. The quotes of this line are
      // not yet counted, so looking at it again is harmless.
      const size_t start = pos_;
      Fill();  // moves the record to the front of text_
      scan -= start;
      continue;
    }
    // A doubled quote inside a field flips the state twice and so leaves it as it was.
    for (const char* q = from;
         (q = static_cast<const char*>(std::memchr(q, '"', data + end - q))) != nullptr; ++q) {
      quoted = !quoted;
    }
    const bool last = end >= text_.size();
    const size_t after =
        last ? end
             : end + (data[end] == '\r' && end + 1 < text_.size() && data[end + 1] == '\n' ? 2 : 1);
    if (!last) ++lines;
    // The check above sees only records still waiting for text; this one catches a long record
    // that is already complete in the buffer.
    if (end - pos_ > kLongestRecord) {
      Record long_one{std::string_view(text_).substr(pos_, 240), line_};
      FailAt(path_, line_, 1,
             "the line is longer than 64 KB, far more than a row of bars; it starts " +
                 Found(long_one.text));
    }
    // A line end inside quotes belongs to the field, so the record goes on. At the end of the file
    // the rest is handed out even with a quote open.
    if (!quoted || last) {
      record->text = std::string_view(text_).substr(pos_, end - pos_);
      record->line = line_;
      line_ += lines;
      pos_ = after;
      CheckUtf8(*record);
      return true;
    }
    scan = after;
  }
}

}  // namespace velt::host
