// SPDX-License-Identifier: MIT
// The test library as C++, so that it can throw: from SetMemoryManage unless
// it is built to throw from the calls that take a packet.
#ifndef OXA_TEST_THROW_IN_CALLS
#define OXA_TEST_THROW_IN_SET_MEMORY_MANAGE
#endif
#include "test_protocol_library.c"
