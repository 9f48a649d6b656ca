// Messenger: the process-wide publish/subscribe table. Listeners subscribe to an event by name; a
// broadcast calls every listener of that name, in the order they were added. The first listener of an
// event fixes its signature (its exact Callback type); a listener or a broadcast of another signature is
// refused with a ListenerException or a BroadcastException. Events not marked permanent lose all of
// their listeners after every scene load (MessengerHelper calls Cleanup).
// The state is created on first use and lives until the process ends; the "MessengerHelper" scene
// object is created with the first listener (again for each new player). Main thread only; no locks. A listener's own
// exception propagates to the broadcaster and the listeners after it are not called.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/Lua/Callback.h"

class MessengerHelper;

class Messenger {
 public:
  class BroadcastException : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };
  class ListenerException : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // One event: its handler type (null while transiently empty) and the chain of handlers.
  struct Entry {
    const HostType* type = nullptr;
    std::vector<DelegatePtr> chain;
  };

  template <class... A>
  static void AddListener(const std::string& eventType, const Callback<A...>& handler) {
    AddListener(eventType, handler.delegate());
  }
  template <class... A>
  static void RemoveListener(const std::string& eventType, const Callback<A...>& handler) {
    RemoveListener(eventType, handler.delegate());
  }
  // The type-erased forms (used by the script façade): the handler's own type is its signature.
  static void AddListener(const std::string& eventType, const DelegatePtr& handler);
  // A handler of another type than the event's fails with std::invalid_argument.
  static void RemoveListener(const std::string& eventType, const DelegatePtr& handler);

  // Calls the event's chain with the arguments, whose C++ types declare the broadcast's signature.
  template <class... A>
  static void Broadcast(const std::string& eventType, const A&... args);
  // Calls the chain with values (each handler checks them against its parameter types); no entry: nothing.
  static void BroadcastValues(const std::string& eventType, std::span<const HostValue> args);

  static void MarkAsPermanent(const std::string& eventType);
  static void Cleanup();
  static void RemovedUIMgrOnBroad(const std::string& eventType);
  static void PrintEventTable();
  static void OnListenerAdding(const std::string& eventType, const DelegatePtr& listenerBeingAdded);
  static void OnListenerRemoved(const std::string& eventType);
  static BroadcastException CreateBroadcastSignatureException(const std::string& eventType);
  // Takes every handler whose script function was released off its chain (events left empty go), so a
  // closed script environment leaves no listeners behind.
  static void DropDeadListeners();

  // Read access: null when the event has no entry.
  static const Entry* Find(const std::string& eventType);
  static const std::map<std::string, Entry>& eventTable();
  static const std::vector<std::string>& permanentMessages();
  static MessengerHelper* messengerHelper();

 private:
  struct State;
  static State& Raw();
  static State& S();  // also makes sure the helper lives in the current player's scene
};

template <class... A>
void Messenger::Broadcast(const std::string& eventType, const A&... args) {
  const Entry* e = Find(eventType);
  if (!e) return;
  if (e->type != Callback<A...>::Type() || e->chain.empty()) throw CreateBroadcastSignatureException(eventType);
  const std::vector<DelegatePtr> chain = e->chain;  // listeners may change the table while running
  for (const DelegatePtr& h : chain) Callback<A...>{h}(args...);
}
