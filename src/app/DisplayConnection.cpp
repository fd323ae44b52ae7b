#include "app/DisplayConnection.h"
#include "ui/kits/IconTheme.h"

#include <QtGlobal>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Platforms that draw without a display server.
constexpr std::string_view kServerlessPlatforms[] = {"offscreen", "minimal", "vnc",
                                                     "linuxfb",   "eglfs",   "vkkhrdisplay"};

bool IsSet(const char* value)
{
    return value != nullptr && *value != '\0';
}

// Messages Qt gives while it connects; a fatal one ends the program with a single line instead of
// an abort.
std::vector<std::pair<QtMsgType, std::string>> g_connectMessages;
QtMessageHandler g_previousHandler = nullptr;

void CollectConnectMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "ondrevo: the display cannot be opened (%s).\n",
                     IsSet(std::getenv("DISPLAY")) ? std::getenv("DISPLAY") : "no DISPLAY");
        // What Qt said on the way says why.
        for (const auto& [earlierType, text] : g_connectMessages)
            std::fprintf(stderr, "  %s\n", text.c_str());
        std::fprintf(stderr, "  %s\n", message.toStdString().c_str());
        std::fflush(stderr);
        _exit(2);
    }
    g_connectMessages.emplace_back(type, message.toStdString());
}

// A run through sudo has no XDG_RUNTIME_DIR (and the caller's would belong to the caller): Qt
// then makes /tmp/runtime-<user> itself, but warns. The same folder is made here, and used only
// when it is a real folder of the effective user's alone.
void ProvideRuntimeFolder()
{
    if (IsSet(std::getenv("XDG_RUNTIME_DIR")))
        return;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    std::string user = std::to_string(geteuid());
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        user = found->pw_name;
    const std::string folder = "/tmp/runtime-" + user;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat info
    {
    };
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 07777) != 0700)
        return;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

} // namespace

std::string MissingDisplayReason(const char* platform, const char* display, const char* waylandDisplay)
{
    const std::string_view name = IsSet(platform) ? std::string_view(platform) : std::string_view("xcb");
    const std::string_view base = name.substr(0, name.find(':'));
    for (const std::string_view serverless : kServerlessPlatforms) {
        if (base == serverless)
            return {};
    }
    if (base.rfind("wayland", 0) == 0)
        return IsSet(waylandDisplay) ? std::string() : "ondrevo: no display: WAYLAND_DISPLAY is not set.";
    if (!IsSet(display))
        return "ondrevo: no display: DISPLAY is not set; start Ondrevo from a desktop session.";
    return {};
}

DisplayConnection ConnectToDisplay(int& argc, char** argv)
{
    DisplayConnection connection;
    connection.Failure = MissingDisplayReason(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                              std::getenv("WAYLAND_DISPLAY"));
    if (!connection.Failure.empty())
        return connection;
    ProvideRuntimeFolder();
    g_previousHandler = qInstallMessageHandler(CollectConnectMessage);
    connection.Application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    ChooseIconTheme();
    // What Qt said while connecting still reaches the user.
    for (const auto& [type, text] : g_connectMessages) {
        const QMessageLogContext context;
        if (g_previousHandler != nullptr)
            g_previousHandler(type, context, QString::fromStdString(text));
        else
            std::fprintf(stderr, "%s\n", text.c_str());
    }
    g_connectMessages.clear();
    return connection;
}
