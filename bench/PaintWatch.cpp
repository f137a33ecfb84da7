// paint-watch [--ficar MS] [--foto ARQUIVO.png] [--saida ARQUIVO] TEMPO_MS X,Y=RRGGBB[~D]...
//             -- COMANDO [ARGS...]
//
// Starts COMMAND and times, from its launch, the moment the window that stays has painted its
// layout: every probe pixel of the screen shows its colour (within D per channel, 0 unless
// given) while exactly one top-level window of the display is mapped. The window must then stay
// for MS milliseconds (3000 unless given): the same native window, mapped, with no other
// top-level window mapped meanwhile. A window that is replaced (unmapped, destroyed, or joined
// by another top-level) restarts the timing with its successor, so what is printed is what a
// user waits for:
//
//   <milliseconds> <top-level windows mapped since launch> <window id, hex> <processor ms>
//
// (the last: processor time the command had used by then, from its exec on, all its threads
// together; -1 when the kernel does not allow the count), then the command is ended. Exit
// status 0 when the window stayed; 1 when no window stayed painted within TEMPO_MS, the command
// ended first, or more than one top-level window was mapped (the line is still printed when a
// window stayed). With --foto the screen as it was at the end is written as a PNG (for a person
// to look at); with --saida what the command writes on its standard output and error goes to
// that file instead of the terminal.
//
// Meant for an X server without window manager or compositor (Xvfb): the top-level windows are
// the root window's children, and the root window's image is the screen.
#include <poll.h>
#include <xcb/xcb.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <set>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Probe {
    int x = 0;
    int y = 0;
    uint32_t colour = 0;
    int tolerance = 0;
};

bool parseProbe(const char* text, Probe& probe) {
    unsigned colour = 0;
    int consumed = 0;
    if (std::sscanf(text, "%d,%d=%6x%n", &probe.x, &probe.y, &colour, &consumed) != 3)
        return false;
    probe.colour = colour;
    if (text[consumed] == '~')
        return std::sscanf(text + consumed + 1, "%d", &probe.tolerance) == 1;
    return text[consumed] == '\0';
}

uint32_t pixelAt(xcb_connection_t* connection, xcb_window_t root, int x, int y) {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, 1, 1, 0x00FFFFFFu),
        nullptr);
    if (reply == nullptr)
        return 0xFFFFFFFFu;
    const uint8_t* data = xcb_get_image_data(reply);
    const int length = xcb_get_image_data_length(reply);
    // 24/32-bit TrueColor, little-endian: B, G, R, X.
    const uint32_t pixel =
        length >= 3 ? (uint32_t(data[2]) << 16) | (uint32_t(data[1]) << 8) | data[0] : 0xFFFFFFFFu;
    std::free(reply);
    return pixel;
}

bool matches(uint32_t pixel, const Probe& probe) {
    if (pixel > 0xFFFFFFu)
        return false;
    for (int shift : {0, 8, 16}) {
        const int seen = int((pixel >> shift) & 0xFF);
        const int wanted = int((probe.colour >> shift) & 0xFF);
        if (std::abs(seen - wanted) > probe.tolerance)
            return false;
    }
    return true;
}

bool allMatch(xcb_connection_t* connection, xcb_window_t root, const std::vector<Probe>& probes) {
    for (const Probe& probe : probes) {
        if (!matches(pixelAt(connection, root, probe.x, probe.y), probe))
            return false;
    }
    return true;
}

void appendChunk(std::string& png, const char* type, const std::string& data) {
    const auto be32 = [&png](uint32_t value) {
        for (int shift : {24, 16, 8, 0})
            png.push_back(char((value >> shift) & 0xFF));
    };
    be32(uint32_t(data.size()));
    std::string body(type, 4);
    body += data;
    png += body;
    be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// The whole screen as an 8-bit RGB PNG.
bool writeScreen(xcb_connection_t* connection, const xcb_screen_t* screen, const char* path) {
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    std::string raw;
    raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
    // Row by row, so no request exceeds the server's limit.
    for (int y = 0; y < height; ++y) {
        xcb_get_image_reply_t* reply =
            xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                              0, int16_t(y), uint16_t(width), 1, 0x00FFFFFFu),
                                nullptr);
        if (reply == nullptr || xcb_get_image_data_length(reply) < width * 4) {
            std::free(reply);
            return false;
        }
        const uint8_t* data = xcb_get_image_data(reply);
        raw.push_back('\0');
        for (int x = 0; x < width; ++x) {
            raw.push_back(char(data[x * 4 + 2]));
            raw.push_back(char(data[x * 4 + 1]));
            raw.push_back(char(data[x * 4]));
        }
        std::free(reply);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string header;
    for (uint32_t value : {uint32_t(width), uint32_t(height)}) {
        for (int shift : {24, 16, 8, 0})
            header.push_back(char((value >> shift) & 0xFF));
    }
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no
                                                      // interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

// Processor time of the command from its exec on, all its threads together, ended ones included:
// the kernel's task clock, counted for the command and inherited by every thread it starts.
// Returns -1 when the kernel refuses the counter (perf_event_paranoid).
int openTaskClock(pid_t process) {
    perf_event_attr attributes{};
    attributes.size = sizeof attributes;
    attributes.type = PERF_TYPE_SOFTWARE;
    attributes.config = PERF_COUNT_SW_TASK_CLOCK;
    attributes.disabled = 1;
    attributes.enable_on_exec = 1;
    attributes.inherit = 1;
    return int(syscall(SYS_perf_event_open, &attributes, process, -1, -1, PERF_FLAG_FD_CLOEXEC));
}

double processorMs(int counter) {
    uint64_t nanoseconds = 0;
    if (counter < 0 || read(counter, &nanoseconds, sizeof nanoseconds) != sizeof nanoseconds)
        return -1;
    return double(nanoseconds) / 1e6;
}

int usage() {
    std::fprintf(stderr, "uso: paint-watch [--ficar MS] [--foto ARQUIVO.png] [--saida ARQUIVO] "
                         "TEMPO_MS X,Y=RRGGBB[~D]... -- COMANDO [ARGUMENTOS...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int argument = 1;
    int stayMs = 3000;
    const char* shot = nullptr;
    const char* output = nullptr;
    for (; argument + 1 < argc && std::strncmp(argv[argument], "--", 2) == 0 &&
           argv[argument][2] != '\0';
         argument += 2) {
        if (std::strcmp(argv[argument], "--ficar") == 0)
            stayMs = std::atoi(argv[argument + 1]);
        else if (std::strcmp(argv[argument], "--foto") == 0)
            shot = argv[argument + 1];
        else if (std::strcmp(argv[argument], "--saida") == 0)
            output = argv[argument + 1];
        else
            return usage();
    }
    if (argument >= argc)
        return usage();
    const auto timeout = std::chrono::milliseconds(std::atoi(argv[argument++]));
    std::vector<Probe> probes;
    for (; argument < argc && std::strcmp(argv[argument], "--") != 0; ++argument) {
        Probe probe;
        if (!parseProbe(argv[argument], probe))
            return usage();
        probes.push_back(probe);
    }
    if (probes.empty() || argument + 1 >= argc)
        return usage();
    char** command = argv + argument + 1;

    // A busy server may turn a connection away for a moment: a few tries.
    xcb_connection_t* connection = nullptr;
    int failure = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        connection = xcb_connect(nullptr, nullptr);
        failure = xcb_connection_has_error(connection);
        if (failure == 0)
            break;
        xcb_disconnect(connection);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (failure != 0) {
        std::fprintf(stderr, "paint-watch: sem servidor X (erro %d)\n", failure);
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t root = screen->root;
    if (allMatch(connection, root, probes)) {
        std::fprintf(stderr, "paint-watch: a tela já tem as cores procuradas\n");
        return 2;
    }
    // Every top-level window's creation, mapping, unmapping and end.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    const auto start = Clock::now();
    // The child waits at a pipe until its processor-time counter is in place, then runs the
    // command.
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        std::perror("paint-watch: pipe");
        return 2;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ready[1]);
        char go = 0;
        if (read(ready[0], &go, 1) != 1)
            _exit(127);
        setpgid(0, 0); // its own group, so its helper processes end with it
        if (output != nullptr) {
            const int file = open(output, O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (file < 0 || dup2(file, STDOUT_FILENO) < 0 || dup2(file, STDERR_FILENO) < 0) {
                std::perror("paint-watch: saída");
                _exit(127);
            }
            close(file);
        }
        execvp(command[0], command);
        std::perror("paint-watch: exec");
        _exit(127);
    }

    close(ready[0]);
    const int taskClock = openTaskClock(child);
    if (write(ready[1], "x", 1) != 1) {
        std::perror("paint-watch: pipe");
        return 2;
    }
    close(ready[1]);

    std::set<xcb_window_t> mapped;
    int mapsSinceLaunch = 0;
    xcb_window_t painted = XCB_WINDOW_NONE; // the window whose layout is on the screen
    Clock::time_point paintedAt;
    double paintedCpuMs = -1; // the command's processor time when its layout was seen
    bool stayed = false;
    bool ended = false;
    while (Clock::now() - start < timeout + std::chrono::milliseconds(stayMs)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            switch (event->response_type & 0x7F) {
            case XCB_MAP_NOTIFY: {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->event == root) {
                    mapped.insert(map->window);
                    ++mapsSinceLaunch;
                }
                break;
            }
            case XCB_UNMAP_NOTIFY: {
                const auto* unmap = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
                if (unmap->event == root)
                    mapped.erase(unmap->window);
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const auto* destroy = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
                if (destroy->event == root)
                    mapped.erase(destroy->window);
                break;
            }
            case XCB_REPARENT_NOTIFY: {
                // A top-level taken into another window is no longer one.
                const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
                if (reparent->event == root && reparent->parent != root)
                    mapped.erase(reparent->window);
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection))
            break;

        const auto now = Clock::now();
        const bool alone = mapped.size() == 1;
        if (painted != XCB_WINDOW_NONE && !(alone && *mapped.begin() == painted)) {
            painted = XCB_WINDOW_NONE; // replaced, or joined by another: time its successor
        }
        if (painted == XCB_WINDOW_NONE) {
            if (now - start >= timeout)
                break;
            if (alone && allMatch(connection, root, probes)) {
                painted = *mapped.begin();
                paintedAt = now;
                paintedCpuMs = processorMs(taskClock);
            }
        } else if (now - paintedAt >= std::chrono::milliseconds(stayMs)) {
            stayed = true;
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "paint-watch: o programa terminou antes (%d)\n", status);
            ended = true;
            break;
        }
        if (painted == XCB_WINDOW_NONE && alone) {
            // A window is up and its layout not yet seen: the screen is looked at again soon.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        } else {
            // Nothing to look at until the X server tells of a window (or the command ends):
            // the watcher sleeps on its connection and leaves the processors to the command,
            // which a poll every half millisecond would keep interrupting.
            pollfd descritor{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&descritor, 1, 5);
        }
    }

    if (stayed) {
        std::printf("%.1f %d %x %.1f\n",
                    std::chrono::duration<double, std::milli>(paintedAt - start).count(),
                    mapsSinceLaunch, painted, paintedCpuMs);
        std::fflush(stdout);
    } else if (!ended) {
        std::fprintf(stderr, "paint-watch: nenhuma janela ficou pintada (%d mapeadas)\n",
                     mapsSinceLaunch);
    }
    if (shot != nullptr && !writeScreen(connection, screen, shot))
        std::fprintf(stderr, "paint-watch: não foi possível gravar %s\n", shot);

    if (!ended) {
        // A polite end first, to the command alone, so that it ends its helper processes as
        // it does when its window is closed; what is left of its group after two seconds is
        // killed.
        kill(child, SIGTERM);
        for (int i = 0; i < 200 && waitpid(child, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(-child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (taskClock >= 0)
        close(taskClock);
    xcb_disconnect(connection);
    return stayed && mapsSinceLaunch == 1 ? 0 : 1;
}
