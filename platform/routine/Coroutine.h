#pragma once
// <coroutine>, or on libc++ 13 (the wasm toolchain's) its experimental form, whose names
// are brought into std so that the rest of the code reads the same everywhere.

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
} // namespace std
#endif
