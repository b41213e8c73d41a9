// The program as it ships, with its own start-up, built-in pictures and build-time portal hosts,
// started as a user starts it, from a folder with the six pictures. This build of it serves a
// portal at one loopback address; the test serves that portal and reads the window from outside.
#include <atspi/atspi.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "gtk_test_support.h"
#include "portal_server.h"

namespace {

using namespace gtk_test;

std::string output_of(const std::vector<std::string>& command)
{
    std::string out;
    int status = -1;
    Glib::spawn_sync("", command, Glib::SPAWN_SEARCH_PATH | Glib::SPAWN_STDERR_TO_DEV_NULL, {}, &out, nullptr, &status);
    return status == 0 ? out : std::string();
}

// The captions of the windows the process `pid` shows, as the X server holds them.
std::vector<std::string> window_captions(pid_t pid)
{
    std::vector<std::string> captions;
    std::istringstream windows(output_of({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}));
    for (std::string window; std::getline(windows, window);) {
        std::string caption = output_of({"xdotool", "getwindowname", window});
        if (!caption.empty() && caption.back() == '\n')
            caption.pop_back();
        captions.push_back(caption);
    }
    return captions;
}

// The texts of the labels in `node` and below, as the accessibility bus gives them.
void collect_labels(AtspiAccessible* node, int depth, std::vector<std::string>& labels)
{
    if (depth > 30)
        return;
    if (atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_LABEL) {
        if (gchar* name = atspi_accessible_get_name(node, nullptr)) {
            labels.emplace_back(name);
            g_free(name);
        }
    }
    const int children = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < children; ++i) {
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr)) {
            collect_labels(child, depth + 1, labels);
            g_object_unref(child);
        }
    }
}

// The labels of the process `pid` only; its web process has a tree of its own.
std::vector<std::string> label_texts(pid_t pid)
{
    std::vector<std::string> labels;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int programs = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < programs; ++i) {
        AtspiAccessible* program = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!program)
            continue;
        if (static_cast<pid_t>(atspi_accessible_get_process_id(program, nullptr)) == pid)
            collect_labels(program, 0, labels);
        g_object_unref(program);
    }
    g_object_unref(desktop);
    return labels;
}

class ProgramTest : public testing::Test {
protected:
    ProgramTest()
    {
        Glib::init();
        char name[] = "/tmp/quorlin-program-XXXXXX";
        if (!mkdtemp(name))
            throw std::runtime_error("no folder for the program");
        folder_ = name;
        for (int number = 1; number <= 6; ++number) {
            const std::string file = std::to_string(number) + ".jpg";
            std::filesystem::copy_file(std::filesystem::path(QUORLIN_PICTURES_DIR) / file, folder_ / file);
        }
        start_accessibility_bus();
        atspi_init();
        // A bound on each question over the accessibility bus.
        atspi_set_timeout(2000, 10000);
    }

    ~ProgramTest() override
    {
        stop();
        end_registry();
        end(bus_pid_);
        std::filesystem::remove_all(folder_);
    }

    // A bus for accessibility of this test's own, for the program and the test. The one a session
    // starts sits at one path for the user, shared by every display on the machine, and still lists
    // programs that have gone; asking one of those waits for long.
    void start_accessibility_bus()
    {
        // Set first: the registry the bus starts finds the bus by it too.
        setenv("AT_SPI_BUS_ADDRESS", bus_address().c_str(), 1);
        int address_fd = -1;
        Glib::spawn_async_with_pipes(
            folder_.string(),
            std::vector<std::string>{"dbus-daemon", "--config-file=/usr/share/defaults/at-spi2/accessibility.conf",
                                     "--nofork", "--address=" + bus_address(), "--print-address"},
            Glib::SPAWN_SEARCH_PATH | Glib::SPAWN_DO_NOT_REAP_CHILD, Glib::SlotSpawnChildSetup(), &bus_pid_, nullptr,
            &address_fd, nullptr);
        // The bus says its address once it listens, or ends.
        FILE* out = fdopen(address_fd, "r");
        char line[1024] = {};
        const bool listening = out && fgets(line, sizeof line, out);
        if (out)
            fclose(out);
        if (!listening)
            throw std::runtime_error("the accessibility bus did not start");
    }

    std::string bus_address() const { return "unix:path=" + (folder_ / "accessibility-bus").string(); }

    // The bus started the registry and does not end it; it would outlive the test. Ended by the
    // pid the bus gives for it.
    void end_registry()
    {
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            bus_address().c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!bus)
            return;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
            g_variant_new("(s)", "org.a11y.atspi.Registry"), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000,
            nullptr, nullptr);
        g_object_unref(bus);
        if (!reply)
            return;
        guint32 registry = 0;
        g_variant_get(reply, "(u)", &registry);
        g_variant_unref(reply);
        const auto pid = static_cast<pid_t>(registry);
        // Not this test's child: the bus reaps it.
        kill(pid, SIGTERM);
        if (!pump_until([&] { return kill(pid, 0) != 0; }, 5s))
            kill(pid, SIGKILL);
    }

    void start()
    {
        Glib::spawn_async(folder_.string(), std::vector<std::string>{QUORLIN_PROGRAM}, Glib::SPAWN_DO_NOT_REAP_CHILD,
                          Glib::SlotSpawnChildSetup(), &pid_);
    }

    bool running() { return still_running(pid_); }
    void stop() { end(pid_); }

    static bool still_running(pid_t& pid)
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) != 0)
            pid = 0;
        return pid > 0;
    }

    // Ends a process this test started, by its pid: asked to end, then killed if it has not
    // within a bound.
    static void end(pid_t& pid)
    {
        if (!still_running(pid))
            return;
        kill(pid, SIGTERM);
        if (!pump_until([&] { return !still_running(pid); }, 10s)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = 0;
        }
    }

    test_support::PortalServer server{QUORLIN_PROGRAM_PORTAL_ADDRESS, QUORLIN_PROGRAM_PORTAL_PORT};
    pid_t pid_ = 0;

private:
    std::filesystem::path folder_;
    pid_t bus_pid_ = 0;
};

TEST_F(ProgramTest, OpensTheHomePageOfItsPortalAndShowsItsHost)
{
    server.page("/", "首页 - 回环门户", "<p>home</p>");
    start();

    std::vector<std::string> captions;
    EXPECT_TRUE(pump_until([&] {
        captions = running() ? window_captions(pid_) : std::vector<std::string>{};
        return captions == std::vector<std::string>{"首页 - 回环门户"} || !running();
    }, 30s)) << "captions: " << testing::PrintToString(captions);
    EXPECT_EQ(captions, std::vector<std::string>{"首页 - 回环门户"});
    EXPECT_EQ(server.count("/"), 1);

    const std::string brand = std::string("Quorlin  ") + QUORLIN_PROGRAM_PORTAL_ADDRESS + ":" +
                              std::to_string(QUORLIN_PROGRAM_PORTAL_PORT);
    std::vector<std::string> labels;
    EXPECT_TRUE(pump_until([&] {
        labels = running() ? label_texts(pid_) : std::vector<std::string>{};
        return std::find(labels.begin(), labels.end(), brand) != labels.end() || !running();
    }, 30s)) << "labels: " << testing::PrintToString(labels);
    EXPECT_THAT(labels, testing::Contains(brand));
    EXPECT_TRUE(running()) << "the program ended by itself";
}

}  // namespace
