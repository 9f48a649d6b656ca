// BuildUtils: the names of the version and update files, and the one version comparison of the client.
// A version text is three or more decimal integers separated by "." ("1.0.3"); only the first three take
// part in a comparison. Stateless; any thread (a failed parse queues an error report, which Logger
// allows from any thread).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class BuildUtils {
 public:
  static constexpr const char* AppVersionFileName = "app_version.bytes";
  static constexpr const char* ResVersionFileName = "res_version.bytes";
  static constexpr const char* NoticeVersionFileName = "notice_version.bytes";
  static constexpr const char* ChannelNameFileName = "channel_name.bytes";
  static constexpr const char* AssetBundlesSizeFileName = "assetbundls_size.bytes";
  static constexpr const char* UpdateNoticeFileName = "update_notice.bytes";
  static constexpr const char* ManifestBundleName = "AssetBundles";

  // True when targetVersion is strictly newer than sourceVersion. A text with fewer than three
  // "."-separated pieces answers false silently; a piece among the first three that is no 32-bit
  // decimal integer (white space around it and a leading sign are accepted) answers false and reports
  // "parse version error. clientversion: <source> serverversion: <target>" with the failure's message
  // and the stack of the failed parse.
  static bool CheckIsNewVersion(std::string_view sourceVersion, std::string_view targetVersion);

  // True when `version` is three or more pieces of decimal digits only (each a 32-bit number), joined by
  // ".", 64 characters at most: a version that compares without error and can name a folder or an
  // address segment as it stands ("1.0.3"; not " 1.0.3", "+1.0.3", "1.0", "1..0", "1.0.3/x").
  static bool IsPlainVersion(std::string_view version);

  // A 32-bit signed decimal integer, white space around it and one leading sign accepted; nothing on
  // failure, with the reason in `error` when given.
  static std::optional<std::int32_t> ParseInt32(std::string_view text, std::string* error = nullptr);
};
