// A minimal clipboard manager for the end-to-end tests: it owns
// CLIPBOARD_MANAGER and answers SAVE_TARGETS the freedesktop way, by taking
// the clipboard's text and then the clipboard itself, which it serves as
// UTF8_STRING until another program copies. It prints "saved N bytes" for
// every hand-over it answered and ends with the X connection.
// With the argument "later" it takes the clipboard only once the program
// that asked has gone (its window destroyed), and prints "took the
// clipboard" then: a manager that answers and waits.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

xcb_connection_t* connection;
xcb_window_t window;

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t Atom(const char* name) {
    const ReplyPointer<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void Notify(xcb_window_t requestor, xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property,
            xcb_timestamp_t time) {
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.requestor = requestor;
    event.selection = selection;
    event.target = target;
    event.property = property;
    event.time = time;
    xcb_send_event(connection, 0, requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
}

}  // namespace

int main(int argc, char** argv) {
    const bool later = argc > 1 && std::strcmp(argv[1], "later") == 0;
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 2;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    const xcb_atom_t manager = Atom("CLIPBOARD_MANAGER"), clipboard = Atom("CLIPBOARD"),
                     saveTargets = Atom("SAVE_TARGETS"), targets = Atom("TARGETS"),
                     utf8 = Atom("UTF8_STRING"), saved = Atom("_PKSM_TEST_SAVED");
    xcb_set_selection_owner(connection, window, manager, XCB_CURRENT_TIME);
    xcb_flush(connection);

    std::string text;               // what it keeps, once it holds the clipboard
    xcb_window_t saver = XCB_NONE;  // the program that asked it to save, until answered
    xcb_atom_t saverProperty = XCB_NONE;
    xcb_timestamp_t saverTime = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST: {
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            const xcb_atom_t property =
                request->property != XCB_ATOM_NONE ? request->property : request->target;
            if (request->selection == manager && request->target == saveTargets) {
                // Ask the program for its text before it goes.
                saver = request->requestor;
                saverProperty = property;
                saverTime = request->time;
                xcb_convert_selection(connection, window, clipboard, utf8, saved, request->time);
            } else if (request->selection == clipboard && request->target == targets) {
                const xcb_atom_t offered[] = {targets, utf8};
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                    XCB_ATOM_ATOM, 32, 2, offered);
                Notify(request->requestor, request->selection, request->target, property,
                       request->time);
            } else if (request->selection == clipboard && request->target == utf8) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                    utf8, 8, text.size(), text.data());
                Notify(request->requestor, request->selection, request->target, property,
                       request->time);
            } else {
                Notify(request->requestor, request->selection, request->target, XCB_ATOM_NONE,
                       request->time);
            }
            break;
        }
        case XCB_SELECTION_NOTIFY: {
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            if (saver == XCB_NONE || notify->selection != clipboard) break;
            bool took = false;
            if (notify->property != XCB_ATOM_NONE) {
                const ReplyPointer<xcb_get_property_reply_t> reply(
                    xcb_get_property_reply(connection,
                                           xcb_get_property(connection, 1, window, saved,
                                                            XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
                                           nullptr),
                    &std::free);
                if (reply && reply->type == utf8) {
                    text.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                xcb_get_property_value_length(reply.get()));
                    if (later) {
                        const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                        xcb_change_window_attributes(connection, saver, XCB_CW_EVENT_MASK,
                                                     &structure);
                    } else {
                        xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
                    }
                    took = true;
                    std::printf("saved %zu bytes\n", text.size());
                    std::fflush(stdout);
                }
            }
            // The answer the program waits for: saved, or refused.
            Notify(saver, manager, saveTargets, took ? saverProperty : xcb_atom_t(XCB_ATOM_NONE),
                   saverTime);
            saver = XCB_NONE;
            break;
        }
        case XCB_DESTROY_NOTIFY:
            // The program that asked has gone: the clipboard is ours to serve.
            if (!text.empty()) {
                xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
                std::printf("took the clipboard\n");
                std::fflush(stdout);
            }
            break;
        case XCB_SELECTION_CLEAR:
            if (reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection == clipboard)
                text.clear();
            break;
        }
        std::free(event);
        xcb_flush(connection);
    }
    return 0;
}
