// SPDX-License-Identifier: MIT
#pragma once

class FileNameChooser;
class StringLineView;
class TMPHexEditorEx;

// The receive views, by their page index under the view pages.
struct ReceiveViews {
    const TMPHexEditorEx &normal;   // page 0
    const StringLineView &strings;  // page 1
    const TMPHexEditorEx &protocol; // page 2
};

// "Save": asks for a file name and writes the view on top to it, as
// characters or as hex (the String View gives its lines either way). The
// view is read once the name is chosen. Nothing happens when the user
// cancels; a file that cannot be created or written raises EViewFile.
void SaveViewToFile(FileNameChooser &chooser, const ReceiveViews &views, int pageOnTop, bool asHex);
