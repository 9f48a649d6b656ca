// Helper: the cache cleanup of the custom data structures and a type-name shortener.
// Cleanup() runs BetterDelegate::Cleanup, BetterStringBuilder::Cleanup, ValueObject::Cleanup and
// ObjPoolBase::Cleanup in this order (main thread, after a scene load: the text cache is main-thread
// only). HandleTypeFullName is pure and callable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace CustomDataStruct {

class Helper {
 public:
  // Creates the CustomDataStructHelper scene object (which runs Cleanup after every scene load) if
  // there is none. Main thread.
  static void Startup();
  static void Cleanup();
  // Splits at every ","; drops pieces that contain "Assembly", "mscorlib", "Version" or "Culture"; of a
  // piece that contains "PublicKeyToken" keeps only the part from its first "]" on (drops it when it
  // has none); joins the kept pieces without separators.
  static std::string HandleTypeFullName(std::string_view name);
};

}  // namespace CustomDataStruct
