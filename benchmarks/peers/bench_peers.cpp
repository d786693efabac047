// Measures an editor from outside, through the X server, the same way for any program:
// it is launched with a file, and the screen is read back (MIT-SHM) until the window shows
// the file's text and the process goes quiet; keys are sent through XTest, and each time runs
// from the key until the window's pixels change. Nothing of the program is linked or asked.
//
//   bench_peers generate DIR
//       writes DIR/text1.txt, text10.txt, text100.txt (1, 10, 100 MB of words in lines, one
//       "zanzibar" near the end only), paragraphs2.rtf and paragraphs20.rtf (2 and 20 MB of
//       short paragraphs of four formatted runs; "zanzibar" in the last) and DIR/empty.txt
//   bench_peers html FILE SECTIONS
//       writes a page of headings, paragraphs and tables ("zanzibar" at the end), for
//       LibreOffice to convert to RTF
//   bench_peers open NAME OPS FILE... -- COMMAND ARGS...
//       for each FILE runs COMMAND ARGS with "{}" replaced by FILE, prints one line of figures,
//       and with OPS (a comma list of typing, select, find, or "-") times those keys in it.
//       The first FILE should be DIR/empty.txt: it gives the program's own picture without
//       text, which the first screen of the others is told from.
//
// Run inside an X server with a window manager (run.sh starts both). "Changed" ignores a
// change no wider than a caret, so a blinking caret does not count as the key's effect.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---- files --------------------------------------------------------------------------------

void writeText(const std::string &path, size_t bytes, bool marker)
{
    static const char *const words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota",
        "kappa", "lambda", "omicron", "window", "frame", "paragraph", "quill"};
    std::mt19937 rng(7);
    std::string out;
    out.reserve(bytes + 256);
    while (out.size() < bytes) {
        const int count = 6 + int(rng() % 10);
        for (int w = 0; w < count; ++w) {
            out += words[rng() % 16];
            out += w + 1 < count ? ' ' : '\n';
        }
        if (marker && out.size() > bytes - bytes / 50 && out.find("zanzibar", out.size() - 200) == std::string::npos
            && out.rfind("zanzibar") == std::string::npos)
            out += "zanzibar\n";
    }
    std::ofstream(path, std::ios::binary).write(out.data(), std::streamsize(out.size()));
}

// Many short formatted paragraphs: each of four runs (plain, bold, italic, a larger size).
void writeRtf(const std::string &path, size_t bytes)
{
    std::mt19937 rng(11);
    static const char *const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "quill", "pane", "text"};
    std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss DejaVu Sans;}{\\f1\\froman DejaVu Serif;}}\n";
    static const char *const runs[] = {"{", "{\\b ", "{\\i ", "{\\f1\\fs28 "};
    while (out.size() < bytes) {
        out += "\\pard ";
        for (const char *run : runs) {
            out += run;
            out += words[rng() % 8];
            out += ' ';
            out += words[rng() % 8];
            out += "} ";
        }
        out += "\\par\n";
    }
    out += "\\pard zanzibar\\par\n}";
    std::ofstream(path, std::ios::binary).write(out.data(), std::streamsize(out.size()));
}

// Headings, paragraphs and tables, for LibreOffice to write as RTF (run.sh converts it).
void writeHtml(const std::string &path, int sections)
{
    std::string out = "<html><body>\n";
    for (int s = 0; s < sections; ++s) {
        out += "<h2>Section " + std::to_string(s)
            + "</h2>\n<p>Some <b>bold</b> and <i>italic</i> words of the "
              "section, then a table of figures.</p>\n<table border=1>\n";
        for (int r = 0; r < 6; ++r) {
            out += "<tr>";
            for (int c = 0; c < 4; ++c)
                out += "<td>cell " + std::to_string(r) + "." + std::to_string(c) + "</td>";
            out += "</tr>\n";
        }
        out += "</table>\n";
    }
    out += "<p>zanzibar</p>\n</body></html>\n";
    std::ofstream(path, std::ios::binary).write(out.data(), std::streamsize(out.size()));
}

// ---- the process --------------------------------------------------------------------------

long cpuTicks(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = s.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::atol(field.c_str());
        if (i == 15)
            stime = std::atol(field.c_str());
    }
    return utime + stime;
}

long statusKiB(pid_t pid, const char *key)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// Each launch gets a home of its own (settings, data, state; the caches are shared): what
// one run leaves (a recovery file after the end, a recent-file list, a session) does not
// change the next.
pid_t launch(const std::vector<std::string> &command)
{
    static int launches = 0;
    std::string home;
    if (const char *homes = std::getenv("BENCH_HOMES"))
        home = std::string(homes) + "/" + std::to_string(++launches);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        if (!home.empty()) {
            for (const char *sub : {"", "/config", "/data", "/state"})
                mkdir((home + sub).c_str(), 0700);
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
            setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
            setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
        }
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char *> argv;
        for (const std::string &a : command)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void end(pid_t pid)
{
    kill(-pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            sleepMs(200);
            kill(-pid, SIGKILL);
            return;
        }
        sleepMs(20);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    sleepMs(200);
}

// ---- the screen ---------------------------------------------------------------------------

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

class Screen {
public:
    Screen()
    {
        dpy = XOpenDisplay(nullptr);
        if (!dpy) {
            std::fprintf(stderr, "no X display\n");
            std::exit(2);
        }
        root = DefaultRootWindow(dpy);
        width = DisplayWidth(dpy, DefaultScreen(dpy));
        height = DisplayHeight(dpy, DefaultScreen(dpy));
        pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
        shot = XShmCreateImage(
            dpy, DefaultVisual(dpy, DefaultScreen(dpy)), 24, ZPixmap, nullptr, &shm, unsigned(width), unsigned(height));
        shm.shmid = shmget(IPC_PRIVATE, size_t(shot->bytes_per_line) * height, IPC_CREAT | 0600);
        shm.shmaddr = shot->data = static_cast<char *>(shmat(shm.shmid, nullptr, 0));
        shm.readOnly = False;
        XShmAttach(dpy, &shm);
        XSync(dpy, False);
        shmctl(shm.shmid, IPC_RMID, nullptr);
    }

    // The viewable windows whose _NET_WM_PID is pid, largest first.
    std::vector<std::pair<Window, Rect>> windowsOf(pid_t pid)
    {
        std::vector<std::pair<Window, Rect>> found;
        std::function<void(Window)> walk = [&](Window w) {
            Window r, parent, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(dpy, w, &r, &parent, &children, &n))
                return;
            for (unsigned i = 0; i < n; ++i) {
                Atom type;
                int format;
                unsigned long items, after;
                unsigned char *data = nullptr;
                bool mine = false;
                if (XGetWindowProperty(
                        dpy, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
                        == Success
                    && data && items == 1)
                    mine = pid_t(*reinterpret_cast<unsigned long *>(data)) == pid;
                if (data)
                    XFree(data);
                XWindowAttributes a;
                if (mine && XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && a.width > 50
                    && a.height > 50) {
                    int x, y;
                    Window child;
                    XTranslateCoordinates(dpy, children[i], root, 0, 0, &x, &y, &child);
                    Rect rect{std::max(x, 0), std::max(y, 0), 0, 0};
                    rect.w = std::min(a.width, width - rect.x);
                    rect.h = std::min(a.height, height - rect.y);
                    found.push_back({children[i], rect});
                } else {
                    walk(children[i]);
                }
            }
            if (children)
                XFree(children);
        };
        walk(root);
        std::sort(found.begin(), found.end(),
            [](const auto &a, const auto &b) { return a.second.w * a.second.h > b.second.w * b.second.h; });
        return found;
    }

    // The whole screen as it is now; pixels are 0x00RRGGBB, row by row.
    std::vector<uint32_t> grab()
    {
        XShmGetImage(dpy, root, shot, 0, 0, AllPlanes);
        std::vector<uint32_t> px(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(&px[size_t(y) * width], shot->data + size_t(y) * shot->bytes_per_line, size_t(width) * 4);
        return px;
    }

    // Dark pixels next to a light one inside rect: the edges of text on a light page (a window
    // not yet painted, all black or all white, has none).
    long dark(const std::vector<uint32_t> &px, const Rect &r) const
    {
        const auto luma = [](uint32_t p) { return (((p >> 16) & 255) * 3 + ((p >> 8) & 255) * 6 + (p & 255)) / 10; };
        long n = 0;
        for (int y = r.y; y < r.y + r.h; ++y) {
            const uint32_t *row = &px[size_t(y) * width];
            for (int x = r.x + 1; x < r.x + r.w; ++x)
                n += (luma(row[x]) < 110) != (luma(row[x - 1]) < 110) && std::max(luma(row[x]), luma(row[x - 1])) > 180;
        }
        return n;
    }

    // Whether the pictures differ inside rect (outside mask) by more than a caret's width,
    // and in at least minRows rows (a view that moved, not a box's text).
    bool changed(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, const Rect &r, const Rect &mask,
        int minRows = 1) const
    {
        int left = width, right = -1, rows = 0;
        for (int y = r.y; y < r.y + r.h; ++y) {
            const uint32_t *pa = &a[size_t(y) * width], *pb = &b[size_t(y) * width];
            if (std::memcmp(pa + r.x, pb + r.x, size_t(r.w) * 4) == 0)
                continue;
            bool row = false;
            for (int x = r.x; x < r.x + r.w; ++x)
                if (pa[x] != pb[x] && !(x >= mask.x && x < mask.x + mask.w && y >= mask.y && y < mask.y + mask.h)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    row = true;
                }
            rows += row;
            if (right - left >= 4 && rows >= minRows)
                return true;
        }
        return false;
    }

    void key(const std::string &spec)
    {
        // "ctrl+shift+End": modifiers down, the key down and up, modifiers up.
        std::vector<KeyCode> mods;
        std::string rest = spec;
        for (size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
            const std::string m = rest.substr(0, plus);
            rest = rest.substr(plus + 1);
            mods.push_back(XKeysymToKeycode(dpy, m == "ctrl" ? XK_Control_L : m == "alt" ? XK_Alt_L : XK_Shift_L));
        }
        const KeyCode k = XKeysymToKeycode(dpy, XStringToKeysym(rest.c_str()));
        for (KeyCode m : mods)
            XTestFakeKeyEvent(dpy, m, True, CurrentTime);
        XTestFakeKeyEvent(dpy, k, True, CurrentTime);
        XTestFakeKeyEvent(dpy, k, False, CurrentTime);
        for (auto it = mods.rbegin(); it != mods.rend(); ++it)
            XTestFakeKeyEvent(dpy, *it, False, CurrentTime);
        XFlush(dpy);
    }

    void focus(Window w)
    {
        XRaiseWindow(dpy, w);
        XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
        XSync(dpy, False);
    }

    Display *dpy;
    Window root;
    int width, height;

private:
    Atom pidAtom;
    XShmSegmentInfo shm{};
    XImage *shot;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string figures(const std::vector<double> &v)
{
    char buf[96];
    if (v.empty())
        return "-";
    std::snprintf(
        buf, sizeof buf, "median %.1f max %.1f (n=%zu)", median(v), *std::max_element(v.begin(), v.end()), v.size());
    return buf;
}

struct Program {
    pid_t pid = 0;
    Window window = 0;
    Rect rect;
};

class Bench {
public:
    explicit Bench(const std::string &name) : name(name) { }

    // Launches and waits for the first screen and the end of the open; prints the figures.
    bool open(const std::vector<std::string> &command, const std::string &file, Program &p)
    {
        std::vector<std::string> cmd;
        for (std::string a : command) {
            const size_t at = a.find("{}");
            if (at != std::string::npos)
                a.replace(at, 2, file);
            cmd.push_back(a);
        }
        const auto t0 = Clock::now();
        p.pid = launch(cmd);
        double shown = -1, first = -1, ended = -1;
        long lastCpu = -1;
        std::vector<std::pair<double, long>> cpu; // (time, ticks) samples, for "quiet"
        const bool isEmpty = file.find("empty.") != std::string::npos;
        while (msSince(t0) < limitMs) {
            if (waitpid(p.pid, nullptr, WNOHANG) == p.pid) {
                std::printf("%-8s %-16s the program ended\n", name.c_str(), base(file).c_str());
                return false;
            }
            if (!p.window) {
                const auto ws = screen.windowsOf(p.pid);
                if (!ws.empty()) {
                    p.window = ws.front().first;
                    p.rect = ws.front().second;
                    shown = msSince(t0);
                }
            }
            if (p.window && first < 0) {
                const auto ws = screen.windowsOf(p.pid);
                if (!ws.empty())
                    p.rect = ws.front().second;
                const long d = screen.dark(screen.grab(), p.rect);
                if (isEmpty || d > baselineDark + textDarkPixels) {
                    first = msSince(t0);
                    if (std::getenv("VERBOSE"))
                        std::printf("  edges %ld over the empty window's %ld\n", d, baselineDark);
                }
            }
            const long ticks = cpuTicks(p.pid);
            const double now = msSince(t0);
            cpu.push_back({now, ticks});
            if (ticks != lastCpu) {
                lastCpu = ticks;
            }
            // Quiet: less than 20 ms of CPU in the last 600 ms, after the first screen.
            if (first >= 0) {
                auto it = std::find_if(cpu.begin(), cpu.end(), [&](const auto &s) { return s.first >= now - 600; });
                if (it != cpu.begin() && now - cpu.front().first > 600 && ticks - it->second < 2) {
                    // The open ended at the last tick before the quiet time.
                    ended = it->first;
                    for (auto j = cpu.rbegin(); j != cpu.rend(); ++j)
                        if (j->second < ticks) {
                            ended = j->first;
                            break;
                        }
                    break;
                }
            }
            sleepMs(first < 0 ? 2 : 10);
        }
        if (isEmpty) {
            sleepMs(300);
            baselineDark = screen.dark(screen.grab(), p.rect);
        }
        ended = std::max(ended, first);
        std::printf("%-8s %-16s window %7.0f ms  first screen %7.0f ms  open ended %7.0f ms  peak %5ld MB\n",
            name.c_str(), base(file).c_str(), shown, first, ended, statusKiB(p.pid, "VmHWM:") / 1024);
        std::fflush(stdout);
        return first >= 0;
    }

    // Sends key, waits until the window's picture changes (outside mask); -1 after keyLimitMs.
    double timeKey(const Program &p, const std::string &key, const Rect &mask = {}, int minRows = 1)
    {
        if (gone)
            return -1;
        sleepMs(60); // what the previous key started has settled
        const auto before = screen.grab();
        const auto t0 = Clock::now();
        screen.key(key);
        while (msSince(t0) < keyLimitMs) {
            if (screen.changed(before, screen.grab(), p.rect, mask, minRows))
                return msSince(t0);
            if (waitpid(p.pid, nullptr, WNOHANG) == p.pid) {
                std::printf("%-8s   the program ended after the key %s\n", name.c_str(), key.c_str());
                gone = true;
                return -1;
            }
        }
        return -1;
    }

    void run(const Program &p, const std::string &what, const std::string &key, int count, const std::string &undo = {},
        const std::string &prepare = {})
    {
        // A key whose change was not seen in time is counted as lost (a change too small to
        // tell from a caret's blink); the whole-text selections may take long.
        keyLimitMs = prepare.empty() ? 5000 : 30000;
        std::vector<double> v;
        for (int i = 0; i < count; ++i) {
            if (!prepare.empty()) {
                for (std::istringstream keys(prepare); keys;) {
                    std::string k;
                    keys >> k;
                    if (!k.empty())
                        screen.key(k);
                }
                sleepMs(300);
            }
            const double ms = timeKey(p, key);
            if (ms >= 0)
                v.push_back(ms);
            if (!undo.empty()) {
                screen.key(undo);
                sleepMs(100);
            }
        }
        std::printf("%-8s   %-36s %s%s\n", name.c_str(), what.c_str(), figures(v).c_str(),
            int(v.size()) < count ? (", " + std::to_string(count - int(v.size())) + " lost").c_str() : "");
        std::fflush(stdout);
    }

    void keys(Program &p, const std::string &ops)
    {
        screen.focus(p.window);
        sleepMs(300);
        if (ops.find("typing") != std::string::npos) {
            screen.key("ctrl+Home");
            sleepMs(300);
            run(p, "typing a letter at the start", "a", 20);
            run(p, "Backspace at the start", "BackSpace", 20);
            run(p, "selection grows (Shift+Right)", "shift+Right", 20);
            run(p, "Return, then Backspace", "Return", 10, "BackSpace");
            screen.key("ctrl+End");
            sleepMs(1000);
            run(p, "typing a letter at the end", "a", 20);
            run(p, "Backspace at the end", "BackSpace", 20);
        }
        if (ops.find("rtf") != std::string::npos) {
            // A document whose every key may cost a whole layout: a few keys, at the start.
            screen.key("ctrl+Home");
            sleepMs(1000);
            run(p, "typing a letter at the start", "a", 5);
            run(p, "Backspace at the start", "BackSpace", 5);
        }
        if (ops.find("select") != std::string::npos) {
            run(p, "Ctrl+Shift+End from the start", "ctrl+shift+End", 5, {}, "ctrl+Home");
            run(p, "Ctrl+A, then Shift+Left", "shift+Left", 5, {}, "ctrl+a");
            screen.key("ctrl+Home");
            sleepMs(300);
        }
        if (ops.find("find") != std::string::npos)
            find(p);
    }

    // The first Find with the find box's default (Match Case off), for a word near the end
    // only: the view moves there. FIND_KEYS open the box and type the word but for what
    // FIND_KEY sends (the last letter, where the search is incremental, or Return); later
    // finds go back to the start and send FIND_AGAIN (in the find dialog, if one is open).
    void find(Program &p)
    {
        keyLimitMs = 30000;
        screen.key("ctrl+Home");
        sleepMs(500);
        for (const std::string &k : findKeys) {
            screen.key(k);
            sleepMs(k.size() > 1 ? 600 : 40);
        }
        sleepMs(500);
        // A find dialog of its own is left out of the picture (its button is not the result).
        Rect mask;
        Window dialog = 0;
        for (const auto &w : screen.windowsOf(p.pid))
            if (w.first != p.window) {
                mask = w.second;
                dialog = w.first;
            }
        // The view moves to the match near the end: most rows change (the find box's own
        // text, where it is in the window, changes a few).
        const int moved = p.rect.h / 4;
        const double ms = timeKey(p, findKey, mask, moved);
        std::printf("%-8s   %-36s %.1f ms\n", name.c_str(), "first Find (Match Case off)", ms);
        std::vector<double> again;
        for (int i = 0; i < 5; ++i) {
            screen.focus(p.window);
            screen.key("ctrl+Home");
            sleepMs(500);
            if (dialog)
                screen.focus(dialog);
            sleepMs(200);
            const double t = timeKey(p, findAgain, mask, moved);
            if (t >= 0)
                again.push_back(t);
        }
        std::printf("%-8s   %-36s %s\n", name.c_str(), "later Finds", figures(again).c_str());
        std::fflush(stdout);
    }

    static std::string base(const std::string &file) { return file.substr(file.rfind('/') + 1); }

    std::string name;
    std::vector<std::string> findKeys;
    std::string findKey = "Return", findAgain = "Return";
    Screen screen;
    long baselineDark = 0;
    long textDarkPixels = 2000;
    double limitMs = 150000;
    double keyLimitMs = 30000;
    bool gone = false; // the program ended while keys were sent
};

} // namespace

int main(int argc, char *argv[])
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "html") {
        writeHtml(args[1], std::atoi(args[2].c_str()));
        return 0;
    }
    if (args.size() == 2 && args[0] == "generate") {
        writeRtf(args[1] + "/paragraphs2.rtf", 2 << 20);
        writeRtf(args[1] + "/paragraphs20.rtf", 20 << 20);
        std::ofstream(args[1] + "/empty.txt");
        writeText(args[1] + "/text1.txt", 1 << 20, true);
        writeText(args[1] + "/text10.txt", 10 << 20, true);
        writeText(args[1] + "/text100.txt", 100 << 20, true);
        return 0;
    }
    const auto dash = std::find(args.begin(), args.end(), "--");
    if (args.size() < 5 || args[0] != "open" || dash == args.end() || dash + 1 == args.end()) {
        std::fprintf(stderr, "usage: bench_peers generate DIR | open NAME OPS FILE... -- COMMAND ARGS...\n");
        return 2;
    }
    Bench bench(args[1]);
    const std::string ops = args[2];
    const std::vector<std::string> files(args.begin() + 3, dash);
    const std::vector<std::string> command(dash + 1, args.end());
    if (const char *keys = std::getenv("FIND_KEYS")) // the keys that open the find box and type the word
        for (std::istringstream in(keys); in;) {
            std::string k;
            in >> k;
            if (!k.empty())
                bench.findKeys.push_back(k);
        }
    if (const char *k = std::getenv("FIND_KEY"))
        bench.findKey = k;
    if (const char *k = std::getenv("FIND_AGAIN"))
        bench.findAgain = k;
    if (const char *limit = std::getenv("LIMIT"))
        bench.limitMs = std::atof(limit) * 1000;
    for (const std::string &file : files) {
        Program p;
        bench.gone = false;
        const bool ok = bench.open(command, file, p);
        // Keys on the 100 MB text (all of OPS), on the big RTF with tables (typing) and on
        // both 20 MB RTF (the find).
        const bool rtf20 = file.find("20.rtf") != std::string::npos;
        std::string rtfOps;
        if (ops.find("typing") != std::string::npos && file.find("tables20") != std::string::npos)
            rtfOps += "rtf,";
        if (ops.find("find") != std::string::npos && rtf20)
            rtfOps += "find";
        if (ok && ops != "-" && file.find("text100") != std::string::npos)
            bench.keys(p, ops);
        else if (ok && !rtfOps.empty())
            bench.keys(p, rtfOps);
        end(p.pid);
    }
    return 0;
}
