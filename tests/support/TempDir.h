// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary folder removed with the object; tests never write elsewhere.
class TempDir {
public:
    TempDir() = default;
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }
    std::string fileStd(const QString &name) const { return file(name).toStdString(); }

private:
    QTemporaryDir dir_;
};
