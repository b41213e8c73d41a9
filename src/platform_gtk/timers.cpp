#include "platform_gtk/timers.h"

#include <algorithm>

namespace platform_gtk {

void TimerGate::open()
{
    if (open_)
        return;
    open_ = true;
    opened_.emit();
}

GtkTimer::GtkTimer(const platform::TimerDescription& description, TimerGate& gate)
    : interval_ms_(std::max(0, description.interval_ms)), gate_(gate)
{
    gate_.signal_opened().connect(sigc::mem_fun(*this, &GtkTimer::arm));
    set_enabled(description.enabled);
}

GtkTimer::~GtkTimer()
{
    ticking_.disconnect();
}

void GtkTimer::set_enabled(bool enabled)
{
    // Switched on while on, the timer keeps its rhythm.
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled_)
        arm();
    else
        ticking_.disconnect();
}

void GtkTimer::arm()
{
    if (!enabled_ || !gate_.is_open() || ticking_.connected())
        return;
    ticking_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &GtkTimer::tick), static_cast<unsigned>(interval_ms_));
}

bool GtkTimer::tick()
{
    // A handler that switches the timer off disconnects this source; what it returns then is moot.
    if (on_tick_)
        on_tick_();
    return true;
}

}  // namespace platform_gtk
