// paint-watch X Y RRGGBB TIMEOUT_MS -- COMMAND [ARGS...]
//
// Starts COMMAND and prints the milliseconds from its launch until the screen pixel at (X, Y)
// of the X display takes the colour RRGGBB, that is until the window's first paint reached the
// screen; then ends the command. Exit status 1 when the colour never came within TIMEOUT_MS.
// Meant for an X server without compositor (Xvfb), where the root window's image is the screen.
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

bool pixelIs(xcb_connection_t* connection, xcb_window_t root, int x, int y, uint32_t colour) {
    xcb_get_image_cookie_t cookie =
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, 1, 1, 0x00FFFFFFu);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(connection, cookie, nullptr);
    if (reply == nullptr)
        return false;
    const uint8_t* data = xcb_get_image_data(reply);
    const int length = xcb_get_image_data_length(reply);
    // 24/32-bit TrueColor, little-endian: B, G, R, X.
    const uint32_t pixel =
        length >= 3 ? (uint32_t(data[2]) << 16) | (uint32_t(data[1]) << 8) | data[0] : 0;
    std::free(reply);
    return pixel == colour;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 7 || std::string(argv[5]) != "--") {
        std::fprintf(stderr, "uso: paint-watch X Y RRGGBB TEMPO_MS -- COMANDO [ARGUMENTOS...]\n");
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const uint32_t colour = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 16));
    const auto timeout = std::chrono::milliseconds(std::atoi(argv[4]));

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "paint-watch: sem servidor X\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (pixelIs(connection, root, x, y, colour)) {
        std::fprintf(stderr, "paint-watch: a tela já tem a cor procurada\n");
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0); // its own group, so its helper processes end with it
        execvp(argv[6], argv + 6);
        std::perror("paint-watch: exec");
        _exit(127);
    }

    int result = 1;
    while (std::chrono::steady_clock::now() - start < timeout) {
        if (pixelIs(connection, root, x, y, colour)) {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            std::printf("%.1f\n", std::chrono::duration<double, std::milli>(elapsed).count());
            result = 0;
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "paint-watch: o programa terminou antes de pintar (%d)\n", status);
            xcb_disconnect(connection);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // A polite end first; a program that does not go within two seconds is killed.
    kill(-child, SIGTERM);
    for (int i = 0; i < 200 && waitpid(child, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
    xcb_disconnect(connection);
    return result;
}
