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

// A handler as a property value: a Lua function (nil, handled as an empty optional, clears it).
template <class Handler>
struct HandlerConvert {
  static Handler Get(lua_State* L, int idx) {
    luaL_checktype(L, idx, LUA_TFUNCTION);
    return Handler{ScriptHandler(L, idx)};
  }
  static void Push(lua_State* L, const Handler& h) { h.handler.PushTo(L); }
};

}  // namespace

template <>
struct luabind::Convert<ScriptConnectionHandler> : HandlerConvert<ScriptConnectionHandler> {
  static constexpr const char* script = "function(Networks.HjNetworkBase, integer, string)";
};
template <>
struct luabind::Convert<ScriptPacketHandler> : HandlerConvert<ScriptPacketHandler> {
  static constexpr const char* script = "function(bytes)";
};

namespace {

void SendMessage(HjNetworkBase& c, std::string_view bytes) {
  c.SendMessage(CustomDataStruct::StreamBufferPool::DeepCopy(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

// A handler property reads back the Lua function it was set to (nil when unset or set by the host).
template <class Handler, auto Get>
std::optional<Handler> HandlerOf(const HjNetworkBase& c) {
  const auto value = (c.*Get)();
  if (const Handler* h = value.template target<Handler>()) return *h;
  return std::nullopt;
}
template <class Handler, auto Set>
void SetHandler(HjNetworkBase& c, std::optional<Handler> h) {
  if (h) return (c.*Set)(std::move(*h));
  (c.*Set)(nullptr);
}
#define VELDRIN_HANDLER(name, Handler) \
  .Property<&HandlerOf<Handler, &HjNetworkBase::name>, &SetHandler<Handler, &HjNetworkBase::set_##name>>(#name)

}  // namespace

void RegisterNetworksLua(lua_State* L) {
  luabind::Class<Socket>(L, "Networks.Socket")
      .Property<&Socket::Connected>("Connected")
      .Property<&Socket::Available>("Available");
  luabind::Class<HjNetworkBase>(L, "Networks.HjNetworkBase")
      .Method<&HjNetworkBase::Dispose>("Dispose")
      .Method<&HjNetworkBase::SetHostPort>("SetHostPort")
      .Method<&HjNetworkBase::Connect>("Connect")
      .Method<&HjNetworkBase::StartAllThread>("StartAllThread")
      .Method<&HjNetworkBase::StopAllThread>("StopAllThread")
      .Method<&HjNetworkBase::Close>("Close")
      .Method<&HjNetworkBase::UpdateNetwork>("UpdateNetwork")
      .Method<&SendMessage>("SendMessage")
      .Method<&HjNetworkBase::IsConnect>("IsConnect")
      .Method<&HjNetworkBase::getStatus>("getStatus")
      .Property<&HjNetworkBase::ClientSocket>("ClientSocket") VELDRIN_HANDLER(OnConnect, ScriptConnectionHandler)
          VELDRIN_HANDLER(OnClosed, ScriptConnectionHandler) VELDRIN_HANDLER(ReceivePkgHandle, ScriptPacketHandler);
  luabind::Class<HjTcpNetwork>(L, "Networks.HjTcpNetwork")
      .Base<HjNetworkBase>()
      .Constructor<int, int>()
      .Method<&HjTcpNetwork::StartConnectTimeoutThread>("StartConnectTimeoutThread")
      .Method<&HjTcpNetwork::StopConnectTimeoutThread>("StopConnectTimeoutThread");
}
#undef VELDRIN_HANDLER
