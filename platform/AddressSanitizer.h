#pragma once
// KAVEL_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer, whose own
// allocator and interceptors some code must leave alone. GCC says so with
// __SANITIZE_ADDRESS__; clang (before 16) only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KAVEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVEL_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KAVEL_ADDRESS_SANITIZER
#define KAVEL_ADDRESS_SANITIZER 0
#endif
