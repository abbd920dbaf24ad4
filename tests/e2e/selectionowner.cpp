// Prints the window that owns an X selection, for the end-to-end tests that
// wait on a clipboard manager. Exits with 0 when somebody owns it, 1 when
// nobody does and 2 when the display cannot be asked.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SELECTION\n", argv[0]);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 2;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(argv[1]), argv[1]), nullptr);
    if (!atom) return 2;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    if (!owner) return 2;
    const xcb_window_t window = owner->owner;
    std::free(owner);
    std::free(atom);
    xcb_disconnect(connection);
    if (window == XCB_NONE) {
        std::puts("none");
        return 1;
    }
    std::printf("0x%x\n", window);
    return 0;
}
