// SPDX-License-Identifier: MIT
#pragma once

#include "serial/TrafficFollower.h"

#include <QObject>

#include <cstdint>

class MessageSink;
class ProtocolSession;
class ProtocolViewPage;
class QAction;

// The Protocol View's feed: while a library is loaded and "Sync protocol
// view" is checked, each received block goes to the library's decoder in one
// call, and a decoded packet is appended to the view (in place of the last
// one with "Auto clear old package") and counted in RX Pack. Also the view's
// Clear. An error of the library is shown in the error box and the receive
// path goes on.
class ProtocolDecoder : public QObject, public TrafficFollower {
public:
    ProtocolDecoder(ProtocolSession &session, ProtocolViewPage &view, QAction &actClearProtocolView,
                    MessageSink &sink, QObject *parent = nullptr);

    void ReceivedBlock(const std::uint8_t *bytes, std::int32_t count) override;
    void actClearProtocolViewExecute();

private:
    void decode(const std::uint8_t *bytes, std::int32_t count);

    ProtocolSession &session_;
    ProtocolViewPage &view_;
    MessageSink &sink_;
};
