// SPDX-License-Identifier: MIT
#pragma once

#include "config/SettingsFile.h"

class TfrmOXAport;

// The settings file's bindings to the window's controls, where the pages keep them.
SettingsControls WindowSettingsControls(TfrmOXAport &Window);
