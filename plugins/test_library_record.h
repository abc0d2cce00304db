// SPDX-License-Identifier: MIT
/* What a test library did, one line a call, appended to the file that
   OXA_TEST_LIBRARY_LOG names (nothing when it names none), so that a test can
   read what the host asked of it. Shared by the test libraries. */
#ifndef OXA_TEST_LIBRARY_RECORD_H
#define OXA_TEST_LIBRARY_RECORD_H

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

static void record(const char *format, ...)
{
    const char *path = getenv("OXA_TEST_LIBRARY_LOG");
    if (!path || !*path)
        return;
    FILE *log = fopen(path, "a");
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(log, format, args);
    va_end(args);
    fputc('\n', log);
    fclose(log);
}

#endif
