// BetterDelegate: pooled one-shot actions. GetAction(callback[, arg1[, arg2[, arg3]]]) stores a
// DelegateCallback and up to three arguments in a pooled DelegateAction and answers it as an
// IDelegateAction; Invoke() calls the callback with the stored arguments (or with the ones passed to
// Invoke, which replace them) and then gives the action back to its pool, so the caller must not touch
// it afterwards. A callback whose parameters do not match the action writes an error to the engine
// console ("<type> signature not match!" and "<n> params are : <types>") and is not called; the action is
// still returned. Each action kind keeps at most POOL_SIZE_LIMIT (100) free actions. Cleanup() (after
// each scene load) deletes the free actions of every kind created so far and forgets the kinds.
// An exception thrown by the callback propagates after the action has been returned.
// Thread-safe pools (one lock per kind, one for the kind registry); one thread at a time per action.
#pragma once

#include <any>
#include <mutex>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "framework/Common/CustomDataStruct/DelegateCallback.h"
#include "framework/Common/CustomDataStruct/RingQueue.h"
#include "framework/Common/CustomDataStruct/TypeName.h"

namespace CustomDataStruct {

class IDelegateBase {
 public:
  virtual ~IDelegateBase() = default;
  virtual void Release() = 0;
  virtual void Cleanup() = 0;
};

class IDelegateAction : public IDelegateBase {
 public:
  virtual void Invoke() = 0;
  virtual void Invoke(std::any arg1) = 0;
  virtual void Invoke(std::any arg1, std::any arg2) = 0;
  virtual void Invoke(std::any arg1, std::any arg2, std::any arg3) = 0;
};

class BetterDelegate {
 public:
  static constexpr int POOL_SIZE_LIMIT = 100;

  // A stored callback with what is known of its type.
  struct Callback {
    std::any fn;
    const std::type_info* type = &typeid(void);
    std::vector<std::string> params;
    bool paramsKnown = false;
  };
  template <class... P>
  static Callback Wrap(DelegateCallback<P...> fn) {
    return Callback{std::any(std::move(fn)), &typeid(DelegateCallback<P...>), {TypeName<P>()...}, true};
  }

  template <class... A>
  class DelegateAction : public IDelegateAction {
   public:
    void Invoke() override {
      struct ReleaseAfter {
        DelegateAction* a;
        ~ReleaseAfter() { a->Release(); }
      } release{this};
      if (auto* f = std::any_cast<DelegateCallback<A...>>(&mCallback.fn); f && *f) {
        std::apply(*f, mArgs);
      } else {
        BetterDelegate::ReportMismatch(mCallback);
      }
    }
    void Invoke(std::any a1) override { InvokeWith(std::move(a1)); }
    void Invoke(std::any a1, std::any a2) override { InvokeWith(std::move(a1), std::move(a2)); }
    void Invoke(std::any a1, std::any a2, std::any a3) override {
      InvokeWith(std::move(a1), std::move(a2), std::move(a3));
    }

    void Release() override {
      if (mInPool) return;
      mCallback = Callback();
      mArgs = std::tuple<A...>();
      Pool& p = P();
      {
        std::lock_guard<std::mutex> lock(p.lock);
        if (static_cast<int>(p.free.size()) < POOL_SIZE_LIMIT) {
          mInPool = true;
          p.free.push_back(this);
          return;
        }
      }
      delete this;
    }
    void Cleanup() override { CleanupKind(); }

    static DelegateAction* Take(Callback callback, A... args) {
      DelegateAction* action = nullptr;
      Pool& p = P();
      {
        std::lock_guard<std::mutex> lock(p.lock);
        if (!p.free.empty()) {
          action = p.free.front();
          p.free.pop_front();
        }
      }
      if (!action) {
        BetterDelegate::Register(&CleanupKind);
        action = new DelegateAction();
      }
      action->mInPool = false;
      action->mCallback = std::move(callback);
      action->mArgs = std::tuple<A...>(std::move(args)...);
      return action;
    }
    static void CleanupKind() {
      RingQueue<DelegateAction*> free;
      {
        Pool& p = P();
        std::lock_guard<std::mutex> lock(p.lock);
        free.swap(p.free);
      }
      free.ForEach([](DelegateAction* a) { delete a; });
    }
    static int FreeCount() {
      Pool& p = P();
      std::lock_guard<std::mutex> lock(p.lock);
      return static_cast<int>(p.free.size());
    }

   private:
    struct Pool {
      std::mutex lock;
      RingQueue<DelegateAction*> free;
    };
    static Pool& P() {
      static Pool* pool = new Pool;  // lives for the process
      return *pool;
    }
    template <class... G>
    void InvokeWith(G... given) {
      if constexpr (sizeof...(G) == sizeof...(A)) {
        if ((... && (given.type() == typeid(A)))) {
          mArgs = std::tuple<A...>(std::any_cast<A>(given)...);
          Invoke();
          return;
        }
      }
      BetterDelegate::ReportMismatch(mCallback);
      Release();
    }

    Callback mCallback;
    std::tuple<A...> mArgs;
    bool mInPool = false;
  };

  template <class... P>
  static IDelegateAction* GetAction(DelegateCallback<P...> callback) {
    return DelegateAction<>::Take(Wrap(std::move(callback)));
  }
  template <class T1, class... P>
  static IDelegateAction* GetAction(DelegateCallback<P...> callback, T1 arg1) {
    return DelegateAction<T1>::Take(Wrap(std::move(callback)), std::move(arg1));
  }
  template <class T1, class T2, class... P>
  static IDelegateAction* GetAction(DelegateCallback<P...> callback, T1 arg1, T2 arg2) {
    return DelegateAction<T1, T2>::Take(Wrap(std::move(callback)), std::move(arg1), std::move(arg2));
  }
  template <class T1, class T2, class T3, class... P>
  static IDelegateAction* GetAction(DelegateCallback<P...> callback, T1 arg1, T2 arg2, T3 arg3) {
    return DelegateAction<T1, T2, T3>::Take(Wrap(std::move(callback)), std::move(arg1), std::move(arg2),
                                            std::move(arg3));
  }

  // Deletes the free actions of every kind created so far, then forgets the kinds.
  static void Cleanup();

  // The console lines for a callback that does not fit its action.
  static void ReportMismatch(const Callback& callback);

 private:
  static void Register(void (*cleanupKind)());
};

}  // namespace CustomDataStruct
