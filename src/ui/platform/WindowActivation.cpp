#include "ui/platform/WindowActivation.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstring>
#include <memory>

namespace zelk::platform {

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                         &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool windowManagerSupports(xcb_connection_t *c, xcb_window_t root, xcb_atom_t wanted)
{
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                          &std::free);
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (atoms[i] == wanted)
            return true;
    return false;
}

// The launch feedback (a busy pointer, a taskbar entry) of the token ends
// once its window is up: "remove: ID=..." in 20-byte pieces to the root.
void endLaunchFeedback(xcb_connection_t *c, xcb_window_t root, xcb_window_t window, const QByteArray &id)
{
    QByteArray message = "remove: ID=\"";
    for (const char ch : id) {
        if (ch == '"' || ch == '\\')
            message += '\\';
        message += ch;
    }
    message += '"';
    message += '\0';
    xcb_atom_t type = atom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t next = atom(c, "_NET_STARTUP_INFO");
    for (qsizetype at = 0; at < message.size(); at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = type;
        std::memcpy(event.data.data8, message.constData() + at, size_t(std::min<qsizetype>(20, message.size() - at)));
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&event));
        type = next;
    }
}

// True when the window manager was asked. Without one that takes the
// request the focus is given directly, and the toolkit asks its own way too.
bool activateOnX11(QWidget *window, const QString &startupId)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const auto win = xcb_window_t(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const QByteArray id = startupId.toUtf8();
    // The token's time tells the window manager the request follows the
    // user's own action, so its focus-stealing rules let it through.
    quint32 time = XCB_CURRENT_TIME;
    const QRegularExpressionMatch stamp = QRegularExpression(QStringLiteral("_TIME(\\d+)")).match(startupId);
    if (stamp.hasMatch())
        time = stamp.captured(1).toUInt();
    if (!id.isEmpty()) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, atom(c, "_NET_STARTUP_ID"), atom(c, "UTF8_STRING"), 8,
                            uint32_t(id.size()), id.constData());
    }
    if (time != XCB_CURRENT_TIME)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, atom(c, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1,
                            &time);
    const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    const bool managed = windowManagerSupports(c, root, active);
    if (managed) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = win;
        event.type = active;
        event.data.data32[0] = 1; // the request comes from an application
        event.data.data32[1] = time;
        event.data.data32[2] = XCB_WINDOW_NONE;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
    } else {
        // No window manager to ask: the focus is given directly. The
        // toolkit's own request carries the time of the last event it saw,
        // which the server ignores once another program took the focus since.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, win, time);
    }
    if (!id.isEmpty())
        endLaunchFeedback(c, root, win, id);
    xcb_flush(c);
    return managed;
}

} // namespace

void bringToFront(QWidget *window, const QString &startupId)
{
    if (window->isMinimized())
        window->showNormal();
    else if (!window->isVisible())
        window->show();
    window->raise();
    if (QGuiApplication::platformName() == u"xcb") {
        if (activateOnX11(window, startupId))
            return;
    } else if (QGuiApplication::platformName().startsWith(u"wayland") && !startupId.isEmpty()) {
        // The toolkit hands this token to the compositor with the request.
        qputenv("XDG_ACTIVATION_TOKEN", startupId.toUtf8());
    }
    window->activateWindow();
}

} // namespace zelk::platform
