// IPv6SupportMidleware: chooses the address and address family a TCP connection is made with.
// Stateless; any thread. The resolver (GetIPv6) answers "<address>&&<kind>" with kind "ipv4" or
// "ipv6"; this one always answers the host unchanged with "&&ipv4", so the connection family is IPv4
// unless a resolver that knows better takes its place.
#pragma once

#include <string>

#include "framework/Networks/AddressFamily.h"

namespace Networks {

class IPv6SupportMidleware {
 public:
  static std::string GetIPv6(const std::string& host, const std::string& port);
  // The address and family to connect to `serverIp` with.
  static void getIPType(const std::string& serverIp, const std::string& serverPorts, std::string& newServerIp,
                        AddressFamily& ipType);
  // How getIPType reads a resolver answer: "<address>&&ipv6" gives that address and IPv6; any other
  // answer (empty, without "&&", or of kind "ipv4") gives `serverIp` and IPv4.
  static void ApplyResolverAnswer(const std::string& answer, const std::string& serverIp, std::string& newServerIp,
                                  AddressFamily& ipType);
};

}  // namespace Networks
