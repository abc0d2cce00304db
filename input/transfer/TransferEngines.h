// SPDX-License-Identifier: MIT
#pragma once

#include "input/transfer/RawSender.h"
#include "input/transfer/TransferEngine.h"

#include <memory>
#include <string>

// The engine that sends the file at path with the protocol; pacing applies to Raw only.
std::unique_ptr<TransferEngine> MakeFileSender(TransferProtocol protocol, const std::string &path,
                                               RawPacing pacing = {});
// The engine that receives with the protocol into path: a file for XMODEM and
// XMODEM-1K, a folder for YMODEM. Raw has no receiver: nullptr.
std::unique_ptr<TransferEngine> MakeFileReceiver(TransferProtocol protocol, const std::string &path);
