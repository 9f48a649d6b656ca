/*
 * Turns a server host into the address and family for the connect by building a resolver answer
 * string and then parsing it, keeping no state between calls.
 */
#include "framework/Networks/IPv6SupportMidleware.h"

#include <vector>

namespace Networks {

std::string IPv6SupportMidleware::GetIPv6(const std::string& host, const std::string& /*port*/) {
  return host + "&&ipv4";
}

void IPv6SupportMidleware::getIPType(const std::string& serverIp, const std::string& serverPorts,
                                     std::string& newServerIp, AddressFamily& ipType) {
  ApplyResolverAnswer(GetIPv6(serverIp, serverPorts), serverIp, newServerIp, ipType);
}

void IPv6SupportMidleware::ApplyResolverAnswer(const std::string& answer, const std::string& serverIp,
                                               std::string& newServerIp, AddressFamily& ipType) {
  // Both outputs get the IPv4 fallback first, so the early return and an unmatched kind leave them
  // set.
  ipType = AddressFamily::InterNetwork;
  newServerIp = serverIp;
  if (answer.empty()) return;
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = answer.find("&&", from);
    pieces.push_back(answer.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    // Skips the two separator characters: for "host&&ipv6", `at` is 4 and the next piece starts at
    // 6.
    from = at + 2;
  }
  // Pieces after the second are ignored.
  if (pieces.size() >= 2 && pieces[1] == "ipv6") {
    newServerIp = pieces[0];
    ipType = AddressFamily::InterNetworkV6;
  }
}

}  // namespace Networks
