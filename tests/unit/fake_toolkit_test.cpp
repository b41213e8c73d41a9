// The virtual clock and the refusals of the test double, which every window test relies on.
#include "fake_toolkit.h"

#include <gtest/gtest.h>

namespace {

// One window and timer T at 100 ms, enabled and shown at virtual time 0, so ticks records the
// clock at each tick.
struct ClockTest : ::testing::Test {
    fake::FakeToolkit toolkit;
    std::vector<long long> ticks;

    void SetUp() override
    {
        toolkit.make_window({.name = "Form1"});
        platform::Timer& timer = toolkit.make_timer({.name = "T", .interval_ms = 100, .enabled = true});
        timer.on_tick([this] { ticks.push_back(toolkit.now_ms()); });
        toolkit.window().show();
    }
};

TEST(FakeClock, NoTimerTicksBeforeTheWindowIsShown)
{
    fake::FakeToolkit toolkit;
    toolkit.make_window({.name = "Form1"});
    std::vector<long long> ticks;
    toolkit.make_timer({.name = "T", .interval_ms = 100, .enabled = true}).on_tick([&] { ticks.push_back(toolkit.now_ms()); });
    platform::Timer& later = toolkit.make_timer({.name = "Later", .interval_ms = 100, .enabled = false});
    later.on_tick([&] { ticks.push_back(-toolkit.now_ms()); });
    // T is enabled at creation and Later is switched on at 50, but neither ticks while the window
    // is hidden.
    toolkit.advance(50);
    later.set_enabled(true);
    toolkit.advance(950);
    EXPECT_TRUE(ticks.empty());

    // Shown at 1000: both first tick one interval later.
    toolkit.window().show();
    toolkit.advance(250);
    // After show at 1000, both timers tick at 1100 and 1200, with T before Later at the same
    // instant.
    EXPECT_EQ(ticks, (std::vector<long long>{1100, -1100, 1200, -1200}));
    EXPECT_THROW(toolkit.window().show(), std::logic_error);
}

TEST_F(ClockTest, ATimerTicksEveryIntervalFromItsCreation)
{
    toolkit.advance(350);
    // Advancing 350 ms passes three 100 ms marks.
    EXPECT_EQ(ticks, (std::vector<long long>{100, 200, 300}));
}

TEST_F(ClockTest, SwitchedOnFromOffItFirstTicksOneIntervalLater)
{
    toolkit.advance(150);
    // Switched off at 150, after the tick at 100.
    toolkit.timer("T").set_enabled(false);
    toolkit.advance(1000);
    EXPECT_EQ(ticks, (std::vector<long long>{100}));
    toolkit.timer("T").set_enabled(true);  // at 1150
    // Counting from 1150, ticks fall at 1250 and 1350, and the clock stops at 1410.
    toolkit.advance(260);
    EXPECT_EQ(ticks, (std::vector<long long>{100, 1250, 1350}));
}

TEST_F(ClockTest, SwitchedOnWhileOnItKeepsItsRhythm)
{
    toolkit.advance(150);
    // Enabling a running timer does not restart it, so the next tick stays at 200, not 250.
    toolkit.timer("T").set_enabled(true);
    toolkit.advance(60);
    EXPECT_EQ(ticks, (std::vector<long long>{100, 200}));
}

TEST_F(ClockTest, TimersTickInTimeOrderAndSeeEachOthersSwitching)
{
    // A slow timer that switches the fast one off stops it in the same run of the clock.
    platform::Timer& slow = toolkit.make_timer({.name = "Slow", .interval_ms = 250, .enabled = true});
    // Slow ticks at 250 and switches T off, so T keeps only its ticks at 100 and 200.
    slow.on_tick([this] { toolkit.timer("T").set_enabled(false); });
    toolkit.advance(1000);
    EXPECT_EQ(ticks, (std::vector<long long>{100, 200}));
}

TEST(FakeToolkit, RefusesWhatItDoesNotModel)
{
    fake::FakeToolkit toolkit;
    // Each throw marks a case the double refuses: a timer before any window, a second window, a
    // duplicate panel name, an unknown label, clicking an item with no handler, and a second click
    // handler.
    EXPECT_THROW(toolkit.make_timer({.name = "T", .interval_ms = 10}), std::logic_error);  // before the window
    platform::Window& window = toolkit.make_window({.name = "Form1"});
    EXPECT_THROW(toolkit.make_window({.name = "Form2"}), std::logic_error);
    toolkit.make_panel(window, {.name = "P"});
    EXPECT_THROW(toolkit.make_panel(window, {.name = "P"}), std::logic_error);
    EXPECT_THROW(toolkit.label("Nobody"), std::logic_error);
    platform::MenuItem& item = toolkit.make_menu_item("Item");
    EXPECT_THROW(toolkit.menu_item("Item").click(), std::logic_error);  // nobody handles it
    item.on_click([] {});
    EXPECT_THROW(item.on_click([] {}), std::logic_error);
}

}  // namespace
