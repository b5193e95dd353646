#include "songfile/archivelibrary.h"

#include "platform/runtimelibrary.h"

#include <archive.h>
#include <archive_entry.h>

// The functions of libarchive this program calls, to read zips.
#define MELVORA_ARCHIVE_FUNCTIONS(X) \
  X(archive_entry_filetype)          \
  X(archive_entry_pathname)          \
  X(archive_entry_size)              \
  X(archive_entry_size_is_set)       \
  X(archive_errno)                   \
  X(archive_read_data)               \
  X(archive_read_free)               \
  X(archive_read_new)                \
  X(archive_read_next_header)        \
  X(archive_read_open_filename)      \
  X(archive_read_support_format_zip)

namespace melvora {

// Not static: libarchive's own names below reach it.
enum ArchiveFunction {
#define MELVORA_ARCHIVE_INDEX(name) k_##name,
  MELVORA_ARCHIVE_FUNCTIONS(MELVORA_ARCHIVE_INDEX)
#undef MELVORA_ARCHIVE_INDEX
};

RuntimeLibrary& archiveLibrary();
RuntimeLibrary& archiveLibrary() {
#define MELVORA_ARCHIVE_NAME(name) #name,
  // Never destroyed: a thread of its own may still call in as the
  // program ends.
  static RuntimeLibrary* library =
      new RuntimeLibrary({MELVORA_ARCHIVE_LIBRARY}, {MELVORA_ARCHIVE_FUNCTIONS(MELVORA_ARCHIVE_NAME)});
#undef MELVORA_ARCHIVE_NAME
  return *library;
}

bool loadArchiveLibrary() { return archiveLibrary().load(); }

QString archiveLibraryError() { return archiveLibrary().error(); }

void useArchiveLibraryFileForTesting(const char* file) { archiveLibrary().replaceFileForTesting(file); }

}  // namespace melvora

// The function `name` of libarchive, loaded first; null when it cannot be.
#define MELVORA_ARCHIVE(name) melvora::archiveLibrary().loadedFunction<decltype(&::name)>(melvora::k_##name)

// libarchive's own names, calling into it once loaded. Without it no
// archive is ever made (archive_read_new gives none), so only the calls
// that take none, or a null one, are reached with libarchive missing.
extern "C" {

__LA_MODE_T archive_entry_filetype(struct archive_entry* entry) {
  return MELVORA_ARCHIVE(archive_entry_filetype)(entry);
}
const char* archive_entry_pathname(struct archive_entry* entry) {
  return MELVORA_ARCHIVE(archive_entry_pathname)(entry);
}
la_int64_t archive_entry_size(struct archive_entry* entry) { return MELVORA_ARCHIVE(archive_entry_size)(entry); }
int archive_entry_size_is_set(struct archive_entry* entry) {
  return MELVORA_ARCHIVE(archive_entry_size_is_set)(entry);
}
int archive_errno(struct archive* zip) { return MELVORA_ARCHIVE(archive_errno)(zip); }
la_ssize_t archive_read_data(struct archive* zip, void* buffer, size_t size) {
  return MELVORA_ARCHIVE(archive_read_data)(zip, buffer, size);
}
int archive_read_free(struct archive* zip) {
  auto* f = MELVORA_ARCHIVE(archive_read_free);
  return f ? f(zip) : ARCHIVE_OK;
}
struct archive* archive_read_new(void) {
  auto* f = MELVORA_ARCHIVE(archive_read_new);
  return f ? f() : nullptr;
}
int archive_read_next_header(struct archive* zip, struct archive_entry** entry) {
  return MELVORA_ARCHIVE(archive_read_next_header)(zip, entry);
}
int archive_read_open_filename(struct archive* zip, const char* file, size_t blockSize) {
  return MELVORA_ARCHIVE(archive_read_open_filename)(zip, file, blockSize);
}
int archive_read_support_format_zip(struct archive* zip) {
  return MELVORA_ARCHIVE(archive_read_support_format_zip)(zip);
}

}  // extern "C"
