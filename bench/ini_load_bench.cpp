// SPDX-License-Identifier: MIT
// Loads settings files with many root keys, each with one item and one value,
// and prints how long the load takes; the time should grow in step with the
// file, so a damaged or hand-made file never freezes the program's start.
#include "config/dkIniTools.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string manyRootKeys(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "Key" + std::to_string(i) + ":[%RootKey%]\r\n[%\r\n  Value:" + std::to_string(i)
                + "\r\n%]\r\n\r\n";
    return text;
}

double loadMilliseconds(const std::string &path)
{
    TDKIniFile ini;
    const auto start = std::chrono::steady_clock::now();
    ini.LoadFromFile(path);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const int largest = argc > 1 ? std::atoi(argv[1]) : 16000;
    for (int count = 1000; count <= largest; count *= 2) {
        const std::string path = dir.filePath("many.ini").toStdString();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << manyRootKeys(count);
        std::printf("ini_load_%d_root_keys_ms %.1f\n", count, loadMilliseconds(path));
        std::fflush(stdout);
    }
    return 0;
}
