// veldrin-serve's options of the platform services (PlatformServices), kept beside them.
#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <string>

#include "tools/veldrin-serve/PlatformServices.h"

namespace veldrin::serve {

// The options write straight into `c` and `port`, so both must outlive the parse; an option that
// is not given leaves the value the caller put there.
inline void AddPlatformOptions(CLI::App& app, PlatformServices::Config& c, int& port) {
  app.add_option("--platform-port", port,
                 "serve the local login, play-time, review and ad services on this port of 127.0.0.1 "
                 "(0: any free port; default: not served)")
      ->check(CLI::Range(0, 65535));
  app.add_option("--client-id", c.clientId, "the only client id logins are granted for (default: any)");
  app.add_flag("--auto-approve", c.autoApprove, "approve every login code as soon as it is issued");
  app.add_flag("--refuse-logins", c.refuseLogins, "approving a login code refuses it");
  app.add_flag("--profile-fails", c.profileFails, "the user profile answers 401");
  app.add_flag("--minor", c.minor, "the account is a minor's (play-time and night rules apply)");
  // There is no range check: with 0, the first heartbeat of a playing minor already ends the play,
  // since the limit is compared with >=.
  app.add_option("--minor-play-seconds", c.minorPlaySeconds, "play time of a minor before code 1030");
  // The word is swapped for its Night value while parsing, and one that is not in the map is a
  // parse error.
  app.add_option("--night", c.night, "night rule for minors: auto (22:00-08:00 local), on, off")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, PlatformServices::Night>{{"auto", PlatformServices::Night::Auto},
                                                         {"on", PlatformServices::Night::On},
                                                         {"off", PlatformServices::Night::Off}}));
  app.add_flag("--cancel-real-name", c.cancelRealName, "identity start-up answers 9002");
  // The leading ! makes this a negative flag: giving it stores false in reviewOpens, which
  // otherwise keeps its default of true.
  app.add_flag("!--review-fails", c.reviewOpens, "the review page does not open");
  app.add_flag("--ads-init-fails", c.adsInitFails, "ad SDK initialisation fails");
  app.add_flag("--eu", c.userInEu, "the user is located in the EU");
  app.add_option("--ad-fill", c.adFillPercent, "percent of ad loads that are filled")->check(CLI::Range(0, 100));
  app.add_flag("--ad-play-fails", c.adPlayFails, "a played advertisement fails instead of rewarding");
  app.add_option("--ad-duration-ms", c.adDurationMs, "simulated playback time of an advertisement")
      ->check(CLI::Range(0, 60000));
}

}  // namespace veldrin::serve
