#pragma once

#include "views/FileNameChooser.h"

#include <QString>

#include <optional>
#include <utility>

// A file dialog that always answers with the same name.
class OneNameChooser : public FileNameChooser {
public:
    explicit OneNameChooser(QString name) : name_(std::move(name)) {}
    std::optional<QString> chooseSaveFileName() override { return name_; }
    std::optional<QString> chooseOpenFileName() override { return name_; }
    std::optional<QString> chooseFolder() override { return name_; }

private:
    QString name_;
};
