// SPDX-License-Identifier: MIT
#include "input/transfer/TransferEngines.h"

#include "input/transfer/XmodemReceiver.h"
#include "input/transfer/XmodemSender.h"

// Picks the engine for a protocol and gives it to the caller, who owns it and has yet to call
// Start. The pacing reaches the raw sender only.
std::unique_ptr<TransferEngine> MakeFileSender(TransferProtocol protocol, const std::string &path,
                                               RawPacing pacing)
{
    if (protocol == TransferProtocol::Raw)
        return std::make_unique<RawSender>(path, pacing);
    return std::make_unique<XmodemSender>(protocol, path);
}

std::unique_ptr<TransferEngine> MakeFileReceiver(TransferProtocol protocol, const std::string &path)
{
    // Callers have to check for null before using the result.
    if (protocol == TransferProtocol::Raw)
        return nullptr;
    return std::make_unique<XmodemReceiver>(protocol, path);
}
