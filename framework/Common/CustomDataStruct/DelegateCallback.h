// DelegateCallback<A...>: the callback types without result, taking 0 to 6 arguments.
#pragma once

#include <functional>

namespace CustomDataStruct {

template <class... A>
using DelegateCallback = std::function<void(A...)>;

}  // namespace CustomDataStruct
