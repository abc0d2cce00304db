// SPDX-License-Identifier: MIT
#pragma once

#include "views/FileNameChooser.h"

#include <QString>

#include <optional>
#include <utility>

// A file dialog that always answers with the same name.
class OneNameChooser : public FileNameChooser {
public:
    explicit OneNameChooser(QString name) : name_(std::move(name)) {}
    std::optional<QString> ChooseSaveFileName() override { return name_; }
    std::optional<QString> ChooseFileToWrite() override { return name_; }
    std::optional<QString> ChooseOpenFileName() override { return name_; }
    std::optional<QString> ChooseFolder() override { return name_; }

private:
    QString name_;
};
