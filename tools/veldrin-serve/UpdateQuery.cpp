/*
 * Answers the client's update check, either with a prepared file or with JSON put together from
 * the options and the served folder. AddUpdateQuery hangs BuildUpdateReply on the server as a
 * route handler, so files are read again at each query and an edited version file shows without a
 * restart. No state is kept between queries.
 */
#include "tools/veldrin-serve/UpdateQuery.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace veldrin::serve {

namespace {

// Version files are one short line; anything longer is not a version file.
constexpr std::uintmax_t kMaxVersionFile = 256;

std::optional<std::string> ReadFile(const std::filesystem::path& path, std::uintmax_t limit) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // A missing file and an oversized one look alike to the caller; a version file of 256 bytes
  // passes, one of 257 does not.
  if (ec || size > limit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  // For " 1.2\n" first is 1 and the last kept index 3, so 3 - 1 + 1 = 3 characters remain.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

DevServer::Reply BuildUpdateReply(const UpdateReplyOptions& o, const std::string& root, const std::string& baseUrl) {
  if (!o.replyFile.empty()) {
    std::optional<std::string> body = ReadFile(o.replyFile, 1 << 20);
    if (!body) return {500, "cannot read " + o.replyFile, "text/plain"};
    return {200, *body, "application/json"};
  }
  const std::filesystem::path res = std::filesystem::path(root) / o.resPath;
  auto version = [&](const std::string& given, const char* file) -> std::string {
    if (!given.empty()) return given;
    return Trim(ReadFile(res / file, kMaxVersionFile).value_or(""));
  };
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  w.StartObject();
  auto key = [&](const char* name, const std::string& value) {
    if (value.empty()) return;
    w.Key(name);
    w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
  };
  key("app_version", version(o.appVersion, "app_version.bytes"));
  key("res_version", version(o.resVersion, "res_version.bytes"));
  key("res", baseUrl + o.resPath);
  w.Key("is_open");
  w.Int(o.open ? 1 : 0);
  key("close_title", o.closeTitle);
  key("close_content", o.closeContent);
  w.EndObject();
  return {200, out.GetString(), "application/json"};
}

void AddUpdateQuery(DevServer& server, UpdateReplyOptions options, std::string root) {
  // The base address is asked for inside the handler because routes are added before Start, when a
  // port given as 0 is not yet settled.
  server.Route(kQueryPath, [&server, options = std::move(options), root = std::move(root)](const auto&) {
    return BuildUpdateReply(options, root, server.baseUrl());
  });
}

}  // namespace veldrin::serve
