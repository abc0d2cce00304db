/*
 * Supplies the two factory functions that build file senders and receivers, and packs the sender's
 * block size and pause into one RawPacing value.
 */
#include "input/FileTransferEngines.h"

#include "input/transfer/TransferEngines.h"

FileTransferEngines ProgramTransferEngines()
{
    FileTransferEngines engines;
    engines.MakeSender = [](TransferProtocol protocol, const std::string &path, int blockSize, int pauseMs) {
        return MakeFileSender(protocol, path, RawPacing{blockSize, pauseMs});
    };
    engines.MakeReceiver = [](TransferProtocol protocol, const std::string &path) {
        return MakeFileReceiver(protocol, path);
    };
    return engines;
}
