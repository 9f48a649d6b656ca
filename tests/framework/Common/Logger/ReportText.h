// Report texts as the logger builds them, for the logger's tests.
#pragma once

#include <string>
#include <vector>

#include "engine/core/SystemInfo.h"

namespace report_text {

// The report line of `message` with every context field at its initial value.
inline std::string Line(const std::string& message) {
  return "clientversion: uid:  device:" + engine::SystemInfo::deviceModel() + "/" +
         engine::SystemInfo::deviceUniqueIdentifier() +
         " ip: platname: platChannel:outnet scenename:Launch debug_build_ver:ZEB_ALPHA_1 \n " + message + " ";
}

// The message part of one report line (after the context's " \n ", without the closing blank).
inline std::string MessageOf(const std::string& line) {
  const std::size_t at = line.find(" \n ");
  if (at == std::string::npos || line.size() < at + 4) return line;
  return line.substr(at + 3, line.size() - at - 4);
}

// The messages of a post body: report lines each followed by " | \n".
inline std::vector<std::string> MessagesOfBody(const std::string& body) {
  std::vector<std::string> out;
  const std::string end = " | \n";
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t next = body.find(end, at);
    if (next == std::string::npos) {
      out.push_back("<unterminated> " + body.substr(at));
      break;
    }
    out.push_back(MessageOf(body.substr(at, next - at)));
    at = next + end.size();
  }
  return out;
}

}  // namespace report_text
