// libarchive (backup, restore) and libxlsxwriter (export xlsx) loaded the first time one of
// their functions is called, not at every start: with what they bring (libxml2 and ICU,
// minizip and libcrypto) they cost a start more than the rest of the program, and most
// runs (the full-screen program, --version, every other command) call neither.
//
// Each function the program calls is defined here under its own name, with the signature
// its header declares, and hands the call to the library's own, found by name once. A
// function of theirs used anywhere in the program and not defined here fails the link
// ("undefined reference"): add it here, in the same form.
#include <archive.h>
#include <archive_entry.h>
#include <xlsxwriter.h>

#include "pc/program_module.h"

namespace {

// By the names their Debian packages install them under.
constexpr const char* kArchive = "libarchive.so.13";
// The number after .so stands for the library's binary interface, while the structures passed by
// pointer below (lxw_datetime, lxw_workbook_options) get their layout from the header at build
// time. Name and headers must therefore move together: a library with another layout would misread
// them without an error.
constexpr const char* kXlsxWriter = "libxlsxwriter.so.4";

using domira::libraryFunction;

}  // namespace

// The pointer type comes from the header's declaration through decltype. A parameter list that
// differed from the header's would make a second overload, and taking the address inside decltype
// would no longer compile. The quoted name has no such check: it must repeat the function's name
// exactly, or the lookup at run time misses it or finds another function.
__LA_MODE_T archive_entry_filetype(struct archive_entry* a0) {
  return libraryFunction<decltype(&archive_entry_filetype)>(kArchive, "archive_entry_filetype")(a0);
}
// Null when the entry is not a hard link. The file type does not tell a hard link from a plain
// file, so this is the test for one.
const char* archive_entry_hardlink(struct archive_entry* a0) {
  return libraryFunction<decltype(&archive_entry_hardlink)>(kArchive, "archive_entry_hardlink")(a0);
}
// The caller owns this entry and ends it with archive_entry_free, unlike the one
// archive_read_next_header hands out, which stays the reader's.
struct archive_entry* archive_entry_new() {
  return libraryFunction<decltype(&archive_entry_new)>(kArchive, "archive_entry_new")();
}
// The text belongs to the entry, so it has to be copied if it is needed after the entry is
// changed, freed or filled with the next header.
const char* archive_entry_pathname(struct archive_entry* a0) {
  return libraryFunction<decltype(&archive_entry_pathname)>(kArchive, "archive_entry_pathname")(a0);
}
void archive_entry_set_filetype(struct archive_entry* a0, unsigned int a1) {
  libraryFunction<decltype(&archive_entry_set_filetype)>(kArchive, "archive_entry_set_filetype")(a0, a1);
}
// a1 is whole seconds and a2 the nanoseconds beyond them: 1.5 seconds is a1 = 1, a2 = 500000000.
void archive_entry_set_mtime(struct archive_entry* a0, time_t a1, long a2) {
  libraryFunction<decltype(&archive_entry_set_mtime)>(kArchive, "archive_entry_set_mtime")(a0, a1, a2);
}
void archive_entry_set_pathname(struct archive_entry* a0, const char* a1) {
  libraryFunction<decltype(&archive_entry_set_pathname)>(kArchive, "archive_entry_set_pathname")(a0, a1);
}
void archive_entry_set_perm(struct archive_entry* a0, __LA_MODE_T a1) {
  libraryFunction<decltype(&archive_entry_set_perm)>(kArchive, "archive_entry_set_perm")(a0, a1);
}
// Has to be set before archive_write_header, because a tar header carries the size and goes out
// ahead of the data.
void archive_entry_set_size(struct archive_entry* a0, la_int64_t a1) {
  libraryFunction<decltype(&archive_entry_set_size)>(kArchive, "archive_entry_set_size")(a0, a1);
}
la_int64_t archive_entry_size(struct archive_entry* a0) {
  return libraryFunction<decltype(&archive_entry_size)>(kArchive, "archive_entry_size")(a0);
}
// Tells an empty entry from one of unknown size, since archive_entry_size gives 0 for both. A zip
// read as a stream may state the size only after the data.
int archive_entry_size_is_set(struct archive_entry* a0) {
  return libraryFunction<decltype(&archive_entry_size_is_set)>(kArchive, "archive_entry_size_is_set")(a0);
}
int archive_entry_sparse_count(struct archive_entry* a0) {
  return libraryFunction<decltype(&archive_entry_sparse_count)>(kArchive, "archive_entry_sparse_count")(a0);
}
const char* archive_entry_symlink(struct archive_entry* a0) {
  return libraryFunction<decltype(&archive_entry_symlink)>(kArchive, "archive_entry_symlink")(a0);
}
// Describes the last failure on this handle, and the text goes with the handle: read it before the
// free call.
const char* archive_error_string(struct archive* a0) {
  return libraryFunction<decltype(&archive_error_string)>(kArchive, "archive_error_string")(a0);
}
// Zero is the end of this entry's data and a negative value an error, so the result must stay in a
// signed type.
la_ssize_t archive_read_data(struct archive* a0, void* a1, size_t a2) {
  return libraryFunction<decltype(&archive_read_data)>(kArchive, "archive_read_data")(a0, a1, a2);
}
int archive_read_free(struct archive* a0) {
  return libraryFunction<decltype(&archive_read_free)>(kArchive, "archive_read_free")(a0);
}
struct archive* archive_read_new() {
  return libraryFunction<decltype(&archive_read_new)>(kArchive, "archive_read_new")();
}
// The entry put in *a1 is filled again by the next call. ARCHIVE_EOF is the normal end of the
// loop, not a failure.
int archive_read_next_header(struct archive* a0, struct archive_entry** a1) {
  return libraryFunction<decltype(&archive_read_next_header)>(kArchive, "archive_read_next_header")(a0, a1);
}
// a1 is passed on unchanged to the callbacks, which also run during later reads, so what it points
// to must outlive the open archive.
int archive_read_open(struct archive* a0, void* a1, archive_open_callback* a2, archive_read_callback* a3,
                      archive_close_callback* a4) {
  return libraryFunction<decltype(&archive_read_open)>(kArchive, "archive_read_open")(a0, a1, a2, a3, a4);
}
int archive_read_open_filename(struct archive* a0, const char* a1, size_t a2) {
  return libraryFunction<decltype(&archive_read_open_filename)>(kArchive, "archive_read_open_filename")(a0, a1, a2);
}
int archive_read_support_format_tar(struct archive* a0) {
  return libraryFunction<decltype(&archive_read_support_format_tar)>(kArchive, "archive_read_support_format_tar")(a0);
}
// Writes the end of the archive and what is still buffered, so a full disk may show only here. Its
// result counts as much as that of archive_write_data.
int archive_write_close(struct archive* a0) {
  return libraryFunction<decltype(&archive_write_close)>(kArchive, "archive_write_close")(a0);
}
la_ssize_t archive_write_data(struct archive* a0, const void* a1, size_t a2) {
  return libraryFunction<decltype(&archive_write_data)>(kArchive, "archive_write_data")(a0, a1, a2);
}
int archive_write_free(struct archive* a0) {
  return libraryFunction<decltype(&archive_write_free)>(kArchive, "archive_write_free")(a0);
}
int archive_write_header(struct archive* a0, struct archive_entry* a1) {
  return libraryFunction<decltype(&archive_write_header)>(kArchive, "archive_write_header")(a0, a1);
}
struct archive* archive_write_new() {
  return libraryFunction<decltype(&archive_write_new)>(kArchive, "archive_write_new")();
}
int archive_write_open(struct archive* a0, void* a1, archive_open_callback* a2, archive_write_callback* a3,
                       archive_close_callback* a4) {
  return libraryFunction<decltype(&archive_write_open)>(kArchive, "archive_write_open")(a0, a1, a2, a3, a4);
}
// The library leaves the descriptor open when the archive is closed or freed, which suits one
// owned elsewhere, such as DurableFile::fd().
int archive_write_open_fd(struct archive* a0, int a1) {
  return libraryFunction<decltype(&archive_write_open_fd)>(kArchive, "archive_write_open_fd")(a0, a1);
}
// A ustar header has room for a name of 100 bytes and a directory prefix of 155, split at a slash.
// A path that does not fit fails in archive_write_header, not here.
int archive_write_set_format_ustar(struct archive* a0) {
  return libraryFunction<decltype(&archive_write_set_format_ustar)>(kArchive, "archive_write_set_format_ustar")(a0);
}

void archive_entry_free(struct archive_entry* a0) {
  libraryFunction<decltype(&archive_entry_free)>(kArchive, "archive_entry_free")(a0);
}
__LA_MODE_T archive_entry_perm(struct archive_entry* a0) {
  return libraryFunction<decltype(&archive_entry_perm)>(kArchive, "archive_entry_perm")(a0);
}
void archive_entry_set_hardlink(struct archive_entry* a0, const char* a1) {
  libraryFunction<decltype(&archive_entry_set_hardlink)>(kArchive, "archive_entry_set_hardlink")(a0, a1);
}
void archive_entry_set_symlink(struct archive_entry* a0, const char* a1) {
  libraryFunction<decltype(&archive_entry_set_symlink)>(kArchive, "archive_entry_set_symlink")(a0, a1);
}
// Formats are enabled before the archive is opened, since opening picks among those registered by
// then.
int archive_read_support_format_zip(struct archive* a0) {
  return libraryFunction<decltype(&archive_read_support_format_zip)>(kArchive, "archive_read_support_format_zip")(a0);
}
int archive_write_open_filename(struct archive* a0, const char* a1) {
  return libraryFunction<decltype(&archive_write_open_filename)>(kArchive, "archive_write_open_filename")(a0, a1);
}

int archive_write_set_bytes_per_block(struct archive* a0, int a1) {
  return libraryFunction<decltype(&archive_write_set_bytes_per_block)>(kArchive,
                                                                       "archive_write_set_bytes_per_block")(a0, a1);
}
// Sets the padding of the final block. With blocks of 10240 bytes and 3072 left over, 0 pads to
// 10240, 1 writes the 3072 as they are, and 4096 pads to 4096.
int archive_write_set_bytes_in_last_block(struct archive* a0, int a1) {
  return libraryFunction<decltype(&archive_write_set_bytes_in_last_block)>(kArchive,
                                                                     "archive_write_set_bytes_in_last_block")(a0, a1);
}

void format_set_bold(lxw_format* a0) {
  libraryFunction<decltype(&format_set_bold)>(kXlsxWriter, "format_set_bold")(a0);
}
void format_set_num_format(lxw_format* a0, const char* a1) {
  libraryFunction<decltype(&format_set_num_format)>(kXlsxWriter, "format_set_num_format")(a0, a1);
}
void format_set_text_wrap(lxw_format* a0) {
  libraryFunction<decltype(&format_set_text_wrap)>(kXlsxWriter, "format_set_text_wrap")(a0);
}
// The text is the library's own constant: not to be freed or written to, though the type is a
// plain char*.
char* lxw_strerror(lxw_error a0) {
  return libraryFunction<decltype(&lxw_strerror)>(kXlsxWriter, "lxw_strerror")(a0);
}
lxw_format* workbook_add_format(lxw_workbook* a0) {
  return libraryFunction<decltype(&workbook_add_format)>(kXlsxWriter, "workbook_add_format")(a0);
}
lxw_worksheet* workbook_add_worksheet(lxw_workbook* a0, const char* a1) {
  return libraryFunction<decltype(&workbook_add_worksheet)>(kXlsxWriter, "workbook_add_worksheet")(a0, a1);
}
// The file is put together here, so an unwritable path or full disk shows in this result. The
// workbook is freed even on failure, and its worksheets and formats with it.
lxw_error workbook_close(lxw_workbook* a0) {
  return libraryFunction<decltype(&workbook_close)>(kXlsxWriter, "workbook_close")(a0);
}
lxw_workbook* workbook_new_opt(const char* a0, lxw_workbook_options* a1) {
  return libraryFunction<decltype(&workbook_new_opt)>(kXlsxWriter, "workbook_new_opt")(a0, a1);
}
// Rows and columns count from 0 and both corners are included: a heading row over 10 records in 3
// columns is 0, 0, 10, 2.
lxw_error worksheet_autofilter(lxw_worksheet* a0, lxw_row_t a1, lxw_col_t a2, lxw_row_t a3, lxw_col_t a4) {
  return libraryFunction<decltype(&worksheet_autofilter)>(kXlsxWriter, "worksheet_autofilter")(a0, a1, a2, a3, a4);
}
// The position is the first cell that scrolls: 1, 0 keeps just the top row in place.
void worksheet_freeze_panes(lxw_worksheet* a0, lxw_row_t a1, lxw_col_t a2) {
  libraryFunction<decltype(&worksheet_freeze_panes)>(kXlsxWriter, "worksheet_freeze_panes")(a0, a1, a2);
}
lxw_error worksheet_set_column(lxw_worksheet* a0, lxw_col_t a1, lxw_col_t a2, double a3, lxw_format* a4) {
  return libraryFunction<decltype(&worksheet_set_column)>(kXlsxWriter, "worksheet_set_column")(a0, a1, a2, a3, a4);
}
// A date is stored as a plain number, so without a date format in a4 the cell shows that number.
lxw_error worksheet_write_datetime(lxw_worksheet* a0, lxw_row_t a1, lxw_col_t a2, lxw_datetime* a3, lxw_format* a4) {
  return libraryFunction<decltype(&worksheet_write_datetime)>(kXlsxWriter, "worksheet_write_datetime")(a0, a1, a2,
                                                                                                       a3, a4);
}
// Doubles hold whole numbers exactly up to 9007199254740992; the next one up would be stored as
// that same value.
lxw_error worksheet_write_number(lxw_worksheet* a0, lxw_row_t a1, lxw_col_t a2, double a3, lxw_format* a4) {
  return libraryFunction<decltype(&worksheet_write_number)>(kXlsxWriter, "worksheet_write_number")(a0, a1, a2, a3, a4);
}
// A text over 32767 characters is refused through the result, not cut.
lxw_error worksheet_write_string(lxw_worksheet* a0, lxw_row_t a1, lxw_col_t a2, const char* a3, lxw_format* a4) {
  return libraryFunction<decltype(&worksheet_write_string)>(kXlsxWriter, "worksheet_write_string")(a0, a1, a2, a3, a4);
}
