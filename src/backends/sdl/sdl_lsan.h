#pragma once
// The video and audio drivers keep allocations for the life of the process (and unload their
// modules before the leak check can name them); calls into them are made between these.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define QL_DRIVER_ALLOCATIONS_BEGIN() __lsan_disable()
#define QL_DRIVER_ALLOCATIONS_END() __lsan_enable()
#else
#define QL_DRIVER_ALLOCATIONS_BEGIN() (void)0
#define QL_DRIVER_ALLOCATIONS_END() (void)0
#endif
