/*
 * Packs the added entries into a zip archive in memory and returns its bytes. Build opens an
 * archive over a growing buffer, registers one source per entry, lets zip_close compress and
 * write, then reads the finished bytes back. The entry sources borrow the vectors in entries_, so
 * these must not change before zip_close is done.
 */
#include "engine/assets/AssetBundleBuilder.h"

#include <zip.h>

namespace engine {

namespace {

// 1980-01-01 00:00:00, the earliest time a zip entry can carry.
constexpr zip_uint16_t kDosTime = 0;
// Packed as years since 1980, month and day: 0 << 9 | 1 << 5 | 1 gives 33.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
// Unix mode bits belong in the upper 16 bits of the attributes.
constexpr zip_uint32_t kUnixFileMode = 0100644u << 16;

std::vector<std::uint8_t> Failed(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return {};
}

}  // namespace

std::vector<std::uint8_t> AssetBundleBuilder::Build(std::string* error) const {
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &zerr);
  if (!out) return Failed(error, zip_error_strerror(&zerr));
  // The archive gives up its own reference when it closes; this extra one keeps the buffer alive
  // for reading back.
  zip_source_keep(out);
  zip_t* zip = zip_open_from_source(out, ZIP_TRUNCATE, &zerr);
  if (!zip) {
    std::string reason = zip_error_strerror(&zerr);
    zip_source_free(out);
    zip_error_fini(&zerr);
    return Failed(error, reason);
  }
  zip_error_fini(&zerr);
  for (const auto& [name, bytes] : entries_) {
    zip_source_t* s = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    zip_int64_t idx = s ? zip_file_add(zip, name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      // Only a successful zip_file_add takes ownership of s.
      if (s) zip_source_free(s);
      std::string reason = zip_strerror(zip);
      zip_discard(zip);
      zip_source_free(out);
      return Failed(error, reason);
    }
    auto i = static_cast<zip_uint64_t>(idx);
    zip_set_file_compression(zip, i, ZIP_CM_DEFLATE, 6);
    zip_file_set_dostime(zip, i, kDosTime, kDosDate, 0);
    zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, kUnixFileMode);
  }
  if (zip_close(zip) != 0) {
    std::string reason = zip_strerror(zip);
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    zip_discard(zip);
    zip_source_free(out);
    return Failed(error, reason);
  }
  std::vector<std::uint8_t> result;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(out, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(out) == 0) {
    result.resize(static_cast<std::size_t>(st.size));
    zip_int64_t n = result.empty() ? 0 : zip_source_read(out, result.data(), result.size());
    zip_source_close(out);
    if (n != static_cast<zip_int64_t>(result.size())) result.clear();
  }
  zip_source_free(out);
  if (result.empty()) return Failed(error, "cannot read back the archive");
  return result;
}

}  // namespace engine
