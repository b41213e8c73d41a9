// The timers on gtkmm, and the gate that holds their ticks until the window is first shown.
#pragma once

#include <gtkmm.h>

#include "platform/toolkit.h"
#include "platform_gtk/control_base.h"

namespace platform_gtk {

using platform::Handler;
using platform::Twips;

// Ticks switched on before the window is first shown wait for it: the window's size is only known
// once the window manager has mapped it maximized.
class TimerGate {
public:
    bool is_open() const { return open_; }
    void close() { open_ = false; }
    void open();
    sigc::signal<void()>& signal_opened() { return opened_; }

private:
    bool open_ = true;
    sigc::signal<void()> opened_;
};

class GtkTimer : public Control, public platform::Timer, public sigc::trackable {
public:
    GtkTimer(const platform::TimerDescription& description, TimerGate& gate);
    ~GtkTimer() override;

    void set_enabled(bool enabled) override;
    void on_tick(Handler handler) override { on_tick_ = std::move(handler); }

private:
    void arm();
    bool tick();

    int interval_ms_;
    bool enabled_ = false;
    TimerGate& gate_;
    sigc::connection ticking_;
    Handler on_tick_;
};

}  // namespace platform_gtk
