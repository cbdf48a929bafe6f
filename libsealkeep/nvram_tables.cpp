#include "nvram_tables.h"

#include <cstring>
#include <limits>

namespace sealkeep {

NvramTables PlatformTables() {
  NvramTables tables;
  tables.protect = g_akCFG_File_Protect;
  tables.protect_count = g_i4CFG_File_Protect_Count;
  tables.files = g_akCFG_File;
  tables.file_count = g_i4CFG_File_Count;
  tables.custom_files = g_akCFG_File_Custom;
  tables.custom_file_count = g_i4CFG_File_Custom_Count;
  tables.custom_begin_lid = iCustomBeginLID;
  return tables;
}

const NvramProtectEntry* FindProtectEntry(const NvramTables& tables, int32_t lid) {
  if (tables.protect == nullptr) return nullptr;
  for (int32_t i = 0; i < tables.protect_count; ++i) {
    if (tables.protect[i].lid == lid) return &tables.protect[i];
  }
  return nullptr;
}

namespace {

// The path begins the entry; an entry without a terminating NUL has none.
const char* EntryPath(const NvramFileEntry& entry) {
  const char* text = reinterpret_cast<const char*>(&entry);
  return std::memchr(text, '\0', sizeof entry) != nullptr ? text : nullptr;
}

}  // namespace

FilePathResult LookupFilePath(const NvramTables& tables, int32_t lid) {
  FilePathResult result;
  int64_t total = int64_t{tables.file_count} + tables.custom_file_count;
  if (total > std::numeric_limits<int32_t>::max()) total = std::numeric_limits<int32_t>::max();
  result.total = static_cast<int32_t>(total);
  if (lid >= total) {
    result.status = PathLookup::kOverMaximum;
    return result;
  }
  // The two ranges need not meet: a table with a gap or an overlap must not
  // send an index past the end of either array.
  const NvramFileEntry* table = tables.files;
  int64_t count = tables.file_count;
  int64_t index = lid;
  if (lid >= tables.custom_begin_lid) {
    table = tables.custom_files;
    count = tables.custom_file_count;
    index = int64_t{lid} - tables.custom_begin_lid;
  }
  if (table == nullptr || index < 0 || index >= count) return result;
  result.path = EntryPath(table[index]);
  if (result.path != nullptr) result.status = PathLookup::kFound;
  return result;
}

}  // namespace sealkeep
