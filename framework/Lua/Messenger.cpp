/*
 * Keeps one process-wide table from event name to handler chain, and changes or walks it through
 * static methods. Adding a listener and marking an event go through S(), which also provides the
 * scene helper, while removals, broadcasts and cleanup use Raw() and leave the scene alone. An
 * entry takes its type from its handlers and is erased once removals empty its chain. Broadcasts
 * walk a copy of the chain, so handlers may add or remove listeners as they run.
 */
#include "framework/Lua/Messenger.h"

#include <algorithm>

#include "engine/core/Console.h"
#include "engine/core/Handle.h"
#include "engine/core/Player.h"
#include "framework/Common/CompositeFormat.h"
#include "framework/Lua/MessengerHelper.h"

struct Messenger::State {
  engine::Handle<MessengerHelper> messengerHelper;
  const engine::Player* helperPlayer = nullptr;  // compared only, never dereferenced
  std::map<std::string, Entry> eventTable;
  std::vector<std::string> permanentMessages;
};

Messenger::State& Messenger::Raw() {
  static State* const state = new State;  // lives until the process ends, like the table it holds
  return *state;
}

Messenger::State& Messenger::S() {
  State* state = &Raw();
  // The helper's object lives in the running player's scene; a new player (a test, a restart of the
  // runner) gets a new helper on the next listener. Lookups and removals never create one, so they
  // are safe while a player is being torn down.
  const engine::Player* current = &engine::Player::Current();
  if (!state->messengerHelper || state->helperPlayer != current) {
    state->messengerHelper.reset(MessengerHelper::Create());
    // If creation fails, the handle stays empty and the next call tries again, even though the
    // player is already recorded.
    state->helperPlayer = current;
  }
  return *state;
}

void Messenger::OnListenerAdding(const std::string& eventType, const DelegatePtr& listenerBeingAdded) {
  auto& table = S().eventTable;
  auto it = table.find(eventType);
  if (it == table.end()) it = table.emplace(eventType, Entry{}).first;
  const Entry& e = it->second;
  // A null type belongs to an entry without handlers and accepts any signature. A refused handler
  // changes nothing, because a set type means the entry was already there.
  if (e.type && listenerBeingAdded && e.type != listenerBeingAdded->type()) {
    throw ListenerException(veldrin::FormatWith(
        "Attempting to add listener with inconsistent signature for event type {0}. Current listeners have type "
        "{1} and listener being added has type {2}",
        eventType, e.type->Name(), listenerBeingAdded->type()->Name()));
  }
}

void Messenger::AddListener(const std::string& eventType, const DelegatePtr& handler) {
  OnListenerAdding(eventType, handler);
  if (!handler) return;
  Entry& e = S().eventTable[eventType];
  e.type = handler->type();
  e.chain.push_back(handler);
}

void Messenger::RemoveListener(const std::string& eventType, const DelegatePtr& handler) {
  auto& table = Raw().eventTable;
  auto it = table.find(eventType);
  if (it == table.end()) return;
  Entry& e = it->second;
  if (handler && e.type && handler->type() != e.type) {
    throw std::invalid_argument("Unable to cast object of type '" + handler->type()->Name() + "' to type '" +
                                e.type->Name() + "'.");
  }
  // The last occurrence goes, as when one of several equal handlers is taken off a chain.
  auto r = std::find(e.chain.rbegin(), e.chain.rend(), handler);
  // For the chain a, b, a and handler a, r stands on the third element; next(r).base() turns it
  // into the forward iterator to that same element, so a, b remains. Plain r.base() would be one
  // past it.
  if (r != e.chain.rend()) e.chain.erase(std::next(r).base());
  if (e.chain.empty()) e.type = nullptr;
  // This can erase the entry, so e and it must not be used afterwards.
  OnListenerRemoved(eventType);
}

void Messenger::OnListenerRemoved(const std::string& eventType) {
  auto& table = Raw().eventTable;
  auto it = table.find(eventType);
  if (it != table.end() && it->second.chain.empty()) table.erase(it);
}

void Messenger::BroadcastValues(const std::string& eventType, std::span<const HostValue> args) {
  const Entry* e = Find(eventType);
  if (!e) return;
  // No C++ argument types are known here to compare with the entry's type; a mismatch surfaces
  // when a handler checks the values in Invoke.
  if (e->chain.empty()) throw CreateBroadcastSignatureException(eventType);
  const std::vector<DelegatePtr> chain = e->chain;
  for (const DelegatePtr& d : chain) d->Invoke(args);
}

Messenger::BroadcastException Messenger::CreateBroadcastSignatureException(const std::string& eventType) {
  return BroadcastException(veldrin::FormatWith(
      "Broadcasting message \"{0}\" but listeners have a different signature than the broadcaster.", eventType));
}

void Messenger::MarkAsPermanent(const std::string& eventType) {
  auto& p = S().permanentMessages;
  if (std::find(p.begin(), p.end(), eventType) == p.end()) p.push_back(eventType);
}

void Messenger::Cleanup() {
  State& s = Raw();
  // Names are collected first, since erasing inside the range loop would invalidate its iterator.
  std::vector<std::string> toRemove;
  for (const auto& [name, entry] : s.eventTable) {
    if (std::find(s.permanentMessages.begin(), s.permanentMessages.end(), name) == s.permanentMessages.end())
      toRemove.push_back(name);
  }
  for (const auto& name : toRemove) s.eventTable.erase(name);
}

// Erases the event even when it is marked permanent; the mark itself stays and covers the name
// again once listeners return.
void Messenger::RemovedUIMgrOnBroad(const std::string& eventType) { Raw().eventTable.erase(eventType); }

void Messenger::PrintEventTable() {
  engine::Console::Write(engine::LogType::Log, "\t\t\t=== MESSENGER PrintEventTable ===");
  for (const auto& [name, entry] : Raw().eventTable) {
    engine::Console::Write(engine::LogType::Log,
                           "\t\t\t" + name + "\t\t" + (entry.type ? entry.type->Name() : std::string()));
  }
  engine::Console::Write(engine::LogType::Log, "\n");
}

const Messenger::Entry* Messenger::Find(const std::string& eventType) {
  auto& table = Raw().eventTable;
  auto it = table.find(eventType);
  return it == table.end() ? nullptr : &it->second;
}

const std::map<std::string, Messenger::Entry>& Messenger::eventTable() { return Raw().eventTable; }
const std::vector<std::string>& Messenger::permanentMessages() { return Raw().permanentMessages; }
MessengerHelper* Messenger::messengerHelper() { return S().messengerHelper.get(); }

// Depends on the script functions having been released first: a handler that still reads as alive
// stays on its chain.
void Messenger::DropDeadListeners() {
  auto& table = Raw().eventTable;
  for (auto it = table.begin(); it != table.end();) {
    auto& chain = it->second.chain;
    std::erase_if(chain, [](const DelegatePtr& d) { return d && !d->Alive(); });
    it = chain.empty() ? table.erase(it) : std::next(it);
  }
}
