#pragma once

#include "input/FileTransferPage.h"

// The engines of the program: raw, XMODEM, XMODEM-1K and YMODEM on files.
FileTransferEngines ProgramTransferEngines();
