#include "files/data_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "data/codec.h"
#include "files/record_file.h"
#include "pc/error_kind.h"
#include "files/write_whole.h"

namespace domira {

namespace {
constexpr int kDefinitionNameWidth = 16;

// A pass in record order reads this much of the file at a time: small enough to stay in
// the processor's cache between the read and the records taken from it.
constexpr size_t kReadAheadBytes = 128 << 10;

void putText(uint8_t* at, std::string_view text, int width) {
  for (int i = 0; i < width; ++i) at[i] = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
}
uint8_t kindByte(FieldKind k) { return static_cast<uint8_t>(k); }

FileStatus cutShort() { return fileError(file_error::DamagedFile, "DATA FILE IS CUT SHORT"); }
}  // namespace

std::string causeOf(int negativeErrno) {
  switch (errorKindOf(-negativeErrno)) {
    case ErrorKind::NoSpace: return "NO SPACE LEFT ON DEVICE";
    case ErrorKind::Quota: return "DISK QUOTA EXCEEDED";
    case ErrorKind::TooLarge: return "FILE SIZE LIMIT REACHED";
    case ErrorKind::Link: return "FILE IS A SYMBOLIC LINK";
    default: break;
  }
  // The system's own words for the rest, in the capitals of the program's messages.
  std::string words = std::strerror(-negativeErrno);
  std::transform(words.begin(), words.end(), words.begin(), [](unsigned char c) { return std::toupper(c); });
  return words;
}

FileStatus systemError(int negativeErrno, const std::string& doing) {
  if (errorKindOf(-negativeErrno) == ErrorKind::AccessDenied) return fileError(file_error::AccessDenied, "ACCESS DENIED");
  // The cause first: a message line cut to fit still says what went wrong.
  return fileError(file_error::DiskError, causeOf(negativeErrno) + " - CANNOT " + doing);
}

uint16_t FileHeader::get16(int at) const { return get16le(&bytes_[at]); }
uint32_t FileHeader::get32(int at) const { return get32le(&bytes_[at]); }
void FileHeader::set16(int at, uint16_t v) { put16le(&bytes_[at], v); }
void FileHeader::set32(int at, uint32_t v) { put32le(&bytes_[at], v); }

FileHeader FileHeader::fresh(const FileDef& def, ClockReading now) {
  FileHeader h;
  h.bytes_[header_at::Signature] = kDataSignature[0];
  h.bytes_[header_at::Signature + 1] = kDataSignature[1];
  h.set16(header_at::Attributes, def.attributes());
  h.bytes_[header_at::KeyCount] = 1;
  h.set16(header_at::FieldCount, static_cast<uint16_t>(def.fields.size()));
  h.set16(header_at::StoredLength, static_cast<uint16_t>(def.storedRecordLength()));
  h.set32(header_at::FirstRecord, static_cast<uint32_t>(def.firstRecordOffset()));
  putText(&h.bytes_[header_at::RecordName], "RECORD", header_at::NameWidth);
  putText(&h.bytes_[header_at::MemoName], def.headerMemoName, header_at::NameWidth);
  putText(&h.bytes_[header_at::FieldPrefix], def.prefix, header_at::PrefixWidth);
  putText(&h.bytes_[header_at::RecordPrefix], "", header_at::PrefixWidth);
  h.set16(header_at::MemoLength, def.hasMemo ? kMemoLength : 0);
  h.set16(header_at::MemoLineWidth, def.hasMemo ? kMemoLineWidth : 0);
  h.stampChange(now);
  return h;
}

FileHeader FileHeader::fromBytes(std::span<const uint8_t> bytes) {
  FileHeader h;
  std::copy_n(bytes.begin(), kFixedHeaderLength, h.bytes_.begin());
  return h;
}

void FileHeader::stampChange(ClockReading now) {
  set32(header_at::ChangeTime, static_cast<uint32_t>(now.hundredths + 1));
  set32(header_at::ChangeDate, static_cast<uint32_t>(dayNumber(now.date)));
}

std::vector<uint8_t> fieldDefinitionsOf(const FileDef& def) {
  std::vector<uint8_t> out(def.fields.size() * kFieldDefinitionLength, 0);
  for (size_t i = 0; i < def.fields.size(); ++i) {
    const FieldDef& f = def.fields[i];
    uint8_t* d = &out[i * kFieldDefinitionLength];
    d[0] = kindByte(f.kind);
    putText(d + 1, f.name, kDefinitionNameWidth);
    put16le(d + 17, static_cast<uint16_t>(def.fieldOffset(static_cast<int>(i))));
    put16le(d + 19, static_cast<uint16_t>(f.width()));
    d[21] = f.kind == FieldKind::Decimal ? f.size : 0;  // digits; places (22), array (23), picture (25) stay 0
  }
  return out;
}

std::vector<uint8_t> keyDefinitionOf(const FileDef& def) {
  std::vector<uint8_t> out(kKeyDefinitionLength + def.key.componentCount * kKeyComponentLength, 0);
  out[0] = def.key.componentCount;
  putText(&out[1], def.key.name, kDefinitionNameWidth);
  out[17] = def.key.attributes;
  out[18] = static_cast<uint8_t>(def.keyLength());
  for (int c = 0; c < def.key.componentCount; ++c) {
    const int index = def.key.components[c];
    uint8_t* d = &out[kKeyDefinitionLength + c * kKeyComponentLength];
    d[0] = kindByte(def.fields[index].kind);
    put16le(d + 1, static_cast<uint16_t>(index + 1));
    put16le(d + 3, static_cast<uint16_t>(def.fieldOffset(index)));
    d[5] = static_cast<uint8_t>(def.fields[index].width());
  }
  return out;
}

std::vector<uint8_t> freshDataImage(const FileDef& def, const FileHeader& header) {
  std::vector<uint8_t> image(header.bytes().begin(), header.bytes().end());
  for (const auto& part : {fieldDefinitionsOf(def), keyDefinitionOf(def)}) image.insert(image.end(), part.begin(), part.end());
  return image;
}

DataFile::DataFile(const FileDef& def, FileIo& io)
    : def_(def),
      stored_(static_cast<size_t>(def.storedRecordLength())),
      firstPlace_(static_cast<uint64_t>(def.firstRecordOffset())),
      io_(io) {}
DataFile::~DataFile() { close(); }

void DataFile::close() {
  // Places still gathered belong to a batch never committed, which is taken back.
  behind_.discard();
  endView();
  file_.close();
  forgetReadAhead();
}

void DataFile::endView() {
  forgetReadAhead();  // it may lie in the view
  io_.endView(view_, viewLength_);
  view_ = nullptr;
  viewLength_ = 0;
}

const uint8_t* DataFile::inView(uint64_t offset, size_t count) {
  if (!file_.isOpen() || offset + count > static_cast<uint64_t>(length_)) return nullptr;
  if (offset + count > viewLength_) {
    constexpr uint64_t kRoomToGrow = 64 << 20;
    endView();
    const uint64_t length = static_cast<uint64_t>(length_) * 2 + kRoomToGrow;
    view_ = io_.view(file_.fd(), length);
    if (view_) viewLength_ = length;
  }
  return view_ ? view_ + offset : nullptr;
}

namespace {
// The stored key definition agrees when it has the same components, length and the
// three attribute bits; its name is not compared.
bool sameKey(std::span<const uint8_t> stored, std::span<const uint8_t> expected) {
  if (stored.size() != expected.size() || stored[0] != expected[0] || stored[18] != expected[18]) return false;
  constexpr uint8_t kBits = kKeyDuplicates | kKeyFoldCase | kKeyKeepBlank;
  if ((stored[17] & kBits) != (expected[17] & kBits)) return false;
  return std::equal(stored.begin() + kKeyDefinitionLength, stored.end(), expected.begin() + kKeyDefinitionLength);
}
}  // namespace

FileStatus DataFile::open(const std::filesystem::path& path, Findings& findings) {
  close();
  findings = {};
  path_ = path;
  const int fd = io_.open(path, OpenMode::Existing);
  if (fd == -ENOENT) return fileError(file_error::FileNotFound, "FILE NOT FOUND");
  if (fd < 0) return systemError(fd, "OPEN THE DATA FILE");
  file_ = FileHandle(io_, fd);
  auto refuse = [this](FileStatus s) {
    close();
    return s;
  };
  if (const int r = io_.lock(file_.fd()); r < 0) {
    if (r == -EWOULDBLOCK || r == -EAGAIN)
      return refuse(fileError(file_error::FileInUse, "FILE IS IN USE BY ANOTHER COPY OF THE PROGRAM"));
    return refuse(systemError(r, "LOCK THE DATA FILE"));
  }
  length_ = io_.size(file_.fd());
  if (length_ < 0) return refuse(systemError(static_cast<int>(length_), "READ THE DATA FILE"));

  const std::vector<uint8_t> fields = fieldDefinitionsOf(def_);
  const std::vector<uint8_t> key = keyDefinitionOf(def_);
  std::vector<uint8_t> head(kFixedHeaderLength + fields.size() + 1);
  const long got = io_.read(file_.fd(), head.data(), head.size(), 0);
  if (got < 0) return refuse(systemError(static_cast<int>(got), "READ THE DATA FILE"));
  if (got < kFixedHeaderLength + 2) return refuse(cutShort());
  header_ = FileHeader::fromBytes(head);
  if (!header_.signatureIsOurs())
    return refuse(fileError(file_error::DamagedFile, "NOT A DATA FILE OF THIS PROGRAM"));
  if (got < static_cast<long>(head.size())) return refuse(cutShort());

  constexpr uint16_t kCheckedAttributes = kFileHasMemo | kFileReuseDeleted;
  const bool sameRecord = header_.storedRecordLength() == def_.storedRecordLength() && header_.keyCount() == 1 &&
                          (header_.attributes() & kCheckedAttributes) == (def_.attributes() & kCheckedAttributes) &&
                          header_.fieldCount() == def_.fields.size() &&
                          std::equal(fields.begin(), fields.end(), head.begin() + kFixedHeaderLength);
  if (!sameRecord) {
    close();
    throw InvalidRecordDeclaration(std::string(def_.diskName));
  }
  // The stored key definition: its first byte says how many components it has.
  const uint8_t storedComponents = head.back();
  std::vector<uint8_t> storedKey(kKeyDefinitionLength + storedComponents * kKeyComponentLength);
  const long keyGot = io_.read(file_.fd(), storedKey.data(), storedKey.size(), kFixedHeaderLength + fields.size());
  if (keyGot < 0) return refuse(systemError(static_cast<int>(keyGot), "READ THE DATA FILE"));
  if (keyGot < static_cast<long>(storedKey.size())) return refuse(cutShort());
  if (!sameKey(storedKey, key)) return refuse(fileError(file_error::InvalidKey, "INVALID KEY DECLARATION"));
  if (header_.firstRecordOffset() != static_cast<uint32_t>(def_.firstRecordOffset())) {
    close();
    throw InvalidRecordDeclaration(std::string(def_.diskName));
  }

  judge(findings);
  return FileStatus::success();
}

void DataFile::judge(Findings& findings) {
  findings = {};
  const uint64_t expected = endOfPlaces();
  const auto length = static_cast<uint64_t>(length_);
  if (length < expected)
    findings.lengthFault = fileError(file_error::DamagedFile, "DATA FILE IS SHORTER THAN ITS HEADER SAYS");
  else if (length > expected + static_cast<uint64_t>(def_.storedRecordLength()))
    findings.lengthFault = fileError(file_error::DamagedFile, "DATA FILE IS LONGER THAN ITS HEADER SAYS");
  findings.needsRepair = length > expected;
  const uint32_t head1 = header_.firstDeleted();
  if (uint64_t{header_.records()} + header_.deleted() != header_.highest() || head1 > header_.highest() ||
      (head1 == 0) != (header_.deleted() == 0))
    findings.needsRepair = true;
  else if (head1 != 0 && head1 <= header_.highest() && length >= expected) {
    Place p;
    if (!read(head1, p).ok() || !p.deleted()) findings.needsRepair = true;
  }
}

FileStatus DataFile::create(const std::filesystem::path& path, ClockReading now) {
  close();
  path_ = path;
  std::filesystem::path fresh = path;
  fresh += ".new";
  const int fd = io_.open(fresh, OpenMode::Fresh);
  if (fd < 0) return systemError(fd, "CREATE THE DATA FILE");
  file_ = FileHandle(io_, fd);
  header_ = FileHeader::fresh(def_, now);
  const std::vector<uint8_t> image = freshDataImage(def_, header_);
  FileStatus s = writeDurably(image.data(), image.size(), 0, "WRITE THE DATA FILE");
  if (s.ok()) {
    if (const int r = io_.lock(file_.fd()); r < 0) s = systemError(r, "LOCK THE DATA FILE");
  }
  // The file appears under its own name only when whole, so a crash never leaves half a
  // header behind.
  if (s.ok()) {
    if (const int r = io_.rename(fresh, path); r < 0) s = systemError(r, "CREATE THE DATA FILE");
  }
  if (!s.ok()) {
    close();
    io_.remove(fresh);
    return s;
  }
  if (syncWrites_) {
    if (const int r = io_.syncDirectory(path.parent_path().empty() ? "." : path.parent_path()); r < 0) {
      close();
      return systemError(r, "CREATE THE DATA FILE");
    }
  }
  length_ = static_cast<int64_t>(image.size());
  return FileStatus::success();
}

uint64_t DataFile::offsetOf(uint32_t number) const { return firstPlace_ + (static_cast<uint64_t>(number) - 1) * stored_; }

uint64_t DataFile::endOfPlaces() const { return firstPlace_ + static_cast<uint64_t>(header_.highest()) * stored_; }

FileStatus DataFile::syncFile(const char* doing) {
  if (!syncWrites_) return FileStatus::success();
  const int r = io_.sync(file_.fd());
  return r < 0 ? systemError(r, doing) : FileStatus::success();
}

FileStatus DataFile::writeDurably(const void* bytes, size_t count, uint64_t offset, const char* doing) {
  if (FileStatus s = writeBytes(bytes, count, offset, doing); !s.ok()) return s;
  return syncFile(doing);
}

FileStatus DataFile::writeBehind() {
  if (behind_.empty()) return FileStatus::success();
  // The length asked once per large write, not once per place.
  if (FileStatus s = verifyLength(); !s.ok()) {
    behind_.discard();
    return s;
  }
  const uint64_t end = behind_.end();
  if (FileStatus s = behind_.writeOut(io_, file_.fd(), "WRITE THE DATA FILE"); !s.ok()) return s;
  length_ = std::max(length_, static_cast<int64_t>(end));
  return FileStatus::success();
}

FileStatus DataFile::writeBytes(const void* bytes, size_t count, uint64_t offset, const char* doing) {
  if (FileStatus s = writeBehind(); !s.ok()) return s;
  forgetReadAhead();
  if (FileStatus s = writeWhole(io_, file_.fd(), bytes, count, offset, doing); !s.ok()) return s;
  if (offset + count > static_cast<uint64_t>(length_)) length_ = static_cast<int64_t>(offset + count);
  return FileStatus::success();
}

FileStatus DataFile::writeHeader(const FileHeader& header) {
  FileStatus s = writeDurably(header.bytes().data(), kFixedHeaderLength, 0, "WRITE THE DATA FILE");
  if (s.ok()) {
    header_ = header;
    return s;
  }
  // Put back the header that was there, so that disk and memory agree again.
  writeDurably(header_.bytes().data(), kFixedHeaderLength, 0, "WRITE THE DATA FILE");
  return s;
}

std::vector<uint8_t> DataFile::placeImage(uint8_t status, uint32_t link, std::span<const uint8_t> record) const {
  std::vector<uint8_t> image(static_cast<size_t>(def_.storedRecordLength()));
  image[0] = status;
  put32le(&image[1], link);
  std::copy(record.begin(), record.end(), image.begin() + kRecordPrefixLength);
  return image;
}

FileStatus DataFile::read(uint32_t number, Place& out) {
  if (!file_.isOpen() || number == 0 || number > header_.highest())
    return fileError(file_error::RecordNotAvailable, "RECORD NOT AVAILABLE");
  if (FileStatus s = writeBehind(); !s.ok()) return s;
  const size_t stored = stored_;
  std::vector<uint8_t> image;
  const uint8_t* p = nullptr;
  if (number >= aheadFirst_ && number - aheadFirst_ < aheadCount_) {
    p = &aheadBase_[(number - aheadFirst_) * stored];
  } else if (const uint8_t* seen = inView(offsetOf(number), stored)) {
    p = seen;
  } else {
    image.resize(stored);
    const long got = io_.read(file_.fd(), image.data(), stored, offsetOf(number));
    if (got < 0) return systemError(static_cast<int>(got), "READ THE DATA FILE");
    if (static_cast<size_t>(got) < stored) return cutShort();
    p = image.data();
  }
  out.status = p[0];
  out.link = get32le(p + 1);
  out.record.assign(p + kRecordPrefixLength, p + stored);
  return FileStatus::success();
}

const uint8_t* DataFile::fillAhead(uint32_t number) {
  if (!file_.isOpen() || number == 0 || number > header_.highest()) {
    aheadFault_ = fileError(file_error::RecordNotAvailable, "RECORD NOT AVAILABLE");
    return nullptr;
  }
  if (FileStatus s = writeBehind(); !s.ok()) {
    aheadFault_ = s;
    return nullptr;
  }
  const size_t stored = stored_;
  const uint32_t perRead = static_cast<uint32_t>(std::max<size_t>(1, kReadAheadBytes / stored));
  const uint32_t count = std::min(perRead, header_.highest() - number + 1);
  if (const uint8_t* seen = inView(offsetOf(number), count * stored)) {
    aheadFault_ = FileStatus::success();
    aheadBase_ = seen;
    aheadFirst_ = number;
    aheadCount_ = count;
    return seen;
  }
  ahead_.resize(count * stored);
  const long got = io_.read(file_.fd(), ahead_.data(), ahead_.size(), offsetOf(number));
  if (got < static_cast<long>(stored)) {
    forgetReadAhead();
    aheadFault_ = got < 0 ? systemError(static_cast<int>(got), "READ THE DATA FILE") : cutShort();
    return nullptr;
  }
  aheadFault_ = FileStatus::success();
  aheadBase_ = ahead_.data();
  aheadFirst_ = number;
  aheadCount_ = static_cast<uint32_t>(static_cast<size_t>(got) / stored);
  return ahead_.data();
}

uint32_t DataFile::liveAtOrAfterSearch(uint32_t number) {
  for (uint32_t n = std::max<uint32_t>(number, 1); n != 0 && n <= header_.highest(); ++n) {
    const uint8_t* p = readAhead(n);
    if (!p) return 0;
    if (!(p[0] & kPlaceDeleted)) return n;
  }
  return 0;
}

uint32_t DataFile::liveAtOrBefore(uint32_t number) {
  const size_t stored = stored_;
  const uint32_t perRead = static_cast<uint32_t>(std::max<size_t>(1, kReadAheadBytes / stored));
  for (uint32_t n = std::min(number, header_.highest()); n >= 1; --n) {
    // Going backwards, the read-ahead ends at the place wanted.
    if (!(n >= aheadFirst_ && n - aheadFirst_ < aheadCount_)) readAhead(n > perRead ? n - perRead + 1 : 1);
    const uint8_t* p = readAhead(n);
    if (!p) return 0;
    if (!(p[0] & kPlaceDeleted)) return n;
  }
  return 0;
}

uint32_t DataFile::placeForAddition() {
  const uint32_t head = header_.firstDeleted();
  if (head != 0 && head <= header_.highest()) {
    Place p;
    if (read(head, p).ok() && p.deleted()) return head;
  }
  return header_.highest() + 1;
}

// The note: the header before and after the change, then each write as an 8-byte offset
// (its top bit set for the memo file), a 4-byte length and its bytes.
constexpr uint64_t kMemoWriteBit = uint64_t{1} << 63;

std::string DataChange::redoNote() const {
  std::string note(headerBefore.bytes().begin(), headerBefore.bytes().end());
  note.append(headerAfter.bytes().begin(), headerAfter.bytes().end());
  for (const Write& w : writes) {
    appendLittleEndian(note, w.offset | (w.memo ? kMemoWriteBit : 0), 8);
    appendLittleEndian(note, w.bytes.size(), 4);
    note.append(w.bytes.begin(), w.bytes.end());
  }
  return note;
}

DataChange DataChange::inverse() const {
  DataChange back{headerAfter, headerBefore, {}};
  for (auto w = writes.rbegin(); w != writes.rend(); ++w)
    if (!w->before.empty()) back.writes.push_back({w->offset, w->before, w->bytes, w->memo});
  return back;
}

FileStatus DataFile::planAdd(uint32_t number, uint32_t link, std::span<const uint8_t> record, ClockReading now,
                             DataChange& change) {
  change = {header_, header_, {}};
  FileHeader& next = change.headerAfter;
  next.setRecords(header_.records() + 1);
  next.stampChange(now);
  const std::vector<uint8_t> image = placeImage(kPlaceAdded, link, record);
  const std::vector<uint8_t> headerWas(header_.bytes().begin(), header_.bytes().end());
  if (number == header_.highest() + 1) {
    // A new place is written whole before the header counts it.
    next.setHighest(number);
    change.writes.push_back({offsetOf(number), image, {}});
    change.writes.push_back({0, {next.bytes().begin(), next.bytes().end()}, headerWas});
    return FileStatus::success();
  }
  // A deleted place leaves the chain before it is written live.
  Place old;
  if (FileStatus s = read(number, old); !s.ok()) return s;
  if (number != header_.firstDeleted() || !old.deleted())
    return fileError(file_error::DamagedFile, "DELETED RECORD CHAIN IS BROKEN");
  next.setFirstDeleted(old.link);
  next.setDeleted(header_.deleted() > 0 ? header_.deleted() - 1 : 0);
  change.writes.push_back({0, {next.bytes().begin(), next.bytes().end()}, headerWas});
  change.writes.push_back({offsetOf(number), image, placeImage(old.status, old.link, old.record)});
  return FileStatus::success();
}

FileStatus DataFile::planRewrite(uint32_t number, const Place& old, uint8_t status, uint32_t link,
                                 std::span<const uint8_t> record, ClockReading now, DataChange& change) {
  if (number == 0 || number > header_.highest() || old.deleted())
    return fileError(file_error::RecordNotAvailable, "RECORD NOT AVAILABLE");
  change = {header_, header_, {}};
  change.headerAfter.stampChange(now);
  const FileHeader& next = change.headerAfter;
  change.writes.push_back({0, {next.bytes().begin(), next.bytes().end()}, {header_.bytes().begin(), header_.bytes().end()}});
  change.writes.push_back({offsetOf(number), placeImage(status, link, record), placeImage(old.status, old.link, old.record)});
  return FileStatus::success();
}

FileStatus DataFile::planRemove(uint32_t number, const Place& old, ClockReading now, DataChange& change) {
  if (number == 0 || number > header_.highest() || old.deleted())
    return fileError(file_error::RecordNotAvailable, "RECORD NOT AVAILABLE");
  change = {header_, header_, {}};
  // Marked deleted first, then made the head of the chain.
  std::vector<uint8_t> prefix(kRecordPrefixLength), prefixWas(kRecordPrefixLength);
  prefix[0] = static_cast<uint8_t>(old.status | kPlaceDeleted);
  put32le(&prefix[1], header_.firstDeleted());
  prefixWas[0] = old.status;
  put32le(&prefixWas[1], old.link);
  FileHeader& next = change.headerAfter;
  next.setFirstDeleted(number);
  next.setDeleted(header_.deleted() + 1);
  next.setRecords(header_.records() > 0 ? header_.records() - 1 : 0);
  next.stampChange(now);
  change.writes.push_back({offsetOf(number), prefix, prefixWas});
  change.writes.push_back({0, {next.bytes().begin(), next.bytes().end()}, {header_.bytes().begin(), header_.bytes().end()}});
  return FileStatus::success();
}

FileStatus DataFile::apply(const DataChange& change, const MemoWriter& memo) {
  // Not flushed here: the change's note is already durable in the journal.
  const auto put = [&](uint64_t offset, const std::vector<uint8_t>& bytes, bool toMemo) {
    return toMemo ? memo(offset, bytes) : writeBytes(bytes.data(), bytes.size(), offset, "WRITE THE DATA FILE");
  };
  for (size_t i = 0; i < change.writes.size(); ++i) {
    const DataChange::Write& w = change.writes[i];
    FileStatus s = put(w.offset, w.bytes, w.memo);
    if (s.ok()) continue;
    for (size_t j = i + 1; j-- > 0;) {
      const DataChange::Write& undo = change.writes[j];
      if (!undo.before.empty() && !put(undo.offset, undo.before, undo.memo).ok()) break;
    }
    reload();
    return s;
  }
  header_ = change.headerAfter;
  return FileStatus::success();
}

FileStatus DataFile::flush(const char* doing) {
  if (FileStatus s = writeBehind(); !s.ok()) return s;
  return syncFile(doing);
}

FileStatus DataFile::verifyLength() {
  if (!file_.isOpen()) return FileStatus::success();
  const int64_t now = io_.size(file_.fd());
  if (now < 0) return systemError(static_cast<int>(now), "READ THE DATA FILE");
  if (now >= length_) return FileStatus::success();
  endView();
  length_ = now;
  if (static_cast<uint64_t>(now) >= endOfPlaces()) return FileStatus::success();
  return fileError(file_error::DamagedFile, "DATA FILE WAS CUT SHORT WHILE IN USE - DOMIRA CHECK --REPAIR MENDS IT");
}

FileStatus DataFile::appendPlace(uint32_t link, std::span<const uint8_t> record, uint32_t& number) {
  if (!file_.isOpen()) return fileError(file_error::RecordNotAvailable, "RECORD NOT AVAILABLE");
  number = header_.highest() + 1;
  const uint64_t at = offsetOf(number);
  if (!behind_.empty() && behind_.end() != at) {
    if (FileStatus s = writeBehind(); !s.ok()) return s;
  }
  uint8_t* place = behind_.add(at, stored_);
  place[0] = kPlaceAdded;
  put32le(place + 1, link);
  std::copy(record.begin(), record.end(), place + kRecordPrefixLength);
  header_.setRecords(header_.records() + 1);
  header_.setHighest(number);
  return behind_.full() ? writeBehind() : FileStatus::success();
}

FileStatus DataFile::writeHeldHeader(ClockReading now) {
  header_.stampChange(now);
  FileStatus s = writeBytes(header_.bytes().data(), kFixedHeaderLength, 0, "WRITE THE DATA FILE");
  behind_.release();
  return s;
}

FileStatus DataFile::restore(const FileHeader& header, uint64_t length) {
  if (behind_.start() >= length) behind_.discard();
  if (FileStatus s = writeBehind(); !s.ok()) return s;
  forgetReadAhead();
  if (static_cast<uint64_t>(length_) > length) {
    if (const int r = io_.truncate(file_.fd(), length); r < 0) return systemError(r, "TAKE BACK THE ADDITIONS");
    length_ = static_cast<int64_t>(length);
  }
  if (FileStatus s = writeBytes(header.bytes().data(), kFixedHeaderLength, 0, "TAKE BACK THE ADDITIONS"); !s.ok())
    return s;
  header_ = header;
  return FileStatus::success();
}

std::optional<DataFile::Mend> DataFile::mendOf(std::string_view note) const {
  constexpr size_t kHeaders = 2 * kFixedHeaderLength;
  if (note.size() < kHeaders) return std::nullopt;
  const auto viewBytes = [&](size_t at) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(note.data()) + at, kFixedHeaderLength);
  };
  Mend mend{FileHeader::fromBytes(viewBytes(0)), FileHeader::fromBytes(viewBytes(kFixedHeaderLength)), {}};
  const FileHeader& after = mend.after;
  if (!after.signatureIsOurs() || after.storedRecordLength() != stored_ || after.firstRecordOffset() != firstPlace_)
    return std::nullopt;
  // Every write must be the header or a whole place or prefix within the places the
  // header after the change counts.
  for (size_t at = kHeaders; at < note.size();) {
    if (note.size() - at < 12) return std::nullopt;
    const uint64_t stored = getLittleEndian(note, at, 8);
    const uint64_t offset = stored & ~kMemoWriteBit;
    const size_t length = static_cast<size_t>(getLittleEndian(note, at + 8, 4));
    at += 12;
    if (length > note.size() - at) return std::nullopt;
    if (stored & kMemoWriteBit) {
      // The memo file judges its own writes as they are made again.
      mend.writes.push_back({offset, note.substr(at, length), true});
      at += length;
      continue;
    }
    const bool header = offset == 0 && length == kFixedHeaderLength;
    const bool place = offset >= firstPlace_ && (offset - firstPlace_) % stored_ == 0 &&
                       (offset - firstPlace_) / stored_ < after.highest() &&
                       (length == stored_ || length == static_cast<size_t>(kRecordPrefixLength));
    if (!header && !place) return std::nullopt;
    mend.writes.push_back({offset, note.substr(at, length), false});
    at += length;
  }
  return mend;
}

FileStatus DataFile::redo(const std::vector<std::string>& notes, const MemoWriter& memo) {
  // The changes follow one another: each starts from the header the one before left. A
  // note that does not fit the file, or does not follow, ends what is made again.
  std::vector<Mend> mends;
  for (const std::string& note : notes) {
    std::optional<Mend> mend = mendOf(note);
    if (!mend || (!mends.empty() && mend->before.bytes() != mends.back().after.bytes())) break;
    mends.push_back(std::move(*mend));
  }
  if (mends.empty()) return FileStatus::success();
  const bool syncEach = syncWrites_;
  syncWrites_ = false;
  FileStatus s;
  for (const Mend& mend : mends)
    for (const Mend::Write& w : mend.writes) {
      if (!s.ok()) break;
      if (w.memo) s = memo(w.offset, {reinterpret_cast<const uint8_t*>(w.bytes.data()), w.bytes.size()});
      else s = writeDurably(w.bytes.data(), w.bytes.size(), w.offset, "MEND THE DATA FILE");
    }
  syncWrites_ = syncEach;
  if (s.ok()) s = syncFile("MEND THE DATA FILE");
  if (!s.ok()) return s;
  if (!reload()) return fileError(file_error::DamagedFile, "DATA FILE CANNOT BE READ AGAIN");
  return FileStatus::success();
}

FileStatus DataFile::clearLinks(const std::vector<uint32_t>& places) {
  if (places.empty()) return FileStatus::success();
  const bool syncEach = syncWrites_;
  syncWrites_ = false;
  const uint8_t none[4] = {0, 0, 0, 0};
  FileStatus s;
  for (size_t i = 0; i < places.size() && s.ok(); ++i)
    s = writeDurably(none, sizeof none, offsetOf(places[i]) + 1, "REPAIR THE DATA FILE");
  syncWrites_ = syncEach;
  return s.ok() ? syncFile("REPAIR THE DATA FILE") : s;
}

bool DataFile::reload() {
  behind_.discard();  // the header on disk does not count them
  forgetReadAhead();
  if (!file_.isOpen()) return false;
  uint8_t bytes[kFixedHeaderLength];
  const int64_t length = io_.size(file_.fd());
  if (length < 0 || io_.read(file_.fd(), bytes, sizeof bytes, 0) != kFixedHeaderLength) return false;
  const FileHeader h = FileHeader::fromBytes(bytes);
  if (!h.signatureIsOurs() || h.storedRecordLength() != def_.storedRecordLength()) return false;
  header_ = h;
  length_ = length;
  return true;
}


// Follows the chain as stored: true when it holds exactly the deleted places.
bool DataFile::chainHolds(const std::vector<uint32_t>& deletedPlaces) {
  std::unordered_map<uint32_t, bool> onChain;
  for (uint32_t n : deletedPlaces) onChain.emplace(n, false);
  size_t walked = 0;
  for (uint32_t n = header_.firstDeleted(); n != 0;) {
    auto it = onChain.find(n);
    Place p;
    // A place BUILD counts as deleted may not say so yet (one never written).
    if (it == onChain.end() || it->second || !read(n, p).ok() || !p.deleted()) return false;
    it->second = true;
    ++walked;
    n = p.link;
  }
  return walked == deletedPlaces.size();
}

FileStatus DataFile::repair(const std::vector<uint32_t>& deletedPlaces, uint32_t liveRecords, ClockReading now) {
  const uint64_t expected = endOfPlaces();
  if (static_cast<uint64_t>(length_) > expected) {
    // Bytes after the last counted place belong to an addition that never finished.
    if (const int r = io_.truncate(file_.fd(), expected); r < 0) return systemError(r, "REPAIR THE DATA FILE");
    if (FileStatus s = syncFile("REPAIR THE DATA FILE"); !s.ok()) return s;
    length_ = static_cast<int64_t>(expected);
    forgetReadAhead();
  }

  const bool chainSound = chainHolds(deletedPlaces);
  FileHeader next = header_;
  if (!chainSound) {
    // Emptied first, so that no state on the way names a place that is not deleted.
    next.setFirstDeleted(0);
    if (FileStatus s = writeHeader(next); !s.ok()) return s;
    const bool syncEach = syncWrites_;
    syncWrites_ = false;
    for (size_t i = 0; i < deletedPlaces.size(); ++i) {
      Place p;
      if (FileStatus s = read(deletedPlaces[i], p); !s.ok()) {
        syncWrites_ = syncEach;
        return s;
      }
      uint8_t prefix[kRecordPrefixLength];
      prefix[0] = static_cast<uint8_t>(p.status | kPlaceDeleted);
      put32le(prefix + 1, i + 1 < deletedPlaces.size() ? deletedPlaces[i + 1] : 0);
      if (FileStatus s = writeDurably(prefix, sizeof prefix, offsetOf(deletedPlaces[i]), "REPAIR THE DATA FILE");
          !s.ok()) {
        syncWrites_ = syncEach;
        return s;
      }
    }
    syncWrites_ = syncEach;
    if (FileStatus s = syncFile("REPAIR THE DATA FILE"); !s.ok()) return s;
    next.setFirstDeleted(deletedPlaces.empty() ? 0 : deletedPlaces.front());
  }
  next.setDeleted(static_cast<uint32_t>(deletedPlaces.size()));
  next.setRecords(liveRecords);
  if (next.bytes() == header_.bytes()) return FileStatus::success();
  next.stampChange(now);
  return writeHeader(next);
}

}  // namespace domira
