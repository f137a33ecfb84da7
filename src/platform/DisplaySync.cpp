#include "platform/DisplaySync.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace Platform {

void waitForDisplay() {
    const auto* x11 = qGuiApp != nullptr
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return;
    // The server answers requests in order: once this reply is here, every image sent before
    // it has been drawn.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace Platform
