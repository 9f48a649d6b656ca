// ResourceAsyncOperation: the base of every pooled resource operation (web requesters, bundle loaders,
// asset loaders). An operation is a step source for resumable routines (MoveNext answers true while it
// is not done; a routine can also `co_await op` on the pointer, which polls isDone() once per frame) and
// a disposable object: Dispose() hands it back to its pool, after which the one who disposed it never
// touches it again (Get may hand it out at once). The manager drives operations with Update() once per
// frame. Main thread only.
#pragma once

namespace AssetBundles {

class ResourceAsyncOperation {
 public:
  virtual ~ResourceAsyncOperation() = default;

  // The routine step: true while the operation is not done.
  virtual bool MoveNext() { return !IsDone(); }
  virtual const void* Current() const { return nullptr; }
  virtual void Reset() {}
  virtual void Dispose() {}
  virtual void Update() = 0;
  virtual bool IsDone() const = 0;
  virtual float Progress() const = 0;

  bool isDone() const { return IsDone(); }
  float progress() const { return Progress(); }
};

}  // namespace AssetBundles
