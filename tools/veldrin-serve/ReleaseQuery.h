// ReleaseQuery: the update query of veldrin-serve over a folder of releases (veldrin-pack --release).
// A release is a subfolder of RELEASES named by a plain version (BuildUtils::IsPlainVersion) that holds
// "update_reply.json". The query is answered with the current release's reply file as it stands, read
// at every query: the release given, or else the newest one found (by the client's version comparison),
// so a release published while the server runs is served from its next query on. Without such a
// release the query is answered 503 with a one-line reason. The releases' folders themselves are served
// as files by the DevServer whose root is RELEASES.
// Any thread (reads the file system only).
#pragma once

#include <string>

#include "tools/veldrin-serve/DevServer.h"

namespace veldrin::serve {

inline constexpr const char* kReleaseReplyFile = "update_reply.json";

// The newest release in `releases`, "" when there is none.
std::string NewestRelease(const std::string& releases);

// The reply for the query: `current` (a plain version; empty: the newest release) from `releases`.
DevServer::Reply ReleaseReply(const std::string& releases, const std::string& current);

// Routes the update query on `server` (before its Start) to ReleaseReply.
void AddReleaseQuery(DevServer& server, std::string releases, std::string current);

}  // namespace veldrin::serve
