"""The program as a desktop user meets it: start, window, page, close, exit code."""

import subprocess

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
    from harness import BINARY
    program = subprocess.Popen([str(BINARY), "--help", "--version", str(tmp_path / "x.csv")], env=app_home.env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        window = app_window(timeout=30)
        close_window(window)
        assert program.wait(timeout=20) == 0
        assert program.stdout.read() == ""
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


def test_without_a_display_start_up_fails_with_exit_code_101(launch):
    program = launch({"DISPLAY": "", "WAYLAND_DISPLAY": ""})
    _, stderr = program.communicate(timeout=30)
    assert program.returncode == 101
    assert "thread 'main' panicked at " in stderr
    assert "error while running vexmar application: cannot open display" in stderr
