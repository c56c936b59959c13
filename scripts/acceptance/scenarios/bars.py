"""The frame's bars as a user moves them: the main toolbar dragged by its gripper to another side."""

import time

from .steps import *  # noqa: F401,F403


def _main_toolbar(s):
    main = s.listing().window(regex=MAIN)
    bars = find(main, id=IDS["AFX_IDW_TOOLBAR"]) if main else []
    return bars[0] if bars else None


def _drag(s, start, end):
    """Real button press, moves and release, as a user drags."""
    s.xdo("mousemove", str(start[0]), str(start[1]))
    time.sleep(0.2)
    s.xdo("mousedown", "1")
    time.sleep(0.2)
    for i in range(1, 9):
        x = start[0] + (end[0] - start[0]) * i // 8
        y = start[1] + (end[1] - start[1]) * i // 8
        s.xdo("mousemove", str(x), str(y))
        time.sleep(0.08)
    time.sleep(0.3)


def bar_dragging(s):
    """The main toolbar dragged by its gripper to the left side of the main window, then back to the
    top: the drag rectangle shows while the button is held, the bar turns into a column and the page
    view makes room for it."""
    start_to_main(s)
    main = s.listing().window(regex=MAIN)
    bar = s.wait("the main toolbar", lambda l: _main_toolbar(s))
    view = page_view_of(main)
    top_bar = bar["rect"]
    with step(s, "the main toolbar dragged by its gripper to the left side"):
        grip = (top_bar["x"] + 3, top_bar["y"] + top_bar["h"] // 2)
        target = (view["rect"]["x"] + 10, view["rect"]["y"] + view["rect"]["h"] // 2)
        _drag(s, grip, target)
        s.shot("dragging-to-left")
        s.xdo("mouseup", "1")
        left = s.wait("the toolbar standing as a column at the left",
                      lambda l: (b := _main_toolbar(s)) and b["rect"]["h"] > b["rect"]["w"] and b)
        r = left["rect"]
        s.check(r["w"] < top_bar["w"] and r["x"] <= view["rect"]["x"] + 2,
                f"the toolbar at {r} is not at the window's left edge")
        moved = page_view_of(s.listing().window(regex=MAIN))["rect"]
        s.check(moved["x"] >= r["x"] + r["w"] and moved["y"] < view["rect"]["y"],
                f"the page view {moved} did not make room for the column {r}")
        s.xdo("mousemove", str(r["x"] + r["w"] + 200), str(r["y"] + 200))
        time.sleep(0.3)
        s.shot("docked-left")
    with step(s, "dragged back by its gripper to the top"):
        # The gripper strip runs down the column's left border.
        grip = (r["x"] + 3, r["y"] + r["h"] // 2)
        now_view = page_view_of(s.listing().window(regex=MAIN))["rect"]
        _drag(s, grip, (now_view["x"] + now_view["w"] // 2, now_view["y"] + 8))
        s.xdo("mouseup", "1")
        back = s.wait("the toolbar standing as a row at the top",
                      lambda l: (b := _main_toolbar(s)) and b["rect"]["w"] > b["rect"]["h"] and b)
        s.check(back["rect"]["w"] == top_bar["w"] and back["rect"]["h"] == top_bar["h"],
                f"the toolbar came back as {back['rect']}, not as {top_bar}")
        s.xdo("mousemove", str(back["rect"]["x"] + 300), str(back["rect"]["y"] + 300))
        time.sleep(0.3)
        s.shot("docked-top-again")
