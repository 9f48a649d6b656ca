// AddressFamily: the address family a TCP connection is made with.
#pragma once

namespace Networks {

enum class AddressFamily { InterNetwork, InterNetworkV6 };

}  // namespace Networks
