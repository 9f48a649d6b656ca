// Singleton<T>: base of the game-wide managers that need no scene object.
//
// T is the derived class; it must be default-constructible by this base (a public constructor, or a
// friend declaration). instance() creates the object on first use and runs its Init() once; Release()
// forgets and destroys it without calling Dispose(), and the next instance() creates a new one.
// Pointers taken before Release() must not be used afterwards. Main thread only: nothing is locked.
#pragma once

#include <memory>

template <class T>
class Singleton {
 public:
  virtual ~Singleton() = default;

  static T* instance() {
    if (!m_instance) {
      m_instance.reset(new T());
      if (m_instance) m_instance->Init();
    }
    return m_instance.get();
  }

  static void Release() { m_instance.reset(); }

  virtual void Init() {}
  // Every subclass says how it tears down; Release() does not call it.
  virtual void Dispose() = 0;

 private:
  static inline std::unique_ptr<T> m_instance;
};
