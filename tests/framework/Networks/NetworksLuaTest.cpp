// The socket client as the scripts drive it: constructed, handled and pumped from Lua against a real
// TCP server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/common/TcpTestServer.h"
#include "tests/framework/Lua/LuaFixture.h"

namespace {

using testing_support::TcpTestServer;

// Takes one client through a whole session from Lua: connect, receive, send, a handler that fails,
// close. The script keeps `client`, `events` and `packets` as globals, so every later Run and Eval
// works on the same objects. Handlers append to the two tables while the script pumps
// UpdateNetwork, so each step pumps until a table has grown and only then checks what is in it.
class NetworksLuaTest : public LuaFixture {
 protected:
  // The destructor body runs before the members are destroyed, so the client is disposed while
  // `server` still exists. The `if client` guard covers a script that failed before creating one.
  ~NetworksLuaTest() override { Run("if client then client:Dispose(); client = nil end; collectgarbage()"); }

  // Calls client:UpdateNetwork() from Lua until `expr` is true.
  bool PumpUntil(const std::string& expr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      Run("client:UpdateNetwork()");
      if (Eval(expr) == "true") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  TcpTestServer server;
};

TEST_F(NetworksLuaTest, ScriptConnectsReceivesSendsAndCloses) {
  Run(R"(
    events, packets = {}, {}
    client = host.Networks.HjTcpNetwork(1024, 4096)
    onConnect = function(sender, result, msg)
      events[#events + 1] = "connect " .. result .. " " .. msg .. " " .. tostring(sender == client)
    end
    client.OnConnect = onConnect
    client.OnClosed = function(sender, result, msg) events[#events + 1] = "closed " .. result .. " " .. msg end
    client.ReceivePkgHandle = function(bytes) packets[#packets + 1] = bytes end
    client:SetHostPort("127.0.0.1", )" +
      std::to_string(server.port()) + R"()
    client:Connect()
  )");
  ASSERT_TRUE(PumpUntil("#events == 1"));
  EXPECT_EQ(Eval("events[1]"), "connect 0 Connect successfully true");
  EXPECT_EQ(Eval("client:IsConnect()"), "true");
  EXPECT_EQ(Eval("client:getStatus()"), "2");
  EXPECT_EQ(Eval("client.OnConnect == onConnect"), "true");
  EXPECT_EQ(Eval("client.ClientSocket.Connected"), "true");
  ASSERT_TRUE(server.WaitForConnections(1));

  const TcpTestServer::Bytes packet = TcpTestServer::Packet(TcpTestServer::Bytes{'h', 'i', 0, '!'});
  ASSERT_TRUE(server.Send(0, packet));
  ASSERT_TRUE(PumpUntil("#packets == 1"));
  // The length field counts its own four bytes: 4 + 4 body bytes = 8. The doubled backslashes
  // leave the escapes to Lua, so the zero inside the body is compared too.
  EXPECT_EQ(Eval("packets[1] == '\\0\\0\\0\\8hi\\0!'"), "true");

  Run("client:SendMessage('\\0\\0\\0\\6ok')");
  ASSERT_TRUE(server.WaitForReceived(0, 6));
  EXPECT_EQ(server.Received(0), (TcpTestServer::Bytes{0, 0, 0, 6, 'o', 'k'}));

  // A script error in a handler is logged and the client goes on.
  Run("client.ReceivePkgHandle = function() error('script handler broke') end");
  ASSERT_TRUE(server.Send(0, packet));
  // Available is also 0 before the bytes arrive, so this alone does not prove the handler ran; the
  // loop below keeps pumping until the error is logged.
  ASSERT_TRUE(PumpUntil("client.ClientSocket.Available == 0"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Logged("script handler broke") && std::chrono::steady_clock::now() < deadline) Run("client:UpdateNetwork()");
  EXPECT_TRUE(Logged("Got the fucking exception :"));
  EXPECT_TRUE(Logged("script handler broke"));

  Run("client.ReceivePkgHandle = nil; client:Close()");
  ASSERT_TRUE(PumpUntil("#events == 2"));
  EXPECT_EQ(Eval("events[2]"), "closed -5 Disconnected!");
  EXPECT_EQ(Eval("client.ClientSocket"), "nil");
  EXPECT_EQ(Eval("client.ReceivePkgHandle"), "nil");
}

}  // namespace
