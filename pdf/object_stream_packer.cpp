#include "pdf/object_stream_packer.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace domira {
namespace {

// Objects per object stream: enough that the repeated keys of the page dictionaries
// compress well, few enough that a reader finds one quickly.
constexpr size_t kObjectsPerBatch = 200;
constexpr size_t kGathered = 64 * 1024;

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool isDelimiter(char c) { return isSpace(c) || std::strchr("()<>[]{}/%", c) != nullptr; }

size_t skipSpace(std::string_view s, size_t at) {
  while (at < s.size() && isSpace(s[at])) ++at;
  return at;
}

// A whole number at `at`; npos when there is none (or the input ends in it).
size_t numberAt(std::string_view s, size_t at, uint64_t& value) {
  size_t end = at;
  while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
  if (end == at || end == s.size()) return std::string_view::npos;
  std::from_chars(s.data() + at, s.data() + end, value);
  return end;
}

// The first of the keywords `stream` and `endobj` outside strings and comments, from
// `at`: its position, or npos when the input ends first.
size_t keywordAt(std::string_view s, size_t at, std::string_view& which) {
  int depth = 0;  // of a literal string's parentheses
  for (size_t i = at; i < s.size(); ++i) {
    const char c = s[i];
    if (depth > 0) {
      if (c == '\\') ++i;
      else if (c == '(') ++depth;
      else if (c == ')') --depth;
      continue;
    }
    if (c == '(') {
      depth = 1;
    } else if (c == '%') {
      while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
    } else if ((c == 's' || c == 'e') && (i == 0 || isDelimiter(s[i - 1]))) {
      for (const std::string_view word : {std::string_view("stream"), std::string_view("endobj")}) {
        if (s.substr(i, word.size()) != word) continue;
        if (i + word.size() >= s.size()) return std::string_view::npos;  // wait to see what follows
        if (!isDelimiter(s[i + word.size()])) continue;
        which = word;
        return i;
      }
    }
  }
  return std::string_view::npos;
}

// The value of /Length in a stream's dictionary: a number, or a reference to the object
// that holds it (`object` set).
bool lengthIn(std::string_view dictionary, uint64_t& length, uint32_t& object) {
  for (size_t at = dictionary.find("/Length"); at != std::string_view::npos; at = dictionary.find("/Length", at + 1)) {
    size_t i = at + 7;
    if (i >= dictionary.size() || !isSpace(dictionary[i])) continue;  // /Length1 and the like
    i = skipSpace(dictionary, i);
    uint64_t first = 0, generation = 0;
    const size_t afterFirst = numberAt(dictionary, i, first);
    if (afterFirst == std::string_view::npos) return false;
    const size_t second = skipSpace(dictionary, afterFirst);
    const size_t afterSecond = numberAt(dictionary, second, generation);
    if (afterSecond != std::string_view::npos && skipSpace(dictionary, afterSecond) < dictionary.size() &&
        dictionary[skipSpace(dictionary, afterSecond)] == 'R') {
      object = static_cast<uint32_t>(first);
      return true;
    }
    length = first;
    object = 0;
    return true;
  }
  return false;
}

std::string deflated(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw PdfPackingFault("cannot compress an object stream");
  out.resize(size);
  return out;
}

std::string trimmed(std::string_view s) {
  size_t begin = skipSpace(s, 0);
  size_t end = s.size();
  while (end > begin && isSpace(s[end - 1])) --end;
  return std::string(s.substr(begin, end - begin));
}

}  // namespace

ObjectStreamPacker::ObjectStreamPacker(PdfSink sink) : sink_(std::move(sink)), spool_(std::tmpfile(), std::fclose) {
  if (!spool_) throw std::runtime_error(std::string("cannot make a temporary file: ") + std::strerror(errno));
}

ObjectStreamPacker::~ObjectStreamPacker() = default;

void ObjectStreamPacker::write(std::string_view bytes) {
  in_.append(bytes);
  while (step()) {
  }
}

bool ObjectStreamPacker::step() {
  switch (state_) {
    case State::Header: return header();
    case State::TopLevel: return topLevel();
    case State::Object: return object();
    case State::CountedData: return countedData();
    case State::ScannedData: return scannedData();
    case State::StreamEnd: return streamEnd();
    case State::Table: return table();
    case State::Trailer: return trailer();
    case State::Done: in_.clear(); return false;
  }
  return false;
}

// cairo writes in pieces of a few bytes; the sink gets them gathered.
void ObjectStreamPacker::emit(std::string_view bytes) {
  out_ += bytes.size();
  waiting_.append(bytes);
  if (waiting_.size() >= kGathered) flush();
}

void ObjectStreamPacker::flush() {
  if (waiting_.empty()) return;
  sink_(waiting_);
  waiting_.clear();
}

ObjectStreamPacker::Entry& ObjectStreamPacker::entry(uint32_t number) {
  if (number >= entries_.size()) entries_.resize(number + 1);
  return entries_[number];
}

// "%PDF-1.5" and the line of bytes above 127 that tells a reader the file is binary.
bool ObjectStreamPacker::header() {
  const size_t first = in_.find('\n');
  if (first == std::string::npos) return false;
  const size_t second = in_.find('\n', first + 1);
  if (second == std::string::npos) return false;
  if (!in_.starts_with("%PDF-1.")) throw PdfPackingFault("not a PDF header");
  std::string head = in_.substr(0, second + 1);
  if (head[7] < '5') head[7] = '5';  // object streams came with 1.5
  emit(head);
  in_.erase(0, second + 1);
  state_ = State::TopLevel;
  return true;
}

bool ObjectStreamPacker::topLevel() {
  const size_t at = skipSpace(in_, 0);
  if (at == in_.size()) {
    in_.clear();
    return false;
  }
  if (in_.compare(at, 4, "xref") == 0) {
    state_ = State::Table;
    in_.erase(0, at);
    return true;
  }
  if (!std::isdigit(static_cast<unsigned char>(in_[at]))) {
    if (in_.size() - at < 4) return false;
    throw PdfPackingFault("unexpected bytes between objects");
  }
  uint64_t number = 0, generation = 0;
  const size_t afterNumber = numberAt(in_, at, number);
  if (afterNumber == std::string::npos) return false;
  const size_t afterGeneration = numberAt(in_, skipSpace(in_, afterNumber), generation);
  if (afterGeneration == std::string::npos) return false;
  const size_t keyword = skipSpace(in_, afterGeneration);
  if (in_.size() < keyword + 4) return false;
  if (in_.compare(keyword, 3, "obj") != 0 || generation != 0) throw PdfPackingFault("an object header expected");
  number_ = static_cast<uint32_t>(number);
  in_.erase(0, keyword + 3);
  state_ = State::Object;
  return true;
}

bool ObjectStreamPacker::object() {
  std::string_view which;
  const size_t at = keywordAt(in_, 0, which);
  if (at == std::string::npos) return false;
  if (which == "endobj") {
    pack(number_, trimmed(std::string_view(in_).substr(0, at)));
    in_.erase(0, at + 6);
    state_ = State::TopLevel;
    return true;
  }
  // A stream: its dictionary, the end of the line after `stream`, then the data.
  size_t data = at + 6;
  if (data < in_.size() && in_[data] == '\r') ++data;
  if (data >= in_.size()) return false;
  if (in_[data] != '\n') throw PdfPackingFault("no line end after stream");
  ++data;
  const std::string dictionary = trimmed(std::string_view(in_).substr(0, at));
  uint64_t length = 0;
  if (!lengthIn(dictionary, length, lengthObject_)) throw PdfPackingFault("a stream without a length");
  entry(number_) = {1, out_, 0};
  emit(std::to_string(number_) + " 0 obj\n" + dictionary + "\nstream\n");
  in_.erase(0, data);
  streamBytes_ = 0;
  left_ = length;
  state_ = lengthObject_ ? State::ScannedData : State::CountedData;
  return true;
}

bool ObjectStreamPacker::countedData() {
  const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, in_.size()));
  emit(std::string_view(in_).substr(0, n));
  in_.erase(0, n);
  left_ -= n;
  if (left_ > 0) return false;
  state_ = State::StreamEnd;
  return true;
}

// The length is in an object that comes later: the data ends at `endstream`, and the
// length object, when it comes, must say so.
bool ObjectStreamPacker::scannedData() {
  constexpr std::string_view kEnd = "endstream";
  const size_t end = in_.find(kEnd);
  if (end == std::string::npos) {
    // All but what could be the start of the keyword, and of the line end before it.
    const size_t keep = std::min(in_.size(), kEnd.size() + 1);
    const size_t n = in_.size() - keep;
    emit(std::string_view(in_).substr(0, n));
    streamBytes_ += n;
    in_.erase(0, n);
    return false;
  }
  // cairo ends the data with one line feed of its own (a byte of the data may be another).
  size_t data = end;
  if (data > 0 && in_[data - 1] == '\n') --data;
  emit(std::string_view(in_).substr(0, data));
  streamBytes_ += data;
  lengthsToCheck_.emplace_back(lengthObject_, streamBytes_);
  in_.erase(0, data);
  state_ = State::StreamEnd;
  return true;
}

bool ObjectStreamPacker::streamEnd() {
  const size_t at = skipSpace(in_, 0);
  const size_t endobj = in_.find("endobj", at);
  if (endobj == std::string::npos) return false;
  if (in_.compare(at, 9, "endstream") != 0) throw PdfPackingFault("a stream longer than its length");
  emit("\nendstream\nendobj\n");
  in_.erase(0, endobj + 6);
  state_ = State::TopLevel;
  return true;
}

// cairo's table of offsets, which the cross-reference stream replaces.
bool ObjectStreamPacker::table() {
  const size_t at = in_.find("trailer");
  if (at == std::string::npos) return false;
  in_.erase(0, at + 7);
  state_ = State::Trailer;
  return true;
}

bool ObjectStreamPacker::trailer() {
  const size_t eof = in_.find("%%EOF");
  if (eof == std::string::npos) return false;
  const size_t open = in_.find("<<");
  const size_t close = in_.rfind(">>", eof);
  if (open == std::string::npos || close == std::string::npos || close < open)
    throw PdfPackingFault("a trailer without its dictionary");
  // Every key but /Size, which the cross-reference stream gives anew.
  std::string keys = in_.substr(open + 2, close - open - 2);
  if (const size_t size = keys.find("/Size"); size != std::string::npos) {
    size_t end = skipSpace(keys, size + 5);
    while (end < keys.size() && std::isdigit(static_cast<unsigned char>(keys[end]))) ++end;
    keys.erase(size, end - size);
  }
  trailerKeys_ = trimmed(keys);
  if (const size_t size = in_.find("/Size"); size != std::string::npos) numberAt(in_, skipSpace(in_, size + 5), trailerSize_);
  in_.clear();
  state_ = State::Done;
  return false;
}

void ObjectStreamPacker::checkLength(uint32_t number, std::string_view body) {
  for (auto it = lengthsToCheck_.begin(); it != lengthsToCheck_.end(); ++it) {
    if (it->first != number) continue;
    uint64_t said = 0;
    if (numberAt(std::string(body) + " ", 0, said) == std::string::npos || said != it->second)
      throw PdfPackingFault("a stream's length is not where its data ends");
    lengthsToCheck_.erase(it);
    return;
  }
}

void ObjectStreamPacker::pack(uint32_t number, std::string_view body) {
  checkLength(number, body);
  if (batches_.empty() || batches_.back().objects.size() == kObjectsPerBatch) batches_.push_back({spooled_, {}, 0});
  Batch& batch = batches_.back();
  entry(number) = {2, batches_.size() - 1, static_cast<uint32_t>(batch.objects.size())};
  batch.objects.emplace_back(number, batch.bytes);
  const std::string text = std::string(body) + "\n";
  if (std::fwrite(text.data(), 1, text.size(), spool_.get()) != text.size())
    throw std::runtime_error(std::string("cannot write a temporary file: ") + std::strerror(errno));
  batch.bytes += text.size();
  spooled_ += text.size();
}

void ObjectStreamPacker::finish() {
  if (state_ != State::Done) throw PdfPackingFault("the PDF ended before its trailer");
  if (!lengthsToCheck_.empty()) throw PdfPackingFault("a stream's length never came");
  // The object streams are numbered after every object cairo wrote or counted.
  const auto first = static_cast<uint32_t>(std::max<uint64_t>({entries_.size(), trailerSize_, 1}));
  std::fflush(spool_.get());
  for (size_t b = 0; b < batches_.size(); ++b) {
    const Batch& batch = batches_[b];
    std::string bodies(batch.bytes, '\0');
    if (std::fseek(spool_.get(), static_cast<long>(batch.start), SEEK_SET) != 0 ||
        std::fread(bodies.data(), 1, bodies.size(), spool_.get()) != bodies.size())
      throw std::runtime_error(std::string("cannot read a temporary file: ") + std::strerror(errno));
    std::string index;
    for (const auto& [number, offset] : batch.objects) index += std::to_string(number) + " " + std::to_string(offset) + " ";
    index.back() = '\n';
    const std::string data = deflated(index + bodies);
    const auto number = static_cast<uint32_t>(first + b);
    entry(number) = {1, out_, 0};
    emit(std::to_string(number) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(batch.objects.size()) +
         " /First " + std::to_string(index.size()) + " /Filter /FlateDecode /Length " + std::to_string(data.size()) +
         " >>\nstream\n");
    emit(data);
    emit("\nendstream\nendobj\n");
  }
  // The cross-reference stream: a type byte, five bytes of offset or object stream, two of
  // index, for every object from 0, the stream itself last.
  const auto self = static_cast<uint32_t>(first + batches_.size());
  entry(self) = {1, out_, 0};
  std::string rows;
  rows.reserve(entries_.size() * 8);
  for (size_t n = 0; n < entries_.size(); ++n) {
    const Entry& e = entries_[n];
    const uint64_t where = e.type == 2 ? e.where + first : e.where;
    rows += static_cast<char>(e.type);
    for (int shift = 32; shift >= 0; shift -= 8) rows += static_cast<char>((where >> shift) & 0xff);
    rows += static_cast<char>((e.index >> 8) & 0xff);
    rows += static_cast<char>(e.index & 0xff);
  }
  // Object 0 heads the free list, as in every table of offsets.
  rows[0] = 0;
  rows[6] = rows[7] = static_cast<char>(0xff);
  const std::string data = deflated(rows);
  emit(std::to_string(self) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(entries_.size()) +
       " /W [1 5 2] " + trailerKeys_ + " /Filter /FlateDecode /Length " + std::to_string(data.size()) +
       " >>\nstream\n");
  emit(data);
  emit("\nendstream\nendobj\nstartxref\n" + std::to_string(entries_[self].where) + "\n%%EOF\n");
  flush();
}

}  // namespace domira
