// SPDX-License-Identifier: MIT
#include "protocol/ProtocolDecoder.h"

#include "common/HandlerGuard.h"
#include "protocol/ProtocolSession.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QAction>
#include <QCheckBox>

// Hands received blocks to the session's decoder and shows what comes back. The receive path and
// the clear action both run under a guard that reports through the sink. Decoded bytes reach the
// view through a callback, while the packet counter follows the result of the whole call.
ProtocolDecoder::ProtocolDecoder(ProtocolSession &session, ProtocolViewPage &view,
                                 QAction &actClearProtocolView, MessageSink &sink, QObject *parent)
    : QObject(parent)
    , session_(session)
    , view_(view)
    , sink_(sink)
{
    connect(&actClearProtocolView, &QAction::triggered, this,
            guarded(sink_, [this] { actClearProtocolViewExecute(); }));
}

void ProtocolDecoder::ReceivedBlock(const std::uint8_t *bytes, std::int32_t count)
{
    if (!session_.Loaded() || !view_.chkSyncProtocolView->isChecked())
        return;
    // The rest of the receive path (the byte counter) goes on after an error.
    runGuarded(sink_, [&] { decode(bytes, count); });
}

void ProtocolDecoder::decode(const std::uint8_t *bytes, std::int32_t count)
{
    const ProtocolCall call =
        session_.Decode(bytes, count, [this](const std::uint8_t *packet, std::int32_t length) {
            // The old packet is cleared inside the callback, so a block for which it never runs
            // leaves the view as it was.
            if (view_.chkAutoClearOldProtocolView->isChecked())
                view_.mpeProtocol->ClearData();
            view_.mpeProtocol->AppendBytes(packet, length);
        });
    if (call.Succeeded())
        view_.ReceivedPackets.Add(1);
}

void ProtocolDecoder::actClearProtocolViewExecute()
{
    view_.mpeProtocol->ClearData();
    view_.ReceivedPackets.SetValue(0);
}
