// SPDX-License-Identifier: MIT
#pragma once

#include "common/MessageSink.h"

#include <exception>
#include <utility>

// Every handler is connected through this: an error it raises ends in the error
// box and never reaches Qt's event loop.
template <typename Handler>
void runGuarded(MessageSink &sink, Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &error) {
        sink.ShowError(error.what());
    } catch (...) {
        sink.ShowError("Unknown error");
    }
}

// A slot that runs the handler guarded.
template <typename Handler>
auto guarded(MessageSink &sink, Handler handler)
{
    return [&sink, handler = std::move(handler)](auto &&...) { runGuarded(sink, handler); };
}
