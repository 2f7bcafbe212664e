"""The program as a desktop user meets it: start, window, page, close, exit code."""

from harness import APP_WINDOW_TITLE, app_window, close_window, find_windows, image_spread, screenshot, wait_for, \
    window_geometry


def test_start_show_the_page_and_close(launch):
    program = launch()
    window = app_window(timeout=30)
    x, y, width, height = window_geometry(window)
    assert (width, height) == (1200, 600)
    # The page paints itself: the window's area of the screen is not one flat colour.
    picture = wait_for(lambda: (lambda shot: shot if image_spread(shot, (x, y, width, height)) > 0.02 else None)(
        screenshot("desktop-smoke")), 20, interval=0.5, message="the page to paint")
    assert picture.exists()

    close_window(window)
    assert program.wait(timeout=20) == 0
    assert not find_windows(f"^{APP_WINDOW_TITLE}$")


def test_command_line_arguments_change_nothing(app_home, launch, tmp_path):
    program = launch(args=["--help", "--version", str(tmp_path / "x.csv")])
    window = app_window(timeout=30)
    close_window(window)
    assert program.wait(timeout=20) == 0
    assert (app_home.root / "program.out").read_text() == ""


def test_without_a_display_start_up_fails_with_exit_code_101(app_home, launch):
    program = launch({"DISPLAY": "", "WAYLAND_DISPLAY": ""})
    assert program.wait(timeout=30) == 101
    stderr = (app_home.root / "program.err").read_text()
    assert "thread 'main' panicked at " in stderr
    assert "error while running vexmar application: cannot open display" in stderr
