#include "views/SaveView.h"

#include "views/FileNameChooser.h"
#include "views/StringLineView.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewFile.h"

#include <QFile>

void SaveViewToFile(FileNameChooser &chooser, const ReceiveViews &views, int pageOnTop, bool asHex)
{
    const std::optional<QString> name = chooser.chooseSaveFileName();
    if (!name)
        return;
    const std::string path = QFile::encodeName(*name).toStdString();
    if (pageOnTop == 1) {
        SaveLines(path, views.strings.Lines());
        return;
    }
    const TMPHexEditorEx &editor = pageOnTop == 2 ? views.protocol : views.normal;
    const ViewByteReader read = [&editor](std::int64_t position, std::int64_t count, std::uint8_t *destination) {
        editor.ReadBytes(destination, static_cast<int>(position), static_cast<int>(count));
    };
    if (asHex)
        SaveBytesAsHex(path, editor.ByteCount(), read);
    else
        SaveBytesAsChar(path, editor.ByteCount(), read);
}
