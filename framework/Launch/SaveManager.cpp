/*
 * Stores each entry as a JSON object holding both identifier and value, and returns the value only
 * if the stored identifier equals the one asked for. Saving and loading both go through EntryPath,
 * so they meet at the same file. Nothing is cached: each load or save goes to disk.
 */
#include "framework/Launch/SaveManager.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/core/Application.h"
#include "framework/Common/Logger.h"
#include "framework/Launch/SaveEntryName.h"

namespace {

constexpr const char* kIdentifierKey = "identifier";
constexpr const char* kValueKey = "value";

}  // namespace

std::filesystem::path SaveManager::EntryPath(std::string_view path) {
  return std::filesystem::path(engine::Application::persistentDataPath()) / SaveEntryName::For(path);
}

std::string SaveManager::LoadData(std::string_view path) {
  std::ifstream in(EntryPath(path), std::ios::binary);
  if (!in) return "";
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) return "";
  // Long identifiers share a hashed name form; the stored identifier tells whose entry this is.
  const rapidjson::Document& read = doc;
  const auto id = read.FindMember(kIdentifierKey);
  // Explicit lengths are used so that an identifier containing a NUL byte is compared whole.
  if (id == read.MemberEnd() || !id->value.IsString() ||
      std::string_view(id->value.GetString(), id->value.GetStringLength()) != path)
    return "";
  const auto value = read.FindMember(kValueKey);
  if (value == read.MemberEnd() || !value->value.IsString()) return "";
  return std::string(value->value.GetString(), value->value.GetStringLength());
}

void SaveManager::SaveData(std::string_view path, std::string_view data) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key(kIdentifierKey);
  writer.String(path.data(), static_cast<rapidjson::SizeType>(path.size()));
  writer.Key(kValueKey);
  writer.String(data.data(), static_cast<rapidjson::SizeType>(data.size()));
  writer.EndObject();

  const std::filesystem::path target = EntryPath(path);
  std::filesystem::path side = target;
  // The side file sits beside its target, so the rename stays within one folder and never has to
  // cross file systems.
  side += ".tmp";
  std::error_code ec;
  // The error is not tested here: without the folder, opening the side file fails and is reported
  // below.
  std::filesystem::create_directories(target.parent_path(), ec);
  {
    std::ofstream out(side, std::ios::binary | std::ios::trunc);
    out.write(buffer.GetString(), static_cast<std::streamsize>(buffer.GetSize()));
    // Closing before the test flushes buffered data, so a full disk shows in the stream state
    // before the old entry is replaced.
    out.close();
    if (!out) {
      std::filesystem::remove(side, ec);
      Logger::LogError("SaveManager: cannot write the entry {0}", target.string());
      return;
    }
  }
  std::filesystem::rename(side, target, ec);
  if (ec) {
    std::filesystem::remove(side, ec);
    Logger::LogError("SaveManager: cannot write the entry {0}", target.string());
  }
}

void SaveManager::QuitGame() { engine::Application::Quit(); }
