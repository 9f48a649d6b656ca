/*
 * Path conversion, folder listing, whole-file reading and writing, and moving or copying files,
 * built on std::filesystem. The Safe methods share one shape: an empty path is answered at once,
 * the work runs inside a try block, and a std::exception becomes one LogError line and a failure
 * value. Reads pass through ReadWholeFile, then DecodeText, then SplitLines when lines are wanted;
 * the writes, including the download copy, end in WriteWholeFile. The helpers in the unnamed
 * namespace throw freely and rely on their callers to catch or to pass the error on.
 */
#include "framework/Common/GameUtility.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "engine/core/Application.h"
#include "engine/web/WebRequest.h"
#include "framework/Common/AtomicFileWrite.h"
#include "framework/Common/Logger.h"
#include "framework/Common/Utf8.h"

namespace fs = std::filesystem;
using CustomDataStruct::ByteArray;

namespace {

std::string Replace(std::string s, char from, char to) {
  std::replace(s.begin(), s.end(), from, to);
  return s;
}

// "Reset the attributes to normal": make the file writable for its owner.
void ResetAttributes(const fs::path& p) {
  // The add option ORs the two bits into the current mode, so the execute, group and other bits
  // survive. This overload throws on failure.
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
}

// The error_code form turns a missing path or an unreadable parent into false instead of an
// exception. Links are followed, so a link to a regular file counts as a file.
bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool IsDir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// A path holding a NUL byte names a different, shorter path to the system: refuse it.
void RequireNoNul(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw std::invalid_argument("path holds a NUL byte");
}

// Whole-file writes go through a temporary beside the target (AtomicFileWrite.h).
void WriteWholeFile(const std::string& target, std::span<const std::uint8_t> bytes) {
  RequireNoNul(target);
  veldrin::WriteFileAtomically(target, bytes);
}

// The span borrows the string's buffer, so the string must stay alive and unchanged while the span
// is in use.
std::span<const std::uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

ByteArray ReadWholeFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::system_error(errno, std::generic_category(), "cannot open " + p.string());
  // The size is the stream position at the end of the file. tellg answers -1 on failure, which is
  // why the sign is tested before the cast to an unsigned size.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw std::runtime_error("cannot size " + p.string());
  in.seekg(0, std::ios::beg);
  ByteArray out(static_cast<std::size_t>(size));
  // An empty file skips the read. A short read sets the stream's fail bit, so a file that shrank
  // after it was sized throws instead of returning a partly filled array.
  if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
    throw std::runtime_error("cannot read " + p.string());
  }
  return out;
}

// Text of file bytes: a UTF-8 mark is dropped, UTF-16 (either order) after its mark is converted;
// ill-formed UTF-8 reads as U+FFFD.
std::string DecodeText(const ByteArray& b) {
  const std::string_view v = b.view();
  if (v.size() >= 3 && v.substr(0, 3) == "\xEF\xBB\xBF") return veldrin::ValidUtf8(v.substr(3));
  if (v.size() >= 2 && (v.substr(0, 2) == "\xFF\xFE" || v.substr(0, 2) == "\xFE\xFF")) {
    const bool le = v[0] == '\xFF';
    std::string out;
    // Builds one 16-bit unit from the bytes at i and i + 1; the caller must make sure both exist.
    // The unsigned char casts keep bytes from 0x80 up from being sign-extended. Little-endian
    // bytes 41 00 and big-endian bytes 00 41 both give 0x0041.
    auto unit = [&](std::size_t i) -> char32_t {
      const auto lo = static_cast<unsigned char>(v[i]), hi = static_cast<unsigned char>(v[i + 1]);
      return le ? (hi << 8 | lo) : (lo << 8 | hi);
    };
    // Starts behind the two-byte mark. An odd last byte has no partner and is dropped.
    for (std::size_t i = 2; i + 1 < v.size(); i += 2) {
      char32_t c = unit(i);
      // A high surrogate needs a second whole unit behind it, hence i + 3. One at the very end of
      // the text falls to the branch below and becomes U+FFFD.
      if (c >= 0xD800 && c <= 0xDBFF && i + 3 < v.size()) {
        const char32_t d = unit(i + 2);
        if (d >= 0xDC00 && d <= 0xDFFF) {
          // Joins the pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step
          // over the low unit keeps the loop from reading it again as a lone surrogate.
          c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
          i += 2;
        } else {
          // Only the high surrogate is replaced; i stays put, so the unit after it is decoded in
          // its own right.
          c = 0xFFFD;
        }
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        c = 0xFFFD;
      }
      veldrin::AppendUtf8(out, c);
    }
    return out;
  }
  return veldrin::ValidUtf8(v);
}

// Cuts at each line break and treats "\r\n" as one: "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // Only text after the last break is added here, so "a\n" is one line, not two, and empty text
  // gives no lines.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Greedy match with one point to fall back to: star is the position of the latest "*" in the
// pattern and mark is where the name resumes after the run it covers. For "aab" against "*ab", the
// first try fails at the second "a", the star then takes one character, and "ab" matches the rest.
bool WildcardMatch(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n, ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for an empty run; it grows only when a later character fails to
      // match.
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // Give the latest star one more character and retry the pattern just behind it. Earlier
      // stars need no second look, because the latest one can absorb whatever they could have.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so what is left of the pattern must be stars: "a" matches "a*" but not
  // "a?".
  return p == pattern.size();
}

// Whether `to` names the very file `from` names (by another spelling or through a linked folder), so
// that deleting the destination first would delete the source. A destination that is itself a link is
// a name of its own: deleting it leaves the source alone.
bool SameFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (to.empty() || fs::is_symlink(fs::symlink_status(to, ec))) return false;
  // A destination that does not exist yet is the usual case; the error_code form makes it answer
  // false instead of throwing.
  return fs::equivalent(from, to, ec) && !ec;
}

// Walks the whole tree and keeps the regular files that the filter accepts. The iterator gives no
// fixed order, so the sort is what makes the result repeatable. A missing folder throws from the
// iterator's constructor.
template <class Keep>
std::vector<std::string> ListFiles(const std::string& path, Keep keep) {
  RequireNoNul(path);
  std::vector<std::string> out;
  // By default the iterator does not descend into linked folders, so a link cycle cannot trap the
  // walk. A link to a regular file is still listed, because is_regular_file follows it.
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    if (entry.is_regular_file() && keep(entry.path())) out.push_back(entry.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::string GameUtility::FormatToEnginePath(std::string path) { return Replace(std::move(path), '\\', '/'); }

std::string GameUtility::FormatToSysFilePath(std::string path) { return Replace(std::move(path), '/', '\\'); }

std::string GameUtility::GetPlatform() {
  switch (engine::Application::platform()) {
    case engine::RuntimePlatform::Android:
      return "Android";
    case engine::RuntimePlatform::IPhonePlayer:
      return "IOS";
    default:
      return "Windows";
  }
}

std::string GameUtility::DataPath() {
  // Trailing slashes go first, or the search for the last slash would stop at one of them:
  // "/app/Data/StreamingAssets/" gives "/app/Data". A path without a slash gives "", which
  // FullPathToAssetPath treats as no data folder.
  std::string streaming = FormatToEnginePath(engine::Application::streamingAssetsPath());
  while (streaming.size() > 1 && streaming.back() == '/') streaming.pop_back();
  const std::size_t slash = streaming.rfind('/');
  return slash == std::string::npos ? std::string() : streaming.substr(0, slash);
}

std::optional<std::string> GameUtility::FullPathToAssetPath(const std::string& full_path) {
  std::string path = FormatToEnginePath(full_path);
  const std::string data = DataPath();
  // The empty test matters twice: an empty prefix would match every path, and the loop below would
  // then find and erase nothing forever.
  if (data.empty() || path.compare(0, data.size(), data) != 0) return std::nullopt;
  // With the data folder "/p/Data", "/p/Data/ui/a.png" becomes "/ui/a.png" and the result is
  // "Assets/ui/a.png". The search goes on from the point of the cut.
  for (std::size_t at = path.find(data); at != std::string::npos; at = path.find(data, at)) path.erase(at, data.size());
  return AssetsFolderName + path;
}

std::string GameUtility::GetFileExtension(const std::string& path) {
  // Backslashes are converted first because a POSIX path treats them as ordinary characters.
  // "UI\\Icon.PNG" gives ".png", "a.tar.gz" gives ".gz", and a name such as ".config" has no
  // extension.
  std::string ext = fs::path(FormatToEnginePath(path)).extension().string();
  // tolower is undefined for negative values, so each character is passed as unsigned char.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

std::optional<std::vector<std::string>> GameUtility::GetSpecifyFilesInFolder(
    const std::string& path, const std::optional<std::vector<std::string>>& extensions, bool exclude) {
  if (path.empty()) return std::nullopt;
  return ListFiles(path, [&](const fs::path& file) {
    if (!extensions) return true;
    // The extension arrives lower-cased with its dot, so list entries must be written the same
    // way: ".png" can match, "png" and ".PNG" cannot. Without a list the exclude flag has no
    // effect.
    const std::string ext = GetFileExtension(file.string());
    const bool listed = std::find(extensions->begin(), extensions->end(), ext) != extensions->end();
    return exclude ? !listed : listed;
  });
}

std::optional<std::vector<std::string>> GameUtility::GetSpecifyFilesInFolder(const std::string& path,
                                                                             const std::string& pattern) {
  if (path.empty()) return std::nullopt;
  // "*.*" is handled apart because WildcardMatch would demand a dot and so leave out names such as
  // "README".
  const bool all = pattern == "*.*" || pattern == "*";
  return ListFiles(path, [&](const fs::path& file) { return all || WildcardMatch(file.filename().string(), pattern); });
}

std::optional<std::vector<std::string>> GameUtility::GetAllFilesInFolder(const std::string& path) {
  return GetSpecifyFilesInFolder(path, std::nullopt, false);
}

std::vector<std::string> GameUtility::GetAllDirsInFolder(const std::string& path) {
  RequireNoNul(path);
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    if (entry.is_directory()) out.push_back(entry.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void GameUtility::CheckFileAndCreateDirWhenNeeded(const std::string& filePath) {
  RequireNoNul(filePath);
  if (filePath.empty()) return;
  const fs::path parent = fs::path(filePath).parent_path();
  // A bare file name has an empty parent, meaning the current folder, so there is nothing to
  // create.
  if (!parent.empty() && !IsDir(parent)) fs::create_directories(parent);
}

void GameUtility::CheckDirAndCreateWhenNeeded(const std::string& folderPath) {
  RequireNoNul(folderPath);
  if (folderPath.empty()) return;
  if (!IsDir(folderPath)) fs::create_directories(folderPath);
}

// Recursive, and it throws on the first failure, leaving in place whatever it had not reached.
// Subfolders are collected during the walk and entered only after it, when this folder's own files
// are gone.
void GameUtility::DeleteDirectory(const std::string& dirPath) {
  RequireNoNul(dirPath);
  std::vector<fs::path> dirs;
  for (const auto& entry : fs::directory_iterator(dirPath)) {
    // Looks at the entry itself, not at a link's target, so a link to a folder takes the other
    // branch and only the link is removed.
    const fs::file_status st = entry.symlink_status();
    if (fs::is_directory(st)) {
      dirs.push_back(entry.path());
    } else {
      // Changing permissions follows links, so this is limited to real files; otherwise a link's
      // target would be altered.
      if (fs::is_regular_file(st)) ResetAttributes(entry.path());
      fs::remove(entry.path());
    }
  }
  for (const auto& d : dirs) DeleteDirectory(d.string());
  // remove refuses a folder that is not empty, so an entry created in the meantime makes this
  // throw.
  fs::remove(dirPath);
}

bool GameUtility::SafeWriteAllBytes(const std::string& outFile, std::span<const std::uint8_t> outBytes) {
  if (outFile.empty()) return false;
  try {
    WriteWholeFile(outFile, outBytes);
    return true;
  } catch (const std::exception& e) {
    Logger::LogError("SafeWriteAllBytes failed! path = {0} with err = {1}", outFile, e.what());
    return false;
  }
}

bool GameUtility::SafeWriteAllLines(const std::string& outFile, const std::vector<std::string>& outLines) {
  if (outFile.empty()) return false;
  try {
    std::string text;
    // The full text is built in memory so that the file is replaced by one write. An empty list
    // writes an empty file.
    for (const auto& line : outLines) (text += line) += '\n';
    WriteWholeFile(outFile, AsBytes(text));
    return true;
  } catch (const std::exception& e) {
    Logger::LogError("SafeWriteAllLines failed! path = {0} with err = {1}", outFile, e.what());
    return false;
  }
}

bool GameUtility::SafeWriteAllText(const std::string& outFile, const std::string& text) {
  if (outFile.empty()) return false;
  try {
    WriteWholeFile(outFile, AsBytes(text));
    return true;
  } catch (const std::exception& e) {
    Logger::LogError("SafeWriteAllText failed! path = {0} with err = {1}", outFile, e.what());
    return false;
  }
}

ByteArray GameUtility::SafeReadAllBytes(const std::string& inFile) {
  if (inFile.empty()) return ByteArray();
  try {
    RequireNoNul(inFile);
    // A missing file is an ordinary answer and is not logged; a file that exists but cannot be
    // opened or read is.
    if (!IsFile(inFile)) return ByteArray();
    return ReadWholeFile(inFile);
  } catch (const std::exception& e) {
    Logger::LogError("SafeReadAllBytes failed! path = {0} with err = {1}", inFile, e.what());
    return ByteArray();
  }
}

std::optional<std::vector<std::string>> GameUtility::SafeReadAllLines(const std::string& inFile) {
  if (inFile.empty()) return std::nullopt;
  try {
    RequireNoNul(inFile);
    if (!IsFile(inFile)) return std::nullopt;
    // An existing empty file gives an empty list, which differs from the missing result for an
    // absent file.
    return SplitLines(DecodeText(ReadWholeFile(inFile)));
  } catch (const std::exception& e) {
    Logger::LogError("SafeReadAllLines failed! path = {0} with err = {1}", inFile, e.what());
    return std::nullopt;
  }
}

std::optional<std::string> GameUtility::SafeReadAllText(const std::string& inFile) {
  if (inFile.empty()) return std::nullopt;
  try {
    RequireNoNul(inFile);
    if (!IsFile(inFile)) return std::nullopt;
    return DecodeText(ReadWholeFile(inFile));
  } catch (const std::exception& e) {
    Logger::LogError("SafeReadAllText failed! path = {0} with err = {1}", inFile, e.what());
    return std::nullopt;
  }
}

bool GameUtility::SafeClearDir(const std::string& folderPath) {
  if (folderPath.empty()) return true;
  try {
    RequireNoNul(folderPath);
    if (IsDir(folderPath)) DeleteDirectory(folderPath);
    // The folder itself was deleted along with its contents, so it is made anew here and does not
    // keep its former permission bits.
    fs::create_directories(folderPath);
    return true;
  } catch (const std::exception& e) {
    Logger::LogError("SafeClearDir failed! path = {0} with err = {1}", folderPath, e.what());
    return false;
  }
}

bool GameUtility::SafeDeleteDir(const std::string& folderPath) {
  if (folderPath.empty()) return true;
  try {
    RequireNoNul(folderPath);
    if (IsDir(folderPath)) DeleteDirectory(folderPath);
    return true;
  } catch (const std::exception& e) {
    Logger::LogError("SafeDeleteDir failed! path = {0} with err: {1}", folderPath, e.what());
    return false;
  }
}

bool GameUtility::SafeDeleteFile(const std::string& filePath) {
  if (filePath.empty()) return true;
  try {
    RequireNoNul(filePath);
    // Also true for a folder, which is no regular file: it is left in place.
    if (!IsFile(filePath)) return true;
    ResetAttributes(filePath);
    fs::remove(filePath);
    return true;
  } catch (const std::exception& e) {
    Logger::LogError("SafeDeleteFile failed! path = {0} with err: {1}", filePath, e.what());
    return false;
  }
}

bool GameUtility::SafeRenameFile(const std::string& sourceFileName, const std::string& destFileName) {
  if (sourceFileName.empty()) return false;
  try {
    RequireNoNul(sourceFileName);
    RequireNoNul(destFileName);
    if (!IsFile(sourceFileName)) return true;
    if (SameFile(sourceFileName, destFileName)) return true;  // already in place
    // Must come after the SameFile test. The answer is not examined: SafeDeleteFile logs its own
    // failure, and the rename below is tried either way and reports its own error.
    SafeDeleteFile(destFileName);
    ResetAttributes(sourceFileName);
    std::error_code ec;
    fs::rename(sourceFileName, destFileName, ec);
    // A rename cannot cross file systems, so the move becomes a copy and a delete. copy_file
    // throws on failure, so the source is removed only once the copy has succeeded.
    if (ec == std::errc::cross_device_link) {
      fs::copy_file(sourceFileName, destFileName, fs::copy_options::overwrite_existing);
      fs::remove(sourceFileName);
    } else if (ec) {
      throw fs::filesystem_error("cannot move", sourceFileName, destFileName, ec);
    }
    return true;
  } catch (const std::exception& e) {
    Logger::LogError("SafeRenameFile failed! path = {0} with err: {1}", sourceFileName, e.what());
    return false;
  }
}

bool GameUtility::SafeCopyFile(const std::string& fromFile, const std::string& toFile) {
  if (fromFile.empty()) return false;
  try {
    RequireNoNul(fromFile);
    RequireNoNul(toFile);
    if (!IsFile(fromFile)) return false;
    if (SameFile(fromFile, toFile)) return true;  // already a copy of itself
    // copy_file does not create missing parent folders. SafeRenameFile has no such step, so there
    // the destination folder must already exist.
    CheckFileAndCreateDirWhenNeeded(toFile);
    // Removing the old name first means that a destination linked to a file is replaced itself,
    // instead of the copy being written through the link into its target.
    SafeDeleteFile(toFile);
    fs::copy_file(fromFile, toFile, fs::copy_options::overwrite_existing);
    return true;
  } catch (const std::exception& e) {
    Logger::LogError("SafeCopyFile failed! formFile = {0}, toFile = {1}, with err = {2}", fromFile, toFile, e.what());
    return false;
  }
}

bool GameUtility::SafeCopyFileMobile(const std::string& fromUrl, const std::string& toFilePath,
                                     const std::function<void(float)>& progressCallback,
                                     const std::function<void()>& completeCallback) {
  try {
    RequireNoNul(fromUrl);
    RequireNoNul(toFilePath);
    auto request = engine::WebRequest::Get(fromUrl);
    request->SendWebRequest();
    // The worker thread carries the transfer; each poll waits a little for it and reports progress.
    do {
      // Blocks the calling thread in short waits and runs the progress callback on that same
      // thread, at least once even when the request finishes immediately.
      request->WaitForCompletion(std::chrono::milliseconds(10));
      if (progressCallback) progressCallback(request->progress());
    } while (!request->isDone());
    // Holds either the transfer error or, later, the write error; empty means success. It is a
    // copy, so it can still be logged after Dispose.
    std::string failure = request->error();
    if (failure.empty()) {
      // The inner try records a failed write instead of leaving the function, so that Dispose and
      // completeCallback still run.
      try {
        WriteWholeFile(toFilePath, request->bytes());
      } catch (const std::exception& e) {
        failure = e.what();
      }
    }
    request->Dispose();
    // Runs after failures too and receives no result, so callers must take success from the return
    // value.
    if (completeCallback) completeCallback();
    if (!failure.empty()) {
      Logger::LogError("SafeCopyFileMobile failed! fromUrl = {0}, toFilePath = {1}, with err = {2}", fromUrl,
                       toFilePath, failure);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    Logger::LogError("SafeCopyFileMobile failed! fromUrl = {0}, toFilePath = {1}, with err = {2}", fromUrl, toFilePath,
                     e.what());
    return false;
  }
}
