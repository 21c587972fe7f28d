#!/usr/bin/python3
"""What a screen reader finds in Zelk's window, read through AT-SPI.

Started by run-reader.sh with Zelk showing FOLDER: finds Zelk on the
accessibility bus, walks its window, checks that the file list is a table
whose cells are the folder's entries as the list shows them, reads the names
of the toolbar's and the navigation strip's buttons, clicks the first row,
presses Down twice and reads which cell has the focus. Every wait is for a
condition, with a generous deadline; nothing depends on how fast the
machine is: a wait sleeps until the bus brings news.
"""

import argparse
import os
import re
import sys

import pyatspi
from gi.repository import GLib

DEADLINE = 60.0  # seconds any one condition may take to come true

TOOLBAR = ["フォルダー作成", "ファイル名変更", "カット", "コピー", "貼り付け", "ターゲットフォルダー",
           "ゴミ箱", "完全削除", "シェル起動", "ファイル名コピー", "リスト  / レポート切り替え", "縮小版",
           "左右独立動作", "検索", "設定"]
STRIP = ["戻る", "進む", "フォルダーアップ", "アプリ起動", "更新"]
HEADERS = ["名前", "種類", "サイズ", "日付"]
# A toolbar's check buttons read as check boxes.
BUTTON_ROLES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_PUSH_BUTTON_MENU,
                pyatspi.ROLE_CHECK_BOX}


class Failure(Exception):
    pass


# Whatever the window says on the bus wakes a wait up to look again: rows
# that came, a state that changed, the focus that moved, an application or
# a window that appeared.
EVENTS = ["object:", "window:", "focus:"]


def listen():
    for kind in EVENTS:
        pyatspi.Registry.registerEventListener(lambda event: None, kind)


def wait_for(what, condition, seconds=DEADLINE):
    """The condition's value once it is true; fails after the deadline.

    The condition is looked at again each time the bus brings something
    (an event, or the answer to a call), never on a clock: between those
    the wait sleeps in the main loop, and the deadline only ends a wait
    that would otherwise never end."""
    context = GLib.MainContext.default()
    expired = []

    def expire():
        expired.append(True)
        return False  # once

    timer = GLib.timeout_add(int(seconds * 1000), expire)
    last_error = None
    try:
        while True:
            try:
                value = condition()
                if value:
                    return value
            except Exception as error:  # the window may still be building
                last_error = error
            if expired:
                raise Failure("timed out waiting for %s%s" % (what, " (%s)" % last_error if last_error else ""))
            context.iteration(True)
    finally:
        if not expired:
            GLib.source_remove(timer)


def size_text(size):
    # As the list writes sizes: three significant digits, 1024 to a step.
    if size == 0:
        return " "
    units = ["Bytes", "KB", "MB", "GB", "TB"]
    value, unit = float(size), 0
    while value >= 1000:
        value /= 1024
        unit += 1
    digits = 3 if value >= 100 else 2 if value >= 10 else 1
    decimals = 0 if unit == 0 else 3 - digits
    return "%.*f %s" % (decimals, value, units[unit])


def expected_rows(folder):
    """Name, kind and size cells of each entry, and its date's start."""
    rows = set()
    for entry in os.listdir(folder):
        path = os.path.join(folder, entry)
        if os.path.isdir(path):
            rows.add((entry, "DIR", " "))
            continue
        dot = entry.rfind(".")
        stem, ext = (entry[:dot], entry[dot:]) if dot > 0 else (entry, "")
        rows.add((stem or entry, ext, size_text(os.path.getsize(path))))
    return rows


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, found, depth=0):
    """Every object under node, but not the cells of tables and lists: those
    are read through the table interface, as a reader reads a long list."""
    if node is None or depth > 40:
        return
    found.append(node)
    if node.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_TREE):
        return
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), found, depth + 1)


def objects(app):
    found = []
    walk(app, found)
    return found


def file_table(app):
    for obj in objects(app):
        if obj.getRole() == pyatspi.ROLE_TABLE and obj.name == "ファイル一覧" and \
                obj.getState().contains(pyatspi.STATE_SHOWING):
            return obj
    return None


def check_table(table, folder):
    t = table.queryTable()
    want = expected_rows(folder)
    wait_for("the table's %d rows" % len(want), lambda: t.nRows == len(want))
    if t.nColumns != 4:
        raise Failure("the table has %d columns, not 4" % t.nColumns)
    headers = [t.getColumnHeader(c).name for c in range(4)]
    if headers != HEADERS:
        raise Failure("column headers %s, not %s" % (headers, HEADERS))
    got = set()
    for r in range(t.nRows):
        cells = [t.getAccessibleAt(r, c) for c in range(4)]
        for c, cell in enumerate(cells):
            if cell.getRole() != pyatspi.ROLE_TABLE_CELL:
                raise Failure("cell %d,%d is a %s" % (r, c, cell.getRoleName()))
        names = [cell.name for cell in cells]
        if not re.fullmatch(r"2024/05/06 07:08 \(.+\)", names[3]):
            raise Failure("row %d shows the date %r" % (r, names[3]))
        got.add(tuple(names[:3]))
    if got != want:
        raise Failure("the table shows %s, the folder holds %s" % (sorted(got), sorted(want)))
    print("table: %d rows x %d columns, headers %s, every cell as the folder's entries" %
          (t.nRows, t.nColumns, " ".join(headers)))


def is_button(obj):
    return obj.getRole() in BUTTON_ROLES and obj.getState().contains(pyatspi.STATE_SHOWING)


def button_names(app):
    """The names of the buttons on the toolbar, and of the others that show."""
    toolbar, others = [], []
    for obj in objects(app):
        if obj.getRole() == pyatspi.ROLE_TOOL_BAR:
            found = []
            walk(obj, found)
            toolbar = [o.name for o in found if is_button(o)]
    others = [o.name for o in objects(app) if is_button(o) and o.name not in toolbar]
    return toolbar, others


def focused_cell(table):
    t = table.queryTable()
    for r in range(t.nRows):
        for c in range(t.nColumns):
            cell = t.getAccessibleAt(r, c)
            if cell.getState().contains(pyatspi.STATE_FOCUSED):
                return (r, c, cell.name)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--pid", type=int, required=True)
    args = parser.parse_args()

    listen()
    app = wait_for("Zelk on the accessibility bus", lambda: find_app(args.pid))
    frame = wait_for("Zelk's window", lambda: next(
        (app.getChildAtIndex(i) for i in range(app.childCount)
         if app.getChildAtIndex(i).getRole() == pyatspi.ROLE_FRAME), None))
    print("window: %r" % frame.name)

    table = wait_for("the file list as a table", lambda: file_table(app))
    check_table(table, args.folder)

    toolbar, strip = wait_for("named buttons", lambda: (lambda t, s: (t, s) if t else None)(*button_names(app)))
    if toolbar != TOOLBAR:
        raise Failure("toolbar buttons read %s, not %s" % (toolbar, TOOLBAR))
    unnamed = [n for n in strip if not n.strip()]
    if unnamed:
        raise Failure("%d buttons have no name" % len(unnamed))
    if any(name not in strip for name in STRIP):
        raise Failure("navigation buttons read %s, not %s" % (strip, STRIP))
    strip = [name for name in strip if name in STRIP]
    print("toolbar: %s" % " | ".join(toolbar))
    print("navigation strip: %s" % " | ".join(strip))

    # Click the first row, as a user would; then Down twice.
    t = table.queryTable()
    first = t.getAccessibleAt(0, 0)
    box = first.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2, pyatspi.MOUSE_B1C)
    wait_for("focus on the first row", lambda: (focused_cell(table) or (None,))[0] == 0)
    third = t.getAccessibleAt(2, 0).name
    for _ in range(2):
        pyatspi.Registry.generateKeyboardEvent(0xff54, None, pyatspi.KEY_SYM)  # Down
    where = wait_for("focus on the third row", lambda: (lambda f: f if f and f[0] == 2 else None)(focused_cell(table)))
    row, column, name = where
    if name != t.getAccessibleAt(2, column).name or (column == 0 and name != third):
        raise Failure("the focused cell reads %r" % name)
    print("after Down, Down: focus on row %d, column %d: %r" % (row, column, name))
    print("reader: every check passed")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        sys.exit(1)
