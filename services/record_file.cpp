// Placeholder engine: replaced by the real one.
#include "services/record_file.h"

namespace domira {

// The state behind RecordFile, reached only through impl_.
class RecordFile::Impl {
 public:
  Impl(const FileDef& d, std::filesystem::path dir) : def(d), directory(std::move(dir)), buffer(d) {}
  // A reference, not a copy: the FileDef passed to the constructor must outlive the RecordFile.
  const FileDef& def;
  std::filesystem::path directory;
  RecordBuffer buffer;
  // No method here assigns code or text, so errorCode() gives 0 and errorText() an empty string.
  int code = 0;
  std::string text;
};

RecordFile::RecordFile(const FileDef& def, std::filesystem::path directory, FileIo*)
    : impl_(std::make_unique<Impl>(def, std::move(directory))) {}
// Defined here, where Impl is complete, because destroying the unique_ptr needs the full type.
RecordFile::~RecordFile() = default;
const FileDef& RecordFile::def() const { return impl_->def; }
// Refers to the buffer inside Impl, so the reference is valid only while this RecordFile exists.
RecordBuffer& RecordFile::buffer() { return impl_->buffer; }
const RecordBuffer& RecordFile::buffer() const { return impl_->buffer; }
std::string RecordFile::diskName() const { return std::string(impl_->def.diskName); }
void RecordFile::open() {}
void RecordFile::create() {}
void RecordFile::build() {}
void RecordFile::close() {}
void RecordFile::setToKeyStart() {}
void RecordFile::setToKeyEnd() {}
void RecordFile::setToKey(uint32_t) {}
void RecordFile::setToRecordOrder() {}
void RecordFile::next() {}
void RecordFile::previous() {}
void RecordFile::skip(int) {}
// Both ends are reported at once, so a loop that tests eof() before reading runs zero times.
bool RecordFile::eof() { return true; }
bool RecordFile::bof() { return true; }
void RecordFile::getByKey() {}
void RecordFile::getByNumber(uint32_t) {}
void RecordFile::add() {}
void RecordFile::put() {}
void RecordFile::remove() {}
uint32_t RecordFile::pointer() const { return 0; }
bool RecordFile::duplicate() { return false; }
// The three clears change the record buffer in memory and nothing else.
void RecordFile::clearBlank() { impl_->buffer.clearBlank(); }
void RecordFile::clearLowest() { impl_->buffer.clearLowest(); }
void RecordFile::clearHighest() { impl_->buffer.clearHighest(); }
int RecordFile::errorCode() const { return impl_->code; }
const std::string& RecordFile::errorText() const { return impl_->text; }
uint32_t RecordFile::records() { return 0; }

}  // namespace domira
