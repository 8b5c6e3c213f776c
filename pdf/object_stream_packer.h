// Packs the PDF cairo writes as it comes: every object that is not a stream (the page
// dictionaries, their resources, the lengths, the fonts' dictionaries) goes into object
// streams, compressed, and the cross-reference table becomes a compressed cross-reference
// stream (PDF 1.5). Streams (page contents, fonts, images) pass through as they are, when
// they come. A page of a list then costs its text and a few bytes more, where cairo's own
// objects and table cost some 400 bytes a page.
//
// The packed objects wait in a temporary file until the end, when the number of the last
// object cairo wrote is known and the object streams can be numbered after it; the memory
// taken stays the same however long the document is, but for a few bytes an object.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf_sink.h"

namespace domira {

// cairo wrote something the packer does not read: a fault of this program.
struct PdfPackingFault : std::logic_error {
  using std::logic_error::logic_error;
};

class ObjectStreamPacker {
 public:
  explicit ObjectStreamPacker(PdfSink sink);
  ~ObjectStreamPacker();
  ObjectStreamPacker(const ObjectStreamPacker&) = delete;
  ObjectStreamPacker& operator=(const ObjectStreamPacker&) = delete;

  void write(std::string_view bytes);  // cairo's PDF, in pieces of any size
  void finish();                       // after cairo has written its trailer
  void flush();                        // what is packed so far, to the sink

 private:
  enum class State { Header, TopLevel, Object, CountedData, ScannedData, StreamEnd, Table, Trailer, Done };
  // Where each object is: 0 not written, 1 at an offset of the file, 2 in an object stream.
  struct Entry {
    uint8_t type = 0;
    uint64_t where = 0;  // the offset, or the number of the object stream counted from 0
    uint32_t index = 0;  // in the object stream
  };

  bool step();  // one piece of the input taken; false: more input is needed
  bool header();
  bool topLevel();
  bool object();
  bool countedData();
  bool scannedData();
  bool streamEnd();
  bool table();
  bool trailer();
  void pack(uint32_t number, std::string_view body);
  void endBatch();
  void emit(std::string_view bytes);
  Entry& entry(uint32_t number);
  void checkLength(uint32_t number, std::string_view body);

  PdfSink sink_;
  State state_ = State::Header;
  std::string in_;        // input not yet taken
  uint64_t out_ = 0;      // bytes packed, given to the sink or waiting
  std::string waiting_;   // for the sink
  uint32_t number_ = 0;   // the object being read
  uint64_t left_ = 0;     // of a stream whose length its dictionary gives
  uint64_t streamBytes_ = 0;
  uint32_t lengthObject_ = 0;  // the object that holds the length of the stream being read
  std::vector<std::pair<uint32_t, uint64_t>> lengthsToCheck_;  // object, the stream's length
  std::vector<Entry> entries_;
  std::string trailerKeys_;  // /Root and /Info, as cairo's trailer gives them
  uint64_t trailerSize_ = 0;

  // The packed objects, in batches; each batch becomes one object stream at the end.
  struct Batch {
    uint64_t start = 0;  // in the spool file
    std::vector<std::pair<uint32_t, uint64_t>> objects;  // number, offset from the batch's start
    uint64_t bytes = 0;
  };
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> spool_;
  uint64_t spooled_ = 0;
  std::vector<Batch> batches_;
};

}  // namespace domira
