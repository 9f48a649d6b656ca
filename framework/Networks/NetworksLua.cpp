// Script access to the socket client: host.Networks.HjTcpNetwork(maxBytesOnceSent, maxReceiveBuffer)
// with the members of its base host.Networks.HjNetworkBase, and the socket it reports as ClientSocket.
// Handlers are Lua functions (nil clears one): OnConnect and OnClosed get (sender, result, msg),
// ReceivePkgHandle gets the packet as a Lua string (a copy; header included). They run inside
// UpdateNetwork under a protected call; a script error there is logged by the client like any failing
// handler. The functions are held as tracked script references, so an environment restart releases
// them. SendMessage takes a Lua string and sends a pooled copy of it.
#include "framework/Networks/NetworksLua.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "framework/Common/CustomDataStruct/StreamBufferPool.h"
#include "framework/Lua/LuaScriptFunction.h"
#include "framework/Networks/HjTcpNetwork.h"
#include "luabind/Luabind.h"

namespace {

using CustomDataStruct::ByteArray;
using Networks::HjNetworkBase;
using Networks::HjTcpNetwork;
using Networks::Socket;

// A Lua function held for the client, called with arguments pushed by `push`.
class ScriptHandler {
 public:
  ScriptHandler(lua_State* L, int idx) : fn_(std::make_shared<LuaScriptFunction>(L, idx)) {}
  void PushTo(lua_State* L) const { fn_->PushTo(L); }
  template <class PushArgs>
  void Call(int nargs, PushArgs&& push) const {
    lua_State* L = fn_->State();
    if (L == nullptr) throw std::runtime_error("the script handler has been released");
    luabind::detail::CallScope scope(L);
    fn_->PushTo(L);
    push(L);
    if (!scope.Call(nargs, 0)) throw scope.Error();
  }

 private:
  std::shared_ptr<LuaScriptFunction> fn_;
};

void PushSender(lua_State* L, HjNetworkBase* sender) {
  if (std::shared_ptr<HjNetworkBase> owned = sender ? sender->weak_from_this().lock() : nullptr) {
    luabind::PushShared(L, owned);
  } else {
    luabind::PushBorrowed(L, sender);
  }
}

struct ScriptConnectionHandler {
  ScriptHandler handler;
  void operator()(HjNetworkBase* sender, std::int32_t result, const std::string& msg) const {
    handler.Call(3, [&](lua_State* L) {
      PushSender(L, sender);
      lua_pushinteger(L, result);
      luabind::Push(L, msg);
    });
  }
};

struct ScriptPacketHandler {
  ScriptHandler handler;
  void operator()(const ByteArray& bytes) const {
    handler.Call(1, [&](lua_State* L) { luabind::PushBytes(L, bytes.data(), bytes.size()); });
  }
};

HjNetworkBase& Client(lua_State* L) { return luabind::Self<HjNetworkBase>(L, 1); }
HjTcpNetwork& Tcp(lua_State* L) { return luabind::Self<HjTcpNetwork>(L, 1); }

template <class Handler>
std::optional<Handler> HandlerArg(lua_State* L, int idx) {
  if (lua_isnil(L, idx)) return std::nullopt;
  luaL_checktype(L, idx, LUA_TFUNCTION);
  return Handler{ScriptHandler(L, idx)};
}

int TcpNew(lua_State* L) {
  luabind::PushShared(L, std::make_shared<HjTcpNetwork>(luabind::Get<int>(L, 1), luabind::Get<int>(L, 2)));
  return 1;
}

int Dispose(lua_State* L) {
  Client(L).Dispose();
  return 0;
}
int SetHostPort(lua_State* L) {
  Client(L).SetHostPort(std::string(luabind::CheckStringView(L, 2)), luabind::Get<int>(L, 3));
  return 0;
}
int Connect(lua_State* L) {
  Client(L).Connect();
  return 0;
}
int StartAllThread(lua_State* L) {
  Client(L).StartAllThread();
  return 0;
}
int StopAllThread(lua_State* L) {
  Client(L).StopAllThread();
  return 0;
}
int Close(lua_State* L) {
  Client(L).Close();
  return 0;
}
int UpdateNetwork(lua_State* L) {
  Client(L).UpdateNetwork();
  return 0;
}
int SendMessage(lua_State* L) {
  const std::string_view s = luabind::CheckStringView(L, 2);
  Client(L).SendMessage(CustomDataStruct::StreamBufferPool::DeepCopy(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())));
  return 0;
}
int IsConnect(lua_State* L) {
  luabind::Push(L, Client(L).IsConnect());
  return 1;
}
int GetStatus(lua_State* L) {
  luabind::Push(L, Client(L).getStatus());
  return 1;
}
int GetClientSocket(lua_State* L) {
  luabind::PushShared(L, Client(L).ClientSocket());
  return 1;
}

// Reads back the Lua function a handler property was set to (nil when unset or set by the host).
template <class Handler, class Value>
void PushHandler(lua_State* L, const Value& value) {
  if (const Handler* h = value.template target<Handler>()) {
    h->handler.PushTo(L);
  } else {
    lua_pushnil(L);
  }
}
int GetOnConnect(lua_State* L) {
  PushHandler<ScriptConnectionHandler>(L, Client(L).OnConnect());
  return 1;
}
int SetOnConnect(lua_State* L) {
  auto h = HandlerArg<ScriptConnectionHandler>(L, 2);
  Client(L).set_OnConnect(h ? Networks::ConnectionHandler(std::move(*h)) : nullptr);
  return 0;
}
int GetOnClosed(lua_State* L) {
  PushHandler<ScriptConnectionHandler>(L, Client(L).OnClosed());
  return 1;
}
int SetOnClosed(lua_State* L) {
  auto h = HandlerArg<ScriptConnectionHandler>(L, 2);
  Client(L).set_OnClosed(h ? Networks::ConnectionHandler(std::move(*h)) : nullptr);
  return 0;
}
int GetReceivePkgHandle(lua_State* L) {
  PushHandler<ScriptPacketHandler>(L, Client(L).ReceivePkgHandle());
  return 1;
}
int SetReceivePkgHandle(lua_State* L) {
  auto h = HandlerArg<ScriptPacketHandler>(L, 2);
  Client(L).set_ReceivePkgHandle(h ? Networks::PacketHandler(std::move(*h)) : nullptr);
  return 0;
}

int TcpStartConnectTimeoutThread(lua_State* L) {
  Tcp(L).StartConnectTimeoutThread();
  return 0;
}
int TcpStopConnectTimeoutThread(lua_State* L) {
  Tcp(L).StopConnectTimeoutThread();
  return 0;
}

int SocketConnected(lua_State* L) {
  luabind::Push(L, luabind::Self<Socket>(L, 1).Connected());
  return 1;
}
int SocketAvailable(lua_State* L) {
  luabind::Push(L, luabind::Self<Socket>(L, 1).Available());
  return 1;
}

}  // namespace

void RegisterNetworksLua(lua_State* L) {
  luabind::Class<Socket>(L, "Networks.Socket")
      .Property("Connected", SocketConnected)
      .Property("Available", SocketAvailable);
  luabind::Class<HjNetworkBase>(L, "Networks.HjNetworkBase")
      .Method("Dispose", Dispose)
      .Method("SetHostPort", SetHostPort)
      .Method("Connect", Connect)
      .Method("StartAllThread", StartAllThread)
      .Method("StopAllThread", StopAllThread)
      .Method("Close", Close)
      .Method("UpdateNetwork", UpdateNetwork)
      .Method("SendMessage", SendMessage)
      .Method("IsConnect", IsConnect)
      .Method("getStatus", GetStatus)
      .Property("ClientSocket", GetClientSocket)
      .Property("OnConnect", GetOnConnect, SetOnConnect)
      .Property("OnClosed", GetOnClosed, SetOnClosed)
      .Property("ReceivePkgHandle", GetReceivePkgHandle, SetReceivePkgHandle);
  luabind::Class<HjTcpNetwork>(L, "Networks.HjTcpNetwork")
      .Base<HjNetworkBase>()
      .Constructor(TcpNew)
      .Method("StartConnectTimeoutThread", TcpStartConnectTimeoutThread)
      .Method("StopConnectTimeoutThread", TcpStopConnectTimeoutThread);
}
