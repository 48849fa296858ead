"""What a screen reader finds of a program over AT-SPI, run apart from the tests so that the client's
state never outlives one question. AT_SPI_BUS_ADDRESS names the accessibility bus.

    accessible_tree.py PID                    prints the program's windows and their trees as JSON
    accessible_tree.py PID focus WINDOW ROLE  moves the focus to the first ROLE in the window named WINDOW
    accessible_tree.py PID press WINDOW NAME  presses the button NAME in the window named WINDOW
    accessible_tree.py PID activate WINDOW NAME  does the action "activate" of the table cell NAME
    accessible_tree.py PID choose WINDOW NAME    moves the focus to the table cell NAME, which
                                                 chooses its row
"""

import json
import sys

import pyatspi

STATES = {"focusable", "focused", "pressed", "editable", "showing"}


def describe(node):
    described = {"role": node.getRoleName(), "name": node.name,
                 "states": sorted(s for s in map(pyatspi.stateToString, node.getState().getStates()) if s in STATES),
                 "children": [describe(child) for child in node if child is not None]}
    try:
        described["text"] = node.queryText().getText(0, -1)
    except NotImplementedError:
        pass
    return described


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    raise SystemExit(f"no application with the pid {pid} on the accessibility bus")


def find(node, wanted):
    if wanted(node):
        return node
    for child in node:
        found = child is not None and find(child, wanted)
        if found:
            return found
    return None


def window(app, name):
    found = [frame for frame in app if frame is not None and frame.name == name]
    if not found:
        raise SystemExit(f"no window named {name!r}")
    return found[0]


def cell(app, window_name, name):
    found = find(window(app, window_name), lambda node: node.getRoleName() == "table cell" and node.name == name)
    if not found:
        raise SystemExit(f"no table cell named {name!r} in {window_name!r}")
    return found


def do_named_action(node, name):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) == name:
            return action.doAction(index)
    return False


def main(pid, action=None, *args):
    app = application(int(pid))
    if action is None:
        print(json.dumps([describe(frame) for frame in app if frame is not None], ensure_ascii=False))
    elif action == "focus":
        target = find(window(app, args[0]), lambda node: node.getRoleName() == args[1])
        print(json.dumps(bool(target and target.queryComponent().grabFocus())))
    elif action == "press":
        target = find(window(app, args[0]), lambda node: node.name == args[1] and "button" in node.getRoleName())
        print(json.dumps(bool(target and target.queryAction().doAction(0))))
    elif action == "activate":
        print(json.dumps(bool(do_named_action(cell(app, *args), "activate"))))
    elif action == "choose":
        print(json.dumps(bool(cell(app, *args).queryComponent().grabFocus())))


if __name__ == "__main__":
    main(*sys.argv[1:])
