// SPDX-License-Identifier: MIT
#include "views/SaveView.h"

#include "views/FileNameChooser.h"
#include "views/StringLineView.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewFile.h"

#include <QFile>

// Writes the receive view on top to a file the user picks. Page 1 gives its lines, page 2 the
// protocol editor's bytes, and any other index the normal editor's.
void SaveViewToFile(FileNameChooser &chooser, const ReceiveViews &views, int pageOnTop, bool asHex)
{
    const std::optional<QString> name = chooser.ChooseSaveFileName();
    if (!name)
        return;
    const std::string path = QFile::encodeName(*name).toStdString();
    if (pageOnTop == 1) {
        SaveLines(path, views.strings.Lines());
        return;
    }
    const TMPHexEditorEx &editor = pageOnTop == 2 ? views.protocol : views.normal;
    // Holds the editor by reference and visits its bytes from 0 on, without a copy here.
    const ViewByteRuns runs = [&editor](std::int64_t byteCount, const auto &take) {
        editor.VisitBytes(0, byteCount, take);
    };
    if (asHex)
        SaveBytesAsHex(path, editor.ByteCount(), runs);
    else
        SaveBytesAsChar(path, editor.ByteCount(), runs);
}
