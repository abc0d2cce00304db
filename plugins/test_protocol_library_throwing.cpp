// The test library as C++, so that its SetMemoryManage can throw.
#define OXA_TEST_THROW_IN_SET_MEMORY_MANAGE
#include "test_protocol_library.c"
