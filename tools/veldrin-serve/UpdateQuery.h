// UpdateQuery: the update-server query of veldrin-serve. GET kQueryPath (any query parameters) is
// answered with the JSON reply the client's update check reads:
//   {"app_version": A, "res_version": R, "res": URL, "is_open": 1 | 0, "close_title": T, "close_content": C}
// built from the options: the versions default to the served resource folder's own "app_version.bytes"
// and "res_version.bytes" (read at every query, trimmed; left out when absent), "res" to the server's
// base address followed by resPath. closeTitle/closeContent are left out when empty. With replyFile the
// reply is that file's bytes as they stand (any JSON, or none, for trying the client's error paths),
// read at every query; a file that cannot be read is answered 500.
#pragma once

#include <string>

#include "tools/veldrin-serve/DevServer.h"

namespace veldrin::serve {

inline constexpr const char* kQueryPath = "gameapi/app/quessor/api/app_version/checkgame/index.php";

struct UpdateReplyOptions {
  std::string replyFile;                  // the reply as it stands; empty: built from the fields below
  std::string appVersion;                 // empty: from the served folder
  std::string resVersion;                 // empty: from the served folder
  std::string resPath = "AssetBundles/";  // under the served root, ends with "/"
  bool open = true;
  std::string closeTitle;
  std::string closeContent;
};

// The reply body for a server whose root is `root` and base address `baseUrl` (ends with "/").
DevServer::Reply BuildUpdateReply(const UpdateReplyOptions& options, const std::string& root,
                                  const std::string& baseUrl);

// Routes kQueryPath on `server` (before its Start), with the reply built at each query.
void AddUpdateQuery(DevServer& server, UpdateReplyOptions options, std::string root);

}  // namespace veldrin::serve
